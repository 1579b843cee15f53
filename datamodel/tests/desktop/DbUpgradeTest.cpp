// The upgrade of the administration database from fixture files that the engine wrote in older
// table layouts and stamped with older version texts: the rebuild of each schema step, the
// repair steps, the clean-up of bad print layouts, and the failure paths that must leave the
// database as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_File.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/SchemaTables.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "testing/DbFixture.h"
#include "testing/LogCapture.h"
#include "testing/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using tovalo::testing::AddRecord;
using tovalo::testing::FieldTexts;
using tovalo::testing::kControlBefore4_4_006;
using tovalo::testing::kQBCompanyBefore4_4;
using tovalo::testing::kUserConfigBefore4_3;
using tovalo::testing::kUserConfigBefore4_4;
using tovalo::testing::kUserConfigBefore4_4_006;
using tovalo::testing::LogCapture;
using tovalo::testing::OldSchema;
using tovalo::testing::TempFolder;

// Fields of table 300 that each upgrade must leave at "1" for both users. The fixture never writes
// them, so the value cannot be a copy of its input.
const std::vector<int32_t> kChangeFlags = {350, 373, 382, 448, 357, 379, 388, 454};

using Values = FieldTexts;

// The records of a table of the administration database, read in the current layout.
std::vector<std::vector<std::string>> ReadTable(int32_t tableId, const std::string& path,
                                                const std::vector<int32_t>& fields) {
  // Uses the current server schema whatever layout the file was written in, so it suits a database
  // that has already been upgraded.
  return tovalo::testing::ReadTable(SvrSchema.FindTableById(tableId), path, fields);
}

// DbUpgrade takes no path: it finds the database through the work folder, which is set for the
// whole process. Each test therefore points that folder at a temporary one of its own and builds
// its files there before the upgrade runs.
class DbUpgradeTest : public ::testing::Test {
 protected:
  DbUpgradeTest() {
    BuildSchemas();
    plat::SetWorkFolder(m_work.Path());
  }
  // The members are destroyed after this body, so the work folder is reset while the temporary
  // folder still exists.
  ~DbUpgradeTest() override { plat::SetWorkFolder(""); }

  std::string Admin() const { return m_work.File("TovaloAdmin.mrx"); }

  // An administration database of the version, its tables written in the given layouts: a
  // Control record, a company with its server database and two users, Anna with her database
  // and Bert whose database is missing.
  // The company's database lies at acmePath when one is given.
  void WriteAdminDatabase(const char* version, OldSchema& layouts, const std::string& filter,
                          const std::string& acmePath = std::string()) {
    const std::string acme = acmePath.empty() ? m_work.File("Acme.mrx") : acmePath;
    // This file and Anna's hold plain text, not a database. The tests only look at whether the
    // upgrade deletes or keeps them.
    std::ofstream(acme, std::ios::binary) << "server database";
    m_work.WriteFile("Anna.mrx", "user database");
    AddRecord(layouts.Table(100), Admin(), {{101, "1"}, {103, "40"}});
    AddRecord(layouts.Table(700), Admin(), {{701, "2"}, {705, acme}, {708, "Acme Ltd"}});
    Values anna = {{301, "3"}, {305, "Anna"}, {306, m_work.File("Anna.mrx")}};
    Values bert = {{301, "4"}, {305, "Bert"}, {306, m_work.File("Bert.mrx")}};
    // The same filter goes to field 346 for Anna and to 347 for Bert, so a mix-up of the two
    // fields shows. An empty filter writes neither, which a layout without these fields needs:
    // AddRecord fails on a field id the table does not have.
    if (!filter.empty()) {
      anna.push_back({346, filter});
      bert.push_back({347, filter});
    }
    AddRecord(layouts.Table(300), Admin(), anna);
    AddRecord(layouts.Table(300), Admin(), bert);
    // Stamped last, once AddRecord has created the file.
    Stamp(version);
  }

  void Stamp(const char* version) {
    NX_Status status;
    ASSERT_TRUE(WriteDbVersion(status, NX_Path(Admin().c_str()), version))
        << status.Description().c_str();
  }

  std::string Version() {
    NX_Status status;
    NX_String version = ReadDbVersion(status, NX_Path(Admin().c_str()));
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return version.c_str();
  }

