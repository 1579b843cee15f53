// The entries of an index row in packed chunks, and the flat row they write.
#include "NX_Common_V1/NX_DbIndexEntries.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "NX_Common_V1/NX_DbIndex.h"

namespace {

// Rows read from the file fill their chunks to three quarters, leaving room for insertions.
constexpr int32_t kFill = NX_DbIndexEntries::kChunk * 3 / 4;

uint64_t Mask(int32_t width) {
  return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
}

// Words reserved for a chunk that needs that many: an eighth more, so a chunk that grows one
// entry at a time seldom moves.
size_t Room(size_t words) {
  return words + words / 8 + 2;
}

// Writes groups of eight entries of kWidth bits, packed from the first bit of bytes on, as
// little-endian words, on a little-endian processor: eight entries take kWidth bytes, so each
// entry's byte and shift within its group are constants. An entry is read as the 8 bytes from
// the one that holds its first bit (the chunk's spare word keeps that read inside its bits) and
// stored as one word.
template <int kWidth>
void WriteEightsLE(const uint8_t* bytes, uint32_t base, size_t eights, uint8_t* out) {
  static constexpr uint64_t kMask = (uint64_t{1} << kWidth) - 1;
  const auto put = [&]<size_t kAt>(std::integral_constant<size_t, kAt>) {
    uint64_t packed = 0;
    std::memcpy(&packed, bytes + kAt * kWidth / 8, 8);
    const uint32_t value = base + static_cast<uint32_t>((packed >> (kAt * kWidth % 8)) & kMask);
    std::memcpy(out + 4 * kAt, &value, 4);
  };
  for (; eights > 0; --eights, bytes += kWidth, out += 32) {
    [&]<size_t... kAt>(std::index_sequence<kAt...>) {
      (put(std::integral_constant<size_t, kAt>{}), ...);
    }(std::make_index_sequence<8>{});
  }
}

using EightsWriter = void (*)(const uint8_t*, uint32_t, size_t, uint8_t*);

template <size_t... kWidths>
constexpr std::array<EightsWriter, sizeof...(kWidths)> EightsWriters(
    std::index_sequence<kWidths...>) {
  return {&WriteEightsLE<static_cast<int>(kWidths) + 1>...};
}

// By width less one, 1 to 32 bits.
constexpr auto kEightsWriters = EightsWriters(std::make_index_sequence<32>{});

#if defined(__x86_64__)
// The widest entries the processor's 256-bit unpacking takes: an entry and its shift within its
// first byte fit the 32 bits of its lane.
constexpr int kWideMost = 25;
// Bytes a group's unpacking reads from the group's first byte on: 16 for the first four
// entries and 16 from the fifth entry's first byte, which lies at most 12 bytes in.
constexpr size_t kWideReach = 28;

// The byte of the group each entry's lane starts at (the last four counted from the fifth
// entry's byte) and each entry's shift.
template <int kWidth>
struct WideLayout {
  constexpr WideLayout() {
    for (int k = 0; k < 8; ++k) {
      const int first = k * kWidth / 8 - (k < 4 ? 0 : 4 * kWidth / 8);
      for (int j = 0; j < 4; ++j) shuffle[4 * k + j] = static_cast<int8_t>(first + j);
      shifts[k] = k * kWidth % 8;
    }
  }
  int8_t shuffle[32] = {};
  int32_t shifts[8] = {};
};

// WriteEightsLE eight entries a step in the processor's 256-bit lanes: each entry's four bytes
// gathered into its lane, shifted, masked and added to the base. The caller keeps every group's
// read of kWideReach bytes inside the chunk's bits.
template <int kWidth>
__attribute__((target("avx2"))) void WriteEightsWide(const uint8_t* bytes, uint32_t base,
                                                     size_t eights, uint8_t* out) {
  static constexpr WideLayout<kWidth> kLayout;
  const __m256i shuffle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLayout.shuffle));
  const __m256i shifts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLayout.shifts));
  const __m256i mask = _mm256_set1_epi32(static_cast<int32_t>((uint32_t{1} << kWidth) - 1));
  const __m256i bases = _mm256_set1_epi32(static_cast<int32_t>(base));
  for (; eights > 0; --eights, bytes += kWidth, out += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 4 * kWidth / 8));
    __m256i values = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    values = _mm256_shuffle_epi8(values, shuffle);
    values = _mm256_and_si256(_mm256_srlv_epi32(values, shifts), mask);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi32(values, bases));
  }
}

