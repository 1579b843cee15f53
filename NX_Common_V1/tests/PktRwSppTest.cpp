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
#include "platform/os/plat_clock.h"
#include "testing/LogCapture.h"
#include "testing/SppPeer.h"
#include "testing/SystemFolder.h"
#include "testing/TxnHarness.h"

namespace {

using tovalo::testing::LogCapture;
using tovalo::testing::SocketPair;
using tovalo::testing::SystemFolder;
using tovalo::testing::TextPacket;
using tovalo::testing::WireBlock;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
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

  // The peer writes bytes; the object polls until it has read them all (once, when they fit
  // its block buffer), so a delivery is a read of its own.
  void Deliver(const std::string& bytes) {
    NX_Status status;
    ASSERT_EQ(m_peer->Write(status, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    do {
      m_rw->Poll(m_status, true);
    } while (m_status.IsGood() && m_rw->Stream()->WaitReadable(status, 0));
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
  EXPECT_EQ(Hex(WireBlock(SPP_BLOCK_ACK, 5, 0)),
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
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Hex(Answer()), "e3e3e3e3000000050000f7ff00020050494e477c");  // DATA, sequence 0
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Hex(Answer()), "e3e3e3e300000000000028b7000300");  // DATA_END
  EXPECT_FALSE(m_rw->IsSent());
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  EXPECT_TRUE(m_rw->IsSent());
  EXPECT_EQ(m_rw->State(), SPS_IDLE);

  // The block counter runs on across packets; a resend request repeats the last block.
  StartSending("AB|");
  Answer();
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  std::string data = Answer();
  EXPECT_EQ(static_cast<uint8_t>(data[12]), 1);
  Deliver(WireBlock(SPP_BLOCK_RESEND, 0, 0));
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
  Deliver(WireBlock(SPP_BLOCK_DATA_INIT, 0, 6));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_ACK, 0, 0));
  std::string data = WireBlock(SPP_BLOCK_DATA, 7, 6, "HELLO|");
  std::string damaged = data;
  damaged[17] ^= 0x20;
  Deliver(damaged);
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_RESEND, 0, 0));
  Deliver(data);
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_ACK, 7, 0));
  Deliver(WireBlock(SPP_BLOCK_DATA_END, 0, 0));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(TakeIncoming(), "HELLO|");
  EXPECT_TRUE(m_status.IsGood());
}

TEST_F(PktRwSppTest, BadHeadersNeverStallTheReceiver) {
  // A DATA header that claims more than a block while receiving: asked for again at once.
  Deliver(WireBlock(SPP_BLOCK_DATA_INIT, 0, 6));
  Answer();
  Deliver(WireBlock(SPP_BLOCK_DATA, 0, 60000, "HELLO|"));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_RESEND, 0, 0));
  EXPECT_EQ(m_rw->State(), SPS_RECEIVING_DATA);
  Deliver(WireBlock(SPP_BLOCK_DATA, 0, 6, "HELLO|"));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_ACK, 0, 0));

  // Garbage while idle, and a control block with a length: reset.
  Build(50000);
  Deliver(std::string(15, 'x'));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_RESET, 0, 0));
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 9));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_RESET, 0, 0));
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
       {WireBlock(SPP_BLOCK_DATA_INIT, 0, 6), WireBlock(SPP_BLOCK_DATA, 0, 3, "HEL"),
        WireBlock(SPP_BLOCK_DATA_END, 0, 0)}},
      {"data beyond the total",
       {WireBlock(SPP_BLOCK_DATA_INIT, 0, 2), WireBlock(SPP_BLOCK_DATA, 0, 6, "HELLO|")}},
      {"unexpected type while idle", {WireBlock(SPP_BLOCK_DATA_END, 0, 0)}},
      {"NACK while receiving",
       {WireBlock(SPP_BLOCK_DATA_INIT, 0, 6), WireBlock(SPP_BLOCK_NACK, 0, 0)}},
      {"announced packet over the limit", {WireBlock(SPP_BLOCK_DATA_INIT, 0, 0x30000000)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(50000);
    for (const std::string& block : c.blocks) {
      Deliver(block);
    }
    std::string answer = Answer();
    ASSERT_GE(answer.size(), 15u);
    EXPECT_EQ(answer.substr(answer.size() - 15), WireBlock(SPP_BLOCK_RESET, 0, 0));
    EXPECT_EQ(m_rw->State(), SPS_IDLE);
    EXPECT_EQ(TakeIncoming(), "TxnReset|\n");
    EXPECT_TRUE(m_status.IsGood());
  }
  // Nothing of the refused transfers was written.
  EXPECT_TRUE(std::filesystem::is_empty(m_folder.Temp().Path()));

  // Without an installed reset packet, the side just waits idle.
  Build(50000, false);
  Deliver(WireBlock(SPP_BLOCK_DATA_END, 0, 0));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_RESET, 0, 0));
  EXPECT_FALSE(m_rw->IsComplete());
}

