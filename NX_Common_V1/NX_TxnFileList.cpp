/*
 * Converts a list of attached files to and from the bytes that follow a packet's own fields. On
 * the sending side sizes are fixed when a file is added, and each requested window is made by
 * replaying the form from its first byte while the copy-out state discards what lies before the
 * window. File contents are read from disk only when a window reaches them, with one handle kept
 * open between calls. On the receiving side the entries come first, the owner picks their targets,
 * and then the contents are consumed in the same order.
 */
#include "NX_Common_V1/NX_TxnFileList.h"

#include <algorithm>

#include "NX_Common_V1/NX_Log.h"

namespace {

// Measures the text made by the same conversion that Serialize writes, so announced and written
// lengths agree: 120 counts 3, and an unknown size of -1 counts 2.
int32_t Digits(int64_t value) {
  return LongToString(static_cast<int32_t>(value)).GetLength();
}

// Bounds the memory StoreFile needs, however large the file is.
constexpr int32_t kCopyPiece = 64 * 1024;

}  // namespace

NX_TxnFileList::NX_TxnFileList(NX_TxnPktBuf* owner) : m_owner(owner) {}

NX_TxnFileList::~NX_TxnFileList() {
  m_file.Close();
}

// The file is only measured here. Its contents are read later, so it must stay in place, at least
// this long, until the last window has been sent.
bool NX_TxnFileList::AddFile(NX_Status& status, const NX_Path& path, const NX_Path& name) {
  if (!NX_TxnPktBuf::CheckFieldText(status, path.ToString(), "File path") ||
      !NX_TxnPktBuf::CheckFieldText(status, name.ToString(), "File name")) {
    return false;
  }
  NX_File file;
  file.OpenPath(status, path, "rb");
  if (status.Failed()) return false;
  int64_t length = file.Length();
  file.Close();
  // Sizes are held as 32-bit values: 2147483647 bytes still pass, one more is refused, and so is a
  // negative length.
  if (length < 0 || length > INT32_MAX) {
    status.SetDescriptionF("File '%s' is too large to attach.", path.CStr());
    return false;
  }
  auto entry = std::make_unique<NX_TxnFileEntry>();
  entry->size = static_cast<int32_t>(length);
  entry->path = path;
  entry->name = name;
  m_entries.push_back(std::move(entry));
  return true;
}

// Must mirror Serialize field by field. One 5-byte file with path "/a/b" and name "b" gives 2 + 4
// + 2 + 5 + 2 + 5 = 20 bytes, or 15 with names only.
int64_t NX_TxnFileList::SerializedSize() const {
  int64_t size = Digits(GetCount()) + 1;
  if (m_versionOn) size += 4;
  for (const auto& entry : m_entries) {
    size += Digits(entry->size) + 1;
    size += entry->path.ToString().GetLength() + 1;
    size += entry->name.ToString().GetLength() + 1;
    if (!m_namesOnly) size += std::max(entry->size, 0);
  }
  return size;
}

int32_t NX_TxnFileList::Serialize(NX_Status& status, int64_t offset, void* buffer, int32_t length) {
  NX_TxnCopyOut state(offset, buffer, length);
  Serialize(status, state);
  return status.Failed() ? 0 : state.Written();
}

// True also means failure, so the caller has to look at the status before it takes the window as
// full.
bool NX_TxnFileList::Serialize(NX_Status& status, NX_TxnCopyOut& state) {
  if (TxnCopyOutField(state, LongToString(GetCount()))) return true;
  if (m_versionOn) {
    if (TxnCopyOutField(state, "2") || TxnCopyOutField(state, m_namesOnly ? "1" : "0")) {
      return true;
    }
  }
  for (const auto& entry : m_entries) {
    if (TxnCopyOutField(state, LongToString(entry->size)) ||
        TxnCopyOutField(state, entry->path.ToString()) ||
        TxnCopyOutField(state, entry->name.ToString())) {
      return true;
    }
  }
  if (m_namesOnly) return state.Full();
  for (const auto& entry : m_entries) {
    if (!CopyFileOut(status, *entry, state)) return true;
    if (state.Full()) return true;
  }
  return state.Full();
}

