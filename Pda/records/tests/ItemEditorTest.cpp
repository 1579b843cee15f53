// The three item editors over a device database made with the builder, their boxes answered by
// a script: the tables, the default accounts of a new item, the save checks and the bar code,
// the percentage price, the two-page form, the parent check and the field-edit rights.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/records/AP_ItemEditor.h"
#include "Pda/records/AP_ItemList.h"
#include "Pda/records/tests/RecordScreenTesting.h"
#include "datamodel/UserPermissions.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"
#include "testing/FaultyFiles.h"
#include "testing/MessageBoxScript.h"

namespace {

using namespace plat;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::Origin;
using tovalo::testing::RecordEditorTest;

// The bit that grants new items. The fixture starts with it set together with 0x0002; a test that
// writes a mask without it, such as 0x1000, finds no New button.
constexpr int32_t kCreate = 0x0001;

// Fixture for the three item editors. Kind 1 is the inventory item (table 2900), kind 3 the
// non-inventory item (3500) and kind 4 the service item (4900). A test opens an editor with Open,
// plays the user through SetText and Command, reads the record being edited with Working and
// WorkingText, and reads what reached the database with Stored. The last two can differ until a
// save passes.
class ItemEditorTest : public RecordEditorTest<AP_ItemFrameSet, AP_ItemPage> {
 protected:
  // The accounts go into the database before the main window is shown, so each test can name them
  // by record id in a default setting or in an item of its own.
  ItemEditorTest()
      : RecordEditorTest(&AP_AddItemEditorResources, UCFG_ITEM_PERMISSION, kCreate | 0x0002,
                         false) {
    m_income = m_db.AddAccount("Sales");
    m_cogs = m_db.AddAccount("Cost of Goods");
    m_asset = m_db.AddAccount("Inventory Asset");
    ShowMain();
  }

  // The kind must be 1, 3 or 4, and the cast relies on AP_NewItemEditor making an AP_ItemFrameSet
  // for it. A recId of 0 starts a new item; another value opens that record.
  AP_ItemFrameSet* Open(int32_t kind, int32_t recId) {
    return OpenEditor(static_cast<AP_ItemFrameSet*>(AP_NewItemEditor(kind)), recId);
  }
  // Asks for the page afresh on each call, because a command may have put another page in place of
  // the one seen before.
  uint16_t PageId() { return Page()->GetDialogId(); }
  std::string Text(int32_t id) { return Page()->GetControlText(id).c_str(); }
  // Hands the page the same word a control would send: the id in the low half and the notification
  // code in the high half. The default code 0 is BN_CLICKED, so Command(1225) is a tap on a
  // button. Pumping afterwards lets posted work, such as a page change, finish before the test
  // looks at the result.
  void Command(int32_t id, uint16_t code = 0) {
    Page()->OnCommand(MAKEWPARAM(id, code));
    m_driver.PumpUntilIdle();
  }
  // Reads the record in the editor's hands, not the database, so it shows a change before it is
  // saved.
  int32_t Working(int32_t fieldId) { return m_editor->WorkingInt(fieldId); }
  std::string WorkingText(int32_t fieldId) {
    return m_editor->FieldById(fieldId)->Text().c_str();
  }
  // Saves with the boxes expected (none: the save must pass).
  bool Save(const std::string& caption = "", const std::string& text = "") {
    MessageBoxScript boxes;
    // An empty caption leaves the script without an expected box. Otherwise the box must carry
    // this caption and text, and it is answered with OK.
    if (!caption.empty()) boxes.Expect(caption, text, IDOK);
    NX_Status status;
    const bool saved = m_editor->Save(status);
    // A save refused by a check returns false but leaves the status good, since the user was told
    // by a box. A failed status means the write itself went wrong, so the test of a failed write
    // calls the editor's Save directly instead of this helper.
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    // Catches the box that was expected but never came; the return value alone would not tell
    // which check refused the save.
    EXPECT_EQ(boxes.Pending(), 0U);
    m_driver.PumpUntilIdle();
    return saved;
  }
  // The setting is the raw text from the configuration: for kind 1 the record ids of the income,
  // COGS and asset accounts in that order, parted by commas; for kinds 3 and 4 a single id. Tests
  // call this before Open, because a new item has its default accounts as soon as it is open.
  void SetAccounts(int32_t kind, const std::string& setting) {
    const int32_t field = kind == 1   ? UCFG_DEFAULT_INVENTORY_ITEM_ACCOUNTS
                          : kind == 3 ? UCFG_DEFAULT_NON_INVENTORY_ITEM_ACCOUNTS
                                      : UCFG_DEFAULT_SERVICE_ITEM_ACCOUNTS;
    m_config.SetString(field, setting.c_str());
  }
  // An item finder standing on the item of the kind.
  void PickParent(AP_ItemFinder& finder, int32_t kind, int32_t recId) {
    // The kind is selected first, then the finder is opened and moved to the record. The kind need
    // not be that of the open editor: the parent check uses this to offer a non-inventory item to
    // a service item.
    NX_Status status;
    finder.SelectItemType(kind);
    ASSERT_TRUE(finder.OpenDefault(status)) << status.Description().c_str();
    ASSERT_TRUE(finder.FindRecId(status, recId));
  }

