// The Items list over a device database made with the builder, driven as a user would: the kind
// combo box and the find box, the cells, the browse and picker taps, scans, and the item
// creation with stand-in item editors in the editor slot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/NX_ScanMarlix.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/records/AP_ItemEditor.h"
#include "Pda/records/AP_ItemList.h"
#include "Pda/records/tests/RecordScreenTesting.h"
#include "datamodel/UserPermissions.h"
#include "platform/ce/plat_scanner.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_window.h"
#include "testing/MessageBoxScript.h"

namespace {

using namespace plat;
using tovalo::testing::CloseAbove;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::NameListTest;

constexpr uint16_t kEditorDialog = 9610;
// Bits of a kind's permission mask. The fixture starts with both set for inventory items, 0x0041
// in all; the non-inventory and service masks are separate settings, changed through SetMasks.
constexpr int32_t kCreate = 0x0001;
constexpr int32_t kSeeCost = 0x0040;

class ScanningApp : public NX_App {
 public:
  ScanningApp() : NX_App(new NX_ScanMarlix) {}
};

// A stand-in item editor: one page with the kind's name edit bound to the item's Name, over the
// kind's own table.
struct StandInKind {
  // The kind number, the base number of the kind's table, and the edit that shows its name. Field
  // ids are offsets from the base: for table 4900 the record id is 4901, the sync flags 4904 and
  // the name 4910.
  int32_t kind;
  int32_t table;
  int32_t nameEdit;
};
// A row's position is the slot number used by StandInPage, StandInEditor and kStandInBindings, so
// these rows and the binding tables must stay in the same order.
constexpr StandInKind kStandIns[] = {{1, 2900, 1002}, {3, 3500, 1254}, {4, 4900, 1292}};

// One dialog serves all three kinds. The page attaches the three name edits whichever slot is
// open, and the slot's binding table decides which one is tied to a field.
class StandInPage : public NX_FramePage {
 public:
  explicit StandInPage(NX_FrameSet* frameSet)
      : NX_FramePage(kEditorDialog, frameSet, false, false),
        m_edits{NX_EditCtrl(this), NX_EditCtrl(this), NX_EditCtrl(this)} {}
  // The edits are attached before the base Init runs and detached before the base Destroy, so the
  // base class works with live controls at both ends.
  bool Init() override {
    for (int32_t slot = 0; slot < 3; ++slot) {
      m_edits[slot].Attach(GetControl(kStandIns[slot].nameEdit));
    }
    return NX_FramePage::Init();
  }
  void Destroy() override {
    for (NX_EditCtrl& edit : m_edits) edit.Detach();
    NX_FramePage::Destroy();
  }

