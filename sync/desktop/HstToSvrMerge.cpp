// Step 1's merge of one table: the QuickBooks records, sorted, against the server records in
// the order of the key field's index; then the references of the records written.
#include <algorithm>
#include <cstring>
#include <map>

#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/RecordsetHelpers.h"
#include "sync/HstToSvr.h"
#include "sync/QbQuery.h"

namespace {

constexpr int32_t kCompanyData = 1700;
constexpr int32_t kItemGroupLine = 3300;
constexpr int32_t kNoItemType = 12;
constexpr int32_t kGroupItemType = 5;
// The reference whose target may be missing without a log line: a credit memo's sales rep.
constexpr int32_t kCreditMemoSalesRepListId = 7341;

// Fields QuickBooks changes without a new EditSequence, by table.
struct ComparedFields {
  int32_t tableId;
  int32_t fields[6];
};
constexpr ComparedFields kComparedFields[] = {
    {1900, {1948, 1951}},                          // Customer: Balance, TotalBalance
    {2900, {2925, 2933, 2934, 2935, 2936, 2937}},  // Item: costs, quantities, value, date
    {6900, {6941}},                                // Vendor: Balance
};

// The tables of the items a line may name, in the order they are searched, with the code each
// gives the line's ItemType.
struct ItemTypeTable {
  int32_t tableId;
  int32_t itemType;
};
constexpr ItemTypeTable kItemTypeTables[] = {
    {2900, 1}, {3000, 2}, {3500, 3},  {4900, 4},  {3900, 7},
    {3100, 5}, {3700, 6}, {5300, 10}, {5100, 11},
};

bool IsLineTableWithItemType(int32_t tableId) {
  return tableId == 3300 || tableId == 7500 || tableId == 7900 || tableId == 8300 ||
         tableId == 8700;
}

bool NameToBarcodeTable(int32_t tableId) {
  return tableId == 2900 || tableId == 3000 || tableId == 3500 || tableId == 4900;
}

NX_String TextOf(const NX_FieldValue* value) {
  return value ? value->Text() : NX_String();
}

int32_t NumberOf(const NX_FieldValue* value) {
  return value ? value->GetI32() : 0;
}

NX_String TextOf(NX_Record& record, const NX_SchemaField* field) {
  const NX_FieldValue* value = field ? record.FieldByDef(field, false) : nullptr;
  return value ? value->Text() : NX_String();
}

int32_t NumberOf(NX_Record& record, const NX_SchemaField* field) {
  const NX_FieldValue* value = field ? record.FieldByDef(field, false) : nullptr;
  return value ? value->GetI32() : 0;
}

// Fails the status for a record the merge met or wrote that its table no longer holds.
bool Lost(NX_Status& status, const NX_SchemaTable& table, int32_t recId) {
  if (status.IsGood()) {
    status.SetDescriptionF(
        "*** Hst->Svr <%s> record RecId(%d) cannot be found again.  Please advise Tovalo "
        "Support of the circumstances of this error ***",
        table.GetName(), static_cast<int>(recId));
  }
  return false;
}

}  // namespace

// The fields of a table the merge reads, found once per table.
struct HstToSvr::TableFields {
  explicit TableFields(NX_SchemaTable& t)
      : table(t),
        key(QbKeyField(t)),
        lineNo(TableKind(t) == TableKind::TxnLine ? t.FindFieldByName("LineNo") : nullptr),
        recId(t.FindFieldByName("RecId")),
        syncFlags(t.FindFieldByName("SyncFlags")),
        editSequence(t.FindFieldByName("EditSequence")),
        name(t.FindFieldByName("Name")),
        barcode(t.FindFieldByName("Barcode")),
        companyData(t.GetId() == kCompanyData) {
    for (const ComparedFields& row : kComparedFields) {
      if (row.tableId != t.GetId()) continue;
      for (int32_t id : row.fields) {
        if (const NX_SchemaField* field = id != 0 ? t.FindFieldById(id) : nullptr) {
          compared.push_back(field);
        }
      }
    }
    if (key) emptyKey.reset(NX_Record::NewValue(key));
    if (lineNo) noLine.reset(NX_Record::NewValue(lineNo));
    const NX_SchemaField* named[MergeValues::kCompared] = {key,          lineNo, recId,  syncFlags,
                                                           editSequence, name,   barcode};
    for (int k = 0; k < MergeValues::kCompared; ++k) {
      readIds[k] = named[k] ? named[k]->GetId() : 0;
    }
    for (size_t k = 0; k < compared.size(); ++k) {
      readIds[MergeValues::kCompared + k] = compared[k]->GetId();
    }
  }

