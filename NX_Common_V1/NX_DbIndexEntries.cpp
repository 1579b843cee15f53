// The entries of an index row in chunks, and the flat row they write.
#include "NX_Common_V1/NX_DbIndexEntries.h"

#include <algorithm>

#include "NX_Common_V1/NX_DbIndex.h"

namespace {

// Rows read from the file fill their chunks to three quarters, leaving room for insertions.
constexpr int32_t kFill = NX_DbIndexEntries::kChunk * 3 / 4;

// The room a chunk of that many entries takes when it has to grow: an eighth more, never more
// than a chunk holds, so chunks hold little room they do not use.
size_t Room(size_t entries) {
  return std::min<size_t>(entries + entries / 8 + 16, NX_DbIndexEntries::kChunk);
}

}  // namespace

NX_DbIndexEntries::NX_DbIndexEntries(const NX_DbIndexRowView& view)
    : m_indexId(view.IndexId()),
      m_capacity(view.Capacity()),
      m_count(static_cast<int32_t>(view.Count())),
      m_hostOrder(view.hostOrder) {
  const uint8_t* words = view.data + NX_DbIndexRowView::kHeaderSize;
  for (int32_t first = 0; first < m_count; first += kFill) {
    Chunk& chunk = m_chunks.emplace_back();
    const int32_t size = std::min(kFill, m_count - first);
    chunk.values.reserve(Room(static_cast<size_t>(size)));
    for (int32_t i = first; i < first + size; ++i) {
      const uint8_t* word = words + 4 * static_cast<size_t>(i);
      chunk.values.push_back(m_hostOrder ? GetU32LE(word) : GetU32BE(word));
    }
  }
  Rebuild();
  m_changed.Reset(m_count);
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
    for (uint32_t value : chunk.values)
      NX_DbPutRowWord(bytes, word++, value + chunk.bias, m_hostOrder);
  }
  const int32_t end = 3 + static_cast<int32_t>(m_capacity);
  std::fill(bytes + 4 * static_cast<size_t>(word), bytes + 4 * static_cast<size_t>(end), 0);
}

void NX_DbIndexEntries::WritePart(uint32_t from, uint8_t* bytes, uint32_t length) const {
  const uint32_t header[3] = {m_indexId, m_capacity, static_cast<uint32_t>(m_count)};
  uint32_t word = from / 4;
  const uint32_t end = (from + length) / 4;
  uint8_t* out = bytes;
  for (; word < end && word < 3; ++word, out += 4)
    NX_DbPutRowWord(out, 0, header[word], m_hostOrder);
  // The entries from the one at this word on, chunk by chunk, then zero words.
  auto entry = static_cast<int32_t>(word) - 3;
  if (word < end && entry < m_count) {
    int32_t start = 0;
    for (size_t chunk = Locate(entry, &start); chunk < m_chunks.size() && word < end; ++chunk) {
      const Chunk& values = m_chunks[chunk];
      for (auto i = static_cast<size_t>(entry - start); i < values.values.size() && word < end;
           ++i, ++word, ++entry, out += 4) {
        NX_DbPutRowWord(out, 0, values.values[i] + values.bias, m_hostOrder);
      }
      start = entry;
    }
  }
  std::fill(out, bytes + (end - from / 4) * 4, 0);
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
}

void NX_DbIndexEntries::SetCapacity(uint32_t capacity) {
  if (capacity >= static_cast<uint32_t>(m_count)) m_capacity = capacity;
}