  // Keeps the lines that announce a version step and drops the rest, such as those about deleted
  // files. The clean-up of print layouts logs "*** Performing DbRepair(", with three asterisks and
  // a space, so it is not counted as a step.
  static std::vector<std::string> Performed(const std::vector<std::string>& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log) {
      // rfind with position 0 can only match at the start of the line, so this is a prefix test.
      if (line.rfind("*******Performing DbRepair(", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  TempFolder m_work;
};

struct StepCase {
  const char* version;
  std::vector<const tovalo::testing::OldLayout*> layouts;
  const char* backup;  // the backup file a schema step leaves; null for the repair steps
  std::vector<std::string> performedFrom;
  bool hadFilters;  // the layout held 346 and 347
};

TEST_F(DbUpgradeTest, EachOldVersionIsBroughtToTheCurrentOne) {
  const StepCase cases[] = {
      {"4.2.010.0", {&kUserConfigBefore4_3}, "TovaloAdmin_vOld.mrx", {"4.2.010.0"}, false},
      {"4.3.000.0",
       {&kQBCompanyBefore4_4, &kUserConfigBefore4_4},
       "TovaloAdmin_v4_3.mrx",
       {"4.3.000.0"},
       true},
      {"4.4.005.2",
       {&kControlBefore4_4_006, &kUserConfigBefore4_4_006},
       "TovaloAdmin_vOld.mrx",
       {"4.4.005.2"},
       true},
      {"4.4.006.4", {}, nullptr, {"4.4.006.4", "4.4.006.6", "4.4.007.4"}, true},
      {"4.4.007.4", {}, nullptr, {"4.4.007.4"}, true},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.version);
    // The cases share the fixture's one folder. Without emptying it, AddRecord would add this
    // case's records to the database the previous case left.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_work.Path())) {
      fs::remove_all(entry.path());
    }
    // Tables not named in the list come in the current layout, so the empty list of the repair
    // cases writes a wholly current database under an old version text.
    OldSchema layouts(c.layouts);
    WriteAdminDatabase(c.version, layouts, c.hadFilters ? "Rep7" : "");
    const std::string before = TempFolder::ReadFile(Admin());

    LogCapture log;
    NX_Status status;
    ASSERT_TRUE(DbUpgrade(status)) << status.Description().c_str();

    std::vector<std::string> expected;
    for (const std::string& from : c.performedFrom) {
      expected.push_back("*******Performing DbRepair(v" + from + "->v5.0.003.0) on files*******");
    }
    EXPECT_EQ(Performed(log.Lines()), expected);
    EXPECT_EQ(Version(), NX_DB_VERSION);
    // The backup must equal the old database byte for byte. For the repair steps nothing is
    // asserted about a backup.
    if (c.backup) {
      EXPECT_EQ(TempFolder::ReadFile(m_work.File(c.backup)), before);
    }
    EXPECT_FALSE(fs::exists(m_work.File("TovaloAdmin_vNew.mrx")));
    EXPECT_FALSE(fs::exists(m_work.File("TovaloAdmin_vSrc.mrx")));
    // The company's and the user's databases are deleted, while the reads below expect the records
    // to keep their paths. Bert's database never existed, and that must not make the upgrade fail.
    EXPECT_FALSE(fs::exists(m_work.File("Acme.mrx")));
    EXPECT_FALSE(fs::exists(m_work.File("Anna.mrx")));

    EXPECT_EQ(ReadTable(100, Admin(), {101, 103}),
              (std::vector<std::vector<std::string>>{{"1", "40"}}));
    EXPECT_EQ(ReadTable(700, Admin(), {701, 705, 708}),
              (std::vector<std::vector<std::string>>{{"2", m_work.File("Acme.mrx"), "Acme Ltd"}}));
    // With the filter fields in its layout, Anna's sales-rep filter and Bert's type filter were
    // set; without them, both users get "<all>" in both.
    const std::string set = c.hadFilters ? "Rep7" : "<all>";
    // A filter field that the old layout held but nobody set stays empty, whereas one the layout
    // lacked is filled with "<all>". With "Rep7" Anna ends as {"Rep7", ""} and Bert as {"",
    // "Rep7"} in fields 346 and 347; without filters both have "<all>" twice.
    const std::string unset = c.hadFilters ? "" : "<all>";
    std::vector<std::string> anna = {"3", "Anna", m_work.File("Anna.mrx"), set, unset};
    std::vector<std::string> bert = {"4", "Bert", m_work.File("Bert.mrx"), unset, set};
    std::vector<int32_t> fields = {301, 305, 306, 346, 347};
    for (int32_t flag : kChangeFlags) {
      fields.push_back(flag);
      anna.push_back("1");
      bert.push_back("1");
    }
    // The rows are compared unsorted, so Anna must still come before Bert after a rebuild.
    EXPECT_EQ(ReadTable(300, Admin(), fields), (std::vector<std::vector<std::string>>{anna, bert}));
  }
}

TEST_F(DbUpgradeTest, ACurrentOrMissingDatabaseIsLeftAlone) {
  NX_Status status;
  // With no database there is nothing to upgrade: the call succeeds and must not create an empty
  // one.
  EXPECT_TRUE(DbUpgrade(status));
  EXPECT_FALSE(fs::exists(Admin()));

  OldSchema current({});
  WriteAdminDatabase(NX_DB_VERSION, current, "Rep7");
  const std::string before = TempFolder::ReadFile(Admin());
  LogCapture log;
  EXPECT_TRUE(DbUpgrade(status)) << status.Description().c_str();
  // The print layouts are checked at the current version too, so the empty log also shows that
  // this check says nothing when there is no bad layout.
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(fs::exists(m_work.File("Anna.mrx")));
  EXPECT_TRUE(fs::exists(m_work.File("Acme.mrx")));
}

TEST_F(DbUpgradeTest, ALayoutThatCannotBeReadLeavesTheDatabaseAtItsOldVersion) {
  // Step 1 reads Control in the current layout; this file holds it in an older one.
  OldSchema layouts({&kControlBefore4_4_006, &kUserConfigBefore4_3});
  WriteAdminDatabase("4.2.010.0", layouts, "");
  const std::string before = TempFolder::ReadFile(Admin());

  LogCapture log;
  NX_Status status;
  EXPECT_FALSE(DbUpgrade(status));
  EXPECT_TRUE(status.Failed());
  // The reason returned in the status must also be the last line of the log.
  EXPECT_EQ(log.Lines().back(), std::string(status.Description().c_str()));
  EXPECT_EQ(TempFolder::ReadFile(Admin()), before);
  EXPECT_EQ(Version(), "4.2.010.0");
  // The backup is made before the tables are read, so it exists, complete, even though the rebuild
  // failed.
  EXPECT_EQ(TempFolder::ReadFile(m_work.File("TovaloAdmin_vOld.mrx")), before);
  EXPECT_FALSE(fs::exists(m_work.File("TovaloAdmin_vNew.mrx")));
  EXPECT_FALSE(fs::exists(m_work.File("TovaloAdmin_vSrc.mrx")));
  // A failed rebuild must not have deleted the users' databases.
  EXPECT_TRUE(fs::exists(m_work.File("Anna.mrx")));
}

TEST_F(DbUpgradeTest, ABackupThatCannotBeWrittenDeletesNothing) {
  OldSchema layouts({&kUserConfigBefore4_3});
  WriteAdminDatabase("4.2.010.0", layouts, "");
  const std::string before = TempFolder::ReadFile(Admin());
  // A directory under the backup's name makes writing the backup file fail.
  fs::create_directory(m_work.File("TovaloAdmin_vOld.mrx"));  // the backup name is taken

  NX_Status status;
  EXPECT_FALSE(DbUpgrade(status));
  // The description has to name the file that could not be written, not just say that the upgrade
  // failed.
  EXPECT_NE(std::string(status.Description().c_str()).find("TovaloAdmin_vOld.mrx"),
            std::string::npos)
      << status.Description().c_str();
  EXPECT_EQ(TempFolder::ReadFile(Admin()), before);
  EXPECT_EQ(Version(), "4.2.010.0");
  EXPECT_TRUE(fs::exists(m_work.File("Anna.mrx")));
  EXPECT_TRUE(fs::exists(m_work.File("Acme.mrx")));
}

// The rebuilt database takes the old one's place in one step; a replacement that is refused
// (the database is held open) leaves the old database, at its old version, for the next start.
TEST_F(DbUpgradeTest, AReplacementThatFailsLeavesTheOldDatabaseInPlace) {
  OldSchema layouts({&kUserConfigBefore4_3});
  WriteAdminDatabase("4.2.010.0", layouts, "");
  const std::string before = TempFolder::ReadFile(Admin());
  NX_Status open;
  // A handle opened only for reading is enough to have the replacement refused.
  NX_File held(NX_Path(Admin().c_str()), "rb");
  ASSERT_TRUE(held.Open(open));

  NX_Status status;
  EXPECT_FALSE(DbUpgrade(status));
  EXPECT_EQ(status.Code(), 32);
  // Only the beginning is compared, up to the quote that opens the replacement's name; what
  // follows is left open.
  EXPECT_EQ(std::string(status.Description().c_str())
                .rfind("Unable to replace file '" + Admin() + "' with '", 0),
            0u)
      << status.Description().c_str();
  // The handle has to be closed before the second upgrade below, which needs to replace the same
  // file.
  held.Close();
  EXPECT_EQ(TempFolder::ReadFile(Admin()), before);
  EXPECT_EQ(Version(), "4.2.010.0");
  EXPECT_FALSE(fs::exists(m_work.File("TovaloAdmin_vNew.mrx")));

  // A new status, since the first one still carries the failure. The second run starts from the
  // old database again and must go through to the end.
  NX_Status again;
  EXPECT_TRUE(DbUpgrade(again)) << again.Description().c_str();
  EXPECT_EQ(Version(), NX_DB_VERSION);
}

// A copied installation still records the original's paths: the upgrade of the copy deletes
// only databases inside its own folder.
TEST_F(DbUpgradeTest, ARecordedDatabaseOutsideTheFolderIsLeftAlone) {
  TempFolder original;
  const std::string acme = original.File("Acme.mrx");
  OldSchema current({});
  WriteAdminDatabase("4.4.007.4", current, "", acme);

  LogCapture log;
  NX_Status status;
  ASSERT_TRUE(DbUpgrade(status)) << status.Description().c_str();
  EXPECT_EQ(TempFolder::ReadFile(acme), "server database");
  // Anna's database lies inside the folder and is deleted in the same run, so the company's file
  // was spared for its place and not because deletion was skipped.
  EXPECT_FALSE(fs::exists(m_work.File("Anna.mrx")));
  const std::vector<std::string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "*** '" + acme + "' lies outside the folder '" + m_work.Path() +
                          "/' and was left alone ***"),
            lines.end())
      << ::testing::PrintToString(lines);
  // A file left alone is logged but is no failure: the database still gets the current version.
  EXPECT_EQ(Version(), NX_DB_VERSION);
}

