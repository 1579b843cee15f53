/*
 * Drives two ways into the Txn code with arbitrary bytes. FuzzSppReceiver plays them through an
 * InputStream into an NX_PktRwSpp, polls it and takes out each packet it reports complete.
 * FuzzTxnPacket skips the block protocol and puts the bytes straight into a memory sink. Both
 * return 0 on refused input, and Require aborts the process when a checked rule is broken.
 */
#include "NX_Common_V1/fuzz/TxnFuzz.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "NX_Common_V1/NX_PktRw.h"
#include "NX_Common_V1/NX_PktSink.h"
#include "NX_Common_V1/NX_Txn.h"
#include "NX_Common_V1/NX_TxnFileList.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

constexpr uint32_t kMaxPacket = 1 << 16;

// A stream that serves the input in pieces and swallows what is written.
class InputStream : public NX_Stream {
 public:
  InputStream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  int32_t WaitAvailable(NX_Status&, int32_t) override {
    if (m_position >= m_size) return 0;
    // The first byte of each piece says how long the piece is.
    if (m_pieceLeft == 0) m_pieceLeft = 1 + m_data[m_position] % 97 * 37;
    return static_cast<int32_t>(std::min(m_pieceLeft, m_size - m_position));
  }
  int32_t Read(NX_Status& status, int32_t, void* buffer, int32_t length) override {
    int32_t count = std::min(WaitAvailable(status, 0), length);
    std::memcpy(buffer, m_data + m_position, static_cast<size_t>(count));
    m_position += static_cast<size_t>(count);
    m_pieceLeft -= static_cast<size_t>(count);
    return count;
  }
  int32_t Write(NX_Status&, const void*, int32_t length) override { return length; }
  bool Done() const { return m_position >= m_size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
  size_t m_pieceLeft = 0;
};

}  // namespace

int FuzzSppReceiver(const uint8_t* data, size_t size) {
  NX_PktRwSpp::SetBlockSize(64);
  auto* stream = new InputStream(data, size);
  // Everything stays in memory: no receive files.
  NX_PktRwSpp protocol(stream, 1 << 30, "fuzz.tmp", false);
  protocol.SetMaxPacketSize(kMaxPacket);
  protocol.SetResetGapMillis(0);  // no network behind the stream
  protocol.SetOutgoing(new NX_PktSourceFromTxn(new NX_TxnResetPkt, true), true);
  NX_Status status;
  // The round limit ends a run in which the protocol stops taking input.
  for (int round = 0; round < 100000 && !stream->Done() && status.IsGood(); ++round) {
    // Every fifth poll passes false, so the protocol also meets polls of the other kind in
    // mid-packet.
    protocol.Poll(status, round % 5 != 4);
    if (protocol.IsComplete()) {
      bool owns = false;
      NX_PktSource* source = protocol.TakeIncoming(&owns);
      NX_TxnPktBufFromSource packet(source, owns);
      Require(packet.Size() <= kMaxPacket);
      NX_String type;
      packet.Type(status, type);
    }
  }
  return 0;
}

int FuzzTxnPacket(const uint8_t* data, size_t size) {
  NX_Status status;
  // As the block protocol hands it over: bytes in a receive sink under a received packet.
  auto* sink = new NX_MemPktSink(static_cast<int32_t>(size));
  sink->Write(status, 0, data, static_cast<int32_t>(size));
  NX_TxnPktBufFromSource packet(sink, true);
  NX_String type;
  packet.Type(status, type);
  // The first byte also picks the reader's second argument, 8 to 71: 200 gives 200 % 64 + 8 = 16.
  // Empty input has no first byte to look at and uses 8.
  NX_TxnReader reader(packet, size > 0 ? static_cast<int32_t>(data[0] % 64) + 8 : 8);
  if (!reader.Start(status, true)) return 0;
  NX_String field;
  int32_t number = 0;
  if (!reader.ReadField(status, field) || !reader.ReadLong(status, &number)) return 0;
  NX_TxnFileList list(&packet);
  bool read = list.Deserialize(status, reader);
  // The status is still good before this call, so the result and the status must tell the same
  // story.
  Require(read == status.IsGood());
  // Entries are checked after a failed read too, since a broken list may leave some behind.
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    Require(list.GetAt(i).size >= 0 && list.GetAt(i).target.IsEmpty());
  }
  Require(reader.Remaining() >= 0);
  return 0;
}
