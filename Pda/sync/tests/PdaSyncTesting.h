// Tests of the device's transfer files: each test runs with a fresh device root (so a fresh
// "\Tovalo.mrx"), the device schema built, and a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "NX_Common_V1/NX_Schema.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_ControlRecord.h"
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

// The process's Control record accessor over the device database while the object lives, as
// the application main sets it.
class CurrentControlRecord {
 public:
  explicit CurrentControlRecord(const NX_Schema& schema) {
    NX_Status status;
    m_control.Init(status, schema);
    AP_ControlRecord::SetCurrent(&m_control);
  }
  ~CurrentControlRecord() { AP_ControlRecord::SetCurrent(nullptr); }
  CurrentControlRecord(const CurrentControlRecord&) = delete;
  CurrentControlRecord& operator=(const CurrentControlRecord&) = delete;

  AP_ControlRecord& Get() { return m_control; }

 private:
  AP_ControlRecord m_control;
};

}  // namespace tovalo::testing
