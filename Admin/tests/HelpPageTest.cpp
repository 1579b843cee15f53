// The Help page with the recording launcher: the guides and the release notes opened from the
// program folder, the boxes of the launcher's failures and of a missing file (which the launcher
// never gets), the vendor address as stored (trimmed, the default for blanks or anything but a
// web address), and the tool buttons that a Ctrl click on the icon enables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Admin/AP_HelpPage.h"
#include "Admin/tests/BatchTesting.h"
#include "datamodel/AP_RegistrySettings.h"
#include "platform/os/plat_launcher.h"
#include "platform/win/plat_win_messages.h"

namespace {

using admin_testing::BatchTest;
using admin_testing::LogCapture;
using admin_testing::Seen;
using LaunchCalls = std::vector<std::vector<std::string>>;

// Each test starts the program through Run, and the steps given to it drive the Help page by
// control id while the program is up. The launcher records what would have been started and
// answers with a result the test chooses, so no viewer or browser opens.
class HelpPageTest : public BatchTest {
 protected:
  // The main window exists only while Run is at work, so this belongs inside its steps. Pumping
  // until idle lets the page finish its setup before a test reads its controls.
  void ShowHelpPage() {
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kHelpPageIndex);
    m_driver.PumpUntilIdle();
  }
  std::string Text(int32_t id) { return plat::GetWindowTextString(m_driver.Control(id)); }
  bool Enabled(int32_t id) { return plat::IsWindowEnabled(m_driver.Control(id)); }
  // The launched path and the box texts are compared as whole strings, so the separator must be
  // the forward slash the page itself uses.
  std::string InFolder(const char* file) const { return m_work.Path() + "/" + file; }
  // The guides and the notes installed beside the program.
  void InstallDocuments() {
    // Any content will do: the page only asks whether the file is there, and the recording
    // launcher does not read it.
    for (const char* file : {AP_kPalmGuide, AP_kPpcGuide, AP_kPrintGuide, AP_kReleaseNotes}) {
      std::ofstream(InFolder(file)) << "document";
    }
  }

  // Nothing hands this launcher to the program: its construction is enough to catch the starts. As
  // a member it lives for the whole test and gathers the calls of several runs.
  plat::RecordingLauncher m_launcher;
};

TEST_F(HelpPageTest, TheGuidesAndTheNotesAreOpenedFromTheProgramFolder) {
  InstallDocuments();
  Seen seen;
  Run(&seen, [&] {
    ShowHelpPage();
    EXPECT_EQ(Text(AP_IDC_HELP_VERSION), std::string("Version ") + AP_AdminApp::VersionText().c_str());
    EXPECT_EQ(Text(AP_IDC_HELP_DATE), AP_AdminApp::BuildDateText().c_str());
    // Counted before the taps, so that a box from the program's start does not count against them.
    const size_t boxes = m_driver.Boxes().size();
    for (int32_t id : {AP_IDC_HELP_PALM_GUIDE, AP_IDC_HELP_PPC_GUIDE, AP_IDC_HELP_PRINT_GUIDE,
                       AP_IDC_HELP_RELEASE_NOTES}) {
      m_driver.Tap(id);
    }
    // The whole list is compared, so a second start, a missing one or another order fails as well.
    // A tap gives one call: the opener, then the full path as its single argument.
    EXPECT_EQ(m_launcher.Calls(), (LaunchCalls{{"xdg-open", InFolder(AP_kPalmGuide)},
                                         {"xdg-open", InFolder(AP_kPpcGuide)},
                                         {"xdg-open", InFolder(AP_kPrintGuide)},
                                         {"xdg-open", InFolder(AP_kReleaseNotes)}}));
    EXPECT_EQ(m_driver.Boxes().size(), boxes) << "a start shows nothing";
  });
}

TEST_F(HelpPageTest, AFailedOpenShowsItsBox) {
  // The documents must be there: for a missing one the page shows its box without asking the
  // launcher, and the results set below would go unused.
  InstallDocuments();
  const std::string reader =
      std::string("AcrobatReader is required to open the help file.\n\nAcrobatReader is "
                  "available free from:\n") + AP_Settings::kReaderMakerUrl;
  const std::string notes =
      "A text file viewer (say Notepad) is required to\nopen the Readme.txt file.";
  // The result picks the box. Without a usable association a guide asks for the reader and the
  // notes ask for a text viewer; file-not-found gives the same box for both, with the full path in
  // it.
  const struct {
    int32_t button;
    int result;
    std::string caption;
    std::string text;
  } cases[] = {
      {AP_IDC_HELP_PALM_GUIDE, plat::kLaunchNoAssociation, "Unable to open help file", reader},
      {AP_IDC_HELP_PPC_GUIDE, plat::kLaunchAssociationIncomplete, "Unable to open help file",
       reader},
      {AP_IDC_HELP_PRINT_GUIDE, plat::kLaunchFileNotFound, "ShellExecute() Error",
       "Unable to open help file \"" + InFolder(AP_kPrintGuide) + "\"."},
      {AP_IDC_HELP_RELEASE_NOTES, plat::kLaunchNoAssociation, "Unable to open Readme.txt file",
       notes},
      {AP_IDC_HELP_RELEASE_NOTES, plat::kLaunchFileNotFound, "ShellExecute() Error",
       "Unable to open help file \"" + InFolder(AP_kReleaseNotes) + "\"."},
  };
  Seen seen;
  Run(&seen, [&] {
    ShowHelpPage();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.caption + " " + std::to_string(c.result));
      m_launcher.SetResults({c.result});
      // The answer is queued before the tap because the box comes up during it. No pending step
      // afterwards proves that the box appeared.
      m_driver.AnswerBox(c.caption, plat::IDOK, c.text);
      m_driver.Tap(c.button);
      EXPECT_EQ(m_driver.PendingSteps(), 0u);
    }
  });
}

