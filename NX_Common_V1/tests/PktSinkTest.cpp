// The receive sinks: chunk files of a large incoming packet, written in pieces of any size and
// read once, front to back.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "NX_Common_V1/NX_PktSink.h"
#include "testing/SystemFolder.h"

namespace {

using tovalo::testing::SystemFolder;

// The names go into a sorted set, so a comparison does not depend on the order in which the folder
// lists its entries.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Multiplying by 131 varies neighbouring bytes but repeats every 256, so the index shifted by 9 is
// mixed in. The whole pattern repeats after 131072 bytes, which does not divide 1000000, so data
// from the wrong chunk shows up as a mismatch.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
  return bytes;
}

// The number goes in front of the extension with at least two digits, and 100 simply takes three.
// A dot in a folder name, as in "C:\t.d\Pkt", does not count as an extension.
TEST(PktSinkTest, ChunkNames) {
  EXPECT_EQ(NX_FilePktSink::ChunkPath("C:\\t\\FilePktBuf.tmp", 1), "C:\\t\\FilePktBuf01.tmp");
  EXPECT_EQ(NX_FilePktSink::ChunkPath("C:\\t.d\\Pkt", 12), "C:\\t.d\\Pkt12");
  EXPECT_EQ(NX_FilePktSink::ChunkPath("FilePktBuf.tmp", 100), "FilePktBuf100.tmp");
}

TEST(PktSinkTest, FileSinkTakesAnyPiecesAndDeletesWhatIsRead) {
  SystemFolder folder;
  const std::string packet = Pattern(2500000);
  {
    NX_FilePktSink sink(folder.Path("FilePktBuf.tmp").c_str());
    NX_Status status;
    // Pieces that cross the chunk boundaries, then one that goes back over written bytes.
    int64_t offset = 0;
    // The running offsets are 7, 50007, 1000000, 1000003, 2000003 and 2500000: one piece ends
    // exactly on a boundary and a later one runs across the next.
    for (int32_t piece : {7, 50000, 949993, 3, 1000000, 499997}) {
      ASSERT_EQ(sink.Write(status, offset, packet.data() + offset, piece), piece);
      offset += piece;
      EXPECT_EQ(sink.Size(), offset);
    }
    ASSERT_EQ(offset, static_cast<int64_t>(packet.size()));
    // Bytes 999990 to 1000009 lie on both sides of the first boundary. They are rewritten with the
    // same contents, so the final comparison with the packet still holds.
    ASSERT_EQ(sink.Write(status, 999990, packet.data() + 999990, 20), 20);
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_EQ(FilesIn(folder.Temp().Path()),
              (std::set<std::string>{"FilePktBuf01.tmp", "FilePktBuf02.tmp", "FilePktBuf03.tmp"}));

    // Read in windows that do not line up with the chunks.
    std::string back;
    std::string window(333333, '\0');
    int32_t count = 0;
    // The bytes read so far give the next offset, which keeps the reading front to back. A count
    // of 0 ends the loop, at the end of the data or on an error, so the status is checked
    // afterwards.
    while ((count = sink.Read(status, static_cast<int64_t>(back.size()), window.data(),
                              static_cast<int32_t>(window.size()))) > 0) {
      back.append(window.data(), static_cast<size_t>(count));
      // Three windows reach 999999, one byte short of the first chunk's end. The fourth reaches
      // 1333332, the first position where that chunk must be gone.
      if (back.size() == 1333332) {
        EXPECT_EQ(FilesIn(folder.Temp().Path()),
                  (std::set<std::string>{"FilePktBuf02.tmp", "FilePktBuf03.tmp"}))
            << "a chunk read to its end is deleted";
      }
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_TRUE(back == packet);
    EXPECT_TRUE(FilesIn(folder.Temp().Path()).empty());
  }

  // A sink destroyed before it was read leaves nothing behind either.
  {
    NX_FilePktSink sink(folder.Path("FilePktBuf.tmp").c_str());
    NX_Status status;
    sink.Write(status, 0, packet.data(), 1500000);
    EXPECT_EQ(FilesIn(folder.Temp().Path()).size(), 2u);
  }
  EXPECT_TRUE(FilesIn(folder.Temp().Path()).empty());
}

// The constructor takes no status, so a folder that does not exist is first reported by Write(),
// as 0 bytes and a failed status.
TEST(PktSinkTest, FileSinkInAMissingFolderFailsTheFirstWrite) {
  SystemFolder folder;
  NX_FilePktSink sink(folder.Path("gone/FilePktBuf.tmp").c_str());
  NX_Status status;
  char bytes[100] = {};
  EXPECT_EQ(sink.Write(status, 0, bytes, sizeof bytes), 0);
  EXPECT_TRUE(status.Failed());
}

// The two halves arrive in reverse order and still join up. A read asking for 16 bytes at offset 3
// gets the 7 that remain, while a write ending at 11 of 10 is refused whole instead of being
// shortened.
TEST(PktSinkTest, MemorySinkKeepsItsBounds) {
  NX_MemPktSink sink(10);
  NX_Status status;
  EXPECT_EQ(sink.Write(status, 4, "456789", 6), 6);
  EXPECT_EQ(sink.Write(status, 0, "0123", 4), 4);
  EXPECT_EQ(sink.Size(), 10);
  char out[16] = {};
  EXPECT_EQ(sink.Read(status, 3, out, sizeof out), 7);
  EXPECT_EQ(std::string(out, 7), "3456789");
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(sink.Write(status, 8, "xyz", 3), 0) << "past the announced total";
  EXPECT_TRUE(status.Failed());
}

}  // namespace