TEST_F(PktRwSppTest, IncomingResetWhileSending) {
  StartSending("PING|");
  Answer();
  Deliver(WireBlock(SPP_BLOCK_RESET, 0, 0));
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
  Deliver(WireBlock(SPP_BLOCK_RESET, 0, 0));
  EXPECT_EQ(TakeIncoming(), "TxnReset|\n");
  StartSending("XYZ|");
  Answer();
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_DATA, 0, 4, "XYZ|"));
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  ASSERT_TRUE(m_rw->IsSent());

  // A resend request repeats the block sent, not the one ahead; a reset in mid-packet gives
  // back the number of the block never sent.
  StartSending("AAAABBBBCCCC");
  Answer();
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_DATA, 1, 4, "AAAA"));
  Deliver(WireBlock(SPP_BLOCK_RESEND, 0, 0));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_DATA, 1, 4, "AAAA"));
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_DATA, 2, 4, "BBBB"));
  Deliver(WireBlock(SPP_BLOCK_RESET, 0, 0));
  EXPECT_EQ(TakeIncoming(), "TxnReset|\n");
  StartSending("NEW|");
  Answer();
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_DATA, 3, 4, "NEW|"));
  EXPECT_TRUE(m_status.IsGood());
}

TEST_F(PktRwSppTest, CoalescedBlocksAreEachHandled) {
  // The acknowledgement of DATA_END and the peer's next DATA_INIT in one read.
  StartSending("PING|");
  Answer();
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  Answer();
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0) + WireBlock(SPP_BLOCK_DATA_INIT, 0, 5));
  EXPECT_TRUE(m_rw->IsSent());
  EXPECT_EQ(m_rw->State(), SPS_RECEIVING_DATA);
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_ACK, 0, 0));

  // A reset followed at once by the restarted request.
  Deliver(WireBlock(SPP_BLOCK_RESET, 0, 0) + WireBlock(SPP_BLOCK_DATA_INIT, 0, 6));
  EXPECT_EQ(m_rw->State(), SPS_RECEIVING_DATA);
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_ACK, 0, 0));
  Deliver(WireBlock(SPP_BLOCK_DATA, 3, 6, "HELLO|"));
  Deliver(WireBlock(SPP_BLOCK_DATA_END, 0, 0));
  EXPECT_EQ(TakeIncoming(), "HELLO|");
}

TEST_F(PktRwSppTest, QuietPartialBlockIsAskedForAgain) {
  Deliver(WireBlock(SPP_BLOCK_DATA_INIT, 0, 6));
  Answer();
  std::string data = WireBlock(SPP_BLOCK_DATA, 0, 6, "HELLO|");
  Deliver(data.substr(0, 10));
  EXPECT_EQ(Answer(), "");
  m_rw->Poll(m_status, false);  // the loop saw a quiet second
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_RESEND, 0, 0));
  Deliver(data);
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_ACK, 0, 0));
}

