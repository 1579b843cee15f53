// What the benchmarks of transfer files share: the times of the cases by name, a timer that
// reports a case's time to the benchmark library, the switch of the disk flushes, the SQLite
// handle of the reference side with its helpers, and the record encoding of a SQLite row (the
// device's record encoding, written apart from the engine's codec).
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

namespace bench {

inline std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

class Timed {
 public:
  Timed(benchmark::State& state, std::string name) : m_state(state), m_name(std::move(name)) {}
  void Start() { m_start = std::chrono::steady_clock::now(); }
  void Stop() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    m_state.SetIterationTime(seconds);
    Seconds()[m_name] = seconds;
  }

 private:
  benchmark::State& m_state;
  std::string m_name;
  std::chrono::steady_clock::time_point m_start;
};

inline void Fail(const NX_Status& status) {
  std::fprintf(stderr, "*** %s\n", status.Description().c_str());
  std::exit(1);
}

inline sqlite3* g_sqlite = nullptr;

inline void Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(g_sqlite, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error);
    sqlite3_free(error);
    std::exit(1);
  }
}

inline sqlite3_stmt* Prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(g_sqlite, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(g_sqlite));
    std::exit(1);
  }
  return statement;
}

inline std::string Column(const NX_SchemaField& field) {
  return "f" + std::to_string(field.GetId());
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

inline void Register(const char* name, void (*function)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, function)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// Prints engine time / SQLite time of each case named "<case> engine" and "<case> sqlite".
inline void PrintRatios(std::initializer_list<const char*> cases) {
  std::printf("\nengine time / SQLite time (target: at most 2)\n");
  for (const char* what : cases) {
    const double engine = Seconds()[std::string(what) + " engine"];
    const double sqlite = Seconds()[std::string(what) + " sqlite"];
    if (engine > 0 && sqlite > 0) std::printf("  %-9s %6.2f\n", what, engine / sqlite);
  }
}

}  // namespace bench
