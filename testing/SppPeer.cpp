/*
 * Builds and parses protocol blocks byte by byte and plays one side of the exchange on its own
 * thread. Run calls Poll, which collects bytes until a block is whole, checks it and passes it to
 * Handle. Handle moves between idle, receiving and sending: a packet received whole goes to the
 * answer function, and each acknowledgement then draws the next block of the answer. Protocol
 * state belongs to the peer's thread alone; the mutex covers the results that the accessors read.
 */
#include "testing/SppPeer.h"

#include "NX_Common_V1/NX_PktRw.h"
#include "platform/os/plat_clock.h"

namespace tovalo::testing {

namespace {

// Header layout, numbers big-endian: magic at 0, length at 4, CRC at 8, then one byte each for
// sequence at 12, type at 13 and flags at 14.
constexpr size_t kHeader = 15;

uint32_t Get32(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the others. The
  // bytes 00 00 C3 50 give 50000.
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
  return value;
}

void Put32(std::string& bytes, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (24 - 8 * i));
}

// The CRC of a block with its CRC field taken as 0.
uint16_t BlockCrc(std::string block) {
  // The block is passed by value, so zeroing the field here leaves the caller's CRC in place.
  Put32(block, 8, 0);
  return SppCrc16(block.data(), block.size());
}

}  // namespace

std::string WireBlock(uint8_t type, uint8_t sequence, uint32_t length, const std::string& payload,
                      uint8_t flags) {
  std::string block(kHeader, '\0');
  Put32(block, 0, kSppMagic);
  Put32(block, 4, length);
  block[12] = static_cast<char>(sequence);
  block[13] = static_cast<char>(type);
  block[14] = static_cast<char>(flags);
  block += payload;
  // The CRC comes last because it covers the header fields and the payload.
  Put32(block, 8, BlockCrc(block));
  return block;
}

std::vector<int64_t> SppBlockStarts(const std::string& stream) {
  std::vector<int64_t> starts;
  size_t at = 0;
  while (at + kHeader <= stream.size()) {
    starts.push_back(static_cast<int64_t>(at));
    bool data = static_cast<uint8_t>(stream[at + 13]) == SPP_BLOCK_DATA;
    // Only a DATA block is followed by its length in bytes; the length of a DATA_INIT announces
    // the whole packet. A DATA_INIT followed by a DATA block of 100 bytes and a DATA_END gives
    // starts 0, 15 and 130.
    at += kHeader + (data ? Get32(stream, at + 4) : 0);
  }
  return starts;
}

OneBlockPeer::OneBlockPeer(NX_Stream* stream, Options options, Answer answer)
    : m_stream(stream),
      m_options(options),
      m_answer(std::move(answer)),
      m_refusalsLeft(options.refuseRequests) {
  m_thread = std::thread([this] { Run(); });
}

OneBlockPeer::~OneBlockPeer() {
  // The thread looks at the flag between polls, so the join may take a little over one poll's
  // wait. It must end before the members it uses are destroyed.
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
}

std::vector<std::string> OneBlockPeer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

int32_t OneBlockPeer::ResetsReceived() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_resets;
}

int64_t OneBlockPeer::BytesCleared() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cleared;
}

int64_t OneBlockPeer::BytesRead() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_read;
}

void OneBlockPeer::Run() {
  NX_Status status;
  while (!m_stop.load() && status.IsGood()) {
    Poll(status);
    plat::RealSleepMillis(10);
  }
}

void OneBlockPeer::Poll(NX_Status& status) {
  if (!m_stream->WaitReadable(status, 100)) return;
  // Room for what is missing from one block of the largest size: 50015 bytes with the default and
  // nothing held. An incomplete block is always shorter than that, so the size stays above 0.
  std::string read(m_options.blockSize + kHeader - m_held.size(), '\0');
  int32_t count = m_stream->ReadAvailable(status, read.data(), static_cast<int32_t>(read.size()));
  if (status.Failed() || count <= 0) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_read += count;
  }
  m_held.append(read.data(), static_cast<size_t>(count));

  while (m_held.size() >= kHeader) {
    uint8_t type = static_cast<uint8_t>(m_held[13]);
    uint32_t length = Get32(m_held, 4);
    // A DATA length above the block size is refused at once, as waiting for such a payload could
    // never complete within the read size above.
    bool lengthFits =
        type != SPP_BLOCK_DATA || length <= static_cast<uint32_t>(m_options.blockSize);
    size_t bytes = kHeader + (type == SPP_BLOCK_DATA && lengthFits ? length : 0);
    if (lengthFits && m_held.size() < bytes) return;  // wait for the rest of the block
    std::string block = m_held.substr(0, bytes);
    bool valid = lengthFits && Get32(block, 0) == kSppMagic && Get32(block, 8) == BlockCrc(block);
    // The acknowledgement of our DATA_END may share its read with the start of what follows.
    if (valid && type == SPP_BLOCK_ACK && m_state == State::kSending &&
        static_cast<uint8_t>(m_lastSent[13]) == SPP_BLOCK_DATA_END) {
      m_state = State::kIdle;
      m_held.erase(0, bytes);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // When a 15-byte block arrives with 20 more bytes behind it, 20 are counted here and dropped
      // below.
      m_cleared += static_cast<int64_t>(m_held.size() - block.size());
    }
    m_held.clear();  // one block per read: the rest of the read is gone
    if (!valid) {
      // While receiving, a damaged block can be asked for again without losing the packet; in the
      // other states the exchange starts over.
      if (m_state == State::kReceiving) {
        Send(status, WireBlock(SPP_BLOCK_RESEND, 0, 0));
      } else {
        Reset(status);
      }
      return;
    }
    Handle(status, block);
    return;
  }
}

