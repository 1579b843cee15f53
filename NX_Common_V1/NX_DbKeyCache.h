// Kept keys: the key values of records that indexes keep in memory so that a search compares
// with them instead of reading the records again, within the memory budget of their database
// (NX_DbMemoryBudget.h). An entry found in a block the budget counts as aging moves to the
// newest block of its cache, so what is used stays.
//
// NX_DbKeyCache keeps, for each slot id, the record encoding of the key fields (see
// NX_RecordCodec.h) and the sort prefix of the first key (NX_DbTextSortPrefix), packed into
// 64 KiB blocks; a table of 4 bytes per slot id finds them. A cache of an index whose first key
// is a text also keeps a window of seven characters of each first key in a table of its own,
// 8 bytes per slot id, which stays when blocks are dropped: most comparisons end there, with one
// read of memory. Slot ids from kMaxSlotId on are not kept. Both tables take their memory in
// pages of slot ids, each when a slot id of its range is first kept, so they hold no more than
// the table's slot ids need and never copy themselves to grow. A page that does not fit in the
// budget is not taken: the slot table keeps no more slot ids of its range; for a page of windows
// the whole keys and the slot table go first, and the window table goes when it still does not
// fit.
//
// Windows and stems: names that share their first characters ("Customer 0004711") would all
// keep the same first seven, which decide nothing. So the cache learns stems, texts that many
// keys begin with: a key's window is the seven characters after the longest stem it begins
// with, the stem's number beside them (the empty stem, number 0, fits every key). A search
// compares its key with the stem first (once per stem and search, NX_DbKeyProbe): a key that does
// not begin with it sorts before or after every key that does; one that does compares its own
// window after the stem with the kept one. Two keys whose windows were equal while the keys
// differ teach the cache a longer stem (the characters they share, less five, so that the
// windows after it tell them apart and hold the end of a text one character longer), up to
// kMaxStems stems; a slot's window moves to the new stem when it is compared so again or kept
// again.
//
// Orders: a cache orders its windows as its index compares texts: plain (ASCII letters folded)
// or as full names, whose parts (split at colons) compare one by one, which is the plain order
// with the colon put before every other character. A window's zero bytes stand after the end of
// its text, so two equal windows whose texts end inside them tell that the texts are equal, and
// a window decides the comparison of the first characters a like index makes. A text holding a
// character that would read as a zero byte there (NUL; in full names also \x01, where the
// colon goes) keeps no window, and as a probe decides nothing.
//
// Ownership and threads: a cache holds a reference to its budget and is used under its table's
// operation lock (the database's lock); it may be dropped by a thread that does not hold it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbMemoryBudget.h"

// How the windows of a cache order texts (see above).
enum class NX_DbTextOrder : uint8_t { kPlain, kFullNames };

// Each character as the order compares it, 0 for those that keep a text from having a window.
const uint8_t* NX_DbTextOrderMap(NX_DbTextOrder order);

// A search key's text as a search compares it with kept windows: for each stem of the cache,
// whether the text sorts before or after every key that begins with it, or its window after it,
// found once per search when first needed. The text stays the caller's and must outlive the
// probe's use.
class NX_DbKeyProbe {
 public:
  static constexpr int32_t kMaxStems = 32;

  void Reset(const char* text, int32_t length, NX_DbTextOrder order = NX_DbTextOrder::kPlain);
  const char* Text() const { return m_text; }
  int32_t Length() const { return m_length; }

 private:
  friend class NX_DbKeyCache;

  const char* m_text = nullptr;
  int32_t m_length = 0;
  // The characters as the order compares them (null: the text decides nothing by windows).
  const uint8_t* m_map = nullptr;
  // The window after the empty stem (the first seven characters), which most names use.
  uint64_t m_window0 = 0;
  // The stems the answers below are of (0: none found yet).
  uint32_t m_epoch = 0;
  // One bit per stem whose answer is found.
  uint32_t m_known = 0;
  // Per stem: negative or positive when the text sorts before or after every key beginning
  // with it, 0 when the text begins with it; then the text's window after it.
  int8_t m_order[kMaxStems] = {};
  uint64_t m_windows[kMaxStems] = {};
};

