// The About screen and the device database check: the labels, the question before the check,
// the report with and without errors (on a fixed clock), a second run replacing the first, and
// a report that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_AboutFrame.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/AP_WinMain.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_window.h"
#include "testing/LogCapture.h"
#include "testing/MrxReader.h"
#include "testing/TempFolder.h"
#include "testing/TimeZone.h"

namespace {

using tovalo::testing::DeviceScreenTest;
using tovalo::testing::LogCapture;
using tovalo::testing::MrxFile;
using tovalo::testing::MrxPair;
using tovalo::testing::ScopedTimeZone;
using tovalo::testing::TempFolder;
using Lines = std::vector<std::string>;

// The table's record id field is this number plus one, 1901.
constexpr int32_t kCustomerTable = 1900;
constexpr char kReport[] = "Program Files/Tovalo/TovaloDbCheckReport.txt";
// The driver's clock stands at 2004-11-09 11:33:20 UTC.
constexpr char kStarted[] = "Tue 09 11 2004 11:33:20";

// Sets up a device with one user-settings row, the application object and the screen resources.
// Each test then works through the driver's taps and box answers and looks at the report file, the
// boxes or the log.
class AboutScreenTest : public DeviceScreenTest {
 protected:
  // The zone is a member declared ahead of the application, so it is set before AP_StartUp runs.
  // With UTC the local times in the report equal the driver's clock.
  AboutScreenTest() : m_zone("UTC0"), m_app(AP_StartUp()) {
    AP_AddResources(Module());
    std::filesystem::create_directories(m_folder.HostPath("Program Files/Tovalo"));
    // Field 310 holds the company name that the label test expects on the screen.
    Add(UCFG_TABLE, {{UCFG_REC_ID, 1}, {310, std::string("Maple Leaf Supply")}});
    m_settings.Init(PdaSchema);
    AP_UserConfig::SetCurrent(&m_settings);
  }
  ~AboutScreenTest() override {
    // The current settings pointer is withdrawn while m_settings still exists, since the member is
    // destroyed only after this body.
    AP_UserConfig::SetCurrent(nullptr);
    AP_ShutDown();
  }

  // Opens the screen, answers "Proceed now?" and the result box, and closes the screen.
  void RunCheck(int32_t proceed, const std::string& resultCaption = "") {
    auto* about = new AP_AboutFrame;
    ASSERT_TRUE(about->Create(true));
    // The answers are lined up before the tap that brings the boxes up. An empty result caption
    // means that no result box is expected, as after the answer No.
    m_driver.AnswerBox("Database Check", proceed, "Proceed now?");
    if (!resultCaption.empty()) m_driver.AnswerBox(resultCaption, plat::IDOK);
    m_driver.Tap(AP_IDC_ABOUT_CHECK_DB);
    m_driver.Tap(AP_IDC_ABOUT_CLOSE);
  }
  Lines ReportLines() const {
    const std::string report = TempFolder::ReadFile(m_folder.HostPath(kReport));
    Lines lines;
    size_t start = 0;
    // Each pass takes the text up to a CRLF and skips its two characters. For "a\r\nb\r\n" the
    // start moves from 0 to 3 to 6, which is the size. A last piece without CRLF is not returned
    // and fails the check below.
    for (size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(report.substr(start, end - start));
    }
    EXPECT_EQ(start, report.size()) << "the report ends with a whole line";
    return lines;
  }
  // Three customers whose slots are also in the free list: three errors of the checker.
  void DamageThreeCustomers() {
    // Four records are added because one is deleted below to give the file a free list, which
    // leaves three to damage.
    for (int32_t id = 1; id <= 4; ++id) Add(kCustomerTable, {{kCustomerTable + 1, id}});
    {
      // The inner scope destroys the recordset before the database file is read and rewritten
      // behind the library's back.
      NX_Recordset set(new NX_Filter(Table(kCustomerTable), kCustomerTable + 1));
      NX_Status status;
      ASSERT_TRUE(set.OpenDefault(status) && set.FindRecId(status, 4));
      ASSERT_TRUE(set.Delete(status)) << status.Description().c_str();
    }
    MrxFile file;
    std::string error;
    const std::string db = m_folder.HostPath("Tovalo.mrx");
    ASSERT_TRUE(tovalo::testing::ReadMrx(db, file, error)) << error;
    ASSERT_TRUE(file.hasFreelist);
    std::vector<MrxPair> pairs = file.freelist.pairs;
    const auto* customers = file.Table("Customer");
    ASSERT_NE(customers, nullptr);
    ASSERT_GE(customers->records.size(), 3u);
    // The last three records are taken; the size check above keeps this subtraction from wrapping.
    const size_t first = customers->records.size() - 3;
    for (size_t i = first; i < customers->records.size(); ++i) {
      // The slot is listed as free while its customer record still occupies it, and that
      // contradiction is what the checker has to report.
      pairs.push_back({customers->records[i].slot.allocated, customers->records[i].slot.offset});
    }
    tovalo::testing::RewriteMrxList(db, file.freelist, pairs);
  }

