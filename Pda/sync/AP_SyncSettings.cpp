/*
 * Reads the device name through a fresh NX_IniFile on each call and turns a failed status into a
 * log line and false.
 */
#include "Pda/sync/AP_SyncSettings.h"

#include "NX_Common_V1/NX_IniFile.h"
#include "NX_Common_V1/NX_Log.h"
#include "Pda/core/AP_DevicePaths.h"

bool GetPdaId(NX_String& pdaId) {
  NX_Status status;
  NX_IniFile(PTH_IniFilePath()).GetValue(pdaId, status, AP_SYNC_SETTINGS, AP_KEY_PDA_NAME, "");
  if (status.Failed()) {
    LogPrintf("*** GetPdaId() failed: %s", status.Description().c_str());
    return false;
  }
  return true;
}
