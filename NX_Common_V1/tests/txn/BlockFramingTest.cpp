// Whole exchanges through a relay that delivers the client's stream in pieces, as a network
// does: payload bytes that look like a block start, wherever a read begins with them, stay
// payload, and the request arrives intact without a single block asked for again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_TxnWorker.h"
#include "testing/SppPeer.h"
#include "testing/StreamRelay.h"
#include "testing/SystemFolder.h"
#include "testing/TxnHarness.h"

namespace {

using tovalo::testing::ChannelOptions;
using tovalo::testing::FaultyStream;
using tovalo::testing::FunctionHandler;
using tovalo::testing::PacketBytes;
using tovalo::testing::SppBlockStarts;
using tovalo::testing::StreamRelay;
using tovalo::testing::SystemFolder;
using tovalo::testing::TextPacket;
using tovalo::testing::TxnLoopback;

const std::string kMagic = "\xE3\xE3\xE3\xE3";

bool MagicAt(const std::string& stream, size_t offset) {
  return stream.compare(offset, 4, kMagic) == 0;
}

// Where the reads of a test begin, in a recorded client stream.
enum class ReadStart {
  kMagicInsideBlock,  // a read begins with payload bytes E3 E3 E3 E3
  kInsideHeader,      // a DATA header arrives in two reads, its payload in a third
  // A read begins with a block's last payload bytes E3, which the next header's magic would
  // continue. The next block goes out only once this one is acknowledged, so here the read
  // holds them alone; the row keeps that boundary delivered as it is.
  kMagicAcrossBoundary,
};

std::vector<StreamRelay::Cut> CutsFor(const std::string& stream, ReadStart kind) {
  std::vector<int64_t> starts = SppBlockStarts(stream);
  std::vector<int64_t> offsets;
  for (size_t i = 0; i < starts.size(); ++i) {
    size_t start = static_cast<size_t>(starts[i]);
    size_t end = i + 1 < starts.size() ? static_cast<size_t>(starts[i + 1]) : stream.size();
    if (static_cast<uint8_t>(stream[start + 13]) != SPP_BLOCK_DATA) continue;
    size_t payload = start + 15;
    switch (kind) {
      case ReadStart::kMagicInsideBlock:
        for (size_t at = payload; at + 4 <= end; ++at) {
          if (MagicAt(stream, at)) offsets.push_back(static_cast<int64_t>(at));
        }
        break;
      case ReadStart::kInsideHeader:
        offsets.push_back(static_cast<int64_t>(start + 1 + i % 14));
        offsets.push_back(static_cast<int64_t>(payload));
        break;
      case ReadStart::kMagicAcrossBoundary:
        for (size_t at = std::max(payload, end - std::min<size_t>(end, 3)); at < end; ++at) {
          if (MagicAt(stream, at)) offsets.push_back(static_cast<int64_t>(at));
        }
        break;
    }
  }
  // Enough pieces to meet every shape of block; not so many that a run takes long.
  const size_t kMaxCuts = 60;
  std::vector<StreamRelay::Cut> cuts;
  for (size_t i = 0; i < offsets.size(); i += std::max<size_t>(1, offsets.size() / kMaxCuts)) {
    cuts.push_back({offsets[i]});
  }
  return cuts;
}

// The request's blocks at the start of a client stream, up to its DATA_END (the client's
// acknowledgements of the answer follow; the last of them may still be under way when the
// exchange ends).
std::string RequestPart(const std::string& stream) {
  for (int64_t start : SppBlockStarts(stream)) {
    if (static_cast<uint8_t>(stream[static_cast<size_t>(start) + 13]) == SPP_BLOCK_DATA_END) {
      return stream.substr(0, static_cast<size_t>(start) + 15);
    }
  }
  return stream;
}

// Noise with the magic planted in every block: in its middle, at its start, and over its end
// (where it runs into the next block's header).
std::string Planted(size_t size, int32_t blockSize) {
  std::string bytes(size, '\0');
  uint32_t x = 99;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  size_t block = static_cast<size_t>(blockSize);
  for (size_t start = 0, index = 0; start < size; start += block, ++index) {
    size_t end = std::min(size, start + block);
    size_t at = index % 3 == 0 ? start + block / 2 : index % 3 == 1 ? start : end - 2;
    bytes.replace(at, std::min<size_t>(4, size - at), kMagic, 0, std::min<size_t>(4, size - at));
  }
  return bytes;
}

struct Outcome {
  int32_t result = TXWR_ERROR;
  std::string status;
  std::string received;
  std::string clientStream;
  int32_t repairs = 0;  // resend requests and resets the server wrote
  int32_t requests = 0;
};

// One request from the client through a relay with the given cuts, answered by the server;
// a client that meets a reset asks again.
Outcome Exchange(const std::string& request, int32_t blockSize, bool compression,
                 std::vector<StreamRelay::Cut> cuts,
                 FaultyStream::WriteFault clientFault = nullptr) {
  SystemFolder folder;
  Outcome outcome;
  auto relay = std::make_unique<StreamRelay>(std::move(cuts));
  TxnLoopback link(
      folder.Path(""), relay->TakeEnds(),
      ChannelOptions{.blockSize = blockSize, .compression = compression, .installReset = true},
      ChannelOptions{.blockSize = blockSize, .compression = compression});
  link.ClientStream().SetFault(clientFault);
  link.Server().AddHandler(
      new FunctionHandler("", [&](NX_Status& status, NX_TxnWorker& worker, NX_TxnPktBuf& packet) {
        ++outcome.requests;
        outcome.received = PacketBytes(status, packet);
        return worker.SendPacket(status, new TextPacket("DONE|"), true, 0, nullptr);
      }));
  link.Client().AddHandler(new FunctionHandler(
      "DONE", [](NX_Status&, NX_TxnWorker&, NX_TxnPktBuf&) { return TXWR_CHAIN_COMPLETED; }));
  link.Client().AddHandler(
      new FunctionHandler("TxnReset", [&](NX_Status& status, NX_TxnWorker& worker, NX_TxnPktBuf&) {
        return worker.SendPacket(status, new TextPacket(request), true, 0, nullptr);
      }));
  NX_Status status;
  link.Client().SendPacket(status, new TextPacket(request), true, 0, nullptr);
  outcome.result = link.Run(status, 20000);
  outcome.status = status.Description().c_str();
  outcome.clientStream = relay->ClientBytes();
  relay.reset();  // before the ends it watches are closed
  for (const std::string& block : link.ServerStream().Writes()) {
    uint8_t type = static_cast<uint8_t>(block[13]);
    outcome.repairs += type == SPP_BLOCK_RESEND || type == SPP_BLOCK_RESET;
  }
  return outcome;
}

TEST(BlockFramingTest, MagicAtTheStartOfAReadStaysPayload) {
  struct Size {
    int32_t blockSize;
    size_t requestBytes;
  };
  const Size sizes[] = {{1, 40}, {4, 120}, {1460, 4 * 1460 + 100}, {50000, 105000}};
  const struct {
    const char* name;
    ReadStart kind;
  } kinds[] = {{"magic inside a DATA block", ReadStart::kMagicInsideBlock},
               {"inside a DATA block's header", ReadStart::kInsideHeader},
               {"magic across a block boundary", ReadStart::kMagicAcrossBoundary}};
#ifdef NX_BUILD_PDA
  const bool compressions[] = {false};  // the handheld build has no compression
#else
  const bool compressions[] = {false, true};
#endif
  for (const Size& size : sizes) {
    for (bool compression : compressions) {
      for (bool whollyMagic : {false, true}) {
        std::string request = whollyMagic ? std::string(size.requestBytes, '\xE3')
                                          : Planted(size.requestBytes, size.blockSize);
        SCOPED_TRACE(testing::Message() << "block size " << size.blockSize << ", compression "
                                        << compression << ", payload wholly 0xE3 " << whollyMagic);
        Outcome plain = Exchange(request, size.blockSize, compression, {});
        ASSERT_EQ(plain.result, TXWR_CHAIN_COMPLETED) << plain.status;
        ASSERT_TRUE(plain.received == request);
        for (const auto& kind : kinds) {
          SCOPED_TRACE(kind.name);
          std::vector<StreamRelay::Cut> cuts = CutsFor(plain.clientStream, kind.kind);
          // Compressed payloads and blocks of one byte may hold no such place.
          bool shaped =
              !compression && (size.blockSize > 1 || kind.kind != ReadStart::kMagicInsideBlock);
          if (shaped) {
            EXPECT_FALSE(cuts.empty());
          }
          if (cuts.empty()) continue;
          Outcome cut = Exchange(request, size.blockSize, compression, cuts);
          EXPECT_EQ(cut.result, TXWR_CHAIN_COMPLETED) << cut.status;
          EXPECT_TRUE(cut.received == request);
          EXPECT_EQ(cut.requests, 1);
          EXPECT_EQ(cut.repairs, 0) << "no block asked for again, no reset";
          EXPECT_TRUE(RequestPart(cut.clientStream) == RequestPart(plain.clientStream));
        }
      }
    }
  }
}

// As it was seen: a 200 KB attachment through a network of 1460-byte pieces, one of which
// begins with payload bytes E3 E3 E3 E3; and the same after a pause shorter than the quiet time.
TEST(BlockFramingTest, NetworkPiecesAndPausesInsideABlock) {
  std::string request = Planted(200000, 50000);
  // Stream offset of payload byte p of the first block: DATA_INIT, then the DATA header.
  const size_t magicAt = 5 * 1460 - 30;
  request.replace(magicAt, 4, kMagic);
  std::vector<StreamRelay::Cut> pieces;
  for (int64_t offset = 1460; offset < 210000; offset += 1460) pieces.push_back({offset});
  std::vector<StreamRelay::Cut> paused = {{static_cast<int64_t>(magicAt + 30), 400}};
  for (const auto& cuts : {pieces, paused}) {
    SCOPED_TRACE(cuts.size());
    Outcome outcome = Exchange(request, 50000, false, cuts);
    EXPECT_EQ(outcome.result, TXWR_CHAIN_COMPLETED) << outcome.status;
    EXPECT_TRUE(outcome.received == request);
    EXPECT_EQ(outcome.repairs, 0);
    EXPECT_TRUE(MagicAt(outcome.clientStream, magicAt + 30));
  }
}

// A damaged block followed by a little garbage, in reads of their own: the damaged block is
// asked for again; the garbage breaks the framing, so the block sent again starts afresh,
// meets an idle side and is reset; the client asks again and the request arrives intact.
TEST(BlockFramingTest, GarbageAfterADamagedBlockStillRecovers) {
  const int32_t blockSize = 1460;
  std::string request = Planted(3 * blockSize, blockSize);
  const int64_t damagedEnd = 15 + 15 + blockSize;
  auto fault = [](int32_t index, const std::string& bytes) {
    if (index != 1) return bytes;  // the first DATA block
    std::string damaged = bytes;
    damaged[100] ^= 0x40;
    return damaged + "garbage";
  };
  Outcome outcome = Exchange(request, blockSize, false, {{damagedEnd}, {damagedEnd + 7}}, fault);
  EXPECT_EQ(outcome.result, TXWR_CHAIN_COMPLETED) << outcome.status;
  EXPECT_TRUE(outcome.received == request);
  EXPECT_EQ(outcome.requests, 1);
  EXPECT_EQ(outcome.repairs, 2) << "one resend request, one reset";
}

}  // namespace
