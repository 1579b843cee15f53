// What the benchmarks of the sync steps share: failing loudly, SQLite's calls checked, the
// column of a field, and the timed repetitions of each side with their median.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"

namespace syncbench {

// Ends the program with the status's description.
[[noreturn]] inline void Fail(const char* what, const NX_Status& status) {
  std::fprintf(stderr, "%s: %s\n", what, status.Description().c_str());
  std::exit(1);
}

inline NX_Path SystemPath(const std::filesystem::path& path) {
  return NX_Path(path.string().c_str());
}

inline sqlite3* Open(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.string().c_str(), &db) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  return db;
}

inline void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s in %s\n", error, sql.c_str());
    std::exit(1);
  }
}

inline sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s in %s\n", sqlite3_errmsg(db), sql.c_str());
    std::exit(1);
  }
  return statement;
}

// The SQLite column that holds a field.
inline std::string Column(int32_t fieldId) {
  return "f" + std::to_string(fieldId);
}

// The seconds of each repetition, by side ("engine", "sqlite").
inline std::map<std::string, std::vector<double>>& Seconds() {
  static std::map<std::string, std::vector<double>> seconds;
  return seconds;
}

// The names of the two durabilities each side runs at, in the printed medians: the engine's
// journal flushed to the disk against SQLite's synchronous=FULL, and both without the flushes.
inline const char* EngineName(bool flush) {
  return flush ? "engine, flushed" : "engine, no flushes";
}
inline const char* SqliteName(bool flush) {
  return flush ? "SQLite, synchronous=FULL" : "SQLite, synchronous=OFF";
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace syncbench