  // The values the merge reads, found in one pass over the record's values (a record holds
  // its values in a list: looking each up would walk it again and again).
  MergeValues Values(NX_Record& record) const {
    MergeValues values;
    values.record = &record;
    // Field ids name one field across the schema.
    for (const NX_FieldValue* value = record.GetFirstField(); value; value = value->GetNext()) {
      const int32_t id = value->Definition() ? value->Definition()->GetId() : 0;
      for (int k = 0; k < MergeValues::kSize; ++k) {
        if (readIds[k] == id && id != 0) values.read[k] = value;
      }
    }
    return values;
  }
  // The record's key; an empty value of the key's type when it holds none.
  const NX_FieldValue& Key(const MergeValues& values) const {
    return values.read[MergeValues::kKey] ? *values.read[MergeValues::kKey] : *emptyKey;
  }
  const NX_FieldValue& Key(NX_Record& record) const {
    const NX_FieldValue* value = record.FieldByDef(key, false);
    return value ? *value : *emptyKey;
  }
  int32_t CompareKeys(const MergeValues& a, const MergeValues& b) const {
    return Key(a).Compare(Key(b));
  }
  // The key, then (lines) the line number: the order of the key index.
  int32_t CompareOrder(const MergeValues& a, const MergeValues& b) const {
    const int32_t byKey = CompareKeys(a, b);
    if (byKey != 0 || !lineNo) return byKey;
    const NX_FieldValue* lineA = a.read[MergeValues::kLineNo];
    const NX_FieldValue* lineB = b.read[MergeValues::kLineNo];
    return (lineA ? *lineA : *noLine).Compare(lineB ? *lineB : *noLine);
  }

  NX_SchemaTable& table;
  const NX_SchemaField* key;
  const NX_SchemaField* lineNo;
  const NX_SchemaField* recId;
  const NX_SchemaField* syncFlags;
  const NX_SchemaField* editSequence;
  const NX_SchemaField* name;
  const NX_SchemaField* barcode;
  bool nameToBarcode = false;
  bool companyData;
  std::vector<const NX_SchemaField*> compared;
  // The ids of the fields Values finds, in the order of MergeValues::read (0: none).
  int32_t readIds[MergeValues::kSize] = {};
  std::unique_ptr<NX_FieldValue> emptyKey;
  std::unique_ptr<NX_FieldValue> noLine;
};

// The QuickBooks side of a table's merge, in the order of the key index. Records in memory are
// read where they are; packed ones have only their key and line number read for the sort, and
// each is read whole when the merge needs it (Whole) and let go when the merge has passed it
// (ReleaseBefore).
class HstToSvr::QbSide {
 public:
  // Records in memory, sorted (Sorted).
  explicit QbSide(std::vector<MergeValues> sorted) : m_values(std::move(sorted)) {}
  // Packed records: a record without its key is passed over (logged), the others sorted. Only
  // their keys are kept for the sort and the walk: the values of the records read whole are
  // kept apart while the merge needs them.
  QbSide(NX_Status& status, const TableFields& fields, const QbPackedRecords& packed)
      : m_packed(&packed), m_fields(&fields) {
    m_keys.reserve(packed.Count());
    size_t keyless = 0;
    for (size_t i = 0; i < packed.Count(); ++i) {
      std::unique_ptr<NX_FieldValue> key = packed.Value(i, fields.key);
      if (!key || key->IsDefault()) {
        ++keyless;
        continue;
      }
      std::unique_ptr<NX_FieldValue> lineNo =
          fields.lineNo ? packed.Value(i, fields.lineNo) : nullptr;
      m_keys.push_back({std::move(key), std::move(lineNo), i});
    }
    if (keyless > 0) {
      LogPrintf("*** Hst->Svr <%s> %d QuickBooks record(s) without %s passed over ***",
                fields.table.GetName(), static_cast<int>(keyless), fields.key->GetName());
    }
    // Sorted by place; each keeps its key and the place of its bytes.
    bool equalWithoutLineNo = false;
    std::stable_sort(m_keys.begin(), m_keys.end(), [&](const Keys& a, const Keys& b) {
      const int32_t by = fields.CompareOrder(KeysOnly(a), KeysOnly(b));
      if (by == 0 && !fields.lineNo) equalWithoutLineNo = true;
      return by < 0;
    });
    if (equalWithoutLineNo) FailEqualKeys(status, fields);
  }

