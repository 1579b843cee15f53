// The check of the desktop dialogs: a sound dialog passes, and a broken one gives each finding
// once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"

namespace {

using namespace plat;

// A control of a test dialog, without text.
DialogItemTemplate Item(const char* className, int32_t id, uint32_t style, int32_t x, int32_t y,
                        int32_t width, int32_t height, uint32_t image = 0) {
  return NX_Control(className, id, "", style, x, y, width, height, image);
}

// The size of 200 x 100 is the area the controls below are measured against.
DialogTemplate Dialog(std::vector<DialogItemTemplate> items) {
  DialogTemplate dialog;
  dialog.cx = 200;
  dialog.cy = 100;
  dialog.items = std::move(items);
  return dialog;
}

TEST(DesktopDialogs, ASoundDialogPassesAndABrokenOneGivesEachFindingOnce) {
  const HINSTANCE module = CreateResourceModule("desktop-dialog-check");
  AddIconResource(module, 5);
  AddStringResource(module, 7, "tip");
  // A group box framing two controls, a picture of an existing icon, a hidden control under a
  // visible one.
  AddDialogResource(module, 10,
                    Dialog({Item(kButtonClass, -1, BS_GROUPBOX, 0, 0, 120, 60),
                            Item(kEditClass, 11, 0, 10, 10, 100, 14),
                            Item(kButtonClass, 12, BS_CHECKBOX, 10, 30, 100, 14),
                            Item(kStaticClass, -1, SS_ICON, 130, 0, 32, 32, 5),
                            Item(kListViewClass, 13, 0, 0, 64, 200, 36)}));
  // Both controls have the same rectangle, so they would count as overlapping if both were
  // visible.
  DialogTemplate hidden = Dialog({Item(kEditClass, 21, 0, 10, 10, 100, 14),
                                  Item(kEditClass, 22, 0, 10, 10, 100, 14)});
  hidden.items[1].hidden = true;
  AddDialogResource(module, 20, hidden);
  // Control 31 covers x 10 to 110 and y 10 to 24, and control 32 starts at 50,12, inside it.
  // Control 33 ends at 210,104, beyond both edges. The second 31 and control 34 lie side by side,
  // so they add no overlap.
  AddDialogResource(module, 30,
                    Dialog({Item(kEditClass, 31, 0, 10, 10, 100, 14),
                            Item(kEditClass, 32, 0, 50, 12, 100, 14),   // overlaps 31
                            Item(kEditClass, 33, 0, 150, 90, 60, 14),   // reaches outside
                            Item(kEditClass, 31, 0, 10, 40, 40, 14),    // 31 again
                            Item(kStaticClass, 34, 0, 60, 40, 40, 14)}));

  // Dialog 10 also holds the limits that still pass: the id -1 occurs twice without counting as a
  // duplicate, and the list view ends at 200,100, exactly on the dialog's edge.
  NX_DialogInfo sound;
  sound.name = "Sound";
  sound.dialogId = 10;
  sound.controls = {{11, kEditClass}, {12, kButtonClass}, {13, kListViewClass}};
  sound.icons = {5};
  sound.strings = {7};
  // Lists no controls, icons or strings, so only the layout of the dialog itself is checked.
  NX_DialogInfo withHidden;
  withHidden.name = "Hidden";
  withHidden.dialogId = 20;
  EXPECT_EQ(NX_CheckDesktopDialogs(module, {sound, withHidden}), std::vector<std::string>{});

  NX_DialogInfo broken;
  broken.name = "Broken";
  broken.dialogId = 30;
  // Control 34 exists but is a Static, and 35 is nowhere in the dialog, which gives two different
  // findings.
  broken.controls = {{34, kEditClass}, {35, kButtonClass}};
  // Only string 7 was added to the module.
  broken.strings = {8};
  NX_DialogInfo missing;
  missing.name = "Missing";
  missing.dialogId = 40;
  // Comparing whole vectors fixes the order too: dialogs as passed in, and within one the layout
  // first, then the expected controls, then the strings. A missing dialog gives a single finding.
  EXPECT_EQ(NX_CheckDesktopDialogs(module, {broken, missing}),
            (std::vector<std::string>{
                "Broken: control 31 overlaps control 32 in dialog 30",
                "Broken: control 33 at 150,90 (60 x 14) lies outside dialog 30 (200 x 100)",
                "Broken: control 31 is twice in dialog 30",
                "Broken: control 34 is a Static, the code expects a Edit",
                "Broken: control 35 (Button) is not in dialog 30",
                "Broken: string 8 is missing",
                "Missing: dialog 40 is missing",
            }));
}

}  // namespace
