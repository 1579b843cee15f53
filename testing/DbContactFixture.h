// A test fixture over the Contact table (testing/DbContactTable.h) in a fresh database file:
// opening the table and record sets on it, and adding contacts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Recordset.h"
#include "testing/DbContactTable.h"
#include "testing/DbTestSupport.h"

namespace tovalo::testing {

class DbContactFixture : public ::testing::Test {
 protected:
  // The Contact table opens through the opener (OpenContact when none is given): a table of
  // another storage runs the same tests.
  explicit DbContactFixture(NX_TableOpener opener = nullptr);

  // The open Contact table of the fixture's file.
  NX_Ptr<NX_DbTable> OpenTable();
  // The reference the table and record sets are opened with: the fixture's file.
  virtual std::unique_ptr<NX_TableCreate> Reference() const;
  // Releases a table reference under the open-table list's lock.
  static void Release(NX_Ptr<NX_DbTable>& table);
  // A record set over Contact with the WHERE part (taken over) and order, opened on the file.
  std::unique_ptr<NX_Recordset> OpenSet(NX_FilterWhere* where, int32_t orderBy, NX_Status& status);
  std::unique_ptr<NX_Recordset> OpenSet(int32_t orderBy) {
    NX_Status status;
    auto set = OpenSet(nullptr, orderBy, status);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return set;
  }
  // A WHERE part with one condition on a field.
  NX_FilterWhereExact* WhereText(int32_t fieldId, const char* text);
  NX_FilterWhereExact* WhereNumber(int32_t fieldId, int32_t number);
  // Inserts a contact through the table; answers its slot id.
  int32_t Add(NX_DbTable& table, int32_t recId, const char* name, int32_t code = 0,
              bool active = true, const char* city = "");

  DbTestSchema m_rows;
  NX_SchemaTable* m_schemaTable = nullptr;
  DbTestFolder m_folder;
  NX_Path m_path;
};

}  // namespace tovalo::testing
