// The controls every handheld screen uses: the edit's command per typed character, UTF-16 window
// texts and timers by id, the combo box's shown entry, string tables and entry texts, the list
// view's cells, the pop-up menu and the progress bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "testing/LogCapture.h"
#include "testing/WindowTest.h"

namespace {

using namespace plat;
using tovalo::testing::HandheldWindowTest;
using tovalo::testing::LogCapture;
using Entries = std::vector<std::string>;

constexpr uint16_t kPanelDialog = 950;
constexpr int32_t kEditId = 951;
constexpr int32_t kComboId = 952;
constexpr int32_t kListId = 953;
constexpr int32_t kProgressId = 954;
constexpr int32_t kMarkupId = 955;  // a hidden static the pop-up menu is tracked at
constexpr uint32_t kStatusTable = 960;
constexpr uint32_t kKindTable = 961;

// A screen with one control of each kind; it logs the commands it hears.
class PanelFrame : public NX_Frame {
 public:
  // The control objects know their frame from the start but have no windows until Init attaches
  // them.
  PanelFrame()
      : NX_Frame(kPanelDialog, false, false),
        edit(this),
        combo(this),
        list(this),
        progress(this),
        markup(this) {}

  bool Init() override {
    edit.Attach(GetControl(kEditId));
    combo.Attach(GetControl(kComboId));
    list.Attach(GetControl(kListId));
    progress.Attach(GetControl(kProgressId));
    markup.Attach(GetControl(kMarkupId));
    return NX_Frame::Init();
  }
  // Reads the edit's text at the moment of the command, which shows whether the character was
  // already taken in. Returning false leaves the command unhandled.
  bool OnCommand(WPARAM id) override {
    if (id == static_cast<WPARAM>(kEditId)) commands.push_back(edit.GetText().c_str());
    return false;
  }
  void OnTimer(uint16_t id) override { ticks.push_back(id); }

  NX_EditCtrl edit;
  NX_ComboBox combo;
  NX_ListCtrl list;
  NX_ProgressCtrl progress;
  NX_PopupMenu markup;
  Entries commands;  // the edit's text each time the frame heard the edit's id
  std::vector<uint16_t> ticks;
};

// Gives each test a fresh open PanelFrame. The template must be registered before Create, which
// builds the controls from it.
class HandheldControlsTest : public HandheldWindowTest {
 protected:
  HandheldControlsTest() {
    AddDialogResource(
        Module(), kPanelDialog,
        NX_HandheldDialog(kHandheldScreenWidth, kFrameClientHeight,
                          {NX_Control(kEditClass, kEditId, "", WS_TABSTOP, 10, 4, 100, 14),
                           NX_Control(kComboBoxClass, kComboId, "", CBS_DROPDOWNLIST | WS_TABSTOP,
                                      10, 22, 100, 80),
                           NX_Control(kListViewClass, kListId, "",
                                      LVS_REPORT | LVS_OWNERDATA | WS_TABSTOP, 0, 44, 200, 100),
                           NX_Control(kProgressClass, kProgressId, "", 0, 10, 150, 200, 10),
                           NX_Control(kStaticClass, kMarkupId, "", 0, 150, 200, 10, 10)}));
    m_frame = new PanelFrame;
    m_frame->Create(true);
  }
  // Close also deletes the frame, so there is no separate delete. It runs before the base fixture
  // is taken down.
  ~HandheldControlsTest() override { m_frame->Close(0); }

