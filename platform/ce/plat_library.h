// Run-time libraries of the handheld: LoadLibraryW and GetProcAddressW over a registry of
// libraries that live in this process.
//
// A library is a provider registered under a name (compared without regard to ASCII case) with
// its functions, each found by name or by ordinal. Loading a name that is not registered fails
// with the device's error 126, a function the library lacks with 127. Nothing is ever loaded
// from the file system: a name is only a key of the registry, whatever folder or form it has.
//
// A handle stays tied to its name for the whole process; a handle whose library was removed
// finds nothing (error 6). Callers that keep addresses they resolved compare the registry's
// generation, which changes whenever a library is removed or replaced, and resolve again when it
// moved on (on a device nothing is removed while a program runs; tests install and remove
// stand-ins).
//
// Thread safety: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

using FarProc = void (*)();
using LibraryHandle = uintptr_t;

struct LibraryExport {
  std::u16string name;
  uint16_t ordinal = 0;  // 0: found by name only
  FarProc address = nullptr;
};

// Registers the library; one of the same name is replaced.
void RegisterLibrary(const std::u16string& name, std::vector<LibraryExport> exports);
// Removes the library of the name; nothing when none is registered.
void UnregisterLibrary(const std::u16string& name);
bool IsLibraryRegistered(const std::u16string& name);
// Changes whenever a library is removed or replaced.
uint32_t LibraryGeneration();
// How often LoadLibraryW found the library of the name (tests).
uint32_t LibraryLoadCount(const std::u16string& name);

// The handle of the registered library; 0 with the last error 126 when none has the name (a
// null name included).
LibraryHandle LoadLibraryW(const char16_t* name);
// The function of the library by name or by ordinal; null with the last error 127 when the
// library lacks it, 6 when the handle names no registered library.
FarProc GetProcAddressW(LibraryHandle library, const char16_t* name);
FarProc GetProcAddressW(LibraryHandle library, uint16_t ordinal);

}  // namespace plat