// A guide or the notes missing from the program folder are never handed to the opener (which
// would say so only on its own output): the box names the file.
TEST_F(HelpPageTest, AMissingDocumentShowsItsBoxWithoutTheOpener) {
  Seen seen;
  Run(&seen, [&] {
    ShowHelpPage();
    const struct {
      int32_t button;
      const char* file;
    } cases[] = {{AP_IDC_HELP_PALM_GUIDE, AP_kPalmGuide},
                 {AP_IDC_HELP_PPC_GUIDE, AP_kPpcGuide},
                 {AP_IDC_HELP_PRINT_GUIDE, AP_kPrintGuide},
                 {AP_IDC_HELP_RELEASE_NOTES, AP_kReleaseNotes}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.file);
      m_driver.AnswerBox("ShellExecute() Error", plat::IDOK,
                         "Unable to open help file \"" + InFolder(c.file) + "\".");
      m_driver.Tap(c.button);
      EXPECT_EQ(m_driver.PendingSteps(), 0u);
    }
    // A folder of the guide's name is no guide either.
    std::filesystem::create_directory(InFolder(AP_kPalmGuide));
    // The path now exists, so a plain test for existence would let the folder through to the
    // opener. The caption is enough here, as the text was checked above.
    m_driver.AnswerBox("ShellExecute() Error", plat::IDOK);
    m_driver.Tap(AP_IDC_HELP_PALM_GUIDE);
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
  });
  // Looked at after the run, so it covers all five taps.
  EXPECT_TRUE(m_launcher.Calls().empty());
}

TEST_F(HelpPageTest, TheVendorAddressIsTrimmedAndOnlyAWebAddressIsOpened) {
  const std::string fallback = AP_Settings::kVendorUrl.defaultText;
  const struct {
    const char* stored;
    std::string shown;
    bool refused;
  } cases[] = {
      {"   ", fallback, false},
      {" http://x ", "http://x", false},
      {"HTTPS://vendor.example/tovalo", "HTTPS://vendor.example/tovalo", false},
      {"ftp://host/x", fallback, true},
      {"file:readme", fallback, true},
      {"calc.exe", fallback, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Stored before Run, so the program finds the value when it starts.
    Set({{"VendorUrl", c.stored}});
    LogCapture log;
    LaunchCalls calls;
    Seen seen;
    Run(&seen, [&] {
      ShowHelpPage();
      EXPECT_EQ(Text(AP_IDC_HELP_LINK), c.shown);
      m_driver.Tap(AP_IDC_HELP_LINK);
      calls = m_launcher.Calls();
    });
    // Taking back() of an empty list would be undefined, so the test stops here instead. The
    // launcher keeps the calls of earlier cases, which is why only the last one is compared.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (std::vector<std::string>{"xdg-open", c.shown}));
    EXPECT_EQ(admin_testing::Logged(log, "is not a web address"), c.refused);
  }
  // An address that is not a web address is never handed to the opener.
  const size_t before = m_launcher.Calls().size();
  // Called directly, past the page and its fallback: the function itself refuses, returning 0 and
  // adding no call.
  EXPECT_EQ(OpenUrl("calc.exe"), 0);
  EXPECT_EQ(m_launcher.Calls().size(), before);
}

TEST_F(HelpPageTest, OnlyACtrlClickOnTheIconEnablesTheToolsUntilThePageIsMadeAgain) {
  Seen seen;
  Run(&seen, [&] {
    ShowHelpPage();
    EXPECT_FALSE(Enabled(AP_IDC_HELP_DB_VIEWER));
    EXPECT_FALSE(Enabled(AP_IDC_HELP_PING));
    m_driver.Tap(AP_IDC_HELP_ICON);
    EXPECT_FALSE(Enabled(AP_IDC_HELP_DB_VIEWER)) << "no Ctrl, nothing enabled";
    EXPECT_FALSE(Enabled(AP_IDC_HELP_PING));
    // The key is held only around this one tap and let go before the checks, so the buttons must
    // stay enabled without it.
    m_driver.Hold(plat::VK_CONTROL, true);
    m_driver.Tap(AP_IDC_HELP_ICON);
    m_driver.Hold(plat::VK_CONTROL, false);
    EXPECT_TRUE(Enabled(AP_IDC_HELP_DB_VIEWER));
    EXPECT_TRUE(Enabled(AP_IDC_HELP_PING));

    // Leaving for another page and coming back makes the Help page anew, and with it the buttons
    // return to disabled.
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kStatusPageIndex);
    ShowHelpPage();
    EXPECT_FALSE(Enabled(AP_IDC_HELP_DB_VIEWER));
    EXPECT_FALSE(Enabled(AP_IDC_HELP_PING));
  });
}

}  // namespace
