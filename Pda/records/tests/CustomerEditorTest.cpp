// The customer editor over a device database made with the builder, its boxes answered by a
// script: the save checks, New Job, the access state of every page by the permissions and the
// record's origin, the create commands, and the full names of jobs when their customer is
// renamed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/records/AP_CustomerEditor.h"
#include "Pda/records/AP_CustomerList.h"
#include "Pda/records/tests/RecordScreenTesting.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnEditorInfo.h"
#include "Pda/transactions/AP_TxnEditorTables.h"
#include "datamodel/UserPermissions.h"
#include "platform/win/plat_window.h"
#include "testing/FaultyFiles.h"
#include "testing/JobFieldNames.h"
#include "testing/MessageBoxScript.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceScreenTest;
using tovalo::testing::FaultyFiles;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::Origin;

// The customers table, as the builder and the stored-value reader name it.
constexpr int32_t kCustomers = 1900;
// Bits of the customer permission mask; the tests combine them with | and hand the result to
// SetCustomerMask.
constexpr int32_t kCreate = 0x0001;
constexpr int32_t kChange = 0x0002;
constexpr int32_t kSeeBalance = 0x0100;

// Opens the customer editor on records of a fresh database. Tests change values through the edits
// or the working fields, send commands by control id, and then read the stored record back to see
// what reached the database.
class CustomerEditorTest
    : public tovalo::testing::RecordEditorTest<AP_CustomerFrameSet, AP_CustomerPage> {
 protected:
  CustomerEditorTest()
      : RecordEditorTest(&AP_AddCustomerResources, UCFG_CUSTOMER_PERMISSION, kCreate | kChange) {
    // Smith has a value both in fields that a new job takes over and in fields that it must not,
    // so an empty field in the job means it was left out, not that there was nothing to copy.
    m_smith = m_db.AddCustomer("Smith", {{"CompanyName", "Smith Co"},
                                         {"Phone", "555-0100"},
                                         {"BillAddress_City", "Springfield"},
                                         {"Notes", "Pays late"},
                                         {"JobDesc", "not a job"},
                                         {"Balance", "12.50"},
                                         {"TotalBalance", "40.00"}});
    // The second customer is there for the name checks: renaming Smith to it must be refused.
    m_acme = m_db.AddCustomer("Acme");
    ShowMain();
  }

  void SetCustomerMask(int32_t mask) { SetMask(mask); }
  // Narrows the base reader to the customers table, so tests give only the record and the field.
  static std::string Stored(int32_t recId, int32_t fieldId) {
    return DeviceScreenTest::Stored(kCustomers, recId, fieldId);
  }

  int32_t m_smith = 0;
  int32_t m_acme = 0;
};

TEST_F(CustomerEditorTest, TheTablesAndScreensAreSound) {
  // The check returns one text for each problem, so an empty list is the pass and a failure prints
  // what is wrong.
  EXPECT_EQ(NX_CheckFrameSetTables(Module(), "AP_CustomerFrameSet", PdaSchema,
                                   AP_CustomerFrameSet::GetPageTable(),
                                   AP_CustomerBindingTable()),
            std::vector<std::string>{});
  int32_t rows = 0;
  // The table ends at the row whose dialog id is NX_TABLE_END, which is not counted. A binding
  // added to or removed from the table means changing the 38 below.
  for (const NX_BindingTableRow* row = AP_CustomerBindingTable(); row->dialogId != NX_TABLE_END;
       ++row) {
    ++rows;
  }
  EXPECT_EQ(rows, 38);
  AP_RegisterCustomerScreens();
  std::vector<NX_ScreenInfo> ours;
  for (const NX_ScreenInfo& screen : AP_Screens()) {
    // The registry may hold other screens too. rfind with position 0 matches only at the start of
    // the name, so this keeps the names that begin with "AP_Customer".
    if (screen.name.rfind("AP_Customer", 0) == 0) ours.push_back(screen);
  }
  EXPECT_EQ(ours.size(), 7u);
  EXPECT_EQ(NX_CheckScreens(Module(), ours), std::vector<std::string>{});
}

