// Step 2's merge of a server table into the user's: a server record against its user copy under
// each device state and conflict setting, records on one side only, the re-pointed references,
// and the conflicts it records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "datamodel/Schemas.h"
#include "sync/tests/desktop/StepTwoTesting.h"
#include "testing/TimeZone.h"

namespace tovalo::testing {
namespace {

using StepTwoMergeTest = StepTwoTest;

constexpr int32_t kManual = CF_MANUAL;
constexpr int32_t kPdaWins = CF_PDA_WINS;
constexpr int32_t kQbWins = CF_QUICKBOOKS_WINS;
constexpr int32_t kDeleted = -1;

struct PairCase {
  const char* what;
  int32_t flags;         // the user copy's SyncFlags
  bool seeBalances;      // the user's balance permission
  bool gone;             // the server record is deleted
  const char* sequence;  // the server's EditSequence (the copy has "1")
  const char* balance;   // the server's Balance (the copy has 10.00 when balances are seen)
  int32_t setting;
  // Expected copy: SyncFlags (kDeleted: no copy), Name, EditSequence, Balance; conflict rows.
  int32_t wantFlags;
  const char* wantName;
  const char* wantSequence;
  const char* wantBalance;
  size_t wantConflicts;
};

const PairCase kPairCases[] = {
    {"unchanged server record", 0, true, false, "1", "10.00", kQbWins, 0, "Old", "1", "10.00", 0},
    {"new EditSequence", 0, true, false, "2", "10.00", kQbWins, 2, "New", "2", "10.00", 0},
    {"new EditSequence, not yet on the device", 1, true, false, "2", "10.00", kManual, 1, "New",
     "2", "10.00", 0},
    {"changed on the device, QuickBooks wins", 0x20, true, false, "2", "10.00", kQbWins, 0x22,
     "New", "2", "10.00", 0},
    {"changed on the device, PDA wins", 0x20, true, false, "2", "10.00", kPdaWins, 0x20, "Old", "2",
     "10.00", 0},
    {"changed on the device, manual", 0x20, true, false, "2", "10.00", kManual, 0x20, "Old", "1",
     "10.00", 1},
    {"changed on the device, setting 0", 0x20, true, false, "2", "10.00", 0, 0x20, "Old", "1",
     "10.00", 1},
    {"marked for deletion, manual", 0x04, true, false, "2", "10.00", kManual, 0x04, "Old", "1",
     "10.00", 1},
    {"marked for deletion, QuickBooks wins", 0x04, true, false, "2", "10.00", kQbWins, 0x06, "New",
     "2", "10.00", 0},
    {"balance changed alone", 0, true, false, "1", "25.50", kQbWins, 2, "Old", "1", "25.50", 0},
    {"balance changed alone, not yet on the device", 1, true, false, "1", "25.50", kQbWins, 1,
     "Old", "1", "25.50", 0},
    {"balance changed alone, changed on the device", 0x20, true, false, "1", "25.50", kManual, 0x22,
     "Old", "1", "25.50", 0},
    {"balance changed, balances withheld", 0, false, false, "1", "25.50", kQbWins, 0, "Old", "1",
     "", 0},
    {"new EditSequence, balances withheld", 0, false, false, "2", "25.50", kQbWins, 2, "New", "2",
     "", 0},
    {"server record gone", 0x02, true, true, "1", "10.00", kQbWins, 0x04, "Old", "1", "10.00", 0},
    {"server record gone, changed on the device", 0x22, true, true, "1", "10.00", kManual, 0x04,
     "Old", "1", "10.00", 0},
    {"server record gone, never sent", 0x01, true, true, "1", "10.00", kQbWins, kDeleted, "", "",
     "", 0},
};

// The conflict rows of step 2 that hold the server record with that RecId.
size_t ConflictsOf(const TestDb& adm, int32_t recId) {
  size_t count = 0;
  for (const DbRow& row : adm.Rows(500)) {
    const std::string bytes = row.Text(509);
    NX_ByteReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    NX_Record record;
    if (row.Number(504) == 2 && RecordDeserialize(*SvrSchema.TableForId(1900), record, in) &&
        record.FieldById(1901, false)->GetI32() == recId) {
      ++count;
    }
  }
  return count;
}

TEST(StepTwoMerge, AServerRecordAgainstItsCopy) {
  BuildSchemas();
  // One world per conflict setting and balance permission, holding a customer for each case.
  struct World : StepTwoTest {
    void TestBody() override {}
  };
  for (const int32_t setting : {kQbWins, kPdaWins, kManual, 0}) {
    for (const bool seeBalances : {true, false}) {
      World world;
      world.SetUser({{fid::kCustomerPermission, seeBalances ? "256" : "0"}});
      world.SettingsApplied();
      struct Pair {
        const PairCase* c;
        int32_t customer;
        int32_t copy;
      };
      std::vector<Pair> pairs;
      bool conflicts = false;
      for (const PairCase& c : kPairCases) {
        if (c.setting != setting || c.seeBalances != seeBalances) continue;
        const int32_t customer =
            world.AddCustomer(c.what, {{fid::kCustomerName, "New"},
                                       {fid::kCustomerEditSequence, c.sequence},
                                       {fid::kBalance, c.balance}});
        const int32_t copy =
            world.m_usr.Add(1900, {{1903, std::to_string(customer)},
                                   {fid::kCustomerName, "Old"},
                                   {fid::kCustomerEditSequence, "1"},
                                   {fid::kBalance, c.seeBalances ? "10.00" : ""},
                                   {fid::kCustomerFlags, std::to_string(c.flags)}});
        if (c.gone) world.m_svr.Delete(1900, customer);
        pairs.push_back({&c, customer, copy});
        conflicts = conflicts || c.wantConflicts != 0;
      }
      if (pairs.empty()) continue;

      // A conflict is recorded once, not at every run.
      for (int run = 1; run <= (conflicts ? 2 : 1); ++run) {
        world.RunOk(setting);
        for (const Pair& pair : pairs) {
          const PairCase& c = *pair.c;
          SCOPED_TRACE(std::string(c.what) + ", run " + std::to_string(run));
          const DbRow row = world.m_usr.Row(1900, pair.copy);
          if (c.wantFlags == kDeleted) {
            EXPECT_FALSE(row.Exists());
          } else {
            ASSERT_TRUE(row.Exists());
            EXPECT_EQ(row.Number(fid::kCustomerFlags), c.wantFlags);
            EXPECT_EQ(row.Text(fid::kCustomerName), c.wantName);
            EXPECT_EQ(row.Text(fid::kCustomerEditSequence), c.wantSequence);
            EXPECT_EQ(row.Text(fid::kBalance), c.wantBalance);
          }
          EXPECT_EQ(ConflictsOf(world.m_adm, pair.customer), c.wantConflicts);
        }
      }
    }
  }
}

TEST_F(StepTwoMergeTest, ARecordedConflictHoldsBothVersions) {
  const int32_t customer = AddCustomer("New", {{fid::kCustomerEditSequence, "2"}});
  const int32_t copy = m_usr.Add(1900, {{1903, std::to_string(customer)},
                                        {fid::kCustomerName, "Old"},
                                        {fid::kCustomerEditSequence, "1"},
                                        {fid::kCustomerFlags, "32"}});
  RunOk(kManual);
  // A second user of the same company with the same conflict gets a row of their own.
  const std::vector<DbRow> rows = m_adm.Rows(500);
  ASSERT_EQ(rows.size(), 1u);
  const DbRow& row = rows[0];
  EXPECT_EQ(row.Number(502), LocalSeconds(2004, 2, 11, 10, 0, 0));
  EXPECT_EQ(row.Text(503), "SVR record is conflict with USR record. Manual resolution is required");
  EXPECT_EQ(row.Number(504), 2);
  EXPECT_EQ(row.Number(505), 1900);
  EXPECT_EQ(row.Number(506), m_companyRecId);
  EXPECT_EQ(row.Number(507), m_userRecId);
  EXPECT_EQ(row.Text(508), "");
  EXPECT_EQ(row.Text(511), "");

  // Each blob decodes with its own table's definition into the record it was taken from.
  struct Version {
    int32_t blobField;
    const NX_Schema& schema;
    int32_t recId;
    const char* name;
    const char* sequence;
  };
  for (const Version& v :
       {Version{509, SvrSchema, customer, "New", "2"}, Version{510, UsrSchema, copy, "Old", "1"}}) {
    const std::string bytes = row.Text(v.blobField);
    NX_ByteReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    NX_Record record;
    ASSERT_TRUE(RecordDeserialize(*v.schema.TableForId(1900), record, in));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(record.FieldById(1901, false)->GetI32(), v.recId);
    EXPECT_STREQ(record.FieldById(fid::kCustomerName, false)->Text().c_str(), v.name);
    EXPECT_STREQ(record.FieldById(fid::kCustomerEditSequence, false)->Text().c_str(), v.sequence);
  }
}

TEST_F(StepTwoMergeTest, RecordsOnOneSideOnly) {
  // Server: 6 and 7. User: a device record, the copy of 5 still new for the device (its
  // server record is gone; it is the user table's last copy), and nothing else.
  m_svr.Add(1900, {{1901, "6"}, {fid::kCustomerName, "Six"}});
  m_svr.Add(1900, {{1901, "7"}, {fid::kCustomerName, "Seven"}});
  const int32_t device =
      AddDeviceRecord(1900, {{fid::kCustomerName, "Device"}, {fid::kCustomerFlags, "16"}});
  const int32_t five = m_usr.Add(1900, {{1903, "5"}, {fid::kCustomerFlags, "1"}});
  RunOk();
  EXPECT_FALSE(m_usr.Row(1900, five).Exists());
  EXPECT_EQ(m_usr.Row(1900, device).Number(fid::kCustomerFlags), 16);
  EXPECT_EQ(Copy(1900, 6).Number(fid::kCustomerFlags), 1);
  EXPECT_EQ(Copy(1900, 7).Number(fid::kCustomerFlags), 1);

  // The server table emptied: every copy leaves, the device's record stays.
  DeviceTakesTransfer();
  m_usr.Set(1900, Copy(1900, 7).Number(1901), {{fid::kCustomerFlags, "34"}});
  m_svr.Delete(1900, 6);
  m_svr.Delete(1900, 7);
  // The copy of a record the device never received.
  m_usr.Add(1900, {{fid::kCustomerName, "Nine"}, {1903, "9"}, {fid::kCustomerFlags, "1"}});
  RunOk();
  EXPECT_EQ(m_usr.Row(1900, device).Number(fid::kCustomerFlags), 16);
  EXPECT_EQ(Copy(1900, 6).Number(fid::kCustomerFlags), 0x04);
  EXPECT_EQ(Copy(1900, 7).Number(fid::kCustomerFlags), 0x04);
  EXPECT_FALSE(Copy(1900, 9).Exists());
  EXPECT_EQ(m_usr.Rows(1900).size(), 3u);
}

TEST_F(StepTwoMergeTest, ReferencesPointAtTheUsersRecords) {
  const int32_t rep = m_svr.Add(6100, {{6109, "Rep"}, {6108, "1"}});
  // A reference to terms holds the terms' RecId, which the combined record's ParentRef_RecId
  // names.
  const int32_t net30 = m_svr.Add(6700, {{6709, "Net 30"}, {6708, "1"}});
  const int32_t terms =
      m_svr.Add(1500, {{1509, "Net 30"}, {1508, "21"}, {1506, "1"}, {1507, std::to_string(net30)}});
  // So does one to a sales-tax item, through ItemSalesTaxComb.
  const int32_t gst = m_svr.Add(4100, {{4109, "GST"}, {4108, "1"}});
  const int32_t taxes =
      m_svr.Add(4700, {{4709, "GST"}, {4708, "8"}, {4706, "1"}, {4707, std::to_string(gst)}});
  const int32_t customer = AddCustomer("Abbott", {{1946, std::to_string(rep)},
                                                  {1944, std::to_string(net30)},
                                                  {1954, std::to_string(gst)},
                                                  {1964, "999"}});  // a job type nobody has
  const int32_t service = m_svr.Add(4900, {{4910, "Delivery"}, {4908, "1"}});
  const int32_t item = m_svr.Add(2900, {{2910, "Widget"}, {2908, "1"}});
  const int32_t invoice = AddInvoice(customer, "1001", "2004-02-01");
  m_svr.Set(8100, invoice, {{8147, std::to_string(gst)}});
  const int32_t serviceLine = AddInvoiceLine(
      invoice, {{fid::kLineItemType, "4"}, {fid::kLineItem, std::to_string(service)}});
  const int32_t itemLine =
      AddInvoiceLine(invoice, {{fid::kLineItemType, "1"}, {fid::kLineItem, std::to_string(item)}});
  // Inventory items do not reach this user.
  SetUser({{fid::kItemPermission, "0"}});

  RunOk();
  const DbRow copy = Copy(1900, customer);
  EXPECT_EQ(copy.Number(1946), Copy(6100, rep).Number(6101));
  EXPECT_EQ(copy.Number(1944), Copy(6700, net30).Number(6701));
  EXPECT_EQ(Copy(1500, terms).Number(1507), Copy(6700, net30).Number(6701));
  EXPECT_EQ(copy.Number(1954), Copy(4100, gst).Number(4101));
  EXPECT_EQ(Copy(4700, taxes).Number(4707), Copy(4100, gst).Number(4101));
  EXPECT_EQ(Copy(8100, invoice).Number(8147), Copy(4100, gst).Number(4101));
  EXPECT_EQ(copy.Number(1964), 0);
  EXPECT_EQ(Copy(8300, serviceLine).Number(fid::kLineItem), Copy(4900, service).Number(4901));
  EXPECT_EQ(Copy(8300, itemLine).Number(fid::kLineItem), 0);
  EXPECT_FALSE(Copy(2900, item).Exists());

  // The server takes the sales rep away: the copy's reference goes with it.
  m_svr.Set(1900, customer, {{1946, "0"}, {fid::kCustomerEditSequence, "99"}});
  RunOk();
  EXPECT_EQ(Copy(1900, customer).Number(1946), 0);
  EXPECT_EQ(Copy(1900, customer).Number(1944), Copy(6700, net30).Number(6701));
}

TEST_F(StepTwoMergeTest, CompanyDataIsNeverOverwritten) {
  const int32_t company = m_svr.Add(1700, {{1709, "Abbott Ltd"}});
  RunOk();
  m_svr.Set(1700, company, {{1709, "Abbott & Sons"}});
  RunOk();
  // CompanyData's Svr_RecId is field 1702.
  EXPECT_EQ(m_usr.RowWhere(1700, 1702, company).Text(1709), "Abbott Ltd");
}

}  // namespace
}  // namespace tovalo::testing
