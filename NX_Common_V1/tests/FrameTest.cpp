// Frames: modal and modeless dialogs, the layout table, controls by id, status reports and the
// chain of openers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_window.h"
#include "testing/WindowTest.h"

namespace {

using namespace plat;
using tovalo::testing::ClientRectOf;
using tovalo::testing::Control;
using tovalo::testing::Dialog;
using tovalo::testing::WindowTest;

constexpr uint16_t kFormDialog = 500;
constexpr int32_t kNameId = 501;
constexpr int32_t kAmountId = 502;
constexpr int32_t kNotesId = 503;
constexpr int32_t kHiddenId = 504;

// Points to the running fixture's log and is null otherwise, so an entry made outside a test is
// dropped.
std::vector<std::string>* g_log = nullptr;
void Log(const std::string& entry) {
  if (g_log) g_log->push_back(entry);
}

// A frame with a layout table: the name box is moved and hidden, the amount box moved and
// shown, the notes box (which has no object) is listed but left alone.
class FormFrame : public NX_Frame {
 public:
  // The default template is the one run with DoModal. Tests that call Create pass kFormDialog +
  // 10, the child version.
  explicit FormFrame(const char* name = "form", uint16_t dialogId = kFormDialog)
      : NX_Frame(dialogId, false, false), name(this), amount(this, true, 2), m_name(name) {}
  // The entry lets tests see whether, and in what order, closing frees the frames.
  ~FormFrame() override { Log(m_name + " deleted"); }

  // Runs each time the dialog is made, because the control handles are new each time. The notes
  // box is left without an object on purpose. With initResult false the base Init is not reached.
  bool Init() override {
    Log(m_name + " Init");
    name.Attach(GetControl(kNameId));
    amount.Attach(GetControl(kAmountId));
    return initResult && NX_Frame::Init();
  }
  // In the first four numbers, x, y, width and height, -1 keeps the present value. The name box at
  // 10, 10 sized 100 by 14 with {-1, 60, 120, -1} goes to 10, 60 and becomes 120 by 14.
  const NX_LayoutRow* GetLayoutTable() override {
    static const NX_LayoutRow rows[] = {
        {kNameId, 0, {{-1, 60, 120, -1}, {0, 0, 0, 0}}},
        {kAmountId, 0x101, {{5, -1, -1, 30}, {0, 0, 0, 0}}},
        {kNotesId, 1, {{0, 0, 1, 1}, {0, 0, 0, 0}}},
        {NX_LAYOUT_END, 0, {}},
    };
    // The caller gets a pointer to the rows, so they are static and outlive the call.
    return rows;
  }
  bool OnCommand(WPARAM id) override {
    if (id == IDOK) return EndModal(IDOK);
    return false;
  }
  // Silent unless asked, so the ordinary activations during opening do not fill the logs of the
  // other tests.
  bool OnActivate() override {
    if (traceActivation) Log(m_name + " OnActivate");
    return false;
  }
  // Under the close chain, a frame that answers true here is where the closing of openers stops.
  bool StayOpen() override { return stayOpen; }

  NX_EditCtrl name;
  NX_NumberEditCtrl amount;
  bool initResult = true;
  bool stayOpen = false;
  bool traceActivation = false;

 private:
  std::string m_name;
};

class FrameTest : public WindowTest {
 protected:
  FrameTest() {
    g_log = &m_log;
    // The same form is registered twice, as 500 for modal use and as 510 in the child style for
    // use inside a frame's window.
    for (bool child : {false, true}) {
      AddDialogResource(
          Module(), child ? kFormDialog + 10 : kFormDialog,
          Dialog(
              "Form", 220, 120, child,
              {Control(kEditClass, kNameId, "", WS_TABSTOP, 10, 10, 100, 14),
               Control(kEditClass, kAmountId, "", WS_TABSTOP, 10, 30, 100, 14),
               Control(kEditClass, kNotesId, "", WS_TABSTOP | ES_MULTILINE, 10, 50, 100, 30),
               Control(kEditClass, kHiddenId, "", WS_TABSTOP, 120, 10, 50, 14),
               Control(kButtonClass, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 95, 40, 14)}));
    }
  }
  // Runs before m_log is destroyed, so no later entry can reach a dead vector.
  ~FrameTest() override { g_log = nullptr; }

  std::vector<std::string> m_log;
};

TEST_F(FrameTest, AModalFrameRunsItsDialogAndCanRunItAgain) {
  FormFrame frame;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // The script has to be in place before DoModal, which does not return until the dialog has
    // ended.
    m_driver.OnDialog("Form", [&] {
      EXPECT_EQ(NX_Wnd::FromHandle(m_driver.CurrentWindow()), &frame);
      m_driver.Type(kAmountId, "12.5");
      m_driver.Tap(IDOK);
    });
    EXPECT_EQ(frame.DoModal(0), IDOK);
    EXPECT_EQ(frame.GetHwnd(), 0u);
  }
  // Two Inits and no deletion: ending a modal run drops the window but leaves the object to its
  // owner, here the stack.
  EXPECT_EQ(m_log, (std::vector<std::string>{"form Init", "form Init"}));
}