void OneBlockPeer::Handle(NX_Status& status, const std::string& block) {
  uint8_t sequence = static_cast<uint8_t>(block[12]);
  uint8_t type = static_cast<uint8_t>(block[13]);
  uint32_t length = Get32(block, 4);
  if (type == SPP_BLOCK_RESEND) {
    // Repeats the stored block as it was, so neither m_bytesSent nor m_sequence moves on.
    if (!m_lastSent.empty()) Send(status, m_lastSent);
    return;
  }
  if (type == SPP_BLOCK_RESET) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_resets;
    // A reset is not answered with a reset, which keeps two peers from sending them back and
    // forth.
    m_state = State::kIdle;
    return;
  }
  switch (m_state) {
    case State::kIdle:
      // A break from this switch means the block does not fit the state and leads to the Reset at
      // the end.
      if (type != SPP_BLOCK_DATA_INIT) break;
      if (m_refusalsLeft > 0) {
        --m_refusalsLeft;
        Send(status, WireBlock(SPP_BLOCK_RESET, 0, 0));
        return;
      }
      m_state = State::kReceiving;
      m_incoming.clear();
      m_expected = length;
      Send(status, WireBlock(SPP_BLOCK_ACK, sequence, 0));
      return;
    case State::kSending:
      if (type != SPP_BLOCK_ACK) break;
      SendNextData(status);
      return;
    case State::kReceiving:
      if (type == SPP_BLOCK_DATA && m_incoming.size() + length <= m_expected) {
        m_incoming += block.substr(kHeader);
        Send(status, WireBlock(SPP_BLOCK_ACK, sequence, 0));
        return;
      }
      // The packet counts as whole only when exactly the length announced by DATA_INIT has
      // arrived.
      if (type != SPP_BLOCK_DATA_END || m_incoming.size() != m_expected) break;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(m_incoming);
      }
      m_state = State::kIdle;
      Send(status, WireBlock(SPP_BLOCK_ACK, sequence, 0));
      // Runs on the peer's thread with the mutex released, so the answer function may use the
      // locked accessors.
      m_outgoing = m_answer(m_incoming);
      m_bytesSent = 0;
      m_state = State::kSending;
      Send(status, WireBlock(SPP_BLOCK_DATA_INIT, 0, static_cast<uint32_t>(m_outgoing.size())));
      return;
  }
  Reset(status);
}

void OneBlockPeer::SendNextData(NX_Status& status) {
  if (m_bytesSent < m_outgoing.size()) {
    // With a block size of 50000, an answer of 120000 bytes goes out as 50000, 50000 and 20000,
    // one block per acknowledgement, and then DATA_END.
    std::string payload = m_outgoing.substr(m_bytesSent, static_cast<size_t>(m_options.blockSize));
    m_bytesSent += payload.size();
    Send(status,
         WireBlock(SPP_BLOCK_DATA, m_sequence++, static_cast<uint32_t>(payload.size()), payload));
  } else if (static_cast<uint8_t>(m_lastSent[13]) == SPP_BLOCK_DATA) {
    Send(status, WireBlock(SPP_BLOCK_DATA_END, 0, 0));
  } else {
    m_state = State::kIdle;
  }
}

void OneBlockPeer::Reset(NX_Status& status) {
  m_state = State::kIdle;
  Send(status, WireBlock(SPP_BLOCK_RESET, 0, 0));
}

void OneBlockPeer::Send(NX_Status& status, std::string block) {
  m_stream->Write(status, block.data(), static_cast<int32_t>(block.size()));
  m_lastSent = std::move(block);
}

}  // namespace tovalo::testing
