// Blocks of a database file kept for reads that jump about it.
#include "NX_Common_V1/NX_DbBlockCache.h"

#include <algorithm>
#include <cstring>

// The budget's list names this object as the owner of its blocks, so they must leave that list
// before the object goes.
NX_DbBlockCache::~NX_DbBlockCache() {
  Clear();
}

void NX_DbBlockCache::Bind(NX_DbMemoryBudget* budget) {
  if (budget == m_budget.Get()) return;
  // Clearing comes before the new budget is taken, because the refund belongs to the budget that
  // was charged.
  Clear();
  m_budget = budget;
}

// Each entry of m_where stands for one kept block and one charge of kBlockBytes (4160), so three
// blocks refund 12480. The scratch buffer is not charged and stays.
void NX_DbBlockCache::Clear() {
  if (m_budget && !m_where.empty()) {
    m_budget->RemoveBlocks(this);
    m_budget->Refund(static_cast<int64_t>(m_where.size()) * kBlockBytes);
  }
  m_blocks.clear();
  m_freeBlocks.clear();
  m_where.clear();
  m_order.clear();
}

int64_t NX_DbBlockCache::DropBlock(int32_t block, uint64_t serial) {
  // Called by the budget under its lock: nothing here may call the budget.
  if (block < 0 || static_cast<size_t>(block) >= m_blocks.size()) return 0;
  const Block& dropped = m_blocks[static_cast<size_t>(block)];
  // A place may have been reused, or its block entered again, since the budget noted this serial.
  // Such an outdated request frees nothing.
  if (!dropped.data || dropped.serial != serial) return 0;
  Drop(block);
  return kBlockBytes;
}

// Does no accounting: Fetch and Written refund the block themselves, and DropBlock answers its
// size instead. The block's entry in m_order stays behind and is recognised later by its missing
// data or different serial.
std::unique_ptr<uint8_t[]> NX_DbBlockCache::Drop(int32_t index) {
  Block& block = m_blocks[static_cast<size_t>(index)];
  m_where.erase(block.number);
  block.valid = 0;
  block.serial = 0;
  m_freeBlocks.push_back(index);
  return std::move(block.data);
}

bool NX_DbBlockCache::Serves(int64_t fileSize, int32_t length) const {
  // With a limit of 8 MiB the share is 2 MiB, so files of up to 4 MiB are served.
  return m_budget && length > 0 && length <= kBlockSize &&
         fileSize <= 2 * (m_budget->Limit() / kShare);
}

void NX_DbBlockCache::Enter(int32_t index) {
  Block& block = m_blocks[static_cast<size_t>(index)];
  block.serial = m_budget->AddBlock(this, index);
  m_order.emplace_back(index, block.serial);
  // Entering a block again leaves its former entry behind, so the queue can outgrow the blocks.
  // With 10 blocks it is compacted once it holds 85 entries.
  if (m_order.size() > 2 * m_where.size() + 64) CompactOrder();
}

void NX_DbBlockCache::CompactOrder() {
  std::deque<std::pair<int32_t, uint64_t>> kept;
  for (const auto& [index, serial] : m_order) {
    const Block& block = m_blocks[static_cast<size_t>(index)];
    if (block.data && block.serial == serial) kept.emplace_back(index, serial);
  }
  m_order.swap(kept);
}

// The pointer answered lasts only until a block is dropped or m_blocks grows. A non-empty m_where
// implies a bound budget, so m_budget needs no test after the lookup.
NX_DbBlockCache::Block* NX_DbBlockCache::Find(uint32_t number) {
  const auto found = m_where.find(number);
  if (found == m_where.end()) return nullptr;
  // Used again while the budget is about to drop it: it stands as the newest again.
  if (m_budget->IsAging(m_blocks[static_cast<size_t>(found->second)].serial)) Enter(found->second);
  return &m_blocks[static_cast<size_t>(found->second)];
}

bool NX_DbBlockCache::Read(uint32_t offset, uint8_t* bytes, int32_t length) {
  if (m_where.empty() || length <= 0 || length > kBlockSize) return false;
  const uint32_t number = offset / kBlockSize;
  const auto inBlock = static_cast<int32_t>(offset % kBlockSize);
  const int32_t first = std::min(length, kBlockSize - inBlock);
  const auto found = m_where.find(number);
  if (found == m_where.end() ||
      m_blocks[static_cast<size_t>(found->second)].valid < inBlock + first)
    return false;
  // A read of 10 bytes at offset 4090 takes 6 from block 0 and 4 from block 1. Both are checked
  // before anything is copied.
  if (first < length) {
    const auto next = m_where.find(number + 1);
    if (next == m_where.end() ||
        m_blocks[static_cast<size_t>(next->second)].valid < length - first) {
      return false;
    }
  }
  // Both blocks hold their part: copied (and entered again when aging) through Find.
  std::memcpy(bytes, Find(number)->data.get() + inBlock, static_cast<size_t>(first));
  if (first < length) {
    std::memcpy(bytes + first, Find(number + 1)->data.get(), static_cast<size_t>(length - first));
  }
  return true;
}

