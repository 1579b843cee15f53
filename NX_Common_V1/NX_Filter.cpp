// Filters and their WHERE parts.
#include "NX_Common_V1/NX_Filter.h"

NX_FilterWhereExact::NX_FilterWhereExact(NX_FieldValue* condition) {
  // A null condition is dropped, which leaves a filter that passes every record.
  if (condition) m_conditions.Add(condition);
}

NX_FilterWhereExact::~NX_FilterWhereExact() = default;

// The sign is that of the wanted value against the record's. Wanted 5 and 2 against a record with
// 5 and 3: the first pair is equal, the second gives a negative result.
int32_t NX_FilterWhereExact::Compare(NX_Record& record) {
  for (int32_t i = 0; i < m_conditions.GetCount(); ++i) {
    const NX_FieldValue* condition = m_conditions.GetAt(i);
    const NX_FieldValue* value = record.FieldByDef(condition->Definition(), true);
    // A condition whose field the record does not supply is skipped, so it cannot reject the
    // record.
    if (!value) continue;
    const int32_t result = condition->Compare(*value);
    if (result != 0) return result;
  }
  return 0;
}

NX_FieldValue* NX_FilterWhereExact::GetCondition(int32_t index) const {
  if (index < 0 || index >= m_conditions.GetCount()) return nullptr;
  return m_conditions.GetAt(index);
}

NX_FieldValue* NX_FilterWhereExact::FindCondition(const NX_SchemaField* field) const {
  for (int32_t i = 0; i < m_conditions.GetCount(); ++i) {
    NX_FieldValue* condition = m_conditions.GetAt(i);
    if (NX_SameField(condition->Definition(), field)) return condition;
  }
  return nullptr;
}

NX_String NX_FilterWhereExact::LastValueText() const {
  const int32_t count = m_conditions.GetCount();
  return count > 0 ? m_conditions.GetAt(count - 1)->Text() : NX_String();
}

#ifdef NX_BUILD_PDA
namespace {

// Folds only A to Z and compares bytes as unsigned, so those above 127 sort after ASCII. A text
// that ends early sorts first.
int32_t FoldedCompare(const char* a, const char* b, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

}  // namespace

NX_FilterWhereLike::NX_FilterWhereLike(const NX_SchemaField* field, const char* text) {
  NX_FieldValue* condition = NX_Record::NewValue(field);
  if (!condition) return;
  condition->SetString(NX_String(text ? text : ""));
  AddCondition(condition);
}

int32_t NX_FilterWhereLike::Compare(NX_Record& record) {
  const int32_t count = ConditionCount();
  for (int32_t i = 0; i < count; ++i) {
    const NX_FieldValue* condition = GetCondition(i);
    NX_FieldValue* value = record.FieldByDef(condition->Definition(), true);
    if (!value) continue;
    int32_t result = 0;
    // Only the last condition is a prefix; those before it must match in full.
    if (i + 1 < count) {
      result = condition->Compare(*value);
    } else {
      // The record's text cut to the length of the wanted text.
      const NX_String wanted = condition->Text();
      const NX_String text = value->Text();
      // Wanted "Sm" against "smith" compares two characters and gives 0. An empty wanted text has
      // length 0 and matches everything.
      result = FoldedCompare(wanted.c_str(), text.c_str(), wanted.GetLength());
    }
    if (result != 0) return result;
  }
  return 0;
}
#endif

NX_Filter::NX_Filter(NX_SchemaTable* schemaTable, int32_t orderById)
    : NX_Filter(schemaTable, nullptr, orderById) {}

NX_Filter::NX_Filter(NX_SchemaTable* schemaTable, NX_FilterWhere* where, int32_t orderById)
    : m_from(new NX_FilterFrom(schemaTable)), m_where(where) {
  // An id of -1 leaves m_orderBy null, which OrderById reports as -1 again.
  if (orderById != -1) m_orderBy = new NX_FilterOrderBy(orderById);
}

NX_Filter::~NX_Filter() {
  delete m_orderBy;
  delete m_where;
  delete m_from;
}

void NX_Filter::SetOrderBy(NX_FilterOrderBy* orderBy) {
  // Setting the same part again must return here, or the part would be deleted and its dangling
  // pointer kept.
  if (orderBy == m_orderBy) return;
  delete m_orderBy;
  m_orderBy = orderBy;
}

void NX_Filter::SetWhere(NX_FilterWhere* where) {
  // Guards against deleting the part being set, as in SetOrderBy. The filter owns the new part
  // from here on.
  if (where == m_where) return;
  delete m_where;
  m_where = where;
}
