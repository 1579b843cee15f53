// The procedures of the layer's built-in window classes and the user actions the test driver
// performs on controls. Not for use outside platform/win. Everything here runs on the thread
// that owns the control.
#pragma once

#include <string>
#include <vector>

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

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The item a key moves a list's selection to from the item `at` (-1: none) among `count`:
// the arrows, Home, End, and with a page size Page Up and Page Down; -1 for other keys and
// for an empty list.
int32_t KeyTarget(WPARAM key, int32_t at, int32_t count, int32_t perPage);

// The items of a list box or of a combo box's list: texts with a data value each, and the
// selection (-1 for none), which moves with its item.
struct ListItems {
  struct Item {
    std::string text;
    intptr_t data = 0;
  };
  std::vector<Item> items;
  int32_t selection = -1;

  int32_t Count() const { return static_cast<int32_t>(items.size()); }
  bool Valid(WPARAM index) const {
    return static_cast<intptr_t>(index) >= 0 && static_cast<intptr_t>(index) < Count();
  }
  // Inserts at the index (a negative one: at the end, or at its sorted place); answers the
  // item's index, -1 for an index past the end.
  int32_t Insert(intptr_t index, const char* text, bool sorted);
  // Removes the item; answers false for no such item.
  bool Erase(WPARAM index);
  // The first item after `start` (from the first when start names no item), round to it,
  // whose text equals the text (exact) or begins with it, without regard to case; -1 when
  // none.
  int32_t Find(WPARAM start, const char* text, bool exact) const;
  // Selects the first item Find (start, text, false) finds; answers it, -1 when none.
  int32_t SelectPrefix(WPARAM start, const char* text);
  // Copies an item's text and a zero into the buffer; -1 for no such item (as the three
  // below).
  LRESULT CopyItemText(WPARAM index, LPARAM buffer) const;
  LRESULT TextLength(WPARAM index) const;
  LRESULT Data(WPARAM index) const;
  LRESULT SetData(WPARAM index, LPARAM data);
  // "item <i> <text> data=<d>[ selected]" lines for the dump.
  void Describe(std::string& below) const;
};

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
// The item of a list box, -1 when none or when the window is no list box.
int32_t ListBoxFindItem(HWND list, const std::string& text);
bool ListBoxChoose(HWND list, int32_t index);
bool ComboDismiss(HWND combo);
bool ListViewTapItem(HWND list, int32_t item, int32_t subItem);
bool ListViewTapCheckBox(HWND list, int32_t item);
bool ListViewTapHeader(HWND list, int32_t column);
bool ListViewDragColumn(HWND list, int32_t column, int32_t width);
bool ListViewDoubleTapItem(HWND list, int32_t item, int32_t subItem);
// Drags a column's header to another place (LVS_EX_HEADERDRAGDROP).
bool ListViewMoveColumn(HWND list, int32_t column, int32_t position);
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
