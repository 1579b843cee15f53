// The one place where a path of the system becomes a Linux path.
//
// The system's paths keep their own form: '\' joins, drive letters, letter case ignored. Here
// both '\' and '/' split. A drive letter maps to a configured root (TOVALO_DRIVE_<letter> or
// SetDriveRoot) and is refused without one. A path that starts at a separator is absolute: on
// the desktop it is a host path, on the handheld it lands under the device root. A relative
// path starts at the current folder (desktop) or at the device root (handheld). ".." never
// climbs out of the root it starts from. Each existing component is matched without regard to
// the case of ASCII letters, so two spellings of one name never open two files; a component
// that does not exist, and everything after it, is taken as given (new names are created as
// they are written).
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Whose file system a path names: the desktop's or the handheld's.
enum class PathSpace { kDesktop, kDevice };

// Maps a system path to a Linux path. Answers 0, or kErrorPathNotFound (empty path, a drive
// letter without a root), kErrorBadNetPath (a network path), kErrorAccessDenied (".." out of
// the root).
int32_t NativePath(std::string_view path, PathSpace space, std::string& native);

// The Linux folder a drive letter stands for (empty: the drive is refused again). A letter set
// here wins over the environment.
void SetDriveRoot(char letter, const std::string& root);

bool IsPathSeparator(char c);
// ASCII letters compare without regard to case; other bytes compare as they are.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace plat
