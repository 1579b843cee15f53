/*
 * Checks the message box and file dialog wrappers without a screen: handlers installed in the plat
 * layer record each call and answer it at once. The tests then compare the recorded owner, flags
 * and texts with what was asked for. AnsweringHandler installs a box handler and puts the previous
 * one back when destroyed; the file dialog test does the same swap by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_FileDialog.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "platform/win/plat_filedlg.h"
#include "platform/win/plat_msgbox.h"

namespace {

// Answers every box with a fixed answer and keeps the calls, for the lifetime of the object.
class AnsweringHandler {
 public:
  explicit AnsweringHandler(int32_t answer) {
    // The lambda holds this, so the object has to stay where it was built for as long as the
    // handler is installed.
    m_previous = plat::SetMessageBoxHandler([this, answer](const plat::MessageBoxCall& call) {
      calls.push_back(call);
      return answer;
    });
  }
  ~AnsweringHandler() { plat::SetMessageBoxHandler(std::move(m_previous)); }
  std::vector<plat::MessageBoxCall> calls;

 private:
  plat::MessageBoxHandler m_previous;
};

TEST(ShowMessageBoxTest, KindsChooseTheButtons) {
  const uint32_t common = plat::MB_ICONINFORMATION | plat::MB_SETFOREGROUND;
  // The last two rows pass bare numbers; both must come out as a plain OK box.
  struct Case {
    int32_t kind;
    uint32_t layout;
  } cases[] = {
      {NX_MB_OK, plat::MB_OK},
      {NX_MB_OKCANCEL, plat::MB_OKCANCEL},
      {NX_MB_YESNO, plat::MB_YESNO},
      {NX_MB_YESNOCANCEL, plat::MB_YESNOCANCEL},
      {0, plat::MB_OK},
      {5, plat::MB_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A new handler for each row starts with no calls, so indexes 0 to 3 below match the four
    // calls in order.
    AnsweringHandler handler(plat::IDOK);
    ShowMessageBox(42, "text", "caption", c.kind);
    MsgBoxNoOwner("text", "caption", c.kind);
    MsgBoxPlain("text", c.kind);
    MsgBoxNoCaption("text", c.kind);
    ASSERT_EQ(handler.calls.size(), 4u);
    EXPECT_EQ(handler.calls[0].owner, 42u);
    EXPECT_EQ(handler.calls[0].flags, c.layout | common);  // an owned box is not topmost
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(handler.calls[i].owner, 0u);
      EXPECT_EQ(handler.calls[i].flags, c.layout | common | plat::MB_TOPMOST);
      EXPECT_EQ(handler.calls[i].text, "text");
    }
    EXPECT_EQ(handler.calls[1].caption, "caption");
    EXPECT_EQ(handler.calls[2].caption, "");
    EXPECT_EQ(handler.calls[3].caption, "");
  }
}

TEST(ShowMessageBoxTest, AnswersUseTheSystemsOwnCodes) {
  // Abort and Retry are not buttons of the box shown here, so both fold into Cancel.
  struct Case {
    int32_t platAnswer;
    int32_t answer;
  } cases[] = {
      {plat::IDOK, NX_IDOK}, {plat::IDCANCEL, NX_IDCANCEL}, {plat::IDYES, NX_IDYES},
      {plat::IDNO, NX_IDNO}, {plat::IDABORT, NX_IDCANCEL},  {plat::IDRETRY, NX_IDCANCEL},
      {0, NX_IDCANCEL},  // a box that could not be shown counts as Cancel
  };
  for (const Case& c : cases) {
    AnsweringHandler handler(c.platAnswer);
    EXPECT_EQ(ShowMessageBox(0, "text", "caption", NX_MB_YESNOCANCEL), c.answer) << c.platAnswer;
  }
}

TEST(BrowseForOpenFileTest, AsksForAnExistingFileWithTheFirstFilterChosen) {
  std::vector<plat::OpenFileCall> shown;
  plat::OpenFileHandler previous =
      plat::SetOpenFileHandler([&shown](const plat::OpenFileCall& call) {
        shown.push_back(call);
        return std::string("C:\\Import\\Items.iif");
      });
  // The filter text is pairs of label and pattern, each ended by a NUL. The literal's own
  // terminator supplies the second NUL that closes the list.
  NX_String chosen = BrowseForOpenFile(
      "C:\\Import", "QuickBooks Export Files (*.IIF)\0*.iif\0All Files (*.*)\0*.*\0");
  // Put back before the checks: a failed ASSERT returns early and would leave a handler pointing
  // at the dead vector.
  plat::SetOpenFileHandler(std::move(previous));

  EXPECT_EQ(chosen, "C:\\Import\\Items.iif");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].owner, 0u);
  EXPECT_EQ(shown[0].initialFolder, "C:\\Import");
  ASSERT_EQ(shown[0].filters.size(), 2u);
  EXPECT_EQ(shown[0].filters[1].pattern, "*.*");
  // The filter index counts from 1, unlike the vector above.
  EXPECT_EQ(shown[0].filterIndex, 1);
  EXPECT_EQ(shown[0].flags,
            plat::OFN_PATHMUSTEXIST | plat::OFN_FILEMUSTEXIST | plat::OFN_HIDEREADONLY);

  // Nobody to choose: cancelled.
  EXPECT_TRUE(BrowseForOpenFile("C:\\Import", "All Files (*.*)\0*.*\0").IsEmpty());
}

}  // namespace
