// Step 5 of a synchronisation: a device user's database into the company's server database. It
// runs after the device's transfer file has been applied to the user database, where records the
// device created carry SyncFlags 0x10 and records it changed 0x20. Each such record is copied to
// its server twin (a new one gets a RecId of the server database, which the user record keeps as
// its Svr_RecId), the flag moves to the twin for step 6 to send, and the twin's references are
// rewritten in server terms (a server RecId and the QuickBooks key of its target). The user
// tables that travel one way only are then emptied, and the device's numbering and printer
// settings go back to the user's UserConfig record of the administration database, except where
// the administrator changed them since.
//
// Records that wait: a transaction the device keeps open (0x80) is neither copied nor changed,
// and a changed record whose twin still waits for QuickBooks (0x10 or 0x20) keeps its 0x20 for a
// later run.
//
// Durability: the server database is committed before the user database (the Svr_RecIds it
// writes back), then the administration database, so no user record ever names a server record
// that is not there. Each copy of a new record is noted in the server database's work records
// (SyncWork.h) in the same commit as the copy. A crash before the user database's commit leaves
// the device's record without its Svr_RecId; the next run finds the note and links the record
// to its copy instead of copying it again (a copy that has meanwhile gone to QuickBooks gets the
// device's record as a change). A change the device made is noted as well: a run that finds the
// note and the twin holding the user record's values clears the change's flag instead of
// sending the change again. The notes go once the user database holds the links, in a
// third commit of the server database (only in a run that copied or found any). A run that
// fails before the server database's commit drops what it changed in the user database.
//
// Thread safety: a UsrToSvr lives for one run on its runner's thread and is never shared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "datamodel/ControlTableRs.h"
#include "sync/CombinedRefs.h"
#include "sync/SyncStep.h"
#include "sync/SyncWork.h"

// Step 5 as its runners run it: one UsrToSvr over the process's schemas inside a mode-2 cache
// use of its own. The status takes the step's failure, else the use's.
void RunUsrToSvr(NX_Status& status, const SyncStepParams& params);

// The target of a line's item reference whose table the line's ItemType chooses (the five line
// tables of CreditMemo, Estimate, Invoice, PurchaseOrder and InvAdjustment): filled with the
// table of the schema, its RecId as key and its ListID as referenced field. Sales-tax lines
// (types 8 and 9) name an entry of ItemSalesTaxComb, where tax items and tax groups are kept
// together. False for any other relation and for a type without a table (12 among them).
bool ResolveLineItemRef(const NX_Schema& schema, NX_Record& record,
                        const NX_SchemaRelation& relation, NX_SchemaRelation& target);

class UsrToSvr : public NX_Object {
 public:
  // The schemas outlive the object.
  UsrToSvr(const NX_Schema& usrSchema, const NX_Schema& svrSchema);
  ~UsrToSvr() override;

  // The whole step for the user database params.usrPath into the server database
  // params.svrPath, with the user's settings record params.userRecId of params.admPath. The
  // first failure ends it, leaving what was written to the server database (with the notes of
  // its copies) and dropping the user database's changes; the flags and notes let a later run
  // go on.
  void Run(NX_Status& status, const SyncStepParams& params);

  // One table: the user set ordered by Svr_RecId, the server set by RecId. New records first
  // (Svr_RecId 0), then changed ones, then the references of every record written.
  void MergeTable(NX_Status& status, NX_Recordset& usrSet, NX_Recordset& svrSet);
  // Fills the new server record s from u; the RecId it gets (also u's Svr_RecId), -1 on failure.
  int32_t CopyNewRecord(NX_Status& status, const NX_SchemaTable& usrTable,
                        const NX_SchemaTable& svrTable, NX_Record& u, NX_Record& s);
  void CopyChangedRecord(NX_Status& status, const NX_SchemaTable& svrTable, NX_Record& u,
                         NX_Record& s);
  // Every field of the server table the user record holds, but SyncFlags, RecId and the
  // reference fields (Vendor's Name, a relation's key, is copied).
  static void CopyFields(const NX_SchemaTable& svrTable, NX_Record& u, NX_Record& s);
  // Whether s holds every value CopyFields would copy from u (texts byte for byte).
  static bool SameFields(const NX_SchemaTable& svrTable, NX_Record& u, NX_Record& s);
  // Rewrites the references of the server records written (by RecId) from their user twins.
  void FixReferences(NX_Status& status, NX_Recordset& usrSet, NX_Recordset& svrSet,
                     const std::vector<int32_t>& written);
  // The server RecId of the record whose user twin has the user RecId: 0 when either database
  // lacks it, -1 on failure.
  int32_t TranslateRecId(NX_Status& status, const NX_SchemaRelation& usrTarget,
                         const NX_SchemaRelation& svrTarget, int32_t usrRecId);
  // The QuickBooks key (ListID, or a header's TxnID) of the server record with that RecId; empty
  // when there is none.
  NX_String ServerListId(NX_Status& status, const NX_SchemaRelation& svrTarget, int32_t recId);
  // The device's numbering, layout and printer values of the user's settings record u into the
  // administration record a, each unless the administrator's changed flag for it is set.
  static void CopyUserConfigBack(const NX_SchemaTable& usrTable, NX_Record& u, NX_Record& a);

