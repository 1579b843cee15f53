// The store reader and checker, from the PDB layout and the conduit's database layout.
#include "tools/palmstore/PalmStoreReader.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace palmstore {

namespace {

// Turns the bytes of PDB files into Database values and tests the record layout that the conduit
// keeps inside its own databases. ReadDatabaseFile loads a file and hands it to ReadDatabase,
// which refuses it at the first broken rule. ReadFolder gathers the databases that parse and notes
// the others as problems. CheckConduitLayout takes a parsed database and uses IndexRecordCount to
// split index records from data records before it looks into either. CheckFolder and ListFolder
// both start from ReadFolder, the first to collect problems and the second to build a printable
// listing.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The result is false in every case, so a caller can store the reason and fail in one return
// statement. A null error drops the text.
bool Refuse(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The index record's words: false when its length is not 12 + 4C or N > C.
bool IndexRecordWords(const Record& record, uint32_t* id, uint32_t* capacity, uint32_t* count) {
  // The three words can be read only once 12 bytes are known to be there.
  if (record.data.size() < 12) return false;
  *id = Be32(record.data.data());
  *capacity = Be32(record.data.data() + 4);
  *count = Be32(record.data.data() + 8);
  // The product is taken in 64 bits because a capacity of 0x40000000 times 4 would wrap to 0 in 32
  // bits and let a bare 12-byte record pass. A capacity of 3 needs exactly 24 bytes.
  return *count <= *capacity && uint64_t{*capacity} * 4 + 12 == record.data.size();
}

}  // namespace

// Goes from the high byte to the low one, so 0x5A727634 gives "Zrv4". Bytes outside printable
// ASCII become dots, so a type of 0 shows as "....".
std::string FourChars(uint32_t value) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>((value >> shift) & 0xFF);
    text.push_back(c >= 0x20 && c < 0x7F ? c : '.');
  }
  return text;
}

// Everything is built in a local Database and moved to *db at the very end, so a refused file
// leaves the caller's value as it was.
bool ReadDatabase(const uint8_t* bytes, size_t length, Database* db, std::string* error) {
  if (length < 78) return Refuse(error, "file shorter than the 78-byte header");
  size_t nameLength = 0;
  while (nameLength < 32 && bytes[nameLength] != 0) ++nameLength;
  // The scan stops at 32 bytes, so a length of 32 means that no zero byte was found in the name
  // field.
  if (nameLength == 0 || nameLength == 32) return Refuse(error, "name empty or not terminated");
  Database out;
  out.name.assign(reinterpret_cast<const char*>(bytes), nameLength);
  out.attributes = Be16(bytes + 32);
  out.version = Be16(bytes + 34);
  out.modificationNumber = Be32(bytes + 48);
  const uint32_t appInfo = Be32(bytes + 52);
  const uint32_t sortInfo = Be32(bytes + 56);
  out.type = Be32(bytes + 60);
  out.creator = Be32(bytes + 64);
  out.seed = Be32(bytes + 68);
  const uint32_t nextList = Be32(bytes + 72);
  const uint32_t count = Be16(bytes + 76);
  if (sortInfo != 0) return Refuse(error, "sort-info offset is not 0");
  if (nextList != 0) return Refuse(error, "next record list is not 0");
  // With 2 records the list ends at 78 + 16 = 94, the lowest offset at which application info or
  // record data may begin.
  const uint64_t listEnd = 78 + uint64_t{count} * 8;
  if (listEnd > length) return Refuse(error, "record list runs past the end of the file");
  std::vector<uint64_t> starts;
  std::set<uint32_t> ids;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes + 78 + 8 * i;
    Record record;
    starts.push_back(Be32(entry));
    record.attributes = entry[4];
    // The id is the 24 bits after the attribute byte: 00 01 02 gives 258.
    record.id = (uint32_t{entry[5]} << 16) | (uint32_t{entry[6]} << 8) | entry[7];
    // An offset equal to the file length is allowed and stands for an empty record at the end.
    if (starts.back() < listEnd || starts.back() > length) {
      return Refuse(error, "record " + std::to_string(i) + " offset outside the data");
    }
    // Equal offsets pass and make the earlier record empty. Refusing a step back is what keeps the
    // unsigned subtraction of starts below from wrapping.
    if (i > 0 && starts[i] < starts[i - 1]) {
      return Refuse(error, "record " + std::to_string(i) + " offset goes backwards");
    }
    if (record.id == 0 || !ids.insert(record.id).second) {
      return Refuse(error, "record " + std::to_string(i) + " id 0 or repeated");
    }
    if (record.id >= out.seed) {
      return Refuse(error, "record " + std::to_string(i) + " id not below the unique-id seed");
    }
    out.records.push_back(std::move(record));
  }
  // The block has no stored length: it runs up to the first record, or to the end of the file when
  // there are no records.
  const uint64_t firstData = count > 0 ? starts[0] : length;
  if (appInfo != 0) {
    if (appInfo < listEnd || appInfo > firstData) {
      return Refuse(error, "application-info offset outside its place");
    }
    out.appInfo.assign(bytes + appInfo, bytes + firstData);
  }
  for (uint32_t i = 0; i < count; ++i) {
    // A record ends where the next one starts, and the last at the end of the file. Offsets 100
    // and 130 in a 150-byte file give records of 30 and 20 bytes.
    const uint64_t end = i + 1 < count ? starts[i + 1] : length;
    if (end - starts[i] > 65535) return Refuse(error, "record " + std::to_string(i) + " too long");
    out.records[i].data.assign(bytes + starts[i], bytes + end);
  }
  *db = std::move(out);
  return true;
}

