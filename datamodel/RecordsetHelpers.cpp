// Record-set helpers of the synchronisation steps and the administration program.
#include "datamodel/RecordsetHelpers.h"

#include "NX_Common_V1/NX_Filter.h"
#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"

namespace {

// Opens record sets on schema tables and, when asked, moves them to one record by record id,
// ListID or Svr_RecId. The functions are layered: table-id lookups resolve a schema table, ordered
// openers pick an index and go through RS_RsForTable, and a seek or FindRecId then positions the
// set. A null result means the failure text is in the caller's status, which is passed down
// through each layer. Record id -1, or an empty ListID, asks for the opened set without
// positioning.
constexpr int32_t kQBCompanyTable = 700;

// Fails the status with a miss text unless opening or moving already failed it.
NX_Ptr<NX_Recordset> Miss(NX_Status& status, const NX_String& text) {
  // A status that has already failed keeps its first, more specific description, so callers can
  // use this after a call that may or may not have reported its own error.
  if (status.IsGood()) status.SetDescription(text);
  return nullptr;
}

// A key record for a seek on one field of the set's table.
class SeekKey {
 public:
  // The value points into the record, so m_record must stay declared before m_value, and the
  // pointer from Value() must not be used after the key is gone.
  SeekKey(NX_Recordset& set, const NX_SchemaField* field)
      : m_record(set.GetTable()), m_value(m_record.FieldByDef(field, true)) {}
  NX_FieldValue* Value() const { return m_value; }

 private:
  NX_Record m_record;
  NX_FieldValue* m_value;
};

}  // namespace

// False covers both no match and a failed status, and a plain miss may leave the status good, so
// callers pass the result on to Miss. The callers here open the set on the index of the same field
// before seeking.
bool RS_SeekText(NX_Status& status, NX_Recordset& set, const NX_SchemaField* field,
                 const NX_String& text) {
  SeekKey key(set, field);
  key.Value()->SetString(text);
  return set.Seek(status, key.Value()) && status.IsGood();
}

bool RS_SeekNumber(NX_Status& status, NX_Recordset& set, const NX_SchemaField* field,
                   int32_t number) {
  SeekKey key(set, field);
  key.Value()->SetI32(number);
  return set.Seek(status, key.Value()) && status.IsGood();
}

NX_SchemaTable* RS_SchemaTableForId(NX_Status& status, const NX_Schema& schema, int32_t tableId) {
  NX_SchemaTable* table = schema.FindTableById(tableId);
  if (!table) {
    // The cast makes the argument match %ld, since int32_t need not be a long.
    status.SetDescriptionF(
        "*** RS_SchemaTableForId() failed to find '%ld' schema table.  Please report the "
        "circumstances of this error to Support ***",
        static_cast<long>(tableId));
  }
  return table;
}

NX_Ptr<NX_Recordset> RS_RsForTable(NX_Status& status, const NX_Path& dbPath,
                                   NX_SchemaTable* schemaTable, int32_t indexId) {
  // Callers rely on this check: the ordered openers let a null table through so that it is
  // reported here.
  if (!schemaTable) {
    return Miss(status,
                "*** RS_RsForTable() was given no table.  Please report the circumstances of "
                "this error to Support ***");
  }
#ifndef NX_BUILD_PDA
  // Device builds leave this check out, so there an empty path goes on to the open.
  if (dbPath.IsEmpty()) {
    status.SetDescriptionF(
        "*** RS_RsForTable() unable to open '%s' table as path is empty.  Please report the "
        "circumstances of this error to Support ***",
        schemaTable->GetName());
    return nullptr;
  }
#endif
  NX_Ptr<NX_Recordset> set(new NX_Recordset(new NX_Filter(schemaTable, indexId)));
  NX_DbDbTableCreate reference(dbPath, true);
  if (!set->Open(status, reference)) {
    // The engine's own failure stands; an open that failed without one still fails.
    return Miss(status, FormatString("*** RS_RsForTable() unable to open '%s' table.  Please "
                                     "report the circumstances of this error to Support ***",
                                     schemaTable->GetName()));
  }
  return set;
}

NX_Ptr<NX_Recordset> RS_RsForTableOrderByRecId(NX_Status& status, const NX_Path& dbPath,
                                               NX_SchemaTable* schemaTable, int32_t recId) {
  // Index -1 is passed in place of a field id, because the positioning below uses the record id
  // and no schema field.
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, dbPath, schemaTable, -1);
  if (!set || recId == -1) return set;
  // A move that returns true but leaves the status failed also counts as a miss, and the caller
  // gets null instead of the opened set.
  if (!set->FindRecId(status, recId) || status.Failed()) {
    return Miss(status,
                FormatString("*** RS_RsForTableOrderByRecId() failed to find '%s' record with "
                             "RecId(%ld).  Please report the circumstances of this error to "
                             "Support ***",
                             schemaTable->GetName(), static_cast<long>(recId)));
  }
  return set;
}

