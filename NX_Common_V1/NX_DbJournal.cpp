// The rollback journal: keeping old bytes, rolling back and recovering a journal left behind.
#include "NX_Common_V1/NX_DbJournal.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <random>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "NX_Common_V1/NX_DbCoding.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

namespace {

constexpr uint8_t kMagic[4] = {'M', 'R', 'X', 'J'};
// Format 2 checks its records with CRC-32C; format 1, which journals left by earlier builds may
// be, with CRC-32. The header's own checksum is CRC-32 in both.
constexpr uint32_t kFormat = 2;
constexpr uint32_t kFormatCrc32 = 1;
constexpr uint32_t kHeaderSize = 20;
constexpr uint32_t kRecordHead = 8;  // offset and length
constexpr uint32_t kChecksumSize = 4;

uint32_t NewSalt() {
  static std::mutex mutex;
  static std::mt19937 random(std::random_device{}());
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<uint32_t>(random());
}

// The checksum of a record of a journal of that format: the salt, then the record's head and
// bytes.
uint32_t RecordChecksum(uint32_t format, uint32_t salt, const uint8_t* record, uint32_t length) {
  uint8_t saltBytes[4];
  PutU32LE(saltBytes, salt);
  if (format == kFormatCrc32) {
    return NX_Crc32(record, kRecordHead + length, NX_Crc32(saltBytes, 4));
  }
  return NX_Crc32c(record, kRecordHead + length, NX_Crc32c(saltBytes, 4));
}

// CRC-32C a byte at a time, from a table (where the processor has no instruction for it).
struct Crc32cTable {
  constexpr Crc32cTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
      entries[i] = crc;
    }
  }
  uint32_t entries[256] = {};
};

uint32_t Crc32cByTable(const uint8_t* bytes, size_t length, uint32_t crc) {
  static constexpr Crc32cTable kTable;
  for (size_t i = 0; i < length; ++i) crc = kTable.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__)
// The processor's CRC-32C instruction (SSE 4.2), eight bytes a step; words are read in the
// processor's order, which is little-endian as the checksum's bytes are taken.
__attribute__((target("sse4.2"))) uint32_t Crc32cOneLane(const uint8_t* bytes, size_t length,
                                                         uint32_t crc) {
  uint64_t wide = crc;
  for (; length >= 8; bytes += 8, length -= 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    wide = __builtin_ia32_crc32di(wide, word);
  }
  auto narrow = static_cast<uint32_t>(wide);
  for (; length > 0; ++bytes, --length) narrow = __builtin_ia32_crc32qi(narrow, *bytes);
  return narrow;
}

// The instruction takes three steps to give its answer but starts one every step: three lanes of
// kLane bytes each are summed at once, and the lanes' checksums joined. Going on from a checksum
// over kLane zero bytes is linear in the checksum, so it is four table look-ups of its bytes.
constexpr size_t kLane = 2048;

struct Crc32cLaneShift {
  Crc32cLaneShift() {
    const uint8_t zeros[kLane] = {};
    uint32_t bit[32];
    for (int i = 0; i < 32; ++i) bit[i] = Crc32cOneLane(zeros, kLane, 1u << i);
    for (uint32_t k = 0; k < 4; ++k) {
      for (uint32_t b = 0; b < 256; ++b) {
        uint32_t shifted = 0;
        for (uint32_t i = 0; i < 8; ++i) {
          if (b & (1u << i)) shifted ^= bit[8 * k + i];
        }
        table[k][b] = shifted;
      }
    }
  }
  uint32_t Over(uint32_t crc) const {
    return table[0][crc & 0xFF] ^ table[1][(crc >> 8) & 0xFF] ^ table[2][(crc >> 16) & 0xFF] ^
           table[3][crc >> 24];
  }
  uint32_t table[4][256] = {};
};

