// Step 2 of a synchronisation: a company's server database into the database of one handheld
// user. It decides what the user's device holds: server records the user's settings allow are
// added, changed ones overwrite the user's copies (the company's conflict setting decides when
// the device has edits pending), copies whose server record is gone or that fall out of the
// user's settings are marked for deletion on the device, and the print layouts and the user's
// settings record are brought over from the administration database. Every record it writes
// carries SyncFlags bits that tell the next device transfer to insert, update or delete it.
//
// Three databases take part: the administration database (server schema: UserConfig,
// PrintInfo, QBCompany, Conflict), the company's server database (server schema, the data
// tables) and the user database (user schema). A user record follows its server record through
// Svr_RecId, a user layout its administration layout through Adm_RecId; a server record has
// changed since its copy was made when the two EditSequence texts differ.
//
// Thread safety: a SvrToUsr lives for one run on its runner's thread and is never shared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/CustomerFilter.h"
#include "sync/SyncStep.h"

// Step 2 as its runners run it (the administration program's step-2 thread, a device's round
// trip, the conduit): one SvrToUsr over the process's schemas inside a mode-2 cache use of its
// own, whose end writes what the step left cached. The status takes the step's failure, else
// the use's.
void RunSvrToUsr(NX_Status& status, const SyncStepParams& params);

class SvrToUsr : public NX_Object {
 public:
  // The schemas outlive the object.
  SvrToUsr(const NX_Schema& svrSchema, const NX_Schema& usrSchema);
  ~SvrToUsr() override;

  // The whole step for params.usrPath under the user params.userRecId of the administration
  // database, with params.syncResolution as the company's conflict setting. It stops at the
  // first failure, leaving what it wrote; a later run goes on from the flags in the databases.
  // At its end it commits the user and then the administration database.
  void SyncSvrToUsr(NX_Status& status, const SyncStepParams& params);

  // Overwrites one user copy (the record with RecId usrRecId of the user table tableId) from
  // its server record, as the merge overwrites a copy under the user's settings: the device's
  // change mark goes and the copy is marked for the device. For a conflict settled in the
  // server's favour. False with the status failed when the user, the copy or its server record
  // cannot be found, or a write fails.
  bool OverwriteUserCopy(NX_Status& status, const SyncStepParams& params, int32_t tableId,
                         int32_t usrRecId);

  // ---- one server table into the user's (SvrToUsrMerge.cpp) ----

  // One sorted pass over the server set (ordered by RecId) and the user set (ordered by
  // Svr_RecId), both standing on their first record; then the references of every record it
  // wrote are turned into user RecIds.
  void MergeTable(NX_Status& status, NX_Recordset& svrSet, NX_Recordset& usrSet);
  // Fills the new user record u from s; the server RecId when the user is to have it (u then
  // has 0x01, a RecId of the user database and its references as user RecIds), -1 when
  // refused or on failure. A reference into the table itself, which is being written, keeps
  // the server's value and sets *pending, for FixReferences after the table.
  int32_t AddNewRecord(NX_Status& status, const NX_SchemaTable& svrTable,
                       const NX_SchemaTable& usrTable, NX_Record& s, NX_Record& u, bool* pending);
  // Overwrites u from s, withholds what the user may not see, and marks it changed.
  void UpdateRecord(NX_Status& status, const NX_SchemaTable& usrTable, NX_Record& s, NX_Record& u);
  // Every field both tables define, but RecId and SyncFlags.
  static void CopyFields(const NX_SchemaTable& usrTable, NX_Record& s, NX_Record& u);
  // Re-points the references of the user copies of the written server records.
  void FixReferences(NX_Status& status, NX_Recordset& svrSet, NX_Recordset& usrSet,
                     const std::vector<int32_t>& written);
  // The same for one user copy u of s; answers whether a value changed. With pending given,
  // a reference into u's own table is left alone and *pending set.
  bool TranslateReferences(NX_Status& status, const NX_SchemaTable& svrTable,
                           const NX_SchemaTable& usrTable, NX_Record& s, NX_Record& u,
                           bool* pending);
  // The user RecId of the record a server reference value names: 0 when the user database
  // lacks it, -1 on failure.
  int32_t TranslateRecId(NX_Status& status, const NX_SchemaRelation& svrTarget,
                         const NX_SchemaRelation& usrTarget, int32_t value);
  // Records both versions in the conflicts table, unless a row of this step already holds
  // the same server record for the same user.
  void RecordConflict(NX_Status& status, const NX_SchemaTable& svrTable,
                      const NX_SchemaTable& usrTable, NX_Record& s, NX_Record& u);

