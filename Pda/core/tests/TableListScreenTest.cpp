// A list screen built on the grid as the handheld's lists are: customers of the device database
// in a name and a balance column, texts read from a record set moved to each row asked for,
// widths kept in the Control record. The screen is driven as a user would and its window dumped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Resources.h"
#include "NX_Common_V1/NX_TableCtrl.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_window.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceScreenTest;

constexpr uint16_t kDialog = 3500;
constexpr int32_t kGridId = 3501;
constexpr int32_t kCellEditId = 3502;
constexpr int32_t kCustomers = 1900;
constexpr int32_t kRecId = 1901;
constexpr int32_t kName = 1909;
constexpr int32_t kFullName = 1910;
constexpr int32_t kIsActive = 1911;
constexpr int32_t kSublevel = 1914;
constexpr int32_t kTotalBalance = 1951;
constexpr int32_t kWidthsField = 158;  // CustListColumnWidths

// The first number of a row is the id that CellText gets back from VisibleColumnId for a visible
// column, so Name must keep 0. Load is given no count: the NX_TABLE_COLUMNS_END row closes the
// list and must stay last.
const NX_TableColumn kColumns[] = {
    {0, 12, 180, 130, 0, NX_COLUMN_TAP_KIND6, 0, 1, "Name", 0},
    {1, 2, 80, 55, 0, NX_COLUMN_TAP_KIND6, 1, 1, "Balance", 0},
    {NX_TABLE_COLUMNS_END, 0, 0, 0, 0, 0, 0, 0, "", 0},
};

// The frame is the owner handed to the grid, which comes back through CellText for texts, taps and
// changed widths. One record set serves all rows, so its current record is just the row asked for
// last.
class CustomerGridFrame : public NX_Frame {
 public:
  CustomerGridFrame() : NX_Frame(kDialog, false, false), grid(this) {}

  bool Init() override {
    NX_Status status;
    // Ordering by full name puts a job right behind its parent: "Customer 10:Customer 11" sorts
    // after "Customer 10" and before "Customer 12". The test relies on it, as row 12 must be
    // customer 12.
    customers.SetFilter(status, new NX_Filter(PdaSchema.FindTableById(kCustomers), kFullName));
    if (!customers.OpenDefault(status)) return ReportStatus(status);
    grid.Setup(kGridId, kCellEditId, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    NX_String widths;
    AP_ControlRecord::Current()->GetString(widths, kWidthsField);
    if (!columns.Load(status, &grid, kColumns, widths.c_str())) return ReportStatus(status);
    grid.SetColumns(this, &CellText, columns);
    grid.SetRowCount(customers.GetCount(status));
    if (!ReportStatus(status)) return false;
    grid.SelectCell(0, 0);
    return NX_Frame::Init();
  }
  void Destroy() override {
    // Detaching comes first because it makes the grid report its widths once more, and CellText
    // builds that text from columns, which Clear would have emptied.
    grid.Detach();
    columns.Clear();
    NX_Frame::Destroy();
  }
  LRESULT WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY && lParam) {
      // Only hdr is read until a code matches, because other notices may point to structures
      // without iItem or pitem. The base class still gets the message afterwards, tracking notices
      // included.
      const auto* notice = reinterpret_cast<const NMHEADER*>(lParam);
      if (notice->hdr.code == HDN_BEGINTRACK) grid.BeginColumnTrack(notice->iItem);
      if (notice->hdr.code == HDN_TRACK) grid.TrackColumnWidth(notice->pitem->cxy);
      if (notice->hdr.code == HDN_ENDTRACK) grid.EndColumnTrack(notice->pitem->cxy);
    }
    return NX_Frame::WindowProc(handle, message, wParam, lParam);
  }

  static void CellText(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                       int32_t column, int32_t code, int32_t* hasText) {
    auto* self = static_cast<CustomerGridFrame*>(owner);
    NX_Status status;
    switch (code) {
      case NX_TABLE_CELL_TEXT: {
        // The record set has one current record, so a text request must first move to its row; if
        // that fails, the text stays as the grid passed it.
        self->customers.MoveTo(status, row);
        if (status.Failed()) return;
        if (self->columns.VisibleColumnId(column) == 0) {
          // Two blanks per level: the job in row 11 has sublevel 1 and shows as "  Customer 11",
          // while a sublevel of 0 adds nothing.
          const int32_t level = self->customers.FieldById(kSublevel)->GetI32();
          text = NX_String(std::string(2 * static_cast<size_t>(level), ' ').c_str());
          text += self->customers.FieldById(kName)->Text();
        } else {
          text = self->customers.FieldById(kTotalBalance)->Text();
        }
        return;
      }
      case NX_TABLE_NEW_ROW:
        table->SetRowCount(self->customers.GetCount(status));
        return;
      case NX_TABLE_WIDTHS_CHANGED: {
        NX_String widths;
        // The stored widths are replaced only when SaveText succeeds; otherwise the field keeps
        // its former text.
        if (self->columns.SaveText(status, widths)) {
          AP_ControlRecord::Current()->SetString(kWidthsField, widths.c_str());
        }
        return;
      }
      case NX_TABLE_TAP_KIND6:
        self->customers.MoveTo(status, row);
        self->opened.push_back(self->customers.FieldById(kRecId)->GetI32());
        return;
      default:
        return;
    }
  }

  NX_TableCtrl grid;
  NX_TableColumns columns;
  NX_Recordset customers;
  std::vector<int32_t> opened;  // the RecIds of the rows tapped
};

