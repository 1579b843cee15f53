// The grid of the handheld's list screens: the column records and their widths text, scrolling
// by pages and columns with the navigation pictures, the codes taps report, the in-place edit,
// width drags, the sort mark and the detach.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "NX_Common_V1/NX_TableCtrl.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "testing/WindowTest.h"

namespace {

using namespace plat;
using tovalo::testing::HandheldWindowTest;
using Entries = std::vector<std::string>;

constexpr uint16_t kGridDialog = 3400;
constexpr int32_t kListId = 3401;
constexpr int32_t kEditId = 3402;
constexpr int32_t kOtherEditId = 3403;
// The four pictures take the consecutive ids 3405 to 3408. GridFrame::Init, the dialog template
// and Buttons() all compute them as kLeftId + i, so this order must stay the same as the rows of
// kBitmaps.
constexpr int32_t kLeftId = 3405;  // then right, up and down
// The navigation bitmaps: enabled and disabled for left, right, up and down.
constexpr uint32_t kBitmaps[4][2] = {{722, 728}, {723, 729}, {726, 735}, {727, 734}};
// The list: 10 rows of 16 pixels below a 20-pixel header, 200 pixels wide.
constexpr int32_t kListLeft = 10;
// The in-cell edit test depends on this offset: the edit's parent is the dialog and not the list,
// so a cell's position has to be shifted by (10, 40) to place the edit over it.
constexpr int32_t kListTop = 40;
constexpr int32_t kListWidth = 200;

// Builds one record as the screens' static tables hold it, marked as shown. A title longer than
// the record's array is cut and still terminated by snprintf.
NX_TableColumn Column(int32_t id, int32_t minimum, int32_t full, int32_t width, int32_t kind,
                      int32_t alignment, const char* title) {
  NX_TableColumn column{id, minimum, full, width, 0, kind, alignment, 1, {}, 0};
  snprintf(column.title, sizeof(column.title), "%s", title);
  return column;
}

// Ends every column array by its id of -1. Load is given no count, so an array without this record
// has no end.
const NX_TableColumn kEnd = Column(-1, 0, 0, 0, 0, 0, "");

// Records what the table tells its owner; cell texts are "r<row>c<column>".
struct Owner {
  // The context is the Owner that SetColumns passed. Requests for cell text are answered and not
  // logged, new-row requests are only counted, and every other code is logged as "code
  // row,column", with the text added if there is one: "-5 1,0 r1c0".
  static void Callback(void* context, NX_String& text, NX_TableCtrl*, int32_t row, int32_t column,
                       int32_t code, int32_t* hasText) {
    auto* owner = static_cast<Owner*>(context);
    if (code == NX_TABLE_CELL_TEXT) {
      if (row == owner->textless) {
        *hasText = 0;
        // The text is filled although hasText says there is none, so a blank row on the screen
        // proves that the flag is obeyed and the text ignored.
        text = "hidden";
        return;
      }
      text.Format("r%dc%d", row, column);
      if (row == owner->longRow) text = NX_String(std::string(300, 'x').c_str());
      return;
    }
    if (code == NX_TABLE_NEW_ROW) {
      // Counted apart from the log because these requests come with drawing; in the log they would
      // mix with the codes that the tests compare exactly.
      ++owner->newRowAsks;
      return;
    }
    std::string entry =
        std::to_string(code) + " " + std::to_string(row) + "," + std::to_string(column);
    if (!text.IsEmpty()) entry += ' ' + std::string(text.c_str());
    owner->codes.push_back(entry);
  }

  // The codes in the order they arrived. Tests compare the whole list, so order and repeats matter
  // as much as content.
  Entries codes;
  int32_t newRowAsks = 0;
  // With -1 neither special row exists, as no row has that index.
  int32_t textless = -1;  // the row whose text the owner says there is none
  int32_t longRow = -1;   // the row whose texts are longer than the list's buffer
};

// A screen with the grid; the header's width drags go to the table, as the screens route them.
class GridFrame : public NX_Frame {
 public:
  GridFrame() : NX_Frame(kGridDialog, false, false), table(this) {}

