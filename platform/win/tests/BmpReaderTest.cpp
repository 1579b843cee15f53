// The .bmp reader: every accepted format decodes to the right pixels, damaged and hostile
// headers are refused with kErrorInvalidData without reading outside the bytes (each input is
// handed over in a buffer of exactly its size, so AddressSanitizer sees any read past it), and
// the bitmap sections made from a picture keep its colours and row direction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/win/plat_bmp.h"
#include "platform/win/plat_gdi.h"
#include "testing/BmpTesting.h"
#include "testing/TempFolder.h"

namespace {

using namespace plat;
using tovalo::testing::BmpSpec;
using tovalo::testing::MakeBmp;
using tovalo::testing::PutLe;

// Copies the first size bytes into a vector of exactly that length, so a read one byte too far
// leaves the heap block, where AddressSanitizer reports it. Size must not exceed bytes.size(), or
// the end iterator would lie past the string. With size 0 the vector is empty and its data pointer
// may be null.
int32_t Decode(const std::string& bytes, BmpPicture& picture, size_t size) {
  const std::vector<uint8_t> exact(bytes.begin(),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(size));
  return DecodeBmp(exact.data(), exact.size(), picture);
}

// Hands over the whole string at its current length, so a test that resized it first gets the
// shortened or lengthened file.
int32_t Decode(const std::string& bytes, BmpPicture& picture) {
  return Decode(bytes, picture, bytes.size());
}

// Splits 0xRRGGBB by shifting; each cast keeps only the low 8 bits. 0x102030 gives RGB(0x10, 0x20,
// 0x30).
COLORREF FromRgb(uint32_t rgb) {
  return RGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
             static_cast<uint8_t>(rgb));
}

// One picture to build and the answer it must give. The expected function works out its colours
// apart from the decoder, and its y counts from the top whatever the sign of spec.height, which is
// positive for bottom-up rows and negative for top-down ones.
struct Fixture {
  const char* name;
  BmpSpec spec;
  // The colour expected at a pixel (x, y from the top).
  std::function<COLORREF(int32_t, int32_t)> expected;
};

