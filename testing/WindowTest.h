// A fixture for tests of the library's window classes: a test driver (plat::Driver) whose
// failures fail the test at its end, the window library's instance and frame class set to a
// resource module of the test program, and builders of dialog templates.
//
// One module serves the whole test program; each test registers the dialogs, menus and
// strings it needs (a registration replaces an entry of the same id). The driver destroys the
// top-level windows a test left open.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/plat_driver.h"
#include "platform/win/plat_resources.h"

namespace tovalo::testing {

// The frame window class the fixture registers the library's frames under.
inline constexpr char kTestFrameClass[] = "TovaloTest";

class WindowTest : public ::testing::Test {
 public:
  // The module of the test program, also the window library's instance.
  static plat::HINSTANCE Module();

 protected:
  WindowTest();
  ~WindowTest() override;

  // The driver's failures so far (taken out, so the fixture does not report them).
  std::vector<std::string> TakeFailures();

  std::vector<std::string> m_failures;
  std::unique_ptr<plat::Driver> m_driverOwner;
  plat::Driver& m_driver;
};

// The same in the handheld profile (the frames' and the window layer's): a 240 x 320 screen,
// frames with menu bars and the input panel, lowered again and the desktop profile restored at
// the end, with the stack-closing flag clear.
class HandheldWindowTest : public WindowTest {
 protected:
  HandheldWindowTest();
  ~HandheldWindowTest() override;
};

// A control of a dialog template, at a position and size in pixels.
plat::DialogItemTemplate Control(const char* className, int32_t id, const char* text,
                                 uint32_t style, int32_t x, int32_t y, int32_t width,
                                 int32_t height);
// A control's rectangle in its parent's client coordinates.
plat::RECT ClientRectOf(plat::HWND control);
// A dialog template: a modal dialog (popup with caption) or, with child, a dialog that lives
// inside another window; both visible.
plat::DialogTemplate Dialog(const char* caption, int32_t width, int32_t height, bool child,
                            std::vector<plat::DialogItemTemplate> items);

}  // namespace tovalo::testing
