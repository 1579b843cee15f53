// TovaloAdmin: the administration program, headless over its work folder (TOVALO_HOME). The
// first argument, when given, is its command line (a device user's name). Nobody sees its
// message boxes: each is answered with the choice that changes and deletes nothing (the
// server's stop question: keep running), and the log records it. A driver script meant for the
// program (plat_driver_script.h) plays its user. There is no accounting program on Linux: the
// simulated company answers its requests (qbsim). SIGINT and SIGTERM end it like "Quit Tovalo
// Admin" without its questions.
//
// Exit status: 0 when the program ran (or found itself running on the work folder already, or
// ended at start after its box), 1 when the work folder cannot be written, its window folder
// cannot be used or the stop signals cannot be taken over, 2 when the driver script could not
// be played as written, 3 when one of its waits timed out; each failure with one line on
// standard error.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminResources.h"
#include "Admin/AP_AdminWinMain.h"
#include "Admin/AP_Unattended.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_stop_signal.h"
#include "platform/pdf/plat_pdf.h"
#include "platform/qb/plat_qb_sim.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_printdlg.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"

namespace {

constexpr int kCannotRun = 1;
constexpr int kScriptFailed = 2;

int CannotRun(const std::string& what, int32_t error) {
  std::fprintf(stderr, "TovaloAdmin: %s: %s\n", what.c_str(),
               plat::SystemErrorText(error).c_str());
  return kCannotRun;
}

// The printers: the PDF printers print into "Printed" in the work folder, and a print dialog
// nothing answers chooses "PDF Letter".
void SetUpPrinters(const std::string& home) {
  const std::string printed = home + "/Printed";
  ::mkdir(printed.c_str(), 0700);  // an existing folder stays as it is
  plat::RegisterPdfPrinters(printed);
  plat::PrintDialogAnswer answer;
  answer.ok = true;
  answer.printer = plat::kPdfLetter;
  plat::SetPrintDialogDefault(answer);
  plat::SetPrintDialogObserver(
      [](const plat::PrintDialogCall&, const plat::PrintDialogAnswer& taken) {
        if (taken.ok) {
          LogPrintf("Print dialog: printer '%s' chosen.", taken.printer.c_str());
        } else {
          LogPrintf("Print dialog: cancelled.");
        }
      });
}

int ScriptFailed(const plat::DriverScript& script) {
  LogPrintf("Driver script failed: %s", script.Failure().c_str());
  std::fprintf(stderr, "TovaloAdmin: %s\n", script.Failure().c_str());
  return kScriptFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread leaves the stop signals to the watcher.
  if (const int32_t error = plat::TakeStopSignals()) {
    return CannotRun("the stop signals cannot be taken over", error);
  }
  const std::string home = plat::WorkFolder();
  if (const int32_t error = plat::CheckWritableFolder(home)) {
    return CannotRun("the work folder " + home + " cannot be written", error);
  }
  if (const int32_t error = plat::UseWorkFolderWindowNamespace()) {
    return CannotRun("the window folder in " + plat::WindowMessagingFolder() + " cannot be used",
                     error);
  }
  AP_AnswerUnattendedBoxes();
  SetUpPrinters(home);
  // The shared message rows fill the table on its first use.
  MessageTextTable();
  plat::qb::SimulatedQuickBooks quickBooks;
  AP_InstallKillHook(quickBooks);
  plat::qb::ScopedProcessorFactory processor(quickBooks);

  const plat::HINSTANCE instance = plat::CreateResourceModule(AP_kAdminAppName);
  AP_AddAdminResources(instance);
  std::unique_ptr<plat::DriverScript> script = plat::DriverScript::FromEnvironment(
      AP_kAdminAppName,
      [](const std::string& report) { LogPrintf("Driver script: %s", report.c_str()); });
  int result = 0;
  if (script && !script->IsValid()) {
    // A script that cannot be played as written plays nothing.
    result = ScriptFailed(*script);
  } else {
    AP_StopWatcher watcher;
    if (!watcher.Start()) return CannotRun("the stop signals cannot be watched", 0);
    result = WinMain(instance, 0, argc > 1 ? argv[1] : "", plat::SW_SHOWNORMAL);
    if (script && !script->Finish()) result = ScriptFailed(*script);
  }
  script.reset();
  return result;
}