// Builds the list afresh on each call. The decoding, cutting and byte-changing tests all loop over
// it, and the last two decode once or more for each byte of a file, so pictures here are best kept
// to a few pixels.
std::vector<Fixture> Fixtures() {
  std::vector<Fixture> fixtures;
  {
    BmpSpec spec;  // 13 pixels of 1 bit: rows padded from 2 bytes to 4
    spec.width = 13;
    spec.height = 3;
    spec.bits = 1;
    spec.palette = {0x102030, 0xF0E0D0};
    // For palette formats the value is an index, not a colour: pixel (12, 2) gives 14 % 2 = 0, the
    // first entry, 0x102030.
    spec.value = [](int32_t x, int32_t y) { return static_cast<uint32_t>((x + y) % 2); };
    fixtures.push_back({"1 bit bottom-up", spec, [](int32_t x, int32_t y) {
                          return (x + y) % 2 ? RGB(0xF0, 0xE0, 0xD0) : RGB(0x10, 0x20, 0x30);
                        }});
  }
  {
    // Five pixels of 4 bits fill two and a half bytes, so each row ends in an unused half byte
    // before its padding to 4.
    BmpSpec spec;
    spec.width = 5;
    spec.height = -4;
    spec.bits = 4;
    // Gives each index a grey of its own: index 10 is 0xAAAAAA. A wrong index therefore shows as a
    // wrong colour.
    for (uint32_t i = 0; i < 16; ++i) spec.palette.push_back(i * 0x111111);
    // Rows start at 0, 3, 6 and 9, so a picture read upside down cannot match. The last pixel (4,
    // 3) has index 13, which is 0xDDDDDD.
    spec.value = [](int32_t x, int32_t y) { return static_cast<uint32_t>((x + 3 * y) % 16); };
    fixtures.push_back({"4 bits top-down", spec, [](int32_t x, int32_t y) {
                          return FromRgb(static_cast<uint32_t>((x + 3 * y) % 16) * 0x111111);
                        }});
  }
  {
    BmpSpec spec;  // three colours used; index 5 lies past them and reads black
    spec.width = 7;
    spec.height = 3;
    spec.bits = 8;
    spec.palette = {0xFF0000, 0x00FF00, 0x0000FF};
    // Without the special case pixel (6, 2) would have index 6 % 3 = 0 and be red. Index 5 fits in
    // 8 bits but has no entry among the three, and the decoder must answer black for it without
    // reading past the palette.
    spec.value = [](int32_t x, int32_t y) {
      return x == 6 && y == 2 ? 5u : static_cast<uint32_t>(x % 3);
    };
    fixtures.push_back({"8 bits bottom-up", spec, [](int32_t x, int32_t y) {
                          if (x == 6 && y == 2) return RGB(0, 0, 0);
                          const uint32_t rgb[3] = {0xFF0000, 0x00FF00, 0x0000FF};
                          return FromRgb(rgb[x % 3]);
                        }});
  }
  {
    BmpSpec spec;  // 5-6-5 bit fields after a 40-byte header; 3 pixels of 2 bytes padded to 8
    spec.width = 3;
    spec.height = 2;
    spec.bits = 16;
    spec.compression = 3;
    // The top row sets all bits of one channel at a time: 0xF800 the five of red, 0x07E0 the six
    // of green, 0x001F the five of blue. Each must widen to 255; a bare shift would give only 31 *
    // 8 = 248 or 63 * 4 = 252.
    spec.value = [](int32_t x, int32_t y) {
      const uint32_t values[3] = {0xF800, 0x07E0, 0x001F};
      return y == 0 ? values[x] : 0xFFFFu;
    };
    fixtures.push_back(
        {"16 bits with bit fields", spec, [](int32_t x, int32_t y) {
           const COLORREF colours[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
           return y == 0 ? colours[x] : RGB(255, 255, 255);
         }});
  }
  {
    BmpSpec spec;  // 5-5-5 without bit fields
    spec.width = 2;
    spec.height = 1;
    spec.bits = 16;
    // 0x7C00 fills bits 10 to 14, full red; 0x03FF fills the ten below, full green and blue. Read
    // as 5-6-5, 0x7C00 would be red 15 and green 32, so a mix-up of the two layouts fails here.
    spec.value = [](int32_t x, int32_t) { return x == 0 ? 0x7C00u : 0x03FFu; };
    fixtures.push_back({"16 bits plain", spec, [](int32_t x, int32_t) {
                          return x == 0 ? RGB(255, 0, 0) : RGB(0, 255, 255);
                        }});
  }
  {
    BmpSpec spec;  // 5 pixels of 3 bytes: rows padded from 15 bytes to 16
    spec.width = 5;
    spec.height = -2;
    spec.bits = 24;
    // Packs red, green and blue from the high byte down: pixel (4, 1) is 160, 101, 7, or 0xA06507.
    // Red depends on x alone and green on y alone, so a failure tells whether columns or rows went
    // astray.
    spec.value = [](int32_t x, int32_t y) {
      return static_cast<uint32_t>((x * 40) << 16 | (y * 100 + 1) << 8 | 7);
    };
    fixtures.push_back({"24 bits top-down", spec, [](int32_t x, int32_t y) {
                          return RGB(static_cast<uint8_t>(x * 40),
                                     static_cast<uint8_t>(y * 100 + 1), 7);
                        }});
  }
  {
    BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.bits = 32;
    // The factor runs from 1 to 4 over the four pixels, so all differ, and no byte carries into
    // the next: pixel (1, 1) is 0x04080C.
    spec.value = [](int32_t x, int32_t y) {
      return 0x010203u * static_cast<uint32_t>(1 + x + 2 * y);
    };
    fixtures.push_back({"32 bits bottom-up", spec, [](int32_t x, int32_t y) {
                          return FromRgb(0x010203u * static_cast<uint32_t>(1 + x + 2 * y));
                        }});
  }
  {
    BmpSpec spec;  // masks inside a 124-byte header, blue and red swapped
    spec.width = 3;
    spec.height = -1;
    spec.bits = 32;
    spec.infoSize = 124;
    spec.compression = 3;
    spec.masks[0] = 0x000000FF;
    spec.masks[1] = 0x0000FF00;
    spec.masks[2] = 0x00FF0000;
    // The masks put red in the low byte and blue in bits 16 to 23, so x = 2 gives 0x00300022 and
    // RGB(0x22, 0, 0x30). A decoder that ignored the masks would swap the two.
    spec.value = [](int32_t x, int32_t) { return 0x00300020u + static_cast<uint32_t>(x); };
    fixtures.push_back(
        {"32 bits with bit fields in a 124-byte header", spec,
         [](int32_t x, int32_t) { return RGB(static_cast<uint8_t>(0x20 + x), 0, 0x30); }});
  }
  return fixtures;
}

// Checks each fixture twice: first the decoded picture, then the bitmap section made from it, read
// back through a device context.
TEST(BmpReaderTest, EveryFormatDecodesToItsPixelsAndBitmap) {
  for (const Fixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.name);
    const std::string bytes = MakeBmp(fixture.spec);
    BmpPicture picture;
    ASSERT_EQ(Decode(bytes, picture), kErrorSuccess);
    const int32_t rows = fixture.spec.height < 0 ? -fixture.spec.height : fixture.spec.height;
    EXPECT_EQ(picture.width, fixture.spec.width);
    EXPECT_EQ(picture.height, rows);
    EXPECT_EQ(picture.topDown, fixture.spec.height < 0);
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < picture.width; ++x) {
        EXPECT_EQ(picture.At(x, y), fixture.expected(x, y)) << x << "," << y;
      }
    }

    DeleteDC(CreateCompatibleDC(0));  // the stock objects of a context are made once
    // Counted once the stock objects exist, so the comparison at the end of the loop sees only
    // what this fixture's bitmap and context left behind.
    const size_t objects = GdiObjectCount();
    const HBITMAP bitmap = CreateBmpBitmap(picture);
    ASSERT_NE(bitmap, 0u);
    DIBSECTION section;
    ASSERT_EQ(GetObject(bitmap, sizeof(section), &section), static_cast<int32_t>(sizeof(section)));
    // A 1-bit picture keeps its depth and two-colour table; the other depths, 4 to 32 bits, all
    // become 24-bit sections.
    EXPECT_EQ(section.dsBmih.biBitCount, fixture.spec.bits == 1 ? 1 : 24);
    // The sign is compared too, since it carries the row direction: the top-down 5 x 4 fixture
    // must give -4, while picture.height above is 4.
    EXPECT_EQ(section.dsBmih.biHeight, fixture.spec.height);
    const HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, bitmap);
    if (fixture.spec.bits == 1) {
      RGBQUAD colours[2];
      ASSERT_EQ(GetDIBColorTable(dc, 0, 2, colours), 2u);
      // Red and blue of 0xF0E0D0 differ, so a table with the two channels swapped is caught.
      EXPECT_EQ(colours[1].rgbRed, 0xF0);
      EXPECT_EQ(colours[1].rgbBlue, 0xD0);
    }
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < picture.width; ++x) {
        EXPECT_EQ(GetPixel(dc, x, y), fixture.expected(x, y)) << x << "," << y;
      }
    }
    // The context goes first: Win32 does not delete a bitmap that is still selected into one.
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(GdiObjectCount(), objects);
  }
}

