// The "Print Configuration" screen over a device database: the layouts of the transaction's
// type with the remembered one chosen, Ok printing the chosen layout through the engine and the
// printing kit's stand-in (the editor marks its transaction once, the layout is remembered),
// print failures, Cancel and Close printing nothing, and a list that cannot be read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "NX_Common_V1/NX_Xml.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/printing/AP_PrintConfigFrame.h"
#include "Pda/transactions/tests/PrintLayoutTesting.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_folders.h"
#include "platform/printkit/plat_printkit.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_window.h"
#include "printing/tests/ReportTesting.h"
#include "testing/FaultyFiles.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceScreenTest;
using tovalo::testing::FaultyFiles;
using tovalo::testing::MakeElement;
using tovalo::testing::StorePrintLayout;

// Ties the dialog resource that the fixture registers to the MainScreen built from it, so the
// registration has to come before the window is created.
constexpr uint16_t kMainDialog = 9500;

// The window at the bottom of the frame stack, which stays up while the print screen opens and
// closes over it, case after case.
class MainScreen : public NX_Frame {
 public:
  MainScreen() : NX_Frame(kMainDialog, false, false) {}
  bool StayOpen() override { return true; }
};

// An editor that only counts its MarkPrinted calls.
class PrintedEditor : public AP_TxnFrameSet {
 public:
  PrintedEditor() : AP_TxnFrameSet(0, false) {}
  int32_t NewRecId() override { return -1; }
  // Does not call the base's marking, so the count is the only effect and no transaction has to be
  // loaded into this editor.
  void MarkPrinted() override { ++marks; }
  int marks = 0;
};

class PrintConfigScreenTest : public DeviceScreenTest {
 protected:
  PrintConfigScreenTest() {
    AddDialogResource(Module(), kMainDialog, NX_HandheldDialog(240, 268, {}));
    AP_RegisterPrintConfigScreen();
    AP_AddPrintConfigResources(Module());
    Add(300, {{301, 1}});
    m_config.Init(PdaSchema);
    AP_UserConfig::SetCurrent(&m_config);
    Add(1700, {{1701, 1}, {1709, "Harbour Tools"}});
    // Record 42 is the transaction that Open hands to the screen, and INV-42 is the text the
    // layouts' Invoice.RefNumber source must yield in the printed report.
    Add(8100, {{8101, 42}, {8119, "INV-42"}});
    m_main = new MainScreen;
    // Taken while the frame lives. The token is shared, so it can still be read after the frame is
    // gone and the raw pointer is no longer usable.
    m_mainAlive = m_main->LifeToken();
    m_main->Create(true);
    m_editor = new PrintedEditor;
  }
  // Closes the child screen before the main window under it, asking the tokens first because a
  // test may have closed either already. The current configuration points at a member of this
  // fixture and the switches are global, so both are reset lest they reach into the next test.
  ~PrintConfigScreenTest() override {
    if (ScreenOpen()) m_screen->Close(0);
    if (m_mainAlive && *m_mainAlive) m_main->Close(0);
    AP_UserConfig::SetCurrent(nullptr);
    SetReportLayoutSwitches({});
  }

  // A layout of the type stored as a PrintInfo row: one table printing its marker text and
  // the data source's text of the source.
  static void AddLayout(int32_t recId, const char* name, const char* type, const char* marker,
                        const char* source = "Invoice.RefNumber") {
    // The tree is handed over to the stored document, so nothing is freed here. A failed assertion
    // inside StorePrintLayout returns from that function only; the test is marked failed but
    // carries on.
    StorePrintLayout(recId, name, type,
                     MakeElement("Report", {},
                                 {MakeElement("Table", {},
                                              {MakeElement("Column", {},
                                                           {MakeElement("Text", {{"Value", marker}}),
                                                            MakeElement("Data", {{"Source", source}})})})}));
  }

