// The direct road's checks: company change, missing user database, and the Palm's UserConfig
// record against the user file.
#include "Conduit/AP_PalmLoader.h"

#include "Conduit/ConduitPaths.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "Conduit/ConduitMessages.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/palm/syncmgr.h"
#include "platform/win/plat_msgbox.h"
#include "sync/TfrFormat.h"
#include "sync/UsrToPdaTfr.h"

namespace {

// 300 is the id of the UserConfig table; the ids after it are fields of its record. The admin row
// is read with 306 to 309, the user file with 302 and 319, and the Palm's own record with 319
// again. 306/309 and 307/308 are pairs: the current value, and the one last noted for the PDA.
constexpr int32_t kUserConfig = 300;
constexpr int32_t kPdaSlotId = 302;
constexpr int32_t kUserFilePath = 306;
constexpr int32_t kCompany = 307;
constexpr int32_t kCompanyPda = 308;
constexpr int32_t kUserFilePathPda = 309;
constexpr int32_t kLastDirectSync = 319;
constexpr uint32_t kFirstReadSize = 2000;

constexpr const char* kAborted = "HotSync aborted by user.";
constexpr const char* kMarlix = "Marlix Tovalo";

constexpr const char* kCompanyChanged =
    "A change of company has been made in TovaloAdmin.\n\nThe change to a new company will "
    "destroy all Tovalo\ndata on your PDA.  Changes made on the PDA since your\nlast HotSync "
    "will be lost.\n\nIf you have changes on your PDA that you wish to preserve\nthen click NO "
    "below to abort the HotSync.\n\nYES - Continue to HotSync (change to new company).\nNO  - "
    "Abort HotSync.";

constexpr const char* kRecordMissing =
    "An attempt to read the UserConfig record from the PDA\nhas failed because the record (by "
    "uid) does not exist.\n\nThis error is usually the result of attempting to HotSync\nusing "
    "the same UserName on more than one PDA.\n\nThe solution is one of:\n   - Allow me to "
    "repair this PDA and continue HotSync.\n   - Use the PDA that was last succesfully "
    "HotSync'd.\n\nYES - Repair and continue HotSync.\nNO  - Abort HotSync.";

// The empty path is tested first, so an unset field counts as a missing file without any open
// being tried.
bool FileExists(const NX_Path& path) {
  return !path.IsEmpty() && NX_File(path, "rb").Exists();
}

}  // namespace

AP_PalmLoader::AP_PalmLoader(NX_Recordset& adminUser, const char* hotSyncUser)
    : m_admin(adminUser), m_user(hotSyncUser ? hotSyncUser : "") {
  // The path is taken from the admin row once, here; the later steps all work on this copy, not on
  // the row.
  m_userDbPath = NX_Path(AdminText(kUserFilePath));
}

// A field the row does not hold reads as empty text. For a file path that leads to the same branch
// as a file that is not there.
NX_String AP_PalmLoader::AdminText(int32_t fieldId) {
  const NX_FieldValue* value = m_admin.FieldById(fieldId);
  return value ? value->Text() : NX_String();
}

// An absent field reads as 0, so two absent company numbers compare equal and raise no question.
int32_t AP_PalmLoader::AdminNumber(int32_t fieldId) {
  const NX_FieldValue* value = m_admin.FieldById(fieldId);
  return value ? value->GetI32() : 0;
}

bool AP_AskCompanyChange(NX_Status& status) {
  return AP_PalmLoader::Ask(status, kCompanyChanged, kMarlix, true);
}

bool AP_PalmLoader::Ask(NX_Status& status, const char* text, const char* caption, bool warning) {
  const uint32_t flags = plat::MB_YESNO | (warning ? plat::MB_ICONWARNING : 0);
  // Only an explicit Yes passes. Any other result, the time-out included, takes the abort path, so
  // an unattended question cannot cost Palm data.
  if (plat::MessageBoxTimeout(0, text, caption, flags, AP_QUESTION_TIMEOUT_MS) == plat::IDYES) {
    return true;
  }
  LogPrintf("%s", kAborted);
  status.SetDescription(kAborted);
  return false;
}

