// The memory budget of a database and the caches of kept keys that draw on it.
#include "NX_Common_V1/NX_DbKeyCache.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Registry.h"

namespace {

constexpr int64_t kDefaultLimit = int64_t{16} * 1024 * 1024;
// An entry: slot id, length, sort prefix, then the key bytes, padded to 8 bytes.
constexpr int32_t kEntryHeader = 16;
constexpr int32_t kOffsetBits = 13;

std::atomic<int64_t> g_defaultLimit{-1};

int32_t EntrySize(int32_t length) {
  return (kEntryHeader + length + 7) & ~7;
}

}  // namespace

// ---- the budget ----

int64_t NX_DbMemoryBudget::DefaultLimit() {
  int64_t limit = g_defaultLimit.load();
  if (limit >= 0) return limit;
  NX_Status status;
  const NX_String text =
      NX_Registry(NX_REGISTRY_PRODUCT_KEY).GetString(status, "DbMemoryBudgetKB", "");
  const long long kib = text.IsEmpty() ? -1 : std::strtoll(text.c_str(), nullptr, 10);
  limit = kib > 0 ? kib * 1024 : kDefaultLimit;
  int64_t unset = -1;
  g_defaultLimit.compare_exchange_strong(unset, limit);
  return g_defaultLimit.load();
}

void NX_DbMemoryBudget::SetDefaultLimit(int64_t bytes) {
  g_defaultLimit = std::max<int64_t>(bytes, 0);
}

int64_t NX_DbMemoryBudget::Used() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_used;
}

bool NX_DbMemoryBudget::Charge(int64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  while (m_used + bytes > m_limit && !m_blocks.empty()) {
    const Block oldest = m_blocks.front();
    m_blocks.pop_front();
    m_used -= oldest.owner->DropBlock(oldest.block);
  }
  NoteSerials();
  if (m_used + bytes > m_limit) return false;
  m_used += bytes;
  return true;
}

void NX_DbMemoryBudget::Refund(int64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_used -= bytes;
}

uint64_t NX_DbMemoryBudget::AddBlock(NX_DbKeyCache* owner, int32_t block) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_blocks.push_back({m_nextSerial, owner, block});
  ++m_nextSerial;
  NoteSerials();
  return m_nextSerial - 1;
}

void NX_DbMemoryBudget::RemoveBlocks(NX_DbKeyCache* owner) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_blocks.erase(std::remove_if(m_blocks.begin(), m_blocks.end(),
                                [owner](const Block& block) { return block.owner == owner; }),
                 m_blocks.end());
  NoteSerials();
}

bool NX_DbMemoryBudget::IsAging(uint64_t serial) const {
  return serial < m_youngFrom.load(std::memory_order_relaxed);
}

void NX_DbMemoryBudget::NoteSerials() {
  if (m_blocks.size() < 4) {
    m_youngFrom = 0;
    return;
  }
  const uint64_t oldest = m_blocks.front().serial;
  m_youngFrom = oldest + (m_nextSerial - oldest) / 4;
}

// ---- the cache ----

NX_DbKeyCache::~NX_DbKeyCache() {
  Clear();
}

void NX_DbKeyCache::Bind(NX_DbMemoryBudget* budget) {
  if (budget == m_budget.Get()) return;
  Clear();
  m_budget = budget;
}

void NX_DbKeyCache::Clear() {
  if (m_budget) {
    m_budget->RemoveBlocks(this);
    int64_t bytes = static_cast<int64_t>(m_where.capacity() * sizeof(uint32_t) +
                                         m_prefixes.capacity() * sizeof(uint64_t));
    for (const Block& block : m_blocks) bytes += block.data ? kBlockSize : 0;
    m_budget->Refund(bytes);
  }
  m_blocks.clear();
  m_freeBlocks.clear();
  m_newest = -1;
  m_where.clear();
  m_where.shrink_to_fit();
  m_prefixes.clear();
  m_prefixes.shrink_to_fit();
  m_prefixed = m_prefixWanted;
}

void NX_DbKeyCache::DropPrefixes() {
  if (m_budget) m_budget->Refund(static_cast<int64_t>(m_prefixes.capacity() * sizeof(uint64_t)));
  m_prefixes.clear();
  m_prefixes.shrink_to_fit();
  m_prefixed = false;
}

int64_t NX_DbKeyCache::DropBlock(int32_t index) {
  Block& block = m_blocks[static_cast<size_t>(index)];
  if (!block.data) return 0;
  const uint32_t base = static_cast<uint32_t>(index + 1) << kOffsetBits;
  for (int32_t offset = 0; offset < block.used;) {
    const uint8_t* entry = block.data.get() + offset;
    const auto slotId = static_cast<int32_t>(GetU32LE(entry));
    const auto length = static_cast<int32_t>(GetU32LE(entry + 4));
    uint32_t& where = m_where[static_cast<size_t>(slotId)];
    if (where == (base | static_cast<uint32_t>(offset >> 3))) where = 0;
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
  if (!m_budget || !m_budget->Charge(kBlockSize)) return false;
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

template <class T>
bool NX_DbKeyCache::Reach(std::vector<T>& table, int32_t slotId) {
  if (static_cast<size_t>(slotId) < table.size()) return true;
  const size_t size = std::max(static_cast<size_t>(slotId) + 1, 2 * table.size());
  if (size > table.capacity()) {
    const auto bytes = static_cast<int64_t>((size - table.capacity()) * sizeof(T));
    if (!m_budget || !m_budget->Charge(bytes)) return false;
    table.reserve(size);
  }
  table.resize(size, 0);
  return true;
}

bool NX_DbKeyCache::Find(int32_t slotId, Keys* keys) {
  if (slotId < 0 || static_cast<size_t>(slotId) >= m_where.size()) return false;
  const uint32_t where = m_where[static_cast<size_t>(slotId)];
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
    const uint32_t moved = m_where[static_cast<size_t>(slotId)];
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
    if (Reach(m_prefixes, slotId)) {
      m_prefixes[static_cast<size_t>(slotId)] = (prefix & ~uint64_t{0xFF}) | 1;
    } else {
      DropPrefixes();
    }
  }
  if (!Reach(m_where, slotId) || !MakeRoom(size)) return;
  Block& block = m_blocks[static_cast<size_t>(m_newest)];
  uint8_t* entry = block.data.get() + block.used;
  PutU32LE(entry, static_cast<uint32_t>(slotId));
  PutU32LE(entry + 4, static_cast<uint32_t>(length));
  PutU64LE(entry + 8, prefix);
  if (length > 0) std::memcpy(entry + kEntryHeader, bytes, static_cast<size_t>(length));
  std::memset(entry + kEntryHeader + length, 0, static_cast<size_t>(size - kEntryHeader - length));
  m_where[static_cast<size_t>(slotId)] =
      (static_cast<uint32_t>(m_newest + 1) << kOffsetBits) | static_cast<uint32_t>(block.used >> 3);
  block.used += size;
}

void NX_DbKeyCache::Forget(int32_t slotId) {
  if (slotId >= 0 && static_cast<size_t>(slotId) < m_where.size()) {
    m_where[static_cast<size_t>(slotId)] = 0;
  }
  if (slotId >= 0 && static_cast<size_t>(slotId) < m_prefixes.size()) {
    m_prefixes[static_cast<size_t>(slotId)] = 0;
  }
}
