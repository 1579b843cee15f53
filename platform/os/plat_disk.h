// How much room a disk has left. A test puts a source of its own in the file system's place
// (the fake mode), so that a full disk is tried without filling one.
//
// Thread-safe; a source is set by one test at a time, while no other thread asks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace plat {

// Bytes this process may still write on the file system that holds the Linux path; -1 when it
// cannot be told.
int64_t FreeDiskBytes(const std::string& path);

// Answers FreeDiskBytes in the file system's place (an empty function: the file system again).
using FreeDiskSource = std::function<int64_t(const std::string& path)>;
void SetFreeDiskSource(FreeDiskSource source);

}  // namespace plat