template <size_t... kWidths>
constexpr std::array<EightsWriter, sizeof...(kWidths)> WideWriters(
    std::index_sequence<kWidths...>) {
  return {&WriteEightsWide<static_cast<int>(kWidths) + 1>...};
}

// By width less one, 1 to kWideMost bits.
constexpr auto kWideWriters = WideWriters(std::make_index_sequence<kWideMost>{});

bool HasWideUnpacking() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Writes eights groups of entries of that width from the group at bytes on; available is how
// many bytes of the chunk's bits there are from there on.
void WriteEights(int32_t width, const uint8_t* bytes, size_t available, uint32_t base,
                 size_t eights, uint8_t* out) {
#if defined(__x86_64__)
  if (width <= kWideMost && HasWideUnpacking() && available >= kWideReach) {
    const auto w = static_cast<size_t>(width);
    const size_t wide = std::min(eights, (available - kWideReach) / w + 1);
    kWideWriters[w - 1](bytes, base, wide, out);
    bytes += wide * w;
    out += 32 * wide;
    eights -= wide;
  }
#endif
  kEightsWriters[static_cast<size_t>(width) - 1](bytes, base, eights, out);
}

}  // namespace

// ---- a packed chunk ----

uint32_t NX_DbIndexEntries::Chunk::Get(int32_t i) const {
  if (width == 0) return base;
  const size_t bit = static_cast<size_t>(i) * static_cast<size_t>(width);
  const size_t word = bit / 64;
  const auto shift = static_cast<int32_t>(bit % 64);
  uint64_t packed = bits[word] >> shift;
  if (shift + width > 64) packed |= bits[word + 1] << (64 - shift);
  return base + static_cast<uint32_t>(packed & Mask(width));
}

template <bool kLittleEndian>
void NX_DbIndexEntries::Chunk::WriteEach(int32_t from, int32_t count, uint8_t* out) const {
  const uint64_t mask = Mask(width);
  const uint64_t* words = bits.data();
  const auto* bytes = reinterpret_cast<const uint8_t*>(words);
  size_t bit = static_cast<size_t>(from) * static_cast<size_t>(width);
  for (int32_t i = 0; i < count; ++i, bit += static_cast<size_t>(width), out += 4) {
    uint32_t value = base;
    if (width > 0) {
      uint64_t packed = 0;
      if constexpr (std::endian::native == std::endian::little) {
        // The words' bytes stand in bit order: an entry (at most 32 bits) lies within the 8
        // bytes from the one that holds its first bit (the spare word makes that read safe).
        std::memcpy(&packed, bytes + bit / 8, 8);
        packed >>= bit % 8;
      } else {
        // The word after holds the entry's high bits when it crosses into it; shifted in two
        // steps, so a shift of 0 takes nothing from it.
        const size_t word = bit / 64;
        const auto shift = static_cast<uint32_t>(bit % 64);
        packed = (words[word] >> shift) | ((words[word + 1] << 1) << (63 - shift));
      }
      value += static_cast<uint32_t>(packed & mask);
    }
    if constexpr (kLittleEndian && std::endian::native == std::endian::little) {
      std::memcpy(out, &value, 4);  // one store where the compiler would make four
    } else if constexpr (kLittleEndian) {
      PutU32LE(out, value);
    } else {
      PutU32BE(out, value);
    }
  }
}

template <bool kLittleEndian>
void NX_DbIndexEntries::Chunk::WriteRun(int32_t from, int32_t count, uint8_t* out) const {
  if constexpr (kLittleEndian && std::endian::native == std::endian::little) {
    if (width > 0 && count >= 16) {
      // Entry by entry to the next multiple of eight, then eight at a time at the chunk's
      // width, then the rest entry by entry.
      const int32_t lead = (8 - from % 8) % 8;
      WriteEach<true>(from, lead, out);
      from += lead;
      count -= lead;
      out += 4 * static_cast<size_t>(lead);
      const int32_t eights = count / 8;
      const auto* bytes = reinterpret_cast<const uint8_t*>(bits.data());
      const size_t first = static_cast<size_t>(from) * static_cast<size_t>(width) / 8;
      WriteEights(width, bytes + first, 8 * bits.size() - first, base, static_cast<size_t>(eights),
                  out);
      from += 8 * eights;
      out += 32 * static_cast<size_t>(eights);
      WriteEach<true>(from, count - 8 * eights, out);
      return;
    }
  }
  WriteEach<kLittleEndian>(from, count, out);
}

