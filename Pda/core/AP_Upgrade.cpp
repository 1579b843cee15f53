/*
 * Decides at start-up whether this process is the restarted application, an application with an
 * upgrade waiting, or the upgrader, and does the file work of that role. AP_HandleUpgrade checks
 * the restart token first, then the module's name, and its answer tells the caller whether to go
 * on running. The roles run in separate processes that share no memory: they pass control on
 * through the files in the program folder and the token on the command line. Message boxes hold
 * the work up until the user answers.
 */
#include "Pda/core/AP_Upgrade.h"

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_StringArray.h"
#include "NX_Common_V1/NX_Version.h"
#include "Pda/core/AP_DevicePaths.h"
#include "platform/ce/plat_device_process.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/os/plat_path.h"

namespace {

// Tries per round, for both removals. The pause below belongs to the upgrader file's removal
// alone, where a full round waits about 10 x 20 = 200 ms before the user is asked.
constexpr int32_t kRemoveTries = 10;
constexpr int64_t kRemovePauseMillis = 20;

struct ProgramFiles {
  NX_Path program;   // program folder + "Tovalo.exe"
  NX_Path upgrader;  // program folder + "TovaloUpgrade.exe"
  // Lies in the program's own folder, so putting it in place is a rename and not a second copy of
  // the data.
  NX_Path copy;      // where the upgrader puts its copy before the old program goes
  NX_String module;  // the running module's name, without folder and extension
};

ProgramFiles Files() {
  ProgramFiles files;
  files.program = PTH_ProgramFolder().JoinChars("Tovalo.exe");
  files.upgrader = PTH_TovaloUpgradePath();
  files.copy = PTH_ProgramFolder().JoinChars("TovaloUpgrade.new");
  files.module = NX_VersionInfo().FileName();
  return files;
}

bool Exists(const NX_Path& path) {
  return NX_File(path, "rb").Exists();
}

// The removal loops ignore this answer and ask Exists instead: what counts is that the file is
// gone, whoever removed it.
bool Delete(const NX_Path& path) {
  return NX_File(path, "rb").Delete();
}

// Compares the whole name without regard to case, as Windows treats file names, so "TOVALO"
// matches "Tovalo" but "TovaloUpgrade" does not.
bool IsNamed(const NX_String& module, const char* name) {
  return plat::EqualsNoCase(module.c_str(), name);
}

void ShowOk(const char* caption, const char* text) {
  MsgBoxNoOwner(text, caption, NX_MB_OK);
}

// The restarted application: the upgrader file goes, in rounds of ten tries 20 ms apart, with
// the user asked after each round whether to try again.
bool RemoveUpgraderAfterRestart(const ProgramFiles& files) {
  LogPrintf("Tovalo.exe restarted from TovaloUpgrade.exe.");
  if (!Exists(files.upgrader)) return true;
  int32_t tries = 0;
  for (;;) {
    LogPrintf("Attempting to remove TovaloUpgrade.exe.");
    Delete(files.upgrader);
    if (!Exists(files.upgrader)) {
      LogPrintf("Remove of TovaloUpgrade.exe successful.");
      return true;
    }
    // The upgrader that started this process may still be ending, and Windows does not delete the
    // file of a running program; the pause gives it time.
    plat::SleepMillis(kRemovePauseMillis);
    if (++tries == kRemoveTries) {
      LogPrintf("Unable to remove '%s' - MsgBox presented.", files.upgrader.CStr());
      const NX_String text = FormatString(
          "Application upgrade is unable to remove the source TovaloUpgrade.exe at:\n  %s\n\n"
          "You may need to use FileExplorer from\nStart > Programs > FileExplorer\nto delete "
          "the program.\n\nClick Yes to retry delete.\nClick No to cancel attempt.",
          files.upgrader.CStr());
      // Any answer but Yes gives up, and the false ends the application through AP_HandleUpgrade.
      if (MsgBoxNoOwner(text.c_str(), "Delete of file failed", NX_MB_YESNO) != NX_IDYES) {
        LogPrintf("User decides to exit application.");
        return false;
      }
      LogPrintf("User decides to retry delete.");
      // A new round gets its full ten tries before the user is asked again.
      tries = 0;
    }
    // The file may have gone during the pause, or the user may have deleted it by hand while the
    // box was open.
    if (!Exists(files.upgrader)) return true;
  }
}

// The application with an upgrader file waiting: announces it and starts it.
void HandOffToUpgrader(const ProgramFiles& files) {
  ShowOk("Tovalo Upgrade Msg",
         "A TovaloUpgrade is available and is ready to install to this device.\n\nYou will "
         "need to re-sync to Server after the upgrade completes to get latest data.");
  LogPrintf("Presence of TovaloUpgrade.exe detected.");
  LogPrintf("Will handoff to (start) TovaloUpgrade.exe for application upgrade.");
  if (!plat::CreateDeviceProcess(files.upgrader.CStr(), "")) {
    const NX_String text = FormatString("CreateProcess(%s) failed with GetLastError() = %d",
                                        files.upgrader.CStr(), plat::GetLastError());
    // The finished text goes to LogText because LogPrintf would read a percent sign in the path as
    // a format.
    LogText(text.c_str());
    ShowOk("Failed to launch app", text.c_str());
    return;
  }
  LogPrintf("TovaloUpgrade.exe launched ok.");
}

// Removes the old program while it is there: ten quick tries, then the user is asked, first to
// let the device settle, later whether to go on. False when the user gives up.
bool RemoveOldProgram(const ProgramFiles& files) {
  bool firstPass = true;
  // With no old program in the folder the loop is skipped and the answer is true.
  while (Exists(files.program)) {
    LogPrintf("Presence of existing Tovalo.exe detected - will attempt to remove.");
    for (int32_t i = 0; i < kRemoveTries; ++i) {
      Delete(files.program);
      if (!Exists(files.program)) {
        LogPrintf("Tovalo.exe removed successfully.");
        // Leaves just the inner loop; the test after it ends the outer one.
        break;
      }
    }
    if (!Exists(files.program)) break;
    LogPrintf("Unable to remove '%s' - MsgBox presented.", files.program.CStr());
    // The first failed round brings a plain OK box, and the wait for the click gives the old
    // program time to end. Another ten tries follow, so the user gets the Yes/No question after 20
    // failed tries at the earliest.
    if (firstPass) {
      LogPrintf("Presented the 'system just needed a moment to think' MsgBox.");
      LogPrintf(
          "Somehow we need this UI element to get the job done... after close of MsgBox "
          "we are usually successful.");
      ShowOk("TovaloUpgrade Msg",
             "TovaloUpgrade has paused for a moment to allow other processes time to "
             "finish.\n\nPlease click ok to proceed.");
      firstPass = false;
      continue;
    }
    const NX_String text = FormatString(
        "Application upgrade is unable to remove the old Tovalo.exe at:\n  %s\n\nYou may need "
        "to use File->Exit from Tovalo MainMenu to close the application... then click "
        "retry.\n\nClick Yes to retry.\nClick No to cancel.",
        files.program.CStr());
    // Here only No gives up; any other answer starts another round.
    if (MsgBoxNoOwner(text.c_str(), "Need to close old Tovalo app", NX_MB_YESNO) == NX_IDNO) {
      LogPrintf("User decides to exit application.");
      return false;
    }
    LogPrintf("User decides to retry to remove application.");
  }
  return true;
}

void InitFailed(const NX_Status& status) {
  LogText(status.Description().c_str());
  ShowOk("Init new application failed", status.Description().c_str());
}

// The upgrader: copies itself beside the program, replaces the old program with the copy and
// restarts it.
void Upgrade(const ProgramFiles& files) {
  NX_Status status;
  NX_File self(files.upgrader, "rb");
  if (!self.Open(status)) {
    ShowOk("Init new application failed", status.Description().c_str());
    return;
  }
  LogPrintf("Creating new file '%s'", files.program.CStr());
  // Done while the old program still exists, so a full disk or a read error at this point costs
  // nothing but the upgrade.
  if (!self.CopyTo(status, files.copy)) {
    InitFailed(status);
    return;
  }
  self.Close();
  // The old file has to be gone before the move, since the copy takes over its exact name.
  if (!RemoveOldProgram(files)) {
    Delete(files.copy);
    return;
  }
  int32_t error = plat::MoveFile(files.copy.CStr(), files.program.CStr(), plat::PathSpace::kDevice);
  // The second step runs only after a successful move, and error keeps the code of whichever step
  // failed, so one check below covers both.
  if (error == plat::kErrorSuccess) {
    error = plat::MakeOwnerProgram(files.program.CStr(), plat::PathSpace::kDevice);
  }
  if (error != plat::kErrorSuccess) {
    status.SetDescriptionF("Unable to create '%s' (error %d)", files.program.CStr(), error);
    InitFailed(status);
    return;
  }
  LogPrintf("Copy successful... (re)starting Tovalo.exe");
  ShowOk("Tovalo Upgrade Msg",
         "Upgrade was successful.\n\nTovaloUpgrade will now attempt to restart Tovalo.\n\nYou "
         "will need to sync to ensure you get the latest data from Server.");
  // The token is what stops a loop: the upgrader file is still in the folder, and a Tovalo started
  // without the token would find it and hand off again.
  if (plat::CreateDeviceProcess(files.program.CStr(), AP_RESTART_TOKEN)) {
    LogPrintf("Tovalo.exe (re)launched ok.");
    return;
  }
  // Read at once, before the logging below can overwrite the thread's last error.
  const int32_t launchError = plat::GetLastError();
  LogPrintf("Failed to (re)launch Tovalo.exe");
  const NX_String text = FormatString("CreateProcess(%s) failed with GetLastError() = %d",
                                      files.program.CStr(), launchError);
  ShowOk("Failed to (re)launch Tovalo", text.c_str());
}

}  // namespace