NX_Ptr<NX_Recordset> RS_RsForTableOrderByListID(NX_Status& status, const NX_Path& dbPath,
                                                NX_SchemaTable* schemaTable, const char* listId) {
  // The field is looked up before opening because its id selects the index. A null table skips
  // both this lookup and the missing-field error, and RS_RsForTable then reports it.
  NX_SchemaField* field = schemaTable ? schemaTable->FindFieldByName("ListID") : nullptr;
  if (schemaTable && !field) {
    return Miss(status,
                FormatString("*** RS_RsForTableOrderByListID() failed to find '%s' ListID schema "
                             "field.  Please report the circumstances of this error to Support "
                             "***",
                             schemaTable->GetName()));
  }
  NX_Ptr<NX_Recordset> set =
      RS_RsForTable(status, dbPath, schemaTable, field ? field->GetId() : -1);
  const NX_String wanted(listId);
  // A null set already has its error in the status, while an empty ListID returns the set as
  // opened, ordered by ListID.
  if (!set || wanted.IsEmpty()) return set;
  if (!RS_SeekText(status, *set, field, wanted)) {
    return Miss(status,
                FormatString("*** RS_RsForTableOrderByListID() failed to find '%s' record with "
                             "ListID(%s).  Please report the circumstances of this error to "
                             "Support ***",
                             schemaTable->GetName(), wanted.c_str()));
  }
  return set;
}

NX_Ptr<NX_Recordset> RS_UsrRsForSvrRecId(NX_Status& status, const NX_Path& usrDbPath,
                                         NX_SchemaTable* schemaTable, int32_t svrRecId) {
  // Svr_RecId is a field of the user table, so this finds the user record by the server record id
  // it holds, not by its own record id.
  NX_SchemaField* field = schemaTable ? schemaTable->FindFieldByName("Svr_RecId") : nullptr;
  if (schemaTable && !field) {
    return Miss(status,
                FormatString("*** RS_UsrRsForSvrRecId() failed to find Usr '%s' Svr_RecId schema "
                             "field.  Please report the circumstances of this error to Support "
                             "***",
                             schemaTable->GetName()));
  }
  NX_Ptr<NX_Recordset> set =
      RS_RsForTable(status, usrDbPath, schemaTable, field ? field->GetId() : -1);
  // With -1 no seek is made, so a record whose Svr_RecId holds -1 can't be asked for here.
  if (!set || svrRecId == -1) return set;
  if (!RS_SeekNumber(status, *set, field, svrRecId)) {
    return Miss(status,
                FormatString("*** RS_UsrRsForSvrRecId() failed to find Usr '%s' record with "
                             "SvrRecId(%ld).  Please report the circumstances of this error to "
                             "Support ***",
                             schemaTable->GetName(), static_cast<long>(svrRecId)));
  }
  return set;
}

NX_Ptr<NX_Recordset> RS_UsrRsForTableIdSvrRecId(NX_Status& status, const NX_Path& usrDbPath,
                                                int32_t tableId, int32_t svrRecId) {
  // The id is resolved in the user schema, so the table matches the user database that usrDbPath
  // should name.
  NX_SchemaTable* table = RS_SchemaTableForId(status, UsrSchema, tableId);
  if (!table) return nullptr;
  return RS_UsrRsForSvrRecId(status, usrDbPath, table, svrRecId);
}

NX_Ptr<NX_Recordset> RS_AdminRsForTableOrderByRecId(NX_Status& status, NX_SchemaTable* schemaTable,
                                                    int32_t recId) {
  const NX_Path dbPath = PTH_TovaloAdminDbPath();
  // Checked in every build, unlike the check in RS_RsForTable, and the message names the path
  // lookup as the cause.
  if (dbPath.IsEmpty()) {
    status.SetDescription(
        "*** PTH_TovaloAdminDbPath() failed to return path.  Please report the circumstances of "
        "this error to Support ***");
    return nullptr;
  }
  return RS_RsForTableOrderByRecId(status, dbPath, schemaTable, recId);
}

NX_Ptr<NX_Recordset> RS_SvrRsForTableIdOrderByRecId(NX_Status& status, int32_t tableId,
                                                    int32_t recId) {
  // Server schema tables are opened from the administration database, so no path is taken from the
  // caller.
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, tableId);
  if (!table) return nullptr;
  return RS_AdminRsForTableOrderByRecId(status, table, recId);
}

NX_Ptr<NX_Recordset> RS_QBCompanyRsForRecId(NX_Status& status, int32_t recId) {
  // For recId 12, table 700 is resolved in SvrSchema, opened at the administration path and moved
  // to record 12; with -1 it is only opened.
  return RS_SvrRsForTableIdOrderByRecId(status, kQBCompanyTable, recId);
}
