// Change entries of a Palm database: applied live and replayed from the journal by one routine.
#include "platform/palm/palm_journal.h"

#include <zlib.h>

#include <algorithm>

#include "platform/palm/palm_bytes.h"

namespace plat::palm {

namespace {

constexpr uint8_t kMagic[4] = {'T', 'P', 'J', '1'};
// Operation, id, attributes, index, target and time: 18 bytes, followed by the change's own bytes.
constexpr size_t kPayloadHead = 1 + 4 + 1 + 4 + 4 + 4;

uint32_t Crc(const uint8_t* bytes, size_t length) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(length)));
}

// Always answers false, so a caller can set the text and return in one statement; detail may be
// null.
bool Fail(std::string* detail, const char* text) {
  if (detail) *detail = text;
  return false;
}

}  // namespace

// Each case makes its checks before it touches the database, so a refused change leaves the
// records, time and modification number as they were.
bool ApplyChange(PdbDatabase& db, const PdbChange& change, std::string* detail) {
  switch (change.op) {
    case PdbChange::kPut: {
      if (change.bytes.size() > kMaxRecordSize) return Fail(detail, "a record is too long");
      if (change.id == 0 || change.id > kMaxUniqueId) return Fail(detail, "a record id is invalid");
      // A known id is overwritten where it stands and change.index is ignored; only a new record
      // uses the index.
      const int32_t at = db.IndexOf(change.id);
      if (at >= 0) {
        db.records[static_cast<size_t>(at)].data = change.bytes;
        db.records[static_cast<size_t>(at)].attributes = change.attributes;
      } else {
        if (db.records.size() >= kMaxRecords) return Fail(detail, "the database is full");
        PdbRecord record{change.id, change.attributes, change.bytes};
        // An index past the end appends: with 3 records, index 10 becomes 3.
        const size_t index = std::min<size_t>(change.index, db.records.size());
        db.records.insert(db.records.begin() + static_cast<std::ptrdiff_t>(index),
                          std::move(record));
        // Keeps the seed above every id put in here: id 7 raises a seed of 5 to 8, while a seed of
        // 20 stays.
        db.uniqueIdSeed = std::max(db.uniqueIdSeed, change.id + 1);
      }
      break;
    }
    case PdbChange::kDelete: {
      const int32_t at = db.IndexOf(change.id);
      if (at < 0) return Fail(detail, "a deleted record is missing");
      db.records.erase(db.records.begin() + at);
      break;
    }
    case PdbChange::kAppInfo:
      if (change.bytes.size() > kMaxRecordSize) return Fail(detail, "an info block is too long");
      db.appInfo = change.bytes;
      break;
    case PdbChange::kMove: {
      const size_t n = db.records.size();
      if (change.index >= n || change.to >= n) return Fail(detail, "a move is out of range");
      PdbRecord record = std::move(db.records[change.index]);
      db.records.erase(db.records.begin() + change.index);
      // The target counts positions after the removal: moving 0 to 2 in A B C D gives B C A D. A
      // target of n - 1 lands at the end.
      db.records.insert(db.records.begin() + change.to, std::move(record));
      break;
    }
    default:
      return Fail(detail, "an unknown change");
  }
  db.modified = change.time;
  // Counts each applied change. ReplayJournal compares this number with the journal's base, so a
  // database saved with later changes no longer matches an older journal.
  ++db.modificationNumber;
  return true;
}

// The base is the modification number of the database the entries start from.
std::vector<uint8_t> EncodeJournalHeader(uint32_t base) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  AppendBE32(out, base);
  return out;
}

// An entry is the payload's length, its CRC and the payload. The length leaves out those first 8
// bytes: 5 bytes of data make a payload of 23 and an entry of 31.
std::vector<uint8_t> EncodeJournalEntry(const PdbChange& change) {
  std::vector<uint8_t> payload;
  payload.reserve(kPayloadHead + change.bytes.size());
  payload.push_back(change.op);
  AppendBE32(payload, change.id);
  payload.push_back(change.attributes);
  AppendBE32(payload, change.index);
  AppendBE32(payload, change.to);
  AppendBE32(payload, change.time);
  payload.insert(payload.end(), change.bytes.begin(), change.bytes.end());
  std::vector<uint8_t> out;
  out.reserve(8 + payload.size());
  AppendBE32(out, static_cast<uint32_t>(payload.size()));
  AppendBE32(out, Crc(payload.data(), payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

bool ReplayJournal(const uint8_t* bytes, size_t length, PdbDatabase& db, std::string* detail) {
  // A journal cut inside its header holds no entry yet.
  if (length < 8) return true;
  if (!std::equal(kMagic, kMagic + 4, bytes)) return Fail(detail, "the change journal is not one");
  // A journal for another state of the database is skipped and still counts as success, since its
  // entries do not apply to this one.
  if (GetBE32(bytes + 4) != db.modificationNumber) return true;
  size_t at = 8;
  // Entries go into a copy, so a refused entry in the middle leaves the caller's database
  // unchanged.
  PdbDatabase work = db;
  while (length - at >= 8) {
    const uint32_t size = GetBE32(bytes + at);
    const uint32_t crc = GetBE32(bytes + at + 4);
    // Compares with what is left instead of adding to the position, so a huge length cannot wrap
    // around. A torn tail ends the replay but keeps the entries before it.
    if (size > length - at - 8) break;  // torn
    const uint8_t* payload = bytes + at + 8;
    if (Crc(payload, size) != crc) break;  // torn
    // The CRC matched, so this is no torn write and the whole replay is refused. The check must
    // precede the fixed-offset reads below, which need 18 bytes.
    if (size < kPayloadHead) return Fail(detail, "a change entry is too short");
    PdbChange change;
    // The byte is not checked here; an unknown value reaches the default case of ApplyChange and
    // is refused there.
    change.op = static_cast<PdbChange::Op>(payload[0]);
    change.id = GetBE32(payload + 1);
    change.attributes = payload[5];
    change.index = GetBE32(payload + 6);
    change.to = GetBE32(payload + 10);
    change.time = GetBE32(payload + 14);
    change.bytes.assign(payload + kPayloadHead, payload + size);
    if (!ApplyChange(work, change, detail)) return false;
    at += 8 + size;
  }
  db = std::move(work);
  return true;
}

}  // namespace plat::palm
