// What the benchmarks that time the record engine's tables share: a table of their own rows
// ordered by RecId and by name, a fresh folder for its file, and the fastest time of each case.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "NX_Common_V1/NX_Db.h"

namespace bench {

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

// An empty folder of that name in the temporary folder.
inline std::string FreshFolder(const char* name) {
  const auto path = std::filesystem::temp_directory_path() / name;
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
