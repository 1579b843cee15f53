// Support for the tests of the server side of a device's sync: a work folder of the test's own
// (the program folder, where the registry and the administration database live), the schemas,
// registry values and a host that records the events.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "testing/TempFolder.h"
#include "testing/sync/RecordingSyncHost.h"
#include "testing/sync/SyncDbBuilders.h"

namespace sync_server_testing {

using EventHost = tovalo::testing::RecordingSyncHost;

// The work folder of one test, with the schemas built.
class WorkFolderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
  WorkFolderTest() { plat::SetWorkFolder(m_work.Path()); }
  ~WorkFolderTest() override { plat::SetWorkFolder(""); }

  // A file of the work folder: its system path and its host path (the same on the desktop).
  std::string File(const std::string& name) const { return m_work.File(name); }
  static void SetRegistry(const char* name, const std::string& value) {
    NX_Status status;
    EXPECT_TRUE(NX_Registry(PTH_kProductKey).SetString(status, name, value.c_str()))
        << status.Description().c_str();
  }

  tovalo::testing::TempFolder m_work;
};

}  // namespace sync_server_testing
