/*
 * Turns a record into one line of separated text. CsvFromRecord collects the table's fields and
 * hands them to CsvFromFields, which fetches a text for each and passes it to CsvAppendField for
 * quoting; the bytes reach the buffer through AppendBytes. The running position, not the buffer's
 * length, says where the next byte goes, and the length is set once the line is complete.
 */
#include "NX_Common_V1/NX_RecordCsv.h"

#include <cstring>

namespace {

// Appends bytes, growing the buffer by doubling and keeping what it holds; room for a closing
// NUL always stays.
void AppendBytes(NX_Buffer& buffer, int32_t& position, const char* bytes, int32_t count) {
  // The extra byte is the closing NUL's, and 64 bits keep the sum from overflowing. At position
  // 60, 10 more bytes need 71, so a capacity of 64 doubles to 128.
  const int64_t need = int64_t{position} + count + 1;
  if (need > buffer.Capacity()) {
    int64_t capacity = buffer.Capacity() > 0 ? buffer.Capacity() : 64;
    while (capacity < need) capacity *= 2;
    // Doubling can pass the int32_t range although the need itself still fits; then just the need
    // is asked for.
    if (capacity > INT32_MAX) capacity = need;
    const int32_t length = buffer.Length();
    if (!buffer.Reserve(static_cast<int32_t>(capacity), true)) return;
    buffer.SetLength(length);
  }
  if (count > 0) buffer.Write(position, bytes, count);
  position += count;
}

}  // namespace

void CsvAppendField(const NX_String& field, char separator, NX_Buffer& buffer, int32_t& position) {
  const char* text = field.c_str();
  const int32_t length = field.GetLength();
  const bool quoted = std::memchr(text, '"', static_cast<size_t>(length)) != nullptr ||
                      std::memchr(text, separator, static_cast<size_t>(length)) != nullptr;
  if (!quoted) {
    AppendBytes(buffer, position, text, length);
    return;
  }
  AppendBytes(buffer, position, "\"", 1);
  // Copies runs that end in a quote, then adds the second one: a"b is written as "a""b" with the
  // outer quotes.
  int32_t start = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] != '"') continue;
    AppendBytes(buffer, position, text + start, i + 1 - start);  // the quote itself ...
    AppendBytes(buffer, position, "\"", 1);                      // ... and its double
    start = i + 1;
  }
  AppendBytes(buffer, position, text + start, length - start);
  AppendBytes(buffer, position, "\"", 1);
}

int32_t CsvFromFields(const std::vector<const NX_SchemaField*>& fields, NX_Record& record,
                      char separator, NX_Buffer& buffer) {
  int32_t position = 0;
  buffer.SetLength(0);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) AppendBytes(buffer, position, &separator, 1);
    NX_String text;
    if (NX_FieldValue* value = record.FieldByDef(fields[i], false)) {
      value->GetString(text);
    } else {
      fields[i]->DefaultString(text);
    }
    CsvAppendField(text, separator, buffer, position);
  }
  // Adds no bytes but makes room for the NUL, which an empty field list would otherwise lack.
  AppendBytes(buffer, position, "", 0);
  const char nul = '\0';
  buffer.Write(position, &nul, 1);
  buffer.SetLength(position);
  return position;
}

int32_t CsvFromRecord(const NX_SchemaTable& table, NX_Record& record, char separator,
                      NX_Buffer& buffer) {
  std::vector<const NX_SchemaField*> fields;
  fields.reserve(static_cast<size_t>(table.FieldCount()));
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    fields.push_back(field);
  }
  return CsvFromFields(fields, record, separator, buffer);
}
