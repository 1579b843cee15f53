// The administration program's additions to the list of print layouts: entries added by the
// layout editor before they are stored, and deleting a layout.
#include <cstring>

#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/AP_PrintLayoutList.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

void AP_PrintLayoutList::Add(AP_PrintLayoutEntry* entry) {
  m_entries.Add(entry);
}

AP_PrintLayoutEntry* AP_PrintLayoutList::FindByName(const char* name) const {
  const int32_t index = IndexOfName(name);
  return index < 0 ? nullptr : m_entries.GetAt(index);
}

bool AP_PrintLayoutList::DeleteLayout(NX_Status& status, const char* name) {
  const int32_t index = IndexOfName(name);
  if (index < 0) {
    status.SetDescription("Layout not found !");
    return false;
  }
  const int32_t recId = m_entries.GetAt(index)->recId;
  if (recId == 0) {
    m_entries.RemoveAt(index, true);
    return true;
  }
  // Entries the editor has not stored yet do not count: the type keeps a stored layout.
  int32_t stored = 0;
  for (int32_t i = 0; i < m_entries.GetCount(); ++i) {
    if (m_entries.GetAt(i)->recId != 0) ++stored;
  }
  if (stored <= 1) {
    status.SetDescription("Cannot delete! Must have at least 1 layout.");
    return false;
  }
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, kPrintInfoTable);
  NX_Ptr<NX_Recordset> set = table ? RS_RsForTable(status, m_dbPath, table, kRecIdField) : nullptr;
  if (!set) return false;
  if (!set->FindRecId(status, recId)) {
    if (status.IsGood()) {
      status.SetDescriptionF("PrintLayout not found for recid = '%d'", static_cast<int>(recId));
    }
    return false;
  }
  if (!set->Delete(status)) {
    if (status.IsGood()) status.SetDescription("Unable to delete the print layout.");
    return false;
  }
  m_entries.RemoveAt(index, true);
  return true;
}
