// The block protocol against a scripted peer on a loopback connection: the wire bytes it
// writes, and how it answers damaged, short, unexpected and coalesced blocks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#ifndef NX_BUILD_PDA
#include <zlib.h>
#endif

#include "NX_Common_V1/NX_PktRw.h"
#include "NX_Common_V1/NX_PktSink.h"
#include "testing/SystemFolder.h"
#include "testing/TxnHarness.h"

namespace {

using tovalo::testing::SocketPair;
using tovalo::testing::SystemFolder;
using tovalo::testing::TextPacket;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A block as it travels, CRC included.
std::string Block(uint8_t type, uint8_t sequence, uint32_t length, const std::string& payload = "",
                  uint8_t flags = 0) {
  std::string block(15, '\0');
  const uint32_t words[] = {kSppMagic, length};
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < 4; ++i) block[w * 4 + i] = static_cast<char>(words[w] >> (24 - 8 * i));
  }
  block[12] = static_cast<char>(sequence);
  block[13] = static_cast<char>(type);
  block[14] = static_cast<char>(flags);
  block += payload;
  uint16_t crc = SppCrc16(block.data(), block.size());
  block[10] = static_cast<char>(crc >> 8);
  block[11] = static_cast<char>(crc & 0xFF);
  return block;
}

// The protocol object under test on the server end of a loopback connection, and the test as
// its peer on the client end.
class PktRwSppTest : public ::testing::Test {
 protected:
  void SetUp() override { Build(50000); }
  void TearDown() override { NX_PktRwSpp::SetBlockSize(NX_PktRwSpp::kDefaultBlockSize); }

  void Build(int32_t blockSize, bool installReset = true, bool compression = false) {
    NX_PktRwSpp::SetBlockSize(blockSize);
    SocketPair pair = tovalo::testing::ConnectLoopback();
    m_peer = std::move(pair.client);
    m_rw = std::make_unique<NX_PktRwSpp>(pair.server.release(), 20000,
                                         m_folder.Path("FilePktBuf.tmp").c_str(), compression);
    if (installReset) {
      m_rw->SetOutgoing(new NX_PktSourceFromTxn(new NX_TxnResetPkt, true), true);
    }
  }

