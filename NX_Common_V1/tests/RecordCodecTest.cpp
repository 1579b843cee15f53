// The record byte format: golden bytes for every field type, empty layouts, round trips, and
// bytes that end early.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_RecordCodec.h"
#include "testing/DbTestSchema.h"

namespace {

using tovalo::testing::DbTestSchema;
using Bytes = std::vector<uint8_t>;

// One field of every type code, and one of a code the format does not know.
class EveryTypeTest : public ::testing::Test {
 protected:
  // The order of these calls is the order of the bytes in kGolden, since the format carries no
  // field ids. Type code 15 is the unknown one: it takes no bytes, which is why the golden record
  // ends with the blob.
  void SetUp() override {
    m_rows.Table(500, "Every")
        .Field(500, 501, "Text", NX_FT_TEXT)
        .Field(500, 502, "I8", NX_FT_I8)
        .Field(500, 503, "U8", NX_FT_U8)
        .Field(500, 504, "I16", NX_FT_I16)
        .Field(500, 505, "U16", NX_FT_U16)
        .Field(500, 506, "I32", NX_FT_I32)
        .Field(500, 507, "U32", NX_FT_U32)
        .Field(500, 508, "Double", NX_FT_DOUBLE)
        .Field(500, 509, "Decimal", NX_FT_DECIMAL, 2)
        .Field(500, 510, "Date", NX_FT_DATE)
        .Field(500, 511, "Time", NX_FT_TIME)
        .Field(500, 512, "DateTime", NX_FT_DATETIME)
        .Field(500, 513, "Bool", NX_FT_BOOL)
        .Field(500, 514, "Blob", NX_FT_BLOB)
        .Field(500, 515, "Unknown", static_cast<NX_FieldType>(15));
    m_table = &m_rows.TableById(500);
  }

  // Passing true creates the value if the record lacks it, so even a check through this helper can
  // add a field. Tests that count fields or expect one to be absent must do so before calling it,
  // or look the field up with false.
  NX_FieldValue* Value(NX_Record& record, int32_t id) {
    return record.FieldByDef(m_table->FieldForId(id), true);
  }

  // The values are picked to expose byte order and sign: 258 is 0x0102 and its two bytes differ,
  // and -2 must survive as a signed number. Field 515 is left unset.
  void Fill(NX_Record& record) {
    Value(record, 501)->SetString("AB");
    Value(record, 502)->SetI8(-2);
    Value(record, 503)->SetU8(200);
    Value(record, 504)->SetI16(-2);
    Value(record, 505)->SetU16(258);
    Value(record, 506)->SetI32(1);
    Value(record, 507)->SetU32(0xA1B2C3D4u);
    Value(record, 508)->SetDouble(1.5);
    Value(record, 509)->AsDecimal()->SetPair(1, 25);
    Value(record, 510)->SetI32(0x01020304);
    Value(record, 511)->SetI32(3600);
    Value(record, 512)->SetI32(-1);
    Value(record, 513)->SetBool(true);
    Value(record, 514)->SetBlob(reinterpret_cast<const uint8_t*>("xy"), 2);
  }

  // The buffer is allocated at exactly the size computed beforehand, and the writer must finish at
  // its end. This checks on every call that RecordSerializedSize() and RecordSerialize() agree.
  Bytes Encode(NX_Record& record) {
    Bytes bytes(static_cast<size_t>(RecordSerializedSize(*m_table, record)));
    NX_ByteWriter out(bytes.data(), bytes.size());
    EXPECT_TRUE(RecordSerialize(*m_table, record, out));
    EXPECT_EQ(out.Position(), bytes.data() + bytes.size());
    return bytes;
  }

