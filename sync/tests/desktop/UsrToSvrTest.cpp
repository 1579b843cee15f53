// Step 5 on real files: the device's new and changed records of a user database into the
// server database, their references in server terms, what waits for a later run, the one-way
// tables, the hand-back of the user's settings, and a run that ends between the server
// database's commit and the user database's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbFile.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "sync/SyncWork.h"
#include "sync/UsrToSvr.h"
#include "sync/tests/desktop/StepTwoTesting.h"
#include "testing/FaultyFiles.h"

namespace tovalo::testing {
namespace {

// Field ids beyond those of the step-2 fixture.
constexpr int32_t kCustomerSvrRecId = 1903;
constexpr int32_t kCustomerListId = 1905;
constexpr int32_t kParentListId = 1913;
constexpr int32_t kInvoiceCustomerListId = 8111;
constexpr int32_t kLineSvrRecId = 8303;
constexpr int32_t kLineHeaderListId = 8310;
constexpr int32_t kLineItemListId = 8312;
constexpr int32_t kLineDesc = 8316;
constexpr int32_t kInvoiceSvrRecId = 8103;
constexpr int32_t kInvoiceTxnId = 8105;
constexpr int32_t kPaymentFlags = 8904;
constexpr int32_t kSyncWorker = 900;
constexpr int32_t kCustomerPhone = 1934;

class UsrToSvrTest : public StepTwoTest {
 public:
  NX_Status Step5() {
    NX_Status status;
    RunUsrToSvr(status, Params());
    return status;
  }
  void Step5Ok() {
    const NX_Status status = Step5();
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  }
  // A server record (values and the server's own fields) with its user twin (values, flags);
  // answers the server RecId.
  int32_t AddTwins(int32_t tableId, const FieldTexts& values, const FieldTexts& serverOnly = {},
                   int32_t userFlags = 0, int32_t* userRecId = nullptr) {
    FieldTexts server = values;
    server.insert(server.end(), serverOnly.begin(), serverOnly.end());
    const int32_t svrRecId = m_svr.Add(tableId, server);
    FieldTexts user = values;
    user.push_back({tableId + 3, std::to_string(svrRecId)});
    user.push_back({tableId + 4, std::to_string(userFlags)});
    const int32_t recId = m_usr.Add(tableId, user);
    if (userRecId) *userRecId = recId;
    return svrRecId;
  }
  // The user table's RecIds in the order step 5 walks them (by Svr_RecId).
  std::vector<int32_t> UserSetOrder(int32_t tableId) const {
    NX_Status status;
    NX_Ptr<NX_Recordset> set =
        RS_RsForTable(status, m_usr.Path(), UsrSchema.FindTableById(tableId), tableId + 3);
    std::vector<int32_t> recIds;
    for (; set && status.IsGood() && !set->IsBOF() && !set->IsEOF(); set->MoveNext(status)) {
      recIds.push_back(RecordRecId(*set->GetRecord()));
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return recIds;
  }
  // Step 5 ended as by a crash after the server database's commit: the user database's commit
  // fails (its first write in the step), which rolls it back to what it held before.
  void Step5CrashedBeforeTheUserCommit() {
    FaultyFiles faults("Anna.mrx");
    faults.FailWrite(1);
    EXPECT_TRUE(Step5().Failed());
  }
  // The server records of the table whose text field starts with the text.
  std::vector<DbRow> ServerRowsStartingWith(int32_t tableId, int32_t fieldId,
                                            const std::string& text) const {
    std::vector<DbRow> rows;
    for (const DbRow& row : m_svr.Rows(tableId)) {
      if (row.Text(fieldId).rfind(text, 0) == 0) rows.push_back(row);
    }
    return rows;
  }
  std::string FileBytes(const std::string& name) const {
    std::ifstream in(m_folder.HostPath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(UsrToSvrTest, RecordsWithoutDeviceWorkChangeNothingInTheServerDatabase) {
  int32_t userCopy = 0;
  AddTwins(1900, {{fid::kCustomerName, "Smith"}}, {{kCustomerListId, "C-1"}}, SF_HST_MOD,
           &userCopy);
  m_usr.Set(1900, userCopy, {{fid::kCustomerName, "Edited without a flag"}});
  Step5Ok();  // the first run gives the user's settings back to the administration database
  const std::string before = FileBytes("Company.mrx");
  Step5Ok();
  EXPECT_EQ(FileBytes("Company.mrx"), before);
  EXPECT_EQ(m_svr.Rows(1900).at(0).Text(fid::kCustomerName), "Smith");
}

TEST_F(UsrToSvrTest, NewCustomersGetConsecutiveServerRecIdsInTheUserSetsOrder) {
  m_svr.Add(1900, {{fid::kCustomerName, "Existing"}, {kCustomerListId, "C-1"}});
  AddDeviceRecord(1900, {{fid::kCustomerFlags, "16"}, {fid::kCustomerName, "A"}});
  const int32_t b = AddDeviceRecord(1900, {{fid::kCustomerFlags, "16"}, {fid::kCustomerName, "B"}});
  const int32_t job = AddDeviceRecord(1900, {{fid::kCustomerFlags, "16"},
                                             {fid::kCustomerName, "B:Job"},
                                             {fid::kCustomerParent, std::to_string(b)}});
  const int32_t existing = m_svr.Rows(1900).at(0).Number(1901);
  const std::vector<int32_t> order = UserSetOrder(1900);
  ASSERT_EQ(order.size(), 3u);
  Step5Ok();
  // Consecutive ids from the server database's Control record, in the user set's order.
  for (size_t i = 0; i < order.size(); ++i) {
    const DbRow u = m_usr.Row(1900, order[i]);
    const int32_t id = u.Number(kCustomerSvrRecId);
    EXPECT_EQ(id, existing + 1 + static_cast<int32_t>(i));
    EXPECT_EQ(u.Number(fid::kCustomerFlags), 0);
    const DbRow s = m_svr.Row(1900, id);
    EXPECT_EQ(s.Text(fid::kCustomerName), u.Text(fid::kCustomerName));
    EXPECT_EQ(s.Number(fid::kCustomerFlags), SF_PDA_NEW);
  }
  // The job names its customer's server twin, whose QuickBooks key step 6 has yet to learn.
  const DbRow jobTwin = m_svr.Row(1900, m_usr.Row(1900, job).Number(kCustomerSvrRecId));
  EXPECT_EQ(jobTwin.Number(fid::kCustomerParent), m_usr.Row(1900, b).Number(kCustomerSvrRecId));
  EXPECT_EQ(jobTwin.Text(kParentListId), "");
}

TEST_F(UsrToSvrTest, AnInvoiceTheDeviceKeepsOpenStaysInTheUserDatabase) {
  const int32_t customer =
      AddTwins(1900, {{fid::kCustomerName, "Smith"}}, {{kCustomerListId, "C-1"}});
  const int32_t invoice = AddDeviceRecord(
      8100, {{fid::kInvoiceFlags, "144"}, {fid::kInvoiceCustomer, std::to_string(customer)}});
  const int32_t line = AddDeviceRecord(
      8300, {{fid::kLineFlags, "144"}, {fid::kLineHeader, std::to_string(invoice)}});
  Step5Ok();
  EXPECT_TRUE(m_svr.Rows(8100).empty());
  EXPECT_TRUE(m_svr.Rows(8300).empty());
  EXPECT_EQ(m_usr.Row(8100, invoice).Number(fid::kInvoiceFlags), 0x90);
  EXPECT_EQ(m_usr.Row(8300, line).Number(fid::kLineFlags), 0x90);
  EXPECT_EQ(m_usr.Row(8300, line).Number(kLineSvrRecId), 0);
}

TEST_F(UsrToSvrTest, AChangeWaitsWhileItsTwinIsNotYetInQuickBooks) {
  for (int32_t pending : {SF_PDA_NEW, SF_PDA_MOD}) {
    SCOPED_TRACE(pending);
    int32_t userCopy = 0;
    const int32_t twin = AddTwins(1900, {{fid::kCustomerName, "Old"}}, {}, SF_PDA_MOD, &userCopy);
    m_svr.Set(1900, twin, {{fid::kCustomerFlags, std::to_string(pending)}});
    m_usr.Set(1900, userCopy, {{fid::kCustomerName, "New"}});
    Step5Ok();
    EXPECT_EQ(m_svr.Row(1900, twin).Text(fid::kCustomerName), "Old");
    EXPECT_EQ(m_usr.Row(1900, userCopy).Number(fid::kCustomerFlags), SF_PDA_MOD);
    // Step 6 sent the twin: the next run takes the change over.
    m_svr.Set(1900, twin, {{fid::kCustomerFlags, "0"}});
    Step5Ok();
    EXPECT_EQ(m_svr.Row(1900, twin).Text(fid::kCustomerName), "New");
    EXPECT_EQ(m_svr.Row(1900, twin).Number(fid::kCustomerFlags), SF_PDA_MOD);
    EXPECT_EQ(m_usr.Row(1900, userCopy).Number(fid::kCustomerFlags), 0);
  }
}

TEST_F(UsrToSvrTest, ChangedReferencesKeepOrClearTheServersReference) {
  const int32_t smith = AddTwins(1900, {{fid::kCustomerName, "Smith"}}, {{kCustomerListId, "C-1"}});
  // A customer the user database holds without a server twin.
  const int32_t orphan = AddDeviceRecord(1900, {{fid::kCustomerName, "Orphan"}});
  struct Case {
    const char* what;
    std::string deviceValue;
    int32_t wantRef;
    std::string wantListId;
  } cases[] = {
      {"set to 0 on the device", "0", smith, "C-1"},
      {"pointing at a record without a server twin", std::to_string(orphan), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t userCopy = 0;
    const int32_t invoice =
        AddTwins(8100, {{fid::kInvoiceCustomer, std::to_string(smith)}},
                 {{kInvoiceCustomerListId, "C-1"}, {8105, "T-1"}}, SF_PDA_MOD, &userCopy);
    m_usr.Set(8100, userCopy, {{fid::kInvoiceCustomer, c.deviceValue}});
    Step5Ok();
    EXPECT_EQ(m_svr.Row(8100, invoice).Number(fid::kInvoiceCustomer), c.wantRef);
    EXPECT_EQ(m_svr.Row(8100, invoice).Text(kInvoiceCustomerListId), c.wantListId);
  }
}

TEST_F(UsrToSvrTest, InvoiceLinesNameTheServerTwinsOfTheirTypedItems) {
  int32_t group = 0;
  int32_t taxItem = 0;
  int32_t taxGroup = 0;
  int32_t customer = 0;
  const int32_t svrGroup = AddTwins(3100, {{3109, "Kit"}}, {{3105, "IG-1"}}, 0, &group);
  const int32_t svrTaxItem = AddTwins(4700, {{4709, "GST"}}, {{4705, "TAX-1"}}, 0, &taxItem);
  const int32_t svrTaxGroup = AddTwins(4700, {{4709, "GST+PST"}}, {{4705, "TAXG-1"}}, 0, &taxGroup);
  const int32_t svrCustomer =
      AddTwins(1900, {{fid::kCustomerName, "Smith"}}, {{kCustomerListId, "C-1"}}, 0, &customer);
  const int32_t invoice = AddDeviceRecord(
      8100, {{fid::kInvoiceFlags, "16"}, {fid::kInvoiceCustomer, std::to_string(customer)}});
  struct Line {
    int32_t type;
    int32_t item;
    int32_t wantItem;
    const char* wantListId;
  } lines[] = {{5, group, svrGroup, "IG-1"},
               {8, taxItem, svrTaxItem, "TAX-1"},
               {9, taxGroup, svrTaxGroup, "TAXG-1"}};
  std::vector<int32_t> recIds;
  for (const Line& line : lines) {
    recIds.push_back(AddDeviceRecord(8300, {{fid::kLineFlags, "16"},
                                            {fid::kLineHeader, std::to_string(invoice)},
                                            {fid::kLineItemType, std::to_string(line.type)},
                                            {fid::kLineItem, std::to_string(line.item)}}));
  }
  Step5Ok();
  const int32_t svrInvoice = m_usr.Row(8100, invoice).Number(8103);
  EXPECT_EQ(m_svr.Row(8100, svrInvoice).Number(fid::kInvoiceCustomer), svrCustomer);
  EXPECT_EQ(m_svr.Row(8100, svrInvoice).Text(kInvoiceCustomerListId), "C-1");
  for (size_t i = 0; i < recIds.size(); ++i) {
    SCOPED_TRACE(lines[i].type);
    const DbRow s = m_svr.Row(8300, m_usr.Row(8300, recIds[i]).Number(kLineSvrRecId));
    EXPECT_EQ(s.Number(fid::kLineHeader), svrInvoice);
    EXPECT_EQ(s.Text(kLineHeaderListId), "");
    EXPECT_EQ(s.Number(fid::kLineItem), lines[i].wantItem);
    EXPECT_EQ(s.Text(kLineItemListId), lines[i].wantListId);
  }
}

TEST_F(UsrToSvrTest, ALineWithoutAnItemThatSortsFirstHoldsUpNoOtherLine) {
  const int32_t invoice = AddDeviceRecord(8100, {{fid::kInvoiceFlags, "16"}});
  const auto addLine = [&](const char* desc, const char* flags, const char* type) {
    return AddDeviceRecord(8300, {{fid::kLineFlags, flags},
                                  {fid::kLineHeader, std::to_string(invoice)},
                                  {fid::kLineItemType, type},
                                  {kLineDesc, desc}});
  };
  // The device's second line has no item to send and leaves with the next transfer. Written
  // first, it comes first among the lines without a twin (equal keys stand in the order of
  // their slots).
  const int32_t textLine = addLine("second", "4", "12");
  addLine("first", "16", "1");
  addLine("third", "16", "1");
  addLine("fourth", "16", "1");
  ASSERT_EQ(UserSetOrder(8300).front(), textLine);
  Step5Ok();
  std::vector<std::string> sent;
  for (const DbRow& row : m_svr.Rows(8300)) sent.push_back(row.Text(kLineDesc));
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"first", "fourth", "third"}));
  EXPECT_EQ(m_usr.Row(8300, textLine).Number(kLineSvrRecId), 0);
  EXPECT_EQ(m_usr.Row(8300, textLine).Number(fid::kLineFlags), HST_DEL);
}

TEST_F(UsrToSvrTest, TheOneWayTablesAreEmptiedOnceCopied) {
  const int32_t adjustment = AddDeviceRecord(7150, {{7154, "16"}});
  AddDeviceRecord(7200, {{7204, "16"}, {7208, std::to_string(adjustment)}});
  AddDeviceRecord(8900, {{8904, "16"}});
  Step5Ok();
  for (int32_t table : {7150, 7200, 8900}) {
    SCOPED_TRACE(table);
    EXPECT_TRUE(m_usr.Rows(table).empty());
    EXPECT_EQ(m_svr.Rows(table).size(), 1u);
  }
  EXPECT_EQ(m_svr.Rows(7200).at(0).Number(7208), m_svr.Rows(7150).at(0).Number(7151));
}

TEST_F(UsrToSvrTest, TheDevicesNumberingGoesBackUnlessTheAdministratorChangedIt) {
  m_usr.Add(300, {{fid::kInvoicePrefix, "DEV-"}, {fid::kInvoiceNo, "57"}, {442, "9600"}});
  struct Case {
    const char* changedFlag;
    const char* wantPrefix;
    const char* wantNumber;
  } cases[] = {{"1", "ADM-", "10"}, {"0", "DEV-", "57"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changedFlag);
    SetUser({{fid::kInvoicePrefix, "ADM-"},
             {fid::kInvoiceNo, "10"},
             {fid::kInvoiceNoChanged, c.changedFlag},
             {442, "4800"}});
    Step5Ok();
    const DbRow admin = m_adm.Row(300, m_userRecId);
    EXPECT_EQ(admin.Text(fid::kInvoicePrefix), c.wantPrefix);
    EXPECT_EQ(admin.Text(fid::kInvoiceNo), c.wantNumber);
    EXPECT_EQ(admin.Text(442), "9600");  // its own flag (443) is clear
  }
}

TEST_F(UsrToSvrTest, ACrashBeforeTheUserDatabasesCommitLeavesEachRecordCopiedOnce) {
  struct Case {
    const char* what;
    // Another device's run sent the copies to QuickBooks before this user's next run.
    bool sentMeanwhile;
    // The customer changed in the user database before the next run.
    bool renamed;
    int32_t wantCustomerFlags;
    int32_t wantInvoiceFlags;
  } cases[] = {
      {"the copies still wait for QuickBooks", false, true, SF_PDA_NEW, SF_PDA_NEW},
      {"the copies went to QuickBooks meanwhile", true, false, 0, 0},
      {"the copies went to QuickBooks, the customer changed since", true, true, SF_PDA_MOD, 0},
  };
  int32_t payments = 0;
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Harbour " + std::to_string(++n);
    const int32_t customer =
        AddDeviceRecord(1900, {{fid::kCustomerFlags, "16"}, {fid::kCustomerName, name}});
    const int32_t invoice =
        AddDeviceRecord(8100, {{fid::kInvoiceFlags, "16"},
                               {fid::kInvoiceNumber, name},
                               {fid::kInvoiceCustomer, std::to_string(customer)}});
    AddDeviceRecord(8900, {{kPaymentFlags, "16"}});
    ++payments;

    Step5CrashedBeforeTheUserCommit();
    const std::vector<DbRow> copies = ServerRowsStartingWith(1900, fid::kCustomerName, name);
    ASSERT_EQ(copies.size(), 1u);
    const int32_t copy = copies[0].Number(1901);
    EXPECT_EQ(m_usr.Row(1900, customer).Number(kCustomerSvrRecId), 0);
    EXPECT_EQ(m_usr.Row(1900, customer).Number(fid::kCustomerFlags), SF_PDA_NEW);
    EXPECT_EQ(m_usr.Rows(8900).size(), 1u);
    if (c.sentMeanwhile) {
      m_svr.Set(1900, copy, {{fid::kCustomerFlags, "0"}, {kCustomerListId, "C-SENT"}});
      const int32_t invoiceCopy =
          ServerRowsStartingWith(8100, fid::kInvoiceNumber, name).at(0).Number(8101);
      // Step 6 passes the customer's new key to the invoice that names it.
      m_svr.Set(8100, invoiceCopy,
                {{fid::kInvoiceFlags, "0"}, {kInvoiceTxnId, "T-SENT"}, {kInvoiceCustomerListId, "C-SENT"}});
    }
    const std::string newName = c.renamed ? name + " Ltd" : name;
    if (c.renamed) m_usr.Set(1900, customer, {{fid::kCustomerName, newName}});

    Step5Ok();
    const std::vector<DbRow> customers = ServerRowsStartingWith(1900, fid::kCustomerName, name);
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0].Number(1901), copy);
    EXPECT_EQ(customers[0].Text(fid::kCustomerName), newName);
    EXPECT_EQ(customers[0].Number(fid::kCustomerFlags), c.wantCustomerFlags);
    EXPECT_EQ(m_usr.Row(1900, customer).Number(kCustomerSvrRecId), copy);
    EXPECT_EQ(m_usr.Row(1900, customer).Number(fid::kCustomerFlags), 0);

