// The Control record: its creation with the defaults in a fresh database, record ids taken one
// at a time (and refused when the write fails), the last-item field of each item kind, and the
// repair of the counter after a sync brought records with ids of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_SchemaRows.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "datamodel/SchemaTables.h"
#include "testing/FaultyFiles.h"

namespace {

using tovalo::testing::DeviceDbTest;
using tovalo::testing::FaultyFiles;

class ControlRecordTest : public DeviceDbTest {
 protected:
  ControlRecordTest() {
    m_control.Init(m_status, m_schema);
    AP_ControlRecord::SetCurrent(&m_control);
  }
  ~ControlRecordTest() override { AP_ControlRecord::SetCurrent(nullptr); }

  NX_Status m_status;
  AP_ControlRecord m_control;
};

TEST_F(ControlRecordTest, AFreshDatabaseGetsTheRecordWithItsCreationDefaults) {
  ASSERT_EQ(std::remove(DbHost().c_str()), 0) << "Init has created the database";
  AP_ControlRecord control;
  EXPECT_EQ(control.GetInt(CTRL_NEXT_REC_ID), 0) << "no schema yet: the default";
  EXPECT_FALSE(DbExists());

  EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), 0x40000000);
  EXPECT_TRUE(DbExists());
  EXPECT_EQ(m_control.GetInt(CTRL_REC_ID), 0x3FFFFFFF);
  for (int32_t calc : {167, 168, 169, 170}) EXPECT_TRUE(m_control.GetBool(calc)) << calc;
  EXPECT_EQ(m_control.GetInt(CTRL_ITEM_FILTER), 0);
  NX_String widths;
  m_control.GetString(widths, 158);
  EXPECT_TRUE(widths.IsEmpty());

  // One record, whatever the number of opens.
  NX_Recordset set;
  ASSERT_TRUE(m_control.Open(m_status, set));
  EXPECT_EQ(set.GetCount(m_status), 1);
}

TEST_F(ControlRecordTest, RecordIdsAreTakenOneAtATime) {
  EXPECT_EQ(m_control.NextRecId(m_status), 0x40000000);
  EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), 0x40000001);
  EXPECT_EQ(m_control.NextRecIdQuiet(), 0x40000001);
  EXPECT_TRUE(m_status.IsGood()) << m_status.Description().c_str();

  // The last id there is: taking it would wrap the counter.
  m_control.SetInt(CTRL_NEXT_REC_ID, INT32_MAX);
  EXPECT_EQ(m_control.NextRecId(m_status), -1);
  EXPECT_TRUE(m_status.Failed());
  EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), INT32_MAX);
}

TEST_F(ControlRecordTest, ARefusedWriteGivesNoIdAndKeepsTheCounter) {
  ASSERT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), 0x40000000);
  {
    FaultyFiles faults("Tovalo.mrx");
    faults.FailWrite(1);
    EXPECT_EQ(m_control.NextRecId(m_status), -1);
    EXPECT_TRUE(m_status.Failed());
    faults.FailWrite(1);
    EXPECT_EQ(m_control.NextRecIdQuiet(), -1);
    // A set is silent as well.
    faults.FailWrite(1);
    m_control.SetInt(CTRL_ITEM_FILTER, 3);
  }
  EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), 0x40000000);
  EXPECT_EQ(m_control.GetInt(CTRL_ITEM_FILTER), 0);
}

TEST_F(ControlRecordTest, ValuesRoundTrip) {
  m_control.SetInt(107, 0x40000005);
  m_control.SetString(158, "Name,80,Balance,60");
  m_control.SetBool(167, false);
  EXPECT_EQ(m_control.GetInt(107), 0x40000005);
  NX_String widths;
  m_control.GetString(widths, 158);
  EXPECT_EQ(widths, "Name,80,Balance,60");
  EXPECT_FALSE(m_control.GetBool(167));
  EXPECT_TRUE(m_control.GetBool(168));
}

