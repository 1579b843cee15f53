// Step 1's merge of one table: the QuickBooks records, sorted, against the server records in
// the order of the key field's index; then the references of the records written.
#include <algorithm>
#include <cstring>

#include "NX_Common_V1/NX_Log.h"
#include "datamodel/RecordsetHelpers.h"
#include "sync/HstToSvr.h"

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

NX_String TextOf(NX_Record& record, const NX_SchemaField* field) {
  const NX_FieldValue* value = field ? record.FieldByDef(field, false) : nullptr;
  return value ? value->Text() : NX_String();
}

int32_t NumberOf(NX_Record& record, const NX_SchemaField* field) {
  const NX_FieldValue* value = field ? record.FieldByDef(field, false) : nullptr;
  return value ? value->GetI32() : 0;
}

// Moves the set to a position; past the last record when there is none there. The record at
// the position is read again even when the set stood there: another record set may have
// changed it.
void Reposition(NX_Status& status, NX_Recordset& set, int32_t position) {
  const int32_t count = set.GetCount(status);
  if (status.Failed()) return;
  if (position < count) {
    set.MoveTo(status, position);
    if (status.IsGood()) set.Refresh(status);
  } else {
    set.MoveLast(status);
    if (status.IsGood() && count > 0) set.MoveNext(status);
  }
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
        lines(TableKind(t) == TableKind::TxnLine),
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
  }

  // The record's key; an empty value of the key's type when it holds none.
  const NX_FieldValue& Key(NX_Record& record) const {
    const NX_FieldValue* value = record.FieldByDef(key, false);
    return value ? *value : *emptyKey;
  }
  int32_t CompareKeys(NX_Record& a, NX_Record& b) const { return Key(a).Compare(Key(b)); }

  NX_SchemaTable& table;
  const NX_SchemaField* key;
  const NX_SchemaField* lineNo;
  const NX_SchemaField* recId;
  const NX_SchemaField* syncFlags;
  const NX_SchemaField* editSequence;
  const NX_SchemaField* name;
  const NX_SchemaField* barcode;
  bool nameToBarcode = false;
  bool lines;
  bool companyData;
  std::vector<const NX_SchemaField*> compared;
  std::unique_ptr<NX_FieldValue> emptyKey;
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
  if (!fields.key) return;
  std::unique_ptr<NX_FieldValue> noLine(fields.lineNo ? NX_Record::NewValue(fields.lineNo)
                                                      : nullptr);
  bool equalWithoutLineNo = false;
  auto compare = [&](const std::unique_ptr<NX_Record>& a, const std::unique_ptr<NX_Record>& b) {
    const int32_t byKey = fields.CompareKeys(*a, *b);
    if (byKey != 0) return byKey;
    if (!fields.lineNo) {
      equalWithoutLineNo = true;
      return 0;
    }
    const NX_FieldValue* lineA = a->FieldByDef(fields.lineNo, false);
    const NX_FieldValue* lineB = b->FieldByDef(fields.lineNo, false);
    return (lineA ? *lineA : *noLine).Compare(lineB ? *lineB : *noLine);
  };
  // A stable sort keeps QuickBooks' order among equal keys and stays O(n log n) whatever
  // order the answer came in.
  std::stable_sort(records.begin(), records.end(),
                   [&](const auto& a, const auto& b) { return compare(a, b) < 0; });
  if (equalWithoutLineNo) {
    status.SetDescriptionF(
        "HstToSvrSortTableCallback() - failed to find 'LineNo' SchemaField in table '%s'.",
        table.GetName());
  }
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
      NX_Recordset* set = listId ? LookupSet(status, *table, listId) : nullptr;
      if (status.Failed()) return;
      if (set && RS_SeekText(status, *set, listId, item)) {
        code = row.itemType;
        break;
      }
      if (status.Failed()) return;
    }
  } else if (lineTable.GetId() != kItemGroupLine &&
             !TextOf(record, lineTable.FindFieldByName("ItemGroupRef_ListId")).IsEmpty()) {
    code = kGroupItemType;
  }
  record.FieldByDef(itemType, true)->SetI32(code);
}