// On entry skip counts from this file's first byte. With size 100, skip 30 and room for 50, bytes
// 30 to 79 are read and the file stays open; a following window arrives with skip 80, reads the
// last 20 and closes it. True means no failure, not a full window.
bool NX_TxnFileList::CopyFileOut(NX_Status& status, NX_TxnFileEntry& entry, NX_TxnCopyOut& state) {
  int64_t size = std::max(entry.size, 0);
  // Handles empty files and files wholly before the window without opening them.
  if (state.skip >= size) {
    state.skip -= size;
    return true;
  }
  if (m_openEntry != &entry) {
    m_file.Close();
    // Cleared before the open, so a failed open is not taken for an open file next time.
    m_openEntry = nullptr;
    m_file.OpenPath(status, entry.path, "rb");
    if (status.Failed()) return false;
    m_openEntry = &entry;
  }
  int64_t start = state.skip;
  int64_t count = std::min<int64_t>(size - start, state.end - state.next);
  // The handle's position cannot be relied on, because a window need not start where the previous
  // one ended.
  m_file.Seek(static_cast<int32_t>(start));
  int32_t got = m_file.Read(status, state.next, static_cast<int32_t>(count));
  if (status.Failed()) return false;
  // The announced size may already have gone out, so a file that has shrunk must fail; otherwise
  // the bytes of later files would move up into its place.
  if (got < count) {
    status.SetDescriptionF("Attached file '%s' holds fewer than its %ld bytes.", entry.path.CStr(),
                           static_cast<long>(entry.size));
    return false;
  }
  state.next += got;
  state.skip = 0;
  if (start + got >= size) {  // this file is done
    m_file.Close();
    m_openEntry = nullptr;
  }
  return true;
}

void NX_TxnFileList::FileReceived(NX_TxnFileEntry& entry) {
  if (m_owner) m_owner->OnFileReceived(*this, entry);
}

bool NX_TxnFileList::Deserialize(NX_Status& status, NX_TxnReader& reader) {
  int32_t count = 0;
  if (!reader.ReadLong(status, &count)) return false;
  if (m_versionOn) {
    NX_String version;
    NX_String namesOnly;
    if (!reader.ReadField(status, version) || !reader.ReadField(status, namesOnly)) return false;
    m_namesOnly = namesOnly == "1";
  }
  // Every entry takes at least its three separators.
  if (count < 0 || int64_t{count} * 3 > reader.Remaining()) {
    status.SetDescriptionF("Attached file list announces %ld files in %lld bytes.",
                           static_cast<long>(count), static_cast<long long>(reader.Remaining()));
    return false;
  }
  // Entries already in the list stay ahead of the new ones and take no bytes from this packet.
  size_t first = m_entries.size();
  for (int32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<NX_TxnFileEntry>();
    NX_String size;
    NX_String path;
    NX_String name;
    if (!reader.ReadField(status, size) || !reader.ReadField(status, path) ||
        !reader.ReadField(status, name)) {
      return false;
    }
    entry->size = StringToLong(size);
    entry->path = path;
    entry->name = name;
    // Each size is checked alone. Two files of 60 bytes over 100 content bytes both pass here; the
    // second fails in StoreFile, where only 40 remain.
    if (entry->size < 0 || (!m_namesOnly && entry->size > reader.Remaining())) {
      status.SetDescriptionF("Attached file '%s' announces %ld bytes; the packet holds %lld.",
                             name.c_str(), static_cast<long>(entry->size),
                             static_cast<long long>(reader.Remaining()));
      return false;
    }
    // The entry lives on the heap, so this reference survives the move into the vector and any
    // later growth of it.
    NX_TxnFileEntry& added = *entry;
    m_entries.push_back(std::move(entry));
    // Has to happen before the second loop, since StoreFile reads the target chosen here.
    FileReceived(added);
  }
  if (m_namesOnly) return true;
  for (size_t i = first; i < m_entries.size(); ++i) {
    if (!StoreFile(status, *m_entries[i], reader)) return false;
  }
  return true;
}

// Consumes exactly the announced bytes even when they are dropped, because the next file starts
// right behind them.
bool NX_TxnFileList::StoreFile(NX_Status& status, NX_TxnFileEntry& entry, NX_TxnReader& reader) {
  bool keep = !entry.target.ToString().IsEmpty();
  const NX_Path& shown = keep ? entry.target : entry.name;
  // Checked before the open, since "w+b" empties an existing file.
  if (entry.size > reader.Remaining()) {
    status.SetDescription(NX_String("SERIALIZE_FROM_BUF_TO_FILE(") + shown.ToString() +
                          ") failed; Insufficient bytes");
    return false;
  }
  NX_File file;
  if (keep) {
    file.OpenPath(status, entry.target, "w+b");
    if (status.Failed()) return false;
  } else {
    LogPrintf("*** Attached file '%s' (%ld bytes) has no place here; its bytes were dropped ***",
              entry.name.CStr(), static_cast<long>(entry.size));
  }
  std::unique_ptr<char[]> piece(new char[kCopyPiece]);
  int32_t left = entry.size;
  // A file of 150000 bytes goes through as 65536, 65536 and 18928. An empty file skips the loop
  // but is still created if it has a target.
  while (left > 0) {
    int32_t want = std::min(left, kCopyPiece);
    int32_t got = reader.ReadBytes(status, piece.get(), want);
    if (status.Failed()) return false;
    if (got < want) {
      status.SetDescription(NX_String("SERIALIZE_FROM_BUF_TO_FILE(") + shown.ToString() +
                            ") failed; Insufficient bytes");
      return false;
    }
    if (keep) {
      file.Write(status, piece.get(), got);
      if (status.Failed()) return false;
    }
    left -= got;
  }
  file.Close();
  return true;
}
