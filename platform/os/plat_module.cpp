/*
 * Finds the file behind a loaded module and keeps the path under which the system sees its
 * modules. ModuleFilePath walks the loaded objects with VisitObject until one contains the given
 * address, and falls back to the cached program path for null or for the program's own unnamed
 * entry. The path set by SetModulePath is separate state under g_mutex and does not affect that
 * search.
 */
#include "platform/os/plat_module.h"

#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat {

namespace {

std::mutex g_mutex;
std::string g_modulePath;

std::string ReadProgramFile() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t count = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (count < 0) return std::string();
    // readlink cuts a long path without an error and adds no terminator, so a completely filled
    // buffer may hold only part of the path and is doubled for another try.
    if (static_cast<size_t>(count) < buffer.size()) {
      return std::string(buffer.data(), static_cast<size_t>(count));
    }
    if (buffer.size() >= (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

// The running program's file does not change while it runs: read once, not at every caller
// (the sync server asks for its folder at every connection).
const std::string& ProgramFile() {
  static const std::string file = ReadProgramFile();
  return file;
}

struct ModuleSearch {
  uintptr_t address = 0;
  bool found = false;
  std::string name;  // empty for the program itself
};

int VisitObject(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (search->address >= start && search->address < start + segment.p_memsz) {
      search->found = true;
      search->name = info->dlpi_name ? info->dlpi_name : "";
      // A nonzero answer ends dl_iterate_phdr's walk.
      return 1;
    }
  }
  return 0;
}

}  // namespace

std::string ModuleFilePath(ModuleHandle module) {
  if (module != nullptr) {
    ModuleSearch search;
    search.address = reinterpret_cast<uintptr_t>(module);
    dl_iterate_phdr(&VisitObject, &search);
    if (!search.found) return std::string();
    if (!search.name.empty()) return search.name;
  }
  return ProgramFile();
}

void SetModulePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_modulePath = path;
}

std::string ModulePath() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_modulePath.empty()) return g_modulePath;
  }
  const char* setting = std::getenv(kModulePathVariable);
  return setting ? std::string(setting) : std::string();
}

}  // namespace plat
