// The handheld desktop software's install helper library ("Instaide.dll"): the number of the
// computer's HotSync users, a user's name, and the install of a file for a user at the next
// HotSync. The library, and each of its entry points, may be absent: an absent entry point is
// an empty function.
//
// On Linux the HotSync users are those of the simulated Palm stores under PalmStoreRoot()
// (platform/palm/palm_store.h: a folder per user holding the user's name in its "UserName"
// file). The library counts as installed once such a store exists (before that: not installed,
// kErrorModNotFound); the users are read when it is loaded. Its install of a file answers
// failure: the Palm program is not part of this build. Tests put a loader of their own in
// place (SetPalmInstallAideLoader), for example the fake of FakePalmInstallAide.
//
// Thread safety: the loader is set before use; a loaded library belongs to its caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

inline constexpr const char* kPalmInstallAideLibrary = "Instaide.dll";
// The size of the buffer a user name is read into.
inline constexpr int16_t kPalmUserNameBytes = 80;

struct PalmInstallAide {
  // The number of HotSync users.
  std::function<int32_t()> getUserCount;
  // Reads the name of the user at the index into the buffer; *length holds the buffer's size
  // and receives the name's length. A negative answer is a failure. What it leaves in the
  // buffer need not be terminated.
  std::function<int32_t(int16_t index, char* name, int16_t* length)> getUser;
  // Installs the file for the user at the next HotSync; a negative answer is a failure.
  std::function<int32_t(const char* user, const char* path)> installFile;
};

// The root of the simulated Palm stores: TOVALO_PALM_STORE, else the folder "palm" in the work
// folder.
std::string PalmStoreRoot();

// Loads the library: true with its entry points, or false with the error number of the
// failed load.
bool LoadPalmInstallAide(PalmInstallAide* library, int32_t* error);

using PalmInstallAideLoader = std::function<bool(PalmInstallAide*, int32_t*)>;
// Replaces the loader; an empty one brings the system's back.
void SetPalmInstallAideLoader(PalmInstallAideLoader loader);

// A loader of a library with these user names (copied whole, unterminated when they fill the
// buffer, the length reported as the name's), or of none that fails with the error (when
// error is not 0).
PalmInstallAideLoader FakePalmInstallAide(std::vector<std::string> users, int32_t error = 0);

}  // namespace plat
