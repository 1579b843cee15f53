// Decodes arbitrary bytes as a record. Bytes that do not make a record are refused without a
// read past their end; bytes that do decode, and encode again to the same bytes on a second
// round, so what the engine writes it reads back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NX_Common_V1/NX_RecordCodec.h"
#include "NX_Common_V1/fuzz/FuzzSchema.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

std::vector<uint8_t> Encode(const NX_SchemaTable& table, NX_Record& record) {
  std::vector<uint8_t> bytes(static_cast<size_t>(RecordSerializedSize(table, record)));
  NX_ByteWriter out(bytes.data(), bytes.size());
  if (!RecordSerialize(table, record, out)) std::abort();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NX_SchemaTable& table = tovalo::fuzz::FuzzTable();
  NX_Record record;
  NX_ByteReader in(data, size);
  if (!RecordDeserialize(table, record, in)) {
    if (in.Position() != data) std::abort();  // a refused record moves nothing
    return 0;
  }
  // Every field got a value; its text form must be producible.
  for (NX_FieldValue* value = record.GetFirstField(); value; value = value->GetNext()) {
    NX_String text;
    value->ToString(text);
  }
  const std::vector<uint8_t> once = Encode(table, record);
  NX_Record again;
  NX_ByteReader second(once.data(), once.size());
  if (!RecordDeserialize(table, again, second) || second.Remaining() != 0) std::abort();
  if (Encode(table, again) != once) std::abort();
  return 0;
}
