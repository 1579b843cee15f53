// Replays a fuzz target's committed corpus as a normal test: every file of the corpus folder
// goes through the same entry function that the fuzzer calls. A crash, a sanitizer report or a
// failed check of the entry fails the test like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovalo::testing {

using FuzzEntry = int (*)(const uint8_t* data, size_t size);

// Runs every regular file below the folder through the entry, each from a block of exactly its
// size (so a read past the end is caught), and answers the number of files run. A missing or
// empty folder fails the test.
int ReplayCorpus(const std::string& folder, FuzzEntry entry);

}  // namespace tovalo::testing
