// Step 1 of a synchronisation: QuickBooks into a company's server database. It reads the whole
// company with the full query (transactions from the start dates the company's users' history
// settings ask for) and merges it, table by table, into the server database by the QuickBooks
// key: records new in QuickBooks are added with fresh RecIds, changed ones are overwritten
// (unless a device change waits for QuickBooks; then the company's conflict setting decides),
// records gone from QuickBooks are deleted, and the references of every record written are
// turned into RecIds. At its end the company's LastReadDateTime becomes now. A record the read
// left out (a value its field cannot hold, sync/QbQuery.h) keeps its stored version: it is
// neither changed nor taken for gone, and references to it still find it.
//
// The merge of a table is one pass over two sequences in one order: the QuickBooks records,
// sorted in memory, and the server records, read place by place through the index of the key
// field with only the fields the merge compares. Both use the index's comparison (the key, then
// for line tables the line number), so the two sides never disagree on which key comes first.
// The records of one key (the lines of one header) are paired by place; what changes is written
// through the table's RecId order, so a line whose number changes cannot unsettle the walk.
//
// Databases: the server database and the administration database (UserConfig, QBCompany),
// both kept open for the run and committed at its end, the server database first: a crash
// between the two leaves LastReadDateTime at the previous run, never ahead of the data.
//
// Thread safety: an HstToSvr lives for one run on its runner's thread and is never shared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/SyncFields.h"
#include "sync/SyncStep.h"

class QbPackedRecords;
class QbQueryResult;

// The QuickBooks records of one table, as the full query's parse holds them.
using QbRecords = std::vector<std::unique_ptr<NX_Record>>;

// What step 1's merge lets the server database keep of the keys of each record of the answer,
// about: the database's memory budget is raised to this many bytes a record for the merge.
constexpr int64_t kHstToSvrKeptKeyBytes = 256;

// Whether step 1 writes the table (38 tables: the company, every list and the four kinds of
// transaction with their lines).
bool IsHstToSvrTable(int32_t tableId);

class HstToSvr : public HstSyncStep {
 public:
  // The earliest transaction dates the company's users want, by kind.
  struct HistoryDates {
    NX_Date creditMemo;
    NX_Date estimate;
    NX_Date invoice;
    NX_Date purchaseOrder;
  };

  // The schema (the server schema) outlives the object.
  explicit HstToSvr(const NX_Schema& schema);
  ~HstToSvr();
  HstToSvr(const HstToSvr&) = delete;
  HstToSvr& operator=(const HstToSvr&) = delete;

  // The whole step for the company params.companyRecId of params.admPath, its QuickBooks file
  // params.qbFilePath and server database params.svrPath, under the conflict setting
  // params.syncResolution. Nothing at all when the QuickBooks file path is empty. The first
  // failure ends it with the tables before the failing one merged and LastReadDateTime
  // unchanged; a stop asked through the progress report gives "Action stopped by user.".
  void Run(NX_Status& status, const SyncStepParams& params);
  // What Run does with the query's answer, given (for measurements): the tables merged and the
  // server database committed; LastReadDateTime stays.
  void Merge(NX_Status& status, const SyncStepParams& params, QbQueryResult& result);

  // ---- the parts of the run (HstToSvr.cpp) ----

  // Every table of the step, in schema order, from the answer's buckets; the new records' ids
  // taken in runs. The records the answer left out keep their stored versions.
  void MergeTables(NX_Status& status, QbQueryResult& result, bool barcodeFromName);
  // The loop of MergeTables over the tables, count of them, reported as they come.
  void MergeEachTable(NX_Status& status, QbQueryResult& result, bool barcodeFromName,
                      int32_t count);

  // The largest history code of each kind among the company's users, as start dates; logged.
  HistoryDates ReadMaxHistory(NX_Status& status);
  // Whether the company takes item barcodes from item names (its Barcode setting is 0).
  bool BarcodeFromName(NX_Status& status);
  // The records of a combined table (CombinedTerms, ItemSalesTaxComb) made from the records of
  // one of its source tables, appended to out. taxLines and taxItems serve the sales-tax
  // groups' rates (ItemSalesTaxGrpLnItm and ItemSalesTax records); null elsewhere.
  void BuildCombinedTable(NX_SchemaTable& combined, QbRecords& out, int32_t sourceTableId,
                          const QbRecords& source, const QbRecords* taxLines,
                          const QbRecords* taxItems) const;
  // QBCompany.LastReadDateTime := now.
  void UpdateLastReadDateTime(NX_Status& status);

  // ---- the merge of one table (HstToSvrMerge.cpp) ----

