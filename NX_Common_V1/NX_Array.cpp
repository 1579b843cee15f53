/*
 * Keeps items of one size in a single heap block that grows by doubling. SetAt and InsertAt first
 * copy a new item's source if it lies inside the block, then make room, then build the item
 * through a hook, while items that only change place are moved as raw bytes. The checked
 * operations refuse a bad position before touching the block, and GetAt then hands out a zeroed
 * scratch item. After FreeAll the block is gone, and the next insertion allocates a new one.
 */
#include "NX_Common_V1/NX_Array.h"

#include <cstdlib>
#include <cstring>

NX_Array::NX_Array(int32_t itemSize) : m_itemSize(itemSize > 0 ? itemSize : 1) {
  m_data.reset(new uint8_t[static_cast<size_t>(kInitialCapacity) * m_itemSize]);
  m_capacity = kInitialCapacity;
}

// Derived arrays free their items in their own destructor (FreeAll), while their hooks still
// reach them; whatever remains here is plain bytes.
NX_Array::~NX_Array() = default;

uint8_t* NX_Array::ItemAddress(int32_t index) const {
  return m_data.get() + static_cast<size_t>(index) * static_cast<size_t>(m_itemSize);
}

void* NX_Array::Scratch() const {
  if (!m_scratch) m_scratch.reset(new uint8_t[static_cast<size_t>(m_itemSize)]);
  std::memset(m_scratch.get(), 0, static_cast<size_t>(m_itemSize));
  return m_scratch.get();
}

void* NX_Array::GetAt(int32_t index) {
  if (!NX_VERIFY(index >= 0 && index < m_count)) return Scratch();
  return ItemAddress(index);
}

const void* NX_Array::GetAt(int32_t index) const {
  if (!NX_VERIFY(index >= 0 && index < m_count)) return Scratch();
  return ItemAddress(index);
}

void NX_Array::Reserve(int32_t index) {
  if (index < m_capacity) return;
  // Counting in 64 bits keeps the doubling from wrapping before the size check below. With
  // capacity 8, index 8 gives 16 and index 40 gives 64.
  int64_t capacity = m_capacity > 0 ? m_capacity : kInitialCapacity;
  while (capacity <= index) capacity *= 2;
  if (capacity > INT32_MAX / m_itemSize) std::abort();
  std::unique_ptr<uint8_t[]> data(new uint8_t[static_cast<size_t>(capacity) * m_itemSize]);
  if (m_count > 0) {
    // The bytes move without hooks, and the old block is freed without DestroyItem, so each item
    // still exists exactly once.
    std::memcpy(data.get(), m_data.get(), static_cast<size_t>(m_count) * m_itemSize);
  }
  m_data = std::move(data);
  m_capacity = static_cast<int32_t>(capacity);
}

const void* NX_Array::StableSource(const void* source, std::unique_ptr<uint8_t[]>& copy) const {
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  const uint8_t* begin = m_data.get();
  if (begin == nullptr || bytes < begin ||
      bytes >= begin + static_cast<size_t>(m_capacity) * m_itemSize) {
    return source;
  }
  copy.reset(new uint8_t[static_cast<size_t>(m_itemSize)]);
  std::memcpy(copy.get(), source, static_cast<size_t>(m_itemSize));
  return copy.get();
}

bool NX_Array::SetAt(int32_t index, const void* source) {
  if (!NX_VERIFY(index >= 0 && index <= m_count)) return false;
  if (index < m_count) {
    AssignItem(ItemAddress(index), source);
    return true;
  }
  // An item of this array as the source: its bytes stay valid while the block moves.
  std::unique_ptr<uint8_t[]> copy;
  source = StableSource(source, copy);
  Reserve(index);
  ConstructItem(ItemAddress(index), source);
  ++m_count;
  return true;
}

bool NX_Array::InsertAt(int32_t index, const void* source) {
  if (!NX_VERIFY(index >= 0 && index <= m_count)) return false;
  std::unique_ptr<uint8_t[]> copy;
  source = StableSource(source, copy);
  Reserve(m_count);
  std::memmove(ItemAddress(index + 1), ItemAddress(index),
               static_cast<size_t>(m_count - index) * m_itemSize);
  // The slot still holds the bytes of the item just moved up, so it is built anew; assigning could
  // release what that item still owns.
  ConstructItem(ItemAddress(index), source);
  ++m_count;
  return true;
}

void NX_Array::AppendRaw(const void* items, int32_t count) {
  if (count <= 0) return;
  // Reserve takes the last new index, not a count: 8 items plus 20 reserve index 27, which gives
  // capacity 32. The source must lie outside this block, since growing frees it.
  Reserve(m_count + count - 1);
  std::memcpy(ItemAddress(m_count), items, static_cast<size_t>(count) * m_itemSize);
  m_count += count;
}

bool NX_Array::RemoveAt(int32_t index) {
  if (!NX_VERIFY(index >= 0 && index < m_count)) return false;
  DestroyItem(ItemAddress(index));
  std::memmove(ItemAddress(index), ItemAddress(index + 1),
               static_cast<size_t>(m_count - index - 1) * m_itemSize);
  --m_count;
  return true;
}

void NX_Array::RemoveAll() {
  for (int32_t i = 0; i < m_count; ++i) DestroyItem(ItemAddress(i));
  m_count = 0;
}

void NX_Array::FreeAll() {
  RemoveAll();
  m_data.reset();
  m_capacity = 0;
}

void NX_Array::ConstructItem(void* item, const void* source) {
  std::memcpy(item, source, static_cast<size_t>(m_itemSize));
}

void NX_Array::AssignItem(void* item, const void* source) {
  // SetAt may pass an item as its own source, so the ranges can overlap.
  std::memmove(item, source, static_cast<size_t>(m_itemSize));
}

void NX_Array::DestroyItem(void* item) {}