bool Logged(const LogCapture& log, const std::string& text) {
  for (const std::string& line : log.Lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// A block is framed by its header: bytes that look like a block start at the start of a read
// belong to the block still pending. Each row sends a DATA block and the DATA_END behind it in
// two reads, split where the second read begins with the magic.
TEST_F(PktRwSppTest, PayloadThatLooksLikeABlockStartStaysPayload) {
  const std::string magic = "\xE3\xE3\xE3\xE3";
  struct Case {
    const char* name;
    std::string payload;
    size_t split;  // offset of the second read in DATA + DATA_END
  };
  const Case cases[] = {
      {"inside the payload", "AB" + magic + "CD", 15 + 2},
      {"at the payload's start", magic + "ABCD", 15},
      {"across the block boundary", "ABCD\xE3\xE3", 15 + 4},
      {"payload wholly 0xE3", std::string(12, '\xE3'), 15 + 5},
      {"header in two reads", magic + "ABCD", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(50000);
    LogCapture log;
    uint32_t size = static_cast<uint32_t>(c.payload.size());
    Deliver(WireBlock(SPP_BLOCK_DATA_INIT, 0, size));
    Answer();
    std::string stream =
        WireBlock(SPP_BLOCK_DATA, 9, size, c.payload) + WireBlock(SPP_BLOCK_DATA_END, 0, 0);
    Deliver(stream.substr(0, c.split));
    Deliver(stream.substr(c.split));
    EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_ACK, 9, 0) + WireBlock(SPP_BLOCK_ACK, 0, 0));
    EXPECT_EQ(TakeIncoming(), c.payload);
    EXPECT_FALSE(Logged(log, "HandleEventTimeout"));
    EXPECT_TRUE(m_status.IsGood());
  }
}

// Where framing has failed (garbage, or a block cut short and then a new block), a read that
// begins with the magic still starts a new block: the broken bytes go, with the log line of
// old, and the side starts afresh from idle.
TEST_F(PktRwSppTest, ReadStartingWithMagicReplacesABrokenPendingBlock) {
  std::string data = WireBlock(SPP_BLOCK_DATA, 0, 6, "HELLO|");
  for (const std::string& broken : {std::string("garbage"), data.substr(0, 10)}) {
    SCOPED_TRACE(broken.size());
    Build(50000);
    LogCapture log;
    Deliver(WireBlock(SPP_BLOCK_DATA_INIT, 0, 6));
    Answer();
    Deliver(broken);
    Deliver(WireBlock(SPP_BLOCK_DATA_INIT, 0, 5));  // the peer starts again
    EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_ACK, 0, 0));
    EXPECT_EQ(m_rw->State(), SPS_RECEIVING_DATA);
    EXPECT_TRUE(Logged(log, "Performing HandleEventTimeout() routine on incomming block"));
  }
}

// At most ten requests in a row to send the same block again are served; the next one is
// answered with a reset. Any other block from the peer starts the count again.
TEST_F(PktRwSppTest, ResendRequestsForOneBlockAreBounded) {
  LogCapture log;
  Build(4);
  auto requests = [](int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += WireBlock(SPP_BLOCK_RESEND, 0, 0);
    return bytes;
  };
  auto repeated = [](const std::string& block, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += block;
    return bytes;
  };
  StartSending("AAAABBBB");
  Answer();
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  std::string first = Answer();
  ASSERT_EQ(first, WireBlock(SPP_BLOCK_DATA, 0, 4, "AAAA"));
  Deliver(requests(11));
  EXPECT_EQ(Answer(), repeated(first, 10) + WireBlock(SPP_BLOCK_RESET, 0, 0));
  EXPECT_EQ(TakeIncoming(), "TxnReset|\n");
  EXPECT_TRUE(Logged(log, "Received 11 requests in a row for SPP_BLOCK_RESEND of the same block"));

  StartSending("CCCCDDDD");
  Answer();
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  std::string third = Answer();
  Deliver(requests(10));
  EXPECT_EQ(Answer(), repeated(third, 10));
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  std::string fourth = Answer();
  EXPECT_EQ(fourth, WireBlock(SPP_BLOCK_DATA, 2, 4, "DDDD"));
  Deliver(requests(10));
  EXPECT_EQ(Answer(), repeated(fourth, 10));
  EXPECT_EQ(m_rw->State(), SPS_SENDING_DATA);
  EXPECT_TRUE(m_status.IsGood());
}