  // The peer writes bytes; the object polls once.
  void Deliver(const std::string& bytes) {
    NX_Status status;
    ASSERT_EQ(m_peer->Write(status, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    m_rw->Poll(m_status, true);
  }

  // What the object wrote since the last call (waits briefly for it).
  std::string Answer() {
    std::string out;
    NX_Status status;
    char buffer[65536];
    for (int32_t wait = 200; m_peer->WaitAvailable(status, wait) > 0; wait = 20) {
      int32_t count = m_peer->Read(status, 0, buffer, sizeof buffer);
      if (count <= 0) break;
      out.append(buffer, static_cast<size_t>(count));
    }
    return out;
  }

  std::string TakeIncoming() {
    EXPECT_TRUE(m_rw->IsComplete());
    bool owns = false;
    NX_PktSource* source = m_rw->TakeIncoming(&owns);
    NX_TxnPktBufFromSource packet(source, owns);
    NX_Status status;
    return tovalo::testing::PacketBytes(status, packet);
  }

  void StartSending(const std::string& bytes) {
    m_rw->Send(m_status, new NX_PktSourceFromTxn(new TextPacket(bytes), true), true);
  }

  SystemFolder m_folder;
  NX_Status m_status;
  std::unique_ptr<NX_Socket> m_peer;
  std::unique_ptr<NX_PktRwSpp> m_rw;
};

// The checksum's definition, one bit at a time.
uint16_t BitwiseCrc(const std::string& bytes, uint16_t crc = 0) {
  for (unsigned char c : bytes) {
    crc ^= static_cast<uint16_t>(c << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

TEST(SppBlockTest, CrcAndHeaderGoldenBytes) {
  EXPECT_EQ(SppCrc16("123456789", 9), 0x31C3);
  std::string longer(1001, '\0');
  for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<char>(i * 7 + 3);
  EXPECT_EQ(SppCrc16(longer.data(), longer.size()), 0xBF93);
  // Any length, any starting value, any split: the same as bit by bit. Long inputs take the
  // wide path, so its folding and its tail are checked against the definition.
  std::string bytes(50015, '\0');
  uint32_t x = 7;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  for (size_t length : {0, 1, 15, 16, 17, 63, 64, 127, 128, 129, 143, 191, 192, 255, 1000, 50015}) {
    for (uint16_t start : {0x0000, 0xFFFF, 0x8408}) {
      std::string part = bytes.substr(0, length);
      EXPECT_EQ(SppCrc16(part.data(), part.size(), start), BitwiseCrc(part, start))
          << "length " << length << " start " << start;
    }
  }
  for (size_t split : {1, 13, 128, 40000}) {
    uint16_t head = SppCrc16(bytes.data(), split);
    EXPECT_EQ(SppCrc16(bytes.data() + split, bytes.size() - split, head), BitwiseCrc(bytes));
  }
  // An acknowledgement of sequence 5: CRC over the header with the CRC field 0.
  EXPECT_EQ(Hex(Block(SPP_BLOCK_ACK, 5, 0)),
            "e3e3e3e300000000"
            "00005ad0"
            "050400");

  NX_SppBlock block(1024);
  block.Build(SPP_BLOCK_ACK, 5, 0);
  block.SetCrc();
  EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(block.Data()), block.Used())),
            "e3e3e3e30000000000005ad0050400");
  EXPECT_TRUE(block.CrcValidate(15));
  EXPECT_EQ(block.Describe(), "Type: SPP_BLOCK_ACK, DataBytes: 0, Data: ");
}

TEST_F(PktRwSppTest, SendsTheBlocksOfASmallPacket) {
  StartSending("PING|");
  ASSERT_TRUE(m_status.IsGood());
  EXPECT_EQ(Hex(Answer()), "e3e3e3e3000000050000066b000100");  // DATA_INIT, total 5
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Hex(Answer()), "e3e3e3e3000000050000f7ff00020050494e477c");  // DATA, sequence 0
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Hex(Answer()), "e3e3e3e300000000000028b7000300");  // DATA_END
  EXPECT_FALSE(m_rw->IsSent());
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  EXPECT_TRUE(m_rw->IsSent());
  EXPECT_EQ(m_rw->State(), SPS_IDLE);

  // The block counter runs on across packets; a resend request repeats the last block.
  StartSending("AB|");
  Answer();
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  std::string data = Answer();
  EXPECT_EQ(static_cast<uint8_t>(data[12]), 1);
  Deliver(Block(SPP_BLOCK_RESEND, 0, 0));
  EXPECT_EQ(Answer(), data);
  EXPECT_TRUE(m_status.IsGood());
}

TEST_F(PktRwSppTest, RefusesEmptyPacketsAndSendsWhileBusy) {
  StartSending("");
  EXPECT_TRUE(m_status.Failed());
  m_status.Reset();
  StartSending("ONE|");
  ASSERT_TRUE(m_status.IsGood());
  StartSending("TWO|");
  EXPECT_TRUE(m_status.Failed());
  EXPECT_EQ(m_rw->State(), SPS_SENDING_DATA);
}

TEST_F(PktRwSppTest, DamagedDataIsAskedForAgain) {
  Deliver(Block(SPP_BLOCK_DATA_INIT, 0, 6));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_ACK, 0, 0));
  std::string data = Block(SPP_BLOCK_DATA, 7, 6, "HELLO|");
  std::string damaged = data;
  damaged[17] ^= 0x20;
  Deliver(damaged);
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_RESEND, 0, 0));
  Deliver(data);
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_ACK, 7, 0));
  Deliver(Block(SPP_BLOCK_DATA_END, 0, 0));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(TakeIncoming(), "HELLO|");
  EXPECT_TRUE(m_status.IsGood());
}