  // ---- what the user receives (SvrToUsrRules.cpp) ----

  // Whether u, filled from s, is to be added; blanks the fields the user may not see.
  bool IsForUser(NX_Status& status, const NX_SchemaTable& usrTable, NX_Record& s, NX_Record& u);
  // Whether a transaction lies in the history window of the code and carries the prefix
  // (unless sendAll).
  bool InHistory(NX_Status& status, NX_Record& record, int32_t code, int32_t dateField,
                 bool sendAll, int32_t numberField, const NX_String& prefix);
  // Whether the user table holds a record whose key field has the value; when found and result
  // is given, the record's resultField is stored there.
  bool FindUsrRecord(NX_Status& status, int32_t tableId, int32_t keyField, int32_t value,
                     int32_t resultField, int32_t* result);
  // The upkeep after the merge of one table: records that fall out of the settings leave the
  // device, children follow their parent, a changed view permission blanks or restores its
  // fields; what was applied is noted in the user's UserConfig copy usrConfig. copiesNew: every
  // record of the user table was written by this run's merge of it, under the settings now in
  // force (a view permission then has nothing to blank or restore).
  void ApplyUserSettings(NX_Status& status, const NX_SchemaTable& usrTable, NX_Record& admConfig,
                         NX_Record& usrConfig, NX_Recordset& svrSet, NX_Recordset& usrSet,
                         bool copiesNew);
  // The history window and prefix of a transaction kind over its headers: those that fall out
  // leave the device. A kind sent by customer (customerRefField not 0) first follows its
  // customers, as FollowParents does, in the same walk.
  void PruneTransactions(NX_Status& status, NX_Recordset& svrSet, NX_Recordset& usrSet,
                         int32_t customerRefField, int32_t code, int32_t dateField, bool sendAll,
                         int32_t numberField, const NX_String& prefix, int32_t flagsField);
  // Children follow their parent (a record of the parent table, found by RecId in the child's
  // reference field): one whose parent left the user database or is marked for deletion leaves
  // the device too; one marked whose parent is back and whose server record is still there
  // returns. The parents' states are those the parent table's walk left.
  void FollowParents(NX_Status& status, int32_t parentTableId, NX_Recordset& svrSet,
                     NX_Recordset& usrSet, int32_t childRefField, int32_t childFlagsField);
  void PruneCustomers(NX_Status& status, NX_Recordset& usrSet);
  void WithdrawItems(NX_Status& status, NX_Recordset& usrSet, int32_t flagsField);
  // Restores (from the server) or blanks the fields (-1: none) of every user record.
  void ApplyFieldPermission(NX_Status& status, NX_Recordset& svrSet, NX_Recordset& usrSet,
                            bool restore, int32_t field1, int32_t field2, int32_t field3);

  // ---- layouts and settings (SvrToUsrSettings.cpp) ----

  // The administration database's print layouts into the user's.
  void SyncPrintInfo(NX_Status& status);
  // Fills a new user layout u from the administration layout a.
  void AddPrintInfo(NX_Status& status, const NX_SchemaTable& admTable,
                    const NX_SchemaTable& usrTable, NX_Record& a, NX_Record& u);
  // The administration UserConfig record into the user's copy (the values behind a changed
  // flag only while the flag is set), then the default items' accounts. The driver clears the
  // flags in admConfig (ClearChangedFlags) once the user database holding the values is
  // committed.
  void CopyUserConfig(NX_Status& status, NX_Record& admConfig, NX_Record& usrConfig);
  static void ClearChangedFlags(NX_Record& admConfig);
  // The company's Barcode setting; -1 with the status failed when it cannot be read.
  int32_t CompanyBarcode(NX_Status& status);

  // ---- support of the step's parts ----

  // The standard fields of a table, found once per table.
  struct StdFields {
    explicit StdFields(const NX_SchemaTable& table);
    const NX_SchemaTable& table;
    const NX_SchemaField* recId;
    const NX_SchemaField* svrRecId;
    const NX_SchemaField* syncFlags;
    const NX_SchemaField* editSequence;
  };
  // Which records of a parent table the user database holds after that table's upkeep, and
  // whether each is marked for deletion, by RecId: its children's walk needs no seeks.
  class ParentStates {
   public:
    enum State { kMissing, kMarked, kHeld };
    void Clear() { m_states.clear(); }
    void Add(int32_t recId, bool marked) { m_states.push_back({recId, marked}); }
    // Call once every record is added.
    void Sort();
    State Find(int32_t recId) const;

