// Records and field values: one table row in memory as a list of typed values, each bound to
// the field definition that gives its id, name and type code.
//
// A record holds only the values somebody touched; values are created on demand by their
// definition's factory. A record finds a value by (table, field id), not by definition object,
// so a field that a table lists twice has one value that both places read and write.
//
// Ownership: a record owns its values and deletes them with itself. Values point to their
// definitions, which the schema owns and which outlive every record. A record and its values
// belong to one thread at a time.
//
// Texts compare ignoring the case of ASCII letters; numbers by their kind; see Compare.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Schema.h"

class NX_DecimalValue;

// What a record belongs to: a table with its schema table (NX_DbTable.h).
class NX_TableBase : public NX_Object {
 public:
  NX_SchemaTable* GetSchemaTable() const { return m_schemaTable; }
  virtual void SetSchemaTable(NX_SchemaTable* schemaTable) { m_schemaTable = schemaTable; }

 private:
  NX_SchemaTable* m_schemaTable = nullptr;
};

class NX_FieldValue : public NX_Object {
 public:
  explicit NX_FieldValue(const NX_SchemaField* definition);
  // Puts the word into the value's cell unchanged.
  NX_FieldValue(const NX_SchemaField* definition, uint32_t rawCell);
  NX_FieldValue(const NX_SchemaField* definition, const NX_String& text);
  ~NX_FieldValue() override;

  // The value factory of every field that is not a decimal.
  static NX_FieldValue* Create(const NX_SchemaField* definition);

  const NX_SchemaField* Definition() const { return m_definition; }
  virtual uint32_t GetType() const;
  // The value as a decimal when it is one, else null.
  virtual NX_DecimalValue* AsDecimal() { return nullptr; }
  virtual const NX_DecimalValue* AsDecimal() const { return nullptr; }

  // The value as text, by type.
  virtual void ToString(NX_String& text) const;
  // Text fields: the held text; others: ToString.
  virtual void GetString(NX_String& text) const;
  NX_String Text() const {
    NX_String text;
    GetString(text);
    return text;
  }
  // The text a text value holds, read in place; null when the value is not a text or makes
  // its text (as a decimal does).
  virtual const NX_String* HeldText() const;

  // The typed accessors do not check the type: callers use the accessor of the value's kind.
  virtual int8_t GetI8() const { return static_cast<int8_t>(m_cell & 0xFF); }
  virtual uint8_t GetU8() const { return static_cast<uint8_t>(m_cell & 0xFF); }
  virtual int16_t GetI16() const { return static_cast<int16_t>(m_cell & 0xFFFF); }
  virtual uint16_t GetU16() const { return static_cast<uint16_t>(m_cell & 0xFFFF); }
  virtual int32_t GetI32() const { return static_cast<int32_t>(m_cell); }
  virtual uint32_t GetU32() const { return m_cell; }
  virtual double GetDouble() const { return m_double; }
  virtual bool GetBool() const { return (m_cell & 0xFF) != 0; }
  // The blob's buffer, created empty on first use.
  virtual NX_Buffer& GetBlob();
  // The blob's bytes without creating a buffer; null and 0 when it holds none.
  const uint8_t* BlobBytes() const;
  int32_t BlobLength() const;

  // Parses a text by type.
  virtual void FromString(const char* text);
  virtual void SetString(const NX_String& text);
  // SetString from characters that need not end in a NUL; a text value reuses its own
  // buffer when it can.
  void SetText(const char* text, int32_t length);
  virtual void SetI8(int8_t value) { m_cell = static_cast<uint8_t>(value); }
  virtual void SetU8(uint8_t value) { m_cell = value; }
  virtual void SetI16(int16_t value) { m_cell = static_cast<uint16_t>(value); }
  virtual void SetU16(uint16_t value) { m_cell = value; }
  virtual void SetI32(int32_t value) { m_cell = static_cast<uint32_t>(value); }
  virtual void SetU32(uint32_t value) { m_cell = value; }
  virtual void SetDouble(double value) { m_double = value; }
  virtual void SetBool(bool value) { m_cell = value ? 1 : 0; }
  // Replaces the blob's bytes.
  void SetBlob(const uint8_t* bytes, int32_t length);

  // Negative, 0 or positive; both values are of the same type.
  virtual int32_t Compare(const NX_FieldValue& other) const;
  virtual void Assign(const NX_FieldValue& other);
  virtual void SetDefault();
  virtual bool IsDefault() const;
  // Releases what the value owns; the value then reads as empty.
  virtual void FreeValue();
  // Makes the value what a new value of its definition is (a record uses it again).
  virtual void Renew();

  NX_FieldValue* GetNext() const { return m_next; }

 protected:
  const NX_SchemaField* m_definition;

 private:
  friend class NX_Record;

  uint32_t m_cell = 0;
  double m_double = 0.0;
  NX_String m_text;
  std::unique_ptr<NX_Buffer> m_blob;
  NX_FieldValue* m_next = nullptr;
};

// A fixed-point value: a whole part and a fraction in units of 10^-places, or NULL. The two
// words 0xB669FD2E (-1234567890) mark NULL where the value is stored.
class NX_DecimalValue : public NX_FieldValue {
 public:
  static constexpr int32_t kNullMarker = -1234567890;

  NX_DecimalValue(const NX_SchemaField* definition, int32_t places, int32_t minShown);
  ~NX_DecimalValue() override = default;

