// Feeds arbitrary bytes to the block protocol as they would arrive from a peer, in reads of
// varying size, with quiet seconds in between; whatever completes is read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "NX_Common_V1/NX_PktRw.h"

namespace {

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NX_PktRwSpp::SetBlockSize(64);
  auto* stream = new InputStream(data, size);
  // Everything stays in memory: no receive files.
  NX_PktRwSpp protocol(stream, 1 << 30, "fuzz.tmp", false);
  protocol.SetMaxPacketSize(1 << 16);
  protocol.SetOutgoing(new NX_PktSourceFromTxn(new NX_TxnResetPkt, true), true);
  NX_Status status;
  for (int round = 0; round < 100000 && !stream->Done() && status.IsGood(); ++round) {
    protocol.Poll(status, round % 5 != 4);
    if (protocol.IsComplete()) {
      bool owns = false;
      NX_PktSource* source = protocol.TakeIncoming(&owns);
      NX_TxnPktBufFromSource packet(source, owns);
      NX_String type;
      packet.Type(status, type);
    }
  }
  return 0;
}