// Each case types a name and states and saves: the box it expects (none: saved).
TEST_F(CustomerEditorTest, TheSaveChecks) {
  struct Case {
    const char* name;
    const char* billState;
    const char* shipState;
    const char* caption;  // "" when the save goes through
  };
  // Spaces alone count as no name, and "acme" clashes with Acme because case is ignored. Smith may
  // keep its own name, so a record is not its own duplicate. State codes pass in either case, and
  // a bad one is refused in the bill or the ship address.
  const Case cases[] = {
      {"   ", "", "", "Name required"},
      {"Smith:Jones", "", "", "Invalid Character"},
      {"Smith", "on", "", ""},
      {"Smith", "ON", "tx", ""},
      {"Smith", "NSW", "", "Invalid State"},
      {"Smith", "", "NSW", "Invalid State"},
      {"Smith", "CA", "NSW", "Invalid State"},
      {"acme", "", "", "Unique name required"},
      {"  Smithers  ", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string("/") + c.billState + "/" + c.shipState);
    Open(m_smith);
    // The name goes in through its edit, the two states straight into the working record: 1924 for
    // the bill address, 1931 for the ship address.
    SetText(1114, c.name);
    m_editor->FieldById(1924)->SetString(NX_String(c.billState));
    m_editor->FieldById(1931)->SetString(NX_String(c.shipState));
    MessageBoxScript boxes;
    // With no caption nothing is expected, so the save has to go through without a box.
    if (*c.caption) boxes.Expect(c.caption, IDOK);
    NX_Status status;
    const bool saved = m_editor->Save(status);
    // A refused check is not an error: Save returns false but the status stays good. Only a
    // failure such as a failed write sets the status.
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_EQ(saved, !*c.caption);
    if (!saved) {
      EXPECT_EQ(Stored(m_smith, 1909), "Smith");
      continue;
    }
    NX_String trimmed(c.name);
    trimmed.Trim();
    // The name is stored without its outer spaces, "  Smithers  " as "Smithers". A customer at the
    // top level has no parent, so its full name in 1910 is the same text.
    EXPECT_EQ(Stored(m_smith, 1909), trimmed.c_str());
    EXPECT_EQ(Stored(m_smith, 1910), trimmed.c_str());
    // The state is stored as typed; "on" is accepted but not turned into capitals.
    EXPECT_EQ(Stored(m_smith, 1924), c.billState);
    EXPECT_EQ(Stored(m_smith, 1904), "32");  // changed on the handheld
    // A successful save also makes this customer the last one used in the Control record.
    EXPECT_EQ(m_control.GetInt(CTRL_CUSTOMER_REC_ID), m_smith);
    // Puts the stored name back, so that the next case starts from Smith again and its check for
    // an unchanged name holds.
    m_db.SetNamed(kCustomers, m_smith, {{"Name", "Smith"}, {"FullName", "Smith"}});
  }
  // The boxes' texts, once.
  Open(m_smith);
  SetText(1114, "");
  // One script serves the three refused saves that follow; each box is announced just before the
  // save that shows it.
  MessageBoxScript boxes;
  boxes.Expect("Name required", "Customer name is required.  Please enter a customer name.", IDOK);
  NX_Status status;
  EXPECT_FALSE(m_editor->Save(status));
  SetText(1114, "A:B");
  boxes.Expect("Invalid Character",
               "Customer name cannot contain a ':' character.  Please enter a valid customer name.",
               IDOK);
  EXPECT_FALSE(m_editor->Save(status));
  SetText(1114, "Smith");
  m_editor->FieldById(1931)->SetString(NX_String("NSW"));
  boxes.Expect("Invalid State",
               "An invalid state has been entered.\n\nPlease enter a valid US or Canada state.",
               IDOK);
  EXPECT_FALSE(m_editor->Save(status));
  // The name typed on the first page is checked when the save starts on another page.
  Open(m_smith);
  SetText(1114, "A:B");
  // The typed name has to survive the page change, or the save would not find the colon.
  m_editor->ShowPage(3);
  boxes.Expect("Invalid Character", IDOK);
  Command(1188);  // the sale details page's Save
  EXPECT_EQ(Stored(m_smith, 1909), "Smith");
}

