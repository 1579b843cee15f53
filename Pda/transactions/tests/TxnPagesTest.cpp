// The header, details, completion and ship-to pages of the four transaction editors, driven
// through their controls over device databases made with the builder: the edit state as a table
// over the transaction's origin, printed state, permission mask and fixed party; the party
// pickers; the estimate's customer display; the customer message display; the ship-to
// commands; every command of every page (the lines page too) from its picture or button and
// from its menu.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_PartyPicker.h"
#include "Pda/transactions/AP_TxnLinesPage.h"
#include "Pda/transactions/AP_TxnPages.h"
#include "Pda/transactions/tests/TxnEditorTesting.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_driver_script.h"
#include "testing/FaultyFiles.h"

namespace {

using namespace tovalo::testing;

// The customers and vendors lists stand in here: opening one notes what it was asked, and the
// test chooses a row (or, with autoChoose set, the row is chosen as the list opens).
struct PickerStandIn {
  int opened = 0;
  AP_PartyKind kind = AP_PartyKind::Customer;
  int32_t preselected = 0;
  AP_PartyPicked picked;
  int32_t autoChoose = 0;

  void Choose(int32_t recId) {
    const int32_t table = kind == AP_PartyKind::Vendor ? 6900 : 1900;
    NX_Recordset set(new NX_Filter(PdaSchema.FindTableById(table), table + 1));
    NX_Status status;
    ASSERT_TRUE(set.OpenDefault(status) && set.FindRecId(status, recId));
    ASSERT_TRUE(picked);
    AP_PartyPicked callback = std::move(picked);
    picked = nullptr;
    callback(status, set);
  }
};
PickerStandIn g_picker;

bool OpenStandIn(AP_PartyKind kind, NX_Frame*, int32_t preselected, AP_PartyPicked picked) {
  ++g_picker.opened;
  g_picker.kind = kind;
  g_picker.preselected = preselected;
  g_picker.picked = std::move(picked);
  if (g_picker.autoChoose != 0) g_picker.Choose(g_picker.autoChoose);
  return true;
}

// What each page keeps and focuses (by dialog): the "Open Until" date of the details pages
// (enabled when read-only on the credit memo and purchase order only), and the field that takes
// the focus on an editable page.
struct PageFacts {
  uint16_t dialogId;
  uint16_t openUntil;
  bool openUntilKept;
  uint16_t focus;
};
constexpr PageFacts kPageFacts[] = {
    {823, 0, false, 0},      {825, 1741, true, 1734}, {826, 0, false, 1755},
    {811, 0, false, 1443},   {815, 1573, false, 0},   {806, 0, false, 0},
    {807, 0, false, 1467},   {808, 1490, false, 1484}, {809, 0, false, 1003},
    {817, 0, false, 0},      {819, 0, false, 1634},   {820, 1657, true, 1655},
    {821, 0, false, 1668},
};
const PageFacts& FactsOf(uint16_t dialogId) {
  for (const PageFacts& facts : kPageFacts) {
    if (facts.dialogId == dialogId) return facts;
  }
  static const PageFacts none{};
  return none;
}

class TxnPagesTest : public TxnEditorTest {
 protected:
  TxnPagesTest() {
    g_picker = PickerStandIn();
    AP_SetOpenPartyPicker(&OpenStandIn);
  }
  ~TxnPagesTest() override { AP_SetOpenPartyPicker(nullptr); }

