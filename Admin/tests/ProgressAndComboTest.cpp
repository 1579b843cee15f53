// The progress window on its own thread, and the combo binding of a text field.
#include <gtest/gtest.h>

#include <string>

#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminResources.h"
#include "Admin/AP_ComboBinding.h"
#include "Admin/AP_ProgressDlg.h"
#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Frame.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "testing/TempFolder.h"
#include "testing/WindowTest.h"

namespace {

using tovalo::testing::Control;
using tovalo::testing::Dialog;
using tovalo::testing::TempFolder;
using tovalo::testing::WindowTest;

// A window's text, asked of the thread that owns it.
std::string TextOf(plat::HWND window) {
  // The buffer starts zeroed and its full size is passed, so a window that writes nothing reads as
  // an empty text, and a title longer than 127 characters is cut to leave room for the terminator.
  char text[128] = {};
  plat::SendMessage(window, plat::WM_GETTEXT, sizeof(text), reinterpret_cast<plat::LPARAM>(text));
  return text;
}

class ProgressTest : public WindowTest {
 protected:
  // The resources go into the module in the constructor, because the test bodies construct their
  // dialog straight away.
  ProgressTest() { AP_AddAdminResources(Module()); }
};

TEST_F(ProgressTest, TheBarTakesARangeOnceAndIgnoresWhatLiesOutsideIt) {
  // The second argument decides about the cancel button and the third about showing the window at
  // once. Here false and true give a visible window without the button; the next test passes the
  // opposite pair and gets a hidden window with it.
  AP_ProgressDlg progress("Installing", false, true);
  const plat::HWND window = progress.Window();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(TextOf(window), "Installing");
  EXPECT_TRUE(progress.IsShown());
  const plat::HWND bar = progress.Control(AP_IDC_PROGRESS_BAR);
  ASSERT_NE(bar, 0u);
  EXPECT_FALSE(progress.IsShown(AP_IDC_PROGRESS_CANCEL));

  // Both values are read from the control itself, not from the dialog object, so a range set
  // behind the dialog's back shows up here too. With a zero wParam, PBM_GETRANGE returns the upper
  // limit.
  auto upper = [&] { return plat::SendMessage(bar, plat::PBM_GETRANGE, 0, 0); };
  auto position = [&] { return plat::SendMessage(bar, plat::PBM_GETPOS, 0, 0); };
  // The control's own starting limit is recorded, so the test need not assume a number for it.
  const plat::LRESULT initialUpper = upper();
  // A total of 0 and a step beyond its total (7 of 5) are both dropped whole: neither the position
  // nor the range may move.
  progress.SetProgress(5, 0);
  progress.SetProgress(7, 5);
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(upper(), initialUpper);
  progress.SetProgress(5, 10);
  EXPECT_EQ(upper(), 10);
  EXPECT_EQ(position(), 5);
  progress.SetProgress(10, 10);
  EXPECT_EQ(position(), 10);
  // A bar whose range was changed meanwhile takes the range again.
  plat::SendMessage(bar, plat::PBM_SETRANGE32, 0, 40);
  // The control now has an upper limit of 40. Getting 10 back means the dialog can't rely on
  // having set the same total before.
  progress.SetProgress(5, 10);
  EXPECT_EQ(upper(), 10);
  EXPECT_EQ(position(), 5);

  progress.SetText("Copying files", true);
  EXPECT_EQ(TextOf(progress.Control(AP_IDC_PROGRESS_LINE1)), "Copying files");
  progress.Hide();
  EXPECT_FALSE(progress.IsShown());
  // Hide leaves the window in existence, Close destroys it. The handle copied at the start allows
  // asking about the old window after Window() has gone back to 0.
  progress.Close();
  EXPECT_FALSE(plat::IsWindow(window));
  EXPECT_EQ(progress.Window(), 0u);
  progress.Close();  // again: nothing
}

TEST_F(ProgressTest, TheCancelButtonShowsButDoesNothing) {
  AP_ProgressDlg progress("Working", true, false);
  // The window exists from construction on, even when it isn't shown, so its controls can be
  // reached before Show.
  const plat::HWND window = progress.Window();
  ASSERT_NE(window, 0u);
  EXPECT_FALSE(progress.IsShown());
  progress.Show();
  const plat::HWND cancel = progress.Control(AP_IDC_PROGRESS_CANCEL);
  EXPECT_TRUE(progress.IsShown(AP_IDC_PROGRESS_CANCEL));
  // A click on it reaches the window's thread and changes nothing.
  plat::PostMessage(window, plat::WM_COMMAND, AP_IDC_PROGRESS_CANCEL, static_cast<plat::LPARAM>(cancel));
  progress.SetText("still here", false);
  EXPECT_TRUE(plat::IsWindow(window));
  EXPECT_TRUE(progress.IsShown());
}

constexpr uint16_t kComboDialog = 3100;
constexpr int32_t kComboId = 3101;
// The id of the field under test, in table 700; OpenCompany looks it up once more in the schema
// for the binding.
constexpr int32_t kCompanyName = 708;

class ComboBindingTest : public WindowTest {
 protected:
  // Runs once before the suite's tests; OpenCompany finds its table in the schemas built here.
  static void SetUpTestSuite() { BuildSchemas(); }
  ComboBindingTest() {
    plat::AddDialogResource(
        Module(), kComboDialog,
        Dialog("", 200, 100, true,
               {Control(plat::kComboBoxClass, kComboId, "", plat::CBS_DROPDOWNLIST, 10, 10, 150,
                        80)}));
  }