// New Job turns the editor to a new record that lives only in memory until it is saved. The test
// looks first at the working fields, then at what the first save writes.
TEST_F(CustomerEditorTest, NewJobTakesTheFlaggedFieldsAndIsStoredAtItsFirstSave) {
  Open(m_smith);
  {
    MessageBoxScript boxes;
    boxes.Expect("Create New Job", "Do you want to create a new job for this customer?", IDYES);
    Command(1109);
  }
  ASSERT_TRUE(m_editor->IsNew());
  const int32_t job = m_editor->FieldById(1901)->GetI32();
  // Records made on the handheld take their ids from a range of their own, which starts at this
  // constant.
  EXPECT_GE(job, CTRL_FIRST_DEVICE_REC_ID);
  // The job points to Smith as its parent and sits one level below it, so its sublevel is 0 + 1 =
  // 1.
  EXPECT_EQ(m_editor->FieldById(1912)->GetI32(), m_smith);
  EXPECT_EQ(m_editor->FieldById(1914)->GetI32(), 1);
  EXPECT_EQ(m_editor->FieldById(1904)->GetI32(), SF_PDA_NEW);
  // "missing" is what the reader gives when there is no such record.
  EXPECT_EQ(Stored(job, 1901), "missing");  // nothing written before its save
  SetText(1114, "Kitchen");
  NX_Status status;
  ASSERT_TRUE(m_editor->Save(status)) << status.Description().c_str();
  // The full name is the parent's full name, a colon and the job's own name.
  EXPECT_EQ(Stored(job, 1910), "Smith:Kitchen");
  EXPECT_EQ(Stored(job, 1914), "1");
  EXPECT_EQ(Stored(job, 1912), std::to_string(m_smith));
  EXPECT_EQ(Stored(job, 1904), "16");
  // Exactly the flagged fields came from Smith.
  EXPECT_EQ(Stored(job, 1915), "Smith Co");
  EXPECT_EQ(Stored(job, 1934), "555-0100");
  EXPECT_EQ(Stored(job, 1923), "Springfield");
  EXPECT_EQ(Stored(job, 1966), "Pays late");
  EXPECT_EQ(Stored(job, 1963), "");      // JobDesc
  EXPECT_EQ(Stored(job, 1948), "");  // Balance
  EXPECT_EQ(Stored(job, 1951), "");  // TotalBalance
  // Ties the result to the list of flagged names: Notes is on it and was copied, JobDesc is not
  // and stayed empty.
  ASSERT_TRUE(tovalo::testing::JobFieldNames().count("Notes"));
  EXPECT_FALSE(tovalo::testing::JobFieldNames().count("JobDesc"));
}

// Each refusal shows a single box and leaves the editor on the same record. The later parts go
// through the steps that follow the rights: the save checks, the question, and then the new record
// id.
TEST_F(CustomerEditorTest, NewJobIsRefusedInOrder) {
  const int32_t device = m_db.AddCustomer("Fresh", {}, Origin::kDevice);
  int32_t deep = m_smith;
  // Each job is added under the one before, so L4 ends up four levels below Smith, where no
  // further job is allowed.
  for (const char* name : {"L1", "L2", "L3", "L4"}) deep = m_db.AddJob(deep, name);
  struct Case {
    const char* what;
    int32_t recId;
    int32_t mask;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {"no create right", m_smith, kChange, "Tovalo Msg",
       "You don't have permission to create a new job"},
      {"not synced", device, kCreate | kChange, "Tovalo Msg",
       "You cannot create a new job for a customer that hasn't been synced to QuickBooks"},
      {"deepest level", deep, kCreate | kChange, "No More Jobs",
       "No more Jobs may be added to L4.  Maximum sublevel has been reached."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetCustomerMask(c.mask);
    Open(c.recId);
    MessageBoxScript boxes;
    // This is the only box announced, so the question whether to create a job must not come up.
    boxes.Expect(c.caption, c.text, IDOK);
    Command(1109);
    EXPECT_FALSE(m_editor->IsNew());
    EXPECT_EQ(m_editor->FieldById(1901)->GetI32(), c.recId);
  }
  SetCustomerMask(kCreate | kChange);
  // The save checks fail: no question, no job.
  Open(m_smith);
  m_editor->FieldById(1924)->SetString(NX_String("NSW"));
  {
    MessageBoxScript boxes;
    boxes.Expect("Invalid State", IDOK);
    Command(1109);
  }
  EXPECT_FALSE(m_editor->IsNew());
  // No record id: the status is shown, nothing started, the customer stays shown.
  Open(m_smith);
  const int32_t before = m_control.GetInt(CTRL_NEXT_REC_ID);
  // Without a current Control record there is nowhere to draw the next id from, so the failure
  // comes after the question has been answered with Yes.
  AP_ControlRecord::SetCurrent(nullptr);
  {
    MessageBoxScript boxes;
    boxes.Expect("Create New Job", IDYES);
    boxes.Expect("", NX_FrameSet::kNoRecIdText, IDOK);
    Command(1109);
  }
  // Set again before the checks, since the rest of the test and the closing of the screens work
  // with it.
  AP_ControlRecord::SetCurrent(&m_control);
  EXPECT_FALSE(m_editor->IsNew());
  EXPECT_EQ(m_editor->FieldById(1901)->GetI32(), m_smith);
  // The failed attempt must not use up an id.
  EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), before);
  // Answering No starts nothing either.
  {
    MessageBoxScript boxes;
    boxes.Expect("Create New Job", IDNO);
    Command(1109);
  }
  EXPECT_FALSE(m_editor->IsNew());
}