bool AP_HandleUpgrade(NX_App*, NX_Status& status, const char* commandLine, bool show) {
  NX_StringArray words;
  // A null or empty command line leaves the word list empty, which the lambda below turns into
  // empty words.
  if (commandLine && *commandLine) {
    LogPrintf("Commandline = '%s'", commandLine);
    CsvSplit(status, commandLine, -1, ' ', words);
    if (status.Failed()) {
      ShowOk("Parse of command line failed", status.Description().c_str());
      return false;
    }
  }
  const auto word = [&words](int32_t index) {
    return index < words.GetCount() ? words.GetAt(index) : NX_String();
  };

  const ProgramFiles files = Files();
  // The token may come second because some command lines start with the program's name:
  // "Tovalo.exe RestartFromTovaloUpgrade" has it at index 1. This test must stay ahead of the next
  // one, which would otherwise see the leftover upgrader file and start it again.
  if (word(0) == AP_RESTART_TOKEN || (words.GetCount() >= 2 && word(1) == AP_RESTART_TOKEN)) {
    return RemoveUpgraderAfterRestart(files);
  }
  if (IsNamed(files.module, "Tovalo") && Exists(files.upgrader)) {
    if (show) HandOffToUpgrader(files);
    // The same answer whether the launch worked or failed, so the application ends in both cases.
    return false;
  }
  if (!IsNamed(files.module, "TovaloUpgrade")) return true;
  Upgrade(files);
  // The upgrader never goes on as the application, whatever became of the upgrade.
  return false;
}