  // The reports the stand-in wrote.
  size_t Reports() const {
    // With an error code given, a missing folder yields an empty iteration instead of an
    // exception, so a case that printed nothing counts 0.
    std::error_code error;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             m_folder.HostPath("Printed"), error)) {
      (void)entry;
      ++count;
    }
    return count;
  }

  void Open(const char* type, int32_t tableId) {
    m_screen = new AP_PrintConfigFrame(&PdaSchema, type, 42, tableId, m_editor.Get());
    m_screenAlive = m_screen->LifeToken();
    m_main->OpenChild(m_screen);
    // The screen's opening work has to be finished before a test reads its lists.
    m_driver.PumpUntilIdle();
  }
  // A null token means no screen was opened yet, a false one that it has gone. m_screen is not
  // cleared on closing, so ask here before using it.
  bool ScreenOpen() const { return m_screenAlive && *m_screenAlive; }
  // The entries of a combo box and the selected one's index.
  std::vector<std::string> Entries(int32_t id) {
    std::vector<std::string> entries;
    const HWND combo = m_driver.Control(id);
    const auto count = static_cast<int32_t>(SendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int32_t index = 0; index < count; ++index) {
      // CB_GETLBTEXT is given no buffer size, so a test's layout names must fit in 63 characters
      // and the terminator.
      char text[64] = {};
      SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
      entries.push_back(text);
    }
    return entries;
  }
  int32_t Selected(int32_t id) {
    // CB_GETCURSEL answers CB_ERR, which is -1, when nothing is selected; the empty list's case
    // expects just that.
    return static_cast<int32_t>(SendMessage(m_driver.Control(id), CB_GETCURSEL, 0, 0));
  }

  AP_UserConfig m_config;
  MainScreen* m_main = nullptr;
  std::shared_ptr<const bool> m_mainAlive;
  NX_Ptr<PrintedEditor> m_editor;
  AP_PrintConfigFrame* m_screen = nullptr;
  std::shared_ptr<const bool> m_screenAlive;
  // Declared before m_scoped, which refers to it: members are destroyed in reverse order, so the
  // scope ends while the clock still exists.
  VirtualClock m_clock;
  ScopedClock m_scoped{m_clock};
};

TEST_F(PrintConfigScreenTest, TheScreenAgreesWithItsResourcesAndNamesEachTypesField) {
  AP_AddResources(Module());
  for (const std::string& finding : NX_CheckScreens(Module(), AP_Screens())) {
    // The check covers the whole program's screens, so findings about others are passed over. The
    // list check after the loop keeps this from succeeding merely because the screen was not
    // registered.
    EXPECT_EQ(finding.find("AP_PrintConfigFrame"), std::string::npos) << finding;
  }
  EXPECT_THAT(ListedScreens(), ::testing::Contains("AP_PrintConfigFrame"));
  EXPECT_EQ(AP_PrintConfigFrame::LastLayoutField(7300), 356);
  EXPECT_EQ(AP_PrintConfigFrame::LastLayoutField(7700), 378);
  EXPECT_EQ(AP_PrintConfigFrame::LastLayoutField(8100), 387);
  EXPECT_EQ(AP_PrintConfigFrame::LastLayoutField(8500), 453);
  // A table with no field for a remembered layout answers 0.
  EXPECT_EQ(AP_PrintConfigFrame::LastLayoutField(8900), 0);
}

enum class Action { kOk, kCancel, kClose };

