// Arbitrary conflict rows (table id, step and the four stored versions) given to the conflicts
// page's decoding and grid building: it never fails hard, each column has a cell per row, and
// each version is read from a buffer of exactly its own length (so a read past it is caught).
//
// Input: byte 0 the step (its low six bits); bytes 1-2 pick one of the schemas' tables (or, with
// byte 0's bit 0x80, bytes 1-4 are the table id itself); then four versions, each a 2-byte length
// and its bytes. With byte 0's bit 0x40 a version's bytes are not stored as they are but read as
// values (a field's index in its schema's table, a text length, the text) of a record that is
// encoded with the version's schema, so whole records reach the grid too.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Admin/AP_ConflictView.h"
#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/Schemas.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint32_t Number(int32_t bytes) {
    uint32_t value = 0;
    for (int32_t i = 0; i < bytes; ++i) value = (value << 8) | (m_pos < m_size ? m_data[m_pos++] : 0);
    return value;
  }
  bool AtEnd() const { return m_pos >= m_size; }
  std::vector<uint8_t> Take(size_t length) {
    const size_t count = std::min(length, m_size - m_pos);
    std::vector<uint8_t> bytes(m_data + m_pos, m_data + m_pos + count);
    m_pos += count;
    return bytes;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// A record of the table with the values the bytes give (field index, length, text), encoded.
std::vector<uint8_t> EncodedRecord(const NX_Schema& schema, int32_t tableId,
                                   const std::vector<uint8_t>& values) {
  const NX_SchemaTable* table = schema.FindTableById(tableId);
  if (!table) return values;
  std::vector<const NX_SchemaField*> fields;
  NX_SchemaIterator<NX_SchemaField> it;
  for (table->GetFieldIterator(it); it.Get(); it.Next()) fields.push_back(it.Get());
  if (fields.empty()) return values;
  NX_Record record;
  Input in(values.data(), values.size());
  while (!in.AtEnd()) {
    const NX_SchemaField* field = fields[in.Number(1) % fields.size()];
    const std::vector<uint8_t> text = in.Take(in.Number(1));
    record.FieldByDef(field, true)->SetString(
        NX_String(reinterpret_cast<const char*>(text.data()), static_cast<int32_t>(text.size())));
  }
  NX_Buffer buffer;
  RecordSerializeToBuffer(*table, record, buffer);
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Length());
}

std::vector<int32_t> TableIds() {
  std::vector<int32_t> ids;
  NX_SchemaIterator<NX_SchemaTable> it;
  for (SvrSchema.GetTableIterator(it); it.Get(); it.Next()) ids.push_back(it.Get()->GetId());
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool built = [] {
    BuildSchemas();
    return true;
  }();
  static const std::vector<int32_t> tables = TableIds();
  Require(built && !tables.empty());

  Input in(data, size);
  const uint32_t head = in.Number(1);
  const int32_t step = static_cast<int32_t>(head & 0x3f) - 8;
  const int32_t tableId = (head & 0x80) ? static_cast<int32_t>(in.Number(4))
                                        : tables[in.Number(2) % tables.size()];
  // Each version in a heap block of its own length.
  std::vector<uint8_t> blobs[4];
  const NX_Schema* const schemas[4] = {&SvrSchema, &SvrSchema, &UsrSchema, &PdaSchema};
  for (int32_t i = 0; i < 4; ++i) {
    blobs[i] = in.Take(in.Number(2));
    if ((head & 0x40) && !blobs[i].empty()) blobs[i] = EncodedRecord(*schemas[i], tableId, blobs[i]);
  }
  const auto span = [](const std::vector<uint8_t>& blob) {
    return AP_ConflictBytes{blob.empty() ? nullptr : blob.data(), static_cast<int32_t>(blob.size())};
  };
  const AP_ConflictVersions versions{span(blobs[0]), span(blobs[1]), span(blobs[2]), span(blobs[3])};

  const AP_ConflictGrid grid = AP_BuildConflictGrid(tableId, step, versions);
  Require(grid.fieldIds.size() == grid.fieldNames.size());
  Require(static_cast<int32_t>(grid.columns.size()) == versions.Count());
  for (const AP_ConflictGrid::Column& column : grid.columns) {
    Require(column.cells.size() == grid.fieldIds.size());
  }
  Require(!grid.resolvable || AP_ConflictTableKnown(tableId, versions));
  (void)AP_ConflictStepName(step);
  return 0;
}
