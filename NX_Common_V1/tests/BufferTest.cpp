/*
 * Exercises NX_Buffer, a block of bytes with a capacity and a separate length. The tests go
 * through two ways of filling it: Put enlarges the block when the bytes don't fit, while Write
 * refuses them and raises a check. Reserve, copying, moving and Free are then judged by the
 * capacity, length and content they leave.
 */
#include <gtest/gtest.h>

#include <string>

#include "NX_Common_V1/NX_Buffer.h"
#include "testing/CheckCapture.h"

namespace {

using tovalo::testing::CheckCapture;

std::string Content(const NX_Buffer& buffer) {
  return std::string(buffer.Chars(), static_cast<size_t>(buffer.Length()));
}

TEST(BufferTest, PutGrowsKeepingTheOldBytesOnlyBehindOffsetZero) {
  NX_Buffer buffer(4);
  ASSERT_TRUE(buffer.Put(0, "abcd", 4));
  // The data ends at 5 + 3 = 8. Byte 4 lies between the old bytes and the new ones and nothing
  // sets it, so the two pieces are compared separately.
  ASSERT_TRUE(buffer.Put(5, "XYZ", 3));  // grows, keeps "abcd"
  EXPECT_GE(buffer.Capacity(), 8);
  EXPECT_EQ(buffer.Length(), 8);
  EXPECT_EQ(std::string(buffer.Chars(), 4), "abcd");
  EXPECT_EQ(std::string(buffer.Chars() + 5, 3), "XYZ");

  ASSERT_TRUE(buffer.Put(0, "0123456789", 10));  // grows from offset 0: the old bytes go
  EXPECT_EQ(Content(buffer), "0123456789");
  ASSERT_TRUE(buffer.Put(2, "--", 2));  // fits: overwrites in place
  EXPECT_EQ(Content(buffer), "01--456789");

  // Its own bytes, from a block the growth frees.
  ASSERT_TRUE(buffer.Put(10, buffer.Data(), 10));
  EXPECT_EQ(Content(buffer), "01--45678901--456789");
}

TEST(BufferTest, WriteNeverWritesPastTheBlock) {
  CheckCapture checks;
  NX_Buffer buffer(8);
  ASSERT_TRUE(buffer.Write(0, "12345678", 8));
  struct Case {
    int32_t offset;
    int32_t count;
  } bad[] = {{1, 8}, {8, 1}, {-1, 2}, {0, -1}, {INT32_MAX, 2}};
  // {1, 8} would end at 9 in a block of 8, and INT32_MAX + 2 doesn't fit in 32 bits. Each refusal
  // raises one check, hence 5; SetLength(9) brings the sixth.
  for (const Case& c : bad) {
    EXPECT_FALSE(buffer.Write(c.offset, "ABCDEFGHIJ", c.count)) << c.offset << "," << c.count;
  }
  EXPECT_EQ(checks.Count(), 5);
  EXPECT_EQ(Content(buffer), "12345678");  // nothing written
  EXPECT_FALSE(buffer.SetLength(9));
  EXPECT_TRUE(buffer.Write(8, "", 0));  // an empty write at the end is fine
  EXPECT_EQ(checks.Count(), 6);
}

TEST(BufferTest, ReserveAndCopies) {
  NX_Buffer buffer;
  EXPECT_EQ(buffer.Capacity(), 0);
  EXPECT_STREQ(buffer.Chars(), "");
  ASSERT_TRUE(buffer.Put(0, "keep", 4));
  ASSERT_TRUE(buffer.Reserve(100, true));
  EXPECT_EQ(Content(buffer), "keep");
  ASSERT_TRUE(buffer.Reserve(50, false));  // no growth needed, but the length goes
  EXPECT_EQ(buffer.Capacity(), 100);
  EXPECT_EQ(buffer.Length(), 0);

  ASSERT_TRUE(buffer.Put(0, "text", 4));
  NX_Buffer copy(buffer);
  copy.Put(0, "TEXT", 4);
  EXPECT_EQ(Content(buffer), "text");
  EXPECT_EQ(Content(copy), "TEXT");
  NX_Buffer moved(std::move(copy));
  EXPECT_EQ(Content(moved), "TEXT");
  moved.Free();
  EXPECT_EQ(moved.Capacity(), 0);
  EXPECT_EQ(moved.Length(), 0);
  EXPECT_EQ(moved.Data(), nullptr);
}

}  // namespace