  PanelFrame* m_frame = nullptr;
};

TEST_F(HandheldControlsTest, TheEditTellsItsFrameOfEveryTypedCharacterAfterTakingIt) {
  m_driver.Type(kEditId, "Ab");
  // With a limit of three, "c" still fits after "Ab" and "d" does not. The frame hears both, so
  // "Abc" is logged twice.
  SendMessage(m_frame->edit.GetHwnd(), EM_LIMITTEXT, 3, 0);
  m_driver.TypeKeys("cd");  // the fourth character is refused, and still told
  EXPECT_EQ(m_frame->commands, (Entries{"A", "Ab", "Abc", "Abc"}));
}

TEST_F(HandheldControlsTest, WindowTextsGoAsUtf16UnitsOneForEachByte) {
  m_frame->edit.SetText(NX_WString(u"Caf\u00e9 \u00bd"));
  // Each UTF-16 unit becomes the single byte of the same value: U+00E9 is stored as E9, not as the
  // two bytes of UTF-8.
  EXPECT_EQ(GetWindowTextString(m_frame->edit.GetHwnd()), "Caf\xe9 \xbd");
  NX_WString text;
  m_frame->edit.GetText(text);
  EXPECT_EQ(text, NX_WString(u"Caf\u00e9 \u00bd"));
  // The wide overload goes through the same line break conversion as the narrow one, so LF is
  // stored as CR LF.
  m_frame->edit.SetText(NX_WString(u"one\ntwo"));  // the edit's own rules still apply
  EXPECT_EQ(m_frame->edit.GetText(), "one\r\ntwo");
}

TEST_F(HandheldControlsTest, KillTimerByIdStopsThatTimer) {
  // SetTimer answers with the id it was given, and that same id later reaches OnTimer.
  EXPECT_EQ(m_frame->SetTimer(1234, 250), 1234);
  m_driver.Advance(250);
  m_frame->KillTimer(99);  // another id: the timer runs on
  m_driver.Advance(250);
  m_frame->KillTimer(1234);
  // An id of 0 means that no timer is set.
  EXPECT_EQ(m_frame->GetTimerId(), 0);
  m_driver.Advance(1000);
  // The ticks fall at 250 and 500 milliseconds. The last 1000 would have brought four more had the
  // timer still been running.
  EXPECT_EQ(m_frame->ticks, (std::vector<uint16_t>{1234, 1234}));
}

// Putting an entry with data 0 at the front also selects it. A lone "Baker" is replaced by "Able",
// while with "Baker" and "Cole" both stay and the box grows to three.
TEST_F(HandheldControlsTest, AShownEntryPutFirstReplacesTheOneBeforeInABoxOfOneOrTwo) {
  const struct {
    Entries before;
    Entries after;
  } cases[] = {
      {{}, {"Able"}},
      {{"Baker"}, {"Able"}},
      {{"Baker", "Cole"}, {"Able", "Baker", "Cole"}},
  };
  NX_ComboBox& combo = m_frame->combo;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.before.size());
    combo.ResetContent();
    for (const std::string& text : test.before) combo.AddItem(text.c_str(), 5);
    // Shows the last entry. For the empty box the index is -1, which selects nothing.
    combo.SetCurSel(static_cast<int32_t>(test.before.size()) - 1);
    EXPECT_EQ(combo.InsertItem(0, "Able", 0), 0);
    Entries after;
    for (int32_t i = 0; i < combo.GetCount(); ++i) after.push_back(combo.GetItemText(i).c_str());
    EXPECT_EQ(after, test.after);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(combo.GetSelectedData(), 0);
  }
  // Anywhere else, or with other data, a text is only inserted.
  EXPECT_EQ(combo.InsertItem(1, "Dunn", 0), 1);
  EXPECT_EQ(combo.InsertItem(0, "Eve", 9), 0);
  // The last case left three entries, and Dunn and Eve make five.
  EXPECT_EQ(combo.GetCount(), 5);
  // Index -1 appends, so the entry lands at 5, just behind the five already there.
  EXPECT_EQ(combo.InsertItem(-1, "Last", 7), 5);
}

// Each line becomes an entry whose data is the number after its last colon, or else its line
// number counted from 1. "Time: 10:30" splits into "Time: 10" and 30, while "Ratio:x" has no
// number there, keeps its whole text and gets 4.
TEST_F(HandheldControlsTest, AStringTableFillsTheComboOneEntryPerLine) {
  // The blank line in the middle counts as an entry and takes number 4, but the final line feed
  // adds none. The CR before a line feed is dropped.
  AddStringResource(Module(), kStatusTable, "None\nPending\r\nAwarded\n\nClosed\n");
  AddStringResource(Module(), kKindTable, "Inventory:1\nService:4\nTime: 10:30\nRatio:x\n-5:-5");
  const struct {
    uint32_t table;
    Entries entries;  // text=data
  } cases[] = {
      {kStatusTable, {"None=1", "Pending=2", "Awarded=3", "=4", "Closed=5"}},
      {kKindTable, {"Inventory=1", "Service=4", "Time: 10=30", "Ratio:x=4", "-5=-5"}},
      {999, {}},
  };
  NX_ComboBox& combo = m_frame->combo;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.table);
    combo.ResetContent();
    // The result is the number of entries added, which is 0 for a table that does not exist.
    EXPECT_EQ(combo.LoadStringTable(test.table), static_cast<int32_t>(test.entries.size()));
    Entries entries;
    for (int32_t i = 0; i < combo.GetCount(); ++i) {
      entries.push_back(std::string(combo.GetItemText(i).c_str()) + "=" +
                        std::to_string(combo.GetItemData(i)));
    }
    EXPECT_EQ(entries, test.entries);
  }
}

