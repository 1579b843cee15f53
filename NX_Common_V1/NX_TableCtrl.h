// The grid of the handheld's list screens and lines pages: a report list view whose cell texts
// the owning screen supplies on request, with the column definitions that configure it.
//
// NX_TableColumns holds a screen's column records, copied from its static column table, and
// turns their widths into the widths text the Control record keeps ("Name,130,Balance,55": the
// titles and widths of all columns, separated by commas) and back.
//
// NX_TableCtrl adds what a small touch screen needs to the list view: columns scrolled one at a
// time, page-wise scrolling, a blank new-row line after the data rows, taps on cells and column
// titles reported to the owner by codes, an edit control laid over a cell for editing in place,
// a sort mark after a column title, and column widths the user drags. The owner answers the
// control's requests through one callback (the NX_TABLE_ codes below). The list view is a
// report view (LVS_REPORT); the control makes it one whose owner keeps the data, with one
// selected row that always shows.
//
// The control reaches the list view's notifications through its parent's routing (the list is
// not subclassed); the owner hands it the header's width drags (BeginColumnTrack,
// TrackColumnWidth, EndColumnTrack) and the commands of the four navigation pictures. The
// activation hook the screens call is NX_Wnd::OnActivate, which has nothing to do here.
//
// Ownership: the control owns the edit's window object and the navigation bitmaps it gave the
// pictures (Detach takes them back); the list view, the edit and the pictures belong to the
// dialog. NX_TableColumns does not own the control it configures.
//
// Threads: the user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/win/plat_win_types.h"

class NX_TableCtrl;

// One column of a screen's static column table; the table ends with a row whose id is -1.
struct NX_TableColumn {
  int32_t id;            // the screen's column number
  int32_t minWidth;      // narrower than this, a width drag ends with NX_WM_COLUMN_TOO_NARROW
  int32_t fullWidth;     // the width at which the whole content shows (FitColumn)
  int32_t defaultWidth;  // the width when no saved width applies
  int32_t width;         // the current width (0 in the static tables)
  int32_t kind;          // what a tap on a cell does (NX_COLUMN_ constants)
  int32_t alignment;     // 1 right-aligned (numbers, money), 0 left
  int32_t reserved;      // not read
  char title[21];        // also the column's key in the widths text
  int32_t shown;         // 1 while the column is shown
};

constexpr int32_t NX_TABLE_COLUMNS_END = -1;

// Kinds of columns. A tap on a cell of another kind is reported as NX_TABLE_TAP_OTHER.
constexpr int32_t NX_COLUMN_TAP_KIND1 = 1;  // reported as NX_TABLE_TAP_KIND1
constexpr int32_t NX_COLUMN_TAP_KIND2 = 2;  // reported as NX_TABLE_TAP_KIND2
constexpr int32_t NX_COLUMN_EDIT = 3;       // edited in place
constexpr int32_t NX_COLUMN_TAP_KIND5 = 5;  // reported as NX_TABLE_TAP_OTHER
constexpr int32_t NX_COLUMN_TAP_KIND6 = 6;  // reported as NX_TABLE_TAP_KIND6

// The codes of the owner's callback; row and column name a cell (the list view's column index)
// unless said otherwise.
constexpr int32_t NX_TABLE_CELL_TEXT = -1;       // the list view needs the cell's text
constexpr int32_t NX_TABLE_NEW_ROW = -2;         // the blank new-row line is shown (0, 0)
constexpr int32_t NX_TABLE_WIDTHS_CHANGED = -3;  // a width drag ended, or Detach (0, 0)
constexpr int32_t NX_TABLE_TAP_KIND1 = -5;       // the cell's text given
constexpr int32_t NX_TABLE_TAP_KIND2 = -6;       // the cell's text given
constexpr int32_t NX_TABLE_EDIT_ENDED = -8;      // the in-place edit's text given
constexpr int32_t NX_TABLE_CELL_LEFT = -10;      // the current cell is left
constexpr int32_t NX_TABLE_HEADER_TAP = -11;     // a column title was tapped (0, column)
constexpr int32_t NX_TABLE_TAP_OTHER = -12;      // kind 5 or an unknown kind
constexpr int32_t NX_TABLE_TAP_KIND6 = -13;

// Posted to the list view's parent when a width drag ends below the column's minimum width:
// wParam the column, lParam the minimum width.
constexpr plat::UINT NX_WM_COLUMN_TOO_NARROW = 9811;