void NX_DbIndexEntries::Chunk::Write(int32_t from, int32_t count, uint8_t* out,
                                     bool hostOrder) const {
  if (hostOrder) {
    WriteRun<true>(from, count, out);
  } else {
    WriteRun<false>(from, count, out);
  }
}

bool NX_DbIndexEntries::Chunk::Fits(uint32_t value) const {
  return width >= 32 || (size > 0 && uint64_t{value - base} <= Mask(width));
}

void NX_DbIndexEntries::Chunk::Put(int32_t i, uint32_t value) {
  if (width == 0) return;
  const uint64_t packed = value - base;
  const size_t bit = static_cast<size_t>(i) * static_cast<size_t>(width);
  const size_t word = bit / 64;
  const auto shift = static_cast<int32_t>(bit % 64);
  bits[word] = (bits[word] & ~(Mask(width) << shift)) | (packed << shift);
  if (shift + width > 64) {
    const int32_t high = shift + width - 64;
    bits[word + 1] = (bits[word + 1] & ~Mask(high)) | (packed >> (64 - shift));
  }
}

bool NX_DbIndexEntries::Chunk::AddFrom(int32_t i, uint32_t delta) {
  if (width == 0) return false;
  if (i >= size) return true;
  const uint64_t mask = Mask(width);
  const auto w = static_cast<size_t>(width);
  const size_t first = static_cast<size_t>(i) * w;
  const size_t end = static_cast<size_t>(size) * w;
  if (width >= 32) {
    // Every sum modulo 2^32 fits.
    for (size_t bit = first; bit < end; bit += w) {
      const size_t word = bit / 64;
      const auto shift = static_cast<int32_t>(bit % 64);
      uint64_t packed = bits[word] >> shift;
      if (shift + width > 64) packed |= bits[word + 1] << (64 - shift);
      packed = static_cast<uint32_t>(packed + delta);
      bits[word] = (bits[word] & ~(mask << shift)) | (packed << shift);
      if (shift + width > 64) {
        const int32_t high = shift + width - 64;
        bits[word + 1] = (bits[word + 1] & ~Mask(high)) | (packed >> (64 - shift));
      }
    }
    return true;
  }
  // The entries move all at once: a long number with the amount at the start of every entry
  // from i on is added to (or taken from) the chunk's bits, a word at a time. An entry whose sum
  // does not fit its width carries into (or borrows from) the start of the next entry, or the
  // bit after the last one: then the words already changed are changed back, and the caller
  // packs the chunk again.
  const bool up = delta <= mask;
  const uint64_t amount = up ? delta : uint32_t{0} - delta;
  if (!up && amount > mask) return false;
  // A bit at the start of every entry of a word whose first entry starts at bit 0.
  uint64_t starts = 0;
  for (size_t bit = 0; bit < 64; bit += w) starts |= uint64_t{1} << bit;
  const auto from = [](size_t low) { return low >= 64 ? 0 : ~uint64_t{0} << low; };
  const auto below = [](size_t high) {
    return high >= 64 ? ~uint64_t{0} : Mask(static_cast<int32_t>(high));
  };
  const size_t firstWord = first / 64;
  // Adds the amounts (or takes them away) in the words from the first to the one before stop;
  // answers the word where an entry's sum does not fit (the words before it changed), else stop.
  const auto sweep = [&](bool adding, size_t stop) {
    // Where the first entry starting in the word lies past the word's start: (64 word) mod w.
    size_t phase = (firstWord * 64) % w;
    uint64_t carry = 0;
    uint64_t spill = 0;
    for (size_t word = firstWord; word < stop; ++word) {
      const size_t base = word * 64;
      const uint64_t here = starts << (phase == 0 ? 0 : w - phase);
      // The entries from i to the last, and the starts of the entries after i and of the end.
      const uint64_t low = word == firstWord ? first - base : 0;
      const uint64_t added = here & from(low) & below(end - base);
      const uint64_t checked =
          here & (word == firstWord ? from(low + 1) : ~uint64_t{0}) & below(end - base + 1);
      const uint64_t add = amount * added + spill;
      const int32_t top = added ? 63 - std::countl_zero(added) : 0;
      spill = top > 0 ? amount >> (64 - top) : 0;
      const uint64_t old = bits[word];
      uint64_t now = 0;
      if (adding) {
        now = old + add + carry;
        carry = (now < old || (carry && now == old)) ? 1 : 0;
      } else {
        now = old - add - carry;
        carry = (old < add || (carry && old == add)) ? 1 : 0;
      }
      // The carries (borrows) into each bit are now ^ old ^ add.
      if (((now ^ old ^ add) & checked) != 0) return word;
      bits[word] = now;
      phase += 64 % w;
      if (phase >= w) phase -= w;
    }
    return stop;
  };
  const size_t stop = end / 64 + 1;
  const size_t failed = sweep(up, stop);
  if (failed == stop) return true;
  // Modulo 2^(64 failed) the other way round brings the changed words back.
  sweep(!up, failed);
  return false;
}

