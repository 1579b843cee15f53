// Txn packets: the messages of the sync protocol. A packet is a text of fields, each followed by
// the field separator '|' (the first field names the packet's type; numbers are decimal text),
// optionally followed by attached files (NX_TxnFileList.h). A packet produces its bytes on
// demand, one window at a time (Read at any offset), so a large packet never sits in memory
// whole on the sending side.
//
// This header also holds the copy-out helpers that produce such windows, the field reader of
// the packet parsers, the reset packet "TxnReset", and the byte sources that connect packets
// with the block protocol (NX_PktRw.h).
//
// Ownership: a packet or source that is handed over "owned" is deleted by its new holder; one
// handed over "not owned" stays its giver's. A packet is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

class NX_TxnFileList;
struct NX_TxnFileEntry;

// A pointer that may or may not own what it points to.
template <class T>
class NX_MaybeOwned {
 public:
  NX_MaybeOwned() = default;
  NX_MaybeOwned(T* item, bool owns) : m_item(item), m_owns(owns) {}
  NX_MaybeOwned(const NX_MaybeOwned&) = delete;
  NX_MaybeOwned& operator=(const NX_MaybeOwned&) = delete;
  ~NX_MaybeOwned() { Reset(); }

  T* Get() const { return m_item; }
  T* operator->() const { return m_item; }
  bool Owns() const { return m_owns; }
  explicit operator bool() const { return m_item != nullptr; }

  // Drops the current item (deleting it when owned) and holds the new one.
  void Reset(T* item = nullptr, bool owns = false) {
    if (m_owns && m_item != item) delete m_item;
    m_item = item;
    m_owns = item != nullptr && owns;
  }
  // Hands the item out and forgets it; *owns tells whether the caller now owns it.
  T* Release(bool* owns) {
    T* item = m_item;
    if (owns) *owns = m_owns;
    m_item = nullptr;
    m_owns = false;
    return item;
  }

 private:
  T* m_item = nullptr;
  bool m_owns = false;
};

class NX_TxnPktBuf {
 public:
  static constexpr char kFieldSeparator = '|';
  static constexpr char kRecordSeparator = '\n';

  explicit NX_TxnPktBuf(int32_t version = 1) : m_version(version) {}
  NX_TxnPktBuf(const NX_TxnPktBuf&) = delete;
  NX_TxnPktBuf& operator=(const NX_TxnPktBuf&) = delete;
  virtual ~NX_TxnPktBuf() = default;

  // True for a packet over received bytes.
  virtual bool IsReceived() const { return false; }
  // The packet's type (its first field). The base answers FixedType.
  virtual void Type(NX_Status& status, NX_String& out) { FixedType(out); }
  // The type without a status: a message class answers its fixed name here.
  virtual void FixedType(NX_String& out) { out.Empty(); }
  // Length of the serialised packet in bytes.
  virtual int64_t Size() = 0;
  // Writes the bytes of the serialised packet from offset into the buffer, at most length of
  // them; answers the count written, 0 at the end.
  virtual int32_t Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) = 0;
  // Told by the packet's attached-file list of every file that arrives, before its bytes are
  // stored; the packet chooses the local target (NX_TxnFileEntry::target) or leaves it empty,
  // which discards the bytes.
  virtual void OnFileReceived(NX_TxnFileList& list, NX_TxnFileEntry& entry) {}

  char FieldSeparator() const { return kFieldSeparator; }
  char RecordSeparator() const { return kRecordSeparator; }
  int32_t Version() const { return m_version; }

  // Takes the text from position up to the separator (or up to end when there is none) into
  // out and moves position past the separator; answers whether the separator was found.
  static bool ReadField(NX_Status& status, NX_String& out, const char*& position, const char* end,
                        char separator);
  // A text that goes into a field must hold neither separator, or every later field would
  // shift; fails the status naming what the text is.
  static bool CheckFieldText(NX_Status& status, const NX_String& text, const char* what);

 private:
  int32_t m_version;
};

// Finds a character in [first, last); *found is its position (last when absent).
bool TxnFindChar(const char* first, const char* last, char character, const char** found);

// The state of one window being produced: bytes of the packet still to skip before the window
// starts, and the free part of the destination.
struct NX_TxnCopyOut {
  NX_TxnCopyOut(int64_t offset, void* buffer, int32_t length)
      : skip(offset),
        begin(static_cast<char*>(buffer)),
        next(static_cast<char*>(buffer)),
        end(static_cast<char*>(buffer) + (length > 0 ? length : 0)) {}

  int32_t Written() const { return static_cast<int32_t>(next - begin); }
  bool Full() const { return next == end; }

  int64_t skip;
  char* begin;
  char* next;
  char* end;
};

