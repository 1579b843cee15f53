// What the benchmarks of the sync steps share beyond BenchSupport.h: their folder of prepared
// files, SQLite tables shaped as the engine's tables, and the timed repetitions of each side at
// both durabilities with their medians and ratios.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "bench/BenchSupport.h"
#include "datamodel/TableIndexes.h"

namespace syncbench {

using bench::Exec;
using bench::Fail;
using bench::Median;
using bench::Prepare;

inline NX_Path SystemPath(const std::filesystem::path& path) {
  return NX_Path(path.string().c_str());
}

inline sqlite3* Open(const std::filesystem::path& path) {
  return bench::OpenSqliteFile(path.string());
}

// The SQLite column that holds a field.
inline std::string Column(int32_t fieldId) {
  return 'f' + std::to_string(fieldId);
}

// Whether SQLite keeps the field as a number: every type but text, decimal and blob.
inline bool IsNumber(const NX_SchemaField& field) {
  const uint32_t type = field.GetType();
  return type != NX_FT_TEXT && type != NX_FT_DECIMAL && type != NX_FT_BLOB;
}

// A SQLite table shaped as a table of the engine's schema: a column per field (numbers as
// INTEGER, the rest as TEXT) with RecId as its primary key, and one index per index the engine
// keeps of the table in that kind of database (DB_S, DB_U), on the same columns, the
// active-only ones on the rows whose flag is set; RecId's own index is the primary key. Both
// sides thus keep the same orders up to date. Answers the fields in column order.
inline std::vector<const NX_SchemaField*> CreateTableLike(sqlite3* db, const std::string& name,
                                                          const NX_SchemaTable& table,
                                                          uint8_t kind) {
  const int32_t tableId = table.GetId();
  std::vector<const NX_SchemaField*> fields;
  std::string create = "CREATE TABLE " + name + " (";
  NX_SchemaIterator<NX_SchemaField> it;
  for (table.GetFieldIterator(it); it.Get(); it.Next()) {
    const NX_SchemaField& field = *it.Get();
    create += Column(field.GetId()) + (IsNumber(field) ? " INTEGER" : " TEXT");
    if (field.GetId() == tableId + 1) create += " PRIMARY KEY";
    create += ", ";
    fields.push_back(&field);
  }
  create.resize(create.size() - 2);
  Exec(db, create + ")");
  int32_t number = 0;
  for (const AP_IndexDef& def : AP_IndexesOf(kind, tableId)) {
    if (def.keys.fields[0] == tableId + 1 && def.keys.fields[1] == 0) continue;
    std::string columns;
    for (int16_t field : def.keys.fields) {
      if (field != 0) columns += (columns.empty() ? "" : ", ") + Column(field);
    }
    std::string sql = "CREATE INDEX " + name + "_" + std::to_string(++number) + " ON " + name +
                      " (" + columns + ")";
    if (def.flag != 0) sql += " WHERE " + Column(def.flag) + " = 1";
    Exec(db, sql);
  }
  return fields;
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

// A benchmark's folder in the temporary folder, emptied, with "base" for the prepared files and
// "work" for the copies the timed runs change.
inline std::filesystem::path FreshStepFolder(const char* name) {
  const std::filesystem::path path = bench::FreshFolder(name);
  std::filesystem::create_directories(path / "base");
  std::filesystem::create_directories(path / "work");
  return path;
}

// The work folder gets fresh copies of the prepared files.
inline void Restore(const std::filesystem::path& folder, const std::vector<const char*>& names) {
  for (const char* name : names) {
    std::filesystem::copy_file(folder / "base" / name, folder / "work" / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// Registers both sides at both durabilities ("<step>/engine/flushed" and so on), one iteration
// per repetition, each timing itself; then runs them. Interleaved, the repetitions of all
// sides take turns in a random order, so that the load of a busy machine falls on each alike.
// --benchmark_repetitions=N replaces the default count (a count set on a benchmark would
// otherwise win over the flag).
template <class Engine, class Sqlite>
void RunSides(int argc, char** argv, const std::string& step, int repetitions, Engine engine,
              Sqlite sqlite, bool interleave = false) {
  std::vector<char*> args(argv, argv + argc);
  constexpr std::string_view kRepetitions = "--benchmark_repetitions=";
  for (const char* arg : args) {
    const std::string_view text(arg);
    if (text.starts_with(kRepetitions)) {
      const int asked = std::atoi(arg + kRepetitions.size());
      if (asked > 0) repetitions = asked;
    }
  }
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  if (interleave) args.insert(args.begin() + 1, interleaving.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  for (const bool flush : {true, false}) {
    const std::string suffix = flush ? "/flushed" : "/no-flushes";
    for (benchmark::internal::Benchmark* run :
         {benchmark::RegisterBenchmark((step + "/engine" + suffix).c_str(),
                                       [=](benchmark::State& state) { engine(state, flush); }),
          benchmark::RegisterBenchmark((step + "/sqlite" + suffix).c_str(),
                                       [=](benchmark::State& state) { sqlite(state, flush); })}) {
      run->Iterations(1)->Repetitions(repetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

// Prints each side's median at both durabilities and the ratio against the target of 3.
inline void PrintRatios(const char* engineWork, const char* sqliteWork) {
  std::printf("\n");
  for (const bool flush : {true, false}) {
    const double engine = Median(Seconds()[EngineName(flush)]);
    const double sqlite = Median(Seconds()[SqliteName(flush)]);
    std::printf(
        "%s (%s) median %.1f ms, %s (%s) median %.1f ms: engine / SQLite = %.2f "
        "(target <= 3)\n",
        engineWork, EngineName(flush), engine * 1000, sqliteWork, SqliteName(flush), sqlite * 1000,
        sqlite > 0 ? engine / sqlite : 0.0);
  }
}

}  // namespace syncbench
