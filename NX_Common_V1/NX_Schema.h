// Schemas: the in-memory form of a kind of database: its tables, each table's fields in order,
// and the relations that tie a key field to the field it refers to.
//
// Ownership: a schema owns its tables; a table owns its field definitions and its relations.
// Definitions built from static rows point into those rows, which outlive them.
//
// Thread safety: a schema is built once at start-up and read-only afterwards, so lookups take
// no lock. Names of tables and fields compare ignoring the case of ASCII letters; qbXML names
// compare exactly.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_SchemaRows.h"

class NX_FieldValue;
class NX_Schema;
class NX_SchemaField;
class NX_SchemaTable;
class NX_QbxmlSchemaTable;

// Creates an empty value for a field definition; the caller owns it.
using NX_ValueFactoryFn = NX_FieldValue* (*)(const NX_SchemaField* definition);
// The factory function a row's factory id names.
NX_ValueFactoryFn NX_ValueFactoryFor(NX_ValueFactoryId id);

class NX_SchemaField : public NX_Object {
 public:
  ~NX_SchemaField() override = default;

  virtual int32_t GetId() const { return -1; }
  virtual const char* GetName() const { return ""; }
  virtual uint32_t GetType() const { return 0; }
  virtual uint32_t GetFlags() const { return 0; }
  // For decimals: the number of decimal places.
  virtual int32_t GetLength() const { return 0; }
  virtual NX_ValueFactoryFn GetValueFactory() const { return nullptr; }
  NX_SchemaTable* GetTable() const { return m_table; }

  virtual bool DefaultBool() const { return false; }
  virtual int8_t DefaultI8() const { return 0; }
  virtual uint8_t DefaultU8() const { return 0; }
  virtual int16_t DefaultI16() const { return 0; }
  virtual uint16_t DefaultU16() const { return 0; }
  virtual int32_t DefaultI32() const { return 0; }
  virtual uint32_t DefaultU32() const { return 0; }
  virtual double DefaultDouble() const { return 0.0; }
  // The default as text, by type.
  virtual void DefaultString(NX_String& text) const;

  NX_SchemaField* GetNext() const { return m_next; }
  // The place of the field's value among the values a record of its table holds: one place
  // for each field id of the table, shared by the definitions that repeat an id. -1 outside a
  // table.
  int32_t Slot() const { return m_slot; }

 private:
  friend class NX_SchemaTable;
  NX_SchemaTable* m_table = nullptr;
  NX_SchemaField* m_next = nullptr;
  int32_t m_slot = -1;
};

// A definition that holds its own id, name, type and factory (definitions that exist outside
// the static rows).
class NX_SchemaNamedField : public NX_SchemaField {
 public:
  NX_SchemaNamedField(int32_t fieldId, const char* name, uint32_t type, NX_ValueFactoryFn factory)
      : m_id(fieldId), m_name(name), m_type(type), m_factory(factory) {}

  int32_t GetId() const override { return m_id; }
  const char* GetName() const override { return m_name.c_str(); }
  uint32_t GetType() const override { return m_type; }
  NX_ValueFactoryFn GetValueFactory() const override { return m_factory; }

 private:
  int32_t m_id;
  NX_String m_name;
  uint32_t m_type;
  NX_ValueFactoryFn m_factory;
};

// A definition that answers from its static field row.
class NX_SchemaFieldDef : public NX_SchemaField {
 public:
  explicit NX_SchemaFieldDef(const NX_SchemaFieldRow* row) : m_row(row) {}

  int32_t GetId() const override { return m_row->fieldId; }
  const char* GetName() const override { return m_row->name ? m_row->name : ""; }
  uint32_t GetType() const override { return m_row->type; }
  uint32_t GetFlags() const override { return m_row->flags; }
  int32_t GetLength() const override { return m_row->length; }
  NX_ValueFactoryFn GetValueFactory() const override { return NX_ValueFactoryFor(m_row->factory); }
  const NX_SchemaFieldRow* Row() const { return m_row; }

 private:
  const NX_SchemaFieldRow* m_row;
};

// A server field with its qbXML field-map row (none until attached).
class NX_QbxmlSchemaField : public NX_SchemaFieldDef {
 public:
  explicit NX_QbxmlSchemaField(const NX_SchemaFieldRow* row) : NX_SchemaFieldDef(row) {}

  void SetFieldMapRow(const NX_QbxmlFieldRow* row) { m_map = row; }
  const NX_QbxmlFieldRow* FieldMapRow() const { return m_map; }
  // Empty texts when no row is attached.
  const char* QbxmlLeafName() const;
  const char* QbxmlParentName() const;
  const char* QbxmlOuterName() const;
  // Only for fields that have a row.
  uint32_t QbxmlFlags() const;

