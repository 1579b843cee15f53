// What a HotSync run asks of the desktop around the roads: the conduit's log, the user's row
// in the administration database, the error report, the screen-update request and the start of
// the administration program.
#include <cstring>
#include <mutex>

#include "Conduit/AP_ConduitRun.h"
#include "Conduit/ConduitMessages.h"
#include "Conduit/ConduitPaths.h"
#include "Conduit/PalmOpeners.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Version.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_file.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_path.h"
#include "platform/os/plat_process.h"
#include "platform/palm/syncmgr.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "sync/SyncStepContext.h"

namespace {

// Supplies the steps a HotSync run and the configuration entry take on the desktop side.
// AP_ConduitInitOnce comes before the look-ups, which name their tables through SvrSchema.
// GetUserConfigFromAdmin finds the user's row, follows its company id through GetQBCompanyRecord,
// and leaves ids, name and path in the one AP_ConduitValues of the process, where the roads read
// them. Failures travel in an NX_Status until ConduitErrorReport shows and clears them.
constexpr int32_t kUserConfig = 300;
constexpr int32_t kUserRecId = 301;
constexpr int32_t kUserName = 305;
constexpr int32_t kUserFilePath = 306;
constexpr int32_t kUserCompany = 307;
constexpr int32_t kPdaUserName = 316;
constexpr int32_t kQBCompany = 700;
constexpr int32_t kCompanyRecId = 701;
constexpr int32_t kLogLimit = 100000;
constexpr uint32_t kScreenUpdate = 0x47C;  // WM_USER + 0x7C
constexpr const char* kConduitCaption = "Tovalo Conduit";

// A field the set does not have reads as an empty text, so the look-up handles a missing path like
// an unset one.
NX_String Text(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  return value ? value->Text() : NX_String();
}

// A missing field reads as 0, the same value the look-up takes to mean that no company is
// assigned.
int32_t Number(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  return value ? value->GetI32() : 0;
}

// Serves both an empty UserConfig table and a table without a matching row; launch is the wording
// placed before "utility".
NX_String NotKnown(const char* user, const char* launch) {
  return NX_String("User '") + user + "' is not known to 'Tovalo Admin'" + "\n" +
         "Users are added to 'Tovalo' via the administration utility." + "\n" + "\nYou can launch " +
         launch + " utility from your Start Menu.";
}

}  // namespace

// The arguments are ignored. The answer is true each time, so a report through this status does
// not ask the work to stop.
bool ConduitStatus::Progress(const char*, int32_t, int32_t) {
  SyncYieldCycles(1);
  return true;
}

// The object is built on the first call and shared afterwards. A caller that keeps the reference
// sees the values change with the next successful look-up; one that needs a fixed picture must
// copy.
AP_ConduitValues& AP_ConduitProcessValues() {
  static AP_ConduitValues values;
  return values;
}

void AP_ConduitInitOnce() {
  static std::once_flag once;
  // Later calls return without repeating the setup, and a call that arrives during the first waits
  // for it to finish.
  std::call_once(once, [] {
    plat::UseSafeMessageBoxDefaults();
    MessageBoxesToLog();
    BuildSchemas(AP_ConduitOpeners());
    AP_ConduitAddMessageRows();
    plat::UseWorkFolderWindowNamespace();
  });
}

NX_String AP_HostUserName(const char* field, size_t size) {
  if (!field) return NX_String();
  // The length is bounded by the field, so a name that fills it without a terminator is still read
  // within it: four bytes "ABCD" with size 4 give "ABCD", and "AB", 0, "D" give "AB".
  return NX_String(field, static_cast<int32_t>(strnlen(field, size)));
}

bool ConduitLogSetup(NX_Status& status, plat::ModuleHandle module) {
  NX_VersionInfo version(module);
  // The log takes its name from the library's own file name with ".log" added.
  const NX_Path path =
      PTH_AdminProgramFolder().JoinChars((version.FileName() + ".log").c_str());
  if (!LogSetWriter(status, new NX_LogFile(path, true, kLogLimit))) return false;
  LogText("----------------------------------------------------------------------");
  LogPrintf("Application startup v%s", version.ProductVersion().c_str());
  return true;
}