  ScopedTimeZone m_zone;
  // Not owned: AP_ShutDown deletes it.
  AP_App* m_app;
  AP_UserConfig m_settings;
};

TEST_F(AboutScreenTest, TheLabelsShowVersionBuildCompanyAndLastSync) {
  auto* about = new AP_AboutFrame;
  ASSERT_TRUE(about->Create(true));
  const auto text = [](int32_t id) {
    // The current frame is looked up at each call, so the lambda serves only while the screen is
    // open.
    return plat::GetWindowTextString(NX_Frame::CurrentFrame()->GetControl(id));
  };
  EXPECT_EQ(text(AP_IDC_ABOUT_VERSION), "5.0.003.0 - Canadian");
  EXPECT_EQ(text(AP_IDC_ABOUT_CREATED), "Feb 04, 2004 @ 14:13");
  EXPECT_EQ(text(AP_IDC_ABOUT_COMPANY), "Maple Leaf Supply");
  // The expected text is read from the same settings field, so the test holds whatever that field
  // contains.
  NX_String lastSync;
  m_settings.GetString(319, lastSync);
  EXPECT_EQ(text(AP_IDC_ABOUT_LAST_SYNC), lastSync.c_str());
  m_driver.MenuCommand(AP_IDC_ABOUT_CLOSE);
  EXPECT_EQ(NX_Frame::CurrentFrame(), nullptr);
}

TEST_F(AboutScreenTest, NoToTheQuestionLeavesTheReportUntouched) {
  // The temporary stream closes at the end of this statement, so the earlier report is on disk
  // before the screen opens.
  std::ofstream(m_folder.HostPath(kReport), std::ios::binary) << "earlier report\r\n";
  RunCheck(plat::IDNO);
  EXPECT_EQ(ReportLines(), Lines{"earlier report"});
}

TEST_F(AboutScreenTest, ACleanDatabaseGivesACleanReport) {
  LogCapture log;
  RunCheck(plat::IDYES, "Database Checks Ok");
  const Lines lines = ReportLines();
  // Guards the indexes below: lines[3] and the last but one line must exist.
  ASSERT_GE(lines.size(), 5u);
  const std::string heading = std::string("Pda Database Validation - v5.0.003.0 ") + kStarted;
  EXPECT_EQ(lines[0], heading);
  // The rule under the heading is exactly as long as the heading, whatever the version and date
  // take.
  EXPECT_EQ(lines[1], std::string(heading.size(), '='));
  EXPECT_EQ(lines[3], "Checking Database File '\\Tovalo.mrx'");
  EXPECT_EQ(lines[lines.size() - 2], "  ");
  EXPECT_EQ(lines.back(), std::string("Report completed ") + kStarted + ".  No errors detected.");
  // The box gives hours and minutes only, and the driver's clock does not move during the check,
  // so start and finish are the same.
  EXPECT_EQ(m_driver.Boxes().back().text,
            "No errors detected.\n\nCheck started 11:33\nCheck finish  11:33");
  const Lines logged = log.Lines();
  EXPECT_EQ(logged.front(), "Starts DbCheck");
  EXPECT_EQ(logged.back(), "DbCheck successful - no errors detected.");
}

TEST_F(AboutScreenTest, ThreeErrorsAreCountedInTheReportAndTheBox) {
  // The damage must be done before the check runs, as RunCheck opens the screen and finishes the
  // whole check.
  DamageThreeCustomers();
  RunCheck(plat::IDYES, "Database Check Result");
  const Lines lines = ReportLines();
  int errors = 0;
  // Searching backwards from position 0 can match only at the start of the line, so each line adds
  // 1 or 0.
  for (const std::string& line : lines) errors += line.rfind("**Error** ", 0) == 0;
  EXPECT_EQ(errors, 3);
  EXPECT_EQ(lines.back(), std::string("Report completed ") + kStarted + ".  Error count = 3.");
  EXPECT_EQ(m_driver.Boxes().back().text,
            "3 errors were detected.\n\nAfter HotSync see report file\n"
            "'TovaloDbCheck_Pda_User.txt'\nfor a detailed description.\n\n"
            "Check started 11:33\nCheck finish  11:33");
}

TEST_F(AboutScreenTest, ASecondRunKeepsOnlyTheSecondReport) {
  RunCheck(plat::IDYES, "Database Checks Ok");
  // 7,200,000 milliseconds take the clock from 11:33:20 to 13:33:20, so the heading shows which
  // run wrote the report.
  m_driver.Advance(2 * 60 * 60 * 1000);  // two hours later
  RunCheck(plat::IDYES, "Database Checks Ok");
  const Lines lines = ReportLines();
  int headings = 0;
  for (const std::string& line : lines) headings += line.rfind("Pda Database Validation", 0) == 0;
  // A second run that appended to the file would give two headings here.
  EXPECT_EQ(headings, 1);
  EXPECT_EQ(lines[0], "Pda Database Validation - v5.0.003.0 Tue 09 11 2004 13:33:20");
}

TEST_F(AboutScreenTest, AReportThatCannotBeWrittenEndsTheCheckBeforeAnyTable) {
  // The report's name is taken by a folder: the report cannot be opened for writing.
  std::filesystem::create_directories(m_folder.HostPath(kReport));
  LogCapture log;
  // The failure has its own box caption, and the last log line must carry the status; only its
  // fixed beginning is compared.
  RunCheck(plat::IDYES, "DbCheck failed");
  EXPECT_EQ(log.Lines().back().rfind("*** DbCheck failed before completion. Status = '", 0), 0u);
}

}  // namespace
