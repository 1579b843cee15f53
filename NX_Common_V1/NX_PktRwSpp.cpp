/*
 * Moves packets over a byte stream as checked blocks, one packet in one direction at a time.
 * Send() announces a packet, and the acknowledgements that Poll() reads through ReadBlocks() and
 * HandleBlock() then release its data blocks one by one, up to the end block. In the other
 * direction an announcement makes StartReceive() choose a memory or file sink, HandleData() fills
 * it, and an end block with a matching byte count marks the packet complete. Both directions share
 * m_state and m_current, and m_send keeps the last block written for a repeat. A reset from either
 * side abandons the transfer and presents the reset packet, if one is set, as the incoming one.
 */
#include <algorithm>
#include <atomic>
#include <cstring>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_PktRw.h"
#include "NX_Common_V1/NX_PktSink.h"
#include "platform/net/plat_net.h"
#include "platform/os/plat_clock.h"

#ifndef NX_BUILD_PDA
#include <zlib.h>
#endif

namespace {

// Read when an object is constructed without a block size of its own; a later change leaves
// existing objects at their size.
std::atomic<int32_t> g_blockSize{NX_PktRwSpp::kDefaultBlockSize};
// Raised before use, so the first object gets 1. It keeps the chunk file names of objects in one
// process apart.
std::atomic<uint32_t> g_receiveSerial{0};

// Packet sizes run up to UINT32_MAX but progress is reported as int32_t: 3000000000 bytes show as
// 2147483647 instead of a negative number.
int32_t ClampToInt(uint32_t value) {
  return value > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

NX_PktRw::~NX_PktRw() {
  // The current packet may be the reset packet, which it does not own; drop it first.
  m_current.Reset();
  m_resetPacket.Reset();
}

void NX_PktRw::DropIncoming(NX_Status& status) {
  m_incomingComplete = false;
  m_current.Reset();
}

// Hands the packet over together with the answer to who deletes it: PresentReset() lends the reset
// packet with the flag false, so it stays with m_resetPacket.
NX_PktSource* NX_PktRw::TakeIncoming(bool* ownsPacket) {
  m_incomingComplete = false;
  return m_current.Release(ownsPacket);
}

void NX_PktRw::SetIncoming(NX_PktSource* packet, bool ownsPacket) {
  m_current.Reset(packet, ownsPacket);
}

void NX_PktRw::SetOutgoing(NX_PktSource* packet, bool ownsPacket) {
  // m_current may be borrowing the packet that the next line replaces; letting go of it first
  // avoids a dangling pointer.
  if (m_current.Get() == m_resetPacket.Get()) m_current.Reset();
  m_resetPacket.Reset(packet, ownsPacket);
}

void NX_PktRw::PresentReset() {
  m_current.Reset();
  if (!m_resetPacket) return;
  // Lent, not given, so the same reset packet can be presented again after the next reset.
  m_current.Reset(m_resetPacket.Get(), false);
  m_incomingComplete = true;
}

void NX_PktRwSpp::SetBlockSize(int32_t blockSize) {
  // A block needs room for at least one payload byte, or BuildDataBlock() would read nothing and
  // fail.
  g_blockSize.store(std::max(blockSize, 1));
}
int32_t NX_PktRwSpp::BlockSize() {
  return g_blockSize.load();
}

NX_PktRwSpp::NX_PktRwSpp(NX_Stream* stream, int32_t fileThreshold, const NX_String& receivePath,
                         bool compression)
    : NX_PktRwSpp(stream, BlockSize(), fileThreshold, receivePath, compression) {}

NX_PktRwSpp::NX_PktRwSpp(NX_Stream* stream, int32_t blockSize, int32_t fileThreshold,
                         const NX_String& receivePath, bool compression)
    : NX_PktRw(stream),
      m_receive(blockSize),
      m_send(blockSize),
      m_ahead(blockSize),
      m_compression(compression),
      m_fileThreshold(fileThreshold),
      m_receivePath(receivePath),
      m_receiveSerial(++g_receiveSerial) {}

const NX_String& NX_PktRwSpp::ReceiveBase() const {
  // Made when first asked for: most connections never receive a packet into files.
  if (m_receiveBase.IsEmpty()) {
    m_receiveBase = NX_FilePktSink::UniqueBase(m_receivePath, m_receiveSerial);
  }
  return m_receiveBase;
}

uint8_t* NX_PktRwSpp::Scratch() {
#ifndef NX_BUILD_PDA
  // Made on first use: the connections of the system send nothing compressed.
  if (!m_scratch) {
    // One buffer serves both directions, so it takes the larger need: the worst case of
    // compressing a full send block, which is more than the block itself, or one plain receive
    // block to expand into.
    size_t room = std::max<size_t>(compressBound(static_cast<uLong>(m_send.BlockSize())),
                                   static_cast<size_t>(m_receive.BlockSize()));
    m_scratch.reset(new uint8_t[room]);
  }
#endif
  // Null in the PDA build, where CompressPayload() and ExpandPayload() fail before they would use
  // it.
  return m_scratch.get();
}

NX_PktRwSpp::~NX_PktRwSpp() = default;

void NX_PktRwSpp::DropIncoming(NX_Status& status) {
  NX_PktRw::DropIncoming(status);
}

// Blocks of all kinds leave through here, first sends and repeats alike, so the pause after a
// reset and the traffic time are kept in one place.
void NX_PktRwSpp::WriteBlock(NX_Status& status, const NX_SppBlock& block, bool repeat) {
  if (m_resetWrittenMillis >= 0) {
    // A peer that handles one block per read drops whatever shares a read with our reset.
    int64_t wait = m_resetWrittenMillis + m_resetGapMillis - plat::RealMonotonicMillis();
    // With a gap of 50 ms, a reset written at 1000 and a block due at 1020, this sleeps 30 ms on
    // the calling thread; a block due at 1050 or later goes at once.
    if (wait > 0) plat::RealSleepMillis(wait);
    m_resetWrittenMillis = -1;
  }
  m_stream->Write(status, block.Data(), block.Used());
  uint8_t type = block.Type();
  if (type == SPP_BLOCK_RESET) m_resetWrittenMillis = plat::RealMonotonicMillis();
  // Control blocks do not count, so our own resend requests cannot hold off the timeout in
  // CheckAckWait().
  if (type == SPP_BLOCK_DATA_INIT || type == SPP_BLOCK_DATA || type == SPP_BLOCK_DATA_END) {
    m_lastTrafficMillis = plat::MonotonicMillis();
  }
  // A new block starts the count again; a repeat must not, or the limit on resend requests in
  // HandleBlock() would never be reached.
  if (!repeat) m_resendRequests = 0;
}

void NX_PktRwSpp::SendBlock(NX_Status& status) {
  m_send.SetCrc();
  WriteBlock(status, m_send);
}

// Builds in m_send, so a control block replaces the last data block there and becomes what
// ResendLast() repeats. A block built ahead sits in m_ahead and is not disturbed.
void NX_PktRwSpp::SendControl(NX_Status& status, uint8_t type, uint8_t sequence, uint32_t length) {
  m_send.Build(type, sequence, length);
  SendBlock(status);
}

void NX_PktRwSpp::ResendLast(NX_Status& status) {
  if (m_send.Used() == 0) return;  // nothing was ever sent
  WriteBlock(status, m_send, true);
}

void NX_PktRwSpp::Send(NX_Status& status, NX_PktSource* source, bool ownsSource) {
  // Holds the source through the checks below, so a source handed over for keeps is released on a
  // refusal too; the caller must not use it afterwards.
  NX_MaybeOwned<NX_PktSource> incoming(source, ownsSource);
  if (m_state != SPS_IDLE) {
    status.SetDescriptionF("NX_PktRwSpp::Send() refused: a packet is still being %s.",
                           m_state == SPS_SENDING_DATA ? "sent" : "received");
    return;
  }
  int64_t size = source ? source->Size() : 0;
  // The announcement carries the size as 32 bits, and an empty packet would leave BuildDataBlock()
  // with nothing to send.
  if (size <= 0 || size > static_cast<int64_t>(UINT32_MAX)) {
    status.SetDescriptionF("NX_PktRwSpp::Send() refused a packet of %lld bytes.",
                           static_cast<long long>(size));
    return;
  }
  DropAhead();
  bool owns = false;
  incoming.Release(&owns);
  m_current.Reset(source, owns);
  m_total = static_cast<uint32_t>(size);
  m_bytesSent = 0;
  m_sent = false;
  m_compressionPays = true;
  m_state = SPS_SENDING_DATA;
  SendControl(status, SPP_BLOCK_DATA_INIT, 0, m_total);
  // The first data block is prepared while the peer is still answering the announcement.
  if (status.IsGood()) ReadAhead();
}

// Fills the block with the next stretch of the packet and takes one sequence number for it. With
// 4096-byte blocks a packet of 10000 bytes gives 4096, 4096 and 1808. The count returned in bytes
// is the plain one, before compression, because m_bytesSent and the announced total count plain
// bytes.
bool NX_PktRwSpp::BuildDataBlock(NX_Status& status, NX_SppBlock& block, uint32_t offset,
                                 uint32_t* bytes) {
  block.Build(SPP_BLOCK_DATA, m_sequence, 0);
  uint32_t wanted = std::min<uint32_t>(static_cast<uint32_t>(block.BlockSize()), m_total - offset);
  uint32_t got = 0;
  // The source may return less than asked, so reading goes on until the block is full or the
  // source ends.
  while (got < wanted && m_current) {
    int32_t count = m_current->Read(status, int64_t{offset} + got, block.Payload() + got,
                                    static_cast<int32_t>(wanted - got));
    if (status.Failed()) return false;
    // A source that ends early still sends what it gave; the error below is for a block with no
    // bytes at all.
    if (count <= 0) break;
    got += static_cast<uint32_t>(count);
  }
  if (got == 0) {
    status.SetDescription("mPktBuf->Read() returned no bytes in NX_PktRwSpp::WriteDataBlock().");
    return false;
  }
  block.SetLength(got);
  block.SetUsed(kSppHeaderSize + static_cast<int32_t>(got));
  ++m_sequence;
  if (m_compression && m_compressionPays && !CompressPayload(status, block)) return false;
  // Comes last, because compression changes the payload, the length and the flags.
  block.SetCrc();
  *bytes = got;
  return true;
}

void NX_PktRwSpp::WriteDataBlock(NX_Status& status) {
  // The prepared block is used only if it starts exactly where sending stands; otherwise the block
  // is built now and a failure reaches the caller's status.
  if (!m_aheadReady || m_aheadOffset != m_bytesSent) {
    DropAhead();
    if (!BuildDataBlock(status, m_ahead, m_bytesSent, &m_aheadBytes)) return;
  }
  m_aheadReady = false;
  // Swapping avoids a copy and leaves the old send block as the buffer for the next block ahead.
  m_send.Swap(m_ahead);  // the send block holds the last block sent
  m_bytesSent += m_aheadBytes;
  WriteBlock(status, m_send);
}

void NX_PktRwSpp::ReadAhead() {
  if (m_state != SPS_SENDING_DATA || m_aheadReady || m_bytesSent >= m_total) return;
  // A failure here is left for WriteDataBlock to meet again, and report, when the block is due.
  NX_Status scratch;
  // A failed attempt may already have taken a sequence number or given up on compression. Both are
  // put back, so the later attempt at the same offset starts from the same point.
  uint8_t sequence = m_sequence;
  bool compressionPays = m_compressionPays;
  if (BuildDataBlock(scratch, m_ahead, m_bytesSent, &m_aheadBytes)) {
    m_aheadReady = true;
    m_aheadOffset = m_bytesSent;
  } else {
    m_sequence = sequence;
    m_compressionPays = compressionPays;
  }
}

// Taking back a single sequence number is enough, since at most one block is built ahead.
void NX_PktRwSpp::DropAhead() {
  if (!m_aheadReady) return;
  m_aheadReady = false;
  --m_sequence;  // that block never went out
}

// Leaves m_current alone, so a packet just received stays there for TakeIncoming(). Callers that
// abandon a transfer drop it themselves.
void NX_PktRwSpp::SetIdle() {
  DropAhead();
  m_state = SPS_IDLE;
}

bool NX_PktRwSpp::CompressPayload(NX_Status& status, NX_SppBlock& block) {
#ifdef NX_BUILD_PDA
  status.SetDescription("Cannot compress when DISABLE_SVR_COMPRESS is set.");
  return false;
#else
  uLong length = block.Length();
  uLongf packed = compressBound(length);
  int code = compress(Scratch(), &packed, block.Payload(), length);
  if (code != Z_OK) {
    status.SetDescriptionF("Compression error %d", code);
    return false;
  }
  // From 1000 bytes, a result of 790 is sent packed (7900 < 8000) and one of 800 is not (8000 <
  // 8000 fails). The packed bytes are therefore shorter than the payload they overwrite. Otherwise
  // the block stays plain and untouched.
  if (packed * 10 < length * 8) {  // below four fifths of the plain size
    std::memcpy(block.Payload(), m_scratch.get(), packed);
    block.SetLength(static_cast<uint32_t>(packed));
    block.SetUsed(kSppHeaderSize + static_cast<int32_t>(packed));
    block.SetFlags(1);
  } else {
    m_compressionPays = false;  // until the next packet
  }
  return true;
#endif
}

bool NX_PktRwSpp::ExpandPayload(NX_Status& status) {
#ifdef NX_BUILD_PDA
  status.SetDescription(
      "Compressed block data received. Cannot de-compress when DISABLE_SVR_COMPRESS is set.");
  return false;
#else
  // The limit is one plain block; data that would expand further makes uncompress() return an
  // error instead of running past the buffer. Such an error fails the status and is not answered
  // with a reset.
  uLongf expanded = static_cast<uLongf>(m_receive.BlockSize());
  int code = uncompress(Scratch(), &expanded, m_receive.Payload(), m_receive.Length());
  if (code != Z_OK) {
    status.SetDescriptionF("Decompression error %d", code);
    return false;
  }
  m_expandedLength = static_cast<uint32_t>(expanded);
  return true;
#endif
}

void NX_PktRwSpp::Reset(NX_Status& status) {
  // Drops the whole receive buffer, including blocks behind the current one, which also ends the
  // loop in ReadBlocks(). Callers must not use payload pointers into it after this.
  m_receive.Clear();
  SetIdle();
  m_current.Reset();  // an abandoned transfer leaves nothing behind
  SendControl(status, SPP_BLOCK_RESET, 0);
  if (status.IsGood()) PresentReset();
}

// Returns false once the packet has been refused and the reset sent; the caller must then not
// acknowledge the announcement.
bool NX_PktRwSpp::StartReceive(NX_Status& status, uint32_t total) {
  m_incomingComplete = false;
  m_current.Reset();
  m_spooling = false;
  // With a threshold of 100000, a packet of 99999 bytes goes to memory and one of 100000 to files.
  // A threshold of zero or below sends everything to files. What remains for memory is below an
  // int32_t threshold, so the cast there cannot overflow.
  if (total >= static_cast<uint32_t>(std::max(m_fileThreshold, 0))) {
    NX_String why;
    if (m_spoolGuard && !m_spoolGuard->Reserve(total, why)) {
      RefuseSpool(status, total, why);
      return false;
    }
    auto* sink = new NX_FilePktSink(ReceiveBase());
    if (m_spoolGuard) {
      // The sink carries the reservation from here on, so dropping the sink on completion, reset
      // or timeout also gives the room back.
      sink->Keep(NX_SpoolReservation(m_spoolGuard, total));
      // Set only when a guard exists, which is why HandleData() may use m_spoolGuard without a
      // test.
      m_spooling = true;
    }
    m_current.Reset(sink, true);
  } else {
    m_current.Reset(new NX_MemPktSink(static_cast<int32_t>(total)), true);
  }
  m_state = SPS_RECEIVING_DATA;
  m_received = 0;
  m_expected = total;
  return true;
}

// Serves both an announcement and a transfer already under way. In the second case Reset()
// destroys the sink, and the chunk files written so far are deleted with it.
void NX_PktRwSpp::RefuseSpool(NX_Status& status, uint32_t total, const NX_String& why) {
  const NX_String text =
      FormatString("*** A packet of %lu bytes from %s was refused: %s ***",
                   static_cast<unsigned long>(total), m_stream->Name().c_str(), why.c_str());
  LogPrintf("%s - sent SPP_BLOCK_RESET", text.c_str());
  // Reported before the peer sees the reset.
  status.Progress(text.c_str(), 0, 0);
  Reset(status);
}

void NX_PktRwSpp::RejectBlock(NX_Status& status, int32_t bytes) {
  // Taken before Clear(), since the description is read from the block held.
  NX_String description = m_receive.Describe();
  // Everything held goes, not just the bad block: after a failed check its length cannot be relied
  // on to find the next one.
  m_receive.Clear();
  m_peerUnreadable = true;
  if (m_state == SPS_RECEIVING_DATA) {
    LogPrintf(
        "CrcValidate() failed while SPS_RECEIVING_DATA - requested SPP_BLOCK_RESEND - Block "
        "was: %s",
        description.c_str());
    // A receiver can ask for the block again because the sender keeps its last one. In the other
    // states the exchange starts over with a reset.
    SendControl(status, SPP_BLOCK_RESEND, 0);
  } else {
    LogPrintf("CrcValidate() failed - sent SPP_BLOCK_RESET - Block was: %s", description.c_str());
    Reset(status);
  }
}

// readable tells whether the caller's wait found bytes or ran out. The acknowledgement check
// follows in both cases, so a peer that sends fragments but no whole block still times out.
void NX_PktRwSpp::Poll(NX_Status& status, bool readable) {
  if (readable) {
    ReadBlocks(status);
  } else {
    HandleQuiet(status);
  }
  CheckAckWait(status);
}

void NX_PktRwSpp::HandleQuiet(NX_Status& status) {
  int32_t held = m_receive.Used();
  // Silence between blocks is normal; only a block that stopped halfway is asked for again.
  if (held == 0) return;
  if (held < kSppHeaderSize) {
    LogPrintf(
        "Read timeout while receiving: got %ld (which is less than a block header). "
        "Sending block resend request.",
        static_cast<long>(held));
  } else {
    LogPrintf("Read timeout while receiving %s: got %ld of %ld. Sending block resend request.",
              NX_SppBlock::TypeName(m_receive.Type()), static_cast<long>(held),
              static_cast<long>(m_receive.BlockBytes()));
  }
  m_receive.Clear();
  SendControl(status, SPP_BLOCK_RESEND, 0);
}

// before is the number of bytes held ahead of the latest read, so that read starts at this
// position in the buffer.
bool NX_PktRwSpp::FramingLost(int32_t before) const {
  // A pending header held whole has passed its check, so it frames the bytes that follow.
  if (before <= 0 || before >= kSppHeaderSize || !m_receive.MagicAt(before)) return false;
  // A valid header holds the magic at its start only: fresh bytes that begin with it and leave
  // the header short cannot belong to it.
  if (m_receive.Used() < kSppHeaderSize) return true;
  // A header completed by the new bytes is kept if it checks out, except an announcement above the
  // packet limit, which is taken as a false match.
  return !m_receive.HeaderValid() ||
         (m_receive.Type() == SPP_BLOCK_DATA_INIT && m_receive.Length() > m_maxPacketSize);
}

void NX_PktRwSpp::ReadBlocks(NX_Status& status) {
  // The caller has waited for the bytes: take what is there without waiting again.
  int32_t before = m_receive.Used();
  int32_t room = m_receive.Capacity() - before;
  if (room <= 0) {  // cannot happen while headers are checked; never read out of bounds
    RejectBlock(status, before);
    return;
  }
  int32_t count = m_stream->ReadAvailable(status, m_receive.Data() + before, room);
  if (status.Failed() || count <= 0) return;
  m_bytesReceived += static_cast<uint64_t>(count);
  m_lastReceivedMillis = plat::MonotonicMillis();
  m_receive.SetUsed(before + count);

  // Where the pending block has lost its framing, a read that begins with the magic starts a
  // new block in its place.
  if (FramingLost(before)) {
    // Trimmed for a moment so that the description covers the old bytes alone; Consume() then
    // moves the new ones to the front.
    m_receive.SetUsed(before);
    NX_String old = m_receive.Describe();
    m_receive.SetUsed(before + count);
    m_receive.Consume(before);
    LogPrintf(
        "Performing HandleEventTimeout() routine on incomming block - Old block was: %s "
        "- New block is: %s",
        old.c_str(), m_receive.Describe().c_str());
    // No reset is sent here: the new block is judged from idle, so an announcement starts a fresh
    // packet straight away.
    SetIdle();
  }

  // Handle every complete block held; bytes behind a block stay for the next one.
  while (m_receive.Used() >= kSppHeaderSize && status.IsGood()) {
    // Must come before BlockBytes(), whose result depends on the header's length field.
    if (!m_receive.HeaderValid()) {
      RejectBlock(status, m_receive.Used());
      return;
    }
    int32_t bytes = m_receive.BlockBytes();
    // The rest is left to a later read; if none comes, HandleQuiet() drops the part and requests
    // the block again.
    if (m_receive.Used() < bytes) return;
    m_lastTrafficMillis = plat::MonotonicMillis();
    // The answer to the end block finishes the packet here. One with a bad CRC fails this
    // condition and is rejected by the check below.
    if (m_state == SPS_SENDING_DATA && LastSentType() == SPP_BLOCK_DATA_END &&
        m_receive.Type() == SPP_BLOCK_ACK && m_receive.CrcValidate(bytes)) {
      m_peerUnreadable = false;
      m_sent = true;
      m_resendRequests = 0;
      SetIdle();
      m_receive.Consume(bytes);
      continue;
    }
    if (!m_receive.CrcValidate(bytes)) {
      RejectBlock(status, bytes);
      return;
    }
    m_peerUnreadable = false;
    // On return the block has been consumed, the buffer cleared or the status failed. A new path
    // must keep to this, or the loop handles the same block again.
    HandleBlock(status, bytes);
  }
}

// Time counts from the last data block written or the last whole block read. No reset is sent: the
// failed status leaves the connection to the caller.
void NX_PktRwSpp::CheckAckWait(NX_Status& status) {
  if (m_state != SPS_SENDING_DATA || status.Failed()) return;
  if (plat::MonotonicMillis() - m_lastTrafficMillis < kAckTimeoutMillis) return;
  LogPrintf(
      "No SPP_BLOCK_ACK received for %ld seconds while SPS_SENDING_DATA - have sent %lu bytes "
      "of total %lu bytes - the exchange is abandoned.",
      static_cast<long>(kAckTimeoutMillis / 1000), static_cast<unsigned long>(m_bytesSent),
      static_cast<unsigned long>(m_total));
  m_receive.Clear();
  SetIdle();
  m_current.Reset();
  status.SetDescriptionF("The other side stopped answering: no acknowledgement for %ld seconds.",
                         static_cast<long>(kAckTimeoutMillis / 1000));
  status.SetCode(plat::kWsaTimedOut);
}

void NX_PktRwSpp::HandleBlock(NX_Status& status, int32_t bytes) {
  // Copied out because Consume() below gives up the block's bytes. HandleData() gets the block
  // unconsumed, as it still needs the payload.
  uint8_t type = m_receive.Type();
  uint8_t sequence = m_receive.Sequence();
  uint32_t length = m_receive.Length();
  if (type == SPP_BLOCK_DATA && m_state == SPS_RECEIVING_DATA) {
    HandleData(status, bytes);
    return;
  }
  // The description goes only into the log lines of blocks that do not belong here.
  bool expected = type == SPP_BLOCK_RESEND || type == SPP_BLOCK_RESET ||
                  (m_state == SPS_IDLE && type == SPP_BLOCK_DATA_INIT) ||
                  (m_state == SPS_SENDING_DATA && type == SPP_BLOCK_ACK) ||
                  (m_state == SPS_RECEIVING_DATA && type == SPP_BLOCK_DATA_END);
  NX_String description = expected ? NX_String() : m_receive.Describe();
  m_receive.Consume(bytes);

  if (type == SPP_BLOCK_RESEND) {
    LogPrintf("Received request for SPP_BLOCK_RESEND.");
    // Counts before comparing, so exactly kMaxResendsServed repeats are sent and the next request
    // brings the reset.
    if (++m_resendRequests > kMaxResendsServed) {
      LogPrintf(
          "Received %ld requests in a row for SPP_BLOCK_RESEND of the same block - sent "
          "SPP_BLOCK_RESET.",
          static_cast<long>(m_resendRequests));
      Reset(status);
      return;
    }
    ResendLast(status);
    return;
  }
  m_resendRequests = 0;
  if (type == SPP_BLOCK_RESET) {
    LogPrintf("Received SPP_BLOCK_RESET.");
    // A reset is not answered with another one, or two such peers would exchange resets without
    // end.
    SetIdle();
    PresentReset();
    return;
  }
  switch (m_state) {
    case SPS_IDLE:
      if (type == SPP_BLOCK_DATA_INIT) {
        // Checked before any memory or disk room is taken for the packet.
        if (length > m_maxPacketSize) {
          LogPrintf(
              "*** Announced packet of %lu bytes exceeds the limit of %lu bytes - sent "
              "SPP_BLOCK_RESET ***",
              static_cast<unsigned long>(length), static_cast<unsigned long>(m_maxPacketSize));
          Reset(status);
          return;
        }
        if (StartReceive(status, length) && status.IsGood()) {
          SendControl(status, SPP_BLOCK_ACK, sequence);
        }
        return;
      }
      LogPrintf(
          "Expected block type of SPP_BLOCK_DATA_INIT when in SPS_IDLE state - sent "
          "SPP_BLOCK_RESET - Block was: %s",
          description.c_str());
      Reset(status);
      return;

    case SPS_SENDING_DATA:
      if (type == SPP_BLOCK_ACK) {
        // One acknowledgement releases one step. For 10000 bytes in 4096-byte blocks the first
        // three bring data blocks, the fourth the end block, and the fifth completes the packet.
        if (m_bytesSent < m_total) {
          WriteDataBlock(status);
          if (status.IsGood()) {
            status.Progress(nullptr, ClampToInt(m_bytesSent), ClampToInt(m_total));
            // The next block is made ready while the peer takes this one in.
            ReadAhead();
          }
        } else if (LastSentType() == SPP_BLOCK_DATA) {
          SendControl(status, SPP_BLOCK_DATA_END, 0);
        } else {
          m_sent = true;
          SetIdle();
        }
        return;
      }
      LogPrintf(
          "Unknown block type received while mode was SPS_SENDING_DATA - have sent %lu "
          "bytes of total %lu bytes - sent SPP_BLOCK_RESET - Block was: %s",
          static_cast<unsigned long>(m_bytesSent), static_cast<unsigned long>(m_total),
          description.c_str());
      Reset(status);
      return;

    default:  // SPS_RECEIVING_DATA
      if (type == SPP_BLOCK_DATA_END) {
        // Both counts are of plain bytes, so compressed blocks do not disturb the comparison.
        if (m_received == m_expected) {
          SetIdle();
          m_incomingComplete = true;
          SendControl(status, SPP_BLOCK_ACK, sequence);
          return;
        }
        LogPrintf(
            "Received SPP_BLOCK_DATA_END - count missmatch - expected %lu bytes; got %lu "
            "bytes - sent SPP_BLOCK_RESET.",
            static_cast<unsigned long>(m_expected), static_cast<unsigned long>(m_received));
        Reset(status);
        return;
      }
      LogPrintf(
          "Unknown block type received while mode was SPS_RECEIVING_DATA - have received "
          "%lu bytes of total expected of %lu bytes - sent SPP_BLOCK_RESET - Block was: %s",
          static_cast<unsigned long>(m_received), static_cast<unsigned long>(m_expected),
          description.c_str());
      Reset(status);
      return;
  }
}

void NX_PktRwSpp::HandleData(NX_Status& status, int32_t bytes) {
  uint8_t sequence = m_receive.Sequence();
  const uint8_t* payload = m_receive.Payload();
  uint32_t length = m_receive.Length();
  if (m_receive.Flags() == 1) {
    if (!ExpandPayload(status)) return;
    payload = m_scratch.get();
    length = m_expandedLength;
  }
  // Added in 64 bits: 4294967000 + 1000 would wrap to 704 in 32 bits and pass. Once this holds,
  // the 32-bit sums below cannot wrap.
  if (uint64_t{m_received} + length > m_expected) {
    LogPrintf("Received SPP_BLOCK_DATA beyond the announced %lu bytes - sent SPP_BLOCK_RESET.",
              static_cast<unsigned long>(m_expected));
    Reset(status);
    return;
  }
  // The block is acknowledged before it is stored, so the peer's next block is on its way while
  // this one is written. Should storing fail, the status fails and the connection ends with the
  // packet never complete, as when storing fails first.
  uint32_t offset = m_received;
  // A block at 999000 of 2000 bytes crosses from chunk 0 to chunk 1 and is checked; one of 1000
  // bytes that just fills the chunk is too. The check precedes the acknowledgement, so a refused
  // block is not confirmed.
  if (m_spooling &&
      offset / NX_FilePktSink::kChunkSize != (offset + length) / NX_FilePktSink::kChunkSize) {
    // A new chunk file begins: the disk may have filled since the packet was announced.
    NX_String why;
    if (!m_spoolGuard->StillFits(m_expected - offset, why)) {
      m_receive.Clear();
      RefuseSpool(status, m_expected, why);
      return;
    }
  }
  m_received += length;
  // When Progress() returns false the acknowledgement is withheld, which stops a peer that waits
  // for it; the block in hand is still stored.
  if (status.Progress(nullptr, ClampToInt(m_received), ClampToInt(m_expected))) {
    SendControl(status, SPP_BLOCK_ACK, sequence);
    if (status.Failed()) return;
  }
  if (length > 0 && m_current) {
    m_current->Write(status, offset, payload, static_cast<int32_t>(length));
  }
  // Comes after the write, because a plain block's payload still lies in the receive buffer.
  m_receive.Consume(bytes);
}
