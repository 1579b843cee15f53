#include "platform/os/plat_disk.h"

#include <sys/statvfs.h>

#include <mutex>
#include <utility>

namespace plat {

namespace {

std::mutex g_mutex;
FreeDiskSource g_source;

}  // namespace

int64_t FreeDiskBytes(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_source) return g_source(path);
  }
  struct statvfs info = {};
  if (::statvfs(path.c_str(), &info) != 0) return -1;
  // The blocks an unprivileged writer may use, in fragment units.
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

void SetFreeDiskSource(FreeDiskSource source) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_source = std::move(source);
}

}  // namespace plat