  // Record ids of the accounts made in the constructor. In an item's account field 0 means that no
  // account is chosen.
  int32_t m_income = 0;
  int32_t m_cogs = 0;
  int32_t m_asset = 0;
};

TEST_F(ItemEditorTest, TheTablesAgreeWithTheDialogsAndTheSchema) {
  for (const int32_t kind : {1, 3, 4}) {
    const AP_ItemEditorInfo& info = *AP_ItemEditorInfoOf(kind);
    // The check returns its findings as text, so comparing with an empty list makes a failure
    // print each disagreement.
    EXPECT_EQ(NX_CheckFrameSetTables(Module(), "AP_ItemFrameSet " + std::to_string(kind),
                                     PdaSchema, info.pageTable, info.bindings),
              std::vector<std::string>{});
    int32_t rows = 0;
    // The binding table carries no length; it ends at the row whose dialogId is NX_TABLE_END. A
    // new binding row also needs the expected count below changed: 17 for kind 1, 21 for kinds 3
    // and 4.
    for (const NX_BindingTableRow* row = info.bindings; row->dialogId != NX_TABLE_END; ++row) {
      ++rows;
    }
    EXPECT_EQ(rows, kind == 1 ? 17 : 21);
  }
}

TEST_F(ItemEditorTest, ThePagesAgreeWithTheirResources) {
  AP_RegisterItemScreens();
  int32_t pages = 0;
  for (const NX_ScreenInfo& screen : AP_Screens()) {
    // rfind with position 0 matches only at the start of the name, so this counts the screens
    // whose names begin with AP_ItemPage. Three kinds with three pages each give nine.
    if (screen.name.rfind("AP_ItemPage", 0) == 0) ++pages;
  }
  EXPECT_EQ(pages, 9);
  // The check runs over all registered screens, but only findings that name an item page count
  // against this test.
  for (const std::string& finding : NX_CheckScreens(Module(), AP_Screens())) {
    EXPECT_EQ(finding.find("AP_ItemPage"), std::string::npos) << finding;
  }
  // These hooks outlive the test, so they are set back to none for whatever runs next in the same
  // process.
  AP_SetNewPicker(AP_PickerKind::Item, nullptr);
  AP_SetCreateNewItem(nullptr);
  AP_SetNewItemEditor(nullptr);
}

TEST_F(ItemEditorTest, EachPageShowsItsDescriptionScrollBarNarrowTaxComboAndGreyedArrow) {
  // One row for each page of each kind. A control id of 0 means the page has no such control, and
  // the checks for it are skipped.
  struct Case {
    int32_t kind, page;
    uint16_t dialogId;
    int32_t scrollBar, salesTax, purchaseLabel;
    int32_t greyed;     // the greyed arrow's id, 0: none
    bool greyedOnLeft;  // in place of the previous-page arrow
  };
  // Kind 1 runs through three pages in a row. Kinds 3 and 4 have a one-page form at page 0 and a
  // two-page form at pages 1 and 2. That is why 773, page 1 of kind 3, greys its left arrow just
  // as 781, page 0 of kind 1, does: each is the first page of its form.
  const Case cases[] = {
      {1, 0, 781, 1222, 1219, 1876, 1125, true}, {1, 1, 776, 1233, 0, 0, 0, false},
      {1, 2, 777, 0, 0, 0, 1245, false},         {3, 0, 783, 1259, 1258, 1877, 0, false},
      {3, 1, 773, 1274, 0, 0, 1125, true},       {3, 2, 782, 1279, 0, 0, 1231, false},
      {4, 0, 785, 1316, 1296, 1879, 0, false},   {4, 1, 787, 1328, 0, 0, 0, false},
      {4, 2, 786, 1329, 0, 0, 1317, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialogId);
    // The editor is opened only at page 0 and then turned to the other pages, so the rows of a
    // kind must stand together and begin with page 0.
    if (c.page == 0) Open(c.kind, 0);
    m_editor->ShowPage(c.page);
    m_driver.PumpUntilIdle();
    ASSERT_EQ(PageId(), c.dialogId);
    if (c.scrollBar != 0) {
      // The description is a multi-line edit with its scroll bar beside it.
      const NX_Wnd* bar = NX_Wnd::FromHandle(Control(c.scrollBar));
      ASSERT_NE(bar, nullptr);
      EXPECT_TRUE(bar->IsA("NX_ScrollBar"));
      EXPECT_NE(GetWindowLong(Control(Page()->Info().descId), GWL_STYLE) & ES_MULTILINE, 0U);
    }
    if (c.salesTax != 0) {
      RECT rect{};
      GetWindowRect(Control(c.salesTax), &rect);
      EXPECT_EQ(rect.right - rect.left, kItemSalesTaxWidth);
      EXPECT_TRUE(Shown(c.purchaseLabel));
    }
    // The greyed arrow is a picture that sends nothing, where the page has no arrow.
    const auto arrowIds = Page()->Info().ids;
    // The ids are indexed by command, and 0 means the page has no control for that command. On 781
    // the previous-page id is 0 and the greyed picture 1125 is shown in its place.
    const int32_t prev = arrowIds[static_cast<int>(AP_ItemCommand::PrevPage)];
    const int32_t next = arrowIds[static_cast<int>(AP_ItemCommand::NextPage)];
    if (c.greyed != 0) {
      ASSERT_TRUE(Shown(c.greyed));
      // Without SS_NOTIFY a static control does not report taps to its parent.
      EXPECT_EQ(GetWindowLong(Control(c.greyed), GWL_STYLE) & SS_NOTIFY, 0U);
      EXPECT_EQ(c.greyedOnLeft ? prev : next, 0);
    }
    // The menu bar has the File menu only: Save, Undo, New and Close.
    const auto menu = FindMenuResource(Module(), Page()->Info().menuBarId);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->size(), 1U);
    EXPECT_EQ(menu->front().text, "File");
    std::vector<std::string> entries;
    for (const MenuItemTemplate& entry : menu->front().popup) entries.push_back(entry.text);
    EXPECT_EQ(entries, (std::vector<std::string>{"Save", "Undo", "New", "Close"}));
  }
}