 private:
  NX_EditCtrl m_edits[3];
};

NX_FramePage* MakeStandInPage(NX_FrameSet* frameSet, int32_t) { return new StandInPage(frameSet); }
const NX_PageTableRow kStandInPages[] = {{kEditorDialog, &MakeStandInPage},
                                         {NX_TABLE_END, nullptr}};
// Indexed by slot. Each table binds one edit to the name field, base plus 10, such as edit 1292 to
// field 4910, and ends with an NX_TABLE_END row.
const NX_BindingTableRow kStandInBindings[3][2] = {
    {{kEditorDialog, 1002, 2910, &MakeTextBinding}, {NX_TABLE_END, 0, 0, nullptr}},
    {{kEditorDialog, 1254, 3510, &MakeTextBinding}, {NX_TABLE_END, 0, 0, nullptr}},
    {{kEditorDialog, 1292, 4910, &MakeTextBinding}, {NX_TABLE_END, 0, 0, nullptr}},
};

std::vector<std::string>& Opened() {
  static std::vector<std::string> opened;
  return opened;
}

class StandInEditor : public NX_FrameSet {
 public:
  explicit StandInEditor(int32_t slot) : NX_FrameSet(false, false), m_slot(slot) {
    const int32_t table = kStandIns[slot].table;
    SetDocument(new NX_BoundRecordset(new NX_Filter(PdaSchema.FindTableById(table), table + 1)));
    SetRecIdField(table + 1);
    SetSyncFlagsField(table + 4);
    BuildPages(kStandInPages, kStandInBindings[slot]);
  }
  // The call is logged before the document is opened, so a failed open counts as well. Record id 0
  // starts a new record, another id moves to that record, and the first page appears only if that
  // step succeeds.
  void Open(NX_Status& status, int32_t recId) override {
    Opened().push_back(std::to_string(kStandIns[m_slot].kind) + ":" + std::to_string(recId));
    if (!GetDocument()->OpenDefault(status)) return;
    if (recId == 0 ? New(status) : GoToRecord(status, recId)) ShowFirstPage();
  }
  int32_t NewRecId() override { return AP_ControlRecord::Current()->NextRecIdQuiet(); }
  NX_Schema* GetSchema() override { return &PdaSchema; }
  // Stores the item as an active top-level one and remembers it as the kind's last item.
  bool Save(NX_Status& status) override {
    const int32_t table = kStandIns[m_slot].table;
    // The typed text has to reach the record first, because the next line copies the name field
    // into field 11 and would otherwise copy the old value.
    GetDocument()->ReadControls();
    FieldById(table + 11)->SetString(FieldById(table + 10)->Text());
    FieldById(table + 12)->SetI32(1);
    if (!NX_FrameSet::Save(status)) return false;
    // Reached only after the base class has saved, so a failed save leaves the remembered item of
    // this kind as it was.
    AP_ControlRecord::Current()->SetInt(
        AP_ControlRecord::LastItemRecIdField(kStandIns[m_slot].kind),
        FieldById(table + 1)->GetI32());
    return status.IsGood();
  }

