// Reading and writing the bodies of the five slot kinds.
#include "NX_Common_V1/NX_DbSlot.h"

#include <algorithm>
#include <cstring>

namespace {

// An offset read from a file that names another slot: none, or a place behind the header.
bool IsValidSlotOffset(uint32_t offset) {
  // The upper bound leaves out 0xFFFFFFFF, the one value above NX_DB_NO_OFFSET. An offset of 100
  // is refused because it lies inside the 240 bytes the header slot owns.
  return offset == NX_DB_NO_OFFSET ||
         (offset >= NX_DB_HEADER_ALLOCATED && offset <= NX_DB_MAX_OFFSET);
}

}  // namespace

// The four words go into locals first, so a short read leaves the lengths and the id as they were.
// The id is stored unsigned and turns signed here: 0xFFFFFFFF comes back as -1, NX_DB_NO_SLOT_ID.
bool NX_DbSlot::Deserialize(NX_ByteReader& in) {
  uint32_t magic = 0;
  uint32_t allocated = 0;
  uint32_t used = 0;
  uint32_t slotId = 0;
  if (!(in.U32LE(&magic) && in.U32LE(&allocated) && in.U32LE(&used) && in.U32LE(&slotId))) {
    return false;
  }
  m_allocated = allocated;
  m_used = used;
  m_slotId = static_cast<int32_t>(slotId);
  return true;
}

void NX_DbSlot::Serialize(NX_ByteWriter& out) const {
  for (int32_t word = 0; word < 4; ++word) out.U32LE(HeaderWord(word));
}

// Whole writes and writes in pieces both take their header from here, so the two give the same
// bytes.
uint32_t NX_DbSlot::HeaderWord(int32_t word) const {
  switch (word) {
    case 0:
      return NX_DB_SLOT_START_MAGIC;
    case 1:
      return m_allocated;
    case 2:
      return m_used;
    default:
      return static_cast<uint32_t>(m_slotId);
  }
}

// Keeps one range that covers all changes so far. Written with ten items, an insertion at 3 gives
// first 3 and end 4. A removal at 7 then gives end max(4 - 1, 7) = 7, so with the count back at
// ten only items 3 to 6 differ.
void NX_DbChangedRun::Touch(int32_t position, int32_t shift) {
  m_first = std::min(m_first, position);
  // Items past the end stay the written ones, moved by the shift.
  if (shift > 0) {
    // The items behind the range move up with the insertion, so its end moves up too, and it must
    // at least take in the new item.
    m_end = std::max(m_end + 1, position + 1);
  } else if (shift < 0) {
    // A removal leaves no changed item of its own. The range may come out empty here; the changed
    // count then makes Range cover the tail.
    m_end = std::max(m_end - 1, position);
  } else {
    m_end = std::max(m_end, position + 1);
  }
}

void NX_DbChangedRun::TouchFrom(int32_t position, int32_t count) {
  m_first = std::min(m_first, position);
  m_end = std::max(m_end, count);
}

// The largest first and an end of 0 make an empty range, which the first min and max of a later
// touch replace.
void NX_DbChangedRun::Reset(int32_t count) {
  m_written = count;
  m_first = INT32_MAX;
  m_end = 0;
}

bool NX_DbChangedRun::Range(int32_t count, int32_t* from, int32_t* to) const {
  // With the count as written, the items behind the end are back at their written places, so the
  // exact range is enough. With another count every later item has moved: written with ten, item 4
  // removed, the range is 4 up to 10.
  if (count == m_written) {
    *from = m_first;
    *to = m_end;
    return m_first < m_end;
  }
  *from = std::min({m_first, count, m_written});
  *to = std::max(count, m_written);
  return *from < *to;
}

void NX_DbSlot::NoteWrittenPlace() {
  m_written = {true, m_offset, m_allocated, m_used};
}

// A slot that has moved or changed either length no longer matches its bytes in the file, header
// words included, so ChangedRanges must not answer with parts of it.
bool NX_DbSlot::AtWrittenPlace() const {
  return m_written.known && m_written.offset == m_offset && m_written.allocated == m_allocated &&
         m_written.used == m_used;
}

NX_DbSearchResult BinarySearch(uint32_t key, const NX_DbSlotPair* pairs, int32_t count) {
  const int32_t wanted = static_cast<int32_t>(key);
  int32_t low = 0;
  int32_t high = count;
  // Keys before low are below the wanted one, and keys from high on are equal or above. For keys
  // 2, 5, 5, 9 and wanted 5, high falls to 2 and then 1, low rises to 1, and the answer is
  // position 1, the first 5.
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (static_cast<int32_t>(pairs[middle].key) < wanted) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  NX_DbSearchResult result;
  result.position = low;
  result.found = low < count && static_cast<int32_t>(pairs[low].key) == wanted;
  return result;
}

