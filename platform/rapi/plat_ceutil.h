// The device software's service utility library ("CEUTIL.DLL"), through which the desktop
// lists the handheld partnerships of this computer: enumerate the partnership profiles, open a
// profile's key, read a string value of it, close the key. The library, and each of its entry
// points, may be absent: an absent entry point is an empty function.
//
// On Linux the library stands for the device root of the remote API (plat_rapi.h): while the
// root exists it is installed and lists one partnership, whose "DisplayName" is the device's
// name (HKEY_LOCAL_MACHINE\Ident, value "Name", of the device's registry); without the root it
// is not installed (kErrorModNotFound).
//
// Tests put a loader of their own in place (SetActiveSyncServiceUtilLoader), for example the
// fake of FakeActiveSyncServiceUtil.
//
// Thread safety: the loader is set before use; a loaded library belongs to its caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat {

inline constexpr const char* kActiveSyncUtilLibrary = "CEUTIL.DLL";
// The size of the buffer a display name is read into.
inline constexpr uint32_t kActiveSyncNameBytes = 260;

using CeSvcHandle = uintptr_t;

struct ActiveSyncServiceUtil {
  // Answers 0 and the profile id of the index while such a profile exists, else nonzero. The
  // enumeration handle starts at 0.
  std::function<int32_t(CeSvcHandle* enumHandle, uint32_t index, uint32_t* profileId)> enumProfiles;
  // Opens the key below the parent; a negative answer is a failure.
  std::function<int32_t(CeSvcHandle parent, const char* keyPath, bool create, CeSvcHandle* key)>
      openEx;
  // Reads a string value into the buffer of that size; a negative answer is a failure. What it
  // leaves in the buffer need not be terminated.
  std::function<int32_t(CeSvcHandle key, const char* valueName, char* buffer, uint32_t size)>
      getString;
  std::function<int32_t(CeSvcHandle key)> close;
};

// Loads the library: true with its entry points, or false with the error number of the
// failed load.
bool LoadActiveSyncServiceUtil(ActiveSyncServiceUtil* library, int32_t* error);

using ActiveSyncServiceUtilLoader = std::function<bool(ActiveSyncServiceUtil*, int32_t*)>;
// Replaces the loader; an empty one brings the system's back.
void SetActiveSyncServiceUtilLoader(ActiveSyncServiceUtilLoader loader);

// A partnership of the fake: its profile id, whether its key opens, and its display name (none:
// no "DisplayName" value).
struct FakeActiveSyncProfile {
  uint32_t id = 0;
  bool opens = true;
  std::optional<std::string> displayName;
};
// A loader of a library with these partnerships (the names copied whole, unterminated when
// they fill the buffer), or of none that fails with the error (when error is not 0).
ActiveSyncServiceUtilLoader FakeActiveSyncServiceUtil(std::vector<FakeActiveSyncProfile> profiles,
                                                      int32_t error = 0);

}  // namespace plat