// Copies the part of [first, last) that falls into the window; answers true once the
// destination is full. A range wholly before the window only lowers the skip count.
bool TxnCopyOut(NX_TxnCopyOut& state, const char* first, const char* last);
bool TxnCopyOutText(NX_TxnCopyOut& state, const NX_String& text);
bool TxnCopyOutChar(NX_TxnCopyOut& state, char character);
// A text followed by the field separator.
bool TxnCopyOutField(NX_TxnCopyOut& state, const NX_String& text);

// Reads a packet forward, field by field, through a window of its bytes; used by every packet
// parser. Reading never goes back, so it works on received packets whose bytes are dropped as
// they are read.
class NX_TxnReader {
 public:
  // Fields longer than this fail as unterminated.
  static constexpr int32_t kMaxFieldLength = 1 << 20;

  NX_TxnReader(NX_TxnPktBuf& packet, int32_t windowSize);

  // Reads the first window. With requireFull, a window shorter than asked (the packet's size,
  // or the window size when smaller) fails with "SERIALIZE_FROM_BUF_INIT() failed length text
  // on txn->Read().".
  bool Start(NX_Status& status, bool requireFull);
  // The next field; fails with "SERIALIZE_FROM_BUF_TO_STRING() failed; Field separator not
  // found." when the packet ends before its separator.
  bool ReadField(NX_Status& status, NX_String& out);
  // The next field as a decimal number (a text that is no number gives 0).
  bool ReadLong(NX_Status& status, int32_t* out);
  // Up to count raw bytes; fewer only at the end of the packet.
  int32_t ReadBytes(NX_Status& status, void* out, int32_t count);

  // Packet offset of the next unread byte, and the bytes of the packet after it.
  int64_t Offset() const { return m_windowOffset + m_position; }
  int64_t Remaining() const { return m_size - Offset(); }
  NX_TxnPktBuf& Packet() { return m_packet; }

 private:
  // Keeps the unread bytes and appends the packet's next bytes; false when none came.
  bool Refill(NX_Status& status);

  NX_TxnPktBuf& m_packet;
  int64_t m_size;
  std::unique_ptr<char[]> m_buffer;
  int32_t m_capacity;
  int64_t m_windowOffset = 0;  // packet offset of m_buffer[0]
  int32_t m_position = 0;      // next unread byte in the buffer
  int32_t m_length = 0;        // bytes held in the buffer
};

// The packet that a protocol reset presents as received: "TxnReset|" and a line feed.
class NX_TxnResetPkt : public NX_TxnPktBuf {
 public:
  static const NX_String& StaticType();

  void FixedType(NX_String& out) override { out = StaticType(); }
  int64_t Size() override { return StaticType().GetLength() + 2; }
  int32_t Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) override;
};

// A byte source or sink of the block protocol: what it sends from, or receives into.
class NX_PktSource {
 public:
  NX_PktSource() = default;
  NX_PktSource(const NX_PktSource&) = delete;
  NX_PktSource& operator=(const NX_PktSource&) = delete;
  virtual ~NX_PktSource() = default;

  virtual int64_t Size() = 0;
  virtual int32_t Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) = 0;
  virtual int32_t Write(NX_Status& status, int64_t offset, const void* buffer, int32_t length) {
    return 0;
  }
};

// A source over a packet to send.
class NX_PktSourceFromTxn : public NX_PktSource {
 public:
  NX_PktSourceFromTxn(NX_TxnPktBuf* packet, bool ownsPacket) : m_packet(packet, ownsPacket) {}

  int64_t Size() override { return m_packet->Size(); }
  int32_t Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) override {
    return m_packet->Read(status, offset, buffer, length);
  }
  NX_TxnPktBuf* Packet() const { return m_packet.Get(); }

 private:
  NX_MaybeOwned<NX_TxnPktBuf> m_packet;
};

// A received packet over the bytes the block protocol received.
class NX_TxnPktBufFromSource : public NX_TxnPktBuf {
 public:
  static constexpr int32_t kTypeWindow = 200;

  NX_TxnPktBufFromSource(NX_PktSource* source, bool ownsSource) : m_source(source, ownsSource) {}

  bool IsReceived() const override { return true; }
  // The text before the first field separator within the first 200 bytes; empty when they
  // cannot be read.
  void Type(NX_Status& status, NX_String& out) override;
  // Logs that the status form should be used and answers it with a scratch status.
  void FixedType(NX_String& out) override;
  int64_t Size() override { return m_source->Size(); }
  int32_t Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) override {
    return m_source->Read(status, offset, buffer, length);
  }
  NX_PktSource* Source() const { return m_source.Get(); }

 private:
  NX_MaybeOwned<NX_PktSource> m_source;
};
