// What the benchmarks of transfer files share beyond BenchSupport.h: the wall and processor times
// of each case's repetitions, a timer that reports a side's time to its run of a pair, the
// switch of the disk flushes, the SQLite handle of the reference side, the record encoding of a
// SQLite row (the device's record encoding, written apart from the engine's codec), and the
// printed medians and ratios.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "bench/BenchSupport.h"

namespace bench {

// The wall and processor seconds of each repetition of a case, by its name.
struct CaseTimes {
  std::vector<double> wall;
  std::vector<double> cpu;
};
inline std::map<std::string, CaseTimes>& Times() {
  static std::map<std::string, CaseTimes> times;
  return times;
}

// Times one repetition of a case: its wall time is the case's manual time.
class Timed {
 public:
  Timed(SideRun& state, std::string name) : m_state(state), m_name(std::move(name)) {}
  void Start() {
    m_cpu = ProcessCpuSeconds();
    m_start = std::chrono::steady_clock::now();
  }
  void Stop() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    m_state.SetIterationTime(seconds);
    CaseTimes& times = Times()[m_name];
    times.wall.push_back(seconds);
    times.cpu.push_back(ProcessCpuSeconds() - m_cpu);
  }

 private:
  SideRun& m_state;
  std::string m_name;
  std::chrono::steady_clock::time_point m_start;
  double m_cpu = 0;
};

// The reference side's database.
inline sqlite3* g_sqlite = nullptr;

inline void Exec(const std::string& sql) {
  Exec(g_sqlite, sql);
}

inline sqlite3_stmt* Prepare(const std::string& sql) {
  return Prepare(g_sqlite, sql);
}

inline std::string Column(const NX_SchemaField& field) {
  return 'f' + std::to_string(field.GetId());
}

// Whether both sides flush their commits to the disk (TOVALO_BENCH_SYNC, on unless "0").
inline bool FlushesToDisk() {
  const char* sync = std::getenv("TOVALO_BENCH_SYNC");
  return !(sync && std::string(sync) == "0");
}

inline void PutWord(std::string& out, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(word >> shift);
}

// A row's device record in the record encoding, from the columns of the device's fields (column
// and field type); the column flagsColumn (-1: none) loses the server's own bits 0x87.
inline void EncodeRow(sqlite3_stmt* row, const std::vector<std::pair<int, uint32_t>>& columns,
                      int flagsColumn, std::string& body) {
  body.clear();
  for (const auto& [column, type] : columns) {
    switch (type) {
      case NX_FT_TEXT: {
        const unsigned char* text = sqlite3_column_text(row, column);
        body.append(text ? reinterpret_cast<const char*>(text) : "");
        body += '\0';
        break;
      }
      case NX_FT_BOOL:
        body += sqlite3_column_int(row, column) ? '1' : '0';
        break;
      case NX_FT_DECIMAL:
        PutWord(body, 0xB669FD2Eu);
        PutWord(body, 0xB669FD2Eu);
        break;
      case NX_FT_DOUBLE:
        body.append(8, '\0');
        break;
      case NX_FT_I16:
      case NX_FT_U16:
        body.append(2, '\0');
        break;
      case NX_FT_I8:
      case NX_FT_U8:
        body += '\0';
        break;
      case NX_FT_BLOB:
        PutWord(body, 0);
        break;
      default: {
        uint32_t value = static_cast<uint32_t>(sqlite3_column_int(row, column));
        if (column == flagsColumn) value &= ~0x87u;
        PutWord(body, value);
      }
    }
  }
}

// Registers a case's two sides ("<case>/engine" and "<case>/sqlite" stand in the output as
// "<case>"), one pair a repetition (RegisterSidePairs).
inline void RegisterCase(const char* name, void (*engine)(SideRun&), void (*sqlite)(SideRun&),
                         int repetitions = 1) {
  RegisterSidePairs(name, repetitions, engine, sqlite);
}

// Prints, for each case (its sides timed as "<case> engine" and "<case> sqlite"), the median
// wall and processor times of each side, and the ratios of the case's pairs.
inline void PrintRatios(std::initializer_list<const char*> cases) {
  std::printf(
      "\nmedians of each side; engine time / SQLite time, the pairs (target: the median "
      "pair at most 2)\n");
  for (const char* what : cases) {
    const CaseTimes& engine = Times()[std::string(what) + " engine"];
    const CaseTimes& sqlite = Times()[std::string(what) + " sqlite"];
    const double wall[2] = {Median(engine.wall), Median(sqlite.wall)};
    const double cpu[2] = {Median(engine.cpu), Median(sqlite.cpu)};
    if (wall[0] <= 0 || wall[1] <= 0) continue;
    std::printf("  %-9s wall %8.1f / %8.1f ms   cpu %8.1f / %8.1f ms = %5.2f   (%zu runs)\n", what,
                wall[0] * 1000, wall[1] * 1000, cpu[0] * 1000, cpu[1] * 1000,
                cpu[1] > 0 ? cpu[0] / cpu[1] : 0.0, engine.wall.size());
    Pairs()[what].Print(std::string("  ") + what + " wall", 2);
  }
}

}  // namespace bench