NX_Ptr<NX_Recordset> GetQBCompanyRecord(NX_Status& status, const NX_Path& adminDb,
                                        int32_t companyRecId) {
  // The opening has its own status so that its cause can be wrapped into a message that names the
  // table.
  NX_Status open;
  NX_SchemaTable* table = RS_SchemaTableForId(open, SvrSchema, kQBCompany);
  NX_Ptr<NX_Recordset> set = table ? RS_RsForTable(open, adminDb, table, -1) : nullptr;
  if (!set || open.Failed()) {
    status.SetDescriptionF("Unable to open QBCompany table: Status = %s",
                           open.Description().c_str());
    return nullptr;
  }
  // A separate status tells a move that failed from a search that worked but found no such record;
  // each gets its own message.
  NX_Status move;
  const bool found = set->FindRecId(move, companyRecId);
  if (move.Failed()) {
    status.SetDescriptionF("MoveRecId(%d) failed on QBCompany table: Status = %s", companyRecId,
                           move.Description().c_str());
    return nullptr;
  }
  if (!found) {
    status.SetDescriptionF("RecId(%d) not found in QBCompany table", companyRecId);
    return nullptr;
  }
  return set;
}

// Returns the set standing on the user's row, or null. The shared values are written only after
// the path and both company checks pass, so a failed look-up leaves the earlier contents in place.
NX_Ptr<NX_Recordset> GetUserConfigFromAdmin(NX_Status& status, const char* user) {
  SyncStepContext admin(SvrSchema, UsrSchema, user);
  // The check comes before admPath is used to open the table.
  if (!admin.CheckAdminDb(status)) return nullptr;
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, kUserConfig);
  NX_Ptr<NX_Recordset> set = table ? RS_RsForTable(status, admin.admPath, table, -1) : nullptr;
  if (!set || status.Failed()) return nullptr;
  const int32_t count = set->GetCount(status);
  if (status.Failed()) return nullptr;
  if (count == 0) {
    status.SetDescription(NotKnown(user, "the 'Tovalo Admin'"));
    return nullptr;
  }
  // The first row with this PdaUserName decides: if its company or path is missing, the search
  // ends there and later rows are not tried.
  for (set->MoveFirst(status); status.IsGood() && !set->IsEOF() && !set->IsBOF();
       set->MoveNext(status)) {
    if (Text(*set, kPdaUserName) != user) continue;
    AP_ConduitValues found;
    found.userDbPath = NX_Path(Text(*set, kUserFilePath));
    found.userRecId = Number(*set, kUserRecId);
    found.companyRecId = Number(*set, kUserCompany);
    found.userName = Text(*set, kUserName);
    if (found.companyRecId == 0) {
      status.SetDescription(NX_String("User '") + user + "' is not associated with a company." +
                            "\n" + "\nUser setup is done within the 'TovaloAdmin' utility in" +
                            "\nthe User, Settings section." + "\n" +
                            "\nPlease fix and re-run HotSync.");
      return nullptr;
    }
    if (found.userDbPath.IsEmpty()) {
      status.SetDescriptionF("No UsrDb path set for User '%s'", user);
      return nullptr;
    }
    // This set is needed just long enough to read the company's RecId and closes when the function
    // returns.
    NX_Ptr<NX_Recordset> company = GetQBCompanyRecord(status, admin.admPath, found.companyRecId);
    if (!company) return nullptr;
    found.companyRowId = Number(*company, kCompanyRecId);
    AP_ConduitProcessValues() = found;
    return set;
  }
  // A good status here means the walk reached the end without a match. A failed move keeps its own
  // description.
  if (status.IsGood()) status.SetDescription(NotKnown(user, "'TovaloAdmin'"));
  return nullptr;
}