  plat::HWND Ctrl(uint16_t id) { return m_editor->CurrentPage()->GetControl(id); }
  bool Visible(uint16_t id) { return Ctrl(id) && plat::IsWindowVisible(Ctrl(id)); }
  bool Enabled(uint16_t id) { return Ctrl(id) && plat::IsWindowEnabled(Ctrl(id)); }
  std::string Text(uint16_t id) { return plat::GetWindowTextString(Ctrl(id)); }
  uint16_t Dialog() { return m_editor->CurrentPage()->GetDialogId(); }
  const AP_TxnPageCommands& Commands() { return *AP_TxnPageCommandsOf(Dialog()); }
  // The page indexes of the form pages of the type.
  std::vector<int32_t> FormPages() {
    std::vector<int32_t> pages;
    for (int32_t i = 0; m_info.pages[i] != 0 && i < 5; ++i) {
      if (AP_IsTxnFormPage(static_cast<uint16_t>(m_info.pages[i]))) pages.push_back(i);
    }
    return pages;
  }
  // The form pages and the lines page: every page that carries the editor's commands.
  std::vector<int32_t> CommandPages() {
    std::vector<int32_t> pages;
    for (int32_t i = 0; m_info.pages[i] != 0 && i < 5; ++i) {
      const auto dialog = static_cast<uint16_t>(m_info.pages[i]);
      if (AP_IsTxnFormPage(dialog) || AP_IsTxnLinesPage(dialog)) pages.push_back(i);
    }
    return pages;
  }
  std::vector<uint16_t> BoundControls() {
    std::vector<uint16_t> ids;
    for (const NX_BindingTableRow* row = AP_TxnBindingTable(GetParam());
         row->dialogId != NX_TABLE_END; ++row) {
      if (row->dialogId == Dialog()) ids.push_back(row->ctrlId);
    }
    return ids;
  }
  uint16_t PartyCombo() {
    return GetParam() == AP_TxnType::Estimate ? 1525 : AP_TxnPartyLookup(GetParam()).ctrlId;
  }
  void TapParty() {
    m_driver.Tap(PartyCombo());
    m_driver.PumpUntilIdle();
  }
};

// --- The edit state --------------------------------------------------------------------------

struct EditCase {
  const char* name;
  Origin origin;
  bool printed;
  int32_t mask;
  bool fixed;  // a new transaction for a given party
  // Editable per type: credit memo, estimate, invoice, purchase order.
  bool editable[4];
};

TEST_P(TxnPagesTest, EachPageTakesItsEditStateFromTheTransactionTheMaskAndTheFixedParty) {
  const EditCase cases[] = {
      {"from QuickBooks, create", Origin::kDesktop, false, kCreate, false, {0, 0, 0, 0}},
      {"from QuickBooks, no rights", Origin::kDesktop, false, 0, false, {0, 0, 0, 0}},
      {"device, create", Origin::kDevice, false, kCreate, false, {1, 1, 1, 1}},
      {"device, no rights", Origin::kDevice, false, 0, false, {1, 1, 1, 1}},
      {"printed", Origin::kDevice, true, kCreate, false, {0, 0, 0, 0}},
      {"printed, edit after printing", Origin::kDevice, true, kCreate | kEditPrinted, false,
       {0, 0, 1, 0}},
      {"new for a fixed party", Origin::kDevice, false, kCreate, true, {1, 1, 1, 1}},
  };
  const int typeIndex = GetParam() == AP_TxnType::CreditMemo ? 0
                        : GetParam() == AP_TxnType::Estimate ? 1
                        : GetParam() == AP_TxnType::Invoice  ? 2
                                                             : 3;
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetMask(c.mask);
    if (c.fixed) {
      Open(m_party, 0);
    } else {
      Open(-1, AddTxn(c.origin, c.printed));
    }
    ASSERT_TRUE(EditorOpen());
    const bool editable = c.editable[typeIndex];
    const bool mayCreate = (c.mask & kCreate) != 0;
    for (const int32_t index : FormPages()) {
      m_editor->ShowPage(index);
      m_driver.PumpUntilIdle();
      SCOPED_TRACE("page " + std::to_string(Dialog()));
      const AP_TxnPageCommands& commands = Commands();
      EXPECT_EQ(Visible(commands.Id(AP_TxnCommand::Save)), editable && (mayCreate || c.fixed));
      EXPECT_EQ(Visible(commands.Id(AP_TxnCommand::New)), mayCreate && !(editable && c.fixed));
      const PageFacts& facts = FactsOf(Dialog());
      for (const uint16_t id : BoundControls()) {
        const bool kept = id == facts.openUntil && facts.openUntilKept;
        const bool party = id == PartyCombo();
        EXPECT_EQ(Enabled(id), party ? editable && !c.fixed : editable || kept) << id;
      }
      if (Dialog() == m_info.pages[0]) {
        EXPECT_EQ(Enabled(PartyCombo()), editable && !c.fixed);
        for (const uint16_t tax : {1697, 1528, 1431, 1804, 1809, 1812}) {
          if (Ctrl(tax)) {
            EXPECT_FALSE(Visible(tax)) << tax;
          }
        }
      }
      for (const uint16_t button : {1027, 1030, 1090}) {
        if (Ctrl(button)) {
          EXPECT_EQ(Visible(button), editable) << button;
        }
      }
      if (editable && facts.focus != 0) {
        EXPECT_EQ(plat::GetFocus(), Ctrl(facts.focus));
      }
      // Estimate -> Invoice: the header's by the estimate's create right, the details page's
      // by the invoice's (which the fixture gives).
      if (const uint16_t toInvoice = commands.Id(AP_TxnCommand::ToInvoice)) {
        EXPECT_EQ(Visible(toInvoice), Dialog() == 811 ? mayCreate : true);
      }
    }
    EXPECT_FALSE(m_editor->IsModified());  // looking at the pages changes nothing
    NX_Status status;
    m_editor->ClosePages(status);
  }
}