__attribute__((target("sse4.2"))) uint32_t Crc32cByInstruction(const uint8_t* bytes,
                                                                size_t length, uint32_t crc) {
  if (length >= 3 * kLane) {
    static const Crc32cLaneShift kShift;
    for (; length >= 3 * kLane; bytes += 3 * kLane, length -= 3 * kLane) {
      uint64_t a = crc;
      uint64_t b = 0;
      uint64_t c = 0;
      for (size_t at = 0; at < kLane; at += 8) {
        uint64_t words[3];
        std::memcpy(&words[0], bytes + at, 8);
        std::memcpy(&words[1], bytes + kLane + at, 8);
        std::memcpy(&words[2], bytes + 2 * kLane + at, 8);
        a = __builtin_ia32_crc32di(a, words[0]);
        b = __builtin_ia32_crc32di(b, words[1]);
        c = __builtin_ia32_crc32di(c, words[2]);
      }
      crc = kShift.Over(kShift.Over(static_cast<uint32_t>(a)) ^ static_cast<uint32_t>(b)) ^
            static_cast<uint32_t>(c);
    }
  }
  return Crc32cOneLane(bytes, length, crc);
}

bool HasCrc32cInstruction() {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}

// Folding with carry-less multiplication. The checksum of bytes (from a checksum of 0) is their
// polynomial M(x) times x^32, modulo P(x) = x^32 + the bits of 0x82F63B78 reflected; so any
// part of M may be replaced by one congruent to it modulo P. Bits are reflected throughout: the
// first byte's low bit is the highest power, and a 16-byte block read little-endian has the
// power x^(127-i) at its bit i. A block H x^64 + L (H its low 8 bytes) that D bits of bytes
// follow is moved onto them as H (x^(D+64) mod P) + L (x^D mod P): two 64 x 32-bit products that
// fit in the 128 bits of the block they are added to.

// x^n mod P as 32 reflected bits (x^(31-j) at bit j): x^0 is the top bit, and each step times x
// shifts down, taking P away once x^32 comes out at the bottom.
constexpr uint32_t Crc32cXPower(unsigned n) {
  uint32_t power = 0x80000000u;
  for (unsigned i = 0; i < n; ++i) power = (power >> 1) ^ (0x82F63B78u & (0u - (power & 1u)));
  return power;
}

// The multipliers that move a block forward over `bits` bits: of H, the block's low 64 bits, and
// of L, its high ones. The product of 64 reflected bits by 64 comes out in bits 0 to 126,
// one below the place of its powers in a 128-bit block, i.e. times x; and a 32-bit constant in
// the low half of 64 bits stands for itself times x^32. So each power is taken x^33 lower.
struct Crc32cFold {
  uint64_t ofLowWord;
  uint64_t ofHighWord;
};
constexpr Crc32cFold Crc32cFoldOver(unsigned bits) {
  return {Crc32cXPower(bits + 64 - 33), Crc32cXPower(bits - 33)};
}

// Four 64-byte accumulators take 256 bytes a step: each moves over all four (2048 bits), so four
// chains of multiplication run at once; the rest, and runs shorter than 256 bytes, 64 bytes a step.
// Runs shorter than kFoldFrom bytes are summed faster by the instruction alone.
constexpr size_t kFoldWidth = 64;
constexpr size_t kFoldBlock = 4 * kFoldWidth;
constexpr size_t kFoldFrom = 192;
static_assert(kFoldFrom >= kFoldWidth);
// The multipliers over 2048 bits (a step of the four accumulators); 1536, 1024 and 512 (the
// first three accumulators onto the last; 512 also a step of one); 384, 256 and 128 (the first
// three 16-byte lanes of an accumulator onto its last).
constexpr Crc32cFold kFold2048 = Crc32cFoldOver(2048);
constexpr Crc32cFold kFold1536 = Crc32cFoldOver(1536);
constexpr Crc32cFold kFold1024 = Crc32cFoldOver(1024);
constexpr Crc32cFold kFold512 = Crc32cFoldOver(512);
constexpr Crc32cFold kFold384 = Crc32cFoldOver(384);
constexpr Crc32cFold kFold256 = Crc32cFoldOver(256);
constexpr Crc32cFold kFold128 = Crc32cFoldOver(128);

#define NX_CRC32C_FOLD_TARGET __attribute__((target("sse4.2,pclmul,avx512f,avx512vl,vpclmulqdq")))

// The same pair in each 16-byte lane.
NX_CRC32C_FOLD_TARGET __m512i Crc32cFoldVector(Crc32cFold fold) {
  const auto low = static_cast<long long>(fold.ofLowWord);
  const auto high = static_cast<long long>(fold.ofHighWord);
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

// `accumulator` moved forward.
NX_CRC32C_FOLD_TARGET __m512i Crc32cMoved(__m512i accumulator, __m512i fold) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(accumulator, fold, 0x00),
                          _mm512_clmulepi64_epi128(accumulator, fold, 0x11));
}

