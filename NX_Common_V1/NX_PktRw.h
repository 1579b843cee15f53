// The block protocol that carries Txn packets over a byte stream. A packet goes as a strictly
// alternating exchange of checksummed blocks: DATA_INIT announces the total length, DATA blocks
// carry it (each acknowledged before the next goes out), DATA_END closes it. A damaged block is
// asked for again (RESEND); protocol confusion returns both sides to idle (RESET), and a reset
// is presented to the upper layer as a received "TxnReset" packet when one is installed.
//
// Wire form of a block: a 15-byte header, then the payload (DATA blocks only). Numbers are
// big-endian.
//   0  4  magic 0xE3E3E3E3
//   4  4  length: DATA payload bytes; DATA_INIT the packet's total; 0 for every other type
//   8  4  CRC-16/XMODEM (high 16 bits 0) over the header with this field 0, then the payload
//  12  1  sequence   13  1  type   14  1  flags (1: payload compressed)
//
// Reading: a block is framed by its header. A block pending from earlier reads takes the bytes
// that complete it, and the bytes behind it start the next block, whatever they hold (payloads
// may hold the magic anywhere). Only where framing has failed, a pending header that is not a
// valid one, does a read that begins with the magic start a new block. Every block of a read
// is handled.
//
// Waiting: a side that sends waits for each acknowledgement at most kAckTimeoutMillis (on the
// system's clock) after the last block either side sent, then fails the status as a broken
// connection does. The block written after a reset of ours goes out on its own, once the reset
// has had the line to itself for kResetGapMillis, so a peer that handles one block per read
// sees both. At most kMaxResendsServed requests in a row to send the same block again are
// served; the next is answered with a reset.
//
// Spooling: a receiver given a spool guard (NX_SpoolGuard.h) asks it for room for every packet
// it is to receive into files when the packet is announced, and whether the disk keeps its floor
// free as each chunk file begins; a refused packet is answered with a reset (its files removed at
// once) and the reason is reported through the status as a progress text.
//
// Ownership: an NX_PktRw owns its stream (closing the connection when destroyed), the reset
// packet when installed owned, and the current packet when it owns it. One object belongs to the
// one thread that runs its worker's loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "NX_Common_V1/NX_Socket.h"
#include "NX_Common_V1/NX_SpoolGuard.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Txn.h"

enum NX_SppBlockType : uint8_t {
  SPP_BLOCK_DATA_INIT = 1,
  SPP_BLOCK_DATA = 2,
  SPP_BLOCK_DATA_END = 3,
  SPP_BLOCK_ACK = 4,
  SPP_BLOCK_NACK = 5,  // never sent; a received one is unexpected
  SPP_BLOCK_RESET = 6,
  SPP_BLOCK_RESEND = 7,
};

enum NX_SppState : int32_t {
  SPS_IDLE = 0,
  SPS_SENDING_DATA = 1,
  SPS_RECEIVING_DATA = 2,
};

constexpr uint32_t kSppMagic = 0xE3E3E3E3u;
constexpr int32_t kSppHeaderSize = 15;

// CRC-16 with polynomial 0x1021, initial value 0, no reflection, no final XOR.
uint16_t SppCrc16(const void* data, size_t length, uint16_t crc = 0);

// One block buffer: the header, then room for a payload of the block size. The buffer always
// holds the bytes as they travel. Buffers are kept for reuse when a block goes (a few per size,
// process-wide): a server makes its blocks anew for every connection, and giving their memory
// back each time makes the allocator hand it to the system and map it again.
class NX_SppBlock {
 public:
  explicit NX_SppBlock(int32_t blockSize);
  ~NX_SppBlock();
  NX_SppBlock(const NX_SppBlock&) = delete;
  NX_SppBlock& operator=(const NX_SppBlock&) = delete;

  // Empties the buffer.
  void Clear() { m_used = 0; }
  // Builds a header-only block (magic, length, sequence, type; flags 0).
  void Build(uint8_t type, uint8_t sequence, uint32_t length);
  // Sets the CRC over the header (CRC field 0) and the payload held.
  void SetCrc();

  uint8_t* Data() { return m_data.get(); }
  const uint8_t* Data() const { return m_data.get(); }
  uint8_t* Payload() { return m_data.get() + kSppHeaderSize; }
  const uint8_t* Payload() const { return m_data.get() + kSppHeaderSize; }
  int32_t Used() const { return m_used; }
  void SetUsed(int32_t used) { m_used = used; }
  int32_t Capacity() const { return m_blockSize + kSppHeaderSize; }
  int32_t BlockSize() const { return m_blockSize; }
  // Drops the first count bytes, keeping the rest at the start.
  void Consume(int32_t count);
  // The four held bytes from offset are the magic.
  bool MagicAt(int32_t offset) const {
    return offset >= 0 && offset + 4 <= m_used && Get32(offset) == kSppMagic;
  }
  // Exchanges the contents of two buffers of one block size.
  void Swap(NX_SppBlock& other) {
    std::swap(m_blockSize, other.m_blockSize);
    m_data.swap(other.m_data);
    std::swap(m_used, other.m_used);
  }

