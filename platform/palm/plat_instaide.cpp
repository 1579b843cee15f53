/*
 * Builds a set of callable entry points that answer for the HotSync users of this computer. A load
 * first asks for a loader put in place by the program; without one, it scans the folders under the
 * store root and reads a user name from each. Both the scan and the fake end in FillUserLibrary,
 * which ties the entry points to a list of names fixed at load time. The loader is the only state
 * shared between calls, and a mutex guards it.
 */
#include "platform/palm/plat_instaide.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"

namespace plat {

namespace {

// The most of a "UserName" file that is read: a name longer than any buffer a caller gives.
constexpr size_t kNameFileLimit = 1024;
constexpr int32_t kFailed = -1;

// Made on first use, so it is ready even when called while other static objects are still being
// set up.
std::mutex& LoaderMutex() {
  static std::mutex mutex;
  return mutex;
}

PalmInstallAideLoader& Loader() {
  static PalmInstallAideLoader loader;
  return loader;
}

// The user name a store folder holds, or "" when the entry is no store (not a folder, a link,
// no regular "UserName" file, or an empty one).
std::string StoreUserName(int rootFd, const char* entry) {
  const int folder = ::openat(rootFd, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return "";
  // O_NONBLOCK keeps the open from hanging on a named pipe, which the regular-file check then
  // rejects. The store's lock is not asked for, so a store in use is listed too.
  const int file = ::openat(folder, "UserName", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  ::close(folder);
  if (file < 0) return "";
  std::string name;
  struct stat info {};
  if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
    char buffer[kNameFileLimit];
    const ssize_t got = ::read(file, buffer, sizeof buffer);
    if (got > 0) name.assign(buffer, static_cast<size_t>(got));
  }
  ::close(file);
  return name;
}

// The HotSync users of the stores under the root, sorted.
std::vector<std::string> StoreUsers(const std::string& root) {
  std::vector<std::string> users;
  const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return users;
  // The listing takes over its descriptor and closes it at the end, so it gets a duplicate and
  // rootFd stays usable for opening the entries.
  const int listFd = ::dup(rootFd);
  DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!listing && listFd >= 0) ::close(listFd);
  if (listing) {
    while (const dirent* entry = ::readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      std::string name = StoreUserName(rootFd, entry->d_name);
      if (!name.empty()) users.push_back(std::move(name));
    }
    ::closedir(listing);
  }
  ::close(rootFd);
  // Directory order is arbitrary; sorting gives the same stores the same user indexes at each
  // load.
  std::sort(users.begin(), users.end());
  return users;
}

// The users' library: getUser as the fake's, installFile failing.
void FillUserLibrary(PalmInstallAide* library, std::vector<std::string> users, bool installs) {
  // The functions share one list, which lives as long as any copy of them does.
  auto shared = std::make_shared<const std::vector<std::string>>(std::move(users));
  library->getUserCount = [shared] { return static_cast<int32_t>(shared->size()); };
  library->getUser = [shared](int16_t index, char* name, int16_t* length) {
    if (index < 0 || static_cast<size_t>(index) >= shared->size() || !length || *length <= 0) {
      return kFailed;
    }
    const std::string& user = (*shared)[static_cast<size_t>(index)];
    // In an 80-byte buffer a 5-byte name fills 5 bytes and reports 5, with no terminator; a
    // 100-byte name fills all 80 and reports 100, so the caller must limit the length to its
    // buffer.
    std::memcpy(name, user.data(), std::min<size_t>(user.size(), static_cast<size_t>(*length)));
    *length = static_cast<int16_t>(std::min<size_t>(user.size(), 0x7FFF));
    return 0;
  };
  library->installFile = [installs](const char*, const char*) { return installs ? 0 : kFailed; };
}

}  // namespace

std::string PalmStoreRoot() {
  const char* setting = std::getenv("TOVALO_PALM_STORE");
  // A setting that is present but empty counts as not set.
  return setting && *setting ? std::string(setting) : WorkFolder() + "/palm";
}

bool LoadPalmInstallAide(PalmInstallAide* library, int32_t* error) {
  *library = PalmInstallAide();
  *error = 0;
  PalmInstallAideLoader loader;
  {
    // The loader is copied under the lock and called after it is freed, so a loader may itself
    // replace the loader without blocking forever.
    std::lock_guard<std::mutex> lock(LoaderMutex());
    loader = Loader();
  }
  if (loader) return loader(library, error);
  std::vector<std::string> users = StoreUsers(PalmStoreRoot());
  // A root that cannot be opened gives an empty list as well and is answered the same way.
  if (users.empty()) {
    *error = kErrorModNotFound;
    return false;
  }
  FillUserLibrary(library, std::move(users), false);
  return true;
}

void SetPalmInstallAideLoader(PalmInstallAideLoader loader) {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  Loader() = std::move(loader);
}

PalmInstallAideLoader FakePalmInstallAide(std::vector<std::string> users, int32_t error) {
  return [users = std::move(users), error](PalmInstallAide* library, int32_t* loadError) {
    if (error != 0) {
      *loadError = error;
      return false;
    }
    // The names are copied, not moved, so the same loader can be called again.
    FillUserLibrary(library, users, true);
    return true;
  };
}

}  // namespace plat