// `accumulator` moved forward and added to `next`.
NX_CRC32C_FOLD_TARGET __m512i Crc32cFoldInto(__m512i accumulator, __m512i fold, __m512i next) {
  // 0x96: the three inputs added (exclusive or).
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(accumulator, fold, 0x00),
                                   _mm512_clmulepi64_epi128(accumulator, fold, 0x11), next, 0x96);
}

// At least kFoldFrom bytes.
NX_CRC32C_FOLD_TARGET uint32_t Crc32cByFolding(const uint8_t* bytes, size_t length, uint32_t crc) {
  // The checksum so far is added to the first four bytes, and the sum goes on from 0.
  const __m512i start = _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, crc);
  __m512i sum;
  if (length < kFoldBlock) {
    // Too short for four: one accumulator.
    sum = _mm512_xor_si512(_mm512_loadu_si512(bytes), start);
    bytes += kFoldWidth;
    length -= kFoldWidth;
  } else {
    __m512i a = _mm512_xor_si512(_mm512_loadu_si512(bytes), start);
    __m512i b = _mm512_loadu_si512(bytes + kFoldWidth);
    __m512i c = _mm512_loadu_si512(bytes + 2 * kFoldWidth);
    __m512i d = _mm512_loadu_si512(bytes + 3 * kFoldWidth);
    bytes += kFoldBlock;
    length -= kFoldBlock;
    const __m512i over2048 = Crc32cFoldVector(kFold2048);
    for (; length >= kFoldBlock; bytes += kFoldBlock, length -= kFoldBlock) {
      a = Crc32cFoldInto(a, over2048, _mm512_loadu_si512(bytes));
      b = Crc32cFoldInto(b, over2048, _mm512_loadu_si512(bytes + kFoldWidth));
      c = Crc32cFoldInto(c, over2048, _mm512_loadu_si512(bytes + 2 * kFoldWidth));
      d = Crc32cFoldInto(d, over2048, _mm512_loadu_si512(bytes + 3 * kFoldWidth));
    }
    // The four onto the last.
    sum = _mm512_ternarylogic_epi64(Crc32cMoved(a, Crc32cFoldVector(kFold1536)),
                                    Crc32cMoved(b, Crc32cFoldVector(kFold1024)),
                                    Crc32cFoldInto(c, Crc32cFoldVector(kFold512), d), 0x96);
  }
  const __m512i over512 = Crc32cFoldVector(kFold512);
  for (; length >= kFoldWidth; bytes += kFoldWidth, length -= kFoldWidth) {
    sum = Crc32cFoldInto(sum, over512, _mm512_loadu_si512(bytes));
  }
  // The first three lanes moved onto the last (whose multipliers are 0), and the last added to
  // them in place.
  const __m512i lanes = _mm512_set_epi64(
      0, 0, static_cast<long long>(kFold128.ofHighWord), static_cast<long long>(kFold128.ofLowWord),
      static_cast<long long>(kFold256.ofHighWord), static_cast<long long>(kFold256.ofLowWord),
      static_cast<long long>(kFold384.ofHighWord), static_cast<long long>(kFold384.ofLowWord));
  const __m512i moved = Crc32cMoved(sum, lanes);
  alignas(64) uint64_t words[8];
  _mm512_store_si512(words, _mm512_mask_xor_epi64(moved, 0xC0, moved, sum));
  // The sum of the four lanes, 16 bytes, stands for all so far: their checksum from 0, then the
  // rest's.
  uint64_t wide = __builtin_ia32_crc32di(0, words[0] ^ words[2] ^ words[4] ^ words[6]);
  wide = __builtin_ia32_crc32di(wide, words[1] ^ words[3] ^ words[5] ^ words[7]);
  return Crc32cOneLane(bytes, length, static_cast<uint32_t>(wide));
}
#undef NX_CRC32C_FOLD_TARGET

bool HasCrc32cFolding() {
  static const bool has = __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
                          __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("vpclmulqdq");
  return has;
}
#endif

}  // namespace