// ---- pairs ----

void NX_DbSlotPairs::Append(const NX_DbSlotPair& pair) {
  const uint32_t high = pair.key >> 16;
  // Count is read before the pair is stored, so the new run starts at the pair's own position. Key
  // 0x0001FFFF followed by 0x00020000 opens a second run, as the high halves are 1 and 2.
  if (m_runs.empty() || m_runs.back().high != high) m_runs.push_back({Count(), high});
  m_offsets.push_back(pair.offset);
  m_low.push_back(static_cast<uint16_t>(pair.key));
}

void NX_DbSlotPairs::Insert(int32_t position, const NX_DbSlotPair& pair) {
  if (position == Count()) {
    Append(pair);
    return;
  }
  const auto at = static_cast<size_t>(position);
  const uint32_t high = pair.key >> 16;
  // The run of the pair before the new one, if any; the runs from the position on move up.
  const bool after = position > 0;
  // This has to be looked up before the run starts are moved below, while they still agree with
  // the positions.
  const size_t before = after ? RunOf(position - 1) : 0;
  m_offsets.insert(m_offsets.begin() + static_cast<long>(at), pair.offset);
  m_low.insert(m_low.begin() + static_cast<long>(at), static_cast<uint16_t>(pair.key));
  // A run that started exactly at the position moves up as well, so for the moment the new pair
  // counts as part of the run before it. The steps below put that right when the high halves
  // differ.
  for (Run& run : m_runs) {
    if (run.start >= position) ++run.start;
  }
  if (after && m_runs[before].high == high) return;  // it joins the run before it
  const size_t next = after ? before + 1 : 0;
  // A start of position + 1 means the run began at the position before the shift, so it touches
  // the new pair and can take it in by starting one earlier.
  if (next < m_runs.size() && m_runs[next].start == position + 1 && m_runs[next].high == high) {
    m_runs[next].start = position;  // it joins the run after it
    return;
  }
  // A run of its own, and the rest of the run it splits after it.
  const int32_t end = next < m_runs.size() ? m_runs[next].start : Count();
  auto place = m_runs.insert(m_runs.begin() + static_cast<long>(next), {position, high});
  // Only a run that went on past the position is split. Four pairs of high half 0 with one of high
  // half 1 put in at 2 give runs starting at 0, 2 and 3 with high halves 0, 1 and 0.
  if (after && position + 1 < end) m_runs.insert(place + 1, {position + 1, m_runs[before].high});
}

void NX_DbSlotPairs::Erase(int32_t position) {
  const auto at = static_cast<size_t>(position);
  m_offsets.erase(m_offsets.begin() + static_cast<long>(at));
  m_low.erase(m_low.begin() + static_cast<long>(at));
  // A run starting at the erased position keeps its start, since its next pair moves into that
  // place. If it had no other pair, the run after it now has the same start, which marks it as
  // empty.
  for (Run& run : m_runs) {
    if (run.start > position) --run.start;
  }
  // Runs left empty go, and neighbours with the same high half merge.
  size_t kept = 0;
  // The runs are packed in place; kept never passes i, so no run is overwritten before it is
  // looked at. Runs at 0, 2 and 3 with high halves 0, 1 and 0 become one run when position 2 is
  // erased.
  for (size_t i = 0; i < m_runs.size(); ++i) {
    const int32_t end = i + 1 < m_runs.size() ? m_runs[i + 1].start : Count();
    if (m_runs[i].start >= end) continue;
    // Leaving the run out is enough to merge it: the run kept before it reaches up to the start of
    // the next one kept.
    if (kept > 0 && m_runs[kept - 1].high == m_runs[i].high) continue;
    m_runs[kept++] = m_runs[i];
  }
  m_runs.resize(kept);
}

void NX_DbSlotPairs::Reserve(size_t count) {
  m_offsets.reserve(count);
  m_low.reserve(count);
}

