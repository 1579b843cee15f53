/*
 * Builds a starting state for tests by writing records and the version text straight into the
 * device database. The helpers check with ASSERT, which leaves only the helper itself, so the
 * calling test goes on after a failure.
 */
#include "Pda/core/tests/DeviceDbTesting.h"

#include <filesystem>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Filter.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_DevicePaths.h"

namespace tovalo::testing {

DeviceDbTest::DeviceDbTest() : m_schema(AP_DefineDeviceSchema()) {}

bool DeviceDbTest::DbExists() const {
  return std::filesystem::exists(DbHost());
}

void DeviceDbTest::AddRecord(int32_t tableId, int32_t recId) {
  NX_Recordset set(new NX_Filter(m_schema.FindTableById(tableId), -1));
  NX_Status status;
  ASSERT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
  set.AddNew(status);
  // The RecId field's id is the table's id plus one, for example 1901 in table 1900.
  NX_FieldValue* id = set.FieldById(tableId + 1);
  ASSERT_NE(id, nullptr);
  id->SetI32(recId);
  ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
}

void DeviceDbTest::StampVersion(const char* version) {
  NX_Status status;
  NX_Ptr<NX_DbFile> database = OpenSharedDatabase(status, PTH_PdaDbPath(), true);
  ASSERT_TRUE(database) << status.Description().c_str();
  ASSERT_TRUE(database->Header()->SetVersions(version));
  database->Header()->SetDirty(true);
  ASSERT_TRUE(database->SlotWrite(status, database->Header())) << status.Description().c_str();
}

}  // namespace tovalo::testing
