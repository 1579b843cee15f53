/*
 * Builds linked lists of tables, fields and relations from static rows and answers lookups over
 * them by id, name or qbXML path. Loading adds tables first, then fields, then relations, because
 * each stage finds its owners through what the stage before has put in place. Searches over the
 * whole schema walk the tables in list order, so the first table with a match wins. Within a
 * table, field ids are answered from an index that AddField keeps beside the list, while names and
 * qbXML paths are compared one by one.
 */
#include "NX_Common_V1/NX_Schema.h"

#include <cstring>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Record.h"

namespace {

// As NX_String(a).EqualsNoCase(b), without making a string: names are looked up per record.
bool NameEqualsNoCase(const char* a, const char* b) {
  // Only A to Z fold, by adding 32 ('A' is 65, 'a' is 97); other characters compare as they are,
  // whatever the locale.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (!a) a = "";
  if (!b) b = "";
  // The loop goes on only while the characters match, so a shorter string ends it at its
  // terminator and neither string is read past its end.
  for (; lower(*a) == lower(*b); ++a, ++b) {
    if (*a == '\0') return true;
  }
  return false;
}

bool TextEquals(const char* a, const char* b) {
  return std::strcmp(a ? a : "", b ? b : "") == 0;
}

}  // namespace

// ---- fields ----

void NX_SchemaField::DefaultString(NX_String& text) const {
  // The one-byte integers are taken as character codes: 65 gives "A", and 0 gives empty text.
  // Types without a case here, such as decimals and dates, give empty text too.
  switch (GetType()) {
    case NX_FT_I8:
      text = DefaultI8() ? NX_String(static_cast<char>(DefaultI8())) : NX_String();
      break;
    case NX_FT_U8:
      text = DefaultU8() ? NX_String(static_cast<char>(DefaultU8())) : NX_String();
      break;
    case NX_FT_I16:
      text = LongToString(DefaultI16());
      break;
    case NX_FT_I32:
      text = LongToString(DefaultI32());
      break;
    case NX_FT_U16:
      text = ULongToString(DefaultU16());
      break;
    case NX_FT_U32:
      text = ULongToString(DefaultU32());
      break;
    case NX_FT_DOUBLE:
      text = DoubleToString(DefaultDouble());
      break;
    case NX_FT_BOOL:
      text = BoolToString(DefaultBool(), "10");
      break;
    default:
      text.Empty();
      break;
  }
}

NX_ValueFactoryFn NX_ValueFactoryFor(NX_ValueFactoryId id) {
  switch (id) {
    case NX_VF_DECIMAL_SHOW2:
      return &NX_DecimalValue::CreateShow2;
    case NX_VF_DECIMAL_SHOW0:
      return &NX_DecimalValue::CreateShow0;
    default:
      return &NX_FieldValue::Create;
  }
}

const char* NX_QbxmlSchemaField::QbxmlLeafName() const {
  // Only the row itself can be missing: leaf is an array inside the row, while parent and outer
  // are pointers that may be null.
  return m_map ? m_map->leaf : "";
}

const char* NX_QbxmlSchemaField::QbxmlParentName() const {
  return m_map && m_map->parent ? m_map->parent : "";
}

const char* NX_QbxmlSchemaField::QbxmlOuterName() const {
  return m_map && m_map->outer ? m_map->outer : "";
}

uint32_t NX_QbxmlSchemaField::QbxmlFlags() const {
  return NX_VERIFY(m_map) ? m_map->flags : 0;
}

// ---- tables ----

NX_SchemaTable::~NX_SchemaTable() {
  for (NX_SchemaField* field = m_firstField; field;) {
    // The link is read before the delete because it lies in the object being freed. The relations
    // still point at the freed fields in the second loop, which reads nothing but their own links.
    NX_SchemaField* next = field->m_next;
    delete field;
    field = next;
  }
  for (NX_SchemaRelation* relation = m_firstRelation; relation;) {
    NX_SchemaRelation* next = relation->m_next;
    delete relation;
    relation = next;
  }
}

void NX_SchemaTable::AddField(NX_SchemaField* field) {
  field->m_table = this;
  field->m_next = nullptr;
  if (m_lastField) {
    m_lastField->m_next = field;
  } else {
    m_firstField = field;
  }
  m_lastField = field;
  ++m_fieldCount;
  // A repeated id leaves the first entry in place and shares its slot. Ids 501, 503, 501, 502 get
  // slots 0, 1, 0, 2: four fields in the list but three slots.
  const auto [first, added] = m_byId.emplace(field->GetId(), field);
  field->m_slot = added ? static_cast<int32_t>(m_byId.size()) - 1 : first->second->m_slot;
  if (m_byId.size() == 1) m_denseBase = field->GetId();
  // The subtraction is unsigned, so an id below the base wraps to a huge number, fails the span
  // test and is held in the map alone. With base 501, id 503 goes to place 2 and id 500 to the
  // map.
  const uint32_t at = static_cast<uint32_t>(field->GetId()) - static_cast<uint32_t>(m_denseBase);
  if (added && at < kDenseSpan) {
    if (at >= m_dense.size()) m_dense.resize(at + 1, nullptr);
    m_dense[at] = field;
  }
}

