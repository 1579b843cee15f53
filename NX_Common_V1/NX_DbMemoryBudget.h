// The memory budget of a database: the caches that keep records' data in memory count against
// the budget of their database (NX_DbFile::MemoryBudget); the table directory and the index
// rows in memory, which must stay whole, do not. Caches that can let go of what they keep (the
// kept keys of its indexes) take it in blocks; when one needs more than the budget has left,
// the blocks used least recently are dropped first, whichever cache they belong to: blocks
// stand in the order they were entered, and a user enters a block again (or moves what it uses
// into its newest block) when it uses one that stands among the oldest quarter. Memory that a cache
// cannot drop at the budget's call (the slot cache, which keeps to a quarter of the budget by
// evicting its own slots) is held (NX_DbHeldMemory): blocks are dropped to make room for it, and it
// is taken even when the budget cannot give it room. Blocks always keep half of the budget, though:
// held memory that filled the budget would otherwise leave no key kept, and every comparison of
// every search would read a record.
//
// Ownership and threads: the database and every user bound to the budget hold a reference to
// it. Users call it under the database's lock; the budget's own lock covers its list of blocks,
// so a user may also leave from a thread that does not hold the database's lock.
#pragma once

#include <algorithm>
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

  int64_t Limit() const { return m_limit.load(std::memory_order_relaxed); }
  // Changes the limit (a batch raises it for its own duration, NX_DbBudgetRaise); with a lower
  // limit blocks are dropped, the least recently used first, until what they take fits.
  void SetLimit(int64_t bytes);
  int64_t Used() const;

  // Takes bytes into the budget for a user, first dropping blocks, the least recently used
  // first, until they fit; false, with nothing taken, when they do not fit even so.
  bool Charge(NX_DbBudgetUser* user, int64_t bytes);
  void Refund(int64_t bytes);
  // Takes bytes that must stay in memory (gives them back, with bytes below 0): blocks are
  // dropped, the least recently used first, until they fit or only half of the budget is left
  // to them; the bytes are taken even when they do not fit.
  void Hold(int64_t bytes);
  int64_t Held() const;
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
  // The room blocks have: what held memory leaves of the limit, at least half of it.
  int64_t BlockRoom() const { return std::max(Limit() - m_held, Limit() / 2); }
  // Drops the oldest blocks until bytes more fit, or no block is left. Under the lock.
  void DropFor(int64_t bytes);

  std::atomic<int64_t> m_limit;
  mutable std::mutex m_mutex;
  int64_t m_used = 0;
  // Of them, held bytes.
  int64_t m_held = 0;
  // The blocks, oldest first.
  std::deque<Block> m_blocks;
  uint64_t m_nextSerial = 1;
  // The blocks from this serial number on are not aging (0: none is, too few blocks).
  std::atomic<uint64_t> m_youngFrom{0};
};

// Raises a budget to at least a limit while it lives (a batch that compares many more keys than
// the budget keeps), then sets the limit it found back.
class NX_DbBudgetRaise {
 public:
  NX_DbBudgetRaise(NX_DbMemoryBudget* budget, int64_t bytes);
  NX_DbBudgetRaise(const NX_DbBudgetRaise&) = delete;
  NX_DbBudgetRaise& operator=(const NX_DbBudgetRaise&) = delete;
  ~NX_DbBudgetRaise();

 private:
  NX_Ptr<NX_DbMemoryBudget> m_budget;
  int64_t m_before = 0;
};

// Memory that must stay, held in a budget: its owner tells how much it holds now.
class NX_DbHeldMemory {
 public:
  NX_DbHeldMemory() = default;
  NX_DbHeldMemory(const NX_DbHeldMemory&) = delete;
  NX_DbHeldMemory& operator=(const NX_DbHeldMemory&) = delete;
  ~NX_DbHeldMemory() { Bind(nullptr); }

  // Holds the bytes in this budget from now on (none: in no budget).
  void Bind(NX_DbMemoryBudget* budget);
  NX_DbMemoryBudget* Budget() const { return m_budget.Get(); }
  // The owner holds this many bytes now.
  void Set(int64_t bytes);
  int64_t Bytes() const { return m_bytes; }

 private:
  NX_Ptr<NX_DbMemoryBudget> m_budget;
  int64_t m_bytes = 0;
};