  uint32_t Magic() const { return Get32(0); }
  uint32_t Length() const { return Get32(4); }
  uint32_t Crc() const { return Get32(8); }
  uint8_t Sequence() const { return m_data[12]; }
  uint8_t Type() const { return m_data[13]; }
  uint8_t Flags() const { return m_data[14]; }
  void SetLength(uint32_t length) { Put32(4, length); }
  void SetFlags(uint8_t flags) { m_data[14] = flags; }

  // The header (held whole) fits the protocol: magic; a DATA length within the block size; 0
  // for every type but DATA and DATA_INIT.
  bool HeaderValid() const;
  // Bytes of the whole block once its header is held: the payload counts for DATA only.
  int32_t BlockBytes() const;
  // The first `bytes` held bytes are exactly one block (header, and a DATA block's payload)
  // whose CRC matches.
  bool CrcValidate(int32_t bytes) const;
  // "Type: %s, DataBytes: %ld, Data: %s" for the log.
  NX_String Describe() const;

  static const char* TypeName(uint8_t type);

 private:
  uint32_t Get32(int32_t offset) const;
  void Put32(int32_t offset, uint32_t value);
  uint16_t ComputeCrc(int32_t bytes) const;

  int32_t m_blockSize;
  std::unique_ptr<uint8_t[]> m_data;
  int32_t m_used = 0;
};

// Base of the packet readers/writers: the stream, the current packet (what is received into,
// or sent from) and the reset packet.
class NX_PktRw {
 public:
  // Takes ownership of the stream.
  explicit NX_PktRw(NX_Stream* stream) : m_stream(stream) {}
  NX_PktRw(const NX_PktRw&) = delete;
  NX_PktRw& operator=(const NX_PktRw&) = delete;
  virtual ~NX_PktRw();

  // Clears the complete flag and drops the current packet.
  virtual void DropIncoming(NX_Status& status);
  virtual void Poll(NX_Status& status, bool readable) = 0;
  virtual bool IsComplete() const { return m_incomingComplete; }
  virtual bool IsSent() const { return m_sent; }
  virtual void Send(NX_Status& status, NX_PktSource* source, bool ownsSource) = 0;

  // Hands out the current packet and clears the complete flag; *ownsPacket answers whether
  // the caller now owns it.
  NX_PktSource* TakeIncoming(bool* ownsPacket);
  void SetIncoming(NX_PktSource* packet, bool ownsPacket);
  // Installs the packet presented as received after a reset.
  void SetOutgoing(NX_PktSource* packet, bool ownsPacket);

  NX_Stream* Stream() const { return m_stream.get(); }
  // Whether the last bytes the peer sent could not be read as the protocol's blocks, with no
  // sound block after them: a peer that speaks something else, when the connection then ends.
  bool PeerUnreadable() const { return m_peerUnreadable; }

 protected:
  // Makes the installed reset packet the complete incoming packet (not owned).
  void PresentReset();

  std::unique_ptr<NX_Stream> m_stream;
  NX_MaybeOwned<NX_PktSource> m_resetPacket;
  NX_MaybeOwned<NX_PktSource> m_current;
  bool m_incomingComplete = false;
  bool m_sent = false;
  bool m_peerUnreadable = false;
};

class NX_PktRwSpp : public NX_PktRw {
 public:
  static constexpr int32_t kDefaultBlockSize = 1024;
  // The block size the sync server and its clients use.
  static constexpr int32_t kSyncBlockSize = 50000;
  static constexpr uint32_t kDefaultMaxPacketSize = 512u * 1024u * 1024u;
  // How long a sender waits for an acknowledgement before it gives the connection up.
  static constexpr int64_t kAckTimeoutMillis = 30000;
  // How long a reset we sent has the line to itself before the next block goes out.
  static constexpr int64_t kResetGapMillis = 50;
  // Requests in a row to send the same block again that are served; the next gets a reset.
  static constexpr int32_t kMaxResendsServed = 10;

  // The process-wide block size, read by each object when it is built.
  static void SetBlockSize(int32_t blockSize);
  static int32_t BlockSize();

  // Takes ownership of the stream. Incoming packets of fileThreshold bytes or more are
  // received into chunk files named after receivePath (made unique to this object, so
  // connections never share them; the folder should be private to the program). The block
  // size is the process-wide one.
  NX_PktRwSpp(NX_Stream* stream, int32_t fileThreshold, const NX_String& receivePath,
              bool compression);
  // The same with a block size of this object's own, whatever the process-wide one is.
  NX_PktRwSpp(NX_Stream* stream, int32_t blockSize, int32_t fileThreshold,
              const NX_String& receivePath, bool compression);
  ~NX_PktRwSpp() override;

  void DropIncoming(NX_Status& status) override;
  void Poll(NX_Status& status, bool readable) override;
  // Starts sending a packet. Refused while another packet is being sent or received, and for
  // an empty packet or one longer than the wire can announce.
  void Send(NX_Status& status, NX_PktSource* source, bool ownsSource) override;

