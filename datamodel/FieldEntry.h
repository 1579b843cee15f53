// The field vocabulary: every table's fields once, each marked with the kinds of database whose
// field dictionary holds it. The device, user and server dictionaries are drawn from it (see
// SchemaTables.h), so a field has the same id, name, type and place in every kind that holds
// it. The vocabulary is constant data.
#pragma once

#include <cstdint>
#include <span>

#include "NX_Common_V1/NX_SchemaRows.h"

// Kinds of database: device (P), user (U), server (S), and the sets of them a field belongs to.
enum AP_DbKinds : uint8_t {
  DB_P = 0x1,
  DB_U = 0x2,
  DB_S = 0x4,
  DB_PU = DB_P | DB_U,
  DB_US = DB_U | DB_S,
  DB_PUS = DB_P | DB_U | DB_S,
};

// One field of a table, as the dictionaries of the kinds in `kinds` list it.
struct AP_FieldEntry {
  int16_t id;
  const char* name;
  NX_FieldType type;
  int16_t length;  // texts: the most characters (-1: no maximum); decimals: the places
  uint16_t flags;
  NX_ValueFactoryId factory;
  uint8_t kinds;  // AP_DbKinds
};

// The fields of one table, in the table's field order.
struct AP_TableFields {
  int16_t tableId;
  const char* tableName;
  std::span<const AP_FieldEntry> fields;
};
