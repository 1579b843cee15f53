// The signature's points and strokes, its stroke record and text form: byte-exact encodings,
// round trips of random signatures, the cut to the longest text, and malformed texts from
// outside, which leave the signature empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "datamodel/AP_Signature.h"
#include "datamodel/tests/SignatureTesting.h"
#include "platform/os/plat_clock.h"
#include "testing/SystemFolder.h"

namespace {

using signature_testing::BytesOf;
using signature_testing::Record;
using signature_testing::StoredPoint;
using signature_testing::TextOf;

constexpr uint32_t kCaptureTime = 0x4A3B2C1D;  // 2009-06-19 03:31:41 on the device

// Signatures are captured at kCaptureTime (the handheld's clock is its device's).
class SignatureTextTest : public ::testing::Test {
 protected:
  SignatureTextTest() : m_installed(m_clock) { m_clock.SetLocalSeconds(kCaptureTime); }

  tovalo::testing::SystemFolder m_device;
  plat::VirtualClock m_clock;
  plat::ScopedClock m_installed;
};

struct Expected {
  int32_t x;
  int32_t y;
  bool startsStroke;
};

std::vector<Expected> PointsOf(const AP_Signature& signature) {
  std::vector<Expected> points;
  for (int32_t i = 0; i < signature.GetPointCount(); ++i) {
    plat::POINT point;
    bool starts = false;
    EXPECT_TRUE(signature.GetPoint(point, i, starts));
    points.push_back({point.x, point.y, starts});
  }
  return points;
}

bool operator==(const Expected& a, const Expected& b) {
  return a.x == b.x && a.y == b.y && a.startsStroke == b.startsStroke;
}

std::string TextOf(AP_Signature& signature, const char* recordText = "") {
  NX_String text;
  signature.ToText(text, recordText);
  return text.c_str();
}

TEST_F(SignatureTextTest, UuencodingIsByteExactBothWays) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(UuEncode(abc, 3, nullptr), 15);
  char buffer[15];
  EXPECT_EQ(UuEncode(abc, 3, buffer), 15);
  EXPECT_STREQ(buffer, "~v1____1:#86)C");
  EXPECT_EQ(BytesOf("~v1____1:#86)C"), std::vector<uint8_t>(abc, abc + 3));
  EXPECT_EQ(UuDecode("~v1____1:#86)C", nullptr), 5);  // (14 - 8) x 3 / 4 + 1
  // Zero bits are the grave accent; a group of 45 bytes has the length character 'M'.
  const std::vector<uint8_t> zeros(46, 0);
  EXPECT_EQ(TextOf(zeros), "~v1____1:M" + std::string(60, '`') + "!````");
  EXPECT_EQ(BytesOf(TextOf(zeros)), zeros);
}

TEST_F(SignatureTextTest, TheEmptySignatureIsATwelveByteRecord) {
  AP_Signature signature;
  const std::string text = TextOf(signature);
  ASSERT_EQ(text.size(), 26u);
  EXPECT_EQ(text.substr(0, 10), "~v1____1:,");
  EXPECT_EQ(BytesOf(text), Record('2', kCaptureTime, "", {}));
  EXPECT_EQ(signature.GetFormat(), '2');
  EXPECT_EQ(signature.GetCaptureTime(), kCaptureTime);
}

// Two strokes, the first starting at y 0: the record holds the big-endian time and count and the
// stroke starts as negative y bytes, y 0 as -128.
TEST_F(SignatureTextTest, TwoStrokesMakeTheGoldenRecord) {
  AP_Signature signature;
  signature.SetBounds(200, 100);
  EXPECT_TRUE(signature.AddPoint(10, 0, true));
  EXPECT_TRUE(signature.AddPoint(plat::POINT{20, 5}, false));
  EXPECT_TRUE(signature.AddPoint(30, 7, false));
  EXPECT_TRUE(signature.AddPoint(40, 50, true));
  EXPECT_TRUE(signature.AddPoint(41, 51, false));
  const std::string text = TextOf(signature);
  const std::vector<uint8_t> golden = {'1', '2', '1',  0x4A, 0x3B, 0x2C, 0x1D, 0,  0,    0,  0,
                                       5,   10,  0x80, 20,   5,    30,   7,    40, 0xCE, 41, 51};
  EXPECT_EQ(BytesOf(text), golden);
  EXPECT_EQ(text, "~v1____1:6,3(Q2CLL'0`````%\"H`4!1X'*,XI,P``");

  AP_Signature decoded;
  ASSERT_TRUE(decoded.Decode(text.c_str()));
  const std::vector<Expected> points = {
      {10, 0, true}, {20, 5, false}, {30, 7, false}, {40, 50, true}, {41, 51, false}};
  EXPECT_EQ(PointsOf(decoded), points);
  EXPECT_EQ(decoded.GetCaptureTime(), kCaptureTime);
  EXPECT_EQ(decoded.GetFormat(), '2');

  // The record text travels too; encoding again renews the capture time.
  m_clock.Advance(60000);
  const std::string withText = TextOf(decoded, "Anna");
  AP_Signature again;
  ASSERT_TRUE(again.Decode(withText.c_str()));
  EXPECT_STREQ(again.GetRecordText().c_str(), "Anna");
  EXPECT_EQ(again.GetCaptureTime(), kCaptureTime + 60);
  EXPECT_EQ(PointsOf(again), points);
}

