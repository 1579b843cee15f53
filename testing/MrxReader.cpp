/*
 * Reads a file of framed slots into an MrxFile, checks its layout and patches it in place. ReadMrx
 * drives Reader from the header at offset 0 to the master collection, on to each table with its
 * records, and last to the free list, stopping at the first error. CheckMrxLayout takes the parsed
 * result and gathers problems in sizes, ids, order and coverage. The patch functions write
 * straight to the path, so an MrxFile read earlier does not show their changes.
 */
#include "testing/MrxReader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace tovalo::testing {

namespace {

constexpr uint32_t kStart = 0xE4E4E4E4u;
constexpr uint32_t kEnd = 0xE5E5E5E5u;
// Stands in an offset field that points to no slot.
constexpr uint32_t kNone = 0xFFFFFFFEu;

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes the value in decimal, so the offsets in messages are decimal numbers.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  return text;
}

// Walks the body of one slot.
struct Cursor {
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;

  // A failed read leaves p where it is and clears ok, which no read sets again, so callers can
  // read several fields and check ok once.
  uint32_t Word() {
    if (end - p < 4) {
      ok = false;
      return 0;
    }
    uint32_t value = Le32(p);
    p += 4;
    return value;
  }
  // The text must end at a zero byte inside the body; without one the read fails instead of
  // running into the end mark.
  std::string Text() {
    const uint8_t* nul = std::find(p, end, uint8_t{0});
    if (nul == end) {
      ok = false;
      return {};
    }
    std::string text(p, nul);
    p = nul + 1;
    return text;
  }
};

class Reader {
 public:
  Reader(MrxFile& file, std::string& error) : m_file(file), m_error(error) {}

  // Reads the slot frame at an offset and hands out a cursor over its body.
  bool Slot(uint32_t offset, const char* what, MrxSlot& slot, Cursor& body) {
    const std::vector<uint8_t>& b = m_file.bytes;
    // The sum is made in 64 bits because a damaged offset near the 32-bit limit would wrap and
    // pass the check.
    if (uint64_t(offset) + 16 > b.size())
      return Fail(std::string(what) + " header beyond the file at " + Hex(offset));
    if (Le32(&b[offset]) != kStart)
      return Fail(std::string(what) + " start magic wrong at " + Hex(offset));
    slot.offset = offset;
    slot.allocated = Le32(&b[offset + 4]);
    slot.used = Le32(&b[offset + 8]);
    slot.id = int32_t(Le32(&b[offset + 12]));
    // 16 bytes of frame fields and the 4-byte end mark make 20 the smallest slot. As used is at
    // most allocated, the range check below also covers the end mark.
    if (slot.used < 20 || slot.used > slot.allocated)
      return Fail(std::string(what) + " lengths wrong at " + Hex(offset));
    if (uint64_t(offset) + slot.allocated > b.size())
      return Fail(std::string(what) + " runs past the file at " + Hex(offset));
    if (Le32(&b[offset + slot.used - 4]) != kEnd)
      return Fail(std::string(what) + " end magic wrong at " + Hex(offset));
    body = Cursor{&b[offset + 16], &b[offset + slot.used - 4]};
    return true;
  }

  bool List(uint32_t offset, const char* what, MrxList& list) {
    Cursor c{nullptr, nullptr};
    if (!Slot(offset, what, list.slot, c)) return false;
    uint32_t count = c.Word();
    // Bounds the count before the loop. An 80-byte body has 76 bytes left after the count, so at
    // most 9 pairs, which leaves 4 bytes for the slack word.
    if (!c.ok || count > uint32_t(c.end - c.p) / 8)
      return Fail(std::string(what) + " count too large at " + Hex(offset));
    for (uint32_t i = 0; i < count; ++i) {
      MrxPair pair;
      pair.first = c.Word();
      pair.offset = c.Word();
      list.pairs.push_back(pair);
    }
    list.slack = c.Word();
    if (!c.ok || list.slack != uint32_t(c.end - c.p))
      return Fail(std::string(what) + " slack count wrong at " + Hex(offset));
    return true;
  }

  bool Header() {
    Cursor c{nullptr, nullptr};
    if (!Slot(0, "header", m_file.header, c)) return false;
    m_file.version1 = c.Text();
    m_file.version2 = c.Text();
    m_file.paddingLength = c.Text().size();
    m_file.nextSlotId = c.Word();
    m_file.endOfFile = c.Word();
    m_file.masterOffset = c.Word();
    m_file.freelistOffset = c.Word();
    if (!c.ok) return Fail("header body cut short");
    return true;
  }

