// The byte format of a record, wherever a record leaves memory: record slots of database
// files, transfer files and the serialised copies kept for conflicts.
//
// The format is positional: for each field of the table definition, in its list order, the
// field's encoding by its type code; no ids, counts or type marks. Reader and writer must use
// the same definition.
//
//   text             the characters, then one NUL
//   i8, u8           1 byte
//   i16, u16         2 bytes, little-endian
//   i32, u32         4 bytes, big-endian
//   double           8 bytes, IEEE 754 binary64, least significant byte first
//   decimal          whole, then fraction, each i32 big-endian; both 0xB669FD2E = NULL
//   date, time,      4 bytes, big-endian seconds
//   date and time
//   boolean          '1' or '0'
//   blob             u32 big-endian length n, then n bytes
// A field of another type code takes no bytes. A field the record does not hold is written as
// the empty value of its type.
//
// Decoding is checked: it never reads past the bytes it is given and a text must end inside
// them. Bytes that end before the field list does are refused before anything is stored, so a
// refused record keeps the values it held.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Record.h"

// Value level: each reads at the reader's position and moves it on, or writes at the writer's
// position and moves it on; a read that does not fit fails.
bool DeserializeStringField(NX_ByteReader& in, NX_String* text);
bool SerializeStringField(NX_ByteWriter& out, const NX_String& text);
bool DeserializeU8(NX_ByteReader& in, uint8_t* value);
bool SerializeU8(NX_ByteWriter& out, uint8_t value);
bool DeserializeU16(NX_ByteReader& in, uint16_t* value);  // low byte first
bool SerializeU16(NX_ByteWriter& out, uint16_t value);
bool DeserializeU32(NX_ByteReader& in, uint32_t* value);  // low byte first
bool SerializeU32(NX_ByteWriter& out, uint32_t value);
bool DeserializeNetU32(NX_ByteReader& in, uint32_t* value);  // high byte first
bool SerializeNetU32(NX_ByteWriter& out, uint32_t value);
bool DeserializeDouble(NX_ByteReader& in, double* value);
bool SerializeDouble(NX_ByteWriter& out, double value);
bool DeserializeBool(NX_ByteReader& in, bool* value);  // true only for '1'
bool SerializeBool(NX_ByteWriter& out, bool value);
// A blob: its big-endian length and its bytes (the bytes stay in the reader's range).
bool DeserializeBlob(NX_ByteReader& in, const uint8_t** bytes, uint32_t* length);
bool SerializeBlob(NX_ByteWriter& out, const uint8_t* bytes, uint32_t length);
inline uint32_t SerializedSizeBlob(uint32_t length) {
  return length + 4;
}

// Field level: one value by its type code, as the record level writes it; a missing value
// (null) is the empty value of the type. Reading a value that does not fit leaves it as it was.
int64_t FieldSerializedSize(uint32_t type, const NX_FieldValue* value);
bool FieldSerialize(NX_ByteWriter& out, uint32_t type, const NX_FieldValue* value);
void FieldDeserialize(NX_ByteReader& in, uint32_t type, NX_FieldValue* value);
// Moves past one field without storing it.
bool FieldSkip(NX_ByteReader& in, uint32_t type);

// Record level, driven by the schema table's field list.
int32_t RecordSerializedSize(const NX_SchemaTable& table, NX_Record& record);
// Writes every field; false only when the writer's room is too small.
bool RecordSerialize(const NX_SchemaTable& table, NX_Record& record, NX_ByteWriter& out);
// Sizes the buffer, writes the record from its start and sets the buffer's length.
void RecordSerializeToBuffer(const NX_SchemaTable& table, NX_Record& record, NX_Buffer& buffer);
// Whether the bytes at the reader hold a whole record of the table (read from a copy of the
// reader; the reader does not move).
bool RecordBytesValid(const NX_SchemaTable& table, const NX_ByteReader& in);
// Reads every field into the record, creating missing values, and moves the reader past the
// record. False, with the record and the reader unchanged, when the bytes do not hold a whole
// record.
bool RecordDeserialize(const NX_SchemaTable& table, NX_Record& record, NX_ByteReader& in);
// The body of RecordDeserialize, for bytes already known to be valid.
void RecordDeserializeFields(const NX_SchemaTable& table, NX_Record& record, NX_ByteReader& in);
// Reads only the given fields of the table (the others are passed over, the record keeps what
// it holds of them). False, with the record unchanged, when the bytes do not hold a whole
// record; the reader does not move.
bool RecordDeserializeSome(const NX_SchemaTable& table, NX_Record& record, const NX_ByteReader& in,
                           const NX_SchemaField* const* fields, int32_t count);
// The record that bytes old hold, made with the help of a record now that holds every field and
// whose encoding is new: a field whose bytes are the same in both takes now's value, the others
// are read from old. With wanted (a flag per field of the table, in its order), only the fields
// flagged are made. False when old does not hold a whole record (the record may then hold some
// of its fields).
bool RecordDeserializeAgainst(const NX_SchemaTable& table, NX_Record& record,
                              const NX_ByteReader& old, const NX_ByteReader& fresh, NX_Record& now,
                              const std::vector<bool>* wanted = nullptr);
