// Tests of the device database: each test runs with a fresh device root (so a fresh
// "\Tovalo.mrx" and registry) and the device schema built.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "testing/SystemFolder.h"

namespace tovalo::testing {

class DeviceDbTest : public ::testing::Test {
 protected:
  DeviceDbTest();

  // The Linux path of the device database.
  std::string DbHost() const { return m_device.Native("Tovalo.mrx"); }
  bool DbExists() const;
  // Adds a record with the record id to a table of the device database.
  void AddRecord(int32_t tableId, int32_t recId);
  // Writes the version text into the header of the device database.
  void StampVersion(const char* version);

  SystemFolder m_device;
  NX_Schema& m_schema;
};

}  // namespace tovalo::testing