void NX_DbIndexEntries::Chunk::Pack(const uint32_t* values, int32_t count, bool room) {
  size = count;
  base = count > 0 ? *std::min_element(values, values + count) : 0;
  const uint32_t top = count > 0 ? *std::max_element(values, values + count) : 0;
  width = std::bit_width(top - base);
  bits.clear();
  bits.reserve(room ? Room(Words(count)) : Words(count));
  bits.resize(Words(count), 0);
  for (int32_t i = 0; i < count; ++i) Put(i, values[i]);
}

void NX_DbIndexEntries::Chunk::Unpack(std::vector<uint32_t>& values) const {
  values.resize(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) values[static_cast<size_t>(i)] = Get(i);
}

void NX_DbIndexEntries::Chunk::Open(int32_t i) {
  const size_t words = Words(size + 1);
  if (bits.size() < words) {
    if (bits.capacity() < words) bits.reserve(Room(words));
    bits.resize(words, 0);
  }
  ++size;
  if (width == 0 || i == size - 1) return;
  // Every bit from the entry's first on moves up width bits, the words from the top down; the
  // bits below the entry in its first word stay.
  const size_t from = static_cast<size_t>(i) * static_cast<size_t>(width);
  const size_t low = from / 64;
  const uint64_t keep = bits[low] & Mask(static_cast<int32_t>(from % 64));
  const size_t top = (static_cast<size_t>(size) * static_cast<size_t>(width) - 1) / 64;
  for (size_t k = top; k > low; --k) bits[k] = (bits[k] << width) | (bits[k - 1] >> (64 - width));
  bits[low] = ((bits[low] << width) & ~Mask(static_cast<int32_t>(from % 64))) | keep;
}

void NX_DbIndexEntries::Chunk::Close(int32_t i) {
  if (width > 0 && i < size - 1) {
    // Every bit after the entry moves down width bits, the words from the entry's up; the bits
    // below the entry in its first word stay.
    const size_t from = static_cast<size_t>(i) * static_cast<size_t>(width);
    const size_t low = from / 64;
    const uint64_t keep = bits[low] & Mask(static_cast<int32_t>(from % 64));
    const size_t top = (static_cast<size_t>(size) * static_cast<size_t>(width) - 1) / 64;
    for (size_t k = low; k <= top; ++k) {
      bits[k] = (bits[k] >> width) | (bits[k + 1] << (64 - width));
    }
    bits[low] = (bits[low] & ~Mask(static_cast<int32_t>(from % 64))) | keep;
  }
  --size;
}

// ---- the entries ----

NX_DbIndexEntries::NX_DbIndexEntries(uint32_t indexId, uint32_t capacity, uint32_t count,
                                     bool hostOrder)
    : m_indexId(indexId),
      m_capacity(capacity),
      m_count(static_cast<int32_t>(count)),
      m_hostOrder(hostOrder),
      m_writtenCapacity(capacity) {}

NX_DbIndexEntries::NX_DbIndexEntries(const NX_DbIndexRowView& view)
    : NX_DbIndexEntries(view.IndexId(), view.Capacity(), view.Count(), view.hostOrder) {
  const uint8_t* words = view.data + NX_DbIndexRowView::kHeaderSize;
  ReadEntries([&words](uint8_t* bytes, uint32_t length) {
    std::memcpy(bytes, words, length);
    words += length;
    return true;
  });
}

