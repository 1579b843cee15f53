// Txn packets: windows of their bytes, the field reader, the reset packet and the attached-file
// list with its wire form.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "NX_Common_V1/NX_PktSink.h"
#include "NX_Common_V1/NX_Txn.h"
#include "NX_Common_V1/NX_TxnFileList.h"
#include "testing/LogCapture.h"
#include "testing/SystemFolder.h"
#include "testing/TempFolder.h"
#include "testing/TxnHarness.h"

namespace {

using tovalo::testing::PacketBytes;
using tovalo::testing::SystemFolder;
using tovalo::testing::TempFolder;
using tovalo::testing::TextPacket;

// A packet of fields followed by attached files; on receipt it stores the files whose wire
// names it knows at the paths it was given for them.
class FilesPacket : public NX_TxnPktBuf {
 public:
  // The list gets this packet so that it can call OnFileReceived on it. The fields must end with a
  // separator, because the list's first number follows them directly.
  explicit FilesPacket(std::string fields = "FILES|") : m_fields(std::move(fields)), m_list(this) {}

  NX_TxnFileList& List() { return m_list; }
  std::map<std::string, std::string> targets;

  // Must match the bytes that Read gives out in total, since receivers rely on the announced size.
  int64_t Size() override {
    return static_cast<int64_t>(m_fields.size()) + m_list.SerializedSize();
  }
  // One window may cover the end of the fields and the start of the list. The same state passes
  // through both, carrying the offset and the room left, and the list is left out when the fields
  // already end the window.
  int32_t Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) override {
    NX_TxnCopyOut state(offset, buffer, length);
    if (!TxnCopyOut(state, m_fields.data(), m_fields.data() + m_fields.size())) {
      m_list.Serialize(status, state);
    }
    return state.Written();
  }
  // A name not in the map leaves the target unset, and the file's bytes are then read past without
  // being stored.
  void OnFileReceived(NX_TxnFileList&, NX_TxnFileEntry& entry) override {
    auto known = targets.find(entry.name.CStr());
    if (known != targets.end()) entry.target = known->second.c_str();
  }

 private:
  std::string m_fields;
  NX_TxnFileList m_list;
};

// The packet read in windows of one size, put together.
std::string InWindows(NX_TxnPktBuf& packet, int32_t window) {
  // The bytes gathered so far are the next offset, so a short read is continued where it stopped.
  // A count of 0 marks the end.
  std::string out;
  NX_Status status;
  std::string buffer(static_cast<size_t>(window), '\0');
  for (;;) {
    int32_t count = packet.Read(status, static_cast<int64_t>(out.size()), buffer.data(), window);
    EXPECT_TRUE(status.IsGood());
    if (count <= 0) break;
    out.append(buffer.data(), static_cast<size_t>(count));
  }
  return out;
}

// Reads the type field and the file list of received bytes into a receiving packet.
bool Receive(NX_Status& status, const std::string& wire, FilesPacket& receiver) {
  TextPacket packet(wire);
  NX_TxnReader reader(packet, 16);  // small windows: fields and files cross them
  NX_String type;
  // The order is that of the wire, and each step moves the reader on. The first failure stops the
  // chain and leaves its text in the status.
  return reader.Start(status, true) && reader.ReadField(status, type) &&
         receiver.List().Deserialize(status, reader);
}