HstToSvr::Pairing HstToSvr::Pair(NX_Status& status, const TableFields& fields, NX_Record& q,
                                 NX_Record& s) {
  bool changed = std::strcmp(TextOf(q, fields.editSequence).c_str(),
                             TextOf(s, fields.editSequence).c_str()) != 0;
  if (!changed && fields.nameToBarcode) {
    changed = std::strcmp(TextOf(s, fields.barcode).c_str(), TextOf(s, fields.name).c_str()) != 0;
  }
  for (size_t k = 0; !changed && k < fields.compared.size(); ++k) {
    // A value QuickBooks did not send cannot differ: the copy would not change it.
    const NX_FieldValue* ours = q.FieldByDef(fields.compared[k], false);
    const NX_FieldValue* theirs = s.FieldByDef(fields.compared[k], false);
    if (ours) changed = theirs ? ours->Compare(*theirs) != 0 : !ours->IsDefault();
  }
  if (!changed) return Pairing::kUnchanged;
  if (NumberOf(s, fields.syncFlags) == 0 || m_params.syncResolution == CF_QUICKBOOKS_WINS) {
    return Pairing::kCopy;
  }
  if (m_params.syncResolution == CF_PDA_WINS) {
    status.SetDescriptionF(
        "*** Hst->Svr <%s> record RecId(%d) is modified yet SyncResolution is CF_PDA_WINS.  "
        "Please contact Tovalo Support with the circumstances of this error ***",
        fields.table.GetName(), static_cast<int>(NumberOf(s, fields.recId)));
    LogText(status.Description().c_str());
  }
  return Pairing::kKeep;
}

void HstToSvr::MergeRecord(NX_Status& status, const TableFields& fields, NX_Recordset& set,
                           NX_Record& q, std::vector<int32_t>& written) {
  NX_Record& s = *set.GetRecord();
  if (Pair(status, fields, q, s) == Pairing::kCopy) {
    CopyRecord(status, fields.table, q, s, fields.nameToBarcode);
    if (status.Failed() || !set.Update(status)) return;
    written.push_back(NumberOf(*set.GetRecord(), fields.recId));
  }
  if (status.IsGood()) set.MoveNext(status);
}

void HstToSvr::MergeLineRun(NX_Status& status, const TableFields& fields, NX_Recordset& set,
                            QbRecords& records, size_t& i, std::vector<int32_t>& written) {
  // The lines of one header: read the server's run, pairing each line with QuickBooks' line
  // of the same place, and note what to change. The changes go through the RecId order, as a
  // line whose number changes moves within the run.
  const int32_t start = set.GetPosition();
  std::vector<std::pair<int32_t, size_t>> copies;  // server RecId, QuickBooks line
  std::vector<int32_t> surplus;
  NX_Record& first = *records[i];
  auto inRun = [&](NX_Record& record) { return fields.CompareKeys(record, first) == 0; };
  size_t j = i;
  while (status.IsGood() && !set.IsBOF() && !set.IsEOF()) {
    NX_Record& s = *set.GetRecord();
    if (!inRun(s)) break;
    if (j < records.size() && inRun(*records[j])) {
      if (Pair(status, fields, *records[j], s) == Pairing::kCopy) {
        copies.emplace_back(NumberOf(s, fields.recId), j);
      }
      ++j;
    } else {
      surplus.push_back(NumberOf(s, fields.recId));
    }
    if (status.IsGood()) set.MoveNext(status);
  }
  size_t end = j;
  while (end < records.size() && inRun(*records[end])) ++end;
  if (status.Failed()) return;
  const size_t runLength = end - i;
  const size_t added = end - j;
  i = end;
  if (copies.empty() && surplus.empty() && added == 0) return;

  NX_Recordset* byRecId = RecIdSet(status, fields.table);
  if (!byRecId) return;
  for (const auto& [recId, line] : copies) {
    if (!RS_SeekNumber(status, *byRecId, fields.recId, recId)) break;
    CopyRecord(status, fields.table, *records[line], *byRecId->GetRecord(), false);
    if (status.Failed() || !byRecId->Update(status)) return;
    written.push_back(recId);
  }
  for (size_t line = end - added; line < end && status.IsGood(); ++line) {
    const int32_t recId = m_control->NextRecId(status);
    if (recId >= 0) written.push_back(AddRecord(status, fields, *byRecId, *records[line], recId));
  }
  for (int32_t recId : surplus) {
    if (!RS_SeekNumber(status, *byRecId, fields.recId, recId) || !byRecId->Delete(status)) break;
  }
  if (status.IsGood()) Reposition(status, set, start + static_cast<int32_t>(runLength));
}

int32_t HstToSvr::AddRecord(NX_Status& status, const TableFields& fields, NX_Recordset& set,
                            NX_Record& q, int32_t recId) {
  set.AddNew(status);
  NX_Record& record = *set.GetRecord();
  CopyRecord(status, fields.table, q, record, fields.nameToBarcode);
  record.FieldByDef(fields.recId, true)->SetI32(recId);
  if (status.IsGood()) set.Update(status);
  return recId;
}

void HstToSvr::DeleteCurrent(NX_Status& status, NX_Recordset& set) {
  const int32_t position = set.GetPosition();
  if (set.Delete(status)) Reposition(status, set, position);
}