 private:
  const NX_QbxmlFieldRow* m_map = nullptr;
};

class NX_SchemaRelation : public NX_Object {
 public:
  NX_SchemaRelation() = default;
  NX_SchemaRelation(NX_SchemaField* key, NX_SchemaField* referenced, NX_SchemaRelation* parent)
      : m_key(key), m_referenced(referenced), m_parent(parent) {}

  NX_SchemaField* KeyField() const { return m_key; }
  NX_SchemaField* ReferencedField() const { return m_referenced; }
  // Lets a reference run on through another relation; none when the relation stands alone.
  NX_SchemaRelation* Parent() const { return m_parent; }
  NX_SchemaTable* GetTable() const { return m_table; }
  NX_SchemaRelation* GetNext() const { return m_next; }
  // Fills a relation that stands in no table's list (such as a reference resolved at run
  // time): its owner, key field and referenced field; no parent.
  void SetTarget(NX_SchemaTable* owner, NX_SchemaField* key, NX_SchemaField* referenced) {
    m_table = owner;
    m_key = key;
    m_referenced = referenced;
    m_parent = nullptr;
  }

 private:
  friend class NX_SchemaTable;
  NX_SchemaField* m_key = nullptr;
  NX_SchemaField* m_referenced = nullptr;
  NX_SchemaRelation* m_parent = nullptr;
  NX_SchemaTable* m_table = nullptr;
  NX_SchemaRelation* m_next = nullptr;
};

// Walks a linked list of schema objects: for (it = ...; it.Get(); it.Next()).
template <class T>
class NX_SchemaIterator {
 public:
  NX_SchemaIterator() = default;
  explicit NX_SchemaIterator(T* first) : m_current(first) {}
  T* Get() const { return m_current; }
  void Next() {
    if (m_current) m_current = static_cast<T*>(m_current->GetNext());
  }

 private:
  T* m_current = nullptr;
};

class NX_SchemaTable : public NX_Object {
 public:
  NX_SchemaTable() = default;
  ~NX_SchemaTable() override;

  virtual int32_t GetId() const { return -1; }
  virtual const char* GetName() const { return ""; }
  virtual NX_TableOpener GetOpener() const { return nullptr; }
  // The table with its qbXML rows, when it is one.
  virtual NX_QbxmlSchemaTable* QbxmlTable() { return nullptr; }

  // Appends; the table owns the field from then on.
  void AddField(NX_SchemaField* field);
  NX_SchemaField* FindFieldById(int32_t fieldId) const;
  NX_SchemaField* FieldForId(int32_t fieldId) const { return FindFieldById(fieldId); }
  NX_SchemaField* FindFieldByName(const char* name) const;
  NX_SchemaField* FieldForName(const char* name) const { return FindFieldByName(name); }
  NX_SchemaField* GetFirstField() const { return m_firstField; }
  int32_t FieldCount() const { return m_fieldCount; }
  // The number of field slots (distinct field ids, see NX_SchemaField::Slot).
  int32_t SlotCount() const { return static_cast<int32_t>(m_byId.size()); }
  void GetFieldIterator(NX_SchemaIterator<NX_SchemaField>& it) const {
    it = NX_SchemaIterator<NX_SchemaField>(m_firstField);
  }

  // Links at the front; the table owns the relation from then on.
  void AddRelation(NX_SchemaRelation* relation);
  NX_SchemaRelation* FindRelationByFieldId(int32_t fieldId) const;
  void GetRelationIterator(NX_SchemaIterator<NX_SchemaRelation>& it) const {
    it = NX_SchemaIterator<NX_SchemaRelation>(m_firstRelation);
  }

  NX_Schema* GetSchema() const { return m_schema; }
  NX_SchemaTable* GetNext() const { return m_next; }

 private:
  friend class NX_Schema;
  NX_SchemaField* m_firstField = nullptr;
  NX_SchemaField* m_lastField = nullptr;
  int32_t m_fieldCount = 0;
  // The first field of each id.
  std::unordered_map<int32_t, NX_SchemaField*> m_byId;
  // The same for the ids from the first field's id on (a table's field ids are its id plus a
  // small number), found without hashing.
  static constexpr uint32_t kDenseSpan = 1024;
  int32_t m_denseBase = 0;
  std::vector<NX_SchemaField*> m_dense;
  NX_SchemaRelation* m_firstRelation = nullptr;
  NX_SchemaTable* m_next = nullptr;
  NX_Schema* m_schema = nullptr;
};

