// The change journal beside a database's PDB file ("<file>.jrn"): every change answered to a
// caller is appended here first, and folded into the PDB file when the database is closed and
// when a HotSync ends. Layout, every number big-endian:
//   "TPJ1", the modification number of the PDB file the journal applies to (u32);
//   entries: payload length u32, CRC-32 of the payload u32, payload:
//     operation u8, record id u32, attributes u8, index u32, second index u32, time u32
//     (seconds since 1904), then the bytes (a record's or the application-info block's).
// Replay applies the entries in order to the loaded PDB; a torn or unchecked last entry ends
// it. A journal whose base is not the PDB file's modification number was already folded (the
// process stopped between the rename and the removal) and is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/palm/palm_pdb.h"

namespace plat::palm {

struct PdbChange {
  enum Op : uint8_t { kPut = 1, kDelete = 2, kAppInfo = 3, kMove = 4 };
  Op op = kPut;
  uint32_t id = 0;
  uint8_t attributes = 0;
  // kPut of a new record: where it is filed; kMove: from.
  uint32_t index = 0;
  // kMove: to.
  uint32_t to = 0;
  uint32_t time = 0;
  std::vector<uint8_t> bytes;
};

// Applies one change; false with a detail when it does not fit the database (a damaged
// journal, or a caller's fault the stand-in checked before).
bool ApplyChange(PdbDatabase& db, const PdbChange& change, std::string* detail);

std::vector<uint8_t> EncodeJournalHeader(uint32_t base);
std::vector<uint8_t> EncodeJournalEntry(const PdbChange& change);
// Applies the journal's entries to the database. False with a detail when a complete, checked
// entry is unsound; a stale journal changes nothing.
bool ReplayJournal(const uint8_t* bytes, size_t length, PdbDatabase& db, std::string* detail);

}  // namespace plat::palm
