// The lines pages of the credit memo, estimate, invoice and purchase order editors: one page
// class (AP_TxnLinesPage) over a descriptor row per type.
//
// The page lists the transaction's lines in a table (one row per line of the editor's row
// buffer and a blank row after them) and shows the transaction's tax and total after every
// change. Add, Insert and a tap on the blank row or on a line's Item cell open the item picker
// (the slot of AP_Pickers.h); the chosen item goes in through AddItemToTxn, after the type's
// refusals. A scan adds its item as a new line the same way. Once an item was added or
// replaced, the page asks for the line editor on that line through its own message queue, so
// the editor opens after the picker has closed; Cancel in the line editor right after an add
// removes every row the add inserted. The estimate's page adds the "^%" markup menu and Show
// Markup, the invoice's Receive Payment (the payment editor slot of AP_TxnFrameSet.h).
//
// Boxes: owned by the page, except Show Markup's.
//
// Threads: the user-interface thread only.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Resources.h"
#include "NX_Common_V1/NX_RowBufferRecordset.h"
#include "NX_Common_V1/NX_TableCtrl.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "platform/win/plat_resources.h"

class AP_TxnEditor;
struct AP_TxnLinesInfo;

// The message the page posts to itself to open the line editor: wParam the row.
constexpr plat::UINT AP_WM_OPEN_LINE_EDITOR = 9999;

class AP_TxnLinesPage : public AP_TxnPage {
  NX_DECLARE_CLASS(AP_TxnLinesPage, AP_TxnPage)

 public:
  AP_TxnLinesPage(const AP_TxnLinesInfo& info, AP_TxnFrameSet* frameSet);
  ~AP_TxnLinesPage() override;

  bool Init() override;
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  bool OnActivate() override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;
  const NX_LayoutRow* GetLayoutTable() override;
  void AddScannedItem(NX_Status& status, AP_ItemFinder& finder) override;

  // The document's lines.
  NX_RowBufferRecordset* Lines() const;
  // The tax and total texts; force: shown even while the credit memo's calc box is off.
  void ShowTotals(bool force = true);
  // Opens the item picker: on nothing (preselected -1) or on the current line's item.
  void OpenItemPicker();
  void OpenItemPickerForLine();
  // An item was chosen (the record set stands on it, in the item table): refused with the
  // type's box, or put into the lines by the insert mode. True when it went in.
  bool OnItemPicked(NX_Status& status, NX_Recordset& item, int32_t itemTable);
  // Deletes the current line (after the edit check).
  void RemoveLine();
  // The table's requests (the NX_TABLE_ codes) for the page as owner.
  static void Callback(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                       int32_t column, int32_t code, int32_t* hasText);
  // The line editor closes: 0 OK, 1 Cancel, 2 Delete.
  void OnLineEditorClosed(int32_t result);
  // The estimate's markup menu: the percentage chosen, 0 for none; and its application to
  // every line with a rate.
  double ChooseMarkup();
  void ApplyMarkupToAll(double percent);

  int32_t LineInsertMode() const { return m_mode; }
  NX_TableCtrl& Table() { return m_table; }
  // The total shown, as a number (what Receive Payment proposes).
  double TotalShown() const { return m_total; }
  // The rows the last add inserted (a group's line and its members; 1 otherwise).
  int32_t RowsAdded() const { return m_rowsAdded; }

 protected:
  // Opens the line editor on the row (the message's handler); nothing when it is gone.
  virtual void OpenLineEditor(int32_t row);

 private:
  static void Picked(void* context, NX_Status& status, NX_Frame* list, NX_Recordset& records);
  AP_TxnEditor* Editor() const;
  NX_FieldValue* HeaderField(const char* name) const;
  const NX_FieldValue* LineField(int32_t row, const char* name) const;
  NX_String CellText(int32_t row, int32_t columnId);
  void ChooseItem(int32_t row);
  bool HasCustomer();
  bool AddGuard();
  void StartAdd(int32_t mode);
  void Undo();
  void ReceivePayment();
  void ShowMarkup();
  void RefreshRowCount();
  bool CalcOn();
  // The list view's column shows nothing while narrower than 13 pixels (Tax, some Items).
  bool Narrow(int32_t column);
  void Redraw();

  const AP_TxnLinesInfo& m_info;
  NX_TableCtrl m_table;
  NX_TableColumns m_columns;
  NX_CheckBox m_calc;
  NX_CheckBox m_amtsIncTax;
  std::vector<std::unique_ptr<NX_Wnd>> m_bound;
  std::vector<std::unique_ptr<NX_Wnd>> m_laidOut;  // the layout's texts and pictures
  int32_t m_mode = 0;
  int32_t m_permission = 0;
  int32_t m_rowsAdded = 0;
  double m_total = 0;
  bool m_columnsLoaded = false;
};

// Gives each control of the frame's layout rows that has no window object a plain one, kept in
// `controls`, so that the layout moves it (the layout moves only controls with objects).
void AP_AttachLayoutControls(NX_Frame& frame, std::vector<std::unique_ptr<NX_Wnd>>& controls);

// The page factory of the lines page dialogs (824, 814, 800, 818).
NX_FramePage* AP_MakeTxnLinesPage(NX_FrameSet* frameSet, int32_t pageIndex);
bool AP_IsTxnLinesPage(uint16_t dialogId);
// Adds the page's own controls (the table and its pictures, the totals, the calc boxes, Add,
// Insert, Remove and the type's extras) to the dialog's items.
void AP_AddTxnLinesPageControls(uint16_t dialogId, std::vector<plat::DialogItemTemplate>& items);
// The navigation pictures' bitmaps, unless the module has them.
void AP_AddTxnLinesPageResources(plat::HINSTANCE module);
// The page's own menu items ("Action": Add Item, Insert Item, Remove Item and the type's).
void AP_AddTxnLinesPageMenu(uint16_t dialogId, std::vector<plat::MenuItemTemplate>& action);
// Adds those controls, commands and layout rows to the page's screen entry.
void AP_AddTxnLinesPageScreen(uint16_t dialogId, NX_ScreenInfo& screen);

#endif  // NX_BUILD_PDA
