// References to terms and sales-tax records through the combined tables, where databases and
// devices written earlier hold the combined record's own RecId: the heal of a stored user and
// server database (once, logged), step 5 reading such a reference for what it stands for, and
// the apply of a device's file healing the references its records bring until the device has
// had the healed records once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/ControlTableRs.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "sync/CombinedRefs.h"
#include "sync/PdaToUsrTfr.h"
#include "sync/UsrToSvr.h"
#include "sync/tests/desktop/StepTwoTesting.h"
#include "testing/LogCapture.h"
#include "testing/sync/SyncDbBuilders.h"
#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {
namespace {

constexpr int32_t kControlMarks = 190;  // Control.Extra1
constexpr int32_t kTermsRef = 1944;
constexpr int32_t kTermsListId = 1945;
constexpr int32_t kTaxItemRef = 1954;
constexpr int32_t kCustomerPhone = 1934;
constexpr int32_t kVendorFlags = 6904;
constexpr int32_t kVendorTermsRef = 6936;
constexpr int32_t kInvoiceTermsRef = 8138;
constexpr int32_t kInvoiceTaxItemRef = 8147;

// The log lines that hold the text.
size_t Logged(const LogCapture& log, const std::string& text) {
  size_t count = 0;
  for (const std::string& line : log.Lines()) count += line.find(text) != std::string::npos;
  return count;
}

// A database written before the references were mended: its Control record carries no repair
// mark.
void Unmark(const NX_Schema& schema, const NX_Path& path) {
  TestDb(schema, path).Set(100, 1, {{kControlMarks, ""}});
}

// Terms of both kinds and a sales-tax item, each with the combined record that stands for it,
// and a combined record that stands for nothing.
struct Targets {
  int32_t net30 = 0;
  int32_t fifteenth = 0;
  int32_t gst = 0;
  int32_t net30Combined = 0;
  int32_t fifteenthCombined = 0;
  int32_t gstCombined = 0;
  int32_t orphanCombined = 0;
};

Targets AddTargets(TestDb& db) {
  Targets t;
  t.net30 = db.Add(6700, {{6709, "Net 30"}});
  t.fifteenth = db.Add(2500, {{2509, "15th Next Month"}});
  t.gst = db.Add(4100, {{4109, "GST"}});
  t.net30Combined = db.Add(1500, {{1509, "Net 30"}, {1507, std::to_string(t.net30)}, {1508, "21"}});
  t.fifteenthCombined =
      db.Add(1500, {{1509, "15th Next Month"}, {1507, std::to_string(t.fifteenth)}, {1508, "22"}});
  t.gstCombined = db.Add(4700, {{4709, "GST"}, {4707, std::to_string(t.gst)}, {4708, "8"}});
  t.orphanCombined = db.Add(1500, {{1509, "Gone"}, {1507, "0"}, {1508, "21"}});
  return t;
}

using CombinedRefsTest = StepTwoTest;

// Each record as the database held it and as the heal leaves it: a reference that named a
// combined record names the record the combined one stands for; in a user database a record
// the device holds as it is goes to it as a change, and one with other work keeps its flags.
TEST_F(CombinedRefsTest, TheHealRewritesOldReferencesOnceAndMarksWhatTheDeviceMustGet) {
  for (const bool user : {true, false}) {
    SCOPED_TRACE(user ? "user database" : "server database");
    TestDb& db = user ? m_usr : m_svr;
    const NX_Schema& schema = user ? UsrSchema : SvrSchema;
    const Targets t = AddTargets(db);
    const auto id = [](int32_t recId) { return std::to_string(recId); };
    struct Case {
      const char* what;
      int32_t tableId;
      FieldTexts before;
      FieldTexts after;  // in a user database; a server database keeps the flags as they were
      int32_t flagsAfter;
    };
    const Case cases[] = {
        {"terms and tax item",
         1900,
         {{1904, "0"}, {kTermsRef, id(t.net30Combined)}, {kTaxItemRef, id(t.gstCombined)}},
         {{kTermsRef, id(t.net30)}, {kTaxItemRef, id(t.gst)}},
         SF_HST_MOD},
        {"date-driven terms, new for the device",
         1900,
         {{1904, "1"}, {kTermsRef, id(t.fifteenthCombined)}},
         {{kTermsRef, id(t.fifteenth)}},
         SF_HST_NEW},
        {"a device change waits",
         1900,
         {{1904, "32"}, {kTermsRef, id(t.net30Combined)}},
         {{kTermsRef, id(t.net30)}},
         SF_PDA_MOD},
        {"already the terms' own",
         1900,
         {{1904, "0"}, {kTermsRef, id(t.net30)}},
         {{kTermsRef, id(t.net30)}},
         0},
        {"a combined record that stands for nothing",
         1900,
         {{1904, "0"}, {kTermsRef, id(t.orphanCombined)}},
         {{kTermsRef, id(t.orphanCombined)}},
         0},
        {"a vendor's terms",
         6900,
         {{kVendorFlags, "0"}, {kVendorTermsRef, id(t.fifteenthCombined)}},
         {{kVendorTermsRef, id(t.fifteenth)}},
         SF_HST_MOD},
        {"an invoice's terms and tax item",
         8100,
         {{8104, "2"},
          {kInvoiceTermsRef, id(t.net30Combined)},
          {kInvoiceTaxItemRef, id(t.gstCombined)}},
         {{kInvoiceTermsRef, id(t.net30)}, {kInvoiceTaxItemRef, id(t.gst)}},
         SF_HST_MOD},
    };
    std::vector<int32_t> recIds;
    for (const Case& c : cases) recIds.push_back(db.Add(c.tableId, c.before));
    Unmark(schema, db.Path());

    LogCapture log;
    NX_Status status;
    EXPECT_EQ(HealStoredCombinedRefs(status, schema, db.Path(), user), 5)
        << status.Description().c_str();
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      const DbRow row = db.Row(c.tableId, recIds[i]);
      for (const auto& [field, value] : c.after) EXPECT_EQ(row.Text(field), value) << c.what;
      const int32_t flagsBefore = std::stoi(c.before.front().second);
      EXPECT_EQ(row.Number(c.tableId + 4), user ? c.flagsAfter : flagsBefore) << c.what;
    }
    EXPECT_EQ(Logged(log, "Healed the terms and sales-tax references of 5 record(s) of '" +
                              std::string(db.Path().CStr()) +
                              "' that named a combined record's own RecId."),
              1u);

    // Once: a second heal finds the mark; without it, it would find nothing to heal.
    std::vector<DbRow> healed;
    for (size_t i = 0; i < std::size(cases); ++i)
      healed.push_back(db.Row(cases[i].tableId, recIds[i]));
    EXPECT_EQ(HealStoredCombinedRefs(status, schema, db.Path(), user), 0);
    EXPECT_EQ(Logged(log, "Healed the terms"), 1u);
    Unmark(schema, db.Path());
    EXPECT_EQ(HealStoredCombinedRefs(status, schema, db.Path(), user), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(db.Row(cases[i].tableId, recIds[i]), healed[i]) << cases[i].what;
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  }
}

// A device's change of a customer's phone reaches the server with the customer's terms as they
// are, whether the user database holds the terms' RecId or (written earlier) the combined
// record's.
TEST_F(CombinedRefsTest, AChangeOfAnotherFieldKeepsTheCompanysTerms) {
  const Targets server = AddTargets(m_svr);
  m_svr.Set(6700, server.net30, {{6705, "T-30"}});
  m_svr.Set(1500, server.net30Combined, {{1505, "T-30"}});
  const Targets user = AddTargets(m_usr);
  m_usr.Set(6700, user.net30, {{6703, std::to_string(server.net30)}});
  m_usr.Set(1500, user.net30Combined, {{1503, std::to_string(server.net30Combined)}});
  for (const int32_t held : {user.net30, user.net30Combined}) {
    SCOPED_TRACE(held == user.net30 ? "the terms' RecId" : "the combined record's RecId");
    const int32_t twin = m_svr.Add(1900, {{fid::kCustomerName, "Abbott"},
                                          {1905, "C-" + std::to_string(held)},
                                          {kTermsRef, std::to_string(server.net30)},
                                          {kTermsListId, "T-30"}});
    const int32_t device = m_usr.Add(1900, {{fid::kCustomerName, "Abbott"},
                                            {1903, std::to_string(twin)},
                                            {fid::kCustomerFlags, std::to_string(SF_PDA_MOD)},
                                            {kCustomerPhone, "555-0199"},
                                            {kTermsRef, std::to_string(held)}});
    NX_Status status;
    RunUsrToSvr(status, Params());
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    const DbRow sent = m_svr.Row(1900, twin);
    EXPECT_EQ(sent.Text(kCustomerPhone), "555-0199");
    EXPECT_EQ(sent.Number(fid::kCustomerFlags), SF_PDA_MOD);
    EXPECT_EQ(sent.Text(kTermsListId), "T-30");
    EXPECT_EQ(sent.Number(kTermsRef), server.net30);
    EXPECT_EQ(m_usr.Row(1900, device).Number(fid::kCustomerFlags), 0);
  }
}

// The records a device sends carry the references it was given: until it has had the healed
// user database once, an old one is read for what it stands for as the record arrives.
TEST_F(CombinedRefsTest, ADevicesOldReferencesAreHealedUntilItHasHadTheHealedRecords) {
  const Targets t = AddTargets(m_usr);
  const int32_t customer = m_usr.Add(1900, {{fid::kCustomerName, "Abbott"},
                                            {fid::kCustomerFlags, "0"},
                                            {kTermsRef, std::to_string(t.net30)}});
  const std::string file = m_folder.HostPath("Anna_PdaToUsr.tfr");
  const auto apply = [&] {
    PdaToUsrWriter writer(PdaSchema);
    writer.Add(1900, {{1901, std::to_string(customer)},
                      {fid::kCustomerFlags, std::to_string(SF_PDA_MOD)},
                      {fid::kCustomerName, "Abbott"},
                      {kCustomerPhone, "555-0199"},
                      {kTermsRef, std::to_string(t.net30Combined)}});
    writer.WriteTo(file);
    PdaToUsrTfr transfer(SvrSchema, PdaSchema, UsrSchema, "Anna", NX_Path(file.c_str()),
                         m_usr.Path(), PDA_CONFLICT_MANUAL, m_adm.Path(), m_companyRecId,
                         m_userRecId);
    NX_Status status;
    EXPECT_TRUE(transfer.SyncPdaToUsr(status)) << status.Description().c_str();
    return m_usr.Row(1900, customer);
  };

  // A user database written earlier: its device has not had healed records.
  Unmark(UsrSchema, m_usr.Path());
  LogCapture log;
  DbRow arrived = apply();
  EXPECT_EQ(arrived.Number(kTermsRef), t.net30);
  EXPECT_EQ(arrived.Text(kCustomerPhone), "555-0199");
  EXPECT_EQ(arrived.Number(fid::kCustomerFlags), SF_PDA_MOD);
  EXPECT_EQ(Logged(log, "Healed the terms and sales-tax references of 1 record(s) from the pda."),
            1u);

  // Once a transfer file has carried them (the mark), what the device sends is taken as it is.
  NX_Status status;
  ControlTableRs control(UsrSchema);
  ASSERT_TRUE(control.Open(status, m_usr.Path()));
  ASSERT_TRUE(control.AddMark(status, kMarkCombinedRefsSent));
  arrived = apply();
  EXPECT_EQ(arrived.Number(kTermsRef), t.net30Combined);
}

}  // namespace
}  // namespace tovalo::testing
