// The "Inventory Count" screen driven as a user drives it, over the scanner library's stand-in:
// scans and keypad on the count page, the list with its differences, Clear Inventory, and what
// closing leaves in the database; its screens checked against their resources.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/NX_ScanMarlix.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/sync/AP_PdaToUsrTfr.h"
#include "Pda/transactions/AP_InventoryCountScreen.h"
#include "platform/ce/plat_scanner.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "testing/MessageBoxScript.h"
#include "testing/sync/TfrFileTesting.h"

namespace {

using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceScreenTest;
using tovalo::testing::FileBytes;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::Origin;
using tovalo::testing::ReadPdaToUsr;
using tovalo::testing::TfrContents;
using tovalo::testing::TfrRecord;

// Shared by the main screen and the picker's frame; the fixture registers its resource before
// either is created.
constexpr uint16_t kMainDialog = 9500;

// Gives the screen under test a scanner to read from. The app is a fixture member, so it is built
// before the constructor body installs the scanner library.
class ScanningApp : public NX_App {
 public:
  ScanningApp() : NX_App(new NX_ScanMarlix) {}
};

// The bottom of the frame stack: a window that stays open.
class MainScreen : public NX_Frame {
 public:
  MainScreen() : NX_Frame(kMainDialog, false, false) {}
  bool StayOpen() override { return true; }
};

// A stand-in for the items picker: a plain screen that remembers what its opener handed it.
struct PickerCall {
  void* context = nullptr;
  AP_PickCallback callback = nullptr;
  int32_t preselected = 0;
  NX_Frame* frame = nullptr;
};
// One record for the whole test program, overwritten by each call of the picker function, so a
// test copies it right after the tap that opens the picker.
PickerCall& LastPicker() {
  static PickerCall call;
  return call;
}
// Only records the call and returns a plain frame. The callback is not run here; the test calls it
// itself, in the role of a user picking an item.
NX_Frame* MakeStandInPicker(void* context, AP_PickCallback callback, int32_t preselected) {
  LastPicker() = {context, callback, preselected, new NX_Frame(kMainDialog, false, false)};
  return LastPicker().frame;
}

// Sets up a device database with three items, the current control record and user configuration,
// and the scanner library. The tests then act through Scan, Tap and Menu, which pump the messages
// until idle so that the next check sees the finished result.
class InventoryCountScreenTest : public DeviceScreenTest {
 protected:
  InventoryCountScreenTest() {
    plat::AddDialogResource(Module(), kMainDialog, NX_HandheldDialog(240, 200, {}));
    AP_RegisterInventoryCountScreen();
    AP_AddInventoryCountResources(Module());
    plat::InstallScannerLibrary();
    NX_Status status;
    m_control.Init(status, PdaSchema);
    AP_ControlRecord::SetCurrent(&m_control);
    Add(300, {{301, 1}});
    m_config.Init(PdaSchema);
    AP_UserConfig::SetCurrent(&m_config);
    DeviceDbBuilder db;
    // Each item covers a case of its own: Widget has 10 on hand, so differences show; Bolt has no
    // quantity on hand; Kit is an assembly, which the count refuses.
    db.AddItem(ItemKind::Item, "Widget",
               {{"Barcode", "111"}, {"SalesDesc", "Blue widget"}, {"QuantityOnHand", "10"}});
    db.AddItem(ItemKind::ItemNonInventory, "Bolt", {{"Barcode", "222"}, {"SalesDesc", "M6"}});
    db.AddItem(ItemKind::ItemAssembly, "Kit", {{"Barcode", "333"}});
  }
  // Also cleans up after a test that an ASSERT ended early, so the screen and main window may or
  // may not still be open. The life tokens are asked before the raw pointers are used.
  ~InventoryCountScreenTest() override {
    NX_Status status;
    if (ScreenOpen()) m_screen->ClosePages(status);
    if (m_mainAlive && *m_mainAlive) m_main->Close(0);
    // The current records are members of this fixture, so the global pointers are cleared before
    // those members are destroyed.
    AP_UserConfig::SetCurrent(nullptr);
    AP_ControlRecord::SetCurrent(nullptr);
    m_app.GetScanner()->Close();
    plat::RemoveScannerLibrary();
  }

