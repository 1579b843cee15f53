// The caches of kept keys.
#include "NX_Common_V1/NX_DbKeyCache.h"

#include <algorithm>
#include <cstring>

#include "NX_Common_V1/NX_DbCoding.h"

namespace {

// An entry: slot id, length, sort prefix, then the key bytes, padded to 8 bytes.
constexpr int32_t kEntryHeader = 16;
constexpr int32_t kOffsetBits = 13;

int32_t EntrySize(int32_t length) {
  return (kEntryHeader + length + 7) & ~7;
}

}  // namespace

NX_DbKeyCache::~NX_DbKeyCache() {
  Clear();
}

void NX_DbKeyCache::Bind(NX_DbMemoryBudget* budget) {
  if (budget == m_budget.Get()) return;
  Clear();
  m_budget = budget;
}

template <class T>
T* NX_DbKeyCache::SlotTable<T>::Reach(NX_DbMemoryBudget* budget, NX_DbBudgetUser* user,
                                      int32_t slotId) {
  if (T* place = Place(slotId)) return place;
  if (slotId < 0 || !budget || !budget->Charge(user, kPageBytes)) return nullptr;
  const auto page = static_cast<size_t>(slotId) / kPage;
  if (page >= m_pages.size()) m_pages.resize(page + 1);
  m_pages[page].reset(new T[kPage]());
  ++m_pageCount;
  return Place(slotId);
}

void NX_DbKeyCache::Clear() {
  if (m_budget) {
    m_budget->RemoveBlocks(this);
    int64_t bytes = m_where.Bytes() + m_prefixes.Bytes();
    for (const Block& block : m_blocks) bytes += block.data ? kBlockSize : 0;
    m_budget->Refund(bytes);
  }
  m_blocks.clear();
  m_freeBlocks.clear();
  m_newest = -1;
  m_where.Clear();
  m_prefixes.Clear();
  m_prefixed = m_prefixWanted;
}

void NX_DbKeyCache::DropPrefixes() {
  if (m_budget) m_budget->Refund(m_prefixes.Bytes());
  m_prefixes.Clear();
  m_prefixed = false;
}

int64_t NX_DbKeyCache::DropBlock(int32_t index, uint64_t serial) {
  Block& block = m_blocks[static_cast<size_t>(index)];
  if (!block.data || block.serial != serial) return 0;
  const uint32_t base = static_cast<uint32_t>(index + 1) << kOffsetBits;
  for (int32_t offset = 0; offset < block.used;) {
    const uint8_t* entry = block.data.get() + offset;
    const auto slotId = static_cast<int32_t>(GetU32LE(entry));
    const auto length = static_cast<int32_t>(GetU32LE(entry + 4));
    uint32_t* where = m_where.Place(slotId);
    if (where && *where == (base | static_cast<uint32_t>(offset >> 3))) *where = 0;
    offset += EntrySize(length);
  }
  block.data.reset();
  block.used = 0;
  m_freeBlocks.push_back(index);
  if (m_newest == index) m_newest = -1;
  return kBlockSize;
}

bool NX_DbKeyCache::MakeRoom(int32_t bytes) {
  if (m_newest >= 0 && m_blocks[static_cast<size_t>(m_newest)].used + bytes <= kBlockSize) {
    return true;
  }
  // The budget may drop blocks of this cache meanwhile, the newest among them.
  if (!m_budget || !m_budget->Charge(this, kBlockSize)) return false;
  int32_t index = 0;
  if (!m_freeBlocks.empty()) {
    index = m_freeBlocks.back();
    m_freeBlocks.pop_back();
  } else {
    if (m_blocks.size() >= (size_t{1} << (32 - kOffsetBits)) - 1) {
      m_budget->Refund(kBlockSize);
      return false;
    }
    index = static_cast<int32_t>(m_blocks.size());
    m_blocks.emplace_back();
  }
  Block& block = m_blocks[static_cast<size_t>(index)];
  block.data.reset(new uint8_t[kBlockSize]);
  block.used = 0;
  block.serial = m_budget->AddBlock(this, index);
  m_newest = index;
  return true;
}

bool NX_DbKeyCache::Find(int32_t slotId, Keys* keys) {
  const uint32_t where = m_where.Get(slotId);
  if (where == 0) return false;
  const auto index = static_cast<int32_t>(where >> kOffsetBits) - 1;
  const auto offset = static_cast<int32_t>(where & ((1u << kOffsetBits) - 1)) << 3;
  const Block& block = m_blocks[static_cast<size_t>(index)];
  const uint8_t* entry = block.data.get() + offset;
  keys->prefix = GetU64LE(entry + 8);
  keys->bytes = entry + kEntryHeader;
  keys->length = static_cast<int32_t>(GetU32LE(entry + 4));
  if (index != m_newest && m_budget && m_budget->IsAging(block.serial)) {
    // Used again while its block is about to go: it moves to the newest block (the budget
    // may drop the old block meanwhile, so the bytes are copied first).
    m_moving.assign(keys->bytes, keys->bytes + keys->length);
    Keep(slotId, keys->prefix, m_moving.data(), keys->length);
    const uint32_t moved = m_where.Get(slotId);
    if (moved == 0) {
      keys->bytes = m_moving.data();
      return true;
    }
    const Block& newest = m_blocks[static_cast<size_t>(moved >> kOffsetBits) - 1];
    keys->bytes = newest.data.get() + ((moved & ((1u << kOffsetBits) - 1)) << 3) + kEntryHeader;
  }
  return true;
}

void NX_DbKeyCache::Keep(int32_t slotId, uint64_t prefix, const uint8_t* bytes, int32_t length) {
  const int32_t size = EntrySize(length);
  if (slotId < 0 || slotId >= kMaxSlotId || size > kBlockSize) return;
  Forget(slotId);
  if (m_prefixed) {
    if (uint64_t* kept = m_prefixes.Reach(m_budget.Get(), this, slotId)) {
      *kept = (prefix & ~uint64_t{0xFF}) | 1;
    } else {
      DropPrefixes();
    }
  }
  if (!m_where.Reach(m_budget.Get(), this, slotId) || !MakeRoom(size)) return;
  Block& block = m_blocks[static_cast<size_t>(m_newest)];
  uint8_t* entry = block.data.get() + block.used;
  PutU32LE(entry, static_cast<uint32_t>(slotId));
  PutU32LE(entry + 4, static_cast<uint32_t>(length));
  PutU64LE(entry + 8, prefix);
  if (length > 0) std::memcpy(entry + kEntryHeader, bytes, static_cast<size_t>(length));
  std::memset(entry + kEntryHeader + length, 0, static_cast<size_t>(size - kEntryHeader - length));
  *m_where.Place(slotId) =
      (static_cast<uint32_t>(m_newest + 1) << kOffsetBits) | static_cast<uint32_t>(block.used >> 3);
  block.used += size;
}

void NX_DbKeyCache::Forget(int32_t slotId) {
  if (uint32_t* where = m_where.Place(slotId)) *where = 0;
  if (uint64_t* prefix = m_prefixes.Place(slotId)) *prefix = 0;
}
