/*
 * Collects a window test's driver failures as texts in m_failures and turns them into test
 * failures when the fixture ends. The constructors point the window library at one shared module
 * and choose the screen profile. The handheld destructor runs before the base one, so the desktop
 * profile is back by the time the driver goes and closes leftover windows.
 */
#include "testing/WindowTest.h"

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace tovalo::testing {

// The callback writes to m_failures, which is declared ahead of the driver so that it outlives it.
WindowTest::WindowTest()
    : m_driverOwner(std::make_unique<plat::Driver>(
          [this](const std::string& failure) { m_failures.push_back(failure); })),
      m_driver(*m_driverOwner) {
  NX_Wnd::SetInstance(Module());
  NX_Wnd::SetFrameWindowClass(kTestFrameClass, 0, 0);
}

WindowTest::~WindowTest() {
  // Must precede the loop, which would otherwise miss what the driver reports while being
  // destroyed.
  m_driverOwner.reset();  // reports the steps left over and closes the windows left open
  for (const std::string& failure : m_failures) ADD_FAILURE() << "driver: " << failure;
}

HandheldWindowTest::HandheldWindowTest() {
  NX_Frame::UseProfile(plat::ScreenProfile::kHandheld);
}

HandheldWindowTest::~HandheldWindowTest() {
  plat::SipShowIM(plat::SIPF_OFF);
  NX_Frame::UseProfile(plat::ScreenProfile::kDesktop);
  NX_Frame::SetCloseChain(false);
}

std::vector<std::string> WindowTest::TakeFailures() {
  std::vector<std::string> failures;
  failures.swap(m_failures);
  return failures;
}

plat::HINSTANCE WindowTest::Module() {
  static plat::HINSTANCE module = plat::CreateResourceModule("window-tests");
  return module;
}

plat::DialogItemTemplate Control(const char* className, int32_t id, const char* text,
                                 uint32_t style, int32_t x, int32_t y, int32_t width,
                                 int32_t height) {
  return NX_Control(className, id, text, style, x, y, width, height);
}

// Converts only the corner and keeps the size: screen (110, 220)-(160, 240) in a parent whose
// client area starts at (100, 200) gives (10, 20)-(60, 40).
plat::RECT ClientRectOf(plat::HWND control) {
  plat::RECT rect;
  plat::GetWindowRect(control, &rect);
  plat::POINT origin{rect.left, rect.top};
  plat::ScreenToClient(plat::GetParent(control), &origin);
  return plat::RECT{origin.x, origin.y, origin.x + rect.right - rect.left,
                    origin.y + rect.bottom - rect.top};
}

plat::DialogTemplate Dialog(const char* caption, int32_t width, int32_t height, bool child,
                            std::vector<plat::DialogItemTemplate> items) {
  plat::DialogTemplate dialog;
  dialog.caption = caption;
  dialog.style = plat::WS_VISIBLE |
                 (child ? plat::WS_CHILD : plat::WS_POPUP | plat::WS_CAPTION | plat::DS_MODALFRAME);
  dialog.cx = width;
  dialog.cy = height;
  dialog.items = std::move(items);
  return dialog;
}

}  // namespace tovalo::testing
