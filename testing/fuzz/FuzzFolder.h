// A folder of a fuzz target's own for the life of the process: "tovalo-<name>-<process id>"
// in memory (/dev/shm) where the system has it, else in its temporary folder; removed with
// everything in it at the end. Inputs copy and write their files anew each time, so a folder in
// memory keeps a target quick. A run that was killed cannot remove its folder: the next run of
// the same target removes the folders of its name whose process has ended.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/plat_process.h"

namespace tovalo::testing {

class FuzzFolder {
 public:
  explicit FuzzFolder(const std::string& name)
      : m_path((Base() / (Prefix(name) + std::to_string(plat::CurrentProcessId()))).string()) {
    RemoveEnded(name);
    std::filesystem::create_directories(m_path);
  }
  FuzzFolder(const FuzzFolder&) = delete;
  FuzzFolder& operator=(const FuzzFolder&) = delete;
  ~FuzzFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }

  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  static std::string Prefix(const std::string& name) { return "tovalo-" + name + "-"; }

  // Removes the folders left by earlier runs of this target whose process no longer runs.
  static void RemoveEnded(const std::string& name) {
    const std::string prefix = Prefix(name);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Base(), error)) {
      const std::string leaf = entry.path().filename().string();
      if (leaf.size() <= prefix.size() || leaf.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string id = leaf.substr(prefix.size());
      if (id.size() > 10 || id.find_first_not_of("0123456789") != std::string::npos) continue;
      if (plat::ProcessExists(static_cast<uint32_t>(std::stoull(id)))) continue;
      if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }

  static std::filesystem::path Base() {
    std::error_code error;
    const std::filesystem::path memory("/dev/shm");
    if (std::filesystem::is_directory(memory, error)) return memory;
    return std::filesystem::temp_directory_path();
  }

  std::string m_path;
};

}  // namespace tovalo::testing
