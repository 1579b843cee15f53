// The vendor editor over a device database made with the builder, its boxes answered by a
// script: the save checks with the 1099 rules, the access state of every page by the
// permissions and the vendor's origin, the save guard, the page commands and Create PO.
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
#include "Pda/records/AP_VendorEditor.h"
#include "Pda/records/AP_VendorList.h"
#include "Pda/records/tests/RecordScreenTesting.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnEditorInfo.h"
#include "Pda/transactions/AP_TxnEditorTables.h"
#include "datamodel/UserPermissions.h"
#include "platform/win/plat_window.h"
#include "testing/MessageBoxScript.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceScreenTest;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::Origin;
using C = AP_VendorCommand;

// Drives the vendor editor from opening to saving over a real device database. Values get in by
// two roads: SetText types into a control of the page on show, while SetWorking writes the
// editor's working record and so reaches fields of pages that are not open. Commands go to the
// current page, message boxes are answered from a script laid out beforehand, and results are read
// from the stored row, the control record or the page. Tests that change the permission mask do so
// before they open the vendor.
constexpr int32_t kVendors = 6900;
constexpr int32_t kCreate = 0x0001;
constexpr int32_t kChange = 0x0002;

// Acme has a complete address, so an address fault comes from what a test itself blanks. ACE
// Hardware serves the duplicate name, and Smith, a customer, the name that a vendor may share.
// ShowMain comes last because the main screen is to open over records already stored.
class VendorEditorTest
    : public tovalo::testing::RecordEditorTest<AP_VendorFrameSet, AP_VendorPage> {
 protected:
  VendorEditorTest()
      : RecordEditorTest(&AP_AddVendorResources, UCFG_VENDOR_PERMISSION, kCreate | kChange) {
    m_acme = m_db.AddVendor("Acme Supply", {{"Address_Addr1", "1 Main St"},
                                            {"Address_City", "Springfield"},
                                            {"Address_State", "IL"},
                                            {"Address_Postal", "62701"},
                                            {"Notes", "Ships Fridays"}});
    m_ace = m_db.AddVendor("ACE Hardware");
    m_db.AddCustomer("Smith");
    ShowMain();
  }

  void SetVendorMask(int32_t mask) { SetMask(mask); }
  // Goes past the control, so it can change a field even where the page shows it disabled.
  void SetWorking(int32_t fieldId, const char* text) {
    m_editor->FieldById(fieldId)->SetString(NX_String(text));
  }
  // Hides the base function of the same name to fix the table. The call inside must stay
  // qualified, or the name would find this two-argument version.
  static std::string Stored(int32_t recId, int32_t fieldId) {
    return DeviceScreenTest::Stored(kVendors, recId, fieldId);
  }

  int32_t m_acme = 0;
  int32_t m_ace = 0;
};

TEST_F(VendorEditorTest, TheTablesAndScreensAreSound) {
  // An empty list means no faults; comparing whole lists makes a failure print the faults
  // themselves.
  EXPECT_EQ(NX_CheckFrameSetTables(Module(), "AP_VendorFrameSet", PdaSchema,
                                   AP_VendorFrameSet::GetPageTable(), AP_VendorBindingTable()),
            std::vector<std::string>{});
  int32_t rows = 0;
  // The closing row carries NX_TABLE_END and is not counted.
  for (const NX_BindingTableRow* row = AP_VendorBindingTable(); row->dialogId != NX_TABLE_END;
       ++row) {
    ++rows;
  }
  EXPECT_EQ(rows, 25);
  // Registers the vendor screens first, so that the loop can find them in AP_Screens.
  AP_RegisterVendorScreens();
  std::vector<NX_ScreenInfo> ours;
  for (const NX_ScreenInfo& screen : AP_Screens()) {
    // rfind from position 0 can match only at the start, which makes it a prefix test. The account
    // list lacks the prefix and is named in full.
    if (screen.name.rfind("AP_Vendor", 0) == 0 || screen.name == "AP_AccountListFrame") {
      ours.push_back(screen);
    }
  }
  EXPECT_EQ(ours.size(), 6u);
  EXPECT_EQ(NX_CheckScreens(Module(), ours), std::vector<std::string>{});
}

