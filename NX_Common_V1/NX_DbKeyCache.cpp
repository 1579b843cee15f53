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

struct OrderMaps {
  uint8_t plain[256];
  uint8_t fullNames[256];
  OrderMaps() {
    for (int32_t c = 0; c < 256; ++c) {
      plain[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      fullNames[c] = plain[c];
    }
    // The colon ends a part of a full name: it sorts after the end of a text and before every
    // other character, whose place it takes.
    fullNames[1] = 0;
    fullNames[static_cast<uint8_t>(':')] = 1;
  }
};

const OrderMaps& Maps() {
  static const OrderMaps maps;
  return maps;
}

inline uint8_t Mapped(const uint8_t* map, char c) {
  return map[static_cast<uint8_t>(c)];
}

// Whether every character of a text has a place in the window bytes.
bool Windowable(const uint8_t* map, const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (Mapped(map, text[i]) == 0) return false;
  }
  return true;
}

// The seven characters of a text from `from` on, as the order compares them, padded with zero
// bytes, in the upper seven bytes.
uint64_t WindowAt(const uint8_t* map, const char* text, int32_t length, int32_t from) {
  uint64_t window = 0;
  for (int32_t i = from; i < from + 7; ++i)
    window = (window << 8) | (i < length ? Mapped(map, text[i]) : 0);
  return window << 8;
}

// Character i (0 to 6) of a window.
inline uint8_t WindowByte(uint64_t window, int32_t i) {
  return static_cast<uint8_t>(window >> (56 - 8 * i));
}

// Whether a window's text ends inside it (its last character is a padding byte).
inline bool EndsInside(uint64_t window) {
  return (window & 0xFF00) == 0;
}

// Whether a text begins with a (mapped) stem.
bool BeginsWith(const uint8_t* map, const char* text, int32_t length, const std::string& stem) {
  if (length < static_cast<int32_t>(stem.size())) return false;
  for (size_t i = 0; i < stem.size(); ++i) {
    if (Mapped(map, text[i]) != static_cast<uint8_t>(stem[i])) return false;
  }
  return true;
}

// The first text of key bytes.
bool FirstText(const uint8_t* bytes, int32_t length, const char** text, int32_t* textLength) {
  NX_ByteReader in(bytes, static_cast<size_t>(length));
  size_t size = 0;
  if (!in.Text(text, &size)) return false;
  *textLength = static_cast<int32_t>(size);
  return true;
}

}  // namespace

const uint8_t* NX_DbTextOrderMap(NX_DbTextOrder order) {
  return order == NX_DbTextOrder::kFullNames ? Maps().fullNames : Maps().plain;
}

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

void NX_DbKeyCache::SetPrefixed(bool prefixed, NX_DbTextOrder order) {
  if (order != m_order) Clear();
  m_prefixWanted = m_prefixed = prefixed;
  m_order = order;
  m_map = NX_DbTextOrderMap(order);
}

void NX_DbKeyCache::Clear() {
  DropKeys();
  if (m_budget) m_budget->Refund(m_prefixes.Bytes());
  m_prefixes.Clear();
  m_prefixed = m_prefixWanted;
  m_stems.resize(1);
  m_longestFirst.assign(1, 0);
  ++m_stemEpoch;
}

void NX_DbKeyCache::DropKeys() {
  if (m_budget) {
    m_budget->RemoveBlocks(this);
    int64_t bytes = m_where.Bytes();
    for (const Block& block : m_blocks) bytes += block.data ? kBlockSize : 0;
    m_budget->Refund(bytes);
  }
  m_blocks.clear();
  m_freeBlocks.clear();
  m_newest = -1;
  m_where.Clear();
}

uint64_t NX_DbKeyCache::WindowOf(const char* text, int32_t length) const {
  if (!Windowable(m_map, text, length)) return 0;
  for (const int32_t stem : m_longestFirst) {
    const std::string& begins = m_stems[static_cast<size_t>(stem)];
    if (BeginsWith(m_map, text, length, begins)) {
      return WindowAt(m_map, text, length, static_cast<int32_t>(begins.size())) |
             static_cast<uint64_t>(stem + 1);
    }
  }
  return 0;  // not reached: the empty stem fits every text
}

bool NX_DbKeyCache::WindowOf(const uint8_t* bytes, int32_t length, uint64_t* window) const {
  const char* text = nullptr;
  int32_t textLength = 0;
  if (!FirstText(bytes, length, &text, &textLength)) return false;
  *window = WindowOf(text, textLength);
  return true;
}

void NX_DbKeyCache::AddStem(std::string stem) {
  if (m_stems.size() >= static_cast<size_t>(kMaxStems)) return;
  for (const std::string& known : m_stems) {
    if (known == stem) return;
  }
  const auto number = static_cast<int32_t>(m_stems.size());
  m_stems.push_back(std::move(stem));
  m_longestFirst.push_back(number);
  std::stable_sort(m_longestFirst.begin(), m_longestFirst.end(), [&](int32_t a, int32_t b) {
    return m_stems[static_cast<size_t>(a)].size() > m_stems[static_cast<size_t>(b)].size();
  });
}

void NX_DbKeyProbe::Reset(const char* text, int32_t length, NX_DbTextOrder order) {
  m_text = text;
  m_length = length;
  m_map = NX_DbTextOrderMap(order);
  if (!Windowable(m_map, text, length)) m_map = nullptr;
  m_window0 = m_map ? WindowAt(m_map, text, length, 0) : 0;
  m_epoch = 0;
}