// A stand-in accounts list: remembers what it was asked for and hands back its context and
// callback for the test to answer.
struct PickerCall {
  // The -1 tells a call without a sub-kind apart from one that asked for a particular account
  // type.
  void* context = nullptr;
  AP_PickCallback callback = nullptr;
  int32_t preselected = 0;
  int32_t subKind = -1;
};
PickerCall& LastPicker() {
  static PickerCall call;
  return call;
}
// Opens no window. The test plays the user's pick by calling the saved callback with the saved
// context.
NX_Frame* StandInAccounts(void* context, AP_PickCallback callback, int32_t preselected,
                          int32_t subKind) {
  LastPicker() = {context, callback, preselected, subKind};
  return nullptr;
}

NX_Frame* StandInItems(void* context, AP_PickCallback callback, int32_t preselected) {
  LastPicker() = {context, callback, preselected, -1};
  return nullptr;
}

// M6 stands under Bolt, so dropping the combo down must ask for Bolt as the preselected item. The
// test then answers with Nut, and the record must take Nut as its parent.
TEST_F(ItemEditorTest, TheParentComboOpensTheItemsOfTheKindAtTheCurrentParent) {
  AP_SetNewPicker(AP_PickerKind::Item, &StandInItems);
  const int32_t top = m_db.AddItem(ItemKind::Item, "Bolt", {}, Origin::kDevice);
  const int32_t sub = m_db.AddSubItem(ItemKind::Item, top, "M6", {}, Origin::kDevice);
  const int32_t other = m_db.AddItem(ItemKind::Item, "Nut", {}, Origin::kDevice);
  Open(1, sub);
  LastPicker() = {};
  Command(1218, CBN_DROPDOWN);
  EXPECT_EQ(LastPicker().preselected, top);
  // Besides the arguments of the call, the current parent and the item kind are left in the
  // control record.
  EXPECT_EQ(m_control.GetInt(122), top);
  EXPECT_EQ(m_control.GetItemFilter(), 1);
  ASSERT_NE(LastPicker().callback, nullptr);
  AP_ItemFinder finder;
  PickParent(finder, 1, other);
  NX_Status status;
  LastPicker().callback(LastPicker().context, status, nullptr, finder);
  EXPECT_EQ(Working(2913), other);
  // Nut is a top item at sub-level 0, so an item placed under it stands at sub-level 1.
  EXPECT_EQ(Working(2915), 1);
  AP_SetNewPicker(AP_PickerKind::Item, nullptr);
}

TEST_F(ItemEditorTest, AnAccountComboOpensTheAccountsOfItsTypeAndTakesThePick) {
  AP_SetNewKindPicker(AP_PickerKind::Account, &StandInAccounts);
  SetAccounts(1, std::to_string(m_income) + "," + std::to_string(m_cogs) + "," +
                     std::to_string(m_asset));
  Open(1, 0);
  // Two steps forward, from 781 through 776 to 777, the page with the three account combos.
  Command(1225);
  Command(1231);
  ASSERT_EQ(PageId(), 777);
  struct Case {
    int32_t combo;
    int32_t type;
    int32_t field;
    int32_t current;
  };
  // Each row ties a combo to the account type it must ask for, the field it fills and the default
  // account it must preselect.
  for (const Case& c : {Case{1250, 9, 2922, m_income}, Case{1248, 4, 2926, m_cogs},
                        Case{1249, 12, 2930, m_asset}}) {
    LastPicker() = {};
    Command(c.combo, CBN_DROPDOWN);
    EXPECT_EQ(LastPicker().subKind, c.type);
    EXPECT_EQ(LastPicker().preselected, c.current);
    ASSERT_NE(LastPicker().callback, nullptr);
    // The user picks the first account (Sales).
    NX_Recordset accounts(new NX_Filter(PdaSchema.FindTableById(1100), 1101));
    NX_Status status;
    ASSERT_TRUE(accounts.OpenDefault(status));
    ASSERT_TRUE(accounts.FindRecId(status, m_income));
    LastPicker().callback(LastPicker().context, status, nullptr, accounts);
    // Sales is picked in all three combos, so the COGS and asset fields take it as well: the
    // callback stores the account it is handed without holding it to the type the list was opened
    // for.
    EXPECT_EQ(Working(c.field), m_income);
  }
  AP_SetNewKindPicker(AP_PickerKind::Account, nullptr);
}