// The cases share one database, configuration and editor, so the loop resets whatever an earlier
// case may have left before it opens the screen.
TEST_F(PrintConfigScreenTest, WhatOkCancelAndCloseDoWithTheChosenLayout) {
  struct Case {
    const char* name;
    int32_t remembered;            // the stored field before; 0 none
    const char* type;              // the transaction's layout type
    int32_t tableId;
    std::vector<std::string> entries;
    int32_t selected;              // on opening
    int32_t choose;                // the entry chosen before the action; -1 keeps the selection
    // Null leaves the copies box as it opened.
    const char* copies;
    Action action;
    const char* boxText;           // the "Print Error" box, or null
    size_t reports;
    const char* printed;           // the marker of the layout printed last, or null
    // Virtual time passed during the action: 180000 for three copies, 0 for a single one, with no
    // real waiting.
    int64_t waitedMillis;
    int marks;
    // A RecId, not a list index: choosing entry 2 stores 4, because RecId 2 belongs to another
    // type and is not listed.
    int32_t stored;                // the stored field after
    bool kitFails = false;         // the kit creates no report
  };
  // Indexes 0 to 3 stand for RecIds 1, 3, 4 and 5, so a remembered 3 selects index 1. The name
  // occurs twice, so it cannot tell the layouts apart.
  const std::vector<std::string> invoiceLayouts = {"Standard", "Wide", "Standard", "Refers"};
  const Case cases[] = {
      {"the remembered layout is selected and prints once", 3, "InvoicePrintLayout", 8100,
       invoiceLayouts, 1, -1, "1", Action::kOk, nullptr, 1, "wide", 0, 1, 3},
      {"a remembered layout that is gone selects the first; three copies", 99,
       "InvoicePrintLayout", 8100, invoiceLayouts, 0, -1, "3", Action::kOk, nullptr, 3,
       "standard", 180000, 1, 1},
      {"of two layouts named alike the chosen one prints", 0, "InvoicePrintLayout", 8100,
       invoiceLayouts, 0, 2, "1", Action::kOk, nullptr, 1, "standard too", 0, 1, 4},
      {"a layout asking for another type's field fails, and is still remembered", 0,
       "InvoicePrintLayout", 8100, invoiceLayouts, 0, 3, "1", Action::kOk,
       "Line 0 : Estimate field requested on a Invoice layout.", 0, nullptr, 0, 0, 5},
      {"a kit that cannot print", 0, "InvoicePrintLayout", 8100, invoiceLayouts, 0, -1, "1",
       Action::kOk, "ReportLayoutCreate() failed.", 0, nullptr, 0, 0, 1, true},
      {"an empty list", 0, "PurchaseOrderPrintLayout", 8500, {}, -1, -1, nullptr, Action::kOk,
       "Print layout not found for name = ''.", 0, nullptr, 0, 0, 0},
      {"Cancel", 3, "InvoicePrintLayout", 8100, invoiceLayouts, 1, 0, "2", Action::kCancel,
       nullptr, 0, nullptr, 0, 0, 3},
      {"Close", 3, "InvoicePrintLayout", 8100, invoiceLayouts, 1, 0, "2", Action::kClose, nullptr,
       0, nullptr, 0, 0, 3},
  };
  AddLayout(1, "Standard", "InvoicePrintLayout", "standard");
  AddLayout(2, "Other type", "EstimatePrintLayout", "estimate", "Estimate.RefNumber");
  AddLayout(3, "Wide", "InvoicePrintLayout", "wide");
  AddLayout(4, "Standard", "InvoicePrintLayout", "standard too");
  // Listed as an invoice layout, but its source names an estimate field, so it fails only when
  // printed.
  AddLayout(5, "Refers", "InvoicePrintLayout", "refers", "Estimate.RefNumber");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_folder.HostPath("Printed"));
    const int32_t field = AP_PrintConfigFrame::LastLayoutField(c.tableId);
    m_config.SetInt(field, c.remembered);
    m_editor->marks = 0;
    ReportLayoutSwitches switches;
    switches.failCreate = c.kitFails;
    // Set afresh for each case, so the failing kit does not carry over into the next one.
    SetReportLayoutSwitches(switches);
    Open(c.type, c.tableId);
    EXPECT_EQ(Entries(AP_IDC_PRINT_LAYOUT), c.entries);
    EXPECT_EQ(Selected(AP_IDC_PRINT_LAYOUT), c.selected);
    // The ten copy counts are offered even when no layout of the type exists.
    EXPECT_EQ(Entries(AP_IDC_PRINT_COPIES).size(), 10u);
    // CB_SETCURSEL sends the parent no selection notice, so the screen must read the choice from
    // the box when Ok is tapped.
    if (c.choose >= 0)
      SendMessage(m_driver.Control(AP_IDC_PRINT_LAYOUT), CB_SETCURSEL,
                  static_cast<WPARAM>(c.choose), 0);
    if (c.copies) m_driver.Choose(AP_IDC_PRINT_COPIES, c.copies);
    // The answer is prepared before the tap, since the box comes up while the action is still
    // being handled.
    if (c.boxText) m_driver.AnswerBox("Print Error", IDOK, c.boxText);
    const int64_t before = m_clock.MonotonicMillis();
    switch (c.action) {
      case Action::kOk:
        m_driver.Tap(AP_IDC_PRINT_OK);
        break;
      case Action::kCancel:
        m_driver.Tap(AP_IDC_PRINT_CANCEL);
        break;
      case Action::kClose:
        m_driver.MenuCommand(AP_CMD_PRINT_CLOSE);
        break;
    }
    m_driver.PumpUntilIdle();
    EXPECT_FALSE(ScreenOpen());
    EXPECT_EQ(Reports(), c.reports);
    if (c.printed) {
      const ReportLayoutRecord record = LastExecutedReportLayout();
      // The closing quote belongs to the prefix: without it, a search for "standard" would also
      // accept "standard too".
      const std::string cell = std::string("AddTableCell(\"") + c.printed + "\"";
      bool found = false;
      for (const std::string& call : record.calls) found = found || call.rfind(cell, 0) == 0;
      EXPECT_TRUE(found) << cell;
      bool number = false;
      for (const std::string& call : record.calls)
        number = number || call.rfind("AddTableCell(\"INV-42\"", 0) == 0;
      EXPECT_TRUE(number);
    }
    EXPECT_EQ(m_clock.MonotonicMillis() - before, c.waitedMillis);
    // Three copies still mark the transaction once, and a failed print leaves it unmarked.
    EXPECT_EQ(m_editor->marks, c.marks);
    EXPECT_EQ(m_config.GetInt(field), c.stored);
  }
}

TEST_F(PrintConfigScreenTest, AListThatCannotBeReadLeavesBothListsEmpty) {
  {
    FaultyFiles faults("Tovalo.mrx");
    faults.ShortRead(1, 0);
    m_driver.AnswerBox("Tovalo Msg", IDOK);
    Open("InvoicePrintLayout", 8100);
  }
  EXPECT_TRUE(Entries(AP_IDC_PRINT_LAYOUT).empty());
  // No layouts are stored in this test, so the first list would be empty anyway. The missing copy
  // counts are what set a failed read apart from a list that is merely empty.
  EXPECT_TRUE(Entries(AP_IDC_PRINT_COPIES).empty());
}

}  // namespace