  static void FailEqualKeys(NX_Status& status, const TableFields& fields) {
    status.SetDescriptionF(
        "HstToSvrSortTableCallback() - failed to find 'LineNo' SchemaField in table '%s'.",
        fields.table.GetName());
  }

  size_t size() const { return m_packed ? m_keys.size() : m_values.size(); }
  // The values of record i: its key and line number at least.
  MergeValues operator[](size_t i) const { return m_packed ? KeysOnly(m_keys[i]) : m_values[i]; }
  // Every value of record i, with the record.
  const MergeValues& Whole(size_t i) {
    if (!m_packed) return m_values[i];
    auto held = m_whole.find(i);
    if (held == m_whole.end()) {
      std::unique_ptr<NX_Record> record = m_packed->Record(m_keys[i].at);
      const MergeValues values = m_fields->Values(*record);
      held = m_whole.emplace(i, Read{std::move(record), values}).first;
    }
    return held->second.values;
  }
  // Lets go of the records before i read whole.
  void ReleaseBefore(size_t i) {
    while (!m_whole.empty() && m_whole.begin()->first < i) m_whole.erase(m_whole.begin());
  }

 private:
  struct Keys {
    std::unique_ptr<NX_FieldValue> key;
    std::unique_ptr<NX_FieldValue> lineNo;
    size_t at = 0;  // the record's place among the packed ones
  };
  struct Read {
    std::unique_ptr<NX_Record> record;
    MergeValues values;
  };
  static MergeValues KeysOnly(const Keys& keys) {
    MergeValues values;
    values.read[MergeValues::kKey] = keys.key.get();
    values.read[MergeValues::kLineNo] = keys.lineNo.get();
    return values;
  }

  std::vector<MergeValues> m_values;
  const QbPackedRecords* m_packed = nullptr;
  const TableFields* m_fields = nullptr;
  std::vector<Keys> m_keys;
  // The records read whole that the merge has not passed yet (a run of one key at most).
  std::map<size_t, Read> m_whole;
};

NX_Recordset* HstToSvr::LookupSet(NX_Status& status, NX_SchemaTable& table,
                                  const NX_SchemaField* field) {
  NX_Ptr<NX_Recordset>& set = m_lookups[{&table, field->GetId()}];
  if (!set) set = RS_RsForTable(status, m_params.svrPath, &table, field->GetId());
  return set.Get();
}

NX_Recordset* HstToSvr::RecIdSet(NX_Status& status, NX_SchemaTable& table) {
  const NX_SchemaField* recId = table.FindFieldByName("RecId");
  if (!recId) {
    status.SetDescriptionF("*** Hst->Svr table '%s' has no RecId ***", table.GetName());
    return nullptr;
  }
  return LookupSet(status, table, recId);
}

void HstToSvr::SortByKey(NX_Status& status, NX_SchemaTable& table, QbRecords& records) const {
  const TableFields fields(table);
  if (fields.key) Sorted(status, fields, records);
}

std::vector<HstToSvr::MergeValues> HstToSvr::Sorted(NX_Status& status, const TableFields& fields,
                                                    QbRecords& records) const {
  std::vector<MergeValues> values;
  values.reserve(records.size());
  for (const std::unique_ptr<NX_Record>& record : records) values.push_back(fields.Values(*record));
  bool equalWithoutLineNo = false;
  // A stable sort keeps QuickBooks' order among equal keys and stays O(n log n) whatever
  // order the answer came in.
  std::stable_sort(values.begin(), values.end(), [&](const MergeValues& a, const MergeValues& b) {
    const int32_t order = fields.CompareOrder(a, b);
    if (order == 0 && !fields.lineNo) equalWithoutLineNo = true;
    return order < 0;
  });
  if (equalWithoutLineNo) QbSide::FailEqualKeys(status, fields);
  // The records take the sorted order; the values stay with their records.
  std::vector<NX_Record*> order;
  order.reserve(values.size());
  for (const MergeValues& value : values) order.push_back(value.record);
  for (std::unique_ptr<NX_Record>& record : records) record.release();
  for (size_t i = 0; i < order.size(); ++i) records[i].reset(order[i]);
  return values;
}

