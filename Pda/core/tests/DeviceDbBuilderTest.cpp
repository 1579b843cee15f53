// The builder of device databases writes what the handheld reads back as synchronisation or the
// handheld itself would have left it: ids and SyncFlags by origin, the Control record's counter,
// full names and levels of jobs and sub-items, items the finder finds (or, inactive, does not),
// group members, and transactions with their numbered lines.
#include <gtest/gtest.h>

#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "testing/MessageBoxScript.h"
#include "testing/device/DeviceDbBuilder.h"

namespace {

using tovalo::testing::DbRecord;
using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceDbTest;
using tovalo::testing::GroupMember;
using tovalo::testing::Origin;

class DeviceDbBuilderTest : public DeviceDbTest {
 protected:
  int32_t FieldId(int32_t tableId, const char* name) {
    return m_schema.FindTableById(tableId)->FindFieldByName(name)->GetId();
  }
  DeviceDbBuilder m_db;
};

TEST_F(DeviceDbBuilderTest, OriginDecidesIdsAndSyncFlagsAndTheHandheldCountsOn) {
  const int32_t desktop1 = m_db.AddCustomer("Acme");
  const int32_t device1 = m_db.AddCustomer("Beta", {}, Origin::kDevice);
  const int32_t desktop2 = m_db.AddCustomer("Gamma");
  const int32_t device2 = m_db.AddVendor("Delta", {}, Origin::kDevice);
  EXPECT_EQ(desktop1, 1);
  EXPECT_EQ(desktop2, 2);
  EXPECT_EQ(device1, CTRL_FIRST_DEVICE_REC_ID);
  EXPECT_EQ(device2, CTRL_FIRST_DEVICE_REC_ID + 1);
  EXPECT_EQ(m_db.Row(1900, desktop1).Number(1904), 0);
  EXPECT_EQ(m_db.Row(1900, device1).Number(1904), 16);

  // The handheld's own counter goes on after the builder's records.
  NX_Status status;
  AP_ControlRecord control;
  control.Init(status, m_schema);
  EXPECT_EQ(control.NextRecId(status), CTRL_FIRST_DEVICE_REC_ID + 2);

  // The user's settings, as the accessor reads them.
  m_db.SetUserConfig({{UCFG_INVOICE_PREFIX, "INV-"}, {UCFG_INVOICE_NO, "7"}});
  m_db.SetAllPermissions(0x0401);
  tovalo::testing::MessageBoxScript noBoxes;
  AP_UserConfig config;
  config.Init(m_schema);
  EXPECT_EQ(config.GetInt(UCFG_INVOICE_NO), 7);
  EXPECT_EQ(config.GetInt(UCFG_VENDOR_PERMISSION), 0x0401);
  EXPECT_EQ(config.GetInt(UCFG_ITEM_SERVICE_PERMISSION), 0x0401);
}

TEST_F(DeviceDbBuilderTest, JobsAndSubItemsTakeTheirParentsNameAndLevel) {
  const int32_t acme = m_db.AddCustomer("Acme");
  const int32_t store = m_db.AddJob(acme, "Store 5");
  const int32_t kitchen = m_db.AddJob(store, "Kitchen");
  const DbRecord job = m_db.Row(1900, kitchen);
  EXPECT_EQ(job.Text(1910), "Acme:Store 5:Kitchen");
  EXPECT_EQ(job.Number(1912), store);
  EXPECT_EQ(job.Number(1914), 2);

  const int32_t bolts = m_db.AddItem(ItemKind::Item, "Bolts", {{"Barcode", "111"}});
  const int32_t small = m_db.AddSubItem(ItemKind::Item, bolts, "Small", {{"Barcode", "112"}});
  m_db.AddItem(ItemKind::Item, "Retired", {{"IsActive", "0"}, {"Barcode", "113"}});
  EXPECT_EQ(m_db.Row(2900, small).Text(2911), "Bolts:Small");
  EXPECT_EQ(m_db.Row(2900, small).Number(2915), 1);

  NX_Status status;
  AP_ItemFinder finder;
  ASSERT_TRUE(finder.OpenDefault(status)) << status.Description().c_str();
  ASSERT_TRUE(finder.FindByBarcode(status, "112"));
  EXPECT_EQ(finder.CurrentRecId(), small);
  EXPECT_FALSE(finder.FindByBarcode(status, "113"));  // inactive items are not found
  EXPECT_TRUE(status.IsGood());
}

// An item of every kind with a table, a group whose members include a line without item, and
// one transaction of each numbered type: the finder lists the active items, the group lines
// and transaction lines carry their header and numbers.
TEST_F(DeviceDbBuilderTest, ItemsOfEveryKindGroupsAndTransactionsWithLines) {
  for (int32_t kind = 1; kind <= 11; ++kind) {
    m_db.AddItem(static_cast<ItemKind>(kind), "Kind " + std::to_string(kind));
  }
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget");
  const int32_t kit = m_db.AddItemGroup(
      "Kit", {{ItemKind::Item, widget, "2"}, {ItemKind::GroupMemberWithoutItem, 0, "1"}});
  NX_Status status;
  {
    AP_ItemFinder finder;
    ASSERT_TRUE(finder.OpenDefault(status));
    EXPECT_EQ(finder.GetCount(status), 13);  // eleven kinds, Widget and Kit
  }
  const std::vector<DbRecord> members = m_db.Rows(3300);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1].Number(3305), kit);
  EXPECT_EQ(members[1].Number(3307), 2);
  EXPECT_EQ(members[1].Number(3308), 12);
  EXPECT_EQ(members[1].Number(3309), 0);

  const int32_t customer = m_db.AddCustomer("Acme");
  const int32_t vendor = m_db.AddVendor("Maple Supply");
  for (AP_TxnType type : {AP_TxnType::CreditMemo, AP_TxnType::Estimate, AP_TxnType::Invoice,
                          AP_TxnType::PurchaseOrder}) {
    SCOPED_TRACE(static_cast<int32_t>(type));
    const int32_t header = static_cast<int32_t>(type);
    const int32_t lineTable = DeviceDbBuilder::LineTable(type);
    const int32_t party = type == AP_TxnType::PurchaseOrder ? vendor : customer;
    const int32_t recId =
        m_db.AddTxn(type, Origin::kDevice, party, true,
                    {{{"ItemType", "1"}, {"ItemRef_RecId", std::to_string(widget)},
                      {"Quantity", "2"}, {"Rate", "1.50"}},
                     {{"ItemType", "12"}, {"Desc", "note"}}},
                    {{"RefNumber", "T-1"}});
    const DbRecord stored = m_db.Row(header, recId);
    EXPECT_EQ(stored.Number(FieldId(header, "SyncFlags")), 16);
    EXPECT_EQ(stored.Number(FieldId(header, "IsPrinted")), 1);
    EXPECT_EQ(stored.Text(FieldId(header, "RefNumber")), "T-1");
    const char* partyField = type == AP_TxnType::PurchaseOrder ? "VendorRef_RecId" : "CustomerRef_RecId";
    EXPECT_EQ(stored.Number(FieldId(header, partyField)), party);
    const std::vector<DbRecord> lines = m_db.Rows(lineTable);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Number(FieldId(lineTable, "HeaderRef_RecId")), recId);
    EXPECT_EQ(lines[0].Number(FieldId(lineTable, "LineNo")), 1);
    EXPECT_EQ(lines[0].Text(FieldId(lineTable, "Rate")), "1.50");
    EXPECT_EQ(lines[1].Number(FieldId(lineTable, "LineNo")), 2);
    EXPECT_EQ(lines[1].Number(FieldId(lineTable, "ItemType")), 12);
  }
  const int32_t payment = m_db.AddTxn(AP_TxnType::Payment, Origin::kDesktop, customer, false);
  EXPECT_EQ(m_db.Row(8900, payment).Number(8909), customer);
}

}  // namespace
