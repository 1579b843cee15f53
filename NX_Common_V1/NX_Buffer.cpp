/*
 * Keeps a byte block that grows on demand and tracks how much of it is in use. Reserve makes every
 * block a buffer owns; Put calls it to grow and then leaves the checked copy to Write. A failed
 * allocation is answered with false, not an exception, and the constructors, which cannot answer,
 * leave the buffer empty.
 */
#include "NX_Common_V1/NX_Buffer.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

NX_Buffer::NX_Buffer(int32_t size) {
  if (size >= 1) Reserve(size, false);
}

NX_Buffer::NX_Buffer(const NX_Buffer& other) {
  // The whole block is copied, including bytes past the length, so a later SetLength finds them in
  // the copy too.
  if (other.m_capacity > 0 && Reserve(other.m_capacity, false)) {
    std::memcpy(m_data, other.m_data, static_cast<size_t>(other.m_capacity));
    m_length = other.m_length;
  }
}

NX_Buffer& NX_Buffer::operator=(const NX_Buffer& other) {
  if (this != &other) {
    NX_Buffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

NX_Buffer::NX_Buffer(NX_Buffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_length(std::exchange(other.m_length, 0)) {}

NX_Buffer& NX_Buffer::operator=(NX_Buffer&& other) noexcept {
  if (this != &other) {
    Free();
    m_data = std::exchange(other.m_data, nullptr);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_length = std::exchange(other.m_length, 0);
  }
  return *this;
}

bool NX_Buffer::Reserve(int32_t capacity, bool keep) {
  if (!NX_VERIFY(capacity >= 0)) return false;
  if (capacity > m_capacity) {
    auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)];
    if (block == nullptr) return false;
    // Only the bytes in use move over: with a length of 10 in a block of 16, growing to 32 copies
    // 10.
    if (keep && m_length > 0) std::memcpy(block, m_data, static_cast<size_t>(m_length));
    delete[] m_data;
    m_data = block;
    m_capacity = capacity;
  }
  if (!keep) m_length = 0;
  return true;
}

bool NX_Buffer::Write(int32_t offset, const void* bytes, int32_t count) {
  // The sum is taken in 64 bits because two large 32-bit values would overflow before the
  // comparison.
  if (!NX_VERIFY(offset >= 0 && count >= 0 &&
                 static_cast<int64_t>(offset) + count <= m_capacity)) {
    return false;
  }
  // The source may lie inside this block, so the copy must allow overlap.
  if (count > 0) std::memmove(m_data + offset, bytes, static_cast<size_t>(count));
  // The length never shrinks: with a length of 10, 4 bytes at offset 8 make it 12, and at offset 0
  // leave it 10.
  if (offset + count > m_length) m_length = offset + count;
  return true;
}

bool NX_Buffer::Put(int32_t offset, const void* bytes, int32_t count) {
  if (!NX_VERIFY(offset >= 0 && count >= 0 && static_cast<int64_t>(offset) + count <= INT32_MAX)) {
    return false;
  }
  if (offset + count <= m_capacity) return Write(offset, bytes, count);
  // Growing frees the old block, which may hold the bytes themselves.
  const auto* source = static_cast<const uint8_t*>(bytes);
  std::unique_ptr<uint8_t[]> copy;
  const auto at = reinterpret_cast<uintptr_t>(source);
  const auto block = reinterpret_cast<uintptr_t>(m_data);
  if (m_data != nullptr && at >= block && at < block + static_cast<uintptr_t>(m_capacity)) {
    copy.reset(new (std::nothrow) uint8_t[static_cast<size_t>(count)]);
    if (copy == nullptr) return false;
    std::memcpy(copy.get(), source, static_cast<size_t>(count));
    source = copy.get();
  }
  // At offset 0 the new bytes outnumber the old capacity and cover all the old content, so nothing
  // needs keeping.
  if (!Reserve(offset + count, offset >= 1)) return false;
  return Write(offset, source, count);
}

bool NX_Buffer::SetLength(int32_t length) {
  if (!NX_VERIFY(length >= 0 && length <= m_capacity)) return false;
  m_length = length;
  return true;
}

void NX_Buffer::Free() {
  delete[] m_data;
  m_data = nullptr;
  m_capacity = 0;
  m_length = 0;
}