bool NX_DbKeyCache::CompareWindow(NX_DbKeyProbe& probe, int32_t slotId, int32_t* order) {
  if (probe.m_map != m_map) return false;
  const uint64_t kept = m_prefixes.Get(slotId);
  if ((kept & 0xFF) == 1) {
    // After the empty stem: the first seven characters, which every text begins with.
    const uint64_t theirs = kept & ~uint64_t{0xFF};
    if (probe.m_window0 == theirs) {
      *order = 0;
      return EndsInside(theirs);
    }
    *order = probe.m_window0 < theirs ? -1 : 1;
    return true;
  }
  if (kept == 0) return false;
  const auto stem = static_cast<int32_t>(kept & 0xFF) - 1;
  if (stem >= static_cast<int32_t>(m_stems.size())) return false;
  if (probe.m_epoch != m_stemEpoch) {
    probe.m_epoch = m_stemEpoch;
    probe.m_known = 0;
  }
  const uint32_t bit = uint32_t{1} << stem;
  if ((probe.m_known & bit) == 0) {
    // The text against the stem: the first character that differs orders it against every
    // key beginning with the stem; a text that ends inside the stem sorts before them.
    const std::string& begins = m_stems[static_cast<size_t>(stem)];
    const auto size = static_cast<int32_t>(begins.size());
    const int32_t common = std::min(size, probe.m_length);
    int8_t result = 0;
    for (int32_t i = 0; i < common && result == 0; ++i) {
      const uint8_t mine = Mapped(m_map, probe.m_text[i]);
      const auto theirs = static_cast<uint8_t>(begins[static_cast<size_t>(i)]);
      if (mine != theirs) result = mine < theirs ? -1 : 1;
    }
    if (result == 0 && probe.m_length < size) result = -1;
    probe.m_order[stem] = result;
    probe.m_windows[stem] = result == 0 ? WindowAt(m_map, probe.m_text, probe.m_length, size) : 0;
    probe.m_known |= bit;
  }
  if (probe.m_order[stem] != 0) {
    *order = probe.m_order[stem];
    return true;
  }
  const uint64_t mine = probe.m_windows[stem];
  const uint64_t theirs = kept & ~uint64_t{0xFF};
  if (mine == theirs) {
    *order = 0;
    return EndsInside(theirs);
  }
  *order = mine < theirs ? -1 : 1;
  return true;
}

bool NX_DbKeyCache::ComparePrefix(const NX_DbKeyProbe& probe, int32_t slotId, int32_t length,
                                  int32_t* order) {
  if (probe.m_map != m_map) return false;
  const uint64_t kept = m_prefixes.Get(slotId);
  const auto stem = static_cast<int32_t>(kept & 0xFF) - 1;
  if (stem < 0 || stem >= static_cast<int32_t>(m_stems.size())) return false;
  // The slot's text begins with the stem, and the window holds the characters after it.
  const std::string& begins = m_stems[static_cast<size_t>(stem)];
  const auto size = static_cast<int32_t>(begins.size());
  const int32_t known = std::min(length, size + 7);
  for (int32_t i = 0; i < known; ++i) {
    const uint8_t mine = i < probe.m_length ? Mapped(m_map, probe.m_text[i]) : 0;
    const uint8_t theirs = i < size ? static_cast<uint8_t>(begins[static_cast<size_t>(i)])
                                    : WindowByte(kept, i - size);
    if (mine != theirs) {
      *order = mine < theirs ? -1 : 1;
      return true;
    }
    if (mine == 0) {
      *order = 0;  // both end here
      return true;
    }
  }
  // Equal as far as the stem and the window go: decided when that is the length asked for.
  *order = 0;
  return known == length;
}

void NX_DbKeyCache::NoteTie(const NX_DbKeyProbe& probe, int32_t slotId, const uint8_t* bytes,
                            int32_t length) {
  const char* text = nullptr;
  int32_t textLength = 0;
  if (FirstText(bytes, length, &text, &textLength)) NoteTieText(probe, slotId, text, textLength);
}

void NX_DbKeyCache::NoteTieText(const NX_DbKeyProbe& probe, int32_t slotId, const char* text,
                                int32_t textLength) {
  uint64_t* kept = m_prefixes.Place(slotId);
  if (!kept || *kept == 0 || probe.m_map != m_map) return;
  const auto stem = static_cast<int32_t>(*kept & 0xFF) - 1;
  if (stem < 0 || stem >= static_cast<int32_t>(m_stems.size())) return;
  // Where the two texts first differ; texts that do not differ teach nothing.
  const int32_t common = std::min(textLength, probe.m_length);
  int32_t shared = 0;
  while (shared < common && Mapped(m_map, text[shared]) == Mapped(m_map, probe.m_text[shared]))
    ++shared;
  if (shared == common && textLength == probe.m_length) return;
  // The windows were equal, so the texts share the stem and its window; a stem five characters
  // short of where they differ puts the difference inside the window after it, and one
  // character more: the end of a text that ends there, so that equal ones are told equal.
  const auto stemSize = static_cast<int32_t>(m_stems[static_cast<size_t>(stem)].size());
  if (shared >= stemSize + 7) {
    std::string longer(static_cast<size_t>(shared - 5), '\0');
    for (int32_t i = 0; i < shared - 5; ++i)
      longer[static_cast<size_t>(i)] = static_cast<char>(Mapped(m_map, text[i]));
    AddStem(std::move(longer));
  }
  *kept = WindowOf(text, textLength);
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
  uint64_t window = 0;
  if (m_prefixed && WindowOf(bytes, length, &window)) {
    uint64_t* kept = m_prefixes.Reach(m_budget.Get(), this, slotId);
    if (!kept && m_where.Bytes() > 0) {
      // The windows decide most comparisons on their own, in less memory a slot: the whole keys
      // make room for them.
      DropKeys();
      kept = m_prefixes.Reach(m_budget.Get(), this, slotId);
    }
    if (kept) {
      *kept = window;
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
