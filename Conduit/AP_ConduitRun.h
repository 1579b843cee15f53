// One HotSync as the HotSync Manager asks for it (OpenConduit), and the other exports' work:
// the conduit's log, the user's look-up in the administration database, the error report in
// the HotSync log and a box, the screen-update request to the administration program, and the
// start of the administration program from the configuration entry.
//
// A run takes the inter-process database lock ("Tovalo Conduit") without waiting right after
// the log is set up and holds it while it writes the databases it shares with the
// administration program; the client road gives it up just before its request goes to the
// sync server, the direct road when its objects are gone; every path gives it up before the
// error box. A shared database is open only while the lock is held.
//
// Desktop build, conduit. Threads: the HotSync Manager's; runs do not overlap.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "platform/os/plat_module.h"
#include "platform/palm/palm_conduit_abi.h"

// The status of a run: every progress report gives the HotSync Manager a turn.
class ConduitStatus : public NX_Status {
 public:
  bool Progress(const char* text, int32_t step, int32_t total) override;
};

// What the last successful look-up of this process found (zero before).
struct AP_ConduitValues {
  int32_t userRecId = 0;     // RecId (301) of the UserConfig row
  int32_t companyRecId = 0;  // UserCompanyRef_RecId (307)
  int32_t companyRowId = 0;  // RecId (701) of the QBCompany row
  NX_Path userDbPath;        // UserFilePath (306)
  NX_String userName;        // UserName (305)
};
AP_ConduitValues& AP_ConduitProcessValues();

// The texts of a database lock held elsewhere.
inline constexpr const char* AP_kConduitLockHolder = "Tovalo Conduit";

// Once per load: schemas with the Palm column, the conduit's message rows, the safe answers,
// the window namespace of the work folder.
void AP_ConduitInitOnce();
// Installs the log "<library>.log" in the admin folder (100000 bytes) and writes its opening.
bool ConduitLogSetup(NX_Status& status, plat::ModuleHandle module);
// The admin database's UserConfig record set on the row whose PdaUserName is the HotSync name.
NX_Ptr<NX_Recordset> GetUserConfigFromAdmin(NX_Status& status, const char* user);
// The QBCompany record set of the admin database on that record.
NX_Ptr<NX_Recordset> GetQBCompanyRecord(NX_Status& status, const NX_Path& adminDb,
                                        int32_t companyRecId);
// Reports a failed status in the log, the HotSync log and a box, and resets it; answers
// whether the status was good.
bool ConduitErrorReport(NX_Status& status);
// Posts the screen-update request with the run's company and user ids (0 when the look-up
// failed) to the administration program's main window.
void KickAdmin(int32_t companyRecId, int32_t userRecId);

// OpenConduit's HotSync for the user; module names the library (log file, version).
int32_t AP_RunHotSync(plat::ModuleHandle module, const char* user);
// CfgConduit's start of the administration program (its boxes logged in the conduit's log).
int32_t AP_ConfigureConduit(plat::ModuleHandle module, const PalmConfigInfo* info);
// The user name of a host structure's field, always ended within it.
NX_String AP_HostUserName(const char* field, size_t size);
