// The PDB file of one Palm database: written whole, read with every offset checked.
#include "platform/palm/palm_pdb.h"

#include <algorithm>
#include <cstring>

#include "platform/palm/palm_bytes.h"

namespace plat::palm {

// Walks the list from the front, so the cost grows with the record count, and the place returned
// holds only until records are added, removed or moved.
int32_t PdbDatabase::IndexOf(uint32_t id) const {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

// Works out the full size first and then fills one buffer in place. It expects a database that
// already keeps the format's limits: the header has 16 bits for the record count and an entry has
// 24 bits for an id.
std::vector<uint8_t> EncodePdb(const PdbDatabase& db) {
  const auto count = static_cast<uint32_t>(db.records.size());
  // With 2 records and a 10-byte application-info block this is 78 + 16 + 2 = 96: the block takes
  // bytes 96 to 105 and the first record starts at 106.
  const uint32_t dataStart = kPdbHeaderSize + kPdbEntrySize * count + 2;
  size_t total = dataStart + db.appInfo.size();
  for (const PdbRecord& record : db.records) total += record.data.size();
  // The zero fill supplies the padding of the name and the two pad bytes, which are not written
  // again below.
  std::vector<uint8_t> out(total, 0);
  uint8_t* h = out.data();
  // At most 31 of the 32 bytes are copied, so a zero always follows the name; DecodePdb refuses a
  // name without one.
  std::memcpy(h, db.name.data(), std::min<size_t>(db.name.size(), kMaxNameLength));
  PutBE16(h + 32, db.attributes);
  PutBE16(h + 34, db.version);
  PutBE32(h + 36, db.created);
  PutBE32(h + 40, db.modified);
  PutBE32(h + 44, db.backedUp);
  PutBE32(h + 48, db.modificationNumber);
  // Offset 0 stands for no block, so an empty block and an absent one read back the same.
  PutBE32(h + 52, db.appInfo.empty() ? 0 : dataStart);
  PutBE32(h + 56, 0);
  PutBE32(h + 60, db.type);
  PutBE32(h + 64, db.creator);
  PutBE32(h + 68, db.uniqueIdSeed);
  PutBE32(h + 72, 0);
  PutBE16(h + 76, static_cast<uint16_t>(count));
  size_t offset = dataStart;
  if (!db.appInfo.empty()) std::memcpy(h + offset, db.appInfo.data(), db.appInfo.size());
  offset += db.appInfo.size();
  for (uint32_t i = 0; i < count; ++i) {
    const PdbRecord& record = db.records[i];
    uint8_t* entry = h + kPdbHeaderSize + kPdbEntrySize * i;
    // An empty record still gets an offset, equal to that of the next record, which is how its
    // zero length is read back.
    PutBE32(entry, static_cast<uint32_t>(offset));
    entry[4] = record.attributes;
    entry[5] = static_cast<uint8_t>(record.id >> 16);
    entry[6] = static_cast<uint8_t>(record.id >> 8);
    entry[7] = static_cast<uint8_t>(record.id);
    if (!record.data.empty()) std::memcpy(h + offset, record.data.data(), record.data.size());
    offset += record.data.size();
  }
  return out;
}

namespace {

bool Fail(std::string* detail, const std::string& text) {
  if (detail) *detail = text;
  return false;
}

}  // namespace

// Everything is read into a local database that is moved to *db only after the last check, so a
// refused file leaves the caller's database as it was. The detail pointer may be null.
bool DecodePdb(const uint8_t* bytes, size_t length, PdbDatabase* db, std::string* detail) {
  if (!bytes || length < kPdbHeaderSize) return Fail(detail, "shorter than a database header");
  const uint8_t* name = bytes;
  // The search stays within the 32-byte field, so an accepted name has 1 to 31 bytes.
  const auto* end = static_cast<const uint8_t*>(std::memchr(name, 0, 32));
  if (!end || end == name) return Fail(detail, "the database name is empty or not terminated");
  PdbDatabase out;
  out.name.assign(reinterpret_cast<const char*>(name), static_cast<size_t>(end - name));
  out.attributes = GetBE16(bytes + 32);
  out.version = GetBE16(bytes + 34);
  out.created = GetBE32(bytes + 36);
  out.modified = GetBE32(bytes + 40);
  out.backedUp = GetBE32(bytes + 44);
  out.modificationNumber = GetBE32(bytes + 48);
  const uint32_t appInfoOffset = GetBE32(bytes + 52);
  out.type = GetBE32(bytes + 60);
  out.creator = GetBE32(bytes + 64);
  out.uniqueIdSeed = GetBE32(bytes + 68);
  if (GetBE32(bytes + 56) != 0 || GetBE32(bytes + 72) != 0) {
    return Fail(detail, "a sort-info block or a further record list is not supported");
  }
  const uint32_t count = GetBE16(bytes + 76);
  if (count > kMaxRecords) return Fail(detail, "too many records");
  const uint64_t entriesEnd = kPdbHeaderSize + uint64_t{kPdbEntrySize} * count;
  // Must come before the loop below, which reads all the entries without checking each one again.
  if (entriesEnd > length) return Fail(detail, "the record list runs past the end of the file");
  // The pad bytes after the list are optional for files built by hand.
  const uint64_t dataStart = std::min<uint64_t>(entriesEnd + 2, length);
  std::vector<uint32_t> offsets(count);
  out.records.resize(count);
  uint32_t maxId = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes + kPdbHeaderSize + kPdbEntrySize * i;
    offsets[i] = GetBE32(entry);
    out.records[i].attributes = entry[4];
    out.records[i].id = (uint32_t{entry[5]} << 16) | (uint32_t{entry[6]} << 8) | entry[7];
    // An offset equal to the file's length is accepted: it belongs to an empty record at the end.
    if (offsets[i] < dataStart || offsets[i] > length) {
      return Fail(detail, "record " + std::to_string(i) + " has an offset outside the file");
    }
    // Equal offsets pass, as they mark an empty record. Because offsets never fall, the length
    // subtraction further down cannot wrap around.
    if (i > 0 && offsets[i] < offsets[i - 1]) {
      return Fail(detail, "record " + std::to_string(i) + " starts before the one ahead of it");
    }
    if (out.records[i].id == 0) return Fail(detail, "record " + std::to_string(i) + " has id 0");
    maxId = std::max(maxId, out.records[i].id);
  }
  // Ids are unique within the database.
  std::vector<uint32_t> ids(count);
  for (uint32_t i = 0; i < count; ++i) ids[i] = out.records[i].id;
  // A copy of the ids is sorted, which brings equal ones side by side while the records keep their
  // order in the file.
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
    return Fail(detail, "two records share a unique id");
  }
  // Without records the application-info block runs to the end of the file.
  const uint64_t firstRecord = count > 0 ? offsets[0] : length;
  if (appInfoOffset != 0) {
    if (appInfoOffset < dataStart || appInfoOffset > firstRecord) {
      return Fail(detail, "the application-info block lies outside its place");
    }
    out.appInfo.assign(bytes + appInfoOffset, bytes + firstRecord);
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Offsets 106, 106 and 120 in a file of 150 bytes give records of 0, 14 and 30 bytes.
    const uint64_t to = i + 1 < count ? offsets[i + 1] : length;
    if (to - offsets[i] > kMaxRecordSize) {
      return Fail(detail, "record " + std::to_string(i) + " is longer than 65535 bytes");
    }
    out.records[i].data.assign(bytes + offsets[i], bytes + to);
  }
  // A seed at or below an id in use (a file built by hand) moves past the highest id.
  if (out.uniqueIdSeed <= maxId) out.uniqueIdSeed = maxId + 1;
  if (out.uniqueIdSeed == 0) out.uniqueIdSeed = 1;
  *db = std::move(out);
  return true;
}

}  // namespace plat::palm