TEST_F(FrameTest, ResizingLaysOutTheListedControlsThatHaveObjects) {
  FormFrame frame;
  m_driver.OnDialog("Form", [&] {
    HWND dialog = m_driver.CurrentWindow();
    RECT notesBefore = ClientRectOf(GetDlgItem(dialog, kNotesId));
    // The change of size is what triggers the layout.
    SetWindowPos(dialog, 0, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    // Left 10 and height 14 are kept, top and width come from the table: right is 10 + 120 = 130
    // and bottom is 60 + 14 = 74.
    EXPECT_EQ(ClientRectOf(frame.name.GetHwnd()), (RECT{10, 60, 130, 74}));
    EXPECT_FALSE(IsWindowVisible(frame.name.GetHwnd()));
    // Here top 30 and width 100 are kept, so right is 5 + 100 = 105 and bottom is 30 + 30 = 60.
    EXPECT_EQ(ClientRectOf(frame.amount.GetHwnd()), (RECT{5, 30, 105, 60}));
    EXPECT_TRUE(IsWindowVisible(frame.amount.GetHwnd()));
    EXPECT_EQ(ClientRectOf(GetDlgItem(dialog, kNotesId)), notesBefore);
    frame.EndModal(IDCANCEL);
  });
  frame.DoModal(0);

  // The base table lists nothing.
  NX_Frame plain(kFormDialog, false, false);
  EXPECT_EQ(plain.GetLayoutTable()->controlId, NX_LAYOUT_END);
}

TEST_F(FrameTest, AModelessFrameHoldsItsDialogSizedToFitAndIsCurrent) {
  // Made with new because Close deletes a modeless frame, as the log at the end of this test
  // shows. The pointer must not be used after it.
  auto* frame = new FormFrame("modeless", kFormDialog + 10);
  frame->SetTitle("Customers");
  ASSERT_TRUE(frame->Create(true));
  EXPECT_EQ(NX_Frame::CurrentFrame(), frame);
  EXPECT_EQ(GetActiveWindow(), frame->GetHwnd());
  EXPECT_EQ(GetWindowTextString(frame->GetHwnd()), "Customers");
  RECT client;
  GetClientRect(frame->GetHwnd(), &client);
  // The client area takes the template's size of 220 by 120.
  EXPECT_EQ(client, (RECT{0, 0, 220, 120}));
  EXPECT_EQ(GetParent(frame->GetChildDialog()), frame->GetHwnd());
  EXPECT_EQ(frame->GetControl(kNameId), frame->name.GetHwnd());
  frame->Close(0);
  EXPECT_EQ(NX_Frame::CurrentFrame(), nullptr);
  EXPECT_EQ(m_log, (std::vector<std::string>{"modeless Init", "modeless deleted"}));
}

TEST_F(FrameTest, AFrameWhoseInitFailsSaysSo) {
  auto* frame = new FormFrame("failing", kFormDialog + 10);
  frame->initResult = false;
  EXPECT_FALSE(frame->Create(true));
  // A failed Create does not free the frame, so it still has to be closed.
  frame->Close(0);
}

TEST_F(FrameTest, ControlTextsGoThroughTheObjectOrATemporaryWrapper) {
  auto* frame = new FormFrame("texts", kFormDialog + 10);
  frame->Create(true);
  HWND notes = frame->GetControl(kNotesId);
  // Setting text through a temporary wrapper may not leave the control with another window
  // procedure. The value is kept to compare afterwards.
  const intptr_t own = GetWindowLong(notes, GWL_WNDPROC);

  // No object is attached to the notes box, so this takes the wrapper's way. The line feed still
  // becomes CR LF.
  frame->SetControlText(kNotesId, "one\ntwo");
  EXPECT_EQ(frame->GetControlText(kNotesId), "one\r\ntwo");
  EXPECT_EQ(GetWindowLong(notes, GWL_WNDPROC), own);  // the wrapper left no trace
  EXPECT_EQ(NX_Wnd::FromHandle(notes), nullptr);

  frame->SetControlText(kAmountId, "1.25");
  frame->SetControlText(kAmountId, "1.2.3");  // the numeric object refuses it
  EXPECT_EQ(frame->GetControlText(kAmountId), "1.25");
  // An unknown id is ignored on writing and gives an empty text on reading.
  frame->SetControlText(999, "nowhere");
  EXPECT_EQ(frame->GetControlText(999), "");
  frame->Close(0);
}

TEST_F(FrameTest, AFailedStatusIsShownInABoxOwnedByTheFrame) {
  auto* frame = new FormFrame("status", kFormDialog + 10);
  frame->Create(true);
  NX_Status good;
  EXPECT_TRUE(frame->ReportStatus(good));
  NX_Status failed;
  failed.SetDescription("Customer 'Able' is in use.");
  // The answer is set up first because the box holds up ReportStatus until it is dismissed. The
  // single box counted below also shows that the good status opened none.
  m_driver.AnswerBox("Tovalo Msg", IDOK, "Customer 'Able' is in use.");
  EXPECT_FALSE(frame->ReportStatus(failed));
  ASSERT_EQ(m_driver.Boxes().size(), 1u);
  EXPECT_EQ(m_driver.Boxes()[0].owner, frame->GetHwnd());
  frame->Close(0);
}

TEST_F(FrameTest, AMessageBoxTakesTheFocusFromTheFrameAndActivatesItAgain) {
  FormFrame frame("boxed");
  m_driver.OnDialog("Form", [&] {
    // Typing puts the focus in the name box, the place it must return to. The log is then cleared
    // of the Init entry, so only activations caused by the message box are counted.
    m_driver.Type(kNameId, "Able");
    m_log.clear();
    frame.traceActivation = true;
    m_driver.OnDialog("Tovalo Msg", [&] {
      EXPECT_NE(GetFocus(), frame.name.GetHwnd());
      // The owner is disabled while the box is up, which is what makes the box modal.
      EXPECT_FALSE(IsWindowEnabled(frame.GetHwnd()));
      m_driver.Tap(IDOK);
    });
    frame.ShowMessage("Saved.");
    EXPECT_EQ(GetFocus(), frame.name.GetHwnd());
    frame.EndModal(IDCANCEL);
  });
  frame.DoModal(0);
  EXPECT_EQ(m_log, (std::vector<std::string>{"boxed OnActivate"}));
}

TEST_F(FrameTest, ClosingAFrameShowsItsOpenerAgain) {
  auto* opener = new FormFrame("opener", kFormDialog + 10);
  opener->Create(true);
  auto* child = new FormFrame("child", kFormDialog + 10);
  child->SetOpener(opener);
  child->Create(true);
  EXPECT_EQ(opener->GetChildFrame(), child);

  // The opener's window still exists: it is redrawn.
  int32_t before = InvalidationCount(opener->GetHwnd());
  child->Close(0);
  EXPECT_GT(InvalidationCount(opener->GetHwnd()), before);
  EXPECT_EQ(opener->GetChildFrame(), nullptr);

  // The opener's window is gone: it is made again, which runs its Init again.
  child = new FormFrame("child", kFormDialog + 10);
  child->SetOpener(opener);
  child->Create(true);
  // Destroys the window but not the object, which the child still has as its opener.
  opener->Destroy();
  m_log.clear();
  child->Close(0);
  EXPECT_TRUE(IsWindowVisible(opener->GetHwnd()));
  EXPECT_EQ(NX_Frame::CurrentFrame(), opener);
  // The order matters: the child brings its opener back first and deletes itself last.
  EXPECT_EQ(m_log, (std::vector<std::string>{"opener Init", "child deleted"}));
  opener->Close(0);
}

// The openers run from editor to list to main. The list closes along with the editor, while main
// has stayOpen set and ends the chain.
TEST_F(FrameTest, UnderTheCloseChainClosingAFrameClosesItsOpenersUpToOneThatStaysOpen) {
  auto* main = new FormFrame("main", kFormDialog + 10);
  main->stayOpen = true;
  main->Create(true);
  auto* list = new FormFrame("list", kFormDialog + 10);
  list->SetOpener(main);
  list->Create(true);
  auto* editor = new FormFrame("editor", kFormDialog + 10);
  editor->SetOpener(list);
  editor->Create(true);
  m_log.clear();

  NX_Frame::SetCloseChain(true);
  editor->Close(0);
  // The setting is static and shared by all frames. Left on, it would change how frames close in
  // later tests.
  NX_Frame::SetCloseChain(false);
  // The opener goes before the frame whose Close started the chain.
  EXPECT_EQ(m_log, (std::vector<std::string>{"list deleted", "editor deleted"}));
  EXPECT_TRUE(IsWindow(main->GetHwnd()));
  EXPECT_EQ(main->GetChildFrame(), nullptr);
  main->Close(0);
}

// While an NX_Ptr holds the frame, Close takes away the window only. The object is deleted when
// the last pointer lets go.
TEST_F(FrameTest, AFrameHeldByACountedPointerOutlivesItsClose) {
  NX_Ptr<FormFrame> held(new FormFrame("held", kFormDialog + 10));
  held->Create(true);
  held->Close(0);
  EXPECT_EQ(held->GetHwnd(), 0u);
  EXPECT_TRUE(m_log.size() == 1u);  // Init only
  held = nullptr;
  EXPECT_EQ(m_log.back(), "held deleted");
}

TEST_F(FrameTest, AFrameThatDiesForgetsTheFramesItWasLinkedWith) {
  auto* opener = new FormFrame("opener", kFormDialog + 10);
  opener->Create(true);
  auto* child = new FormFrame("child", kFormDialog + 10);
  child->SetOpener(opener);
  child->Create(true);
  // Deletes the opener while the child still refers to it. The link must be cleared here, or the
  // child's own Close would reach into freed memory.
  opener->Close(0);  // the opener goes first
  EXPECT_EQ(child->GetOpener(), nullptr);
  child->Close(0);  // and the child closes without touching it
  EXPECT_EQ(m_log.back(), "child deleted");
}

}  // namespace