void HstToSvr::CopyRecord(NX_Status& status, NX_SchemaTable& table, NX_Record& from, NX_Record& to,
                          bool nameToBarcode) {
  const NX_SchemaField* recId = table.FindFieldByName("RecId");
  const NX_SchemaField* syncFlags = table.FindFieldByName("SyncFlags");
  for (NX_FieldValue* value = from.GetFirstField(); value; value = value->GetNext()) {
    const NX_SchemaField* field = value->Definition();
    if (NX_SameField(field, recId) || NX_SameField(field, syncFlags)) continue;
    to.FieldByDef(field, true)->Assign(*value);
  }
  if (nameToBarcode) {
    const NX_SchemaField* name = table.FindFieldByName("Name");
    const NX_SchemaField* barcode = table.FindFieldByName("Barcode");
    if (name && barcode) to.FieldByDef(barcode, true)->SetString(TextOf(to, name));
  }
  if (IsLineTableWithItemType(table.GetId())) FixLineItemType(status, table, to);
}

void HstToSvr::FixLineItemType(NX_Status& status, NX_SchemaTable& lineTable, NX_Record& record) {
  const NX_SchemaField* itemType = lineTable.FindFieldByName("ItemType");
  if (!itemType) return;
  const NX_String item = TextOf(record, lineTable.FindFieldByName("ItemRef_ListId"));
  int32_t code = kNoItemType;
  if (!item.IsEmpty()) {
    for (const ItemTypeTable& row : kItemTypeTables) {
      NX_SchemaTable* table = m_schema.FindTableById(row.tableId);
      const NX_SchemaField* listId = table ? table->FindFieldByName("ListID") : nullptr;
      const int32_t found = listId ? FindRecId(status, *table, listId, item) : 0;
      if (status.Failed()) return;
      if (found != 0) {
        code = row.itemType;
        break;
      }
    }
  } else if (lineTable.GetId() != kItemGroupLine &&
             !TextOf(record, lineTable.FindFieldByName("ItemGroupRef_ListId")).IsEmpty()) {
    code = kGroupItemType;
  }
  record.FieldByDef(itemType, true)->SetI32(code);
}

HstToSvr::Pairing HstToSvr::Pair(const TableFields& fields, const MergeValues& q,
                                 const MergeValues& s) {
  using V = MergeValues;
  bool changed = std::strcmp(TextOf(q.read[V::kEditSequence]).c_str(),
                             TextOf(s.read[V::kEditSequence]).c_str()) != 0;
  if (!changed && fields.nameToBarcode) {
    changed =
        std::strcmp(TextOf(s.read[V::kBarcode]).c_str(), TextOf(s.read[V::kName]).c_str()) != 0;
  }
  for (size_t k = 0; !changed && k < fields.compared.size(); ++k) {
    // A value QuickBooks did not send cannot differ: the copy would not change it.
    const NX_FieldValue* ours = q.compared(k);
    const NX_FieldValue* theirs = s.compared(k);
    if (ours) changed = theirs ? ours->Compare(*theirs) != 0 : !ours->IsDefault();
  }
  if (!changed) return Pairing::kUnchanged;
  if (NumberOf(s.read[V::kSyncFlags]) == 0 || m_params.syncResolution == CF_QUICKBOOKS_WINS) {
    return Pairing::kCopy;
  }
  if (m_params.syncResolution == CF_PDA_WINS) {
    // Step 6 sends a device's change before this step runs, so one that still waits is one
    // QuickBooks refused (SvrToHst.h): the device's version stays and goes again next time.
    LogPrintf(
        "*** Hst->Svr <%s> record RecId(%d) keeps the device's change that QuickBooks refused; "
        "as SyncResolution is CF_PDA_WINS QuickBooks' version is not taken ***",
        fields.table.GetName(), static_cast<int>(NumberOf(s.read[V::kRecId])));
  }
  return Pairing::kKeep;
}

