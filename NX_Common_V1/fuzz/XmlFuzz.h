// Entry functions of the XML fuzz targets, shared by the fuzzers and the corpus replay test.
// Each takes arbitrary bytes, must never crash or read outside them, and stops the process
// (abort) when a property of the document model does not hold.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the bytes as a serialised document.
int FuzzXmlSerializeIn(const uint8_t* data, size_t size);

#ifndef NX_BUILD_PDA
// Parses the bytes as XML text.
int FuzzXmlParse(const uint8_t* data, size_t size);
#endif
