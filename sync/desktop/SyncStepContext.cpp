// The checks of a device's logon against the registry and the administration database, and
// the round trip of a device-initiated sync with its replaceable slot.
#include "sync/SyncStepContext.h"

#include <mutex>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "sync/HstToSvr.h"
#include "sync/SvrToHst.h"
#include "sync/SvrToUsr.h"
#include "sync/UsrToSvr.h"
#include "sync/desktop/FieldReads.h"

namespace {

using fields::Number;
using fields::Text;

// Resolves a user name to the databases, company and settings of a sync, then runs the sync over
// them. CheckAll goes from the registry to the administration database, then to the user's row and
// on to the company's, each check reading what the one before it stored. StepParams packs the
// results for the steps, which RunRoundTrip calls in a fixed order, stopping at the first failure.
// RoundTrip runs the function put in the slot by SetRoundTrip, or RunRoundTrip when the slot is
// empty; that slot is shared by all contexts.
constexpr int32_t kUserConfigTable = 300;
constexpr int32_t kUserRecId = 301;
constexpr int32_t kUserName = 305;
constexpr int32_t kUserFilePath = 306;
constexpr int32_t kUserCompany = 307;
constexpr int32_t kUserActive = 314;

constexpr int32_t kQBCompanyTable = 700;
constexpr int32_t kQBCompanyRecId = 701;
constexpr int32_t kQuickbooksFilePath = 704;
constexpr int32_t kServerFilePath = 705;
constexpr int32_t kLastReadDateTime = 707;
constexpr int32_t kSyncMethod = 709;
constexpr int32_t kSyncResolution = 710;

// The mutex guards the function while it is swapped or copied, not while it runs.
struct RoundTripSlot {
  std::mutex mutex;
  RoundTripFn roundTrip;
};

// The text of a user the administration database does not hold.
NX_String UnknownUserText(const NX_String& userName) {
  return "User '" + userName + "' is not known to 'Tovalo Admin'" + "\n" +
         "Users are added to 'Tovalo' via the administration utility." + "\n" +
         "\nYou can launch 'TovaloAdmin' utility from your Start Menu.";
}

// The slot is built on the first call, so it is ready even for a caller that runs during static
// initialisation.
RoundTripSlot& Slot() {
  static RoundTripSlot slot;
  return slot;
}

}  // namespace

// False means either a failure or an unknown user, and only the status tells them apart. The user
// is filled on success alone, and tableEmpty is left unset on the early failures, so callers
// initialise it.
bool FindAdminUser(NX_Status& status, const NX_Schema& svrSchema, const NX_Path& admPath,
                   const NX_String& userName, AdminUser& user, bool* tableEmpty) {
  // A database that is not there knows nobody; looking must not create it.
  if (!admPath.IsEmpty() && !NX_File(admPath, "rb").Exists()) {
    // A missing file counts as an empty table, with the status still good, so CheckUser can
    // explain it to the user.
    if (tableEmpty) *tableEmpty = true;
    return false;
  }
  NX_SchemaTable* table = RS_SchemaTableForId(status, svrSchema, kUserConfigTable);
  // The set is opened on the user name because the Seek below looks up by that field.
  NX_Ptr<NX_Recordset> set = table ? RS_RsForTable(status, admPath, table, kUserName) : nullptr;
  if (!set) return false;
  const int32_t count = set->GetCount(status);
  if (status.Failed()) return false;
  if (tableEmpty) *tableEmpty = count == 0;
  if (count == 0) return false;
  NX_Record key(set->GetTable());
  NX_FieldValue* wanted = key.FieldByDef(table->FindFieldById(kUserName), true);
  if (!wanted) return false;
  wanted->SetString(userName);
  if (!set->Seek(status, wanted) || status.Failed()) return false;
  user.recId = Number(*set, kUserRecId);
  user.companyRecId = Number(*set, kUserCompany);
  user.userFilePath = NX_Path(Text(*set, kUserFilePath));
  const NX_FieldValue* active = set->FieldById(kUserActive);
  // A row without a value for this field reads as inactive.
  user.active = active && active->GetBool();
  return true;
}

