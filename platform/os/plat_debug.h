// The debugger output of the original platform. Here it is standard error, and only when the
// environment asks for it (TOVALO_DEBUG_OUTPUT set to anything but "" or "0"), so programs and
// tests stay quiet otherwise. Thread-safe.
#pragma once

namespace plat {

bool DebugOutputEnabled();
// Writes the text as it is (the caller adds its line ends).
void DebugOutput(const char* text);

}  // namespace plat
