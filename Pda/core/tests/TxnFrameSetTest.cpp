// The transaction editors' base with a sample editor (a header page and a lines page whose
// AddScannedItem appends a line) over the scanner library's stand-in: scans of known and
// unknown bar codes, the offer to create an item, and the new item added once it was saved.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_App.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/NX_ScanMarlix.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/core/tests/SampleEditor.h"
#include "platform/ce/plat_scanner.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_window.h"
#include "testing/FaultyFiles.h"
#include "testing/MessageBoxScript.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceScreenTest;
using tovalo::testing::FaultyFiles;
using tovalo::testing::MessageBoxScript;
using Lines = std::vector<std::pair<int32_t, std::string>>;

constexpr uint16_t kHeader = tovalo::testing::sample::kGeneral;
constexpr uint16_t kLines = tovalo::testing::sample::kNotesPage;
constexpr int32_t kNewItemId = 0x40000010;
constexpr int32_t kLastInventoryItemField = 122;

const char kOffer[] = "The item number  '555' does not exist!\n\nWould you like to add it?";
const char kNoOffer[] = "The item number  '555' does not exist!";

class TxnEditor;

class TxnPage : public AP_TxnPage {
 public:
  TxnPage(uint16_t dialogId, AP_TxnFrameSet* frameSet) : AP_TxnPage(dialogId, frameSet) {}
  void AddScannedItem(NX_Status& status, AP_ItemFinder& finder) override;
};

NX_FramePage* MakePage(NX_FrameSet* frameSet, int32_t index);

const NX_PageTableRow kPages[] = {
    {kHeader, &MakePage}, {kLines, &MakePage}, {NX_TABLE_END, nullptr}};
const NX_BindingTableRow kBindings[] = {{NX_TABLE_END, 0, 0, nullptr}};

class TxnEditor : public AP_TxnFrameSet {
 public:
  TxnEditor() : AP_TxnFrameSet(1, false) {
    SetDocument(new NX_BoundRecordset(
        new NX_Filter(tovalo::testing::sample::Table(), tovalo::testing::sample::kRecId)));
    SetSyncFlagsField(tovalo::testing::sample::kSyncFlags);
    SetRecIdField(tovalo::testing::sample::kRecId);
    BuildPages(kPages, kBindings);
  }
  void Open(NX_Status& status, int32_t) override {
    if (GetDocument()->OpenDefault(status) && New(status)) ShowFirstPage();
  }
  int32_t NewRecId() override { return AP_ControlRecord::Current()->NextRecIdQuiet(); }
  NX_Schema* GetSchema() override { return &tovalo::testing::sample::Schema(); }

  Lines lines;
  std::string refusal;  // the lines page refuses items with this text, when set
};

void TxnPage::AddScannedItem(NX_Status& status, AP_ItemFinder& finder) {
  auto* editor = static_cast<TxnEditor*>(GetTxnFrameSet());
  if (GetDialogId() != kLines) return status.SetDescription("not the lines page");
  if (!editor->refusal.empty()) return status.SetDescription(editor->refusal.c_str());
  editor->lines.push_back({finder.CurrentRecId(), finder.CurrentName().c_str()});
}

NX_FramePage* MakePage(NX_FrameSet* frameSet, int32_t index) {
  return new TxnPage(kPages[index].dialogId, static_cast<AP_TxnFrameSet*>(frameSet));
}

// The item creation: records its calls and answers the choice the test set.
struct Creation {
  std::vector<std::string> numbers;
  AP_NewItemChoice choice;
};
Creation& TheCreation() {
  static Creation creation;
  return creation;
}
AP_NewItemChoice CreateItem(NX_Frame*, const NX_String& number) {
  TheCreation().numbers.push_back(number.c_str());
  return TheCreation().choice;
}

class ScanningApp : public NX_App {
 public:
  ScanningApp() : NX_App(new NX_ScanMarlix) {}
};

class TxnFrameSetTest : public DeviceScreenTest {
 protected:
  TxnFrameSetTest() {
    tovalo::testing::sample::AddResources(Module());
    InstallScannerLibrary();
    NX_Status status;
    m_control.Init(status, PdaSchema);
    AP_ControlRecord::SetCurrent(&m_control);
    Add(300, {{301, 1}});
    m_config.Init(PdaSchema);
    AP_UserConfig::SetCurrent(&m_config);
    SetSettings(0, 0);
    TheCreation() = Creation();
    AP_SetCreateNewItem(&CreateItem);
    Add(2900, {{2901, 101}, {2909, "111"}, {2910, "Widget"}, {2911, "Widget"}, {2912, 1}});
    Add(2900, {{2901, 102}, {2909, "112"}, {2910, "Gadget"}, {2911, "Gadget"}, {2912, 1}});
    m_other = CreateWindowEx(0, "STATIC", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                             0, 0, 0, nullptr);
  }
  ~TxnFrameSetTest() override {
    CloseEditor();
    AP_SetCreateNewItem(nullptr);
    AP_UserConfig::SetCurrent(nullptr);
    AP_ControlRecord::SetCurrent(nullptr);
    m_app.GetScanner()->Close();  // the library's buffer goes with the library
    RemoveScannerLibrary();
  }