// The owner's callback. `text` is the cell's text (or the edit's) for the taps and the end of
// an edit, and what the owner fills for NX_TABLE_CELL_TEXT; for that code the owner may clear
// *hasText (1 on entry) to tell that the row has no text (the cell then shows empty).
using NX_TableCallback = void (*)(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                                  int32_t column, int32_t code, int32_t* hasText);

class NX_TableColumns {
 public:
  // Copies the static rows (up to id -1) when the list is empty, then shows every column with
  // its width from the widths text: the number after its title when that is a width above 0,
  // else its default width (a default of 0 becomes the full width, and the default too). A
  // text of numbers only (separated by commas or blanks, the older form) gives the widths in
  // column order. Fails with "TableCtrl has not been set" without a control and "No Columns
  // Set" without a table.
  bool Load(NX_Status& status, NX_TableCtrl* table, const NX_TableColumn* columns,
            const char* widths);
  // Marks the column not shown.
  void Hide(int32_t id);
  // The id of the n-th shown column; -1 when there is none.
  int32_t VisibleColumnId(int32_t n) const;
  // Takes each column's width back from the control (matched by id), then answers the widths
  // text of all columns. Fails without a control.
  bool SaveText(NX_Status& status, NX_String& text);
  // Forgets the control and the columns.
  void Clear();

  int32_t GetCount() const { return static_cast<int32_t>(m_columns.size()); }
  const NX_TableColumn& GetAt(int32_t index) const { return m_columns[index]; }
  // The column with the id; null when there is none.
  const NX_TableColumn* FindColumn(int32_t id) const;

 private:
  NX_TableCtrl* m_table = nullptr;
  std::vector<NX_TableColumn> m_columns;
};

class NX_TableCtrl : public NX_ListCtrl {
  NX_DECLARE_CLASS(NX_TableCtrl, NX_ListCtrl)

 public:
  explicit NX_TableCtrl(NX_Wnd* parent);
  ~NX_TableCtrl() override;

  // Setup with the list view's window, without an edit or navigation pictures.
  void Attach(plat::HWND handle) override;
  // Tells the owner NX_TABLE_WIDTHS_CHANGED, removes the columns, takes the navigation bitmaps
  // back, detaches the edit and forgets the list view; every field starts afresh.
  void Detach() override;
  // Updates the navigation pictures, then redraws.
  void Invalidate(bool erase) override;
  // The list view's notifications: cell texts, taps on cells and titles, selection changes.
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // Binds the list view (control ids in the parent's dialog; 0 for none): full-row selection,
  // activation by one tap and the selection always shown; the edit for editing in place
  // (hidden); the left, right, up and down navigation pictures with the bitmaps each shows
  // enabled and disabled. With columns set already, scrolls to the first column and selects
  // cell (0, 0) when no row is selected.
  void Setup(int32_t listId, int32_t editId, int32_t leftId, int32_t rightId, int32_t upId,
             int32_t downId, uint32_t leftOn, uint32_t leftOff, uint32_t rightOn, uint32_t rightOff,
             uint32_t upOn, uint32_t upOff, uint32_t downOn, uint32_t downOff);
  // Copies the shown columns (a width of 0 becomes the minimum width, and the default too),
  // installs the callback and gives the list view those columns, the first one shown first.
  void SetColumns(void* owner, NX_TableCallback callback, const NX_TableColumns& columns);
  const std::vector<NX_TableColumn>& GetColumns() const { return m_columns; }

  // The data rows; the list view shows one more while the new-row line is on.
  void SetRowCount(int32_t rows);
  int32_t GetRowCount() const { return m_rowCount; }
  void SetNewRowLine(bool on);
  bool HasNewRowLine() const { return m_newRowLine; }

  void SelectRow(int32_t row);
  void SelectCell(int32_t row, int32_t column);
  int32_t GetCurrentRow() const { return m_currentRow; }
  int32_t GetCurrentColumn() const { return m_currentColumn; }
  void SetCurrentColumn(int32_t column) { m_currentColumn = column; }
  bool IsEditing() const { return m_editing; }
  // The list view's top row, remembered.
  int32_t GetTopRow();

