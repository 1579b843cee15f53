// CSV lines of records: quoting, defaults for missing values, long lines.
#include <gtest/gtest.h>

#include <string>

#include "NX_Common_V1/NX_RecordCsv.h"
#include "testing/DbTestSchema.h"

namespace {

using tovalo::testing::DbTestSchema;

// Cutting the text by the returned length, not at the first NUL, makes a wrong length show up as a
// wrong string.
std::string Line(const NX_Buffer& buffer, int32_t length) {
  EXPECT_EQ(buffer.Data()[length], 0);  // the line ends with a NUL
  return std::string(buffer.Chars(), static_cast<size_t>(length));
}

TEST(RecordCsvTest, QuotesFieldsThatHoldQuotesOrTheSeparator) {
  DbTestSchema rows;
  rows.Table(1, "T")
      .Field(1, 2, "A", NX_FT_TEXT)
      .Field(1, 3, "B", NX_FT_TEXT)
      .Field(1, 4, "C", NX_FT_TEXT)
      .Field(1, 5, "Count", NX_FT_I32)
      .Field(1, 6, "Amount", NX_FT_DECIMAL, 2);
  NX_SchemaTable& table = rows.TableById(1);
  NX_Record record;
  record.FieldByDef(table.FieldForId(2), true)->SetString("a");
  record.FieldByDef(table.FieldForId(3), true)->SetString("b,c");
  record.FieldByDef(table.FieldForId(4), true)->SetString("d\"e");
  NX_Buffer buffer;
  std::vector<const NX_SchemaField*> three = {table.FieldForId(2), table.FieldForId(3),
                                              table.FieldForId(4)};
  // The length counts the added quotes but not the NUL: 1 for a, 5 for the quoted b,c, 6 for d"e
  // with its doubled quote, and 2 separators make 14.
  const int32_t length = CsvFromFields(three, record, ',', buffer);
  EXPECT_EQ(length, 14);
  EXPECT_EQ(Line(buffer, length), "a,\"b,c\",\"d\"\"e\"");

  // Fields the record does not hold are written as their definitions' default texts.
  const int32_t full = CsvFromRecord(table, record, ';', buffer);
  // With ';' as separator the comma is ordinary text, so b,c stays bare, while a quote still
  // forces quoting. Amount defaults to an empty text, which is why the line ends in a separator.
  EXPECT_EQ(Line(buffer, full), "a;b,c;\"d\"\"e\";0;");
}

TEST(RecordCsvTest, LongLinesGrowTheBuffer) {
  DbTestSchema rows;
  rows.Table(1, "T").Field(1, 2, "Text", NX_FT_TEXT).Field(1, 3, "Other", NX_FT_TEXT);
  NX_SchemaTable& table = rows.TableById(1);
  NX_Record record;
  const std::string longText(30000, 'q');
  record.FieldByDef(table.FieldForId(2), true)->SetString(longText.c_str());
  record.FieldByDef(table.FieldForId(3), true)->SetString("\"");
  NX_Buffer buffer;
  const int32_t length = CsvFromRecord(table, record, ',', buffer);
  // A field holding one quote becomes four: the opening quote, the doubled one and the closing
  // one.
  EXPECT_EQ(Line(buffer, length), longText + ",\"\"\"\"");

  NX_Buffer field;
  int32_t position = 0;
  CsvAppendField("x", ',', field, position);
  // CsvAppendField writes at position and moves it on, but adds no separator: 1 character for x
  // plus 5 for the quoted y,z gives 6.
  CsvAppendField("y,z", ',', field, position);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(std::string(field.Chars(), 6), "x\"y,z\"");
}

}  // namespace
