/*
 * Compares the version text in the database header with a list of thresholds and deletes the file,
 * with its journal, when the text sorts below one. AP_DbUpgrade carries one status through the
 * steps, and each step reads the version anew through AP_DbFileVersion. The database must not be
 * open elsewhere while this runs, so the program calls it before it opens the Control record.
 */
#include "Pda/core/AP_DbUpgrade.h"

#include <cstring>

#include "NX_Common_V1/NX_DbJournal.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Version.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_DevicePaths.h"

namespace {

// The thresholds of the steps in the order they run; the fourth step does nothing.
constexpr const char* kStepThresholds[] = {
    "4.3.000.0", "4.4.000.0", "4.4.006.0", nullptr,
    "4.4.006.4", "4.4.006.6", "4.4.007.4", "5.0.000.0",
};

bool FileExists(const NX_Path& path) {
  return NX_File(path, "rb").Exists();
}

}  // namespace

bool AP_DbUpgrade(NX_Status& status) {
  for (const char* threshold : kStepThresholds) {
    if (status.Failed()) break;
    if (threshold) AP_DbUpgradeStep(status, threshold);
  }
  if (status.Failed()) LogPrintf("DbUpgrade failed - %s", status.Description().c_str());
  return status.IsGood();
}

void AP_DbUpgradeStep(NX_Status& status, const char* threshold) {
  const NX_Path path = PTH_PdaDbPath();
  const NX_String version = AP_DbFileVersion(status, AP_DefineDeviceSchema(), path);
  if (status.Failed() || version.IsEmpty()) return;
  if (std::strcmp(version.c_str(), threshold) >= 0) return;

  LogPrintf("*******Performing DbRepair(v%s->v%s) on files*******", version.c_str(),
            NX_VersionInfo().ProductVersion().c_str());
  NX_File file(path, "rb");
  file.Delete();
  // Success is judged by whether the file is gone, and the journal is touched only after that.
  if (file.Exists()) {
    status.SetDescriptionF("Unable to remove '%s'", path.CStr());
    return;
  }
  // The journal of a change that never ended belongs to the removed file only.
  NX_File(NX_DbJournal::PathOf(path), "rb").Delete();
  LogPrintf("Data file removed ok: '%s'", path.CStr());
}

NX_String AP_DbFileVersion(NX_Status& status, NX_Schema& schema, const NX_Path& path) {
  if (!FileExists(path)) return NX_String();
  NX_SchemaTable* control = schema.FindTableById(CTRL_TABLE);
  if (!control) {
    status.SetDescription("The schema has no Control table.");
    return NX_String();
  }
  // The set releases the table, and with it the file, before this returns.
  NX_Recordset set(new NX_Filter(control, -1));
  NX_DbDbTableCreate reference(path, false);
  if (!set.Open(status, reference)) return NX_String();
  NX_DbFileTable* table = set.GetTable() ? set.GetTable()->AsFileTable() : nullptr;
  NX_DbFile* database = table ? table->Database() : nullptr;
  // A table without a file or header gives an empty version while the status stays good, which a
  // step takes as nothing to do.
  if (!database || !database->Header()) return NX_String();
  return database->Header()->Version2();
}
