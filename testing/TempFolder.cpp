/*
 * Creates a uniquely named folder under the system's temporary path, reads and writes files as
 * unconverted bytes, and deletes the whole tree on destruction.
 */
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tovalo::testing {

TempFolder::TempFolder() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  std::string pattern = (base / "tovalo-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder under " << base;
  }
  m_path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code error;
  // The error_code overload reports failures without throwing, which would end the program from a
  // destructor.
  std::filesystem::remove_all(m_path, error);
}

std::string TempFolder::WriteFile(const std::string& name, const std::string& content) const {
  std::string path = File(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) ADD_FAILURE() << "cannot write " << path;
  return path;
}

std::string TempFolder::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace tovalo::testing
