// What the server needs to know, for a device's user, before it runs any step: where the
// administration database, the user's database and the company's server database and
// QuickBooks file lie, and how the company syncs. SyncStepContext gathers this from the
// registry (AdminDb, through PTH_TovaloAdminDbPath) and the administration database and checks
// it with texts a user can act on; they reach the device as its ServerMessage.
//
// For a company that syncs on the device's initiative (SyncMethod 1) the request handler then
// runs the round trip (step 5: the user database into the server database; step 6: the server
// database into QuickBooks; step 1: QuickBooks into the server database; step 2: the server
// database into the user database) through RoundTrip. Each step runs under a mode-2 cache use
// of its own and commits what it wrote before the next one starts; the first failure ends the
// round trip with its status, leaving the databases as that step left them (a record that
// QuickBooks refuses is no failure: refusedByQuickBooks counts them). The request handler runs
// it while it holds the work guard and the database lock, so no batch run of the same steps
// writes the databases meanwhile. A test may install a round trip of its own in the slot
// (SetRoundTrip).
//
// Desktop build only. A context lives for one logon on the request handler's thread.
#pragma once

#if defined(NX_BUILD_PDA)
#error "SyncStepContext.h belongs to the desktop build"
#endif

#include <cstdint>
#include <functional>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "sync/SyncStep.h"

// SyncMethod 1: the device's sync runs the QuickBooks steps.
inline constexpr int32_t SYNC_METHOD_PDA_INITIATED = 1;

// A user's record in the administration database.
struct AdminUser {
  int32_t recId = 0;         // RecId (301)
  int32_t companyRecId = 0;  // UserCompanyRef_RecId (307)
  NX_Path userFilePath;      // UserFilePath (306)
  bool active = false;       // UserActive (314)
};

// Finds the user by UserName (305, through its index; letter case is ignored) in the
// administration database at admPath (svrSchema: the server schema). True when found; false,
// with a good status, when not (tableEmpty tells whether the table holds any user; a database
// that does not exist holds none and is not created); false with a failed status when the
// database cannot be read.
bool FindAdminUser(NX_Status& status, const NX_Schema& svrSchema, const NX_Path& admPath,
                   const NX_String& userName, AdminUser& user, bool* tableEmpty = nullptr);

class SyncStepContext {
 public:
  SyncStepContext(const NX_Schema& svrSchema, const NX_Schema& usrSchema,
                  const NX_String& userName);

  // CheckAdminDb, CheckUser and CheckCompany, each only while the status is good.
  bool CheckAll(NX_Status& status);
  // admPath: the registry value AdminDb, which must name an existing file.
  bool CheckAdminDb(NX_Status& status);
  // usrPath, userRecId, companyRecId of the user's record; the user must have a company.
  bool CheckUser(NX_Status& status);
  // The user as a look-up in the administration database at foundIn found them, while nothing
  // can have changed the database since (the request handler's check under its hold):
  // CheckUser takes it when admPath is that file, and looks the user up otherwise.
  void KnowUser(const NX_Path& foundIn, const AdminUser& user);
  // svrPath, qbFilePath, syncMethod, syncResolution, lastReadDateTime of the user's company.
  bool CheckCompany(NX_Status& status);
  // Step 1 for this context's company, once the user is found again in the administration
  // database (letter case ignored).
  void RunHstToSvr(NX_Status& status);
  // The parameters of a step run for this context (the runner's folder: the administration
  // database's).
  SyncStepParams StepParams() const;

  const NX_Schema& svrSchema;
  const NX_Schema& usrSchema;
  NX_Path admPath;
  NX_Path qbFilePath;
  NX_Path svrPath;
  NX_Path usrPath;
  NX_String userName;
  int32_t userRecId = -1;
  int32_t companyRecId = -1;
  int32_t syncMethod = -1;
  int32_t syncResolution = -1;
  NX_Date lastReadDateTime{0};
  // The records QuickBooks refused in step 6 of the round trip (SvrToHst::Refused).
  int32_t refusedByQuickBooks = 0;

 private:
  NX_Path m_knownUserIn;
  AdminUser m_knownUser;
};

// The round trip of a device-initiated sync, run on the handler's thread with the checked
// context; failures in the status.
using RoundTripFn = std::function<void(NX_Status& status, SyncStepContext& context)>;

// The four steps for the checked context; failures in the status.
void RunRoundTrip(NX_Status& status, SyncStepContext& context);

// Installs a round trip in place of RunRoundTrip (empty: RunRoundTrip again); answers the one
// it replaces. Set it while no device syncs.
RoundTripFn SetRoundTrip(RoundTripFn roundTrip);
// Runs the installed round trip, or RunRoundTrip.
void RoundTrip(NX_Status& status, SyncStepContext& context);
