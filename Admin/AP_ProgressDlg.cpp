/*
 * Runs a dialog on a worker thread and drives it from the caller's thread by private window
 * messages. The constructor starts the thread, which creates the window, publishes its handle and
 * then pumps messages until the stop event is set. Each operation goes through Send, which blocks
 * until ProgressProc has handled the message on the window's thread, so the caller sees its steps
 * take effect in order. If the window could not be created the handle stays 0 and the operations
 * do nothing. Close must come last, as it ends the thread that answers the messages.
 */
#include "Admin/AP_ProgressDlg.h"

#include "Admin/AP_AdminEdition.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace {

// What the operations ask of the window's thread.
constexpr plat::UINT kPrepare = plat::WM_APP + 1;      // wParam: Cancel visible; lParam: title
constexpr plat::UINT kSetText = plat::WM_APP + 2;      // wParam: clear line 2; lParam: text
constexpr plat::UINT kSetProgress = plat::WM_APP + 3;  // wParam: position; lParam: range
constexpr plat::UINT kShow = plat::WM_APP + 4;         // wParam: the show command
constexpr plat::UINT kControl = plat::WM_APP + 5;      // wParam: the control id
constexpr plat::UINT kIsShown = plat::WM_APP + 6;      // wParam: a control id, 0: the window

// The answer of a handled message, as a dialog procedure gives it.
intptr_t Answer(plat::HWND dialog, plat::LRESULT result) {
  // A dialog procedure's return value only tells whether the message was handled; SendMessage gets
  // its result from DWL_MSGRESULT. Returning the result directly would lose window handles and
  // turn an answer of 0 into "not handled".
  plat::SetWindowLong(dialog, plat::DWL_MSGRESULT, static_cast<intptr_t>(result));
  return 1;
}

intptr_t ProgressProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam,
                      plat::LPARAM lParam) {
  switch (message) {
    case plat::WM_INITDIALOG:
      return 1;
    case kPrepare:
      if (!wParam) {
        plat::ShowWindow(plat::GetDlgItem(dialog, AP_IDC_PROGRESS_CANCEL), plat::SW_HIDE);
      }
      plat::SetWindowText(dialog, reinterpret_cast<const char*>(lParam));
      return Answer(dialog, 0);
    case kSetText:
      plat::SetDlgItemText(dialog, AP_IDC_PROGRESS_LINE1, reinterpret_cast<const char*>(lParam));
      if (wParam) plat::SetDlgItemText(dialog, AP_IDC_PROGRESS_LINE2, "");
      // Paints now, before the caller's SendMessage returns, instead of whenever the queue is next
      // empty.
      plat::UpdateWindow(dialog);
      return Answer(dialog, 0);
    case kSetProgress: {
      const plat::HWND bar = plat::GetDlgItem(dialog, AP_IDC_PROGRESS_BAR);
      const auto range = static_cast<plat::LPARAM>(lParam);
      // With wParam 0 the bar answers with its upper limit. The lower one is always set to 0 here,
      // so comparing the upper limit is enough.
      if (plat::SendMessage(bar, plat::PBM_GETRANGE, 0, 0) != range) {
        plat::SendMessage(bar, plat::PBM_SETRANGE32, 0, range);
      }
      plat::SendMessage(bar, plat::PBM_SETPOS, wParam, 0);
      plat::UpdateWindow(dialog);
      return Answer(dialog, 0);
    }
    case kShow:
      plat::ShowWindow(dialog, static_cast<int32_t>(wParam));
      if (wParam == static_cast<plat::WPARAM>(plat::SW_HIDE)) plat::UpdateWindow(dialog);
      return Answer(dialog, 0);
    case kControl:
      // The window handle travels back as the message's result; Control casts it back.
      return Answer(dialog, static_cast<plat::LRESULT>(
                                FindDlgItemDeep(dialog, static_cast<int32_t>(wParam))));
    case kIsShown: {
      const plat::HWND window =
          wParam ? FindDlgItemDeep(dialog, static_cast<int32_t>(wParam)) : dialog;
      // A control that does not exist counts as not shown. IsWindowVisible also takes the parents
      // into account, so a control of a hidden dialog is not shown either.
      return Answer(dialog, window && plat::IsWindowVisible(window) ? 1 : 0);
    }
    default:
      // Everything else, the Cancel button included, gets the default handling.
      return 0;
  }
}

}  // namespace

