// The hand-off between the program and its upgrader, through the recording process starter:
// which role each name and command line takes, what is started, shown and logged, and what
// the program folder holds afterwards, also when removals and the copy fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Status.h"
#include "Pda/core/AP_Upgrade.h"
#include "platform/ce/plat_device_process.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_module.h"
#include "platform/win/plat_msgbox.h"
#include "testing/FaultyFiles.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"
#include "testing/SystemFolder.h"

namespace {

using tovalo::testing::FaultyFiles;
using tovalo::testing::LogCapture;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::SystemFolder;
using Lines = std::vector<std::string>;

// The log's lines without those of the message boxes (the boxes are checked on their own).
Lines LogLines(const LogCapture& log) {
  Lines lines;
  for (const std::string& line : log.Lines()) {
    // With position 0, rfind is a prefix test: a line that quotes these words further on is kept.
    if (line.rfind("Message box '", 0) != 0) lines.push_back(line);
  }
  return lines;
}

constexpr char kFolder[] = "\\Program Files\\Tovalo\\";
constexpr char kProgram[] = "\\Program Files\\Tovalo\\Tovalo.exe";
constexpr char kUpgrader[] = "\\Program Files\\Tovalo\\TovaloUpgrade.exe";
// The role table expects this text in full, so a changed word or line break in the program's
// message fails there; the other tests check only the caption of that box.
constexpr char kHandOffText[] =
    "A TovaloUpgrade is available and is ready to install to this device.\n\nYou will need to "
    "re-sync to Server after the upgrade completes to get latest data.";

// AP_HandleUpgrade is handed no folder or file name. It goes by the module path, the emulated
// device folder and the process starter, so these must be in place before Handle is called.
class UpgradeTest : public ::testing::Test {
 protected:
  UpgradeTest() : m_clockScope(m_clock) {
    std::filesystem::create_directories(m_device.Native("Program Files/Tovalo"));
  }
  // The module path is process-wide and would otherwise carry the last role into the next test.
  ~UpgradeTest() override { plat::SetModulePath(""); }

  void RunAs(const std::string& module) { plat::SetModulePath(kFolder + module + ".exe"); }
  std::string Native(const std::string& name) const {
    return m_device.Native("Program Files/Tovalo/" + name);
  }
  // The stream is a temporary, so the file is written and closed at the end of the statement,
  // before Handle can look at it.
  void Put(const std::string& name, const std::string& content) {
    std::ofstream(Native(name), std::ios::binary) << content;
  }
  // The files of the program folder with their content ("name=content"), in name order.
  Lines Folder() const {
    Lines files;
    for (const auto& entry : std::filesystem::directory_iterator(Native(""))) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      files.push_back(entry.path().filename().string() + "=" + content.str());
    }
    // directory_iterator promises no order; once sorted, the list can be compared with a fixed
    // one.
    std::sort(files.begin(), files.end());
    return files;
  }
  // The arguments go in brackets so that an empty command line shows too, as "[]" after the path.
  Lines Started() const {
    Lines started;
    for (const plat::DeviceProcessCall& call : m_starter.Calls()) {
      started.push_back(call.path + " [" + call.commandLine + "]");
    }
    return started;
  }
  Lines Captions() const {
    Lines captions;
    for (const plat::MessageBoxCall& call : m_boxes.Calls()) captions.push_back(call.caption);
    return captions;
  }
  // False means the process is to end, be it after a hand-off, a copy or an error; true means the
  // program goes on. The status is dropped, so the tests judge by the result, the boxes, the log
  // and the files.
  bool Handle(const char* commandLine, bool show) {
    NX_Status status;
    return AP_HandleUpgrade(nullptr, status, commandLine, show);
  }

  SystemFolder m_device;
  // Must stay declared before m_clockScope, which is built from it: members are destroyed in
  // reverse order, so the scope ends while its clock still exists.
  plat::VirtualClock m_clock;
  plat::ScopedClock m_clockScope;
  plat::DeviceProcessRecorder m_starter;
  LogCapture m_log;
  MessageBoxScript m_boxes;
};