 private:
  int32_t m_slot;
};

// A transaction editor whose lines page carries the list box 1025 of the kind menu; the lines
// it was handed are kept as "record id:name".
constexpr uint16_t kTxnHeader = 9620;
constexpr uint16_t kTxnLines = 9621;

class TxnLinesPage : public AP_TxnPage {
 public:
  TxnLinesPage(uint16_t dialogId, AP_TxnFrameSet* frameSet) : AP_TxnPage(dialogId, frameSet) {}
  // The row is read from the finder while it still stands on the scanned item, and kept as text
  // for the test to compare later.
  void AddScannedItem(NX_Status&, AP_ItemFinder& finder) override {
    Lines().push_back(std::to_string(finder.CurrentRecId()) + ":" + finder.CurrentName().c_str());
  }
  // Static like the Opened log, but not cleared by the fixture: a test that reads it must empty it
  // first.
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

// Index 0 gives the header page and index 1 the lines page. The downcast holds because kTxnPages
// is built by TxnEditor alone, which is an AP_TxnFrameSet.
NX_FramePage* MakeTxnPage(NX_FrameSet* frameSet, int32_t index) {
  return new TxnLinesPage(index == 0 ? kTxnHeader : kTxnLines,
                          static_cast<AP_TxnFrameSet*>(frameSet));
}
const NX_PageTableRow kTxnPages[] = {
    {kTxnHeader, &MakeTxnPage}, {kTxnLines, &MakeTxnPage}, {NX_TABLE_END, nullptr}};
const NX_BindingTableRow kNoBindings[] = {{NX_TABLE_END, 0, 0, nullptr}};

class TxnEditor : public AP_TxnFrameSet {
 public:
  TxnEditor() : AP_TxnFrameSet(1, false) {
    // Any table serves as the document: nothing is stored.
    SetDocument(new NX_BoundRecordset(new NX_Filter(PdaSchema.FindTableById(1900), 1901)));
    SetRecIdField(1901);
    SetSyncFlagsField(1904);
    BuildPages(kTxnPages, kNoBindings);
  }
  // The record id is ignored: it starts a new record and goes straight to page 1, the lines page,
  // since that is where scanned items arrive.
  void Open(NX_Status& status, int32_t) override {
    if (GetDocument()->OpenDefault(status) && New(status)) ShowPage(1);
  }
  int32_t NewRecId() override { return AP_ControlRecord::Current()->NextRecIdQuiet(); }
  NX_Schema* GetSchema() override { return &PdaSchema; }
};

// Turns a kind number into a slot. A kind without a row, such as 8 for sales tax, gets a null
// pointer instead of an editor.
NX_FrameSet* MakeStandInEditor(int32_t kind) {
  for (int32_t slot = 0; slot < 3; ++slot) {
    if (kStandIns[slot].kind == kind) return new StandInEditor(slot);
  }
  return nullptr;
}

struct Picked {
  int32_t recId = 0;
  int32_t kind = 0;
  int calls = 0;
};

// The context is the Picked that the test passed to AP_MakeItemPicker, so it must live as long as
// the picker can call back. The call count lets the test see that a tap reports exactly once.
void OnPicked(void* context, NX_Status&, NX_Frame*, NX_Recordset& records) {
  auto* picked = static_cast<Picked*>(context);
  auto& finder = static_cast<AP_ItemFinder&>(records);
  picked->recId = finder.CurrentRecId();
  picked->kind = finder.CurrentItemType();
  ++picked->calls;
}

class ItemListTest : public NameListTest<AP_ItemListFrame> {
 protected:
  // Resources, the scanner library, the editor slot and the items are all in place before
  // ShowMain. Tests that need other items, masks or editors change them afterwards, before they
  // open the list.
  ItemListTest()
      : NameListTest(&AP_AddItemListResources, UCFG_ITEM_PERMISSION, kCreate | kSeeCost,
                     AP_PickerKind::Item) {
    AddDialogResource(
        Module(), kEditorDialog,
        NX_HandheldDialog(240, 268,
                          {NX_Control(kEditClass, 1002, "", WS_BORDER, 0, 0, 100, 18),
                           NX_Control(kEditClass, 1254, "", WS_BORDER, 0, 20, 100, 18),
                           NX_Control(kEditClass, 1292, "", WS_BORDER, 0, 40, 100, 18)}));
    AddDialogResource(Module(), kTxnHeader, NX_HandheldDialog(240, 268, {}));
    AddDialogResource(
        Module(), kTxnLines,
        NX_HandheldDialog(240, 268, {[] {
                            // The box is built in a lambda because its hidden flag has to be set
                            // after NX_Control has made the template.
                            DialogItemTemplate box =
                                NX_Control(kListBoxClass, 1025, "", 0, 100, 100, 10, 10);
                            box.hidden = true;
                            return box;
                          }()}));
    InstallScannerLibrary();
    AP_SetNewItemEditor(&MakeStandInEditor);
    Opened().clear();
    // Ids count up per table in the order of these calls: Bolt 1, M6 2, Long 3, bONNET 4, Elbow 5,
    // Gone 6. Tests also address rows by position in the list of all kinds, so adding or
    // reordering items here moves ids and rows.
    m_bolt = m_db.AddItem(ItemKind::Item, "Bolt",
                          {{"Barcode", "111"}, {"PurchaseCost", "2.50"}, {"SalesPrice", "4.00"}});
    m_bolt2 = m_db.AddSubItem(ItemKind::Item, m_bolt, "M6");
    m_bolt3 = m_db.AddSubItem(ItemKind::Item, m_bolt2, "Long");
    m_db.AddItem(ItemKind::Item, "bONNET");
    m_db.AddItem(ItemKind::Item, "Elbow");
    m_db.AddItem(ItemKind::Item, "Gone", {{"IsActive", "0"}});
    m_paint = m_db.AddItem(ItemKind::ItemNonInventory, "Paint", {{"PurchaseCost", "9.00"}});
    m_labour = m_db.AddItem(ItemKind::ItemService, "Labour", {{"Barcode", "444"}});
    m_db.AddItem(ItemKind::ItemAssembly, "Kit", {{"Barcode", "333"}, {"PurchaseCost", "7.00"}});
    m_tax = m_db.AddItem(ItemKind::ItemSalesTax, "VAT");
    ShowMain();
  }
  ~ItemListTest() override {
    // The screens close while the scanning app is still there.
    if (m_mainAlive && *m_mainAlive) {
      CloseAbove(m_main);
      // CloseAbove may already have ended the main window, so the flag is tested again before it
      // is closed.
      if (*m_mainAlive) m_main->Close(0);
    }
    AP_SetNewItemEditor(nullptr);
    // The scanner is closed while its library is still installed, and the library is removed after
    // that.
    m_app.GetScanner()->Close();
    RemoveScannerLibrary();
  }