  // Barcode 1 never offers to create items; the permission is the inventory items' mask.
  void SetSettings(int32_t barcode, int32_t permission) {
    m_config.SetInt(UCFG_BARCODE, barcode);
    m_config.SetInt(UCFG_ITEM_PERMISSION, permission);
    m_config.SetInt(UCFG_ITEM_NON_INVENTORY_PERMISSION, 0);
    m_config.SetInt(UCFG_ITEM_SERVICE_PERMISSION, 0);
  }

  TxnEditor* OpenEditor() {
    m_main = new tovalo::testing::sample::Screen("main", false, true);
    m_mainAlive = m_main->LifeToken();
    m_main->Create(true);
    m_editor = new TxnEditor;
    m_editorAlive = m_editor->LifeToken();
    NX_Status status;
    m_editor->Open(status, 0);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    m_main->OpenChild(m_editor);
    Pump();
    return m_editor;
  }
  void CloseEditor() {
    NX_Status status;
    if (m_editorAlive && *m_editorAlive) m_editor->ClosePages(status);
    if (m_mainAlive && *m_mainAlive) m_main->Close(0);
    m_editorAlive.reset();
    m_mainAlive.reset();
  }
  void Pump() {
    if (m_driverOwner) m_driver.PumpUntilIdle();
  }
  void Scan(const std::string& label) {
    ASSERT_TRUE(ScanLabel(label)) << "no read armed for " << label;
    Pump();
  }
  // The page shown loses and regains activation, as when a screen opened from it closes.
  void Reactivate() {
    const HWND page = m_editor->CurrentPage()->GetHwnd();
    SetActiveWindow(m_other);
    Pump();
    SetActiveWindow(page);
    Pump();
  }

  AP_ControlRecord m_control;
  AP_UserConfig m_config;
  ScanningApp m_app;
  HWND m_other = 0;
  tovalo::testing::sample::Screen* m_main = nullptr;
  TxnEditor* m_editor = nullptr;
  std::shared_ptr<const bool> m_mainAlive;
  std::shared_ptr<const bool> m_editorAlive;
};

TEST_F(TxnFrameSetTest, AScanOnTheHeaderShowsTheLinesAndAddsTheItem) {
  MessageBoxScript boxes;
  TxnEditor* editor = OpenEditor();
  EXPECT_EQ(editor->GetCurrentPageIndex(), 0);
  Scan("111");
  EXPECT_EQ(editor->GetCurrentPageIndex(), 1);
  EXPECT_EQ(editor->lines, (Lines{{101, "Widget"}}));
  // The lines page takes the next scan.
  Scan("112");
  EXPECT_EQ(editor->lines, (Lines{{101, "Widget"}, {102, "Gadget"}}));

  // A line the page refuses is told in a box.
  boxes.Expect("Tovalo", "no room for lines", IDOK);
  editor->refusal = "no room for lines";
  Scan("111");
  EXPECT_EQ(editor->lines.size(), 2u);
}

TEST_F(TxnFrameSetTest, AnUnknownCodeIsOfferedAsANewItemOnlyWhenTheUserMayCreateItems) {
  struct Case {
    int32_t barcode;
    int32_t permission;
    bool offer;
  };
  for (const Case& c :
       {Case{0, 0, false}, Case{0, 1, true}, Case{1, 0, false}, Case{1, 1, false}}) {
    SetSettings(c.barcode, c.permission);
    TxnEditor* editor = OpenEditor();
    {
      MessageBoxScript boxes;
      // No declines the offer; an OK box has no No, so each answer proves the box's kind.
      boxes.Expect("Item Not Found", c.offer ? kOffer : kNoOffer, c.offer ? IDNO : IDOK);
      Scan("555");
    }
    EXPECT_TRUE(TheCreation().numbers.empty());
    EXPECT_TRUE(editor->lines.empty());
    EXPECT_EQ(editor->GetCurrentPageIndex(), 0);
    CloseEditor();
  }
}