AP_ProgressDlg::AP_ProgressDlg(const char* title, bool cancelVisible, bool show)
    : m_ready(plat::CreateEvent(true, false)), m_stop(plat::CreateEvent(true, false)) {
  // Without a thread the window handle stays 0, which turns the later operations into no-ops.
  if (!m_thread.Start([this] { return ThreadProc(); }, false)) return;
  const plat::Handle ended = m_thread.OpenHandle();
  // Either handle ends the wait. The thread's own handle is needed because a thread that fails to
  // create the window ends without setting m_ready, and the constructor would wait for ever.
  const plat::Handle waits[] = {m_ready, ended};
  plat::WaitForObjects(waits, 2, false, plat::kInfinite);
  plat::CloseHandle(ended);
  if (!Window()) return;
  Send(kPrepare, cancelVisible ? 1 : 0, reinterpret_cast<plat::LPARAM>(title ? title : ""));
  if (show) Show();
}

AP_ProgressDlg::~AP_ProgressDlg() {
  // The thread waits on m_stop, so it must have ended before the events are closed.
  Close();
  plat::CloseHandle(m_ready);
  plat::CloseHandle(m_stop);
}

uint32_t AP_ProgressDlg::ThreadProc() {
  std::shared_ptr<const plat::DialogTemplate> dialog =
      plat::FindDialogResource(NX_Wnd::Instance(), AP_IDD_PROGRESS);
  // Created on this thread because a window's messages go to the thread that created it, and only
  // that thread can destroy it.
  const plat::HWND window =
      dialog ? plat::CreateDialogIndirectParam(NX_Wnd::Instance(), *dialog,
                                               plat::GetDesktopWindow(), &ProgressProc, 0)
             : 0;
  if (!window) return 1;
  // Stored before the event is set: the constructor reads the handle as soon as it wakes.
  m_window.store(window);
  plat::SetEvent(m_ready);
  for (;;) {
    const uint32_t woke =
        plat::MsgWaitForMultipleObjects(1, &m_stop, false, plat::kInfinite, plat::QS_ALLINPUT);
    // With one handle in the list, kWaitObject0 + 1 means that input has arrived. The stop event
    // or a failed wait leaves the loop.
    if (woke != plat::kWaitObject0 + 1) break;
    plat::MSG message;
    if (plat::PeekMessage(&message, 0, 0, 0, plat::PM_REMOVE)) {
      plat::TranslateMessage(&message);
      plat::DispatchMessage(&message);
    }
  }
  plat::DestroyWindow(window);
  return 0;
}

plat::LRESULT AP_ProgressDlg::Send(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
  const plat::HWND window = Window();
  // SendMessage returns only after the message was handled, so text pointers passed in lParam need
  // to live no longer than the call. Without a window the result is 0, which Control and IsShown
  // pass on as "none" and "not shown".
  return window ? plat::SendMessage(window, message, wParam, lParam) : 0;
}

void AP_ProgressDlg::SetText(const char* text, bool clearSecondLine) {
  Send(kSetText, clearSecondLine ? 1 : 0, reinterpret_cast<plat::LPARAM>(text ? text : ""));
}

void AP_ProgressDlg::SetProgress(uint32_t position, uint32_t range) {
  if (range == 0 || position > range) return;
  Send(kSetProgress, position, static_cast<plat::LPARAM>(range));
}

void AP_ProgressDlg::Show() {
  Send(kShow, static_cast<plat::WPARAM>(plat::SW_SHOW), 0);
}

void AP_ProgressDlg::Hide() {
  Send(kShow, static_cast<plat::WPARAM>(plat::SW_HIDE), 0);
}

plat::HWND AP_ProgressDlg::Control(int32_t controlId) {
  return static_cast<plat::HWND>(Send(kControl, static_cast<plat::WPARAM>(controlId), 0));
}

bool AP_ProgressDlg::IsShown(int32_t controlId) {
  return Send(kIsShown, static_cast<plat::WPARAM>(controlId), 0) != 0;
}

void AP_ProgressDlg::Close() {
  // The order matters: the event lets the loop end, Join waits until the thread has destroyed the
  // window, and only then is the handle cleared.
  plat::SetEvent(m_stop);
  m_thread.Join(plat::kInfinite);
  m_window.store(0);
}