NX_SchemaField* NX_SchemaTable::FindFieldById(int32_t fieldId) const {
  const uint32_t at = static_cast<uint32_t>(fieldId) - static_cast<uint32_t>(m_denseBase);
  // Within the span the vector's answer is final, null included, because AddField enters every
  // first id of that range there. Only ids outside it need the map.
  if (at < kDenseSpan) return at < m_dense.size() ? m_dense[at] : nullptr;
  const auto found = m_byId.find(fieldId);
  return found == m_byId.end() ? nullptr : found->second;
}

NX_SchemaField* NX_SchemaTable::FindFieldByName(const char* name) const {
  for (NX_SchemaField* field = m_firstField; field; field = field->m_next) {
    if (NameEqualsNoCase(field->GetName(), name)) return field;
  }
  return nullptr;
}

void NX_SchemaTable::AddRelation(NX_SchemaRelation* relation) {
  relation->m_table = this;
  // Linking at the front means that when two relations of a table share a key field, the one added
  // last is found first.
  relation->m_next = m_firstRelation;
  m_firstRelation = relation;
}

NX_SchemaRelation* NX_SchemaTable::FindRelationByFieldId(int32_t fieldId) const {
  for (NX_SchemaRelation* relation = m_firstRelation; relation; relation = relation->m_next) {
    if (relation->KeyField() && relation->KeyField()->GetId() == fieldId) return relation;
  }
  return nullptr;
}

// ---- qbXML tables ----