// A table that answers from its static table row.
class NX_SchemaTableDef : public NX_SchemaTable {
 public:
  explicit NX_SchemaTableDef(const NX_SchemaTableRow* row) : m_row(row) {}

  int32_t GetId() const override { return m_row->id; }
  const char* GetName() const override { return m_row->name; }
  NX_TableOpener GetOpener() const override { return m_row->opener; }

 private:
  const NX_SchemaTableRow* m_row;
};

// A server table with its qbXML message-map rows.
class NX_QbxmlSchemaTable : public NX_SchemaTableDef {
 public:
  explicit NX_QbxmlSchemaTable(const NX_SchemaTableRow* row) : NX_SchemaTableDef(row) {}

  NX_QbxmlSchemaTable* QbxmlTable() override { return this; }

  void AddMessageRow(const NX_QbxmlMessageRow* row) { m_messages.push_back(row); }
  int32_t MessageRowCount() const { return static_cast<int32_t>(m_messages.size()); }
  // Index of the first row whose first name equals the name (exactly), -1 when none.
  int32_t FindMessageRow(const char* name) const;
  // How many of the row's names are set, counting from the first until the first absent one.
  int32_t MessageNameCount(int32_t index) const;
  // Name n (0 to 2) of the row at index; empty when absent.
  const char* MessageName(int32_t index, int32_t n) const;
  // First name of the first row with that operation code; empty when none.
  const char* MessageNameForId(uint32_t operation) const;
  // First and second name of that row; empty texts when none.
  const char* MessageNamesForId(uint32_t operation, const char** second) const;

  // The first field (in field order) whose field-map row has that parent element and leaf.
  NX_QbxmlSchemaField* FieldForQbxmlPath(const char* parent, const char* leaf) const;
  NX_QbxmlSchemaField* FieldForQbxmlPath3(const char* outer, const char* parent,
                                          const char* leaf) const;

 private:
  std::vector<const NX_QbxmlMessageRow*> m_messages;
};

class NX_Schema : public NX_Object {
 public:
  NX_Schema() = default;
  ~NX_Schema() override;

  // Appends; the schema owns the table from then on.
  void AddTable(NX_SchemaTable* table);
  NX_SchemaTable* FindTableById(int32_t tableId) const;
  NX_SchemaTable* TableForId(int32_t tableId) const { return FindTableById(tableId); }
  NX_SchemaTable* FindTableByName(const char* name) const;
  NX_SchemaTable* TableForName(const char* name) const { return FindTableByName(name); }
  NX_SchemaField* FindFieldById(int32_t fieldId) const;
  NX_SchemaRelation* FindRelationByFieldId(int32_t fieldId) const;
  NX_SchemaTable* TableForMessageName(const char* name) const;
  NX_SchemaTable* GetFirstTable() const { return m_first; }
  void GetTableIterator(NX_SchemaIterator<NX_SchemaTable>& it) const {
    it = NX_SchemaIterator<NX_SchemaTable>(m_first);
  }
  // The qbXML tables of a server schema.
  void GetMappedTableIterator(NX_SchemaIterator<NX_QbxmlSchemaTable>& it) const;
  void RemoveAllTables();

  bool IsLoaded() const { return m_loaded; }
  void SetLoaded(bool loaded) { m_loaded = loaded; }

 private:
  NX_SchemaTable* m_first = nullptr;
  NX_SchemaTable* m_last = nullptr;
  bool m_loaded = false;
};

// The mapped iterator steps over tables that carry no qbXML rows.
template <>
inline void NX_SchemaIterator<NX_QbxmlSchemaTable>::Next() {
  NX_SchemaTable* table = m_current ? m_current->GetNext() : nullptr;
  while (table && !table->QbxmlTable()) table = table->GetNext();
  m_current = table ? table->QbxmlTable() : nullptr;
}

// Builds a schema from static rows: a table per table row, a field per field row (appended to
// the table the row names; a row naming no table of the schema is skipped and traced) and,
// when relation rows are given, the relations. Sets the schema's loaded flag.
void SchemaLoadFromTables(NX_Schema& schema, const NX_SchemaTableRow* tables,
                          const NX_SchemaFieldRow* fields, const NX_SchemaRelationRow* relations);

// Builds the relations of relation rows and adds each to its key field's table: key, referenced
// field (0 = none) and parent relation (0 = none) are looked up over the whole schema. A row
// whose key field the schema does not hold is skipped and traced.
void SchemaAddRelations(NX_Schema& schema, const NX_SchemaRelationRow* relations);