// New on the header of a transaction from QuickBooks starts an editable one with New and Save.
TEST_P(TxnPagesTest, NewOnAReadOnlyHeaderGivesAnEditableHeader) {
  Open(-1, AddTxn(Origin::kDesktop, false));
  m_editor->ShowPage(0);
  m_driver.PumpUntilIdle();
  const AP_TxnPageCommands& commands = Commands();
  ASSERT_FALSE(Enabled(PartyCombo()));
  ASSERT_FALSE(Visible(commands.Id(AP_TxnCommand::Save)));
  m_driver.Tap(commands.Id(AP_TxnCommand::New));
  EXPECT_TRUE(m_editor->IsNew());
  EXPECT_TRUE(Visible(commands.Id(AP_TxnCommand::New)));
  EXPECT_TRUE(Visible(commands.Id(AP_TxnCommand::Save)));
  for (const uint16_t id : BoundControls()) {
    if (!Visible(id)) continue;  // the tax combo
    EXPECT_TRUE(Enabled(id)) << id;
  }
  EXPECT_TRUE(Enabled(PartyCombo()));
}

// --- The party pickers -----------------------------------------------------------------------

TEST_P(TxnPagesTest, APickedPartyFillsTheDefaultsAndShowsInTheCombo) {
  const bool vendor = GetParam() == AP_TxnType::PurchaseOrder;
  const int32_t rep = m_db.AddNamed(6100, Origin::kDesktop, {{"Initial", "JD"}, {"IsActive", "1"}});
  const int32_t terms = m_db.AddNamed(1500, Origin::kDesktop, {{"Name", "Net 30"}, {"IsActive", "1"}});
  const int32_t taxCode = m_db.AddTaxCode("Tax");
  const int32_t other =
      vendor ? m_db.AddVendor("Birch", {{"Address_Addr1", "9 Birch Rd"}})
             : m_db.AddCustomer("Other", {{"BillAddress_Addr1", "9 Other St"},
                                          {"SalesRepRef_RecId", std::to_string(rep)},
                                          {"TermsRef_RecId", std::to_string(terms)},
                                          {"SalesTaxCodeRef_RecId", std::to_string(taxCode)}});
  const int32_t recId = AddTxn(Origin::kDevice, false);
  Open(-1, recId);
  m_editor->ShowPage(0);
  m_driver.PumpUntilIdle();
  ASSERT_FALSE(m_editor->IsModified());
  TapParty();
  ASSERT_EQ(g_picker.opened, 1);
  EXPECT_EQ(g_picker.kind, vendor ? AP_PartyKind::Vendor : AP_PartyKind::Customer);
  EXPECT_EQ(g_picker.preselected, m_party);
  g_picker.Choose(other);
  m_driver.PumpUntilIdle();
  EXPECT_TRUE(m_editor->IsModified());
  const auto working = [&](const char* name) {
    return std::string(Working(FieldIdOf(m_info.headerTable, name))->Text().c_str());
  };
  if (vendor) {
    EXPECT_EQ(working("Address_Addr1"), "9 Birch Rd");
    EXPECT_EQ(Text(PartyCombo()), "Birch");
  } else {
    EXPECT_EQ(working("BillAddress_Addr1"), "9 Other St");
    EXPECT_EQ(working("SalesRepRef_RecId"), std::to_string(rep));
    EXPECT_EQ(working("TermsRef_RecId"), std::to_string(terms));
    EXPECT_EQ(working("CustomerSalesTaxCodeRef_RecId"), std::to_string(taxCode));
    EXPECT_EQ(Text(PartyCombo()), "Other");
  }
  EXPECT_EQ(Working(m_info.partyField)->GetI32(), other);
  ASSERT_TRUE(Save());
  EXPECT_EQ(Header(recId, vendor ? "VendorRef_RecId" : "CustomerRef_RecId"),
            std::to_string(other));
  NX_Status status;
  m_editor->ClosePages(status);

  // A new transaction without a party: the customers list starts at the one opened last (-1),
  // the vendors list at its first row (0 as it stands).
  g_picker.opened = 0;
  Open(-1, 0);
  EXPECT_EQ(g_picker.opened, 0);  // showing the header opens nothing
  TapParty();
  EXPECT_EQ(g_picker.opened, 1);
  EXPECT_EQ(g_picker.preselected, vendor ? 0 : -1);
}