   private:
    std::vector<std::pair<int32_t, bool>> m_states;
  };

 private:
  // The user database's Control record, which hands out the RecIds of new user records.
  ControlTableRs& Control() { return *m_control; }
  // The table of the user schema with that id (a schema table the step knows exists).
  const NX_SchemaTable* UsrTable(int32_t tableId) const {
    return m_usrSchema.FindTableById(tableId);
  }

  // The driver's parts (SvrToUsr.cpp).
  bool OpenUserConfigs(NX_Status& status, NX_Recordset& admSet, NX_Recordset& usrSet);
  // The parent rule for one child c of the children set: marks or revives c itself; answers
  // whether c leaves the device by the removal rule.
  bool FollowParent(NX_Status& status, NX_Recordset& children, NX_Record& c,
                    const ParentStates& parents, NX_Recordset& svrSet, int32_t childRefField,
                    const NX_SchemaField* childFlags);
  // A record set of the user database ordered by an index, kept open for the lookups of one
  // table's merge (ReleaseLookups closes them).
  NX_Recordset* LookupSet(NX_Status& status, const NX_Path& path, NX_SchemaTable* table,
                          int32_t indexId);
  void ReleaseLookups() {
    m_lookups.clear();
    m_lastFound.clear();
  }
  // step2::FindNumber on a lookup set. During a table's merge (m_merging), a look-up into
  // another table that names a record an earlier one named (the lines of an invoice name their
  // header one after another, many invoices name one terms record) is answered from the
  // answers kept: the merge writes no table but its own.
  bool FindNumberInSet(NX_Status& status, NX_Recordset& set, const NX_SchemaField* key,
                       int32_t number, const NX_SchemaField* result, int32_t* found);

  // The merge of a server record and its user copy u: a new EditSequence overwrites u unless
  // the device has an edit pending (then the conflict setting decides); an equal one refreshes
  // the table's local fields. An overwritten copy's server RecId joins written.
  void PairRecord(NX_Status& status, const StdFields& svrFields, const StdFields& usrFields,
                  NX_Record& s, NX_Record& u, NX_Recordset& usrSet, std::vector<int32_t>& written);
  // Whether the user's view permissions keep the field of the user table at its default, and
  // resetting every such field of a record (SvrToUsrRules.cpp).
  bool IsWithheld(int32_t usrTableId, int32_t fieldId) const;
  void Withhold(int32_t usrTableId, NX_Record& u) const;
  // Everything after the UserConfig records are open.
  void Run(NX_Status& status);
  void SyncTables(NX_Status& status, bool firstSync);
  void SyncDataTable(NX_Status& status, NX_SchemaTable& svrTable, NX_SchemaTable& usrTable,
                     bool firstSync);

  const NX_Schema& m_svrSchema;
  const NX_Schema& m_usrSchema;
  SyncStepParams m_params;
  int32_t m_companyRecId = 0;
  std::unique_ptr<ControlTableRs> m_control;
  // The two UserConfig records of the running step, with the driver's sets that hold them.
  NX_Recordset* m_admConfigSet = nullptr;
  NX_Recordset* m_usrConfigSet = nullptr;
  NX_Record* m_admConfig = nullptr;
  NX_Record* m_usrConfig = nullptr;
  // The user's customer filter, read from the administration record once per run.
  CustomerFilter m_customerFilter;
  // The states the walks of the parent tables (customers, transaction headers) left, by table.
  std::map<int32_t, ParentStates> m_parentStates;
  // Record sets kept open for lookups, by database, table and index.
  std::map<std::tuple<std::string, const NX_SchemaTable*, int32_t>, NX_Ptr<NX_Recordset>> m_lookups;
  // The user table whose merge runs (MergeTable), and the answers of FindNumberInSet for each
  // lookup set, key and result field then, by number.
  const NX_SchemaTable* m_merging = nullptr;
  struct LastFound {
    const NX_Recordset* set;
    const NX_SchemaField* key;
    const NX_SchemaField* result;
    std::unordered_map<int32_t, int32_t> found;
  };
  std::vector<LastFound> m_lastFound;
};
