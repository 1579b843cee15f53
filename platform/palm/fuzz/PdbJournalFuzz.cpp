// Arbitrary bytes as a PDB file and its change journal: the input's first two bytes (big-endian)
// give the length of the PDB part, the rest is the journal. A damaged file or journal is
// refused; what loads writes back to bytes that load to the same database.
#include <cstdlib>
#include <string>

#include "platform/palm/palm_journal.h"
#include "platform/palm/palm_pdb.h"
#include "testing/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(size - 2, (size_t{data[0]} << 8) | data[1]);
  const uint8_t* pdb = data + 2;
  const uint8_t* journal = pdb + split;
  const size_t journalSize = size - 2 - split;
  plat::palm::PdbDatabase db;
  std::string detail;
  if (!plat::palm::DecodePdb(pdb, split, &db, &detail)) {
    if (detail.empty()) std::abort();
    return 0;
  }
  if (!plat::palm::ReplayJournal(journal, journalSize, db, &detail)) return 0;
  if (db.records.size() > plat::palm::kMaxRecords) std::abort();
  const std::vector<uint8_t> bytes = plat::palm::EncodePdb(db);
  plat::palm::PdbDatabase again;
  if (!plat::palm::DecodePdb(bytes.data(), bytes.size(), &again, &detail)) std::abort();
  if (again.records.size() != db.records.size() || again.appInfo != db.appInfo) std::abort();
  return 0;
}
