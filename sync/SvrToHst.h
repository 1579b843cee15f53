// Step 6 of a synchronisation: a company's server database into QuickBooks. It sends what the
// devices created (SyncFlags 0x10: an Add) or changed (0x20: a Mod, lists only) in requests of
// one record each, in the server schema's table order, which puts every list before the
// transactions that refer to it. On success it stores the key QuickBooks gave a new record,
// passes it to the records that refer to the new one, and clears the record's flags. A name
// QuickBooks finds in use is changed ("Smith" to "Smith_01") and sent again; an outdated
// EditSequence goes to the company's conflict setting (QuickBooks wins, the device wins, or a
// row in the conflicts table); a new transaction gets the salesperson's name and the
// customer's signature as data extensions.
//
// Durability: the server database is committed (keeping its cache) as soon as the key, the
// dependents' keys and the flags of a record QuickBooks accepted are written, so a crash sends
// again at most the record that was in flight (an Add whose answer was lost comes back as a
// duplicate or a "_01" name; an existing object is never adopted by its name).
//
// Thread safety: a SvrToHst lives for one run on its runner's thread and is never shared; the
// QuickBooks session of the run belongs to that thread.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "datamodel/SyncFields.h"
#include "sync/QBSession.h"
#include "sync/SyncStep.h"

class NX_DbFile;

// The system's two data extensions in QuickBooks.
constexpr char kDataExtUserName[] = "TovaloUserName";
constexpr char kDataExtSignature[] = "TovaloSignature";

class SvrToHst : public HstSyncStep {
 public:
  // Times a record is renamed and sent again before the step gives up.
  static constexpr int32_t kMaxRenames = 99;

  // The schema (the server schema) outlives the object.
  explicit SvrToHst(const NX_Schema& schema);
  ~SvrToHst();
  SvrToHst(const SvrToHst&) = delete;
  SvrToHst& operator=(const SvrToHst&) = delete;

  // The whole step for the company params.companyRecId: its server database params.svrPath,
  // its QuickBooks file params.qbFilePath (empty: nothing at all happens), its conflict setting
  // params.syncResolution; conflicts go to params.admPath. The first failure ends it; what was
  // sent before stays sent, with its flags cleared.
  void Run(NX_Status& status, const SyncStepParams& params);

  // ---- sending (SvrToHst.cpp) ----

  // Sends the flagged records of one table; new children wait for their new parent.
  void SendTable(NX_Status& status, QBSession& session, NX_SchemaTable& table);
  // One record (the set's current one), as an Add when isNew, else as a Mod, with the
  // renames and the conflict policy its answers call for.
  void SendRecord(NX_Status& status, QBSession& session, NX_SchemaTable& table, NX_Recordset& set,
                  bool isNew);
  // The name a record is sent again with after QuickBooks found its name in use.
  static NX_String NextFreeName(const NX_String& name);

  // ---- the records around a sent one (SvrToHstRecords.cpp) ----

  // Passes a new record's key to every record that refers to it by RecId.
  void AssignHeaderRefsToDependents(NX_Status& status, const NX_SchemaTable& table, int32_t recId,
                                    const NX_String& key);
  // In the dependent table: every record whose refField holds recId gets the key in its
  // companion field (and, with clearFlags, SyncFlags 0).
  void AssignRefs(NX_Status& status, int32_t recId, const NX_String& key, bool clearFlags,
                  int32_t tableId, int32_t refField, int32_t companionField);
  // A new credit memo or invoice is sent pending unless the registry value
  // "<table>_IsPending" says otherwise.
  void ApplyIsPending(NX_Status& status, const NX_SchemaTable& table, NX_Recordset& set);
  // Moves every payment's card number and expiry into its memo.
  void MoveCardNumbersToMemo(NX_Status& status);

  // ---- conflicts (SvrToHstConflict.cpp) ----

  // QuickBooks refused a Mod as outdated: the conflict setting decides.
  void ResolveEditSequenceConflict(NX_Status& status, QBSession& session, NX_SchemaTable& table,
                                   NX_Recordset& set);
  // Whether the conflicts table holds a step-6 conflict of that record.
  bool ConflictExists(NX_Status& status, const NX_SchemaTable& table, int32_t recId);

  // ---- data extensions (DataExt.cpp) ----

  // The definition exists in QuickBooks and is assigned to the table's object type.
  void EnsureDataExtDef(NX_Status& status, QBSession& session, int32_t tableId, const char* name,
                        const char* type, const char* ownerId);
  // Adds a value to a transaction; an empty value adds nothing.
  void AddDataExtValue(NX_Status& status, QBSession& session, int32_t tableId, const char* name,
                       const char* ownerId, const NX_String& txnId, const NX_String& value);

 private:
  // What follows QuickBooks' acceptance of a record: its key, its dependents, its flags, the
  // commit, its data extensions.
  void Accepted(NX_Status& status, QBSession& session, NX_SchemaTable& table, NX_Recordset& set,
                bool isNew, const NX_String& key, const NX_String& editSequence);
  // Whether data extensions may be sent: switched on and supported by the session's company.
  bool DataExtUsable(NX_Status& status, QBSession& session);
  // Sends one data-extension request and checks its answer; answers its status code (0 or 1).
  int32_t SendDataExtRequest(NX_Status& status, QBSession& session, const std::string& request,
                             Document& answer);

  const NX_Schema& m_schema;
  SyncStepParams m_params;
  // The server database's file, committed after each accepted record.
  NX_DbFile* m_svrDb = nullptr;
  // Set while PdaWins sends a refused record again: a second refusal ends the step.
  bool m_resending = false;
};
