// What every synchronisation step between QuickBooks, the server database and a user database
// is run with: the databases and the company's settings that its runner (the round trip of a
// device's logon, the administration program's step threads, the conduit) found for it.
//
// Each step runs on its runner's thread inside a mode-2 cache use that the runner opens and
// ends (NX_DbCacheUse::End); the step commits the databases it wrote before it returns, and a
// commit that fails fails the step.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"

// The company's conflict setting (SyncResolution, QBCompany field 710): which side wins when
// both changed a record. Any value other than these two means ManualResolution.
inline constexpr int32_t CF_PDA_WINS = 1;
inline constexpr int32_t CF_QUICKBOOKS_WINS = 2;
// The value the administration program stores for ManualResolution.
inline constexpr int32_t CF_MANUAL = 4;

// The parameters of one run of a step; each step reads the members it names.
struct SyncStepParams {
  NX_Path admPath;     // the administration database (TovaloAdmin.mrx)
  NX_Path svrPath;     // the company's server database
  NX_Path usrPath;     // the user's database (the steps between server and user)
  NX_Path qbFilePath;  // the company's QuickBooks file (the steps with QuickBooks)
  NX_Path folder;      // the runner's folder (the administration database's, or the program's)
  int32_t syncResolution = CF_MANUAL;
  int32_t userRecId = -1;    // RecId of the user's UserConfig record in the administration database
  int32_t companyRecId = 0;  // RecId of the company's QBCompany record in the same database
};

// Runs one step, body(status), inside a mode-2 cache use of its own, as every runner does: the
// use ends after the body, writing what the step left cached when it is the process's last
// open use. The status takes the step's failure, else the use's.
template <class Body>
void RunInStepCacheUse(NX_Status& status, Body&& body) {
  NX_DbCacheUse use(2);
  body(status);
  NX_Status ended;
  if (!use.End(ended) && status.IsGood()) status = ended;
}