// The server records in the order of the key index, each read with only the fields the merge
// compares: most records of a run are unchanged, and reading them whole would cost more than
// the merge itself.
class HstToSvr::KeyWalk {
 public:
  KeyWalk(const TableFields& fields, NX_Recordset& keyOrder)
      : m_table(keyOrder.GetTable()),
        m_index(m_table ? m_table->FindIndex(fields.key->GetId()) : nullptr),
        m_probe(m_table) {
    for (const NX_SchemaField* field : {fields.key, fields.lineNo, fields.recId, fields.syncFlags,
                                        fields.editSequence, fields.name, fields.barcode}) {
      if (field) m_fields.push_back(field);
    }
    m_fields.insert(m_fields.end(), fields.compared.begin(), fields.compared.end());
  }

  bool Ready(NX_Status& status, const NX_SchemaTable& table) const {
    if (!m_index) {
      status.SetDescriptionF(
          "*** Hst->Svr table '%s' has no index of its QuickBooks key.  Please advise Tovalo "
          "Support of the circumstances of this error ***",
          table.GetName());
    }
    return m_index != nullptr;
  }
  int32_t Count(NX_Status& status) { return m_index->GetCount(status); }
  // The record at the place; null with the status failed when it cannot be read.
  NX_Record* At(NX_Status& status, int32_t position) {
    const int32_t slotId = m_index->SlotIdAt(status, position);
    if (status.Failed()) return nullptr;
    if (slotId < 0) {
      status.SetDescriptionF("Index %ld has no record at position %ld",
                             static_cast<long>(m_index->GetId()), static_cast<long>(position));
      return nullptr;
    }
    const bool read = m_table->ReadFields(status, slotId, m_probe, m_fields.data(),
                                          static_cast<int32_t>(m_fields.size()));
    return read && status.IsGood() ? &m_probe : nullptr;
  }

 private:
  NX_DbTable* m_table;
  NX_DbIndex* m_index;
  NX_Record m_probe;
  std::vector<const NX_SchemaField*> m_fields;
};

int32_t HstToSvr::FindRecId(NX_Status& status, NX_SchemaTable& table, const NX_SchemaField* field,
                            const NX_String& text) {
  const auto merged = m_merged.find(&table);
  if (merged != m_merged.end() && NX_SameField(field, QbKeyField(table))) {
    // The first of equal keys, as the index's search answers.
    const std::vector<KeyedRecId>& keys = merged->second;
    const auto found = std::lower_bound(
        keys.begin(), keys.end(), text, [](const KeyedRecId& entry, const NX_String& wanted) {
          return NX_CompareTextNoCase(entry.key.c_str(), entry.key.GetLength(), wanted.c_str(),
                                      wanted.GetLength()) < 0;
        });
    const bool equal = found != keys.end() &&
                       NX_CompareTextNoCase(found->key.c_str(), found->key.GetLength(),
                                            text.c_str(), text.GetLength()) == 0;
    return equal ? found->recId : 0;
  }
  NX_Recordset* set = LookupSet(status, table, field);
  if (!set || !RS_SeekText(status, *set, field, text)) return 0;
  return NumberOf(*set->GetRecord(), table.FindFieldByName("RecId"));
}

void HstToSvr::NoteKey(const TableFields& fields, const NX_FieldValue& key, int32_t recId) {
  // Lines share their header's key: they are never looked up by it.
  if (!fields.lineNo && !fields.companyData) m_merging.push_back({key.Text(), recId});
}

bool HstToSvr::IsLeftOut(const NX_SchemaTable& table, const NX_FieldValue& key) const {
  const auto keys = m_leftOut.find(table.GetId());
  if (keys == m_leftOut.end()) return false;
  const NX_String text = key.Text();
  for (const NX_String& leftOut : keys->second) {
    if (NX_CompareTextNoCase(leftOut.c_str(), leftOut.GetLength(), text.c_str(),
                             text.GetLength()) == 0) {
      return true;
    }
  }
  return false;
}

void HstToSvr::AddRecord(NX_Status& status, const TableFields& fields, NX_Recordset& byRecId,
                         NX_Record& q, int32_t recId, std::vector<int32_t>& written) {
  if (recId < 0) return;
  NoteKey(fields, fields.Key(q), recId);
  byRecId.AddNew(status);
  NX_Record& record = *byRecId.GetRecord();
  CopyRecord(status, fields.table, q, record, fields.nameToBarcode);
  record.FieldByDef(fields.recId, true)->SetI32(recId);
  // Written once with its references: a record stored first with empty references and
  // changed afterwards would move in every index of a reference field.
  bool pending = false;
  if (status.IsGood()) ResolveRecordReferences(status, fields.table, record, &pending);
  if (status.IsGood() && byRecId.Update(status) && pending) written.push_back(recId);
}

