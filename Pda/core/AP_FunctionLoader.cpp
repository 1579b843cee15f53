/*
 * Resolves a function of a device library to its address, reusing the library's module from a
 * small table where it can. The table's lock is held only while an entry is read or written, not
 * while a library is loaded or searched, so two threads may look up the same library at once and
 * the later one simply writes the entry again. A kept module counts only while the registry's
 * generation equals the one stored beside it.
 */
#include "Pda/core/AP_FunctionLoader.h"

#include <mutex>
#include <string>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_WString.h"
#include "platform/ce/plat_scanner.h"

namespace {

// A library of the table with the module kept for it, valid while the registry's generation is
// the one it was found in.
struct TableEntry {
  const char16_t* name;
  // 0 until a function of the library has been found.
  plat::LibraryHandle module;
  uint32_t generation;
};

struct LibraryTable {
  std::mutex lock;
  TableEntry entries[4] = {
      {plat::kScannerLibraryName, 0, 0},
      {u"coredll.dll", 0, 0},
      {u"aygshell.dll", 0, 0},
      {u"commctrl.dll", 0, 0},
  };
};

LibraryTable& Table() {
  static LibraryTable* table = new LibraryTable;  // lives for the whole process
  return *table;
}

// Folds only the letters A to Z, so "CoreDll.dll" matches "coredll.dll"; other characters must be
// identical. Both names must end together to match.
bool SameNameIgnoringCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    char16_t x = *a >= u'A' && *a <= u'Z' ? static_cast<char16_t>(*a - u'A' + u'a') : *a;
    char16_t y = *b >= u'A' && *b <= u'Z' ? static_cast<char16_t>(*b - u'A' + u'a') : *b;
    if (x != y) return false;
    if (x == 0) return true;
  }
}

TableEntry* FindEntry(LibraryTable& table, const char16_t* name) {
  for (TableEntry& entry : table.entries) {
    if (SameNameIgnoringCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

}  // namespace

plat::FarProc LoadLibraryFunction(const char16_t* library, uint32_t ordinal,
                                  const char16_t* function) {
  NX_Status& status = NX_Status::ThreadStatus();
  status.Reset();
  if (!library || !function) return nullptr;

  LibraryTable& table = Table();
  // Read before the library is loaded: if the registry changes meanwhile, the entry is stored
  // under the older number and the next call loads the library again instead of using a stale
  // module.
  const uint32_t generation = plat::LibraryGeneration();
  plat::LibraryHandle module = 0;
  {
    std::lock_guard<std::mutex> hold(table.lock);
    if (TableEntry* entry = FindEntry(table, library);
        entry && entry->module && entry->generation == generation) {
      module = entry->module;
    }
  }
  if (!module) module = plat::LoadLibraryW(library);
  if (!module) {
    status.SetDescriptionF("Failed to load library %s while searching for function %s",
                           NX_WString(library).ToNarrow().c_str(),
                           NX_WString(function).ToNarrow().c_str());
    return nullptr;
  }
  // The cast to 16 bits also selects the overload that takes an ordinal.
  const plat::FarProc address = ordinal != 0
                                    ? plat::GetProcAddressW(module, static_cast<uint16_t>(ordinal))
                                    : plat::GetProcAddressW(module, function);
  if (!address) {
    status.SetDescriptionF("Failed to find function %s in library %s",
                           NX_WString(function).ToNarrow().c_str(),
                           NX_WString(library).ToNarrow().c_str());
    return nullptr;
  }
  // Reached only with an address in hand, so a module that lacked the function is not kept by that
  // call.
  std::lock_guard<std::mutex> hold(table.lock);
  if (TableEntry* entry = FindEntry(table, library)) {
    entry->module = module;
    entry->generation = generation;
  }
  return address;
}