uint32_t NX_Crc32(const void* data, size_t length, uint32_t crc) {
  // zlib's CRC-32 is the same function, several times faster than a table a byte or eight
  // bytes at a time.
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

uint32_t NX_Crc32c(const void* data, size_t length, uint32_t crc) {
  const auto* bytes = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
  if (length >= kFoldFrom && HasCrc32cFolding()) return ~Crc32cByFolding(bytes, length, ~crc);
  if (HasCrc32cInstruction()) return ~Crc32cByInstruction(bytes, length, ~crc);
#endif
  return ~Crc32cByTable(bytes, length, ~crc);
}

NX_Path NX_DbJournal::PathOf(const NX_Path& database) {
  return NX_Path(database.ToString() + "-journal");
}

bool NX_DbJournal::Begin(NX_Status& status, uint32_t oldLength) {
  Forget();
  // The journal an earlier change left is written over; one made here must reach the disk by
  // name before the file is written over.
  // A journal this database has not used yet is made anew, so that records of another
  // program's changes are not left in it.
  const bool first = !m_used;
  NX_Status missing;
  if (first || !m_file.OpenPath(missing, m_path, "r+b")) {
    if (!m_file.OpenPath(status, m_path, "w+b")) return false;
    m_nameSynced = false;
  }
  m_used = true;
  // Records of earlier changes may lie past this one's end: they must not pass for its own.
  // Each change takes the salt after the last one's, so no earlier change of this database
  // had it.
  m_salt = first ? NewSalt() : m_salt + 1;
  m_oldLength = oldLength;
  if (WriteHeader(status)) {
    m_end = kHeaderSize;
    return true;
  }
  // Nothing was touched under a journal that failed to begin.
  m_file.Close();
  m_file.Delete();
  m_nameSynced = false;
  return false;
}

bool NX_DbJournal::WriteHeader(NX_Status& status) {
  uint8_t header[kHeaderSize];
  std::copy(std::begin(kMagic), std::end(kMagic), header);
  PutU32LE(header + 4, kFormat);
  PutU32LE(header + 8, m_salt);
  PutU32LE(header + 12, m_oldLength);
  PutU32LE(header + 16, NX_Crc32(header, 16));
  if (m_file.WriteAt(status, 0, header, kHeaderSize) == static_cast<int32_t>(kHeaderSize)) {
    return true;
  }
  if (status.IsGood()) status.SetDescription("Write() failed for file: " + m_path.ToString());
  return false;
}

// ---- kept ranges ----

uint32_t NX_DbKeptRanges::EndAt(uint32_t offset) const {
  const auto run = std::upper_bound(m_run.begin(), m_run.end(), offset,
                                    [](uint32_t at, const auto& range) { return at < range.first; });
  if (run != m_run.begin() && std::prev(run)->second > offset) return std::prev(run)->second;
  const auto recent = m_recent.upper_bound(offset);
  if (recent != m_recent.begin() && std::prev(recent)->second > offset) {
    return std::prev(recent)->second;
  }
  return offset;
}

uint32_t NX_DbKeptRanges::NextStart(uint32_t offset) const {
  const auto run = std::upper_bound(m_run.begin(), m_run.end(), offset,
                                    [](uint32_t at, const auto& range) { return at < range.first; });
  const auto recent = m_recent.upper_bound(offset);
  return std::min(run == m_run.end() ? UINT32_MAX : run->first,
                  recent == m_recent.end() ? UINT32_MAX : recent->first);
}

void NX_DbKeptRanges::Add(uint32_t start, uint32_t end) {
  if (start >= end) return;
  // Merged with a recent range ending where this one starts and one starting where it ends.
  auto left = m_recent.lower_bound(start);
  if (left != m_recent.begin() && std::prev(left)->second == start) {
    --left;
    start = left->first;
    m_recent.erase(left);
  }
  auto right = m_recent.find(end);
  if (right != m_recent.end()) {
    end = right->second;
    m_recent.erase(right);
  }
  m_recent[start] = end;
  if (m_recent.size() < kRecentMost) return;
  // The tree joins the run, neighbours merged.
  std::vector<std::pair<uint32_t, uint32_t>> run;
  run.reserve(m_run.size() + m_recent.size());
  auto old = m_run.begin();
  auto added = m_recent.begin();
  while (old != m_run.end() || added != m_recent.end()) {
    const bool takeOld = added == m_recent.end() || (old != m_run.end() && old->first < added->first);
    std::pair<uint32_t, uint32_t> range;
    if (takeOld) {
      range = *old++;
    } else {
      range = {added->first, added->second};
      ++added;
    }
    if (!run.empty() && run.back().second == range.first) {
      run.back().second = range.second;
    } else {
      run.push_back(range);
    }
  }
  run.shrink_to_fit();
  m_run = std::move(run);
  m_recent.clear();
}

void NX_DbKeptRanges::Clear() {
  m_run.clear();
  m_run.shrink_to_fit();
  m_recent.clear();
}

// ---- the journal ----

bool NX_DbJournal::Keep(NX_Status& status, NX_File& file, uint32_t offset, uint32_t length,
                        const OldBytes& old) {
  const uint32_t end =
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{offset} + length, m_oldLength));
  for (uint32_t at = offset; at < end;) {
    // A kept range that holds `at` is skipped.
    const uint32_t kept = m_kept.EndAt(at);
    if (kept > at) {
      at = kept;
      continue;
    }
    const uint32_t stop = std::min({end, m_kept.NextStart(at), at + kKeepRecordBytes});
    // The record is laid out whole in one block: its old bytes are read (or told) into it.
    if (!m_record.Reserve(static_cast<int32_t>(kRecordHead + (stop - at) + kChecksumSize), false)) {
      status.SetDescriptionF("Not enough memory to keep the bytes at offset %ld of file '%s'",
                             static_cast<long>(at), file.GetPath().CStr());
      return false;
    }
    uint8_t* bytes = m_record.Data() + kRecordHead;
    const auto wanted = static_cast<int32_t>(stop - at);
    if (!(old && old(at, bytes, stop - at)) && file.ReadAt(status, at, bytes, wanted) != wanted) {
      if (status.IsGood()) {
        status.SetDescriptionF("Unable to keep the bytes at offset %ld of file '%s'",
                               static_cast<long>(at), file.GetPath().CStr());
      }
      return false;
    }
    if (!Append(status, at, bytes, stop - at)) return false;
    m_kept.Add(at, stop);
    at = stop;
  }
  return true;
}