bool NX_DbIndexEntries::ReadEntries(const NX_DbSlot::PieceReader& next) {
  // A piece of this many chunks' words at a time: few reads, and little memory beside the
  // chunks. A row of one chunk (most rows) is read and packed through the stack: a row is read
  // again after every reload of its table, and memory of its own for each would cost more
  // than the rest of the read.
  constexpr int32_t kPieceChunks = 16;
  uint8_t onePiece[4 * kFill];
  uint32_t values[kFill];
  std::vector<uint8_t> largePiece;
  uint8_t* piece = onePiece;
  if (m_count > kFill) {
    largePiece.resize(4 * static_cast<size_t>(std::min(m_count, kPieceChunks * kFill)));
    piece = largePiece.data();
  }
  m_chunks.reserve(static_cast<size_t>((m_count + kFill - 1) / kFill));
  bool ok = true;
  for (int32_t first = 0; ok && first < m_count;) {
    const int32_t words = std::min(m_count - first, kPieceChunks * kFill);
    ok = next(piece, 4 * static_cast<uint32_t>(words));
    for (int32_t done = 0; ok && done < words; done += kFill) {
      const int32_t size = std::min(kFill, words - done);
      const uint8_t* word = piece + 4 * static_cast<size_t>(done);
      for (int32_t i = 0; i < size; ++i, word += 4)
        values[i] = m_hostOrder ? GetU32LE(word) : GetU32BE(word);
      m_chunks.emplace_back().Pack(values, size, false);
    }
    first += words;
  }
  Rebuild();
  m_changed.Reset(m_count);
  return ok;
}

class NX_DbIndexEntries::Decoder : public NX_DbSlotDecoder {
 public:
  explicit Decoder(bool hostOrder) : m_hostOrder(hostOrder) {}

  uint32_t HeadLength() const override { return NX_DbIndexRowView::kHeaderSize; }
  bool Takes(const uint8_t* head, uint32_t length) const override {
    return length <= INT32_MAX &&
           NX_DbIndexRowView{head, static_cast<int32_t>(length), m_hostOrder}.IsValid();
  }
  NX_Ptr<NX_DbSlotContent> Decode(const uint8_t* head, uint32_t length,
                                  const NX_DbSlot::PieceReader& next) const override {
    const NX_DbIndexRowView view{head, static_cast<int32_t>(length), m_hostOrder};
    NX_Ptr<NX_DbIndexEntries> entries(
        new NX_DbIndexEntries(view.IndexId(), view.Capacity(), view.Count(), m_hostOrder));
    if (!entries->ReadEntries(next)) return nullptr;
    return entries.Get();
  }

 private:
  const bool m_hostOrder;
};

const NX_DbSlotDecoder& NX_DbIndexEntries::RowDecoder(bool hostOrder) {
  static const Decoder host(true);
  static const Decoder swapped(false);
  return hostOrder ? host : swapped;
}

int32_t NX_DbIndexEntries::Length() const {
  return NX_DbIndexRowView::kHeaderSize + 4 * static_cast<int32_t>(m_capacity);
}

void NX_DbIndexEntries::WriteTo(uint8_t* bytes) const {
  NX_DbPutRowWord(bytes, 0, m_indexId, m_hostOrder);
  NX_DbPutRowWord(bytes, 1, m_capacity, m_hostOrder);
  NX_DbPutRowWord(bytes, 2, static_cast<uint32_t>(m_count), m_hostOrder);
  int32_t word = 3;
  for (const Chunk& chunk : m_chunks) {
    chunk.Write(0, chunk.size, bytes + 4 * static_cast<size_t>(word), m_hostOrder);
    word += chunk.size;
  }
  const int32_t end = 3 + static_cast<int32_t>(m_capacity);
  std::fill(bytes + 4 * static_cast<size_t>(word), bytes + 4 * static_cast<size_t>(end), 0);
}

void NX_DbIndexEntries::WriteEntries(int32_t position, int32_t count, uint8_t* out) const {
  if (count <= 0) return;
  int32_t start = 0;
  for (size_t chunk = Locate(position, &start); count > 0 && chunk < m_chunks.size(); ++chunk) {
    const Chunk& values = m_chunks[chunk];
    // Each chunk's bits stand in memory of their own: the next chunk's are asked for while this
    // one's are written, so that a long run does not wait for memory at each chunk.
    if (count > values.size && chunk + 1 < m_chunks.size()) {
      const Chunk& next = m_chunks[chunk + 1];
      const auto* bits = reinterpret_cast<const char*>(next.bits.data());
      const size_t bytes = 8 * next.bits.size();
      for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(bits + at);
    }
    const int32_t first = position - start;
    const int32_t run = std::min(values.size - first, count);
    values.Write(first, run, out, m_hostOrder);
    position += run;
    count -= run;
    out += 4 * static_cast<size_t>(run);
    start = position;
  }
}