  void SetMasks(int32_t inventory, int32_t nonInventory, int32_t service) {
    m_config.SetInt(UCFG_ITEM_PERMISSION, inventory);
    m_config.SetInt(UCFG_ITEM_NON_INVENTORY_PERMISSION, nonInventory);
    m_config.SetInt(UCFG_ITEM_SERVICE_PERMISSION, service);
  }

  // The first column of every row.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const std::string& row : Rows()) names.push_back(row.substr(0, row.find('|')));
    return names;
  }
  // A label is delivered only if the screen has a read armed. The assertion leaves just this
  // helper, not the calling test, which goes on with its own checks.
  void Scan(const std::string& label) {
    ASSERT_TRUE(ScanLabel(label)) << "no read armed for " << label;
    m_driver.PumpUntilIdle();
  }
  bool Visible(int32_t id) { return IsWindowVisible(m_list->GetControl(id)); }

  ScanningApp m_app;
  int32_t m_bolt = 0, m_bolt2 = 0, m_bolt3 = 0, m_paint = 0, m_labour = 0, m_tax = 0;
};

TEST_F(ItemListTest, TheScreenAgreesWithItsResources) {
  AP_RegisterItemScreens();
  AP_AddResources(Module());
  // The check covers all registered screens, but only findings that name the item list fail here.
  for (const std::string& finding : NX_CheckScreens(Module(), AP_Screens())) {
    EXPECT_EQ(finding.find("AP_ItemListFrame"), std::string::npos) << finding;
  }
  EXPECT_THAT(ListedScreens(), ::testing::Contains("AP_ItemListFrame"));
  // These slots are global, so they are set back to null and nothing registered here reaches a
  // later test.
  AP_SetNewPicker(AP_PickerKind::Item, nullptr);
  AP_SetCreateNewItem(nullptr);
  AP_SetNewItemEditor(nullptr);
}

TEST_F(ItemListTest, TheKindShownLastNarrowsAndTheFindBoxNarrowsByPrefix) {
  m_control.SetItemFilter(3);
  OpenList();
  EXPECT_EQ(m_list->Kind(), 3);
  EXPECT_EQ(m_driver.Dump(m_list->GetControl(AP_IDC_ITEMLIST_KIND)).find("Non Inventory Item") !=
                std::string::npos,
            true);
  EXPECT_EQ(Names(), std::vector<std::string>{"Paint"});
  EXPECT_TRUE(Visible(AP_IDC_ITEMLIST_FIND));

  // Inventory items: sub-items indented two blanks a level; the inactive item is not listed.
  m_driver.Choose(AP_IDC_ITEMLIST_KIND, "Inventory Item");
  m_driver.PumpUntilIdle();
  EXPECT_EQ(m_control.GetItemFilter(), 1);
  const std::vector<std::string> all = {"Bolt", "  M6", "    Long", "bONNET", "Elbow"};
  EXPECT_EQ(Names(), all);
  const std::vector<std::string> bo = {"Bolt", "  M6", "    Long", "bONNET"};
  // The prefix ignores case, so "bo" finds both Bolt and bONNET. M6 and Long stay as well,
  // although their shown names do not begin with it, because they sit below Bolt. Elbow drops out.
  for (const char* text : {"bo", "BO", "Bo"}) {
    SCOPED_TRACE(text);
    m_driver.Type(AP_IDC_ITEMLIST_FIND, text);
    EXPECT_EQ(Names(), bo);
  }
  m_driver.Type(AP_IDC_ITEMLIST_FIND, "lbow");  // never inside a name
  EXPECT_EQ(Names(), std::vector<std::string>{});
  // The box is emptied behind the driver's back, so the command is sent by hand to make the list
  // read it again. An empty text narrows nothing.
  SetWindowText(m_list->GetControl(AP_IDC_ITEMLIST_FIND), "");
  m_list->OnCommand(AP_IDC_ITEMLIST_FIND);
  EXPECT_EQ(Names(), all);

  // "All": every kind in the finder's order, no find box; the same for a kind without one.
  for (const char* kind : {"All", "Item Sales Tax"}) {
    SCOPED_TRACE(kind);
    m_driver.Choose(AP_IDC_ITEMLIST_KIND, kind);
    m_driver.PumpUntilIdle();
    EXPECT_FALSE(Visible(AP_IDC_ITEMLIST_FIND));
    EXPECT_FALSE(IsWindowEnabled(m_list->GetControl(AP_IDC_ITEMLIST_FIND)));
    EXPECT_FALSE(Visible(AP_IDC_ITEMLIST_FIND_LABEL));
    // A narrowing command without a find box is ignored.
    m_list->OnCommand(AP_IDC_ITEMLIST_FIND);
  }
  // Relies on the loop ending on the sales-tax kind, so its order matters.
  EXPECT_EQ(Names(), std::vector<std::string>{"VAT"});
  m_driver.Choose(AP_IDC_ITEMLIST_KIND, "All");
  m_driver.PumpUntilIdle();
  // Kinds come in the finder's order, not in the order the items were added: inventory, assembly,
  // non-inventory, service, sales tax.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Bolt", "  M6", "    Long", "bONNET", "Elbow", "Kit",
                                               "Paint", "Labour", "VAT"}));
}

