// A name from outside (a HotSync user name, a database name) made one file-name component:
// letters, digits, blank, '_', '-' and '.' stay, except a leading '.'; every other byte becomes
// '%' and two upper-case hexadecimal digits. Plain names stay as they are, two different names
// never give the same component, and none can climb out of its folder or hide.
#pragma once

#include <string>
#include <string_view>

namespace plat {

inline std::string FileNameComponent(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == ' ' || c == '_' || c == '-' || (c == '.' && i > 0);
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace plat
