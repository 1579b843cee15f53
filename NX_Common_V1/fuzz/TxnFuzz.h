// Entry functions of the Txn protocol's fuzz targets (each program's LLVMFuzzerTestOneInput
// calls one; the corpus replay tests run the same programs). Each takes arbitrary bytes, must never crash or read outside them, and stops the
// process (abort) when a property of the protocol does not hold.
#pragma once

#include <cstddef>
#include <cstdint>

// Feeds the bytes to the block protocol as a peer's, in reads of varying size with quiet
// seconds in between, and reads back whatever packet completes.
int FuzzSppReceiver(const uint8_t* data, size_t size);

// Parses the bytes as a received Txn packet: its type, two fields and an attached-file list
// whose files the receiver keeps nowhere.
int FuzzTxnPacket(const uint8_t* data, size_t size);
