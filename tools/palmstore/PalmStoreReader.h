// An independent reader and checker of a user's folder of the Palm device store: PDB files read
// from their layout alone (header of 78 bytes, 8-byte record entries, big-endian numbers), and
// the layout the conduit keeps in a database of creator 'Zrv4': its application-info block
// lists the record ids of the index records, which stand first; each index record is
//   index id, capacity C, count N (big-endian words), then C entries, N <= C in use;
// the data records follow in ascending record id. It shares no code with the store it checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace palmstore {

constexpr uint32_t kConduitCreator = 0x5A727634;  // 'Zrv4'

struct Record {
  uint32_t id = 0;
  uint8_t attributes = 0;
  std::vector<uint8_t> data;
};

struct Database {
  std::string file;
  std::string name;
  uint16_t attributes = 0;
  uint16_t version = 0;
  uint32_t modificationNumber = 0;
  uint32_t type = 0;
  uint32_t creator = 0;
  uint32_t seed = 0;
  std::vector<uint8_t> appInfo;
  std::vector<Record> records;
};

// False with the reason when the bytes are no sound PDB file.
bool ReadDatabase(const uint8_t* bytes, size_t length, Database* db, std::string* error);
bool ReadDatabaseFile(const std::string& path, Database* db, std::string* error);

// The index records of a conduit database: the count the application-info block gives (-1 when
// the block is unsound).
int32_t IndexRecordCount(const Database& db);
// What is wrong with the conduit layout of the database (nothing for another creator).
std::vector<std::string> CheckConduitLayout(const Database& db);

// Reads every PDB file of a user's folder, in name order; problems of files that cannot be read
// go to problems.
std::vector<Database> ReadFolder(const std::string& folder, std::vector<std::string>* problems);
// Every problem of the folder: unreadable files, journals not folded, conduit layouts.
std::vector<std::string> CheckFolder(const std::string& folder);
// The listing palmstore list prints.
std::string ListFolder(const std::string& folder);

// Four characters of a creator or type, as text.
std::string FourChars(uint32_t value);

}  // namespace palmstore
