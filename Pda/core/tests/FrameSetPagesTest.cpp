// The multi-page editor's pages and lifetimes: one page window at every step, the new page
// before the old one goes, sub-pages, the ends of navigation, tables with rows that name
// nothing, and the editor closed by its prompt, by Home or by the stack's close message, with
// every frame freed exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_FrameSet.h"
#include "Pda/core/tests/FrameSetTesting.h"
#include "platform/win/plat_queue.h"
#include "testing/CheckCapture.h"
#include "testing/LogCapture.h"

namespace {

using namespace plat;
using namespace tovalo::testing::sample;
using tovalo::testing::CheckCapture;
using tovalo::testing::FrameSetTest;
using tovalo::testing::LogCapture;
using tovalo::testing::UnscriptedBoxes;
using Entries = std::vector<std::string>;

TEST_F(FrameSetTest, OnePageWindowAtEveryStepAndTheNewPageComesBeforeTheOldGoes) {
  AddSample(1, "Able", 0);
  ASSERT_NE(OpenEditor(1), nullptr);
  // The list lost its window on opening the editor; the editor has none of its own.
  EXPECT_EQ(FrameWindows(), (Entries{"main", "General"}));
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_editor->CurrentPage());

  struct Step {
    const char* what;
    void (*act)(NX_FrameSet&);
    const char* shown;  // the one page window afterwards
    int32_t current;
    int32_t subPage;
    Entries events;  // what happened to the pages, in order
  };
  const Step steps[] = {
      {"next",
       [](NX_FrameSet& e) { e.NextPage(); },
       "Notes",
       1,
       0,
       {"Notes shown", "Notes attached", "General destroyed", "General freed"}},
      {"next",
       [](NX_FrameSet& e) { e.NextPage(); },
       "Summary",
       2,
       0,
       {"Summary shown", "Summary attached", "Notes destroyed", "Notes freed"}},
      {"sub-page",
       [](NX_FrameSet& e) { e.ShowSubPage(kAddress); },
       "Address",
       2,
       3,
       {"Address shown", "Address attached", "Summary destroyed", "Summary freed"}},
      {"navigate with a sub-page open", [](NX_FrameSet& e) { e.Navigate(1); }, "Address", 2, 3, {}},
      {"navigate back with a sub-page open",
       [](NX_FrameSet& e) { e.Navigate(0); },
       "Address",
       2,
       3,
       {}},
      {"the same sub-page again",
       [](NX_FrameSet& e) { e.ShowSubPage(kAddress); },
       "Address",
       2,
       3,
       {}},
      {"back from the sub-page",
       [](NX_FrameSet& e) { e.PrevPage(); },
       "Summary",
       2,
       0,
       {"Summary shown", "Summary attached", "Address destroyed", "Address freed"}},
      {"back",
       [](NX_FrameSet& e) { e.PrevPage(); },
       "Notes",
       1,
       0,
       {"Notes shown", "Notes attached", "Summary destroyed", "Summary freed"}},
      {"navigate back",
       [](NX_FrameSet& e) { e.Navigate(7); },
       "General",
       0,
       0,
       {"General shown", "General attached", "Notes destroyed", "Notes freed"}},
      {"navigate back on the first page",
       [](NX_FrameSet& e) { e.Navigate(0); },
       "General",
       0,
       0,
       {}},
      {"back on the first page", [](NX_FrameSet& e) { e.PrevPage(); }, "General", 0, 0, {}},
      {"show the last page",
       [](NX_FrameSet& e) { e.ShowPage(3); },
       "Address",
       3,
       0,
       {"General destroyed", "General freed", "Address shown", "Address attached"}},
      {"navigate on the last page", [](NX_FrameSet& e) { e.Navigate(1); }, "Address", 3, 0, {}},
      {"next on the last page", [](NX_FrameSet& e) { e.NextPage(); }, "Address", 3, 0, {}},
      {"show the page shown", [](NX_FrameSet& e) { e.ShowPage(3); }, "Address", 3, 0, {}},
      {"first page",
       [](NX_FrameSet& e) { e.ShowFirstPage(); },
       "General",
       0,
       0,
       {"Address destroyed", "Address freed", "General shown", "General attached"}},
      {"first page again", [](NX_FrameSet& e) { e.ShowFirstPage(); }, "General", 0, 0, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Events().clear();
    step.act(*m_editor);
    EXPECT_EQ(Events(), step.events);
    EXPECT_EQ(FrameWindows(), (Entries{"main", step.shown}));
    EXPECT_EQ(m_editor->GetCurrentPageIndex(), step.current);
    EXPECT_EQ(m_editor->GetSubPageIndex(), step.subPage);
    ASSERT_NE(m_editor->CurrentPage(), nullptr);
    EXPECT_EQ(m_editor->CurrentPage()->GetTitle(), NX_String(step.shown));
    EXPECT_EQ(NX_Frame::CurrentFrame(), m_editor->CurrentPage());
    // Only the page shown has an object; each page holds one reference on the editor.
    int32_t pages = 0;
    for (int32_t index = 0; index < m_editor->PageCount(); ++index) {
      pages += m_editor->PageAt(index) ? 1 : 0;
    }
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(m_editor->RefCount(), 1);
  }
}

TEST_F(FrameSetTest, ABindingOrSubPageThatNamesNothingIsSkippedWithALogLineAndAFailedCheck) {
  static const NX_BindingTableRow kRows[] = {
      {kGeneral, kNameId, kName, &MakeTextBinding},
      {kGeneral, 9199, 4711, &MakeTextBinding},    // no such field
      {kGeneral, 9198, kPhone, &MakeTextBinding},  // no such control
      {NX_TABLE_END, 0, 0, nullptr},
  };
  class OddEditor : public Editor {
   public:
    OddEditor() { BuildPages(nullptr, kRows); }
  };
  LogCapture log;
  CheckCapture checks;
  NX_Status status;
  auto* editor = new OddEditor;
  m_editor = editor;
  m_editorAlive = editor->LifeToken();
  // Five bindings of the sample, plus the two rows that name a field.
  EXPECT_EQ(editor->GetDocument()->BindingCount(), 7);
  EXPECT_EQ(checks.Count(), 1);
  editor->Open(status, 0);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(checks.Count(), 2);  // the page lacks control 9198
  editor->ShowSubPage(4711);
  editor->ShowSubPage(kGeneral);  // the first page is no sub-page
  EXPECT_EQ(checks.Count(), 4);
  EXPECT_EQ(editor->GetSubPageIndex(), 0);
  EXPECT_EQ(FrameWindows(), (Entries{"General"}));
  Entries logged;
  for (const std::string& line : log.Lines()) {
    if (line.find("*** NX_FrameSet") != std::string::npos) {
      logged.push_back(line.substr(line.find("***")));
    }
  }
  EXPECT_EQ(logged, (Entries{"*** NX_FrameSet::BuildPages - no field 4711 for control 9199 of "
                             "page 9100",
                             "*** NX_FrameSet::AttachPage - page 9100 has no control 9198"}));
  editor->ClosePages(status);
  EXPECT_EQ(Count("editor freed"), 1);
}

TEST_F(FrameSetTest, TheEditorIsFreedExactlyWhenItsLastReferenceGoes) {
  AddSample(1, "Able", 0);
  ASSERT_NE(OpenEditor(1), nullptr);
  // Code that keeps the editor while it works on it holds a reference too.
  NX_Ptr<NX_FrameSet> kept(m_editor);
  NX_Status status;
  Events().clear();
  EXPECT_TRUE(m_editor->ClosePages(status));
  EXPECT_EQ(Events(), (Entries{"list shown", "General destroyed", "General freed"}));
  EXPECT_EQ(FrameWindows(), (Entries{"main", "list"}));
  EXPECT_EQ(m_list->GetChildFrame(), nullptr);
  kept = nullptr;
  EXPECT_EQ(Count("editor freed"), 1);
  m_list->Close(0);
  m_main->Close(0);

  // Held by its pages only, the editor goes with the last one, and a page switch in between
  // does not free it.
  ASSERT_NE(OpenEditor(1), nullptr);
  m_editor->NextPage();
  m_editor->PrevPage();
  EXPECT_EQ(Count("editor freed"), 1);
  Events().clear();
  m_editor->ClosePages(status);
  EXPECT_EQ(Events(),
            (Entries{"list shown", "General destroyed", "General freed", "editor freed"}));

  // An editor whose opening failed before it showed a page is ended the same way.
  auto* editor = new Editor;
  m_list->OpenChild(editor);
  Events().clear();
  editor->ClosePages(status);
  EXPECT_EQ(Events(), (Entries{"list shown", "editor freed"}));
  EXPECT_EQ(m_list->GetChildFrame(), nullptr);
  // So is one whose last holder lets it go.
  NX_Ptr<NX_FrameSet> held(new Editor);
  m_list->OpenChild(held.Get());
  Events().clear();
  held = nullptr;
  EXPECT_EQ(Events(), (Entries{"editor freed", "list shown"}));
  EXPECT_EQ(m_list->GetChildFrame(), nullptr);
  EXPECT_EQ(FrameWindows(), (Entries{"main", "list"}));
}

TEST_F(FrameSetTest, HomeClosesEveryFrameDownToTheMainWindowAndClearsTheFlag) {
  AddSample(1, "Able", 0);
  ASSERT_NE(OpenEditor(1), nullptr);
  m_editor->ShowSubPage(kAddress);
  Events().clear();
  m_driver.Tap(kHomeId);
  EXPECT_FALSE(NX_Frame::CloseChain());
  EXPECT_EQ(FrameWindows(), Entries{"main"});
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_main);
  EXPECT_EQ(m_main->GetChildFrame(), nullptr);
  EXPECT_EQ(Events(),
            (Entries{"list freed", "Address destroyed", "Address freed", "editor freed"}));

