// One Palm database as a standard PDB file, every number big-endian:
//   header (78 bytes): name (NUL-padded, 32 bytes, at most 31 characters), attributes u16,
//     version u16, creation, modification and backup dates u32 (seconds since 1904-01-01),
//     modification number u32, application-info offset u32 (0: none), sort-info offset u32 (0),
//     type u32, creator u32, unique-id seed u32, next record list u32 (0), record count u16;
//   one entry of 8 bytes per record: data offset u32, attribute byte, unique id (24 bits);
//   2 pad bytes; the application-info block; the record data, in entry order.
// A record's length runs to the next record's offset (the last one's to the end of the file),
// the application-info block's to the first record's offset.
//
// Decoding treats the bytes as outside input: every offset and length is checked against the
// file before use and a damaged file is refused with a detail, never read past its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::palm {

constexpr uint32_t kPdbHeaderSize = 78;
constexpr uint32_t kPdbEntrySize = 8;
constexpr uint32_t kMaxNameLength = 31;
constexpr uint32_t kMaxRecordSize = 65535;
constexpr uint32_t kMaxRecords = 65535;
constexpr uint32_t kMaxUniqueId = 0xFFFFFF;
// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t kPalmEpochOffset = 2082844800;

struct PdbRecord {
  uint32_t id = 0;
  uint8_t attributes = 0;
  std::vector<uint8_t> data;
};

struct PdbDatabase {
  std::string name;
  uint16_t attributes = 0;
  uint16_t version = 0;
  uint32_t created = 0;
  uint32_t modified = 0;
  uint32_t backedUp = 0;
  uint32_t modificationNumber = 0;
  uint32_t type = 0;
  uint32_t creator = 0;
  uint32_t uniqueIdSeed = 1;
  std::vector<uint8_t> appInfo;
  std::vector<PdbRecord> records;

  // Place of the record with that id; -1 when absent.
  int32_t IndexOf(uint32_t id) const;
};

// The file's bytes.
std::vector<uint8_t> EncodePdb(const PdbDatabase& db);
// False with a detail when the bytes are no sound PDB file.
bool DecodePdb(const uint8_t* bytes, size_t length, PdbDatabase* db, std::string* detail);

}  // namespace plat::palm