NX_DbSearchResult NX_DbSlotPairs::Search(uint32_t key) const {
  // Keys in order stand in runs of rising high halves (as signed numbers): the run of the key's
  // high half, if any, holds its place, found among the low halves.
  const auto base = [](uint32_t high) { return static_cast<int32_t>(high << 16); };
  // Shifting the high half back up before the cast keeps the signed order of whole keys, so high
  // halves from 0x8000 on sort before 0.
  const int32_t wanted = base(key >> 16);
  const auto run = std::partition_point(m_runs.begin(), m_runs.end(),
                                        [&](const Run& r) { return base(r.high) < wanted; });
  NX_DbSearchResult result;
  // Without a run for this high half, the key belongs where the first run of a greater one starts.
  // With keys 0x00010005, 0x00010009 and 0x00030001, a search for 0x00020000 answers position 2,
  // not found.
  if (run == m_runs.end() || run->high != key >> 16) {
    result.position = run == m_runs.end() ? Count() : run->start;
    return result;
  }
  // Within one high half the low halves can be compared unsigned and still give the signed order
  // of the whole keys.
  const auto low = static_cast<uint16_t>(key);
  const auto from = m_low.begin() + run->start;
  const auto to = std::next(run) == m_runs.end() ? m_low.end() : m_low.begin() + std::next(run)->start;
  const auto place = std::lower_bound(from, to, low);
  result.position = static_cast<int32_t>(place - m_low.begin());
  result.found = place != to && *place == low;
  return result;
}

// The offsets follow the order of the keys, not their own, so this has to go through them one by
// one.
int32_t NX_DbSlotPairs::FindOffset(uint32_t offset) const {
  const auto found = std::find(m_offsets.begin(), m_offsets.end(), offset);
  return found == m_offsets.end() ? -1 : static_cast<int32_t>(found - m_offsets.begin());
}

std::vector<NX_DbSlotPair> NX_DbSlotPairs::ToVector() const {
  std::vector<NX_DbSlotPair> pairs;
  pairs.reserve(m_offsets.size());
  for (int32_t i = 0; i < Count(); ++i) pairs.push_back(At(i));
  return pairs;
}

// ---- lists ----

bool NX_DbSlotList::Deserialize(NX_ByteReader& in) {
  if (!NX_DbSlot::Deserialize(in)) return false;
  uint32_t count = 0;
  if (!in.U32LE(&count)) return false;
  // Each pair takes 8 bytes and the slack count 4 more: refuse a count the bytes cannot hold
  // before reserving memory for it.
  if (count > (in.Remaining() / 8)) return false;
  NX_DbSlotPairs pairs;
  // The extra room lets the first 50 later additions go in without moving the pairs to new memory.
  pairs.Reserve(count + 50);
  for (uint32_t i = 0; i < count; ++i) {
    NX_DbSlotPair pair;
    if (!(in.U32LE(&pair.key) && in.U32LE(&pair.offset))) return false;
    pairs.Append(pair);
  }
  uint32_t slack = 0;
  if (!in.U32LE(&slack)) return false;
  // The reserved room fills the rest of the used length exactly.
  if (slack != in.Remaining()) return false;
  m_pairs = std::move(pairs);
  m_slack = slack;
  // ChangedRanges now answers false until MarkWritten, which also starts the record of changed
  // pairs afresh, so what was noted for the old pairs is never used.
  ForgetWrittenPlace();
  return true;
}

uint32_t NX_DbSlotList::SerializedSize() const {
  // The terms are the header, the count, the pairs and the slack count: an empty list takes 24
  // bytes and one of two pairs 40.
  return NX_DB_SLOT_HEADER_SIZE + 4 + 8 * static_cast<uint32_t>(Count()) + 4;
}

void NX_DbSlotList::Serialize(NX_ByteWriter& out) const {
  NX_DbSlot::Serialize(out);
  out.U32LE(static_cast<uint32_t>(Count()));
  for (int32_t i = 0; i < Count(); ++i) {
    out.U32LE(m_pairs.KeyAt(i));
    out.U32LE(m_pairs.OffsetAt(i));
  }
  out.U32LE(m_slack);
}

