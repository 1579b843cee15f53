// Encoding and decoding of records.
#include "NX_Common_V1/NX_RecordCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The null marker as the unsigned word the writer takes; FieldSerialize puts it in both halves of
// a decimal without a value.
constexpr uint32_t kDecimalNull = static_cast<uint32_t>(NX_DecimalValue::kNullMarker);

}  // namespace

// Has to agree byte for byte with what FieldSerialize writes: RecordSerializeToBuffer gives the
// writer exactly this much room, and FieldSkip uses the answer for null as the width of the
// fixed-size types. A new type code needs a case here, in FieldSerialize and in FieldDeserialize,
// and one in FieldSkip too if its width depends on the value.
int64_t FieldSerializedSize(uint32_t type, const NX_FieldValue* value) {
  switch (type) {
    case NX_FT_TEXT: {
      // A missing text is still written as its closing NUL, hence 1 and not 0.
      if (!value) return 1;
      const NX_String* held = value->HeldText();
      // The added byte is the NUL, so "abc" counts 4. Text() is asked only when HeldText() gives
      // nothing.
      return (held ? held->GetLength() : value->Text().GetLength()) + 1;
    }
    case NX_FT_I8:
    case NX_FT_U8:
    case NX_FT_BOOL:
      return 1;
    case NX_FT_I16:
    case NX_FT_U16:
      return 2;
    case NX_FT_I32:
    case NX_FT_U32:
    case NX_FT_DATE:
    case NX_FT_TIME:
    case NX_FT_DATETIME:
      return 4;
    case NX_FT_DOUBLE:
    case NX_FT_DECIMAL:
      return 8;
    case NX_FT_BLOB:
      // The four length bytes count too: a blob of 10 bytes takes 14, a missing one takes 4.
      return SerializedSizeBlob(value ? static_cast<uint32_t>(value->BlobLength()) : 0);
    default:
      return 0;
  }
}

// Writes the value in the width FieldSerializedSize announced. False comes from the writer, and a
// field of several parts may then be partly written.
bool FieldSerialize(NX_ByteWriter& out, uint32_t type, const NX_FieldValue* v) {
  switch (type) {
    case NX_FT_TEXT: {
      if (!v) return SerializeStringField(out, NX_String());
      const NX_String* held = v->HeldText();
      return SerializeStringField(out, held ? *held : v->Text());
    }
    case NX_FT_I8:
    case NX_FT_U8:
      return SerializeU8(out, v ? v->GetU8() : 0);
    case NX_FT_I16:
    case NX_FT_U16:
      return SerializeU16(out, v ? v->GetU16() : 0);
    case NX_FT_I32:
    case NX_FT_DATE:
    case NX_FT_TIME:
    case NX_FT_DATETIME:
      // The cast keeps the bit pattern, so -2 goes out as FF FF FF FE.
      return SerializeNetU32(out, v ? static_cast<uint32_t>(v->GetI32()) : 0);
    case NX_FT_U32:
      return SerializeNetU32(out, v ? v->GetU32() : 0);
    case NX_FT_DOUBLE:
      return SerializeDouble(out, v ? v->GetDouble() : 0.0);
    case NX_FT_DECIMAL: {
      const NX_DecimalValue* d = v ? v->AsDecimal() : nullptr;
      // No value, a value that gives no decimal and a null decimal end up as the same eight bytes,
      // so a reader cannot tell them apart.
      if (!d || d->IsNull())
        return SerializeNetU32(out, kDecimalNull) && SerializeNetU32(out, kDecimalNull);
      return SerializeNetU32(out, static_cast<uint32_t>(d->Whole())) &&
             SerializeNetU32(out, static_cast<uint32_t>(d->Fraction()));
    }
    case NX_FT_BOOL:
      return SerializeBool(out, v ? v->GetBool() : false);
    case NX_FT_BLOB:
      return v ? SerializeBlob(out, v->BlobBytes(), static_cast<uint32_t>(v->BlobLength()))
               : SerializeBlob(out, nullptr, 0);
    default:
      // Nothing is written and that counts as success, in step with the size 0 for such a type.
      return true;
  }
}

// Besides passing over unwanted fields, this is the check the record functions rely on:
// FieldDeserialize reports nothing, so they walk the bytes with FieldSkip first and set values
// afterwards.
bool FieldSkip(NX_ByteReader& in, uint32_t type) {
  switch (type) {
    case NX_FT_TEXT:
      return in.Text(nullptr);
    case NX_FT_BLOB: {
      const uint8_t* bytes = nullptr;
      uint32_t length = 0;
      // Pointer and length are dropped; the call is made because it checks the stored length and
      // moves past both the length and the bytes.
      return DeserializeBlob(in, &bytes, &length);
    }
    default:
      // The types that get here have the same size with or without a value, so null serves as the
      // argument. An unknown type skips 0 bytes.
      return in.Skip(static_cast<size_t>(FieldSerializedSize(type, nullptr)));
  }
}

