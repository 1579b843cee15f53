// Blocks of a database file kept in memory for reads that jump about it (records found through
// an index, one here and one there), so that records lying near each other share one read of
// the file, within the memory budget of their database (NX_DbMemoryBudget.h).
//
// The file is seen as aligned blocks of kBlockSize bytes. A read that misses reads the whole
// block (or the two blocks it spans) from the file and keeps it; later reads inside it copy from
// memory. A block holds the file's bytes as they are: every write of the file patches the blocks
// it touches (Written) or, when it failed or reaches past what a block holds, drops them. What
// NX_DbFile does with them besides: it uses them only while a cache use is open, drops them all
// when the stretch of uses in which they were read ends (another program may change the file in
// between), when a change is rolled back from the journal and when the directory is read again.
//
// The blocks take at most a share (1 / kShare) of the budget and stand in its list of blocks as
// the kept keys do: the budget drops the least recently used first, whoever they belong to, and
// a block read again while it stands among the oldest is entered again. Beyond its share the
// cache drops its own oldest block. They serve a file no larger than twice their share: reads
// that jump about a file many times larger would mostly miss, each miss reading a whole block
// and pushing kept keys out of the budget.
//
// Ownership and threads: the cache holds a reference to its budget and is used under its
// database's lock, as is every user of that budget.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_DbMemoryBudget.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Status.h"

class NX_DbBlockCache : public NX_DbBudgetUser {
 public:
  static constexpr int32_t kBlockSize = 4096;
  static constexpr int64_t kShare = 4;

  NX_DbBlockCache() = default;
  NX_DbBlockCache(const NX_DbBlockCache&) = delete;
  NX_DbBlockCache& operator=(const NX_DbBlockCache&) = delete;
  ~NX_DbBlockCache() override;

  // Keeps blocks in this budget from now on (none kept before stay).
  void Bind(NX_DbMemoryBudget* budget);
  // Whether a read of that many bytes of a file of that size goes through the blocks (it spans
  // at most two).
  bool Serves(int64_t fileSize, int32_t length) const;
  // Copies [offset, offset + length) from the blocks kept; false, with nothing copied, when
  // they do not hold all of it.
  bool Read(uint32_t offset, uint8_t* bytes, int32_t length);
  // Reads [offset, offset + length) (length at most kBlockSize), the blocks it lies in read from
  // the file when not kept, and keeps them. A block read is expected whole up to fileSize: one
  // that comes short is not kept, and the read answers the bytes it brought (fewer than length
  // then, as the file's own read would). Answers the bytes copied.
  int32_t Load(NX_Status& status, NX_File& file, int64_t fileSize, uint32_t offset, uint8_t* bytes,
               int32_t length);
  // The file's bytes at offset are now these (written == false: the write failed, and what the
  // file holds there is not known): blocks they touch take them or are dropped.
  void Written(bool written, uint32_t offset, const uint8_t* bytes, uint32_t length);
  // Drops every block.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(m_where.size()); }

  int64_t DropBlock(int32_t block, uint64_t serial) override;

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    uint32_t number = 0;  // offset / kBlockSize
    int32_t valid = 0;    // bytes the file held (fewer than kBlockSize at its end)
    uint64_t serial = 0;  // in the budget's list
  };
  // What a block takes from the budget: its bytes and its bookkeeping.
  static constexpr int64_t kBlockBytes = kBlockSize + 64;

  // The kept block of that number, entered again in the budget when it is aging; null when
  // none.
  Block* Find(uint32_t number);
  // Reads the block of that number from the file and keeps it; null when it comes short of what
  // the file holds (valid, then, the bytes it brought into scratch) or cannot be kept (valid: all
  // of them, in scratch).
  Block* Fetch(NX_Status& status, NX_File& file, int64_t fileSize, uint32_t number, int32_t* valid);
  // Enters a block as the newest in the budget's list and in the cache's own order.
  void Enter(int32_t index);
  // Takes the block out; answers its bytes.
  std::unique_ptr<uint8_t[]> Drop(int32_t index);
  // The cache's own order (oldest first) loses entries of blocks dropped or entered again.
  void CompactOrder();

  NX_Ptr<NX_DbMemoryBudget> m_budget;
  std::vector<Block> m_blocks;
  std::vector<int32_t> m_freeBlocks;
  // Block number -> index into m_blocks.
  std::unordered_map<uint32_t, int32_t> m_where;
  // Blocks in the order they were entered, oldest first, with the serial they were entered
  // with (an entry whose block has another serial now is passed over).
  std::deque<std::pair<int32_t, uint64_t>> m_order;
  // A block read that did not keep its bytes leaves them here.
  std::unique_ptr<uint8_t[]> m_scratch;
};
