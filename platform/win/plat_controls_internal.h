// The procedures of the layer's built-in window classes and the user actions the test driver
// performs on controls. Not for use outside platform/win. Everything here runs on the thread
// that owns the control.
#pragma once

#include <string>

#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_win_internal.h"

namespace plat::winimpl {

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HeaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DateTimeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT MenuBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the control data of a built-in class on WM_NCCREATE, unless the window has some.
template <class T>
T* AttachControl(const WindowPtr& window) {
  if (!window) return nullptr;
  if (!window->control) window->control = std::make_unique<T>();
  return dynamic_cast<T*>(window->control.get());
}

// User actions on controls (the driver's tap, choose and drag). Each answers false when the
// control does not take the action (wrong class, index out of range).
int32_t ComboFindItem(HWND combo, const std::string& text);
int32_t ComboItemCount(HWND combo);
bool ComboChoose(HWND combo, int32_t index);
bool ComboDismiss(HWND combo);
bool ListViewTapItem(HWND list, int32_t item, int32_t subItem);
bool ListViewTapCheckBox(HWND list, int32_t item);
bool ListViewTapHeader(HWND list, int32_t column);
bool ListViewDragColumn(HWND list, int32_t column, int32_t width);
bool TabTap(HWND tab, int32_t index);
bool DateTimeUserSet(HWND picker, const SYSTEMTIME* time);
bool UpDownClick(HWND upDown, bool up);

// Chooses a command from the window's menu bar (handheld) or menu (desktop) as the user
// does: WM_INITMENUPOPUP for the drop-down that holds it, then the command is posted to the
// window. Answers an empty text, or what kept the user from choosing it.
std::string ChooseMenuCommand(HWND window, uint32_t command);

// Dump text helpers.
std::string QuoteText(const std::string& text);

}  // namespace plat::winimpl