bool NX_DbJournal::Covers(uint32_t offset, uint32_t length) const {
  const auto end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{offset} + length, m_oldLength));
  // Neighbouring kept ranges may stand apart: the range is walked through them.
  for (uint32_t at = offset; at < end;) {
    const uint32_t kept = m_kept.EndAt(at);
    if (kept <= at) return false;
    at = kept;
  }
  return true;
}

bool NX_DbJournal::Append(NX_Status& status, uint32_t offset, const uint8_t* bytes,
                          uint32_t length) {
  uint8_t* record = m_record.Data();
  PutU32LE(record, offset);
  PutU32LE(record + 4, length);
  if (bytes != record + kRecordHead) std::copy(bytes, bytes + length, record + kRecordHead);
  PutU32LE(record + kRecordHead + length, RecordChecksum(kFormat, m_salt, record, length));
  const auto size = static_cast<int32_t>(kRecordHead + length + kChecksumSize);
  // One write call a record, past the stream's buffer: a record of many kilobytes would
  // otherwise go out as the buffer's rest and then the remainder.
  if (m_file.WriteAt(status, m_end, record, size) != size) return false;
  m_end += static_cast<uint32_t>(size);
  m_unsynced = true;
  return true;
}

bool NX_DbJournal::Sync(NX_Status& status) {
  if (!m_file.Sync(status)) return false;
  if (!m_nameSynced) {
    // The journal's name must outlast a power loss as its bytes do.
    if (!SyncFolder(status)) return false;
    m_nameSynced = true;
  }
  m_unsynced = false;
  return true;
}