SyncStepContext::SyncStepContext(const NX_Schema& svrSchema, const NX_Schema& usrSchema,
                                 const NX_String& userName)
    : svrSchema(svrSchema), usrSchema(usrSchema), userName(userName) {}

// The order matters: CheckUser needs admPath and CheckCompany needs companyRecId. Evaluation stops
// at the first false, so the description left in the status is that of the check that failed.
bool SyncStepContext::CheckAll(NX_Status& status) {
  return CheckAdminDb(status) && CheckUser(status) && CheckCompany(status);
}

bool SyncStepContext::CheckAdminDb(NX_Status& status) {
  const NX_String key(PTH_kProductKey);
  const NX_String head("Unable to launch file 'TovaloAdmin.mrx' (Company and User setup)");
  // A separate status keeps the registry's own error away from the caller, who gets the text below
  // instead.
  NX_Status readStatus;
  const NX_String value = NX_Registry(PTH_kProductKey).GetString(readStatus, "AdminDb", "");
  if (readStatus.Failed()) {
    status.SetDescription(head + "\nbecause a file path is missing from the registry." + "\n" +
                          "\nPath to 'TovaloAdmin.mrx' was expected in registry entry:" + "\n    " +
                          key + "\\" + "AdminDb");
    return false;
  }
  if (value.IsEmpty()) {
    status.SetDescription(
        head + "." + "\n" + "\nThe path to 'TovaloAdmin.mrx' is obtained from registry entry:" +
        "\n   " + key + "\n" + "\nThe registry entry did not contain a file path.");
    return false;
  }
  if (!NX_File(NX_Path(value), "rb").Exists()) {
    status.SetDescription(
        head + "\nbecause the file is not in the expected location." + "\n" +
        "\nThe path to 'TovaloAdmin.mrx' is obtained from registry entry:" + "\n   " + key + "\n" +
        "\nThe path returned from the registry entry was:" + "\n   " + value + "\n" +
        "\nA new file can be created by starting TovaloAdmin from StartMenu." +
        "\nYou will then need to re-add companies and users etc.");
    return false;
  }
  // The path is stored only once the file is known to exist; a failed check leaves the former
  // admPath in place.
  admPath = NX_Path(value);
  return true;
}

// Keeps the result of a lookup already made, together with the database it came from, so that
// CheckUser need not search again. It is ignored if the registry now names a different database.
void SyncStepContext::KnowUser(const NX_Path& foundIn, const AdminUser& user) {
  m_knownUserIn = foundIn;
  m_knownUser = user;
}

bool SyncStepContext::CheckUser(NX_Status& status) {
  AdminUser user;
  bool tableEmpty = false;
  bool found = false;
  // The empty tests stop a context without a known user from matching an admPath that is not set
  // either.
  if (!m_knownUserIn.IsEmpty() && !admPath.IsEmpty() && admPath.Equals(m_knownUserIn)) {
    user = m_knownUser;
    found = true;
  } else {
    found = FindAdminUser(status, svrSchema, admPath, userName, user, &tableEmpty);
  }
  if (status.Failed()) return false;
  // This comes before the test of found, which is false for an empty table too and would give the
  // other text.
  if (tableEmpty) {
    status.SetDescription("User '" + userName + "' is not known to 'TovaloAdmin'" + "\n" +
                          "Users are added to 'Tovalo' via the administration utility." + "\n" +
                          "\nYou can launch the 'TovaloAdmin' utility from your Start Menu.");
    return false;
  }
  if (!found) {
    status.SetDescription(UnknownUserText(userName));
    return false;
  }
  usrPath = user.userFilePath;
  userRecId = user.recId;
  companyRecId = user.companyRecId;
  // A companyRecId of 0 means no company. The members above are already overwritten when this
  // check fails.
  if (companyRecId == 0) {
    status.SetDescription("User '" + userName + "' is not associated with a company." + "\n" +
                          "\nUser setup is done within the 'TovaloAdmin' utility in" +
                          "\nthe User, Settings section." + "\n" +
                          "\nPlease fix and re-run HotSync.");
    return false;
  }
  return true;
}