// An owner whose entries are names: on -1 it tells the combo how many it has.
struct NameOwner {
  Entries names;
  Entries calls;
};

// Answers two questions. For a negative item it sets the number of entries through SetEntryCount,
// otherwise it supplies the text of that item. The cast requires that it is installed on a combo
// box only.
void NameTexts(void* context, NX_String& text, NX_Wnd* control, int32_t item, int32_t column) {
  auto* owner = static_cast<NameOwner*>(context);
  owner->calls.push_back(std::to_string(item));
  if (item < 0) {
    static_cast<NX_ComboBox*>(control)->SetEntryCount(static_cast<int32_t>(owner->names.size()));
  } else {
    text = owner->names[static_cast<size_t>(item)].c_str();
  }
}

TEST_F(HandheldControlsTest, TheEntryTextCallbackIsAskedForTheCountWhenInstalledAndOnRefresh) {
  NameOwner owner{{"Able", "Baker"}, {}};
  NX_ComboBox& combo = m_frame->combo;
  // This entry must be gone once the callback is installed, because the owner's count replaces the
  // old content.
  combo.AddItem("old", 99);
  combo.SetTextCallback(&owner, NameTexts);
  // The count comes first, then the texts from 0 up to it.
  EXPECT_EQ(owner.calls, (Entries{"-1", "0", "1"}));
  ASSERT_EQ(combo.GetCount(), 2);
  EXPECT_EQ(combo.GetItemText(1), "Baker");
  // Entries made through the callback carry their own index as data.
  EXPECT_EQ(combo.GetItemData(1), 1);

  owner.names.push_back("Cole");
  owner.calls.clear();
  // The owner does not announce the new name itself. The refresh asks for the count again and
  // picks it up.
  combo.Invalidate(true);  // a refresh asks again, and the list follows the new count
  EXPECT_EQ(owner.calls, (Entries{"-1", "0", "1", "2"}));
  EXPECT_EQ(combo.GetItemText(2), "Cole");

  // The desktop installs a callback without asking it.
  NX_Frame::UseProfile(ScreenProfile::kDesktop);
  owner.calls.clear();
  combo.SetTextCallback(&owner, NameTexts);
  EXPECT_TRUE(owner.calls.empty());
  // The profile is a static setting shared by all frames, so it is put back before the fixture
  // closes its frame and other tests run.
  NX_Frame::UseProfile(ScreenProfile::kHandheld);
}

struct CellOwner {
  Entries asked;
};

// Notes the cell before answering, so the order of requests can be compared, and gives each cell a
// text of its own, such as r100c2.
void CellTexts(void* context, NX_String& text, NX_Wnd*, int32_t item, int32_t column) {
  static_cast<CellOwner*>(context)->asked.push_back(std::to_string(item) + "," +
                                                    std::to_string(column));
  text.Format("r%dc%d", item, column);
}

TEST_F(HandheldControlsTest, TheListAsksTheCellTextCallbackForTheCellsInViewOnly) {
  NX_ListCtrl& list = m_frame->list;
  CellOwner owner;
  list.SetTextCallback(&owner, CellTexts);
  list.SetColumn(0, "Name", 120, LVCFMT_LEFT);
  list.InsertColumn("Balance", 1, 60, LVCFMT_RIGHT);
  list.InsertColumn("Phone", 2, 90, LVCFMT_LEFT);  // starts at 180: shows in part
  list.InsertColumn("Notes", 3, 50, LVCFMT_LEFT);  // starts at 270: out of view
  list.SetItemCount(300);
  // With five rows to a page, bringing row 104 into view at the bottom puts row 100 at the top.
  SendMessage(list.GetHwnd(), LVM_ENSUREVISIBLE, 104, 0);
  // Drops what was asked during the setup. The painting done by the pump below is then the only
  // source of entries.
  owner.asked.clear();
  m_driver.PumpUntilIdle();
  // Five rows of three columns, asked row by row: 15 cells out of 300 rows of four columns.
  Entries expected;
  for (int32_t row = 100; row < 105; ++row) {
    for (int32_t column = 0; column < 3; ++column) {
      expected.push_back(std::to_string(row) + "," + std::to_string(column));
    }
  }
  EXPECT_EQ(owner.asked, expected);

  EXPECT_EQ(list.GetTopIndex(), 100);
  EXPECT_EQ(list.GetCountPerPage(), 5);
  EXPECT_EQ(list.GetColumnWidth(2), 90);
  list.SetColumnWidth(2, 40);
  EXPECT_EQ(list.GetColumnWidth(2), 40);
  RECT rect;
  ASSERT_TRUE(list.GetItemRect(101, &rect, LVIR_BOUNDS));
  // Row 101 is the second in view, so its top is one row height below the header. Its width is the
  // sum of the columns, 120 + 60 + 40 + 50 = 270, even where that runs past the list's own 200.
  EXPECT_EQ(rect, (RECT{0, kListHeaderHeight + kListRowHeight, 120 + 60 + 40 + 50,
                        kListHeaderHeight + 2 * kListRowHeight}));
  ASSERT_TRUE(list.GetSubItemRect(101, 1, &rect, LVIR_BOUNDS));
  // The second column begins after the first one's 120 and is 60 wide, so it ends at 180.
  EXPECT_EQ(rect.left, 120);
  EXPECT_EQ(rect.right, 180);
  // The rows are 0 to 299, so 300 is one too many and has no rectangle.
  EXPECT_FALSE(list.GetItemRect(300, &rect, LVIR_BOUNDS));
  EXPECT_EQ(list.SelectedIndex(), -1);
  list.SelectItem(102);
  EXPECT_EQ(list.SelectedIndex(), 102);
}