bool ConduitErrorReport(NX_Status& status) {
  if (status.IsGood()) return true;
  // The text is taken before the status is reset, and the same words go to the log, the HotSync
  // log and the box.
  const NX_String text = status.Description();
  LogText(text.c_str());
  HsLogAddEntry(text.c_str(), -1, 1);
  plat::MessageBox(0, text.c_str(), "Tovalo HotSync Msg",
                   plat::MB_OK | plat::MB_SETFOREGROUND | plat::MB_TOPMOST);
  status.Reset();
  return false;
}

void KickAdmin(int32_t companyRecId, int32_t userRecId) {
  // The window is looked up by class name with any title. Not finding it is normal when the
  // program is not running, so it is logged and not reported as an error.
  const plat::HWND admin = plat::FindWindow("TovaloAdmin", nullptr);
  if (!admin) {
    LogPrintf("Unable to KickAdmin()... TovaloAdmin probably not running.");
    return;
  }
  LogPrintf("PostMessage() to kick TovaloAdmin.");
  // Posting returns at once, so the conduit does not wait for the other program to redraw. The ids
  // travel as the two message parameters.
  plat::PostMessage(admin, kScreenUpdate, static_cast<plat::WPARAM>(companyRecId),
                    static_cast<plat::LPARAM>(userRecId));
}

// Answers 0 on every path; the user learns of a missing setting or file from a box, and a failed
// start goes to the log.
int32_t AP_ConfigureConduit(plat::ModuleHandle module, const PalmConfigInfo* info) {
  AP_ConduitInitOnce();
  NX_Status logging;
  // The result is not looked at, so a log that cannot be opened does not keep the program from
  // starting.
  ConduitLogSetup(logging, module);
  const NX_String key = NX_String(PTH_kProductKey) + "\\" + "AdminExe";
  NX_Status read;
  const NX_String exe = AP_ReadSetting(read, AP_Settings::kAdminExe);
  if (read.Failed()) {
    const NX_String text =
        NX_String("Unable to launch 'TovaloAdmin.exe' because path to exe is missing from "
                  "registry.") +
        "\n" + "\nPath to 'TovaloAdmin.exe' was expected in registry entry:" + "\n    " + key;
    plat::MessageBox(0, text.c_str(), kConduitCaption, plat::MB_OK);
    return 0;
  }
  plat::EntryKind kind = plat::EntryKind::kNone;
  int64_t size = 0;
  // An empty setting skips the inspection and leaves the kind at kNone, which leads to the same
  // box as a path that is not a file.
  if (!exe.IsEmpty()) plat::InspectEntry(exe.c_str(), kNX_PathSpace, kind, size);
  if (kind != plat::EntryKind::kFile) {
    const NX_String text =
        NX_String("Unable to launch 'TovaloAdmin.exe' because 'TovaloAdmin.exe' is not in "
                  "expected location.") +
        "\n" + "\nThe path to 'TovaloAdmin.exe' was obtained from registry entry:" + "\n    " +
        key + "\n" + "\nThe path returned from the registry entry was:" + "\n   " + exe;
    plat::MessageBox(0, text.c_str(), kConduitCaption, plat::MB_OK);
    return 0;
  }
  // Without info the program is still started, with an empty name as its argument.
  const NX_String user =
      info ? AP_HostUserName(info->userName, sizeof info->userName) : NX_String();
  std::string program;
  std::string folder;
  plat::NativePath(exe.c_str(), kNX_PathSpace, program);
  // The program starts with its own folder as the working folder.
  plat::NativePath(NX_Path(exe).Folder().c_str(), kNX_PathSpace, folder);
  int32_t error = 0;
  const plat::Handle started =
      plat::StartProcess(program, {user.c_str()}, {}, folder, nullptr, &error);
  if (started == plat::kInvalidHandle) {
    LogPrintf("*** Unable to start '%s' (error %d) ***", exe.c_str(), error);
  } else {
    // The started program is not waited for; only the handle to it is given back.
    plat::CloseHandle(started);
  }
  return 0;
}