// The result vector ends at exactly the record's length: a 120-byte record shrinks it from 2000 to
// 120, while one of 3500 bytes is read a second time into 3500. On failure the vector's contents
// mean nothing, so test the result first.
int32_t AP_PalmLoader::ReadWhole(uint8_t handle, uint32_t id, std::vector<uint8_t>& bytes) {
  bytes.resize(kFirstReadSize);
  SyncRecordBlock block{handle, id, 0, 0, bytes.data(), kFirstReadSize, 0};
  int32_t result = SyncReadRecordById(&block);
  if (result == SYNC_OK && block.returnedSize > kFirstReadSize) {
    // Larger than the first buffer: read again at its size.
    bytes.resize(block.returnedSize);
    // The resize may have moved the vector's storage, so the old pointer must not be used for the
    // second read.
    block.buffer = bytes.data();
    block.bufferSize = block.returnedSize;
    result = SyncReadRecordById(&block);
  }
  // The smaller of the two sizes is taken so that a record reported larger than the buffer never
  // extends the vector past the bytes read.
  if (result == SYNC_OK) bytes.resize(std::min<size_t>(block.returnedSize, bytes.size()));
  return result;
}

// Callers must have the user's Yes, or know there is nothing to lose, before calling. A failure
// part way leaves the earlier tables deleted; calling again is harmless to them, since a database
// that is not found counts as deleted.
bool AP_PalmLoader::DeletePdaTables(NX_Status& status) {
  SyncBlobFile blob(m_userDbPath);
  if (!blob.Remove(status)) return false;
  for (NX_SchemaTable* table = PdaSchema.GetFirstTable(); table; table = table->GetNext()) {
    const int32_t result = SyncDeleteDB(NX_PalmDatabaseName(*table).c_str(), 0);
    if (result != SYNC_OK && result != SYNCERR_NOT_FOUND) {
      LogPrintf("SyncDeleteDB(%s) - failed with result [0x%lx].", table->GetName(),
                static_cast<unsigned long>(static_cast<uint32_t>(result)));
      AP_FailWithMessage(status, "ERR_DELETE_PDA_TABLES");
      return false;
    }
  }
  return true;
}

bool AP_PalmLoader::SetupReload(NX_Status& status) {
  LogPrintf("User data setup for re-load to Pda (possible Pda reset)");
  // Set before the setup runs, so Reload() answers true even when the setup then fails.
  m_reload = true;
  UsrToPdaTfr refresh(UsrSchema, PdaSchema, m_userDbPath, nullptr);
  return refresh.SetupRefreshAll(status);
}

// Clears the Palm slot in the file the PDA last used. If that file comes back into use,
// CheckPalmState finds slot 0 and does a full delete and reload instead of trusting an outdated
// record id. No old file, or one without a UserConfig record, is no error.
bool AP_PalmLoader::ForgetOldUserFile(NX_Status& status) {
  const NX_Path old(AdminText(kUserFilePathPda));
  if (!FileExists(old)) return true;
  NX_SchemaTable* table = RS_SchemaTableForId(status, UsrSchema, kUserConfig);
  NX_Ptr<NX_Recordset> set = table ? RS_RsForTable(status, old, table, -1) : NX_Ptr<NX_Recordset>();
  if (!set) return false;
  if (set->GetCount(status) == 0) return status.IsGood();
  set->MoveFirst(status);
  set->FieldById(kPdaSlotId)->SetI32(0);
  return set->Update(status);
}

// The checks run in a fixed order and each relies on those before it: the UserConfig record is
// read only once the file is known to exist. False means the sync must stop, with the reason in
// status.
bool AP_PalmLoader::CheckPalmState(NX_Status& status) {
  // 1. A change of company destroys the Palm's data.
  if (AdminNumber(kCompany) != AdminNumber(kCompanyPda)) {
    if (!Ask(status, kCompanyChanged, kMarlix, true)) return false;
    // ForgetOldUserFile reads the old path from the admin row, so it has to run before that field
    // is overwritten below.
    if (!DeletePdaTables(status) || !ForgetOldUserFile(status)) return false;
    m_admin.FieldById(kCompanyPda)->SetI32(AdminNumber(kCompany));
    m_admin.FieldById(kUserFilePathPda)->SetString(AdminText(kUserFilePath));
    // The row is saved last. If a deletion fails, the stored company numbers still differ and the
    // next HotSync asks again.
    if (!m_admin.Update(status)) return false;
  }
  // 2. The user database is missing: it can be made again, losing the Palm's work.
  if (!FileExists(m_userDbPath)) {
    const NX_String text =
        NX_String("A Tovalo user data file for user '") + m_user + "' was not found." +
        "\nThe expected file was:" + "\n    " + m_userDbPath.CStr() + "\n" +
        "\nIf the user data file cannot be restored I can re-create it for you." + "\n" +
        "\nThe downside to me restoring the user data file for you is that" +
        "\nany edits or additions made to Tovalo on the PDA will be lost." +
        "\nTovalo plan to improve this feature in a later release." + "\n" +
        "\nStop the HotSync (click NO) if you have data on your PDA that you" +
        "\nwould like to copy down and manually enter into QuickBooks." + "\n" +
        "\nClick YES if you want to proceed to re-create the db." +
        "\nClick NO   if you want to stop this sync.";
    if (!Ask(status, text.c_str(), "Tovalo Conduit", false)) return false;
    ControlTableRs control(UsrSchema);
    // The database is opened before anything on the Palm is deleted, so a failure here leaves the
    // Palm's data in place.
    if (!control.Open(status, m_userDbPath)) return false;
    return DeletePdaTables(status);
  }
  // 3. The user file's UserConfig record.
  int32_t lastSync = 0;
  int32_t slot = 0;
  {
    NX_SchemaTable* table = RS_SchemaTableForId(status, UsrSchema, kUserConfig);
    NX_Ptr<NX_Recordset> set =
        table ? RS_RsForTable(status, m_userDbPath, table, -1) : NX_Ptr<NX_Recordset>();
    if (!set) return false;
    const int32_t count = set->GetCount(status);
    if (status.Failed()) return false;
    if (count == 0) {
      // Lets go of the record set before the deletion starts.
      set = nullptr;
      return DeletePdaTables(status);
    }
    set->MoveFirst(status);
    lastSync = set->FieldById(kLastDirectSync)->GetI32();
    slot = set->FieldById(kPdaSlotId)->GetI32();
  }
  // 4. The Palm never received this file's UserConfig.
  if (slot == 0) return DeletePdaTables(status) && SetupReload(status);
  // 5. The Palm's UserConfig record against the file.
  return CheckPalmUserConfig(status, lastSync, slot);
}