// --- The estimate's customer display ----------------------------------------------------------

TEST_P(TxnPagesTest, TheEstimateShowsItsCustomerAndJobFromTheFullName) {
  if (GetParam() != AP_TxnType::Estimate) GTEST_SKIP() << "estimates only";
  const int32_t acme = m_db.AddCustomer("Acme Ltd", {{"Sublevel", "1"}});
  const int32_t job = m_db.AddJob(acme, "Phase 2");
  // New for the job: the last part of its full name, the Job Name left alone.
  Open(job, 0);
  EXPECT_EQ(Text(1525), "Phase 2");
  EXPECT_EQ(Text(1443), "");
  NX_Status status;
  m_editor->ClosePages(status);
  // Saved for the job: the customer's part, the job's in the Job Name; viewing changes nothing.
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, kTwoLines, job);
  Open(-1, recId);
  m_editor->ShowPage(0);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(Text(1525), "Acme Ltd");
  EXPECT_EQ(Text(1443), "Phase 2");
  EXPECT_FALSE(m_editor->IsModified());
  MessageBoxScript boxes;  // no save question
  m_driver.Tap(Commands().Id(AP_TxnCommand::Close));
  EXPECT_FALSE(EditorOpen());
}

// --- The customer message ---------------------------------------------------------------------

TEST_P(TxnPagesTest, TheMessageDisplayFollowsTheMessageCombo) {
  if (GetParam() == AP_TxnType::PurchaseOrder) GTEST_SKIP() << "no customer message";
  const int32_t thanks = m_db.AddNamed(2100, Origin::kDesktop, {{"Name", "Thanks"}, {"IsActive", "1"}});
  m_db.AddNamed(2100, Origin::kDesktop, {{"Name", "Call us"}, {"IsActive", "1"}});
  struct Where {
    uint16_t page, combo, display;
  };
  const Where where = GetParam() == AP_TxnType::CreditMemo ? Where{826, 1752, 1753}
                      : GetParam() == AP_TxnType::Estimate ? Where{815, 1570, 1002}
                                                           : Where{809, 1466, 1002};
  auto showPage = [&] {
    for (int32_t i = 0; i < 5; ++i) {
      if (m_info.pages[i] == where.page) m_editor->ShowPage(i);
    }
    m_driver.PumpUntilIdle();
  };
  Open(-1, AddTxn(Origin::kDevice, false, {{"CustomerMsg_RecId", std::to_string(thanks)}}));
  showPage();
  EXPECT_EQ(Text(where.display), "Thanks");
  m_driver.Choose(where.combo, "Call us");
  EXPECT_EQ(Text(where.display), "Call us");
  m_editor->ShowPage(1);
  showPage();
  EXPECT_EQ(Text(where.display), "Call us");
  NX_Status status;
  m_editor->ClosePages(status);
  Open(-1, AddTxn(Origin::kDevice, false));
  showPage();
  EXPECT_EQ(Text(where.display), "");
}

