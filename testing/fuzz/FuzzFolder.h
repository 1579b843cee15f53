// A folder of a fuzz target's own for the life of the process: "tovalo-<name>-<process id>"
// in memory (/dev/shm) where the system has it, else in its temporary folder; removed with
// everything in it at the end. Inputs copy and write their files anew each time, so a folder in
// memory keeps a target quick.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/plat_process.h"

namespace tovalo::testing {

class FuzzFolder {
 public:
  explicit FuzzFolder(const std::string& name)
      : m_path((Base() / ("tovalo-" + name + "-" + std::to_string(plat::CurrentProcessId())))
                   .string()) {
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
  static std::filesystem::path Base() {
    std::error_code error;
    const std::filesystem::path memory("/dev/shm");
    if (std::filesystem::is_directory(memory, error)) return memory;
    return std::filesystem::temp_directory_path();
  }

  std::string m_path;
};

}  // namespace tovalo::testing
