// The numeric edit box: what it lets a user type, and which texts it takes.
#include "NX_Common_V1/NX_Controls.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"

using namespace plat;

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// An unacceptable text is dropped silently and the box keeps what it had.
void NX_NumberEditCtrl::SetText(const char* text) {
  if (IsValidNumber(text)) NX_EditCtrl::SetText(text);
}

// Also accepts unfinished input such as "", "-" or ".", which a user passes through while typing.
// With two decimals allowed, "12.34" passes and "12.345" fails on its third digit after the point.
bool NX_NumberEditCtrl::IsValidNumber(const char* text) const {
  if (!text) return true;
  int32_t minusSigns = 0;
  int32_t points = 0;
  int32_t digitsAfterPoint = 0;
  for (const char* at = text; *at; ++at) {
    if (*at == '-') {
      ++minusSigns;
    } else if (*at == '.') {
      ++points;
      digitsAfterPoint = 0;
    } else if (IsDigit(*at)) {
      if (points > 0) ++digitsAfterPoint;
    } else {
      return false;
    }
  }
  if ((minusSigns > 0 && !m_negativesAllowed) || minusSigns > 1) return false;
  if ((points > 0 && m_decimals < 1) || points > 1) return false;
  return digitsAfterPoint <= m_decimals || points == 0;
}

LRESULT NX_NumberEditCtrl::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR && handle && handle == GetHwnd()) {
    return FilterCharacter(handle, wParam, lParam);
  }
  return NX_EditCtrl::WindowProc(handle, message, wParam, lParam);
}

// Returning 1 swallows the key; pass() hands it to the ordinary edit box.
LRESULT NX_NumberEditCtrl::FilterCharacter(HWND handle, WPARAM wParam, LPARAM lParam) {
  const NX_String text = GetText();
  uint32_t start = 0;
  uint32_t end = 0;
  SendMessage(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // Messages sent below can run handlers that destroy this control, so the token is checked before
  // members are used again.
  std::shared_ptr<const bool> alive = LifeToken();
  auto pass = [&] { return NX_EditCtrl::WindowProc(handle, WM_CHAR, wParam, lParam); };
  const char typed = static_cast<char>(wParam);

  // With Ctrl held the box takes the key, and the old text comes back when the result is no
  // number.
  if (GetKeyState(static_cast<int32_t>(VK_CONTROL)) < 0) {
    pass();
    // The token comes first: GetText must not run on a destroyed object.
    if (*alive && !IsValidNumber(GetText().c_str())) {
      // Calls the base directly to put the earlier text back without the validity check; the
      // selection is then restored separately.
      NX_EditCtrl::SetText(text.c_str());
      SendMessage(handle, EM_SETSEL, start, static_cast<LPARAM>(end));
    }
    return 1;
  }
  // Needs no check: taking characters out of a valid number leaves a valid one.
  if (typed == '\b') return pass();

  // The minus key toggles the sign wherever the caret is: "12" with the caret at 2 becomes "-12"
  // with the caret at 3.
  if (typed == '-') {
    if (!m_negativesAllowed) return 1;
    const bool leadingMinus = text.GetAt(0) == '-';
    if (!leadingMinus && start == 0) return pass();  // replaces the selection at the front
    uint32_t caret = start;
    if (leadingMinus) {
      // The backspace re-enters this function and passes straight through, deleting the minus
      // before the caret.
      SendMessage(handle, EM_SETSEL, 1, 1);
      SendMessage(handle, WM_CHAR, '\b', 0);
    } else {
      // With the caret at the front and no leading minus, the nested '-' takes the direct pass
      // above, so the recursion ends after one level.
      SendMessage(handle, EM_SETSEL, 0, 0);
      SendMessage(handle, WM_CHAR, '-', 0);
      ++caret;
    }
    if (*alive) SendMessage(handle, EM_SETSEL, caret, static_cast<LPARAM>(caret));
    return 1;
  }

  if (IsDigit(typed)) {
    if (m_decimals < 1) return pass();
    int32_t point = -1;
    // Only a caret behind the point is limited: with two decimals, "1.25" refuses a digit at
    // position 4 but takes one at position 1.
    if (text.ReverseFind('.', -1, &point) && static_cast<int32_t>(start) > point) {
      int32_t digitsAfterPoint = 0;
      for (int32_t i = point + 1; i < text.GetLength(); ++i) {
        if (IsDigit(text.GetAt(i))) ++digitsAfterPoint;
      }
      if (digitsAfterPoint >= m_decimals) return 1;
    }
    return pass();
  }

  if (typed == '.') {
    if (m_decimals >= 1 && !text.Find('.')) return pass();
    return 1;
  }
  return 1;  // anything else, TAB and ENTER included, never reaches the box
}
