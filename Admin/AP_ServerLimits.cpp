#include "Admin/AP_ServerLimits.h"

#include <cstdlib>

#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_Registry.h"

namespace {

// The positive number of a value, or the default.
int64_t PositiveValue(NX_Status& status, const NX_Registry& registry, const char* name,
                      int64_t defaultValue) {
  const NX_String text = registry.GetString(status, name, "");
  if (status.Failed() || text.IsEmpty()) return defaultValue;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return value > 0 && end != nullptr && *end == '\0' ? value : defaultValue;
}

}  // namespace

bool AP_ServerLimits::Load(NX_Status& status) {
  const NX_Registry registry(AP_kProductKey);
  const int64_t connections =
      PositiveValue(status, registry, "Server_MaxConnections", kDefaultMaxConnections);
  const int64_t budgetKB =
      PositiveValue(status, registry, "Server_SpoolBudgetKB", kDefaultSpoolBudgetKB);
  const int64_t floorKB =
      PositiveValue(status, registry, "Server_FreeSpaceFloorKB", kDefaultFreeSpaceFloorKB);
  if (status.Failed()) return false;
  // Bounds that keep the figures meaningful: no more threads than a process may run, no more
  // bytes than a disk may hold.
  constexpr int64_t kMostConnections = 100000;
  constexpr int64_t kMostKB = int64_t{1} << 40;
  maxConnections = static_cast<int32_t>(connections < kMostConnections ? connections
                                                                        : kMostConnections);
  spoolBudgetBytes = static_cast<uint64_t>(budgetKB < kMostKB ? budgetKB : kMostKB) * 1024;
  freeSpaceFloorBytes = static_cast<uint64_t>(floorKB < kMostKB ? floorKB : kMostKB) * 1024;
  return true;
}