TEST(TxnPacketTest, FileListWireFormAtAnyWindow) {
  SystemFolder folder;
  folder.Temp().WriteFile("a.tfr", "alpha");
  // Larger than the 50000 window, so this file's content is split between reads, while the largest
  // window takes the whole packet at once.
  folder.Temp().WriteFile("b.log", std::string(70000, 'b'));
  std::string a = folder.Path("a.tfr");
  std::string b = folder.Path("b.log");
  FilesPacket packet;
  NX_Status status;
  ASSERT_TRUE(packet.List().AddFile(status, a.c_str(), "PdaToUsr.tfr"));
  ASSERT_TRUE(packet.List().AddFile(status, b.c_str(), "Tovalo.log"));

  // All names and sizes come first, then the contents back to back with nothing between them. The
  // sizes alone tell where one file ends and the next begins.
  std::string expected = "FILES|2|2|0|5|" + a + "|PdaToUsr.tfr|70000|" + b + "|Tovalo.log|" +
                         "alpha" + std::string(70000, 'b');
  EXPECT_EQ(packet.Size(), static_cast<int64_t>(expected.size()));
  for (int32_t window : {1, 7, 50000, 1 << 20}) {
    EXPECT_TRUE(InWindows(packet, window) == expected) << "window " << window;
  }

  FilesPacket empty;
  EXPECT_EQ(PacketBytes(status, empty), "FILES|0|2|0|");
  NX_TxnResetPkt reset;
  // The reset packet is 10 bytes long, so these windows end inside it, exactly at its end and
  // beyond it.
  for (int32_t window : {1, 3, 10, 64}) EXPECT_EQ(InWindows(reset, window), "TxnReset|\n");

  // A separator in a path or name would shift every later field.
  EXPECT_FALSE(packet.List().AddFile(status, a.c_str(), "bad|name"));
  status.Reset();
  EXPECT_FALSE(packet.List().AddFile(status, a.c_str(), "bad\nname"));
  // A refused file leaves no entry behind.
  EXPECT_EQ(packet.List().GetCount(), 2);
}