int32_t NX_QbxmlSchemaTable::FindMessageRow(const char* name) const {
  for (size_t i = 0; i < m_messages.size(); ++i) {
    // A row without a first name is passed over, since TextEquals would otherwise take its null
    // for a match with an empty name.
    if (m_messages[i]->names[0] && TextEquals(m_messages[i]->names[0], name)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t NX_QbxmlSchemaTable::MessageNameCount(int32_t index) const {
  if (!NX_VERIFY(index >= 0 && index < MessageRowCount())) return 0;
  int32_t count = 0;
  while (count < 3) {
    const char* name = m_messages[static_cast<size_t>(index)]->names[count];
    // An empty name ends the count just as a null one does, and names after the gap are not
    // counted: "XModRs", "" gives 1.
    if (name == nullptr || *name == '\0') break;
    ++count;
  }
  return count;
}

const char* NX_QbxmlSchemaTable::MessageName(int32_t index, int32_t n) const {
  if (!NX_VERIFY(index >= 0 && index < MessageRowCount() && n >= 0 && n < 3)) return "";
  const char* name = m_messages[static_cast<size_t>(index)]->names[n];
  return name ? name : "";
}

const char* NX_QbxmlSchemaTable::MessageNameForId(uint32_t operation) const {
  return MessageNamesForId(operation, nullptr);
}

const char* NX_QbxmlSchemaTable::MessageNamesForId(uint32_t operation, const char** second) const {
  for (const NX_QbxmlMessageRow* row : m_messages) {
    if (row->operation == operation) {
      // The second name is set on both ways out, so a caller that passes a pointer gets a readable
      // text even when no row matches.
      if (second) *second = row->names[1] ? row->names[1] : "";
      return row->names[0] ? row->names[0] : "";
    }
  }
  if (second) *second = "";
  return "";
}

NX_QbxmlSchemaField* NX_QbxmlSchemaTable::FieldForQbxmlPath(const char* parent,
                                                            const char* leaf) const {
  for (NX_SchemaField* field = GetFirstField(); field; field = field->GetNext()) {
    // The cast is unchecked: every field added to such a table must be an NX_QbxmlSchemaField.
    auto* mapped = static_cast<NX_QbxmlSchemaField*>(field);
    if (!mapped->FieldMapRow()) continue;
    // The outer element is not compared, so of two fields that differ only there the earlier one
    // is returned; FieldForQbxmlPath3 tells them apart.
    if (TextEquals(mapped->QbxmlParentName(), parent) &&
        TextEquals(mapped->QbxmlLeafName(), leaf)) {
      return mapped;
    }
  }
  return nullptr;
}

NX_QbxmlSchemaField* NX_QbxmlSchemaTable::FieldForQbxmlPath3(const char* outer, const char* parent,
                                                             const char* leaf) const {
  for (NX_SchemaField* field = GetFirstField(); field; field = field->GetNext()) {
    auto* mapped = static_cast<NX_QbxmlSchemaField*>(field);
    if (!mapped->FieldMapRow()) continue;
    // A null outer counts as empty on both sides, so passing null or "" matches only fields that
    // have no outer element.
    if (TextEquals(mapped->QbxmlOuterName(), outer) &&
        TextEquals(mapped->QbxmlParentName(), parent) &&
        TextEquals(mapped->QbxmlLeafName(), leaf)) {
      return mapped;
    }
  }
  return nullptr;
}

// ---- schema ----

NX_Schema::~NX_Schema() {
  RemoveAllTables();
}

void NX_Schema::AddTable(NX_SchemaTable* table) {
  table->m_schema = this;
  table->m_next = nullptr;
  if (m_last) {
    m_last->m_next = table;
  } else {
    m_first = table;
  }
  m_last = table;
}

NX_SchemaTable* NX_Schema::FindTableById(int32_t tableId) const {
  for (NX_SchemaTable* table = m_first; table; table = table->m_next) {
    if (table->GetId() == tableId) return table;
  }
  return nullptr;
}

NX_SchemaTable* NX_Schema::FindTableByName(const char* name) const {
  for (NX_SchemaTable* table = m_first; table; table = table->m_next) {
    if (NameEqualsNoCase(table->GetName(), name)) return table;
  }
  return nullptr;
}

NX_SchemaField* NX_Schema::FindFieldById(int32_t fieldId) const {
  for (NX_SchemaTable* table = m_first; table; table = table->m_next) {
    if (NX_SchemaField* field = table->FindFieldById(fieldId)) return field;
  }
  return nullptr;
}

NX_SchemaRelation* NX_Schema::FindRelationByFieldId(int32_t fieldId) const {
  for (NX_SchemaTable* table = m_first; table; table = table->m_next) {
    if (NX_SchemaRelation* relation = table->FindRelationByFieldId(fieldId)) return relation;
  }
  return nullptr;
}

NX_SchemaTable* NX_Schema::TableForMessageName(const char* name) const {
  for (NX_SchemaTable* table = m_first; table; table = table->m_next) {
    NX_QbxmlSchemaTable* mapped = table->QbxmlTable();
    if (mapped && mapped->FindMessageRow(name) >= 0) return table;
  }
  return nullptr;
}

void NX_Schema::GetMappedTableIterator(NX_SchemaIterator<NX_QbxmlSchemaTable>& it) const {
  // Finds the first mapped table here because the iterator's Next skips unmapped tables only after
  // the starting one.
  NX_SchemaTable* table = m_first;
  while (table && !table->QbxmlTable()) table = table->m_next;
  it = NX_SchemaIterator<NX_QbxmlSchemaTable>(table ? table->QbxmlTable() : nullptr);
}

void NX_Schema::RemoveAllTables() {
  for (NX_SchemaTable* table = m_first; table;) {
    NX_SchemaTable* next = table->m_next;
    delete table;
    table = next;
  }
  // Both ends are cleared so that a later AddTable starts a new list instead of linking to a freed
  // table.
  m_first = nullptr;
  m_last = nullptr;
}

// ---- loading from static rows ----

void SchemaLoadFromTables(NX_Schema& schema, const NX_SchemaTableRow* tables,
                          const NX_SchemaFieldRow* fields, const NX_SchemaRelationRow* relations) {
  NX_SchemaTable* current = nullptr;
  for (const NX_SchemaTableRow* row = tables; row && !NX_IsEndRow(*row); ++row) {
    current = new NX_SchemaTableDef(row);
    schema.AddTable(current);
  }
  for (const NX_SchemaFieldRow* row = fields; row && !NX_IsEndRow(*row); ++row) {
    // Field rows of one table usually follow one another, so the table is looked up again only
    // when the id changes or the last lookup failed.
    if (!current || current->GetId() != row->tableId) current = schema.FindTableById(row->tableId);
    if (!current) {
      LogPrintf("*** Schema load: field %d names table %d, which the schema does not hold ***",
                row->fieldId, row->tableId);
      continue;
    }
    current->AddField(new NX_SchemaFieldDef(row));
  }
  if (relations) SchemaAddRelations(schema, relations);
  schema.SetLoaded(true);
}

void SchemaAddRelations(NX_Schema& schema, const NX_SchemaRelationRow* relations) {
  for (const NX_SchemaRelationRow* row = relations; row && !NX_IsEndRow(*row); ++row) {
    // Rows hold ids unsigned while field ids are signed 16-bit, so the cast brings both to the
    // same form: 65000 becomes -536.
    const int32_t keyId = static_cast<int16_t>(row->key);
    const int32_t referencedId = static_cast<int16_t>(row->referenced);
    const int32_t parentId = static_cast<int16_t>(row->parent);
    NX_SchemaField* key = schema.FindFieldById(keyId);
    if (!key) {
      LogPrintf("*** Schema load: relation key field %d is not in the schema ***",
                static_cast<int>(keyId));
      continue;
    }
    NX_SchemaField* referenced = referencedId != 0 ? schema.FindFieldById(referencedId) : nullptr;
    // Only relations already added can be found, so a parent must come on an earlier row. A parent
    // or referenced field that is not found becomes null without a trace, and the relation is
    // still added.
    NX_SchemaRelation* parent = parentId != 0 ? schema.FindRelationByFieldId(parentId) : nullptr;
    key->GetTable()->AddRelation(new NX_SchemaRelation(key, referenced, parent));
  }
}
