/*
 * Moves packets between their separator-delimited byte form and the code that uses them, a window
 * at a time. Writers emit the whole form piece by piece into a copy-out state, which drops the
 * bytes before the wanted offset and reports when the window is full. The reader works the other
 * way: it buffers part of a packet, cuts fields out of it, refills when a field runs past the end,
 * and passes bulk bytes straight to the caller. Both rest on the packet's Read answering for any
 * offset, so no side needs the whole packet in memory.
 */
#include <algorithm>
#include <cstring>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Txn.h"

// On a miss the found pointer is set to the end of the range, so callers can use it as the end of
// the text either way.
bool TxnFindChar(const char* first, const char* last, char character, const char** found) {
  const void* hit = first < last ? std::memchr(first, character, last - first) : nullptr;
  *found = hit ? static_cast<const char*>(hit) : last;
  return hit != nullptr;
}

// Without a separator the rest of the range still becomes the text and the result is false. From
// "ab|cd" the first call gives "ab" and true, the second "cd" and false with the position at the
// end.
bool NX_TxnPktBuf::ReadField(NX_Status& status, NX_String& out, const char*& position,
                             const char* end, char separator) {
  const char* stop = nullptr;
  bool found = TxnFindChar(position, end, separator, &stop);
  out.AssignN(position, static_cast<int32_t>(stop - position));
  position = found ? stop + 1 : stop;
  return found;
}

// Fields are written without any escaping, so a separator inside the text would be read back as
// the end of the field.
bool NX_TxnPktBuf::CheckFieldText(NX_Status& status, const NX_String& text, const char* what) {
  if (!text.Find(kFieldSeparator) && !text.Find(kRecordSeparator)) return true;
  status.SetDescriptionF("%s '%s' holds a field or record separator and cannot be sent.", what,
                         text.c_str());
  return false;
}

// For a 5-byte piece, skip 8 becomes 3 and nothing is copied; skip 3 becomes 0 and the last two
// bytes are copied if there is room. Once this answers true, further pieces lie beyond the window
// and the caller can stop.
bool TxnCopyOut(NX_TxnCopyOut& state, const char* first, const char* last) {
  int64_t count = last - first;
  if (state.skip >= count) {
    state.skip -= count;
    return state.Full();
  }
  first += state.skip;
  state.skip = 0;
  int64_t room = state.end - state.next;
  int64_t copy = std::min<int64_t>(room, last - first);
  if (copy > 0) {
    std::memcpy(state.next, first, static_cast<size_t>(copy));
    state.next += copy;
  }
  return state.Full();
}

bool TxnCopyOutText(NX_TxnCopyOut& state, const NX_String& text) {
  return TxnCopyOut(state, text.c_str(), text.c_str() + text.GetLength());
}

bool TxnCopyOutChar(NX_TxnCopyOut& state, char character) {
  return TxnCopyOut(state, &character, &character + 1);
}

// Stopping before the separator loses nothing. If "abc" fills a 3-byte window, the next one starts
// at offset 3, skips the text on replay and begins with the separator.
bool TxnCopyOutField(NX_TxnCopyOut& state, const NX_String& text) {
  return TxnCopyOutText(state, text) || TxnCopyOutChar(state, NX_TxnPktBuf::kFieldSeparator);
}

// The size is taken once, so the packet should not change while it is read. The minimum of 16
// keeps the capacity above zero, from which doubling could not grow it.
NX_TxnReader::NX_TxnReader(NX_TxnPktBuf& packet, int32_t windowSize)
    : m_packet(packet), m_size(packet.Size()), m_capacity(std::max(windowSize, 16)) {
  // Only the bytes read into it are ever looked at.
  m_buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(m_capacity));
}

// An empty packet succeeds without a read. A short first read is an error only with requireFull;
// otherwise Refill fetches the rest.
bool NX_TxnReader::Start(NX_Status& status, bool requireFull) {
  m_windowOffset = 0;
  m_position = 0;
  m_length = 0;
  int64_t wanted = std::min<int64_t>(m_capacity, m_size);
  if (wanted > 0) m_length = m_packet.Read(status, 0, m_buffer.get(), static_cast<int32_t>(wanted));
  if (status.Failed()) return false;
  if (requireFull && m_length < wanted) {
    status.SetDescription("SERIALIZE_FROM_BUF_INIT() failed length text on txn->Read().");
    return false;
  }
  return true;
}