  // Creates the main window first, then opens the frame set at page 0, the list, and makes it the
  // main window's child. It uses EXPECT because a Google Test ASSERT cannot be used in a function
  // that returns a value.
  AP_InventoryCountFrameSet* OpenScreen() {
    m_main = new MainScreen;
    m_mainAlive = m_main->LifeToken();
    m_main->Create(true);
    auto* screen = new AP_InventoryCountFrameSet;
    m_screen = screen;
    m_screenAlive = screen->LifeToken();
    NX_Status status;
    screen->Open(status, 0);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    m_main->OpenChild(screen);
    m_driver.PumpUntilIdle();
    return screen;
  }
  bool ScreenOpen() const { return m_screenAlive && *m_screenAlive; }
  // Fails when no read is waiting, which also checks that the screen armed the scanner again after
  // the previous label. The ASSERT leaves only this helper; the test itself goes on.
  void Scan(const std::string& label) {
    ASSERT_TRUE(plat::ScanLabel(label)) << "no read armed for " << label;
    m_driver.PumpUntilIdle();
  }
  void Tap(int32_t id) {
    m_driver.Tap(id);
    m_driver.PumpUntilIdle();
  }
  void Menu(uint32_t command) {
    m_driver.MenuCommand(command);
    m_driver.PumpUntilIdle();
  }
  std::string Text(int32_t id) {
    char text[256] = {};
    plat::GetWindowText(m_driver.Control(id), text, sizeof text);
    return text;
  }
  // The list's cell as the list view shows it.
  std::string Cell(int32_t row, int32_t column) {
    // The buffer starts zeroed, so a row that the list does not have reads as an empty string; the
    // test of Clear Inventory relies on this.
    char text[256] = {};
    plat::LVITEM item;
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    plat::SendMessage(m_driver.Control(AP_IDC_INV_TABLE), plat::LVM_GETITEMTEXT,
                      static_cast<plat::WPARAM>(row), reinterpret_cast<plat::LPARAM>(&item));
    return text;
  }
  // Joins the six columns of each row with a bar after each: counted quantity, name, description,
  // bar code, quantity on hand and difference.
  std::vector<std::string> Rows(int32_t count) {
    std::vector<std::string> rows;
    for (int32_t row = 0; row < count; ++row) {
      std::string line;
      for (int32_t column = 0; column < 6; ++column) line += Cell(row, column) + "|";
      rows.push_back(line);
    }
    return rows;
  }
  // Filters on the field numbered one above the table, as with table 300 and field 301. A record
  // set that fails to open also answers 0.
  static size_t StoredCount(int32_t tableId) {
    NX_Recordset set(new NX_Filter(PdaSchema.FindTableById(tableId), tableId + 1));
    NX_Status status;
    return set.OpenDefault(status) ? static_cast<size_t>(set.GetCount(status)) : 0;
  }