TEST_F(ItemListTest, TheCostShowsOnlyForKindsWhoseMaskMaySeeIt) {
  struct Case {
    int32_t inventory, nonInventory, service;
    bool column;
    std::string bolt, paint, kit;
  };
  // The column appears as soon as one of the three masks has the cost bit, and a cell is filled
  // only if its own kind's mask has it. In the third case only service items qualify, so the
  // column is there while Bolt, Paint and Kit are blank. In the last case it is missing
  // altogether.
  const Case cases[] = {
      {kSeeCost, 0, 0, true, "2.50", "", ""},
      {0, kSeeCost, 0, true, "", "9.00", ""},
      {0, 0, kSeeCost, true, "", "", ""},
      {0, 0, 0, false, "", "", ""},
  };
  m_control.SetItemFilter(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bolt + "/" + c.paint);
    // The masks are set before the list is opened, and each case opens a fresh list, so the
    // columns are built from that case's masks.
    SetMasks(c.inventory, c.nonInventory, c.service);
    OpenList();
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 9u);
    auto cost = [&](int32_t row) {
      // Name|Description|Price|Cost|QOH|Barcode, or without the Cost.
      std::vector<std::string> cells;
      std::string rest = rows[static_cast<size_t>(row)] + "|";
      // The bar added to the row above closes the last cell too, so that this loop also collects
      // it, even when empty. A row with the cost gives six cells, one without gives five.
      for (size_t at; (at = rest.find('|')) != std::string::npos; rest.erase(0, at + 1)) {
        cells.push_back(rest.substr(0, at));
      }
      return cells;
    };
    EXPECT_EQ(cost(0).size(), c.column ? 6u : 5u);
    // Cell 3 is the cost only when the column exists; without it the quantity moves into that
    // place. Rows 0, 5 and 6 are Bolt, Kit and Paint in the list of all kinds.
    if (c.column) {
      EXPECT_EQ(cost(0)[3], c.bolt);
      EXPECT_EQ(cost(6)[3], c.paint);
      EXPECT_EQ(cost(5)[3], c.kit);  // assemblies never show a cost
    }
    m_list->Close(0);
    m_driver.PumpUntilIdle();
  }
}