TEST_F(PktRwSppTest, BadHeadersNeverStallTheReceiver) {
  // A DATA header that claims more than a block while receiving: asked for again at once.
  Deliver(Block(SPP_BLOCK_DATA_INIT, 0, 6));
  Answer();
  Deliver(Block(SPP_BLOCK_DATA, 0, 60000, "HELLO|"));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_RESEND, 0, 0));
  EXPECT_EQ(m_rw->State(), SPS_RECEIVING_DATA);
  Deliver(Block(SPP_BLOCK_DATA, 0, 6, "HELLO|"));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_ACK, 0, 0));

  // Garbage while idle, and a control block with a length: reset.
  Build(50000);
  Deliver(std::string(15, 'x'));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_RESET, 0, 0));
  Deliver(Block(SPP_BLOCK_ACK, 0, 9));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_RESET, 0, 0));
  EXPECT_TRUE(m_status.IsGood()) << "protocol faults never fail the status";
}

// Each row: what the peer sends while the object receives "HELLO|" (or idles), and the reset
// that must follow, presented to the upper layer as a "TxnReset" packet.
TEST_F(PktRwSppTest, ProtocolConfusionResetsAndPresentsTxnReset) {
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"short DATA_END",
       {Block(SPP_BLOCK_DATA_INIT, 0, 6), Block(SPP_BLOCK_DATA, 0, 3, "HEL"),
        Block(SPP_BLOCK_DATA_END, 0, 0)}},
      {"data beyond the total",
       {Block(SPP_BLOCK_DATA_INIT, 0, 2), Block(SPP_BLOCK_DATA, 0, 6, "HELLO|")}},
      {"unexpected type while idle", {Block(SPP_BLOCK_DATA_END, 0, 0)}},
      {"NACK while receiving", {Block(SPP_BLOCK_DATA_INIT, 0, 6), Block(SPP_BLOCK_NACK, 0, 0)}},
      {"announced packet over the limit", {Block(SPP_BLOCK_DATA_INIT, 0, 0x30000000)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(50000);
    for (const std::string& block : c.blocks) {
      Deliver(block);
    }
    std::string answer = Answer();
    ASSERT_GE(answer.size(), 15u);
    EXPECT_EQ(answer.substr(answer.size() - 15), Block(SPP_BLOCK_RESET, 0, 0));
    EXPECT_EQ(m_rw->State(), SPS_IDLE);
    EXPECT_EQ(TakeIncoming(), "TxnReset|\n");
    EXPECT_TRUE(m_status.IsGood());
  }
  // Nothing of the refused transfers was written.
  EXPECT_TRUE(std::filesystem::is_empty(m_folder.Temp().Path()));

  // Without an installed reset packet, the side just waits idle.
  Build(50000, false);
  Deliver(Block(SPP_BLOCK_DATA_END, 0, 0));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_RESET, 0, 0));
  EXPECT_FALSE(m_rw->IsComplete());
}

TEST_F(PktRwSppTest, IncomingResetWhileSending) {
  StartSending("PING|");
  Answer();
  Deliver(Block(SPP_BLOCK_RESET, 0, 0));
  EXPECT_EQ(m_rw->State(), SPS_IDLE);
  EXPECT_EQ(TakeIncoming(), "TxnReset|\n");
  EXPECT_EQ(Answer(), "") << "a received reset is not answered";
}

// While a block is out, the next is built ahead; a reset drops it, so the next packet starts
// with its own bytes and the block counter stays the count of blocks sent.
TEST_F(PktRwSppTest, ResetWhileSendingDropsTheBlockBuiltAhead) {
  Build(4);
  // Reset before the first block went out: the block built ahead belongs to the old packet.
  StartSending("AAAABBBB");
  Answer();
  Deliver(Block(SPP_BLOCK_RESET, 0, 0));
  EXPECT_EQ(TakeIncoming(), "TxnReset|\n");
  StartSending("XYZ|");
  Answer();
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_DATA, 0, 4, "XYZ|"));
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  ASSERT_TRUE(m_rw->IsSent());

  // A resend request repeats the block sent, not the one ahead; a reset in mid-packet gives
  // back the number of the block never sent.
  StartSending("AAAABBBBCCCC");
  Answer();
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_DATA, 1, 4, "AAAA"));
  Deliver(Block(SPP_BLOCK_RESEND, 0, 0));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_DATA, 1, 4, "AAAA"));
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_DATA, 2, 4, "BBBB"));
  Deliver(Block(SPP_BLOCK_RESET, 0, 0));
  EXPECT_EQ(TakeIncoming(), "TxnReset|\n");
  StartSending("NEW|");
  Answer();
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_DATA, 3, 4, "NEW|"));
  EXPECT_TRUE(m_status.IsGood());
}

