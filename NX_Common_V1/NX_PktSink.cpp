/*
 * Stores the bytes of one packet and gives them back, from a fixed memory buffer or from a row of
 * chunk files. In the file sink, Write() gathers consecutive bytes in m_held, Flush() puts that
 * run into its chunk's file, and Read() flushes first and then deletes chunks as it passes them.
 * Writing therefore has to be finished before reading starts, since a deleted chunk can be neither
 * written nor read again. Failures are reported through the status, while a short count by itself
 * just means that the data ended.
 */
#include "NX_Common_V1/NX_PktSink.h"

#include <algorithm>
#include <cstring>

#include "platform/os/plat_process.h"

// At least one byte is allocated even for an empty packet, but m_total stays 0, so a write of one
// byte or more is refused.
NX_MemPktSink::NX_MemPktSink(int32_t total)
    : m_data(new uint8_t[static_cast<size_t>(std::max(total, 1))]), m_total(std::max(total, 0)) {}

int32_t NX_MemPktSink::Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) {
  if (offset < 0 || offset >= m_written || length <= 0) return 0;
  // With 100 bytes written, a read of 50 at offset 90 returns 10.
  int32_t count = static_cast<int32_t>(std::min<int64_t>(length, m_written - offset));
  std::memcpy(buffer, m_data.get() + offset, static_cast<size_t>(count));
  return count;
}

int32_t NX_MemPktSink::Write(NX_Status& status, int64_t offset, const void* buffer,
                             int32_t length) {
  if (length <= 0) return 0;
  // A write that does not fit is refused whole; nothing is stored up to the limit.
  if (offset < 0 || offset + length > m_total) {
    status.SetDescriptionF("NX_MemPktSink::Write() of %ld bytes at %lld passes its %ld bytes.",
                           static_cast<long>(length), static_cast<long long>(offset),
                           static_cast<long>(m_total));
    return 0;
  }
  std::memcpy(m_data.get() + offset, buffer, static_cast<size_t>(length));
  // Writing earlier bytes again does not lower the size.
  m_written = std::max(m_written, static_cast<int32_t>(offset + length));
  return length;
}

namespace {

// Splits a path text into the part before the file name's extension and the extension (with
// its dot); either separator ends a folder.
void SplitExtension(const NX_String& path, NX_String& stem, NX_String& extension) {
  int32_t nameStart = 0;
  for (int32_t i = path.GetLength() - 1; i >= 0; --i) {
    if (path[i] == '\\' || path[i] == '/') {
      nameStart = i + 1;
      break;
    }
  }
  int32_t dot = -1;
  // A dot inside a folder name is no extension: "C:\a.b\file" keeps its whole text as the stem.
  if (path.ReverseFind('.', -1, &dot) && dot >= nameStart) {
    stem = path.Left(dot);
    extension = path.MidFrom(dot);
  } else {
    stem = path;
    extension.Empty();
  }
}

}  // namespace

NX_String NX_FilePktSink::ChunkPath(const NX_String& basePath, int32_t chunk) {
  NX_String stem;
  NX_String extension;
  SplitExtension(basePath, stem, extension);
  // Two digits are a minimum: chunk 100 of "Buf.tmp" becomes "Buf100.tmp".
  return stem + FormatString("%02ld", static_cast<long>(chunk)) + extension;
}

NX_String NX_FilePktSink::UniqueBase(const NX_String& basePath, uint32_t serial) {
  NX_String stem;
  NX_String extension;
  SplitExtension(basePath, stem, extension);
  // Process 812 with serial 3 turns "Buf.tmp" into "Buf-812-3-.tmp". The last dash keeps the chunk
  // number apart: without it, serial 3 with chunk 101 and serial 31 with chunk 01 would both end
  // in "3101".
  return stem +
         FormatString("-%lu-%lu-", static_cast<unsigned long>(plat::CurrentProcessId()),
                      static_cast<unsigned long>(serial)) +
         extension;
}

NX_FilePktSink::NX_FilePktSink(const NX_String& basePath) : m_base(basePath) {}

NX_FilePktSink::~NX_FilePktSink() {
  for (auto& chunk : m_chunks) Discard(*chunk);
}

void NX_FilePktSink::Discard(Chunk& chunk) {
  if (chunk.deleted) return;
  // Closed before deletion, as Windows does not normally delete a file that is still open.
  chunk.file.Close();
  // A file this sink did not make is left on the disk.
  if (chunk.created) chunk.file.Delete();
  chunk.deleted = true;
}

bool NX_FilePktSink::CheckNotRead(NX_Status& status, const Chunk& chunk, int32_t index) {
  if (!chunk.deleted) return true;
  // The index counts from 0 but file names from 1, so the message shows the number in the file
  // name.
  status.SetDescriptionF("Receive file chunk %ld was already read.", static_cast<long>(index + 1));
  return false;
}

int64_t NX_FilePktSink::Size() {
  int64_t size = 0;
  // Deleted chunks keep their size, so the total does not shrink while the packet is read.
  for (auto& chunk : m_chunks) size += chunk->size;
  if (m_heldLength > 0) {
    // Held bytes that reach past their chunk's file count too.
    size_t index = static_cast<size_t>(m_heldOffset / kChunkSize);
    int32_t end = static_cast<int32_t>(m_heldOffset % kChunkSize) + m_heldLength;
    int32_t stored = index < m_chunks.size() ? m_chunks[index]->size : 0;
    // If 800 bytes are in the file and the run covers 600 to 900, just the 100 new bytes are
    // added.
    size += std::max(end - stored, 0);
  }
  return size;
}

