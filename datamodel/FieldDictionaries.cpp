// Draws the three field dictionaries from the field vocabulary while compiling, so they are
// constant data like the other lists. The device dictionary's rows also carry the copy flag of
// the copy lists (CopyFields.h); copies are made on the device only.
#include <array>
#include <cstddef>
#include <span>

#include "datamodel/AdminTableFields.h"
#include "datamodel/CopyFields.h"
#include "datamodel/ItemTableFields.h"
#include "datamodel/ListTableFields.h"
#include "datamodel/SchemaTables.h"
#include "datamodel/TransactionTableFields.h"

namespace {

constexpr std::span<const AP_TableFields> kVocabulary[] = {AdminTableFields, ListTableFields,
                                                           ItemTableFields, TransactionTableFields};

constexpr std::span<const AP_FieldEntry> FieldsOfTable(int16_t tableId) {
  for (std::span<const AP_TableFields> group : kVocabulary) {
    for (const AP_TableFields& table : group) {
      if (table.tableId == tableId) return table.fields;
    }
  }
  return {};
}

// The number of rows of a kind's dictionary, its end row left out.
constexpr size_t DictionarySize(const NX_SchemaTableRow* registry, uint8_t kind) {
  size_t size = 0;
  for (const NX_SchemaTableRow* table = registry; !NX_IsEndRow(*table); ++table) {
    for (const AP_FieldEntry& field : FieldsOfTable(table->id)) {
      if (field.kinds & kind) ++size;
    }
  }
  return size;
}

template <size_t Size>
constexpr std::array<NX_SchemaFieldRow, Size + 1> Dictionary(const NX_SchemaTableRow* registry,
                                                             uint8_t kind) {
  std::array<NX_SchemaFieldRow, Size + 1> rows{};
  size_t next = 0;
  for (const NX_SchemaTableRow* table = registry; !NX_IsEndRow(*table); ++table) {
    for (const AP_FieldEntry& field : FieldsOfTable(table->id)) {
      if (field.kinds & kind) {
        uint16_t flags = field.flags;
        if (kind == DB_P && AP_IsCopiedField(table->id, field.id, field.name)) {
          flags |= AP_FIELD_COPY;
        }
        rows[next++] = {table->id,    field.id, field.name,   field.type,
                        field.length, flags,    field.factory};
      }
    }
  }
  rows[next] = {-1, 0, nullptr, NX_FieldType{}, 0, 0, NX_VF_CREATE};
  return rows;
}

constexpr auto kPdaDictionary =
    Dictionary<DictionarySize(PdaTableRegistry, DB_P)>(PdaTableRegistry, DB_P);
constexpr auto kUsrDictionary =
    Dictionary<DictionarySize(UsrTableRegistry, DB_U)>(UsrTableRegistry, DB_U);
constexpr auto kSvrDictionary =
    Dictionary<DictionarySize(SvrTableRegistry, DB_S)>(SvrTableRegistry, DB_S);

}  // namespace

constinit const NX_SchemaFieldRow* const PdaFieldDictionary = kPdaDictionary.data();
constinit const NX_SchemaFieldRow* const UsrFieldDictionary = kUsrDictionary.data();
constinit const NX_SchemaFieldRow* const SvrFieldDictionary = kSvrDictionary.data();
