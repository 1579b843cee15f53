// The direct road's check of the Palm against the desktop: every scenario on real files and a
// device store, with the questions asked, the status, the admin row, the user database and the
// store; after every No everything is byte for byte as before.
#include <filesystem>
#include <fstream>
#include <map>

#include "Conduit/AP_PalmLoader.h"
#include "Conduit/tests/ConduitTestSupport.h"
#include "datamodel/RecordsetHelpers.h"
#include "testing/MessageBoxScript.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

using namespace conduittest;
using tovalo::testing::AdminDbBuilder;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::SyncTestDb;

// Every file under the folders, by path.
std::map<std::string, std::string> Snapshot(const std::vector<std::string>& folders) {
  // Two of these maps are equal only when the same paths hold the same bytes, so a file added,
  // removed or changed shows up. Directories are skipped, so an empty folder that comes or goes
  // does not.
  std::map<std::string, std::string> files;
  for (const std::string& folder : folders) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) {
        files[entry.path().string()] = tovalo::testing::TempFolder::ReadFile(entry.path().string());
      }
    }
  }
  return files;
}

// kNone leaves the UserConfig database uncreated and kIndexOnly opens it without adding a record.
// kRecord and kOtherRecord both add one record; they differ only in the id written to the user
// file when slot is -1.
enum class Palm { kNone, kIndexOnly, kRecord, kOtherRecord };

// A field left out of a scenario keeps its default, which means no question, a good status, a
// store left alone and no reload.
struct Scenario {
  const char* name;
  bool companyChanged = false;
  bool userDbMissing = false;
  bool userConfigEmpty = false;
  int32_t slot = 0;                // the user file's Pda_SlotId (-1: the Palm record's id)
  int32_t fileSync = 0;            // the user file's field 319
  Palm palm = Palm::kNone;
  int32_t palmSync = 0;            // the Palm record's field 319
  bool failRead = false;
  const char* caption = nullptr;   // the question asked, if any
  const char* textStart = nullptr;
  bool warning = false;
  // Scenarios without a question keep IDYES too, because IDNO is also what sends a round into the
  // nothing-changed comparison.
  int32_t answer = plat::IDYES;
  const char* status = "";         // "" good; else the start of the status text
  bool palmEmptied = false;        // every MRX_ database gone
  bool reload = false;
};

// The box text is compared whole, so each space and line break here has to match what the loader
// shows.
constexpr const char* kCompanyText =
    "A change of company has been made in TovaloAdmin.\n\n"
    "The change to a new company will destroy all Tovalo\n"
    "data on your PDA.  Changes made on the PDA since your\n"
    "last HotSync will be lost.\n\n"
    "If you have changes on your PDA that you wish to preserve\n"
    "then click NO below to abort the HotSync.\n\n"
    "YES - Continue to HotSync (change to new company).\n"
    "NO  - Abort HotSync.";
// The missing file's question; %s is the file.
constexpr const char* kMissingText =
    "A Tovalo user data file for user 'Ann' was not found.\n"
    "The expected file was:\n    %s\n\n"
    "If the user data file cannot be restored I can re-create it for you.\n\n"
    "The downside to me restoring the user data file for you is that\n"
    "any edits or additions made to Tovalo on the PDA will be lost.\n"
    "Tovalo plan to improve this feature in a later release.\n\n"
    "Stop the HotSync (click NO) if you have data on your PDA that you\n"
    "would like to copy down and manually enter into QuickBooks.\n\n"
    "Click YES if you want to proceed to re-create the db.\n"
    "Click NO   if you want to stop this sync.";
constexpr const char* kRepairText =
    "An attempt to read the UserConfig record from the PDA\n"
    "has failed because the record (by uid) does not exist.\n\n"
    "This error is usually the result of attempting to HotSync\n"
    "using the same UserName on more than one PDA.\n\n"
    "The solution is one of:\n"
    "   - Allow me to repair this PDA and continue HotSync.\n"
    "   - Use the PDA that was last succesfully HotSync'd.\n\n"
    "YES - Repair and continue HotSync.\n"
    "NO  - Abort HotSync.";

class PalmCheckStateTest : public PalmAdminTest {};

