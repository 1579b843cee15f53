#include "platform/ce/plat_device_clock.h"

#include <charconv>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_hostfile.h"

namespace plat {

namespace {

constexpr int64_t kDaySeconds = 86400;
constexpr std::string_view kOffsetKey = "offset ";
constexpr size_t kStateFileLimit = 64;

// The seconds a system time can hold: 1601-01-01 00:00:00 to 30827-12-31 23:59:59.
const int64_t kFirstSecond = DaysFromCivil(1601, 1, 1) * kDaySeconds;
const int64_t kLastSecond = DaysFromCivil(30828, 1, 1) * kDaySeconds - 1;
// No offset SetLocalTime writes is longer than that whole span.
const int64_t kMaxOffset = kLastSecond - kFirstSecond;

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Reads "offset <seconds>\n"; false for anything else.
bool ReadOffset(const std::string& path, int64_t* offset) {
  std::string text;
  if (ReadHostFile(path, kStateFileLimit, &text) != kErrorSuccess) return false;
  if (text.size() <= kOffsetKey.size() + 1 || text.compare(0, kOffsetKey.size(), kOffsetKey) != 0 ||
      text.back() != '\n') {
    return false;
  }
  const char* first = text.data() + kOffsetKey.size();
  const char* last = text.data() + text.size() - 1;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || value < -kMaxOffset || value > kMaxOffset) {
    return false;
  }
  *offset = value;
  return true;
}

std::string StatePath(const std::string& root) {
  return root + "/" + kDeviceClockFileName;
}

// The offset of the device root's state file: 0 when it is missing or damaged.
int64_t DeviceOffset() {
  int64_t offset = 0;
  return ReadOffset(StatePath(DeviceRootPath()), &offset) ? offset : 0;
}

// Orders readings and settings within the process, so the process's offset is always the one
// the latest of them found.
std::mutex g_mutex;

}  // namespace

SystemTime GetLocalTime() {
  int64_t offset = 0;
  int64_t millis = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    offset = DeviceOffset();
    SetLocalClockOffsetSeconds(offset);
    millis = LocalNowMillis();
  }
  int64_t seconds = FloorDiv(millis, 1000);
  if (seconds < kFirstSecond || seconds > kLastSecond) {  // an offset no setting can give
    millis -= offset * 1000;
    seconds = FloorDiv(millis, 1000);
  }
  SystemTime time = SystemTimeFromSeconds(seconds);
  time.milliseconds = static_cast<uint16_t>(millis - seconds * 1000);
  return time;
}

int32_t SetLocalTime(const SystemTime& time) {
  int64_t target = 0;
  if (!SecondsFromSystemTime(time, &target)) return kErrorInvalidParameter;
  std::lock_guard<std::mutex> lock(g_mutex);
  const int64_t platformLocal = LocalNowSeconds() - LocalClockOffsetSeconds();
  const int64_t offset = target - platformLocal;
  const int32_t error = ReplaceNativeFileContent(
      StatePath(DeviceRoot()), std::string(kOffsetKey) + std::to_string(offset) + "\n");
  if (error != kErrorSuccess) return error;
  SetLocalClockOffsetSeconds(offset);
  return kErrorSuccess;
}

}  // namespace plat
