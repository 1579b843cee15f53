#include "platform/palm/plat_instaide.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace plat {

namespace {

// The system's number for a library that is not there.
constexpr int32_t kModuleNotFound = 126;

std::mutex& LoaderMutex() {
  static std::mutex mutex;
  return mutex;
}

PalmInstallAideLoader& Loader() {
  static PalmInstallAideLoader loader;
  return loader;
}

}  // namespace

bool LoadPalmInstallAide(PalmInstallAide* library, int32_t* error) {
  *library = PalmInstallAide();
  *error = 0;
  PalmInstallAideLoader loader;
  {
    std::lock_guard<std::mutex> lock(LoaderMutex());
    loader = Loader();
  }
  if (loader) return loader(library, error);
  *error = kModuleNotFound;
  return false;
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
    library->getUserCount = [users] { return static_cast<int32_t>(users.size()); };
    library->getUser = [users](int16_t index, char* name, int16_t* length) {
      if (index < 0 || static_cast<size_t>(index) >= users.size() || !length || *length <= 0) {
        return -1;
      }
      const std::string& user = users[static_cast<size_t>(index)];
      std::memcpy(name, user.data(), std::min<size_t>(user.size(), static_cast<size_t>(*length)));
      *length = static_cast<int16_t>(std::min<size_t>(user.size(), 0x7FFF));
      return 0;
    };
    library->installFile = [](const char*, const char*) { return 0; };
    return true;
  };
}

}  // namespace plat