class NX_DbKeyCache : public NX_DbBudgetUser {
 public:
  static constexpr int32_t kMaxSlotId = 1 << 22;
  static constexpr int32_t kBlockSize = 64 * 1024;
  static constexpr int32_t kMaxStems = NX_DbKeyProbe::kMaxStems;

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
  // Keeps a table of windows (for an index whose first key is a text, which the key bytes that
  // Keep is given begin with), in the index's order of texts.
  void SetPrefixed(bool prefixed, NX_DbTextOrder order = NX_DbTextOrder::kPlain);
  NX_DbTextOrder Order() const { return m_order; }
  // Drops every kept entry and the stems learnt, and gives the memory back.
  void Clear();

  bool Find(int32_t slotId, Keys* keys);
  // Whether the budget has room for a few more blocks without dropping any.
  bool HasRoom() const {
    return m_budget && m_budget->Used() + 4 * int64_t{kBlockSize} <= m_budget->Limit();
  }
  // Whether the keys of the slot are kept (without touching them).
  bool Has(int32_t slotId) const { return m_where.Get(slotId) != 0; }
  // Whether the slot's kept window decides how the probe's text orders against the slot's first
  // key: true with *order negative when the probe's sorts first, positive when it sorts after,
  // 0 when the two are equal (both end inside equal windows); false when no window is kept, or
  // the windows are equal and the texts go on past them.
  bool CompareWindow(NX_DbKeyProbe& probe, int32_t slotId, int32_t* order);
  // The same for the first `length` characters of the two texts (a like index's comparison):
  // false when they reach past what the stem and the window tell.
  bool ComparePrefix(const NX_DbKeyProbe& probe, int32_t slotId, int32_t length, int32_t* order);
  // The slot's window did not decide against the probe and the slot's first key (its text, or
  // key bytes that begin with it) was compared whole: when the two differ beyond the window,
  // learns a stem that tells them apart and moves the slot's window to it.
  void NoteTie(const NX_DbKeyProbe& probe, int32_t slotId, const uint8_t* bytes, int32_t length);
  void NoteTieText(const NX_DbKeyProbe& probe, int32_t slotId, const char* text, int32_t length);
  // Keeps the keys of a slot (replacing what it kept before); keys too long for a block and
  // slot ids out of range are not kept.
  void Keep(int32_t slotId, uint64_t prefix, const uint8_t* bytes, int32_t length);
  void Forget(int32_t slotId);
  // The stems learnt (the empty one first), and the number of the stem the slot's window
  // follows (-1: no window kept).
  int32_t StemCount() const { return static_cast<int32_t>(m_stems.size()); }
  int32_t StemOf(int32_t slotId) const {
    return static_cast<int32_t>(m_prefixes.Get(slotId) & 0xFF) - 1;
  }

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
  // Lets the window table go.
  void DropPrefixes();
  // Lets every block of whole keys and the slot table go (the windows stay).
  void DropKeys();
  // The window of a first key (the key bytes' first text; false when they hold none): the seven
  // characters after the longest stem it begins with, as the order compares them, then the
  // stem's number plus one; 0 (none) for a text that cannot have one.
  bool WindowOf(const uint8_t* bytes, int32_t length, uint64_t* window) const;
  uint64_t WindowOf(const char* text, int32_t length) const;
  // Adds a stem of these (folded) characters unless it is there or the stems are full.
  void AddStem(std::string stem);

  NX_Ptr<NX_DbMemoryBudget> m_budget;
  std::vector<Block> m_blocks;
  std::vector<int32_t> m_freeBlocks;
  int32_t m_newest = -1;
  // Per slot id: 0 for none, else (block + 1) << 13 | (offset / 8).
  SlotTable<uint32_t> m_where;
  // Per slot id: 0 for none, else the window (WindowOf).
  SlotTable<uint64_t> m_prefixes;
  // The stems, folded (the first empty), and their numbers longest first; the epoch changes
  // when stems are forgotten.
  std::vector<std::string> m_stems{std::string()};
  std::vector<int32_t> m_longestFirst{0};
  uint32_t m_stemEpoch = 1;
  NX_DbTextOrder m_order = NX_DbTextOrder::kPlain;
  const uint8_t* m_map = NX_DbTextOrderMap(NX_DbTextOrder::kPlain);
  bool m_prefixWanted = false;
  bool m_prefixed = false;
  std::vector<uint8_t> m_moving;
};
