#include "platform/os/plat_folders.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace plat {

namespace {

struct Folder {
  const char* variable;
  const char* fallback;
  std::string path;  // empty: not yet chosen
  bool created = false;
};

std::mutex g_mutex;
Folder g_work{"TOVALO_HOME", "tovalo-data", {}};
Folder g_device{"TOVALO_DEVICE_ROOT", "tovalo-device", {}};

std::string Resolve(Folder& folder, bool create = true) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (folder.path.empty()) {
    const char* value = std::getenv(folder.variable);
    std::filesystem::path chosen = (value && *value) ? value : folder.fallback;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(chosen, error);
    folder.path = (error ? chosen : absolute).lexically_normal().string();
    while (folder.path.size() > 1 && folder.path.back() == '/') folder.path.pop_back();
  }
  if (create && !folder.created) {
    std::error_code error;
    if (std::filesystem::create_directories(folder.path, error)) {
      std::filesystem::permissions(folder.path, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
    }
    folder.created = std::filesystem::is_directory(folder.path, error);
  }
  return folder.path;
}

void Replace(Folder& folder, const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  folder.path.clear();
  folder.created = false;
  if (!path.empty()) {
    // Kept absolute, so a later change of the current folder does not move it.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    folder.path = (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
    while (folder.path.size() > 1 && folder.path.back() == '/') folder.path.pop_back();
  }
}

}  // namespace

std::string WorkFolder() { return Resolve(g_work); }
std::string DeviceRoot() { return Resolve(g_device); }
std::string DeviceRootPath() {
  return Resolve(g_device, false);
}
void SetWorkFolder(const std::string& path) { Replace(g_work, path); }
void SetDeviceRoot(const std::string& path) { Replace(g_device, path); }

}  // namespace plat