bool ReadDatabaseFile(const std::string& path, Database* db, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refuse(error, "cannot be read");
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  if (!ReadDatabase(bytes.data(), bytes.size(), db, error)) return false;
  // Set after the parse, because a successful ReadDatabase replaces the whole Database, this field
  // included.
  db->file = path;
  return true;
}

// A block for K index records is exactly 4 + 4K bytes, so K = 2 needs 12. K may not exceed the
// number of records, which lets callers index the records with it.
int32_t IndexRecordCount(const Database& db) {
  if (db.appInfo.size() < 4) return -1;
  const uint32_t k = Be32(db.appInfo.data());
  if (uint64_t{k} * 4 + 4 != db.appInfo.size() || k > db.records.size()) return -1;
  return static_cast<int32_t>(k);
}

std::vector<std::string> CheckConduitLayout(const Database& db) {
  std::vector<std::string> problems;
  if (db.creator != kConduitCreator) return problems;
  auto problem = [&](const std::string& text) { problems.push_back(db.name + ": " + text); };
  if (db.type != 0) problem("type is not 0");
  const int32_t k = IndexRecordCount(db);
  // Without a count there is no telling index records from data records, so nothing further can be
  // checked.
  if (k < 0) {
    problem("application-info block is not a count and that many record ids");
    return problems;
  }
  for (int32_t i = 0; i < k; ++i) {
    if (Be32(db.appInfo.data() + 4 + 4 * i) != db.records[static_cast<size_t>(i)].id) {
      problem("application-info id " + std::to_string(i) + " is not the id of record " +
              std::to_string(i));
    }
  }
  // Data records: after the index records, ascending id.
  std::set<uint32_t> dataIds;
  const size_t data = static_cast<size_t>(k);
  const size_t dataCount = db.records.size() - data;
  for (size_t i = data; i < db.records.size(); ++i) {
    dataIds.insert(db.records[i].id);
    if (i > data && db.records[i].id <= db.records[i - 1].id) {
      problem("data record " + std::to_string(i) + " is out of id order");
    }
  }
  // Index records, grouped by index id: two rows of one id are a 32-bit index (ids, then key
  // values); one row, or the levels of a lookup, name records or start runs.
  std::vector<std::pair<uint32_t, std::vector<size_t>>> groups;
  for (size_t i = 0; i < data; ++i) {
    uint32_t id = 0, capacity = 0, count = 0;
    if (!IndexRecordWords(db.records[i], &id, &capacity, &count)) {
      problem("index record " + std::to_string(i) + " is not 12 + 4C bytes with N <= C");
      continue;
    }
    // Only neighbouring records with the same index id are joined; the order of the groups is the
    // order of the records.
    if (!groups.empty() && groups.back().first == id) {
      groups.back().second.push_back(i);
    } else {
      groups.push_back({id, {i}});
    }
  }
  // The steps below read entries without testing lengths, so they need every index record to have
  // passed IndexRecordWords. Any earlier problem ends the check here.
  if (!problems.empty()) return problems;
  // Returns the N entries in use; the slots from N up to the capacity are not looked at.
  auto entries = [&](size_t i) {
    const std::vector<uint8_t>& bytes = db.records[i].data;
    std::vector<uint32_t> out(Be32(bytes.data() + 8));
    for (size_t e = 0; e < out.size(); ++e) out[e] = Be32(bytes.data() + 12 + 4 * e);
    return out;
  };
  // A row names distinct data records, or holds the places where runs of equal keys start in
  // its source index (a distinct, like or lookup row): ascending places from 0.
  auto namesRecords = [&](const std::vector<uint32_t>& entries) {
    std::set<uint32_t> seen;
    for (uint32_t id : entries) {
      if (!dataIds.count(id) || !seen.insert(id).second) return false;
    }
    return true;
  };
  auto runStarts = [&](const std::vector<uint32_t>& entries) {
    for (size_t e = 0; e < entries.size(); ++e) {
      // With 5 data records {0, 2, 4} passes, while {1, 3} fails for not starting at 0, {0, 2, 2}
      // for not rising and {0, 5} for passing the last place.
      if (entries[e] >= dataCount || (e == 0 ? entries[e] != 0 : entries[e] <= entries[e - 1])) {
        return false;
      }
    }
    return true;
  };
  for (const auto& [indexId, rows] : groups) {
    const std::string name = "index " + std::to_string(indexId);
    if (rows.size() == 2) {
      // A 32-bit index: record ids, then their key values.
      const std::vector<uint32_t> ids = entries(rows[0]);
      if (!namesRecords(ids)) problem(name + " names records the database does not hold");
      if (entries(rows[1]).size() != ids.size()) problem(name + " has rows of different counts");
      continue;
    }
    for (size_t row : rows) {
      const std::vector<uint32_t> values = entries(row);
      // An empty row satisfies both tests.
      if (!namesRecords(values) && !runStarts(values)) {
        problem(name + " has a row that neither names data records nor starts runs");
      }
    }
  }
  // The RecId index (the first, a 32-bit index on the first field of every record): every data
  // record once, in RecId order, its key row holding those RecIds.
  if (!groups.empty() && groups[0].second.size() == 2 && problems.empty()) {
    std::map<uint32_t, int32_t> recIds;
    for (size_t i = data; i < db.records.size(); ++i) {
      const std::vector<uint8_t>& bytes = db.records[i].data;
      // The RecId is the first four bytes of the data, so a shorter record has none to compare
      // with.
      if (bytes.size() < 4) {
        problem("data record " + std::to_string(i) + " is shorter than its RecId");
        return problems;
      }
      recIds[db.records[i].id] = static_cast<int32_t>(Be32(bytes.data()));
    }
    const std::vector<uint32_t> ids = entries(groups[0].second[0]);
    const std::vector<uint32_t> keys = entries(groups[0].second[1]);
    // The ids were found distinct and present by namesRecords, so an equal count means that each
    // data record is listed once.
    if (ids.size() != dataCount) problem("the RecId index does not list every data record");
    for (size_t e = 0; e < ids.size() && e < keys.size(); ++e) {
      const int32_t recId = recIds[ids[e]];
      if (static_cast<int32_t>(keys[e]) != recId) {
        problem("the RecId index's key row differs at entry " + std::to_string(e));
      }
      // RecIds compare as signed numbers: 0xFFFFFFFF is -1 and belongs before 1. Equal neighbours
      // are accepted.
      if (e > 0 && recIds[ids[e - 1]] > recId) {
        problem("the RecId index is out of order at entry " + std::to_string(e));
      }
    }
  }
  return problems;
}