TEST_F(UpgradeTest, EachNameAndCommandLineTakesItsRole) {
  const Lines restarted = {"Tovalo.exe restarted from TovaloUpgrade.exe.",
                           "Attempting to remove TovaloUpgrade.exe.",
                           "Remove of TovaloUpgrade.exe successful."};
  const Lines handedOff = {"Presence of TovaloUpgrade.exe detected.",
                           "Will handoff to (start) TovaloUpgrade.exe for application upgrade.",
                           "TovaloUpgrade.exe launched ok."};
  const std::string upgrader = std::string(kUpgrader) + " []";
  // The role depends on the module name in either case, the restart word as first or second word,
  // and whether the upgrader is there. With show off, a waiting upgrader still gives false, yet
  // nothing is started or shown. A module of another name leaves the upgrader alone unless it gets
  // the restart word.
  struct Case {
    std::string module;
    std::string commandLine;
    bool upgraderPresent;
    bool show;
    bool result;
    bool upgraderAfter;
    Lines started;
    Lines boxes;
    Lines log;  // after the "Commandline = " line when there is a command line
  } cases[] = {
      {"Tovalo", "", true, true, false, true, {upgrader}, {"Tovalo Upgrade Msg"}, handedOff},
      {"tovalo", "", true, true, false, true, {upgrader}, {"Tovalo Upgrade Msg"}, handedOff},
      {"Tovalo", "", true, false, false, true, {}, {}, {}},
      {"Tovalo", "", false, true, true, false, {}, {}, {}},
      {"Other", "", true, true, true, true, {}, {}, {}},
      {"Other", "", true, false, true, true, {}, {}, {}},
      {"Tovalo", "RestartFromTovaloUpgrade", true, true, true, false, {}, {}, restarted},
      {"Other", "RestartFromTovaloUpgrade", true, true, true, false, {}, {}, restarted},
      {"Tovalo", "first RestartFromTovaloUpgrade", true, true, true, false, {}, {}, restarted},
      {"Tovalo",
       "RestartFromTovaloUpgrade",
       false,
       true,
       true,
       false,
       {},
       {},
       {"Tovalo.exe restarted from TovaloUpgrade.exe."}},
      // The token as the third word, or in another case, is no restart.
      {"Tovalo",
       "a b RestartFromTovaloUpgrade",
       true,
       true,
       false,
       true,
       {upgrader},
       {"Tovalo Upgrade Msg"},
       handedOff},
      {"Tovalo", "restartfromtovaloupgrade", true, false, false, true, {}, {}, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.module + " '" + test.commandLine + "'");
    // Made anew for each case and used in place of the fixture's, so that files, calls and log
    // lines of one case cannot count in the next.
    SystemFolder device;
    std::filesystem::create_directories(device.Native("Program Files/Tovalo"));
    plat::DeviceProcessRecorder starter;
    LogCapture log;
    MessageBoxScript boxes;
    for (const std::string& caption : test.boxes) boxes.Expect(caption, kHandOffText, plat::IDOK);
    RunAs(test.module);
    if (test.upgraderPresent) {
      std::ofstream(device.Native("Program Files/Tovalo/TovaloUpgrade.exe")) << "new";
    }

    EXPECT_EQ(Handle(test.commandLine.c_str(), test.show), test.result);

    EXPECT_EQ(std::filesystem::exists(device.Native("Program Files/Tovalo/TovaloUpgrade.exe")),
              test.upgraderAfter);
    Lines started;
    for (const plat::DeviceProcessCall& call : starter.Calls()) {
      started.push_back(call.path + " [" + call.commandLine + "]");
    }
    EXPECT_EQ(started, test.started);
    Lines expectedLog = test.log;
    // A command line is logged first whatever the role: for "restartfromtovaloupgrade" with show
    // off it is the one line expected.
    if (!test.commandLine.empty()) {
      expectedLog.insert(expectedLog.begin(), "Commandline = '" + test.commandLine + "'");
    }
    EXPECT_EQ(LogLines(log), expectedLog);
  }
}