bool NX_DbSlotList::DeserializeInPieces(const uint8_t* head, uint32_t used,
                                        const PieceReader& next) {
  const uint32_t count = GetU32LE(head + NX_DB_SLOT_HEADER_SIZE);
  // Header and count, the pairs, the slack count and the end magic.
  constexpr uint32_t kFixed = kPieceHead + 4 + 4;
  // The first test keeps the subtraction from wrapping. The fixed parts take 28 bytes, so a used
  // length of 128 allows at most 12 pairs, and the slack count must then be 128 - 28 - 96 = 4.
  if (used < kFixed || count > (used - kFixed) / 8) return false;
  NX_DbSlotPairs pairs;
  pairs.Reserve(size_t{count} + 50);
  constexpr uint32_t kBatch = 8192;
  std::vector<uint8_t> piece(8 * size_t{std::min(count, kBatch)});
  // One buffer of at most 64 KB serves all batches: 20,000 pairs are read as 8192, 8192 and 3616.
  // The calls to next must stay in this order, as each goes on where the last one ended.
  for (uint32_t done = 0; done < count;) {
    const uint32_t batch = std::min(count - done, kBatch);
    if (!next(piece.data(), 8 * batch)) return false;
    for (uint32_t i = 0; i < batch; ++i) {
      pairs.Append({GetU32LE(&piece[8 * size_t{i}]), GetU32LE(&piece[8 * size_t{i} + 4])});
    }
    done += batch;
  }
  uint8_t word[4];
  if (!next(word, 4)) return false;
  // The reserved room fills the rest of the used length exactly.
  const uint32_t slack = GetU32LE(word);
  if (uint64_t{slack} != uint64_t{used} - kFixed - 8 * uint64_t{count}) return false;
  // The header is taken over last, when the pairs and the slack count have passed, so a failed
  // read leaves the list unchanged.
  NX_ByteReader header(head, NX_DB_SLOT_HEADER_SIZE);
  if (!NX_DbSlot::Deserialize(header)) return false;
  m_pairs = std::move(pairs);
  m_slack = slack;
  ForgetWrittenPlace();
  return true;
}

void NX_DbSlotList::SerializePart(uint32_t from, uint8_t* bytes, uint32_t length) const {
  const uint32_t slackAt = kPieceHead + 8 * static_cast<uint32_t>(Count());
  // Each word is worked out from its place alone, so a part can start at any word. With two pairs
  // the slack word stands at 36; byte 24 is 4 past the start of the pairs and gives the offset of
  // pair 0, byte 28 the key of pair 1.
  for (uint32_t at = from; at + 4 <= from + length; at += 4) {
    uint32_t word = m_slack;
    if (at < NX_DB_SLOT_HEADER_SIZE) {
      word = HeaderWord(at / 4);
    } else if (at < kPieceHead) {
      word = static_cast<uint32_t>(Count());
    } else if (at < slackAt) {
      const auto position = static_cast<int32_t>((at - kPieceHead) / 8);
      word = (at - kPieceHead) % 8 == 0 ? m_pairs.KeyAt(position) : m_pairs.OffsetAt(position);
    }
    PutU32LE(bytes + (at - from), word);
  }
}

bool NX_DbSlotList::ChangedRanges(NX_DbSlotChanges* changes) const {
  if (!AtWrittenPlace()) return false;
  *changes = NX_DbSlotChanges();
  const int32_t count = Count();
  // Ten pairs written and one appended give two ranges: the count word at 16, and bytes 100 to
  // 112. The second holds the new key, its offset and the slack word, which moved from 100 to 108.
  const bool counted = count != m_changed.Written();
  if (counted) changes->Add(NX_DB_SLOT_HEADER_SIZE, kPieceHead);
  int32_t from = 0;
  int32_t to = 0;
  if (m_changed.Range(count, &from, &to)) {
    // A changed count moves the slack word: the range runs over both places of it.
    changes->Add(kPieceHead + 8 * static_cast<uint32_t>(from),
                 kPieceHead + 8 * static_cast<uint32_t>(to) + (counted ? 4 : 0));
  }
  return true;
}

// The place and the run of changes are reset together, since the changes only mean something
// against the list as it was last written.
void NX_DbSlotList::MarkWritten() {
  NoteWrittenPlace();
  m_changed.Reset(Count());
}

void NX_DbSlotOffsetColl::Add(const NX_DbSlotPair& pair) {
  // New slot ids come last: the place after every id below it takes no search.
  const int32_t count = Count();
  // The comparison is strict: a key equal to the last one goes through the search and is put
  // before its equals.
  const int32_t position =
      count == 0 || static_cast<int32_t>(m_pairs.KeyAt(count - 1)) < static_cast<int32_t>(pair.key)
          ? count
          : m_pairs.Search(pair.key).position;
  m_pairs.Insert(position, pair);
  m_changed.Touch(position, 1);
}

std::optional<NX_DbSlotPair> NX_DbSlotOffsetColl::Find(int32_t slotId) const {
  int32_t position = IndexOf(slotId);
  if (position < 0) return std::nullopt;
  return m_pairs.At(position);
}