// Each case reads into a local and sets the value only when the read succeeded. A failure is
// silent, so a caller that has to know runs FieldSkip over the same bytes beforehand.
void FieldDeserialize(NX_ByteReader& in, uint32_t type, NX_FieldValue* v) {
  switch (type) {
    case NX_FT_TEXT: {
      const char* text = nullptr;
      size_t length = 0;
      if (in.Text(&text, &length)) v->SetText(text, static_cast<int32_t>(length));
      break;
    }
    case NX_FT_I8:
    case NX_FT_U8: {
      uint8_t byte = 0;
      if (DeserializeU8(in, &byte)) v->SetU8(byte);
      break;
    }
    case NX_FT_I16:
    case NX_FT_U16: {
      uint16_t word = 0;
      if (DeserializeU16(in, &word)) v->SetU16(word);
      break;
    }
    case NX_FT_I32:
    case NX_FT_U32:
    case NX_FT_DATE:
    case NX_FT_TIME:
    case NX_FT_DATETIME: {
      uint32_t word = 0;
      // Signed, unsigned and time types share one case because their four bytes do not tell them
      // apart.
      if (DeserializeNetU32(in, &word)) v->SetU32(word);
      break;
    }
    case NX_FT_DOUBLE: {
      double number = 0.0;
      if (DeserializeDouble(in, &number)) v->SetDouble(number);
      break;
    }
    case NX_FT_DECIMAL: {
      uint32_t whole = 0;
      uint32_t fraction = 0;
      // Both halves are read before the pair is set, so a decimal cut off after its whole part
      // changes nothing. The null marker is not tested here; it reaches SetPair like other
      // numbers.
      if (DeserializeNetU32(in, &whole) && DeserializeNetU32(in, &fraction)) {
        NX_DecimalValue* decimal = v->AsDecimal();
        if (decimal) decimal->SetPair(static_cast<int32_t>(whole), static_cast<int32_t>(fraction));
      }
      break;
    }
    case NX_FT_BOOL: {
      bool flag = false;
      if (DeserializeBool(in, &flag)) v->SetBool(flag);
      break;
    }
    case NX_FT_BLOB: {
      const uint8_t* bytes = nullptr;
      uint32_t length = 0;
      // The cast cannot turn negative, as DeserializeBlob refuses lengths above INT32_MAX.
      if (DeserializeBlob(in, &bytes, &length)) v->SetBlob(bytes, static_cast<int32_t>(length));
      break;
    }
    default:
      break;
  }
}

bool DeserializeStringField(NX_ByteReader& in, NX_String* text) {
  return in.Text(text);
}
bool SerializeStringField(NX_ByteWriter& out, const NX_String& text) {
  return out.Text(text);
}
bool DeserializeU8(NX_ByteReader& in, uint8_t* value) {
  return in.U8(value);
}
bool SerializeU8(NX_ByteWriter& out, uint8_t value) {
  return out.U8(value);
}
bool DeserializeU16(NX_ByteReader& in, uint16_t* value) {
  return in.U16LE(value);
}
// 0x0102 goes out as 02 01, the reverse of the order used for the four-byte types of a record.
bool SerializeU16(NX_ByteWriter& out, uint16_t value) {
  return out.U16LE(value);
}
bool DeserializeU32(NX_ByteReader& in, uint32_t* value) {
  return in.U32LE(value);
}
// FieldSerialize does not use this order; it writes its four-byte types with SerializeNetU32.
// Swapping the two would make existing records unreadable.
bool SerializeU32(NX_ByteWriter& out, uint32_t value) {
  return out.U32LE(value);
}
bool DeserializeNetU32(NX_ByteReader& in, uint32_t* value) {
  return in.U32BE(value);
}
// The value 1 goes out as 00 00 00 01.
bool SerializeNetU32(NX_ByteWriter& out, uint32_t value) {
  return out.U32BE(value);
}
bool DeserializeDouble(NX_ByteReader& in, double* value) {
  return in.DoubleLE(value);
}
bool SerializeDouble(NX_ByteWriter& out, double value) {
  return out.DoubleLE(value);
}

// A byte other than the character '1', the number 1 included, reads as false and still succeeds;
// failure means there was no byte to read.
bool DeserializeBool(NX_ByteReader& in, bool* value) {
  uint8_t byte = 0;
  if (!in.U8(&byte)) return false;
  *value = byte == '1';
  return true;
}

// Writes the characters, 0x31 or 0x30, and not the numbers 1 and 0.
bool SerializeBool(NX_ByteWriter& out, bool value) {
  return out.U8(value ? '1' : '0');
}

