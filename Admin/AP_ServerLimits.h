// What the sync server lets its connections take, from registry values under the product key:
//   Server_MaxConnections    connections open at once (default 64); one more is closed when it
//                            is accepted;
//   Server_SpoolBudgetKB     the bytes that packets being received may hold in files together
//                            (default 1048576, 1 GiB);
//   Server_FreeSpaceFloorKB  the free space the work folder's disk keeps (default 262144,
//                            256 MiB); a packet that would pass it, or the budget, is refused.
// A value that is missing, empty, not a number or not above 0 gives the default.
//
// A value class; safe for concurrent reads once loaded.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Status.h"

struct AP_ServerLimits {
  static constexpr int32_t kDefaultMaxConnections = 64;
  static constexpr int64_t kDefaultSpoolBudgetKB = 1024 * 1024;
  static constexpr int64_t kDefaultFreeSpaceFloorKB = 256 * 1024;

  int32_t maxConnections = kDefaultMaxConnections;
  uint64_t spoolBudgetBytes = uint64_t{kDefaultSpoolBudgetKB} * 1024;
  uint64_t freeSpaceFloorBytes = uint64_t{kDefaultFreeSpaceFloorKB} * 1024;

  // Reads the three values; a failed read fails the status.
  bool Load(NX_Status& status);
};
