// Tab pages and the tab control.
#include "NX_Common_V1/NX_TabCtrl.h"

#include "NX_Common_V1/NX_MessageBox.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"

using namespace plat;

namespace {

// A notification some pages' own controls send to have them switch their sub-pages.
constexpr int32_t kSubPageNotification = -800;
// An item whose state is exactly focused and selected, or whose check box changed.
constexpr UINT kFocusedAndSelected = LVIS_FOCUSED | LVIS_SELECTED;
constexpr UINT kCheckBoxStateBits = 0x3000;
constexpr int32_t kPageLeft = 10;
constexpr int32_t kPageTop = 30;

}  // namespace

// --- Page -----------------------------------------------------------------------------------

NX_TabCtrlPage::NX_TabCtrlPage(NX_Wnd* parent, uint16_t dialogId)
    : NX_Wnd(parent, false), m_dialogId(dialogId) {}

// DialogProc finds the page through the user data and ignores messages once that is 0, so clearing
// it keeps a remaining dialog from calling into a destroyed object.
NX_TabCtrlPage::~NX_TabCtrlPage() {
  // A dialog that outlives its page no longer reaches it.
  if (IsWindow(GetHwnd())) SetWindowLong(GetHwnd(), GWL_USERDATA, 0);
  SetHandle(0);
}

LRESULT NX_TabCtrlPage::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  return NX_Wnd::WindowProc(handle, message, wParam, lParam);
}

// Builds the dialog on first need and returns true at once while one exists, so ShowPage can call
// it on each showing.
bool NX_TabCtrlPage::Create() {
  if (GetHwnd()) return true;
  std::shared_ptr<const DialogTemplate> dialog = FindDialogResource(Instance(), m_dialogId);
  if (!dialog) return false;
  HWND owner = GetParent() ? GetParent()->GetHwnd() : 0;
  // The page pointer travels as the init parameter, which DialogProc receives with WM_INITDIALOG
  // and stores in the user data.
  HWND handle = CreateDialogIndirectParam(Instance(), *dialog, owner, &NX_TabCtrlPage::DialogProc,
                                          reinterpret_cast<LPARAM>(this));
  if (!handle) return false;
  SetWindowPos(handle, 0, kPageLeft, kPageTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowLong(handle, GWL_USERDATA, reinterpret_cast<intptr_t>(this));
  SetHandle(handle);
  // Called here rather than from WM_INITDIALOG because that message arrives inside the create
  // call, before SetHandle; EnableSaveButtons looks for its buttons through GetHwnd. The result is
  // not used.
  OnInitDialog();
  return true;
}

intptr_t NX_TabCtrlPage::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The page comes with WM_INITDIALOG; nothing before it reads the user data.
  if (message == WM_INITDIALOG) {
    SetWindowLong(dialog, GWL_USERDATA, lParam);
    return 0;
  }
  auto* page = reinterpret_cast<NX_TabCtrlPage*>(GetWindowLong(dialog, GWL_USERDATA));
  if (!page) return 0;
  if (message == WM_NOTIFY && lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    const int32_t code = header->code;
    // Tab notifications go to the dialog that holds the tab control, so they are passed back to
    // the control's own object. This is how a tab control nested in a page reaches
    // NX_TabCtrl::WindowProc.
    if (code == TCN_SELCHANGING || code == TCN_SELCHANGE || code == kSubPageNotification) {
      HWND control = FindDlgItemDeep(page->GetHwnd(), static_cast<int32_t>(wParam));
      if (NX_Wnd* object = control ? FromHandle(control) : nullptr) {
        // The answer reaches the control through the dialog's message result.
        LRESULT result = object->WindowProc(dialog, message, wParam, lParam);
        // A dialog procedure's return value only says that the message was handled; the answer
        // itself, such as 1 to refuse a tab change, goes through DWL_MSGRESULT. The handler may
        // have destroyed the dialog, hence the check.
        if (IsWindow(dialog)) SetWindowLong(dialog, DWL_MSGRESULT, result);
        return 1;
      }
    } else if (code == LVN_ITEMCHANGED) {
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
      // The first test is for equality: a new state of focused (1) plus selected (2) passes as 3,
      // while selected alone does not. A state of 0x2000 passes through the check box mask.
      if (change->uNewState == kFocusedAndSelected || (change->uNewState & kCheckBoxStateBits)) {
        // For WM_NOTIFY, wParam carries the control's id, so OnCommand finds the id in the low
        // word just as it does for WM_COMMAND.
        page->OnCommand(wParam);
      }
    } else if (code == UDN_DELTAPOS) {
      page->OnCommand(wParam);
    }
    return 0;
  }
  if (message == WM_COMMAND) {
    const uint16_t code = HIWORD(wParam);
    if (code == 0 || code == 1 || code == 0x300) page->OnCommand(wParam);
  }
  return 0;
}

bool NX_TabCtrlPage::OnInitDialog() {
  EnableSaveButtons();
  return true;
}

void NX_TabCtrlPage::Refresh() {}

void NX_TabCtrlPage::DeInit() {}

void NX_TabCtrlPage::OnPageLeft() {}

// Stores nothing itself; it just clears the changed flag and thereby disables the save buttons.
void NX_TabCtrlPage::SaveChanges() {
  SetDataChanged(false);
}

void NX_TabCtrlPage::DiscardChanges() {
  SetDataChanged(false);
}