TEST_F(ItemEditorTest, ANewItemShowsTheDefaultAccountsAndTheSaveAsksForAMissingOne) {
  const std::string ids = std::to_string(m_income) + "," + std::to_string(m_cogs) + "," +
                          std::to_string(m_asset);
  struct Case {
    std::string setting;
    int32_t income, cogs, asset;
  };
  // Each part of the setting is read by itself, and a part that names no account gives 0. With an
  // income id of 7, " 7 ,x," gives 7, 0 and 0: the spaces are ignored, x is no number and the last
  // part is empty. Ids without a record and a number of 5000 digits also give 0.
  const std::vector<Case> cases = {
      {ids, m_income, m_cogs, m_asset},
      {std::to_string(m_income) + "," + std::to_string(m_cogs), m_income, m_cogs, 0},
      {"", 0, 0, 0},
      {"abc", 0, 0, 0},
      {" " + std::to_string(m_income) + " ,x,", m_income, 0, 0},
      {"9999,9998,9997", 0, 0, 0},
      {std::string(5000, '7'), 0, 0, 0},
  };
  const char* const kTexts[] = {
      "Income Account is required.  Please select an appropriate income account.",
      "COGS Account is required.  Please select an appropriate COGS account.",
      "Asset Account is required.  Please select an appropriate asset account."};
  int n = 0;
  for (const Case& c : cases) {
    // Cut to 40 characters so that the setting of 5000 digits does not flood a failure message.
    SCOPED_TRACE(c.setting.substr(0, 40));
    SetAccounts(1, c.setting);
    Open(1, 0);
    EXPECT_EQ(Working(2922), c.income);
    EXPECT_EQ(Working(2926), c.cogs);
    EXPECT_EQ(Working(2930), c.asset);
    // A fresh name for each case, because a case that saves would make the next one fail on the
    // unique-name check.
    SetText(1002, ("Widget " + std::to_string(++n)).c_str());
    // The save asks for one account at a time, in the order income, COGS, asset. When all three
    // are missing only the income box is expected, and with only the income set the COGS box is.
    const int missing = c.income == 0 ? 0 : c.cogs == 0 ? 1 : c.asset == 0 ? 2 : -1;
    if (missing < 0) {
      EXPECT_TRUE(Save());
    } else {
      EXPECT_FALSE(Save("Account required", kTexts[missing]));
    }
  }
  // The non-inventory and service editors take one account.
  for (const int32_t kind : {3, 4}) {
    SetAccounts(kind, std::to_string(m_income));
    Open(kind, 0);
    EXPECT_EQ(Working(kind == 3 ? 3525 : 4925), m_income);
    SetAccounts(kind, "x");
    Open(kind, 0);
    SetText(kind == 3 ? 1254 : 1292, "Odd Job");
    EXPECT_FALSE(Save("Account required",
                      "An account is required.  Please select an appropriate account."));
  }
}

TEST_F(ItemEditorTest, TheNameChecksAndTheBarcodeOfAnItemMadeHere) {
  // All three accounts are set so that the account check cannot be what refuses a save here.
  SetAccounts(1, std::to_string(m_income) + "," + std::to_string(m_cogs) + "," +
                     std::to_string(m_asset));
  m_db.AddItem(ItemKind::Item, "Nails");
  Open(1, 0);
  SetText(1002, "");
  EXPECT_FALSE(Save("Name required",
                    "Item name is required.  Please enter an appropriate item name."));
  SetText(1002, "A:B");
  EXPECT_FALSE(Save("Invalid Character",
                    "Item name cannot contain a ':' character.  Please enter a valid item name."));
  SetText(1002, "Nails");
  EXPECT_FALSE(Save("Unique name required",
                    "The item name must be unique.  A item with the same name already exists."));
  // UserConfig Barcode 0: the name is the bar code of an item made here.
  m_config.SetInt(UCFG_BARCODE, 0);
  SetText(1002, "Bolts");
  EXPECT_TRUE(Save());
  EXPECT_EQ(WorkingText(2909), "Bolts");
  // The new item's record id, read after the save so that the stored record can be found.
  const int32_t bolts = Working(2901);
  EXPECT_EQ(Stored(2900, bolts, 2909), "Bolts");
  EXPECT_EQ(Stored(2900, bolts, 2912), "1");
  // Barcode 1: the typed code stays.
  m_config.SetInt(UCFG_BARCODE, 1);
  Open(1, 0);
  SetText(1002, "Screws");
  m_editor->FieldById(2909)->SetString(NX_String("S-100"));
  EXPECT_TRUE(Save());
  EXPECT_EQ(Stored(2900, Working(2901), 2909), "S-100");
  // An item from the desktop keeps its code with Barcode 0.
  m_config.SetInt(UCFG_BARCODE, 0);
  // A desktop item opens its name edit only with the 0x4000 bit; without it the new name would not
  // be saved. The item gets its three accounts for the same end, since a missing one would refuse
  // the save.
  m_config.SetInt(UCFG_ITEM_PERMISSION, 0x4000);
  const int32_t washer = m_db.AddItem(ItemKind::Item, "Washer",
                                      {{"Barcode", "W-9"},
                                       {"IncomeAccountRef_RecId", std::to_string(m_income)},
                                       {"COGSAccount_RecId", std::to_string(m_cogs)},
                                       {"AssetAccountRef_RecId", std::to_string(m_asset)}});
  Open(1, washer);
  SetText(1002, "Washer M8");
  EXPECT_TRUE(Save());
  EXPECT_EQ(Stored(2900, washer, 2910), "Washer M8");
  EXPECT_EQ(Stored(2900, washer, 2909), "W-9");
}

