/*
 * Hands each fuzzer input to FuzzTxnPacket and returns its result.
 */
#include "NX_Common_V1/fuzz/TxnFuzz.h"
#include "testing/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzTxnPacket(data, size);
}