TEST_F(ItemListTest, ATappedRowOpensItsEditorOrSaysItsDetailCannotBeViewed) {
  m_control.SetItemFilter(0);
  OpenList();
  MessageBoxScript boxes;
  boxes.Expect("Item Sales Tax", "Detail for ItemSalesTax records cannot be viewed.", IDOK);
  m_driver.TapItem(AP_IDC_ITEMLIST_GRID, 8);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(boxes.Pending(), 0u);
  EXPECT_TRUE(ListAlive());
  // The tapped item is remembered for its kind even though no editor opened.
  EXPECT_EQ(m_control.GetLastItemRecId(8), m_tax);

  // A service item opens its editor; the list comes back on it when the editor closes.
  m_driver.TapItem(AP_IDC_ITEMLIST_GRID, 7);
  m_driver.PumpUntilIdle();
  // The log holds just this one entry, which also shows that the tap on the sales-tax row opened
  // no editor.
  EXPECT_EQ(Opened(), std::vector<std::string>{"4:" + std::to_string(m_labour)});
  EXPECT_EQ(m_control.GetLastItemRecId(4), m_labour);
  NX_Frame::CurrentFrame()->Close(0);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_list);

  // Picker: the same sales-tax row goes to the callback, and the list closes.
  m_list->Close(0);
  m_driver.PumpUntilIdle();
  Picked picked;
  AP_SetNewItemPicker(&AP_NewItemPicker);
  OpenList(static_cast<AP_ItemListFrame*>(AP_MakeItemPicker(&picked, &OnPicked, -1, 0, -1)));
  AP_SetNewItemPicker(nullptr);
  EXPECT_TRUE(m_list->IsPicker());
  m_driver.TapItem(AP_IDC_ITEMLIST_GRID, 8);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(picked.calls, 1);
  EXPECT_EQ(picked.recId, m_tax);
  EXPECT_EQ(picked.kind, 8);
  EXPECT_FALSE(ListAlive());
}

TEST_F(ItemListTest, TheItemShownFirstIsLookedUpInItsKindsTable) {
  // Record ids are counted per item table: Bolt, Paint, Labour, Kit and VAT all have id 1, and
  // the inactive inventory item Gone shares id 6 with the service item Sanding.
  ASSERT_EQ(m_bolt, 1);
  ASSERT_EQ(m_labour, 1);
  // The id is forced to 6 to collide with Gone. Sanding also sorts after Labour, so selecting it
  // cannot be mistaken for falling back to the first row.
  m_db.AddItem(ItemKind::ItemService, "Sanding", {{"RecId", "6"}});
  m_control.SetInt(AP_ControlRecord::LastItemRecIdField(1), 6);
  struct Case {
    const char* name;
    int32_t listKind, preselectedKind, recId;
    std::string selected;
  };
  // Id -1 falls back to the remembered item. An explicit id counts only together with a kind the
  // list shows: id 1 with kind 4 is Labour, not Bolt. Kind 4 on a list of kind 3, or id 6 without
  // a kind on all kinds, matches nothing, and the first row is selected.
  const Case cases[] = {
      // "All" remembers the inventory item: Gone is not listed, so nothing is preselected.
      {"remembered, all kinds", 0, 0, -1, "Bolt"},
      {"remembered, service items", 4, 0, -1, "Sanding"},
      {"a service item on all kinds", 0, 4, m_labour, "Labour"},
      {"a sales-tax item on all kinds", 0, 8, m_tax, "VAT"},
      {"an inventory item on all kinds", 0, 1, m_bolt3, "    Long"},
      {"the list's own kind", 3, 0, m_paint, "Paint"},
      {"another kind than the list's", 3, 4, 6, "Paint"},
      {"an id without a kind on all kinds", 0, 0, 6, "Bolt"},
  };
  m_control.SetInt(AP_ControlRecord::LastItemRecIdField(4), 6);
  m_control.SetItemFilter(0);
  AP_SetNewItemPicker(&AP_NewItemPicker);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picked picked;
    OpenList(static_cast<AP_ItemListFrame*>(
        AP_MakeItemPicker(&picked, &OnPicked, c.listKind, c.preselectedKind, c.recId)));
    const int32_t row = m_list->Grid().GetCurrentRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(Names()[static_cast<size_t>(row)], c.selected);
    m_list->Close(0);
    m_driver.PumpUntilIdle();
  }
  AP_SetNewItemPicker(nullptr);
}

