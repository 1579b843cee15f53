// Reading values of Windows-style settings files.
#include "platform/os/plat_profile.h"

#include <fstream>
#include <iterator>

namespace plat {

namespace {

// Files larger than this are no settings file; only their start is read.
constexpr std::streamsize kMaxFileBytes = 1 << 20;

// Dropping '\r' lets files with CRLF line ends read like those with LF. The result is a view into
// the caller's text.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string Cut(std::string_view value) {
  return std::string(value.substr(0, kProfileValueMax));
}

}  // namespace

std::string ProfileValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view defaultValue) {
  section = Trim(section);
  key = Trim(key);
  // Keys above the first section line therefore match nothing.
  bool inSection = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // The last line may lack its '\n'; then the whole rest is consumed and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // "[ Main ]" has its ']' at 7, so six characters are taken and trimmed to "Main". A header
      // without ']' ends the current section.
      inSection = close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find('=');
    // Only the first '=' splits: "a=b=c" gives the value "b=c".
    if (equals == std::string_view::npos || !SameName(Trim(line.substr(0, equals)), key)) continue;
    std::string_view value = Trim(line.substr(equals + 1));
    // Blanks inside the quotes stay, as trimming came before. The size test keeps a lone quote
    // from counting as a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return Cut(value);
  }
  return Cut(defaultValue);
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Cut(defaultValue);
  std::string text(static_cast<size_t>(kMaxFileBytes), '\0');
  file.read(text.data(), kMaxFileBytes);
  // A shorter file ends the read early and sets the fail state; gcount still tells how many bytes
  // arrived.
  text.resize(static_cast<size_t>(file.gcount()));
  return ProfileValue(text, section, key, defaultValue);
}

}  // namespace plat
