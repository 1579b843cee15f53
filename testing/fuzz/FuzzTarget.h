// The entry point every fuzz target defines: libFuzzer calls it with each input, and the
// corpus replay test (FuzzReplay.cpp) with each file of the committed corpus. It answers 0;
// a fault it finds stops the program (a sanitizer report or an abort).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
