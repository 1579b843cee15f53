/*
 * Keeps a process-wide table of named function lists and answers loads and lookups from it.
 * RegisterLibrary fills an entry, LoadLibraryW turns its name into a handle, and GetProcAddressW
 * goes from the handle to a function address. Entries are marked unregistered rather than erased,
 * since a handle is a position in the table. One lock guards the table, while the generation
 * counter is atomic and read without it.
 */
#include "platform/ce/plat_library.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/os/plat_error.h"

namespace plat {

namespace {

struct Library {
  std::u16string key;  // the name with ASCII letters in lower case
  bool registered = false;
  std::vector<LibraryExport> exports;
  uint32_t loads = 0;
};

struct Registry {
  std::mutex lock;
  std::vector<Library> libraries;  // the handle of an entry is its index + 1
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // lives for the whole process
  return *registry;
}

std::atomic<uint32_t> g_generation{1};

std::u16string KeyOf(const std::u16string& name) {
  std::u16string key = name;
  for (char16_t& unit : key) {
    // Only A to Z change, so "Scan.DLL" and "scan.dll" share a key, while other letters must match
    // exactly.
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  return key;
}

// The entry of the key, null when the name was never registered. Under the registry's lock.
Library* Find(Registry& registry, const std::u16string& key) {
  for (Library& library : registry.libraries) {
    if (library.key == key) return &library;
  }
  return nullptr;
}

// The registered library of the handle, null with the last error 6. Under the registry's lock.
const Library* Registered(Registry& registry, LibraryHandle handle) {
  // Zero is ruled out first, because handle - 1 would wrap around to a huge index.
  if (handle == 0 || handle > registry.libraries.size() ||
      !registry.libraries[handle - 1].registered) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  return &registry.libraries[handle - 1];
}

}  // namespace

void RegisterLibrary(const std::u16string& name, std::vector<LibraryExport> exports) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  const std::u16string key = KeyOf(name);
  Library* library = Find(registry, key);
  if (!library) {
    registry.libraries.push_back(Library{key, false, {}, 0});
    // Taken after push_back, which may move the entries; for the same reason a Library pointer is
    // good only while the lock is held.
    library = &registry.libraries.back();
  }
  // A name registered anew after a removal does not count here, as the removal already moved the
  // generation on.
  if (library->registered) g_generation.fetch_add(1);
  library->registered = true;
  library->exports = std::move(exports);
}

void UnregisterLibrary(const std::u16string& name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  Library* library = Find(registry, KeyOf(name));
  if (!library || !library->registered) return;
  library->registered = false;
  library->exports.clear();
  g_generation.fetch_add(1);
}

bool IsLibraryRegistered(const std::u16string& name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  const Library* library = Find(registry, KeyOf(name));
  return library && library->registered;
}

uint32_t LibraryLoadCount(const std::u16string& name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  const Library* library = Find(registry, KeyOf(name));
  return library ? library->loads : 0;
}

uint32_t LibraryGeneration() {
  return g_generation.load();
}

LibraryHandle LoadLibraryW(const char16_t* name) {
  if (name) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    if (Library* library = Find(registry, KeyOf(name)); library && library->registered) {
      ++library->loads;
      // The entry at index 0 gets handle 1, which leaves 0 free to mean failure.
      return static_cast<LibraryHandle>(library - registry.libraries.data()) + 1;
    }
  }
  SetLastError(kErrorModNotFound);
  return 0;
}

FarProc GetProcAddressW(LibraryHandle handle, const char16_t* name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  const Library* library = Registered(registry, handle);
  if (!library) return nullptr;
  if (name) {
    for (const LibraryExport& entry : library->exports) {
      // The name must match in case too, unlike a library name; a hit leaves the last error as it
      // was.
      if (entry.name == name) return entry.address;
    }
  }
  SetLastError(kErrorProcNotFound);
  return nullptr;
}

FarProc GetProcAddressW(LibraryHandle handle, uint16_t ordinal) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  const Library* library = Registered(registry, handle);
  if (!library) return nullptr;
  // Ordinal 0 marks an export found by name only, so it must not match such an entry here.
  if (ordinal != 0) {
    for (const LibraryExport& entry : library->exports) {
      if (entry.ordinal == ordinal) return entry.address;
    }
  }
  SetLastError(kErrorProcNotFound);
  return nullptr;
}

}  // namespace plat
