// The validation report over an installation with known faults, compared with a golden report;
// and the runs that must check nothing or create nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "datamodel/AP_DbValidator.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_module.h"
#include "testing/DbFixture.h"
#include "testing/MrxReader.h"
#include "testing/TempFolder.h"
#include "testing/TimeZone.h"

namespace {

namespace fs = std::filesystem;
using namespace tovalo::testing;

// Stored in the payments and in both copies of the conflict; the report must not show its first
// four digits.
const char* const kCard = "4111 1111 1111 1234";

std::string GoldenPath() {
  return std::string(TOVALO_DATAMODEL_TEST_DATA) + "/DbValidatorReport.golden.txt";
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "aa" with "a" to "aa" gives "aaaa" and ends. The searched text must not be
// empty, since that would match at every position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The report is compared with a stored text, so whatever could change between runs is fixed here:
// the time zone, the clock, the work folder and the module path.
class DbValidatorTest : public ::testing::Test {
 protected:
  // The scoped clock refers to m_clock, so m_clock has to stay declared before it; members are
  // built in that order and destroyed in reverse.
  DbValidatorTest() : m_zone("UTC0"), m_scopedClock(m_clock) {
    BuildSchemas();
    plat::SetWorkFolder(m_work.Path());
    plat::SetModulePath(m_work.File("TovaloAdmin"));
    m_clock.SetLocalSeconds(tovalo::testing::LocalSeconds(2026, 12, 14, 21, 39, 23));
  }
  ~DbValidatorTest() override {
    plat::SetModulePath("");
    plat::SetWorkFolder("");
  }

  std::string Admin() const { return m_work.File("TovaloAdmin.mrx"); }
  std::string Report() const {
    return TempFolder::ReadFile(m_work.File("TovaloDbCheckReport.txt"));
  }

  // Companies: Acme with a sound server database, Bolt without a path, Cobalt whose database
  // is missing. Users: Anna, whose database has a duplicated entry in its payments, Bert
  // without a path, Cleo whose database is missing. One conflict over a payment, with the
  // server's and the user's copy (both carry a card number) and no device copy.
  void BuildInstallation() {
    NX_SchemaTable* companies = SvrSchema.FindTableById(700);
    AddRecord(SvrSchema.FindTableById(100), Admin(), {{101, "1"}, {103, "20"}});
    AddRecord(companies, Admin(), {{701, "2"}, {705, m_work.File("Acme.mrx")}, {708, "Acme Ltd"}});
    AddRecord(companies, Admin(), {{701, "5"}, {705, ""}, {708, "Bolt Inc"}});
    AddRecord(companies, Admin(), {{701, "6"}, {705, m_work.File("Cobalt.mrx")}, {708, "Cobalt"}});
    NX_SchemaTable* users = SvrSchema.FindTableById(300);
    AddRecord(users, Admin(), {{301, "3"}, {305, "Anna"}, {306, m_work.File("Anna.mrx")}});
    AddRecord(users, Admin(), {{301, "4"}, {305, "Bert"}, {306, ""}});
    AddRecord(users, Admin(), {{301, "7"}, {305, "Cleo"}, {306, m_work.File("Cleo.mrx")}});

    // The same payment goes into the conflict's two copies, the company's database and Anna's.
    // Each copy is encoded with the table of its own schema, as the server and the user each have
    // a table 8900.
    const FieldTexts payment = {{8901, "11"}, {8917, kCard}, {8918, "2027-01-01"}};
    AddRecord(SvrSchema.FindTableById(500), Admin(),
              {{501, "8"},
               {503, "Changed on both sides"},
               {505, "8900"},
               {509, EncodedRecord(SvrSchema.FindTableById(8900), payment)},
               {510, EncodedRecord(UsrSchema.FindTableById(8900), payment)}});

    AddRecord(SvrSchema.FindTableById(8900), m_work.File("Acme.mrx"), payment);

    NX_SchemaTable* userPayments = UsrSchema.FindTableById(8900);
    AddRecord(userPayments, m_work.File("Anna.mrx"), payment);
    // A second payment is needed so that the table's list has two entries, one of which can be
    // made to repeat the other.
    AddRecord(userPayments, m_work.File("Anna.mrx"), {{8901, "12"}, {8917, "5500 0000 0000 0004"}});
    // The second payment's entry names the first payment's slot id.
    MrxFile file;
    std::string error;
    ASSERT_TRUE(ReadMrx(m_work.File("Anna.mrx"), file, error)) << error;
    const MrxTable* table = file.Table(userPayments->GetName());
    ASSERT_NE(table, nullptr);
    std::vector<MrxPair> pairs = table->coll.pairs;
    ASSERT_GE(pairs.size(), 2u);
    // Entries {a, x} and {b, y} become {a, x} and {a, y}: slot a is named twice and slot b no
    // longer at all. The change is made in a copy of the pairs and then written over the list in
    // the file.
    pairs[pairs.size() - 1].first = pairs[pairs.size() - 2].first;
    RewriteMrxList(m_work.File("Anna.mrx"), table->coll, pairs);
  }

  TempFolder m_work;
  ScopedTimeZone m_zone;
  plat::VirtualClock m_clock;
  plat::ScopedClock m_scopedClock;
};

TEST_F(DbValidatorTest, TheReportOfAnInstallationWithKnownFaultsMatchesTheGoldenReport) {
  BuildInstallation();
  AP_DbValidator validator;
  NX_Status status;
  ASSERT_TRUE(validator.Run(status)) << status.Description().c_str();
  // The installation has faults, but none that counts as damage to the administration database
  // itself.
  EXPECT_FALSE(validator.AdminDbHasErrors());
  NX_String path;
  validator.ReportPath(path);
  EXPECT_EQ(std::string(path.c_str()), m_work.File("TovaloDbCheckReport.txt"));

  // The temporary folder differs from run to run, so its path is replaced before the comparison.
  const std::string report = ReplaceAll(Report(), m_work.Path(), "<folder>");
  EXPECT_EQ(report.find("4111"), std::string::npos);
  EXPECT_EQ(report.find("5500"), std::string::npos);
  // The check of a missing database must report it without creating it.
  EXPECT_FALSE(fs::exists(m_work.File("Cobalt.mrx")));
  EXPECT_FALSE(fs::exists(m_work.File("Cleo.mrx")));

  // Any value of the variable counts, even "0". The run writes the new golden report and ends as
  // skipped, so it never passes as a comparison; the checks above have been made by then, though a
  // failed EXPECT does not stop the writing.
  if (std::getenv("TOVALO_UPDATE_GOLDEN")) {
    std::ofstream(GoldenPath(), std::ios::binary) << report;
    GTEST_SKIP() << "golden report written to " << GoldenPath();
  }
  const std::string golden = TempFolder::ReadFile(GoldenPath());
  // An empty golden file is treated like a missing one.
  ASSERT_FALSE(golden.empty()) << "no golden report at " << GoldenPath()
                               << "; run with TOVALO_UPDATE_GOLDEN=1 to write it";
  if (report != golden) {
    size_t line = 1;
    size_t at = 0;
    // Walks to the first differing character and counts the line breaks on the way, so that the
    // failure names a line instead of printing both reports.
    while (at < report.size() && at < golden.size() && report[at] == golden[at]) {
      if (report[at++] == '\n') ++line;
    }
    // On the first line rfind finds no line break and returns npos; adding 1 wraps it to 0, the
    // start of the text.
    ADD_FAILURE() << "the report differs from the golden report from line " << line
                  << ":\n  report: " << report.substr(report.rfind('\n', at) + 1, 200)
                  << "\n  golden: " << golden.substr(golden.rfind('\n', at) + 1, 200);
  }
  size_t errorLines = 0;
  for (size_t at = report.find("**Error** "); at != std::string::npos;
       at = report.find("**Error** ", at + 1)) {
    ++errorLines;
  }
  // The validator's count must agree with the error lines it wrote, so an error counted without a
  // line, or the reverse, fails here.
  EXPECT_EQ(static_cast<size_t>(validator.ErrorCount()), errorLines);
  EXPECT_GT(errorLines, 0u);
}

TEST_F(DbValidatorTest, ErrorsInTheAdministrationDatabaseRaiseItsFlag) {
  BuildInstallation();
  AddRecord(SvrSchema.FindTableById(500), Admin(), {{501, "9"}, {505, "1900"}});
  // The second conflict's entry names the first conflict's slot id.
  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(Admin(), file, error)) << error;
  const MrxTable* conflicts = file.Table("Conflict");
  ASSERT_NE(conflicts, nullptr);
  std::vector<MrxPair> pairs = conflicts->coll.pairs;
  ASSERT_GE(pairs.size(), 2u);
  pairs.back().first = pairs[pairs.size() - 2].first;
  RewriteMrxList(Admin(), conflicts->coll, pairs);

  AP_DbValidator validator;
  NX_Status status;
  ASSERT_TRUE(validator.Run(status)) << status.Description().c_str();
  EXPECT_TRUE(validator.AdminDbHasErrors());
  // A lower bound, as the faults that BuildInstallation leaves are counted as well.
  EXPECT_GE(validator.ErrorCount(), 2);
  EXPECT_NE(Report().find("Error count = "), std::string::npos);
}

// A check that cannot read a database stops there with the reason; when that database is the
// administration database (or its records of companies and users) it counts as damaged, so the
// rebuild makes it again, and when it is a company's it does not.
TEST_F(DbValidatorTest, ACheckStoppedInsideTheAdministrationDatabaseRaisesItsFlag) {
  BuildInstallation();
  // Overwrites the start of the file with zeros, which makes the database unreadable.
  PatchFileU32LE(m_work.File("Acme.mrx"), 0, 0);
  {
    AP_DbValidator validator;
    NX_Status status;
    EXPECT_FALSE(validator.Run(status));
    EXPECT_NE(std::string(status.Description().c_str()).find("Acme.mrx"), std::string::npos)
        << status.Description().c_str();
    EXPECT_FALSE(validator.AdminDbHasErrors());
  }
  // Acme's database is still damaged, yet the failure expected now names the administration
  // database: that one is read first and ends the run.
  PatchFileU32LE(Admin(), 0, 0);
  AP_DbValidator validator;
  NX_Status status;
  EXPECT_FALSE(validator.Run(status));
  EXPECT_NE(std::string(status.Description().c_str()).find("TovaloAdmin.mrx"), std::string::npos)
      << status.Description().c_str();
  EXPECT_TRUE(validator.AdminDbHasErrors());
}

TEST_F(DbValidatorTest, RunsThatCannotReportCheckNothing) {
  BuildInstallation();
  m_work.WriteFile("TovaloDbCheckReport.txt", "previous report");
  {
    AP_DbValidator validator;
    NX_Status failed;
    // A status that already holds a failure is passed in: Run must return at once, keep that text
    // and leave the old report as it is.
    failed.SetDescription("an earlier failure");
    EXPECT_FALSE(validator.Run(failed));
    EXPECT_EQ(std::string(failed.Description().c_str()), "an earlier failure");
    EXPECT_EQ(Report(), "previous report");
  }
  fs::remove(m_work.File("TovaloDbCheckReport.txt"));
  // A directory under the report's name keeps the report from being written; the file of that name
  // had to go first.
  fs::create_directory(m_work.File("TovaloDbCheckReport.txt"));
  AP_DbValidator validator;
  NX_Status status;
  EXPECT_FALSE(validator.Run(status));
  EXPECT_NE(std::string(status.Description().c_str()).find("TovaloDbCheckReport.txt"),
            std::string::npos);
  // The installation has faults, so a count of 0 shows that no check was made.
  EXPECT_EQ(validator.ErrorCount(), 0);
}

// A copied installation still records the original's databases: the check of the copy counts
// them as errors and does not open them (opening with create would add tables to them).
TEST_F(DbValidatorTest, ADatabaseRecordedOutsideTheFolderIsAnErrorAndLeftAlone) {
  TempFolder original;
  const std::string acme = original.File("Acme.mrx");
  AddRecord(SvrSchema.FindTableById(100), Admin(), {{101, "1"}, {103, "20"}});
  AddRecord(SvrSchema.FindTableById(700), Admin(), {{701, "2"}, {705, acme}, {708, "Acme Ltd"}});
  // A real database, not just some text, so that opening it would succeed and any change would
  // show in the bytes compared below.
  AddRecord(SvrSchema.FindTableById(100), acme, {{101, "1"}, {103, "9"}});
  const std::string before = TempFolder::ReadFile(acme);

  AP_DbValidator validator;
  NX_Status status;
  // Errors found are a result, not a failure: Run returns true and the count tells of them.
  ASSERT_TRUE(validator.Run(status)) << status.Description().c_str();
  EXPECT_EQ(TempFolder::ReadFile(acme), before);
  const std::string report = Report();
  EXPECT_NE(report.find("**Error** <QBCompany> RecId (2) QuickBooks company 'Acme Ltd' SVR "
                        "database '" +
                        acme + "' lies outside the installation folder '" + m_work.Path() +
                        "/' and was not checked.\r\n"),
            std::string::npos)
      << report;
  // The recorded path counts once, for lying outside the folder, and adds no further error.
  EXPECT_EQ(validator.ErrorCount(), 1);
}

TEST_F(DbValidatorTest, AMissingAdministrationDatabaseIsAnErrorAndNotCreated) {
  AP_DbValidator validator;
  NX_Status status;
  // BuildInstallation is not called, so the folder is empty. Even without an administration
  // database the run succeeds and writes its report.
  ASSERT_TRUE(validator.Run(status)) << status.Description().c_str();
  EXPECT_FALSE(fs::exists(Admin()));
  const std::string report = ReplaceAll(Report(), m_work.Path(), "<folder>");
  EXPECT_NE(report.find("**Error** Database File '<folder>/TovaloAdmin.mrx' is missing.\r\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(validator.ErrorCount(), 1);
  EXPECT_NE(report.find("Error count = 1."), std::string::npos) << report;
}

}  // namespace
