// A folder of a fuzz target's own for the life of the process: "tovalo-<name>-<process id>"
// in the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/plat_process.h"

namespace tovalo::testing {

class FuzzFolder {
 public:
  explicit FuzzFolder(const std::string& name)
      : m_path((std::filesystem::temp_directory_path() /
                ("tovalo-" + name + "-" + std::to_string(plat::CurrentProcessId())))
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
  std::string m_path;
};

}  // namespace tovalo::testing
