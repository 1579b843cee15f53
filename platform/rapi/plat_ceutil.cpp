/*
 * Fills a table of four entry points through which a caller lists handheld partnerships, either
 * with a loader put in place beforehand or, without one, from the device root of this machine. A
 * caller enumerates by index to get a profile id, opens the key named by that id in hexadecimal,
 * reads "DisplayName" through the key's handle and closes it. The loader is shared by the whole
 * process and kept behind a mutex. The entry points of the fake carry their own copies of the
 * profiles.
 */
#include "platform/rapi/plat_ceutil.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_registry.h"

namespace plat {

namespace {

// The one partnership of the device root, and the handle of its key.
constexpr uint32_t kDeviceProfileId = 1;
constexpr CeSvcHandle kDeviceProfileKey = 0x1001;
constexpr int32_t kFailed = -1;

std::mutex& LoaderMutex() {
  static std::mutex mutex;
  return mutex;
}

ActiveSyncServiceUtilLoader& Loader() {
  static ActiveSyncServiceUtilLoader loader;
  return loader;
}

bool DeviceRootExists() {
  struct stat info {};
  return stat(DeviceRootPath().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Key paths are eight lower-case hex digits with leading zeros: id 1 gives "00000001", id 0x2A
// gives "0000002a".
std::string ProfileKey(uint32_t id) {
  char key[16];
  std::snprintf(key, sizeof key, "%08x", id);
  return key;
}

// Copies the text into the buffer, cut to its size.
void CopyName(const std::string& text, char* buffer, uint32_t size) {
  // The + 1 takes the terminating 0 along when there is room: "Pocket" copies 7 bytes into a
  // buffer of 260, while a name of 260 characters fills it and leaves no 0.
  std::memcpy(buffer, text.data(), std::min<size_t>(text.size() + 1, size));
}

bool LoadDeviceRootUtil(ActiveSyncServiceUtil* library, int32_t* error) {
  // Checked only while loading; the entry points do not look for the root folder again themselves.
  if (!DeviceRootExists()) {
    *error = kErrorModNotFound;
    return false;
  }
  library->enumProfiles = [](CeSvcHandle*, uint32_t index, uint32_t* profileId) {
    if (index != 0) return 1;
    *profileId = kDeviceProfileId;
    return 0;
  };
  library->openEx = [](CeSvcHandle, const char* keyPath, bool, CeSvcHandle* key) {
    if (!keyPath || ProfileKey(kDeviceProfileId) != keyPath) return kFailed;
    *key = kDeviceProfileKey;
    return 0;
  };
  library->getString = [](CeSvcHandle key, const char* valueName, char* buffer, uint32_t size) {
    if (key != kDeviceProfileKey || !valueName || std::strcmp(valueName, "DisplayName") != 0) {
      return kFailed;
    }
    RegistryValue name;
    // Read anew on each call, so a changed device name shows without loading again; a value that
    // is not a string counts as a failure.
    if (RegistryStore::Device().GetValue("HKEY_LOCAL_MACHINE\\Ident", "Name", &name) !=
            kErrorSuccess ||
        name.type != kRegString) {
      return kFailed;
    }
    CopyName(name.data, buffer, size);
    return 0;
  };
  library->close = [](CeSvcHandle) { return 0; };
  return true;
}

}  // namespace

bool LoadActiveSyncServiceUtil(ActiveSyncServiceUtil* library, int32_t* error) {
  *library = ActiveSyncServiceUtil();
  *error = kErrorSuccess;
  ActiveSyncServiceUtilLoader loader;
  {
    // Only the copy is made under the lock. The loader runs after it is released, so it may itself
    // call SetActiveSyncServiceUtilLoader without locking the same mutex twice.
    std::lock_guard<std::mutex> lock(LoaderMutex());
    loader = Loader();
  }
  return loader ? loader(library, error) : LoadDeviceRootUtil(library, error);
}

void SetActiveSyncServiceUtilLoader(ActiveSyncServiceUtilLoader loader) {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  Loader() = std::move(loader);
}

ActiveSyncServiceUtilLoader FakeActiveSyncServiceUtil(std::vector<FakeActiveSyncProfile> profiles,
                                                      int32_t error) {
  return [profiles = std::move(profiles), error](ActiveSyncServiceUtil* library, int32_t* loadError) {
    if (error != 0) {
      *loadError = error;
      return false;
    }
    // A key's handle is its profile's position + 1.
    library->enumProfiles = [profiles](CeSvcHandle*, uint32_t index, uint32_t* profileId) {
      if (index >= profiles.size()) return 1;
      *profileId = profiles[index].id;
      return 0;
    };
    library->openEx = [profiles](CeSvcHandle, const char* keyPath, bool, CeSvcHandle* key) {
      for (size_t i = 0; i < profiles.size(); ++i) {
        if (profiles[i].opens && keyPath && ProfileKey(profiles[i].id) == keyPath) {
          *key = i + 1;
          return 0;
        }
      }
      return kFailed;
    };
    library->getString = [profiles](CeSvcHandle key, const char* valueName, char* buffer,
                                     uint32_t size) {
      // Handle 0 is no key; handle 2 reads profiles[1].
      if (key == 0 || key > profiles.size() || std::strcmp(valueName, "DisplayName") != 0) {
        return kFailed;
      }
      const auto& name = profiles[key - 1].displayName;
      if (!name) return kFailed;
      // Whole, as a library that reports more than the buffer holds would.
      std::memcpy(buffer, name->data(), std::min<size_t>(name->size(), size));
      return 0;
    };
    library->close = [](CeSvcHandle) { return 0; };
    return true;
  };
}

}  // namespace plat