void HstToSvr::CopyOver(NX_Status& status, const TableFields& fields, NX_Recordset& byRecId,
                        NX_Record& q, int32_t recId, std::vector<int32_t>& written) {
  if (!RS_SeekNumber(status, byRecId, fields.recId, recId)) {
    Lost(status, fields.table, recId);
    return;
  }
  CopyRecord(status, fields.table, q, *byRecId.GetRecord(), fields.nameToBarcode);
  bool pending = false;
  if (status.IsGood())
    ResolveRecordReferences(status, fields.table, *byRecId.GetRecord(), &pending);
  if (status.IsGood() && byRecId.Update(status) && pending) written.push_back(recId);
}

void HstToSvr::DeleteRecord(NX_Status& status, const TableFields& fields, NX_Recordset& byRecId,
                            int32_t recId) {
  if (RS_SeekNumber(status, byRecId, fields.recId, recId)) {
    byRecId.Delete(status);
  } else {
    Lost(status, fields.table, recId);
  }
}

void HstToSvr::MergeRun(NX_Status& status, const TableFields& fields, KeyWalk& walk,
                        NX_Recordset& byRecId, QbSide& q, size_t& i, int32_t& pos,
                        int32_t& count, std::vector<int32_t>& written) {
  // Read the server's run, pairing each record with QuickBooks' record of the same place, and
  // note what to change; the changes follow (a line whose number changes moves within the
  // run, so they go by RecId).
  const size_t firstAt = i;
  auto inRun = [&](const MergeValues& values) {
    return fields.CompareKeys(values, q[firstAt]) == 0;
  };
  const int32_t start = pos;
  std::vector<std::pair<int32_t, size_t>> copies;  // server RecId, QuickBooks record
  std::vector<int32_t> surplus;
  size_t j = i;
  for (; pos < count; ++pos) {
    NX_Record* record = walk.At(status, pos);
    if (!record) return;
    const MergeValues s = fields.Values(*record);
    if (!inRun(s)) break;
    const int32_t recId = NumberOf(s.read[MergeValues::kRecId]);
    if (j < q.size() && inRun(q[j])) {
      const Pairing pairing = Pair(fields, q.Whole(j), s);
      NoteKey(fields, fields.Key(q[j]), recId);
      if (pairing == Pairing::kCopy) copies.emplace_back(recId, j);
      ++j;
    } else {
      surplus.push_back(recId);
    }
  }
  size_t end = j;
  while (end < q.size() && inRun(q[end])) ++end;

  for (const auto& [recId, at] : copies) {
    CopyOver(status, fields, byRecId, *q.Whole(at).record, recId, written);
    if (status.Failed()) return;
  }
  for (size_t at = j; at < end && status.IsGood(); ++at) {
    AddRecord(status, fields, byRecId, *q.Whole(at).record, m_control->NextRecId(status), written);
  }
  for (size_t k = 0; k < surplus.size() && status.IsGood(); ++k) {
    DeleteRecord(status, fields, byRecId, surplus[k]);
  }
  count += static_cast<int32_t>(end - j) - static_cast<int32_t>(surplus.size());
  pos = start + static_cast<int32_t>(end - i);
  i = end;
  q.ReleaseBefore(i);
}

bool HstToSvr::Mergeable(NX_Status& status, TableFields& fields, bool barcodeFromName) const {
  if (!fields.key || !fields.recId || !fields.syncFlags) {
    status.SetDescriptionF(
        "*** Hst->Svr table '%s' lacks its key, RecId or SyncFlags.  Please advise Tovalo "
        "Support of the circumstances of this error ***",
        fields.table.GetName());
    return false;
  }
  fields.nameToBarcode = barcodeFromName && NameToBarcodeTable(fields.table.GetId());
  return true;
}