TEST_F(UpgradeTest, AFailedLaunchIsLoggedAndShownAndTheProcessEndsAllTheSame) {
  RunAs("Tovalo");
  Put("TovaloUpgrade.exe", "new");
  // The starter refuses and reports 193, which must turn up unchanged in the text that is both
  // logged and shown.
  m_starter.SetResult(false, 193);
  const std::string failure =
      std::string("CreateProcess(") + kUpgrader + ") failed with GetLastError() = 193";
  m_boxes.Expect("Tovalo Upgrade Msg", plat::IDOK)
      .Expect("Failed to launch app", failure, plat::IDOK);
  EXPECT_FALSE(Handle("", true));
  EXPECT_EQ(LogLines(m_log).back(), failure);
  EXPECT_EQ(Folder(), (Lines{"TovaloUpgrade.exe=new"}));
}

TEST_F(UpgradeTest, AMalformedCommandLineIsShownAndEndsTheProcess) {
  RunAs("Tovalo");
  m_boxes.Expect("Parse of command line failed", plat::IDOK);
  // The quote after Restart is never closed, so the parse fails. No upgrader is in the folder, a
  // case that otherwise returns true, which ties the false to the parse.
  EXPECT_FALSE(Handle("Restart\"From TovaloUpgrade", true));
  EXPECT_TRUE(m_starter.Calls().empty());
}

TEST_F(UpgradeTest, TheUpgraderReplacesTheProgramAndRestartsIt) {
  RunAs("TovaloUpgrade");
  Put("Tovalo.exe", "old");
  Put("TovaloUpgrade.exe", "new");
  m_boxes.Expect("Tovalo Upgrade Msg", plat::IDOK);

  EXPECT_FALSE(Handle("", true));

  // The upgrader copies itself over the program and stays behind: deleting it is left to the
  // restarted program.
  EXPECT_EQ(Folder(), (Lines{"Tovalo.exe=new", "TovaloUpgrade.exe=new"}));
  struct stat info {};
  ASSERT_EQ(stat(Native("Tovalo.exe").c_str(), &info), 0);
  // A file made by Put has no execute bit, so the copy must get its mode set. Masking with 0777
  // drops the file type bits.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(Started(), (Lines{std::string(kProgram) + " [RestartFromTovaloUpgrade]"}));
  // The new file is begun before the old one is removed, which is how a failing copy can leave the
  // old program whole.
  EXPECT_EQ(LogLines(m_log),
            (Lines{std::string("Creating new file '") + kProgram + "'",
                   "Presence of existing Tovalo.exe detected - will attempt to remove.",
                   "Tovalo.exe removed successfully.", "Copy successful... (re)starting Tovalo.exe",
                   "Tovalo.exe (re)launched ok."}));
}

TEST_F(UpgradeTest, TheUpgraderAsksWhileTheOldProgramCannotBeRemoved) {
  const std::string unable = std::string("Unable to remove '") + kProgram + "' - MsgBox presented.";
  // Tries go in rounds of ten. With 25 refusals the first ten bring the pause box, the next ten
  // the Yes/No box, and after Yes five more fail before the 26th delete works. With 9 the tenth
  // try works and no box comes; with 20, No is answered right after the second round.
  struct Case {
    int failures;   // deletes of the old program refused
    Lines answers;  // "ok", "yes" or "no", one per box after the first ten tries
    bool replaced;
  } cases[] = {
      {9, {}, true},              // gone within the first ten tries
      {10, {"ok"}, true},         // the pause box, then gone
      {25, {"ok", "yes"}, true},  // the pause box, a retry, then gone
      {20, {"ok", "no"}, false},  // the user gives up: the old program stays, the copy goes
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.failures);
    SystemFolder device;
    std::filesystem::create_directories(device.Native("Program Files/Tovalo"));
    std::ofstream(device.Native("Program Files/Tovalo/Tovalo.exe")) << "old";
    std::ofstream(device.Native("Program Files/Tovalo/TovaloUpgrade.exe")) << "new";
    plat::DeviceProcessRecorder starter;
    LogCapture log;
    MessageBoxScript boxes;
    for (const std::string& answer : test.answers) {
      if (answer == "ok") {
        boxes.Expect("TovaloUpgrade Msg", plat::IDOK);
      } else {
        boxes.Expect("Need to close old Tovalo app", answer == "yes" ? plat::IDYES : plat::IDNO);
      }
    }
    // Expected after the boxes about the old program, since this one comes only when that file
    // could be removed; after No it does not appear.
    if (test.replaced) boxes.Expect("Tovalo Upgrade Msg", plat::IDOK);
    FaultyFiles faults("Tovalo.exe");
    faults.FailDeletes(test.failures);
    RunAs("TovaloUpgrade");

    EXPECT_FALSE(Handle("", true));

    Lines files;
    for (const auto& entry :
         std::filesystem::directory_iterator(device.Native("Program Files/Tovalo"))) {
      std::ifstream in(entry.path());
      std::string content;
      in >> content;
      files.push_back(entry.path().filename().string() + "=" + content);
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Lines{test.replaced ? "Tovalo.exe=new" : "Tovalo.exe=old",
                            "TovaloUpgrade.exe=new"}));
    EXPECT_EQ(starter.Calls().size(), test.replaced ? 1u : 0u);
    const Lines lines = LogLines(log);
    // One such line per box: 25 refusals give two, 9 give none.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), unable),
              static_cast<long>(test.answers.size()));
    if (!test.replaced) {
      EXPECT_EQ(lines.back(), "User decides to exit application.");
    }
  }
}

