// Buttons: push buttons, check boxes (two and three states), radio buttons with their groups,
// group boxes.
#include <algorithm>

#include "platform/win/plat_controls_internal.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_pixels.h"

namespace plat::winimpl {

namespace {

// Implements the button window class: check state, pressed state, image, and the click that tells
// the parent. ButtonProc attaches a ButtonData when the window is created and works on it for
// every later message. Mouse and space bar share one path: the press sets pushed and tracking, the
// release clears them and calls Click, which changes the check state of the automatic types and
// sends BN_CLICKED. The type is read from the window style on each message, so a style change
// takes effect with the next one.
struct ButtonData : ControlData {
  LRESULT check = BST_UNCHECKED;
  bool pushed = false;
  bool tracking = false;
  HGDIOBJ image = 0;
  WPARAM imageType = IMAGE_BITMAP;

  void Describe(HWND self, std::string& line, std::string&) override {
    WindowPtr window = Lookup(self);
    uint32_t type = window ? (window->style & BS_TYPEMASK) : 0;
    bool checkable = type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX &&
                     type != BS_OWNERDRAW;
    if (type == BS_DEFPUSHBUTTON) line += " default";
    if (checkable) {
      line += check == BST_CHECKED         ? " checked"
              : check == BST_INDETERMINATE ? " indeterminate"
                                           : " unchecked";
    }
    if (image) line += " image=" + ImageText(image);
  }
};

uint32_t TypeOf(const WindowPtr& window) {
  return window->style & BS_TYPEMASK;
}

bool IsRadio(uint32_t type) {
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsCheckable(uint32_t type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
         type == BS_AUTO3STATE || IsRadio(type);
}

// Unchecks the other automatic radio buttons of the button's group: the siblings from the
// nearest one before it that starts a group (WS_GROUP) up to the next group start.
void UncheckGroup(const WindowPtr& button) {
  // Without a parent there are no siblings to search, and the button's own check stays as Click
  // set it.
  WindowPtr parent = Lookup(button->parent);
  if (!parent) return;
  // A copy, because the messages sent below can run code that changes the parent's list of
  // children.
  std::vector<HWND> siblings = parent->children;
  auto at = std::find(siblings.begin(), siblings.end(), button->handle);
  if (at == siblings.end()) return;
  auto first = at;
  // Starts at the button itself, so one that carries WS_GROUP begins its own group. With siblings
  // A (group), B, C, D (group), a click on C walks back to A, unchecks A and B, and stops at D.
  while (first != siblings.begin()) {
    WindowPtr record = Lookup(*first);
    if (record && (record->style & WS_GROUP)) break;
    --first;
  }
  for (auto it = first; it != siblings.end(); ++it) {
    WindowPtr record = Lookup(*it);
    if (!record) continue;
    if (it != first && (record->style & WS_GROUP)) break;
    if (record == button || TypeOf(record) != BS_AUTORADIOBUTTON) continue;
    // Asked first, so that buttons already unchecked get no needless BM_SETCHECK.
    if (SendMessage(*it, BM_GETCHECK, 0, 0) != BST_UNCHECKED) {
      SendMessage(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
}

// Applies a finished click. Types without automatic behaviour keep their check state and just
// notify, leaving the change to the parent; a group box does neither.
void Click(const WindowPtr& window, ButtonData* data) {
  switch (TypeOf(window)) {
    case BS_AUTOCHECKBOX:
      // An indeterminate state also becomes checked here.
      data->check = data->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      // Cycles unchecked, checked, indeterminate: 0, 1, 2, then 0 again.
      data->check = (data->check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON:
      data->check = BST_CHECKED;
      UncheckGroup(window);
      break;
    case BS_GROUPBOX:
      return;
    default:
      break;
  }
  // The messages of UncheckGroup may have destroyed the button in the meantime.
  if (!window->destroyed) SendCommand(window->handle, BN_CLICKED);
}

}  // namespace

LRESULT ButtonProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  // The data has to exist before the lookup on the next line, so creation attaches it here;
  // without data a message gets default handling.
  if (message == WM_NCCREATE) AttachControl<ButtonData>(window);
  ButtonData* data = ControlOf<ButtonData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  uint32_t type = TypeOf(window);
  switch (message) {
    case WM_GETDLGCODE:
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return IsRadio(type) ? DLGC_BUTTON | DLGC_RADIOBUTTON : DLGC_BUTTON;
    case BM_GETCHECK:
      return IsCheckable(type) ? data->check : BST_UNCHECKED;
    case BM_SETCHECK:
      if (IsCheckable(type)) {
        LRESULT state = static_cast<LRESULT>(wParam);
        bool threeState = type == BS_3STATE || type == BS_AUTO3STATE;
        // A two-state button has no indeterminate state and takes it as checked, as does any type
        // for a larger value such as 5.
        data->check = (state == BST_INDETERMINATE && !threeState) ? BST_CHECKED
                      : state > BST_INDETERMINATE                 ? BST_CHECKED
                                                                  : state;
      }
      return 0;
    case BM_GETSTATE:
      return data->check | (data->pushed ? BST_PUSHED : 0) |
             (GetFocus() == window->handle ? BST_FOCUS : 0);
    case BM_SETSTATE:
      data->pushed = wParam != 0;
      return 0;
    case BM_SETSTYLE:
      // Replaces the low 16 bits, which hold the button type and BS_NOTIFY, and keeps the general
      // window bits such as WS_GROUP and WS_DISABLED.
      window->style = (window->style & 0xFFFF0000u) | static_cast<uint32_t>(wParam & 0xFFFF);
      return 0;
    case BM_CLICK:
      if (!(window->style & WS_DISABLED)) {
        // Goes through the normal press and release, so focus, check state and notification behave
        // as for a real click.
        SendMessage(handle, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessage(handle, WM_LBUTTONUP, 0, 0);
      }
      return 0;
    case BM_SETIMAGE: {
      HGDIOBJ previous = data->image;
      data->image = static_cast<HGDIOBJ>(lParam);
      data->imageType = wParam;
      // The earlier image is handed back, not deleted; it remains the caller's concern.
      return static_cast<LRESULT>(previous);
    }
    case BM_GETIMAGE:
      return static_cast<LRESULT>(data->image);
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) return 0;
      SetFocus(handle);
      // Moving the focus runs other windows' handlers, which may destroy this one. The flags are
      // set after that, so they belong to the new press.
      if (window->destroyed) return 0;
      data->pushed = true;
      data->tracking = true;
      return 0;
    case WM_LBUTTONUP:
      // A release without a press on this button, or after the focus was lost, is no click.
      if (!data->tracking) return 0;
      // Cleared before Click, so a handler of BN_CLICKED that asks for the state finds the button
      // released.
      data->tracking = false;
      data->pushed = false;
      Click(window, data);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && type != BS_GROUPBOX) {
        data->pushed = true;
        data->tracking = true;
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && data->tracking) {
        data->tracking = false;
        data->pushed = false;
        Click(window, data);
      }
      return 0;
    case WM_SETFOCUS:
      if (window->style & BS_NOTIFY) SendCommand(handle, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus abandons a press under way: the later release finds tracking off.
      data->pushed = false;
      data->tracking = false;
      if (window->style & BS_NOTIFY) SendCommand(handle, BN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

}  // namespace plat::winimpl