void HstToSvr::WriteTable(NX_Status& status, NX_SchemaTable& table, QbRecords& records,
                          bool barcodeFromName) {
  TableFields fields(table);
  if (!Mergeable(status, fields, barcodeFromName)) return;

  if (!fields.companyData) {
    // A record without its key could never be matched again: each run would add it anew.
    auto keyless = std::remove_if(records.begin(), records.end(), [&](const auto& record) {
      return fields.Key(*record).IsDefault();
    });
    if (keyless != records.end()) {
      LogPrintf("*** Hst->Svr <%s> %d QuickBooks record(s) without %s passed over ***",
                table.GetName(), static_cast<int>(records.end() - keyless), fields.key->GetName());
      records.erase(keyless, records.end());
    }
  }
  if (fields.companyData && records.empty()) {
    auto placeholder = std::make_unique<NX_Record>();
    placeholder->FieldByDef(table.FindFieldByName("CompanyName"), true)
        ->SetString("No CompanyName exported from QuickBooks");
    records.push_back(std::move(placeholder));
  }
  QbSide q(Sorted(status, fields, records));
  if (status.IsGood()) MergeSorted(status, fields, q);
}

void HstToSvr::WriteTable(NX_Status& status, NX_SchemaTable& table,
                          const QbPackedRecords& records, bool barcodeFromName) {
  TableFields fields(table);
  if (fields.companyData) {
    // One record, whatever QuickBooks calls its key.
    QbRecords all;
    for (size_t i = 0; i < records.Count(); ++i) all.push_back(records.Record(i));
    WriteTable(status, table, all, barcodeFromName);
    return;
  }
  if (!Mergeable(status, fields, barcodeFromName)) return;
  QbSide q(status, fields, records);
  if (status.IsGood()) MergeSorted(status, fields, q);
}

void HstToSvr::MergeSorted(NX_Status& status, const TableFields& fields, QbSide& q) {
  NX_SchemaTable& table = fields.table;
  m_merged.erase(&table);
  m_merging.clear();

  // The walk reads the key index; the writes go through the set in RecId order.
  NX_Ptr<NX_Recordset> keyOrder =
      RS_RsForTable(status, m_params.svrPath, &table, fields.key->GetId());
  NX_Recordset* byRecId = keyOrder ? RecIdSet(status, table) : nullptr;
  if (!byRecId) return;
  KeyWalk walk(fields, *keyOrder);
  if (!walk.Ready(status, table)) return;
  int32_t count = walk.Count(status);
  std::vector<int32_t> written;
  if (fields.companyData) {
    // One record, whatever QuickBooks calls its key: no deletions, no references.
    NX_Record& record = *q.Whole(0).record;
    if (count > 0) {
      NX_Record* s = walk.At(status, 0);
      if (s) CopyOver(status, fields, *byRecId, record, NumberOf(*s, fields.recId), written);
    } else {
      AddRecord(status, fields, *byRecId, record, m_params.companyRecId, written);
    }
    return;
  }

  int32_t pos = 0;
  size_t i = 0;
  while (status.IsGood() && pos < count && i < q.size()) {
    NX_Record* record = walk.At(status, pos);
    if (!record) return;
    const MergeValues s = fields.Values(*record);
    if (fields.Key(s).IsDefault()) {
      // Not yet in QuickBooks: step 6 sends it.
      ++pos;
      continue;
    }
    const int32_t order = fields.CompareKeys(s, q[i]);
    if (order == 0) {
      MergeRun(status, fields, walk, *byRecId, q, i, pos, count, written);
    } else if (order < 0 && IsLeftOut(table, fields.Key(s))) {
      // Left out of the read: the stored version stays, found by its key.
      NoteKey(fields, fields.Key(s), NumberOf(s.read[MergeValues::kRecId]));
      ++pos;
    } else if (order > 0) {
      // New in QuickBooks: it takes its place before s.
      AddRecord(status, fields, *byRecId, *q.Whole(i).record, m_control->NextRecId(status),
                written);
      q.ReleaseBefore(++i);
      ++pos;
      ++count;
    } else {
      // Gone from QuickBooks.
      DeleteRecord(status, fields, *byRecId, NumberOf(s.read[MergeValues::kRecId]));
      --count;
    }
  }
  for (; status.IsGood() && i < q.size(); q.ReleaseBefore(++i)) {
    AddRecord(status, fields, *byRecId, *q.Whole(i).record, m_control->NextRecId(status),
              written);
  }
  // Gone from QuickBooks; records not yet in it stay.
  while (status.IsGood() && pos < count) {
    NX_Record* record = walk.At(status, pos);
    if (!record) return;
    const MergeValues s = fields.Values(*record);
    if (fields.Key(s).IsDefault()) {
      ++pos;
    } else if (IsLeftOut(table, fields.Key(s))) {
      NoteKey(fields, fields.Key(s), NumberOf(s.read[MergeValues::kRecId]));
      ++pos;
    } else {
      DeleteRecord(status, fields, *byRecId, NumberOf(s.read[MergeValues::kRecId]));
      --count;
    }
  }
  if (status.Failed()) return;
  // The table's keyed records are now those of QuickBooks: the keys noted find them.
  if (!fields.lineNo) {
    std::stable_sort(m_merging.begin(), m_merging.end(),
                     [](const KeyedRecId& a, const KeyedRecId& b) {
                       return NX_CompareTextNoCase(a.key.c_str(), a.key.GetLength(), b.key.c_str(),
                                                   b.key.GetLength()) < 0;
                     });
    m_merged[&table] = std::move(m_merging);
    m_merging.clear();
  }
  ResolveReferences(status, table, written);
}

