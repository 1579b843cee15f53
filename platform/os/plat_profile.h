// Values of Windows-style settings files ("qbw.ini" and the like), read as
// GetPrivateProfileString reads them: "[section]" lines open a section, "key=value" lines in it
// give values. Section and key names compare without regard to letter case, blanks around
// names and values do not count, a value in a matching pair of double quotes loses them, and
// the first matching line wins. A value is cut to kProfileValueMax characters (what a buffer of
// 260 holds with its NUL). Lines that are neither (comments after ';', malformed lines) never
// match.
//
// Only reading: nothing here writes such a file. Threads: any; nothing is shared.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

inline constexpr size_t kProfileValueMax = 259;

// The value of the key in the section of the file's text, or the default (cut the same way)
// when there is none.
std::string ProfileValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view defaultValue);

// The same from the file at the path; a file that cannot be read gives the default.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, const std::string& path);

}  // namespace plat
