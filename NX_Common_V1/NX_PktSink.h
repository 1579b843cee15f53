// What the block protocol receives a packet into: memory for small packets, numbered chunk files
// for large ones, so a large packet never sits in memory whole.
//
// NX_FilePktSink writes chunk k (from 1) of a base name such as "C:\t\FilePktBuf.tmp" as
// "C:\t\FilePktBuf01.tmp" (k as at least two digits before the extension), 1000000 bytes each.
// It is read once, front to back: a chunk is closed and deleted as soon as a read reaches its
// end, and every chunk left is deleted when the sink is destroyed.
//
// A sink belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_File.h"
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

  // The path of chunk k (from 1) of a base name.
  static NX_String ChunkPath(const NX_String& basePath, int32_t chunk);
  // A base name of its own for one protocol object: the process id and a serial number added
  // to the file name, so connections and processes never share chunk files.
  static NX_String UniqueBase(const NX_String& basePath, uint32_t serial);

 private:
  struct Chunk {
    NX_File file;
    int32_t size = 0;
    bool deleted = false;
  };
  // Creates the chunks up to index (from 0).
  bool Reach(NX_Status& status, int32_t index);
  void Discard(Chunk& chunk);

  NX_String m_base;
  std::vector<std::unique_ptr<Chunk>> m_chunks;
};
