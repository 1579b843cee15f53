// Paths of the administration program's files.
#include "datamodel/DbPaths.h"

#include <mutex>
#include <string>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Registry.h"
#include "NX_Common_V1/NX_Version.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_path.h"

namespace {

// Works out where the program's files lie: some by joining a fixed name to the program folder,
// others by looking up a record in the administration database. Both lookups open their record set
// through AdminTableRs, which takes the database from PTH_TovaloAdminDbPath, then search by an
// index and return one path field. An empty path means there is no answer; a failed search also
// leaves its reason in the status.
constexpr int32_t kQBCompanyTable = 700;
constexpr int32_t kQBCompanyRecIdIndex = 701;
constexpr int32_t kServerFilePathField = 705;
constexpr int32_t kUserConfigTable = 300;
constexpr int32_t kUserNameIndex = 305;
constexpr int32_t kUserFilePathField = 306;

NX_Path InAdminFolder(const char* name) {
  const NX_Path folder = PTH_AdminFolder();
  // An unknown folder gives an empty path instead of a bare file name; AdminTableRs tests for that
  // before it opens anything.
  return folder.IsEmpty() ? NX_Path() : folder.JoinChars(name);
}

// A record set over a table of the administration database ordered by an index, or null with
// a failed status.
NX_Ptr<NX_Recordset> AdminTableRs(NX_Status& status, int32_t tableId, int32_t indexId) {
  const NX_Path dbPath = PTH_TovaloAdminDbPath();
  if (dbPath.IsEmpty()) {
    status.SetDescription("*** PTH_TovaloAdminDbPath() returned empty path ***");
    return nullptr;
  }
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, tableId);
  if (!table) return nullptr;
  return RS_RsForTable(status, dbPath, table, indexId);
}

// Logs a lookup that found nothing and fails the status with the same text.
void FailUnknown(NX_Status& status, const NX_String& text) {
  LogText(text.c_str());
  status.SetDescription(text);
}

// Logs once per pair of paths that AdminDb names another database than the program folder's.
void LogSecondAdminDb(const NX_Path& registered, const NX_Path& inFolder) {
  static std::mutex mutex;
  static NX_String logged;
  const NX_String pair = registered.ToString() + "|" + inFolder.ToString();
  {
    // The lock covers only the comparison and the update of the remembered pair, so the log line
    // is written without holding it.
    std::lock_guard<std::mutex> lock(mutex);
    if (pair == logged) return;
    logged = pair;
  }
  LogPrintf("Registry value AdminDb names '%s'; '%s' is not used.", registered.CStr(),
            inFolder.CStr());
}

NX_Path FieldPath(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  // A missing field gives an empty path and leaves the status as it is, so a caller must test the
  // path as well as the status.
  return value ? NX_Path(value->Text()) : NX_Path();
}

}  // namespace

NX_Path PTH_AdminFolder() {
  return NX_Path(ProgramFolder(nullptr));
}

bool PTH_IsInAdminFolder(const NX_Path& path) {
  const NX_Path folder = PTH_AdminFolder();
  std::string nativeFolder;
  std::string nativePath;
  // A path that is empty or cannot be converted counts as outside, so a caller that deletes only
  // inside files leaves it alone.
  if (folder.IsEmpty() || path.IsEmpty() ||
      plat::NativePath(folder.CStr(), kNX_PathSpace, nativeFolder) != plat::kErrorSuccess ||
      plat::NativePath(path.CStr(), kNX_PathSpace, nativePath) != plat::kErrorSuccess) {
    return false;
  }
  while (nativeFolder.size() > 1 && nativeFolder.back() == '/') nativeFolder.pop_back();
  // The closing '/' makes the prefix end at a folder boundary: "/app" becomes "/app/", which
  // "/app2/x" does not start with. The root already ends in one. The size test below also rules
  // out the folder itself.
  if (nativeFolder != "/") nativeFolder += '/';
  return nativePath.size() > nativeFolder.size() &&
         nativePath.compare(0, nativeFolder.size(), nativeFolder) == 0;
}

NX_Path PTH_TovaloAdminDbPath() {
  const NX_Path inFolder = InAdminFolder("TovaloAdmin.mrx");
  // This status stays local: a registry value that cannot be read leads to the program folder's
  // file, not to a failure the caller sees.
  NX_Status status;
  const NX_String registered = NX_Registry(PTH_kProductKey).GetString(status, "AdminDb", "");
  if (status.Failed() || registered.IsEmpty()) return inFolder;
  const NX_Path path(registered);
  // The registered path wins in either case; this test only decides whether the unused file is
  // worth a log line.
  if (!inFolder.IsEmpty() && !path.Equals(inFolder) && NX_File(inFolder, "rb").Exists()) {
    LogSecondAdminDb(path, inFolder);
  }
  return path;
}

NX_Path PTH_DeviceProgramPath() {
  return InAdminFolder("Tovalo.exe");
}

NX_Path PTH_DeviceProgramSignaturePath() {
  return InAdminFolder("Tovalo.exe.sig");
}

NX_Path PTH_CompanyServerFilePath(NX_Status& status, int32_t companyRecId) {
  NX_Ptr<NX_Recordset> set = AdminTableRs(status, kQBCompanyTable, kQBCompanyRecIdIndex);
  if (!set) return NX_Path();
  if (!set->FindRecId(status, companyRecId)) {
    // A good status after a failed find means the record is not there. A real database error keeps
    // its own description.
    if (status.IsGood()) {
      FailUnknown(status, FormatString("CompanyRecId(%ld) is unknown to TovaloAdmin.",
                                       static_cast<long>(companyRecId)));
    }
    return NX_Path();
  }
  return FieldPath(*set, kServerFilePathField);
}

NX_Path PTH_UserFilePath(NX_Status& status, const char* userName) {
  NX_Ptr<NX_Recordset> set = AdminTableRs(status, kUserConfigTable, kUserNameIndex);
  if (!set) return NX_Path();
  // The number 305 serves both as the index to search by and as the field that holds the key.
  NX_SchemaField* nameField = set->GetSchemaTable()->FindFieldById(kUserNameIndex);
  // The key record must outlive the search, since wanted points to a field inside it.
  NX_Record key(set->GetTable());
  NX_FieldValue* wanted = nameField ? key.FieldByDef(nameField, true) : nullptr;
  if (wanted) wanted->SetString(NX_String(userName));
  // The order matters: without a key field, Seek is not called. A failed status counts as not
  // found even when Seek answers true.
  if (!wanted || !set->Seek(status, wanted) || status.Failed()) {
    if (status.IsGood()) {
      // A null name is printed as an empty text, because "%s" must not be given a null pointer.
      FailUnknown(status,
                  FormatString("User(%s) is unknown to TovaloAdmin.", userName ? userName : ""));
    }
    return NX_Path();
  }
  return FieldPath(*set, kUserFilePathField);
}