void NX_DbIndexEntries::WritePart(uint32_t from, uint8_t* bytes, uint32_t length) const {
  const uint32_t header[3] = {m_indexId, m_capacity, static_cast<uint32_t>(m_count)};
  uint32_t word = from / 4;
  const uint32_t end = (from + length) / 4;
  uint8_t* out = bytes;
  for (; word < end && word < 3; ++word, out += 4)
    NX_DbPutRowWord(out, 0, header[word], m_hostOrder);
  // The entries from the one at this word on, then zero words.
  const auto entry = static_cast<int32_t>(word) - 3;
  if (word < end && entry < m_count) {
    const auto run = static_cast<int32_t>(
        std::min<uint32_t>(static_cast<uint32_t>(m_count - entry), end - word));
    WriteEntries(entry, run, out);
    out += 4 * static_cast<size_t>(run);
  }
  std::fill(out, bytes + (end - from / 4) * 4, 0);
}

void NX_DbIndexEntries::WriteEntries(int32_t position, int32_t count, uint8_t* out,
                                     const NX_DbSlotBytes& now) const {
  // The entries wholly inside the bytes given, [first, end): entry i's word lies at 12 + 4 i.
  constexpr int64_t kHead = NX_DbIndexRowView::kHeaderSize;
  const int64_t nowEnd = int64_t{now.from} + now.length;
  const int64_t first =
      std::max<int64_t>(position, (std::max<int64_t>(now.from, kHead) - kHead + 3) / 4);
  const int64_t end =
      std::min<int64_t>({int64_t{position} + count, int64_t{m_count}, (nowEnd - kHead) / 4});
  if (now.bytes == nullptr || first >= end) {
    WriteEntries(position, count, out);
    return;
  }
  const auto before = static_cast<int32_t>(first - position);
  const auto inside = static_cast<int32_t>(end - first);
  WriteEntries(position, before, out);
  std::memcpy(out + 4 * static_cast<size_t>(before), now.bytes + (kHead + 4 * first - now.from),
              4 * static_cast<size_t>(inside));
  WriteEntries(static_cast<int32_t>(end), count - before - inside,
               out + 4 * static_cast<size_t>(before + inside));
}

bool NX_DbIndexEntries::WriteWrittenPart(uint32_t from, uint8_t* bytes, uint32_t length,
                                         const NX_DbSlotBytes& now) const {
  if (m_stepsLost || m_capacity != m_writtenCapacity || (from | length) % 4 != 0 ||
      uint64_t{from} + length > static_cast<uint64_t>(Length())) {
    return false;
  }
  const int32_t written = m_changed.Written();
  const uint32_t header[3] = {m_indexId, m_capacity, static_cast<uint32_t>(written)};
  uint32_t word = from / 4;
  const uint32_t end = (from + length) / 4;
  uint8_t* out = bytes;
  for (; word < end && word < 3; ++word, out += 4)
    NX_DbPutRowWord(out, 0, header[word], m_hostOrder);
  const auto first = static_cast<int32_t>(word) - 3;
  if (word < end && first < written) {
    const auto count = static_cast<int32_t>(
        std::min<uint32_t>(static_cast<uint32_t>(written - first), end - word));
    // The written entries first .. first + count as pieces of the entries now: the steps
    // taken since, in their order, move each piece's place, or add to its entries, or took
    // its entry out or set it over (that entry is then the value the step kept).
    struct Piece {
      int32_t written;  // the place of its first entry in the written row
      int32_t now;      // and in the row now
      int32_t length;
      uint32_t added;  // added to its entries since
      bool kept;       // one entry, taken out or set over: value
      uint32_t value;
    };
    std::vector<Piece> pieces{{first, first, count, 0, false, 0}};
    std::vector<Piece> next;
    for (const Step& step : m_steps) {
      next.clear();
      const int32_t p = step.position;
      for (const Piece& piece : pieces) {
        if (piece.kept) {
          next.push_back(piece);
          continue;
        }
        const int32_t low = piece.now;
        const int32_t high = piece.now + piece.length;
        // The entries now from `from` to `to` of the piece, moved by move, delta added.
        const auto part = [&](int32_t from, int32_t to, int32_t move, uint32_t delta) {
          if (from < to) {
            next.push_back({piece.written + (from - low), from + move, to - from,
                            piece.added + delta, false, 0});
          }
        };
        const bool inside = p >= low && p < high;
        switch (step.kind) {
          case Step::Kind::kInsert:
            part(low, std::min(high, p), 0, 0);
            part(std::max(low, p), high, 1, 0);
            break;
          case Step::Kind::kErase:
          case Step::Kind::kSet:
            part(low, std::min(high, p), 0, 0);
            if (inside) {
              next.push_back({piece.written + (p - low), p, 1, 0, true, step.value - piece.added});
            }
            part(std::max(low, p + 1), high, step.kind == Step::Kind::kErase ? -1 : 0, 0);
            break;
          case Step::Kind::kAdd:
            part(low, std::min(high, p), 0, 0);
            part(std::max(low, p), high, 0, step.value);
            break;
        }
      }
      pieces.swap(next);
    }
    for (const Piece& piece : pieces) {
      uint8_t* at = out + 4 * static_cast<size_t>(piece.written - first);
      if (piece.kept) {
        NX_DbPutRowWord(at, 0, piece.value, m_hostOrder);
        continue;
      }
      WriteEntries(piece.now, piece.length, at, now);
      if (piece.added == 0) continue;
      const NX_DbIndexRowView view{at, 4 * piece.length, m_hostOrder};
      for (int32_t i = 0; i < piece.length; ++i) {
        NX_DbPutRowWord(at, i, view.Word(i) - piece.added, m_hostOrder);
      }
    }
    out += 4 * static_cast<size_t>(count);
  }
  std::fill(out, bytes + (end - from / 4) * 4, 0);
  return true;
}