  // A DATA_INIT that announces more than this is answered with a reset.
  void SetMaxPacketSize(uint32_t bytes) { m_maxPacketSize = bytes; }
  // The pause after a reset of ours before the next block (kResetGapMillis; a stream that is no
  // network needs none).
  void SetResetGapMillis(int64_t millis) { m_resetGapMillis = millis; }
  // Packets received into files take their room in this guard (null: no bound).
  void SetSpoolGuard(std::shared_ptr<NX_SpoolGuard> guard) { m_spoolGuard = std::move(guard); }
  int32_t State() const { return m_state; }
  // The total the packet being received was announced with (while SPS_RECEIVING_DATA).
  uint32_t ExpectedTotal() const { return m_expected; }
  // Bytes taken from the stream so far, and when the last of them came (system clock; 0 before
  // any).
  uint64_t BytesReceived() const { return m_bytesReceived; }
  int64_t LastReceivedMillis() const { return m_lastReceivedMillis; }
  // The base name of this object's receive chunk files.
  const NX_String& ReceiveBase() const;

 private:
  // Writes a block whole in one write; every block goes out here. repeat: the block is the
  // last one again, sent on request.
  void WriteBlock(NX_Status& status, const NX_SppBlock& block, bool repeat = false);
  void SendBlock(NX_Status& status);
  void SendControl(NX_Status& status, uint8_t type, uint8_t sequence, uint32_t length = 0);
  // Fills `block` with the data block of the packet's bytes from offset, CRC included; *bytes
  // receives the count of packet bytes it carries. The block counter moves on by one.
  bool BuildDataBlock(NX_Status& status, NX_SppBlock& block, uint32_t offset, uint32_t* bytes);
  // Sends the next data block: the one built ahead when there is one, else a new one.
  void WriteDataBlock(NX_Status& status);
  // Builds the next data block ahead, while the peer works on the last one; DropAhead forgets
  // it (and gives its number back) when the packet is left.
  void ReadAhead();
  void DropAhead();
  // Returns to idle, dropping a block built ahead.
  void SetIdle();
  void ResendLast(NX_Status& status);
  void Reset(NX_Status& status);
  // Prepares to receive an announced packet; false when it was refused (and reset).
  bool StartReceive(NX_Status& status, uint32_t total);
  // Refuses the packet being received for the reason given: logged, reported, reset.
  void RefuseSpool(NX_Status& status, uint32_t total, const NX_String& why);
  // Reads what the stream holds and handles every complete block.
  void ReadBlocks(NX_Status& status);
  // The line stayed quiet: a block that stopped short is asked for again.
  void HandleQuiet(NX_Status& status);
  // The bytes of the last read, from offset `before` on, begin with the magic while the block
  // pending from earlier reads has lost its framing.
  bool FramingLost(int32_t before) const;
  // Fails the status once a sender has waited kAckTimeoutMillis for an acknowledgement.
  void CheckAckWait(NX_Status& status);
  // Handles the complete, valid block of `bytes` at the start of the receive buffer and
  // removes it from there.
  void HandleBlock(NX_Status& status, int32_t bytes);
  void HandleData(NX_Status& status, int32_t bytes);
  uint8_t LastSentType() const { return m_send.Used() > 0 ? m_send.Type() : 0; }
  // Asks for the damaged block again while receiving, else resets.
  void RejectBlock(NX_Status& status, int32_t bytes);
  bool CompressPayload(NX_Status& status, NX_SppBlock& block);
  // The room to compress a payload, or to expand one into.
  uint8_t* Scratch();
  bool ExpandPayload(NX_Status& status);

  int32_t m_state = SPS_IDLE;
  NX_SppBlock m_receive;
  NX_SppBlock m_send;
  // The next data block, built ahead (m_aheadReady) from the packet's bytes at m_aheadOffset.
  NX_SppBlock m_ahead;
  bool m_aheadReady = false;
  uint32_t m_aheadOffset = 0;
  uint32_t m_aheadBytes = 0;
  uint32_t m_expected = 0;
  uint32_t m_received = 0;
  uint32_t m_total = 0;
  uint32_t m_bytesSent = 0;
  uint8_t m_sequence = 0;
  bool m_compression;
  bool m_compressionPays = true;
  int32_t m_fileThreshold;
  NX_String m_receivePath;
  uint32_t m_receiveSerial;
  mutable NX_String m_receiveBase;  // made from the two above when first needed
  std::shared_ptr<NX_SpoolGuard> m_spoolGuard;
  bool m_spooling = false;  // the packet being received goes into files under the guard
  uint64_t m_bytesReceived = 0;
  int64_t m_lastReceivedMillis = 0;
  uint32_t m_maxPacketSize = kDefaultMaxPacketSize;
  int64_t m_resetGapMillis = kResetGapMillis;
  std::unique_ptr<uint8_t[]> m_scratch;  // compression room
  uint32_t m_expandedLength = 0;
  // When the last block that asks for an acknowledgement went out or the peer's last block
  // came in (system clock).
  int64_t m_lastTrafficMillis = 0;
  // When our last reset went out (real time), until the next block follows it; -1 otherwise.
  int64_t m_resetWrittenMillis = -1;
  // Requests in a row to send the last block again.
  int32_t m_resendRequests = 0;
};
