// The references through the combined tables: what an old value stands for, and the heal of a
// stored database.
#include "sync/CombinedRefs.h"

#include "NX_Common_V1/NX_Log.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/SyncFields.h"
#include "sync/desktop/TfrRecords.h"

namespace {

// Load reads the two combined tables into maps from a record's own RecId to the RecId in its
// parent field. StandsFor looks a reference value up in the map that belongs to its field, and
// HealRecord applies that to the reference fields of one record in memory. HealStoredCombinedRefs
// runs this over a whole database, stores the changed records and sets a mark in the Control table
// so that it happens once. Load has to come first, since without a schema the lookups leave values
// as they are.
constexpr int32_t kCombinedTerms = 1500;
constexpr int32_t kCombinedTermsParent = 1507;
constexpr int32_t kSalesTaxComb = 4700;
constexpr int32_t kSalesTaxCombParent = 4707;

// The combined table whose ParentRef_RecId is the parent of the relation; 0 for any other.
int32_t CombinedTableOf(const NX_SchemaRelation& relation) {
  // The parent relation's key decides, not the table the relation points at: a relation whose
  // parent is keyed by field 1507 yields 1500, one keyed by 4707 yields 4700. A relation without a
  // parent, or a parent without a key field, counts as not combined.
  const NX_SchemaRelation* parent = relation.Parent();
  const NX_SchemaField* key = parent ? parent->KeyField() : nullptr;
  if (!key) return 0;
  if (key->GetId() == kCombinedTermsParent) return kCombinedTerms;
  if (key->GetId() == kSalesTaxCombParent) return kSalesTaxComb;
  return 0;
}

// The combined table a reference field (by id) refers through, in a schema with relations.
int32_t CombinedTableOfField(const NX_Schema& relations, int32_t fieldId) {
  const NX_SchemaRelation* relation = relations.FindRelationByFieldId(fieldId);
  return relation ? CombinedTableOf(*relation) : 0;
}

}  // namespace

// Walks the table's relations and keeps the key fields of those that go through a combined table.
// An unknown table id gives an empty list, the same as a table without such references.
std::vector<int32_t> CombinedRefs::ReferenceFields(const NX_Schema& relations, int32_t tableId) {
  std::vector<int32_t> fields;
  const NX_SchemaTable* table = relations.FindTableById(tableId);
  if (!table) return fields;
  NX_SchemaIterator<NX_SchemaRelation> it;
  for (table->GetRelationIterator(it); it.Get(); it.Next()) {
    const NX_SchemaField* key = it.Get()->KeyField();
    if (key && CombinedTableOf(*it.Get()) != 0) fields.push_back(key->GetId());
  }
  return fields;
}

bool CombinedRefs::Load(NX_Status& status, const NX_Schema& schema, const NX_Path& dbPath) {
  m_relations = &schema;
  m_terms.clear();
  m_salesTax.clear();
  // The field lists are cached by table id alone, so they must go whenever the schema may have
  // changed.
  m_fields.clear();
  m_loaded = false;
  const struct {
    int32_t tableId;
    int32_t parentField;
    std::unordered_map<int32_t, int32_t>* into;
  } combinedTables[] = {{kCombinedTerms, kCombinedTermsParent, &m_terms},
                        {kSalesTaxComb, kSalesTaxCombParent, &m_salesTax}};
  for (const auto& combined : combinedTables) {
    std::unordered_map<int32_t, int32_t>& into = *combined.into;
    NX_SchemaTable* table = RS_SchemaTableForId(status, schema, combined.tableId);
    NX_Ptr<NX_Recordset> set = table ? RS_RsForTable(status, dbPath, table, -1) : nullptr;
    if (!set) return false;
    const NX_SchemaField* recId = table->FindFieldByName("RecId");
    const NX_SchemaField* parent = table->FindFieldById(combined.parentField);
    tfr::WalkRecords(status, *set, [&](NX_Record& record) {
      const NX_FieldValue* id = recId ? record.FieldByDef(recId, false) : nullptr;
      const NX_FieldValue* names = parent ? record.FieldByDef(parent, false) : nullptr;
      // A record whose parent field is 0 gets no entry, so a reference to it later keeps its value
      // instead of turning into 0.
      if (id && names && names->GetI32() != 0) into[id->GetI32()] = names->GetI32();
      return tfr::Visit::kKept;
    });
    if (status.Failed()) return false;
  }
  m_loaded = true;
  return true;
}

