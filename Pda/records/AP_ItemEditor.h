// The item editors: inventory items (three pages), non-inventory and service items (a one-page
// form and a two-page form of the same record, chosen by the record's sales-and-purchase flag).
// One implementation serves the three: each editor is described by a table (its item table,
// fields, permission mask, default accounts, pages and bindings), and the frame set and page
// classes read everything from it.
//
// Items from the desktop change only in the fields that the kind's mask opens (AP_EditPolicy's
// field-edit check); the save keeps every other field of such an item as stored.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_RecordEditor.h"

// The commands of a page, in the order of AP_ItemPageInfo::ids.
enum class AP_ItemCommand : int32_t { Save, Undo, New, Close, Home, NextPage, PrevPage };
constexpr int kItemCommandCount = 7;

// What a combo of a page opens when the user taps it.
enum class AP_ItemPick : int32_t {
  kCheckedParent,  // the items list; the chosen parent passes the parent check
  kParent,         // the items list; the parent check as well, then the sub-level
  kVendor,
  kAccount,  // the accounts list narrowed to `accountType` (0: all)
};
struct AP_ItemPickerRow {
  int32_t ctrlId;
  AP_ItemPick pick;
  int32_t accountType;
};

// One page of an editor.
struct AP_ItemPageInfo {
  uint16_t dialogId;
  uint32_t menuBarId;
  const char* title;
  const char* caption;
  bool scanner;        // the page takes bar-code reads into its name edit
  int32_t ids[kItemCommandCount];  // 0: the page has no such command
  int32_t nameId;      // the name edit
  int32_t descId;      // the description edit (0: none)
  int32_t priceId;     // the price or cost edit
  int32_t variantBox;  // the check box that switches the form (0: none)
  bool twoPageForm;    // a page of the two-page form
  std::vector<int32_t> lockedForDesktop;  // disabled on an item from the desktop
  int32_t Id(AP_ItemCommand command) const { return ids[static_cast<int>(command)]; }
};

// A control and the right that opens it on an item from the desktop.
struct AP_ItemFieldRight {
  int32_t ctrlId;
  AP_ItemField field;
};

// A number edit: the control, whether a minus sign is allowed, and its decimals.
struct AP_ItemNumberEdit {
  int32_t ctrlId;
  bool negatives;
  int32_t decimals;
};

// Everything that sets one editor apart.
struct AP_ItemEditorInfo {
  int32_t itemKind;  // 1, 3 or 4
  int32_t tableId;
  int32_t permissionField;       // UserConfig
  int32_t defaultAccountsField;  // UserConfig
  std::vector<int32_t> defaultAccountFields;
  int32_t controlRecIdField;  // the Control record's last saved item of the kind
  const NX_BindingTableRow* bindings;
  const NX_PageTableRow* pageTable;
  std::vector<AP_ItemPageInfo> pages;
  std::vector<AP_ItemPickerRow> pickers;
  std::vector<int32_t> taxCombos;
  std::vector<AP_ItemFieldRight> rights;
  std::vector<AP_ItemNumberEdit> numberEdits;
  // The account combos the save requires, by form: {control, box text}.
  struct Required {
    int32_t ctrlId;
    const char* text;
  };
  std::vector<Required> requiredOnePage;  // also the inventory editor's list
  std::vector<Required> requiredTwoPage;

  int32_t Field(int32_t offset) const { return tableId + offset; }
  const AP_ItemPageInfo* PageOf(uint16_t dialogId) const;
  bool HasVariants() const { return itemKind != 1; }
};

// What a page's dialog carries besides its bound controls and commands (0: nothing).
struct AP_ItemPageExtras {
  uint16_t dialogId;
  int32_t scrollBar;      // the description edit's scroll bar
  int32_t greyedArrow;    // the greyed image in place of the missing page arrow (-1: no id)
  int32_t salesTax;       // the main pages' sales-tax combo, narrowed beside the purchase tax
  int32_t purchaseTax;    // the main pages' purchase-tax combo
  int32_t purchaseLabel;  // and its label
};
const AP_ItemPageExtras& AP_ItemPageExtrasOf(uint16_t dialogId);
// The width of the main pages' sales-tax combo.
constexpr int32_t kItemSalesTaxWidth = 45;