int32_t NX_DbSlotOffsetColl::IndexOf(int32_t slotId) const {
  // The slot ids of a table mostly run without gaps: the place that the spread of its ids
  // predicts is tried before the search (it answers only when it is the first with that id).
  const int32_t count = Count();
  if (count > 1) {
    // The 64-bit values keep the product in the guess from overflowing with wide ids and large
    // counts.
    const int64_t first = static_cast<int32_t>(m_pairs.KeyAt(0));
    const int64_t last = static_cast<int32_t>(m_pairs.KeyAt(count - 1));
    // A new slot id, asked for before it is added, lies past the last.
    if (first < last && slotId > last) return -1;
    if (first < last && slotId >= first && slotId <= last) {
      // The result lies between 0 and count - 1. For ids 10 to 19 without gaps, id 14 gives 4 * 9
      // / 9 = 4, a hit. For ids 1, 2, 3, 10, id 3 gives 2 * 3 / 9 = 0, which holds id 1, so the
      // search decides.
      const auto guess = static_cast<int32_t>((slotId - first) * (count - 1) / (last - first));
      if (static_cast<int32_t>(m_pairs.KeyAt(guess)) == slotId &&
          (guess == 0 || static_cast<int32_t>(m_pairs.KeyAt(guess - 1)) < slotId)) {
        return guess;
      }
    }
  }
  NX_DbSearchResult at = m_pairs.Search(static_cast<uint32_t>(slotId));
  return at.found ? at.position : -1;
}

bool NX_DbSlotOffsetColl::Remove(int32_t slotId) {
  int32_t position = IndexOf(slotId);
  if (position < 0) return false;
  m_changed.Touch(position, -1);
  m_pairs.Erase(position);
  return true;
}

// The key and the count stay, so only the 8 bytes of this pair become due for writing: position 3
// is bytes 44 to 52 of the slot.
void NX_DbSlotOffsetColl::SetOffsetAt(int32_t position, uint32_t offset) {
  if (!NX_VERIFY(position >= 0 && position < Count())) return;
  m_pairs.SetOffset(position, offset);
  m_changed.Touch(position, 0);
}

void NX_DbSlotFreelist::Add(const NX_DbSlotPair& pair) {
  NX_DbSearchResult at = m_pairs.Search(pair.key);
  m_pairs.Insert(at.position, pair);
  m_changed.Touch(at.position, 1);
}

// Add puts a space before others of equal length and the search answers the first of them, so
// among equal spaces the one added last is handed out first.
std::optional<NX_DbSlotPair> NX_DbSlotFreelist::FindFit(uint32_t length) const {
  NX_DbSearchResult at = m_pairs.Search(length);
  if (!at.found) return std::nullopt;
  return m_pairs.At(at.position);
}

bool NX_DbSlotFreelist::Remove(const NX_DbSlotPair& pair) {
  // Several spaces may share a length, and a search by length would give only the first of them,
  // so both words are compared pair by pair.
  for (int32_t at = 0; at < Count(); ++at) {
    if (m_pairs.OffsetAt(at) != pair.offset || m_pairs.KeyAt(at) != pair.key) continue;
    m_changed.Touch(at, -1);
    m_pairs.Erase(at);
    return true;
  }
  return false;
}

bool NX_DbSlotFreelist::HasOffset(uint32_t offset) const {
  return m_pairs.FindOffset(offset) >= 0;
}

// ---- header ----

NX_DbHeaderSlot::NX_DbHeaderSlot(uint32_t offset)
    : NX_DbSlot(offset),
      m_master(new NX_DbSlotOffsetColl(NX_DB_NO_OFFSET)),
      m_freelist(new NX_DbSlotFreelist(NX_DB_NO_OFFSET)) {}

bool NX_DbHeaderSlot::Deserialize(NX_ByteReader& in) {
  if (!NX_DbSlot::Deserialize(in)) return false;
  NX_String version1;
  NX_String version2;
  uint32_t nextSlotId = 0;
  uint32_t endOfFile = 0;
  uint32_t masterOffset = 0;
  uint32_t freelistOffset = 0;
  // The third text is the padding of spaces with its NUL: it is read to get past it and then
  // dropped.
  if (!(in.Text(&version1) && in.Text(&version2) && in.Text(nullptr) && in.U32LE(&nextSlotId) &&
        in.U32LE(&endOfFile) && in.U32LE(&masterOffset) && in.U32LE(&freelistOffset))) {
    return false;
  }
  // The header never moves: its texts must leave it at its fixed size, its counters must be
  // usable and the lists it names must lie behind it.
  if (version1.GetLength() + version2.GetLength() > NX_DB_HEADER_TEXT_ROOM) return false;
  // The upper limit keeps the id positive when it is cast to a signed number below.
  if (nextSlotId < 2 || nextSlotId > INT32_MAX) return false;
  if (endOfFile < NX_DB_HEADER_ALLOCATED || endOfFile > NX_DB_MAX_OFFSET) return false;
  if (!IsValidSlotOffset(masterOffset) || !IsValidSlotOffset(freelistOffset)) return false;
  m_version1 = version1;
  m_version2 = version2;
  m_nextSlotId = static_cast<int32_t>(nextSlotId);
  m_endOfFile = endOfFile;
  // Only the places of the two lists are set here; their pairs are not read by this method.
  m_master->SetOffset(masterOffset);
  m_freelist->SetOffset(freelistOffset);
  return true;
}

