// TovaloAdmin: the administration program, headless over its work folder (TOVALO_HOME). Usage
// text below (kUsage). The first argument, when given, is its command line (a device user's
// name). Nobody sees its message boxes: each is answered with the choice that changes and
// deletes nothing (the server's stop question: keep running), and the log records it. A driver
// script meant for the program (plat_driver_script.h) plays its user. There is no accounting
// program on Linux: the simulated company answers its requests (qbsim). SIGINT and SIGTERM end
// it like "Quit Tovalo Admin" without its questions.
//
// Exit status: 0 when the program ran (or found itself running on the work folder already, or
// ended at start after its box); 1 when the work folder cannot be written, its window folder
// cannot be used, the stop signals cannot be taken over, or its sync server cannot start at
// start (its port taken, say; while a driver script plays the program it stays up instead, the
// failure in the Server page's history); 2 when the driver script could not be played as
// written, 3 when one of its waits timed out; 4 for an option it does not know (the usage on
// standard error). Each failure with one line on standard error.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Admin/AP_AdminApp.h"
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
constexpr int kUsageError = 4;

constexpr const char* kUsage =
    "usage: TovaloAdmin [USER]\n"
    "\n"
    "The administration program and sync server, run headless: its pages, boxes and dialogs are\n"
    "played by a driver script, or get the answer that changes nothing. It runs until \"Quit\n"
    "Tovalo Admin\", the end of its driver script, or SIGINT or SIGTERM.\n"
    "\n"
    "  USER                   a device user's name (the HotSync Manager's configuration entry\n"
    "                         starts the program with the HotSync user's): the User page shows\n"
    "                         that user first\n"
    "  --help                 this text\n"
    "\n"
    "  TOVALO_HOME            the work folder (default $XDG_DATA_HOME/tovalo,\n"
    "                         ~/.local/share/tovalo): registry, log, databases, layout files\n"
    "  TOVALO_DEVICE_ROOT     the cradled Pocket PC's folder, where its ActiveSync partnership\n"
    "                         and Install find it (default $XDG_DATA_HOME/tovalo-device,\n"
    "                         ~/.local/share/tovalo-device)\n"
    "  TOVALO_PALM_STORE      the Palm devices' stores, where the HotSync users are found\n"
    "                         (default: \"palm\" in the work folder)\n"
    "  TOVALO_DRIVER_SCRIPTS  the driver scripts' folder: the program takes the next\n"
    "                         \"TovaloAdmin.<n>.script\" there and plays it as its user\n"
    "  TOVALO_KILL_AFTER_QB_REQUEST=KIND[:N]   for crash tests: the program kills itself\n"
    "                         (SIGKILL) right after the simulated company has applied its N-th\n"
    "                         (default first) request of that kind\n"
    "\n"
    "Exit status: 0 ran; 1 the work folder cannot be used or the sync server cannot start;\n"
    "2 the driver script could not be played as written; 3 one of its waits timed out;\n"
    "4 an option it does not know.\n";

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
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "TovaloAdmin: unknown option '%s'\n\n%s", argv[i], kUsage);
      return kUsageError;
    }
  }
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
    AP_AdminApp::SetAttended(script != nullptr);
    result = WinMain(instance, 0, argc > 1 ? argv[1] : "", plat::SW_SHOWNORMAL);
    if (script && !script->Finish()) result = ScriptFailed(*script);
  }
  script.reset();
  return result;
}