// The descriptions of the three editors (kind 1, 3, 4); null for another kind.
const AP_ItemEditorInfo* AP_ItemEditorInfoOf(int32_t itemKind);

class AP_ItemFrameSet : public AP_TableFrameSet {
  NX_DECLARE_CLASS(AP_ItemFrameSet, AP_TableFrameSet)

 public:
  explicit AP_ItemFrameSet(const AP_ItemEditorInfo& info);

  const AP_ItemEditorInfo& Info() const { return *m_info; }
  // Builds the record set, the pages and the lookups and shows the record (0: a new item);
  // a failure is in the status, and the opener then closes the pages.
  void Open(NX_Status& status, int32_t recId) override;
  // NX_FrameSet::New, then the default accounts; true when the status is clear.
  bool New(NX_Status& status) override;
  // The save checks, then the write; true when saved. A refused check told the user.
  bool Save(NX_Status& status) override;

  // The kind's permission mask.
  int32_t Permission() const;
  // Whether the control may change on the record shown.
  bool MayEdit(int32_t ctrlId);
  // The default accounts into the stored record (a new item's).
  void ApplyDefaultAccounts();
  // The one-page or the two-page form: the flag into both records, the description carried
  // over, the form's first page shown.
  void SwitchForm(bool twoPages);
  // The two-page form's flag into both records and shown (after New or Undo on its pages).
  void KeepTwoPageForm();
  // A parent chosen in the items list: the parent check (a refusal told with its box, owned
  // by the page on the non-inventory and service editors), then the sub-level and the combo.
  void ParentChosen(NX_Frame* page, int32_t comboId, NX_Recordset& finder);

 private:
  bool SaveChecked(NX_Status& status, bool* descendantsStale);
  void RestorePercent();
  const AP_ItemEditorInfo* m_info;
  bool m_percentMoved = false;
};

class AP_InventoryItemFrameSet : public AP_ItemFrameSet {
 public:
  AP_InventoryItemFrameSet();
};
class AP_NonInventoryItemFrameSet : public AP_ItemFrameSet {
 public:
  AP_NonInventoryItemFrameSet();
};
class AP_ServiceItemFrameSet : public AP_ItemFrameSet {
 public:
  AP_ServiceItemFrameSet();
};

// A page of an item editor.
class AP_ItemPage : public AP_BoundPage {
  NX_DECLARE_CLASS(AP_ItemPage, AP_BoundPage)

 public:
  AP_ItemPage(uint16_t dialogId, AP_ItemFrameSet* frameSet);

  bool Init() override;
  bool OnCommand(plat::WPARAM id) override;
  void OnScan(const NX_String& text) override;
  const NX_LayoutRow* GetLayoutTable() override;

  AP_ItemFrameSet* Editor() const;
  const AP_ItemPageInfo& Info() const { return *m_info; }

 private:
  void ApplyAccess();
  void NewRecord();
  void Undo();
  void NameChanged();
  void OpenPicker(const AP_ItemPickerRow& row);
  // The wrapper of a bound control by its binder; a number edit by the editor's table.
  static std::unique_ptr<NX_Wnd> MakeControl(NX_FramePage* page, const NX_BindingTableRow& row);

  const AP_ItemPageInfo* m_info;
  int32_t m_pickedCombo = 0;  // the parent combo whose picker is open
};

// The editor of an item kind (1, 3, 4), not yet opened; null for another kind.
NX_FrameSet* AP_NewItemEditor(int32_t itemKind);

// The layout rows of a page of any item editor.
const NX_LayoutRow* AP_ItemPageLayout(uint16_t dialogId);

// The dialogs and menu bars of the three editors' pages.
void AP_AddItemEditorResources(plat::HINSTANCE module);
// Registers the editors' pages as screens and fills the item editor slot (start-up).
void AP_RegisterItemEditors();

#endif  // NX_BUILD_PDA
