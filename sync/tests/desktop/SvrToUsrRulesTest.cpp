// What a user receives in step 2: the history windows and number prefixes, the customer filter
// with the transactions that follow their customers, item kinds, view permissions, and the
// device's own work, which the upkeep never marks for deletion.
#include <gtest/gtest.h>

#include <string>

#include "datamodel/Schemas.h"
#include "sync/SvrToUsr.h"
#include "sync/SyncHistory.h"
#include "sync/tests/desktop/StepTwoTesting.h"
#include "testing/TimeZone.h"

namespace tovalo::testing {
namespace {

using StepTwoRulesTest = StepTwoTest;

// One expected history window: with the clock set late on `today`, the start computed for `code`
// has to be midnight of `start`.
struct WindowCase {
  const char* what;
  int today[3];  // year, month, day
  // In the table, 1 and 2 are this and last week, 3 and 4 months, 5 and 6 quarters, 7 and 8 years;
  // 0 is none and 100 is all.
  int32_t code;
  int start[3];  // the first day of the window; {0, 0, 0}: no lower bound
};

// Weeks begin on Sunday, so a Sunday is already the first day of its own week: 8 February gives 8
// February for code 1 and 1 February for code 2. "None" is expressed as a start five years ahead,
// which ordinary dates never reach; 29 February 2004 plus five years does not exist and rolls over
// to 1 March 2009.
const WindowCase kWindowCases[] = {
    {"Wednesday, this week", {2004, 2, 11}, 1, {2004, 2, 8}},
    {"Wednesday, last week", {2004, 2, 11}, 2, {2004, 2, 1}},
    {"Sunday, this week", {2004, 2, 8}, 1, {2004, 2, 8}},
    {"Sunday, last week", {2004, 2, 8}, 2, {2004, 2, 1}},
    {"this month", {2004, 2, 11}, 3, {2004, 2, 1}},
    {"last month, 10 March", {2004, 3, 10}, 4, {2004, 2, 1}},
    {"last month, in January", {2004, 1, 2}, 4, {2003, 12, 1}},
    {"this quarter, 15 February", {2004, 2, 15}, 5, {2004, 1, 1}},
    {"last quarter, 15 February", {2004, 2, 15}, 6, {2003, 10, 1}},
    {"this quarter, August", {2004, 8, 15}, 5, {2004, 7, 1}},
    {"last quarter, December", {2004, 12, 31}, 6, {2004, 7, 1}},
    {"this year", {2004, 2, 15}, 7, {2004, 1, 1}},
    {"last year", {2004, 2, 15}, 8, {2003, 1, 1}},
    {"no period for code 9: today", {2004, 2, 11}, 9, {2004, 2, 11}},
    {"none: five years on", {2004, 2, 11}, 0, {2009, 2, 11}},
    {"none on 29 February", {2004, 2, 29}, 0, {2009, 3, 1}},
    {"all", {2004, 2, 11}, 100, {0, 0, 0}},
};

TEST(StepTwoHistory, WindowsStartAtMidnightOfTheirFirstDay) {
  for (const char* zone : kTestZones) {
    // The zone has to be in place before the first LocalSeconds call, because both the clock value
    // and the expected start are computed in local time.
    ScopedTimeZone timeZone(zone);
    for (const WindowCase& c : kWindowCases) {
      SCOPED_TRACE(std::string(zone) + ": " + c.what);
      plat::VirtualClock clock;
      plat::ScopedClock useClock(clock);
      // Half a minute before midnight: a start that kept part of the time of day, or that slipped
      // to the neighbouring day in some zone, would differ from the expected midnight.
      clock.SetLocalSeconds(LocalSeconds(c.today[0], c.today[1], c.today[2], 23, 59, 30));
      // A zero year is not a date to convert; it stands for the literal result 0, which leaves the
      // window open at the bottom.
      const int32_t start =
          c.start[0] == 0 ? 0 : LocalSeconds(c.start[0], c.start[1], c.start[2], 0, 0, 0);
      EXPECT_EQ(MaxHistoryStartDate(c.code), start);
    }
  }
}

// A transaction goes only if its date is inside the window and, unless `sendAll` is set, its
// number begins with the prefix. "W9" of 31 January has the right prefix but fails "this month",
// which starts on 1 February.
struct HistoryCase {
  const char* what;
  int32_t code;
  // True switches the prefix test off but not the date test: number "1" passes prefix "W" under
  // code 100, while a Saturday date still fails "this week".
  bool sendAll;
  // Compared with case, so "w123" does not match "W". An empty prefix matches every number.
  const char* prefix;
  const char* number;
  const char* date;
  bool sent;
};

// Today is Wednesday 11 February 2004.
const HistoryCase kHistoryCases[] = {
    {"none", 0, true, "", "1", "2004-02-11", false},
    {"all with send all", 100, true, "W", "1", "1990-01-01", true},
    {"all, the prefix", 100, false, "W", "W123", "1990-01-01", true},
    {"all, the prefix in lower case", 100, false, "W", "w123", "2004-02-11", false},
    {"all, no prefix", 100, false, "W", "123", "2004-02-11", false},
    {"all, an empty prefix", 100, false, "", "123", "1990-01-01", true},
    {"a number shorter than the prefix", 100, false, "WX", "W", "2004-02-11", false},
    {"this week, Sunday", 1, true, "", "1", "2004-02-08", true},
    {"this week, Saturday before", 1, true, "", "1", "2004-02-07", false},
    {"no period: today", 9, true, "", "1", "2004-02-11", true},
    {"no period: yesterday", 9, true, "", "1", "2004-02-10", false},
    {"this month, prefix and date", 3, false, "W", "W9", "2004-02-01", true},
    {"this month, prefix but too old", 3, false, "W", "W9", "2004-01-31", false},
};

TEST_F(StepTwoRulesTest, HistoryAndPrefixDecideWhichTransactionsGo) {
  // One step object serves all cases; each call gets its whole input through the arguments.
  SvrToUsr step(SvrSchema, UsrSchema);
  for (const HistoryCase& c : kHistoryCases) {
    SCOPED_TRACE(c.what);
    // The invoice exists only in memory, with just the two fields the decision reads, so no run
    // and no database row is needed.
    NX_Record invoice;
    NX_SchemaTable* table = UsrSchema.TableForId(8100);
    NX_FieldValue* number = NX_FieldValue::Create(table->FindFieldById(fid::kInvoiceNumber));
    number->SetString(c.number);
    invoice.AddField(number);
    NX_FieldValue* date = NX_FieldValue::Create(table->FindFieldById(fid::kInvoiceDate));
    date->FromString(c.date);
    invoice.AddField(date);
    NX_Status status;
    // The ids of the date and number fields are arguments, so the check itself is not tied to
    // invoices.
    EXPECT_EQ(step.InHistory(status, invoice, c.code, fid::kInvoiceDate, c.sendAll,
                             fid::kInvoiceNumber, c.prefix),
              c.sent);
  }
}

// Five customers cover the states a copy can be in when the filter drops it: delivered (B),
// changed on the device (D), made on the device (E), not yet delivered (F), and A, which stays.
// Only B may end up marked for deletion, together with its invoice and that invoice's line.
TEST_F(StepTwoRulesTest, CustomersLeavingTheFilterTakeTheirTransactionsAlong) {
  SettingsApplied();
  const int32_t a = AddCustomer("A", {{fid::kCustomerSalesRep, "R1"}});
  const int32_t b = AddCustomer("B", {{fid::kCustomerSalesRep, "R2"}});
  const int32_t d = AddCustomer("D", {{fid::kCustomerSalesRep, "R2"}});
  const int32_t invoiceA = AddInvoice(a, "1", "2004-02-01");
  const int32_t invoiceB = AddInvoice(b, "2", "2004-02-01");
  const int32_t lineB = AddInvoiceLine(invoiceB);
  const int32_t invoiceD = AddInvoice(d, "3", "2004-02-01");
  RunOk();
  DeviceTakesTransfer();
  // A customer the device never received, one changed and one created on the device.
  const int32_t f = AddCustomer("F", {{fid::kCustomerSalesRep, "R2"}});
  // This run copies F into the user database, but no transfer follows, so F is still waiting there
  // when the filter changes.
  RunOk();
  // Copy finds a row by its server RecId, while Set wants the RecId of the user database, which
  // field 1901 holds. Flag 32 (0x20) makes D a customer changed on the device.
  m_usr.Set(1900, Copy(1900, d).Number(1901), {{fid::kCustomerFlags, "32"}});
  const int32_t e = AddDeviceRecord(
      1900,
      {{fid::kCustomerName, "E"}, {fid::kCustomerSalesRep, "R2"}, {fid::kCustomerFlags, "16"}});

  // Only A has sales rep R1; B, D, E and F all have R2 and fall outside the filter.
  SetUser({{fid::kSalesRepFilter, "R1"}, {fid::kCustomerTypeFilter, "<blank>"}});
  RunOk();
  EXPECT_EQ(Copy(1900, a).Number(fid::kCustomerFlags), 0);
  // 0x04 is the deletion mark. The row has to remain until the device has been told to delete its
  // own copy.
  EXPECT_EQ(Copy(1900, b).Number(fid::kCustomerFlags), 0x04);
  // The device holds nothing to delete here, so the row is removed outright instead of being
  // marked.
  EXPECT_FALSE(Copy(1900, f).Exists());
  EXPECT_EQ(Copy(1900, d).Number(fid::kCustomerFlags), 0x20);
  // E has no server record, so it is read by its own RecId and not through Copy.
  EXPECT_EQ(m_usr.Row(1900, e).Number(fid::kCustomerFlags), 0x10);
  EXPECT_EQ(Copy(8100, invoiceA).Number(fid::kInvoiceFlags), 0);
  EXPECT_EQ(Copy(8100, invoiceB).Number(fid::kInvoiceFlags), 0x04);
  EXPECT_EQ(Copy(8300, lineB).Number(fid::kLineFlags), 0x04);
  // D stays because of its device change, and its invoice stays with it; marking the invoice would
  // leave the device with a customer that lost its transactions.
  EXPECT_EQ(Copy(8100, invoiceD).Number(fid::kInvoiceFlags), 0);
}

// No transfer happens inside the loop, so each run finds the flags the previous one left. That is
// how a copy still marked 0x04 gets turned back into 0x02 when the window widens.
TEST_F(StepTwoRulesTest, ATransactionBackInTheWindowComesBack) {
  const int32_t customer = AddCustomer("A");
  const int32_t recent = AddInvoice(customer, "1", "2004-02-05");
  const int32_t older = AddInvoice(customer, "2", "2004-01-20");
  const int32_t line = AddInvoiceLine(older);
  RunOk();
  DeviceTakesTransfer();

  // With today 11 February, code 3 starts on 1 February and excludes the invoice of 20 January;
  // code 4 starts on 1 January and includes it. The invoice of 5 February is inside both.
  struct Step {
    const char* history;
    int32_t olderFlags;
  };
  // This month, then last month (the customer is there and the invoice still on the server:
  // it goes to the device again), then this month once more.
  for (const Step& step : {Step{"3", 0x04}, Step{"4", 0x02}, Step{"3", 0x04}}) {
    SCOPED_TRACE(step.history);
    SetUser({{fid::kInvoiceHistory, step.history}});
    RunOk();
    EXPECT_EQ(Copy(8100, recent).Number(fid::kInvoiceFlags), 0);
    EXPECT_EQ(Copy(8100, older).Number(fid::kInvoiceFlags), step.olderFlags);
    // The line has no date of its own in this test; it takes the same flag as its invoice in both
    // directions.
    EXPECT_EQ(Copy(8300, line).Number(fid::kLineFlags), step.olderFlags);
  }
}

// Withdrawing the permission blanks amounts already copied, and granting it again fetches them
// from the server record.
TEST_F(StepTwoRulesTest, BalancesFollowThePermission) {
  SettingsApplied();
  const int32_t customer = AddCustomer(
      "A",
      {{fid::kBalance, "10.00"}, {fid::kCreditLimit, "500.00"}, {fid::kTotalBalance, "20.00"}});
  const int32_t device = AddDeviceRecord(
      1900, {{fid::kCustomerName, "Device"}, {fid::kBalance, "7.00"}, {fid::kCustomerFlags, "16"}});
  RunOk();
  DeviceTakesTransfer();

  struct Step {
    const char* permission;
    const char* balance;
    const char* creditLimit;
    const char* totalBalance;
    const char* deviceBalance;  // the device's own record has no server record to restore from
  };
  // The withdrawal has to come first: only then does permission 256 have blanked amounts to bring
  // back.
  for (const Step& step :
       {Step{"0", "", "", "", ""}, Step{"256", "10.00", "500.00", "20.00", ""}}) {
    SCOPED_TRACE(step.permission);
    SetUser({{fid::kCustomerPermission, step.permission}});
    RunOk();
    const DbRow copy = Copy(1900, customer);
    // A withheld amount is empty text, not "0.00", which would read as a real balance.
    EXPECT_EQ(copy.Text(fid::kBalance), step.balance);
    EXPECT_EQ(copy.Text(fid::kCreditLimit), step.creditLimit);
    EXPECT_EQ(copy.Text(fid::kTotalBalance), step.totalBalance);
    // Every copy goes to the device again.
    EXPECT_EQ(copy.Number(fid::kCustomerFlags), 0x02);
    // The 7.00 is lost with the first step and stays empty after the second, even though the
    // permission is back.
    EXPECT_EQ(m_usr.Row(1900, device).Text(fid::kBalance), step.deviceBalance);
    EXPECT_EQ(UserCopy().Number(fid::kCustomerPermission), std::stoi(step.permission));
    // Clears the flags, so that 0x02 in the next round can only come from that round's run.
    DeviceTakesTransfer();
  }
}

// Unlike the balances test, nothing has been copied before: the permissions are already in force
// when the records arrive for the first time.
TEST_F(StepTwoRulesTest, NewRecordsArriveWithoutWhatTheUserMayNotSee) {
  SetUser({{fid::kCustomerPermission, "0"},
           {fid::kVendorPermission, "0"},
           {fid::kItemPermission, "4"},
           {fid::kNonInventoryPermission, "4"},
           {fid::kServicePermission, "4"}});
  // Pairs a field that must come out empty with one that must come through on the same record.
  struct Withheld {
    int32_t table;
    int32_t field;
    int32_t kept;  // a field that arrives
  };
  const Withheld withheld[] = {{1900, fid::kBalance, fid::kCustomerName},
                               {1900, fid::kCreditLimit, fid::kCustomerName},
                               {1900, fid::kTotalBalance, fid::kCustomerName},
                               {6900, 6941, 6909},
                               {2900, 2925, 2910},
                               {2900, 2934, 2910},
                               {2900, 2936, 2910},
                               {3500, 3532, 3510},
                               {4900, 4932, 4910}};
  // Runs parallel to `withheld`: index i is the server RecId of the record made for case i.
  std::vector<int32_t> recIds;
  for (const Withheld& w : withheld) {
    // Each case gets a record of its own, even where several cases share a table, so a failure
    // points to a single field.
    recIds.push_back(m_svr.Add(w.table, {{w.field, "12.50"}, {w.kept, "Name"}}));
  }
  RunOk();
  for (size_t i = 0; i < recIds.size(); ++i) {
    SCOPED_TRACE(withheld[i].field);
    const DbRow copy = Copy(withheld[i].table, recIds[i]);
    EXPECT_EQ(copy.Text(withheld[i].field), "");
    // Shows that the record itself arrived and the empty field above is not just a missing copy.
    EXPECT_EQ(copy.Text(withheld[i].kept), "Name");
  }
}

// In table 3500, field 3501 is the user database's RecId, 3504 the flags and 3510 the name.
TEST_F(StepTwoRulesTest, AWithdrawnItemKindLeavesTheDevice) {
  SettingsApplied();
  const int32_t sent = m_svr.Add(3500, {{3510, "Sent"}, {3508, "1"}});
  const int32_t changed = m_svr.Add(3500, {{3510, "Changed"}, {3508, "1"}});
  RunOk();
  DeviceTakesTransfer();
  m_usr.Set(3500, Copy(3500, changed).Number(3501), {{3504, "32"}});
  const int32_t unsent = m_svr.Add(3500, {{3510, "Unsent"}, {3508, "1"}});
  RunOk();
  // Flag 1 means new and not yet taken by the device. Without this check, the missing row further
  // down could also mean that the item had never been copied.
  ASSERT_EQ(Copy(3500, unsent).Number(3504), 1);

  // Value 64 withdraws the whole kind, whereas 4 in the previous test let the items through and
  // only emptied a field.
  SetUser({{fid::kNonInventoryPermission, "64"}});
  RunOk();
  EXPECT_EQ(Copy(3500, sent).Number(3504), 0x04);
  EXPECT_FALSE(Copy(3500, unsent).Exists());
  // The device's change outweighs the withdrawal: the copy keeps 0x20 and gets no deletion mark.
  EXPECT_EQ(Copy(3500, changed).Number(3504), 0x20);
  EXPECT_EQ(UserCopy().Number(fid::kNonInventoryPermission), 64);
  // Nor do new ones arrive.
  DeviceTakesTransfer();
  const int32_t later = m_svr.Add(3500, {{3510, "Later"}, {3508, "1"}});
  RunOk();
  EXPECT_FALSE(Copy(3500, later).Exists());
}

TEST_F(StepTwoRulesTest, TheDevicesOwnWorkIsNeverMarkedForDeletion) {
  SettingsApplied();
  const int32_t customer = AddCustomer("A", {{fid::kCustomerSalesRep, "R1"}});
  RunOk();
  DeviceTakesTransfer();
  // Records made on the device refer to the user database's RecIds, so the invoice needs this
  // number and not the server's.
  const int32_t userCustomer = Copy(1900, customer).Number(1901);
  // An invoice the device keeps open, with its line, and an item made on the device.
  const int32_t invoice =
      AddDeviceRecord(8100, {{fid::kInvoiceCustomer, std::to_string(userCustomer)},
                             {fid::kInvoiceNumber, "D1"},
                             {fid::kInvoiceDate, "2003-06-01"},
                             {fid::kInvoiceKeepOpen, "2004-02-20"},
                             {fid::kInvoiceFlags, "144"}});
  // 144 is 0x90 and contains 0x10, the flag of a record made on the device.
  const int32_t line = AddDeviceRecord(
      8300, {{fid::kLineHeader, std::to_string(invoice)}, {fid::kLineFlags, "144"}});
  const int32_t item = AddDeviceRecord(3500, {{3510, "Made here"}, {3504, "16"}});

  // History "None", a prefix the number lacks, the item kind withdrawn, the customer filtered
  // out: nothing of the device's goes.
  SetUser({{fid::kInvoiceHistory, "0"},
           {fid::kInvoicePermission, "0"},
           {fid::kInvoicePrefix, "Z"},
           {fid::kNonInventoryPermission, "64"},
           {fid::kSalesRepFilter, "R9"},
           {fid::kCustomerTypeFilter, "<blank>"}});
  RunOk();
  // The mark on the customer proves that the new settings took effect, so the unchanged flags
  // below are not the result of a run that did nothing.
  EXPECT_EQ(Copy(1900, customer).Number(fid::kCustomerFlags), 0x04);
  EXPECT_EQ(m_usr.Row(8100, invoice).Number(fid::kInvoiceFlags), 0x90);
  EXPECT_EQ(m_usr.Row(8300, line).Number(fid::kLineFlags), 0x90);
  EXPECT_EQ(m_usr.Row(3500, item).Number(3504), 0x10);
}

}  // namespace
}  // namespace tovalo::testing
