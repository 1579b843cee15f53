// A fresh temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <string>

namespace tovalo::testing {

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  // The folder's Linux path, without a trailing slash.
  const std::string& Path() const { return m_path; }
  // The Linux path of a name inside the folder.
  std::string File(const std::string& name) const { return m_path + "/" + name; }

  // Writes (or replaces) a file inside the folder and returns its path.
  std::string WriteFile(const std::string& name, const std::string& content) const;
  // The whole content of a file; empty when it cannot be read.
  static std::string ReadFile(const std::string& path);

 private:
  std::string m_path;
};

}  // namespace tovalo::testing
