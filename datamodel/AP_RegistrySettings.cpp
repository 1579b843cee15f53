// The desktop programs' settings under the product key.
#include "datamodel/AP_RegistrySettings.h"

#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"

NX_String AP_ReadSetting(NX_Status& status, const AP_Setting& setting) {
  return NX_Registry(PTH_kProductKey).GetString(status, setting.name, setting.defaultText);
}

bool AP_WriteSetting(NX_Status& status, const AP_Setting& setting, const char* text) {
  return NX_Registry(PTH_kProductKey).SetString(status, setting.name, text);
}

bool AP_DeleteSetting(NX_Status& status, const AP_Setting& setting) {
  return NX_Registry(PTH_kProductKey).DeleteValue(status, setting.name);
}

// The stored path wins; without one the answer is InventoryAdjustment.txt in the admin folder.
NX_String AP_InventoryAdjustmentPath(NX_Status& status) {
  const NX_String stored = AP_ReadSetting(status, AP_Settings::kInventoryAdjustmentPath);
  // A failed read also returns here, so the default path never hides a failure from the caller.
  if (!stored.IsEmpty() || status.Failed()) return stored;
  const NX_Path folder = PTH_AdminFolder();
  // Without an admin folder the answer is empty and no failure is set here, so callers must check
  // for an empty path.
  return folder.IsEmpty() ? NX_String() : folder.JoinChars("InventoryAdjustment.txt").ToString();
}
