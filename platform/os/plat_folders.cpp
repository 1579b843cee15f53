#include "platform/os/plat_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/os/plat_error.h"

namespace plat {

namespace {

struct Folder {
  const char* variable;
  const char* name;  // the folder's name in the user's data folder
  std::string path;  // empty: not yet chosen
  bool created = false;
};

std::mutex g_mutex;
Folder g_work{"TOVALO_HOME", "tovalo", {}};
Folder g_device{"TOVALO_DEVICE_ROOT", "tovalo-device", {}};

bool IsAbsolute(const char* path) {
  return path && path[0] == '/';
}

// The user's data folder: $XDG_DATA_HOME, else .local/share in the home folder ($HOME, else the
// user database's); a relative value is no value. Empty when there is no home at all.
std::string DataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (IsAbsolute(data)) return data;
  const char* home = std::getenv("HOME");
  if (!IsAbsolute(home)) {
    const passwd* user = getpwuid(geteuid());
    home = user ? user->pw_dir : nullptr;
  }
  return IsAbsolute(home) ? std::string(home) + "/.local/share" : std::string();
}

// An absolute path without "." and ".." and without a trailing slash.
std::string Clean(const std::filesystem::path& chosen) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(chosen, error);
  std::string path = (error ? chosen : absolute).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Resolve(Folder& folder, bool create = true) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (folder.path.empty()) {
    const char* value = std::getenv(folder.variable);
    if (value && *value) {
      folder.path = Clean(value);
    } else {
      const std::string data = DataFolder();
      // Without a home the current folder is all there is.
      folder.path = Clean(data.empty() ? std::string(folder.name) : data + "/" + folder.name);
    }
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
  // Kept absolute, so a later change of the current folder does not move it.
  if (!path.empty()) folder.path = Clean(path);
}

}  // namespace

std::string WorkFolder() { return Resolve(g_work); }
std::string DeviceRoot() { return Resolve(g_device); }
std::string DeviceRootPath() {
  return Resolve(g_device, false);
}
void SetWorkFolder(const std::string& path) { Replace(g_work, path); }
void SetDeviceRoot(const std::string& path) { Replace(g_device, path); }

int32_t CheckWritableFolder(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno);
  }
  if (!S_ISDIR(info.st_mode)) return kErrorPathNotFound;
  // Asked with the effective user, as a file is created; a read-only mount answers EROFS.
  if (faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return ErrorFromErrno(errno);
  }
  return kErrorSuccess;
}

}  // namespace plat