TEST(TxnPacketTest, ReceivedFilesGoOnlyWhereTheReceiverSays) {
  // The sender's files lie in the folder, the receiver's targets in its subfolder "in".
  SystemFolder folder;
  // The receiver's folder holds nothing else, so counting its entries later shows every file that
  // was stored.
  std::filesystem::create_directory(folder.Native("in"));
  FilesPacket packet;
  NX_Status status;
  const char* names[] = {"PdaToUsr.tfr", "../escape.txt", "/tmp/tovalo-hostile.txt", "Tovalo.log"};
  for (int i = 0; i < 4; ++i) {
    std::string name = 'f' + std::to_string(i);
    // Each file has its own length and letter, from 1000 times 'a' to 4000 times 'd', so mixed-up
    // contents would show.
    folder.Temp().WriteFile(name, std::string(1000 * (i + 1), 'a' + i));
    std::string path = folder.Path(name);
    ASSERT_TRUE(packet.List().AddFile(status, path.c_str(), names[i]));
  }
  std::string wire = PacketBytes(status, packet);

  FilesPacket receiver;
  receiver.targets["PdaToUsr.tfr"] = folder.Path("in/user_PdaToUsr.tfr");
  receiver.targets["Tovalo.log"] = folder.Path("in/user_Tovalo.log");
  ASSERT_TRUE(Receive(status, wire, receiver)) << status.Description().c_str();
  EXPECT_EQ(TempFolder::ReadFile(folder.Native("in/user_PdaToUsr.tfr")), std::string(1000, 'a'));
  // This is the fourth file, after two that were dropped. It comes out right only if their 2000
  // and 3000 bytes were skipped exactly.
  EXPECT_EQ(TempFolder::ReadFile(folder.Native("in/user_Tovalo.log")), std::string(4000, 'd'));
  // The unknown names were read past and dropped, wherever they pointed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Native("in")),
                          std::filesystem::directory_iterator()),
            2);
  EXPECT_FALSE(std::filesystem::exists("/tmp/tovalo-hostile.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder.Native("escape.txt")));
  // A dropped file keeps its entry in the list, with the name as it was sent.
  EXPECT_EQ(receiver.List().GetAt(1).name.ToString(), "../escape.txt");
}

TEST(TxnPacketTest, DamagedFileListsAreRefused) {
  SystemFolder folder;
  struct Case {
    const char* name;
    std::string wire;
    const char* error;  // start of the status text
  };
  // The counts and sizes are held against what the packet still has: "short" gives 5 bytes where
  // 10 are announced, and 900 entries cannot follow when nothing is left. Negative numbers are
  // refused as well.
  const Case cases[] = {
      {"data stops inside the file", "FILES|1|2|0|10|p|PdaToUsr.tfr|short",
       "Attached file 'PdaToUsr.tfr' announces 10 bytes; the packet holds 5."},
      {"count beyond the packet", "FILES|900|2|0|", "Attached file list announces 900"},
      {"negative count", "FILES|-1|2|0|", "Attached file list announces -1"},
      {"negative size", "FILES|1|2|0|-5|p|PdaToUsr.tfr|", "Attached file 'PdaToUsr.tfr'"},
      {"field without separator", "FILES|1|2|0|5|p|PdaToUsr.tfr",
       "SERIALIZE_FROM_BUF_TO_STRING() failed; Field separator not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilesPacket receiver;
    // The name has a target here, so a missing output file shows that the list was refused and not
    // merely that the name was unknown.
    receiver.targets["PdaToUsr.tfr"] = folder.Path("out.tfr");
    NX_Status status;
    EXPECT_FALSE(Receive(status, c.wire, receiver));
    // Searching only at position 0 makes this a test of how the text starts.
    EXPECT_EQ(std::string(status.Description().c_str()).rfind(c.error, 0), 0u)
        << status.Description().c_str();
    EXPECT_FALSE(std::filesystem::exists(folder.Native("out.tfr"))) << "nothing is written";
  }
}

TEST(TxnPacketTest, ReaderTakesFieldsAcrossWindows) {
  std::string longField(3000, 'L');
  TextPacket packet("TYPE|12|" + longField + "||-7|tail");
  // At 16 bytes a window, the 3000 character field has to be gathered over many reads.
  NX_TxnReader reader(packet, 16);
  NX_Status status;
  ASSERT_TRUE(reader.Start(status, true));
  NX_String text;
  int32_t number = 0;
  ASSERT_TRUE(reader.ReadField(status, text));
  EXPECT_EQ(text, "TYPE");
  ASSERT_TRUE(reader.ReadLong(status, &number));
  EXPECT_EQ(number, 12);
  ASSERT_TRUE(reader.ReadField(status, text));
  EXPECT_EQ(text.GetLength(), 3000) << "a field longer than the window";
  ASSERT_TRUE(reader.ReadField(status, text));
  // Two separators in a row make an empty field, which is valid and still moves the reader on.
  EXPECT_TRUE(text.IsEmpty());
  ASSERT_TRUE(reader.ReadLong(status, &number));
  EXPECT_EQ(number, -7);
  // Only "tail" is left. It has no closing separator, so the next read fails instead of returning
  // it as a last field.
  EXPECT_EQ(reader.Remaining(), 4);
  EXPECT_FALSE(reader.ReadField(status, text));
  EXPECT_EQ(status.Description(),
            "SERIALIZE_FROM_BUF_TO_STRING() failed; Field separator not found.");

  // A packet that gives fewer bytes than it claims fails the first window.
  class Short : public TextPacket {
   public:
    Short() : TextPacket("TYPE|") {}
    // Claims 50 bytes while the text has 5. The window of 5000 below makes the reader ask for the
    // whole packet at once and notice the gap.
    int64_t Size() override { return 50; }
  } shortPacket;
  NX_TxnReader shortReader(shortPacket, 5000);
  status.Reset();
  EXPECT_FALSE(shortReader.Start(status, true));
  EXPECT_EQ(status.Description(), "SERIALIZE_FROM_BUF_INIT() failed length text on txn->Read().");
}

TEST(TxnPacketTest, ReceivedPacketNamesItsType) {
  auto received = [](const std::string& bytes) {
    auto* sink = new NX_MemPktSink(static_cast<int32_t>(bytes.size()));
    NX_Status status;
    // The sink was made for exactly this many bytes, and one write at offset 0 fills it.
    sink->Write(status, 0, bytes.data(), static_cast<int32_t>(bytes.size()));
    return std::make_unique<NX_TxnPktBufFromSource>(sink, true);
  };
  NX_Status status;
  NX_String type;
  received("MRX_PING_REQ|1|x|")->Type(status, type);
  EXPECT_EQ(type, "MRX_PING_REQ");
  // The type ends at the first separator, so the line feed after it is not part of the name.
  received("TxnReset|\n")->Type(status, type);
  EXPECT_EQ(type, "TxnReset");
  EXPECT_TRUE(status.IsGood());

  // The form without a status still answers, and says in the log that it should not be used.
  tovalo::testing::LogCapture log;
  auto packet = received("MRX_LOGON_RESP|");
  EXPECT_TRUE(packet->IsReceived());
  packet->FixedType(type);
  EXPECT_EQ(type, "MRX_LOGON_RESP");
  // Stops the test when the log is empty, because the next check reads its first line.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("NX_TxnPktBuf::Type() called; s/be NX_TxnPktBuf::Type(status)"),
            std::string::npos);
}

}  // namespace
