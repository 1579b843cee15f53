// Kept keys: the key values of records that indexes keep in memory so that a search compares
// with them instead of reading the records again, within the memory budget of their database
// (NX_DbMemoryBudget.h). An entry found in a block the budget counts as aging moves to the
// newest block of its cache, so what is used stays.
//
// NX_DbKeyCache keeps, for each slot id, the record encoding of the key fields (see
// NX_RecordCodec.h) and the sort prefix of the first key (NX_DbTextSortPrefix), packed into
// 64 KiB blocks; a table of 4 bytes per slot id finds them. A cache of an index whose first key
// is a text also keeps the first seven characters of each sort prefix in a table of its own,
// 8 bytes per slot id, which stays when blocks are dropped: most comparisons end there, with one
// read of memory. Slot ids from kMaxSlotId on are not kept. Both tables take their memory in
// pages of slot ids, each when a slot id of its range is first kept, so they hold no more than
// the table's slot ids need and never copy themselves to grow. A page that does not fit in the
// budget is not taken: the slot table keeps no more slot ids of its range, the prefix table goes.
//
// Ownership and threads: a cache holds a reference to its budget and is used under its table's
// operation lock (the database's lock); it may be dropped by a thread that does not hold it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_DbMemoryBudget.h"

class NX_DbKeyCache : public NX_DbBudgetUser {
 public:
  static constexpr int32_t kMaxSlotId = 1 << 22;
  static constexpr int32_t kBlockSize = 64 * 1024;

  // The kept keys of one slot; the bytes stay valid until the cache is next changed (Keep,
  // Forget, Find of another slot).
  struct Keys {
    uint64_t prefix = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
  };

  NX_DbKeyCache() = default;
  NX_DbKeyCache(const NX_DbKeyCache&) = delete;
  NX_DbKeyCache& operator=(const NX_DbKeyCache&) = delete;
  ~NX_DbKeyCache() override;

  // Takes memory from this budget from now on; another budget than before empties the cache.
  void Bind(NX_DbMemoryBudget* budget);
  NX_DbMemoryBudget* Budget() const { return m_budget.Get(); }
  // Keeps a table of sort prefixes (for an index whose first key is a text).
  void SetPrefixed(bool prefixed) { m_prefixWanted = m_prefixed = prefixed; }
  // Drops every kept entry and gives the memory back.
  void Clear();

  bool Find(int32_t slotId, Keys* keys);
  // Whether the budget has room for a few more blocks without dropping any.
  bool HasRoom() const {
    return m_budget && m_budget->Used() + 4 * int64_t{kBlockSize} <= m_budget->Limit();
  }
  // Whether the keys of the slot are kept (without touching them).
  bool Has(int32_t slotId) const { return m_where.Get(slotId) != 0; }
  // The first seven characters of the slot's sort prefix (its lowest byte zero); false when not
  // kept.
  bool FindPrefix(int32_t slotId, uint64_t* prefix) const {
    const uint64_t kept = m_prefixes.Get(slotId);
    *prefix = kept & ~uint64_t{0xFF};
    return kept != 0;
  }
  // Keeps the keys of a slot (replacing what it kept before); keys too long for a block and
  // slot ids out of range are not kept.
  void Keep(int32_t slotId, uint64_t prefix, const uint8_t* bytes, int32_t length);
  void Forget(int32_t slotId);

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    int32_t used = 0;
    uint64_t serial = 0;
  };

  // A table by slot id, in pages of kPage slot ids; a slot id whose page is absent reads 0.
  template <class T>
  class SlotTable {
   public:
    static constexpr int32_t kPage = 1 << 12;
    static constexpr int64_t kPageBytes = kPage * int64_t{sizeof(T)};

    T Get(int32_t slotId) const {
      const T* place = Place(slotId);
      return place ? *place : 0;
    }
    // Where the slot id's value lies; null when its page is absent.
    const T* Place(int32_t slotId) const {
      const auto page = static_cast<size_t>(slotId) / kPage;
      if (slotId < 0 || page >= m_pages.size() || !m_pages[page]) return nullptr;
      return &m_pages[page][static_cast<size_t>(slotId) % kPage];
    }
    T* Place(int32_t slotId) {
      return const_cast<T*>(static_cast<const SlotTable*>(this)->Place(slotId));
    }
    // Where the slot id's value lies, taking its page from the budget when it is absent; null
    // when the page does not fit.
    T* Reach(NX_DbMemoryBudget* budget, NX_DbBudgetUser* user, int32_t slotId);
    int64_t Bytes() const { return m_pageCount * kPageBytes; }
    void Clear() {
      m_pages.clear();
      m_pages.shrink_to_fit();
      m_pageCount = 0;
    }

   private:
    std::vector<std::unique_ptr<T[]>> m_pages;
    int64_t m_pageCount = 0;
  };

  int64_t DropBlock(int32_t block, uint64_t serial) override;
  // Room for an entry of that many bytes in the newest block; false when none can be had.
  bool MakeRoom(int32_t bytes);
  // Lets the prefix table go.
  void DropPrefixes();

  NX_Ptr<NX_DbMemoryBudget> m_budget;
  std::vector<Block> m_blocks;
  std::vector<int32_t> m_freeBlocks;
  int32_t m_newest = -1;
  // Per slot id: 0 for none, else (block + 1) << 13 | (offset / 8).
  SlotTable<uint32_t> m_where;
  // Per slot id: 0 for none, else the prefix's first seven characters with the lowest byte 1.
  SlotTable<uint64_t> m_prefixes;
  bool m_prefixWanted = false;
  bool m_prefixed = false;
  std::vector<uint8_t> m_moving;
};