TEST_F(HandheldControlsTest, APopupMenuAnswersTheChosenItemsIndexOrMinusOne) {
  NX_PopupMenu& menu = m_frame->markup;
  for (const char16_t* text : {u"", u"2.5", u"5", u"7.5"}) menu.AddItem(text, 0);
  EXPECT_EQ(menu.ItemText(1), "2.5");
  // An index past the end gives an empty text, the same as the first item has.
  EXPECT_EQ(menu.ItemText(9), "");
  std::vector<PopupMenuCall> shown;
  // The observer holds a reference to shown, so it is removed below before that vector goes out of
  // scope.
  SetPopupMenuObserver([&shown](const PopupMenuCall& call) { shown.push_back(call); });
  // To the driver an empty choice means dismissing the menu, although the first item's text is
  // empty too.
  m_driver.ChoosePopupItem("");
  EXPECT_EQ(menu.Track(POINT{150, 226}), -1);  // dismissed
  m_driver.ChoosePopupItem("5");
  EXPECT_EQ(menu.Track(POINT{150, 226}), 2);  // the third item
  SetPopupMenuObserver(nullptr);
  ASSERT_EQ(shown.size(), 2u);
  // The menu belongs to the frame's window, not to the hidden static that the object is attached
  // to.
  EXPECT_EQ(shown[1].owner, m_frame->GetHwnd());
  EXPECT_EQ(shown[1].x, 150);
  EXPECT_EQ(shown[1].y, 226);
  ASSERT_EQ(shown[1].items.size(), 4u);
  // The first item starts out highlighted.
  EXPECT_TRUE(shown[1].items[0].highlighted);
  EXPECT_FALSE(shown[1].items[1].highlighted);
  EXPECT_EQ(shown[1].items[3].text, "7.5");

  // Item data are pointer-sized.
  NX_PopupMenu kinds(m_frame);
  int marker = 0;
  // An address serves as data because it would come back changed if it were cut to 32 bits on a
  // 64-bit build.
  kinds.AddItem(u"Inventory Item", reinterpret_cast<intptr_t>(&marker));
  EXPECT_EQ(kinds.ItemData(0), reinterpret_cast<intptr_t>(&marker));
  // Data asked for past the end is 0.
  EXPECT_EQ(kinds.ItemData(1), 0);
  EXPECT_TRUE(kinds.IsA("NX_PopupMenu"));
  EXPECT_TRUE(kinds.IsA("NX_Wnd"));
}