    const std::vector<DbRow> invoices = ServerRowsStartingWith(8100, fid::kInvoiceNumber, name);
    ASSERT_EQ(invoices.size(), 1u);
    EXPECT_EQ(invoices[0].Number(fid::kInvoiceCustomer), copy);
    EXPECT_EQ(invoices[0].Text(kInvoiceCustomerListId), c.sentMeanwhile ? "C-SENT" : "");
    EXPECT_EQ(invoices[0].Number(fid::kInvoiceFlags), c.wantInvoiceFlags);
    EXPECT_EQ(m_usr.Row(8100, invoice).Number(kInvoiceSvrRecId), invoices[0].Number(8101));

    // The payment, of a table the device empties, went once too.
    EXPECT_EQ(static_cast<int32_t>(m_svr.Rows(8900).size()), payments);
    EXPECT_TRUE(m_usr.Rows(8900).empty());
    // The notes of the copies went once the user database held the links.
    EXPECT_TRUE(m_svr.Rows(kSyncWorker).empty());
  }
}

// A change the device made reached the server's twin in a run that ended before the user
// database's commit: the next run sees it there and sends it once, so the twin's new
// EditSequence meets no change still pending in the user database.
TEST_F(UsrToSvrTest, AChangeCopiedBeforeACrashIsNotCopiedAgain) {
  int32_t userCopy = 0;
  const int32_t twin = AddTwins(1900, {{fid::kCustomerName, "Smith"}, {kCustomerPhone, "902-555-0100"}},
                                {{kCustomerListId, "C-1"}}, SF_PDA_MOD, &userCopy);
  m_usr.Set(1900, userCopy, {{kCustomerPhone, "902-555-0199"}});
  Step5CrashedBeforeTheUserCommit();
  EXPECT_EQ(m_svr.Row(1900, twin).Text(kCustomerPhone), "902-555-0199");
  EXPECT_EQ(m_svr.Row(1900, twin).Number(fid::kCustomerFlags), SF_PDA_MOD);
  EXPECT_EQ(m_usr.Row(1900, userCopy).Number(fid::kCustomerFlags), SF_PDA_MOD);

  Step5Ok();
  EXPECT_EQ(m_usr.Row(1900, userCopy).Number(fid::kCustomerFlags), 0);
  EXPECT_EQ(m_svr.Row(1900, twin).Number(fid::kCustomerFlags), SF_PDA_MOD);
  EXPECT_TRUE(m_svr.Rows(kSyncWorker).empty());

  // A later change of the device is a change again, and goes once step 6 sent the first.
  m_svr.Set(1900, twin, {{fid::kCustomerFlags, "0"}});
  m_usr.Set(1900, userCopy, {{kCustomerPhone, "902-555-0111"}, {fid::kCustomerFlags, "32"}});
  Step5Ok();
  EXPECT_EQ(m_svr.Row(1900, twin).Text(kCustomerPhone), "902-555-0111");
  EXPECT_EQ(m_svr.Row(1900, twin).Number(fid::kCustomerFlags), SF_PDA_MOD);
  EXPECT_EQ(m_usr.Row(1900, userCopy).Number(fid::kCustomerFlags), 0);
}

// The server database's commit fails (a full disk): the user database keeps its records as
// they were, new and without a server twin, and the next run copies them once.
TEST_F(UsrToSvrTest, AFailedServerCommitLeavesTheDevicesRecordsForTheNextRun) {
  const int32_t customer =
      AddDeviceRecord(1900, {{fid::kCustomerFlags, "16"}, {fid::kCustomerName, "Full Disk"}});
  {
    FaultyFiles faults("Company.mrx");
    faults.FailWrite(1);
    EXPECT_TRUE(Step5().Failed());
  }
  EXPECT_TRUE(m_svr.Rows(1900).empty());
  EXPECT_EQ(m_usr.Row(1900, customer).Number(kCustomerSvrRecId), 0);
  EXPECT_EQ(m_usr.Row(1900, customer).Number(fid::kCustomerFlags), SF_PDA_NEW);

  Step5Ok();
  const std::vector<DbRow> copies = ServerRowsStartingWith(1900, fid::kCustomerName, "Full Disk");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(m_usr.Row(1900, customer).Number(kCustomerSvrRecId), copies[0].Number(1901));
}

// A real death: the process that runs the step is killed in the middle of each write of the user
// database's commit in turn (the server database's is whole by then), until a run ends.
TEST_F(UsrToSvrTest, AProcessKilledAtAnyWriteOfTheUserDatabasesCommitCopiesNothingTwice) {
  for (int write = 1;; ++write) {
    SCOPED_TRACE(write);
    const std::string name = "Killed at write " + std::to_string(write);
    const int32_t customer =
        AddDeviceRecord(1900, {{fid::kCustomerFlags, "16"}, {fid::kCustomerName, name}});
    // The dying process holds the files alone.
    m_admDb = nullptr;
    m_svrDb = nullptr;
    m_usrDb = nullptr;
    ASSERT_EQ(OpenDatabaseCount(), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FaultyFiles faults("Anna.mrx");
      faults.KillAtWrite(write, static_cast<uint32_t>(write));
      const bool ran = Step5().IsGood();
      std::_Exit(ran ? 0 : 7);
    }
    int code = 0;
    ASSERT_EQ(waitpid(child, &code, 0), child);
    const bool killed = WIFSIGNALED(code) && WTERMSIG(code) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(code) && WEXITSTATUS(code) == 0)) << code;
    ASSERT_TRUE(killed || write > 1) << "the step wrote nothing to the user database";