  DbTestSchema m_rows;
  // Points into m_rows, so it is valid only as long as that member.
  NX_SchemaTable* m_table = nullptr;
};

// 52 bytes in table order with nothing between the fields. Text runs to its NUL and the blob has a
// four-byte length in front, so the position of a later field depends on the contents of the
// earlier ones. The bool is the character '1' (0x31), not the number 1.
const Bytes kGolden = {
    0x41, 0x42, 0x00,                                // text "AB"
    0xFE,                                            // i8 -2
    0xC8,                                            // u8 200
    0xFE, 0xFF,                                      // i16 -2, little-endian
    0x02, 0x01,                                      // u16 258, little-endian
    0x00, 0x00, 0x00, 0x01,                          // i32 1, big-endian
    0xA1, 0xB2, 0xC3, 0xD4,                          // u32, big-endian
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // double 1.5, low byte first
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x19,  // decimal 1.25
    0x01, 0x02, 0x03, 0x04,                          // date
    0x00, 0x00, 0x0E, 0x10,                          // time
    0xFF, 0xFF, 0xFF, 0xFF,                          // date and time
    0x31,                                            // bool true
    0x00, 0x00, 0x00, 0x02, 0x78, 0x79,              // blob "xy"
};

// Builds the 48 bytes of a record without values: 23 for the text and numbers, 8 for the decimal,
// 12 for the dates, 1 for the bool and 4 for the blob's length.
Bytes EmptyLayout() {
  Bytes bytes(1 + 1 + 1 + 2 + 2 + 4 + 4 + 8, 0x00);  // text NUL, numbers and the double
  // A decimal without a value is not written as zeros but as the same four bytes twice, and this
  // pair reads back as IsNull().
  const Bytes nullDecimal = {0xB6, 0x69, 0xFD, 0x2E, 0xB6, 0x69, 0xFD, 0x2E};
  bytes.insert(bytes.end(), nullDecimal.begin(), nullDecimal.end());
  bytes.insert(bytes.end(), 12, 0x00);  // the three dates
  bytes.push_back(0x30);                // bool false
  bytes.insert(bytes.end(), 4, 0x00);   // empty blob
  return bytes;
}

const Bytes kEmpty = EmptyLayout();

TEST_F(EveryTypeTest, EncodesEveryTypeInItsOwnByteOrder) {
  NX_Record record;
  Fill(record);
  EXPECT_EQ(Encode(record), kGolden);

  // The way back is checked twice: encoding the decoded record must give the same bytes again, and
  // single getters then confirm the values, so that two errors cancelling each other out would
  // still be noticed.
  NX_Record back;
  NX_ByteReader in(kGolden.data(), kGolden.size());
  ASSERT_TRUE(RecordDeserialize(*m_table, back, in));
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(Encode(back), kGolden);
  EXPECT_EQ(Value(back, 502)->GetI8(), -2);
  EXPECT_EQ(Value(back, 504)->GetI16(), -2);
  EXPECT_EQ(Value(back, 507)->GetU32(), 0xA1B2C3D4u);
  EXPECT_DOUBLE_EQ(Value(back, 508)->GetDouble(), 1.5);
  EXPECT_EQ(Value(back, 509)->AsDecimal()->Fraction(), 25);  // stored as is, not rescaled
  EXPECT_EQ(Value(back, 512)->GetI32(), -1);
  EXPECT_TRUE(Value(back, 513)->GetBool());
  // The blob is stored without a terminator, yet Text() gives a properly ended string.
  EXPECT_STREQ(Value(back, 514)->Text().c_str(), "xy");
}

TEST_F(EveryTypeTest, AnEmptyRecordTakesTheFullLayoutOfEmptyValues) {
  // The record has no field values at all, and serializing still writes every column, because the
  // table decides the layout and not the record.
  NX_Record empty;
  EXPECT_EQ(Encode(empty), kEmpty);
  NX_Record back;
  NX_ByteReader in(kEmpty.data(), kEmpty.size());
  ASSERT_TRUE(RecordDeserialize(*m_table, back, in));
  int32_t values = 0;
  // The values are counted before Value() is used, since that helper would create missing ones and
  // hide a gap.
  for (NX_FieldValue* value = back.GetFirstField(); value; value = value->GetNext()) ++values;
  EXPECT_EQ(values, 15);  // every field was created, the unknown one too
  EXPECT_TRUE(Value(back, 509)->AsDecimal()->IsNull());
  EXPECT_EQ(Value(back, 514)->BlobLength(), 0);
}

TEST_F(EveryTypeTest, BytesThatEndEarlyAreRefusedAndChangeNothing) {
  NX_Record record;
  Fill(record);
  // Tries every length from 0 to 51. A refused read must leave the reader at its start and the two
  // values already in the target as they were, so nothing may be stored until the whole record has
  // proved readable.
  for (size_t length = 0; length < kGolden.size(); ++length) {
    NX_Record target;
    Value(target, 501)->SetString("kept");
    Value(target, 502)->SetI8(7);
    NX_ByteReader in(kGolden.data(), length);
    EXPECT_FALSE(RecordDeserialize(*m_table, target, in)) << length;
    EXPECT_EQ(in.Position(), kGolden.data()) << length;
    EXPECT_STREQ(Value(target, 501)->Text().c_str(), "kept") << length;
    EXPECT_EQ(Value(target, 502)->GetI8(), 7) << length;
  }
  // A blob whose length runs past the bytes, and a text without its NUL.
  Bytes badBlob = kGolden;
  // The third byte from the end is the last byte of the blob's length. Raising it from 2 to 3 asks
  // for one byte more than the two that follow.
  badBlob[kGolden.size() - 3] = 0x03;
  // The target starts empty and is used for both refused reads, so the check for a null first
  // field shows that neither of them created a value.
  NX_Record target;
  NX_ByteReader blobIn(badBlob.data(), badBlob.size());
  EXPECT_FALSE(RecordDeserialize(*m_table, target, blobIn));
  const Bytes noNul = {'A', 'B', 'C'};
  NX_ByteReader textIn(noNul.data(), noNul.size());
  EXPECT_FALSE(RecordDeserialize(*m_table, target, textIn));
  EXPECT_EQ(target.GetFirstField(), nullptr);
  // Bytes after the record are left to the caller.
  Bytes longer = kGolden;
  // The reader stops right after the blob and leaves the one extra byte, so several records can be
  // read one after another from the same bytes.
  longer.push_back(0x55);
  NX_ByteReader longIn(longer.data(), longer.size());
  EXPECT_TRUE(RecordDeserialize(*m_table, target, longIn));
  EXPECT_EQ(longIn.Remaining(), 1u);
}

// Reading some fields: each field alone and a few together (out of table order, one named
// twice) take the values the whole record reads, the others stay absent; bytes that end early
// are refused and change nothing.
TEST_F(EveryTypeTest, SomeFieldsReadAsTheWholeRecordReadsThem) {
  NX_Record whole;
  NX_ByteReader wholeIn(kGolden.data(), kGolden.size());
  ASSERT_TRUE(RecordDeserialize(*m_table, whole, wholeIn));
  // Compares fields by their encoded bytes, which suits every type without a getter for each. The
  // lookup passes false, so the comparison itself adds nothing to either record.
  auto encoded = [&](NX_Record& record, int32_t id) {
    const NX_SchemaField* field = m_table->FieldForId(id);
    const NX_FieldValue* value = record.FieldByDef(field, false);
    Bytes bytes(static_cast<size_t>(FieldSerializedSize(field->GetType(), value)));
    NX_ByteWriter out(bytes.data(), bytes.size());
    FieldSerialize(out, field->GetType(), value);
    return bytes;
  };
  std::vector<std::vector<int32_t>> sets;
  // Fifteen sets of a single field, the unknown type included, followed by one set out of table
  // order and one that names 506 twice.
  for (int32_t id = 501; id <= 515; ++id) sets.push_back({id});
  sets.push_back({514, 501, 509});
  sets.push_back({506, 506, 513});
  for (const std::vector<int32_t>& ids : sets) {
    std::vector<const NX_SchemaField*> fields;
    for (const int32_t id : ids) fields.push_back(m_table->FieldForId(id));
    NX_Record some;
    NX_ByteReader in(kGolden.data(), kGolden.size());
    ASSERT_TRUE(RecordDeserializeSome(*m_table, some, in, fields.data(),
                                      static_cast<int32_t>(fields.size())));
    int32_t values = 0;
    for (NX_FieldValue* value = some.GetFirstField(); value; value = value->GetNext()) ++values;
    // The std::set drops repeated ids: {506, 506, 513} must give two values, not three.
    EXPECT_EQ(values, static_cast<int32_t>(std::set<int32_t>(ids.begin(), ids.end()).size()))
        << ids[0];
    for (const int32_t id : ids) EXPECT_EQ(encoded(some, id), encoded(whole, id)) << id;

    // The whole record is checked even if the wanted field is complete. Field 501 needs only the
    // first 3 bytes, yet 51 of the 52 are still refused.
    for (size_t length = 0; length < kGolden.size(); ++length) {
      NX_Record target;
      Value(target, 501)->SetString("kept");
      NX_ByteReader cut(kGolden.data(), length);
      EXPECT_FALSE(RecordDeserializeSome(*m_table, target, cut, fields.data(),
                                         static_cast<int32_t>(fields.size())))
          << length;
      EXPECT_STREQ(Value(target, 501)->Text().c_str(), "kept") << length;
    }
  }
}

// The stored form of a record against its changed form: the fields whose bytes differ come from
// the stored bytes (every type), the others from the changed record; stored bytes cut short are
// refused.
TEST_F(EveryTypeTest, TheStoredFormIsReadWhereItDiffersFromTheChangedRecord) {
  // The changed text has 7 characters instead of 2, so each later field in the fresh bytes starts
  // at least 5 bytes further on. The two forms must therefore be walked field by field, each at
  // its own position, and cannot be compared at equal offsets.
  NX_Record now;
  Fill(now);
  Value(now, 501)->SetString("Changed");
  Value(now, 506)->SetI32(9);
  Value(now, 514)->SetBlob(reinterpret_cast<const uint8_t*>("new"), 3);
  const Bytes fresh = Encode(now);
  // The reader is const and is passed to several calls, each of which starts again from the
  // beginning of the fresh bytes.
  const NX_ByteReader freshIn(fresh.data(), fresh.size());
  NX_Record stored;
  ASSERT_TRUE(RecordDeserializeAgainst(
      *m_table, stored, NX_ByteReader(kGolden.data(), kGolden.size()), freshIn, now));
  // Three fields come from the stored bytes and the others from the changed record, and together
  // they must give exactly the stored form.
  EXPECT_EQ(Encode(stored), kGolden);
  EXPECT_STREQ(Value(stored, 501)->Text().c_str(), "AB");
  EXPECT_EQ(Value(stored, 506)->GetI32(), 1);
  EXPECT_EQ(Value(stored, 502)->GetI8(), -2);
  // Only the fields wanted, changed or not.
  std::vector<bool> wanted;
  // One flag per field in table order, not indexed by id. Of the two that are set, 501 was changed
  // and 502 was not, so both sources are used.
  for (NX_SchemaField* field = m_table->GetFirstField(); field; field = field->GetNext()) {
    wanted.push_back(field->GetId() == 501 || field->GetId() == 502);
  }
  NX_Record some;
  ASSERT_TRUE(RecordDeserializeAgainst(
      *m_table, some, NX_ByteReader(kGolden.data(), kGolden.size()), freshIn, now, &wanted));
  EXPECT_STREQ(some.FieldById(501, false)->Text().c_str(), "AB");
  EXPECT_EQ(some.FieldById(502, false)->GetI8(), -2);
  // Fields that were not asked for stay absent whether they are unchanged, like 503, or changed,
  // like 506 and 514. Passing false keeps the check from creating them.
  for (const int32_t other : {503, 506, 514}) EXPECT_EQ(some.FieldById(other, false), nullptr);
  // Cuts at nothing at all, after "AB" but before its NUL, and one byte before the end of the
  // blob.
  for (size_t length : {size_t{0}, size_t{2}, kGolden.size() - 1}) {
    NX_Record cut;
    EXPECT_FALSE(RecordDeserializeAgainst(*m_table, cut, NX_ByteReader(kGolden.data(), length),
                                          freshIn, now))
        << length;
  }
}

// A column listed twice takes its four bytes twice, which makes 3 + 2 + 4 + 4 + 1 = 14 bytes in
// all. When read back, both copies go into the one value with id 4.
TEST(RecordCodecTest, SmallRecordAndRepeatedFields) {
  DbTestSchema rows;
  rows.Table(1, "Small")
      .Field(1, 2, "Name", NX_FT_TEXT)
      .Field(1, 3, "Count", NX_FT_U16)
      .Field(1, 4, "Id", NX_FT_I32)
      .Field(1, 4, "Id", NX_FT_I32)  // listed twice: encoded twice from one value
      .Field(1, 5, "Flag", NX_FT_BOOL);
  NX_SchemaTable& table = rows.TableById(1);
  NX_Record record;
  record.FieldByDef(table.FieldForId(2), true)->SetString("AB");
  record.FieldByDef(table.FieldForId(3), true)->SetU16(258);
  record.FieldByDef(table.FieldForId(4), true)->SetI32(1);
  record.FieldByDef(table.FieldForId(5), true)->SetBool(true);
  // The buffer starts empty and RecordSerializeToBuffer() sets its length, so no size has to be
  // computed here.
  NX_Buffer buffer;
  RecordSerializeToBuffer(table, record, buffer);
  const Bytes expected = {0x41, 0x42, 0x00, 0x02, 0x01, 0, 0, 0, 1, 0, 0, 0, 1, 0x31};
  EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + buffer.Length()), expected);

  NX_Record back;
  NX_ByteReader in(buffer.Data(), static_cast<size_t>(buffer.Length()));
  ASSERT_TRUE(RecordDeserialize(table, back, in));
  EXPECT_EQ(back.FieldById(4, false)->GetI32(), 1);
  int32_t values = 0;
  for (NX_FieldValue* value = back.GetFirstField(); value; value = value->GetNext()) ++values;
  // Five columns give four values, because the repeated id does not create a second one.
  EXPECT_EQ(values, 4);
}

}  // namespace