  m_main->Close(0);

  // With changes the question comes first; Cancel keeps everything open, and the flag clear.
  ASSERT_NE(OpenEditor(1), nullptr);
  m_driver.Type(kNameId, "Baker");
  m_driver.AnswerBox("Save Changes", IDCANCEL, "Do you want to save changes?");
  m_driver.Tap(kHomeId);
  EXPECT_FALSE(NX_Frame::CloseChain());
  EXPECT_EQ(FrameWindows(), (Entries{"main", "General"}));
  {
    UnscriptedBoxes unscripted;  // as in the program: Cancel
    m_driver.Tap(kHomeId);
  }
  EXPECT_FALSE(NX_Frame::CloseChain());
  EXPECT_EQ(FrameWindows(), (Entries{"main", "General"}));
  // Yes saves, then closes down to the main window; the page's closing question is the same.
  m_driver.AnswerBox("Save Changes", IDYES);
  NX_Status status;
  EXPECT_TRUE(m_editor->CurrentPage()->QueryClose(status));
  EXPECT_FALSE(NX_Frame::CloseChain());
  EXPECT_EQ(Stored(1, kName), "Baker");
  EXPECT_EQ(FrameWindows(), Entries{"main"});
  EXPECT_EQ(Count("editor freed"), 2);
}