TEST_F(PktRwSppTest, CoalescedBlocksAreEachHandled) {
  // The acknowledgement of DATA_END and the peer's next DATA_INIT in one read.
  StartSending("PING|");
  Answer();
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  Answer();
  Deliver(Block(SPP_BLOCK_ACK, 0, 0) + Block(SPP_BLOCK_DATA_INIT, 0, 5));
  EXPECT_TRUE(m_rw->IsSent());
  EXPECT_EQ(m_rw->State(), SPS_RECEIVING_DATA);
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_ACK, 0, 0));

  // A reset followed at once by the restarted request.
  Deliver(Block(SPP_BLOCK_RESET, 0, 0) + Block(SPP_BLOCK_DATA_INIT, 0, 6));
  EXPECT_EQ(m_rw->State(), SPS_RECEIVING_DATA);
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_ACK, 0, 0));
  Deliver(Block(SPP_BLOCK_DATA, 3, 6, "HELLO|"));
  Deliver(Block(SPP_BLOCK_DATA_END, 0, 0));
  EXPECT_EQ(TakeIncoming(), "HELLO|");
}

TEST_F(PktRwSppTest, QuietPartialBlockIsAskedForAgain) {
  Deliver(Block(SPP_BLOCK_DATA_INIT, 0, 6));
  Answer();
  std::string data = Block(SPP_BLOCK_DATA, 0, 6, "HELLO|");
  Deliver(data.substr(0, 10));
  EXPECT_EQ(Answer(), "");
  m_rw->Poll(m_status, false);  // the loop saw a quiet second
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_RESEND, 0, 0));
  Deliver(data);
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_ACK, 0, 0));
}

// Sending with compression on: blocks that shrink by a fifth or more go compressed; from the
// first block that does not, the rest of the packet goes plain; the next packet tries again.
// The handheld build has no compression and refuses to send so.
TEST_F(PktRwSppTest, CompressionWhileSending) {
  Build(1000, true, true);
  std::string text(1000, 'a');
  std::string noise(1000, '\0');
  uint32_t x = 1;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  StartSending(text + noise + text);
  Answer();
  std::vector<int> flags;
  for (int block = 0; block < 3; ++block) {
    Deliver(Block(SPP_BLOCK_ACK, 0, 0));
    std::string data = Answer();
#ifdef NX_BUILD_PDA
    EXPECT_EQ(m_status.Description(), "Cannot compress when DISABLE_SVR_COMPRESS is set.");
    EXPECT_EQ(data, "");
    return;
#else
    ASSERT_GE(data.size(), 15u);
    flags.push_back(data[14]);
    uint32_t length = static_cast<uint32_t>(data.size() - 15);
    EXPECT_EQ(data, Block(SPP_BLOCK_DATA, static_cast<uint8_t>(block), length, data.substr(15),
                          static_cast<uint8_t>(data[14])));
    if (data[14] == 1) {
      std::string expanded(1000, '\0');
      uLongf size = 1000;
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(expanded.data()), &size,
                           reinterpret_cast<const Bytef*>(data.data() + 15), length),
                Z_OK);
      EXPECT_EQ(expanded, text);
    }
#endif
  }
  EXPECT_EQ(flags, (std::vector<int>{1, 0, 0}));
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  ASSERT_TRUE(m_rw->IsSent());
  StartSending(text);
  Answer();
  Deliver(Block(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Answer()[14], 1);
  EXPECT_TRUE(m_status.IsGood()) << m_status.Description().c_str();
}

