// The handheld's small controls: pop-up menu and progress bar.
#include <cmath>
#include <cstdint>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_queue.h"

using namespace plat;

// --- Pop-up menu ----------------------------------------------------------------------------

void NX_PopupMenu::AddItem(const NX_WString& text, intptr_t data) {
  // Text and data go into two parallel lists, so an item's index picks the matching entry in both.
  m_texts.push_back(text);
  m_data.push_back(data);
}

// The -1 that Track answers for no choice gives 0 here, which an item may also carry as its own
// data.
intptr_t NX_PopupMenu::ItemData(int32_t index) {
  return index >= 0 && index < ItemCount() ? m_data[static_cast<size_t>(index)] : 0;
}

NX_String NX_PopupMenu::ItemText(int32_t index) {
  return index >= 0 && index < ItemCount() ? m_texts[static_cast<size_t>(index)].ToNarrow()
                                           : NX_String();
}

// The system menu is built anew from the items on each call and lives only until the choice is
// made.
int32_t NX_PopupMenu::Track(POINT point) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return -1;
  // Item i is command i + 1, so that 0 stays "nothing chosen".
  for (int32_t i = 0; i < ItemCount(); ++i) {
    UINT flags = MF_STRING | (i == 0 ? MF_HILITE : 0);
    AppendMenu(menu, flags, static_cast<uintptr_t>(i + 1), ItemText(i).c_str());
  }
  HWND owner = GetParent() ? GetParent()->GetHwnd() : 0;
  // TPM_RETURNCMD makes the call answer the chosen command itself: the third item is command 3 and
  // comes back as index 2, while a dismissed menu gives 0 and so -1.
  int32_t chosen =
      TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, point.x, point.y, 0, owner, nullptr);
  // The menu belongs to no window, so nothing else would free it.
  DestroyMenu(menu);
  return chosen - 1;
}

// --- Progress bar ---------------------------------------------------------------------------

void NX_ProgressCtrl::Attach(HWND handle) {
  SetHandle(handle);
  m_step = 1;
}

void NX_ProgressCtrl::SetRange(int32_t minimum, int32_t maximum) {
  // Done before the comparison, so a repeated SetRange(0, 0) matches the stored 0..1 and returns
  // early.
  if (maximum == 0) maximum = 1;
  if (minimum == m_minimum && maximum == m_maximum) return;
  if (maximum < minimum) {
    LogPrintf("*** NX_ProgressCtrl::SetRange(min=%d, max=%d) ***", minimum, maximum);
    return;
  }
  // Widened first, since the span of two 32-bit bounds may not fit in 32 bits.
  const int64_t oldSpan = static_cast<int64_t>(m_maximum) - m_minimum;
  const int32_t oldPosition = m_position;
  int32_t position = 0;
  if (oldSpan > 0) {
    // The fraction of the range the position had, measured from the minimum (a bar whose
    // ranges start at 0 keeps its position's share of the maximum).
    double ratio = (static_cast<double>(oldPosition) - m_minimum) / static_cast<double>(oldSpan);
    // Position 30 in 10..50 is halfway, so a new range of 100..200 puts it at 150.
    double scaled = minimum + std::trunc((static_cast<double>(maximum) - minimum) * ratio);
    // Clamped before the cast, because converting a double outside the int32_t range is undefined.
    position = static_cast<int32_t>(std::fmax(std::fmin(scaled, INT32_MAX), INT32_MIN));
  }
  m_minimum = minimum;
  m_maximum = maximum;
  m_position = position;
  // The bar never holds a position outside its range.
  auto sendRange = [&] {
    SendMessage(GetHwnd(), PBM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
  };
  auto sendPosition = [&] { SendMessage(GetHwnd(), PBM_SETPOS, static_cast<WPARAM>(position), 0); };
  // Going from 80 in 0..100 to 0..200, the range must go first, or the control would cut the new
  // position 160 to 100. Going to 0..50, position 40 goes first, so the bar is already inside when
  // the range shrinks.
  if (oldPosition <= maximum) {
    sendRange();
    sendPosition();
  } else {
    sendPosition();
    sendRange();
  }
}

void NX_ProgressCtrl::SetProgress(int32_t position) {
  if (position == m_position) return;
  // A position past the maximum is refused, not clamped; the bar stays where it was.
  if (position > m_maximum) {
    LogPrintf("*** NX_ProgressCtrl::SetProgress() failed - Min(%d) Max(%d) Progress(%d) ***",
              m_minimum, m_maximum, position);
    return;
  }
  m_position = position;
  SendMessage(GetHwnd(), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void NX_ProgressCtrl::SetStep(int32_t step) {
  m_step = step < 1 ? 1 : step;
  SendMessage(GetHwnd(), PBM_SETSTEP, static_cast<WPARAM>(m_step), 0);
}
