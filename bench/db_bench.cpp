// The record engine against SQLite 3 in the same run on the same data: a customer-like table of
// 20 fields with a record-id index, a text index and a 32-bit index, 100,000 records.
//   Insert  every record, the engine inside one cache use, SQLite inside one transaction;
//   Lookup  100,000 point lookups by the text key, reading the record;
//   Scan    every record in text-key order, reading every field;
//   Update  10,000 changes of the text key found by record id, inside one use / transaction;
//   Change  1,000 such changes, each its own change (the engine outside any use, SQLite one
//           transaction each), with the journal flushed to the disk (SQLite synchronous FULL)
//           and without the flushes (synchronous OFF); SQLite keeps a rollback journal too.
// The engine's journal flushes are on (its default) except in Change without flushes; SQLite
// runs with journal_mode DELETE and synchronous FULL except there.
// Each case reports its time and the peak resident memory it reached (the process's
// high-water mark is reset before each case); the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "bench/ProcessMemory.h"

namespace {

constexpr int32_t kRecords = 100000;
constexpr int32_t kUpdates = 10000;
constexpr int32_t kChanges = 1000;
constexpr int32_t kTableId = 1900;
constexpr int32_t kRecId = 1901;
constexpr int32_t kName = 1902;
constexpr int32_t kTerms = 1903;

NX_DbTable* OpenCustomer(NX_Status& status, const NX_TableCreate& reference);

const NX_SchemaTableRow kTables[] = {{kTableId, "Customer", &OpenCustomer}, {0, "", nullptr}};

const NX_SchemaFieldRow kFields[] = {
    {kTableId, kRecId, "RecId", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {kTableId, kName, "Name", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
    {kTableId, kTerms, "TermsRef_RecId", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {kTableId, 1904, "CompanyName", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
    {kTableId, 1905, "FirstName", NX_FT_TEXT, 25, 0, NX_VF_CREATE},
    {kTableId, 1906, "LastName", NX_FT_TEXT, 25, 0, NX_VF_CREATE},
    {kTableId, 1907, "Addr1", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
    {kTableId, 1908, "Addr2", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
    {kTableId, 1909, "City", NX_FT_TEXT, 31, 0, NX_VF_CREATE},
    {kTableId, 1910, "State", NX_FT_TEXT, 21, 0, NX_VF_CREATE},
    {kTableId, 1911, "PostalCode", NX_FT_TEXT, 13, 0, NX_VF_CREATE},
    {kTableId, 1912, "Phone", NX_FT_TEXT, 21, 0, NX_VF_CREATE},
    {kTableId, 1913, "Email", NX_FT_TEXT, 99, 0, NX_VF_CREATE},
    {kTableId, 1914, "Contact", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
    {kTableId, 1915, "Balance", NX_FT_DECIMAL, 2, 0, NX_VF_DECIMAL_SHOW2},
    {kTableId, 1916, "CreditLimit", NX_FT_DECIMAL, 2, 0, NX_VF_DECIMAL_SHOW2},
    {kTableId, 1917, "IsActive", NX_FT_BOOL, -1, 0, NX_VF_CREATE},
    {kTableId, 1918, "SalesRepRef_RecId", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {kTableId, 1919, "TimeModified", NX_FT_DATETIME, -1, 0, NX_VF_CREATE},
    {kTableId, 1920, "SyncFlags", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {-1, 0, nullptr, NX_FT_TEXT, 0, 0, NX_VF_CREATE},
};
constexpr int32_t kFieldCount = 20;

NX_DbTable* OpenCustomer(NX_Status& status, const NX_TableCreate& reference) {
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, kRecId, kRecId));
  table->AddIndex(new NX_DbIndexSingle(table, kName, kName));
  table->AddIndex(new NX_DbIndexInt32(table, kTerms, kTerms));
  table->Open(status, reference);
  return table;
}

NX_SchemaTable& CustomerTable() {
  static NX_Schema* schema = [] {
    auto* built = new NX_Schema();
    SchemaLoadFromTables(*built, kTables, kFields, nullptr);
    return built;
  }();
  return *schema->FindTableById(kTableId);
}

// ---- the data ----

struct Customer {
  int32_t recId;
  std::string name;
  int32_t terms;
  std::string texts[11];  // company .. contact
  int32_t balance;
  int32_t creditLimit;
  bool active;
  int32_t salesRep;
  int32_t modified;
};

std::string RandomName(std::mt19937& random, int32_t length) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ";
  std::string text;
  for (int32_t i = 0; i < length; ++i) text += letters[random() % (sizeof letters - 1)];
  return text;
}

const std::vector<Customer>& Customers() {
  static const std::vector<Customer> customers = [] {
    std::mt19937 random(2005);
    std::vector<Customer> all(kRecords);
    for (int32_t i = 0; i < kRecords; ++i) {
      Customer& c = all[static_cast<size_t>(i)];
      c.recId = i + 1;
      c.name = RandomName(random, 12) + " " + std::to_string(i);
      c.terms = static_cast<int32_t>(random() % 50);
      const int32_t lengths[11] = {24, 10, 12, 26, 12, 14, 2, 10, 12, 22, 18};
      for (int32_t t = 0; t < 11; ++t) c.texts[t] = RandomName(random, lengths[t]);
      c.balance = static_cast<int32_t>(random() % 1000000);
      c.creditLimit = static_cast<int32_t>(random() % 100000);
      c.active = random() % 10 != 0;
      c.salesRep = static_cast<int32_t>(random() % 20);
      c.modified = 1100000000 + i;
    }
    return all;
  }();
  return customers;
}

// Names looked up, and the record ids with their new names for the updates.
const std::vector<std::string>& LookupNames() {
  static const std::vector<std::string> names = [] {
    std::mt19937 random(7);
    std::vector<std::string> out;
    for (int32_t i = 0; i < kRecords; ++i) {
      out.push_back(Customers()[random() % kRecords].name);
    }
    return out;
  }();
  return names;
}

std::vector<std::pair<int32_t, std::string>> Updates(int32_t count = kUpdates) {
  std::mt19937 random(11);
  std::vector<std::pair<int32_t, std::string>> out;
  for (int32_t i = 0; i < count; ++i) {
    out.emplace_back(static_cast<int32_t>(random() % kRecords) + 1,
                     RandomName(random, 12) + " u" + std::to_string(i));
  }
  return out;
}

// ---- memory and results ----

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

class Timed {
 public:
  Timed(benchmark::State& state, std::string name) : m_state(state), m_name(std::move(name)) {
    ResetPeakMemory();
    m_startMiB = StatusMiB("VmRSS:");
  }
  void Start() { m_start = std::chrono::steady_clock::now(); }
  void Stop() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    m_state.SetIterationTime(seconds);
    Seconds()[m_name] = seconds;
    // What the case added to the resident memory at its peak.
    m_state.counters["peak_MiB"] = StatusMiB("VmHWM:") - m_startMiB;
  }

 private:
  benchmark::State& m_state;
  std::string m_name;
  std::chrono::steady_clock::time_point m_start;
  double m_startMiB = 0;
};

std::string Folder() {
  static const std::string folder = [] {
    auto path = std::filesystem::temp_directory_path() / "tovalo-db-bench";
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

// ---- the engine ----

NX_Path EnginePath() {
  return NX_Path((Folder() + "/customers.mrx").c_str());
}

std::unique_ptr<NX_Recordset> EngineSet(int32_t orderBy) {
  NX_Status status;
  auto set = std::make_unique<NX_Recordset>(new NX_Filter(&CustomerTable(), orderBy));
  NX_DbDbTableCreate reference(&CustomerTable(), EnginePath(), true);
  if (!set->Open(status, reference)) std::fprintf(stderr, "%s\n", status.Description().c_str());
  return set;
}

void Store(NX_Recordset& set, const Customer& c) {
  set.FieldById(kRecId)->SetI32(c.recId);
  set.FieldById(kName)->SetString(c.name.c_str());
  set.FieldById(kTerms)->SetI32(c.terms);
  for (int32_t t = 0; t < 11; ++t) set.FieldById(1904 + t)->SetString(c.texts[t].c_str());
  set.FieldById(1915)->AsDecimal()->SetPair(c.balance / 100, c.balance % 100);
  set.FieldById(1916)->AsDecimal()->SetPair(c.creditLimit / 100, c.creditLimit % 100);
  set.FieldById(1917)->SetBool(c.active);
  set.FieldById(1918)->SetI32(c.salesRep);
  set.FieldById(1919)->SetI32(c.modified);
  set.FieldById(1920)->SetI32(0);
}

void EngineInsert(benchmark::State& state) {
  for (auto _ : state) {
    std::filesystem::remove(Folder() + "/customers.mrx");
    const auto& customers = Customers();
    Timed timed(state, "insert engine");
    timed.Start();
    {
      NX_DbCacheUse use(0);
      auto set = EngineSet(kRecId);
      NX_Status status;
      for (const Customer& c : customers) {
        set->AddNew(status);
        Store(*set, c);
        if (!set->Update(status)) state.SkipWithError(status.Description().c_str());
      }
      set.reset();
      if (!use.End(status)) state.SkipWithError(status.Description().c_str());
    }
    timed.Stop();
  }
}

void EngineLookup(benchmark::State& state) {
  for (auto _ : state) {
    const auto& names = LookupNames();
    Timed timed(state, "lookup engine");
    timed.Start();
    NX_DbCacheUse use(0);
    auto set = EngineSet(kName);
    NX_Status status;
    NX_Record key(set->GetTable());
    NX_FieldValue* value = key.FieldById(kName, true);
    int64_t found = 0;
    for (const std::string& name : names) {
      value->SetString(name.c_str());
      found += set->Seek(status, value) ? 1 : 0;
      benchmark::DoNotOptimize(set->FieldById(kRecId)->GetI32());
    }
    set.reset();
    use.End(status);
    timed.Stop();
    if (found != kRecords) state.SkipWithError("a name was not found");
  }
}

void EngineScan(benchmark::State& state) {
  for (auto _ : state) {
    Timed timed(state, "scan engine");
    timed.Start();
    NX_DbCacheUse use(0);
    auto set = EngineSet(kName);
    NX_Status status;
    int64_t records = 0;
    int64_t sum = 0;
    for (set->MoveFirst(status); !set->IsEOF() && status.IsGood(); set->MoveNext(status)) {
      for (int32_t id = kRecId; id < kRecId + kFieldCount; ++id) {
        NX_FieldValue* value = set->FieldById(id);
        const uint32_t type = value->GetType();
        if (type == NX_FT_TEXT) {
          sum += value->Text().GetLength();
        } else if (type == NX_FT_DECIMAL) {
          sum += value->AsDecimal()->Whole();
        } else {
          sum += value->GetI32();
        }
      }
      ++records;
    }
    benchmark::DoNotOptimize(sum);
    set.reset();
    use.End(status);
    timed.Stop();
    if (records != kRecords) state.SkipWithError("the scan missed records");
  }
}

// Gives the records the names, each found by its record id.
void Rename(benchmark::State& state, NX_Recordset& set,
            const std::vector<std::pair<int32_t, std::string>>& names) {
  NX_Status status;
  for (const auto& [recId, name] : names) {
    if (!set.FindRecId(status, recId)) {
      state.SkipWithError("a record id was not found");
      break;
    }
    set.FieldById(kName)->SetString(name.c_str());
    if (!set.Update(status)) state.SkipWithError(status.Description().c_str());
  }
}

void EngineUpdate(benchmark::State& state) {
  for (auto _ : state) {
    const auto updates = Updates();
    Timed timed(state, "update engine");
    timed.Start();
    {
      NX_DbCacheUse use(0);
      auto set = EngineSet(kRecId);
      Rename(state, *set, updates);
      set.reset();
      NX_Status status;
      use.End(status);
    }
    timed.Stop();
  }
}

void EngineChanges(benchmark::State& state, bool flush) {
  for (auto _ : state) {
    const auto changes = Updates(kChanges);
    NX_DbFile::SetFlushToDisk(flush);
    Timed timed(state, flush ? "change flush engine" : "change engine");
    timed.Start();
    Rename(state, *EngineSet(kRecId), changes);
    timed.Stop();
    NX_DbFile::SetFlushToDisk(true);
  }
}

// ---- SQLite ----

sqlite3* g_sqlite = nullptr;

void Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(g_sqlite, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error);
    sqlite3_free(error);
  }
}

sqlite3_stmt* Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(g_sqlite, sql, -1, &statement, nullptr);
  return statement;
}

// The rollback journal and its flushes as the engine's: journal_mode DELETE, synchronous FULL
// (or OFF, as the engine without its flushes).
void Synchronous(bool full) {
  Exec("PRAGMA journal_mode=DELETE");
  Exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
}

void SqliteInsert(benchmark::State& state) {
  for (auto _ : state) {
    if (g_sqlite) sqlite3_close(g_sqlite);
    const std::string path = Folder() + "/customers.sqlite";
    std::filesystem::remove(path);
    const auto& customers = Customers();
    Timed timed(state, "insert sqlite");
    timed.Start();
    sqlite3_open(path.c_str(), &g_sqlite);
    Synchronous(true);
    Exec(
        "CREATE TABLE customer (recid INTEGER, name TEXT COLLATE NOCASE, terms INTEGER, company "
        "TEXT, first TEXT, last TEXT, addr1 TEXT, addr2 TEXT, city TEXT, state TEXT, postal TEXT, "
        "phone TEXT, email TEXT, contact TEXT, balance INTEGER, creditlimit INTEGER, active "
        "INTEGER, salesrep INTEGER, modified INTEGER, syncflags INTEGER);"
        "CREATE INDEX customer_recid ON customer (recid);"
        "CREATE INDEX customer_name ON customer (name);"
        "CREATE INDEX customer_terms ON customer (terms);");
    Exec("BEGIN");
    sqlite3_stmt* insert = Prepare(
        "INSERT INTO customer VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const Customer& c : customers) {
      sqlite3_bind_int(insert, 1, c.recId);
      sqlite3_bind_text(insert, 2, c.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 3, c.terms);
      for (int t = 0; t < 11; ++t) {
        sqlite3_bind_text(insert, 4 + t, c.texts[t].c_str(), -1, SQLITE_STATIC);
      }
      sqlite3_bind_int(insert, 15, c.balance);
      sqlite3_bind_int(insert, 16, c.creditLimit);
      sqlite3_bind_int(insert, 17, c.active);
      sqlite3_bind_int(insert, 18, c.salesRep);
      sqlite3_bind_int(insert, 19, c.modified);
      sqlite3_bind_int(insert, 20, 0);
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(g_sqlite));
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    timed.Stop();
  }
}

int64_t ReadRow(sqlite3_stmt* statement) {
  int64_t sum = 0;
  for (int column = 0; column < kFieldCount; ++column) {
    if (sqlite3_column_type(statement, column) == SQLITE_TEXT) {
      sum += sqlite3_column_bytes(statement, column);
      benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
    } else {
      sum += sqlite3_column_int(statement, column);
    }
  }
  return sum;
}

void SqliteLookup(benchmark::State& state) {
  for (auto _ : state) {
    const auto& names = LookupNames();
    Timed timed(state, "lookup sqlite");
    timed.Start();
    sqlite3_stmt* select = Prepare("SELECT * FROM customer WHERE name = ? LIMIT 1");
    int64_t found = 0;
    for (const std::string& name : names) {
      sqlite3_bind_text(select, 1, name.c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(select) == SQLITE_ROW) {
        ++found;
        benchmark::DoNotOptimize(ReadRow(select));
      }
      sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    timed.Stop();
    if (found != kRecords) state.SkipWithError("a name was not found");
  }
}

void SqliteScan(benchmark::State& state) {
  for (auto _ : state) {
    Timed timed(state, "scan sqlite");
    timed.Start();
    sqlite3_stmt* select = Prepare("SELECT * FROM customer ORDER BY name");
    int64_t records = 0;
    int64_t sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      sum += ReadRow(select);
      ++records;
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(select);
    timed.Stop();
    if (records != kRecords) state.SkipWithError("the scan missed records");
  }
}

// Gives the records the names, each found by its record id: each its own transaction unless
// the caller opened one.
void SqliteRename(benchmark::State& state,
                  const std::vector<std::pair<int32_t, std::string>>& names) {
  sqlite3_stmt* update = Prepare("UPDATE customer SET name = ? WHERE recid = ?");
  for (const auto& [recId, name] : names) {
    sqlite3_bind_text(update, 1, name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(update, 2, recId);
    if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(g_sqlite) != 1) {
      state.SkipWithError("a record id was not found");
    }
    sqlite3_reset(update);
  }
  sqlite3_finalize(update);
}

void SqliteUpdate(benchmark::State& state) {
  for (auto _ : state) {
    const auto updates = Updates();
    Timed timed(state, "update sqlite");
    timed.Start();
    Exec("BEGIN");
    SqliteRename(state, updates);
    Exec("COMMIT");
    timed.Stop();
  }
}

void SqliteChanges(benchmark::State& state, bool full) {
  for (auto _ : state) {
    const auto changes = Updates(kChanges);
    Synchronous(full);
    Timed timed(state, full ? "change flush sqlite" : "change sqlite");
    timed.Start();
    SqliteRename(state, changes);
    timed.Stop();
    Synchronous(true);
  }
}

void Register(const char* name, void (*function)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, function)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  NX_DbFile::SetFlushToDisk(true);
  Customers();
  LookupNames();
  Register("Insert/engine", EngineInsert);
  Register("Insert/sqlite", SqliteInsert);
  Register("Lookup/engine", EngineLookup);
  Register("Lookup/sqlite", SqliteLookup);
  Register("Scan/engine", EngineScan);
  Register("Scan/sqlite", SqliteScan);
  Register("Update/engine", EngineUpdate);
  Register("Update/sqlite", SqliteUpdate);
  Register("Change/engine-flush", [](benchmark::State& state) { EngineChanges(state, true); });
  Register("Change/sqlite-full", [](benchmark::State& state) { SqliteChanges(state, true); });
  Register("Change/engine-noflush", [](benchmark::State& state) { EngineChanges(state, false); });
  Register("Change/sqlite-off", [](benchmark::State& state) { SqliteChanges(state, false); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_sqlite) sqlite3_close(g_sqlite);
  std::printf(
      "\nengine time / SQLite time (targets: lookup and scan <= 1, insert and update <= 2)\n");
  for (const char* what : {"insert", "lookup", "scan", "update", "change flush", "change"}) {
    const double engine = Seconds()[std::string(what) + " engine"];
    const double sqlite = Seconds()[std::string(what) + " sqlite"];
    if (engine > 0 && sqlite > 0) std::printf("  %-13s %6.2f\n", what, engine / sqlite);
  }
  std::filesystem::remove_all(Folder());
  return 0;
}
