// Push button, check box, edit box, static picture and date-time picker.
#include "NX_Common_V1/NX_Controls.h"

#include "NX_Common_V1/NX_Date.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"

using namespace plat;

namespace {

// The edit box's handling, shared with the date-time picker.
LRESULT EditWindowProc(NX_Wnd& edit, HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (handle != edit.GetHwnd()) return 0;
  // The qualified call bypasses virtual dispatch. A plain edit.WindowProc would come back here
  // through the override and never end.
  if (message != WM_CHAR) return edit.NX_Wnd::WindowProc(handle, message, wParam, lParam);
  // Handling the character may delete the edit object; the token outlives it and tells whether
  // edit may still be touched.
  std::shared_ptr<const bool> alive = edit.LifeToken();
  // The character is handled before the parent is told, so OnCommand runs after the base handling,
  // not ahead of it.
  LRESULT result = edit.NX_Wnd::WindowProc(handle, message, wParam, lParam);
  if (*alive && edit.GetParent()) {
    edit.GetParent()->OnCommand(static_cast<WPARAM>(edit.GetCtrlId()));
  }
  return result;
}

}  // namespace

// --- Push button ----------------------------------------------------------------------------

LRESULT NX_Button::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND) return NX_Wnd::WindowProc(handle, message, wParam, lParam);
  // The handlers below may delete this button, so each later use of a member first asks the token.
  std::shared_ptr<const bool> alive = LifeToken();
  m_clicked = true;
  LRESULT result = OnCommand(wParam) ? 1 : 0;
  // A result of 0 means not handled yet: the parent is tried only then, and the saved procedure
  // only if the parent answers 0 too.
  if (result == 0 && *alive && GetParent()) {
    result = GetParent()->WindowProc(handle, message, wParam, lParam);
  }
  if (result == 0 && *alive && handle == GetHwnd()) {
    result = CallSavedProc(handle, message, wParam, lParam);
  }
  // After a deletion this write would land in freed memory; result is a local and can still be
  // returned.
  if (*alive) m_clicked = false;
  return result;
}

// --- Check box ------------------------------------------------------------------------------

bool NX_CheckBox::IsChecked() {
  // The third state, BST_INDETERMINATE, counts as not checked.
  return SendMessage(GetHwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void NX_CheckBox::SetCheck(int32_t state) {
  SendMessage(GetHwnd(), BM_SETCHECK, static_cast<WPARAM>(state), 0);
}

// --- Edit box -------------------------------------------------------------------------------

void NX_EditCtrl::SetText(const char* text) {
  // A null text becomes the empty text. "a\nb" is set as "a\r\nb", since a multi-line edit control
  // breaks lines at the pair.
  NX_String converted = LfToCrLf(text ? text : "", -1);
  SetWindowText(GetHwnd(), converted.c_str());
}

NX_String NX_EditCtrl::GetText() {
  return NX_Wnd::GetText();
}

LRESULT NX_EditCtrl::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  return EditWindowProc(*this, handle, message, wParam, lParam);
}

// --- Static picture -------------------------------------------------------------------------

HBITMAP NX_Static::GetBitmap() {
  return static_cast<HBITMAP>(SendMessage(GetHwnd(), STM_GETIMAGE, IMAGE_BITMAP, 0));
}

// The control does not free the bitmap it gives up, so the handle answered is the caller's to deal
// with.
HBITMAP NX_Static::SetBitmap(HBITMAP bitmap) {
  return static_cast<HBITMAP>(
      SendMessage(GetHwnd(), STM_SETIMAGE, IMAGE_BITMAP, static_cast<LPARAM>(bitmap)));
}

// --- Date-time picker -----------------------------------------------------------------------

NX_String NX_DateTimeCtrl::GetText() {
  return NX_Wnd::GetText();
}

LRESULT NX_DateTimeCtrl::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  return EditWindowProc(*this, handle, message, wParam, lParam);
}

void NX_DateTimeCtrl::ShowDate(HWND picker, int32_t seconds) {
  if (NX_Date::IsUnset(seconds)) {
    // The picker accepts GDT_NONE only when it has the DTS_SHOWNONE style.
    SendMessage(picker, DTM_SETSYSTEMTIME, static_cast<WPARAM>(GDT_NONE), 0);
    return;
  }
  const plat::SystemTime date = NX_Date(seconds).GetSystemTime();
  SYSTEMTIME time;
  time.wYear = date.year;
  time.wMonth = date.month;
  time.wDayOfWeek = date.dayOfWeek;
  time.wDay = date.day;
  time.wHour = date.hour;
  time.wMinute = date.minute;
  time.wSecond = date.second;
  time.wMilliseconds = date.milliseconds;
  // SendMessage returns only after the picker has handled the message, so passing the address of a
  // local is sound.
  SendMessage(picker, DTM_SETSYSTEMTIME, static_cast<WPARAM>(GDT_VALID),
              reinterpret_cast<LPARAM>(&time));
}

bool NX_DateTimeCtrl::ReadDate(HWND picker, int32_t* seconds) {
  SYSTEMTIME time;
  // The picker fills time only when it answers GDT_VALID, so time is not read before that answer
  // is checked.
  const LRESULT result = SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
  if (result == GDT_NONE) {
    *seconds = 0;
    return true;
  }
  // On any other answer, such as GDT_ERROR, *seconds keeps the caller's value.
  if (result != GDT_VALID) return false;
  plat::SystemTime date;
  date.year = time.wYear;
  date.month = time.wMonth;
  date.dayOfWeek = time.wDayOfWeek;
  date.day = time.wDay;
  date.hour = time.wHour;
  date.minute = time.wMinute;
  date.second = time.wSecond;
  date.milliseconds = time.wMilliseconds;
  // A date that NX_Date counts as unset is also given as 0, so callers have a single value for no
  // date.
  const int32_t read = NX_Date(date).Seconds();
  *seconds = NX_Date::IsUnset(read) ? 0 : read;
  return true;
}