// The access state of each page by the mask and whether the customer was made on the handheld.
TEST_F(CustomerEditorTest, TheAccessStateOfEveryPage) {
  const int32_t device = m_db.AddCustomer("Fresh", {}, Origin::kDevice);
  struct Case {
    int32_t mask;
    bool onDevice;
    bool showNew;
    bool showSave;
    bool contactEditable;
    bool saleDetailsEditable;  // type, terms, resale number, credit limit
    bool jobEditable;
  };
  // With the create right alone, a customer from the desktop is read-only, but one made on the
  // handheld can still be edited. The change right opens the contact fields of both. Sale details
  // and job fields open only for a customer made on the handheld, whichever of the two rights is
  // held.
  const Case cases[] = {
      {0, false, false, false, false, false, false},
      {0, true, false, false, false, false, false},
      {kChange, false, false, true, true, false, false},
      {kChange, true, false, true, true, true, true},
      {kCreate, false, true, false, false, false, false},
      {kCreate, true, true, true, true, true, true},
      {kCreate | kChange, false, true, true, true, false, false},
      {kCreate | kChange, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mask " + std::to_string(c.mask) + (c.onDevice ? " device" : " desktop"));
    SetCustomerMask(c.mask);
    Open(c.onDevice ? device : m_smith);
    for (int32_t index = 0; index < kCustomerPageCount; ++index) {
      m_editor->ShowPage(index);
      const AP_CustomerPageInfo& info = AP_CustomerPages()[index];
      SCOPED_TRACE(info.dialogId);
      // The notes can't be edited under any mask, and the page takes no part in the New and Save
      // checks below.
      if (info.dialogId == AP_IDD_CUSTOMER_NOTES) {
        EXPECT_FALSE(Enabled(1002));
        continue;
      }
      // Each page has its own control ids for the same commands, so they are looked up in the
      // page's table entry.
      EXPECT_EQ(Shown(info.Id(AP_CustomerCommand::New)), c.showNew);
      EXPECT_EQ(Shown(info.Id(AP_CustomerCommand::Save)), c.showSave);
      switch (info.dialogId) {
        case AP_IDD_CUSTOMER_CONTACT:
          EXPECT_EQ(Shown(1109), c.showNew);  // New Job
          EXPECT_EQ(Enabled(1114), c.contactEditable);
          break;
        case AP_IDD_CUSTOMER_BILL:
        case AP_IDD_CUSTOMER_SHIP:
          EXPECT_EQ(Enabled(info.focusId), c.contactEditable);
          break;
        case AP_IDD_CUSTOMER_SALE:
          // The email sits on the sale details page but follows the contact rule, so it can be
          // edited while the fields beside it are locked.
          EXPECT_EQ(Enabled(1028), c.contactEditable);  // email
          EXPECT_EQ(Enabled(1002), c.saleDetailsEditable);
          EXPECT_EQ(Enabled(1175), c.saleDetailsEditable);
          EXPECT_FALSE(Enabled(1005));  // the balance is shown only
          EXPECT_FALSE(Shown(1179));
          break;
        case AP_IDD_CUSTOMER_JOB:
          EXPECT_EQ(Enabled(1005), c.jobEditable);
          EXPECT_EQ(Enabled(1191), c.jobEditable);
          break;
        default:
          break;
      }
    }
  }
}

// A locked control is not enough, because commands can arrive from the menu and fields can be set
// in code. The test goes past the controls and expects the editor itself to refuse.
TEST_F(CustomerEditorTest, AReadOnlyCustomerIsNeverWritten) {
  // The ship city is made different from the bill city, so that a copy of the address would show.
  m_db.SetNamed(kCustomers, m_smith, {{"ShipAddress_City", "Shelbyville"}});
  SetCustomerMask(kCreate);  // no change right, and Smith came from the desktop
  Open(m_smith);
  m_editor->ShowPage(2);
  Command(1174);  // Copy Bill Address
  EXPECT_EQ(GetWindowTextString(Control(1169)), "Shelbyville");
  // Changes the working record directly, past the locked edit, which leaves only Save to keep the
  // value out of the database.
  m_editor->FieldById(1934)->SetString(NX_String("999"));
  Command(1163);  // the ship page's Save, as the menu sends it
  EXPECT_EQ(Stored(m_smith, 1934), "555-0100");
  // The record is not marked as changed either; a real change stores 32 here.
  EXPECT_EQ(Stored(m_smith, 1904), "0");
  NX_Status status;
  // Having nothing it may write counts as success, so Save returns true without a box.
  EXPECT_TRUE(m_editor->Save(status));
  EXPECT_EQ(Stored(m_smith, 1934), "555-0100");

  // With the right, the bill address is copied into the ship edits (the company is not).
  SetCustomerMask(kCreate | kChange);
  Open(m_smith);
  m_editor->ShowPage(2);
  Command(1174);
  EXPECT_EQ(GetWindowTextString(Control(1169)), "Springfield");
  EXPECT_EQ(Stored(m_smith, 1930), "Shelbyville");  // nothing saved
}

TEST_F(CustomerEditorTest, TheBalanceIsShownOnlyWithItsRight) {
  // The two masks differ only in the balance bit, so any difference on the page comes from that
  // right.
  for (const int32_t mask : {kCreate | kChange, kCreate | kChange | kSeeBalance}) {
    SetCustomerMask(mask);
    Open(m_smith);
    m_editor->ShowPage(3);
    EXPECT_EQ(Shown(1005), (mask & kSeeBalance) != 0);
    EXPECT_EQ(Shown(AP_IDC_CUST_BALANCE_LABEL), (mask & kSeeBalance) != 0);
    if (mask & kSeeBalance) {
      // This is the customer's own balance, not the total of 40.00 that Smith also has.
      EXPECT_EQ(GetWindowTextString(Control(1005)), "12.50");
    }
  }
}

// Runs the same steps for each transaction type, with the type as the parameter.
class CustomerCreateTxnTest : public CustomerEditorTest,
                              public ::testing::WithParamInterface<AP_TxnType> {};

TEST_P(CustomerCreateTxnTest, CreatesATransactionForTheCustomer) {
  const AP_TxnType type = GetParam();
  // A type other than the first two is taken for a credit memo here and in the wording below, so a
  // new type in the list of values needs its own branches.
  const uint32_t command = type == AP_TxnType::Invoice    ? 1112
                           : type == AP_TxnType::Estimate ? 1111
                                                          : 1113;
  const std::string word = type == AP_TxnType::Invoice    ? "Invoice"
                           : type == AP_TxnType::Estimate ? "Estimate"
                                                          : "Credit Memo";
  std::string lower = word;
  // tolower is defined only for values of unsigned char and EOF, so a plain char, which may be
  // negative, is converted first.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::string caption = "Create New " + word;
  // Without the type's create right.
  m_config.SetInt(AP_TxnPermissionField(type), 0);
  Open(m_smith);
  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Msg", "You do not have permission to create a new " + word, IDOK);
    Command(command);
  }
  // No child frame under the page means that no transaction editor was opened.
  EXPECT_EQ(Page()->GetChildFrame(), nullptr);
  m_config.SetInt(AP_TxnPermissionField(type), kCreate);
  // No to the question; then a save that fails.
  Open(m_smith);
  {
    MessageBoxScript boxes;
    boxes.Expect(caption, "Do you want to create a new " + lower + " for this customer?", IDNO);
    Command(command);
    SetText(1114, "Smith:Oops");
    // Here the question comes before the save, the other way round from New Job, so the answer is
    // Yes and only then does the colon in the name stop the command.
    boxes.Expect(caption, IDYES);
    boxes.Expect("Invalid Character", IDOK);
    Command(command);
  }
  EXPECT_EQ(Page()->GetChildFrame(), nullptr);
  // Saved, and the editor opens for Smith with the party fixed.
  SetText(1114, "Smith");
  // Taken before the command, because the new editor is looked for as a child of this page.
  AP_CustomerPage* page = Page();
  {
    MessageBoxScript boxes;
    boxes.Expect(caption, IDYES);
    Command(command);
  }
  NX_Frame* child = page->GetChildFrame();
  ASSERT_NE(child, nullptr);
  // The class is checked before the cast, since static_cast would not notice a different kind of
  // frame.
  ASSERT_TRUE(child->IsA(AP_TxnEditor::ClassName()));
  auto* editor = static_cast<AP_TxnEditor*>(child);
  EXPECT_TRUE(editor->IsNew());
  // Each type keeps its customer in a field of its own, so the field id comes from the type's
  // editor table.
  EXPECT_EQ(editor->FieldById(AP_TxnEditorInfoFor(type)->partyField)->GetI32(), m_smith);
  NX_Status status;
  // Holds the editor while its pages close, so that it does not go away in the middle of the call.
  NX_Ptr<NX_FrameSet> hold(editor);
  editor->ClosePages(status);
}