// Points are taken inside the bounds (edges included); one outside is dropped and the next one
// inside starts a new stroke, as does the first point of all.
TEST_F(SignatureTextTest, AStrokeThatLeavesTheBoundsStartsAgainInside) {
  AP_Signature signature;
  signature.SetBounds(200, 100);
  const struct {
    int32_t x;
    int32_t y;
    bool startsStroke;
    bool taken;
  } steps[] = {{5, 6, false, true},    {200, 100, false, true}, {201, 50, false, false},
               {50, -1, false, false}, {60, 60, false, true},   {61, 61, false, true},
               {62, 101, true, false}, {63, 0, false, true}};
  for (const auto& step : steps) {
    EXPECT_EQ(signature.AddPoint(step.x, step.y, step.startsStroke), step.taken)
        << step.x << "," << step.y;
  }
  const std::vector<Expected> points = {
      {5, 6, true}, {200, 100, false}, {60, 60, true}, {61, 61, false}, {63, 0, true}};
  EXPECT_EQ(PointsOf(signature), points);
  plat::POINT point;
  bool starts = false;
  EXPECT_FALSE(signature.GetPoint(point, 5, starts));
  EXPECT_FALSE(signature.GetPoint(point, -1, starts));

  // A capture area larger than the bytes hold takes no point beyond x 255 or y 127.
  AP_Signature wide;
  wide.SetBounds(400, 400);
  EXPECT_TRUE(wide.AddPoint(255, 127, true));
  EXPECT_FALSE(wide.AddPoint(256, 10, false));
  EXPECT_FALSE(wide.AddPoint(10, 128, false));
  wide.Clear();
  EXPECT_EQ(wide.GetPointCount(), 0);
}

// Random signatures of 0 to 367 points keep every point and stroke start through their text.
TEST_F(SignatureTextTest, RandomSignaturesSurviveTheirText) {
  std::mt19937 random(55);
  for (int round = 0; round < 300; ++round) {
    AP_Signature signature;
    signature.SetBounds(200, 100);
    const int32_t count = round == 0 ? 0 : round == 1 ? 367 : static_cast<int32_t>(random() % 368);
    std::vector<Expected> points;
    for (int32_t i = 0; i < count; ++i) {
      const auto x = static_cast<int32_t>(random() % 201);
      const auto y = static_cast<int32_t>(random() % 101);
      const bool starts = i == 0 || random() % 8 == 0;
      ASSERT_TRUE(signature.AddPoint(x, y, starts));
      points.push_back({x, y, starts});
    }
    const std::string text = TextOf(signature);
    ASSERT_LE(text.size(), 1023u);
    AP_Signature decoded;
    ASSERT_TRUE(decoded.Decode(text.c_str())) << text;
    ASSERT_EQ(PointsOf(decoded), points) << "round " << round << ": " << text;
    EXPECT_EQ(decoded.GetCaptureTime(), kCaptureTime);
  }
}

// 367 points fit in 1022 characters; 368 are cut to 359, in the text and in the object itself.
TEST_F(SignatureTextTest, TheTextIsCutToItsLongestLength) {
  for (int32_t count : {367, 368}) {
    SCOPED_TRACE(count);
    AP_Signature signature;
    signature.SetBounds(200, 100);
    for (int32_t i = 0; i < count; ++i) signature.AddPoint(i % 200, i % 100, i % 50 == 0);
    const int32_t kept = count == 367 ? 367 : 359;
    EXPECT_EQ(signature.Encode(nullptr, ""), count == 367 ? 1023 : 1003);
    EXPECT_EQ(signature.GetPointCount(), kept);  // sizing alone cuts them
    const std::string text = TextOf(signature);
    EXPECT_EQ(text.size(), count == 367 ? 1022u : 1002u);
    AP_Signature decoded;
    ASSERT_TRUE(decoded.Decode(text.c_str()));
    EXPECT_EQ(decoded.GetPointCount(), kept);
    plat::POINT last;
    bool starts = false;
    ASSERT_TRUE(decoded.GetPoint(last, kept - 1, starts));
    EXPECT_EQ(last.x, (kept - 1) % 200);
  }
  // A record text that leaves no room even for ten points is refused, the points kept.
  AP_Signature signature;
  signature.SetBounds(200, 100);
  for (int32_t i = 0; i < 30; ++i) signature.AddPoint(i, i, false);
  const std::string longText(760, 'x');
  EXPECT_EQ(signature.Encode(nullptr, longText.c_str()), 0);
  EXPECT_EQ(TextOf(signature, longText.c_str()), "");
  EXPECT_EQ(signature.GetPointCount(), 30);
  EXPECT_EQ(signature.GetFormat(), 0);
  // A shorter one cuts the points until the text fits.
  EXPECT_EQ(signature.Encode(nullptr, std::string(700, 'x').c_str()), 1011);
  EXPECT_EQ(signature.GetPointCount(), 12);
}

