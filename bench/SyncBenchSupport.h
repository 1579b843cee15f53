// What the benchmarks of the sync steps share beyond BenchSupport.h: their folder of prepared
// files, SQLite tables shaped as the engine's tables, and the runs of both sides at both
// durabilities in pairs, with their medians and the pairs' ratios.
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

// The name of a step's comparison at a durability, as its pairs are kept (bench::Pairs).
inline std::string PairsName(const std::string& step, bool flush) {
  return step + (flush ? "/flushed" : "/no-flushes");
}

using bench::RegisterSidePairs;
using bench::RepetitionsAsked;
using bench::RunRegistered;
using bench::SideRun;

// Registers the two sides at both durabilities as comparisons ("<step>/flushed",
// "<step>/no-flushes"), each a function of a SideRun and the durability, one repetition a pair;
// then runs them.
template <class Engine, class Sqlite>
void RunSides(int argc, char** argv, const std::string& step, int repetitions, Engine engine,
              Sqlite sqlite) {
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  repetitions = RepetitionsAsked(args, repetitions);
  for (const bool flush : {true, false}) {
    RegisterSidePairs(
        PairsName(step, flush), repetitions, [=](SideRun& run) { engine(run, flush); },
        [=](SideRun& run) { sqlite(run, flush); });
  }
  RunRegistered(args);
}

// Prints each side's median at both durabilities and the ratios of the pairs against the goal.
inline void PrintRatios(const std::string& step, const char* engineWork, const char* sqliteWork,
                        double goal = 3) {
  std::printf("\n");
  for (const bool flush : {true, false}) {
    const double engine = Median(Seconds()[EngineName(flush)]);
    const double sqlite = Median(Seconds()[SqliteName(flush)]);
    std::printf("%s (%s) median %.1f ms, %s (%s) median %.1f ms\n", engineWork, EngineName(flush),
                engine * 1000, sqliteWork, SqliteName(flush), sqlite * 1000);
    bench::Pairs()[PairsName(step, flush)].Print(
        std::string("  engine / SQLite, ") + (flush ? "flushed" : "no flushes"), goal);
  }
}

}  // namespace syncbench