  // The ids and the bitmap pairs go in the same order, left, right, up, down, and within a pair
  // the enabled bitmap comes first. The table has them before the base class initializes the
  // screen.
  bool Init() override {
    table.Setup(kListId, kEditId, kLeftId, kLeftId + 1, kLeftId + 2, kLeftId + 3, kBitmaps[0][0],
                kBitmaps[0][1], kBitmaps[1][0], kBitmaps[1][1], kBitmaps[2][0], kBitmaps[2][1],
                kBitmaps[3][0], kBitmaps[3][1]);
    return NX_Frame::Init();
  }
  // Header notifications reach the list's parent window and not the table, so without this routing
  // a width drag would never be seen by the table.
  LRESULT WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) override {
    // wParam is the column and lParam its minimum width, kept as "0 12" for column 0 with minimum
    // 12. The message ends here and does not reach the base class.
    if (message == NX_WM_COLUMN_TOO_NARROW) {
      tooNarrow.push_back(std::to_string(wParam) + " " + std::to_string(lParam));
      return 1;
    }
    if (message == WM_NOTIFY && lParam) {
      // Other controls send WM_NOTIFY too, with different structures behind the common header.
      // Only hdr may be read until the code shows that this is a header notification.
      const auto* notice = reinterpret_cast<const NMHEADER*>(lParam);
      switch (notice->hdr.code) {
        case HDN_BEGINTRACK:
          table.BeginColumnTrack(notice->iItem);
          return 0;
        case HDN_TRACK:
          // The width under the pen is in the item that comes with the notice, not yet in the
          // table's column, so it is passed along at each step and once more at the end.
          table.TrackColumnWidth(notice->pitem->cxy);
          return 0;
        case HDN_ENDTRACK:
          table.EndColumnTrack(notice->pitem->cxy);
          return 0;
        default:
          break;
      }
    }
    return NX_Frame::WindowProc(handle, message, wParam, lParam);
  }

  NX_TableCtrl table;
  Entries tooNarrow;
};

class TableCtrlTest : public HandheldWindowTest {
 protected:
  // Puts the dialog and its bitmaps into the module before the frame is created from them. The
  // list is 20 + 10 * 16 = 180 pixels high, which gives exactly ten full rows per page; the paging
  // cases count on that.
  TableCtrlTest() {
    std::vector<DialogItemTemplate> items = {
        NX_Control(kListViewClass, kListId, "", LVS_REPORT | WS_TABSTOP, kListLeft, kListTop,
                   kListWidth, kListHeaderHeight + 10 * kListRowHeight),
        NX_Control(kEditClass, kEditId, "", ES_AUTOHSCROLL | WS_TABSTOP, 0, 0, 40, 14),
        NX_Control(kEditClass, kOtherEditId, "", WS_TABSTOP, 10, 226, 100, 14)};
    for (int32_t i = 0; i < 4; ++i) {
      // The pictures start with their disabled bitmaps, so an enabled one found later was put
      // there by the table.
      items.push_back(NX_Control(kStaticClass, kLeftId + i, "", SS_BITMAP | SS_NOTIFY, 120 + 20 * i,
                                 226, 16, 16, kBitmaps[i][1]));
    }
    AddDialogResource(Module(), kGridDialog,
                      NX_HandheldDialog(kHandheldScreenWidth, kFrameClientHeight, items));
    for (const auto& pair : kBitmaps) {
      for (uint32_t id : pair) AddBitmapResource(Module(), id, 16, 16);
    }
    m_frame = new GridFrame;
    m_frame->Create(true);
  }
  // The frame is ended by Close and not by delete. This body runs before m_owner and m_columns are
  // destroyed, so the callback's context is still alive while the window goes.
  ~TableCtrlTest() override { m_frame->Close(0); }

  NX_TableCtrl& Table() { return m_frame->table; }
  HWND List() { return m_frame->GetControl(kListId); }

  // Columns (id, minimum, full, default, kind, alignment, title) loaded and given to the grid.
  void SetColumns(std::vector<NX_TableColumn> columns, const char* widths = "") {
    // The vector is a copy, so the end record is added here and callers list only real columns.
    columns.push_back(kEnd);
    // A load keeps the records it finds. Without the Clear, a test that sets columns several times
    // would go on with the widths of its previous case.
    m_columns.Clear();
    NX_Status status;
    ASSERT_TRUE(m_columns.Load(status, &Table(), columns.data(), widths));
    // The table receives a plain pointer to m_owner, which must outlive its use of the callback.
    Table().SetColumns(&m_owner, &Owner::Callback, m_columns);
  }

