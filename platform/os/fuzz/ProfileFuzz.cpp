// Arbitrary bytes read as a settings file: every lookup answers within the bytes (the sanitizers
// watch the reads) with a value of at most kProfileValueMax characters that the file holds, or
// the default.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/os/plat_profile.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

constexpr const char* kDefault = "\x01" "default";

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so a read past its end is caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string_view view(text);
  for (const char* section : {"PREFS", "prefs", "", "["}) {
    for (const char* key : {"DataFile", "", "="}) {
      const std::string value = plat::ProfileValue(view, section, key, kDefault);
      Require(value.size() <= plat::kProfileValueMax);
      Require(value == kDefault || text.find(value) != std::string::npos);
    }
  }
  return 0;
}
