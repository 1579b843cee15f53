// The Status page: the schedule's list and the current action's progress.
#include "Admin/AP_StatusPage.h"

#include <algorithm>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "NX_Common_V1/NX_Date.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"

namespace {

// The page remembers what it last showed and touches its controls when the schedule's count, the
// text, the total or the position differs from that. Refresh brings the list up to date first,
// from the application's schedule and company records, then the progress, from a copy of the
// status sink's last report. The remembered values belong to one window, so OnInitDialog resets
// them before its first Refresh.
constexpr int32_t kCompanyName = 708;
constexpr const char* kTimeFormat = "%a %d %b %Y, %H:%M:%S";

// The text of an event's row: its company's name, as the administration database holds it.
NX_String EventText(NX_Recordset& companies, const AP_ScheduleEvent& event) {
  if (event.action != AP_kActionBatchUpdate) return "unknown action";
  NX_Status status;
  // A company that is not found and a lookup that fails give the same text. The status is local to
  // the row, so one failure does not spoil the rows after it.
  if (!companies.FindRecId(status, event.companyRecId) || status.Failed()) {
    return "Update for unknown company";
  }
  const NX_FieldValue* name = companies.FieldById(kCompanyName);
  return FormatString("Batch update for '%s'", name ? name->Text().c_str() : "");
}

}  // namespace

AP_StatusPage::AP_StatusPage(NX_Wnd* parent)
    : NX_TabCtrlPage(parent, AP_IDD_STATUS_PAGE),
      m_close(this),
      m_events(this),
      m_action(this),
      m_bar(this) {}

AP_StatusPage::~AP_StatusPage() {
  DeInit();
}

bool AP_StatusPage::OnInitDialog() {
  const plat::HWND page = GetHwnd();
  m_events.Attach(plat::GetDlgItem(page, AP_IDC_STATUS_EVENTS));
  m_action.Attach(plat::GetDlgItem(page, AP_IDC_STATUS_ACTION));
  m_close.Attach(plat::GetDlgItem(page, AP_IDC_STATUS_CLOSE));
  m_bar.Attach(plat::GetDlgItem(page, AP_IDC_STATUS_BAR));
  m_events.SetColumn(0, "Time", 150, plat::LVCFMT_LEFT);
  m_events.InsertColumn("Event", 1, 397, plat::LVCFMT_LEFT);
  // The first value is the mask and the second the styles, so only the full-row selection bit is
  // changed.
  plat::SendMessage(m_events.GetHwnd(), plat::LVM_SETEXTENDEDLISTVIEWSTYLE,
                    plat::LVS_EX_FULLROWSELECT, plat::LVS_EX_FULLROWSELECT);
  for (int32_t id : {AP_IDC_STATUS_ACTION, AP_IDC_STATUS_BAR, AP_IDC_STATUS_STOP}) {
    plat::ShowWindow(plat::GetDlgItem(page, id), plat::SW_HIDE);
  }
  // The remembered values describe the controls of an earlier window. A count of -1 matches no
  // schedule, so even an empty one is taken as new.
  m_shownText.Empty();
  m_lastPosition = -1;
  m_lastTotal = -1;
  m_lastCount = -1;
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_StatusPage::Refresh() {
  // A refresh can be asked for while another tab is selected, when this page has no window.
  if (!GetHwnd()) return;
  RefreshEvents();
  RefreshProgress();
}

void AP_StatusPage::DeInit() {
  m_events.Detach();
  m_action.Detach();
  m_close.Detach();
  m_bar.Detach();
}

bool AP_StatusPage::OnCommand(plat::WPARAM id) {
  if (plat::LOWORD(id) == AP_IDC_STATUS_CLOSE) {
    if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) main->Close(0);
  }
  return NX_TabCtrlPage::OnCommand(id);
}

void AP_StatusPage::RefreshEvents() {
  AP_AdminApp* app = AP_AdminApp::Instance();
  const AP_ScheduleList& schedule = app->Schedule();
  if (schedule.Count() == m_lastCount) return;
  m_events.DeleteAllItems();
  NX_Status status;
  NX_Ptr<NX_Recordset> companies = app->QBCompanyRs(status);
  if (!companies) return;  // the count is not remembered: the next refresh tries again
  for (int32_t i = 0; i < schedule.Count(); ++i) {
    const AP_ScheduleEvent& event = *schedule.At(i);
    const int32_t row = m_events.InsertItem(event.due.Format(kTimeFormat).c_str(), nullptr, 0);
    m_events.SetItemText(row, EventText(*companies, event).c_str(), 1);
  }
  m_lastCount = schedule.Count();
}

void AP_StatusPage::RefreshProgress() {
  AP_AdminApp* app = AP_AdminApp::Instance();
  if (app->ProcessType() == 0) return;
  const plat::HWND page = GetHwnd();
  plat::ShowWindow(plat::GetDlgItem(page, AP_IDC_STATUS_ACTION), plat::SW_SHOW);
  plat::ShowWindow(plat::GetDlgItem(page, AP_IDC_STATUS_BAR), plat::SW_SHOW);
  // One copy keeps the text, step, total and times of the same report together, while a step
  // thread may already be storing the next.
  const AP_StatusSink::ProgressState progress = app->StatusSink().Snapshot();
  int32_t position = progress.step;
  // Equal start and end times are left out, since their difference is the divisor below.
  if (progress.startTime != 0 && progress.endTime != progress.startTime) {
    // The time elapsed in the phase, up to its end.
    const int32_t now = std::min(NX_Date::NowSeconds(), std::max(progress.endTime, progress.startTime));
    const int64_t elapsed = static_cast<int64_t>(now - progress.startTime) * 100 /
                            (progress.endTime - progress.startTime);
    position = std::max<int64_t>(position, elapsed);
  }
  // An empty text leaves the last caption standing.
  if (progress.text != m_shownText && !progress.text.IsEmpty()) {
    m_action.SetText(progress.text.c_str());
    m_shownText = progress.text;
  }
  // The range comes before the position it holds: a phase that starts past 0 on a new total
  // would otherwise set a position outside the bar's range.
  if (position == 0 || progress.total != m_lastTotal) {
    m_bar.SetRange(0, progress.total);
    m_lastTotal = progress.total;
    m_lastPosition = -1;  // the new range moved the bar's position: it is set again below
  }
  // The position is held within the range: step 12 of 10 shows as 10, and a negative total counts
  // as 0.
  position = std::min(position, std::max(progress.total, 0));
  if (position != m_lastPosition) {
    m_bar.SetProgress(position);
    m_lastPosition = position;
  }
}