// True means that the user wants to stay on the page, and NX_TabCtrl then refuses the tab change.
// An unchanged page gives false without asking; after Yes or No the change may go on, and any
// other answer, such as Cancel, holds it back.
bool NX_TabCtrlPage::QuerySaveChanges() {
  if (!m_dataChanged) return false;
  int32_t answer =
      plat::MessageBox(GetHwnd(), "The data has changed, do you wish to save the changes?",
                       "Please Answer", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDYES) {
    SaveChanges();
    return false;
  }
  if (answer == IDNO) {
    DiscardChanges();
    return false;
  }
  return true;
}

void NX_TabCtrlPage::SetDataChanged(bool changed) {
  m_dataChanged = changed;
  EnableSaveButtons();
}

// The buttons are usable only while there are unsaved changes. A page may lack either of them.
void NX_TabCtrlPage::EnableSaveButtons() {
  for (int32_t id : {IDOK, IDCANCEL}) {
    if (HWND button = FindDlgItemDeep(GetHwnd(), id)) EnableWindow(button, m_dataChanged);
  }
}

// --- Tab control ----------------------------------------------------------------------------

void NX_TabCtrl::AddPage(const char* title, int32_t index, NX_TabCtrlPage* page) {
  NX_String text = title;
  TCITEM item;
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = const_cast<char*>(text.c_str());
  // The tab item carries just the pointer, so the page has to live as long as its tab. Its dialog
  // is not created until ShowPage.
  item.lParam = reinterpret_cast<LPARAM>(page);
  SendMessage(GetHwnd(), TCM_INSERTITEM, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&item));
}

int32_t NX_TabCtrl::CurSel() {
  return static_cast<int32_t>(SendMessage(GetHwnd(), TCM_GETCURSEL, 0, 0));
}

// Null when the control has no such item, for example for index -1, which CurSel gives when no tab
// is selected.
NX_TabCtrlPage* NX_TabCtrl::PageAt(int32_t index) {
  TCITEM item;
  item.mask = TCIF_PARAM;
  if (!SendMessage(GetHwnd(), TCM_GETITEM, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&item))) {
    return nullptr;
  }
  return reinterpret_cast<NX_TabCtrlPage*>(item.lParam);
}

NX_TabCtrlPage* NX_TabCtrl::CurrentPage() {
  return PageAt(CurSel());
}

void NX_TabCtrl::SelectPage(int32_t index) {
  // Compares with m_current, not with the control's selection: after a click the control has
  // already moved on, while m_current still names the page on show.
  if (index == m_current) return;
  if (m_current >= 0) HidePage(m_current);
  // TCM_SETCURSEL sends no TCN_SELCHANGING or TCN_SELCHANGE, so this does not call itself again,
  // and a direct call of SelectPage does not ask about unsaved changes.
  SendMessage(GetHwnd(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  ShowPage(index);
  m_current = index;
}

void NX_TabCtrl::ShowPage(int32_t index) {
  NX_TabCtrlPage* page = PageAt(index);
  if (!page) return;
  page->Create();
  ShowWindow(page->GetHwnd(), SW_SHOW);
}

void NX_TabCtrl::HidePage(int32_t index) {
  NX_TabCtrlPage* page = PageAt(index);
  if (!page) return;
  // Comes first, while the dialog and its controls still exist for the page to use.
  page->DeInit();
  HWND handle = page->GetHwnd();
  ShowWindow(handle, SW_HIDE);
  CloseWindow(handle);
  DestroyWindow(handle);
  // The dialog is destroyed and not just hidden. Create builds a new one only when GetHwnd is
  // empty, so the page must let go of the old handle here.
  page->Detach();
}

void NX_TabCtrl::Detach() {
  // Has to run before the base Detach, since HidePage finds the page by a message to this
  // control's window. Setting m_current to -1 lets a later SelectPage show any page afresh.
  if (m_current >= 0) {
    HidePage(m_current);
    m_current = -1;
  }
  NX_Wnd::Detach();
}

LRESULT NX_TabCtrl::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR && wParam == VK_TAB) {
    NX_TabCtrlPage* page = CurrentPage();
    HWND next = page ? GetNextDlgTabItem(page->GetHwnd(), 0, false) : 0;
    if (next && (GetWindowLong(next, GWL_EXSTYLE) & 0x10)) {
      next = GetNextDlgTabItem(GetForegroundWindow(), 0, false);
    }
    if (next) plat::SetFocus(next);
    return 0;
  }
  if (message == WM_NOTIFY && lParam) {
    const int32_t code = reinterpret_cast<const NMHDR*>(lParam)->code;
    if (code == TCN_SELCHANGING) {
      // The selection has not moved yet, so CurrentPage is the page about to be left; returning 1
      // keeps it selected.
      NX_TabCtrlPage* page = CurrentPage();
      return page && page->QuerySaveChanges() ? 1 : 0;
    }
    if (code == TCN_SELCHANGE) {
      // Now CurSel already gives the new tab, so the page being left is found through m_current.
      // It is told before SelectPage destroys its dialog.
      if (NX_TabCtrlPage* left = PageAt(m_current)) left->OnPageLeft();
      SelectPage(CurSel());
      return 0;
    }
    return 1;
  }
  return NX_Wnd::WindowProc(handle, message, wParam, lParam);
}