TEST_F(ItemEditorTest, TheNonInventoryAndServiceEditorsCheckTheNameBeforeTheAccount) {
  struct Case {
    int32_t kind;
    int32_t nameEdit;
    const char* name;
    const char* caption;  // "": saved
    const char* text;
  };
  const char* const kRequired = "Item name is required.  Please enter an appropriate item name.";
  const char* const kColon =
      "Item name cannot contain a ':' character.  Please enter a valid item name.";
  const char* const kTaken =
      "The item name must be unique.  A item with the same name already exists.";
  m_db.AddItem(ItemKind::ItemNonInventory, "Paint");
  m_db.AddItem(ItemKind::ItemService, "Labour");
  // The same name in the other kind's table is no clash.
  m_db.AddItem(ItemKind::ItemService, "Primer");
  SetAccounts(3, std::to_string(m_income));
  SetAccounts(4, std::to_string(m_income));
  // Spaces alone count as no name, and names clash whatever their case, as "PAINT" does with
  // "Paint". The two rows with an empty caption use names taken only in the other kind's table, so
  // they must save.
  const Case cases[] = {
      {3, 1254, "", "Name required", kRequired},
      {3, 1254, "   ", "Name required", kRequired},
      {3, 1254, "Wall:Paint", "Invalid Character", kColon},
      {3, 1254, "Paint", "Unique name required", kTaken},
      {3, 1254, "PAINT", "Unique name required", kTaken},
      {3, 1254, "Primer", "", ""},
      {4, 1292, "", "Name required", kRequired},
      {4, 1292, "Call:Out", "Invalid Character", kColon},
      {4, 1292, "Labour", "Unique name required", kTaken},
      {4, 1292, "Paint", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " '" + c.name + "'");
    Open(c.kind, 0);
    SetText(c.nameEdit, c.name);
    EXPECT_EQ(Save(c.caption, c.text), *c.caption == '\0');
  }
}

// A description follows the name while it equals the old name or is empty; one the user worded
// differently stays. For Bolt both descriptions become "Bolt M6". For Nut the sales text "Hex nut"
// stays, while the empty purchase text becomes "Nut M6".
TEST_F(ItemEditorTest, TheNameCarriesEqualOrEmptyDescriptionsAlong) {
  const int32_t item =
      m_db.AddItem(ItemKind::Item, "Bolt", {{"SalesDesc", "Bolt"}, {"PurchaseDesc", "Bolt"}},
                   Origin::kDevice);
  Open(1, item);
  SetText(1002, "Bolt M6");
  Command(1002, EN_CHANGE);
  EXPECT_EQ(Text(1003), "Bolt M6");
  EXPECT_EQ(WorkingText(2924), "Bolt M6");
  const int32_t other =
      m_db.AddItem(ItemKind::Item, "Nut", {{"SalesDesc", "Hex nut"}, {"PurchaseDesc", ""}},
                   Origin::kDevice);
  Open(1, other);
  SetText(1002, "Nut M6");
  Command(1002, EN_CHANGE);
  EXPECT_EQ(Text(1003), "Hex nut");
  EXPECT_EQ(WorkingText(2924), "Nut M6");
}

TEST_F(ItemEditorTest, APercentagePriceShowsInThePriceEditAndIsStoredAsThePercent) {
  for (const int32_t kind : {3, 4}) {
    // The two tables keep these fields at the same offsets, so one base serves both: the price is
    // base + 23 and the percent base + 24, which is 3524 for kind 3 and 4924 for kind 4.
    const int32_t base = kind == 3 ? 3500 : 4900;
    const int32_t priceEdit = kind == 3 ? 1257 : 1295;
    const int32_t item = m_db.AddItem(
        kind == 3 ? ItemKind::ItemNonInventory : ItemKind::ItemService, "Markup",
        {{"PriceOrPercent", "1"}, {"PricePercent", "12.5"},
         {"AccountRef_RecId", std::to_string(m_income)}},
        Origin::kDevice);
    const std::string percent = Stored(base, item, base + 24);
    ASSERT_EQ(std::stod(percent), 12.5);
    // Kept to show that the save does not write 12.5 into the price field, although the percent is
    // shown and edited in the price edit.
    const std::string defaultPrice = Stored(base, item, base + 23);
    Open(kind, item);
    EXPECT_EQ(std::stod(Text(priceEdit)), 12.5);
    EXPECT_TRUE(Save());
    EXPECT_EQ(Stored(base, item, base + 24), percent);
    EXPECT_EQ(Stored(base, item, base + 23), defaultPrice);
    // The edit shows the percent again after the save, and after a refused one.
    EXPECT_EQ(std::stod(Text(priceEdit)), 12.5);
    SetText(kind == 3 ? 1254 : 1292, "");
    EXPECT_FALSE(Save("Name required",
                      "Item name is required.  Please enter an appropriate item name."));
    EXPECT_EQ(std::stod(Text(priceEdit)), 12.5);
  }
}

