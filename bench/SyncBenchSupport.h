// What the benchmarks of the sync steps share beyond BenchSupport.h: their folder of prepared
// files, the column of a field, and the timed repetitions of each side at both durabilities with
// their medians and ratios.
#pragma once

#include <benchmark/benchmark.h>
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
#include "bench/BenchSupport.h"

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
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(path);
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
// per repetition, each timing itself; then runs them.
template <class Engine, class Sqlite>
void RunSides(int argc, char** argv, const std::string& step, int repetitions, Engine engine,
              Sqlite sqlite) {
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
