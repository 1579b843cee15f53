// Records packed into bytes (QbQuery.h). A record: its value count (u16, low byte first), then
// each value in the record's list order: the index of its field among the fields met (u16), and
// the value: a text as its length (u32, low byte first) and its characters, any other type as
// the record format writes it (NX_RecordCodec.h).
#include <algorithm>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Defs.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "sync/QbQuery.h"

namespace {

// Records go into chunks of this size (a larger record into one of its own), so the bytes grow
// without being copied.
constexpr size_t kChunkBytes = size_t{256} * 1024;
// Far more than a table has fields.
constexpr size_t kMaxValues = 1024;

uint32_t TypeOf(const NX_SchemaField* field) {
  return field ? field->GetType() : 0;
}

// The bytes of a value, after its field index.
size_t ValueSize(const NX_FieldValue& value) {
  const uint32_t type = TypeOf(value.Definition());
  if (type == NX_FT_TEXT) {
    const NX_String* held = value.HeldText();
    return 4 + static_cast<size_t>(held ? held->GetLength() : value.Text().GetLength());
  }
  return static_cast<size_t>(FieldSerializedSize(type, &value));
}

bool WriteValue(NX_ByteWriter& out, const NX_FieldValue& value) {
  const uint32_t type = TypeOf(value.Definition());
  if (type != NX_FT_TEXT) return FieldSerialize(out, type, &value);
  const NX_String* held = value.HeldText();
  const NX_String text = held ? NX_String() : value.Text();
  const NX_String& chars = held ? *held : text;
  const auto length = static_cast<uint32_t>(chars.GetLength());
  return out.U32LE(length) && out.Bytes(chars.c_str(), length);
}

// Moves past a value; false when the bytes end first.
bool SkipValue(NX_ByteReader& in, uint32_t type) {
  if (type != NX_FT_TEXT) return FieldSkip(in, type);
  uint32_t length = 0;
  return in.U32LE(&length) && in.Skip(length);
}

void ReadValue(NX_ByteReader& in, NX_FieldValue& value) {
  const uint32_t type = TypeOf(value.Definition());
  if (type != NX_FT_TEXT) {
    FieldDeserialize(in, type, &value);
    return;
  }
  uint32_t length = 0;
  const uint8_t* bytes = nullptr;
  if (in.U32LE(&length) && in.Bytes(length, &bytes)) {
    value.SetText(reinterpret_cast<const char*>(bytes), static_cast<int32_t>(length));
  }
}

}  // namespace

uint16_t QbPackedRecords::FieldIndex(const NX_SchemaField* field) {
  const auto found = std::find(m_fields.begin(), m_fields.end(), field);
  if (found != m_fields.end()) return static_cast<uint16_t>(found - m_fields.begin());
  m_fields.push_back(field);
  return static_cast<uint16_t>(m_fields.size() - 1);
}

void QbPackedRecords::Add(NX_Record& record) {
  size_t size = 2;
  size_t count = 0;
  for (const NX_FieldValue* value = record.GetFirstField(); value; value = value->GetNext()) {
    size += 2 + ValueSize(*value);
    ++count;
  }
  NX_VERIFY(count <= kMaxValues);
  if (m_chunks.empty() || m_chunks.back().capacity() - m_chunks.back().size() < size) {
    m_chunks.emplace_back();
    m_chunks.back().reserve(std::max(kChunkBytes, size));
  }
  std::vector<uint8_t>& chunk = m_chunks.back();
  const size_t offset = chunk.size();
  m_starts.push_back((static_cast<uint64_t>(m_chunks.size() - 1) << 32) | offset);
  chunk.resize(offset + size);
  NX_ByteWriter out(chunk.data() + offset, size);
  out.U16LE(static_cast<uint16_t>(count));
  for (const NX_FieldValue* value = record.GetFirstField(); value; value = value->GetNext()) {
    out.U16LE(FieldIndex(value->Definition()));
    WriteValue(out, *value);
  }
  NX_VERIFY(out.Ok());
}

const uint8_t* QbPackedRecords::Start(size_t i) const {
  const uint64_t start = m_starts[i];
  return m_chunks[static_cast<size_t>(start >> 32)].data() + static_cast<uint32_t>(start);
}

std::unique_ptr<NX_Record> QbPackedRecords::Record(size_t i) const {
  auto record = std::make_unique<NX_Record>();
  const std::vector<uint8_t>& chunk = m_chunks[static_cast<size_t>(m_starts[i] >> 32)];
  const uint8_t* start = Start(i);
  NX_ByteReader in(start, static_cast<size_t>(chunk.data() + chunk.size() - start));
  uint16_t count = 0;
  in.U16LE(&count);
  // The values are linked at the front: the last one first, so the list keeps its order.
  struct Packed {
    const NX_SchemaField* field;
    const uint8_t* at;
  };
  std::vector<Packed> values;
  values.reserve(count);
  for (uint16_t k = 0; k < count; ++k) {
    uint16_t index = 0;
    if (!in.U16LE(&index) || index >= m_fields.size()) break;
    const NX_SchemaField* field = m_fields[index];
    values.push_back({field, in.Position()});
    if (!SkipValue(in, TypeOf(field))) break;
  }
  const uint8_t* end = in.Position();
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    NX_FieldValue* value = NX_Record::NewValue(it->field);
    if (value == nullptr) continue;
    NX_ByteReader bytes(it->at, static_cast<size_t>(end - it->at));
    ReadValue(bytes, *value);
    record->AddField(value);
  }
  return record;
}

std::unique_ptr<NX_FieldValue> QbPackedRecords::Value(size_t i,
                                                      const NX_SchemaField* field) const {
  const std::vector<uint8_t>& chunk = m_chunks[static_cast<size_t>(m_starts[i] >> 32)];
  const uint8_t* start = Start(i);
  NX_ByteReader in(start, static_cast<size_t>(chunk.data() + chunk.size() - start));
  uint16_t count = 0;
  in.U16LE(&count);
  for (uint16_t k = 0; k < count; ++k) {
    uint16_t index = 0;
    if (!in.U16LE(&index) || index >= m_fields.size()) break;
    const NX_SchemaField* packed = m_fields[index];
    if (packed != nullptr && NX_SameField(packed, field)) {
      std::unique_ptr<NX_FieldValue> value(NX_Record::NewValue(packed));
      ReadValue(in, *value);
      return value;
    }
    if (!SkipValue(in, TypeOf(packed))) break;
  }
  return nullptr;
}

void QbPackedRecords::Clear() {
  // The memory goes with the records.
  std::vector<const NX_SchemaField*>().swap(m_fields);
  std::vector<std::vector<uint8_t>>().swap(m_chunks);
  std::vector<uint64_t>().swap(m_starts);
}
