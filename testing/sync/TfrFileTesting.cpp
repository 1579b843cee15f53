/*
 * Builds device-to-user transfer files for tests and decodes transfer files of both directions.
 * PdaToUsrWriter gathers framed records in one byte string: the engine's codec encodes a body,
 * AddBody puts the header before it, and WriteTo stores the lot. Reading takes the other way
 * round: Read walks the bytes record by record, bounds each body with a Cursor and lets
 * DecodeField take the fields in schema order. A body has no field tags, so one field decoded at
 * the wrong width shifts every field after it. BodyFieldStart uses the same decoder to locate a
 * field for tests that cut or alter a body.
 */
#include "testing/sync/TfrFileTesting.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_RecordCodec.h"

namespace tovalo::testing {

namespace {

// Table 1900 (0x076C) is appended as 00 00 07 6C.
void AppendWord(std::string& out, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((word >> shift) & 0xFF);
}

// A bounded cursor over bytes: every read checks the bytes left.
class Cursor {
 public:
  // Keeps only a reference to the bytes, which must outlive the cursor. Left() subtracts unsigned
  // values, so begin must not exceed end, and end must lie within the bytes.
  Cursor(const std::string& bytes, size_t begin, size_t end)
      : m_bytes(bytes), m_pos(begin), m_end(end) {}

  size_t Position() const { return m_pos; }
  size_t Left() const { return m_end - m_pos; }
  bool Word(uint32_t* value) {
    // A read that fails leaves the position where it was, which lets the caller report it as the
    // offset of the error.
    if (Left() < 4) return false;
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word = (word << 8) | Byte(m_pos + i);
    m_pos += 4;
    *value = word;
    return true;
  }
  bool Bytes(size_t count, std::string* out) {
    // Comparing with the bytes left, rather than adding count to the position, keeps a huge length
    // taken from the file from wrapping around.
    if (Left() < count) return false;
    if (out) *out = m_bytes.substr(m_pos, count);
    m_pos += count;
    return true;
  }
  bool Text(std::string* out) {
    const size_t nul = m_bytes.find('\0', m_pos);
    // The search runs over the whole file, so it can find a NUL of a later record; one at or past
    // the end of this body does not count.
    if (nul == std::string::npos || nul >= m_end) return false;
    *out = m_bytes.substr(m_pos, nul - m_pos);
    m_pos = nul + 1;
    return true;
  }
  // The cast to unsigned keeps a byte such as 0xFF from being sign-extended and setting the upper
  // bits of a word.
  uint8_t Byte(size_t at) const { return static_cast<uint8_t>(m_bytes[at]); }