TEST_F(ItemEditorTest, AFailedWriteOfAPercentageItemKeepsThePercentForTheRetry) {
  const int32_t item = m_db.AddItem(
      ItemKind::ItemService, "Markup",
      {{"PriceOrPercent", "1"}, {"PricePercent", "12.5"},
       {"AccountRef_RecId", std::to_string(m_income)}},
      Origin::kDevice);
  Open(4, item);
  SetText(1292, "Markup 2");
  bool failed = false;
  for (int32_t failAt = 1; failAt < 40 && !failed; ++failAt) {
    NX_Status status;
    bool saved = false;
    {
      // The faults last only for this block, so the checks that follow and the retry work on the
      // file as usual.
      tovalo::testing::FaultyFiles faults("Tovalo.mrx");
      faults.FailWrite(failAt);
      saved = m_editor->Save(status);
    }
    m_driver.PumpUntilIdle();
    if (saved) break;
    failed = true;
    EXPECT_TRUE(status.Failed());
    EXPECT_EQ(std::stod(Text(1295)), 12.5);
    // While the item is edited the percent stands in the working record's price field, 4923, and
    // the save stores it in 4924. After a failed write it must be back in 4923, because the next
    // save takes it from there.
    EXPECT_EQ(std::stod(WorkingText(4923)), 12.5);
  }
  EXPECT_TRUE(failed) << "no write failed";
  // The retry stores the percent, not an empty one.
  EXPECT_TRUE(Save());
  EXPECT_EQ(std::stod(Stored(4900, item, 4924)), 12.5);
  EXPECT_EQ(Stored(4900, item, 4910), "Markup 2");
}

TEST_F(ItemEditorTest, TheSwitchMovesBetweenTheFormsAndTheSaveClearsTheOtherForm) {
  SetAccounts(3, std::to_string(m_income));
  const int32_t item = m_db.AddItem(
      ItemKind::ItemNonInventory, "Paint",
      {{"Desc", "Red paint"}, {"Price", "4.00"}, {"AccountRef_RecId", std::to_string(m_income)}},
      Origin::kDevice);
  Open(3, item);
  ASSERT_EQ(PageId(), 783);
  // BM_SETCHECK changes the box but sends no notification, so the click is sent by hand on the
  // next line. The switch is 1016 on the one-page form and 1262 on the two-page form.
  SendMessage(Control(1016), BM_SETCHECK, BST_CHECKED, 0);
  Command(1016, BN_CLICKED);
  ASSERT_EQ(PageId(), 773);
  EXPECT_EQ(Text(1269), "Red paint");
  // Back and forth.
  SendMessage(Control(1262), BM_SETCHECK, BST_UNCHECKED, 0);
  Command(1262, BN_CLICKED);
  ASSERT_EQ(PageId(), 783);
  SendMessage(Control(1016), BM_SETCHECK, BST_CHECKED, 0);
  Command(1016, BN_CLICKED);
  ASSERT_EQ(PageId(), 773);
  // The two-page form needs its income and expense accounts.
  EXPECT_FALSE(Save("Account required",
                    "Income Account is required.  Please select an appropriate income account."));
  // The description was carried over to the two-page form, but the single account was not, so both
  // accounts are set here in the working record. ShowRecord then brings the controls in line with
  // it.
  m_editor->FieldById(3529)->SetI32(m_income);
  m_editor->FieldById(3533)->SetI32(m_cogs);
  m_editor->GetDocument()->ShowRecord(false);
  EXPECT_TRUE(Save());
  // Field 3520 tells which form the item uses, 1 for two pages. The description now lives in 3527,
  // and the one-page description and account, 3521 and 3525, are emptied.
  EXPECT_EQ(Stored(3500, item, 3520), "1");
  EXPECT_EQ(Stored(3500, item, 3527), "Red paint");
  EXPECT_EQ(Stored(3500, item, 3521), "");
  EXPECT_EQ(Stored(3500, item, 3525), "0");
  // Undo and New stay in the two-page form.
  SetText(1269, "Blue paint");
  {
    MessageBoxScript boxes;
    boxes.Expect("Undo Changes", IDYES);
    Command(1270);
  }
  EXPECT_EQ(PageId(), 773);
  EXPECT_EQ(Working(3520), 1);
  EXPECT_EQ(Text(1269), "Red paint");
  Command(1272);
  EXPECT_EQ(PageId(), 773);
  EXPECT_EQ(Working(3520), 1);
}