TEST_F(ItemListTest, AScanOpensTheScannedItemOrSaysItIsNotFound) {
  OpenList();
  Scan("444");
  EXPECT_EQ(Opened(), std::vector<std::string>{"4:" + std::to_string(m_labour)});
  NX_Frame::CurrentFrame()->Close(0);
  m_driver.PumpUntilIdle();
  ASSERT_EQ(NX_Frame::CurrentFrame(), m_list);
  Scan("333");  // an assembly: nothing more
  // The count is still one: the code is known, so no message appears, but no editor opens for an
  // assembly either.
  EXPECT_EQ(Opened().size(), 1u);
  MessageBoxScript boxes;
  boxes.Expect("Item Not Found", "The item number  '123' does not exist !", IDOK);
  Scan("123");
  EXPECT_EQ(boxes.Pending(), 0u);
}

TEST_F(ItemListTest, CreateNewItemAsksTheKindAtItsAnchorAndChecksTheRight) {
  // A frame without control 1025 makes an inventory item and puts the number into its name.
  AP_NewItemChoice choice = AP_NewItem(m_main, NX_String("4711"));
  EXPECT_EQ(choice.kind, 1);
  // The new record already has its id while its editor is open and nothing has been saved.
  EXPECT_GT(choice.recId, 0);
  ASSERT_NE(NX_Frame::CurrentFrame(), m_main);
  char name[64] = {};
  GetWindowText(NX_Frame::CurrentFrame()->GetControl(1002), name, sizeof name);
  EXPECT_STREQ(name, "4711");
  EXPECT_EQ(m_control.GetItemFilter(), 1);
  NX_Frame::CurrentFrame()->Close(0);
  m_driver.PumpUntilIdle();

  // The list's New asks through the pop-up menu; the list then shows the kind chosen.
  m_control.SetItemFilter(1);
  OpenList();
  // The menu answer is queued before the tap, because the menu comes up while the tap is being
  // handled.
  m_driver.ChoosePopupItem("Service Item");
  m_driver.Tap(AP_IDC_ITEMLIST_NEW);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(Opened().back(), "4:0");
  EXPECT_EQ(m_control.GetItemFilter(), 4);
  EXPECT_EQ(m_list->Kind(), 4);

  // No create bits: no New picture, and New from the menu refuses each kind.
  NX_Frame::CurrentFrame()->Close(0);
  m_driver.PumpUntilIdle();
  m_list->Close(0);
  m_driver.PumpUntilIdle();
  SetMasks(0, 0, 0);
  OpenList();
  const int32_t kind = m_list->Kind();
  EXPECT_FALSE(Visible(AP_IDC_ITEMLIST_NEW));
  const struct {
    const char* item;
    const char* text;
  } refusals[] = {
      {"Inventory Item",
       "You do not have permission to create a new inventory item. Please see your Tovalo "
       "Administrator for appropriate permission."},
      {"Non Inventory Item",
       "You do not have permission to create a new non inventory item.  Please see your Tovalo "
       "Administrator for appropriate permission."},
      {"Service Item",
       "You do not have permission to create a new service item.  Please see your Tovalo "
       "Administrator for appropriate permission."},
  };
  // Compared again after the loop, to show that none of the refusals opened an editor.
  const size_t opened = Opened().size();
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.item);
    MessageBoxScript boxes;
    boxes.Expect("No Permission", refusal.text, IDOK);
    m_driver.ChoosePopupItem(refusal.item);
    // With the picture hidden, the command is sent through the menu, so the refusal comes from the
    // permission check itself and not from the missing picture.
    m_driver.MenuCommand(AP_IDC_ITEMLIST_NEW);
    m_driver.PumpUntilIdle();
    EXPECT_EQ(boxes.Pending(), 0u);
    EXPECT_EQ(m_list->Kind(), kind);  // a refused New keeps the kind
  }
  EXPECT_EQ(Opened().size(), opened);
}

