/*
 * Declares the Contact schema table and opens it with indexes of several kinds. OpenContact
 * returns the table already open for a reference, or builds one, gives it its indexes and opens
 * it. The two active-only index classes add a flag test to the index kinds they derive from, so
 * inclusion, key changes and field dependencies all take the flag into account.
 */
#include "testing/DbContactTable.h"

#include <algorithm>

namespace tovalo::testing {

namespace {

// A record that yields no value for the field counts as not flagged.
bool Flag(NX_Record& record, int32_t fieldId) {
  NX_FieldValue* value = record.FieldById(fieldId, true);
  return value && value->GetBool();
}

}  // namespace

void AddContactTable(DbTestSchema& rows, NX_TableOpener opener) {
  using namespace contact;
  rows.Table(kTable, "Contact", opener)
      .Field(kTable, kRecId, "RecId", NX_FT_I32)
      .Field(kTable, kName, "Name", NX_FT_TEXT, 41)
      .Field(kTable, kCode, "Code", NX_FT_I32)
      .Field(kTable, kActive, "Active", NX_FT_BOOL)
      .Field(kTable, kCity, "City", NX_FT_TEXT, 31)
      .Field(kTable, kNotes, "Notes", NX_FT_TEXT);
}

NX_DbTable* OpenContact(NX_Status& status, const NX_TableCreate& reference) {
  using namespace contact;
  // An open table already has its indexes, so it is returned as it is, without adding them again.
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  AddContactIndexes(table);
  table->Open(status, reference);
  return table;
}

// The order of these calls fixes the row positions in the contact namespace. A 32-bit index takes
// two rows and the lookup takes one for each level: 2 + 1 + 1 + 2 + 1 + 1 + 1 + 3 = 12, which is
// kRowCount. Adding or moving an index means changing those constants too.
void AddContactIndexes(NX_DbTable* table) {
  using namespace contact;
  table->AddIndex(new NX_DbIndexInt32(table, kRecId, kRecId));
  table->AddIndex(new NX_DbIndexSingle(table, kName, kName));
  table->AddIndex(new NX_DbIndexSingle(table, kCity, kCity, kCode));
  table->AddIndex(new NX_DbIndexInt32(table, kCode, kCode, kName));
  table->AddIndex(new TestActiveOnlyIndex(table, kActiveNameIndex, kActive, kName));
  table->AddIndex(new NX_DbIndexExclusive(table, kDistinctNameIndex, kName));
  table->AddIndex(new NX_DbIndexLike(table, kLikeNameIndex, kName, kName, kLikeLevel));
  // Reads from the active-name index, so it uses the same flag field: both must hold the same
  // records.
  table->AddIndex(new TestActiveLookupIndex(table, kLookupIndex, kActive, kActiveNameIndex, kName,
                                            kLookupLevels));
}

bool TestActiveOnlyIndex::Includes(NX_Record& record) {
  return Flag(record, m_flagFieldId);
}

// A changed flag counts as a changed key even when the name stays the same. Otherwise an update
// from active to inactive would look like no change to this index, and the record would stay in
// it. The flags are compared first, so the base comparison runs only when they agree.
bool TestActiveOnlyIndex::KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) {
  return Flag(a, m_flagFieldId) != Flag(b, m_flagFieldId) ||
         NX_DbIndexSingle::KeysDiffer(status, a, b);
}

// The flag is not part of the key, so the base class does not know that this index depends on it.
bool TestActiveOnlyIndex::ReadsField(const NX_SchemaField* field) const {
  return field->GetId() == m_flagFieldId || NX_DbIndexSingle::ReadsField(field);
}

bool TestActiveLookupIndex::Includes(NX_Record& record) {
  return Flag(record, m_flagFieldId);
}

bool TestActiveLookupIndex::KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) {
  return Flag(a, m_flagFieldId) != Flag(b, m_flagFieldId) ||
         NX_DbIndexLookup::KeysDiffer(status, a, b);
}

bool TestActiveLookupIndex::ReadsField(const NX_SchemaField* field) const {
  return field->GetId() == m_flagFieldId || NX_DbIndexLookup::ReadsField(field);
}

// Folding changes the order as well as equality: "B" against "a" gives 1, though the byte of 'B'
// is the smaller one. Bytes outside A to Z stay as they are, whatever the locale. The result is
// reduced to -1, 0 or 1.
int32_t CompareNoCase(const std::string& a, const std::string& b) {
  auto fold = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
  };
  const int result = fold(a).compare(fold(b));
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace tovalo::testing