 private:
  void MergeTables(NX_Status& status);
  void MergePair(NX_Status& status, NX_SchemaTable& usrTable, NX_SchemaTable& svrTable);
  void EmptyOneWayTables(NX_Status& status);
  void HandBackUserConfig(NX_Status& status);
  void CopyNewRecords(NX_Status& status, NX_Recordset& usrSet, NX_Recordset& svrSet,
                      std::vector<int32_t>& written);
  // The server RecId of an earlier run's copy of the new user record u, with the server set on
  // it; 0 when there is none (or it is gone), -1 on failure.
  int32_t EarlierCopy(NX_Status& status, NX_Recordset& svrSet, NX_Record& u);
  // Links u to its earlier copy, on which the server set stands; false on failure.
  bool LinkToEarlierCopy(NX_Status& status, const NX_SchemaTable& usrTable,
                         NX_Recordset& svrSet, NX_Record& u, std::vector<int32_t>& written);
  // The notes of copies whose user record now holds its Svr_RecId (or is gone), removed after
  // the user database's commit; true when there were any (the server database is then to be
  // committed again).
  bool RemoveLinkedCopyNotes(NX_Status& status);
  // Notes this run's copy of a user record (new, or a change) to the server record.
  void NoteCopy(int32_t tableId, int32_t usrRecId, int32_t svrRecId);
  // Whether an earlier run noted the copy of u to its twin s and s holds u's values: the change
  // u carries reached s in a run that ended before the user database was written.
  bool HoldsCopiedChange(const NX_SchemaTable& svrTable, NX_Record& u, NX_Record& s);
  std::vector<UserCopy> NewCopies() const {
    std::vector<UserCopy> copies;
    for (const auto& [key, svrRecId] : m_newCopies) copies.push_back({key.first, key.second, svrRecId});
    return copies;
  }
  void CopyChangedRecords(NX_Status& status, NX_Recordset& usrSet, NX_Recordset& svrSet,
                          std::vector<int32_t>& written);
  // One reference of the server record s from its user twin u; true when s changed.
  bool FixReference(NX_Status& status, const NX_SchemaTable& svrTable,
                    const NX_SchemaRelation& usrRelation, NX_Record& u, NX_Record& s);
  // A record set ordered by an index, kept open for the lookups of one table (ReleaseLookups).
  NX_Recordset* LookupSet(NX_Status& status, const NX_Path& path, NX_SchemaTable* table,
                          int32_t indexId);
  void ReleaseLookups() { m_lookups.clear(); }

  const NX_Schema& m_usrSchema;
  const NX_Schema& m_svrSchema;
  SyncStepParams m_params;
  // The server database's Control record, which hands out the RecIds of new server records.
  std::unique_ptr<ControlTableRs> m_control;
  std::map<std::tuple<const NX_Path*, const NX_SchemaTable*, int32_t>, NX_Ptr<NX_Recordset>>
      m_lookups;
  // The user database's combined records, for what an old reference to one stands for.
  CombinedRefs m_combined;
  // This user's copies that earlier runs noted, by table and user RecId: their server RecId.
  std::map<std::pair<int32_t, int32_t>, int32_t> m_earlierCopies;
  // The notes read at the start, and this run's copies by table and user RecId.
  std::vector<UserCopy> m_copyNotes;
  std::map<std::pair<int32_t, int32_t>, int32_t> m_newCopies;
};