// --- Ship-to ----------------------------------------------------------------------------------

TEST_P(TxnPagesTest, TheShipToCommandsFillTheAddressEdits) {
  if (GetParam() != AP_TxnType::Invoice && GetParam() != AP_TxnType::PurchaseOrder) {
    GTEST_SKIP() << "invoices and purchase orders";
  }
  const bool invoice = GetParam() == AP_TxnType::Invoice;
  const uint16_t first = invoice ? 1467 : 1634;
  const uint16_t stateLabel = invoice ? 1811 : 1814;
  const int32_t recId = AddTxn(Origin::kDevice, false,
                               {{"ShipAddress_Addr1", "1 Old Rd"}, {"ShipAddress_City", "Old"}});
  Open(-1, recId);
  m_editor->ShowPage(2);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(Text(stateLabel), "Prov:");
  EXPECT_EQ(Text(first), "1 Old Rd");
  if (!invoice) {
    // Default Addr. over an empty company table leaves the edits.
    m_driver.Tap(1030);
    EXPECT_EQ(Text(first), "1 Old Rd");
    m_db.AddCompanyData({{"Address_Addr1", "1 Company Rd"}, {"Address_Country", "CA"}});
    m_driver.Tap(1030);
    EXPECT_EQ(Text(first), "1 Company Rd");
    EXPECT_EQ(Text(first + 6), "CA");
    // Ship To: a customer without a ship address gives the bill address.
    const int32_t billOnly = m_db.AddCustomer(
        "Bill Only", {{"BillAddress_Addr1", "5 Bill St"}, {"BillAddress_City", "Billings"}});
    m_driver.Tap(1090);
    ASSERT_EQ(g_picker.opened, 1);
    EXPECT_EQ(g_picker.preselected, 0);
    g_picker.Choose(billOnly);
    EXPECT_EQ(Text(first), "5 Bill St");
    EXPECT_EQ(Text(first + 3), "Billings");
    EXPECT_EQ(Text(first + 6), "");
  }
  m_driver.Tap(1027);
  for (uint16_t id = first; id < first + 7; ++id) EXPECT_EQ(Text(id), "") << id;
  ASSERT_TRUE(Save());
  EXPECT_EQ(Header(recId, "ShipAddress_Addr1"), "");
  EXPECT_EQ(Header(recId, "ShipAddress_City"), "");
}

// --- Commands ---------------------------------------------------------------------------------

