// The "Print Configuration" screen over a device database: the layouts of the transaction's
// type with the remembered one chosen, Ok taken as a print (the editor marks its transaction
// once, the layout is remembered), Cancel and Close marking nothing, and no layout at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/transactions/AP_PrintConfigFrame.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_window.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceScreenTest;

constexpr uint16_t kMainDialog = 9500;
constexpr int32_t kInvoiceLayoutField = 387;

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
    Add(480, {{481, 1}, {485, "Standard"}, {486, "InvoicePrintLayout"}});
    Add(480, {{481, 2}, {485, "Other type"}, {486, "EstimatePrintLayout"}});
    Add(480, {{481, 3}, {485, "Wide"}, {486, "InvoicePrintLayout"}});
    m_main = new MainScreen;
    m_mainAlive = m_main->LifeToken();
    m_main->Create(true);
    m_editor = new PrintedEditor;
  }
  ~PrintConfigScreenTest() override {
    if (ScreenOpen()) m_screen->Close(0);
    if (m_mainAlive && *m_mainAlive) m_main->Close(0);
    AP_UserConfig::SetCurrent(nullptr);
  }

  void Open(const char* type, int32_t tableId) {
    m_screen = new AP_PrintConfigFrame(&PdaSchema, type, 42, tableId, m_editor.Get());
    m_screenAlive = m_screen->LifeToken();
    m_main->OpenChild(m_screen);
    m_driver.PumpUntilIdle();
  }
  bool ScreenOpen() const { return m_screenAlive && *m_screenAlive; }
  // The entries of a combo box and the selected one's index.
  std::vector<std::string> Entries(int32_t id) {
    std::vector<std::string> entries;
    const HWND combo = m_driver.Control(id);
    const auto count = static_cast<int32_t>(SendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int32_t index = 0; index < count; ++index) {
      char text[64] = {};
      SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
      entries.push_back(text);
    }
    return entries;
  }
  int32_t Selected(int32_t id) {
    return static_cast<int32_t>(SendMessage(m_driver.Control(id), CB_GETCURSEL, 0, 0));
  }

  AP_UserConfig m_config;
  MainScreen* m_main = nullptr;
  std::shared_ptr<const bool> m_mainAlive;
  NX_Ptr<PrintedEditor> m_editor;
  AP_PrintConfigFrame* m_screen = nullptr;
  std::shared_ptr<const bool> m_screenAlive;
};

TEST_F(PrintConfigScreenTest, TheScreenAgreesWithItsResourcesAndNamesEachTypesField) {
  AP_AddResources(Module());
  for (const std::string& finding : NX_CheckScreens(Module(), AP_Screens())) {
    EXPECT_EQ(finding.find("AP_PrintConfigFrame"), std::string::npos) << finding;
  }
  EXPECT_EQ(AP_PrintConfigFrame::LastLayoutField(7300), 356);
  EXPECT_EQ(AP_PrintConfigFrame::LastLayoutField(7700), 378);
  EXPECT_EQ(AP_PrintConfigFrame::LastLayoutField(8100), 387);
  EXPECT_EQ(AP_PrintConfigFrame::LastLayoutField(8500), 453);
  EXPECT_EQ(AP_PrintConfigFrame::LastLayoutField(8900), 0);
}

TEST_F(PrintConfigScreenTest, OkPrintsOnceAndRemembersTheLayoutTheUserChose) {
  m_config.SetInt(kInvoiceLayoutField, 3);
  Open("InvoicePrintLayout", 8100);
  EXPECT_EQ(Entries(AP_IDC_PRINT_LAYOUT), (std::vector<std::string>{"Standard", "Wide"}));
  EXPECT_EQ(Selected(AP_IDC_PRINT_LAYOUT), 1);  // the remembered one
  EXPECT_EQ(Entries(AP_IDC_PRINT_COPIES).size(), 10u);
  EXPECT_EQ(Selected(AP_IDC_PRINT_COPIES), 0);

  m_driver.Choose(AP_IDC_PRINT_LAYOUT, "Standard");
  m_driver.Choose(AP_IDC_PRINT_COPIES, "3");
  m_driver.Tap(AP_IDC_PRINT_OK);
  m_driver.PumpUntilIdle();
  EXPECT_FALSE(ScreenOpen());
  EXPECT_EQ(m_editor->marks, 1);
  EXPECT_EQ(m_config.GetInt(kInvoiceLayoutField), 1);
}

TEST_F(PrintConfigScreenTest, CancelAndCloseMarkNothingAndAnUnknownLayoutOpensOnTheFirst) {
  m_config.SetInt(kInvoiceLayoutField, 99);
  for (const bool cancel : {true, false}) {
    Open("InvoicePrintLayout", 8100);
    EXPECT_EQ(Selected(AP_IDC_PRINT_LAYOUT), 0);
    if (cancel) {
      m_driver.Tap(AP_IDC_PRINT_CANCEL);
    } else {
      m_driver.MenuCommand(AP_CMD_PRINT_CLOSE);
    }
    m_driver.PumpUntilIdle();
    EXPECT_FALSE(ScreenOpen());
  }
  EXPECT_EQ(m_editor->marks, 0);
  EXPECT_EQ(m_config.GetInt(kInvoiceLayoutField), 99);
}

TEST_F(PrintConfigScreenTest, WithoutALayoutOfTheTypeOkShowsAPrintErrorAndMarksNothing) {
  Open("PurchaseOrderPrintLayout", 8500);
  EXPECT_TRUE(Entries(AP_IDC_PRINT_LAYOUT).empty());
  m_driver.AnswerBox("Print Error", IDOK, "Print layout not found for name = ''.");
  m_driver.Tap(AP_IDC_PRINT_OK);
  m_driver.PumpUntilIdle();
  EXPECT_FALSE(ScreenOpen());
  EXPECT_EQ(m_editor->marks, 0);
  EXPECT_EQ(m_config.GetInt(453), 0);
}

}  // namespace