TEST_F(PalmCheckStateTest, EveryScenarioAsksWhatItMustAndKeepsEverythingOnNo) {
  // Among the scenarios that pass, a reload is expected exactly when fileSync is not 0. The three
  // kRecord scenarios that differ only in palmSync fix the boundary against a fileSync of 500: 400
  // and 500 pass, 501 is out of date.
  const Scenario scenarios[] = {
      {.name = "company changed, Yes", .companyChanged = true, .slot = -1, .fileSync = 500,
       .palm = Palm::kRecord, .palmSync = 400, .caption = "Marlix Tovalo",
       .textStart = kCompanyText, .warning = true, .palmEmptied = true, .reload = true},
      {.name = "company changed, No", .companyChanged = true, .slot = -1, .fileSync = 500,
       .palm = Palm::kRecord, .caption = "Marlix Tovalo", .textStart = kCompanyText,
       .warning = true, .answer = plat::IDNO, .status = "HotSync aborted by user."},
      {.name = "user file missing, Yes", .userDbMissing = true, .palm = Palm::kRecord,
       .caption = "Tovalo Conduit", .textStart = kMissingText, .palmEmptied = true},
      {.name = "user file missing, No", .userDbMissing = true, .palm = Palm::kRecord,
       .caption = "Tovalo Conduit", .textStart = kMissingText, .answer = plat::IDNO,
       .status = "HotSync aborted by user."},
      {.name = "UserConfig empty", .userConfigEmpty = true, .palm = Palm::kRecord,
       .palmEmptied = true},
      {.name = "never sent", .slot = 0, .fileSync = 500, .palm = Palm::kRecord,
       .palmEmptied = true, .reload = true},
      {.name = "Palm database missing, no direct sync yet", .slot = 9, .palm = Palm::kNone},
      {.name = "Palm database missing", .slot = 9, .fileSync = 500, .palm = Palm::kNone,
       .reload = true},
      {.name = "index records only, no direct sync yet", .slot = 9, .palm = Palm::kIndexOnly},
      {.name = "index records only", .slot = 9, .fileSync = 500, .palm = Palm::kIndexOnly,
       .reload = true},
      {.name = "record missing, Yes", .slot = -1, .fileSync = 500, .palm = Palm::kOtherRecord,
       .caption = "Marlix Tovalo", .textStart = kRepairText, .warning = true,
       .palmEmptied = true, .reload = true},
      {.name = "record missing, No", .slot = -1, .fileSync = 500, .palm = Palm::kOtherRecord,
       .caption = "Marlix Tovalo", .textStart = kRepairText, .warning = true,
       .answer = plat::IDNO, .status = "HotSync aborted by user."},
      {.name = "consistent, earlier", .slot = -1, .fileSync = 500, .palm = Palm::kRecord,
       .palmSync = 400, .reload = true},
      {.name = "consistent, equal", .slot = -1, .fileSync = 500, .palm = Palm::kRecord,
       .palmSync = 500, .reload = true},
      {.name = "Palm later", .slot = -1, .fileSync = 500, .palm = Palm::kRecord, .palmSync = 501,
       .status = "MsgId: MSG_PC_DATA_OUT_OF_DATE"},
      {.name = "read fails", .slot = -1, .fileSync = 500, .palm = Palm::kRecord,
       .failRead = true, .status = "MsgId: MSG_OPENING_PDA_USERCONFIG\n\nError in attempting"},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    tovalo::testing::TempFolder admin;
    tovalo::testing::TempFolder store;
    plat::SetWorkFolder(admin.Path());
    // Nothing at the bottom of the loop ends a round's HotSync, and a No scenario leaves by
    // continue, so the session still open is ended here before one begins on the new store folder.
    plat::PalmEndHotSync();
    ASSERT_EQ(plat::PalmBeginHotSync(store.Path(), "Ann"), SYNC_OK);
    NX_Status status;
    const NX_Path userDb(admin.File("Ann.mrx").c_str());
    const NX_Path oldDb(admin.File("Old.mrx").c_str());
    // The Palm: a UserConfig database, with the user's record or another one.
    int32_t palmId = 0;
    {
      // The inner block lets go of this table before the customer table opens, since the Sync
      // Manager allows one open database at a time.
      NX_PalmTable table(Pda(300));
      if (s.palm != Palm::kNone) {
        ASSERT_TRUE(table.Open(status));
      }
      if (s.palm == Palm::kRecord || s.palm == Palm::kOtherRecord) {
        NX_Record record(table.Table());
        record.FieldById(301, true)->SetI32(1);
        record.FieldById(319, true)->SetI32(s.palmSync);
        palmId = table.InsertRecord(status, record, false);
        ASSERT_NE(palmId, 0);
      }
    }
    {
      // The customer database is created in every scenario, even with Palm::kNone, so that there
      // is always a database whose disappearance shows that the store was emptied.
      NX_PalmTable customers(Pda(1900));
      ASSERT_TRUE(customers.Open(status));
    }
    // The Palm record's id is known only after its insert, so -1 is resolved here. With
    // kOtherRecord and a Palm id of 4, the user file would name record 54, which the Palm does not
    // hold.
    const int32_t slot = s.slot == -1 ? (s.palm == Palm::kOtherRecord ? palmId + 50 : palmId)
                                      : s.slot;
    if (!s.userDbMissing) {
      SyncTestDb user(UsrSchema, userDb);
      // Field 1904 starts at 0, so the 1 expected after a reload can only come from the check.
      user.Add(1900, {{1909, "Mason"}, {1904, "0"}, {1902, "3"}});
      if (!s.userConfigEmpty) {
        user.Add(300, {{302, std::to_string(slot)}, {319, std::to_string(s.fileSync)}});
      }
    }
    // The old file exists in every round with slot 77, which lets the end of the loop prove both
    // that a company change clears it and that nothing else touches it.
    SyncTestDb(UsrSchema, oldDb).Add(300, {{302, "77"}});
    AdminDbBuilder adminDb(NX_Path(admin.File("TovaloAdmin.mrx").c_str()));
    const int32_t company = adminDb.AddCompany("Harbour", admin.File("Harbour.mrx"));
    const int32_t userRow = adminDb.AddUser("Ann", userDb.CStr(), company);
    // For a changed company the row gets a company id one too high and the old file's path. The
    // check has to bring both fields back to the present company and user file.
    adminDb.Set(300, userRow,
                {{308, std::to_string(s.companyChanged ? company + 1 : company)},
                 {309, s.companyChanged ? oldDb.CStr() : userDb.CStr()}});
    if (s.failRead) {
      // The fault is aimed at the next read by id, counted from the calls made so far. It is set
      // after the Palm records are written because inserting them may read by id as well.
      plat::PalmFailCall(plat::PalmOp::kReadById,
                         plat::PalmCallCount(plat::PalmOp::kReadById) + 1, PALM_ERR_IO);
    }

    // Taken once all the setup is written, so any difference found later was made by the check
    // itself.
    const std::map<std::string, std::string> before =
        Snapshot({admin.Path(), plat::PalmUserFolder(store.Path(), "Ann")});
    bool passed = false;
    bool reload = false;
    std::vector<plat::MessageBoxCall> boxes;
    {
      MessageBoxScript script;
      if (s.caption) script.Expect(s.caption, s.answer);
      // The block ends the loader and this recordset before the admin row is read back below; the
      // box calls are copied out first because the script ends with it.
      NX_Ptr<NX_Recordset> row = RS_RsForTableOrderByRecId(
          status, adminDb.Path(), SvrSchema.FindTableById(300), userRow);
      ASSERT_TRUE(row) << status.Description().c_str();
      AP_PalmLoader loader(*row, "Ann");
      passed = loader.CheckPalmState(status);
      reload = loader.Reload();
      boxes = script.Calls();
    }
    // A fault that was not used up must not hit the Sync calls that inspect the store below.
    plat::PalmResetFaults();
    EXPECT_EQ(passed, *s.status == '\0') << status.Description().c_str();
    // This is a starts-with test, and an empty expected text matches any description. For the good
    // scenarios it is therefore the line above that does the checking.
    EXPECT_EQ(std::string(status.Description().c_str()).rfind(s.status, 0), 0u)
        << status.Description().c_str();
    EXPECT_EQ(reload, s.reload);
    // An ASSERT, because boxes[0] is read next and would be out of range without a call.
    ASSERT_EQ(boxes.size(), s.caption ? 1u : 0u);
    if (s.caption) {
      std::string expected = s.textStart;
      if (const size_t at = expected.find("%s"); at != std::string::npos) {
        expected.replace(at, 2, userDb.CStr());
      }
      EXPECT_EQ(boxes[0].text, expected);
      EXPECT_EQ(boxes[0].flags, plat::MB_YESNO | (s.warning ? plat::MB_ICONWARNING : 0u));
      EXPECT_EQ(boxes[0].owner, 0u);
    }
    // The checks further down describe a HotSync that went on. After a No with a changed company,
    // for example, the admin row rightly still holds the other company, so the round ends here.
    if (s.answer == plat::IDNO) {
      EXPECT_EQ(Snapshot({admin.Path(), plat::PalmUserFolder(store.Path(), "Ann")}), before);
      continue;
    }
    if (std::string(s.status).find("OUT_OF_DATE") != std::string::npos) {
      EXPECT_NE(std::string(status.Description().c_str()).find(userDb.CStr()), std::string::npos);
    }
    // The store: emptied, or as it was.
    uint8_t handle = 0;
    // Only SYNCERR_NOT_FOUND counts as emptied; another error would read as a database still
    // present.
    const int32_t open = SyncOpenDB("MRX_Customer", 0, &handle, SYNC_MODE_READ);
    if (open == SYNC_OK) SyncCloseDB(handle);
    EXPECT_EQ(open == SYNCERR_NOT_FOUND, s.palmEmptied);
    // The admin row takes the new company; the old user file forgets its Palm record.
    const tovalo::testing::DbRecord adminRow = adminDb.Row(300, userRow);
    EXPECT_EQ(adminRow.Number(308), company);
    EXPECT_EQ(adminRow.Text(309), userDb.CStr());
    // Slot 77 becomes 0 after a company change, so the old file no longer points at a record in
    // the emptied store.
    EXPECT_EQ(SyncTestDb(UsrSchema, oldDb).Rows(300)[0].Number(302), s.companyChanged ? 0 : 77);
    if (s.userDbMissing) {
      EXPECT_TRUE(NX_File(userDb, "rb").Exists());
    }
    // A reload marks the user's records for a full resend.
    if (!s.userDbMissing) {
      // The scenarios that fail with a status, such as "Palm later", are checked here too: their
      // customer must still hold 0.
      EXPECT_EQ(SyncTestDb(UsrSchema, userDb).Rows(1900)[0].Number(1904), s.reload ? 1 : 0);
    }
  }
}

}  // namespace