  // Scrolling by pages and rows; each leaves the current cell first when it moves.
  void PageDown();
  void PageUp();
  // Shows the last page and selects the new-row line (row "rows").
  void ScrollToEnd();
  // A row before the last page is shown half a page from the top; later rows show the last page.
  void ScrollRowIntoView(int32_t row);
  // Columns scroll one at a time: the first column shown at the list view's left edge.
  void ScrollLeft();
  void ScrollRight();
  int32_t GetFirstColumn() const { return m_firstColumn; }
  void SetFirstColumn(int32_t column);
  // Widens a column narrower than its full width to it (scrolling one column right when it then
  // does not fit).
  void FitColumn(int32_t column);
  // Restores the previous sort column's title and shows the column's title followed by " *".
  void SetSortColumn(int32_t column);
  int32_t GetSortColumn() const { return m_sortColumn; }
  // Gives each navigation picture its enabled or disabled bitmap.
  void UpdateButtons();
  // Ends the in-place edit: while it is open the owner hears NX_TABLE_EDIT_ENDED; the edit is
  // hidden and the list redrawn.
  void EndEdit();

  // The header's width drags, handed over by the owner: the column, its width as it moves, and
  // its width at the end (below the minimum: NX_WM_COLUMN_TOO_NARROW is posted); the end tells
  // the owner NX_TABLE_WIDTHS_CHANGED.
  void BeginColumnTrack(int32_t column);
  void TrackColumnWidth(int32_t width);
  void EndColumnTrack(int32_t width);
  // Hands a WM_NOTIFY of the owner (its lParam) to the three calls above when it is one of
  // the header's width-drag notices.
  void HeaderNotice(plat::LPARAM lParam);

  // What the list view shows of a column: its width, limited to what is left of the list view
  // after the columns before it from the first column shown (0 when it starts beyond the edge).
  int32_t VisibleWidth(int32_t column);

 private:
  // The in-place edit: Escape closes it silently, Enter and a lost focus leave the cell.
  class CellEdit : public NX_EditCtrl {
   public:
    explicit CellEdit(NX_TableCtrl* table) : NX_EditCtrl(table), m_table(table) {}
    plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                             plat::LPARAM lParam) override;

   private:
    NX_TableCtrl* m_table;
  };

  struct Button {
    int32_t id = 0;
    uint32_t enabledBitmap = 0;
    uint32_t disabledBitmap = 0;
    plat::HBITMAP shown = 0;  // the bitmap the control gave the picture
  };
  enum { kLeft, kRight, kUp, kDown };

  void SetupWindow(plat::HWND list);
  void Reset();
  // Asks the owner; answers false when the control died meanwhile.
  bool Report(int32_t code, int32_t row, int32_t column, NX_String& text,
              int32_t* hasText = nullptr);
  bool Report(int32_t code, int32_t row, int32_t column);
  // Leaves the current cell: an open edit ends (NX_TABLE_EDIT_ENDED), then NX_TABLE_CELL_LEFT,
  // once per current cell. Answers false when the control died meanwhile.
  bool LeaveCell();
  void MakeCurrent(int32_t row, int32_t column);
  void OnTap(int32_t row, int32_t column);
  void OpenEdit(int32_t row, int32_t column);
  void CloseEditSilently();
  void CellText(int32_t row, int32_t column, NX_String& text);
  void FillDisplayInfo(plat::LPARAM lParam);
  void SetTopRow(int32_t top);
  int32_t RowsPerPage();
  int32_t ListRows() const { return m_rowCount + (m_newRowLine ? 1 : 0); }
  // The top row that shows the last page of data rows (and the new-row line while it is on).
  int32_t LastTop();
  bool LastColumnShowsDefault();
  int32_t ClientWidth();
  void SetButton(Button& button, bool enabled);
  void ReleaseButtons();

  void* m_owner = nullptr;
  NX_TableCallback m_callback = nullptr;
  int32_t m_rowCount = 0;
  int32_t m_topRow = 0;
  int32_t m_firstColumn = 0;
  int32_t m_trackColumn = -1;
  bool m_tracking = false;
  CellEdit m_edit;
  int32_t m_currentRow = -1;
  int32_t m_currentColumn = -1;
  bool m_cellLeft = true;  // the current cell was left and told so
  bool m_editing = false;
  int32_t m_sortColumn = -1;
  bool m_newRowLine = false;
  std::vector<NX_TableColumn> m_columns;
  std::array<Button, 4> m_buttons;
};