TEST_F(ItemEditorTest, TheParentCheckOnBothPickerPaths) {
  // A chain down to the deepest level allowed: Labour at sub-level 0, Site 1, Night 2, Weekend 3
  // and Holiday 4.
  const int32_t top = m_db.AddItem(ItemKind::ItemService, "Labour", {}, Origin::kDevice);
  const int32_t l1 = m_db.AddSubItem(ItemKind::ItemService, top, "Site", {}, Origin::kDevice);
  const int32_t l2 = m_db.AddSubItem(ItemKind::ItemService, l1, "Night", {}, Origin::kDevice);
  const int32_t l3 = m_db.AddSubItem(ItemKind::ItemService, l2, "Weekend", {}, Origin::kDevice);
  const int32_t l4 = m_db.AddSubItem(ItemKind::ItemService, l3, "Holiday", {}, Origin::kDevice);
  // Travel is given an account because it is the one item saved in this test, and the account
  // check would otherwise refuse it.
  const int32_t other = m_db.AddItem(ItemKind::ItemService, "Travel",
                                     {{"AccountRef_RecId", std::to_string(m_income)}},
                                     Origin::kDevice);
  const int32_t below = m_db.AddSubItem(ItemKind::ItemService, other, "Mileage", {},
                                        Origin::kDevice);
  const int32_t paint = m_db.AddItem(ItemKind::ItemNonInventory, "Paint");
  const int32_t lone = m_db.AddItem(ItemKind::ItemService, "Cleaning", {}, Origin::kDevice);
  struct Case {
    int32_t item;
    int32_t kind;
    int32_t parent;
    std::string caption;
    std::string text;
    int32_t sublevel;
  };
  // The limit counts the whole branch being moved. Cleaning under Weekend stands at 4 and passes;
  // under Holiday it would stand at 5. Travel under Weekend would itself stand at 4, but it brings
  // Mileage along.
  const std::vector<Case> cases = {
      {lone, 4, l3, "", "", 4},
      {lone, 4, l4, "No More SubItems",
       "No more subitems may be added to Holiday.  Maximum sublevel has been reached.", 0},
      {lone, 4, lone, "Error", "You cannot make an item a subitem of itself.", 0},
      {other, 4, below, "Error", "You cannot make an item a subitem of one of its subitems.", 0},
      // Travel's sub-item would stand at sub-level 5.
      {other, 4, l3, "No More SubItems",
       "No more subitems may be added to Weekend.  Maximum sublevel has been reached.", 0},
      {lone, 3, paint, "Error", "SubItems must of same type as parent Item.", 0},
  };
  // Both forms have a parent combo, 1293 on the one-page form and 1310 on page 787, and both must
  // apply the same rules. No case is saved, so the second pass meets the same stored items as the
  // first.
  for (const bool twoPages : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.parent);
      Open(4, c.item);
      if (twoPages) {
        SendMessage(Control(1017), BM_SETCHECK, BST_CHECKED, 0);
        Command(1017, BN_CLICKED);
        ASSERT_EQ(PageId(), 787);
      }
      // A refused parent must leave the working record as it was, so the parent is noted before
      // the pick.
      const int32_t before = Working(4913);
      AP_ItemFinder finder;
      PickParent(finder, c.kind, c.parent);
      MessageBoxScript boxes;
      if (!c.caption.empty()) boxes.Expect(c.caption, c.text, IDOK);
      m_editor->ParentChosen(Page(), twoPages ? 1310 : 1293, finder);
      EXPECT_EQ(boxes.Pending(), 0U);
      if (c.caption.empty()) {
        EXPECT_EQ(Working(4913), c.parent);
        EXPECT_EQ(Working(4915), c.sublevel);
      } else {
        EXPECT_EQ(Working(4913), before);
        if (!boxes.Calls().empty()) {
          // The box must have an owner window, so that it belongs to the editor's form.
          EXPECT_NE(boxes.Calls()[0].owner, 0U);
        }
      }
    }
  }
  // A move renews the descendants' full names and sub-levels.
  Open(4, other);
  // Site stands at sub-level 1, so Travel moves from 0 to 2 and Mileage from 1 to 3. Mileage is
  // never opened here; saving Travel has to rewrite it.
  AP_ItemFinder finder;
  PickParent(finder, 4, l1);
  m_editor->ParentChosen(Page(), 1293, finder);
  EXPECT_TRUE(Save());
  EXPECT_EQ(Stored(4900, other, 4911), "Labour:Site:Travel");
  EXPECT_EQ(Stored(4900, other, 4915), "2");
  EXPECT_EQ(Stored(4900, below, 4911), "Labour:Site:Travel:Mileage");
  EXPECT_EQ(Stored(4900, below, 4915), "3");
}

