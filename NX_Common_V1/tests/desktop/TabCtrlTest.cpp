// The tab control with its pages, driven as a user would: typing, switching tabs and
// answering the save question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_TabCtrl.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_window.h"
#include "testing/WindowTest.h"

namespace {

using namespace plat;
using tovalo::testing::Control;
using tovalo::testing::Dialog;
using tovalo::testing::WindowTest;

constexpr uint16_t kMainDialog = 400;
constexpr int32_t kTabId = 401;
constexpr int32_t kNoteId = 411;

std::vector<std::string>* g_log = nullptr;
void Log(const std::string& entry) {
  if (g_log) g_log->push_back(entry);
}

// A page that edits one note: typing marks it changed, Save keeps the text, Cancel brings the
// kept text back.
class NotePage : public NX_TabCtrlPage {
 public:
  NotePage(NX_Wnd* parent, uint16_t dialogId, const char* name)
      : NX_TabCtrlPage(parent, dialogId), m_name(name), m_note(this) {}

  bool OnInitDialog() override {
    m_note.Attach(FindDlgItemDeep(GetHwnd(), kNoteId));
    m_note.SetText(saved.c_str());
    return NX_TabCtrlPage::OnInitDialog();
  }
  void DeInit() override {
    Log(m_name + " DeInit");
    m_note.Detach();
  }
  // Every keystroke in the note reaches the page as the note's command (the change
  // notifications come for the page's own SetText too).
  bool OnCommand(WPARAM id) override {
    if (id != kNoteId) return false;
    SetDataChanged(true);
    return true;
  }
  void SaveChanges() override {
    Log(m_name + " SaveChanges");
    saved = m_note.GetText().c_str();
    NX_TabCtrlPage::SaveChanges();
  }
  void DiscardChanges() override {
    Log(m_name + " DiscardChanges");
    m_note.SetText(saved.c_str());
    NX_TabCtrlPage::DiscardChanges();
  }
  void OnPageLeft() override { Log(m_name + " left"); }

  NX_String Note() { return m_note.GetText(); }
  std::string saved;

 private:
  std::string m_name;
  NX_EditCtrl m_note;
};

class MainFrame : public NX_Frame {
 public:
  MainFrame()
      : NX_Frame(kMainDialog, false, false),
        tabs(this),
        pages{NotePage(this, 410, "One"), NotePage(this, 420, "Two"),
              NotePage(this, 430, "Three")} {}

  bool Init() override {
    tabs.Attach(GetControl(kTabId));
    const char* titles[] = {"One", "Two", "Three"};
    for (int32_t i = 0; i < 3; ++i) tabs.AddPage(titles[i], i, &pages[i]);
    tabs.SelectPage(0);
    return NX_Frame::Init();
  }
  void Destroy() override {
    tabs.Detach();
    NX_Frame::Destroy();
  }

  NX_TabCtrl tabs;
  NotePage pages[3];
};

class TabCtrlTest : public WindowTest {
 protected:
  TabCtrlTest() {
    g_log = &m_log;
    AddDialogResource(Module(), kMainDialog,
                      Dialog("Main", 300, 200, true,
                             {Control(kTabControlClass, kTabId, "", WS_TABSTOP, 0, 0, 300, 200)}));
    for (uint16_t id : {410, 420, 430}) {
      AddDialogResource(
          Module(), id,
          Dialog("", 280, 160, true,
                 {Control(kEditClass, kNoteId, "", WS_TABSTOP, 10, 10, 200, 14),
                  Control(kButtonClass, IDOK, "Save", WS_TABSTOP, 10, 130, 50, 14),
                  Control(kButtonClass, IDCANCEL, "Cancel", WS_TABSTOP, 70, 130, 50, 14)}));
    }
    m_frame = new MainFrame;
    m_frame->Create(true);
  }
  ~TabCtrlTest() override {
    m_frame->Close(0);
    g_log = nullptr;
  }

  HWND PageWindow(int32_t index) { return m_frame->pages[index].GetHwnd(); }
  bool SaveButtonsEnabled(int32_t index) {
    return IsWindowEnabled(GetDlgItem(PageWindow(index), IDOK)) &&
           IsWindowEnabled(GetDlgItem(PageWindow(index), IDCANCEL));
  }

