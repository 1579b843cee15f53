// Support of the conduit library's tests: programs run with their output collected, and a work
// folder with the simulated company, an administration database with a Palm user, a Palm store
// made by the simulated Palm application, and the HotSync host with the built library.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/ProgramRun.h"
#include "testing/TempFolder.h"

namespace conduitlibrary {

using tovalo::testing::EnvironmentWith;
using tovalo::testing::Outcome;
using tovalo::testing::RunProgram;

// A work folder of its own (TOVALO_HOME) with the driver-script folder of the conduit.
class LibraryWork : public ::testing::Test {
 protected:
  std::vector<std::string> Environment() const;
  // A HotSync of the user through the host and the built library.
  Outcome HotSync(const std::string& user, const std::vector<std::string>& more = {});
  // The next driver script of the conduit.
  void Script(const std::string& lines);
  std::string ConduitLog() const { return Read("TovaloPalmConduit.log"); }
  std::string Read(const std::string& name) const {
    return tovalo::testing::TempFolder::ReadFile(m_work.File(name));
  }
  std::string Store() const { return m_work.File("palm"); }

  tovalo::testing::TempFolder m_work;
  tovalo::testing::TempFolder m_scripts;
  int m_scriptCount = 0;
};

}  // namespace conduitlibrary