// Each case sets the name, the 1099 box, the address and the tax id and saves: the box it
// expects (none: saved).
TEST_F(VendorEditorTest, TheSaveChecks) {
  struct Case {
    const char* what;
    const char* name;
    bool box1099;
    const char* postal;
    const char* taxId;
    const char* state;
    const char* caption;  // "" when the save goes through
    const char* text;     // the box's text, when it matters
  };
  const char* kAddressText =
      "A complete vendor address must be provided, including state and zip code.";
  const char* kTaxIdText =
      "Tax Id Must be 9 numeric digits and a complete vendor address must be provided.";
  // Some rows pin the order and the limits of the checks. With no post code and a bad tax id, the
  // address box comes first. 12-345678 is nine characters long but has only eight digits, so the
  // length alone is not enough. The lower-case on passes as a province.
  const Case cases[] = {
      {"empty name", "   ", false, "62701", "", "IL", "Name required",
       "Vendor name is required.  Please enter a vendor name."},
      {"colon", "Acme:West", false, "62701", "", "IL", "Invalid Character",
       "Vendor name cannot contain a ':' character.  Please enter a valid vendor name."},
      {"1099 without post code, address first", "Acme Supply", true, "", "12-34", "IL",
       "Invalid Tax Id", kAddressText},
      {"1099 with 8 digits", "Acme Supply", true, "62701", "12345678", "IL", "Invalid Tax Id",
       kTaxIdText},
      {"1099 with 10 characters", "Acme Supply", true, "62701", "1234567890", "IL",
       "Invalid Tax Id", kTaxIdText},
      {"1099 with a dash", "Acme Supply", true, "62701", "12-345678", "IL", "Invalid Tax Id",
       kTaxIdText},
      {"1099 with 9 digits", "Acme Supply", true, "62701", "123456789", "IL", "", ""},
      {"box clear, tax id not looked at", "Acme Supply", false, "", "12-3", "IL", "", ""},
      {"Canadian province in lower case", "Acme Supply", false, "62701", "", "on", "", ""},
      {"not a US or Canadian state", "Acme Supply", false, "62701", "", "NSW", "Invalid State",
       "An invalid state has been entered.\n\nPlease enter a valid US or Canada state."},
      {"a duplicate vendor", "ace hardware", false, "62701", "", "IL", "Unique name required",
       ""},
      {"named like a customer", "Smith", false, "62701", "", "IL", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Open closes the editor of the case before, so a refused edit does not carry over.
    Open(m_acme);
    SetText(1002, c.name);
    // The other values belong to pages that are not open and go straight into the working record,
    // which spares turning pages.
    m_editor->FieldById(6940)->SetBool(c.box1099);
    SetWorking(6921, c.postal);
    SetWorking(6939, c.taxId);
    SetWorking(6920, c.state);
    MessageBoxScript boxes;
    // The duplicate case leaves its text empty, so only the caption is given to the script.
    if (*c.caption && *c.text) {
      boxes.Expect(c.caption, c.text, IDOK);
    } else if (*c.caption) {
      boxes.Expect(c.caption, IDOK);
    }
    NX_Status status;
    const bool saved = m_editor->Save(status);
    // A refused save is an answer and not an error: the status stays good and Save returns false.
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_EQ(saved, !*c.caption);
    if (!saved) {
      EXPECT_EQ(Stored(m_acme, 6909), "Acme Supply");
      continue;
    }
    EXPECT_EQ(Stored(m_acme, 6909), c.name);
    EXPECT_EQ(Stored(m_acme, 6939), c.taxId);  // as entered
    EXPECT_EQ(Stored(m_acme, 6910), "1");
    EXPECT_EQ(m_control.GetInt(CTRL_VENDOR_REC_ID), m_acme);
    // Puts the name and the 1099 flag back to where the cases start, since a refused case expects
    // Acme Supply to be still stored. Post code, tax id and state need no reset because each case
    // sets its own.
    m_db.SetNamed(kVendors, m_acme, {{"Name", "Acme Supply"}, {"IsVendorEligibleForT4A", "0"}});
    // Cleared so that the next successful save has to write the id again.
    m_control.SetInt(CTRL_VENDOR_REC_ID, 0);
  }
}

TEST_F(VendorEditorTest, ANewVendorIsStoredActiveWithItsId) {
  Open(0);
  ASSERT_TRUE(m_editor->IsNew());
  // The id is given out when the editor opens on 0, so it can be read before the save and used to
  // find the row afterwards.
  const int32_t recId = m_editor->FieldById(6901)->GetI32();
  SetText(1002, "Zenith Parts");
  NX_Status status;
  ASSERT_TRUE(m_editor->Save(status)) << status.Description().c_str();
  EXPECT_EQ(Stored(recId, 6909), "Zenith Parts");
  EXPECT_EQ(Stored(recId, 6910), "1");
  // A vendor made in this editor carries 16 in field 6904, whereas Acme, added by the builder, has
  // 0 there.
  EXPECT_EQ(Stored(recId, 6904), "16");
  EXPECT_EQ(m_control.GetInt(CTRL_VENDOR_REC_ID), recId);
}

// The access state of each page by the mask and whether the vendor was made on the handheld.
TEST_F(VendorEditorTest, TheAccessStateOfEveryPage) {
  const int32_t device = m_db.AddVendor("Fresh", {}, Origin::kDevice);
  struct Case {
    int32_t mask;
    bool onDevice;
    bool showNew;
    bool showSave;
    bool editable;        // contact, address, name on check, account, email
    bool deviceEditable;  // type, terms, credit limit, tax id, 1099 box
  };
  // Editing takes the change right, or the create right on a vendor made on the handheld, and Save
  // is shown under the same condition. The last column needs a handheld vendor as well. So with
  // kCreate alone Acme is read-only, while Fresh can be edited in full. New follows the create
  // right and ignores the origin.
  const Case cases[] = {
      {0, false, false, false, false, false},
      {0, true, false, false, false, false},
      {kChange, false, false, true, true, false},
      {kChange, true, false, true, true, true},
      {kCreate, false, true, false, false, false},
      {kCreate, true, true, true, true, true},
      {kCreate | kChange, false, true, true, true, false},
      {kCreate | kChange, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mask " + std::to_string(c.mask) + (c.onDevice ? " device" : " desktop"));
    SetVendorMask(c.mask);
    Open(c.onDevice ? device : m_acme);
    for (int32_t index = 0; index < kVendorPageCount; ++index) {
      const AP_VendorPageInfo& info = AP_VendorPages()[index];
      // Notes is a subpage: it is opened with ShowSubPage and left with PrevPage, so the page it
      // covered is back before the loop goes on.
      if (info.dialogId == AP_IDD_VENDOR_NOTES) {
        m_editor->ShowSubPage(AP_IDD_VENDOR_NOTES);
      } else {
        m_editor->ShowPage(index);
      }
      m_driver.PumpUntilIdle();
      SCOPED_TRACE(info.dialogId);
      // Stops the test if the page did not turn, as the control ids below belong to this dialog.
      ASSERT_EQ(Page()->GetDialogId(), info.dialogId);
      // Create PO is on view whatever the vendor mask; its own right is tested when the command
      // runs.
      EXPECT_TRUE(Shown(info.Id(C::CreatePO)));
      if (info.dialogId == AP_IDD_VENDOR_NOTES) {
        // The notes text stays disabled even with both rights.
        EXPECT_FALSE(Enabled(1398));
        EXPECT_FALSE(Shown(1396));
        EXPECT_FALSE(Shown(1395));
        EXPECT_FALSE(Shown(AP_IDC_VEND_HOME_795));
        m_editor->PrevPage();
        continue;
      }
      EXPECT_EQ(Shown(info.Id(C::New)), c.showNew);
      EXPECT_EQ(Shown(info.Id(C::Save)), c.showSave);
      // Undo stays visible even when nothing may be edited.
      EXPECT_TRUE(Shown(info.Id(C::Undo)));
      switch (info.dialogId) {
        case AP_IDD_VENDOR_CONTACT:
          EXPECT_EQ(Enabled(1002), c.editable);
          EXPECT_EQ(Enabled(1355), c.editable);
          break;
        case AP_IDD_VENDOR_ADDRESS:
          EXPECT_EQ(Enabled(1367), c.editable);
          EXPECT_EQ(GetWindowTextString(Control(AP_IDC_VEND_STATE_LABEL)), "Prov:");
          // The company line takes the focus for a user who may only change vendors.
          if (c.editable) {
            EXPECT_EQ(GetFocus(), Control(c.mask == kChange ? 1362 : 1363));
          }
          break;
        case AP_IDD_VENDOR_ACCOUNT:
          for (const int32_t id : {1381, 1382, 1391}) EXPECT_EQ(Enabled(id), c.editable) << id;
          for (const int32_t id : {1399, 1400, 1006, 1383, 1016}) {
            EXPECT_EQ(Enabled(id), c.deviceEditable) << id;
          }
          // The focus is checked only where 1006 is enabled; for the other cases no focus is laid
          // down.
          if (c.deviceEditable) {
            EXPECT_EQ(GetFocus(), Control(1006));
          }
          EXPECT_TRUE(Shown(1016));
          EXPECT_TRUE(Shown(AP_IDC_VEND_TAX_ID_LABEL));
          EXPECT_FALSE(Shown(AP_IDC_VEND_ABN));
          EXPECT_FALSE(Shown(AP_IDC_VEND_ABN_LABEL));
          break;
        default:
          break;
      }
    }
  }
}

TEST_F(VendorEditorTest, AReadOnlyVendorIsNeverWrittenAndTheMenuSaveSavesLikeTheButton) {
  SetVendorMask(kCreate);  // no change right, and Acme came from the desktop
  Open(m_acme);
  m_editor->ShowPage(1);
  // Writing the working record gets past the disabled control, so it is the save itself that has
  // to hold the change back.
  SetWorking(6919, "Shelbyville");
  Command(1372);  // the address page's Save, as the menu sends it
  EXPECT_EQ(Stored(m_acme, 6919), "Springfield");
  EXPECT_EQ(Stored(m_acme, 6904), "0");
  // With the right the same command stores the typed city.
  SetVendorMask(kCreate | kChange);
  Open(m_acme);
  m_editor->ShowPage(1);
  // Here the city goes into the control, so the command has to pick it up from there before it
  // saves.
  SetText(1366, "Shelbyville");
  Command(1372);
  EXPECT_EQ(Stored(m_acme, 6919), "Shelbyville");
}

// The page commands: id -> what the editor shows afterwards.
TEST_F(VendorEditorTest, ThePageCommands) {
  struct Case {
    int32_t page;
    uint32_t id;
    const char* what;
  };
  // Pages 0, 1 and 2 are dialogs 790, 793 and 794, and 795 is the notes. A command has a different
  // id on each page: New is 1351, 1373 or 1386. From page 1, 1375 leads on to 794 and 1374 back to
  // 790, while Undo, 1371, stays on 793.
  const Case cases[] = {
      {0, 1349, "page 793"}, {1, 1375, "page 794"}, {1, 1374, "page 790"},
      {2, 1385, "page 793"}, {0, 1346, "page 795"}, {1, 1361, "page 795"},
      {2, 1378, "page 795"}, {0, 1354, "closed"},   {1, 1370, "closed"},
      {2, 1389, "closed"},   {0, 1347, "closed"},   {1, 1376, "closed"},
      {2, 1380, "closed"},   {0, 1351, "new"},      {1, 1373, "new"},
      {2, 1386, "new"},      {0, 1353, "page 790"}, {1, 1371, "page 793"},
      {2, 1388, "page 794"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id));
    // Each case needs a fresh editor, since the close commands leave no page open.
    Open(m_acme);
    m_editor->ShowPage(c.page);
    m_driver.PumpUntilIdle();
    const bool undo = c.id == 1353 || c.id == 1371 || c.id == 1388;
    MessageBoxScript boxes;
    // Undo of an unchanged vendor says so.
    if (undo) boxes.Expect("No Changes", "No changes have been made since the last save.", IDOK);
    Command(c.id);
    const std::string what = c.what;
    if (what == "closed") {
      EXPECT_EQ(m_editor->CurrentPage(), nullptr);
    } else if (what == "new") {
      EXPECT_TRUE(m_editor->IsNew());
      EXPECT_EQ(Page()->GetDialogId(), AP_IDD_VENDOR_CONTACT);
    } else {
      // Page() gives null once the pages are closed, so the test stops before it is used.
      ASSERT_NE(m_editor->CurrentPage(), nullptr);
      EXPECT_EQ("page " + std::to_string(Page()->GetDialogId()), what);
    }
  }
  // The notes page's Close goes back to the page that opened it.
  Open(m_acme);
  m_editor->ShowPage(2);
  // Opened from the account page, so Close must lead back there and not to the first page.
  Command(1378);
  EXPECT_EQ(GetWindowTextString(Control(1398)), "Ships Fridays");
  Command(1394);
  EXPECT_EQ(Page()->GetDialogId(), AP_IDD_VENDOR_ACCOUNT);
  // New without the create right is refused on the pages.
  SetVendorMask(kChange);
  Open(m_acme);
  MessageBoxScript boxes;
  boxes.Expect("Tovalo Msg", "You do not have permission to create a new Vendor", IDOK);
  // The New button is hidden without the right, but a command can still reach the page, which
  // therefore has to refuse it.
  Command(1351);
  EXPECT_FALSE(m_editor->IsNew());
}

TEST_F(VendorEditorTest, CreatePOOpensThePurchaseOrderForTheVendor) {
  // Without the create right.
  m_config.SetInt(UCFG_PO_PERMISSION, 0);
  Open(m_acme);
  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Msg", "You do not have permission to create a new Purchase Order", IDOK);
    Command(1348);
  }
  EXPECT_EQ(Page()->GetChildFrame(), nullptr);
  m_config.SetInt(UCFG_PO_PERMISSION, kCreate);
  // No to the question; then a save that fails.
  Open(m_acme);
  {
    MessageBoxScript boxes;
    boxes.Expect("Create New PO", "Do you want to create a new PO for this Vendor?", IDNO);
    Command(1348);
    // The colon makes the save fail. Yes to the question saves the vendor first, and a refused
    // save must keep the order from opening.
    SetText(1002, "Acme:Oops");
    boxes.Expect("Create New PO", IDYES);
    boxes.Expect("Invalid Character", IDOK);
    Command(1348);
  }
  EXPECT_EQ(Page()->GetChildFrame(), nullptr);
  // Saved (from the address page), and the purchase order opens for Acme with its address.
  SetText(1002, "Acme Supply");
  m_editor->ShowPage(1);
  // Kept because the order opens as a child of the page that got the command.
  AP_VendorPage* page = Page();
  {
    MessageBoxScript boxes;
    boxes.Expect("Create New PO", IDYES);
    Command(1377);
  }
  NX_Frame* child = page->GetChildFrame();
  ASSERT_NE(child, nullptr);
  // The class is tested before the static_cast, which checks nothing itself.
  ASSERT_TRUE(child->IsA(AP_TxnEditor::ClassName()));
  auto* editor = static_cast<AP_TxnEditor*>(child);
  EXPECT_TRUE(editor->IsNew());
  // The field for the party is looked up by transaction type; here it must hold the vendor's id.
  EXPECT_EQ(editor->FieldById(AP_TxnEditorInfoFor(AP_TxnType::PurchaseOrder)->partyField)->GetI32(),
            m_acme);
  EXPECT_EQ(editor->FieldById(8519)->Text(), NX_String("1 Main St"));
  EXPECT_EQ(editor->FieldById(8522)->Text(), NX_String("Springfield"));
  EXPECT_EQ(editor->FieldById(8524)->Text(), NX_String("62701"));
  NX_Status status;
  // Holds the order while its pages close. It is done here because CloseEditor, run at teardown,
  // deals with the vendor editor alone.
  NX_Ptr<NX_FrameSet> hold(editor);
  editor->ClosePages(status);
}

}  // namespace