  bool Table(uint32_t offset, MrxTable& table) {
    Cursor c{nullptr, nullptr};
    if (!Slot(offset, "table slot", table.slot, c)) return false;
    table.name = c.Text();
    table.tableId = c.Word();
    uint32_t collOffset = c.Word();
    if (!c.ok) return Fail("table slot body cut short at " + Hex(offset));
    // Bytes after the two words are read as the version text. Only a file whose version1 is
    // 4.0.1010.0 may lack it, so Header must have run before.
    if (c.p < c.end) {
      table.version = c.Text();
      table.hasVersion = c.ok;
    }
    if (m_file.version1 != "4.0.1010.0" && !table.hasVersion)
      return Fail("table slot without version at " + Hex(offset));
    if (collOffset == kNone) return true;
    table.hasColl = true;
    if (!List(collOffset, "offset collection", table.coll)) return false;
    for (const MrxPair& pair : table.coll.pairs) {
      MrxRecord record;
      Cursor r{nullptr, nullptr};
      if (!Slot(pair.offset, "record slot", record.slot, r)) return false;
      uint32_t length = r.Word();
      if (!r.ok || length != uint32_t(r.end - r.p))
        return Fail("record slot length wrong at " + Hex(pair.offset));
      record.data.assign(r.p, r.end);
      table.records.push_back(std::move(record));
    }
    return true;
  }

  bool Fail(const std::string& text) {
    m_error = text;
    return false;
  }

 private:
  MrxFile& m_file;
  std::string& m_error;
};

}  // namespace

// The pointer leads into tables and goes stale when they change; null means no table has that
// name.
const MrxTable* MrxFile::Table(const std::string& name) const {
  for (const MrxTable& table : tables) {
    if (table.name == name) return &table;
  }
  return nullptr;
}

bool ReadMrx(const std::string& path, MrxFile& file, std::string& error) {
  file = MrxFile();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  Reader reader(file, error);
  if (!reader.Header()) return false;
  if (file.masterOffset != kNone) {
    file.hasMaster = true;
    if (!reader.List(file.masterOffset, "master collection", file.master)) return false;
    for (const MrxPair& pair : file.master.pairs) {
      MrxTable table;
      if (!reader.Table(pair.offset, table)) return false;
      file.tables.push_back(std::move(table));
    }
  }
  if (file.freelistOffset != kNone) {
    file.hasFreelist = true;
    if (!reader.List(file.freelistOffset, "free list", file.freelist)) return false;
  }
  return true;
}

// Expects a file that ReadMrx accepted, as tables and records are paired with collection entries
// by index. An empty answer means no problem was found.
std::vector<std::string> CheckMrxLayout(const MrxFile& file) {
  std::vector<std::string> problems;
  auto problem = [&problems](const std::string& text) { problems.push_back(text); };

  // 239 is 16 bytes of frame fields, 200 characters with 3 zero bytes, 4 words and the end mark:
  // 16 + 203 + 16 + 4.
  if (file.header.allocated != 240 || file.header.used != 239)
    problem("header is not 239 of 240 bytes");
  if (file.version1.size() + file.version2.size() + file.paddingLength != 200)
    problem("header texts do not fill 200 characters");
  if (file.endOfFile != file.bytes.size())
    problem("end of file " + Hex(file.endOfFile) + " differs from the file size " +
            Hex(uint32_t(file.bytes.size())));

  // Every byte behind the header belongs to exactly one slot or free space.
  std::map<uint32_t, std::pair<uint32_t, std::string>> spaces;  // offset -> (length, what)
  std::set<int32_t> ids{file.header.id};
  auto place = [&](const MrxSlot& slot, const std::string& what, bool list) {
    if (!spaces.emplace(slot.offset, std::make_pair(slot.allocated, what)).second)
      problem(what + " shares offset " + Hex(slot.offset));
    if (!ids.insert(slot.id).second) problem(what + " repeats slot id " + Hex(uint32_t(slot.id)));
    if (uint32_t(slot.id) >= file.nextSlotId)
      problem(what + " has an id not below the next slot id");
    if (slot.allocated % 20 != 0) problem(what + " allocated length is not a multiple of 20");
    // A list counts its spare room inside its used length, through the slack word, so both lengths
    // agree.
    if (list && slot.used != slot.allocated)
      problem(what + " is a list whose used length differs from its allocated length");
    if (!list && (slot.allocated - slot.used < 1 || slot.allocated - slot.used > 20))
      problem(what + " slack is not 1 to 20 bytes");
  };
  // Ids may not repeat, while the free list is sorted by length, where equal values are fine.
  auto sortedBy = [&](const MrxList& list, const std::string& what, bool strictly) {
    for (size_t i = 1; i < list.pairs.size(); ++i) {
      int32_t a = int32_t(list.pairs[i - 1].first), b = int32_t(list.pairs[i].first);
      if (strictly ? a >= b : a > b) problem(what + " is not in ascending order");
    }
  };
  if (file.hasMaster) {
    place(file.master.slot, "master collection", true);
    sortedBy(file.master, "master collection", true);
    for (size_t i = 0; i < file.tables.size(); ++i) {
      const MrxTable& table = file.tables[i];
      if (file.master.pairs[i].first != uint32_t(table.slot.id))
        problem("table " + table.name + " id differs from its master entry");
      place(table.slot, "table " + table.name, false);
      if (!table.hasColl) continue;
      place(table.coll.slot, "collection of " + table.name, true);
      sortedBy(table.coll, "collection of " + table.name, true);
      for (size_t r = 0; r < table.records.size(); ++r) {
        const MrxRecord& record = table.records[r];
        if (table.coll.pairs[r].first != uint32_t(record.slot.id))
          problem("record of " + table.name + " id differs from its entry");
        place(record.slot, "record " + Hex(uint32_t(record.slot.id)) + " of " + table.name, false);
      }
    }
  }
  if (file.hasFreelist) {
    place(file.freelist.slot, "free list", true);
    sortedBy(file.freelist, "free list", false);
    // A free-list pair is length and offset, unlike the other lists, whose first value is an id.
    for (const MrxPair& pair : file.freelist.pairs) {
      if (!spaces.emplace(pair.offset, std::make_pair(pair.first, std::string("free space")))
               .second)
        problem("free space shares offset " + Hex(pair.offset));
    }
  }
  // Walks the spaces by offset from the end of the header. After 60 bytes at 240 the next must
  // start at 300: 280 is an overlap, 320 a gap. The maximum keeps a space inside a longer one from
  // moving the end back.
  uint32_t next = 240;
  for (const auto& [offset, entry] : spaces) {
    if (offset != next)
      problem((offset < next ? "overlap at " : "gap before ") + Hex(offset) + " (" + entry.second +
              ")");
    next = std::max(next, offset + entry.first);
  }
  if (next != file.endOfFile) problem("slots end at " + Hex(next) + ", not at the end of file");
  return problems;
}

