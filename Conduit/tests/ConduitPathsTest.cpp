// The conduit's folder rule, its file names, the companion file's removal, the message rows and
// the row references of the index collection.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Conduit/ConduitMessages.h"
#include "Conduit/ConduitPaths.h"
#include "Conduit/PalmOpeners.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_module.h"
#include "testing/DbTestSupport.h"
#include "testing/LogCapture.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::TempFolder;

// Checks the conduit's path rules, companion file removal, one message text and the index row
// references, all in throwaway folders. The work folder and the module path are process-wide
// settings that the path functions read, so SetUp points the first at the test's own folder and
// TearDown resets both before that folder object is destroyed. Schemas and message rows are built
// once for the suite, ahead of the tests that open table 8100 or format a message by its key.
class ConduitPathsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildSchemas(AP_ConduitOpeners());
    AP_ConduitAddMessageRows();
  }
  void SetUp() override {
    m_savedWork = plat::WorkFolder();
    plat::SetWorkFolder(m_work.Path());
  }
  void TearDown() override {
    // One test sets a module path; left in place, it would make later look-ups use that folder
    // instead of the work folder.
    plat::SetModulePath("");
    plat::SetWorkFolder(m_savedWork);
  }

  TempFolder m_work;
  std::string m_savedWork;
};

TEST_F(ConduitPathsTest, TheAdminFolderIsTheConduitsSiblingEndingInAdmin) {
  struct Case {
    const char* conduitFolder;
    const char* admin;
  };
  // The ending is matched without regard to case and a front part stays, so MyConduit gives
  // MyAdmin. Trailing separators of either kind are dropped, and a Debug folder below the conduit
  // is skipped. Conduits does not end in the word, so it comes back unchanged.
  const Case cases[] = {
      {"/opt/x/conduit/", "/opt/x/Admin"},
      {"/opt/x/Admin", "/opt/x/Admin"},
      {"/opt/x/MyConduit", "/opt/x/MyAdmin"},
      {"/opt/x/Conduit/Debug", "/opt/x/Admin"},
      {"C:\\Apps\\X\\conduit\\", "C:\\Apps\\X\\Admin"},
      {"C:\\Apps\\X\\Admin\\", "C:\\Apps\\X\\Admin"},
      {"/opt/x/Conduits", "/opt/x/Conduits"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PTH_AdminFolderForConduitFolder(c.conduitFolder), NX_String(c.admin))
        << c.conduitFolder;
  }
  // No module path: the work folder; with one, the rule over the library's folder.
  EXPECT_EQ(PTH_AdminProgramFolder().ToString(), NX_String((m_work.Path() + "/").c_str()));
  // The library name and the Release folder are dropped, then Conduit becomes Admin. This result
  // has no closing slash, while the work folder answer above ends in one.
  plat::SetModulePath("/opt/tovalo/Conduit/Release/libTovaloPalmConduit.so");
  EXPECT_EQ(PTH_AdminProgramFolder().ToString(), NX_String("/opt/tovalo/Admin"));
}

TEST_F(ConduitPathsTest, TheFilesOfAHotSyncUserKeepPlainNamesAndEncodeTheRest) {
  struct Case {
    const char* user;
    const char* component;
  };
  // Only a dot in first place is encoded, so ../evil keeps its second dot. The percent sign is
  // encoded too, otherwise a user named a%2Fb would share files with a/b. Text beyond ASCII is
  // encoded byte by byte: the two UTF-8 bytes of the accented letter give %C3%A9.
  const Case cases[] = {
      {"Ann", "Ann"},   {"Jo Smith", "Jo Smith"},     {"../evil", "%2E.%2Fevil"}, {"a/b", "a%2Fb"},
      {"a%b", "a%25b"}, {"Jos\xC3\xA9", "Jos%C3%A9"}, {".hidden", "%2Ehidden"},
  };
  const std::string folder = m_work.Path() + "/";
  for (const Case& c : cases) {
    NX_Status status;
    const std::string base = folder + "HotSync_" + c.component;
    EXPECT_EQ(PTH_HotSyncUserDb(status, c.user).ToString(), NX_String((base + ".mrx").c_str()));
    EXPECT_EQ(PTH_HotSyncPdaToUsrFile(status, c.user).ToString(),
              NX_String((base + "_PdaToUsr.tfr").c_str()));
    EXPECT_EQ(PTH_HotSyncPdaToUsrJournal(status, c.user).ToString(),
              NX_String((base + "_PdaToUsr.tfp").c_str()));
    EXPECT_EQ(PTH_HotSyncUsrToPdaFile(status, c.user).ToString(),
              NX_String((base + "_UsrToPda.tfr").c_str()));
    EXPECT_TRUE(status.IsGood());
  }
  NX_Status status;
  EXPECT_TRUE(PTH_HotSyncUserDb(status, "").IsEmpty());
  EXPECT_EQ(status.Description(), NX_String("The HotSync user name is empty."));
  EXPECT_EQ(PTH_UpgradeExePath().ToString(), NX_String((folder + "TovaloUpgrade.exe").c_str()));
}