NX_DbBlockCache::Block* NX_DbBlockCache::Fetch(NX_Status& status, NX_File& file, int64_t fileSize,
                                               uint32_t number, int32_t* valid) {
  *valid = 0;
  const int64_t start = int64_t{number} * kBlockSize;
  // In a file of 10000 bytes, block 2 starts at 8192 and should bring 1808 bytes. A block starting
  // at or past the end expects 0 and is not kept.
  const auto expected = static_cast<int32_t>(std::clamp<int64_t>(fileSize - start, 0, kBlockSize));
  // Room first (the budget may drop blocks of this cache meanwhile): beyond its share the cache
  // lets its own oldest block go, and takes its memory for the new one.
  bool keep = m_budget && expected > 0;
  std::unique_ptr<uint8_t[]> data;
  if (keep) {
    // At least two blocks, as many as one read can span. A limit of 8 MiB allows 504.
    const int64_t share = std::max<int64_t>(m_budget->Limit() / kShare / kBlockBytes, 2);
    while (static_cast<int64_t>(m_where.size()) >= share && !m_order.empty()) {
      const auto [index, serial] = m_order.front();
      m_order.pop_front();
      const Block& oldest = m_blocks[static_cast<size_t>(index)];
      if (!oldest.data || oldest.serial != serial) continue;
      data = Drop(index);
      m_budget->Refund(kBlockBytes);
    }
    // Charging may call back into DropBlock, so no block reference or free place found earlier may
    // be relied on after this.
    keep = m_budget->Charge(this, kBlockBytes);
  }
  if (!keep) {
    data.reset();
  } else if (!data) {
    data.reset(new uint8_t[kBlockSize]);
  }
  if (!m_scratch) m_scratch.reset(new uint8_t[kBlockSize]);
  uint8_t* into = keep ? data.get() : m_scratch.get();
  const int32_t count = file.ReadAt(status, start, into, kBlockSize);
  if (status.Failed()) {
    if (keep) m_budget->Refund(kBlockBytes);
    return nullptr;
  }
  *valid = std::max(count, 0);
  if (!keep || count < expected) {
    // Not kept: the bytes brought are handed on from scratch.
    if (keep) {
      m_budget->Refund(kBlockBytes);
      // The buffer read into is released on return, so its bytes must move to scratch first. An
      // unkept block was read straight into scratch.
      if (count > 0) std::memcpy(m_scratch.get(), into, static_cast<size_t>(count));
    }
    return nullptr;
  }
  int32_t index = 0;
  if (!m_freeBlocks.empty()) {
    index = m_freeBlocks.back();
    m_freeBlocks.pop_back();
  } else {
    index = static_cast<int32_t>(m_blocks.size());
    m_blocks.emplace_back();
  }
  Block& block = m_blocks[static_cast<size_t>(index)];
  block.data = std::move(data);
  block.number = number;
  block.valid = count;
  // The block is filled in and listed before Enter, which may compact the queue by looking at the
  // block's data and the size of m_where.
  m_where[number] = index;
  Enter(index);
  return &block;
}

int32_t NX_DbBlockCache::Load(NX_Status& status, NX_File& file, int64_t fileSize, uint32_t offset,
                              uint8_t* bytes, int32_t length) {
  int32_t copied = 0;
  while (copied < length) {
    const uint32_t at = offset + static_cast<uint32_t>(copied);
    const uint32_t number = at / kBlockSize;
    const auto inBlock = static_cast<int32_t>(at % kBlockSize);
    int32_t valid = 0;
    const uint8_t* data = nullptr;
    // Each pass copies its bytes before the next lookup, since a later Fetch may drop this block
    // or overwrite scratch.
    if (Block* block = Find(number)) {
      data = block->data.get();
      valid = block->valid;
    } else if (Block* fetched = Fetch(status, file, fileSize, number, &valid)) {
      data = fetched->data.get();
    } else {
      if (status.Failed()) return copied;
      data = m_scratch.get();
    }
    // Nothing is taken when the read starts past the valid bytes: 1808 valid and inBlock 2000 give
    // 0, which ends the loop below.
    const int32_t take = std::clamp(valid - inBlock, 0, length - copied);
    if (take > 0) std::memcpy(bytes + copied, data + inBlock, static_cast<size_t>(take));
    copied += take;
    // The file, or the read, ended inside this block.
    if (inBlock + take < kBlockSize) break;
  }
  return copied;
}

void NX_DbBlockCache::Written(bool written, uint32_t offset, const uint8_t* bytes,
                              uint32_t length) {
  if (m_where.empty() || length == 0) return;
  const int64_t end = int64_t{offset} + length;
  const uint32_t first = offset / kBlockSize;
  // The last byte written decides, so a write that ends exactly on a block boundary leaves the
  // next block alone.
  const auto last = static_cast<uint32_t>((end - 1) / kBlockSize);
  for (uint32_t number = first; number <= last && !m_where.empty(); ++number) {
    const auto found = m_where.find(number);
    if (found == m_where.end()) continue;
    const int32_t index = found->second;
    Block& block = m_blocks[static_cast<size_t>(index)];
    const int64_t start = int64_t{number} * kBlockSize;
    const auto from = static_cast<int32_t>(std::max<int64_t>(offset, start) - start);
    const auto to = static_cast<int32_t>(std::min<int64_t>(end, start + kBlockSize) - start);
    // A failed write leaves the file's bytes unknown; one that starts past the bytes a block
    // holds (the file's end when it was read) would leave a gap in it.
    if (!written || from > block.valid) {
      Drop(index);
      m_budget->Refund(kBlockBytes);
      continue;
    }
    // A write of 200 bytes at 4000 patches bytes 4000 to 4095 of block 0, then 0 to 103 of block
    // 1, taken from index 96 of the written bytes.
    std::memcpy(block.data.get() + from, bytes + (start + from - offset),
                static_cast<size_t>(to - from));
    // A write at the file's end extends the block, while one inside it must not shorten what is
    // valid.
    block.valid = std::max(block.valid, to);
  }
}