bool DeserializeBlob(NX_ByteReader& in, const uint8_t** bytes, uint32_t* length) {
  uint32_t n = 0;
  // Lengths are passed on as int32_t, so a stored 0x80000000 is refused here before it could
  // become negative.
  if (!in.U32BE(&n) || n > INT32_MAX) return false;
  // The length is handed out only after the bytes are known to fit, so the caller's length is
  // unchanged on failure.
  if (!in.Bytes(n, bytes)) return false;
  *length = n;
  return true;
}

// Length 0 with null bytes is a normal call: FieldSerialize makes it for a missing blob, and four
// zero bytes result.
bool SerializeBlob(NX_ByteWriter& out, const uint8_t* bytes, uint32_t length) {
  return out.U32BE(length) && out.Bytes(bytes, length);
}

// The sum is kept in 64 bits and capped, so two blobs of 1.5 billion bytes give INT32_MAX and not
// a negative size. Passing false to FieldByDef keeps measuring from adding values to the record.
int32_t RecordSerializedSize(const NX_SchemaTable& table, NX_Record& record) {
  int64_t size = 0;
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    size += FieldSerializedSize(field->GetType(), record.FieldByDef(field, false));
  }
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

// Stops at the first field that does not fit; the fields before it are already in the writer's
// range.
bool RecordSerialize(const NX_SchemaTable& table, NX_Record& record, NX_ByteWriter& out) {
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    if (!FieldSerialize(out, field->GetType(), record.FieldByDef(field, false))) return false;
  }
  return true;
}

void RecordSerializeToBuffer(const NX_SchemaTable& table, NX_Record& record, NX_Buffer& buffer) {
  const int32_t size = RecordSerializedSize(table, record);
  buffer.Reserve(size, false);
  // The writer's room is exactly the computed size. If FieldSerializedSize answered too little for
  // a type, the write below would fail; if too much, the buffer's length would cover bytes that
  // were not written.
  NX_ByteWriter out(buffer.Data(), static_cast<size_t>(size));
  NX_VERIFY(RecordSerialize(table, record, out));
  buffer.SetLength(size);
}

// Bytes left over after the last field do not make the answer false; the test is that the fields
// fit, not that they fill the range.
bool RecordBytesValid(const NX_SchemaTable& table, const NX_ByteReader& in) {
  NX_ByteReader probe = in;
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    if (!FieldSkip(probe, field->GetType())) return false;
  }
  return true;
}

bool RecordDeserialize(const NX_SchemaTable& table, NX_Record& record, NX_ByteReader& in) {
  // One walk checks the bytes and notes where each field ends, so the values are set from those
  // places without measuring a text twice, and damaged bytes leave the record as it was.
  constexpr int32_t kNoted = 128;
  // Only the ends are noted, since a field starts where the one before it ended. For a text "ab",
  // a u8 and an i32 the ends lie 3, 4 and 8 bytes from the start, and the text's length is 3 - 0 -
  // 1 = 2.
  const uint8_t* ends[kNoted];
  uint32_t types[kNoted];
  NX_ByteReader walk = in;
  int32_t count = 0;
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    const uint32_t type = field->GetType();
    if (!FieldSkip(walk, type)) return false;
    if (count < kNoted) {
      ends[count] = walk.Position();
      types[count] = type;
    }
    // Counts on past the arrays' room, so that the test after the loop can see that the notes are
    // incomplete.
    ++count;
  }
  // With 129 or more fields the values are read in an ordinary second pass. The reader still
  // stands at the record's start because the check moved a copy, and this call moves it on.
  if (count > kNoted) {
    RecordDeserializeFields(table, record, in);
    return true;
  }
  const uint8_t* start = in.Position();
  int32_t k = 0;
  for (NX_SchemaField* field = table.GetFirstField(); field && k < count;
       field = field->GetNext(), ++k) {
    const uint8_t* end = ends[k];
    if (NX_FieldValue* value = record.FieldByDef(field, true)) {
      if (types[k] == NX_FT_TEXT) {
        // The characters and their NUL.
        value->SetText(reinterpret_cast<const char*>(start), static_cast<int32_t>(end - start - 1));
      } else {
        // The reader is confined to this one field, so decoding cannot run into the next.
        NX_ByteReader bytes(start, static_cast<size_t>(end - start));
        FieldDeserialize(bytes, types[k], value);
      }
    }
    // Also needed when the record gave no value for the field; otherwise the next field would
    // start at the wrong byte.
    start = end;
  }
  in = walk;
  return true;
}

// Failures are not reported, so the bytes have to be checked first, as RecordDeserialize does. A
// field for which the record gives no value is still skipped, which keeps the reader in step with
// the field list.
void RecordDeserializeFields(const NX_SchemaTable& table, NX_Record& record, NX_ByteReader& in) {
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    NX_FieldValue* value = record.FieldByDef(field, true);
    if (value) {
      FieldDeserialize(in, field->GetType(), value);
    } else {
      FieldSkip(in, field->GetType());
    }
  }
}

