/*
 * Checks two ways of splitting a line into an NX_StringArray: CsvSplit, which understands quotes
 * and reports bad ones through a status, and SplitText, which treats a quote as an ordinary
 * character. In both, a separator ends a field instead of opening the next, so a trailing one adds
 * no empty field. Both append to the array they are given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_StringArray.h"

namespace {

std::vector<std::string> Fields(const NX_StringArray& array) {
  std::vector<std::string> fields;
  for (int32_t i = 0; i < array.GetCount(); ++i) fields.emplace_back(array.GetAt(i).c_str());
  return fields;
}

struct CsvCase {
  const char* line;
  char separator;
  // On an error these are the fields finished before the bad one: "x" stays, the broken field is
  // left out.
  std::vector<std::string> fields;
  const char* error;  // null: the line is accepted
};

TEST(CsvTest, SplitsQuotedAndPlainFields) {
  const CsvCase cases[] = {
      {"a,\"b\"\"c\",,d", ',', {"a", "b\"c", "", "d"}, nullptr},
      {"a,b,", ',', {"a", "b"}, nullptr},
      {"a\"b", ',', {}, "Unexpected '\"' character in CSV field:  a"},
      {"x,a\"b", ',', {"x"}, "Unexpected '\"' character in CSV field:  a"},
      {"\"ab\"c,d", ',', {}, "Expected pair of '\"' chars in CSV field:  \"ab\""},
      {"\"a,b\",c", ',', {"a,b", "c"}, nullptr},
      {"\"open,field", ',', {"open,field"}, nullptr},
      {"\"\"", ',', {""}, nullptr},
      {",", ',', {""}, nullptr},
      {",,", ',', {"", ""}, nullptr},
      {"", ',', {}, nullptr},
      {"one\ttwo\t\"th\"\"ree\"", '\t', {"one", "two", "th\"ree"}, nullptr},
      {"\"\"\"\"", ',', {"\""}, nullptr},
  };
  for (const CsvCase& c : cases) {
    NX_Status status;
    NX_StringArray fields;
    // A length of -1 reads up to the terminating zero.
    CsvSplit(status, c.line, -1, c.separator, fields);
    EXPECT_EQ(Fields(fields), c.fields) << c.line;
    if (c.error) {
      // The message ends with the field as read so far, which is "ab" with both its quotes when a
      // c follows the closing one.
      EXPECT_EQ(std::string(status.Description().c_str()), c.error) << c.line;
    } else {
      EXPECT_TRUE(status.IsGood()) << c.line << ": " << status.Description().c_str();
    }
  }
}

TEST(CsvTest, LengthLimitsTheLine) {
  NX_Status status;
  NX_StringArray fields;
  CsvSplit(status, "a,b,c", 3, ',', fields);
  EXPECT_EQ(Fields(fields), (std::vector<std::string>{"a", "b"}));
  CsvSplit(status, nullptr, 5, ',', fields);
  CsvSplit(status, "x", 0, ',', fields);
  // The first call read three characters, "a,b". The null line and the zero length add nothing and
  // are no errors.
  EXPECT_EQ(fields.GetCount(), 2);
  EXPECT_TRUE(status.IsGood());
}

TEST(SplitTextTest, SplitsWithoutQuoting) {
  struct {
    const char* text;
    std::vector<std::string> fields;
  } cases[] = {
      {"whole", {"whole"}},
      {"", {}},
      {"a:b::c", {"a", "b", "", "c"}},
      {"a:\"b:c\"", {"a", "\"b", "c\""}},
      {"a:", {"a"}},
  };
  for (const auto& c : cases) {
    NX_StringArray fields;
    SplitText(c.text, -1, ':', fields);
    EXPECT_EQ(Fields(fields), c.fields) << c.text;
  }
  NX_StringArray appended;
  appended.Add("first");
  SplitText("x", -1, ':', appended);
  EXPECT_EQ(Fields(appended), (std::vector<std::string>{"first", "x"}));
}

}  // namespace