TEST_F(ItemEditorTest, TheInventoryPagesOpenTheControlsOfTheMasksBits) {
  // The enabled and disabled lists hold the controls of one page under one mask, and save tells
  // whether that page shows its Save button. The button goes with the open controls: with 0x2000 a
  // desktop item shows it on page 1, where 1236 is open, but not on pages 0 and 2, where nothing
  // is.
  struct Case {
    int32_t mask;
    tovalo::testing::Origin origin;
    int32_t page;
    std::vector<int32_t> enabled;
    std::vector<int32_t> disabled;
    bool save;
  };
  using tovalo::testing::Origin;
using tovalo::testing::RecordEditorTest;
  // The controls of dialog 781 that stay closed for a desktop item even with all three edit bits,
  // 0x7000, set.
  const std::vector<int32_t> locked781 = {1218, 1028, 1219, 1227};
  const Case cases[] = {
      {0x4000, Origin::kDesktop, 0, {1002, 1003}, {1005, 1218, 1028, 1219, 1227}, true},
      {0x4000, Origin::kDesktop, 1, {1234, 1232}, {1236, 1235, 1237}, true},
      {0x4000, Origin::kDesktop, 2, {1246}, {1247, 1250, 1248, 1249}, true},
      {0x2000, Origin::kDesktop, 0, {}, {1002, 1003, 1005, 1218, 1028, 1219, 1227}, false},
      {0x2000, Origin::kDesktop, 1, {1236}, {1234, 1232, 1235, 1237}, true},
      {0x2000, Origin::kDesktop, 2, {}, {1246, 1247, 1250, 1248, 1249}, false},
      {0x1000, Origin::kDesktop, 1, {}, {1234, 1232, 1236, 1235, 1237}, false},
      {0x7000, Origin::kDesktop, 0, {1002, 1003, 1005}, locked781, true},
      {0x7000, Origin::kDesktop, 1, {1234, 1232, 1236}, {1235, 1237}, true},
      {0x7000, Origin::kDesktop, 2, {1246}, {1247, 1250, 1248, 1249}, true},
      // An item made here opens everything but the quantity on hand, whatever the mask.
      {0, Origin::kDevice, 0, {1002, 1003, 1005, 1218, 1219, 1227}, {1028}, true},
      {0, Origin::kDevice, 1, {1234, 1232, 1236, 1235, 1237}, {}, true},
      {0, Origin::kDevice, 2, {1246, 1247, 1250, 1248, 1249}, {}, true},
  };
  // The Save button of each page, indexed by page number.
  const int32_t saves[] = {1224, 1228, 1242};
  int32_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mask) + " page " + std::to_string(c.page));
    m_config.SetInt(UCFG_ITEM_PERMISSION, c.mask);
    const int32_t item =
        m_db.AddItem(ItemKind::Item, "Bolt " + std::to_string(++count), {}, c.origin);
    Open(1, item);
    m_editor->ShowPage(c.page);
    m_driver.PumpUntilIdle();
    for (const int32_t id : c.enabled) EXPECT_TRUE(Enabled(id)) << id;
    for (const int32_t id : c.disabled) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(Shown(saves[c.page]), c.save);
  }
}

TEST_F(ItemEditorTest, ADesktopItemOpensOnlyTheFieldsItsMaskAllows) {
  // Only the price bit is set, for all three kinds, so the one control open on a main page should
  // be the price edit.
  m_config.SetInt(UCFG_ITEM_PERMISSION, 0x1000);
  m_config.SetInt(UCFG_ITEM_NON_INVENTORY_PERMISSION, 0x1000);
  m_config.SetInt(UCFG_ITEM_SERVICE_PERMISSION, 0x1000);
  const int32_t bolt =
      m_db.AddItem(ItemKind::Item, "Bolt",
                   {{"SalesPrice", "4.00"},
                    {"IncomeAccountRef_RecId", std::to_string(m_income)},
                    {"COGSAccount_RecId", std::to_string(m_cogs)},
                    {"AssetAccountRef_RecId", std::to_string(m_asset)}});
  Open(1, bolt);
  EXPECT_TRUE(Enabled(1005));
  EXPECT_FALSE(Enabled(1002));
  EXPECT_FALSE(Enabled(1003));
  EXPECT_TRUE(Shown(1224));
  EXPECT_FALSE(Shown(1221));  // no create bit: no New
  // A scan on the main page without the name bit changes nothing.
  Page()->OnScan(NX_String("999"));
  EXPECT_EQ(Text(1002), "Bolt");
  // The other two pages hold nothing the price bit opens, so neither shows a Save button.
  Command(1225);
  EXPECT_EQ(PageId(), 776);
  EXPECT_FALSE(Shown(1228));
  Command(1231);
  EXPECT_EQ(PageId(), 777);
  EXPECT_FALSE(Shown(1242));
  EXPECT_FALSE(Enabled(1247));
  // The save keeps what no open control may change.
  Command(1244);
  Command(1230);
  ASSERT_EQ(PageId(), 781);
  // SetText changes even a disabled edit, which lets the test put a new name where the user could
  // not. The save must take the price from the open edit, 5.00, and leave the stored name as
  // "Bolt".
  SetText(1002, "Changed");
  SetText(1005, "5.00");
  EXPECT_TRUE(Save());
  EXPECT_EQ(Stored(2900, bolt, 2910), "Bolt");
  EXPECT_EQ(Stored(2900, bolt, 2921), "5.00");
  // The same bit works alike in the other two editors: the price edit opens, the name stays
  // closed, and one open control is enough for the Save button to show.
  const int32_t paint = m_db.AddItem(ItemKind::ItemNonInventory, "Paint");
  Open(3, paint);
  EXPECT_TRUE(Enabled(1257));
  EXPECT_FALSE(Enabled(1254));
  EXPECT_TRUE(Shown(1286));
  const int32_t labour = m_db.AddItem(ItemKind::ItemService, "Labour");
  Open(4, labour);
  EXPECT_TRUE(Enabled(1295));
  EXPECT_FALSE(Enabled(1292));
  EXPECT_TRUE(Shown(1299));
}

}  // namespace