  // A company record whose name is the text, in a bound set standing on it.
  void OpenCompany(NX_BoundRecordset& set, const TempFolder& work, const char* name) {
    // The ASSERT macros need a function returning void, so the schema field goes back through
    // m_field. A failed ASSERT leaves just this helper, not the calling test.
    NX_Status status;
    NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, 700);
    ASSERT_NE(table, nullptr);
    set.SetFilter(status, new NX_Filter(table, nullptr, 701));
    NX_DbDbTableCreate reference(table, NX_Path(work.File("TovaloAdmin.mrx").c_str()), true);
    ASSERT_TRUE(set.Open(status, reference)) << status.Description().c_str();
    set.AddNew(status);
    set.FieldById(701)->SetI32(1);
    set.FieldById(kCompanyName)->SetString(name);
    ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
    // The set must stand on the new row, since the binding and the checks work on the current
    // record.
    set.MoveFirst(status);
    m_field = table->FindFieldById(kCompanyName);
  }

  // Set by OpenCompany, so it is null until that has run; the binding is constructed with it
  // afterwards.
  const NX_SchemaField* m_field = nullptr;
};

TEST_F(ComboBindingTest, TheEntryOfTheFieldsTextIsSelectedAndSavedByItsText) {
  // The entries stand for texts of a list the page keeps; two differ only in case.
  const AP_ComboTexts texts = {"Alpha", "Beta", "beta"};
  auto* frame = new NX_Frame(kComboDialog, false, false);
  ASSERT_TRUE(frame->Create(true));
  NX_ComboBox combo(frame);
  combo.Attach(frame->GetControl(kComboId));
  ASSERT_NE(combo.GetHwnd(), 0u);
  // The labels differ from the texts on purpose: entry 1 shows "Second" but must be saved as
  // "Beta". A binding that matched or stored the visible label would fail.
  combo.AddItem("First", 0);
  combo.AddItem("Second", 1);
  combo.AddItem("second", 2);

  // Matching is exact in case: "beta" finds entry 2 and not 1, and "BETA" finds none. In the
  // second case the choice of entry 0 replaces the found entry, so "Alpha" is saved.
  const struct {
    const char* stored;
    int32_t selected;  // after Bind
    int32_t choose;    // -1: leave the selection
    const char* saved;
  } cases[] = {
      {"Beta", 1, -1, "Beta"},
      {"beta", 2, 0, "Alpha"},
      {"Gamma", -1, -1, ""},  // no entry: nothing selected, the default stored
      {"BETA", -1, 1, "Beta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TempFolder work;
    NX_BoundRecordset set;
    OpenCompany(set, work, c.stored);
    auto* binding = new AP_ComboBinding(m_field, texts);
    set.AddBinding(binding);
    // Entry 0 is selected first, so that the expected -1 for "Gamma" and "BETA" proves that Bind
    // clears an old selection.
    combo.SetCurSel(0);
    binding->Bind(&combo);
    EXPECT_EQ(combo.GetCurSel(), c.selected);
    if (c.choose >= 0) combo.SetCurSel(c.choose);
    // Save follows the selection and not the old value: with nothing selected, the stored "Gamma"
    // is overwritten by an empty text.
    binding->Save();
    EXPECT_STREQ(set.FieldById(kCompanyName)->Text().c_str(), c.saved);
    // The combo outlives the pass and is bound again in the next one, so this binding lets go of
    // it before its recordset goes out of scope.
    binding->Unbind();
  }
  // The combo object was attached to a control inside the frame, so it gives up the handle before
  // the frame closes.
  combo.Detach();
  frame->Close(0);
}

}  // namespace