INSTANTIATE_TEST_SUITE_P(Types, CustomerCreateTxnTest,
                         ::testing::Values(AP_TxnType::Invoice, AP_TxnType::Estimate,
                                           AP_TxnType::CreditMemo));

// The stored full name of a job contains the customer's name, so a rename has to reach every level
// below. The order matters: had the jobs been renewed first, a refused or failed save would leave
// them under a name the customer doesn't have.
TEST_F(CustomerEditorTest, RenamingRenewsTheJobsOnlyOnceTheCustomerIsStored) {
  const int32_t kitchen = m_db.AddJob(m_smith, "Kitchen");
  // A job below a job, to show that the rename goes further than the direct children.
  const int32_t sink = m_db.AddJob(kitchen, "Sink");
  // Refused as a duplicate: nothing changes.
  Open(m_smith);
  SetText(1114, "Acme");
  {
    MessageBoxScript boxes;
    boxes.Expect("Unique name required", IDOK);
    NX_Status status;
    EXPECT_FALSE(m_editor->Save(status));
  }
  EXPECT_EQ(Stored(kitchen, 1910), "Smith:Kitchen");
  EXPECT_EQ(Stored(sink, 1910), "Smith:Kitchen:Sink");
  // A write that fails: nothing changes either.
  Open(m_smith);
  SetText(1114, "Smythe");
  {
    // The faults last only for this block, so the stored names are read back afterwards from a
    // database that works normally.
    FaultyFiles faults("Tovalo.mrx");
    faults.FailWrite(1);
    NX_Status status;
    EXPECT_FALSE(m_editor->Save(status));
    // Unlike a refused check, a failed write shows in the status.
    EXPECT_TRUE(status.Failed());
  }
  // Drops the editor, which still holds the unsaved new name, before the stored values are
  // compared.
  CloseEditor();
  EXPECT_EQ(Stored(m_smith, 1910), "Smith");
  EXPECT_EQ(Stored(kitchen, 1910), "Smith:Kitchen");
  EXPECT_EQ(Stored(sink, 1910), "Smith:Kitchen:Sink");
  // Stored: the jobs follow.
  Open(m_smith);
  SetText(1114, "Smythe");
  NX_Status status;
  ASSERT_TRUE(m_editor->Save(status)) << status.Description().c_str();
  EXPECT_EQ(Stored(m_smith, 1910), "Smythe");
  // Only the customer's part at the front changes; "Smith:Kitchen:Sink" becomes
  // "Smythe:Kitchen:Sink".
  EXPECT_EQ(Stored(kitchen, 1910), "Smythe:Kitchen");
  EXPECT_EQ(Stored(sink, 1910), "Smythe:Kitchen:Sink");
}

}  // namespace