TEST_F(PktRwSppTest, CompressedBlocksReceived) {
  std::string text = "ZIP|" + std::string(5000, 'z');
  std::string packed = "not a zlib stream";
#ifndef NX_BUILD_PDA
  packed.resize(compressBound(text.size()));
  uLongf size = packed.size();
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                     reinterpret_cast<const Bytef*>(text.data()), text.size()),
            Z_OK);
  packed.resize(size);
#endif
  Deliver(Block(SPP_BLOCK_DATA_INIT, 0, static_cast<uint32_t>(text.size())));
  Answer();
  Deliver(Block(SPP_BLOCK_DATA, 0, static_cast<uint32_t>(packed.size()), packed, 1));
#ifdef NX_BUILD_PDA
  EXPECT_EQ(m_status.Description(),
            "Compressed block data received. Cannot de-compress when DISABLE_SVR_COMPRESS is set.");
#else
  EXPECT_EQ(Answer(), Block(SPP_BLOCK_ACK, 0, 0));
  Deliver(Block(SPP_BLOCK_DATA_END, 0, 0));
  EXPECT_EQ(TakeIncoming(), text);
  ASSERT_TRUE(m_status.IsGood()) << m_status.Description().c_str();

  // A block that claims to be compressed and is not fails the connection.
  Deliver(Block(SPP_BLOCK_DATA_INIT, 0, 10));
  Answer();
  Deliver(Block(SPP_BLOCK_DATA, 1, 10, "0123456789", 1));
  EXPECT_EQ(m_status.Description(), "Decompression error -3");
#endif
}

// Two connections of one program receive large packets at the same time under the same receive
// path; each keeps its own files.
TEST(PktRwSppFilesTest, ConnectionsNeverShareReceiveFiles) {
  SystemFolder folder;
  NX_PktRwSpp::SetBlockSize(50000);
  struct End {
    std::unique_ptr<NX_Socket> peer;
    std::unique_ptr<NX_PktRwSpp> rw;
    std::string packet;
  };
  End ends[2];
  for (int i = 0; i < 2; ++i) {
    SocketPair pair = tovalo::testing::ConnectLoopback();
    ends[i].peer = std::move(pair.client);
    ends[i].rw = std::make_unique<NX_PktRwSpp>(pair.server.release(), 20000,
                                               folder.Path("FilePktBuf.tmp").c_str(), false);
    ends[i].packet = std::string(60000, static_cast<char>('A' + i));
  }
  EXPECT_NE(ends[0].rw->ReceiveBase(), ends[1].rw->ReceiveBase());
  NX_Status status;
  auto deliver = [&](End& end, const std::string& bytes) {
    end.peer->Write(status, bytes.data(), static_cast<int32_t>(bytes.size()));
    // Poll until the block has been taken in whole.
    for (int32_t wait = 1000; end.rw->Stream()->WaitReadable(status, wait); wait = 20) {
      end.rw->Poll(status, true);
    }
    EXPECT_EQ(end.peer->WaitAvailable(status, 1000), 15) << "one acknowledgement";
    char answer[15];
    end.peer->Read(status, 0, answer, sizeof answer);
  };
  for (End& end : ends) deliver(end, Block(SPP_BLOCK_DATA_INIT, 0, 60000));
  for (int piece = 0; piece < 2; ++piece) {
    for (End& end : ends) {
      deliver(end, Block(SPP_BLOCK_DATA, static_cast<uint8_t>(piece), 30000,
                         end.packet.substr(static_cast<size_t>(piece) * 30000, 30000)));
    }
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Temp().Path()),
                          std::filesystem::directory_iterator()),
            2);
  for (End& end : ends) {
    deliver(end, Block(SPP_BLOCK_DATA_END, 0, 0));
    ASSERT_TRUE(end.rw->IsComplete());
    bool owns = false;
    NX_PktSource* source = end.rw->TakeIncoming(&owns);
    NX_TxnPktBufFromSource packet(source, owns);
    EXPECT_TRUE(tovalo::testing::PacketBytes(status, packet) == end.packet);
  }
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  NX_PktRwSpp::SetBlockSize(NX_PktRwSpp::kDefaultBlockSize);
}

}  // namespace
