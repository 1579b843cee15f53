#include "platform/os/plat_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"

namespace plat {

namespace {

std::mutex g_driveMutex;
std::map<char, std::string> g_driveRoots;  // letters set by SetDriveRoot (upper case)

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The configured root of a drive; empty when the drive has none.
std::string DriveRoot(char letter) {
  letter = UpperAscii(letter);
  {
    std::lock_guard<std::mutex> lock(g_driveMutex);
    auto found = g_driveRoots.find(letter);
    if (found != g_driveRoots.end()) return found->second;
  }
  const std::string variable = std::string("TOVALO_DRIVE_") + letter;
  const char* value = std::getenv(variable.c_str());
  return value ? std::string(value) : std::string();
}

std::string CurrentFolderPath() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name);
  return path;
}

// The name under which a component exists in a folder: the exact spelling when it exists,
// else the first (in byte order) that equals it without regard to case. False when none does.
bool FindExisting(const std::string& folder, std::string_view component, std::string& found) {
  struct stat info {};
  const std::string exact = Join(folder, component);
  if (lstat(exact.c_str(), &info) == 0) {
    found.assign(component);
    return true;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (EqualsNoCase(name, component) && (!any || name < std::string_view(found))) {
      found.assign(name);
      any = true;
    }
  }
  closedir(dir);
  return any;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

void SetDriveRoot(char letter, const std::string& root) {
  std::lock_guard<std::mutex> lock(g_driveMutex);
  if (root.empty()) {
    g_driveRoots.erase(UpperAscii(letter));
  } else {
    g_driveRoots[UpperAscii(letter)] = root;
  }
}

int32_t NativePath(std::string_view path, PathSpace space, std::string& native) {
  native.clear();
  if (path.empty()) return kErrorPathNotFound;

  // The root the path starts from, and the rest below it.
  std::string root;
  std::string_view rest = path;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    root = DriveRoot(path[0]);
    if (root.empty()) return kErrorPathNotFound;
    rest = path.substr(2);
  } else if (IsPathSeparator(path[0])) {
    if (path.size() >= 2 && IsPathSeparator(path[1])) return kErrorBadNetPath;
    root = space == PathSpace::kDevice ? DeviceRoot() : std::string("/");
  } else {
    root = space == PathSpace::kDevice ? DeviceRoot() : CurrentFolderPath();
  }

  std::vector<std::string_view> components;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t stop = start;
    while (stop < rest.size() && !IsPathSeparator(rest[stop])) ++stop;
    std::string_view component = rest.substr(start, stop - start);
    if (component == "..") {
      if (components.empty()) return kErrorAccessDenied;
      components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = stop + 1;
  }

  // Where the whole path, or the folder above its last component, exists as spelled (the common
  // case: a file or a new file in a known folder), one look at it stands for a look at each
  // component, which would find each as spelled.
  std::string found;
  if (!components.empty()) {
    std::string folder = root;
    for (size_t i = 0; i + 1 < components.size(); ++i) folder = Join(folder, components[i]);
    std::string whole = Join(folder, components.back());
    struct stat info {};
    if (lstat(whole.c_str(), &info) == 0) {
      native = std::move(whole);
      return kErrorSuccess;
    }
    if (components.size() > 1 && lstat(folder.c_str(), &info) == 0) {
      const std::string_view last = components.back();
      native = Join(folder, FindExisting(folder, last, found) ? std::string_view(found) : last);
      return kErrorSuccess;
    }
  }

  native = root;
  bool matching = true;  // while every component so far exists
  for (std::string_view component : components) {
    if (matching && FindExisting(native, component, found)) {
      native = Join(native, found);
    } else {
      matching = false;
      native = Join(native, component);
    }
  }
  return kErrorSuccess;
}

}  // namespace plat
