// What every benchmark may share: a fresh folder, failing loudly, SQLite's calls checked, the
// median of repetitions, the process's processor time and memory, the fastest time of each case,
// and a table of a benchmark's own rows ordered by RecId and by name. Headers beside this one
// hold what only one family of benchmarks uses (SyncBenchSupport.h, TfrBenchSupport.h).
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_Status.h"

namespace bench {

// Ends the program with the status's description.
[[noreturn]] inline void Fail(const NX_Status& status) {
  std::fprintf(stderr, "*** %s\n", status.Description().c_str());
  std::exit(1);
}
[[noreturn]] inline void Fail(const char* what, const NX_Status& status) {
  std::fprintf(stderr, "%s: %s\n", what, status.Description().c_str());
  std::exit(1);
}

// ---- SQLite, the reference side; every call is checked and a failure ends the program ----

inline sqlite3* OpenSqliteFile(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  return db;
}

inline void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s in %s\n", error, sql.c_str());
    sqlite3_free(error);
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

// SQLite's page cache given the memory the engine's database may keep: the budget of its
// indexes' kept keys (NX_DbMemoryBudget), or what a batch raises it to, so that neither side
// works in more memory.
inline void GiveSqliteEngineBudget(sqlite3* db, int64_t raisedBytes = 0) {
  const int64_t kib = std::max(NX_DbMemoryBudget::DefaultLimit(), raisedBytes) / 1024;
  Exec(db, "PRAGMA cache_size = -" + std::to_string(kib));
}

// ---- times and memory ----

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The processor time the process has used, in seconds.
inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A value of /proc/self/status in MiB ("VmRSS:" now, "VmHWM:" the high-water mark); 0 when the
// system does not report it.
inline double StatusMiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
  }
  return 0;
}

// Memory freed by earlier work goes back to the system, then the high-water mark starts again
// from what the process holds now.
inline void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The schema table of a benchmark's own rows (built anew: callers keep it).
inline NX_SchemaTable& BuildSchemaTable(const NX_SchemaTableRow* tables,
                                        const NX_SchemaFieldRow* fields, int32_t tableId) {
  auto* schema = new NX_Schema();
  SchemaLoadFromTables(*schema, tables, fields, nullptr);
  return *schema->FindTableById(tableId);
}

// A table opener with two indexes: RecId and name.
template <int32_t RecId, int32_t Name>
NX_DbTable* OpenByRecIdAndName(NX_Status& status, const NX_TableCreate& reference) {
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, RecId, RecId));
  table->AddIndex(new NX_DbIndexSingle(table, Name, Name));
  table->Open(status, reference);
  return table;
}

// An empty folder of that name, followed by the process id, in the temporary folder: two runs at
// once must not remove or overwrite each other's files.
inline std::string FreshFolder(const char* name) {
  const auto path = std::filesystem::temp_directory_path() /
                    (std::string(name) + '-' + std::to_string(static_cast<long>(::getpid())));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

// The fastest time of each case over its iterations, in seconds.
inline std::map<std::string, double>& FastestSeconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

// Times each iteration of the work as the case's manual time and keeps the fastest.
template <class Work>
void TimeFastest(benchmark::State& state, const std::string& name, Work work) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    auto [entry, added] = FastestSeconds().emplace(name, seconds);
    if (!added) entry->second = std::min(entry->second, seconds);
  }
}

// Registers a case that times itself with TimeFastest, run the given number of iterations.
inline void RegisterTimed(const char* name, void (*function)(benchmark::State&),
                          int64_t iterations) {
  benchmark::RegisterBenchmark(name, function)
      ->Iterations(iterations)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