void NX_DbIndexEntries::ChangedBytes(NX_DbSlotChanges* changes) const {
  *changes = NX_DbSlotChanges();
  if (m_count != m_changed.Written()) changes->Add(8, NX_DbIndexRowView::kHeaderSize);
  int32_t from = 0;
  int32_t to = 0;
  if (m_changed.Range(m_count, &from, &to)) {
    changes->Add(NX_DbIndexRowView::kHeaderSize + 4 * static_cast<uint32_t>(from),
                 NX_DbIndexRowView::kHeaderSize + 4 * static_cast<uint32_t>(to));
  }
}

void NX_DbIndexEntries::MarkWritten() {
  m_changed.Reset(m_count);
  m_steps.clear();
  m_stepsLost = false;
  m_writtenCapacity = m_capacity;
}

void NX_DbIndexEntries::Note(Step::Kind kind, int32_t position, uint32_t value) {
  if (m_stepsLost) return;
  if (m_steps.size() == kStepsKept) {
    m_stepsLost = true;
    m_steps.clear();
    return;
  }
  m_steps.push_back({kind, position, value});
}

void NX_DbIndexEntries::SetCapacity(uint32_t capacity) {
  if (capacity >= static_cast<uint32_t>(m_count)) m_capacity = capacity;
}

void NX_DbIndexEntries::Rebuild() {
  const size_t chunks = m_chunks.size();
  m_tree.assign(chunks + 1, 0);
  for (size_t i = 1; i <= chunks; ++i) {
    m_tree[i] += m_chunks[i - 1].size;
    const size_t parent = i + (i & (~i + 1));
    if (parent <= chunks) m_tree[parent] += m_tree[i];
  }
  m_lastValid = false;
}

void NX_DbIndexEntries::Grow(size_t chunk, int32_t delta) {
  for (size_t i = chunk + 1; i < m_tree.size(); i += i & (~i + 1)) m_tree[i] += delta;
  m_lastValid = false;
}

size_t NX_DbIndexEntries::Locate(int32_t position, int32_t* start) const {
  if (m_lastValid && position >= m_lastStart &&
      position < m_lastStart + m_chunks[m_lastChunk].size) {
    *start = m_lastStart;
    return m_lastChunk;
  }
  // The number of whole chunks that end at or before the position.
  const size_t chunks = m_chunks.size();
  size_t step = 1;
  while (step * 2 <= chunks) step *= 2;
  size_t index = 0;
  int32_t before = 0;
  for (; step > 0; step /= 2) {
    if (index + step <= chunks && before + m_tree[index + step] <= position) {
      index += step;
      before += m_tree[index];
    }
  }
  if (index == chunks) {
    // The position after the last entry belongs to the last chunk.
    index = chunks - 1;
    before -= m_chunks[index].size;
  }
  m_lastChunk = index;
  m_lastStart = before;
  m_lastValid = true;
  *start = before;
  return index;
}

uint32_t NX_DbIndexEntries::At(int32_t position) const {
  if (!NX_VERIFY(position >= 0 && position < m_count)) return 0;
  int32_t start = 0;
  return m_chunks[Locate(position, &start)].Get(position - start);
}

void NX_DbIndexEntries::Set(int32_t position, uint32_t value) {
  if (!NX_VERIFY(position >= 0 && position < m_count)) return;
  int32_t start = 0;
  Chunk& chunk = m_chunks[Locate(position, &start)];
  if (!m_stepsLost) Note(Step::Kind::kSet, position, chunk.Get(position - start));
  if (chunk.Fits(value)) {
    chunk.Put(position - start, value);
  } else {
    chunk.Unpack(m_scratch);
    m_scratch[static_cast<size_t>(position - start)] = value;
    chunk.Pack(m_scratch.data(), chunk.size);
  }
  m_changed.Touch(position, 0);
}

