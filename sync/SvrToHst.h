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
// A record QuickBooks refuses for any other reason keeps its flags and goes again at the next
// run, until the administrator mends or deletes it; it does not stop the run: the step goes on
// with the other records, and the refusal is logged and recorded in the event history with the
// record, QuickBooks' code and message (Refused counts them for the runner).
//
// Durability: before a record's Add is sent, a mark of the Add in flight is committed (the
// server database's work records, SyncWork.h); the key, the dependents' keys and the cleared
// flags of a record QuickBooks accepted are committed together with the mark's removal. A run
// that finds a record still marked asks QuickBooks for the object first and takes over one
// that the lost Add made (SvrToHstInFlight.cpp), so a crash never adds a record twice; an
// object that existed before the Add was sent is never taken over. A warning answered with
// the object counts as acceptance.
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
#include "sync/SyncWork.h"

class NX_DbFile;

// The system's two data extensions in QuickBooks.
constexpr char kDataExtUserName[] = "TovaloUserName";
constexpr char kDataExtSignature[] = "TovaloSignature";

// QuickBooks' time text ("2026-03-14T09:30:00-05:00") in UTC seconds; false when it is not one.
bool QbTimeToUtcSeconds(const char* text, int64_t* utcSeconds);
// Whether the object QuickBooks answered (a record of the table) is the one the Add in flight
// made: the same identity, created no earlier than the mark less the clock allowance.
bool AddInFlightMatches(const AddInFlight& mark, const NX_SchemaTable& table, NX_Record& object);

class SvrToHst : public HstSyncStep {
 public:
  // Times a record is renamed and sent again before the step gives up.
  static constexpr int32_t kMaxRenames = 99;
  // Seconds by which QuickBooks' clock may be behind ours when an object made by an Add in
  // flight is recognised.
  static constexpr int64_t kClockAllowance = 60;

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
  // The records QuickBooks refused in the last run (see above).
  int32_t Refused() const { return m_refused; }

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
  // Whether QuickBooks' version of the record (fetched) already holds everything a Mod of the
  // record would send, its EditSequence aside: a Mod whose answer was lost went before.
  bool ModAlreadyApplied(NX_Status& status, NX_SchemaTable& table, NX_Record& record,
                         NX_Record& fetched);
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
  // What QuickBooks answered for a record, or what a run found of a lost Add's object.
  struct QbAnswer {
    NX_String key;
    NX_String editSequence;
    NX_String timeCreated;
    NX_String timeModified;
    // A found object's name (lists), which the record takes; empty: the record's stays.
    NX_String name;
    // Taken over from an earlier run's Add: its EditSequence and times are stored too.
    bool adopted = false;
  };

  // What follows QuickBooks' acceptance of a record: its key, its dependents, its flags and
  // the removal of its mark, the commit, its data extensions.
  void Accepted(NX_Status& status, QBSession& session, NX_SchemaTable& table, NX_Recordset& set,
                bool isNew, const QbAnswer& answer);

  // Sends a new transaction's data-extension values, but those QuickBooks' version of it
  // (held, when given) already carries, and then removes their pending row.
  void SendDataExtValues(NX_Status& status, QBSession& session, NX_SchemaTable& table,
                         const PendingDataExt& values, NX_Record* held);
  // Sends the values that earlier runs left pending.
  void SendPendingDataExts(NX_Status& status, QBSession& session);

  // ---- Adds in flight (SvrToHstInFlight.cpp) ----

  // A list record's full name: its parents' names and its own, joined by ':'.
  NX_String FullNameOf(NX_Status& status, const NX_SchemaTable& table, NX_Record& record);
  // Writes and commits the mark of the record's Add, sent now.
  void MarkAddInFlight(NX_Status& status, const NX_SchemaTable& table, NX_Record& record);
  // Asks QuickBooks for the object the marked record's lost Add may have made; true when one
  // matched and was taken over (Accepted has run).
  bool AdoptAddInFlight(NX_Status& status, QBSession& session, NX_SchemaTable& table,
                        NX_Recordset& set, const AddInFlight& mark);
  // Commits the server database, keeping its cache.
  void CommitServer(NX_Status& status);
  // Logs and records a refusal of the record (see above) and counts it.
  void RecordRefusal(const NX_SchemaTable& table, NX_Record& record, int32_t errorCode,
                     const NX_String& message);
  // The fields a Mod of the record leaves out: texts whose stored form lost characters that
  // QuickBooks holds, while the record still holds that stored form (the device did not
  // change them).
  std::vector<int32_t> LossyTextsKept(NX_Status& status, const NX_SchemaTable& table,
                                      NX_Record& record);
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
  int32_t m_refused = 0;
};