TEST_F(ConduitPathsTest, TheRegisteredAdminDatabaseWinsOverTheFoldersAndIsLogged) {
  // Both candidates exist on disk, so the result shows the precedence and not merely which file
  // was there.
  const std::string other = m_work.WriteFile("Elsewhere.mrx", "");
  m_work.WriteFile("TovaloAdmin.mrx", "");
  NX_Status status;
  ASSERT_TRUE(NX_Registry(PTH_kProductKey).SetString(status, "AdminDb", other.c_str()));
  tovalo::testing::LogCapture log;
  EXPECT_EQ(PTH_TovaloAdminDbPath().ToString(), NX_String(other.c_str()));
  bool logged = false;
  for (const std::string& line : log.Lines()) logged |= line.find("AdminDb") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(ConduitPathsTest, TheCompanionFileIsRemovedOrNamedInTheFailure) {
  const NX_Path userDb((m_work.Path() + "/Co_Ann_Palm.mrx").c_str());
  const std::string companion = m_work.Path() + "/Co_Ann_Palm.snc";
  {
    SyncBlobFile blob(userDb);
    NX_Status status;
    EXPECT_TRUE(blob.Remove(status));  // missing: no error
    EXPECT_TRUE(blob.Removed());
  }
  m_work.WriteFile("Co_Ann_Palm.snc", "blob");
  {
    SyncBlobFile blob(userDb);
    NX_Status status;
    EXPECT_TRUE(blob.Remove(status));
    EXPECT_NE(access(companion.c_str(), F_OK), 0);
  }
  if (geteuid() == 0) GTEST_SKIP() << "root removes files from a read-only folder";
  m_work.WriteFile("Co_Ann_Palm.snc", "blob");
  // Removing a file needs write permission on its folder, not on the file, so taking it from the
  // folder is what makes Remove fail.
  ASSERT_EQ(chmod(m_work.Path().c_str(), 0500), 0);
  SyncBlobFile blob(userDb);
  NX_Status status;
  EXPECT_FALSE(blob.Remove(status));
  chmod(m_work.Path().c_str(), 0700);
  EXPECT_EQ(status.Description(),
            NX_String(("Unable to remove blob file:    '" + m_work.Path() +
                       "/Co_Ann_Palm.snc'\n\nDelete the file using WindowsExplorer and\n"
                       "restart action that caused this error.")
                          .c_str()));
  EXPECT_FALSE(blob.Removed());
}

TEST_F(ConduitPathsTest, TheRecordCountLimitMessageReadsExactly) {
  NX_String text;
  // The count is one above the limit in the text. The limit is not among the arguments, so it
  // belongs to the message row, and the key's ERR_ prefix differs from the MSG_ id in the text.
  MessageTextFormat(text, "ERR_PALM_REC_COUNT_LIMIT", {{"table", "Item"}, {"recs", 15001}});
  EXPECT_EQ(text, NX_String("MsgId: MSG_PALM_REC_COUNT_LIMIT\n\n"
                            "Table 'Item' contains 15001 records.\n"
                            "The limit (for this version of Tovalo) is 15000 records.\n\n"
                            "It is suggested that the filters in TovaloAdmin be used\n"
                            "to reduce the count of records being sent to the PDA."));
}

// The row references of an index collection with a single, a 32-bit and a lookup index: written
// in the order of the .mrx rows, read back by a second table.
TEST_F(ConduitPathsTest, RowReferencesRoundTripInTheEnginesOrder) {
  tovalo::testing::DbTestFolder folder;
  NX_Status status;
  NX_Ptr<NX_DbTable> table;
  {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    // The list of open tables stays locked while the opener runs; the block ends the lock before
    // the table is used.
    NX_AutoLock lock(list.GetLock());
    const NX_DbDbTableCreate reference(PdaSchema.FindTableById(8100),
                                       folder.SystemPath("invoice.mrx"), true);
    table = AP_FindOpener(AP_DesktopDeviceOpeners, 8100)(status, reference);
  }
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  NX_Buffer written;
  table->Indexes().WriteRowRefs(written);
  // One 32-bit word for each index row, so ten rows make 40 bytes.
  ASSERT_EQ(written.Length(), 4 * table->IndexRowCount());
  for (int32_t i = 0; i < table->IndexRowCount(); ++i) {
    EXPECT_EQ(GetU32LE(written.Data() + 4 * i), static_cast<uint32_t>(table->SlotIdAt(status, i)));
  }
  // A lookup's sub-index at a place.
  auto* lookup = static_cast<NX_DbIndexLookup*>(table->FindIndex(8164));
  EXPECT_EQ(lookup->SubIndexAt(2), lookup->SubIndex(2));
  // Read by a table with the same indexes and written again, the words are the same.
  tovalo::testing::DbTestFolder other;
  NX_Ptr<NX_DbTable> second;
  {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    const NX_DbDbTableCreate reference(PdaSchema.FindTableById(8100), other.SystemPath("other.mrx"),
                                       true);
    second = AP_FindOpener(AP_DesktopDeviceOpeners, 8100)(status, reference);
  }
  NX_ByteReader in(written.Data(), static_cast<size_t>(written.Length()));
  second->Indexes().ReadRowRefs(in);
  NX_Buffer again;
  second->Indexes().WriteRowRefs(again);
  // The lengths must agree first, since memcmp reads the same number of bytes from both buffers.
  ASSERT_EQ(again.Length(), written.Length());
  EXPECT_EQ(std::memcmp(again.Data(), written.Data(), static_cast<size_t>(written.Length())), 0);
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  // Both tables are released by hand under this lock. Left to their destructors they would go
  // after it, because locals are destroyed in reverse order and the lock was declared last.
  NX_AutoLock lock(list.GetLock());
  table = nullptr;
  second = nullptr;
}

}  // namespace