TEST_F(FrameSetTest, TheCloseMessageClosesAnEditorWithASubPageDownToTheMainWindow) {
  AddSample(1, "Able", 0);
  for (bool toMain : {false, true}) {
    SCOPED_TRACE(toMain ? "sent to the main window" : "sent to the page");
    Events().clear();
    ASSERT_NE(OpenEditor(1), nullptr);
    m_driver.Type(kNameId, "Unsaved");  // closing the stack asks nothing
    m_editor->ShowSubPage(kAddress);
    Events().clear();
    PostMessage(toMain ? m_main->GetHwnd() : m_editor->CurrentPage()->GetHwnd(), NX_WM_CLOSESTACK,
                0, 0);
    m_driver.PumpUntilIdle();
    EXPECT_FALSE(NX_Frame::CloseChain());
    EXPECT_EQ(FrameWindows(), Entries{"main"});
    EXPECT_EQ(NX_Frame::CurrentFrame(), m_main);
    EXPECT_EQ(Events(),
              (Entries{"list freed", "Address destroyed", "Address freed", "editor freed"}));
    EXPECT_EQ(Stored(1, kName), "Able");
    m_main->Close(0);
    m_main = nullptr;
  }
}

TEST_F(FrameSetTest, AStackClosingThroughAPageChildClosesTheEditorOnTheWay) {
  AddSample(1, "Able", 0);
  ASSERT_NE(OpenEditor(1), nullptr);
  // A picker opened from the page; Home there closes it, the editor and the list.
  auto* picker = new Screen("picker", false, false);
  m_editor->CurrentPage()->OpenChild(picker);
  EXPECT_EQ(FrameWindows(), (Entries{"main", "General", "picker"}));
  Events().clear();
  NX_Frame::SetCloseChain(true);
  picker->Close(0);
  EXPECT_FALSE(NX_Frame::CloseChain());
  EXPECT_EQ(FrameWindows(), Entries{"main"});
  EXPECT_EQ(Events(), (Entries{"list freed", "General destroyed", "General freed", "editor freed",
                               "picker freed"}));
}

TEST_F(FrameSetTest, TheTablesCheckFindsRowsThatNameNothing) {
  EXPECT_EQ(NX_CheckFrameSetTables(Module(), "Sample", Schema(), kPages, kBindings), Entries{});
  const NX_PageFactory factory = kPages[0].factory;
  const NX_PageTableRow pages[] = {
      {kGeneral, factory}, {kGeneral, nullptr}, {9600, factory}, {NX_TABLE_END, nullptr}};
  const NX_BindingTableRow bindings[] = {
      {kGeneral, kNameId, kName, &MakeTextBinding},
      {kNotesPage, kNotesId, kNotes, &MakeTextBinding},
      {kGeneral, kPhoneId, 4711, &MakeTextBinding},
      {kGeneral, 9199, kPhone, nullptr},
      {NX_TABLE_END, 0, 0, nullptr},
  };
  EXPECT_EQ(NX_CheckFrameSetTables(Module(), "Odd", Schema(), pages, bindings),
            (Entries{"Odd: page 9100 is twice in the page table", "Odd: page 9100 has no factory",
                     "Odd: page 9600 has no dialog",
                     "Odd: binding row (9200, 9201) names a page the page table lacks",
                     "Odd: binding row (9100, 9103) stands apart from its page's rows",
                     "Odd: binding row (9100, 9103) names no field 4711",
                     "Odd: binding row (9100, 9199) has no binder",
                     "Odd: binding row (9100, 9199) names no control of the page's dialog"}));
}

}  // namespace