uint32_t NX_DbHeaderSlot::SerializedSize() const {
  // Versions and padding always fill the same room: 200 characters and three NULs.
  return NX_DB_SLOT_HEADER_SIZE + NX_DB_HEADER_TEXT_ROOM + 3 + 16;
}

bool NX_DbHeaderSlot::SetVersions(const char* version) {
  const NX_String text(version);
  // Both texts are set to the same version, so each may take at most 100 of the 200 characters. A
  // refused text leaves both as they were.
  if (text.GetLength() > NX_DB_HEADER_TEXT_ROOM / 2) return false;
  m_version1 = text;
  m_version2 = text;
  return true;
}

void NX_DbHeaderSlot::Serialize(NX_ByteWriter& out) const {
  NX_DbSlot::Serialize(out);
  out.Text(m_version1);
  out.Text(m_version2);
  // The padding makes up what the versions leave free: two texts of 9 characters are followed by
  // 182 spaces, so the counters after them stay at fixed places.
  const int32_t padding = NX_DB_HEADER_TEXT_ROOM - m_version1.GetLength() - m_version2.GetLength();
  out.Fill(' ', static_cast<size_t>(std::max(padding, 0)));
  out.U8(0);
  out.U32LE(static_cast<uint32_t>(m_nextSlotId));
  out.U32LE(m_endOfFile);
  // The offsets are taken from the lists as they stand now, so a list that gets a new place needs
  // the header written after it.
  out.U32LE(m_master->Offset());
  out.U32LE(m_freelist->Offset());
}

// ---- table slot ----

NX_DbTableSlot::NX_DbTableSlot(uint32_t offset)
    : NX_DbSlot(offset), m_offsetColl(new NX_DbSlotOffsetColl(NX_DB_NO_OFFSET)) {}

bool NX_DbTableSlot::Deserialize(NX_ByteReader& in) {
  if (!NX_DbSlot::Deserialize(in)) return false;
  NX_String name;
  uint32_t tableId = 0;
  uint32_t collOffset = 0;
  if (!(in.Text(&name) && in.U32LE(&tableId) && in.U32LE(&collOffset))) return false;
  // The version text is read past and not kept: m_version stays the current one whatever the file
  // says, and Serialize stores that.
  if (!m_readWithoutVersion && !in.Text(nullptr)) return false;
  if (!IsValidSlotOffset(collOffset)) return false;
  m_name = name;
  m_tableId = static_cast<int32_t>(tableId);
  m_offsetColl->SetOffset(collOffset);
  return true;
}

// The 8 is the table id and the collection offset, and each text has its NUL. A slot read without
// a version counts 10 bytes more here than its body had in the file, for the 9 characters and NUL
// of the current version.
uint32_t NX_DbTableSlot::SerializedSize() const {
  return NX_DB_SLOT_HEADER_SIZE + static_cast<uint32_t>(m_name.GetLength()) + 1 + 8 +
         static_cast<uint32_t>(m_version.GetLength()) + 1;
}

void NX_DbTableSlot::Serialize(NX_ByteWriter& out) const {
  NX_DbSlot::Serialize(out);
  out.Text(m_name);
  out.U32LE(static_cast<uint32_t>(m_tableId));
  out.U32LE(m_offsetColl->Offset());
  out.Text(m_version);
}

// ---- record slot ----

bool NX_DbRecordSlot::Deserialize(NX_ByteReader& in) {
  if (!NX_DbSlot::Deserialize(in)) return false;
  uint32_t length = 0;
  if (!in.U32LE(&length)) return false;
  // The data fills the used length exactly.
  if (length != in.Remaining() || length > INT32_MAX) return false;
  const uint8_t* bytes = nullptr;
  if (!in.Bytes(length, &bytes)) return false;
  if (!m_decoder) {
    SetData(bytes, static_cast<int32_t>(length));
    return true;
  }
  // The reader refers to one object: a reader that small takes no memory of its own.
  struct Source {
    const uint8_t* bytes;
    uint32_t length;
    uint32_t at;
  } source{bytes, length, 0};
  return ReadData(length, [&source](uint8_t* piece, uint32_t count) {
    // Comparing with what is left, instead of adding count to at, cannot wrap around.
    if (count > source.length - source.at) return false;
    std::memcpy(piece, source.bytes + source.at, count);
    source.at += count;
    return true;
  });
}

