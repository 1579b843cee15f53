// The signature's bitmap, read back as the printing reads it: the section's description and
// palette, its rows in both orders, the exact pixels of segments (end points left out), points
// beyond the bitmap clipped, and the failure to make the section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/AP_Signature.h"
#include "datamodel/tests/SignatureTesting.h"
#include "platform/os/plat_error.h"
#include "platform/win/plat_gdi.h"
#include "testing/LogCapture.h"

namespace {

using signature_testing::Record;
using signature_testing::StoredPoint;
using signature_testing::TextOf;
using Pixels = std::set<std::pair<int32_t, int32_t>>;

// A signature decoded from a record of the given format and points.
struct Decoded {
  Decoded(char format, const std::vector<StoredPoint>& points) {
    EXPECT_TRUE(signature.Decode(TextOf(Record(format, 1, "", points)).c_str()));
  }
  AP_Signature signature;
};

// Reads a 1-bit section through its description: the black (index 0) pixels by their x and y,
// the y counted from the top whichever order the rows are stored in. Every padding bit of every
// row must still be white.
Pixels BlackPixels(plat::HBITMAP bitmap) {
  plat::DIBSECTION section;
  EXPECT_EQ(plat::GetObject(bitmap, sizeof(section), &section),
            static_cast<int32_t>(sizeof(section)));
  const int32_t width = section.dsBmih.biWidth;
  const bool topDown = section.dsBmih.biHeight < 0;
  const int32_t height = std::abs(section.dsBmih.biHeight);
  const auto* rows = static_cast<const uint8_t*>(section.dsBm.bmBits);
  const int32_t stride = section.dsBm.bmWidthBytes;
  Pixels black;
  for (int32_t row = 0; row < height; ++row) {
    const int32_t y = topDown ? row : height - 1 - row;
    for (int32_t x = 0; x < stride * 8; ++x) {
      const bool set = (rows[row * stride + x / 8] >> (7 - x % 8)) & 1;
      if (x >= width) {
        EXPECT_TRUE(set) << "padding bit " << x << " of row " << row;
      } else if (!set) {
        black.insert({x, y});
      }
    }
  }
  return black;
}

// The drawing objects alive before a bitmap is made; the stock objects a device context starts
// with are made first (once per process), so that they do not count as the bitmap's.
size_t ObjectsBefore() {
  plat::ReleaseDC(0, plat::GetDC(0));
  return plat::GdiObjectCount();
}

TEST(SignatureBitmapTest, TheSectionDescribesBothFormats) {
  const struct {
    char format;
    int32_t width;
    int32_t height;
    int32_t stride;
  } formats[] = {{'2', 200, -100, 28}, {'1', 156, 100, 20}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    Decoded decoded(f.format, {{0, -128}, {5, 0}});
    const size_t objects = ObjectsBefore();
    const plat::HBITMAP bitmap = decoded.signature.CreateBitmap();
    ASSERT_NE(bitmap, 0u);
    EXPECT_EQ(plat::GdiObjectCount(), objects + 1);  // the device contexts were given back
    plat::DIBSECTION section;
    ASSERT_EQ(plat::GetObject(bitmap, sizeof(section), &section),
              static_cast<int32_t>(sizeof(section)));
    const plat::BITMAPINFOHEADER& header = section.dsBmih;
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, f.width);
    EXPECT_EQ(header.biHeight, f.height);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 1);
    EXPECT_EQ(header.biCompression, plat::BI_RGB);
    EXPECT_EQ(header.biXPelsPerMeter, 2835);
    EXPECT_EQ(header.biYPelsPerMeter, 2835);
    EXPECT_EQ(section.dsBm.bmWidthBytes, f.stride);
    const plat::HDC dc = plat::CreateCompatibleDC(0);
    const plat::HGDIOBJ previous = plat::SelectObject(dc, bitmap);
    plat::RGBQUAD colors[2];
    ASSERT_EQ(plat::GetDIBColorTable(dc, 0, 2, colors), 2u);
    EXPECT_EQ(colors[0].rgbRed + colors[0].rgbGreen + colors[0].rgbBlue, 0);    // black
    EXPECT_EQ(colors[1].rgbRed & colors[1].rgbGreen & colors[1].rgbBlue, 255);  // white
    plat::SelectObject(dc, previous);
    plat::DeleteDC(dc);

    // A line along y 0 lands in the first stored row top-down, in the last one bottom-up.
    const auto* rows = static_cast<const uint8_t*>(section.dsBm.bmBits);
    const int32_t firstRowByte = rows[0];
    const int32_t lastRowByte = rows[99 * f.stride];
    EXPECT_EQ(f.format == '2' ? firstRowByte : lastRowByte, 0x07);  // x 0 to 4 black
    EXPECT_EQ(f.format == '2' ? lastRowByte : firstRowByte, 0xFF);
    EXPECT_EQ(BlackPixels(bitmap), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    EXPECT_TRUE(plat::DeleteObject(bitmap));
    EXPECT_EQ(plat::GdiObjectCount(), objects);
  }
}