void NX_DbIndexEntries::Insert(int32_t position, uint32_t value) {
  if (!NX_VERIFY(position >= 0 && position <= m_count)) return;
  if (m_chunks.empty()) {
    m_chunks.emplace_back();
    Rebuild();
  }
  int32_t start = 0;
  size_t at = Locate(position, &start);
  if (m_chunks[at].size >= kChunk) {
    if (position == m_count) {
      // Past the end of the last chunk (entries that come in ascending order): a new chunk,
      // so the full one stays full.
      m_chunks.emplace_back();
    } else {
      // A full chunk first gives its upper half to a new chunk after it.
      m_chunks[at].Unpack(m_scratch);
      const int32_t half = m_chunks[at].size / 2;
      m_chunks[at].Pack(m_scratch.data(), half);
      Chunk upper;
      upper.Pack(m_scratch.data() + half, static_cast<int32_t>(m_scratch.size()) - half);
      m_chunks.insert(m_chunks.begin() + static_cast<long>(at) + 1, std::move(upper));
    }
    Rebuild();
    at = Locate(position, &start);
  }
  Chunk& chunk = m_chunks[at];
  const int32_t i = position - start;
  if (chunk.Fits(value)) {
    chunk.Open(i);
    chunk.Put(i, value);
  } else {
    chunk.Unpack(m_scratch);
    m_scratch.insert(m_scratch.begin() + i, value);
    chunk.Pack(m_scratch.data(), static_cast<int32_t>(m_scratch.size()));
  }
  ++m_count;
  Grow(at, 1);
  m_changed.Touch(position, 1);
  Note(Step::Kind::kInsert, position, 0);
}

void NX_DbIndexEntries::Erase(int32_t position) {
  if (!NX_VERIFY(position >= 0 && position < m_count)) return;
  m_changed.Touch(position, -1);
  int32_t start = 0;
  const size_t at = Locate(position, &start);
  Chunk& chunk = m_chunks[at];
  if (!m_stepsLost) Note(Step::Kind::kErase, position, chunk.Get(position - start));
  chunk.Close(position - start);
  --m_count;
  if (chunk.size > 0) {
    Grow(at, -1);
    return;
  }
  m_chunks.erase(m_chunks.begin() + static_cast<long>(at));
  Rebuild();
}

void NX_DbIndexEntries::AddFrom(int32_t position, uint32_t delta) {
  if (position < 0 || position >= m_count) return;
  m_changed.TouchFrom(position, m_count);
  Note(Step::Kind::kAdd, position, delta);
  int32_t start = 0;
  const size_t at = Locate(position, &start);
  Chunk& chunk = m_chunks[at];
  if (position == start) {
    chunk.base += delta;
  } else if (!chunk.AddFrom(position - start, delta)) {
    chunk.Unpack(m_scratch);
    for (size_t i = static_cast<size_t>(position - start); i < m_scratch.size(); ++i) {
      m_scratch[i] += delta;
    }
    chunk.Pack(m_scratch.data(), chunk.size);
  }
  for (size_t k = at + 1; k < m_chunks.size(); ++k) m_chunks[k].base += delta;
}

int32_t NX_DbIndexEntries::Find(uint32_t value) const {
  int32_t start = 0;
  for (const Chunk& chunk : m_chunks) {
    if (chunk.Fits(value)) {
      for (int32_t i = 0; i < chunk.size; ++i) {
        if (chunk.Get(i) == value) return start + i;
      }
    }
    start += chunk.size;
  }
  return -1;
}

int32_t NX_DbIndexEntries::LowerBound(uint32_t value, bool strict) const {
  auto below = [&](uint32_t entry) { return strict ? entry <= value : entry < value; };
  // The first chunk whose last entry is not below the value holds the place.
  const auto chunk = std::partition_point(m_chunks.begin(), m_chunks.end(),
                                          [&](const Chunk& c) { return below(c.Get(c.size - 1)); });
  if (chunk == m_chunks.end()) return m_count;
  int32_t start = 0;
  for (size_t i = static_cast<size_t>(chunk - m_chunks.begin()); i > 0; i -= i & (~i + 1)) {
    start += m_tree[i];
  }
  int32_t low = 0;
  int32_t high = chunk->size;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (below(chunk->Get(middle))) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return start + low;
}
