// A fresh temporary folder named as the system of this build names its files: on the desktop by
// its Linux path, on the handheld as the device root ("\" is the folder), which the object sets
// for its lifetime. Tests of the common library use it to run the same cases in both builds.
#pragma once

#include <string>

#include "testing/TempFolder.h"

namespace tovalo::testing {

class SystemFolder {
 public:
  SystemFolder();
  SystemFolder(const SystemFolder&) = delete;
  SystemFolder& operator=(const SystemFolder&) = delete;
  ~SystemFolder();

  // The system path of a name inside the folder ("" names the folder itself, with its trailing
  // separator).
  std::string Path(const std::string& name) const;
  // The Linux path of a name inside the folder.
  std::string Native(const std::string& name) const { return m_temp.File(name); }
  const TempFolder& Temp() const { return m_temp; }

 private:
  TempFolder m_temp;
};

}  // namespace tovalo::testing
