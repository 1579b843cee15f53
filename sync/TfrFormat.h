// What both ends of a transfer file share: the SyncFlags bits, the tables with a role of their
// own, the record headers, and the reading of framed records and of record bodies.
//
// A transfer file is a plain run of records with no file header and no end mark. A record is a
// header of big-endian u32 words whose last word is the body's length, then the body: the record
// encoding of the device table with that id (NX_RecordCodec.h).
//   UsrToPda (to the device):   TableId | RecId | SyncFlags | BodyLength | body
//   PdaToUsr (from the device): TableId | BodyLength | body
//
// The file is outside input: TfrRecordReader checks every header against the bytes the file
// holds before it reads or allocates anything, and a body is decoded without reading past it.
//
// Both builds. Everything here belongs to the thread that runs the transfer.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"

namespace tfr {

// SyncFlags bits (field 4 of every synchronised table).
inline constexpr int32_t kNewForDevice = 0x01;  // UsrToPda: the device inserts the record
inline constexpr int32_t kChangedForDevice = 0x02;
inline constexpr int32_t kDeleteOnDevice = 0x04;   // HST_DEL
inline constexpr int32_t kNewOnDevice = 0x10;      // SF_PDA_NEW
inline constexpr int32_t kChangedOnDevice = 0x20;  // SF_PDA_MOD
inline constexpr int32_t kSentAlways = 0x40;       // sent by the device, never cleared there
inline constexpr int32_t kKeptOpen = 0x80;         // a device transaction held back (with 0x10)

inline constexpr int32_t kControlTable = 100;
inline constexpr int32_t kTfrStateTable = 280;
inline constexpr int32_t kTfrDataTable = 290;
inline constexpr int32_t kUserConfigTable = 300;
inline constexpr int32_t kPrintInfoTable = 480;
inline constexpr int32_t kDbCheckTable = 600;
inline constexpr int32_t kInvAdjustmentTable = 7150;
inline constexpr int32_t kInvAdjustmentLineTable = 7200;
inline constexpr int32_t kReceivePaymentTable = 8900;

// Tables that hold a database's own bookkeeping and never travel in a transfer file.
inline bool IsBookkeepingTable(int32_t tableId) {
  return tableId == kControlTable || tableId == kTfrStateTable || tableId == kTfrDataTable;
}

// Header sizes in bytes.
inline constexpr int32_t kUsrToPdaHeaderSize = 16;
inline constexpr int32_t kPdaToUsrHeaderSize = 8;

// The values a record holds for the fields of a table, by field id, found in one walk of the
// record's value list (a record finds its values by walking that list).
class ValueIndex {
 public:
  explicit ValueIndex(const NX_SchemaTable& table);

  void Index(NX_Record& record);
  // The value of the field with that id; null when the record holds none.
  NX_FieldValue* At(int32_t fieldId) const {
    const int32_t slot = fieldId - m_firstId;
    return slot >= 0 && slot < static_cast<int32_t>(m_values.size())
               ? m_values[static_cast<size_t>(slot)]
               : nullptr;
  }

 private:
  friend class BodyDecoder;
  int32_t m_firstId = 0;
  std::vector<NX_FieldValue*> m_values;
};

// The body of a record from its indexed values, in the table's field order; a field the record
// holds no value for is written as the empty value of its type. BodySize is -1 when the body
// would not fit in 2^31 - 1 bytes; WriteBody is false when the writer's room is too small.
int64_t BodySize(const NX_SchemaTable& table, const ValueIndex& values);
bool WriteBody(const NX_SchemaTable& table, const ValueIndex& values, NX_ByteWriter& out);

// What keeps a body from being a whole record of the table, in words ("ends inside its field
// 'Rate'", "ends before its field 'Amount'", "has 3 bytes after its last field"); empty when it
// holds every field and nothing more.
NX_String BodyDamage(const NX_SchemaTable& table, const uint8_t* body, int32_t size);

// Reads record bodies of one table into records, field by field in the table's order: every
// field is set to its default first, so a body that ends early leaves the rest at their
// defaults, and nothing is read past the body. Each read answers whether the body was whole
// (BodyDamage is empty): the handheld's merge of the server's file (Pda/sync/AP_UsrToPdaTfr.cpp)
// and the stand-in Palm application's merge of parked records take a short body with its
// defaults; the server refuses a device's file that holds one (PdaToUsrTfr.h).
class BodyDecoder {
 public:
  explicit BodyDecoder(const NX_SchemaTable& table);

  // Decodes into the record, creating the values it lacks.
  bool Decode(NX_Record& record, const uint8_t* body, int32_t size);
  // Decodes into values given in the table's field order (one per field).
  bool DecodeInto(NX_FieldValue* const* values, const uint8_t* body, int32_t size) const;

 private:
  const NX_SchemaTable& m_table;
  ValueIndex m_index;
  std::vector<NX_FieldValue*> m_values;
};

// A transfer file opened for reading, with its length taken once.
class TfrFileReader {
 public:
  explicit TfrFileReader(const NX_Path& path) : m_path(path) {}
  virtual ~TfrFileReader() = default;

  // Opens the file "rb".
  bool Open(NX_Status& status);
  virtual int32_t Read(NX_Status& status, void* buffer, int32_t count);
  // The file's size in bytes when it was opened (-1 when not open).
  virtual int32_t Length() const { return m_length; }
  // Whether the position has reached the end of the file.
  virtual bool IsEOF() const { return m_position >= m_length; }
  virtual int32_t Tell() const { return m_position; }
  void Close() { m_file.Close(); }
  const NX_Path& Path() const { return m_path; }

 private:
  NX_Path m_path;
  NX_File m_file;
  int32_t m_length = -1;
  int32_t m_position = 0;
};

// Reads the framed records of a transfer file one at a time through one reusable body buffer.
class TfrRecordReader {
 public:
  // direction names the file in failure texts ("UsrToPda", "PdaToUsr").
  TfrRecordReader(TfrFileReader& file, int32_t headerSize, const char* direction);

  // Reads the next record. False at the end of the file with the status good, or with the
  // status failed when the file ends inside a record or a body claims more bytes than are left.
  bool Next(NX_Status& status);

  // Header word 0 .. headerSize / 4 - 1 of the record just read.
  uint32_t Word(int32_t index) const;
  const uint8_t* Body() const { return m_body.Data(); }
  int32_t BodyLength() const { return m_bodyLength; }
  // Where the record just read begins, and where the next one begins.
  int32_t Offset() const { return m_offset; }
  int32_t NextOffset() const { return m_next; }

 private:
  TfrFileReader& m_file;
  int32_t m_headerSize;
  const char* m_direction;
  uint8_t m_header[kUsrToPdaHeaderSize] = {};
  NX_Buffer m_body;
  int32_t m_bodyLength = 0;
  int32_t m_offset = 0;
  int32_t m_next = 0;
};

}  // namespace tfr
