// NX_Buffer: a byte block with a capacity and a length in use. The buffer owns its block; copies
// copy it.
//
// Write never writes past the block: a write that would (or a negative offset or count) fails a
// check (NX_VERIFY: stops debug builds, fails in release builds) and writes nothing. Put grows
// the block instead. Sizes are 32-bit.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Defs.h"

class NX_Buffer {
 public:
  // Empty; a size of 1 or more reserves that many bytes.
  explicit NX_Buffer(int32_t size = 0);
  NX_Buffer(const NX_Buffer& other);
  NX_Buffer& operator=(const NX_Buffer& other);
  NX_Buffer(NX_Buffer&& other) noexcept;
  NX_Buffer& operator=(NX_Buffer&& other) noexcept;
  ~NX_Buffer() { Free(); }

  // Grows the block to at least the capacity: a new block, with the old bytes copied when keep
  // is set. Without keep the length becomes 0, also when the block was large enough. False
  // when the memory cannot be had (the buffer is then unchanged).
  bool Reserve(int32_t capacity, bool keep);
  // Copies the bytes into the block at the offset; the length becomes at least offset + count.
  bool Write(int32_t offset, const void* bytes, int32_t count);
  // Like Write, but first grows the block to offset + count when needed, keeping the old bytes
  // only when the offset is 1 or more.
  bool Put(int32_t offset, const void* bytes, int32_t count);
  // A length up to the capacity.
  bool SetLength(int32_t length);
  // Frees the block; the buffer is empty again.
  void Free();

  uint8_t* Data() { return m_data; }
  const uint8_t* Data() const { return m_data; }
  // The block as characters ("" while there is none).
  const char* Chars() const { return m_data ? reinterpret_cast<const char*>(m_data) : ""; }
  int32_t Capacity() const { return m_capacity; }
  int32_t Length() const { return m_length; }

 private:
  uint8_t* m_data = nullptr;
  int32_t m_capacity = 0;
  int32_t m_length = 0;
};
