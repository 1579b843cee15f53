// The transaction lists: credit memos, estimates, invoices, purchase orders and payments, each
// in a grid whose columns sort by a tapped title, narrowed by a look-for text that the sort
// column's text starts with (letter case ignored) while the sort column is a text column. A
// tapped row opens the type's editor on it, New a new transaction within the user's rights.
//
// One implementation drives the five: a descriptor row per type names the dialog, its
// controls, the table and its fields, the Control record fields that keep the sort field, the
// last opened transaction, the first column shown and the column widths, and the columns.
//
// The list's window goes while an editor it opened is shown; Init runs again when the editor
// closes and reads the list's state back from the Control record.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <string>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_TableCtrl.h"
#include "Pda/core/AP_EditPolicy.h"

// What a column shows.
enum class AP_TxnListCell : uint8_t {
  Text,        // the field's text form
  TwoDecimals, // the field as a number with two decimals
  TxnTotal,    // Subtotal + Tax1Total + Tax2Total, two decimals (the invoice's amount)
};

// A column of a list: its grid column, what it shows and the field its title sorts by (0: the
// title does not sort).
struct AP_TxnListColumn {
  int32_t field;
  AP_TxnListCell cell;
  int32_t sortField;
};

// A sort field and the index the list keeps while narrowed by the look-for text (0: the field
// is not narrowed, the look-for box is hidden while it sorts).
struct AP_TxnLookFor {
  int32_t sortField;
  int32_t lookForIndex;
};

struct AP_TxnListInfo {
  AP_TxnType type;
  uint32_t mainCommand;  // the main window's tile
  uint16_t dialogId;
  uint32_t menuBarId;
  const char* title;  // the second frame title
  int32_t listId, cellEditId;
  int32_t leftId, rightId, upId, downId;
  int32_t lookForId, lookForLabelId;
  int32_t newId, closeId;
  int32_t ctrlLastOpened, ctrlSort, ctrlFirstColumn, ctrlWidths;
  int32_t defaultSort;
  const char* noCreateText;
  const char* defaultWidths;  // used when the Control record's widths text is empty; may be null
  bool listShownByLayout;     // the dialog hides the grid, its layout row shows it
  const NX_TableColumn* columns;  // ends with NX_TABLE_COLUMNS_END
  const AP_TxnListColumn* fields; // one per column
  const AP_TxnLookFor* lookFor;   // ends with a sort field of 0

  int32_t ColumnCount() const;
  // The look-for index of a sort field; 0 when the field is not narrowed (date, amount).
  int32_t LookForIndex(int32_t sortField) const;
  // The column sorted by the field; -1 when none.
  int32_t ColumnOfSort(int32_t sortField) const;
};

// The descriptor of a type; null for another table.
const AP_TxnListInfo* AP_TxnListInfoFor(AP_TxnType type);
// The five descriptors, in the order credit memo, estimate, invoice, purchase order, payment.
const AP_TxnListInfo* const* AP_TxnListInfos();
inline constexpr int kTxnListCount = 5;

class AP_TxnListFrame : public NX_Frame {
 public:
  explicit AP_TxnListFrame(AP_TxnType type);
  ~AP_TxnListFrame() override;

  bool Init() override;
  // Stores the first column shown, then detaches the controls (the grid stores the widths).
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  bool OnActivate() override;
  const NX_LayoutRow* GetLayoutTable() override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // The grid's callback (NX_TableCallback).
  static void CellText(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                       int32_t column, int32_t code, int32_t* hasText);

  const AP_TxnListInfo& Info() const { return m_info; }
  NX_TableCtrl& Grid() { return m_grid; }
  NX_Recordset& Records() { return m_records; }
  int32_t SortField() const;

 private:
  // Opens the records ordered by the sort field, narrowed by the look-for text when one is
  // given; false after a failure was shown.
  bool OpenRecords(const NX_String& lookFor);
  // Selects the transaction opened last (the first row when it is not listed) and shows it.
  void ShowCurrent();
  // A title tap: sorts by the column's field (a column without one only resets the look-for).
  void SortBy(int32_t column);
  void ShowLookFor(bool show);
  // Narrows the list to the look-for text (all rows when it is empty), unless that text is
  // shown already and force is false.
  void LookFor(bool force);
  void OpenRow(int32_t row);
  // Opens the type's editor on the transaction (0: a new one) as this list's child.
  void OpenEditor(int32_t recId);
  void New();
  // The text of a cell of the record the set stands on.
  NX_String CellOf(int32_t column);

  const AP_TxnListInfo& m_info;
  NX_TableCtrl m_grid;
  NX_TableColumns m_columns;
  NX_Recordset m_records;
  NX_EditCtrl m_lookFor;
  NX_Static m_lookForLabel;
  NX_Static m_newButton;
  int32_t m_permission = 0;
  bool m_columnsLoaded = false;
  std::string m_shownLookFor;  // the look-for text the rows are narrowed by
};

class AP_CreditMemoListFrame : public AP_TxnListFrame {
 public:
  AP_CreditMemoListFrame() : AP_TxnListFrame(AP_TxnType::CreditMemo) {}
};
class AP_EstimateListFrame : public AP_TxnListFrame {
 public:
  AP_EstimateListFrame() : AP_TxnListFrame(AP_TxnType::Estimate) {}
};
class AP_InvoiceListFrame : public AP_TxnListFrame {
 public:
  AP_InvoiceListFrame() : AP_TxnListFrame(AP_TxnType::Invoice) {}
};
class AP_PurchaseOrderListFrame : public AP_TxnListFrame {
 public:
  AP_PurchaseOrderListFrame() : AP_TxnListFrame(AP_TxnType::PurchaseOrder) {}
};
class AP_PaymentListFrame : public AP_TxnListFrame {
 public:
  AP_PaymentListFrame() : AP_TxnListFrame(AP_TxnType::Payment) {}
};

// The layout row of a list: the grid, 237 pixels high with the input panel down, 159 up.
const NX_LayoutRow* AP_TxnListLayout(const AP_TxnListInfo& info);

// The list of a type, as the main window's tiles make them.
AP_TxnListFrame* AP_NewTxnList(AP_TxnType type);

// The lists' dialogs, menus and menu bars.
void AP_AddTxnListResources(plat::HINSTANCE module);
// Registers the five lists as handheld screens and as the main window's tiles.
void AP_RegisterTxnListScreens();

#endif  // NX_BUILD_PDA
