// Filters: what a record set reads. A filter names the table (FROM), optionally the records
// (WHERE) and the index that orders them (ORDER BY, by index id).
//
// A WHERE part is a test and an ordering at once: Compare answers 0 for a record that passes
// and otherwise the sign of the wanted values against the record's, so an index ordered by the
// compared fields can binary-search the passing range. Conditions should therefore name the
// leading key fields of the ORDER BY index.
//
// Ownership: a filter owns its parts; a WHERE part owns its conditions. The FROM part points to
// its schema table without owning it. A filter belongs to one record set and one thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"

class NX_FilterFrom : public NX_Object {
  NX_DECLARE_CLASS(NX_FilterFrom, NX_Object)

 public:
  explicit NX_FilterFrom(NX_SchemaTable* schemaTable) : m_schemaTable(schemaTable) {}
  NX_SchemaTable* GetSchemaTable() const { return m_schemaTable; }

 private:
  NX_SchemaTable* m_schemaTable;
};

class NX_FilterOrderBy : public NX_Object {
  NX_DECLARE_CLASS(NX_FilterOrderBy, NX_Object)

 public:
  explicit NX_FilterOrderBy(int32_t indexId) : m_indexId(indexId) {}
  int32_t GetIndexId() const { return m_indexId; }

 private:
  int32_t m_indexId;
};

class NX_FilterWhere : public NX_Object {
  NX_DECLARE_CLASS(NX_FilterWhere, NX_Object)

 public:
  // 0 when the record passes; negative when the wanted values sort before the record's.
  virtual int32_t Compare(NX_Record& record) = 0;
};

// Keeps the records whose fields equal the conditions' values.
class NX_FilterWhereExact : public NX_FilterWhere {
  NX_DECLARE_CLASS(NX_FilterWhereExact, NX_FilterWhere)

 public:
  // Without conditions every record passes until AddCondition adds one.
  NX_FilterWhereExact() = default;
  // Takes over the condition: its definition names the field, its value the wanted value.
  explicit NX_FilterWhereExact(NX_FieldValue* condition);
  ~NX_FilterWhereExact() override;

  // Conditions in order; the first that compares unequal decides (an empty list passes all).
  int32_t Compare(NX_Record& record) override;
  NX_FieldValue* GetCondition(int32_t index) const;
  int32_t ConditionCount() const { return m_conditions.GetCount(); }
  // The text of the last condition's value (empty without conditions); prefix and lookup
  // indexes take it as their prefix.
  NX_String LastValueText() const;
  // Appends a condition and takes it over.
  void AddCondition(NX_FieldValue* condition) {
    if (condition) m_conditions.Add(condition);
  }
  // The condition on that field; null when none names it.
  NX_FieldValue* FindCondition(const NX_SchemaField* field) const;

 private:
  NX_OwningPtrArray<NX_FieldValue> m_conditions;
};

#ifdef NX_BUILD_PDA
// Keeps the records whose last condition's field begins with the condition's text (letter
// case ignored); the other conditions act as in NX_FilterWhereExact.
class NX_FilterWhereLike : public NX_FilterWhereExact {
  NX_DECLARE_CLASS(NX_FilterWhereLike, NX_FilterWhereExact)

 public:
  // Without conditions every record passes; AddCondition appends them, the last being the
  // prefix.
  NX_FilterWhereLike() = default;
  NX_FilterWhereLike(const NX_SchemaField* field, const char* text);

  int32_t Compare(NX_Record& record) override;
};
#endif

class NX_Filter : public NX_Object {
  NX_DECLARE_CLASS(NX_Filter, NX_Object)

 public:
  // An order-by id of -1 gives no ORDER BY part: the table's first index then serves.
  NX_Filter(NX_SchemaTable* schemaTable, int32_t orderById);
  // Takes over the WHERE part (which may be null).
  NX_Filter(NX_SchemaTable* schemaTable, NX_FilterWhere* where, int32_t orderById);
  ~NX_Filter() override;

  NX_FilterFrom* GetFrom() const { return m_from; }
  NX_FilterWhere* GetWhere() const { return m_where; }
  NX_FilterOrderBy* GetOrderBy() const { return m_orderBy; }
  NX_SchemaTable* GetSchemaTable() const { return m_from ? m_from->GetSchemaTable() : nullptr; }
  // The ORDER BY index id, -1 without an ORDER BY part.
  int32_t OrderById() const { return m_orderBy ? m_orderBy->GetIndexId() : -1; }
  // Replaces the ORDER BY part, deleting the previous one when it differs.
  void SetOrderBy(NX_FilterOrderBy* orderBy);
  // Replaces the WHERE part (which may be null), deleting the previous one when it differs.
  // A cursor chose its index for the old part: open the record set again.
  void SetWhere(NX_FilterWhere* where);

 private:
  NX_FilterFrom* m_from = nullptr;
  NX_FilterWhere* m_where = nullptr;
  NX_FilterOrderBy* m_orderBy = nullptr;
};