TEST_F(DbUpgradeTest, AUserDatabaseInUseEndsTheRepairNamingIt) {
  OldSchema current({});
  WriteAdminDatabase("4.4.006.4", current, "Rep7");
  NX_Status open;
  NX_File held(NX_Path(m_work.File("Anna.mrx").c_str()), "rb");
  ASSERT_TRUE(held.Open(open));

  LogCapture log;
  NX_Status status;
  EXPECT_FALSE(DbUpgrade(status));
  EXPECT_EQ(std::string(status.MessageId().c_str()), "ERR_FILE_DEL");
  // The status id is ERR_FILE_DEL while the text starts with MSG_FILE_DEL; the two differ and both
  // are expected exactly so.
  EXPECT_EQ(std::string(status.Description().c_str()),
            "MsgId: MSG_FILE_DEL\n\nUnable to Remove(" + m_work.File("Anna.mrx") + ")");
  const std::vector<std::string> lines = log.Lines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "Failed to Remove() '" + m_work.File("Anna.mrx") + "'"),
      lines.end());
  // The company's database is already gone when Anna's is refused. A repair that fails half way
  // does not bring back what it deleted, so the next run has to cope with files that are missing.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Deleted '" + m_work.File("Acme.mrx") + "'"),
            lines.end());
  held.Close();
  EXPECT_EQ(Version(), "4.4.006.4");  // not stamped: the next start repairs again
}