// Every command of every form page, from its picture or button and from its menu item: what it
// did to the editor, or nothing for the pictures drawn without a response.
TEST_P(TxnPagesTest, EveryCommandReachesItsOperationFromItsControlOrItsMenu) {
  SetMask(kCreate);
  const int32_t recId = AddTxn(Origin::kDevice, false);
  for (const int32_t index : CommandPages()) {
    for (int command = 0; command < kTxnCommandCount; ++command) {
      for (const bool menu : {false, true}) {
        Open(-1, recId);
        m_editor->ShowPage(index);
        m_driver.PumpUntilIdle();
        const AP_TxnPageCommands& commands = Commands();
        const auto which = static_cast<AP_TxnCommand>(command);
        const uint16_t id = commands.ids[command];
        const uint16_t bit = static_cast<uint16_t>(1U << command);
        // The menus carry Print, Copy, Delete, Save, Undo, New, Signature..., Close and
        // Estimate -> Invoice; the arrows and home are pictures only.
        const bool inMenu = which != AP_TxnCommand::PrevPage &&
                            which != AP_TxnCommand::NextPage && which != AP_TxnCommand::Home;
        if (id == 0 || (menu && !inMenu) ||
            (!menu && (which == AP_TxnCommand::Signature || (commands.hidden & bit) != 0 ||
                       !Visible(id)))) {
          NX_Status status;
          m_editor->ClosePages(status);
          continue;
        }
        SCOPED_TRACE("page " + std::to_string(Dialog()) + " command " + std::to_string(id) +
                     (menu ? " menu" : " tap"));
        const bool acts = menu || (commands.tapless & bit) == 0;
        const int32_t pageBefore = m_editor->GetCurrentPageIndex();
        MessageBoxScript boxes;
        std::function<void()> check = [] {};
        if (acts) {
          switch (which) {
            case AP_TxnCommand::New:
              check = [&] { EXPECT_TRUE(m_editor->IsNew()); };
              break;
            case AP_TxnCommand::Save:
            case AP_TxnCommand::Print:
              Type(m_info.refNumberField, "CMD-1");
              check = [&] { EXPECT_EQ(Header(recId, "RefNumber"), "CMD-1"); };
              if (which == AP_TxnCommand::Print) {
                check = [&] {
                  EXPECT_EQ(Header(recId, "RefNumber"), "CMD-1");
                  EXPECT_NE(m_editor->CurrentPage()->GetChildFrame(), nullptr);
                };
              }
              break;
            case AP_TxnCommand::Undo:
              boxes.Expect("No Changes", IDOK);
              break;
            case AP_TxnCommand::Close:
            case AP_TxnCommand::Home:
              check = [&] { EXPECT_FALSE(EditorOpen()); };
              break;
            case AP_TxnCommand::PrevPage:
              check = [&] { EXPECT_EQ(m_editor->GetCurrentPageIndex(), pageBefore - 1); };
              break;
            case AP_TxnCommand::NextPage:
              check = [&] { EXPECT_EQ(m_editor->GetCurrentPageIndex(), pageBefore + 1); };
              break;
            case AP_TxnCommand::Copy:
              boxes.Expect("Copy " + std::string(m_info.name), IDNO);
              break;
            case AP_TxnCommand::Delete:
              boxes.Expect("Delete " + std::string(m_info.name), IDNO);
              break;
            case AP_TxnCommand::Signature:
              check = [&] { EXPECT_NE(m_editor->CurrentPage()->GetChildFrame(), nullptr); };
              break;
            case AP_TxnCommand::ToInvoice:
              boxes.Expect("Copy Est. to Inv.", IDNO);
              break;
          }
        } else {
          check = [&] {
            EXPECT_TRUE(EditorOpen());
            EXPECT_EQ(m_editor->GetCurrentPageIndex(), pageBefore);
            EXPECT_EQ(m_editor->CurrentPage()->GetChildFrame(), nullptr);
          };
        }
        if (menu) {
          m_driver.MenuCommand(id);
        } else {
          m_driver.Tap(id);
        }
        m_driver.PumpUntilIdle();
        check();
        if (EditorOpen()) {
          if (NX_Frame* child = m_editor->CurrentPage()->GetChildFrame()) child->Close(0);
          NX_Status status;
          m_editor->ClosePages(status);
        }
        // The transaction as it was for the next command.
        m_db.SetNamed(m_info.headerTable, recId, {{"RefNumber", "T-1"}});
      }
    }
  }
}

// The arrows drawn disabled, and the pictures drawn without a response, do nothing when tapped.
TEST_P(TxnPagesTest, TheArrowsDrawnDisabledDoNothing) {
  const int32_t recId = AddTxn(Origin::kDevice, false);
  Open(-1, recId);
  const std::set<uint16_t> arrows = {1704, 1762, 1535, 1581, 1437, 1508, 1605, 1677};
  for (const int32_t index : FormPages()) {
    m_editor->ShowPage(index);
    m_driver.PumpUntilIdle();
    for (const uint16_t arrow : arrows) {
      if (!Ctrl(arrow)) continue;
      EXPECT_TRUE(Visible(arrow));
      EXPECT_FALSE(Enabled(arrow));
      MessageBoxScript boxes;
      SendMessage(m_editor->CurrentPage()->GetHwnd(), WM_COMMAND, arrow, 0);
      m_driver.PumpUntilIdle();
      EXPECT_EQ(m_editor->GetCurrentPageIndex(), index) << arrow;
    }
  }
}

