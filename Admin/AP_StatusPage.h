// AP_StatusPage: the main window's fourth tab. It lists the queued automatic updates of the
// schedule (due time and company) and, once a batch update or round trip has run in this run of
// the program, shows the current action's text in the caption of its group box and its progress
// in a bar. The list is rebuilt when the number of queued events changed since it was last
// listed; during a timed phase the bar advances with the time elapsed.
//
// The page's window exists only while its tab is selected; every creation starts with an empty
// list and the progress controls hidden. Threads: the user-interface thread only (the status
// sink's reports from a step thread arrive as posted refresh requests).
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_TabCtrl.h"

class AP_StatusPage : public NX_TabCtrlPage {
  NX_DECLARE_CLASS(AP_StatusPage, NX_TabCtrlPage)

 public:
  explicit AP_StatusPage(NX_Wnd* parent);
  ~AP_StatusPage() override;

  bool OnInitDialog() override;
  void Refresh() override;
  void DeInit() override;
  // Close asks the main window to close; every command goes on to the base.
  bool OnCommand(plat::WPARAM id) override;

  void RefreshEvents();
  void RefreshProgress();

 private:
  NX_Button m_close;
  NX_ListCtrl m_events;
  NX_Static m_action;
  NX_ProgressCtrl m_bar;
  NX_String m_shownText;
  int32_t m_lastPosition = -1;
  int32_t m_lastTotal = -1;
  int32_t m_lastCount = -1;
};