    Step5Ok();
    const std::vector<DbRow> copies = ServerRowsStartingWith(1900, fid::kCustomerName, name);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(m_usr.Row(1900, customer).Number(kCustomerSvrRecId), copies[0].Number(1901));
    EXPECT_EQ(m_usr.Row(1900, customer).Number(fid::kCustomerFlags), 0);
    EXPECT_TRUE(m_svr.Rows(kSyncWorker).empty());
    if (!killed) break;
  }
}

TEST_F(UsrToSvrTest, CopyNotesOfLinkedRecordsGoAndAGoneCopyIsMadeAgain) {
  int32_t linked = 0;
  const int32_t twin = AddTwins(1900, {{fid::kCustomerName, "Linked"}}, {}, 0, &linked);
  const int32_t fresh =
      AddDeviceRecord(1900, {{fid::kCustomerFlags, "16"}, {fid::kCustomerName, "Fresh"}});
  const int32_t otherUser = m_userRecId + 1;
  {
    NX_Status status;
    // A run that ended between the user database's commit and the notes' removal; a note whose
    // server record is no longer there; and another user's note of the same user RecId.
    SyncWorkSetUserCopies(status, m_svr.Path(), m_userRecId,
                          {{1900, linked, twin}, {1900, fresh, 999}});
    SyncWorkSetUserCopies(status, m_svr.Path(), otherUser, {{1900, fresh, twin}});
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  }
  Step5Ok();
  EXPECT_EQ(m_usr.Row(1900, linked).Number(kCustomerSvrRecId), twin);
  const std::vector<DbRow> copies = ServerRowsStartingWith(1900, fid::kCustomerName, "Fresh");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0].Number(1901), 999);
  EXPECT_EQ(m_usr.Row(1900, fresh).Number(kCustomerSvrRecId), copies[0].Number(1901));

  NX_Status status;
  EXPECT_TRUE(SyncWorkUserCopies(status, m_svr.Path(), m_userRecId).empty());
  // Step 1's replacement of the lossy texts leaves the notes alone.
  SyncWorkReplaceLossyTexts(status, m_svr.Path(), {});
  const std::vector<::UserCopy> others = SyncWorkUserCopies(status, m_svr.Path(), otherUser);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].usrRecId, fresh);
  EXPECT_EQ(others[0].svrRecId, twin);
}

}  // namespace
}  // namespace tovalo::testing