  std::vector<std::string> m_log;
  MainFrame* m_frame = nullptr;
};

TEST_F(TabCtrlTest, APageIsShownForTheFirstTabAndItsButtonsFollowTheChangedFlag) {
  EXPECT_EQ(m_frame->tabs.CurrentIndex(), 0);
  EXPECT_EQ(m_frame->tabs.CurrentPage(), &m_frame->pages[0]);
  EXPECT_TRUE(IsWindowVisible(PageWindow(0)));
  EXPECT_EQ(PageWindow(1), 0u);
  EXPECT_FALSE(SaveButtonsEnabled(0));
  m_driver.Type(kNoteId, "x");
  EXPECT_TRUE(m_frame->pages[0].IsDataChanged());
  EXPECT_TRUE(SaveButtonsEnabled(0));
  m_frame->pages[0].NX_TabCtrlPage::SaveChanges();
  EXPECT_FALSE(SaveButtonsEnabled(0));

  // Showing the shown page again changes nothing; creating a page twice keeps its dialog.
  HWND shown = PageWindow(0);
  m_frame->tabs.SelectPage(0);
  EXPECT_TRUE(m_frame->pages[0].Create());
  EXPECT_EQ(PageWindow(0), shown);
  EXPECT_TRUE(m_log.empty());
}

TEST_F(TabCtrlTest, LeavingAChangedPageAsksAndTheAnswerDecides) {
  m_frame->pages[0].saved = "kept";
  m_frame->tabs.HidePage(0);
  m_frame->tabs.ShowPage(0);
  m_log.clear();
  m_driver.Type(kNoteId, "edited");

  // Cancel: the old tab stays, with the page's text.
  m_driver.AnswerBox("Please Answer", IDCANCEL,
                     "The data has changed, do you wish to save the changes?");
  m_driver.SelectTab(kTabId, 1);
  EXPECT_EQ(m_frame->tabs.CurSel(), 0);
  EXPECT_EQ(m_frame->tabs.CurrentIndex(), 0);
  EXPECT_EQ(m_frame->pages[0].Note(), "edited");
  EXPECT_TRUE(m_frame->pages[0].IsDataChanged());
  EXPECT_TRUE(m_log.empty());

  // No: the changes go and the new tab is shown.
  m_driver.AnswerBox("Please Answer", IDNO);
  m_driver.SelectTab(kTabId, 1);
  EXPECT_EQ(m_frame->tabs.CurrentIndex(), 1);
  EXPECT_EQ(m_frame->pages[0].saved, "kept");
  EXPECT_EQ(PageWindow(0), 0u);
  EXPECT_TRUE(IsWindowVisible(PageWindow(1)));
  EXPECT_EQ(m_log, (std::vector<std::string>{"One DiscardChanges", "One left", "One DeInit"}));

  // Yes: the changes are kept and the new tab is shown.
  m_log.clear();
  m_driver.Type(kNoteId, "second");
  m_driver.AnswerBox("Please Answer", IDYES);
  m_driver.SelectTab(kTabId, 2);
  EXPECT_EQ(m_frame->tabs.CurrentIndex(), 2);
  EXPECT_EQ(m_frame->pages[1].saved, "second");
  EXPECT_EQ(m_log, (std::vector<std::string>{"Two SaveChanges", "Two left", "Two DeInit"}));

  // An unchanged page is left without a question.
  m_log.clear();
  m_driver.SelectTab(kTabId, 0);
  EXPECT_EQ(m_frame->tabs.CurrentIndex(), 0);
  EXPECT_EQ(m_frame->pages[0].Note(), "kept");
  EXPECT_EQ(m_log, (std::vector<std::string>{"Three left", "Three DeInit"}));
}

TEST_F(TabCtrlTest, TabOnTheTabControlEntersThePageShown) {
  SetFocus(GetDlgItem(m_frame->GetChildDialog(), kTabId));
  m_driver.Key(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(PageWindow(0), kNoteId));
}

TEST_F(TabCtrlTest, APageDialogOutlivingItsPageNoLongerReachesIt) {
  HWND dialog = 0;
  {
    NotePage page(m_frame, 410, "Lone");
    ASSERT_TRUE(page.Create());
    dialog = page.GetHwnd();
  }
  // The dialog still gets messages; none reaches the page that is gone.
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kNoteId, 0), 0);
  EXPECT_EQ(GetWindowLong(dialog, GWL_USERDATA), 0);
  DestroyWindow(dialog);
}

}  // namespace
