// The status sink's progress reports.
#include "Admin/AP_StatusSink.h"

#include "Admin/AP_AdminEdition.h"
#include "NX_Common_V1/NX_Date.h"
#include "platform/win/plat_queue.h"

// A report is stored whole under the mutex and the refresh is posted after the lock is released;
// the page then fetches a copy through Snapshot, so it cannot mix two reports.
bool AP_StatusSink::Progress(const char* text, int32_t step, int32_t total) {
  bool goOn;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (text) m_progress.text = text;
    m_progress.step = step;
    m_progress.total = total;
    if (step == -1) {
      m_progress.startTime = NX_Date::NowSeconds();
      // With a total of 60 at second 1000 the end is expected at 1060.
      m_progress.endTime = m_progress.startTime + total;
    } else if (step == total) {
      m_progress.endTime = NX_Date::NowSeconds();
    }
    goOn = m_continue;
  }
  if (const plat::HWND window = m_window) plat::PostMessage(window, AP_WM_STATUS_REFRESH, 0, 0);
  return goOn;
}

void AP_StatusSink::Begin() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_continue = true;
  m_progress.startTime = m_progress.endTime = 0;
}

AP_StatusSink::ProgressState AP_StatusSink::Snapshot() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_progress;
}