bool NX_DbRecordSlot::ReadData(uint32_t length, const PieceReader& next) {
  // Nothing of the slot changes until the data is read. A short head is read into the stack:
  // a slot whose decoder takes its bytes keeps none of them.
  NX_Ptr<NX_DbSlotContent> content;
  // Without a decoder the head length is 0, so all the data is read as bytes below. The same
  // happens to data shorter than the decoder's head.
  const uint32_t headLength = m_decoder ? m_decoder->HeadLength() : 0;
  constexpr uint32_t kShortHead = 64;
  uint8_t shortHead[kShortHead];
  std::vector<uint8_t> longHead;
  uint8_t* head = shortHead;
  uint32_t read = 0;
  if (headLength > 0 && length >= headLength) {
    if (headLength > kShortHead) {
      longHead.resize(headLength);
      head = longHead.data();
    }
    if (!next(head, headLength)) return false;
    read = headLength;
    // Once Takes has agreed there is no way back to bytes, since Decode may have read on: a null
    // content fails the whole read.
    if (m_decoder->Takes(head, length)) {
      content = m_decoder->Decode(head, length, next);
      if (!content) return false;
    }
  }
  std::vector<uint8_t> data;
  if (!content) {
    data.resize(length);
    // next has already passed the head bytes, so they are copied from the head and only the rest
    // is read.
    if (read > 0) std::memcpy(data.data(), head, read);
    if (length > read && !next(data.data() + read, length - read)) return false;
  }
  // This comes before the bytes are stored: with a content it frees the old bytes, and with null
  // it lets go of the old content, which would otherwise still answer for the data.
  SetContent(content.Get());
  if (!content) {
    m_data = std::move(data);
    m_length = static_cast<int32_t>(length);
  }
  return true;
}

uint32_t NX_DbRecordSlot::SerializedSize() const {
  // A slot that holds no data yet has length -1, which counts as 0 here and in the writing
  // methods, giving 20 bytes.
  return NX_DB_SLOT_HEADER_SIZE + 4 + static_cast<uint32_t>(std::max(DataLength(), 0));
}

void NX_DbRecordSlot::Serialize(NX_ByteWriter& out) const {
  NX_DbSlot::Serialize(out);
  const uint32_t length = static_cast<uint32_t>(std::max(DataLength(), 0));
  out.U32LE(length);
  if (m_content) {
    if (uint8_t* bytes = out.Room(length)) m_content->WriteTo(bytes);
  } else {
    out.Bytes(m_data.data(), length);
  }
}

bool NX_DbRecordSlot::DeserializeInPieces(const uint8_t* head, uint32_t used,
                                          const PieceReader& next) {
  const uint32_t length = GetU32LE(head + NX_DB_SLOT_HEADER_SIZE);
  // The data fills the used length exactly, up to the end magic.
  if (used < kPieceHead + 4 || length != used - kPieceHead - 4 || length > INT32_MAX) {
    return false;
  }
  // The slot is left as it was when its data cannot be read.
  NX_ByteReader header(head, NX_DB_SLOT_HEADER_SIZE);
  // The order matters: the header is taken over only after ReadData has succeeded.
  return ReadData(length, next) && NX_DbSlot::Deserialize(header);
}

uint32_t NX_DbRecordSlot::SerializeHead(uint32_t from, uint8_t* bytes, uint32_t length) const {
  uint8_t head[kPieceHead];
  for (int32_t word = 0; word < 4; ++word) PutU32LE(head + 4 * word, HeaderWord(word));
  PutU32LE(head + NX_DB_SLOT_HEADER_SIZE, static_cast<uint32_t>(std::max(DataLength(), 0)));
  uint32_t at = from;
  // A part that starts behind the head copies nothing and answers 0. One from 16 with length 12
  // gets the 4 bytes of the data length, leaving 8 for the data.
  for (; at < from + length && at < kPieceHead; ++at) bytes[at - from] = head[at];
  return at - from;
}

void NX_DbRecordSlot::SerializePart(uint32_t from, uint8_t* bytes, uint32_t length) const {
  const uint32_t head = SerializeHead(from, bytes, length);
  // A part that ends within the head must leave here, because the data offset below would wrap:
  // from 0 with length 8 it would be 8 - 20.
  if (head == length) return;
  const uint32_t dataFrom = from + head - kPieceHead;
  const uint32_t count = length - head;
  if (m_content) {
    m_content->WritePart(dataFrom, bytes + head, count);
  } else {
    std::memcpy(bytes + head, m_data.data() + dataFrom, count);
  }
}