 private:
  const std::string& m_bytes;
  size_t m_pos;
  size_t m_end;
};

// Decodes one field by the type codes of the record format.
bool DecodeField(Cursor& in, uint32_t type, TfrField& field) {
  std::string raw;
  switch (type) {
    case NX_FT_TEXT:
      return in.Text(&field.text);
    case NX_FT_I8:
    case NX_FT_U8:
      if (!in.Bytes(1, &raw)) return false;
      // The byte 0xFF gives -1 as NX_FT_I8 and 255 as NX_FT_U8.
      field.number = type == NX_FT_I8 ? static_cast<int8_t>(raw[0]) : static_cast<uint8_t>(raw[0]);
      break;
    case NX_FT_I16:
    case NX_FT_U16: {
      if (!in.Bytes(2, &raw)) return false;
      // Unlike the 32-bit words, 16-bit values are stored low byte first: 34 12 is 0x1234.
      const uint16_t word =
          static_cast<uint16_t>(static_cast<uint8_t>(raw[0]) | (static_cast<uint8_t>(raw[1]) << 8));
      field.number = type == NX_FT_I16 ? static_cast<int16_t>(word) : word;
      break;
    }
    case NX_FT_I32:
    case NX_FT_U32:
    case NX_FT_DATE:
    case NX_FT_TIME:
    case NX_FT_DATETIME: {
      uint32_t word = 0;
      if (!in.Word(&word)) return false;
      // Dates and times are signed like NX_FT_I32: FF FF FF FF gives -1 for them, but 4294967295
      // for NX_FT_U32.
      field.number = type == NX_FT_U32 ? int64_t{word} : int64_t{static_cast<int32_t>(word)};
      break;
    }
    case NX_FT_DOUBLE: {
      if (!in.Bytes(8, &raw)) return false;
      uint64_t bits = 0;
      // The eight bytes are also low byte first, so the loop starts at the last one.
      for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(raw[i]);
      std::ostringstream text;
      // The stream's default precision keeps six significant digits: 3.14159265 becomes "3.14159".
      // Only the text is set; number stays 0.
      text << std::bit_cast<double>(bits);
      field.text = text.str();
      return true;
    }
    case NX_FT_DECIMAL: {
      uint32_t whole = 0;
      uint32_t fraction = 0;
      if (!in.Word(&whole) || !in.Word(&fraction)) return false;
      // Both words must hold this value for a NULL; one alone is read as an ordinary number.
      if (whole == 0xB669FD2Eu && fraction == 0xB669FD2Eu) {
        field.text = "NULL";
      } else {
        // The two words are printed as they are, without padding the fraction: 12 and 5 give
        // "12.5".
        field.text = std::to_string(static_cast<int32_t>(whole)) + "." +
                     std::to_string(static_cast<int32_t>(fraction));
      }
      return true;
    }
    case NX_FT_BOOL:
      if (!in.Bytes(1, &raw)) return false;
      // The stored byte is the character '1', not the value 1; any other byte reads as false.
      field.number = raw[0] == '1' ? 1 : 0;
      break;
    case NX_FT_BLOB: {
      uint32_t length = 0;
      return in.Word(&length) && in.Bytes(length, &field.text);
    }
    default:
      return true;
  }
  // Only the integer, date and boolean cases get here; the others have returned with their own
  // text, which may rightly be empty.
  if (field.text.empty()) field.text = std::to_string(field.number);
  return true;
}

std::string At(size_t offset, const std::string& what) {
  return "offset " + std::to_string(offset) + ": " + what;
}

// Stops at the first error with ok still false, but the records decoded before it stay in the
// result. Empty input is ok and has no records.
TfrContents Read(const std::string& bytes, const NX_Schema& schema, bool usrToPda) {
  TfrContents contents;
  const size_t headerSize = usrToPda ? 16 : 8;
  size_t offset = 0;
  while (offset < bytes.size()) {
    Cursor header(bytes, offset, bytes.size());
    TfrRecord record;
    uint32_t tableId = 0;
    uint32_t recId = 0;
    if (header.Left() < headerSize) {
      contents.error = At(offset, "the file ends inside a record header");
      return contents;
    }
    // The results of these reads can be ignored because the whole header was found to be present
    // above.
    header.Word(&tableId);
    if (usrToPda) {
      header.Word(&recId);
      header.Word(&record.syncFlags);
    }
    header.Word(&record.bodyLength);
    record.tableId = static_cast<int32_t>(tableId);
    record.recId = static_cast<int32_t>(recId);
    // Must come before the body cursor is made, whose end would otherwise lie past the bytes.
    if (header.Left() < record.bodyLength) {
      contents.error = At(offset, "the body runs past the end of the file");
      return contents;
    }
    const NX_SchemaTable* table = schema.FindTableById(record.tableId);
    if (!table) {
      contents.error = At(offset, "table " + std::to_string(tableId) + " is not a device table");
      return contents;
    }
    const size_t bodyBegin = offset + headerSize;
    Cursor body(bytes, bodyBegin, bodyBegin + record.bodyLength);
    for (const NX_SchemaField* field = table->GetFirstField(); field; field = field->GetNext()) {
      TfrField decoded;
      decoded.id = field->GetId();
      decoded.type = field->GetType();
      if (!DecodeField(body, decoded.type, decoded)) {
        // Gives the position inside the body where decoding stopped, while the other errors give
        // the start of the record.
        contents.error = At(body.Position(), std::string("field ") + field->GetName() +
                                                 " runs past the end of its body");
        return contents;
      }
      record.fields.push_back(decoded);
    }
    if (body.Left() != 0) {
      contents.error = At(offset, std::to_string(body.Left()) + " body bytes are left over");
      return contents;
    }
    if (!usrToPda) {
      // This header has no RecId, so it comes from field T + 1 of table T, for example 1901 in
      // table 1900. It stays 0 when the table has no such field.
      if (const TfrField* id = record.Field(record.tableId + 1)) {
        record.recId = static_cast<int32_t>(id->number);
      }
    }
    contents.records.push_back(std::move(record));
    // The record has been moved from, so the length is taken from the stored copy. Each pass
    // advances by at least the header size, so the loop ends even with empty bodies.
    offset = bodyBegin + contents.records.back().bodyLength;
  }
  contents.ok = true;
  return contents;
}

}  // namespace

void StoreFieldText(NX_FieldValue* value, const std::string& text) {
  const uint32_t type = value->GetType();
  // Only digits and minus signs count as a number; a date written with other characters, or an
  // empty text, goes through FromString.
  const bool number = !text.empty() && text.find_first_not_of("-0123456789") == std::string::npos;
  if (type == NX_FT_BLOB) {
    value->SetBlob(reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<int32_t>(text.size()));
  } else if (number && (type == NX_FT_DATE || type == NX_FT_TIME || type == NX_FT_DATETIME)) {
    value->SetI32(static_cast<int32_t>(std::stoll(text)));
  } else {
    value->FromString(text.c_str());
  }
}

// Sets only the fields given, without the defaults that PdaToUsrWriter::Body fills in. The table
// and the fields must exist in the schema.
std::string EncodedRecordOf(const NX_Schema& schema, int32_t tableId, const FieldTexts& values) {
  NX_SchemaTable* table = schema.FindTableById(tableId);
  NX_Record record;
  for (const auto& [fieldId, text] : values) {
    StoreFieldText(record.FieldByDef(table->FindFieldById(fieldId), true), text);
  }
  NX_Buffer bytes;
  RecordSerializeToBuffer(*table, record, bytes);
  // The length is passed explicitly because the encoded bytes can contain NULs, at which a plain C
  // string would end.
  return std::string(bytes.Chars(), static_cast<size_t>(bytes.Length()));
}

PdaToUsrWriter::PdaToUsrWriter(const NX_Schema& pdaSchema) : m_schema(pdaSchema) {}

void PdaToUsrWriter::Add(int32_t tableId, const FieldTexts& values) {
  AddBody(tableId, Body(tableId, values));
}

void PdaToUsrWriter::AddBody(int32_t tableId, const std::string& body) {
  AppendWord(m_bytes, static_cast<uint32_t>(tableId));
  AppendWord(m_bytes, static_cast<uint32_t>(body.size()));
  m_bytes += body;
}

// Finds the place by decoding every field before the one asked for, since texts and blobs vary in
// length. The field itself may be cut short. An unknown table or field id also gives the body's
// size.
size_t BodyFieldStart(const NX_Schema& pdaSchema, int32_t tableId, const std::string& body,
                      int32_t fieldId) {
  const NX_SchemaTable* table = pdaSchema.FindTableById(tableId);
  Cursor in(body, 0, body.size());
  for (const NX_SchemaField* field = table ? table->GetFirstField() : nullptr; field;
       field = field->GetNext()) {
    if (field->GetId() == fieldId) return in.Position();
    TfrField decoded;
    if (!DecodeField(in, field->GetType(), decoded)) break;
  }
  return body.size();
}

std::string PdaToUsrWriter::Body(int32_t tableId, const FieldTexts& values) const {
  NX_SchemaTable* table = m_schema.FindTableById(tableId);
  if (!table) {
    std::fprintf(stderr, "PdaToUsrWriter: no device table %d\n", static_cast<int>(tableId));
    std::abort();
  }
  NX_Record record;
  // Defaults go in first, so that the values given replace them; the other way round they would be
  // lost.
  for (NX_SchemaField* field = table->GetFirstField(); field; field = field->GetNext()) {
    if (NX_FieldValue* value = record.FieldByDef(field, true)) value->SetDefault();
  }
  for (const auto& [fieldId, text] : values) {
    NX_SchemaField* field = table->FindFieldById(fieldId);
    NX_FieldValue* value = field ? record.FieldByDef(field, true) : nullptr;
    if (!value) {
      std::fprintf(stderr, "PdaToUsrWriter: table %d has no field %d\n", static_cast<int>(tableId),
                   static_cast<int>(fieldId));
      // An unknown id ends the process here, so no test goes on with a body that lacks a value it
      // asked for.
      std::abort();
    }
    StoreFieldText(value, text);
  }
  NX_Buffer body;
  RecordSerializeToBuffer(*table, record, body);
  return std::string(body.Chars(), static_cast<size_t>(body.Length()));
}

void PdaToUsrWriter::WriteTo(const std::string& hostPath) const {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(m_bytes.data(), static_cast<std::streamsize>(m_bytes.size()));
}

// The pointer refers into fields and is valid only while the record lives and that vector is
// unchanged.
const TfrField* TfrRecord::Field(int32_t id) const {
  for (const TfrField& field : fields) {
    if (field.id == id) return &field;
  }
  return nullptr;
}

std::string TfrRecord::Text(int32_t id) const {
  const TfrField* field = Field(id);
  return field ? field->text : std::string("<none>");
}

// 0 can also mean a missing field, or a text, double, decimal or blob, for which the decoder sets
// only the text.
int64_t TfrRecord::Number(int32_t id) const {
  const TfrField* field = Field(id);
  return field ? field->number : 0;
}

// The bytes do not tell their direction, so the caller must pick the matching reader.
TfrContents ReadUsrToPda(const std::string& bytes, const NX_Schema& pdaSchema) {
  return Read(bytes, pdaSchema, true);
}

TfrContents ReadPdaToUsr(const std::string& bytes, const NX_Schema& pdaSchema) {
  return Read(bytes, pdaSchema, false);
}

std::string FileBytes(const std::string& hostPath) {
  // Read with one call (fuzz targets read whole databases for every input).
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file and an unreadable one both give an empty string.
  return in ? std::move(bytes).str() : std::string();
}

}  // namespace tovalo::testing