  // The enabled navigation pictures, as their bitmaps show: "left right up down".
  std::string Buttons() {
    // Reads the result from the screen: each picture is asked for its bitmap, and the direction
    // counts as enabled if the resource id is the first of its pair. With only left and down
    // enabled the answer is "left down".
    const char* names[] = {"left", "right", "up", "down"};
    std::string enabled;
    for (int32_t i = 0; i < 4; ++i) {
      HWND picture = m_frame->GetControl(kLeftId + i);
      auto image = static_cast<HGDIOBJ>(SendMessage(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
      if (ImageResourceId(image) == kBitmaps[i][0]) {
        enabled += std::string(enabled.empty() ? "" : " ") + names[i];
      }
    }
    return enabled;
  }

  // Asks the list control and not the column record, so the answer includes the sort mark if the
  // table has put one there.
  std::string ColumnTitle(int32_t index) {
    char title[40] = {};
    LVCOLUMN column;
    column.mask = LVCF_TEXT;
    column.pszText = title;
    column.cchTextMax = sizeof(title);
    SendMessage(List(), LVM_GETCOLUMN, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(&column));
    return title;
  }

  GridFrame* m_frame = nullptr;
  NX_TableColumns m_columns;
  Owner m_owner;
};

// Four columns of 100, 80, 60 and 50 pixels (290) in a list 200 wide.
std::vector<NX_TableColumn> FourColumns(int32_t lastDefault = 50) {
  // The parameter changes only City's default width. With 50 the last column fits after one
  // scroll; with 250 it is wider than the whole list.
  return {Column(0, 12, 150, 100, 6, 0, "Name"), Column(1, 2, 120, 80, 6, 1, "Balance"),
          Column(2, 2, 60, 60, 6, 0, "Phone"), Column(3, 2, 90, lastDefault, 6, 0, "City")};
}

TEST(TableColumnsTest, WidthsTextRoundTripsInBothForms) {
  // "Amount " ends in a space on purpose: titles in the widths text must match exactly, so
  // "Amount,70" below leaves this column at 90. Its default of 0 makes it fall back to its full
  // width.
  const NX_TableColumn statics[] = {Column(0, 12, 180, 130, 6, 0, "Name"),
                                    Column(1, 2, 80, 55, 6, 1, "Balance"),
                                    Column(2, 2, 90, 0, 6, 0, "Amount "), kEnd};
  // Titled text is matched by title in any order, so "Amount ,70,Name,100" gives 100, 55, 70. Text
  // without titles goes by position, and "100,60" leaves the third column at 90. A width that is
  // zero, negative, not a number or too large is passed over and the column keeps its default; the
  // same goes for a title at the end with no width after it.
  const struct {
    const char* text;
    std::vector<int32_t> widths;
    const char* saved;
  } cases[] = {
      {"", {130, 55, 90}, "Name,130,Balance,55,Amount ,90"},
      {"Name,100,Balance,60,Amount ,70", {100, 60, 70}, "Name,100,Balance,60,Amount ,70"},
      {"Amount ,70,Name,100", {100, 55, 70}, "Name,100,Balance,55,Amount ,70"},
      {"100,60", {100, 60, 90}, "Name,100,Balance,60,Amount ,90"},  // the older form
      {"100 60, 70", {100, 60, 70}, "Name,100,Balance,60,Amount ,70"},
      {"Balance,40", {130, 40, 90}, "Name,130,Balance,40,Amount ,90"},         // missing titles
      {"Name,0,Balance,40", {130, 40, 90}, "Name,130,Balance,40,Amount ,90"},  // 0 is ignored
      {"Name,-5,Balance,x,Amount,70", {130, 55, 90}, "Name,130,Balance,55,Amount ,90"},
      {"Name,99999999999,Balance", {130, 55, 90}, "Name,130,Balance,55,Amount ,90"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    NX_TableCtrl table(nullptr);
    // New for each case, because loading again into the same object would keep earlier records.
    NX_TableColumns columns;
    NX_Status status;
    ASSERT_TRUE(columns.Load(status, &table, statics, test.text));
    ASSERT_EQ(columns.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(columns.GetAt(i).width, test.widths[i]) << i;
      EXPECT_EQ(columns.GetAt(i).shown, 1);
    }
    EXPECT_EQ(columns.GetAt(2).defaultWidth, 90);  // a default of 0 became the full width
    NX_String saved;
    ASSERT_TRUE(columns.SaveText(status, saved));
    EXPECT_STREQ(saved.c_str(), test.saved);
  }
}

TEST(TableColumnsTest, HiddenColumnsKeepTheirWidthsAndTheGridsWidthsAreSavedBack) {
  const NX_TableColumn statics[] = {Column(0, 12, 180, 130, 6, 0, "Name"),
                                    Column(1, 2, 80, 55, 6, 1, "Balance"),
                                    Column(2, 2, 90, 0, 6, 0, "Phone"), kEnd};
  NX_TableCtrl table(nullptr);
  NX_TableColumns columns;
  NX_Status status;
  ASSERT_TRUE(columns.Load(status, &table, statics, "Name,120,Balance,50"));
  // Hiding closes the gap in the shown order: place 0 is still column 0, place 1 becomes column 2,
  // and place 2 has no column, hence -1.
  columns.Hide(1);
  EXPECT_EQ(columns.VisibleColumnId(0), 0);
  EXPECT_EQ(columns.VisibleColumnId(1), 2);
  EXPECT_EQ(columns.VisibleColumnId(2), -1);
  table.SetColumns(nullptr, nullptr, columns);
  ASSERT_EQ(table.GetColumns().size(), 2u);
  // The table counts only the columns it was given, so index 1 is the record with id 2. The new
  // width of 75 must find its way back to that record, not to the hidden Balance.
  table.BeginColumnTrack(1);  // Phone, the second shown column
  table.EndColumnTrack(75);
  NX_String saved;
  ASSERT_TRUE(columns.SaveText(status, saved));
  // Balance is saved with its 50 although hidden, so showing it again later does not lose its
  // width.
  EXPECT_STREQ(saved.c_str(), "Name,120,Balance,50,Phone,75");

  // A second load keeps the records it has and shows every column again.
  ASSERT_TRUE(columns.Load(status, &table, statics, saved.c_str()));
  EXPECT_EQ(columns.VisibleColumnId(1), 1);
  EXPECT_EQ(columns.GetAt(2).width, 75);
}

TEST(TableColumnsTest, LoadAndSaveRefuseWithoutGridOrTable) {
  const NX_TableColumn statics[] = {Column(0, 12, 180, 130, 6, 0, "Name"), kEnd};
  NX_TableCtrl table(nullptr);
  NX_TableColumns columns;
  NX_Status status;
  NX_String text;
  EXPECT_FALSE(columns.SaveText(status, text));
  EXPECT_STREQ(status.Description().c_str(), "TableCtrl has not been set");
  // Cleared between the steps, so that each description read belongs to the call just before it.
  status.Reset();
  EXPECT_FALSE(columns.Load(status, nullptr, statics, ""));
  EXPECT_STREQ(status.Description().c_str(), "TableCtrl has not been set");
  status.Reset();
  EXPECT_FALSE(columns.Load(status, &table, nullptr, ""));
  EXPECT_STREQ(status.Description().c_str(), "No Columns Set");
  status.Reset();
  ASSERT_TRUE(columns.Load(status, &table, statics, ""));
  // After Clear the object is as unready to save as one that was never loaded.
  columns.Clear();
  EXPECT_EQ(columns.GetCount(), 0);
  EXPECT_FALSE(columns.SaveText(status, text));
}

TEST_F(TableCtrlTest, PagesScrollByTheListsCountPerPageAndTheButtonsFollow) {
  SetColumns({Column(0, 12, 150, 100, 6, 0, "Name"), Column(1, 2, 120, 80, 6, 1, "Balance")});
  // A list with LVS_OWNERDATA holds only a row count and asks for texts when it needs them; that
  // is how the owner's callback comes to supply the cells.
  ASSERT_EQ(GetWindowLong(List(), GWL_STYLE) & LVS_OWNERDATA, static_cast<intptr_t>(LVS_OWNERDATA));
  ASSERT_EQ(Table().GetCountPerPage(), 10);
  // These names hide the file's kEnd inside this test. SetColumns adds its end record in the
  // fixture, where the outer kEnd still applies.
  enum Op { kDown, kUp, kEnd, kInto };
  // With 25 rows and ten per page the last possible top row is 15, so two pages down go 0, 10, 15
  // and one page back gives 5. The new-row line counts as an item: 26 items move the last top to
  // 16, and ScrollToEnd selects item 25. Scrolling to row 12 gives top 7, five rows above it; row
  // 3 stops at 0. Rows from 15 on lie in the last page and give top 15.
  const struct {
    int32_t rows;
    bool newRowLine;
    std::vector<std::pair<Op, int32_t>> ops;
    int32_t top;
    int32_t selected;  // -2: not checked
    const char* buttons;
  } cases[] = {
      {25, false, {{kDown, 0}}, 10, -2, "up down"},
      {25, false, {{kDown, 0}, {kDown, 0}}, 15, -2, "up"},
      {25, false, {{kDown, 0}, {kDown, 0}, {kDown, 0}}, 15, -2, "up"},
      {5, false, {{kDown, 0}}, 0, -2, ""},
      {5, true, {{kDown, 0}}, 0, -2, ""},
      {25, true, {{kDown, 0}, {kDown, 0}}, 16, -2, "up"},
      {25, false, {{kDown, 0}, {kDown, 0}, {kUp, 0}}, 5, -2, "up down"},
      {25, false, {{kDown, 0}, {kUp, 0}}, 0, -2, "down"},
      {25, false, {{kUp, 0}}, 0, -2, "down"},
      {25, true, {{kEnd, 0}}, 16, 25, "up"},
      {0, true, {{kEnd, 0}}, 0, 0, ""},
      {25, false, {{kInto, 12}}, 7, -2, "up down"},
      {25, false, {{kInto, 3}}, 0, -2, "down"},
      {25, false, {{kInto, 14}}, 9, -2, "up down"},
      {25, false, {{kInto, 15}}, 15, -2, "up"},
      {25, false, {{kInto, 24}}, 15, -2, "up"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.rows) + (test.newRowLine ? " with the new-row line" : "") +
                 ", case ending at " + std::to_string(test.top));
    // One table serves all cases. Emptying it first keeps the scroll position of the previous case
    // out of the next one.
    Table().SetRowCount(0);
    Table().SetNewRowLine(test.newRowLine);
    Table().SetRowCount(test.rows);
    EXPECT_EQ(Table().ItemCount(), test.rows + (test.newRowLine ? 1 : 0));
    for (const auto& [op, row] : test.ops) {
      switch (op) {
        case kDown:
          Table().PageDown();
          break;
        case kUp:
          Table().PageUp();
          break;
        case kEnd:
          Table().ScrollToEnd();
          break;
        case kInto:
          Table().ScrollRowIntoView(row);
          break;
      }
    }
    // Both ways of asking for the top row must agree after every move.
    EXPECT_EQ(Table().GetTopRow(), test.top);
    EXPECT_EQ(Table().GetTopIndex(), test.top);
    if (test.selected != -2) {
      EXPECT_EQ(Table().SelectedIndex(), test.selected);
    }
    Table().UpdateButtons();
    EXPECT_EQ(Buttons(), test.buttons);
  }
}

TEST_F(TableCtrlTest, ColumnsScrollOneAtATimeUntilTheLastShowsItsDefaultWidth) {
  using Step = std::function<void(NX_TableCtrl&)>;
  // At the start 100 + 80 leaves 20 pixels of Phone. One step right leaves 200 - 80 - 60 = 60,
  // enough for City's default of 50, so scrolling stops there. With a default of 250 that never
  // happens: the last column itself becomes the first, cut to 200, and the right picture stays
  // enabled. An index past the last column changes nothing. FitColumn(0) widens Name to its full
  // 150; FitColumn(3) has to scroll, and City shows the 60 pixels left of its full 90.
  const struct {
    const char* name;
    int32_t lastDefault;
    std::vector<Step> steps;
    int32_t first;
    std::vector<int32_t> visible;
    const char* buttons;
  } cases[] = {
      {"start", 50, {}, 0, {100, 80, 20, 0}, "right"},
      {"right", 50, {[](NX_TableCtrl& t) { t.ScrollRight(); }}, 1, {0, 80, 60, 50}, "left"},
      {"right twice stops",
       50,
       {[](NX_TableCtrl& t) { t.ScrollRight(); }, [](NX_TableCtrl& t) { t.ScrollRight(); }},
       1,
       {0, 80, 60, 50},
       "left"},
      {"right then left",
       50,
       {[](NX_TableCtrl& t) { t.ScrollRight(); }, [](NX_TableCtrl& t) { t.ScrollLeft(); }},
       0,
       {100, 80, 20, 0},
       "right"},
      {"left at the start",
       50,
       {[](NX_TableCtrl& t) { t.ScrollLeft(); }},
       0,
       {100, 80, 20, 0},
       "right"},
      {"a last column wider than the list stops at itself",
       250,
       {[](NX_TableCtrl& t) {
         for (int i = 0; i < 6; ++i) t.ScrollRight();
       }},
       3,
       {0, 0, 0, 200},
       "left right"},
      {"set past the last",
       50,
       {[](NX_TableCtrl& t) { t.SetFirstColumn(9); }},
       0,
       {100, 80, 20, 0},
       "right"},
      {"set", 50, {[](NX_TableCtrl& t) { t.SetFirstColumn(2); }}, 2, {0, 0, 60, 50}, "left"},
      {"fit a column that fits",
       50,
       {[](NX_TableCtrl& t) { t.FitColumn(0); }},
       0,
       {150, 50, 0, 0},
       "right"},
      {"fit a column at full width",
       50,
       {[](NX_TableCtrl& t) { t.FitColumn(2); }},
       0,
       {100, 80, 20, 0},
       "right"},
      {"fit a column that then does not fit",
       50,
       {[](NX_TableCtrl& t) { t.FitColumn(3); }},
       1,
       {0, 80, 60, 60},
       "left"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Loading the columns again restores the widths and the first column that the previous case
    // changed.
    SetColumns(FourColumns(test.lastDefault));
    Table().SetRowCount(3);
    for (const Step& step : test.steps) step(Table());
    EXPECT_EQ(Table().GetFirstColumn(), test.first);
    for (int32_t column = 0; column < 4; ++column) {
      EXPECT_EQ(Table().VisibleWidth(column), test.visible[column]) << column;
    }
    Table().UpdateButtons();
    EXPECT_EQ(Buttons(), test.buttons);
  }
}

TEST_F(TableCtrlTest, NavigationBitmapsAreReplacedWithoutLeaking) {
  SetColumns(FourColumns());
  Table().SetRowCount(40);
  Table().UpdateButtons();
  // Taken after the pictures have been set once, so the count already includes one bitmap for each
  // of them and any growth comes from replacing.
  const size_t objects = GdiObjectCount();
  for (int32_t i = 0; i < 50; ++i) {
    Table().PageDown();
    Table().ScrollRight();
    Table().PageUp();
    Table().ScrollLeft();
  }
  // Each round returns to the top row and the first column, so the end state equals the start,
  // with nothing to the left or above. The pictures are right without another UpdateButtons, so
  // the scroll calls refresh them themselves.
  EXPECT_EQ(GdiObjectCount(), objects);
  EXPECT_EQ(Buttons(), "right down");
  // Detach takes the bitmaps back.
  Table().Detach();
  EXPECT_EQ(GdiObjectCount(), objects - 4);
}

// Columns of every kind, 30 pixels each: 1, 2, 3 (edited in place), 5, 6 and an unknown 9.
std::vector<NX_TableColumn> KindColumns() {
  // Six times 30 is 180 pixels, so every column is visible and can be tapped without scrolling. A
  // tap on kind 1 reports -5, kind 2 -6, kind 5 -12 and kind 6 -13. The unknown kind 9 is treated
  // like 5, and kind 3 opens the edit and reports no tap code.
  return {Column(0, 12, 60, 30, 1, 0, "Item"), Column(1, 2, 60, 30, 2, 0, "Two"),
          Column(2, 2, 60, 30, 3, 0, "Edit"),  Column(3, 2, 60, 30, 5, 1, "Five"),
          Column(4, 2, 60, 30, 6, 0, "Six"),   Column(5, 2, 60, 30, 9, 0, "Nine")};
}

class TableTapTest : public TableCtrlTest {
 protected:
  TableTapTest() {
    SetColumns(KindColumns());
    Table().SetRowCount(20);
    // Makes (0,0) the current cell, which is why the first action of several tests starts with
    // "-10 0,0", the code for leaving it. What the setup itself reported is then dropped.
    Table().SelectCell(0, 0);
    m_owner.codes.clear();
  }

  // Hands over the log and empties it, so each check sees only what happened since the one before.
  Entries Codes() { return std::exchange(m_owner.codes, {}); }
  HWND Edit() { return m_frame->GetControl(kEditId); }
};

TEST_F(TableTapTest, TapsReportTheirColumnsCodeAfterLeavingTheCurrentCell) {
  // Every tap first leaves the current cell with -10, even when it lands on the same cell again. A
  // title reports -11 with row 0 and leaves no current cell, so the tap after it has nothing to
  // leave.
  const struct {
    int32_t row;
    int32_t column;  // -1: the column's title
    Entries codes;
  } taps[] = {
      {1, 0, {"-10 0,0", "-5 1,0 r1c0"}},
      {1, 1, {"-10 1,0", "-6 1,1 r1c1"}},
      {2, 3, {"-10 1,1", "-12 2,3 r2c3"}},
      {2, 4, {"-10 2,3", "-13 2,4 r2c4"}},
      {2, 5, {"-10 2,4", "-12 2,5 r2c5"}},
      {-1, 2, {"-10 2,5", "-11 0,2"}},
      {3, 0, {"-5 3,0 r3c0"}},  // the cell was left at the title's tap already
      {3, 0, {"-10 3,0", "-5 3,0 r3c0"}},
  };
  for (const auto& tap : taps) {
    SCOPED_TRACE(std::to_string(tap.row) + "," + std::to_string(tap.column));
    if (tap.row < 0) {
      m_driver.TapHeader(kListId, tap.column);
    } else {
      m_driver.TapItem(kListId, tap.row, tap.column);
    }
    EXPECT_EQ(Codes(), tap.codes);
  }
  EXPECT_EQ(Table().GetCurrentRow(), 3);
  EXPECT_EQ(Table().GetCurrentColumn(), 0);
  EXPECT_EQ(Table().SelectedIndex(), 3);
}

TEST_F(TableTapTest, TheInCellEditLandsOnTheCellAndEndsByEscapeEnterOrLostFocus) {
  // The list sits at (10, 40) of the dialog, the edit's parent: the edit covers the cell.
  m_driver.TapItem(kListId, 3, 2);
  // Only the old cell is left; nothing is said about (3,2) until its edit ends.
  EXPECT_EQ(Codes(), (Entries{"-10 0,0"}));
  ASSERT_TRUE(Table().IsEditing());
  RECT cell;
  ASSERT_TRUE(Table().GetSubItemRect(3, 2, &cell, LVIR_LABEL));
  POINT corner{cell.left, cell.top};
  ClientToScreen(List(), &corner);
  RECT edit;
  GetWindowRect(Edit(), &edit);
  EXPECT_EQ(edit, (RECT{corner.x, corner.y, corner.x + 30, corner.y + kListRowHeight}));
  EXPECT_TRUE(IsWindowVisible(Edit()));
  EXPECT_EQ(GetFocus(), Edit());
  EXPECT_EQ(GetWindowTextString(Edit()), "r3c2");

  // The cell stays current after Escape, so its leaving is reported later, as "-10 3,2" at the
  // next tap.
  m_driver.Key(VK_ESCAPE);  // closes without a word
  EXPECT_EQ(Codes(), Entries{});
  EXPECT_FALSE(Table().IsEditing());
  EXPECT_FALSE(IsWindowVisible(Edit()));

  m_driver.TapItem(kListId, 4, 2);
  m_driver.TypeKeys("12\n");
  // Enter reports the new text with -8 and then leaves the cell. The text is "12" and not
  // "r4c212": typing replaced what the edit had been filled with.
  EXPECT_EQ(Codes(), (Entries{"-10 3,2", "-8 4,2 12", "-10 4,2"}));
  EXPECT_FALSE(IsWindowVisible(Edit()));

  m_driver.TapItem(kListId, 5, 2);
  // Losing the focus ends the edit as Enter does, and the text is reported even though nobody
  // changed it.
  m_driver.Type(kOtherEditId, "x");  // the focus goes elsewhere
  EXPECT_EQ(Codes(), (Entries{"-8 5,2 r5c2", "-10 5,2"}));

  m_driver.TapItem(kListId, 6, 2);
  m_driver.TypeKeys("abc");
  m_driver.TapItem(kListId, 7, 0);  // a tap elsewhere ends the edit first
  // The order matters to an owner that stores values: the finished text of row 6 arrives before
  // the code of the tap on row 7.
  EXPECT_EQ(Codes(), (Entries{"-8 6,2 abc", "-10 6,2", "-5 7,0 r7c0"}));

  m_driver.TapItem(kListId, 8, 2);
  // Drops what the tap reported, so that the next check sees EndEdit alone.
  Codes();
  Table().EndEdit();
  // Unlike Enter, EndEdit reports the text without a -10; the cell is not left.
  EXPECT_EQ(Codes(), (Entries{"-8 8,2 r8c2"}));
  EXPECT_FALSE(IsWindowVisible(Edit()));
  Table().EndEdit();  // closed already: nothing to tell
  EXPECT_EQ(Codes(), Entries{});
}

TEST_F(TableTapTest, ADragBelowTheMinimumPostsOnceAtItsEndAndEveryDragReportsTheWidths) {
  // The pen drags column 0's right border (x 30 on the header) through narrow widths.
  const HWND header = static_cast<HWND>(SendMessage(List(), LVM_GETHEADER, 0, 0));
  m_driver.Press(header, 30, 10);
  // The drag goes below the minimum of 12 and moves about there. Nothing may be posted on the way,
  // although the column follows the pen down to 8.
  for (int32_t x : {20, 5, 9, 8}) m_driver.MoveTo(header, x, 10);
  EXPECT_EQ(m_frame->tooNarrow, Entries{});
  EXPECT_EQ(Table().GetColumns()[0].width, 8);
  m_driver.Release(header, 8, 10);
  // The width of 8 stays as dragged; the table only tells the screen which column is too narrow
  // and what its minimum is.
  EXPECT_EQ(m_frame->tooNarrow, (Entries{"0 12"}));
  // Beginning the drag leaves the current cell, and its end reports -3 with 0,0 whichever column
  // was dragged. The later drags have no current cell to leave and report -3 alone.
  EXPECT_EQ(Codes(), (Entries{"-10 0,0", "-3 0,0"}));

  m_frame->tooNarrow.clear();
  m_driver.DragColumn(kListId, 1, 1);
  EXPECT_EQ(Codes(), (Entries{"-3 0,0"}));
  EXPECT_EQ(m_frame->tooNarrow, (Entries{"1 2"}));
  EXPECT_EQ(Table().GetColumns()[1].width, 1);

  m_frame->tooNarrow.clear();
  m_driver.DragColumn(kListId, 0, 60);
  EXPECT_EQ(m_frame->tooNarrow, Entries{});
  EXPECT_EQ(Codes(), (Entries{"-3 0,0"}));
  EXPECT_EQ(Table().GetColumns()[0].width, 60);
  // The dragged width also becomes the column's default, and the list control itself must show the
  // same 60.
  EXPECT_EQ(Table().GetColumns()[0].defaultWidth, 60);
  EXPECT_EQ(Table().GetColumnWidth(0), 60);
}

TEST_F(TableTapTest, TheSortMarkMovesFromColumnToColumn) {
  // The mark is " *" added to the title in the list. Moving it has to restore the old column's
  // title, and -1 takes it away altogether.
  Table().SetSortColumn(1);
  EXPECT_EQ(ColumnTitle(0), "Item");
  EXPECT_EQ(ColumnTitle(1), "Two *");
  Table().SetSortColumn(0);
  EXPECT_EQ(ColumnTitle(0), "Item *");
  EXPECT_EQ(ColumnTitle(1), "Two");
  Table().SetSortColumn(-1);
  EXPECT_EQ(ColumnTitle(0), "Item");
  EXPECT_EQ(Table().GetSortColumn(), -1);
}

TEST_F(TableTapTest, DetachTellsTheOwnerOnceAndForgetsEverything) {
  Table().Detach();
  // The widths are reported one last time, while the owner can still be reached. The current cell
  // (0,0) goes without a -10.
  EXPECT_EQ(Codes(), (Entries{"-3 0,0"}));
  const HWND header = static_cast<HWND>(SendMessage(List(), LVM_GETHEADER, 0, 0));
  EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(Table().GetHwnd(), 0u);
  EXPECT_EQ(Table().GetRowCount(), 0);
  EXPECT_TRUE(Table().GetColumns().empty());
  Table().Detach();  // twice: nothing more to tell
  // Forces the list to draw once more after the detach; nothing that follows may reach the owner's
  // log.
  InvalidateRect(List(), nullptr, true);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(Codes(), Entries{});
}

TEST_F(TableCtrlTest, CellTextsComeFromTheOwnerAndTheNewRowLineStaysBlank) {
  SetColumns({Column(0, 12, 150, 100, 6, 0, "Name"), Column(1, 2, 120, 80, 6, 1, "Balance")});
  // Set before the rows exist, so that the first request for a text already finds the special
  // rows.
  m_owner.textless = 1;
  m_owner.longRow = 2;
  Table().SetRowCount(3);
  Table().SetNewRowLine(true);
  m_driver.PumpUntilIdle();
  EXPECT_GT(m_owner.newRowAsks, 0);
  // Rows 0 to 2 are data and row 3 is the new-row line. The owner would answer "r3c0" if asked for
  // its text, so blank cells there show that it was not asked. Row 1 is blank because hasText was
  // 0. The line break in each pattern makes sure that the row ends after its second cell.
  const std::string dump = m_driver.Dump(List());
  EXPECT_NE(dump.find("row 0 \"r0c0\" | \"r0c1\"\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("row 1 \"\" | \"\"\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("row 3 \"\" | \"\"\n"), std::string::npos) << dump;
  // A text longer than the list's buffer is cut to it.
  EXPECT_EQ(Table().GetItemText(2, 0).GetLength(), 256);
}

}  // namespace