TEST_F(ItemListTest, ANewServiceItemIsSavedInItsEditorListedAndItsCodeOpensIt) {
  AP_AddItemEditorResources(Module());
  AP_SetNewItemEditor(&AP_NewItemEditor);
  const int32_t account = m_db.AddAccount("Service Income");
  m_config.SetString(UCFG_DEFAULT_SERVICE_ITEM_ACCOUNTS, std::to_string(account).c_str());
  OpenList();
  m_driver.ChoosePopupItem("Service Item");
  m_driver.Tap(AP_IDC_ITEMLIST_NEW);
  m_driver.PumpUntilIdle();
  NX_Frame* page = NX_Frame::CurrentFrame();
  ASSERT_EQ(page->GetDialogId(), 785);
  SetWindowText(page->GetControl(1292), "Cleaning");
  m_driver.Tap(1299);  // Save
  m_driver.Tap(1297);  // Close: nothing left to save
  m_driver.PumpUntilIdle();
  ASSERT_EQ(NX_Frame::CurrentFrame(), m_list);
  EXPECT_EQ(m_list->Kind(), 4);
  // The list comes back on the new item's kind with the new item selected.
  const int32_t selected = m_list->Grid().GetCurrentRow();
  const std::vector<std::string> names = Names();
  ASSERT_GE(selected, 0);
  ASSERT_LT(static_cast<size_t>(selected), names.size());
  EXPECT_EQ(names[static_cast<size_t>(selected)], "Cleaning");
  EXPECT_EQ(names, (std::vector<std::string>{"Cleaning", "Labour"}));
  // A scanned service item opens the service editor on it.
  Scan("444");
  page = NX_Frame::CurrentFrame();
  ASSERT_EQ(page->GetDialogId(), 785);
  EXPECT_EQ(std::string(page->GetControlText(1292).c_str()), "Labour");
  page->Close(0);
  m_driver.PumpUntilIdle();
  AP_SetNewItemEditor(nullptr);
}

TEST_F(ItemListTest, AnUnknownCodeOnATransactionBecomesTheNewItemOnceItsEditorSavedIt) {
  AP_SetCreateNewItem(&AP_NewItem);
  m_config.SetInt(UCFG_BARCODE, 0);
  // Only service items may be created here, which matches the menu choice made after each scan.
  SetMasks(0, 0, kCreate);
  TxnLinesPage::Lines().clear();
  auto* editor = new TxnEditor;
  NX_Status status;
  editor->Open(status, 0);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  m_main->OpenChild(editor);
  m_driver.PumpUntilIdle();
  ASSERT_EQ(editor->GetCurrentPageIndex(), 1);

  // Cancelled: the new item's editor closes without a save, and nothing is added.
  MessageBoxScript boxes;
  boxes.Expect("Item Not Found", IDYES);
  m_driver.ChoosePopupItem("Service Item");
  Scan("555");
  EXPECT_EQ(editor->PendingItemKind(), 4);
  NX_Frame* itemPage = NX_Frame::CurrentFrame();
  ASSERT_NE(itemPage, editor->CurrentPage());
  // The page on top belongs to the new item's editor. Its frame set is closed directly, without
  // Save, which is what cancelling means to the waiting transaction.
  auto* itemEditor = static_cast<NX_FramePage*>(itemPage)->GetFrameSet();
  itemEditor->ClosePages(status);
  m_driver.PumpUntilIdle();
  EXPECT_TRUE(TxnLinesPage::Lines().empty());

  // Saved: exactly that item is handed to the lines page on return.
  boxes.Expect("Item Not Found", IDYES);
  m_driver.ChoosePopupItem("Service Item");
  Scan("555");
  // The pending id is read while the item editor is still open, so it can be compared with the
  // line added after the return.
  const int32_t recId = editor->PendingItemRecId();
  ASSERT_GT(recId, 0);
  // Fetched anew, because the editor from the cancelled round has been closed.
  itemEditor = static_cast<NX_FramePage*>(NX_Frame::CurrentFrame())->GetFrameSet();
  char name[64] = {};
  GetWindowText(NX_Frame::CurrentFrame()->GetControl(1292), name, sizeof name);
  EXPECT_STREQ(name, "555");
  ASSERT_TRUE(itemEditor->Save(status)) << status.Description().c_str();
  itemEditor->ClosePages(status);
  m_driver.PumpUntilIdle();
  // A single line proves both halves: the saved item was added once, and the cancelled one left
  // nothing behind.
  EXPECT_EQ(TxnLinesPage::Lines(), std::vector<std::string>{std::to_string(recId) + ":555"});
  EXPECT_EQ(boxes.Pending(), 0u);
  editor->ClosePages(status);
  m_driver.PumpUntilIdle();
  AP_SetCreateNewItem(nullptr);
}

}  // namespace
