// The "Signature" screen driven with the pen over a device database: a signed invoice shown
// again, strokes that leave the box and come back, Clear, Cancel, Save/Exit with its save and
// its failures, an invoice that may not be changed, and a driver script that signs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/transactions/AP_SignatureFrame.h"
#include "datamodel/tests/SignatureTesting.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"

namespace {

using namespace plat;
using signature_testing::Record;
using signature_testing::StoredPoint;
using signature_testing::TextOf;
using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceScreenTest;
using tovalo::testing::Origin;
using Rows = std::vector<std::string>;
using Points = std::vector<std::string>;

constexpr uint16_t kMainDialog = 9500;
constexpr uint16_t kPageDialog = 9501;
constexpr int32_t kInvoiceTable = 8100;
constexpr int32_t kInvoiceRecId = 8101;
constexpr int32_t kInvoiceSyncFlags = 8104;

// The bottom of the frame stack: a window that stays open.
class MainScreen : public NX_Frame {
 public:
  MainScreen() : NX_Frame(kMainDialog, false, false) {}
  bool StayOpen() override { return true; }
};

NX_FramePage* MakePage(NX_FrameSet* frameSet, int32_t) {
  return new AP_TxnPage(kPageDialog, static_cast<AP_TxnFrameSet*>(frameSet));
}

const NX_PageTableRow kPages[] = {{kPageDialog, &MakePage}, {NX_TABLE_END, nullptr}};
const NX_BindingTableRow kBindings[] = {{NX_TABLE_END, 0, 0, nullptr}};

// An invoice editor of one page whose edit check and save the tests set.
class InvoiceEditor : public AP_TxnFrameSet {
 public:
  InvoiceEditor() : AP_TxnFrameSet(0, false) {
    SetDocument(new NX_BoundRecordset(
        new NX_Filter(PdaSchema.FindTableById(kInvoiceTable), kInvoiceRecId)));
    SetSyncFlagsField(kInvoiceSyncFlags);
    SetRecIdField(kInvoiceRecId);
    BuildPages(kPages, kBindings);
  }
  void Open(NX_Status& status, int32_t recId) override {
    if (GetDocument()->OpenDefault(status) && GoToRecord(status, recId)) ShowFirstPage();
  }
  int32_t NewRecId() override { return -1; }
  NX_Schema* GetSchema() override { return &PdaSchema; }
  bool CanEdit(bool) override { return editable; }
  bool Save(NX_Status& status) override {
    ++saves;
    if (!failure.empty()) {
      status.SetDescription(failure.c_str());
      return false;
    }
    if (refuse) return false;
    return AP_TxnFrameSet::Save(status);
  }

