// What the block protocol receives a packet into: memory for small packets, numbered chunk files
// for large ones, so a large packet never sits in memory whole.
//
// NX_FilePktSink writes chunk k (from 1) of a base name such as "C:\t\FilePktBuf.tmp" as
// "C:\t\FilePktBuf01.tmp" (k as at least two digits before the extension), 1000000 bytes each.
// The bytes of the chunk being filled are held in memory (one chunk at most) and written to its
// file in one piece once the chunk is full, the writes stop following each other, or reading
// begins: a file system takes one large write far faster than many small ones. A chunk's file is
// open only while it is written or read. The sink is read once, front to back: a chunk is
// deleted as soon as a read reaches its end, and every chunk left is deleted when the sink is
// destroyed.
//
// A sink belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_SpoolGuard.h"
#include "NX_Common_V1/NX_Txn.h"

class NX_MemPktSink : public NX_PktSource {
 public:
  // Holds exactly `total` bytes.
  explicit NX_MemPktSink(int32_t total);

  // The bytes written so far (the highest end of a write).
  int64_t Size() override { return m_written; }
  int32_t Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) override;
  int32_t Write(NX_Status& status, int64_t offset, const void* buffer, int32_t length) override;

 private:
  std::unique_ptr<uint8_t[]> m_data;
  int32_t m_total;
  int32_t m_written = 0;
};

class NX_FilePktSink : public NX_PktSource {
 public:
  static constexpr int32_t kChunkSize = 1000000;

  explicit NX_FilePktSink(const NX_String& basePath);
  ~NX_FilePktSink() override;

  // The sum of the chunk sizes.
  int64_t Size() override;
  int32_t Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) override;
  int32_t Write(NX_Status& status, int64_t offset, const void* buffer, int32_t length) override;

  // Holds the room its bytes take in a spool guard; it is given back once the chunks are gone.
  void Keep(NX_SpoolReservation reservation) { m_reservation = std::move(reservation); }

  // The path of chunk k (from 1) of a base name.
  static NX_String ChunkPath(const NX_String& basePath, int32_t chunk);
  // A base name of its own for one protocol object: the process id and a serial number added
  // to the file name, so connections and processes never share chunk files.
  static NX_String UniqueBase(const NX_String& basePath, uint32_t serial);

 private:
  struct Chunk {
    NX_Path path;
    NX_File file;
    int32_t size = 0;       // bytes in the file
    int32_t position = -1;  // of the open file; -1 when not known
    bool created = false;
    bool deleted = false;
  };
  // Makes the chunk entries up to index (from 0).
  void Reach(int32_t index);
  // Writes the held bytes into their chunk's file.
  bool Flush(NX_Status& status);
  bool Open(NX_Status& status, Chunk& chunk, const char* mode);
  bool SeekTo(Chunk& chunk, int32_t position);
  void Discard(Chunk& chunk);
  bool CheckNotRead(NX_Status& status, const Chunk& chunk, int32_t index);

  // Declared first, so that the room is given back only after the chunks are deleted.
  NX_SpoolReservation m_reservation;
  NX_String m_base;
  std::vector<std::unique_ptr<Chunk>> m_chunks;
  // Bytes written and not yet in their file: a run within one chunk, from m_heldOffset.
  std::unique_ptr<char[]> m_held;
  int64_t m_heldOffset = 0;
  int32_t m_heldLength = 0;
};
