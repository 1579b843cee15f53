// Tests of the device's transfer files: each test runs with a fresh device root (so a fresh
// "\Tovalo.mrx"), the device schema built, and a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "NX_Common_V1/NX_Schema.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_DevicePaths.h"
#include "platform/os/plat_clock.h"
#include "testing/SystemFolder.h"
#include "testing/sync/SyncDbBuilders.h"

namespace tovalo::testing {

class PdaSyncTest : public ::testing::Test {
 protected:
  PdaSyncTest() : m_schema(AP_DefineDeviceSchema()), m_db(m_schema, PTH_PdaDbPath()) {}

  // The bytes of a file of the device root.
  std::string DeviceFile(const std::string& name) const { return FileBytes(m_device.Native(name)); }

  SystemFolder m_device;
  plat::VirtualClock m_clock;
  plat::ScopedClock m_scopedClock{m_clock};
  NX_Schema& m_schema;
  SyncTestDb m_db;
};

}  // namespace tovalo::testing
