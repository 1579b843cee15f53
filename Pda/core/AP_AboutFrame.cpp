/*
 * Shows the program's version, build, company and last sync time, and on request checks the device
 * database into a report file. Init attaches the labels to their controls and then fills them;
 * commands arrive in OnCommand, which closes the screen or starts CheckDatabase. That method makes
 * a new AP_DbCheckReport for each run, and the two share only the status and the error count: the
 * status says whether the check could finish, the count what it found.
 */
#include "Pda/core/AP_AboutFrame.h"

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Version.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/core/AP_Edition.h"
#include "Pda/core/AP_UserConfig.h"

bool AP_DbCheckReport::Run(NX_Status& status) {
  const NX_Path path = PTH_ProgramFolder().JoinChars(AP_DB_CHECK_REPORT_NAME);
  // On failure nothing has been written and the database has not been touched.
  if (!ReportFile().OpenPath(status, path, "w+b")) return false;

  const NX_String heading =
      FormatString("Pda Database Validation - v%s %s", NX_VersionInfo().ProductVersion().c_str(),
                   NX_Date().ToString().c_str());
  Report("%s", heading.c_str());
  // The underline takes its length from the finished heading, so it fits whatever the version and
  // date add: a heading of 50 characters gets 50 equals signs.
  NX_String rule;
  rule.Fill('=', heading.GetLength());
  Report("%s", rule.c_str());

  // The device database, opened or created as every table of the program opens it; named so
  // that the report says which file it checked.
  NX_DbDbTableCreate reference(PTH_PdaDbPath(), true);
  CheckDatabase(status, AP_DefineDeviceSchema(), reference);

  const NX_String finished = NX_Date().ToString();
  Report("  ");
  if (ErrorCount() > 0) {
    Report("Report completed %s.  Error count = %ld.", finished.c_str(),
           static_cast<long>(ErrorCount()));
  } else {
    Report("Report completed %s.  No errors detected.", finished.c_str());
  }
  // Errors found in the data do not make this false; a caller learns of them from ErrorCount().
  return status.IsGood();
}

AP_AboutFrame::AP_AboutFrame()
    : NX_Frame(AP_IDD_ABOUT, true, false),
      m_version(this),
      m_created(this),
      m_lastSync(this),
      m_company(this) {
  SetMenuBarId(AP_IDR_ABOUT_MENUBAR);
  SetTitle("Tovalo");
}

bool AP_AboutFrame::Init() {
  // Attach comes before SetText, since a label has no control to write to until then.
  m_version.Attach(GetControl(AP_IDC_ABOUT_VERSION));
  m_created.Attach(GetControl(AP_IDC_ABOUT_CREATED));
  m_lastSync.Attach(GetControl(AP_IDC_ABOUT_LAST_SYNC));
  m_company.Attach(GetControl(AP_IDC_ABOUT_COMPANY));

  const NX_String version = NX_VersionInfo().ProductVersion() + AP_EDITION_SUFFIX;
  m_version.SetText(version.c_str());
  m_created.SetText(AP_BUILD_TEXT);
  // The screen opens only from the main window, which exists with user settings; a screen
  // opened without them shows empty values.
  NX_String company;
  NX_String lastSync;
  if (const AP_UserConfig* settings = AP_UserConfig::Current()) {
    settings->GetString(UCFG_COMPANY_NAME, company);
    settings->GetString(UCFG_LAST_SYNC_DATE_TIME, lastSync);
  }
  m_company.SetText(company.c_str());
  m_lastSync.SetText(lastSync.c_str());
  return NX_Frame::Init();
}

bool AP_AboutFrame::OnCommand(plat::WPARAM id) {
  // The low 16 bits hold the control or menu id; Windows puts a notification code above them. With
  // code 1, Close arrives as 0x19C9F and still matches 40095 (0x9C9F).
  switch (static_cast<int32_t>(id & 0xFFFF)) {
    case AP_IDC_ABOUT_HEADER:
    case AP_IDC_ABOUT_CLOSE:
      Close(0);
      return true;
    case AP_IDC_ABOUT_CHECK_DB:
      CheckDatabase();
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

void AP_AboutFrame::CheckDatabase() {
  if (MessageBox("Proceed now?", "Database Check", NX_MB_YESNO) != NX_IDYES) return;
  LogPrintf("Starts DbCheck");
  NX_BusyNotice busy;
  busy.Show("Db Check in progress...");
  const NX_Date started;
  AP_DbCheckReport checker;
  NX_Status status;
  checker.Run(status);
  const NX_Date finished;
  // Taken down before any result box opens, on the failure path too.
  busy.Hide();

  // Tested before the count: a check that broke off early may have counted no errors and would
  // otherwise be announced as a clean result.
  if (status.Failed()) {
    LogPrintf("*** DbCheck failed before completion. Status = '%s'", status.Description().c_str());
    MessageBox(status.Description().c_str(), "DbCheck failed", NX_MB_OK);
    return;
  }
  const long errors = static_cast<long>(checker.ErrorCount());
  if (errors > 0) {
    const NX_String text = FormatString(
        "%ld errors were detected.\n\nAfter HotSync see report file\n"
        "'TovaloDbCheck_Pda_User.txt'\nfor a detailed description.\n\nCheck started %s\n"
        "Check finish  %s",
        errors, started.FormatTime().c_str(), finished.FormatTime().c_str());
    LogPrintf("DbCheck completed but %ld errors were detected.", errors);
    MessageBox(text.c_str(), "Database Check Result", NX_MB_OK);
    return;
  }
  const NX_String text = FormatString("No errors detected.\n\nCheck started %s\nCheck finish  %s",
                                      started.FormatTime().c_str(), finished.FormatTime().c_str());
  LogPrintf("DbCheck successful - no errors detected.");
  MessageBox(text.c_str(), "Database Checks Ok", NX_MB_OK);
}
