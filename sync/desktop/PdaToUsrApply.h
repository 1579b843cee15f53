// The work of one PdaToUsrTfr::SyncPdaToUsr: the record loop with the record set of the table
// in hand, and the rules for UserConfig, conflicts and the device's check report.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "sync/CombinedRefs.h"
#include "sync/PdaToUsrTfr.h"
#include "sync/desktop/TfrRecords.h"

class PdaToUsrApply {
 public:
  explicit PdaToUsrApply(const PdaToUsrTfr& transfer);
  ~PdaToUsrApply();

  bool Run(NX_Status& status);

 private:
  // A run of records of one table: both definitions, the user table's record set and the
  // fields the rules read.
  struct TableRun {
    TableRun(NX_SchemaTable& pda, NX_SchemaTable& usr);

    NX_SchemaTable& pdaTable;
    NX_SchemaTable& usrTable;
    tfr::FieldCopier copier;
    tfr::BodyDecoder decoder;
    const NX_SchemaField* pdaRecId;
    const NX_SchemaField* pdaFlags;
    const NX_SchemaField* usrFlags;
    const NX_SchemaField* userName;
    const NX_SchemaField* itemType;
    NX_Ptr<NX_Recordset> set;
    // The device record, a value for each field of the device table in its order.
    NX_Record pdaRecord;
    std::vector<NX_FieldValue*> pdaValues;
  };

  // The runs of the process's own schemas (built once, they stay as long as the process) outlive
  // the apply: the next apply of a table takes its run up, the device record's values made,
  // instead of making it anew. A run is taken out while in use, so no two applies share one.
  bool KeepsRuns() const;
  struct KeptRuns;
  static KeptRuns& TheKeptRuns();
  static std::unique_ptr<TableRun> TakeKeptRun(const NX_SchemaTable& pda,
                                               const NX_SchemaTable& usr);
  // Lets the runs go: their record sets close, and they are kept where the schemas allow.
  void LetRunsGo();

  bool DeleteHeldBack(NX_Status& status);
  // Until the user's device has had the healed references of the user database once, the
  // references its records bring are read for what they stand for (sync/CombinedRefs.h).
  bool LoadCombinedRefs(NX_Status& status);
  // Makes the run of the record's table current; a table the records are not taken for leaves
  // no run (its records are skipped), a table the schemas lack fails the apply.
  bool SelectTable(NX_Status& status, int32_t tableId, int32_t offset, int32_t length);
  // Applies the record at that offset of the file; a body that is not whole fails the apply.
  void ApplyRecord(NX_Status& status, const uint8_t* body, int32_t size, int32_t offset);
  void SkipRecord(const char* why, const uint8_t* body, int32_t size);
  void InsertNew(NX_Status& status, TableRun& run, bool held);
  void UpdateChanged(NX_Status& status, TableRun& run, int32_t recId);
  void DropDeviceChange(TableRun& run, int32_t recId);
  void MergeUserConfig(NX_Record& usrRecord, TableRun& run);
  // Records the conflict of the device's record with the user record in the administration
  // database, unless it is recorded already.
  void RecordConflict(NX_Status& status, TableRun& run, NX_Record& usrRecord);
  bool ConflictRecorded(NX_Status& status, TableRun& run, int32_t recId);
  bool WriteDbCheckReport(NX_Status& status);

  const PdaToUsrTfr& m_tfr;
  int32_t m_tableId = 0;
  bool m_tableKnown = false;
  const char* m_skipReason = "";
  // The current run, one of the runs of the tables met so far. A run is kept for the whole
  // apply: a file whose records go back and forth between tables takes a table's run up again
  // (its record set open, its device record made) instead of making it anew.
  TableRun* m_run = nullptr;
  std::map<int32_t, std::unique_ptr<TableRun>> m_runs;
  // The held-back tables' record sets by table id, kept for the apply: the run of such a table
  // takes its set up (the table stays open, with its indexes) instead of opening another.
  std::map<int32_t, NX_Ptr<NX_Recordset>> m_heldBackSets;
  // The user database's combined records, while the device may still send old references;
  // the count of the device's records whose references were healed.
  CombinedRefs m_combined;
  int32_t m_healed = 0;
};