  // Merges the QuickBooks records of the table (sorted here) into the server table.
  void WriteTable(NX_Status& status, NX_SchemaTable& table, QbRecords& records,
                  bool barcodeFromName);
  // The same from packed records: only their keys are read to sort them, and each record is
  // read whole when the merge comes to it and let go after, so the table's records are never
  // all held at once.
  void WriteTable(NX_Status& status, NX_SchemaTable& table, const QbPackedRecords& records,
                  bool barcodeFromName);
  // Sorts by the key field's value, then (equal keys) by LineNo; a table with equal keys and
  // no LineNo fails the status.
  void SortByKey(NX_Status& status, NX_SchemaTable& table, QbRecords& records) const;
  // Copies every value a QuickBooks record holds into a server record (RecId and SyncFlags
  // excepted, which QuickBooks never sends); the item's Barcode takes its Name when
  // nameToBarcode; a line gets its ItemType.
  void CopyRecord(NX_Status& status, NX_SchemaTable& table, NX_Record& from, NX_Record& to,
                  bool nameToBarcode);
  // ItemType of a line: the code of the first item table that holds its item's ListID; 5 for
  // a group line without item; 12 when none.
  void FixLineItemType(NX_Status& status, NX_SchemaTable& lineTable, NX_Record& record);
  // Turns the references (ListIDs) of the written records into RecIds of their targets; a
  // ListID without target is emptied and logged.
  void ResolveReferences(NX_Status& status, NX_SchemaTable& table,
                         const std::vector<int32_t>& recIds);
  // The same for one record of the table; answers whether a value changed. With pending
  // given, a reference whose target is not there yet (or lies in the record's own table, which
  // is being written) is left alone and *pending set, for ResolveReferences after the table;
  // without it, such a ListID is emptied and logged.
  bool ResolveRecordReferences(NX_Status& status, NX_SchemaTable& table, NX_Record& record,
                               bool* pending);

 private:
  struct TableFields;
  class KeyWalk;
  class QbSide;
  // The values of a record that the merge reads (null: the record holds none).
  struct MergeValues {
    enum : int { kKey, kLineNo, kRecId, kSyncFlags, kEditSequence, kName, kBarcode, kCompared };
    static constexpr int kSize = kCompared + 6;
    NX_Record* record = nullptr;
    const NX_FieldValue* read[kSize] = {};
    const NX_FieldValue* compared(size_t k) const { return read[kCompared + k]; }
  };
  enum class Pairing { kUnchanged, kCopy, kKeep };

  // The server record s meets its QuickBooks record q: unchanged, to be overwritten, or kept
  // (a device change waits and the setting is not QuickBooksWins; under PdaWins such a change
  // is one QuickBooks refused, logged).
  Pairing Pair(const TableFields& fields, const MergeValues& q, const MergeValues& s);
  // The QuickBooks records sorted by SortByKey's order, with their values.
  std::vector<MergeValues> Sorted(NX_Status& status, const TableFields& fields,
                                  QbRecords& records) const;
  // The records of one key on both sides (one each, or the lines of one header), paired by
  // place: pos is the place of the first server record in the key index, i that of the first
  // QuickBooks record; both move past the key, count follows the additions and deletions.
  void MergeRun(NX_Status& status, const TableFields& fields, KeyWalk& walk, NX_Recordset& byRecId,
                QbSide& q, size_t& i, int32_t& pos, int32_t& count, std::vector<int32_t>& written);
  // The checks of a table's fields before its merge; sets the fields' nameToBarcode.
  bool Mergeable(NX_Status& status, TableFields& fields, bool barcodeFromName) const;
  // The merge of a table's QuickBooks side, sorted, with the server table; then the references
  // of the records written.
  void MergeSorted(NX_Status& status, const TableFields& fields, QbSide& q);
  // Writes through the table's set in RecId order: a QuickBooks record added with the RecId,
  // copied over the record with the RecId; the record with the RecId deleted.
  void AddRecord(NX_Status& status, const TableFields& fields, NX_Recordset& byRecId, NX_Record& q,
                 int32_t recId, std::vector<int32_t>& written);
  void CopyOver(NX_Status& status, const TableFields& fields, NX_Recordset& byRecId, NX_Record& q,
                int32_t recId, std::vector<int32_t>& written);
  void DeleteRecord(NX_Status& status, const TableFields& fields, NX_Recordset& byRecId,
                    int32_t recId);
  // A record set of the server database ordered by the index of that field, kept open for the
  // lookups of the run.
  NX_Recordset* LookupSet(NX_Status& status, NX_SchemaTable& table, const NX_SchemaField* field);
  // The server table's record set ordered by RecId, kept open for the run.
  NX_Recordset* RecIdSet(NX_Status& status, NX_SchemaTable& table);
  // The RecId of the record of the table whose field holds the text, as a search of the
  // field's index finds it (0 when none holds it). A table merged in this run answers from the
  // keys it noted when the field is its key, without reading the file.
  int32_t FindRecId(NX_Status& status, NX_SchemaTable& table, const NX_SchemaField* field,
                    const NX_String& text);
  // Notes a key of the table being merged and the RecId of its record.
  void NoteKey(const TableFields& fields, const NX_FieldValue& key, int32_t recId);
  // Whether the read left out the record of the table with that key.
  bool IsLeftOut(const NX_SchemaTable& table, const NX_FieldValue& key) const;

  // Stores the parameters, opens both databases and the server's Control record.
  bool Begin(NX_Status& status, const SyncStepParams& params);
  // Commits the server database; a failure fails a status that was good.
  bool CommitServer(NX_Status& status);

  const NX_Schema& m_schema;
  SyncStepParams m_params;
  NX_Ptr<NX_DbFile> m_svrDb;
  NX_Ptr<NX_DbFile> m_admDb;
  std::unique_ptr<ControlTableRs> m_control;
  std::map<std::pair<const NX_SchemaTable*, int32_t>, NX_Ptr<NX_Recordset>> m_lookups;
  // The keys of each table merged in this run (a list, a transaction's headers) with their
  // RecIds, in the order of the key index; those of the table being merged as they come.
  struct KeyedRecId {
    NX_String key;
    int32_t recId;
  };
  std::map<const NX_SchemaTable*, std::vector<KeyedRecId>> m_merged;
  std::vector<KeyedRecId> m_merging;
  // The keys of the records the read left out, by table id.
  std::map<int32_t, std::vector<NX_String>> m_leftOut;
};
