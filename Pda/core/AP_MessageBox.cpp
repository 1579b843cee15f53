/*
 * Shows a failed status; the returned bool lets callers stop.
 */
#include "Pda/core/AP_MessageBox.h"

#include "NX_Common_V1/NX_MessageBox.h"

bool AP_ReportStatus(const NX_Status& status) {
  if (status.IsGood()) return true;
  MsgBoxNoCaption(status.Description().c_str(), NX_MB_OK);
  return false;
}