void HstToSvr::ResolveReferences(NX_Status& status, NX_SchemaTable& table,
                                 const std::vector<int32_t>& recIds) {
  if (recIds.empty()) return;
  NX_Recordset* set = RecIdSet(status, table);
  if (!set) return;
  const NX_SchemaField* recIdField = table.FindFieldByName("RecId");
  for (int32_t recId : recIds) {
    if (!RS_SeekNumber(status, *set, recIdField, recId)) {
      Lost(status, table, recId);
      return;
    }
    const bool changed = ResolveRecordReferences(status, table, *set->GetRecord(), nullptr);
    if (status.Failed() || (changed && !set->Update(status))) return;
  }
}

bool HstToSvr::ResolveRecordReferences(NX_Status& status, NX_SchemaTable& table, NX_Record& record,
                                       bool* pending) {
  bool changed = false;
  NX_SchemaIterator<NX_SchemaRelation> it;
  for (table.GetRelationIterator(it); it.Get(); it.Next()) {
    const NX_SchemaRelation& relation = *it.Get();
    NX_SchemaRelation target;
    if (!ResolveRefTarget(m_schema, record, relation, target)) continue;
    const NX_SchemaField* listIdField = relation.ReferencedField();
    NX_SchemaTable* targetTable = target.GetTable();
    if (!listIdField || !targetTable || !target.ReferencedField()) continue;
    NX_FieldValue* listId = record.FieldByDef(listIdField, true);
    NX_FieldValue* reference = record.FieldByDef(relation.KeyField(), true);
    if (listId->IsDefault()) {
      if (!reference->IsDefault()) {
        reference->SetDefault();
        changed = true;
      }
      continue;
    }
    if (pending && targetTable == &table) {
      *pending = true;
      continue;
    }
    if (NX_SameField(target.KeyField(), targetTable->FindFieldByName("RecId"))) {
      const int32_t found =
          FindRecId(status, *targetTable, target.ReferencedField(), listId->Text());
      if (status.Failed()) return changed;
      if (found != 0) {
        if (reference->GetI32() != found) {
          reference->SetI32(found);
          changed = true;
        }
        continue;
      }
    } else {
      NX_Recordset* lookup = LookupSet(status, *targetTable, target.ReferencedField());
      if (!lookup) return changed;
      if (RS_SeekText(status, *lookup, target.ReferencedField(), listId->Text())) {
        const NX_FieldValue* found = lookup->GetRecord()->FieldByDef(target.KeyField(), true);
        if (reference->Compare(*found) != 0) {
          reference->Assign(*found);
          changed = true;
        }
        continue;
      }
      if (status.Failed()) return changed;
    }
    if (pending) {
      *pending = true;
      continue;
    }
    if (listIdField->GetId() != kCreditMemoSalesRepListId) {
      LogPrintf(
          "********DataIntegrity error - probably QuickBooks2002 upgrade error\n    "
          "%s->%s referencing %s using %s",
          table.GetName(), listIdField->GetName(), targetTable->GetName(), listId->Text().c_str());
    }
    listId->SetDefault();
    changed = true;
  }
  return changed;
}