int32_t CombinedRefs::StandsFor(int32_t fieldId, int32_t value) const {
  if (!m_relations || value == 0) return value;
  const int32_t combined = CombinedTableOfField(*m_relations, fieldId);
  const std::unordered_map<int32_t, int32_t>* records = combined == kCombinedTerms  ? &m_terms
                                                        : combined == kSalesTaxComb ? &m_salesTax
                                                                                    : nullptr;
  if (!records) return value;
  // Follows one step only. With a combined record of RecId 40 whose parent field holds 7, the
  // value 40 becomes 7; a value of 7 without an entry of its own stays 7.
  const auto found = records->find(value);
  return found != records->end() ? found->second : value;
}

bool CombinedRefs::HealRecord(int32_t tableId, NX_Record& record) const {
  if (!m_relations) return false;
  auto fields = m_fields.find(tableId);
  if (fields == m_fields.end()) {
    // The list for a table is built at its first record and reused for the rest, so a walk over
    // many records goes through the relations once.
    fields = m_fields.emplace(tableId, ReferenceFields(*m_relations, tableId)).first;
  }
  bool changed = false;
  for (int32_t fieldId : fields->second) {
    NX_FieldValue* value = record.FieldById(fieldId, false);
    if (!value) continue;
    const int32_t healed = StandsFor(fieldId, value->GetI32());
    if (healed != value->GetI32()) {
      // Changes only the record in memory; the caller has to store it when the result is true.
      value->SetI32(healed);
      changed = true;
    }
  }
  return changed;
}

int32_t HealStoredCombinedRefs(NX_Status& status, const NX_Schema& schema, const NX_Path& dbPath,
                               bool forDevice) {
  ControlTableRs control(schema);
  if (!control.Open(status, dbPath)) return -1;
  // The heal must not run twice: a healed value can equal the RecId of another combined record,
  // and a second pass would then move it on to that record's parent.
  const bool healed = control.HasMark(status, kMarkCombinedRefsHealed);
  if (status.Failed()) return -1;
  if (healed) return 0;

  CombinedRefs refs;
  if (!refs.Load(status, schema, dbPath)) return -1;
  int32_t records = 0;
  NX_SchemaIterator<NX_SchemaTable> it;
  for (schema.GetTableIterator(it); it.Get() && status.IsGood(); it.Next()) {
    NX_SchemaTable* table = it.Get();
    // Tables without a reference through a combined table are not opened at all.
    if (CombinedRefs::ReferenceFields(schema, table->GetId()).empty()) continue;
    NX_Ptr<NX_Recordset> set = RS_RsForTable(status, dbPath, table, -1);
    if (!set) return -1;
    const NX_SchemaField* syncFlags = table->FindFieldByName("SyncFlags");
    tfr::WalkRecords(status, *set, [&](NX_Record& record) {
      if (!refs.HealRecord(table->GetId(), record)) return tfr::Visit::kKept;
      // Only a record the device holds as it is goes to it as a change: one it gets whole, one
      // it is to delete and one whose device work waits keep their flags.
      const int32_t flags = tfr::Flags(record, syncFlags);
      if (forDevice && (flags & ~SF_HST_MOD) == 0) {
        tfr::SetFlags(record, syncFlags, flags | SF_HST_MOD);
      }
      if (set->Update(status)) ++records;
      return tfr::Visit::kKept;
    });
  }
  // The mark is added only after every table was walked without failure, so a heal that fails
  // partway is not taken for done. The result is -1 on failure, otherwise the number of records
  // stored.
  if (status.Failed() || !control.AddMark(status, kMarkCombinedRefsHealed)) return -1;
  LogPrintf(
      "Healed the terms and sales-tax references of %d record(s) of '%s' that named a "
      "combined record's own RecId.",
      static_cast<int>(records), dbPath.CStr());
  return records;
}