// False covers the end of the packet, a field that has reached the length limit, and a failed
// read; only the last sets the status. With capacity 16, position 10 and length 16, six bytes move
// to the front and up to ten are read behind them. With position 0 the buffer doubles to 32 first.
bool NX_TxnReader::Refill(NX_Status& status) {
  // Keep the unread bytes at the start of the buffer; grow it when they fill it.
  int32_t kept = m_length - m_position;
  if (m_position > 0) {
    std::memmove(m_buffer.get(), m_buffer.get() + m_position, static_cast<size_t>(kept));
    m_windowOffset += m_position;
    m_position = 0;
    m_length = kept;
  }
  if (m_length == m_capacity) {
    if (m_capacity >= kMaxFieldLength) return false;
    int32_t capacity = std::min(m_capacity * 2, kMaxFieldLength);
    auto grown = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(capacity));
    std::memcpy(grown.get(), m_buffer.get(), static_cast<size_t>(m_length));
    m_buffer = std::move(grown);
    m_capacity = capacity;
  }
  int64_t next = m_windowOffset + m_length;
  int64_t wanted = std::min<int64_t>(m_capacity - m_length, m_size - next);
  if (wanted <= 0) return false;
  int32_t count =
      m_packet.Read(status, next, m_buffer.get() + m_length, static_cast<int32_t>(wanted));
  if (status.Failed() || count <= 0) return false;
  m_length += count;
  return true;
}

bool NX_TxnReader::ReadField(NX_Status& status, NX_String& out) {
  for (;;) {
    // Worked out anew in each round, because Refill may shift the bytes or replace the buffer.
    const char* position = m_buffer.get() + m_position;
    const char* end = m_buffer.get() + m_length;
    const char* stop = nullptr;
    if (TxnFindChar(position, end, NX_TxnPktBuf::kFieldSeparator, &stop)) {
      out.AssignN(position, static_cast<int32_t>(stop - position));
      m_position = static_cast<int32_t>(stop + 1 - m_buffer.get());
      return true;
    }
    if (!Refill(status)) break;
  }
  // A failed read keeps its own description; running out of bytes gets one here.
  if (status.IsGood()) {
    status.SetDescription("SERIALIZE_FROM_BUF_TO_STRING() failed; Field separator not found.");
  }
  return false;
}

// The target is left untouched when the field cannot be read.
bool NX_TxnReader::ReadLong(NX_Status& status, int32_t* out) {
  NX_String text;
  if (!ReadField(status, text)) return false;
  *out = StringToLong(text);
  return true;
}

// May return fewer bytes than asked without a failed status when the packet ends, so callers must
// compare the count. With 10 bytes buffered and 50 wanted, 10 are copied and 40 are read directly.
int32_t NX_TxnReader::ReadBytes(NX_Status& status, void* out, int32_t count) {
  char* target = static_cast<char*>(out);
  int32_t done = 0;
  while (done < count) {
    if (m_position == m_length) {
      // The window is used up: read straight into the target, past the buffer.
      m_windowOffset += m_length;
      m_position = 0;
      m_length = 0;
      int64_t wanted = std::min<int64_t>(count - done, m_size - m_windowOffset);
      if (wanted <= 0) break;
      int32_t got =
          m_packet.Read(status, m_windowOffset, target + done, static_cast<int32_t>(wanted));
      if (status.Failed() || got <= 0) break;
      // The window stays empty but its offset moves on, so the next field read refills from just
      // behind these bytes.
      m_windowOffset += got;
      done += got;
      continue;
    }
    int32_t take = std::min(count - done, m_length - m_position);
    std::memcpy(target + done, m_buffer.get() + m_position, static_cast<size_t>(take));
    m_position += take;
    done += take;
  }
  return done;
}

const NX_String& NX_TxnResetPkt::StaticType() {
  static const NX_String type("TxnReset");
  return type;
}

// The whole packet is ten bytes, the eight of the type and two separators. The || chain serves
// only to stop once the window is full.
int32_t NX_TxnResetPkt::Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) {
  NX_TxnCopyOut state(offset, buffer, length);
  TxnCopyOutText(state, StaticType()) || TxnCopyOutChar(state, kFieldSeparator) ||
      TxnCopyOutChar(state, kRecordSeparator);
  return state.Written();
}

// Only the first kTypeWindow bytes are searched. If they hold no separator, all of the bytes read
// become the type; an empty packet or a failed read leaves it empty.
void NX_TxnPktBufFromSource::Type(NX_Status& status, NX_String& out) {
  out.Empty();
  char window[kTypeWindow];
  int64_t size = Size();
  int32_t wanted = static_cast<int32_t>(std::min<int64_t>(kTypeWindow, size));
  if (wanted <= 0) return;
  int32_t count = Read(status, 0, window, wanted);
  if (status.Failed() || count <= 0) return;
  const char* position = window;
  ReadField(status, out, position, window + count, kFieldSeparator);
}

// The status is discarded, so a failed read shows only as an empty type.
void NX_TxnPktBufFromSource::FixedType(NX_String& out) {
  LogPrintf("NX_TxnPktBuf::Type() called; s/be NX_TxnPktBuf::Type(status)");
  NX_Status scratch;
  Type(scratch, out);
}
