// Handheld dialogs from dialog units, and the check that holds a registry of screens to its
// resources: a consistent sample passes, and each kind of fault is found.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Resources.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_resources.h"

namespace {

using namespace plat;
using Findings = std::vector<std::string>;

// The expected values fit 1.5 pixels per unit across and 1.6 down, cut to whole pixels. Position
// and size are scaled apart and then added: x 5 gives 7, width 67 gives 100, so the right edge is
// 107, although 72 units scaled at once give 108.
TEST(DialogUnitsTest, DialogUnitsBecomePixelsByFixedFactors) {
  const struct {
    int32_t x, y, width, height;
    RECT pixels;
  } cases[] = {
      {5, 0, 67, 31, {7, 0, 107, 49}},
      {72, 23, 67, 25, {108, 36, 208, 76}},
      {0, 0, 160, 166, {0, 0, 240, 265}},  // a full-screen dialog fits the frame
      {0, 0, 146, 153, {0, 0, 219, 244}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(NX_DialogUnitsToPixels(test.x, test.y, test.width, test.height), test.pixels)
        << test.x << "," << test.y;
  }
  DialogItemTemplate tile = NX_ControlDlu(kStaticClass, 1027, "", SS_BITMAP, 5, 0, 67, 31, 1027);
  EXPECT_EQ(tile.x, 7);
  // The template keeps a width, not a right edge, so this is 100 and not 107.
  EXPECT_EQ(tile.cx, 100);
  EXPECT_EQ(tile.cy, 49);
  EXPECT_EQ(tile.image, 1027u);
  DialogTemplate dialog = NX_HandheldDialogDlu(160, 166, {tile});
  EXPECT_EQ(dialog.cx, 240);
  EXPECT_EQ(dialog.cy, 265);
  // The mask covers both bits, so this asks for the child style and also for the absence of a
  // caption.
  EXPECT_EQ(dialog.style & (WS_CHILD | WS_CAPTION), WS_CHILD);
}

constexpr uint32_t kListDialog = 732;
constexpr uint32_t kListMenuBar = 827;
constexpr uint32_t kFileString = 40046;
constexpr uint32_t kFileButton = 40044;
constexpr int32_t kSearchId = 1002;
constexpr int32_t kGridId = 1025;
constexpr int32_t kNewId = 1027;
constexpr int32_t kCloseId = 1103;
constexpr uint32_t kNewBitmap = 772;
constexpr uint32_t kCloseBitmap = 846;
constexpr uint32_t kTitleString = 733;

// The NX_LAYOUT_END row closes the table; a new row belongs before it.
const NX_LayoutRow kListLayout[] = {
    {kGridId, 1, {{-1, -1, -1, 237}, {-1, -1, -1, 159}}},
    {NX_LAYOUT_END, 0, {}},
};

// A sample screen in the form of a list screen: its resources and its registry entry, which a
// fault changes before they are registered.
struct Sample {
  // The sample must be free of every fault tested below, or each case would report extra findings.
  // The dialog's 265 rows stay within the 268 the check allows, and the grid ends at 22 + 237 =
  // 259.
  DialogTemplate dialog = NX_HandheldDialog(
      kHandheldScreenWidth, 265,
      {NX_Control(kStaticClass, kNewId, "", SS_BITMAP | SS_NOTIFY, 2, 2, 40, 14, kNewBitmap),
       NX_Control(kStaticClass, kCloseId, "", SS_BITMAP | SS_NOTIFY, 220, 2, 16, 16, kCloseBitmap),
       NX_Control(kEditClass, kSearchId, "", WS_TABSTOP, 60, 2, 100, 14),
       NX_Control(kListViewClass, kGridId, "", LVS_REPORT, 0, 22, 240, 237),
       NX_Control(kStaticClass, -1, "Look for", 0, 44, 2, 14, 14),
       NX_Control(kStaticClass, -1, "", 0, 0, 0, 240, 20)});  // unnumbered: may repeat
  // The empty entry between the two commands has no id of its own, and the check must not report
  // it as a command.
  MenuTemplate menu = {{"File", 0, 0, {{"New", kNewId, 0, {}}, {}, {"Close", kCloseId, 0, {}}}}};
  // The last value picks the drop-down by its index in the menu, here the "File" popup. A button
  // with -1 there has none and is a command itself.
  MenuBarTemplate bar = {{{kFileButton, kFileString, "", 0}}};
  std::vector<uint32_t> strings = {kFileString, kTitleString};
  std::vector<uint32_t> bitmaps = {kNewBitmap, kCloseBitmap};
  // The close picture and the menu bar's string are not listed here. The check reaches them
  // through the dialog's control and the bar's button, which is how their absence is found below.
  NX_ScreenInfo screen{"AP_CustomerListFrame",
                       kListDialog,
                       kListMenuBar,
                       {{kSearchId, kEditClass},
                        {kGridId, kListViewClass},
                        {kNewId, kStaticClass},
                        {kCloseId, kStaticClass}},
                       {kNewId, kCloseId},
                       kListLayout,
                       {kTitleString},
                       {kNewBitmap}};

  // Registers the resources in a module of their own.
  HINSTANCE Register() const {
    // Faults have to be made before this call, since the check reads what was registered and not
    // the sample. The menu and the menu bar share the number 827 as separate kinds of resource.
    HINSTANCE module = CreateResourceModule("screen-registry-test");
    AddDialogResource(module, kListDialog, dialog);
    AddMenuResource(module, kListMenuBar, menu);
    AddMenuBarResource(module, kListMenuBar, bar);
    for (uint32_t id : strings) AddStringResource(module, id, "text");
    for (uint32_t id : bitmaps) AddBitmapResource(module, id, 16, 16);
    return module;
  }
};

TEST(ScreenRegistryTest, AConsistentScreenHasNoFindings) {
  Sample sample;
  EXPECT_EQ(NX_CheckScreens(sample.Register(), {sample.screen}), Findings{});
}

// The whole list of findings is compared, so a fault that sets off a second message, or messages
// in another order, fails its case.
TEST(ScreenRegistryTest, EachKindOfFaultIsFoundAndNamed) {
  const std::string screen = "AP_CustomerListFrame: ";
  const struct {
    const char* fault;
    std::function<void(Sample&)> make;
    Findings findings;
  } cases[] = {
      {"an id the code uses is missing",
       [](Sample& s) {
         // Only the screen's list grows; the dialog stays as it was, so the two disagree.
         s.screen.controls.push_back({1099, kEditClass});
       },
       {screen + "control 1099 (Edit) is not in dialog 732"}},
      {"a control of another class",
       [](Sample& s) {
         // The id is now listed twice, first with its true class. That entry still passes, and
         // only the second one is reported.
         s.screen.controls.push_back({kSearchId, kComboBoxClass});
       },
       {screen + "control 1002 is a Edit, the code expects a ComboBox"}},
      {"a control outside the screen",
       [](Sample& s) {
         // Both edges are exceeded: 200 + 50 = 250 is over 240, and 255 + 14 = 269 is over 268.
         // That the screen's list does not know control 1050 is no finding.
         s.dialog.items.push_back(NX_Control(kButtonClass, 1050, "OK", 0, 200, 255, 50, 14));
       },
       {screen + "control 1050 at 200,255 (50 x 14) lies outside 240 x 268"}},
      {"a menu command the screen does not take",
       [](Sample& s) {
         s.menu[0].popup.push_back({"Delete", 1200, 0, {}});
       },
       {screen + "command 1200 of menu bar 827 button 40044 is not one the screen takes"}},
      {"a plain menu bar button the screen does not take",
       [](Sample& s) {
         // With no drop-down the button's own id is the command, so 1300 appears twice in the
         // message. String id 0 means the text is given directly, and no missing string is
         // reported.
         s.bar.buttons.push_back({1300, 0, "Sync", -1});
       },
       {screen + "command 1300 of menu bar 827 button 1300 is not one the screen takes"}},
      {"an id twice in the dialog",
       [](Sample& s) {
         s.dialog.items.push_back(NX_Control(kEditClass, kSearchId, "", 0, 0, 40, 10, 10));
       },
       {screen + "control 1002 is twice in dialog 732"}},
      {"a layout row whose control is missing",
       [](Sample& s) {
         // The rows are static because the screen still refers to them after this lambda has
         // returned.
         static const NX_LayoutRow rows[] = {{1026, 1, {{0, 0, 1, 1}, {0, 0, 1, 1}}},
                                             {NX_LAYOUT_END, 0, {}}};
         s.screen.layout = rows;
       },
       {screen + "layout row 1026 names no control of dialog 732"}},
      {"a string and a picture's bitmap missing",
       [](Sample& s) {
         // Title string 733 is missed through the screen's own list, bitmap 846 through the
         // control that shows it. The control's finding comes first.
         s.strings = {kFileString};
         s.bitmaps = {kNewBitmap};
       },
       {screen + "bitmap 846 of control 1103 is missing", screen + "string 733 is missing"}},
      {"the menu bar's string and menu missing",
       [](Sample& s) {
         s.strings = {kTitleString};
         s.menu.clear();
       },
       {screen + "string 40046 of menu bar 827 button 40044 is missing",
        screen + "the drop-down of menu bar 827 button 40044 has no menu"}},
      {"a dialog too large for the screen",
       [](Sample& s) { s.dialog.cy = 300; },
       {screen + "dialog 732 is 240 x 300, larger than 240 x 268"}},
      {"no dialog and no menu bar",
       [](Sample& s) {
         // 733 is registered as a string but not as a dialog, so it does not count. Once the
         // dialog is missing, its controls and layout rows are not reported one by one.
         s.screen.dialogId = 733;
         s.screen.menuBarId = 828;
       },
       {screen + "dialog 733 is missing", screen + "menu bar 828 is missing"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.fault);
    // A new sample for each case keeps one fault from reaching the next.
    Sample sample;
    test.make(sample);
    EXPECT_EQ(NX_CheckScreens(sample.Register(), {sample.screen}), test.findings);
  }
}

}  // namespace