// A Save or New that fails shows its status.
TEST_P(TxnPagesTest, AFailingSaveOrNewShowsItsStatus) {
  SetMask(kCreate);
  const int32_t recId = AddTxn(Origin::kDevice, false);
  Open(-1, recId);
  m_editor->ShowPage(0);
  m_driver.PumpUntilIdle();
  Working(m_info.refNumberField)->SetString("CHANGED");
  {
    MessageBoxScript boxes;
    boxes.Expect("", IDOK);
    FaultyFiles faults("Tovalo.mrx");
    faults.FailWrite(1);
    m_driver.MenuCommand(Commands().Id(AP_TxnCommand::Save));
    m_driver.PumpUntilIdle();
  }
  EXPECT_NE(Header(recId, "RefNumber"), "CHANGED");
  ASSERT_TRUE(Save());
  {
    // No record id left: New fails and says so.
    m_control.SetInt(CTRL_NEXT_REC_ID, INT32_MAX);
    MessageBoxScript boxes;
    boxes.Expect("", NX_FrameSet::kNoRecIdText, IDOK);
    m_driver.Tap(Commands().Id(AP_TxnCommand::New));
    m_driver.PumpUntilIdle();
  }
  EXPECT_FALSE(m_editor->IsNew());
}


// A user's round through a device invoice with a line, played by a driver script: back to the
// header, another customer picked from the customers list (its stand-in chooses at once), on
// through the ship-to, details and completion pages, saved from the menu and closed; each
// page's window tree is dumped.
TEST_P(TxnPagesTest, ADriverScriptPicksACustomerVisitsThePagesAndSaves) {
  if (GetParam() != AP_TxnType::Invoice) GTEST_SKIP() << "the invoice's round";
  SetMask(kCreate);
  const int32_t other = m_db.AddCustomer(
      "Other", {{"BillAddress_Addr1", "9 Other St"}, {"BillAddress_City", "Othertown"}});
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, {{{"ItemType", "1"}, {"Desc", "a"}}});
  g_picker.autoChoose = other;
  m_driverOwner.reset();  // the script's driver replaces the fixture's
  m_editor = AP_NewTxnEditor(GetParam());
  NX_Status status;
  m_editor->OpenTxn(status, -1, recId);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  m_main->OpenChild(m_editor.Get());
  const auto dump = [&](const char* name) { return m_folder.HostPath(name); };
  const std::string steps = "tap 1456\ndump " + dump("header") +
                            "\ntap 1428\ntap 1438\ntap 1455\ndump " + dump("shipto") +
                            "\ntap 1479\ndump " + dump("details") + "\ntap 1496\ndump " +
                            dump("completion") + "\nmenu 1504\ntap 1506\n";
  std::vector<std::string> reports;
  DriverScript script(steps, [&reports](const std::string& report) { reports.push_back(report); });
  ASSERT_TRUE(script.IsValid()) << script.Failure();
  MSG message;
  while (GetMessage(&message, 0, 0, 0) > 0) DispatchMessage(&message);
  EXPECT_TRUE(script.Finish()) << script.Failure();
  EXPECT_FALSE(EditorOpen());

  EXPECT_EQ(g_picker.opened, 1);
  EXPECT_EQ(Header(recId, "CustomerRef_RecId"), std::to_string(other));
  EXPECT_EQ(Header(recId, "CustomerName"), "Other");
  EXPECT_EQ(Header(recId, "BillAddress_Addr1"), "9 Other St");
  EXPECT_EQ(Header(recId, "ShipAddress_City"), "Othertown");  // the bill address: none to ship
  EXPECT_EQ(Lines(recId), std::vector<std::string>{"1:a"});
  const auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_NE(read(dump("header")).find("1428"), std::string::npos);
  EXPECT_NE(read(dump("shipto")).find("Prov:"), std::string::npos);
  EXPECT_NE(read(dump("shipto")).find("Othertown"), std::string::npos);
  EXPECT_NE(read(dump("details")).find("1490"), std::string::npos);
  EXPECT_NE(read(dump("completion")).find("1002"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Pages, TxnPagesTest,
                         ::testing::Values(AP_TxnType::CreditMemo, AP_TxnType::Estimate,
                                           AP_TxnType::Invoice, AP_TxnType::PurchaseOrder),
                         TxnTypeTestName);

}  // namespace