TEST_F(UpgradeTest, AFailingCopyKeepsTheOldProgram) {
  RunAs("TovaloUpgrade");
  Put("Tovalo.exe", "old");
  Put("TovaloUpgrade.exe", "new");
  // The copy is first written under this name, so its first write fails while Tovalo.exe is still
  // untouched.
  FaultyFiles faults("TovaloUpgrade.new");
  faults.FailWrite(1);
  m_boxes.Expect("Init new application failed", plat::IDOK);

  EXPECT_FALSE(Handle("", true));

  // The unfinished TovaloUpgrade.new must be gone as well, or it would be listed here.
  EXPECT_EQ(Folder(), (Lines{"Tovalo.exe=old", "TovaloUpgrade.exe=new"}));
  EXPECT_TRUE(m_starter.Calls().empty());
}

TEST_F(UpgradeTest, TheRestartedProgramAsksWhileTheUpgraderCannotBeRemoved) {
  const std::string question =
      std::string("Application upgrade is unable to remove the source TovaloUpgrade.exe at:\n  ") +
      kUpgrader +
      "\n\nYou may need to use FileExplorer from\nStart > Programs > FileExplorer\nto delete the "
      "program.\n\nClick Yes to retry delete.\nClick No to cancel attempt.";
  // Yes buys another round, in which the upgrader goes; No leaves it in place and ends the
  // process.
  struct Case {
    int32_t answer;
    bool result;
  } cases[] = {{plat::IDYES, true}, {plat::IDNO, false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.answer);
    SystemFolder device;
    std::filesystem::create_directories(device.Native("Program Files/Tovalo"));
    std::ofstream(device.Native("Program Files/Tovalo/TovaloUpgrade.exe")) << "new";
    MessageBoxScript boxes;
    boxes.Expect("Delete of file failed", question, test.answer);
    FaultyFiles faults("TovaloUpgrade.exe");
    // Ten refusals fill the first round; Yes gives ten more tries, the sixth of which works.
    faults.FailDeletes(15);
    RunAs("Tovalo");
    // The clock is the fixture's and runs on through both cases, so only the difference counts: 15
    // refusals make 300 ms with Yes, 10 make 200 ms with No.
    const int64_t before = m_clock.MonotonicMillis();

    EXPECT_EQ(Handle("RestartFromTovaloUpgrade", true), test.result);

    EXPECT_EQ(std::filesystem::exists(device.Native("Program Files/Tovalo/TovaloUpgrade.exe")),
              !test.result);
    // Every refused try waits 20 ms.
    EXPECT_EQ(m_clock.MonotonicMillis() - before, test.result ? 15 * 20 : 10 * 20);
  }
}

}  // namespace
