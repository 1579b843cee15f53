// Transfer files in tests: a writer of device-to-user files from records built with the device
// schema (as a device would send them), and a reader of both formats that decodes headers and
// bodies itself, byte by byte from the field types of the device schema, sharing no code with
// the engine's record codec, so that tests check what the engine writes against the format.
//
//   UsrToPda record: TableId u32 | RecId u32 | SyncFlags u32 | BodyLength u32 | body
//   PdaToUsr record: TableId u32 | BodyLength u32 | body
// Words are most significant byte first; a body holds the device table's fields in order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"

namespace tovalo::testing {

// Field ids with the values to store, as texts (numbers too); a blob field takes the text's
// bytes; a date or time given as a number is its seconds.
using FieldTexts = std::vector<std::pair<int32_t, std::string>>;

// Stores a text of FieldTexts in a value by the value's type.
void StoreFieldText(NX_FieldValue* value, const std::string& text);
// A record of the schema's table encoded as records are stored (the form conflicts keep).
std::string EncodedRecordOf(const NX_Schema& schema, int32_t tableId, const FieldTexts& values);

// Where the bytes of a field begin in a body of the device table (the body's size when the
// body ends before the field).
size_t BodyFieldStart(const NX_Schema& pdaSchema, int32_t tableId, const std::string& body,
                      int32_t fieldId);

class PdaToUsrWriter {
 public:
  explicit PdaToUsrWriter(const NX_Schema& pdaSchema);

  // Appends a record of the device table: the given values, every other field at its default.
  void Add(int32_t tableId, const FieldTexts& values);
  // The body such a record has.
  std::string Body(int32_t tableId, const FieldTexts& values) const;
  // Appends a record of that table id with the body given (one cut short, or with bytes after
  // its fields), its length field to match: only the body is damaged, never the frame.
  void AddBody(int32_t tableId, const std::string& body);
  // Appends raw bytes (a damaged or foreign record).
  void AddRaw(const std::string& bytes) { m_bytes += bytes; }
  void Clear() { m_bytes.clear(); }
  const std::string& Bytes() const { return m_bytes; }
  // Writes the file (a host path).
  void WriteTo(const std::string& hostPath) const;

 private:
  const NX_Schema& m_schema;
  std::string m_bytes;
};

// One field as the reader decoded it.
struct TfrField {
  int32_t id = 0;
  uint32_t type = 0;
  std::string text;    // texts as they are, numbers in decimal, a NULL decimal "NULL",
                       // booleans "1"/"0", a blob its bytes
  int64_t number = 0;  // integers, dates and booleans
};

struct TfrRecord {
  int32_t tableId = 0;
  int32_t recId = 0;       // UsrToPda: the header's; PdaToUsr: the body's RecId field
  uint32_t syncFlags = 0;  // UsrToPda: the header's
  uint32_t bodyLength = 0;
  std::vector<TfrField> fields;  // the device table's, in order

  // The field with that id; null when the table has none.
  const TfrField* Field(int32_t id) const;
  std::string Text(int32_t id) const;
  int64_t Number(int32_t id) const;
};

struct TfrContents {
  bool ok = false;
  std::string error;  // what was wrong, with the offset
  std::vector<TfrRecord> records;
};

// Reads a whole file's bytes; a table the device schema lacks, a body that does not hold its
// table's fields exactly, or bytes that end inside a record make it not ok.
TfrContents ReadUsrToPda(const std::string& bytes, const NX_Schema& pdaSchema);
TfrContents ReadPdaToUsr(const std::string& bytes, const NX_Schema& pdaSchema);
// The bytes of a file (a host path); empty when it cannot be read.
std::string FileBytes(const std::string& hostPath);

}  // namespace tovalo::testing