bool NX_DbRecordSlot::SerializeWrittenPart(uint32_t from, uint8_t* bytes, uint32_t length,
                                           const NX_DbSlotBytes& now) const {
  // The two numbers are joined by or, so one test finds either of them not a multiple of 4. A slot
  // held as bytes keeps no record of its former data and answers false.
  if (!m_content || !m_contentWritten || !AtWrittenPlace() || (from | length) % 4 != 0) {
    return false;
  }
  // At its written place with the same lengths, the slot's head is the one written.
  const auto end = uint64_t{kPieceHead} + static_cast<uint32_t>(std::max(m_content->Length(), 0));
  if (uint64_t{from} + length > end) return false;
  const uint32_t head = SerializeHead(from, bytes, length);
  if (head == length) return true;
  // The bytes now as offsets into the content: those of the head left out.
  NX_DbSlotBytes data;
  if (now.bytes && uint64_t{now.from} + now.length > kPieceHead) {
    // Bytes given from 12 on with length 40 lose their first 8, which belong to the head, and are
    // passed on as content bytes from 0 with length 32.
    const uint32_t skipped = now.from < kPieceHead ? kPieceHead - now.from : 0;
    data = {now.bytes + skipped, now.from + skipped - kPieceHead, now.length - skipped};
  }
  return m_content->WriteWrittenPart(from + head - kPieceHead, bytes + head, length - head, data);
}

bool NX_DbRecordSlot::ChangedRanges(NX_DbSlotChanges* changes) const {
  if (!m_content || !m_contentWritten || !AtWrittenPlace()) return false;
  NX_DbSlotChanges data;
  m_content->ChangedBytes(&data);
  *changes = NX_DbSlotChanges();
  // The content counts from its own first byte, so its range 0 to 4 becomes 20 to 24 of the slot.
  for (int32_t i = 0; i < data.count; ++i)
    changes->Add(kPieceHead + data.from[i], kPieceHead + data.to[i]);
  return true;
}

void NX_DbRecordSlot::MarkWritten() {
  NoteWrittenPlace();
  // Data held as bytes has no record of its changes, so without a content the flag stays false and
  // ChangedRanges asks for a whole write.
  m_contentWritten = m_content.Get() != nullptr;
  if (m_content) m_content->MarkWritten();
}

void NX_DbRecordSlot::Materialize() const {
  if (!m_content) return;
  m_contentWritten = false;
  // This reference keeps the content alive: clearing the member may drop the last other one, and
  // the content still has to write its bytes.
  const NX_Ptr<NX_DbSlotContent> content = m_content;
  m_content = nullptr;
  m_length = std::max(content->Length(), 0);
  m_data.assign(static_cast<size_t>(m_length), 0);
  content->WriteTo(m_data.data());
}

uint8_t* NX_DbRecordSlot::Data() {
  Materialize();
  return m_data.data();
}

// Even this const read gives up the content, and with it the writing of changed ranges only.
// CopyData reads the same bytes without that cost.
const uint8_t* NX_DbRecordSlot::Data() const {
  Materialize();
  return m_data.data();
}

std::vector<uint8_t> NX_DbRecordSlot::CopyData() const {
  if (!m_content) return m_data;
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(m_content->Length(), 0)));
  m_content->WriteTo(bytes.data());
  return bytes;
}

void NX_DbRecordSlot::Resize(int32_t length, bool keep) {
  if (!NX_VERIFY(length >= 0)) length = 0;
  if (keep) {
    Materialize();
  } else {
    m_content = nullptr;
    m_contentWritten = false;
    // resize fills only the bytes it adds, so the old ones are cleared first to make the whole
    // length zero.
    m_data.clear();
  }
  m_data.resize(static_cast<size_t>(length), 0);
  m_length = length;
}

void NX_DbRecordSlot::SetData(const uint8_t* bytes, int32_t length) {
  if (!NX_VERIFY(length >= 0)) length = 0;
  m_content = nullptr;
  m_contentWritten = false;
  // The bytes given must not lie in this slot's own data, since assign replaces that vector while
  // reading from them.
  m_data.assign(bytes, bytes + length);
  m_length = length;
}

void NX_DbRecordSlot::SetContent(NX_DbSlotContent* content) {
  m_content = content;
  // The file does not hold what a newly attached content would write, so the slot is written whole
  // until the next MarkWritten.
  m_contentWritten = false;
  // A null content leaves the bytes and the length alone; the caller sets them, as ReadData does.
  if (content) {
    m_data.clear();
    m_data.shrink_to_fit();
    m_length = content->Length();
  }
}