// The deletion every page shares: the file with its journal, nothing for no file, a file outside
// the folder left alone, and a file still in use (held by a handle or open as a database here)
// refused by name and kept.
TEST_F(DbUpgradeTest, ADatabaseFileGoesWithItsJournalUnlessItIsOutsideTheFolderOrInUse) {
  TempFolder elsewhere;
  enum class Use { kNone, kHandle, kDatabase };
  // present and journal say which files the test creates itself, use says how the database is kept
  // busy during the call, and deleted says whether the files must be gone afterwards. The case
  // "open as a database" has present false because opening it creates the file.
  const struct {
    const char* what;
    std::string path;
    bool present;
    bool journal;
    Use use;
    bool deleted;
  } cases[] = {
      {"a file and its journal", m_work.File("Acme.mrx"), true, true, Use::kNone, true},
      {"no file", m_work.File("Missing.mrx"), false, false, Use::kNone, false},
      {"outside the folder", elsewhere.File("Acme.mrx"), true, true, Use::kNone, false},
      {"held by a handle", m_work.File("Held.mrx"), true, false, Use::kHandle, false},
      {"open as a database", m_work.File("Open.mrx"), false, false, Use::kDatabase, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NX_Path path(c.path.c_str());
    const std::string journal = NX_DbJournal::PathOf(path).CStr();
    NX_Status setup;
    if (c.present) std::ofstream(c.path) << "database";
    if (c.journal) std::ofstream(journal) << "journal";
    // Declared in the loop body so that the database stays open during the deletion below and is
    // let go before the next case.
    NX_Ptr<NX_DbFile> database;
    if (c.use == Use::kDatabase) {
      database = OpenSharedDatabase(setup, path, true);
      ASSERT_TRUE(database) << setup.Description().c_str();
      // Committed before the deletion is tried, as the checks below expect the file to be on disk.
      ASSERT_TRUE(database->Commit(setup)) << setup.Description().c_str();
    }
    NX_File held(path, "rb");
    if (c.use == Use::kHandle) {
      ASSERT_TRUE(held.Open(setup));
    }

    NX_Status status;
    const bool inUse = c.use != Use::kNone;
    // Only a file in use makes the call fail. A missing file and one outside the folder both
    // return true, so true does not mean that something was deleted.
    EXPECT_EQ(DeleteDatabaseFile(status, path), !inUse);
    // Traced for three cases: the plain file gives true && !true, so it is gone; the missing one
    // gives false; the open database gives (false || true) && !false, so it is still there.
    EXPECT_EQ(fs::exists(c.path), (c.present || inUse) && !c.deleted);
    if (c.journal) {
      EXPECT_EQ(fs::exists(journal), !c.deleted);
    }
    if (inUse) {
      EXPECT_EQ(std::string(status.MessageId().c_str()), "ERR_FILE_DEL");
      EXPECT_EQ(std::string(status.Description().c_str()),
                "MsgId: MSG_FILE_DEL\n\nUnable to Remove(" + c.path + ")");
    }
  }
}

TEST_F(DbUpgradeTest, PrintLayoutsThatAreNotSerialisedDocumentsAreRemoved) {
  OldSchema current({});
  // Stamped with the current version so that no upgrade step runs and only the clean-up of layouts
  // can change the records.
  WriteAdminDatabase(NX_DB_VERSION, current, "");
  struct PrintLayout {
    const char* name;
    const char* type;
    std::string blob;
    bool kept;
  };
  // A layout stays when its blob starts with the 17 characters "Serialized_XmlDoc", when the blob
  // is empty, or when its type is not a print layout, as with UserSettings. The comparison is
  // case-sensitive, which is why bad3 goes. The explicit length 19 keeps the zero byte and the
  // byte after it, which a plain C string would lose.
  const std::vector<PrintLayout> layouts = {
      {"good", "InvoicePrintLayout", std::string("Serialized_XmlDoc\0\1", 19), true},
      {"bad1", "InvoicePrintLayout", "<Report/>", false},
      {"bad2", "EstimatePrintLayout", "Serialized_XmlDo", false},  // one byte short
      {"empty", "CreditMemoPrintLayout", "", true},
      {"other", "UserSettings", "<Report/>", true},
      {"bad3", "PurchaseOrderPrintLayout", "serialized_xmldoc", false},
  };
  NX_SchemaTable* printInfo = SvrSchema.FindTableById(480);
  for (const PrintLayout& layout : layouts) {
    NX_Status status;
    NX_Recordset recordset(new NX_Filter(printInfo, -1));
    NX_DbDbTableCreate reference(NX_Path(Admin().c_str()), true);
    ASSERT_TRUE(recordset.Open(status, reference));
    recordset.AddNew(status);
    recordset.FieldById(485)->SetString(layout.name);
    recordset.FieldById(486)->SetString(layout.type);
    recordset.FieldById(487)->SetBlob(reinterpret_cast<const uint8_t*>(layout.blob.data()),
                                      static_cast<int32_t>(layout.blob.size()));
    ASSERT_TRUE(recordset.Update(status)) << status.Description().c_str();
  }

  LogCapture log;
  NX_Status status;
  ASSERT_TRUE(DbUpgrade(status)) << status.Description().c_str();
  // Three layouts are removed but the log has one line: it announces the clean-up, not each
  // record. The comparison of the whole log also shows that no version step ran.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "*** Performing DbRepair(Remove bad XML layouts) on files ***"});
  std::vector<std::vector<std::string>> expected;
  for (const PrintLayout& layout : layouts) {
    if (layout.kept) expected.push_back({layout.name});
  }
  std::vector<std::vector<std::string>> kept = ReadTable(480, Admin(), {485});
  // Both lists are sorted, so the test does not depend on the order in which the remaining records
  // are read.
  std::sort(kept.begin(), kept.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept, expected);
}

}  // namespace