bool SyncStepContext::CheckCompany(NX_Status& status) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, svrSchema, kQBCompanyTable);
  NX_Ptr<NX_Recordset> set =
      table ? RS_RsForTable(status, admPath, table, kQBCompanyRecId) : nullptr;
  if (!set) return false;
  if (!set->FindRecId(status, companyRecId) || status.Failed()) {
    // The text is set only for a record that was not found; a real database error keeps its own
    // description.
    if (status.IsGood()) status.SetDescription("Unable to find Company record for User.");
    return false;
  }
  svrPath = NX_Path(Text(*set, kServerFilePath));
  syncMethod = Number(*set, kSyncMethod);
  syncResolution = Number(*set, kSyncResolution);
  lastReadDateTime.SetSeconds(Number(*set, kLastReadDateTime));
  qbFilePath = NX_Path(Text(*set, kQuickbooksFilePath));
  return true;
}

// Returns the former function so that a caller can put it back later. Setting an empty one brings
// RunRoundTrip back.
RoundTripFn SetRoundTrip(RoundTripFn roundTrip) {
  std::lock_guard<std::mutex> lock(Slot().mutex);
  RoundTripFn previous = std::move(Slot().roundTrip);
  Slot().roundTrip = std::move(roundTrip);
  return previous;
}

void RoundTrip(NX_Status& status, SyncStepContext& context) {
  RoundTripFn roundTrip;
  {
    // The function is copied under the lock and called after its release. Called under it, a
    // function that itself uses SetRoundTrip would deadlock, as std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(Slot().mutex);
    roundTrip = Slot().roundTrip;
  }
  if (roundTrip) {
    roundTrip(status, context);
  } else {
    RunRoundTrip(status, context);
  }
}

// The result is a snapshot: changes made to the context afterwards do not reach steps that already
// hold their params.
SyncStepParams SyncStepContext::StepParams() const {
  SyncStepParams params;
  params.admPath = admPath;
  params.svrPath = svrPath;
  params.usrPath = usrPath;
  params.qbFilePath = qbFilePath;
  params.folder = NX_Path(admPath.Folder());
  params.syncResolution = syncResolution;
  params.userRecId = userRecId;
  params.companyRecId = companyRecId;
  return params;
}

void SyncStepContext::RunHstToSvr(NX_Status& status) {
  AdminUser user;
  // The user found here is not used further; the lookup only stops the step when the name is no
  // longer in the administration database. The ids and paths come from the context.
  if (!FindAdminUser(status, svrSchema, admPath, userName, user)) {
    if (status.IsGood()) status.SetDescription(UnknownUserText(userName));
    return;
  }
  const SyncStepParams params = StepParams();
  RunInStepCacheUse(status, [this, &params](NX_Status& stepStatus) {
    HstToSvr(svrSchema).Run(stepStatus, params);
  });
}

void RunRoundTrip(NX_Status& status, SyncStepContext& context) {
  // Without a server database nothing has been read into it, so the time of the last read goes
  // back to 0. This changes the context, not the company's row.
  if (!NX_File(context.svrPath, "rb").Exists()) context.lastReadDateTime.SetSeconds(0);
  const SyncStepParams params = context.StepParams();
  // Each step's writes are committed before the next step starts: nothing is asked of
  // QuickBooks while what the step before decided is only in memory.
  RunUsrToSvr(status, params);
  if (status.Failed()) return;
  RunInStepCacheUse(status, [&context, &params](NX_Status& stepStatus) {
    SvrToHst step(context.svrSchema);
    step.Run(stepStatus, params);
    // Taken before the status is tested, so the context learns of refusals even when the step
    // fails.
    context.refusedByQuickBooks = step.Refused();
  });
  if (status.Failed()) return;
  context.RunHstToSvr(status);
  if (status.Failed()) return;
  RunSvrToUsr(status, params);
}