// A sender waits for each acknowledgement 30 seconds on the system's clock, counted from the
// last block either side sent; then it gives the connection up as a broken one.
TEST_F(PktRwSppTest, SenderGivesUpWithoutAnAcknowledgement) {
  plat::VirtualClock clock;
  plat::ScopedClock scoped(clock);
  Build(4);
  StartSending("AAAABBBB");
  Answer();
  clock.Advance(NX_PktRwSpp::kAckTimeoutMillis - 1);
  m_rw->Poll(m_status, false);
  ASSERT_TRUE(m_status.IsGood());
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  Answer();
  clock.Advance(NX_PktRwSpp::kAckTimeoutMillis - 1);
  m_rw->Poll(m_status, false);
  ASSERT_TRUE(m_status.IsGood()) << "the acknowledgement started the wait again";
  clock.Advance(1);
  m_rw->Poll(m_status, false);
  EXPECT_EQ(m_status.Description(),
            "The other side stopped answering: no acknowledgement for 30 seconds.");
  EXPECT_EQ(m_status.Code(), 10060);
  EXPECT_EQ(m_rw->State(), SPS_IDLE);
  EXPECT_FALSE(m_rw->IsSent());

  // Waiting for a peer's packet is not waiting for an acknowledgement.
  m_status.Reset();
  Build(4);
  Deliver(WireBlock(SPP_BLOCK_DATA_INIT, 0, 8));
  clock.Advance(10 * NX_PktRwSpp::kAckTimeoutMillis);
  m_rw->Poll(m_status, false);
  EXPECT_TRUE(m_status.IsGood());
}

// The block that follows a reset of ours goes out in a write of its own, once the reset has
// had the line to itself for a moment.
TEST_F(PktRwSppTest, BlockAfterOurResetWaitsForAQuietLine) {
  int64_t start = plat::RealMonotonicMillis();
  Deliver(WireBlock(SPP_BLOCK_DATA_END, 0, 0));  // unexpected while idle: reset
  EXPECT_EQ(TakeIncoming(), "TxnReset|\n");
  StartSending("PING|");
  EXPECT_GE(plat::RealMonotonicMillis() - start, NX_PktRwSpp::kResetGapMillis);
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_RESET, 0, 0) + WireBlock(SPP_BLOCK_DATA_INIT, 0, 5));
  EXPECT_TRUE(m_status.IsGood());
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
    Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
    std::string data = Answer();
#ifdef NX_BUILD_PDA
    EXPECT_EQ(m_status.Description(), "Cannot compress when DISABLE_SVR_COMPRESS is set.");
    EXPECT_EQ(data, "");
    return;
#else
    ASSERT_GE(data.size(), 15u);
    flags.push_back(data[14]);
    uint32_t length = static_cast<uint32_t>(data.size() - 15);
    EXPECT_EQ(data, WireBlock(SPP_BLOCK_DATA, static_cast<uint8_t>(block), length, data.substr(15),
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
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
  ASSERT_TRUE(m_rw->IsSent());
  StartSending(text);
  Answer();
  Deliver(WireBlock(SPP_BLOCK_ACK, 0, 0));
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
  Deliver(WireBlock(SPP_BLOCK_DATA_INIT, 0, static_cast<uint32_t>(text.size())));
  Answer();
  Deliver(WireBlock(SPP_BLOCK_DATA, 0, static_cast<uint32_t>(packed.size()), packed, 1));
#ifdef NX_BUILD_PDA
  EXPECT_EQ(m_status.Description(),
            "Compressed block data received. Cannot de-compress when DISABLE_SVR_COMPRESS is set.");
#else
  EXPECT_EQ(Answer(), WireBlock(SPP_BLOCK_ACK, 0, 0));
  Deliver(WireBlock(SPP_BLOCK_DATA_END, 0, 0));
  EXPECT_EQ(TakeIncoming(), text);
  ASSERT_TRUE(m_status.IsGood()) << m_status.Description().c_str();

  // A block that claims to be compressed and is not fails the connection.
  Deliver(WireBlock(SPP_BLOCK_DATA_INIT, 0, 10));
  Answer();
  Deliver(WireBlock(SPP_BLOCK_DATA, 1, 10, "0123456789", 1));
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
  for (End& end : ends) deliver(end, WireBlock(SPP_BLOCK_DATA_INIT, 0, 60000));
  for (int piece = 0; piece < 2; ++piece) {
    for (End& end : ends) {
      deliver(end, WireBlock(SPP_BLOCK_DATA, static_cast<uint8_t>(piece), 30000,
                             end.packet.substr(static_cast<size_t>(piece) * 30000, 30000)));
    }
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Temp().Path()),
                          std::filesystem::directory_iterator()),
            2);
  for (End& end : ends) {
    deliver(end, WireBlock(SPP_BLOCK_DATA_END, 0, 0));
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
