/*
 * Turns records into transfer-file bodies and back, and reads the framed records of such a file.
 * On the way in, TfrFileReader counts the bytes, TfrRecordReader checks a header and loads its
 * body into one reused buffer, and BodyDecoder or BodyDamage walks that body. On the way out, a
 * ValueIndex filled from the record feeds BodySize and WriteBody. A body carries no field ids, so
 * both directions depend on walking the same table in the same field order. The file must be
 * opened before the first Next.
 */
#include "sync/TfrFormat.h"

#include <algorithm>
#include <climits>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_RecordCodec.h"

namespace tfr {

namespace {

constexpr int32_t kInitialBuffer = 1000;
constexpr int32_t kBufferSlack = 50;

}  // namespace

// One slot for each id from the lowest to the highest, gaps included: ids 301 to 314 give 14
// slots, and id 306 lies in slot 5. A table without fields gets no slots, so At answers null for
// any id.
ValueIndex::ValueIndex(const NX_SchemaTable& table) {
  int32_t first = INT32_MAX;
  int32_t last = INT32_MIN;
  for (const NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    first = std::min(first, field->GetId());
    last = std::max(last, field->GetId());
  }
  if (first > last) return;
  m_firstId = first;
  m_values.resize(static_cast<size_t>(last - first + 1), nullptr);
}

void ValueIndex::Index(NX_Record& record) {
  // Without this, a field missing from this record would still show the previous record's value.
  std::fill(m_values.begin(), m_values.end(), nullptr);
  for (NX_FieldValue* value = record.GetFirstField(); value; value = value->GetNext()) {
    const NX_SchemaField* field = value->Definition();
    const int32_t slot = field ? field->GetId() - m_firstId : -1;
    // The first of a list that is newest first, as FieldByDef finds it.
    if (slot >= 0 && slot < static_cast<int32_t>(m_values.size()) &&
        !m_values[static_cast<size_t>(slot)]) {
      m_values[static_cast<size_t>(slot)] = value;
    }
  }
}

// Summed in 64 bits, so the total can pass the 32-bit limit and be recognised instead of wrapping.
int64_t BodySize(const NX_SchemaTable& table, const ValueIndex& values) {
  int64_t size = 0;
  for (const NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    size += FieldSerializedSize(field->GetType(), values.At(field->GetId()));
  }
  return size <= INT32_MAX ? size : -1;
}

bool WriteBody(const NX_SchemaTable& table, const ValueIndex& values, NX_ByteWriter& out) {
  for (const NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    if (!FieldSerialize(out, field->GetType(), values.At(field->GetId()))) return false;
  }
  return true;
}

NX_String BodyDamage(const NX_SchemaTable& table, const uint8_t* body, int32_t size) {
  NX_ByteReader reader(body, static_cast<size_t>(size > 0 ? size : 0));
  for (const NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    // Taken before the skip, which may use up bytes: nothing left means the body ends before this
    // field, something left means inside it.
    const bool ended = reader.Remaining() == 0;
    if (!FieldSkip(reader, field->GetType())) {
      return FormatString("ends %s its field '%s'", ended ? "before" : "inside", field->GetName());
    }
  }
  if (reader.Remaining() == 0) return NX_String();
  return FormatString("has %d bytes after its last field", static_cast<int>(reader.Remaining()));
}

// The table is held by reference and must outlive the decoder.
BodyDecoder::BodyDecoder(const NX_SchemaTable& table) : m_table(table), m_index(table) {}

bool BodyDecoder::Decode(NX_Record& record, const uint8_t* body, int32_t size) {
  m_index.Index(record);
  m_values.clear();
  for (const NX_SchemaField* field = m_table.GetFirstField(); field; field = field->GetNext()) {
    NX_FieldValue* value = m_index.At(field->GetId());
    if (!value) {
      // A field the table lists twice has one value, as in every record.
      value = NX_Record::NewValue(field);
      if (value) record.AddField(value);
      // Filling the slot at once lets a second listing of the same id find this value instead of
      // adding another.
      m_index.m_values[static_cast<size_t>(field->GetId() - m_index.m_firstId)] = value;
    }
    m_values.push_back(value);
  }
  return DecodeInto(m_values.data(), body, size);
}

bool BodyDecoder::DecodeInto(NX_FieldValue* const* values, const uint8_t* body,
                             int32_t size) const {
  NX_ByteReader reader(body, static_cast<size_t>(size > 0 ? size : 0));
  size_t index = 0;
  // The defaults get a pass of their own: reset during decoding, a value listed twice would lose
  // what its first listing had read.
  for (const NX_SchemaField* field = m_table.GetFirstField(); field; field = field->GetNext()) {
    if (NX_FieldValue* value = values[index++]) value->SetDefault();
  }
  index = 0;
  for (const NX_SchemaField* field = m_table.GetFirstField(); field; field = field->GetNext()) {
    if (NX_FieldValue* value = values[index++]) {
      FieldDeserialize(reader, field->GetType(), value);
    } else {
      // A field without a value still takes its bytes, or every later field would be read from the
      // wrong place.
      FieldSkip(reader, field->GetType());
    }
  }
  return reader.Ok() && reader.Remaining() == 0;
}

bool TfrFileReader::Open(NX_Status& status) {
  if (!m_file.OpenPath(status, m_path, "rb")) return false;
  m_length = m_file.Length();
  m_position = 0;
  if (m_length < 0) {
    status.SetDescriptionF("Unable to read the size of '%s'.", m_path.CStr());
    m_file.Close();
    return false;
  }
  return true;
}

int32_t TfrFileReader::Read(NX_Status& status, void* buffer, int32_t count) {
  const int32_t got = m_file.Read(status, buffer, count);
  if (got > 0) m_position += got;
  return got;
}

// The clamp keeps the header within m_header and leaves room for at least two words. Offsets count
// from 0, so the file must stand at its beginning.
TfrRecordReader::TfrRecordReader(TfrFileReader& file, int32_t headerSize, const char* direction)
    : m_file(file),
      m_headerSize(std::clamp(headerSize, 8, kUsrToPdaHeaderSize)),
      m_direction(direction) {
  m_body.Reserve(kInitialBuffer, false);
}

uint32_t TfrRecordReader::Word(int32_t index) const {
  return index >= 0 && index * 4 < m_headerSize ? GetU32BE(m_header + index * 4) : 0;
}

// The body stays readable until the next call, which reuses the buffer. After a failure m_next
// still names the failed record while the file may have moved on, so reading cannot resume with
// another call.
bool TfrRecordReader::Next(NX_Status& status) {
  m_offset = m_next;
  m_bodyLength = 0;
  const int32_t got = m_file.Read(status, m_header, m_headerSize);
  if (status.Failed()) return false;
  // No bytes at a record boundary is the normal end; a partial header is damage.
  if (got == 0) return false;
  const char* path = m_file.Path().CStr();
  if (got < m_headerSize) {
    status.SetDescriptionF("*** %s file '%s' ends inside a record header at offset %d ***",
                           m_direction, path, static_cast<int>(m_offset));
    return false;
  }
  const uint32_t bodyLength = Word(m_headerSize / 4 - 1);
  // The comparison is made in 64 bits, so a huge claim stays huge instead of turning negative. In
  // a file of 100 bytes, a 16-byte header at offset 40 leaves 44: a claim of 44 passes and 45
  // fails.
  const int64_t left = int64_t{m_file.Length()} - m_offset - m_headerSize;
  if (bodyLength > left) {
    status.SetDescriptionF(
        "*** %s file '%s': the record at offset %d claims %u body bytes, but only %lld remain ***",
        m_direction, path, static_cast<int>(m_offset), bodyLength, static_cast<long long>(left));
    return false;
  }
  const auto size = static_cast<int32_t>(bodyLength);
  // The size is tested before the slack is added, so the sum cannot overflow. The buffer grows
  // only when too small: a body of 1200 bytes asks for 1250, and a following one of 1240 fits.
  if (size > INT32_MAX - kBufferSlack ||
      (m_body.Capacity() < size && !m_body.Reserve(size + kBufferSlack, false))) {
    status.SetDescriptionF("*** %s record of %d bytes does not fit in memory ***", m_direction,
                           static_cast<int>(size));
    return false;
  }
  if (m_file.Read(status, m_body.Data(), size) != size || status.Failed()) {
    // A failure the read itself reported keeps its own text.
    if (status.IsGood()) {
      status.SetDescriptionF("*** %s file '%s' ends inside the record at offset %d ***",
                             m_direction, path, static_cast<int>(m_offset));
    }
    return false;
  }
  m_bodyLength = size;
  m_next = m_offset + m_headerSize + size;
  return true;
}

}  // namespace tfr