bool RecordDeserializeSome(const NX_SchemaTable& table, NX_Record& record, const NX_ByteReader& in,
                           const NX_SchemaField* const* fields, int32_t count) {
  // The wanted fields' ids, read once: the walk below meets every field of the table.
  constexpr int32_t kFew = 8;
  // Up to eight ids stay on the stack; the vector allocates only for longer lists.
  int32_t few[kFew];
  std::vector<int32_t> many;
  int32_t* ids = few;
  if (count > kFew) {
    many.resize(static_cast<size_t>(count));
    ids = many.data();
  }
  for (int32_t i = 0; i < count; ++i) ids[i] = fields[i] ? fields[i]->GetId() : -1;
  // A definition matches as the same object or, failing that, as another object with the same id
  // that NX_SameField accepts. The id is compared first, so that call is made for few fields.
  const auto wanted = [&](const NX_SchemaField* field) {
    const int32_t id = field->GetId();
    for (int32_t i = 0; i < count; ++i) {
      if (fields[i] == field || (ids[i] == id && NX_SameField(fields[i], field))) return true;
    }
    return false;
  };
  // One walk checks the bytes and notes where the wanted fields lie; they are decoded once the
  // whole record is known to be sound, so damaged bytes leave the record as it was.
  struct Place {
    NX_SchemaField* field;
    uint32_t type;
    const uint8_t* start;
    const uint8_t* end;
  };
  Place places[kFew];
  int32_t found = 0;
  NX_ByteReader walk = in;
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    const uint32_t type = field->GetType();
    const uint8_t* start = walk.Position();
    if (!FieldSkip(walk, type)) return false;
    // Comes after the skip on purpose: once the wanted fields are found, the rest of the record
    // still has to be checked.
    if (found >= count || found >= kFew) continue;
    if (wanted(field)) places[found++] = {field, type, start, walk.Position()};
  }
  if (count > kFew) {
    // Many fields: a second walk decodes them.
    NX_ByteReader reader = in;
    // Lets the walk stop once the last wanted field is decoded. If the list names a field twice,
    // the count does not reach 0 and the walk simply runs to the end of the table.
    int32_t left = count;
    for (NX_SchemaField* field = table.GetFirstField(); field && left > 0;
         field = field->GetNext()) {
      NX_FieldValue* value = wanted(field) ? record.FieldByDef(field, true) : nullptr;
      if (value) {
        FieldDeserialize(reader, field->GetType(), value);
        --left;
      } else {
        FieldSkip(reader, field->GetType());
      }
    }
    return true;
  }
  for (int32_t k = 0; k < found; ++k) {
    const Place& place = places[k];
    if (NX_FieldValue* value = record.FieldByDef(place.field, true)) {
      NX_ByteReader bytes(place.start, static_cast<size_t>(place.end - place.start));
      FieldDeserialize(bytes, place.type, value);
    }
  }
  return true;
}

// Both encodings are walked in step, field by field, so the two readers must pass the same field
// in each round. Values are set during the walk, which is why a failure can leave some already
// made.
bool RecordDeserializeAgainst(const NX_SchemaTable& table, NX_Record& record,
                              const NX_ByteReader& old, const NX_ByteReader& fresh, NX_Record& now,
                              const std::vector<bool>* wanted) {
  NX_ByteReader before = old;
  NX_ByteReader after = fresh;
  size_t index = 0;
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext(), ++index) {
    const uint32_t type = field->GetType();
    const uint8_t* from = before.Position();
    if (!FieldSkip(before, type)) return false;
    const auto length = static_cast<size_t>(before.Position() - from);
    const uint8_t* to = after.Position();
    // The flags go by position in the field list; a position beyond the vector counts as not
    // wanted. The second reader is moved on even so, or later fields would be compared with the
    // wrong bytes.
    if (wanted && (index >= wanted->size() || !(*wanted)[index])) {
      FieldSkip(after, type);
      continue;
    }
    // The order of the tests matters: the lengths must be equal before memcmp may read that many
    // bytes. "ab" and "abc" take 3 and 4 bytes and are unequal without a comparison. If the skip
    // fails, the field is read from the old bytes.
    const bool same = FieldSkip(after, type) &&
                      static_cast<size_t>(after.Position() - to) == length &&
                      std::memcmp(from, to, length) == 0;
    NX_FieldValue* value = record.FieldByDef(field, true);
    if (!value) continue;
    // Stays null when the bytes differ or when now has no value for the field; both cases decode
    // the old bytes below.
    const NX_FieldValue* current = same ? now.FieldByDef(field, false) : nullptr;
    if (current) {
      value->Assign(*current);
    } else {
      NX_ByteReader in(from, length);
      FieldDeserialize(in, type, value);
    }
  }
  return true;
}