class LastItemFieldTest : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(LastItemFieldTest, EachKindHasItsField) {
  EXPECT_EQ(AP_ControlRecord::LastItemRecIdField(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LastItemFieldTest,
    ::testing::Values(std::pair{0, 122}, std::pair{int32_t(ItemKind::Item), 122},
                      std::pair{int32_t(ItemKind::ItemAssembly), 171},
                      std::pair{int32_t(ItemKind::ItemNonInventory), 124},
                      std::pair{int32_t(ItemKind::ItemService), 123},
                      std::pair{int32_t(ItemKind::ItemGroup), 128},
                      std::pair{int32_t(ItemKind::ItemOtherCharge), 129},
                      std::pair{int32_t(ItemKind::ItemPayment), 134},
                      std::pair{int32_t(ItemKind::ItemSalesTax), 125},
                      std::pair{int32_t(ItemKind::ItemSalesTaxGroup), 126},
                      std::pair{int32_t(ItemKind::ItemSubtotal), 127},
                      std::pair{int32_t(ItemKind::ItemDiscount), 130},
                      std::pair{int32_t(ItemKind::GroupMemberWithoutItem), 0}, std::pair{-1, 0}),
    [](const auto& info) {
      return "Kind" + std::to_string(info.index) + "Field" + std::to_string(info.param.second);
    });

TEST_F(ControlRecordTest, TheFilterPicksTheLastItemOfItsKindAndAllKindsPickNone) {
  m_control.SetInt(122, 0x40000001);  // Item_RecId
  m_control.SetInt(123, 0x40000002);  // ItemServiceRef_RecId
  EXPECT_EQ(m_control.GetLastItemRecIdForFilter(), 0);
  m_control.SetItemFilter(int32_t(ItemKind::ItemService));
  EXPECT_EQ(m_control.GetItemFilter(), 4);
  EXPECT_EQ(m_control.GetLastItemRecIdForFilter(), 0x40000002);
  m_control.SetItemFilter(12);
  EXPECT_EQ(m_control.GetLastItemRecIdForFilter(), 0);
  EXPECT_EQ(m_control.GetLastItemRecId(int32_t(ItemKind::Item)), 0x40000001);
}

// Records below, at and 16 above the counter, among empty tables.
TEST_F(ControlRecordTest, FixNextRecIdRaisesTheCounterAboveEveryId) {
  m_control.SetInt(CTRL_NEXT_REC_ID, 0x40000010);
  AddRecord(1900, 0x40000001);  // Customer: below
  AddRecord(6900, 0x40000010);  // Vendor: equal
  AddRecord(2900, 0x40000020);  // Item: 16 above
  AddRecord(2900, 0x00000200);  // from the desktop
  AP_FixNextRecId(m_status);
  EXPECT_TRUE(m_status.IsGood()) << m_status.Description().c_str();
  EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), 0x40000021);
  EXPECT_EQ(m_control.NextRecId(m_status), 0x40000021);

  // Ids below the counter change nothing.
  AP_FixNextRecId(m_status);
  EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), 0x40000022);
}

TEST_F(ControlRecordTest, FixNextRecIdReportsAFailedWrite) {
  AddRecord(6900, 0x40000100);
  FaultyFiles faults("Tovalo.mrx");
  faults.FailWrite(1);
  AP_FixNextRecId(m_status);
  EXPECT_TRUE(m_status.Failed());
  EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), 0x40000000);
}

NX_DbTable* RefusingOpener(NX_Status& status, const NX_TableCreate&) {
  status.SetDescription("table refused");
  return nullptr;
}

// A table that cannot be opened stops the repair there: the tables before it have raised the
// counter, the ones after it have not.
TEST_F(ControlRecordTest, FixNextRecIdStopsAtATableThatCannotBeOpened) {
  std::vector<NX_SchemaTableRow> rows;
  NX_SchemaIterator<NX_SchemaTable> it;
  for (m_schema.GetTableIterator(it); it.Get(); it.Next()) {
    NX_SchemaTableRow row{static_cast<int16_t>(it.Get()->GetId()), {}, it.Get()->GetOpener()};
    std::snprintf(row.name, sizeof row.name, "%s", it.Get()->GetName());
    if (row.id == 1900) row.opener = &RefusingOpener;  // Customer, after Vendor and the items
    rows.push_back(row);
  }
  rows.push_back(NX_SchemaTableRow{});
  NX_Schema schema;
  SchemaLoadFromTables(schema, rows.data(), PdaFieldDictionary, nullptr);
  AP_ControlRecord control;
  control.Init(m_status, schema);
  AP_ControlRecord::SetCurrent(&control);

  AddRecord(6900, 0x40000100);  // Vendor, before Customer
  AddRecord(8100, 0x40000200);  // Invoice, after it
  AP_FixNextRecId(m_status);
  EXPECT_EQ(m_status.Description(), "table refused");
  EXPECT_EQ(control.GetInt(CTRL_NEXT_REC_ID), 0x40000101);
}

}  // namespace
