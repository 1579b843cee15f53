/*
 * Sends debug text to standard error behind a switch read from the environment once, on first use,
 * so later changes have no effect.
 */
#include "platform/os/plat_debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

bool DebugOutputEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("TOVALO_DEBUG_OUTPUT");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
  }();
  return enabled;
}

void DebugOutput(const char* text) {
  if (text != nullptr && DebugOutputEnabled()) std::fputs(text, stderr);
}

}  // namespace plat
