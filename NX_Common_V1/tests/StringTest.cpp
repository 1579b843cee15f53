/*
 * Pins down the string class and the conversion functions around it. Copies share one buffer until
 * one of them is changed, and empty strings share a single buffer, so several tests compare
 * addresses as well as text. Positions and lengths out of range are cut to the text or give an
 * empty result. The conversion tests fix rounding, clamping and what unreadable input becomes.
 */
#include <gtest/gtest.h>

#include <string>

#include "NX_Common_V1/NX_String.h"

namespace {

TEST(StringTest, CopiesShareUntilOneIsWritten) {
  NX_String first("abc");
  NX_String copy(first);
  EXPECT_EQ(first.c_str(), copy.c_str());  // one buffer
  // The writer must take a buffer of its own first, or the change would show in the other string
  // too.
  copy.MakeUpper();
  EXPECT_EQ(first, "abc");
  EXPECT_EQ(copy, "ABC");
  EXPECT_NE(first.c_str(), copy.c_str());

  NX_String third = first;
  third += "def";
  EXPECT_EQ(first, "abc");
  EXPECT_EQ(third, "abcdef");
}

TEST(StringTest, EmptyStringsShareOneBufferThatSurvivesThemAll) {
  // The temporary is gone after this line; the pointer stays usable only because the empty buffer
  // does not belong to any one string.
  const char* emptyText = NX_String().c_str();
  {
    NX_String a;
    NX_String b("");
    NX_String c(static_cast<const char*>(nullptr));
    NX_String d("x");
    // Assigning an empty text must return to the shared buffer, not keep the old one with length
    // 0.
    d.Assign("");
    NX_String e('\0');
    for (const NX_String* s : {&a, &b, &c, &d, &e}) {
      EXPECT_EQ(s->c_str(), emptyText);
      EXPECT_TRUE(s->IsEmpty());
    }
  }
  NX_String later;
  EXPECT_EQ(later.c_str(), emptyText);
  EXPECT_STREQ(later.c_str(), "");
}

TEST(StringTest, PartsAndAssignments) {
  NX_String s;
  s.AssignN("abc", 2);
  EXPECT_EQ(s, "ab");
  s.AssignN("ab\0zz", 3);  // a NUL as the last byte: the length stops at the first NUL
  EXPECT_EQ(s.GetLength(), 2);

  NX_String abc("abc");
  struct Case {
    NX_String actual;
    const char* expected;
  } cases[] = {
      {abc.Left(10), "abc"}, {abc.Left(2), "ab"},    {abc.Left(0), ""},
      {abc.Mid(5, 1), ""},   {abc.Mid(1, 1), "b"},   {abc.Mid(1, 10), "bc"},
      {abc.Mid(0, 2), "ab"}, {abc.MidFrom(1), "bc"}, {abc.Right(2), "bc"},
      {abc.Right(0), ""},    {abc.Right(7), "abc"},  {NX_String().Left(3), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);

  EXPECT_EQ(abc.GetAt(1), 'b');
  // Index 3 is just past the last character; it and a negative index give NUL instead of reading
  // outside the text.
  EXPECT_EQ(abc.GetAt(3), '\0');
  EXPECT_EQ(abc.GetAt(-1), '\0');
}

TEST(StringTest, Searches) {
  NX_String s("Path\\To\\File.TXT");
  int32_t at = -1;
  EXPECT_TRUE(s.Find('\\', 0, &at));
  EXPECT_EQ(at, 4);
  EXPECT_TRUE(s.Find('\\', 5, &at));
  EXPECT_EQ(at, 7);
  EXPECT_FALSE(s.Find('\\', 8));
  EXPECT_FALSE(NX_String().Find('a'));

  EXPECT_TRUE(s.FindText("To", 0, &at));
  EXPECT_EQ(at, 5);
  EXPECT_FALSE(s.FindText("txt"));
  EXPECT_TRUE(s.FindTextNoCase("txt", 0, &at));
  EXPECT_EQ(at, 13);
  // An empty search text is never found, although strstr would report it at the start.
  EXPECT_FALSE(s.FindText(""));

  // -1 searches from the end; another value is the last index looked at, so from 6 the separator
  // at 7 is passed over.
  EXPECT_TRUE(s.ReverseFind('\\', -1, &at));
  EXPECT_EQ(at, 7);
  EXPECT_TRUE(s.ReverseFind('\\', 6, &at));
  EXPECT_EQ(at, 4);
  EXPECT_FALSE(s.ReverseFind('\\', 3));

  NX_String folder("C:\\Work\\bld\\Proj\\BLD\\x");
  EXPECT_TRUE(folder.ReverseFindTextNoCase("\\bld", -1, &at));
  EXPECT_EQ(at, 16);
  // The match at 16 ends at 19 and is too late for 18, so the one at 7, ending at 10, is taken. A
  // bound of 9 rules out that one too.
  EXPECT_TRUE(folder.ReverseFindTextNoCase("\\bld", 18, &at));  // must end by index 18
  EXPECT_EQ(at, 7);
  EXPECT_FALSE(folder.ReverseFindTextNoCase("\\bld", 9));
}

TEST(StringTest, ChangesInPlace) {
  NX_String s("  a b \t\r\n");
  NX_String shared(s);
  s.Trim();
  EXPECT_EQ(s, "a b");
  EXPECT_EQ(shared, "  a b \t\r\n");
  NX_String blanks("   ");
  blanks.TrimLeft();
  EXPECT_TRUE(blanks.IsEmpty());

  NX_String n("42");
  n.PrependChars('0', 3);
  EXPECT_EQ(n, "00042");
  n.AppendChars('x', 2);
  EXPECT_EQ(n, "00042xx");
  n.Fill('-', 4);
  EXPECT_EQ(n, "----");
  // Filling with NUL must leave length 0, not four NUL characters.
  n.Fill('\0', 4);
  EXPECT_TRUE(n.IsEmpty());
  n.Fill('a', 0);
  EXPECT_TRUE(n.IsEmpty());

  NX_String mixed("MiXeD 123 \xC0");
  mixed.MakeLower();
  EXPECT_EQ(mixed, "mixed 123 \xC0");  // only ASCII letters change
}

TEST(StringTest, ConcatenationAndAppendOfItsOwnText) {
  NX_String a("ab");
  EXPECT_EQ(a + "cd", "abcd");
  EXPECT_EQ("x" + a, "xab");
  EXPECT_EQ(a + NX_String("!"), "ab!");
  EXPECT_EQ(a + 'c', "abc");
  EXPECT_EQ(NX_String() + a, "ab");
  EXPECT_EQ((NX_String() + a).c_str(), a.c_str());  // an empty side shares the other

  NX_String grow("xyz");
  // The argument points into the buffer being replaced, so the old one must live until its text is
  // copied. Five doublings turn 3 characters into 96.
  for (int i = 0; i < 5; ++i) grow += grow.c_str();  // appending its own text while growing
  EXPECT_EQ(grow.GetLength(), 3 * 32);
  EXPECT_EQ(grow.Left(6), "xyzxyz");

  // Appends grow the buffer by doubling and then fill it: a long text built from small
  // pieces moves only a few times, so building it stays linear.
  NX_String built("abcd");
  int moves = 0;
  const char* buffer = built.c_str();
  for (int i = 0; i < 4096; ++i) {
    built += "e";
    // A changed address counts as a move. Doubling from 4 characters gets past 4100 in 11 steps (4
    // * 2^11 = 8192), within the bound of 12.
    if (built.c_str() != buffer) ++moves;
    buffer = built.c_str();
  }
  EXPECT_EQ(built.GetLength(), 4100);
  EXPECT_LE(moves, 12);
}

TEST(StringTest, FormatIsBoundedAndComparisons) {
  NX_String s;
  s.Format("%s-%ld", "a", 12L);
  EXPECT_EQ(s, "a-12");
  std::string big(20000, 'q');
  s.Format("%s", big.c_str());
  // Output beyond the limit is cut off, not refused.
  EXPECT_EQ(s.GetLength(), NX_String::kFormatMax);
  EXPECT_EQ(FormatString("%05d", 42), "00042");

  // A null pointer compares as an empty text.
  EXPECT_TRUE(NX_String().Equals(nullptr));
  EXPECT_TRUE(NX_String().Equals(""));
  EXPECT_FALSE(NX_String("a").Equals("A"));
  EXPECT_TRUE(NX_String("Abc").EqualsNoCase("aBC"));
  EXPECT_FALSE(NX_String("Abc").EqualsNoCase("aBCd"));
  EXPECT_TRUE(NX_String("ab") != NX_String("abc"));
}

TEST(StringTest, WideTexts) {
  const char16_t wide[] = {u'A', u'b', 0x0141, u'!', 0};
  NX_String s(wide);
  EXPECT_EQ(s, "Ab\x41!");  // each unit's low byte
  // Two characters and the terminator need three bytes; the returned count leaves the terminator
  // out.
  char out[3];
  EXPECT_EQ(WideToNarrow(out, wide, 2), 2);
  EXPECT_STREQ(out, "Ab");
}

TEST(StringConvertTest, NumbersAndBooleans) {
  EXPECT_EQ(LongToString(-123), "-123");
  EXPECT_EQ(ULongToString(4294967295u), "4294967295");
  EXPECT_EQ(DoubleToString(1.5), "1.500000");

  // Leading blanks and one sign are taken, then digits up to the first other character. Values out
  // of range stop at the nearest limit, and a blank after the sign gives 0.
  struct {
    const char* text;
    int32_t value;
  } longs[] = {{"  42abc", 42},        {"-17", -17},       {"+5", 5},      {"abc", 0},
               {"", 0},                {"99999999999", INT32_MAX},         {"-99999999999", INT32_MIN},
               {"\t\n 7", 7},          {"2147483647", INT32_MAX},          {"- 3", 0}};
  for (const auto& c : longs) EXPECT_EQ(StringToLong(c.text), c.value) << c.text;
  EXPECT_DOUBLE_EQ(StringToDouble(" 2.5x"), 2.5);
  EXPECT_DOUBLE_EQ(StringToDouble("x"), 0.0);

  // The second argument holds the character for true, then the one for false.
  EXPECT_EQ(BoolToString(true, "10"), "1");
  EXPECT_EQ(BoolToString(false, "10"), "0");
  EXPECT_EQ(BoolToString(false, "YN"), "N");
  for (const char* yes : {"yes", "Y", "1", "t", "True"}) EXPECT_TRUE(StringToBool(yes)) << yes;
  for (const char* no : {"no", "", "0", "F", "x"}) EXPECT_FALSE(StringToBool(no)) << no;
}

TEST(StringConvertTest, DecimalTexts) {
  // Halves round away from zero, also where the binary value lies just below the half, as with
  // 1.005. Trailing zeros are dropped down to minPlaces: 0.999999 carries over to "1", while
  // 100.10 keeps two places. A whole part that is too large stops at 2147483647.
  struct {
    double value;
    int32_t places;
    int32_t minPlaces;
    const char* text;
  } cases[] = {
      {12.3, 2, 2, "12.30"},     {1.005, 2, 2, "1.01"},      {0.999999, 5, 0, "1"},
      {-0.5, 2, 2, "-0.50"},     {3, 5, 0, "3"},             {2.5, 5, 0, "2.5"},
      {-1.005, 2, 2, "-1.01"},   {-0.999999, 5, 0, "-1"},    {0, 2, 2, "0.00"},
      {0, 5, 0, "0"},            {19.99, 2, 2, "19.99"},     {1234.5678, 1, 1, "1234.6"},
      {-7.25, 0, 0, "-7"},       {2.5, 0, 0, "3"},           {0.00001, 5, 0, "0.00001"},
      {100.10, 5, 2, "100.10"},  {1e12, 2, 2, "2147483647.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecimalToString(c.value, c.places, c.minPlaces), c.text)
        << c.value << " places " << c.places << "," << c.minPlaces;
  }

  int32_t whole = 0;
  int32_t fraction = 0;
  // The fraction is counted in units of the last place and carries the sign as well: 34.5
  // hundredths round to 35, giving -35.
  SplitDecimal(-2.345, 2, &whole, &fraction);
  EXPECT_EQ(whole, -2);
  EXPECT_EQ(fraction, -35);
  // A whole part of 0 cannot hold a sign, so the minus comes from the fraction, which is padded to
  // "05".
  EXPECT_EQ(DecimalPartsToString(0, -5, 2, 2), "-0.05");
  EXPECT_DOUBLE_EQ(DecimalPartsToDouble(12, 34, 2), 12.34);
  // With no places the fraction is divided by 1, so 3 and 4 add up to 7.
  EXPECT_DOUBLE_EQ(DecimalPartsToDouble(3, 4, 0), 7.0);
}

TEST(StringConvertTest, LineFeedsGainCarriageReturns) {
  EXPECT_EQ(LfToCrLf("a\nb\r\nc", -1), "a\r\nb\r\nc");
  // A line feed that opens the text stays bare; the later ones gain their carriage return.
  EXPECT_EQ(LfToCrLf("\nx\n\n", -1), "\nx\r\n\r\n");
  // The limit counts characters of the input, so three are read and four come out.
  EXPECT_EQ(LfToCrLf("a\nbcd", 3), "a\r\nb");
  EXPECT_EQ(LfToCrLf("", -1), "");
}

}  // namespace
