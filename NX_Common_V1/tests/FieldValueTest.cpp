// Field values and records: texts by type, comparison rules, decimals, defaults and lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Record.h"
#include "testing/DbTestSchema.h"

namespace {

using tovalo::testing::DbTestSchema;

// Takes the base type by reference, so the decimal tests use it too and get the decimal's own
// text.
NX_String TextOf(const NX_FieldValue& value) {
  NX_String text;
  value.ToString(text);
  return text;
}

TEST(FieldValueTest, TextsInAndOutByType) {
  // Numbers skip leading blanks and stop at the first character that doesn't fit: " -12x" gives
  // -12, and "abc" gives 0. 70000 - 65536 = 4464 is what 16 bits keep. Times show on a 12-hour
  // clock, so 13:45 reads 01:45. The 32-bit seconds reach from the evening of 13 December 1901 to
  // 19 January 2038, which makes 14 December 1901 the first whole day.
  struct Case {
    NX_FieldType type;
    const char* input;
    const char* output;
  } cases[] = {
      {NX_FT_TEXT, "Hello", "Hello"},
      {NX_FT_I8, "AB", "A"},
      {NX_FT_U8, "", ""},
      {NX_FT_I16, " -12x", "-12"},
      {NX_FT_I16, "70000", "4464"},  // the low 16 bits
      {NX_FT_U16, "65535", "65535"},
      {NX_FT_I32, "  -42abc", "-42"},
      {NX_FT_I32, "abc", "0"},
      {NX_FT_U32, "123", "123"},
      {NX_FT_DOUBLE, "2.5", "2.500000"},
      {NX_FT_BOOL, "yes", "1"},
      {NX_FT_BOOL, "T", "1"},
      {NX_FT_BOOL, "no", "0"},
      {NX_FT_TIME, "13:45", "01:45"},
      {NX_FT_TIME, "25:00", ""},  // not a time of day: no time
      {NX_FT_TIME, "noon", ""},
#ifdef NX_BUILD_PDA
      {NX_FT_DATE, "2004-02-04", "Wed 04 02 2004"},
      {NX_FT_DATE, "1969-07-20", "Sun 20 07 1969"},  // before 1970: a date like any other
      {NX_FT_DATE, "1901-12-14", "Sat 14 12 1901"},
#else
      {NX_FT_DATE, "2004-02-04", "Wed 04 Feb 2004"},
      {NX_FT_DATE, "1969-07-20", "Sun 20 Jul 1969"},
      {NX_FT_DATE, "1901-12-14", "Sat 14 Dec 1901"},
#endif
      {NX_FT_DATE, "1970-01-01", ""},  // 0: no date
      {NX_FT_DATE, "2038-01-20", ""},  // beyond the 32-bit seconds
      {NX_FT_DATE, "", ""},
      {NX_FT_DATE, "2004-13-01", ""},
      {NX_FT_BLOB, "ignored", ""},
  };
  for (const Case& c : cases) {
    // The type comes from the field definition, so each case builds its own, declared before the
    // value that points to it.
    NX_SchemaNamedField field(1, "F", c.type, nullptr);
    NX_FieldValue value(&field);
    value.FromString(c.input);
    EXPECT_STREQ(TextOf(value).c_str(), c.output) << c.type << " " << c.input;
  }
}

// A date or time that was never set holds 0, which counts as the default and shows as empty text,
// not as 1970 or midnight.
TEST(FieldValueTest, DatesAtTheirDefaultShowNothing) {
  for (NX_FieldType type : {NX_FT_DATE, NX_FT_TIME, NX_FT_DATETIME}) {
    NX_SchemaNamedField field(1, "F", type, nullptr);
    NX_FieldValue value(&field);
    EXPECT_STREQ(TextOf(value).c_str(), "") << type;
    EXPECT_EQ(value.GetI32(), 0);
    EXPECT_TRUE(value.IsDefault());
  }
  // The no-date value means none too.
  NX_SchemaNamedField field(1, "F", NX_FT_DATETIME, nullptr);
  // All bits set is a second way to say there is no date. It shows the same empty text but differs
  // from the default 0, so code that looks for a missing date can't rely on IsDefault() alone.
  NX_FieldValue noDate(&field, static_cast<uint32_t>(-1));
  EXPECT_STREQ(TextOf(noDate).c_str(), "");
  EXPECT_FALSE(noDate.IsDefault());
}

TEST(FieldValueTest, CompareFollowsEachKind) {
  // The setters are plain function pointers, so the lambdas can't capture anything. "Z" against
  // "_" shows the direction of folding: as bytes 0x5A is below 0x5F, but folded to "z", 0x7A, it
  // is above. The doubles differ by 5e-8 and 2e-7, on either side of the tolerance. Byte 0x80
  // counts as 128 and so sorts after "b", 98. An empty blob sorts last even though a shorter one
  // otherwise sorts first.
  struct Case {
    const char* what;
    NX_FieldType type;
    void (*setA)(NX_FieldValue&);
    void (*setB)(NX_FieldValue&);
    int expected;
  } cases[] = {
      {"text ignores ASCII case", NX_FT_TEXT, [](NX_FieldValue& v) { v.SetString("Smith"); },
       [](NX_FieldValue& v) { v.SetString("sMITH"); }, 0},
      {"a prefix sorts first", NX_FT_TEXT, [](NX_FieldValue& v) { v.SetString("Sm"); },
       [](NX_FieldValue& v) { v.SetString("smith"); }, -1},
      {"letters fold before bytes decide", NX_FT_TEXT, [](NX_FieldValue& v) { v.SetString("Z"); },
       [](NX_FieldValue& v) { v.SetString("_"); }, 1},
      {"doubles within 1e-7 are equal", NX_FT_DOUBLE, [](NX_FieldValue& v) { v.SetDouble(1.0); },
       [](NX_FieldValue& v) { v.SetDouble(1.00000005); }, 0},
      {"doubles beyond 1e-7 differ", NX_FT_DOUBLE, [](NX_FieldValue& v) { v.SetDouble(1.0); },
       [](NX_FieldValue& v) { v.SetDouble(1.0000002); }, -1},
      {"true sorts before false", NX_FT_BOOL, [](NX_FieldValue& v) { v.SetBool(true); },
       [](NX_FieldValue& v) { v.SetBool(false); }, -1},
      {"i16 is signed", NX_FT_I16, [](NX_FieldValue& v) { v.SetI16(-1); },
       [](NX_FieldValue& v) { v.SetI16(1); }, -1},
      {"u16 is unsigned", NX_FT_U16, [](NX_FieldValue& v) { v.SetU16(65535); },
       [](NX_FieldValue& v) { v.SetU16(1); }, 1},
      {"u32 is unsigned", NX_FT_U32, [](NX_FieldValue& v) { v.SetU32(0x80000000u); },
       [](NX_FieldValue& v) { v.SetU32(1); }, 1},
      {"dates are signed", NX_FT_DATE, [](NX_FieldValue& v) { v.SetI32(-5); },
       [](NX_FieldValue& v) { v.SetI32(5); }, -1},
      {"empty blobs are equal", NX_FT_BLOB, [](NX_FieldValue& v) { v.GetBlob(); },
       [](NX_FieldValue&) {}, 0},
      {"an empty blob sorts after bytes", NX_FT_BLOB, [](NX_FieldValue&) {},
       [](NX_FieldValue& v) { v.SetBlob(reinterpret_cast<const uint8_t*>("a"), 1); }, 1},
      {"a shorter blob sorts first", NX_FT_BLOB,
       [](NX_FieldValue& v) { v.SetBlob(reinterpret_cast<const uint8_t*>("ab"), 2); },
       [](NX_FieldValue& v) { v.SetBlob(reinterpret_cast<const uint8_t*>("abc"), 3); }, -1},
      {"blob bytes are unsigned", NX_FT_BLOB,
       [](NX_FieldValue& v) { v.SetBlob(reinterpret_cast<const uint8_t*>("\x80"), 1); },
       [](NX_FieldValue& v) { v.SetBlob(reinterpret_cast<const uint8_t*>("b"), 1); }, 1},
  };
  for (const Case& c : cases) {
    NX_SchemaNamedField field(1, "F", c.type, nullptr);
    NX_FieldValue a(&field);
    NX_FieldValue b(&field);
    c.setA(a);
    c.setB(b);
    EXPECT_EQ(a.Compare(b), c.expected) << c.what;
    // Swapping the sides must turn the sign, or a sort would depend on the order in which it
    // compares. Equal values give 0 both ways.
    EXPECT_EQ(b.Compare(a), -c.expected) << c.what;
  }
}

TEST(FieldValueTest, AssignAndDefaults) {
  NX_SchemaNamedField blobField(1, "B", NX_FT_BLOB, nullptr);
  NX_FieldValue blob(&blobField);
  blob.SetBlob(reinterpret_cast<const uint8_t*>("xyz"), 3);
  NX_FieldValue copy(&blobField);
  copy.Assign(blob);
  EXPECT_EQ(copy.Compare(blob), 0);
  // A blob gives its bytes as text, although FromString() on a blob stores nothing, as the table
  // of texts above shows.
  EXPECT_STREQ(TextOf(copy).c_str(), "xyz");
  copy.SetDefault();
  // The default of a blob is no bytes at all.
  EXPECT_EQ(copy.BlobLength(), 0);
  EXPECT_TRUE(copy.IsDefault());

  NX_SchemaNamedField textField(2, "T", NX_FT_TEXT, nullptr);
  NX_FieldValue text(&textField, NX_String("abc"));
  EXPECT_FALSE(text.IsDefault());
  text.SetDefault();
  EXPECT_STREQ(text.Text().c_str(), "");
  EXPECT_TRUE(text.IsDefault());

  NX_SchemaNamedField numberField(3, "N", NX_FT_I32, nullptr);
  // The constructor takes the number unsigned even for a signed field; 77 reads the same through
  // GetI32().
  NX_FieldValue number(&numberField, 77u);
  NX_FieldValue other(&numberField);
  other.Assign(number);
  EXPECT_EQ(other.GetI32(), 77);
  EXPECT_STREQ(other.Text().c_str(), "77");
}

TEST(DecimalValueTest, SetDoubleRoundsHalfAwayFromZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The whole part and the fraction are separate integers, the fraction counted in units of the
  // last place. 9.999 at two places rounds to 1000 hundredths and carries to 10 and 0. Below zero
  // both parts bear the sign: -1.25 is -1 and -25. 2.675 has no exact binary form and lies
  // slightly below, yet must give 68. Values that don't fit, and NaN, become null.
  struct Case {
    double value;
    int32_t places;
    bool null;
    int32_t whole;
    int32_t fraction;
  } cases[] = {
      {2.675, 2, false, 2, 68},
      {9.999, 2, false, 10, 0},
      {-1.25, 2, false, -1, -25},
      {-9.999, 2, false, -10, 0},
      {0.125, 2, false, 0, 13},
      {1.5, 0, false, 2, 0},
      {123.456789, 5, false, 123, 45679},
      {nan, 2, true, 0, 0},
      {3e9, 2, true, 0, 0},
      {-3e9, 2, true, 0, 0},
      // The ends of the range: a rounding that carries past them makes no value.
      {2147483647.994, 2, false, 2147483647, 99},
      {2147483647.999, 2, true, 0, 0},
      {2147483647.5, 0, true, 0, 0},
      {-2147483647.994, 2, false, -2147483647, -99},
      {-2147483647.999, 2, true, 0, 0},
  };
  for (const Case& c : cases) {
    NX_SchemaNamedField field(1, "D", NX_FT_DECIMAL, nullptr);
    NX_DecimalValue value(&field, c.places, 2);
    value.SetDouble(c.value);
    EXPECT_EQ(value.IsNull(), c.null) << c.value;
    // A null value has no parts worth comparing, so the zeros in those cases are only fillers.
    if (c.null) continue;
    EXPECT_EQ(value.Whole(), c.whole) << c.value;
    EXPECT_EQ(value.Fraction(), c.fraction) << c.value;
  }
}

TEST(DecimalValueTest, TextsKeepTheirMinimumDecimals) {
  // The fraction is a count, not digits: 5 at two places is .05. Trailing zeros are cut down to
  // the minimum, so 3 and 50 give "3.5" with minimum 0 and "3.50" with 2. With whole part 0 the
  // sign can come only from the fraction, hence -50 for "-0.5". With no places at all, the minimum
  // adds nothing and 7 stays "7".
  struct Case {
    int32_t whole;
    int32_t fraction;
    int32_t places;
    int32_t minShown;
    const char* text;
  } cases[] = {
      {3, 5, 2, 2, "3.05"},   {3, 50, 2, 0, "3.5"},        {3, 50, 2, 2, "3.50"},
      {0, -50, 2, 0, "-0.5"}, {-1, -25, 2, 2, "-1.25"},    {7, 0, 2, 0, "7"},
      {7, 0, 0, 2, "7"},      {12, 34500, 5, 2, "12.345"},
  };
  for (const Case& c : cases) {
    NX_SchemaNamedField field(1, "D", NX_FT_DECIMAL, nullptr);
    NX_DecimalValue value(&field, c.places, c.minShown);
    value.SetPair(c.whole, c.fraction);
    EXPECT_STREQ(TextOf(value).c_str(), c.text);
  }
  NX_SchemaNamedField field(1, "D", NX_FT_DECIMAL, nullptr);
  NX_DecimalValue value(&field, 2, 2);
  // A new decimal is null until something is set, and null shows as empty text.
  EXPECT_TRUE(value.IsNull());
  EXPECT_STREQ(TextOf(value).c_str(), "");
  value.FromString("1.5");
  // One digit after the point is scaled to the two places of the value: .5 becomes 50.
  EXPECT_EQ(value.Fraction(), 50);
  EXPECT_DOUBLE_EQ(value.GetDouble(), 1.5);
  // Empty text means null, so text and value agree in both directions.
  value.SetString("");
  EXPECT_TRUE(value.IsNull());
  // The marker in both parts is how null is passed as a pair. Zero in both parts is an ordinary
  // value, as the next step shows.
  value.SetPair(NX_DecimalValue::kNullMarker, NX_DecimalValue::kNullMarker);
  EXPECT_TRUE(value.IsNull());
  value.SetPair(0, 0);
  EXPECT_FALSE(value.IsNull());
}

TEST(DecimalValueTest, CompareAndAssignAcrossPlaces) {
  NX_SchemaNamedField field(1, "D", NX_FT_DECIMAL, nullptr);
  NX_DecimalValue two(&field, 2, 2);
  NX_DecimalValue three(&field, 3, 2);
  NX_DecimalValue null(&field, 2, 2);
  two.SetPair(1, 5);     // 1.05
  three.SetPair(1, 50);  // 1.050
  // The raw fractions 5 and 50 differ, so Compare() has to bring both to the same number of places
  // first: 5 hundredths are 50 thousandths.
  EXPECT_EQ(two.Compare(three), 0);
  three.SetPair(1, 51);
  EXPECT_EQ(two.Compare(three), -1);
  // Null sorts before a value and equals another null, which keeps the order complete for sorting.
  EXPECT_EQ(null.Compare(two), -1);
  EXPECT_EQ(two.Compare(null), 1);
  EXPECT_EQ(null.Compare(null), 0);

  // Assign() converts to the places of the target. Going up multiplies: 5 hundredths become 500
  // hundred-thousandths only by way of 1 place to 3, that is 5 * 100. Going down cuts off toward
  // zero and doesn't round as SetDouble() does: -75 at two places becomes -7 at one, not -8.
  struct Case {
    int32_t fromPlaces;
    int32_t fraction;
    int32_t toPlaces;
    int32_t expected;
  } cases[] = {{5, 12345, 2, 12}, {1, 5, 3, 500}, {2, -75, 1, -7}, {2, 75, 2, 75}};
  for (const Case& c : cases) {
    NX_DecimalValue from(&field, c.fromPlaces, 2);
    NX_DecimalValue to(&field, c.toPlaces, 2);
    from.SetPair(4, c.fraction);
    to.Assign(from);
    EXPECT_EQ(to.Whole(), 4);
    EXPECT_EQ(to.Fraction(), c.expected) << c.fromPlaces << " to " << c.toPlaces;
  }
  NX_DecimalValue target(&field, 2, 2);
  target.SetPair(1, 1);
  target.Assign(null);
  EXPECT_TRUE(target.IsNull());
  // For a decimal the default is null, not zero.
  EXPECT_TRUE(target.IsDefault());
}

TEST(RecordTest, FindsValuesByFieldAndCreatesThemOnDemand) {
  DbTestSchema rows;
  rows.Table(100, "Control")
      .Field(100, 101, "RecId", NX_FT_I32)
      .Field(100, 173, "ReceivePayment_RecId", NX_FT_I32)
      .Field(100, 110, "Amount", NX_FT_DECIMAL, 2)
      .Field(100, 173, "ReceivePayment_RecId", NX_FT_I32);
  NX_SchemaTable& control = rows.TableById(100);

  // A record without a table can still hold values, but it can create one only when given the
  // field's definition, not from an id.
  NX_Record loose;
  EXPECT_EQ(loose.FieldById(101, true), nullptr);  // no table to find the definition in
  NX_FieldValue* byDef = loose.FieldByDef(control.FieldForId(101), true);
  ASSERT_NE(byDef, nullptr);
  EXPECT_EQ(loose.FieldById(101, false), byDef);

  // The two definitions of field 173 name one value.
  NX_SchemaField* first = control.GetFirstField()->GetNext();
  NX_SchemaField* second = first->GetNext()->GetNext();
  ASSERT_NE(first, second);
  ASSERT_EQ(second->GetId(), 173);
  NX_FieldValue* value = loose.FieldByDef(first, true);
  value->SetI32(9);
  // No new value may be created here, so finding one shows that the lookup goes by field id and
  // not by the address of the definition.
  EXPECT_EQ(loose.FieldByDef(second, false), value);

  // A record of a table creates values by id and by name.
  struct FakeTable : NX_TableBase {};
  // A bare table base with a schema is enough: the record needs only the field definitions, so no
  // file is opened.
  FakeTable table;
  table.SetSchemaTable(&control);
  NX_Record record(&table);
  // The create flag can't help with an id the schema doesn't know, so callers have to expect null
  // even when they ask for creation.
  EXPECT_EQ(record.FieldById(999, true), nullptr);
  NX_FieldValue* amount = record.FieldByName("aMOUNT", true);
  ASSERT_NE(amount, nullptr);
  // The value created for a decimal field has to be a real decimal value, otherwise its places and
  // its null state would be lost.
  ASSERT_NE(amount->AsDecimal(), nullptr);
  EXPECT_TRUE(amount->AsDecimal()->IsNull());
  amount->SetDouble(2.5);
  record.FieldById(101, true)->SetI32(5);
  // Resets the values in place, so the pointer taken above remains good and shows the default:
  // null for the decimal and 0 for the number.
  record.SetAllDefault();
  EXPECT_TRUE(amount->AsDecimal()->IsNull());
  EXPECT_EQ(record.FieldById(101, false)->GetI32(), 0);
  // Takes the values out of the record altogether. Pointers obtained earlier are not to be used
  // after this.
  record.RemoveAllFields();
  EXPECT_EQ(record.GetFirstField(), nullptr);
}

}  // namespace