void NX_DbIndexEntries::Rebuild() {
  const size_t chunks = m_chunks.size();
  m_tree.assign(chunks + 1, 0);
  for (size_t i = 1; i <= chunks; ++i) {
    m_tree[i] += static_cast<int32_t>(m_chunks[i - 1].values.size());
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
      position < m_lastStart + static_cast<int32_t>(m_chunks[m_lastChunk].values.size())) {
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
    before -= static_cast<int32_t>(m_chunks[index].values.size());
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
  const Chunk& chunk = m_chunks[Locate(position, &start)];
  return chunk.values[static_cast<size_t>(position - start)] + chunk.bias;
}

void NX_DbIndexEntries::Set(int32_t position, uint32_t value) {
  if (!NX_VERIFY(position >= 0 && position < m_count)) return;
  int32_t start = 0;
  Chunk& chunk = m_chunks[Locate(position, &start)];
  chunk.values[static_cast<size_t>(position - start)] = value - chunk.bias;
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
  if (static_cast<int32_t>(m_chunks[at].values.size()) >= kChunk) {
    Chunk next;
    next.bias = m_chunks[at].bias;
    if (position == m_count) {
      // Past the end of the last chunk (entries that come in ascending order): a new chunk,
      // so the full one stays full.
      m_chunks.push_back(std::move(next));
    } else {
      // A full chunk first gives its upper half to a new chunk after it.
      std::vector<uint32_t>& values = m_chunks[at].values;
      const auto half = values.begin() + static_cast<long>(values.size() / 2);
      next.values.reserve(Room(static_cast<size_t>(values.end() - half)));
      next.values.assign(half, values.end());
      values.erase(half, values.end());
      values.shrink_to_fit();
      m_chunks.insert(m_chunks.begin() + static_cast<long>(at) + 1, std::move(next));
    }
    Rebuild();
    at = Locate(position, &start);
  }
  Chunk& chunk = m_chunks[at];
  if (chunk.values.size() == chunk.values.capacity()) {
    chunk.values.reserve(Room(chunk.values.size()));
  }
  chunk.values.insert(chunk.values.begin() + (position - start), value - chunk.bias);
  ++m_count;
  Grow(at, 1);
  m_changed.Touch(position, 1);
}

void NX_DbIndexEntries::Erase(int32_t position) {
  if (!NX_VERIFY(position >= 0 && position < m_count)) return;
  m_changed.Touch(position, -1);
  int32_t start = 0;
  const size_t at = Locate(position, &start);
  Chunk& chunk = m_chunks[at];
  chunk.values.erase(chunk.values.begin() + (position - start));
  --m_count;
  if (!chunk.values.empty()) {
    Grow(at, -1);
    return;
  }
  m_chunks.erase(m_chunks.begin() + static_cast<long>(at));
  Rebuild();
}

void NX_DbIndexEntries::AddFrom(int32_t position, uint32_t delta) {
  if (position < 0 || position >= m_count) return;
  m_changed.TouchFrom(position, m_count);
  int32_t start = 0;
  const size_t at = Locate(position, &start);
  Chunk& chunk = m_chunks[at];
  for (size_t i = static_cast<size_t>(position - start); i < chunk.values.size(); ++i) {
    chunk.values[i] += delta;
  }
  for (size_t k = at + 1; k < m_chunks.size(); ++k) m_chunks[k].bias += delta;
}

int32_t NX_DbIndexEntries::Find(uint32_t value) const {
  int32_t start = 0;
  for (const Chunk& chunk : m_chunks) {
    const auto found = std::find(chunk.values.begin(), chunk.values.end(), value - chunk.bias);
    if (found != chunk.values.end())
      return start + static_cast<int32_t>(found - chunk.values.begin());
    start += static_cast<int32_t>(chunk.values.size());
  }
  return -1;
}

int32_t NX_DbIndexEntries::LowerBound(uint32_t value, bool strict) const {
  auto below = [&](uint32_t entry) { return strict ? entry <= value : entry < value; };
  // The first chunk whose last entry is not below the value holds the place.
  const auto chunk = std::partition_point(m_chunks.begin(), m_chunks.end(), [&](const Chunk& c) {
    return below(c.values.back() + c.bias);
  });
  if (chunk == m_chunks.end()) return m_count;
  int32_t start = 0;
  for (size_t i = static_cast<size_t>(chunk - m_chunks.begin()); i > 0; i -= i & (~i + 1)) {
    start += m_tree[i];
  }
  const auto place = std::partition_point(chunk->values.begin(), chunk->values.end(),
                                          [&](uint32_t raw) { return below(raw + chunk->bias); });
  return start + static_cast<int32_t>(place - chunk->values.begin());
}