// A record of exactly two full groups: the text ends right after the second, and decodes.
TEST_F(SignatureTextTest, ATextEndingAfterAFullGroupDecodes) {
  AP_Signature signature;
  signature.SetBounds(200, 100);
  for (int32_t i = 0; i < 39; ++i) signature.AddPoint(i, 2 * i, i == 20);  // 12 + 78 bytes
  const std::string text = TextOf(signature);
  ASSERT_EQ(text.size(), 9u + 2 * 61);
  EXPECT_EQ(text[9], 'M');
  EXPECT_EQ(text[70], 'M');
  AP_Signature decoded;
  ASSERT_TRUE(decoded.Decode(text.c_str()));
  EXPECT_EQ(PointsOf(decoded), PointsOf(signature));
}

// Format '1' (the narrower bitmap) is read as it stands; the next encoding writes '2'.
TEST_F(SignatureTextTest, FormatOneIsAcceptedOnDecode) {
  const std::string text = TextOf(Record('1', 77, "", {{3, -4}, {9, 4}}));
  AP_Signature signature;
  ASSERT_TRUE(signature.Decode(text.c_str()));
  EXPECT_EQ(signature.GetFormat(), '1');
  EXPECT_EQ(signature.GetCaptureTime(), 77u);
  EXPECT_EQ(PointsOf(signature), (std::vector<Expected>{{3, 4, true}, {9, 4, false}}));
  TextOf(signature);
  EXPECT_EQ(signature.GetFormat(), '2');
}

// Malformed texts from outside leave the signature empty: no points, no time, no text.
TEST_F(SignatureTextTest, AMalformedTextLeavesTheSignatureEmpty) {
  const std::string valid = TextOf(Record('2', 5, "hi", {{1, -1}, {2, 2}, {3, 3}}));
  std::string promising = valid;
  promising[9] = static_cast<char>(promising[9] + 4);  // four bytes more than the text holds
  std::string tooLong = valid;
  tooLong[9] = 'N';  // a group of 46 bytes
  std::string control = valid;
  control[9] = '\x1F';
  std::vector<uint8_t> noNul = Record('2', 5, "hi", {});
  noNul.resize(9);  // markers, time and the text, cut before its NUL
  std::vector<uint8_t> shortCount = Record('2', 5, "", {{1, -1}});
  shortCount.resize(shortCount.size() - 4);  // the count cut short
  std::vector<uint8_t> moreCounted = Record('2', 5, "", {{1, -1}, {2, 2}});
  moreCounted[11] = 3;
  std::vector<uint8_t> allCounted = Record('2', 5, "", {{1, -1}});
  for (int i = 8; i < 12; ++i) allCounted[static_cast<size_t>(i)] = 0xFF;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"no prefix", "~v1____2" + valid.substr(8)},
      {"empty", ""},
      {"the prefix alone", "~v1____1:"},
      {"a truncated group", valid.substr(0, valid.size() - 3)},
      {"a length promising more", promising},
      {"a group longer than 45 bytes", tooLong},
      {"a length below the blank", control},
      {"no NUL after the record text", TextOf(noNul)},
      {"the count cut short", TextOf(shortCount)},
      {"a count larger than the points", TextOf(moreCounted)},
      {"a count of 2^32 - 1", TextOf(allCounted)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AP_Signature signature;
    ASSERT_TRUE(signature.Decode(valid.c_str()));
    ASSERT_EQ(signature.GetPointCount(), 3);
    EXPECT_FALSE(signature.Decode(c.text.c_str()));
    EXPECT_EQ(signature.GetPointCount(), 0);
    EXPECT_EQ(signature.GetCaptureTime(), 0u);
    EXPECT_STREQ(signature.GetRecordText().c_str(), "");
    EXPECT_EQ(signature.GetFormat(), 0);
  }
  AP_Signature signature;
  EXPECT_FALSE(signature.Decode(nullptr));
  EXPECT_EQ(UuDecode("~v1____0:", nullptr), -1);
}

}  // namespace
