/*
 * Checks a string class of 16-bit units: widening from and narrowing to bytes, buffers shared
 * between copies, parts, searches, comparisons, joining and formatting. Texts are compared through
 * Units, which copies by the stored length, while sharing is shown by comparing c_str() pointers,
 * equal pointers meaning one buffer. The tests have no state in common, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "NX_Common_V1/NX_WString.h"
#include "testing/CheckCapture.h"

namespace {

std::u16string Units(const NX_WString& s) {
  return std::u16string(s.c_str(), s.GetLength());
}

TEST(WStringTest, BytesWidenToUnitsOfTheSameValueAndBack) {
  // Starts at 1 because a NUL would end the text passed as a C string. The other 255 values give
  // the length checked below, and byte b lies at index b - 1.
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  NX_WString wide(all.c_str());
  ASSERT_EQ(wide.GetLength(), 255);
  for (int b = 1; b < 256; ++b) EXPECT_EQ(wide.GetAt(b - 1), static_cast<char16_t>(b));
  EXPECT_EQ(wide.GetAt(0xE9 - 1), u'\u00E9');

  NX_String back;
  back.AssignWide(wide.c_str());
  EXPECT_EQ(std::string(back.c_str()), all);
  EXPECT_EQ(std::string(wide.ToNarrow().c_str()), all);

  NX_WString fromString{NX_String("caf\xE9")};
  EXPECT_TRUE(fromString.Equals(u"caf\u00E9"));
  NX_WString assigned;
  assigned.AssignNarrow("\xFF");
  EXPECT_EQ(Units(assigned), u"\u00FF");
}

TEST(WStringTest, CopiesShareAndWritesUnshare) {
  NX_WString first(u"abc");
  NX_WString copy(first);
  EXPECT_EQ(first.c_str(), copy.c_str());

  // Assigning an empty text to one sharer leaves the other unchanged.
  copy.Assign(u"");
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(Units(first), u"abc");
  EXPECT_EQ(NX_WString().c_str(), copy.c_str());  // the shared empty buffer

  // A write to a shared buffer gives the writer its own; an unshared buffer large enough is
  // reused.
  NX_WString second = first;
  second.Assign(u"xy");
  EXPECT_EQ(Units(first), u"abc");
  EXPECT_EQ(Units(second), u"xy");
  // The write above gave second a buffer of its own. The short texts that follow, wide or narrow,
  // must land at this same address.
  const char16_t* own = second.c_str();
  second.Assign(u"z");
  EXPECT_EQ(second.c_str(), own);
  second.AssignNarrow("pq");
  EXPECT_EQ(second.c_str(), own);
  EXPECT_EQ(Units(second), u"pq");

  NX_WString appended = first;
  appended += u'd';
  // The source points into the very buffer being extended, so its units must stay readable until
  // they are copied: "abcd" plus its tail "bcd" gives "abcdbcd".
  appended += appended.c_str() + 1;  // a part of its own text
  EXPECT_EQ(Units(appended), u"abcdbcd");
  EXPECT_EQ(Units(first), u"abc");
}

TEST(WStringTest, PartsSearchesAndComparisons) {
  NX_WString abc(u"abc");
  struct Case {
    NX_WString actual;
    const char16_t* expected;
  } cases[] = {
      {abc.Left(10), u"abc"},  {abc.Left(2), u"ab"},  {abc.Left(0), u""},
      {abc.Mid(1, 10), u"bc"}, {abc.Mid(1, 1), u"b"}, {abc.Mid(3, 1), u""},
      {abc.Mid(0, 2), u"ab"},  {abc.Right(2), u"bc"}, {abc.Right(0), u""},
      {abc.Right(9), u"abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(Units(c.actual), std::u16string(c.expected));

  NX_WString path(u"\\Program Files\\Tovalo");
  int32_t at = -1;
  EXPECT_TRUE(path.Find(u'\\', 1, &at));
  EXPECT_EQ(at, 14);
  // The second backslash is at 14, so a search from 15 has passed it.
  EXPECT_FALSE(path.Find(u'\\', 15));
  EXPECT_TRUE(path.FindText(u"Tov", 0, &at));
  EXPECT_EQ(at, 15);
  EXPECT_FALSE(NX_WString().Find(u'a'));
  EXPECT_FALSE(NX_WString().FindText(u"a"));
  {
    tovalo::testing::CheckCapture checks;
    EXPECT_FALSE(abc.Find(u'a', 4));  // a start beyond the end fails the check
    EXPECT_EQ(checks.Count(), 1);
  }

  EXPECT_TRUE(NX_WString().Equals(nullptr));
  EXPECT_TRUE(NX_WString().Equals(u""));
  EXPECT_FALSE(abc.Equals(u"ab"));
  EXPECT_FALSE(abc.Equals(u"abcd"));
  EXPECT_TRUE(abc == NX_WString(u"abc"));
  EXPECT_TRUE(abc != NX_WString(u"abC"));
}

TEST(WStringTest, ConcatenationSharesAnEmptySide) {
  NX_WString a(u"a");
  NX_WString empty;
  // Pointers are compared, not texts: with one side empty, the result must use the other side's
  // buffer instead of a copy.
  EXPECT_EQ((a + empty).c_str(), a.c_str());
  EXPECT_EQ((empty + a).c_str(), a.c_str());
  EXPECT_EQ((a + u"").c_str(), a.c_str());
  EXPECT_EQ((u"" + a).c_str(), a.c_str());
  EXPECT_EQ(Units(a + NX_WString(u"b")), u"ab");
  EXPECT_EQ(Units(a + u"bc"), u"abc");
  EXPECT_EQ(Units(a + u'z'), u"az");
  EXPECT_EQ(Units(u"x" + a), u"xa");
}

TEST(WStringTest, FormatTakesWideAndNarrowArguments) {
  struct Case {
    NX_WString actual;
    const char16_t* expected;
  };
  auto format = [](const char16_t* f, auto... args) {
    NX_WString s;
    s.Format(f, args...);
    return s;
  };
  // %s and %c take wide arguments, %hs, %S and %C narrow ones, whose bytes widen by value. A star
  // reads the width from the arguments, a null text prints as (null), and an unknown conversion or
  // a lone % at the end stays as written.
  Case cases[] = {
      {format(u"%d items", 42), u"42 items"},
      {format(u"[%5s|%-4s|%.2s]", u"ab", u"c", u"xyz"), u"[   ab|c   |xy]"},
      {format(u"%hs and %S", "narrow\xE9", "N"), u"narrow\u00E9 and N"},
      {format(u"%c%lc%C", u'\u20AC', u'x', 'y'), u"\u20ACxy"},
      {format(u"%08.3f %x %ld %lld %u", 3.14159, 255u, 7L, -8LL, 9u), u"0003.142 ff 7 -8 9"},
      {format(u"%*d|%-*d|", 4, 1, 3, 2), u"   1|2  |"},
      {format(u"100%% %s", static_cast<const char16_t*>(nullptr)), u"100% (null)"},
      {format(u"odd %q end %"), u"odd %q end %"},
  };
  for (const Case& c : cases) EXPECT_EQ(Units(c.actual), std::u16string(c.expected));

  // Results are cut at the format limit, also for one long argument.
  std::u16string longText(5000, u'w');
  // The text and its two brackets exceed the limit, so the closing bracket is lost. The padded
  // number below shows that a large width is cut in the same way.
  NX_WString cut = format(u"<%s>", longText.c_str());
  EXPECT_EQ(cut.GetLength(), NX_WString::kFormatMax);
  EXPECT_EQ(cut.GetAt(0), u'<');
  NX_WString wide = format(u"%3000d", 1);
  EXPECT_EQ(wide.GetLength(), NX_WString::kFormatMax);
}

}  // namespace
