// The frame of the handheld's name lists (customers, vendors): every record of one table in a
// grid of two columns (the name, and the balance for a user who may see balances), narrowed to
// the names that start with the text of the search edit as the user types. It remembers the
// last record opened or picked, the first column shown and the column widths in the Control
// record.
//
// Two forms: browsing, opened from a main-window tile, where a tapped row or New opens the
// kind's editor; and picking, opened by a transaction page through the picker slot
// (AP_Pickers.h), where a tapped row is handed to the opener's callback and the list closes.
//
// The list's window goes while an editor it opened is shown and Init runs again when the
// editor closes, so the list then shows the record saved last.
//
// What differs between the kinds (dialog and control ids, table and fields, Control record
// fields, permission, texts, the cell text and the editor) is in its AP_RecordListKind.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <array>
#include <cstdint>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_TableCtrl.h"
#include "Pda/core/AP_Pickers.h"

// The grid's columns of every name list.
constexpr int32_t AP_RECORD_LIST_NAME_COLUMN = 0;
constexpr int32_t AP_RECORD_LIST_BALANCE_COLUMN = 1;

// One kind of name list.
struct AP_RecordListKind {
  // The dialog, its menu bar and the second title.
  uint16_t dialogId;
  uint32_t menuBarId;
  const char* title;
  // The controls: search edit, grid, the grid's cell edit, New, Close, Home and the arrows.
  int32_t searchId, gridId, cellEditId, newId, closeId, homeId, leftId, rightId, upId, downId;
  // The table, its record id, the field the list is sorted and searched by, and that field's
  // like index.
  int32_t tableId, recIdField, searchField, searchLikeIndex;
  // The Control record's fields: the record opened last, the first column shown, the widths.
  int32_t ctrlRecId, ctrlFirstColumn, ctrlWidths;
  // The user setting of the kind's permission mask.
  int32_t permissionSetting;
  // What New answers a user who may not create one.
  const char* noCreateText;
  // The text of a cell of the record the set stands on.
  NX_String (*cellText)(NX_Recordset& records, bool nameColumn, int32_t permission);
  // A new editor of the kind (not yet opened).
  NX_FrameSet* (*newEditor)();
  // The layout rows (AP_RecordListGridLayout).
  std::array<NX_LayoutRow, 2> layout;
};

// The layout rows of a name list: the grid 237 pixels high with the input panel down, 159 with
// it up.
constexpr std::array<NX_LayoutRow, 2> AP_RecordListGridLayout(int32_t gridId) {
  return {{{gridId, 1, {{-1, -1, -1, 237}, {-1, -1, -1, 159}}},
           {NX_LAYOUT_END, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}}}};
}

// What a list's grid callback leaves to the list after AP_ListGridNotice.
enum class AP_GridNotice { kNone, kCellText, kRowTapped, kHeaderTapped };

// The grid callback's work every list over a record set does alike: the blank new-row line,
// the move to a cell's row, the row count, the column widths into the Control record's field
// ctrlWidths. Answers what is left: kCellText when the records stand on the cell's row (the
// list gives the text of the column), a tapped row or header, or kNone.
AP_GridNotice AP_ListGridNotice(NX_Recordset& records, NX_TableColumns& columns,
                                int32_t ctrlWidths, NX_TableCtrl* table, int32_t row, int32_t code,
                                int32_t* hasText);

class AP_RecordListFrame : public NX_Frame {
 public:
  // Browsing.
  explicit AP_RecordListFrame(const AP_RecordListKind& kind);
  // Picking: the callback gets the context; preselectedRecId -1 shows the record opened last.
  AP_RecordListFrame(const AP_RecordListKind& kind, void* context, AP_PickCallback callback,
                     int32_t preselectedRecId);
  ~AP_RecordListFrame() override;

  bool Init() override;
  // Stores the first column shown, then detaches the controls (the grid stores the widths).
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  const NX_LayoutRow* GetLayoutTable() override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // The grid's callback (NX_TableCallback); the owner is the list.
  static void CellText(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                       int32_t column, int32_t code, int32_t* hasText);
  // Selects the preselected record, else the one opened last, else the first row.
  void ShowCurrent();

  NX_TableCtrl& Grid() { return m_grid; }
  NX_Recordset& Records() { return m_records; }
  bool IsPicker() const { return m_callback != nullptr; }
  const AP_RecordListKind& Kind() const { return m_kind; }

 private:
  // Narrows the list to the search text (all records when it is empty) and opens it again.
  void Search();
  // A tapped row: remembered, then handed to the picker's callback or opened in the editor.
  void OnRowTapped(int32_t row);
  // Opens the kind's editor on the record (0: a new one) as this list's child.
  void OpenEditor(int32_t recId);

  const AP_RecordListKind& m_kind;
  NX_TableCtrl m_grid;
  NX_TableColumns m_columns;
  NX_Recordset m_records;
  NX_EditCtrl m_search;
  NX_Static m_newButton;
  void* m_context = nullptr;
  AP_PickCallback m_callback = nullptr;
  int32_t m_preselected = -1;
  int32_t m_permission = 0;
  bool m_columnsLoaded = false;
};

// The list's record filter for a search text: the search field's values that start with it
// (letter case ignored, through the field's like index), or every record for the empty text.
NX_Filter* AP_RecordListFilter(const AP_RecordListKind& kind, const char* searchText);

#endif  // NX_BUILD_PDA