// Each point draws from the point before it, leaving its own pixel out; a stroke's first point
// and a segment of length zero draw nothing.
TEST(SignatureBitmapTest, SegmentsSetExactlyTheirPixels) {
  // A horizontal segment (x 10 to 13), a vertical one (y 5 to 7), a diagonal one ((40,40) to
  // (42,42)), one of length zero, a stroke of one point, and a point that goes on from it.
  const std::vector<StoredPoint> points = {{10, -20}, {14, 20}, {30, -5},  {30, 8},
                                           {40, -40}, {43, 43}, {60, -60}, {60, 60},
                                           {70, -70}, {90, 90}, {92, 90}};
  Decoded decoded('2', points);
  const plat::HBITMAP bitmap = decoded.signature.CreateBitmap();
  ASSERT_NE(bitmap, 0u);
  Pixels expected = {{10, 20}, {11, 20}, {12, 20}, {13, 20}, {30, 5},  {30, 6},
                     {30, 7},  {40, 40}, {41, 41}, {42, 42}, {90, 90}, {91, 90}};
  // (70,70) to (90,90) is the continued stroke's first segment.
  for (int32_t i = 70; i < 90; ++i) expected.insert({i, i});
  EXPECT_EQ(BlackPixels(bitmap), expected);
  plat::DeleteObject(bitmap);

  Decoded dot('2', {{50, -50}});
  const plat::HBITMAP blank = dot.signature.CreateBitmap();
  ASSERT_NE(blank, 0u);
  EXPECT_EQ(BlackPixels(blank), Pixels{});
  plat::DeleteObject(blank);
}

// Points reach x 255 and y 127, beyond both bitmaps: what lies outside is not drawn, and no bit
// outside the pixels (not even a row's padding) changes.
TEST(SignatureBitmapTest, PointsBeyondTheBitmapAreClipped) {
  for (char format : {'2', '1'}) {
    SCOPED_TRACE(format);
    const int32_t width = format == '2' ? 200 : 156;
    const auto left = static_cast<uint8_t>(width - 3);
    const std::vector<StoredPoint> points = {{left, -98}, {250, 98}, {250, -120},
                                             {255, 127},  {10, 127}, {10, 95}};
    Decoded decoded(format, points);
    const plat::HBITMAP bitmap = decoded.signature.CreateBitmap();
    ASSERT_NE(bitmap, 0u);
    Pixels expected = {{width - 3, 98}, {width - 2, 98}, {width - 1, 98}};
    for (int32_t y = 99; y >= 96; --y) expected.insert({10, y});  // (10,127) up to (10,96)
    EXPECT_EQ(BlackPixels(bitmap), expected);
    plat::DeleteObject(bitmap);
  }
}

TEST(SignatureBitmapTest, NoBitmapWithoutPointsOrForAnotherFormat) {
  const size_t objects = ObjectsBefore();
  AP_Signature empty;
  EXPECT_EQ(empty.CreateBitmap(), 0u);
  Decoded none('2', {});
  EXPECT_EQ(none.signature.CreateBitmap(), 0u);
  Decoded other('3', {{1, -1}, {5, 5}});
  EXPECT_EQ(other.signature.CreateBitmap(), 0u);
  AP_Signature captured;  // points, but no record bytes until it is encoded
  captured.SetBounds(200, 100);
  captured.AddPoint(1, 1, true);
  captured.AddPoint(5, 5, false);
  EXPECT_EQ(captured.CreateBitmap(), 0u);
  EXPECT_EQ(plat::GdiObjectCount(), objects);
}

// A section that cannot be made is logged with the platform's last error; both device contexts
// are given back and no bitmap is left.
TEST(SignatureBitmapTest, AFailedSectionIsLoggedWithTheLastError) {
  Decoded decoded('2', {{1, -1}, {5, 5}});
  tovalo::testing::LogCapture log;
  const size_t objects = ObjectsBefore();
  plat::FailNextDIBSection(plat::kErrorNotEnoughMemory);
  EXPECT_EQ(decoded.signature.CreateBitmap(), 0u);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Unable to CreateDIBSection, Error 8"});
  EXPECT_EQ(plat::GdiObjectCount(), objects);
  const plat::HBITMAP bitmap = decoded.signature.CreateBitmap();  // the next one is made
  EXPECT_NE(bitmap, 0u);
  EXPECT_EQ(plat::GdiObjectCount(), objects + 1);
  plat::DeleteObject(bitmap);
  EXPECT_EQ(plat::GdiObjectCount(), objects);
}

}  // namespace