TEST_F(TxnFrameSetTest, ANewItemIsAddedOnReturnOnceItWasSaved) {
  SetSettings(0, 1);
  TheCreation().choice = {1, kNewItemId};
  TxnEditor* editor = OpenEditor();
  MessageBoxScript boxes;
  boxes.Expect("Item Not Found", kOffer, IDYES);
  Scan("555");
  EXPECT_EQ(TheCreation().numbers, std::vector<std::string>{"555"});
  EXPECT_EQ(editor->PendingItemKind(), 1);

  // Back before the item was saved: nothing yet, and the item stays pending.
  Reactivate();
  EXPECT_TRUE(editor->lines.empty());
  EXPECT_EQ(editor->PendingItemKind(), 1);

  // Saved: its editor made it the last item of its kind.
  Add(2900, {{2901, kNewItemId}, {2909, "555"}, {2910, "Sprocket"}, {2911, "Sprocket"}, {2912, 1}});
  m_control.SetInt(kLastInventoryItemField, kNewItemId);
  Reactivate();
  EXPECT_EQ(editor->lines, (Lines{{kNewItemId, "Sprocket"}}));
  EXPECT_EQ(editor->GetCurrentPageIndex(), 1);
  EXPECT_EQ(editor->PendingItemKind(), 0);
  Reactivate();
  EXPECT_EQ(editor->lines.size(), 1u);
}

TEST_F(TxnFrameSetTest, AnotherItemShownInsteadAddsNothingAndTheNextScanForgetsTheNewOne) {
  SetSettings(0, 1);
  TheCreation().choice = {1, kNewItemId};
  TxnEditor* editor = OpenEditor();
  MessageBoxScript boxes;
  boxes.Expect("Item Not Found", kOffer, IDYES);
  Scan("555");
  // The user looked at another inventory item instead of saving the new one.
  m_control.SetInt(kLastInventoryItemField, 102);
  Reactivate();
  EXPECT_TRUE(editor->lines.empty());
  EXPECT_EQ(editor->PendingItemKind(), 1);
  EXPECT_EQ(editor->PendingItemRecId(), kNewItemId);

  Scan("111");
  EXPECT_EQ(editor->PendingItemKind(), 0);
  EXPECT_EQ(editor->lines, (Lines{{101, "Widget"}}));
  // Saved later, it is no longer added.
  Add(2900, {{2901, kNewItemId}, {2909, "555"}, {2910, "Sprocket"}, {2911, "Sprocket"}, {2912, 1}});
  m_control.SetInt(kLastInventoryItemField, kNewItemId);
  Reactivate();
  EXPECT_EQ(editor->lines.size(), 1u);
}

TEST_F(TxnFrameSetTest, AFailingLookupIsShownAsABarcodeFindError) {
  // A read of the device database fails somewhere in the scan's lookup: wherever it fails,
  // the scan stops silently (the items could not be opened) or shows the failure; it never
  // adds a line. Some read fails inside the bar-code search itself.
  TxnEditor* editor = OpenEditor();
  bool shown = false;
  for (int read = 1; read < 400 && !shown; ++read) {
    const size_t before = m_driver.Boxes().size();
    {
      FaultyFiles faults("Tovalo.mrx");
      faults.ShortRead(read, 0);
      if (!ScanLabel("111")) break;
      Pump();
    }
    for (size_t box = before; box < m_driver.Boxes().size(); ++box) {
      EXPECT_EQ(m_driver.Boxes()[box].caption, "Barcode Find Error") << read;
      shown = true;
    }
    EXPECT_TRUE(editor->lines.empty() || editor->lines == (Lines{{101, "Widget"}})) << read;
    editor->lines.clear();
  }
  TakeFailures();  // the driver reports the boxes it answered unscripted
  EXPECT_TRUE(shown);
}

TEST_F(TxnFrameSetTest, ADriverScriptScansIntoTheEditor) {
  // The script's driver replaces the fixture's: one driver per thread.
  m_driverOwner.reset();
  std::vector<std::string> reports;
  {
    DriverScript script("scan 111\nscan 112\n",
                        [&reports](const std::string& report) { reports.push_back(report); });
    ASSERT_TRUE(script.IsValid());
    TxnEditor* editor = OpenEditor();
    m_app.MessageLoop();  // the script's steps, then the end of the loop
    EXPECT_EQ(editor->lines, (Lines{{101, "Widget"}, {102, "Gadget"}}));
    CloseEditor();
  }
  m_app.GetScanner()->Close();
  RemoveScannerLibrary();
  DriverScript without("scan 111\n",
                       [&reports](const std::string& report) { reports.push_back(report); });
  EXPECT_FALSE(without.IsValid());  // no scanner, no scan action
}

}  // namespace
