/*
 * Opens the single user settings record, creating it when the table is empty, and gives the
 * process one shared accessor to it. AP_AttachUserConfig sets that accessor up once a record
 * exists; AP_UserSetting and AP_UserItemMasks read through it and answer 0 until then.
 */
#include "Pda/core/AP_UserConfig.h"

#include <atomic>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MessageBox.h"

namespace {
// The atomic covers the pointer alone, not the accessor's schema or the record behind it.
std::atomic<AP_UserConfig*> g_current{nullptr};
}  // namespace

AP_UserConfig* AP_UserConfig::Current() {
  return g_current.load();
}

void AP_UserConfig::SetCurrent(AP_UserConfig* accessor) {
  g_current.store(accessor);
}

void AP_UserConfig::Init(const NX_Schema& schema) {
  SetSchema(schema);
  NX_Recordset set;
  // The set is dropped at once; opening it matters for creating a missing record.
  OpenRecord(set);
}

bool AP_UserConfig::OpenRecord(NX_Recordset& set) const {
  NX_Status ignored;
  return OpenOne(ignored, set);
}

bool AP_UserConfig::OpenOne(NX_Status& status, NX_Recordset& set) const {
  NX_SchemaTable* table = Schema() ? Schema()->FindTableById(UCFG_TABLE) : nullptr;
  if (!table) {
    status.SetDescription("The schema has no UserConfig table.");
    return false;
  }
  set.AttachFilter(new NX_Filter(table, UCFG_REC_ID));
  if (!set.OpenDefault(status)) return false;
  // Neither flag set means the set stands on a record.
  if (!set.IsBOF() && !set.IsEOF()) return true;
  MsgBoxNoOwner("UserConfigRec is being created on pda!!!!", "User Configuration", NX_MB_OK);
  set.AddNew(status);
  if (status.Failed() || !set.Update(status)) return false;
  // Stands the set on the record just written, as callers expect.
  set.MoveFirst(status);
  return status.IsGood();
}

int32_t AP_UserConfigCount(NX_Status& status, const NX_Schema& schema) {
  NX_SchemaTable* table = schema.FindTableById(UCFG_TABLE);
  if (!table) {
    status.SetDescription("The schema has no UserConfig table.");
    return -1;
  }
  NX_Recordset set(new NX_Filter(table, -1));
  if (!set.OpenDefault(status)) return -1;
  const int32_t count = set.GetCount(status);
  // Keeps a failed count apart from 0, an empty table.
  return status.Failed() ? -1 : count;
}

bool AP_AttachUserConfig(NX_Status& status, const NX_Schema& schema) {
  const int32_t count = AP_UserConfigCount(status, schema);
  if (count < 0) return false;
  // Without the count test, Init would create a record in an empty table and show its box.
  if (count > 0 && !AP_UserConfig::Current()) {
    auto* accessor = new AP_UserConfig;
    AP_UserConfig::SetCurrent(accessor);
    accessor->Init(schema);
  }
  return true;
}

int32_t AP_UserSetting(int32_t fieldId) {
  AP_UserConfig* settings = AP_UserConfig::Current();
  return settings ? settings->GetInt(fieldId) : 0;
}

AP_ItemMasks AP_UserItemMasks() {
  AP_ItemMasks masks;
  masks.inventory = AP_UserSetting(UCFG_ITEM_PERMISSION);
  masks.nonInventory = AP_UserSetting(UCFG_ITEM_NON_INVENTORY_PERMISSION);
  masks.service = AP_UserSetting(UCFG_ITEM_SERVICE_PERMISSION);
  return masks;
}