  // The two records are declared before the app, so they are destroyed after it.
  AP_ControlRecord m_control;
  AP_UserConfig m_config;
  ScanningApp m_app;
  MainScreen* m_main = nullptr;
  // The pointer beside each token may be used only while the token reads true, since closing can
  // end the object.
  std::shared_ptr<const bool> m_mainAlive;
  AP_InventoryCountFrameSet* m_screen = nullptr;
  std::shared_ptr<const bool> m_screenAlive;
};

// The check runs over all registered screens, so the application's other resources are added first
// and only findings that name this screen count. The second expectation makes sure both pages are
// registered at all; without it the loop could pass with nothing checked.
TEST_F(InventoryCountScreenTest, TheScreensAgreeWithTheirResources) {
  AP_AddResources(Module());
  for (const std::string& finding : NX_CheckScreens(Module(), AP_Screens())) {
    EXPECT_EQ(finding.find("AP_InventoryCount"), std::string::npos) << finding;
  }
  EXPECT_THAT(ListedScreens(),
              ::testing::IsSupersetOf({"AP_InventoryCountListPage", "AP_InventoryCountPage"}));
}

TEST_F(InventoryCountScreenTest, ScansAndKeysCountItemsAndTheListShowsTheDifferences) {
  MessageBoxScript boxes;
  AP_InventoryCountFrameSet* screen = OpenScreen();
  EXPECT_EQ(screen->GetCurrentPageIndex(), 0);

  Scan("111");
  // A scan on the list page is enough to move to the count page with the item filled in and a
  // quantity of 1.
  ASSERT_EQ(screen->GetCurrentPageIndex(), 1);
  EXPECT_EQ(Text(AP_IDC_INV_NAME), "Widget");
  EXPECT_EQ(Text(AP_IDC_INV_DESC), "Blue widget");
  EXPECT_EQ(Text(AP_IDC_INV_BARCODE), "111");
  EXPECT_EQ(Text(AP_IDC_INV_QUANTITY), "1");
  Tap(AP_IDC_INV_PLUS_1);
  EXPECT_EQ(Text(AP_IDC_INV_QUANTITY), "2");

  // The next scan saves the first line with the quantity shown.
  Scan("222");
  EXPECT_EQ(Text(AP_IDC_INV_NAME), "Bolt");
  EXPECT_EQ(Text(AP_IDC_INV_QUANTITY), "1");
  // Only Widget is stored at this point; Bolt is on the page but not saved yet.
  EXPECT_EQ(StoredCount(INV_LINE_TABLE), 1u);
  // A digit is appended to the quantity shown, so 1 followed by 7 reads 17. The two taps on minus
  // 10 then take it to -3, which shows that a count may go below zero.
  Tap(AP_IDC_INV_DIGITS[7]);
  EXPECT_EQ(Text(AP_IDC_INV_QUANTITY), "17");
  Tap(AP_IDC_INV_MINUS_10);
  Tap(AP_IDC_INV_MINUS_10);
  EXPECT_EQ(Text(AP_IDC_INV_QUANTITY), "-3");

  // An assembly is refused; the line stays.
  boxes.Expect("Invalid item type", plat::IDOK);
  Scan("333");
  EXPECT_EQ(Text(AP_IDC_INV_NAME), "Bolt");

  // Close saves the line and shows the list, in name order.
  Tap(AP_IDC_INV_CLOSE_COUNT);
  ASSERT_EQ(screen->GetCurrentPageIndex(), 0);
  // The last column is counted less on hand: Widget has 2 - 10 = -8, and Bolt, with nothing on
  // hand, has -3 - 0 = -3.
  EXPECT_EQ(Rows(2),
            (std::vector<std::string>{"-3|Bolt|M6|222|0|-3|", "2|Widget|Blue widget|111|10|-8|"}));
  EXPECT_NE(m_control.GetInt(CTRL_STOCK_TAKE_REC_ID), 0);

  // Closing with lines keeps the header; the next outgoing transfer file carries both tables
  // as new on the device.
  Menu(AP_IDC_INV_CLOSE_LIST);
  EXPECT_FALSE(ScreenOpen());
  EXPECT_EQ(StoredCount(INV_HEADER_TABLE), 1u);
  EXPECT_EQ(StoredCount(INV_LINE_TABLE), 2u);
  NX_Status status;
  ASSERT_TRUE(AP_PdaToUsrTfr(PdaSchema).SyncPdaToUsr(status)) << status.Description().c_str();
  const TfrContents sent = ReadPdaToUsr(FileBytes(m_folder.HostPath("PdaToUsrTfr.tfr")), PdaSchema);
  ASSERT_TRUE(sent.ok) << sent.error;
  std::vector<std::string> counted;
  for (const TfrRecord& record : sent.records) {
    if (record.tableId == INV_HEADER_TABLE) {
      counted.push_back("header " + std::to_string(record.Number(INV_HEADER_SYNC_FLAGS)));
    } else if (record.tableId == INV_LINE_TABLE) {
      counted.push_back(record.Text(INV_LINE_NAME) + " " + record.Text(INV_LINE_QUANTITY) + " " +
                        std::to_string(record.Number(INV_LINE_SYNC_FLAGS)));
    }
  }
  // The file holds the header before its lines, and the lines in the order they were counted, not
  // the list's name order. Quantities are sent as decimal text, so 2 reads 2.0.
  EXPECT_EQ(counted, (std::vector<std::string>{"header 16", "Widget 2.0 16", "Bolt -3.0 16"}));
}

// The counterpart of closing with lines: once the lines are cleared, closing must not leave an
// empty header behind.
TEST_F(InventoryCountScreenTest, ClearInventoryEmptiesTheListAndClosingLeavesNoHeader) {
  AP_InventoryCountFrameSet* screen = OpenScreen();
  Scan("111");
  Tap(AP_IDC_INV_CLOSE_COUNT);
  ASSERT_EQ(screen->GetCurrentPageIndex(), 0);
  {
    MessageBoxScript boxes;
    boxes.Expect("Clear Inventory", "Clear all inventory data ?", plat::IDYES);
    Tap(AP_IDC_INV_CLEAR_ALL);
  }
  EXPECT_EQ(StoredCount(INV_LINE_TABLE), 0u);
  // Clearing also resets the remembered record, which would otherwise point at a deleted line.
  EXPECT_EQ(m_control.GetInt(CTRL_STOCK_TAKE_REC_ID), 0);
  EXPECT_EQ(Cell(0, 1), "");
  Menu(AP_IDC_INV_CLOSE_LIST);
  EXPECT_FALSE(ScreenOpen());
  EXPECT_EQ(StoredCount(INV_HEADER_TABLE), 0u);
}

TEST_F(InventoryCountScreenTest, RowsOpenTheirLineTitlesReorderAndThePickersDateIsKept) {
  AP_InventoryCountFrameSet* screen = OpenScreen();
  Scan("111");
  Scan("222");
  Tap(AP_IDC_INV_CLOSE_COUNT);
  ASSERT_EQ(screen->GetCurrentPageIndex(), 0);
  EXPECT_EQ(Cell(0, 1), "Bolt");

  // A title tap orders by the bar code and is remembered.
  m_driver.TapHeader(AP_IDC_INV_TABLE, 3);
  // Columns count from 0, so 3 is the bar code. Ordering by it puts Widget (111) before Bolt
  // (222), the reverse of the name order checked above.
  m_driver.PumpUntilIdle();
  EXPECT_EQ(m_control.GetInt(CTRL_STOCK_TAKE_SORT_ORDER), INV_LINE_BARCODE);
  EXPECT_EQ(Cell(0, 1), "Widget");
  EXPECT_EQ(Cell(1, 1), "Bolt");

  // A tapped row shows its line on the count page and is remembered.
  m_driver.TapItem(AP_IDC_INV_TABLE, 1, 1);
  // Row 1 is Bolt under the new order, so this also shows that a tap follows the order on screen.
  m_driver.PumpUntilIdle();
  ASSERT_EQ(screen->GetCurrentPageIndex(), 1);
  EXPECT_EQ(Text(AP_IDC_INV_NAME), "Bolt");
  const int32_t bolt = m_control.GetInt(CTRL_STOCK_TAKE_REC_ID);
  EXPECT_NE(bolt, 0);

  // Delete asks for a saved line: No keeps it, Yes deletes it and empties the fields.
  {
    MessageBoxScript boxes;
    // Both answers run against the same saved line: after No the name is still there, so the Yes
    // that follows has something to delete.
    boxes.Expect("Delete", "Delete the current record?", plat::IDNO);
    Menu(AP_IDC_INV_DELETE);
    EXPECT_EQ(Text(AP_IDC_INV_NAME), "Bolt");
    boxes.Expect("Delete", "Delete the current record?", plat::IDYES);
    Menu(AP_IDC_INV_DELETE);
  }
  EXPECT_EQ(Text(AP_IDC_INV_NAME), "");
  EXPECT_EQ(Text(AP_IDC_INV_QUANTITY), "");
  EXPECT_EQ(StoredCount(INV_LINE_TABLE), 1u);
  Tap(AP_IDC_INV_CLOSE_COUNT);
  ASSERT_EQ(screen->GetCurrentPageIndex(), 0);

  // The picker's date reaches the header on New.
  plat::SYSTEMTIME date;
  date.wYear = 2026;
  date.wMonth = 3;
  date.wDay = 14;
  // Set while the list is showing; the value is checked only at the end of the test, after New, a
  // scan and a deletion, so it has to survive all three.
  m_driver.SetDate(AP_IDC_INV_DATE, date);
  Menu(AP_IDC_INV_NEW);
  EXPECT_EQ(screen->GetCurrentPageIndex(), 1);
  // An unsaved line goes without a question.
  {
    // No box is expected in this block. Bolt was scanned but not saved, so the stored count stays
    // at 1, which is Widget's line.
    MessageBoxScript none;
    Scan("222");
    Menu(AP_IDC_INV_DELETE);
  }
  EXPECT_EQ(Text(AP_IDC_INV_NAME), "");
  EXPECT_EQ(StoredCount(INV_LINE_TABLE), 1u);
  const std::tm stored = NX_Date(screen->Count().TxnDate()).GetTm();
  // std::tm counts years from 1900 and months from 0, hence the additions.
  EXPECT_EQ(stored.tm_year + 1900, 2026);
  EXPECT_EQ(stored.tm_mon + 1, 3);
  EXPECT_EQ(stored.tm_mday, 14);
}

// Whichever way the user leaves the list, the date in its picker is what the stored header
// holds: a tapped row, New, and closing the screen.
TEST_F(InventoryCountScreenTest, EveryWayOffTheListStoresThePickersDateInTheHeader) {
  enum Way { kRowTap, kNew, kClose };
  struct Case {
    const char* way;
    Way leave;
    uint16_t day;
  };
  // Each way has its own day, so a date stored by an earlier round cannot make a later one pass.
  const Case cases[] = {{"a tapped row", kRowTap, 11}, {"New", kNew, 12}, {"Close", kClose, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    // The rounds share one database, while the main window and the screen are created anew each
    // time.
    AP_InventoryCountFrameSet* screen = OpenScreen();
    // One counted line gives the row tap something to hit, and it makes closing keep the header
    // that is read below.
    Scan("111");
    Tap(AP_IDC_INV_CLOSE_COUNT);
    ASSERT_EQ(screen->GetCurrentPageIndex(), 0);
    plat::SYSTEMTIME date;
    date.wYear = 2026;
    date.wMonth = 5;
    date.wDay = c.day;
    m_driver.SetDate(AP_IDC_INV_DATE, date);
    switch (c.leave) {
      case kRowTap:
        m_driver.TapItem(AP_IDC_INV_TABLE, 0, 1);
        m_driver.PumpUntilIdle();
        break;
      case kNew:
        Menu(AP_IDC_INV_NEW);
        break;
      case kClose:
        Menu(AP_IDC_INV_CLOSE_LIST);
        break;
    }

    // Reads the header from the database, not from the screen's own count, because after Close the
    // screen no longer exists.
    NX_Recordset header(new NX_Filter(PdaSchema.FindTableById(INV_HEADER_TABLE), INV_HEADER_REC_ID));
    NX_Status status;
    ASSERT_TRUE(header.OpenDefault(status)) << status.Description().c_str();
    ASSERT_FALSE(header.IsEOF());
    const std::tm stored = NX_Date(header.FieldById(INV_HEADER_TXN_DATE)->GetI32()).GetTm();
    EXPECT_EQ(stored.tm_year + 1900, 2026);
    EXPECT_EQ(stored.tm_mon + 1, 5);
    EXPECT_EQ(stored.tm_mday, c.day);
    // A tapped row and New end on the count page, which has to be closed before the list's Close
    // command can be used. After the third way the screen is gone, so ScreenOpen is asked before
    // the pointer is used.
    if (ScreenOpen() && screen->GetCurrentPageIndex() == 1) Tap(AP_IDC_INV_CLOSE_COUNT);
    if (ScreenOpen()) Menu(AP_IDC_INV_CLOSE_LIST);
    ASSERT_FALSE(ScreenOpen());
    // OpenScreen creates a new main window each round, so this round's is closed here.
    m_main->Close(0);
    m_driver.PumpUntilIdle();
  }
}

TEST_F(InventoryCountScreenTest, WidthsAndTheFirstColumnSurviveTheScreen) {
  AP_InventoryCountFrameSet* screen = OpenScreen();
  Scan("111");
  Tap(AP_IDC_INV_CLOSE_COUNT);
  ASSERT_EQ(screen->GetCurrentPageIndex(), 0);
  // Column 1 is the item name; its new width of 90 is looked for again after the screen is
  // reopened.
  m_driver.DragColumn(AP_IDC_INV_TABLE, 1, 90);
  m_driver.PumpUntilIdle();
  NX_String widths;
  m_control.GetString(widths, CTRL_STOCK_TAKE_WIDTHS);
  EXPECT_NE(std::string(widths.c_str()).find("Item Name"), std::string::npos) << widths.c_str();
  // The cast holds because page 0, the list, was asserted just above.
  auto* list = static_cast<AP_InventoryCountListPage*>(screen->CurrentPage());
  list->Table().ScrollRight();
  Menu(AP_IDC_INV_CLOSE_LIST);
  ASSERT_FALSE(ScreenOpen());
  // The scroll position is checked after closing, together with the end of the screen, and must
  // then be in the control record.
  EXPECT_EQ(m_control.GetInt(CTRL_STOCK_TAKE_FIRST_COLUMN), 1);

  // A second frame set reads the settings back, so the values checked below come from the control
  // record and not from the first screen's memory.
  screen = OpenScreen();
  list = static_cast<AP_InventoryCountListPage*>(screen->CurrentPage());
  EXPECT_EQ(list->Table().GetFirstColumn(), 1);
  ASSERT_GE(list->Table().GetColumns().size(), 2u);
  EXPECT_EQ(list->Table().GetColumns()[1].width, 90);
}

// The main window's command opens the screen, which counts a scanned item; its window tree
// shows the count page and then the list.
TEST_F(InventoryCountScreenTest, TheMainWindowsCommandOpensTheScreen) {
  AP_AddResources(Module());
  AP_MainFrame main;
  main.AddRef();
  ASSERT_TRUE(main.Create(true));
  m_driver.PumpUntilIdle();
  main.OnCommand(AP_CMD_INVENTORY_COUNT);
  m_driver.PumpUntilIdle();
  ASSERT_NE(NX_Frame::CurrentFrame(), nullptr);
  EXPECT_EQ(NX_Frame::CurrentFrame()->GetDialogId(), AP_IDD_INVENTORY_LIST);
  Scan("111");
  EXPECT_EQ(Text(AP_IDC_INV_NAME), "Widget");
  // The scan counts 1 and this adds 10, so the list shows 11 against 10 on hand. A surplus is
  // shown with its plus sign, as +1.
  Tap(AP_IDC_INV_PLUS_10);
  Tap(AP_IDC_INV_CLOSE_COUNT);
  const std::string tree = m_driver.Dump();
  EXPECT_NE(tree.find("Inventory Count"), std::string::npos) << tree;
  EXPECT_EQ(Cell(0, 0), "11");
  EXPECT_EQ(Cell(0, 5), "+1");
  Menu(AP_IDC_INV_CLOSE_LIST);
  // With the screen closed, the main window must be the current frame again.
  EXPECT_EQ(NX_Frame::CurrentFrame(), &main);
  main.Destroy();
}

}  // namespace

TEST_F(InventoryCountScreenTest, LookupCountsTheItemPickedFromTheItemsList) {
  AP_InventoryCountFrameSet* screen = OpenScreen();
  Scan("111");
  ASSERT_EQ(screen->GetCurrentPageIndex(), 1);
  // Without a picker in the slot Lookup does nothing.
  Tap(AP_IDC_INV_LOOKUP);
  EXPECT_EQ(Text(AP_IDC_INV_NAME), "Widget");

  // The picker slot is global, so it is emptied again right after the tap; otherwise later tests
  // would open this picker as well.
  AP_SetNewPicker(AP_PickerKind::Item, &MakeStandInPicker);
  Tap(AP_IDC_INV_LOOKUP);
  AP_SetNewPicker(AP_PickerKind::Item, nullptr);
  const PickerCall call = LastPicker();
  ASSERT_NE(call.callback, nullptr);
  EXPECT_EQ(call.preselected, -1);
  EXPECT_EQ(NX_Frame::CurrentFrame(), call.frame);
  AP_ItemFinder finder;
  NX_Status status;
  ASSERT_TRUE(finder.OpenDefault(status));
  // Puts the finder on Bolt's record, since the callback receives the picked item as the finder's
  // current record.
  ASSERT_TRUE(finder.FindByBarcode(status, NX_String("222")));
  // The callback runs while the picker's frame is still open, because the frame is one of its
  // arguments; the frame is closed only afterwards.
  call.callback(call.context, status, call.frame, finder);
  call.frame->Close(0);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(Text(AP_IDC_INV_NAME), "Bolt");
  EXPECT_EQ(Text(AP_IDC_INV_QUANTITY), "1");
  EXPECT_EQ(StoredCount(INV_LINE_TABLE), 1u);  // the first line saved, as by a scan
}