// Tries each length from 0 to one byte short. This relies on MakeBmp ending the file with its last
// stored row, padding included: for the 13-pixel fixture the final bytes are padding, and the
// decoder must still insist on them.
TEST(BmpReaderTest, EveryCutOfAFixtureIsRefused) {
  for (const Fixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.name);
    const std::string bytes = MakeBmp(fixture.spec);
    for (size_t size = 0; size < bytes.size(); ++size) {
      BmpPicture picture;
      ASSERT_EQ(Decode(bytes, picture, size), kErrorInvalidData) << "cut at " << size;
      EXPECT_TRUE(picture.pixels.empty());
    }
  }
}

// Every byte of every fixture set to each of a few values: decoded or refused, never a read
// outside the bytes, and a picture decoded always has all its pixels.
TEST(BmpReaderTest, ChangedBytesNeverReadOutsideTheFile) {
  for (const Fixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.name);
    const std::string bytes = MakeBmp(fixture.spec);
    for (size_t at = 0; at < bytes.size(); ++at) {
      // In the top byte of a little-endian field, 0x7F makes a huge positive number and 0x80 or
      // 0xFF a negative one, which strains size calculations; 0x00 and 0x01 reach empty and tiny
      // values.
      for (const unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(value);
        BmpPicture picture;
        const int32_t result = Decode(changed, picture);
        // Either answer is right, because a changed palette or pixel byte still leaves a
        // well-formed file.
        ASSERT_TRUE(result == kErrorSuccess || result == kErrorInvalidData);
        if (result == kErrorSuccess) {
          ASSERT_EQ(picture.pixels.size(),
                    static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
        }
      }
    }
  }
}