// Makes entries, not files. Chunks are held by pointer, so a Chunk reference stays valid when the
// vector grows.
void NX_FilePktSink::Reach(int32_t index) {
  while (static_cast<int32_t>(m_chunks.size()) <= index) {
    auto chunk = std::make_unique<Chunk>();
    chunk->path = ChunkPath(m_base, static_cast<int32_t>(m_chunks.size()) + 1);
    m_chunks.push_back(std::move(chunk));
  }
}

bool NX_FilePktSink::Open(NX_Status& status, Chunk& chunk, const char* mode) {
  // An open file is accepted whatever mode it was opened in; Flush() closes it first to be sure of
  // its own mode.
  if (chunk.file.IsOpen()) return true;
  if (!chunk.file.OpenPath(status, chunk.path, mode)) return false;
  chunk.position = 0;
  return true;
}

bool NX_FilePktSink::SeekTo(Chunk& chunk, int32_t position) {
  if (chunk.position == position) return true;
  // After a failed seek the position is unknown, and -1 makes the next call seek again.
  chunk.position = chunk.file.Seek(position) ? position : -1;
  return chunk.position == position;
}

bool NX_FilePktSink::Flush(NX_Status& status) {
  if (m_heldLength == 0) return true;
  int32_t index = static_cast<int32_t>(m_heldOffset / kChunkSize);
  int32_t within = static_cast<int32_t>(m_heldOffset % kChunkSize);
  int32_t length = m_heldLength;
  // Cleared before anything can fail, so a run that cannot be written is dropped and not tried
  // again.
  m_heldLength = 0;
  Reach(index);
  Chunk& chunk = *m_chunks[static_cast<size_t>(index)];
  if (!CheckNotRead(status, chunk, index)) return false;
  // The chunk's file was made by the write that began the run.
  chunk.file.Close();
  // "r+b" keeps what earlier runs put into the file, where "w+b" would empty it.
  if (!Open(status, chunk, "r+b")) return false;
  if (!SeekTo(chunk, within)) {
    status.SetDescriptionF("Unable to position in receive file '%s'.", chunk.path.CStr());
    return false;
  }
  chunk.file.Write(status, m_held.get(), length);
  chunk.file.Close();
  if (status.Failed()) return false;
  chunk.size = std::max(chunk.size, within + length);
  return true;
}

// Splits the bytes at chunk borders: 2000 bytes at 999000 put 1000 into the first chunk, which is
// then flushed, and 1000 into the second. The count returned includes bytes still held in memory,
// so a disk error may first show in a later write or the first read.
int32_t NX_FilePktSink::Write(NX_Status& status, int64_t offset, const void* buffer,
                              int32_t length) {
  if (offset < 0 || length <= 0) return 0;
  const char* bytes = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < length) {
    int64_t at = offset + done;
    int32_t index = static_cast<int32_t>(at / kChunkSize);
    int32_t within = static_cast<int32_t>(at % kChunkSize);
    if (index < static_cast<int32_t>(m_chunks.size()) &&
        !CheckNotRead(status, *m_chunks[static_cast<size_t>(index)], index)) {
      return done;
    }
    // A run stays within one chunk, so Flush() has a single file to write and m_held cannot
    // overflow.
    bool continues = m_heldLength > 0 && at == m_heldOffset + m_heldLength &&
                     index == static_cast<int32_t>(m_heldOffset / kChunkSize);
    if (!continues) {
      // The old run must reach its file before m_heldOffset moves, or its bytes would be written
      // in the wrong place.
      if (!Flush(status)) return done;
      m_heldOffset = at;
      // A new chunk's file is made at once, so a receive folder that cannot take it fails the
      // first write rather than the reader.
      Reach(index);
      Chunk& chunk = *m_chunks[static_cast<size_t>(index)];
      if (!chunk.created) {
        if (!Open(status, chunk, "w+b")) return done;
        chunk.file.Close();
        chunk.created = true;
      }
    }
    if (!m_held) m_held.reset(new char[kChunkSize]);
    int32_t count = std::min(length - done, kChunkSize - within);
    std::memcpy(m_held.get() + (at - m_heldOffset), bytes + done, static_cast<size_t>(count));
    m_heldLength += count;
    done += count;
    if (within + count == kChunkSize && !Flush(status)) return done;  // the chunk is full
  }
  return done;
}

int32_t NX_FilePktSink::Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) {
  if (offset < 0 || length <= 0) return 0;
  // Reading begins: what is held goes to its file, and the memory is given back.
  if (!Flush(status)) return 0;
  m_held.reset();
  char* bytes = static_cast<char*>(buffer);
  int32_t done = 0;
  // Chunks wholly before the offset are not read again.
  for (int64_t i = 0; i < offset / kChunkSize && i < static_cast<int64_t>(m_chunks.size()); ++i) {
    Discard(*m_chunks[static_cast<size_t>(i)]);
  }
  while (done < length) {
    int64_t at = offset + done;
    int32_t index = static_cast<int32_t>(at / kChunkSize);
    int32_t within = static_cast<int32_t>(at % kChunkSize);
    if (index >= static_cast<int32_t>(m_chunks.size())) break;
    Chunk& chunk = *m_chunks[static_cast<size_t>(index)];
    // Tested before the chunk is opened, so a read at the end of the data returns short without an
    // error.
    if (within >= chunk.size) break;
    if (!CheckNotRead(status, chunk, index) || !Open(status, chunk, "rb")) break;
    if (!SeekTo(chunk, within)) {
      status.SetDescriptionF("Unable to position in receive file '%s'.", chunk.path.CStr());
      break;
    }
    int32_t count = std::min(length - done, chunk.size - within);
    int32_t got = chunk.file.Read(status, bytes + done, count);
    if (status.Failed() || got <= 0) break;
    // Keeping the position lets the next read in sequence go on without a seek.
    chunk.position += got;
    done += got;
    if (within + got >= chunk.size) Discard(chunk);
  }
  return done;
}