  bool editable = true;
  int saves = 0;
  std::string failure;  // the save fails with this text, when set
  bool refuse = false;  // the save answers false without a reason
};

// The points of a signature text, "x,y" each, a stroke's start marked "*x,y".
Points PointsOf(const std::string& text) {
  AP_Signature signature;
  signature.Decode(text.c_str());
  Points points;
  for (int32_t index = 0; index < signature.GetPointCount(); ++index) {
    POINT point;
    bool starts = false;
    signature.GetPoint(point, index, starts);
    points.push_back((starts ? "*" : "") + std::to_string(point.x) + "," +
                     std::to_string(point.y));
  }
  return points;
}

uint32_t CaptureTimeOf(const std::string& text) {
  AP_Signature signature;
  signature.Decode(text.c_str());
  return signature.GetCaptureTime();
}

// A context's pixels as rows, '#' for black.
Rows PixelsOf(HDC dc, int32_t width, int32_t height) {
  Rows rows;
  for (int32_t y = 0; y < height; ++y) {
    std::string row;
    for (int32_t x = 0; x < width; ++x) row += GetPixel(dc, x, y) == RGB(0, 0, 0) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The segments of a signature text drawn into the bitmap the printing makes of it, cut to the
// box's size: what the box must show.
Rows ReferencePixels(const std::string& text, int32_t width, int32_t height) {
  AP_Signature signature;
  EXPECT_TRUE(signature.Decode(text.c_str()));
  const HBITMAP bitmap = signature.CreateBitmap();
  if (!bitmap) return Rows(static_cast<size_t>(height), std::string(width, '.'));
  const HDC memory = CreateCompatibleDC(0);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  Rows rows = PixelsOf(memory, width, height);
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return rows;
}

size_t BlackPixels(const Rows& rows) {
  size_t count = 0;
  for (const std::string& row : rows) count += std::count(row.begin(), row.end(), '#');
  return count;
}

// A signed invoice's text: two strokes and a tap, written byte by byte.
const std::string& StoredText() {
  static const std::string text = TextOf(
      Record('2', 1000, "",
             {{10, -10}, {60, 40}, {120, 20}, {30, -80}, {150, 70}, {100, -50}, {180, -5},
              {185, 12}}));
  return text;
}

class SignatureScreenTest : public DeviceScreenTest {
 protected:
  SignatureScreenTest() {
    AddDialogResource(Module(), kMainDialog, NX_HandheldDialog(240, 268, {}));
    AddDialogResource(Module(), kPageDialog, NX_HandheldDialog(240, 268, {}));
    AP_RegisterSignatureScreen();
    AP_AddSignatureResources(Module());
    NX_Status status;
    m_control.Init(status, PdaSchema);
    AP_ControlRecord::SetCurrent(&m_control);
    DeviceDbBuilder db;
    m_customer = db.AddCustomer("Acme");
  }
  ~SignatureScreenTest() override {
    CloseAll();
    AP_ControlRecord::SetCurrent(nullptr);
  }

  int32_t AddInvoice(const std::string& signature) {
    return DeviceDbBuilder().AddTxn(AP_TxnType::Invoice, Origin::kDevice, m_customer, false, {},
                                    {{"Signature", signature}});
  }

  // Opens the editor on the invoice and the screen from its page.
  AP_SignatureFrame* Open(int32_t recId, bool editable = true) {
    m_main = new MainScreen;
    m_mainAlive = m_main->LifeToken();
    m_main->Create(true);
    m_editor = new InvoiceEditor;
    m_editor->editable = editable;
    m_editorAlive = m_editor->LifeToken();
    NX_Status status;
    m_editor->Open(status, recId);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    m_main->OpenChild(m_editor);
    Pump();
    m_screen = new AP_SignatureFrame(m_editor, m_editor->FieldById(AP_INVOICE_SIGNATURE_FIELD));
    m_screenAlive = m_screen->LifeToken();
    m_editor->CurrentPage()->OpenChild(m_screen);
    Pump();
    return m_screen;
  }
  // Without the fixture's driver (a script plays) the script's message loop does it.
  void Pump() {
    if (m_driverOwner) m_driver.PumpUntilIdle();
  }
  void CloseAll() {
    NX_Status status;
    if (ScreenOpen()) m_screen->Close(0);
    if (m_editorAlive && *m_editorAlive) m_editor->ClosePages(status);
    if (m_mainAlive && *m_mainAlive) m_main->Close(0);
  }
  bool ScreenOpen() const { return m_screenAlive && *m_screenAlive; }

  HWND Box() { return m_driver.Control(AP_IDC_SIGNATURE_BOX); }
  SIZE BoxSize() {
    RECT rect;
    GetClientRect(Box(), &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  }
  Rows BoxPixels() {
    const SIZE size = BoxSize();
    const HDC dc = GetDC(Box());
    Rows rows = PixelsOf(dc, size.cx, size.cy);
    ReleaseDC(Box(), dc);
    return rows;
  }
  Rows Expected(const std::string& text) {
    const SIZE size = BoxSize();
    return ReferencePixels(text, size.cx, size.cy);
  }
  // A stroke of the pen in the box's client coordinates.
  void Stroke(const std::vector<POINT>& points) {
    m_driver.Press(AP_IDC_SIGNATURE_BOX, points.front().x, points.front().y);
    for (size_t i = 1; i < points.size(); ++i) {
      m_driver.MoveTo(AP_IDC_SIGNATURE_BOX, points[i].x, points[i].y);
    }
    m_driver.Release(AP_IDC_SIGNATURE_BOX, points.back().x, points.back().y);
    m_driver.PumpUntilIdle();
  }
  void Menu(int32_t command) {
    m_driver.MenuCommand(static_cast<uint32_t>(command));
    m_driver.PumpUntilIdle();
  }
  std::string StoredSignature(int32_t recId) {
    return Stored(kInvoiceTable, recId, AP_INVOICE_SIGNATURE_FIELD);
  }

  AP_ControlRecord m_control;
  int32_t m_customer = 0;
  MainScreen* m_main = nullptr;
  std::shared_ptr<const bool> m_mainAlive;
  InvoiceEditor* m_editor = nullptr;
  std::shared_ptr<const bool> m_editorAlive;
  AP_SignatureFrame* m_screen = nullptr;
  std::shared_ptr<const bool> m_screenAlive;
};

TEST_F(SignatureScreenTest, TheScreenAgreesWithItsResources) {
  AP_AddResources(Module());
  for (const std::string& finding : NX_CheckScreens(Module(), AP_Screens())) {
    EXPECT_EQ(finding.find("AP_SignatureFrame"), std::string::npos) << finding;
  }
  EXPECT_THAT(ListedScreens(), ::testing::Contains("AP_SignatureFrame"));
  const int32_t invoice = AddInvoice("");
  Open(invoice);
  char title[64] = {};
  GetWindowText(m_driver.CurrentWindow(), title, sizeof title);
  EXPECT_STREQ(title, "Signature");
  // 133 x 62 dialog units.
  EXPECT_EQ(BoxSize().cx, 199);
  EXPECT_EQ(BoxSize().cy, 99);
}

TEST_F(SignatureScreenTest, ASignedInvoiceShowsItsStrokesThroughPaintsAndSaveExitStoresThemAgain) {
  const int32_t invoice = AddInvoice(StoredText());
  AP_SignatureFrame* screen = Open(invoice);
  // The first paint of the screen erased the box; the strokes are there all the same. Eight
  // points inside the box: eight segments counted, the two starts and the tap drawing nothing.
  const Rows expected = Expected(StoredText());
  EXPECT_GT(BlackPixels(expected), 150u);
  EXPECT_EQ(BoxPixels(), expected);
  EXPECT_EQ(screen->Ink().InkCount(), 8);

  // A box over the screen, the input panel up and down, a repaint with erase: still there.
  m_driver.AnswerBox("Tovalo Msg", IDOK);
  screen->ShowMessage("Covered");
  m_driver.PumpUntilIdle();
  m_driver.RaiseInputPanel(true);
  m_driver.RaiseInputPanel(false);
  InvalidateRect(Box(), nullptr, true);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(BoxPixels(), expected);
  // The opening timer ticks once and stops.
  m_driver.Advance(1000);
  EXPECT_EQ(screen->GetTimerId(), 0);

  // Save/Exit stores the same points with the capture time of now.
  m_driver.Advance(5000);
  const int32_t now = NX_Date::NowSeconds();
  Menu(AP_IDC_SIGNATURE_SAVE);
  EXPECT_FALSE(ScreenOpen());
  EXPECT_EQ(m_editor->saves, 1);
  const std::string saved = StoredSignature(invoice);
  EXPECT_EQ(PointsOf(saved), PointsOf(StoredText()));
  EXPECT_EQ(CaptureTimeOf(saved), static_cast<uint32_t>(now));
  EXPECT_NE(CaptureTimeOf(saved), 1000u);
}

TEST_F(SignatureScreenTest, ThePenInksOnlyFromInsideTheBoxAndAStrokeBackInStartsAnew) {
  const int32_t invoice = AddInvoice("");
  AP_SignatureFrame* screen = Open(invoice);
  // Put down outside, moved in and lifted: nothing.
  Stroke({{-10, 20}, {50, 50}, {80, 50}});
  EXPECT_EQ(BlackPixels(BoxPixels()), 0u);
  EXPECT_EQ(screen->Ink().InkCount(), 0);
  EXPECT_EQ(screen->Ink().Signature().GetPointCount(), 0);

  // Put down inside, out to the left and below, back in: a new stroke where it came back.
  Stroke({{10, 10}, {40, 10}, {-20, 10}, {-20, 50}, {30, 50}, {60, 50}});
  const std::string expected =
      TextOf(Record('2', 0, "", {{10, -10}, {40, 10}, {30, -50}, {60, 50}, {60, 50}}));
  EXPECT_EQ(BoxPixels(), Expected(expected));  // nothing along the gap
  EXPECT_EQ(screen->Ink().InkCount(), 7);
  EXPECT_FALSE(screen->Ink().IsCapturing());
  EXPECT_EQ(GetCapture(), 0u);

  Menu(AP_IDC_SIGNATURE_SAVE);
  EXPECT_FALSE(ScreenOpen());
  EXPECT_EQ(PointsOf(StoredSignature(invoice)), PointsOf(expected));
  EXPECT_EQ(Stored(kInvoiceTable, invoice, kInvoiceSyncFlags), "16");
}

TEST_F(SignatureScreenTest, ClearCancelAndSaveExitKeepOrRemoveTheStoredSignatureAsAsked) {
  struct Case {
    const char* name;
    std::string stored;
    std::vector<int32_t> commands;
    bool keeps;  // the stored points stay; else the field is empty
    int saves;
  };
  // Points outside the box show nothing and count no ink.
  const std::string outside = TextOf(Record('2', 1000, "", {{250, -10}, {240, 20}}));
  const std::vector<Case> cases = {
      {"clear, save", StoredText(), {AP_CMD_SIGNATURE_CLEAR, AP_IDC_SIGNATURE_SAVE}, false, 1},
      {"cancel", StoredText(), {AP_CMD_SIGNATURE_CANCEL}, true, 0},
      {"clear, cancel", StoredText(), {AP_CMD_SIGNATURE_CLEAR, AP_CMD_SIGNATURE_CANCEL}, true, 0},
      {"save at once", StoredText(), {AP_IDC_SIGNATURE_SAVE}, true, 1},
      {"unsigned, save", "", {AP_IDC_SIGNATURE_SAVE}, false, 0},
      {"outside, save", outside, {AP_IDC_SIGNATURE_SAVE}, true, 0},
      {"outside, clear, save", outside, {AP_CMD_SIGNATURE_CLEAR, AP_IDC_SIGNATURE_SAVE}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t invoice = AddInvoice(c.stored);
    AP_SignatureFrame* screen = nullptr;
    {
      // Save/Exit before the opening timer ticked: the stored signature is shown already.
      screen = Open(invoice);
      for (const int32_t command : c.commands) {
        if (command == AP_CMD_SIGNATURE_CLEAR) {
          Menu(command);
          EXPECT_EQ(BlackPixels(BoxPixels()), 0u);
          EXPECT_EQ(screen->Ink().InkCount(), 0);
        } else {
          Menu(command);
        }
      }
    }
    EXPECT_FALSE(ScreenOpen());
    EXPECT_EQ(m_editor->saves, c.saves);
    const std::string stored = StoredSignature(invoice);
    if (c.keeps) {
      EXPECT_EQ(PointsOf(stored), PointsOf(c.stored));
      EXPECT_FALSE(stored.empty());
    } else {
      EXPECT_EQ(stored, "");
    }
    CloseAll();
  }
}

TEST_F(SignatureScreenTest, AnInvoiceThatMayNotChangeShowsItsSignatureAndTakesNoInk) {
  const int32_t invoice = AddInvoice(StoredText());
  AP_SignatureFrame* screen = Open(invoice, false);
  const Rows expected = Expected(StoredText());
  EXPECT_EQ(BoxPixels(), expected);
  EXPECT_FALSE(screen->Ink().IsInkEnabled());
  Stroke({{20, 90}, {190, 90}});
  Menu(AP_CMD_SIGNATURE_CLEAR);
  EXPECT_EQ(BoxPixels(), expected);
  EXPECT_EQ(screen->Ink().InkCount(), 8);
  EXPECT_EQ(GetCapture(), 0u);
  Menu(AP_IDC_SIGNATURE_SAVE);
  EXPECT_FALSE(ScreenOpen());
  EXPECT_EQ(m_editor->saves, 0);
  EXPECT_EQ(StoredSignature(invoice), StoredText());
}

TEST_F(SignatureScreenTest, AFailedSaveKeepsTheScreenOpen) {
  const int32_t invoice = AddInvoice("");
  AP_SignatureFrame* screen = Open(invoice);
  Stroke({{10, 10}, {90, 60}});
  m_editor->failure = "Unable to write the invoice.";
  m_driver.AnswerBox("Tovalo Error", IDOK, "Unable to write the invoice.");
  Menu(AP_IDC_SIGNATURE_SAVE);
  ASSERT_TRUE(ScreenOpen());
  ASSERT_EQ(m_driver.Boxes().size(), 1u);
  EXPECT_EQ(m_driver.Boxes()[0].caption, "Tovalo Error");

  // A save that answers false without a reason: no box, the screen stays.
  m_editor->failure.clear();
  m_editor->refuse = true;
  Menu(AP_IDC_SIGNATURE_SAVE);
  ASSERT_TRUE(ScreenOpen());
  EXPECT_EQ(m_driver.Boxes().size(), 1u);
  EXPECT_EQ(m_editor->saves, 2);
  EXPECT_GT(screen->Ink().InkCount(), 0);

  // The next try saves.
  m_editor->refuse = false;
  Menu(AP_IDC_SIGNATURE_SAVE);
  EXPECT_FALSE(ScreenOpen());
  EXPECT_EQ(PointsOf(StoredSignature(invoice)), (Points{"*10,10", "90,60", "90,60"}));
}

TEST_F(SignatureScreenTest, ADriverScriptSignsAnInvoiceAndDumpsTheScreen) {
  const int32_t invoice = AddInvoice("");
  const std::string dumpPath = m_folder.HostPath("signature.dump");
  // The script's driver replaces the fixture's (one driver per thread), which takes the windows
  // made while it lived with it: the screen opens afterwards.
  m_driverOwner.reset();
  std::vector<std::string> reports;
  {
    Open(invoice);
    DriverScript script("stroke 1894 10,10 50,30 90,10\nstroke 1894 20,60 80,60\n"
                        "stroke 1894 150,40\ndump " + dumpPath + "\nmenu 1893\n",
                        [&reports](const std::string& report) { reports.push_back(report); });
    ASSERT_TRUE(script.IsValid()) << script.Failure();
    MSG message;
    while (GetMessage(&message, 0, 0, 0) > 0) DispatchMessage(&message);
    EXPECT_TRUE(script.Finish()) << script.Failure();
  }
  EXPECT_FALSE(ScreenOpen());
  EXPECT_EQ(PointsOf(StoredSignature(invoice)),
            (Points{"*10,10", "50,30", "90,10", "90,10", "*20,60", "80,60", "80,60", "*150,40",
                    "150,40"}));
  std::ifstream in(dumpPath);
  std::stringstream dump;
  dump << in.rdbuf();
  std::string boxLine;
  for (std::string line; std::getline(dump, line);) {
    if (line.find(" 1894 ") != std::string::npos) boxLine = line;
  }
  EXPECT_NE(boxLine.find("painted="), std::string::npos) << dump.str();
  EXPECT_NE(dump.str().find("Signature"), std::string::npos) << dump.str();
}

}  // namespace