// The steps run on one bar and build on each other, so their order matters. An empty range such as
// 0 to 0 is widened to 0 to 1, and a refused call changes nothing, sends nothing and logs one
// line.
TEST_F(HandheldControlsTest, AProgressBarKeepsItsShareOfTheRangeAndNeverLeavesIt) {
  // A script of calls on a fresh bar; after each, what the object and the bar hold and what
  // the bar was told, in order.
  const struct {
    const char* call;
    int32_t minimum, maximum;  // SetRange, or SetProgress with maximum -1 (position = minimum)
    int32_t position, low, high;
    // Repeating a call with the values already held must send nothing, hence the empty lists.
    Entries told;
    const char* logged;
  } steps[] = {
      {"SetRange(0, 0) on a fresh bar", 0, 0, 0, 0, 1, {"range 0..1", "pos 0"}, nullptr},
      {"SetRange(0, 1) again", 0, 1, 0, 0, 1, {}, nullptr},
      {"SetRange(0, 100)", 0, 100, 0, 0, 100, {"range 0..100", "pos 0"}, nullptr},
      {"SetProgress(50)", 50, -1, 50, 0, 100, {"pos 50"}, nullptr},
      {"SetProgress(50) again", 50, -1, 50, 0, 100, {}, nullptr},
      {"SetProgress(101)",
       101,
       -1,
       50,
       0,
       100,
       {},
       "*** NX_ProgressCtrl::SetProgress() failed - Min(0) Max(100) Progress(101) ***"},
      {"SetRange(0, 20): the position goes first",
       0,
       20,
       10,
       0,
       20,
       {"pos 10", "range 0..20"},
       nullptr},
      {"SetRange(0, 200): the range goes first",
       0,
       200,
       100,
       0,
       200,
       {"range 0..200", "pos 100"},
       nullptr},
      {"SetRange(10, 5) is refused",
       10,
       5,
       100,
       0,
       200,
       {},
       "*** NX_ProgressCtrl::SetRange(min=10, max=5) ***"},
      {"SetRange(100, 300): the share kept from the minimum",
       100,
       300,
       200,
       100,
       300,
       {"range 100..300", "pos 200"},
       nullptr},
  };
  NX_ProgressCtrl& bar = m_frame->progress;
  EXPECT_EQ(bar.GetStep(), 1);
  HWND handle = bar.GetHwnd();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.call);
    // Made anew for each step, so the number of lines belongs to this step alone.
    LogCapture log;
    LogMessages(handle, true);
    if (step.maximum < 0) {
      bar.SetProgress(step.minimum);
    } else {
      // The position is scaled to the new range: 50 of 0 to 100 becomes 10 of 0 to 20, and then
      // 100 of 0 to 200. Half of 0 to 200 turns into 100 + 100 = 200 in 100 to 300. On shrinking,
      // the position is sent first because 50 lies outside 0 to 20. On growing, the range goes
      // first because 100 lies outside it.
      bar.SetRange(step.minimum, step.maximum);
    }
    Entries told;
    for (const MSG& message : LoggedMessages(handle)) {
      if (message.message == PBM_SETPOS) {
        told.push_back("pos " + std::to_string(message.wParam));
      } else if (message.message == PBM_SETRANGE32) {
        // PBM_SETRANGE32 carries the minimum in wParam and the maximum in lParam.
        told.push_back("range " + std::to_string(static_cast<int32_t>(message.wParam)) + ".." +
                       std::to_string(message.lParam));
      }
    }
    LogMessages(handle, false);
    EXPECT_EQ(told, step.told);
    EXPECT_EQ(bar.GetPosition(), step.position);
    EXPECT_EQ(bar.GetMinimum(), step.low);
    EXPECT_EQ(bar.GetMaximum(), step.high);
    // The object keeps its own copy of the position, so the control is asked as well to show that
    // the two agree.
    EXPECT_EQ(SendMessage(handle, PBM_GETPOS, 0, 0), step.position);
    std::vector<std::string> lines = log.Lines();
    if (step.logged) {
      // Has to stop the test on a mismatch, since the next line reads the first element.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(step.logged), std::string::npos) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
  // A step of 0 is not taken over, so the step is still 1.
  bar.SetStep(0);
  EXPECT_EQ(bar.GetStep(), 1);
}

// Needs no window fixture: the objects are built without a parent and never attached to a window.
TEST(SmallControlsTest, EachAnswersToItsOwnClassNameAndToNX_Wnd) {
  NX_ScrollBar scrollBar(nullptr);
  NX_PushButton pushButton(nullptr);
  NX_Label label(nullptr);
  NX_ProgressCtrl progress(nullptr);
  // The calls go through base pointers, so the answers must come from each object's real class.
  const NX_Wnd* windows[] = {&scrollBar, &pushButton, &label, &progress};
  const char* names[] = {"NX_ScrollBar", "NX_PushButton", "NX_Label", "NX_ProgressCtrl"};
  for (size_t i = 0; i < std::size(windows); ++i) {
    EXPECT_EQ(windows[i]->GetClassName(), names[i]);
    EXPECT_TRUE(windows[i]->IsA(names[i]));
    EXPECT_TRUE(windows[i]->IsA("NX_Wnd"));
    // The name has to match a class in the object's own line exactly, so even NX_PushButton does
    // not answer to NX_Button.
    EXPECT_FALSE(windows[i]->IsA("NX_Button"));
  }
}

}  // namespace
