// The memory budget of a database: the caches that keep records' data in memory (the kept
// keys of its indexes) take their memory from the budget of their database
// (NX_DbFile::MemoryBudget), in blocks. When one needs more than the budget has left, the
// blocks used least recently are dropped first, whichever cache they belong to: blocks stand in
// the order they were entered, and a user enters a block again (or moves what it uses into its
// newest block) when it uses one that stands among the oldest quarter.
//
// Ownership and threads: the database and every user bound to the budget hold a reference to
// it. Users call it under the database's lock; the budget's own lock covers its list of blocks,
// so a user may also leave from a thread that does not hold the database's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "NX_Common_V1/NX_Object.h"

// What keeps blocks within a budget.
class NX_DbBudgetUser {
 public:
  virtual ~NX_DbBudgetUser() = default;
  // Drops the block entered with that serial number, when it still stands there; answers the
  // bytes given back (0 for a block entered again since). Called by the budget under its lock.
  virtual int64_t DropBlock(int32_t block, uint64_t serial) = 0;
};

class NX_DbMemoryBudget : public NX_Object {
 public:
  explicit NX_DbMemoryBudget(int64_t limit) : m_limit(limit) {}

  // The limit a database opened now gets: the registry value "DbMemoryBudgetKB" of the product
  // key (KiB, read once), else 16 MiB, unless set; a limit set below 0 reads the setting again.
  static int64_t DefaultLimit();
  static void SetDefaultLimit(int64_t bytes);

  int64_t Limit() const { return m_limit; }
  int64_t Used() const;

  // Takes bytes into the budget for a user, first dropping blocks, the least recently used
  // first, until they fit; false, with nothing taken, when they do not fit even so.
  bool Charge(NX_DbBudgetUser* user, int64_t bytes);
  void Refund(int64_t bytes);
  // A user's block (newly filled, or used again) stands as the newest; answers its serial
  // number, by which the user knows the block's place. A block entered again keeps its old
  // place in the list too: dropping it there is asked with the old serial number.
  uint64_t AddBlock(NX_DbBudgetUser* owner, int32_t block);
  // A user lets its blocks go (it refunds their bytes).
  void RemoveBlocks(NX_DbBudgetUser* owner);
  // Whether the block with that serial number stands among the oldest quarter of the
  // blocks.
  bool IsAging(uint64_t serial) const {
    return serial < m_youngFrom.load(std::memory_order_relaxed);
  }

 private:
  struct Block {
    uint64_t serial;
    NX_DbBudgetUser* owner;
    int32_t block;
  };

  // Keeps the serial numbers IsAging reads without the lock.
  void NoteSerials();

  const int64_t m_limit;
  mutable std::mutex m_mutex;
  int64_t m_used = 0;
  // The blocks, oldest first.
  std::deque<Block> m_blocks;
  uint64_t m_nextSerial = 1;
  // The blocks from this serial number on are not aging (0: none is, too few blocks).
  std::atomic<uint64_t> m_youngFrom{0};
};
