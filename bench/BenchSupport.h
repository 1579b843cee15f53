// What every benchmark may share: a fresh folder, failing loudly, SQLite's calls checked, the
// median of repetitions, the process's processor time and memory, the runs of a comparison in
// pairs, and a table of a benchmark's own rows ordered by RecId and by name. Headers beside this
// one hold what only one family of benchmarks uses (SyncBenchSupport.h, TfrBenchSupport.h).
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

// A statement that finalizes itself when its last holder lets it go.
using Statement = std::shared_ptr<sqlite3_stmt>;
inline Statement PrepareShared(sqlite3* db, const std::string& sql) {
  return Statement(Prepare(db, sql), sqlite3_finalize);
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

// ---- pairs of runs ----
//
// A comparison runs in pairs: one run of the system's side and the run of the reference next to
// it, the side that goes first taking turns from pair to pair, so that a change of the machine's
// load between runs falls on both sides alike. Each pair gives a ratio, system / reference; a
// comparison prints every pair's ratio and their least, median and largest, and its goal holds
// for the median of the pairs.

// The seconds a piece of work takes.
template <class Work>
double SecondsOf(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class PairedRuns {
 public:
  void Add(double system, double reference) {
    m_system.push_back(system);
    m_reference.push_back(reference);
  }
  size_t Count() const { return m_system.size(); }
  // Whether the next pair runs the system's side first: every other pair does.
  bool SystemFirst() const { return Count() % 2 == 0; }
  std::vector<double> Ratios() const {
    std::vector<double> ratios;
    for (size_t i = 0; i < Count(); ++i) {
      if (m_reference[i] > 0) ratios.push_back(m_system[i] / m_reference[i]);
    }
    return ratios;
  }
  double MedianRatio() const { return MedianOf(Ratios()); }
  double MedianSystem() const { return MedianOf(m_system); }
  double MedianReference() const { return MedianOf(m_reference); }

  // One line: the pairs' ratios in the order they ran, their least, median and largest, and
  // the goal, which the median is held to (none when goal is 0).
  void Print(const std::string& what, double goal = 0) const {
    std::vector<double> ratios = Ratios();
    std::printf("%s: %zu pairs, ratios", what.c_str(), ratios.size());
    for (double ratio : ratios) std::printf(" %.2f", ratio);
    if (ratios.empty()) {
      std::printf("\n");
      return;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("; min %.2f, median %.2f, max %.2f", ratios.front(), MedianOf(ratios),
                ratios.back());
    if (goal > 0) {
      std::printf(" (goal: median <= %g, %s)", goal, MedianOf(ratios) <= goal ? "met" : "NOT met");
    }
    std::printf("\n");
  }

  // The median of values: the middle one, or the mean of the two middle ones.
  static double MedianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

 private:
  std::vector<double> m_system;
  std::vector<double> m_reference;
};

// The pairs of each comparison of the run, by its name.
inline std::map<std::string, PairedRuns>& Pairs() {
  static std::map<std::string, PairedRuns> pairs;
  return pairs;
}

// Runs one pair of the comparison: each side once, the first as the pairs' turn says, each
// answering its seconds; adds the pair and answers the system's seconds.
template <class System, class Reference>
double RunPair(PairedRuns& pairs, System&& system, Reference&& reference) {
  double systemSeconds = 0;
  double referenceSeconds = 0;
  if (pairs.SystemFirst()) {
    systemSeconds = system();
    referenceSeconds = reference();
  } else {
    referenceSeconds = reference();
    systemSeconds = system();
  }
  pairs.Add(systemSeconds, referenceSeconds);
  return systemSeconds;
}

// A side of a comparison that prepares what it needs (untimed) and answers the work that one
// run of it times.
using Work = std::function<void()>;
using Side = std::function<Work()>;

// Registers a comparison of the two sides in pairs: each side prepared once, then one pair an
// iteration (the benchmark's time is the system side's); the pairs go to Pairs()[name].
inline void RegisterPairs(const std::string& name, Side system, Side reference, int64_t pairs) {
  benchmark::RegisterBenchmark(
      name.c_str(),
      [name, system, reference](benchmark::State& state) {
        const Work systemRun = system();
        const Work referenceRun = reference();
        PairedRuns& runs = Pairs()[name];
        for (auto _ : state) {
          state.SetIterationTime(RunPair(
              runs, [&] { return SecondsOf(systemRun); }, [&] { return SecondsOf(referenceRun); }));
        }
      })
      ->Iterations(pairs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// One run of a side, in place of a benchmark's state: `for (auto _ : run)` goes round once,
// and the run keeps its time, its counters and the error that spoils it.
class SideRun {
 public:
  struct Once {
    struct [[maybe_unused]] Value {};
    bool done = false;
    bool operator!=(const Once& other) const { return done != other.done; }
    void operator++() { done = true; }
    Value operator*() const { return {}; }
  };
  Once begin() { return {}; }
  Once end() { return {true}; }
  void SetIterationTime(double seconds) { m_seconds = seconds; }
  void SkipWithError(const char* error) {
    if (m_error.empty()) m_error = error;
  }
  double Seconds() const { return m_seconds; }
  const std::string& Error() const { return m_error; }
  std::map<std::string, double> counters;

 private:
  double m_seconds = 0;
  std::string m_error;
};

// The count of repetitions the arguments ask for (--benchmark_repetitions=N), else the default:
// a count set on a benchmark would otherwise win over the flag.
inline int RepetitionsAsked(const std::vector<char*>& args, int repetitions) {
  constexpr std::string_view kRepetitions = "--benchmark_repetitions=";
  for (const char* arg : args) {
    const std::string_view text(arg);
    if (text.starts_with(kRepetitions)) {
      const int asked = std::atoi(arg + kRepetitions.size());
      if (asked > 0) repetitions = asked;
    }
  }
  return repetitions;
}

// Registers a comparison of the system's side (the engine's) and the reference's, each a
// function of a SideRun, one repetition a pair: the two runs next to each other, the side that
// goes first taking turns (RunPair); the pairs go to Pairs()[name].
template <class Engine, class Sqlite>
void RegisterSidePairs(const std::string& name, int repetitions, Engine engine, Sqlite sqlite) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [=](benchmark::State& state) {
                                 for (auto _ : state) {
                                   SideRun engineRun;
                                   SideRun sqliteRun;
                                   const double seconds = RunPair(
                                       Pairs()[name],
                                       [&] {
                                         engine(engineRun);
                                         return engineRun.Seconds();
                                       },
                                       [&] {
                                         sqlite(sqliteRun);
                                         return sqliteRun.Seconds();
                                       });
                                   state.SetIterationTime(seconds);
                                   for (const SideRun* run : {&engineRun, &sqliteRun}) {
                                     for (const auto& [counter, value] : run->counters)
                                       state.counters[counter] = value;
                                     if (!run->Error().empty())
                                       state.SkipWithError(run->Error().c_str());
                                   }
                                 }
                               })
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// Runs what is registered, the repetitions of the comparisons interleaved at random.
inline void RunRegistered(std::vector<char*>& args) {
  int argc = static_cast<int>(args.size());
  benchmark::Initialize(&argc, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

// The arguments with --benchmark_enable_random_interleaving=true put first, unless they set it
// already: the repetitions of a program's comparisons then take turns at random. The strings
// stay valid for the program's life.
inline std::vector<char*> WithInterleaving(int argc, char** argv) {
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  const bool given = std::any_of(args.begin(), args.end(), [](const char* arg) {
    return std::strncmp(arg, "--benchmark_enable_random_interleaving", 38) == 0;
  });
  if (!given && !args.empty()) args.insert(args.begin() + 1, interleaving);
  return args;
}

}  // namespace bench
