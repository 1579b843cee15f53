// Resource modules: string tables, templates, bitmaps, icons and accelerator tables.
#include "platform/win/plat_resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace plat {

namespace {

struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
};

// Dialogs, menus and menu bars are held as shared pointers to const, so a lookup hands out the
// pointer without copying the template, and the holder keeps it alive after the lock is released
// or the id is added again.
struct Module {
  std::string name;
  std::map<uint32_t, std::string> strings;
  std::map<uint32_t, std::shared_ptr<const DialogTemplate>> dialogs;
  std::map<uint32_t, std::shared_ptr<const MenuTemplate>> menus;
  std::map<uint32_t, std::shared_ptr<const MenuBarTemplate>> menuBars;
  std::map<uint32_t, Bitmap> bitmaps;
  // Only the presence of the key counts; the stored value is true for each entry.
  std::map<uint32_t, bool> icons;
  std::map<uint32_t, std::vector<ACCEL>> accelerators;
};

// One mutex guards both the map and the handle counter.
struct Modules {
  std::mutex mutex;
  std::map<HINSTANCE, Module> modules;
  // The first module gets 0x400000, the second 0x410000. Modules are not erased here, so a handle
  // stays valid once given out.
  HINSTANCE next = 0x400000;
};

Modules& GetModules() {
  // Allocated once and not deleted, so lookups still work while other static objects are being
  // destroyed at exit.
  static Modules* modules = new Modules;
  return *modules;
}

// Runs a function on a module under the lock; false when the module is unknown.
template <class Function>
bool WithModule(HINSTANCE handle, Function function) {
  Modules& modules = GetModules();
  // Held while the function runs. The mutex is not recursive, so a function passed in must not
  // call back into anything here that takes the lock.
  std::lock_guard<std::mutex> lock(modules.mutex);
  auto found = modules.modules.find(handle);
  if (found == modules.modules.end()) return false;
  function(found->second);
  return true;
}

// The member pointer selects which template map to search. The shared pointer is copied under the
// lock; an unknown module and an unknown id both give null.
template <class T>
std::shared_ptr<const T> Find(HINSTANCE handle, uint32_t id,
                              std::map<uint32_t, std::shared_ptr<const T>> Module::*member) {
  std::shared_ptr<const T> result;
  WithModule(handle, [&](Module& module) {
    auto found = (module.*member).find(id);
    if (found != (module.*member).end()) result = found->second;
  });
  return result;
}

}  // namespace

// Names are not compared: two calls with the same name make two separate modules.
HINSTANCE CreateResourceModule(const std::string& name) {
  Modules& modules = GetModules();
  std::lock_guard<std::mutex> lock(modules.mutex);
  HINSTANCE handle = modules.next;
  modules.next += 0x10000;
  modules.modules[handle].name = name;
  return handle;
}

std::string ResourceModuleName(HINSTANCE handle) {
  std::string name;
  WithModule(handle, [&](Module& module) { name = module.name; });
  return name;
}

// Adding an id again replaces its text; false means only that the module is unknown.
bool AddStringResource(HINSTANCE handle, uint32_t id, const std::string& text) {
  return WithModule(handle, [&](Module& module) { module.strings[id] = text; });
}

bool AddDialogResource(HINSTANCE handle, uint32_t id, DialogTemplate dialog) {
  // Built before the lock is taken, which keeps the allocation out of the locked section.
  auto shared = std::make_shared<const DialogTemplate>(std::move(dialog));
  return WithModule(handle, [&](Module& module) { module.dialogs[id] = shared; });
}

bool AddMenuResource(HINSTANCE handle, uint32_t id, MenuTemplate menu) {
  auto shared = std::make_shared<const MenuTemplate>(std::move(menu));
  return WithModule(handle, [&](Module& module) { module.menus[id] = shared; });
}