// Each case spoils a fresh copy of one good file, a 4 x 2 picture of 8 bits with two palette
// entries. The good file is decoded at the end, which shows that the refusals come from the damage
// and not from the base.
TEST(BmpReaderTest, DamagedAndHostileHeadersAreRefused) {
  BmpSpec base;
  base.width = 4;
  base.height = 2;
  base.bits = 8;
  base.palette = {0, 0xFFFFFF};
  const std::string good = MakeBmp(base);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"short file", [](std::string& b) { b.resize(53); }},
      {"wrong magic", [](std::string& b) { b[1] = 'A'; }},
      {"header size 12", [](std::string& b) { PutLe(b, tovalo::testing::kBmpInfoSizeAt, 12, 4); }},
      {"header size past the end",
       [](std::string& b) {
         // The headers would need 14 + 124 = 138 bytes. A length of 100 covers the 54 bytes of the
         // smallest accepted headers but not the size this one claims.
         PutLe(b, tovalo::testing::kBmpInfoSizeAt, 124, 4);
         b.resize(100);
       }},
      {"zero height", [](std::string& b) { PutLe(b, tovalo::testing::kBmpHeightAt, 0, 4); }},
      {"zero width", [](std::string& b) { PutLe(b, tovalo::testing::kBmpWidthAt, 0, 4); }},
      {"negative width",
       [](std::string& b) { PutLe(b, tovalo::testing::kBmpWidthAt, 0xFFFFFFFC, 4); }},
      {"height of the most negative number",
       [](std::string& b) { PutLe(b, tovalo::testing::kBmpHeightAt, 0x80000000, 4); }},
      {"0 planes", [](std::string& b) { PutLe(b, tovalo::testing::kBmpPlanesAt, 0, 2); }},
      {"2 bits per pixel", [](std::string& b) { PutLe(b, tovalo::testing::kBmpBitsAt, 2, 2); }},
      {"RLE compression",
       [](std::string& b) { PutLe(b, tovalo::testing::kBmpCompressionAt, 1, 4); }},
      {"bit fields at 8 bits",
       [](std::string& b) { PutLe(b, tovalo::testing::kBmpCompressionAt, 3, 4); }},
      {"more palette entries than 8 bits have",
       [](std::string& b) { PutLe(b, tovalo::testing::kBmpColoursUsedAt, 257, 4); }},
      {"palette past the end",
       [](std::string& b) { PutLe(b, tovalo::testing::kBmpColoursUsedAt, 200, 4); }},
      {"palette count that overflows",
       [](std::string& b) { PutLe(b, tovalo::testing::kBmpColoursUsedAt, 0xFFFFFFFF, 4); }},
      {"pixels past the end", [](std::string& b) { b.pop_back(); }},
      {"pixel offset past the end",
       [](std::string& b) { PutLe(b, tovalo::testing::kBmpPixelOffsetAt, 0xFFFFFFF0, 4); }},
      {"9000 x 9000",
       [](std::string& b) {
         PutLe(b, tovalo::testing::kBmpWidthAt, 9000, 4);
         PutLe(b, tovalo::testing::kBmpHeightAt, 9000, 4);
       }},
      {"8192 x 8192, over 16 million pixels",
       [](std::string& b) {
         // 8192 * 8192 is 67,108,864 pixels.
         PutLe(b, tovalo::testing::kBmpWidthAt, 8192, 4);
         PutLe(b, tovalo::testing::kBmpHeightAt, 8192, 4);
       }},
      {"rows whose size overflows 32 bits",
       [](std::string& b) {
         PutLe(b, tovalo::testing::kBmpBitsAt, 32, 2);
         PutLe(b, tovalo::testing::kBmpWidthAt, 8192, 4);
         PutLe(b, tovalo::testing::kBmpHeightAt, 1953, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    // Clears what the previous case left, so the check below sees an error set by this decode.
    SetLastError(0);
    BmpPicture picture;
    EXPECT_EQ(Decode(bytes, picture), kErrorInvalidData);
    EXPECT_EQ(GetLastError(), kErrorInvalidData);
    EXPECT_TRUE(picture.pixels.empty());
  }
  BmpPicture picture;
  EXPECT_EQ(Decode(good, picture), kErrorSuccess);
}

TEST(BmpReaderTest, HeadersAloneTellTheSizeOfAPictureThatCannotBeDecoded) {
  BmpSpec spec;
  spec.width = 3;
  spec.height = -2;
  std::string bytes = MakeBmp(spec);
  // Only the width field changes; the pixel data stays that of a 3-pixel row. Decoding fails
  // because a row would now need 27,000 bytes, while ReadBmpHeader still answers, as it does not
  // ask for the pixels.
  PutLe(bytes, tovalo::testing::kBmpWidthAt, 9000, 4);
  BmpPicture picture;
  EXPECT_EQ(Decode(bytes, picture), kErrorInvalidData);
  BmpHeaderInfo info;
  ASSERT_TRUE(ReadBmpHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info));
  EXPECT_EQ(info.width, 9000);
  // The header keeps the sign of the height, unlike a decoded picture, which has a positive height
  // and a topDown flag.
  EXPECT_EQ(info.height, -2);
  EXPECT_EQ(info.bitsPerPixel, 24);
  // 54 is the 14-byte file header plus the 40-byte info header; anything shorter must be refused.
  for (size_t size = 0; size < 54; ++size) {
    const std::vector<uint8_t> exact(bytes.begin(),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(ReadBmpHeader(exact.data(), exact.size(), info)) << size;
  }
}

TEST(BmpReaderTest, LoadsAFileAndReportsAMissingOrDamagedOne) {
  tovalo::testing::TempFolder folder;
  BmpSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.value = [](int32_t x, int32_t) { return x == 1 ? 0xFF0000u : 0u; };
  const std::string bytes = MakeBmp(spec);
  const std::string good = folder.WriteFile("good.bmp", bytes);
  // Sixty bytes keep the 54 of headers whole and leave 6 of the 24 pixel bytes (two rows of 9
  // padded to 12), so the headers read well and the failure comes from the pixels.
  const std::string damaged = folder.WriteFile("damaged.bmp", bytes.substr(0, 60));
  const HBITMAP bitmap = SHLoadDIBitmap(good, PathSpace::kDesktop);
  ASSERT_NE(bitmap, 0u);
  const HDC dc = CreateCompatibleDC(0);
  SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 0));
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(bitmap));

  // Both failures answer 0, so only the last error tells a damaged file from a missing one; it is
  // reset before each call to keep the two apart.
  SetLastError(0);
  EXPECT_EQ(SHLoadDIBitmap(damaged, PathSpace::kDesktop), 0u);
  EXPECT_EQ(GetLastError(), kErrorInvalidData);
  SetLastError(0);
  EXPECT_EQ(SHLoadDIBitmap(folder.File("missing.bmp"), PathSpace::kDesktop), 0u);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST(BmpReaderTest, DeletingWhatIsNoDrawingObjectSetsInvalidHandle) {
  SetLastError(0);
  EXPECT_FALSE(DeleteObject(0x7FFFFFF0));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  const HDC dc = CreateCompatibleDC(0);
  SetLastError(0);
  // A device context is a live handle of the wrong kind: DeleteObject must refuse it just as it
  // does an unknown number, and DeleteDC is still needed to release it.
  EXPECT_FALSE(DeleteObject(dc));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  DeleteDC(dc);
}

}  // namespace