bool NX_DbJournal::End(NX_Status& status, bool sync) {
  // The zeroed header is the commit: once it is on the disk, nothing rolls the change back.
  static constexpr uint8_t kInert[kHeaderSize] = {};
  bool ended = m_file.WriteAt(status, 0, kInert, kHeaderSize) == static_cast<int32_t>(kHeaderSize);
  // A journal that grew large for one change does not keep its size for all that follow.
  if (ended && m_end > kKeptMost) {
    ended = m_file.Truncate(status, static_cast<int32_t>(kHeaderSize));
  }
  if (ended && sync) ended = m_file.Sync(status) && (m_nameSynced || SyncFolder(status));
  if (!ended) {
    if (status.IsGood()) status.SetDescription("Write() failed for file: " + m_path.ToString());
    // The change goes on under its header written again, and the next change to end commits
    // both; a journal whose header cannot be written again is left as it is.
    NX_Status ignored;
    if (!WriteHeader(ignored)) Abandon();
    // The header goes to the disk again before the file is next written over.
    m_unsynced = true;
    return false;
  }
  // Without a flush the name is on the disk as soon as a later change's flush puts it there.
  if (sync) m_nameSynced = true;
  Forget();
  m_file.Close();
  return true;
}

bool NX_DbJournal::SyncFolder(NX_Status& status) const {
  const int32_t error = plat::SyncFolderOf(m_database.CStr(), kNX_PathSpace);
  if (error == plat::kErrorSuccess) return true;
  status.SetDescriptionF("Unable to flush the folder of file '%s' to the disk (%s)", m_path.CStr(),
                         plat::SystemErrorText(error).c_str());
  status.SetCode(error);
  return false;
}

bool NX_DbJournal::RollBack(NX_Status& status, NX_File& file, bool sync) {
  Forget();
  bool complete = false;
  if (!Apply(status, m_file, file, sync, complete)) {
    if (status.IsGood()) status.SetDescription("Write() failed for file: " + m_path.ToString());
    return false;
  }
  m_nameSynced = false;
  return Remove(status, m_file);
}

void NX_DbJournal::Abandon() {
  Forget();
  m_file.Close();
}

void NX_DbJournal::Retire() {
  Abandon();
  if (!m_used) return;
  m_used = false;
  m_nameSynced = false;
  // Left inert, its removal need not reach the disk: an inert journal that comes back rolls
  // nothing back, and the next opening removes it.
  NX_File journal(m_path, "rb");
  if (StateOf(journal) == State::kInert) journal.Delete();
}

void NX_DbJournal::Forget() {
  m_kept.Clear();
  m_unsynced = false;
}

bool NX_DbJournal::Remove(NX_Status& status, NX_File& journal) {
  journal.Close();
  if (journal.Delete() || !journal.Exists()) return true;
  status.SetDescriptionF("Unable to remove the journal '%s'", journal.GetPath().CStr());
  return false;
}

NX_DbJournal::State NX_DbJournal::StateOf(const NX_Path& path) {
  NX_File journal(path, "rb");
  return StateOf(journal);
}

NX_DbJournal::State NX_DbJournal::StateOf(NX_File& journal) {
  NX_Status reading;
  if (!journal.Exists() || !journal.Open(reading)) return State::kAbsent;
  uint8_t header[kHeaderSize];
  const bool whole =
      journal.ReadAt(reading, 0, header, kHeaderSize) == static_cast<int32_t>(kHeaderSize);
  journal.Close();
  if (!whole) return State::kIncomplete;
  if (std::all_of(std::begin(header), std::end(header), [](uint8_t byte) { return byte == 0; })) {
    return State::kInert;
  }
  const uint32_t format = GetU32LE(header + 4);
  const bool holds = std::equal(std::begin(kMagic), std::end(kMagic), header) &&
                     (format == kFormat || format == kFormatCrc32) &&
                     GetU32LE(header + 16) == NX_Crc32(header, 16);
  return holds ? State::kHot : State::kIncomplete;
}

bool NX_DbJournal::Recover(NX_Status& status, const NX_Path& path, NX_File& file, bool sync,
                           Recovery& done, bool removeInert) {
  done = Recovery::kNone;
  NX_File journal(path, "rb");
  const State state = StateOf(journal);
  if (state == State::kAbsent) return true;
  if (state == State::kInert) {
    // A change ended under it: nothing to roll back.
    done = Recovery::kInert;
    return !removeInert || Remove(status, journal);
  }
  if (!journal.Open(status)) return false;
  bool complete = false;
  if (!Apply(status, journal, file, sync, complete)) return false;
  done = complete ? Recovery::kRolledBack : Recovery::kDiscarded;
  return Remove(status, journal);
}