// A null problems pointer is allowed and silences the reports. A file that fails to parse is left
// out of the result without stopping the rest.
std::vector<Database> ReadFolder(const std::string& folder, std::vector<std::string>* problems) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) files.emplace_back(entry->d_name);
    closedir(dir);
  } else if (problems) {
    problems->push_back(folder + ": not a readable folder");
  }
  // readdir promises no order, so sorting keeps the output the same from run to run.
  std::sort(files.begin(), files.end());
  std::vector<Database> dbs;
  for (const std::string& file : files) {
    if (EndsWith(file, ".jrn") && problems) {
      problems->push_back(file + ": a change journal not folded");
    }
    if (!EndsWith(file, ".pdb")) continue;
    Database db;
    std::string error;
    if (ReadDatabaseFile(folder + "/" + file, &db, &error)) {
      dbs.push_back(std::move(db));
    } else if (problems) {
      problems->push_back(file + ": " + error);
    }
  }
  return dbs;
}

std::vector<std::string> CheckFolder(const std::string& folder) {
  std::vector<std::string> problems;
  for (const Database& db : ReadFolder(folder, &problems)) {
    for (std::string& problem : CheckConduitLayout(db)) problems.push_back(std::move(problem));
  }
  return problems;
}

// Problems met while reading the folder go at the end of the listing. CheckConduitLayout is not
// run here, so layout faults do not show.
std::string ListFolder(const std::string& folder) {
  std::vector<std::string> problems;
  std::string out;
  char line[256];
  for (const Database& db : ReadFolder(folder, &problems)) {
    // A count of -1 becomes 0, which lists every record as a data record and keeps the subtraction
    // below from going wrong.
    const int32_t k = db.creator == kConduitCreator ? std::max(IndexRecordCount(db), 0) : 0;
    std::snprintf(line, sizeof line, "%-32s creator %s type %s records %zu (index %d, data %zu)\n",
                  db.name.c_str(), FourChars(db.creator).c_str(), FourChars(db.type).c_str(),
                  db.records.size(), k, db.records.size() - static_cast<size_t>(k));
    out += line;
    for (size_t i = 0; i < db.records.size(); ++i) {
      const Record& record = db.records[i];
      const bool index = static_cast<int32_t>(i) < k;
      if (index && record.data.size() >= 12) {
        std::snprintf(line, sizeof line, "  index record id %u: index %u, capacity %u, count %u\n",
                      record.id, Be32(record.data.data()), Be32(record.data.data() + 4),
                      Be32(record.data.data() + 8));
      } else {
        std::snprintf(line, sizeof line, "  data record id %u: %zu bytes, attributes 0x%02x\n",
                      record.id, record.data.size(), record.attributes);
      }
      out += line;
    }
  }
  for (const std::string& problem : problems) out += "problem: " + problem + "\n";
  return out;
}

}  // namespace palmstore
