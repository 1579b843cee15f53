// The static rows a schema is built from: table rows (a table registry), field rows (a field
// dictionary), relation rows, and the two qbXML maps the server schema carries (message-map
// rows and field-map rows).
//
// Rows are constant data with static storage duration. A schema points into them for the whole
// run of the program, so they are never copied, changed or freed. Each list is an array that
// ends with an end row (NX_IsEndRow): a table row with an empty name, a field row with table id
// -1, a relation row with key 0, a map row with table id 0.
#pragma once

#include <cstdint>

class NX_DbTable;
class NX_Status;
class NX_TableCreate;

// Field type codes. The code decides how a field's value is held and how it is encoded in a
// record.
enum NX_FieldType : uint32_t {
  NX_FT_TEXT = 1,
  NX_FT_I8 = 2,
  NX_FT_U8 = 3,
  NX_FT_I16 = 4,
  NX_FT_U16 = 5,
  NX_FT_I32 = 6,
  NX_FT_U32 = 7,
  NX_FT_DOUBLE = 8,
  NX_FT_DECIMAL = 9,
  NX_FT_DATE = 10,
  NX_FT_TIME = 11,
  NX_FT_DATETIME = 12,
  NX_FT_BOOL = 13,
  NX_FT_BLOB = 14,
};

// The function that creates a field's value: the plain value for every type but decimals; a
// decimal value whose text shows at least two decimals, or one that forces none.
enum NX_ValueFactoryId : uint8_t {
  NX_VF_CREATE = 0,
  NX_VF_DECIMAL_SHOW2 = 1,
  NX_VF_DECIMAL_SHOW0 = 2,
};

// Opens a table of a database file with its indexes; the reference names the table definition,
// the file and whether to create what is missing.
using NX_TableOpener = NX_DbTable* (*)(NX_Status& status, const NX_TableCreate& reference);

// One table of a registry. The registry's order is the order in which its schema lists the
// tables.
struct NX_SchemaTableRow {
  int16_t id;
  char name[26];                    // at most 25 characters; empty in the end row
  NX_TableOpener opener = nullptr;  // none: the table has no opener of its own
};

// One field of a dictionary. The rows of a table give its field list in order, which is the
// order in which a record's fields are encoded; it is not the order of the field ids.
struct NX_SchemaFieldRow {
  int16_t tableId;  // -1 in the end row
  int16_t fieldId;
  const char* name;
  NX_FieldType type;
  int16_t length;  // texts: the most characters (-1: no maximum); decimals: the places
  uint16_t flags;
  NX_ValueFactoryId factory;
};

// A relation: the key field refers to another record; the referenced field (0: none) holds that
// record's key in the accounting program; the parent (0: none) is the key field of the relation
// that describes the referred table, which always stands on an earlier row.
struct NX_SchemaRelationRow {
  uint16_t key;  // 0 in the end row
  uint16_t referenced;
  uint16_t parent;
};

// Operations of the qbXML message map. With B the table's qbXML base name, the names of a row
// are: AddRq B+"AddRq", B+"Add"; QueryRq B+"QueryRq"; ModRq B+"ModRq", B+"Mod"; DelRq B+"DelRq",
// B+"Del"; AddRs and QueryRs B+"AddRs" or B+"QueryRs", B+"Ret"; ModRs and DelRs B+"ModRs" or
// B+"DelRs", "".
enum NX_QbxmlOperation : uint32_t {
  NX_QBOP_ADD_RQ = 0,
  NX_QBOP_QUERY_RQ = 1,
  NX_QBOP_MOD_RQ = 2,
  NX_QBOP_DEL_RQ = 3,
  NX_QBOP_ADD_RS = 4,
  NX_QBOP_QUERY_RS = 5,
  NX_QBOP_MOD_RS = 6,
  NX_QBOP_DEL_RS = 7,
};

// A qbXML message of a table: the request or response name, then the aggregate element it
// carries. Absent names are null; an empty text is a name that is present but empty.
struct NX_QbxmlMessageRow {
  uint32_t tableId;  // 0 in the end row
  uint32_t operation;
  const char* names[3];
};

// Where a field's value sits in a record's qbXML aggregate and when a request sends it.
// Flags: 0x01 sent in Add requests; 0x02 sent in Mod requests; 0x04 sent for records whose
// SyncFlags is 0x40; 0x20 sent in Add requests unless the value is its default; 0x40 sent in
// Mod requests unless the value is its default; 0x10 alone: never sent, only read from
// responses.
// A field whose element lies directly in the aggregate has an empty parent (and, but for a few
// fields, an empty leaf: the element then carries the field's own name). Element names are
// compared exactly.
struct NX_QbxmlFieldRow {
  uint32_t tableId;  // 0 in the end row
  uint32_t fieldId;
  uint32_t flags;
  char leaf[32];       // at most 31 characters
  const char* parent;  // empty when the element sits directly in the aggregate
  const char* outer;   // the element holding the parent; null when there is none
};

constexpr bool NX_IsEndRow(const NX_SchemaTableRow& row) {
  return row.name[0] == '\0';
}
constexpr bool NX_IsEndRow(const NX_SchemaFieldRow& row) {
  return row.tableId == -1;
}
constexpr bool NX_IsEndRow(const NX_SchemaRelationRow& row) {
  return row.key == 0;
}
constexpr bool NX_IsEndRow(const NX_QbxmlMessageRow& row) {
  return row.tableId == 0;
}
constexpr bool NX_IsEndRow(const NX_QbxmlFieldRow& row) {
  return row.tableId == 0;
}