NX_DbJournal::RecordRead NX_DbJournal::ReadRecord(NX_File& journal, uint32_t format,
                                                   uint32_t salt, uint32_t oldLength,
                                                   std::vector<uint8_t>& record) {
  NX_Status reading;
  uint8_t head[kRecordHead];
  if (journal.Read(reading, head, kRecordHead) != static_cast<int32_t>(kRecordHead)) {
    return RecordRead::kEnd;
  }
  const uint32_t length = GetU32LE(head + 4);
  // A length no record has is a record cut short: its range was not touched.
  if (length == 0 || length > kMaxRecordBytes) return RecordRead::kEnd;
  record.resize(kRecordHead + length + kChecksumSize);
  std::copy(head, head + kRecordHead, record.begin());
  const auto rest = static_cast<int32_t>(length + kChecksumSize);
  if (journal.Read(reading, record.data() + kRecordHead, rest) != rest ||
      GetU32LE(record.data() + kRecordHead + length) !=
          RecordChecksum(format, salt, record.data(), length)) {
    return RecordRead::kEnd;
  }
  // A whole record of this journal never lies past the length the file had.
  return uint64_t{GetU32LE(head)} + length > oldLength ? RecordRead::kBeyond : RecordRead::kRecord;
}

bool NX_DbJournal::FailDamaged(NX_Status& status, const NX_File& journal, const NX_File& file,
                               const char* what) {
  status.SetDescriptionF("The journal '%s' is damaged (%s); neither it nor database '%s' was "
                         "changed.",
                         journal.GetPath().CStr(), what, file.GetPath().CStr());
  status.SetCode(plat::kErrorBadDb);
  return false;
}

bool NX_DbJournal::CheckRecords(NX_Status& status, NX_File& journal, NX_File& file,
                                uint32_t format, uint32_t salt, uint32_t oldLength) {
  // The file only grows while a change is in flight, and offsets stay below 2 GiB.
  const int32_t fileLength = file.Length();
  if (oldLength > static_cast<uint32_t>(INT32_MAX) || fileLength < 0 ||
      oldLength > static_cast<uint32_t>(fileLength)) {
    return FailDamaged(status, journal, file, "its old length is longer than the file");
  }
  std::vector<uint8_t> record;
  for (;;) {
    const RecordRead read = ReadRecord(journal, format, salt, oldLength, record);
    if (read == RecordRead::kEnd) break;
    if (read == RecordRead::kBeyond) {
      return FailDamaged(status, journal, file, "a record lies past the old length");
    }
  }
  return journal.Seek(static_cast<int32_t>(kHeaderSize));
}

bool NX_DbJournal::Apply(NX_Status& status, NX_File& journal, NX_File& file, bool sync,
                         bool& complete) {
  complete = false;
  // A journal that cannot be read further ends there, as a cut one does.
  NX_Status reading;
  uint8_t header[kHeaderSize];
  if (!journal.Seek(0) ||
      journal.Read(reading, header, kHeaderSize) != static_cast<int32_t>(kHeaderSize)) {
    return true;
  }
  const uint32_t format = GetU32LE(header + 4);
  if (!std::equal(std::begin(kMagic), std::end(kMagic), header) ||
      (format != kFormat && format != kFormatCrc32) ||
      GetU32LE(header + 16) != NX_Crc32(header, 16)) {
    return true;
  }
  const uint32_t salt = GetU32LE(header + 8);
  const uint32_t oldLength = GetU32LE(header + 12);
  // The whole journal is checked before the file is touched.
  if (!CheckRecords(status, journal, file, format, salt, oldLength)) return false;
  complete = true;
  std::vector<uint8_t> record;
  while (ReadRecord(journal, format, salt, oldLength, record) == RecordRead::kRecord) {
    const uint32_t offset = GetU32LE(record.data());
    const uint32_t length = GetU32LE(record.data() + 4);
    if (file.WriteAt(status, offset, record.data() + kRecordHead, static_cast<int32_t>(length)) !=
        static_cast<int32_t>(length)) {
      if (status.IsGood()) {
        status.SetDescription("Write() failed for file: " + file.GetPath().ToString());
      }
      return false;
    }
  }
  return file.Truncate(status, static_cast<int32_t>(oldLength)) && file.Flush() &&
         (!sync || file.Sync(status));
}