void HstToSvr::WriteTable(NX_Status& status, NX_SchemaTable& table, QbRecords& records,
                          bool barcodeFromName) {
  TableFields fields(table);
  if (!fields.key || !fields.recId || !fields.syncFlags) {
    status.SetDescriptionF(
        "*** Hst->Svr table '%s' lacks its key, RecId or SyncFlags.  Please advise Tovalo "
        "Support of the circumstances of this error ***",
        table.GetName());
    return;
  }
  fields.nameToBarcode = barcodeFromName && NameToBarcodeTable(table.GetId());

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
  SortByKey(status, table, records);
  if (status.Failed()) return;
  if (fields.companyData && records.empty()) {
    auto placeholder = std::make_unique<NX_Record>();
    placeholder->FieldByDef(table.FindFieldByName("CompanyName"), true)
        ->SetString("No CompanyName exported from QuickBooks");
    records.push_back(std::move(placeholder));
  }

  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_params.svrPath, &table, fields.key->GetId());
  if (!set) return;
  std::vector<int32_t> written;
  size_t i = 0;
  while (status.IsGood() && !set->IsBOF() && !set->IsEOF() && i < records.size()) {
    NX_Record& s = *set->GetRecord();
    if (fields.companyData) {
      CopyRecord(status, table, *records[i], s, false);
      if (status.IsGood()) set->Update(status);
      return;
    }
    if (fields.Key(s).IsDefault()) {
      // Not yet in QuickBooks: step 6 sends it.
      set->MoveNext(status);
      continue;
    }
    const int32_t order = fields.CompareKeys(s, *records[i]);
    if (order == 0 && fields.lines) {
      MergeLineRun(status, fields, *set, records, i, written);
    } else if (order == 0) {
      MergeRecord(status, fields, *set, *records[i++], written);
    } else if (order > 0) {
      // New in QuickBooks: it takes its place before s, which comes next again.
      const int32_t recId = m_control->NextRecId(status);
      if (recId >= 0) written.push_back(AddRecord(status, fields, *set, *records[i++], recId));
      if (status.IsGood()) set->MoveNext(status);
    } else {
      DeleteCurrent(status, *set);
    }
  }
  if (status.Failed()) return;

  if (i < records.size()) {
    for (; i < records.size() && status.IsGood(); ++i) {
      const int32_t recId =
          fields.companyData ? m_params.companyRecId : m_control->NextRecId(status);
      if (recId >= 0) written.push_back(AddRecord(status, fields, *set, *records[i], recId));
    }
    if (fields.companyData) return;
  } else {
    // Gone from QuickBooks; records not yet in it stay.
    while (status.IsGood() && !set->IsBOF() && !set->IsEOF()) {
      if (fields.Key(*set->GetRecord()).IsDefault()) {
        set->MoveNext(status);
      } else {
        DeleteCurrent(status, *set);
      }
    }
  }
  if (status.IsGood()) ResolveReferences(status, table, written);
}

void HstToSvr::ResolveReferences(NX_Status& status, NX_SchemaTable& table,
                                 const std::vector<int32_t>& recIds) {
  if (recIds.empty()) return;
  NX_Recordset* set = RecIdSet(status, table);
  if (!set) return;
  const NX_SchemaField* recIdField = table.FindFieldByName("RecId");
  for (int32_t recId : recIds) {
    if (!RS_SeekNumber(status, *set, recIdField, recId)) {
      if (status.IsGood()) {
        status.SetDescriptionF(
            "*** Hst->Svr <%s> record RecId(%d) written by the merge cannot be found again.  "
            "Please advise Tovalo Support of the circumstances of this error ***",
            table.GetName(), static_cast<int>(recId));
      }
      return;
    }
    NX_Record& record = *set->GetRecord();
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
      NX_Recordset* lookup = LookupSet(status, *targetTable, target.ReferencedField());
      if (!lookup) return;
      if (RS_SeekText(status, *lookup, target.ReferencedField(), listId->Text())) {
        const NX_FieldValue* found = lookup->GetRecord()->FieldByDef(target.KeyField(), true);
        if (reference->Compare(*found) != 0) {
          reference->Assign(*found);
          changed = true;
        }
        continue;
      }
      if (status.Failed()) return;
      if (listIdField->GetId() != kCreditMemoSalesRepListId) {
        LogPrintf(
            "********DataIntegrity error - probably QuickBooks2002 upgrade error\n    "
            "%s->%s referencing %s using %s",
            table.GetName(), listIdField->GetName(), targetTable->GetName(),
            listId->Text().c_str());
      }
      listId->SetDefault();
      changed = true;
    }
    if (changed && !set->Update(status)) return;
  }
}