uint32_t FileU32LE(const std::string& path, uint32_t offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  // Starts as zeros, so bytes that cannot be read come out as 0.
  uint8_t b[4] = {};
  in.read(reinterpret_cast<char*>(b), 4);
  return Le32(b);
}

void PatchFileU32LE(const std::string& path, uint32_t offset, uint32_t value) {
  std::string bytes{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
  PatchFileBytes(path, offset, bytes);
}

void PatchFileBytes(const std::string& path, uint32_t offset, const std::string& bytes) {
  // Opening for input as well keeps the content, where output alone would empty the file. The file
  // must exist already.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(offset);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

void TruncateFile(const std::string& path, uint32_t length) {
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The minimum keeps a length beyond the end from padding the file with zeros.
  content.resize(std::min<size_t>(content.size(), length));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
}

void RewriteMrxList(const std::string& path, const MrxList& list,
                    const std::vector<MrxPair>& pairs) {
  // The slot keeps its size, so its frame and end mark stay valid. The fixed parts take 28 bytes:
  // frame 16, count 4, slack word 4, end mark 4. With used 100 and 3 pairs the slack is 100 - 28 -
  // 24 = 48. The pairs must fit, or the subtraction wraps.
  const uint32_t slack = list.slot.used - 28 - 8 * uint32_t(pairs.size());
  std::string bytes;
  auto word = [&bytes](uint32_t v) {
    bytes += {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  word(uint32_t(pairs.size()));
  for (const MrxPair& pair : pairs) {
    word(pair.first);
    word(pair.offset);
  }
  word(slack);
  bytes.append(slack, '\0');
  PatchFileBytes(path, list.slot.offset + 16, bytes);
}

// Rewrites the file to carry the version text 4.0.1010.0 in its header and none in its table
// slots. Answers an empty text on success, else the reason.
std::string MakeLegacyMrx(const std::string& path) {
  MrxFile file;
  std::string error;
  if (!ReadMrx(path, file, error)) return error;
  if (!file.hasFreelist) return "the file has no free list";
  const std::string legacy = "4.0.1010.0";
  // Two texts of 10 characters, 180 spaces and 3 zero bytes fill the 203 bytes of header texts
  // exactly, so the words behind them stay.
  PatchFileBytes(path, 16,
                 legacy + '\0' + legacy + '\0' + std::string(200 - 2 * legacy.size(), ' ') + '\0');
  std::vector<MrxPair> freed = file.freelist.pairs;
  for (const MrxTable& table : file.tables) {
    if (!table.hasVersion) return "table " + table.name + " has no version text";
    // Dropping the text and its zero byte shortens the slot. From used 65 and allocated 80, a
    // 10-character version leaves used 54 and allocated 60. A used length that is a multiple of 20
    // gets 20 more, which keeps the slack at 1 to 20 bytes.
    const uint32_t used = table.slot.used - uint32_t(table.version.size() + 1);
    const uint32_t allocated = used - used % 20 + 20;
    PatchFileU32LE(path, table.slot.offset + 4, allocated);
    PatchFileU32LE(path, table.slot.offset + 8, used);
    PatchFileU32LE(path, table.slot.offset + used - 4, kEnd);
    // The tail cut off joins the free list, or the layout would have a gap; in the example, 20
    // bytes at the slot's offset + 60.
    if (allocated < table.slot.allocated) {
      freed.push_back({table.slot.allocated - allocated, table.slot.offset + allocated});
    }
  }
  // The list is rewritten inside its old slot, so all pairs must fit there.
  if (28 + 8 * freed.size() > file.freelist.slot.used) return "the free list has no room";
  std::stable_sort(freed.begin(), freed.end(),
                   [](const MrxPair& a, const MrxPair& b) { return a.first < b.first; });
  RewriteMrxList(path, file.freelist, freed);
  return std::string();
}

}  // namespace tovalo::testing