class TableListScreenTest : public DeviceScreenTest {
 protected:
  TableListScreenTest() {
    AddDialogResource(
        Module(), kDialog,
        NX_HandheldDialog(kHandheldScreenWidth, kFrameClientHeight,
                          {NX_Control(kListViewClass, kGridId, "", LVS_REPORT, 0, 25,
                                      kHandheldScreenWidth, 20 + 10 * 16),
                           NX_Control(kEditClass, kCellEditId, "", 0, 0, 0, 10, 10)}));
    NX_Status status;
    m_control.Init(status, PdaSchema);
    // The frame reaches the record through Current(), so the widths it saves land in the m_control
    // that the test reads.
    AP_ControlRecord::SetCurrent(&m_control);
    // 30 customers, every third with a job below it.
    for (int32_t i = 0; i < 30; ++i) {
      const std::string name = "Customer " + std::string(i < 10 ? "0" : "") + std::to_string(i);
      const bool job = i % 3 == 2;
      // The parent is the customer just before the job: i = 11 gives "Customer 10:Customer 11", i
      // = 8 gives "Customer 07:Customer 08". The zero is padded below i = 11 because it belongs to
      // i - 1.
      const std::string full =
          job ? "Customer " + std::string(i < 11 ? "0" : "") + std::to_string(i - 1) + ":" + name
              : name;
      Add(kCustomers, {{kRecId, 100 + i},
                       {kName, name},
                       {kFullName, full},
                       {kIsActive, 1},  // the full-name order holds active customers
                       {kSublevel, job ? 1 : 0},
                       {kTotalBalance, std::to_string(i * 10) + ".5"}});
    }
  }
  ~TableListScreenTest() override { AP_ControlRecord::SetCurrent(nullptr); }

  AP_ControlRecord m_control;
};

TEST_F(TableListScreenTest, AListScreenIsDrivenAndItsWidthsKept) {
  // No number in kColumns is 60, so the Balance width in the dump can come only from this text.
  m_control.SetString(kWidthsField, "130,60");  // the older form
  auto* frame = new CustomerGridFrame;
  ASSERT_TRUE(frame->Create(true));
  frame->grid.PageDown();
  // Row 12 holds the RecId 100 + 12 = 112, the one entry expected in opened. The tap also moves
  // the selection that Init put on row 0.
  m_driver.TapItem(kGridId, 12, 1);
  m_driver.DragColumn(kGridId, 0, 110);
  m_driver.PumpUntilIdle();
  const std::string dump = m_driver.Dump(frame->grid.GetHwnd());
  std::printf("%s", dump.c_str());
  EXPECT_NE(dump.find("items=30 top=10"), std::string::npos);
  EXPECT_NE(dump.find("columns \"Name\":110 \"Balance\":60r"), std::string::npos);
  EXPECT_NE(dump.find("row 10 \"Customer 10\" | \"100.50\""), std::string::npos);
  EXPECT_NE(dump.find("row 11 \"  Customer 11\" | \"110.50\""), std::string::npos);
  EXPECT_NE(dump.find("row 12 selected focused \"Customer 12\" | \"120.50\""), std::string::npos);
  EXPECT_EQ(frame->opened, std::vector<int32_t>{112});

  NX_String widths;
  m_control.GetString(widths, kWidthsField);
  // The frame is still open, so the drag alone has stored the widths, and the older list of bare
  // numbers is now written with column names.
  EXPECT_STREQ(widths.c_str(), "Name,110,Balance,60");
  m_driver.DragColumn(kGridId, 1, 70);
  frame->Close(0);  // the detach stores the widths once more
  m_control.GetString(widths, kWidthsField);
  EXPECT_STREQ(widths.c_str(), "Name,110,Balance,70");
}

}  // namespace