bool AddMenuBarResource(HINSTANCE handle, uint32_t id, MenuBarTemplate menuBar) {
  auto shared = std::make_shared<const MenuBarTemplate>(std::move(menuBar));
  return WithModule(handle, [&](Module& module) { module.menuBars[id] = shared; });
}

bool AddBitmapResource(HINSTANCE handle, uint32_t id, int32_t width, int32_t height) {
  return WithModule(handle, [&](Module& module) { module.bitmaps[id] = Bitmap{width, height}; });
}

bool AddIconResource(HINSTANCE handle, uint32_t id) {
  return WithModule(handle, [&](Module& module) { module.icons[id] = true; });
}

bool AddAcceleratorResource(HINSTANCE handle, uint32_t id, std::vector<ACCEL> table) {
  // Moving out of the captured table is sound because WithModule runs the function at most once.
  return WithModule(handle, [&](Module& module) { module.accelerators[id] = std::move(table); });
}

// Answers the bytes copied without the terminator, so 0 can mean a missing string, an empty one or
// a buffer of size 1.
int32_t LoadString(HINSTANCE handle, uint32_t id, char* buffer, int32_t bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  // Set first, so a failed lookup leaves an empty string in the buffer.
  buffer[0] = '\0';
  int32_t copied = 0;
  WithModule(handle, [&](Module& module) {
    auto found = module.strings.find(id);
    if (found == module.strings.end()) return;
    // One byte is kept for the terminator: "Cancel" into a buffer of 4 gives "Can" and answers 3.
    size_t count = std::min<size_t>(found->second.size(), static_cast<size_t>(bufferSize) - 1);
    std::memcpy(buffer, found->second.data(), count);
    buffer[count] = '\0';
    copied = static_cast<int32_t>(count);
  });
  return copied;
}

// Unlike LoadString, this gives the whole text and tells an empty string from a missing one. On a
// miss, text is left untouched.
bool FindStringResource(HINSTANCE handle, uint32_t id, std::string* text) {
  bool found = false;
  WithModule(handle, [&](Module& module) {
    auto entry = module.strings.find(id);
    if (entry == module.strings.end()) return;
    found = true;
    if (text) *text = entry->second;
  });
  return found;
}

std::shared_ptr<const DialogTemplate> FindDialogResource(HINSTANCE handle, uint32_t id) {
  return Find(handle, id, &Module::dialogs);
}

std::shared_ptr<const MenuTemplate> FindMenuResource(HINSTANCE handle, uint32_t id) {
  return Find(handle, id, &Module::menus);
}

std::shared_ptr<const MenuBarTemplate> FindMenuBarResource(HINSTANCE handle, uint32_t id) {
  return Find(handle, id, &Module::menuBars);
}

bool FindBitmapResource(HINSTANCE handle, uint32_t id, int32_t* width, int32_t* height) {
  bool found = false;
  WithModule(handle, [&](Module& module) {
    auto at = module.bitmaps.find(id);
    if (at == module.bitmaps.end()) return;
    found = true;
    // Either output may be null when the caller wants only the other size or a test for existence.
    if (width) *width = at->second.width;
    if (height) *height = at->second.height;
  });
  return found;
}

bool FindIconResource(HINSTANCE handle, uint32_t id) {
  bool found = false;
  WithModule(handle, [&](Module& module) { found = module.icons.count(id) != 0; });
  return found;
}

// Copies the entries under the lock and creates the table after it is released. Each successful
// call makes a new table; an unknown module, an unknown id and an empty list all answer 0.
HACCEL LoadAccelerators(HINSTANCE handle, uint32_t id) {
  std::vector<ACCEL> table;
  WithModule(handle, [&](Module& module) {
    auto found = module.accelerators.find(id);
    if (found != module.accelerators.end()) table = found->second;
  });
  return table.empty() ? 0
                       : CreateAcceleratorTable(table.data(), static_cast<int32_t>(table.size()));
}

}  // namespace plat