  // Decimal factories: places from the definition; the text shows at least 2 or 0 decimals.
  static NX_FieldValue* CreateShow2(const NX_SchemaField* definition);
  static NX_FieldValue* CreateShow0(const NX_SchemaField* definition);

  NX_DecimalValue* AsDecimal() override { return this; }
  const NX_DecimalValue* AsDecimal() const override { return this; }

  bool IsNull() const;
  int32_t Whole() const { return m_hasPair ? m_whole : 0; }
  int32_t Fraction() const { return m_hasPair ? m_fraction : 0; }
  int32_t Places() const { return m_places; }
  int32_t MinShown() const { return m_minShown; }
  // Stores both words as given; two NULL markers make the value NULL.
  void SetPair(int32_t whole, int32_t fraction);
  void SetNull() { m_hasPair = false; }

  void ToString(NX_String& text) const override;
  void GetString(NX_String& text) const override { ToString(text); }
  const NX_String* HeldText() const override { return nullptr; }
  double GetDouble() const override;
  void FromString(const char* text) override;
  void SetString(const NX_String& text) override;
  // Splits at the value's places, rounding half away from zero; a value outside the 32-bit
  // range before or after the rounding (2147483647.999 with 2 places), or not a number, makes
  // the value NULL.
  void SetDouble(double value) override;
  int32_t Compare(const NX_FieldValue& other) const override;
  void Assign(const NX_FieldValue& other) override;
  void SetDefault() override { SetNull(); }
  bool IsDefault() const override { return IsNull(); }
  void FreeValue() override { SetNull(); }
  void Renew() override {
    NX_FieldValue::Renew();
    m_hasPair = false;
    m_whole = kNullMarker;
    m_fraction = kNullMarker;
  }

 private:
  int32_t m_places;
  int32_t m_minShown;
  bool m_hasPair = false;
  int32_t m_whole = kNullMarker;
  int32_t m_fraction = kNullMarker;
};

class NX_Record : public NX_Object {
 public:
  NX_Record() = default;
  explicit NX_Record(NX_TableBase* table) : m_table(table) {}
  ~NX_Record() override;

  NX_TableBase* GetTable() const { return m_table; }
  void SetTable(NX_TableBase* table) { m_table = table; }

  // The value of the definition's field (same table and field id); when missing and create is
  // set, built with the definition's factory and linked.
  NX_FieldValue* FieldByDef(const NX_SchemaField* definition, bool create) {
    // The common case inline: a field of the record's own table, in its slot.
    if (m_slotTable && !m_irregular && definition && definition->GetTable() == m_slotTable &&
        m_table && m_table->GetSchemaTable() == m_slotTable) {
      const int32_t slot = definition->Slot();
      if (slot >= 0 && static_cast<size_t>(slot) < m_bySlot.size()) {
        NX_FieldValue* value = m_bySlot[static_cast<size_t>(slot)];
        if (value || !create) return value;
      }
    }
    return FindOrCreateByDef(definition, create);
  }
  // By field id; creating needs the owning table's definition of that id.
  NX_FieldValue* FieldById(int32_t fieldId, bool create);
  // By field name, ignoring the case of ASCII letters.
  NX_FieldValue* FieldByName(const char* name, bool create);
  // Links a value at the front; the record owns it from then on.
  void AddField(NX_FieldValue* value);
  void RemoveAllFields();
  // Takes the values out (RemoveAllFields) and hands the renewed ones, without storage for
  // their texts, to another record to use again: each becomes a spare of `to` for its slot
  // where `to` has none; the rest stay here.
  void GiveValues(NX_Record& to);
  void SetAllDefault();
  NX_FieldValue* GetFirstField() const { return m_first; }

  // Builds an empty value for a definition with its factory.
  static NX_FieldValue* NewValue(const NX_SchemaField* definition);

 private:
  // The schema table whose field slots index the values (none: lookups walk the list), with
  // the index brought up to date.
  const NX_SchemaTable* SlotTable();
  // FieldByDef beyond its common case.
  NX_FieldValue* FindOrCreateByDef(const NX_SchemaField* definition, bool create);
  // Enters a value linked at the front into the index.
  void IndexValue(NX_FieldValue* value);

  NX_TableBase* m_table = nullptr;
  NX_FieldValue* m_first = nullptr;
  // The values of the slot table's fields by their slot (NX_SchemaField::Slot), so that a
  // lookup by definition or id takes no walk; values of other definitions (the unique id, say)
  // stand apart, oldest first. A second value for one slot (only AddField can link one) makes
  // the record irregular, and a lookup by an id that both kinds of value answer walks the list,
  // whose order then decides as it always did.
  const NX_SchemaTable* m_slotTable = nullptr;
  std::vector<NX_FieldValue*> m_bySlot;
  std::vector<NX_FieldValue*> m_foreign;
  // Their field ids (read once: a definition answers its id through a virtual call).
  std::vector<int32_t> m_foreignIds;
  bool m_irregular = false;
  // Values RemoveAllFields took out, renewed, by slot: a value created again for the same
  // definition is one of these (a record set's new records take no allocation per field).
  std::vector<NX_FieldValue*> m_spare;
};

// How texts compare: ASCII letters fold to lower case, then byte values (unsigned) decide; a
// prefix sorts first.
int32_t NX_CompareTextNoCase(const char* a, int32_t lengthA, const char* b, int32_t lengthB);

// Whether two definitions name one field: the same object, or the same table and field id.
bool NX_SameField(const NX_SchemaField* a, const NX_SchemaField* b);