bool AP_PalmLoader::CheckPalmUserConfig(NX_Status& status, int32_t lastSync, int32_t slot) {
  NX_SchemaTable* device = PdaSchema.FindTableById(kUserConfig);
  uint8_t handle = 0;
  int32_t result = SyncOpenDB(NX_PalmDatabaseName(*device).c_str(), 0, &handle,
                              SYNC_MODE_READ | SYNC_MODE_WRITE | SYNC_MODE_SECRET);
  if (result == SYNCERR_NOT_FOUND) {
    // The Palm lost its data.
    return lastSync == 0 || SetupReload(status);
  }
  if (result != SYNC_OK) {
    LogPrintf("SyncOpenDB(%s) - failed with result [0x%lx].", device->GetName(),
              static_cast<unsigned long>(static_cast<uint32_t>(result)));
    AP_FailWithMessage(status, "ERR_OPENING_PDA_USERCONFIG");
    return false;
  }
  uint16_t count = 0;
  result = SyncGetDBRecordCount(handle, &count);
  std::vector<uint8_t> bytes;
  // With two records or fewer the read is skipped and result stays SYNC_OK, which the test after
  // the close depends on.
  if (result == SYNC_OK && count > 2) result = ReadWhole(handle, static_cast<uint32_t>(slot), bytes);
  // Closed before any branch, because those below may wait on the user or delete this very
  // database.
  SyncCloseDB(handle);
  if (result == SYNC_OK && count <= 2) {
    // Only the index records: the Palm lost its data.
    return lastSync == 0 || SetupReload(status);
  }
  if (result == SYNCERR_NOT_FOUND) {
    if (!Ask(status, kRecordMissing, kMarlix, true)) return false;
    return DeletePdaTables(status) && SetupReload(status);
  }
  NX_Record record;
  NX_ByteReader reader(bytes.data(), bytes.size());
  // A failed read stops at the first test, so its bytes are never decoded. When only the decoding
  // fails, the log shows result 0x0.
  if (result != SYNC_OK || !RecordDeserialize(*device, record, reader)) {
    LogPrintf("Reading UserConfig record %ld from the PDA gave [0x%lx].", static_cast<long>(slot),
              static_cast<unsigned long>(static_cast<uint32_t>(result)));
    AP_FailWithMessage(status, "ERR_OPENING_PDA_USERCONFIG");
    return false;
  }
  const NX_FieldValue* palmSync = record.FieldById(kLastDirectSync, false);
  // A Palm stamp later than the file's means the file is older than the last sync: 1000 on the
  // Palm against 900 in the file stops here, while 900 against 900 goes on. A record without the
  // stamp also goes on.
  if (palmSync && palmSync->GetI32() > lastSync) {
    AP_FailWithMessage(status, "ERR_PC_DATA_OUT_OF_DATE", {{"file", m_userDbPath.CStr()}});
    return false;
  }
  // The Palm and the file agree; the road empties the Palm, so the load is a reload.
  return lastSync == 0 || SetupReload(status);
}
