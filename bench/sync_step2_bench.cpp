// Step 2 (the server database into a user database) against SQLite 3 doing the same pairing in
// the same run, on the same data: a company of 50,000 records (15,000 customers, 10,000
// inventory items, 10,000 invoices with 15,000 lines) of which 1% changed since the user's last
// sync (new EditSequences, and balances and bar codes that changed without one), into a user
// database that holds all the rest.
//
//   Engine  step 2 as the step threads run it: one mode-2 cache use, the step with its commits,
//           its files opened and closed inside the timed part.
//   SQLite  the same pairing in one transaction: each server row's user row looked up by server
//           id, the EditSequence and the local fields compared, the changed rows updated
//           (every shared column after a new EditSequence, the local fields after a silent
//           change), the database opened and closed inside the timed part.
// Both sides run at two durabilities: the engine with its journal flushed to the disk (its
// default) against SQLite with synchronous=FULL, and both without the flushes (the engine's
// DbFlushToDisk off, synchronous=OFF). SQLite keeps a rollback journal as the engine does, and
// has a page cache of 16 MiB, more than the engine's caches hold during the step. Each
// repetition starts from copies of the same prepared files and is a pair: the engine's run and
// SQLite's next to it (SyncBenchSupport.h). The medians of the times, the pairs' ratios and the
// peak resident memory each side added are printed at the end (target: the median pair, engine
// <= 3 x SQLite).
//
//   sync_step2_bench [--benchmark_repetitions=N]   (default 5 repetitions)
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "bench/ProcessMemory.h"
#include "bench/SyncBenchSupport.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "sync/SvrToUsr.h"

namespace {

namespace fs = std::filesystem;
using syncbench::Column;
using syncbench::EngineName;
using syncbench::Exec;
using syncbench::Fail;
using syncbench::Open;
using syncbench::Prepare;
using syncbench::Seconds;
using syncbench::SqliteName;
using syncbench::SystemPath;

constexpr int32_t kCustomerCount = 15000;
constexpr int32_t kItemCount = 10000;
constexpr int32_t kInvoiceCount = 10000;
constexpr int32_t kLineCount = 15000;
constexpr int32_t kChanged = 500;  // 1% of the company
// SQLite's page cache: at least what the engine's caches hold during the step.
constexpr int kSqliteCacheKiB = 16 * 1024;

constexpr int32_t kCustomer = 1900;
constexpr int32_t kItem = 2900;
constexpr int32_t kInvoice = 8100;
constexpr int32_t kLine = 8300;
const int32_t kPairedTables[] = {kCustomer, kItem, kInvoice, kLine};

// Fields the server changes without a new EditSequence, per table (as the step refreshes them).
const std::map<int32_t, std::vector<int32_t>> kLocalFields = {
    {kCustomer, {1948, 1958, 1951, 1966}}, {kItem, {2909, 2933}}, {kInvoice, {}}, {kLine, {}}};

// ---- files ----

const fs::path& Folder() {
  static const fs::path folder = syncbench::FreshStepFolder("tovalo-sync-step2-bench");
  return folder;
}

fs::path BaseFile(const char* name) {
  return Folder() / "base" / name;
}
fs::path WorkFile(const char* name) {
  return Folder() / "work" / name;
}
const char* const kEngineFiles[] = {"TovaloAdmin.mrx", "Company.mrx", "Anna.mrx"};

void Restore(const std::vector<const char*>& names) {
  syncbench::Restore(Folder(), names);
}

// ---- the company, written through the engine ----

struct Company {
  std::vector<int32_t> customers;
  std::vector<int32_t> items;
  std::vector<int32_t> invoices;
  std::vector<int32_t> lines;
};

std::string Text(std::mt19937& random, int32_t length) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ";
  std::string text;
  for (int32_t i = 0; i < length; ++i) text += letters[random() % (sizeof letters - 1)];
  return text;
}

std::string Money(std::mt19937& random) {
  return std::to_string(random() % 100000) + "." + std::to_string(10 + random() % 90);
}

class Writer {
 public:
  Writer(const NX_Schema& schema, const NX_Path& path) : m_path(path), m_control(schema) {
    NX_Status status;
    if (!m_control.Open(status, path)) Fail("control", status);
    m_schema = &schema;
  }

  int32_t Add(int32_t tableId, const std::vector<std::pair<int32_t, std::string>>& values) {
    NX_Status status;
    NX_Ptr<NX_Recordset>& set = m_sets[tableId];
    if (!set) {
      set = RS_RsForTable(status, m_path, m_schema->TableForId(tableId), tableId + 1);
      if (!set) Fail("open", status);
    }
    const int32_t recId = m_control.NextRecId(status);
    set->AddNew(status);
    set->FieldById(tableId + 1)->SetI32(recId);
    for (const auto& [field, text] : values) set->FieldById(field)->FromString(text.c_str());
    if (!set->Update(status)) Fail("add", status);
    return recId;
  }

 private:
  const NX_Schema* m_schema = nullptr;
  NX_Path m_path;
  ControlTableRs m_control;
  std::map<int32_t, NX_Ptr<NX_Recordset>> m_sets;
};

Company WriteCompany(const NX_Path& svrPath) {
  std::mt19937 random(2005);
  Company company;
  NX_DbCacheUse use(2);
  {
    Writer writer(SvrSchema, svrPath);
    std::vector<int32_t> accounts;
    for (int32_t i = 0; i < 20; ++i) {
      accounts.push_back(writer.Add(
          1100,
          {{1105, "A" + std::to_string(i)}, {1108, "1"}, {1109, "Account " + std::to_string(i)}}));
    }
    std::vector<int32_t> reps;
    for (int32_t i = 0; i < 10; ++i) {
      reps.push_back(writer.Add(6100, {{6105, "R" + std::to_string(i)}, {6108, "1"}}));
    }
    for (int32_t i = 0; i < kCustomerCount; ++i) {
      const std::string name = Text(random, 14) + " " + std::to_string(i);
      company.customers.push_back(
          writer.Add(kCustomer, {{1905, "C-" + std::to_string(i)},
                                 {1908, "100" + std::to_string(i)},
                                 {1909, name},
                                 {1910, name},
                                 {1911, "1"},
                                 {1915, Text(random, 24)},
                                 {1920, Text(random, 26)},
                                 {1923, Text(random, 12)},
                                 {1924, "OH"},
                                 {1925, std::to_string(10000 + random() % 89999)},
                                 {1934, Text(random, 12)},
                                 {1939, Text(random, 20)},
                                 {1946, std::to_string(reps[random() % reps.size()])},
                                 {1947, "R" + std::to_string(random() % 10)},
                                 {1948, Money(random)},
                                 {1951, Money(random)},
                                 {1958, Money(random)}}));
    }
    for (int32_t i = 0; i < kItemCount; ++i) {
      const std::string name = Text(random, 10) + " " + std::to_string(i);
      company.items.push_back(writer.Add(kItem, {{2905, "I-" + std::to_string(i)},
                                                 {2908, "200" + std::to_string(i)},
                                                 {2909, "B" + std::to_string(i)},
                                                 {2910, name},
                                                 {2911, name},
                                                 {2912, "1"},
                                                 {2920, Text(random, 30)},
                                                 {2921, Money(random)},
                                                 {2922, std::to_string(accounts[0])},
                                                 {2926, std::to_string(accounts[1])},
                                                 {2930, std::to_string(accounts[2])},
                                                 {2925, Money(random)},
                                                 {2933, std::to_string(random() % 500)}}));
    }
    for (int32_t i = 0; i < kInvoiceCount; ++i) {
      company.invoices.push_back(writer.Add(
          kInvoice, {{8105, "T-" + std::to_string(i)},
                     {8108, "300" + std::to_string(i)},
                     {8110, std::to_string(company.customers[random() % company.customers.size()])},
                     {8118, "2003-0" + std::to_string(1 + random() % 9) + "-1" +
                                std::to_string(random() % 9)},
                     {8119, std::to_string(10000 + i)},
                     {8120, Text(random, 26)},
                     {8146, Money(random)},
                     {8154, Text(random, 20)}}));
    }
    for (int32_t i = 0; i < kLineCount; ++i) {
      company.lines.push_back(
          writer.Add(kLine, {{8306, "400" + std::to_string(i)},
                             {8307, std::to_string(i % 3)},
                             {8308, "1"},
                             {8309, std::to_string(company.invoices[i % company.invoices.size()])},
                             {8311, std::to_string(company.items[random() % company.items.size()])},
                             {8316, Text(random, 24)},
                             {8317, std::to_string(1 + random() % 9)},
                             {8319, Money(random)},
                             {8321, Money(random)}}));
    }
  }
  NX_Status status;
  if (!use.End(status)) Fail("company", status);
  return company;
}

// The user's RecId in the administration database.
int32_t g_userRecId = 0;

SyncStepParams Params(const char* (&files)[3], bool work) {
  auto path = [&](const char* name) { return SystemPath(work ? WorkFile(name) : BaseFile(name)); };
  SyncStepParams params;
  params.admPath = path(files[0]);
  params.svrPath = path(files[1]);
  params.usrPath = path(files[2]);
  params.syncResolution = CF_QUICKBOOKS_WINS;
  params.userRecId = g_userRecId;
  return params;
}

// Step 2 as the step threads run it: inside a mode-2 cache use.
NX_Status RunStep(const SyncStepParams& params) {
  NX_Status status;
  RunSvrToUsr(status, params);
  return status;
}

// Calls visit with each record of the table (a set in RecId order) inside one cache use;
// visit answers whether it changed the record, which is then written.
template <class Visit>
void EachRecord(const NX_Path& path, NX_SchemaTable* table, Visit visit) {
  NX_Status status;
  NX_DbCacheUse use(2);
  {
    NX_Ptr<NX_Recordset> set = RS_RsForTable(status, path, table, -1);
    if (!set) Fail("walk", status);
    for (; status.IsGood() && !set->IsEOF() && !set->IsBOF(); set->MoveNext(status)) {
      if (visit(*set) && !set->Update(status)) Fail("walk", status);
    }
  }
  if (!use.End(status) || status.Failed()) Fail("walk", status);
}

// ---- SQLite: the same data ----

std::vector<int32_t> FieldIds(const NX_SchemaTable& table) {
  std::vector<int32_t> ids;
  NX_SchemaIterator<NX_SchemaField> it;
  for (table.GetFieldIterator(it); it.Get(); it.Next()) ids.push_back(it.Get()->GetId());
  return ids;
}

bool IsNumber(const NX_SchemaTable& table, int32_t fieldId) {
  const uint32_t type = table.FindFieldById(fieldId)->GetType();
  return type != NX_FT_TEXT && type != NX_FT_DECIMAL && type != NX_FT_BLOB;
}

// Server table s<T> (RecId as its key) and user table u<T> (indexed by Svr_RecId), with a
// column per field of each schema's table; decimals are kept as their text.
void CreateTables(sqlite3* db, int32_t tableId) {
  for (const auto& [prefix, schema] : std::vector<std::pair<std::string, const NX_Schema*>>{
           {"s", &SvrSchema}, {"u", &UsrSchema}}) {
    const NX_SchemaTable& table = *schema->TableForId(tableId);
    std::string sql = "CREATE TABLE " + prefix + std::to_string(tableId) + " (";
    for (int32_t id : FieldIds(table)) {
      sql += Column(id) + (IsNumber(table, id) ? " INTEGER" : " TEXT");
      if (id == tableId + 1) sql += " PRIMARY KEY";
      sql += ", ";
    }
    sql.resize(sql.size() - 2);
    Exec(db, sql + ")");
  }
  Exec(db, "CREATE INDEX u" + std::to_string(tableId) + "_svr ON u" + std::to_string(tableId) +
               " (" + Column(tableId + 3) + ")");
}

void Bind(sqlite3_stmt* statement, int index, NX_FieldValue* value) {
  if (value->GetType() == NX_FT_TEXT || value->GetType() == NX_FT_DECIMAL) {
    sqlite3_bind_text(statement, index, value->Text().c_str(), -1, SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_int(statement, index, value->GetI32());
  }
}

// Copies every record of the engine's table into the SQLite table.
void CopyTable(sqlite3* db, const std::string& name, const NX_Path& path, NX_SchemaTable* table) {
  const std::vector<int32_t> ids = FieldIds(*table);
  std::string sql = "INSERT INTO " + name + " VALUES (";
  for (size_t i = 0; i < ids.size(); ++i) sql += i == 0 ? "?" : ", ?";
  sqlite3_stmt* insert = Prepare(db, sql + ")");
  EachRecord(path, table, [&](NX_Recordset& set) {
    for (size_t i = 0; i < ids.size(); ++i) {
      Bind(insert, static_cast<int>(i) + 1, set.GetRecord()->FieldById(ids[i], true));
    }
    if (sqlite3_step(insert) != SQLITE_DONE) std::exit(1);
    sqlite3_reset(insert);
    return false;
  });
  sqlite3_finalize(insert);
}

// ---- the 1% that changed ----

struct Change {
  int32_t table;
  int32_t recId;
  std::vector<std::pair<int32_t, std::string>> values;
};

std::vector<Change> Changes(const Company& company) {
  std::mt19937 random(11);
  std::vector<Change> changes;
  auto pick = [&](const std::vector<int32_t>& ids) { return ids[random() % ids.size()]; };
  std::map<std::pair<int32_t, int32_t>, bool> taken;
  auto add = [&](int32_t table, const std::vector<int32_t>& ids, auto values) {
    for (;;) {
      const int32_t recId = pick(ids);
      if (taken[{table, recId}]) continue;
      taken[{table, recId}] = true;
      changes.push_back({table, recId, values(recId)});
      return;
    }
  };
  for (int32_t i = 0; i < 200; ++i) {
    add(kCustomer, company.customers, [&](int32_t) {
      return std::vector<std::pair<int32_t, std::string>>{
          {1908, "900" + std::to_string(i)}, {1909, Text(random, 14)}, {1920, Text(random, 26)}};
    });
  }
  for (int32_t i = 0; i < 100; ++i) {
    add(kCustomer, company.customers, [&](int32_t) {
      return std::vector<std::pair<int32_t, std::string>>{{1948, Money(random)}};
    });
  }
  for (int32_t i = 0; i < 100; ++i) {
    add(kItem, company.items, [&](int32_t) {
      return std::vector<std::pair<int32_t, std::string>>{{2909, "N" + std::to_string(i)}};
    });
  }
  for (int32_t i = 0; i < 50; ++i) {
    add(kInvoice, company.invoices, [&](int32_t) {
      return std::vector<std::pair<int32_t, std::string>>{{8108, "901" + std::to_string(i)},
                                                          {8154, Text(random, 20)}};
    });
  }
  for (int32_t i = 0; i < 50; ++i) {
    add(kLine, company.lines, [&](int32_t) {
      return std::vector<std::pair<int32_t, std::string>>{{8306, "902" + std::to_string(i)},
                                                          {8316, Text(random, 24)}};
    });
  }
  return changes;
}

void ApplyChanges(const std::vector<Change>& changes, const NX_Path& svrPath, sqlite3* db) {
  NX_Status status;
  NX_DbCacheUse use(2);
  Exec(db, "BEGIN");
  for (const Change& change : changes) {
    NX_Ptr<NX_Recordset> set = RS_RsForTableOrderByRecId(
        status, svrPath, SvrSchema.TableForId(change.table), change.recId);
    if (!set) Fail("change", status);
    std::string sql = "UPDATE s" + std::to_string(change.table) + " SET ";
    for (const auto& [field, text] : change.values) {
      set->FieldById(field)->FromString(text.c_str());
      sql += Column(field) + " = ?, ";
    }
    if (!set->Update(status)) Fail("change", status);
    sql.resize(sql.size() - 2);
    sqlite3_stmt* update = Prepare(db, sql + " WHERE " + Column(change.table + 1) + " = ?");
    int index = 1;
    for (const auto& [field, text] : change.values) {
      Bind(update, index++, set->FieldById(field));
    }
    sqlite3_bind_int(update, index, change.recId);
    if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(db) != 1) std::exit(1);
    sqlite3_finalize(update);
  }
  Exec(db, "COMMIT");
  if (!use.End(status)) Fail("change", status);
}

void Prepare() {
  BuildSchemas();
  const char* files[3] = {kEngineFiles[0], kEngineFiles[1], kEngineFiles[2]};
  SyncStepParams base = Params(files, false);
  {
    NX_DbCacheUse use(2);
    {
      Writer admin(SvrSchema, base.admPath);
      const int32_t company = admin.Add(700, {{705, base.svrPath.CStr()}, {713, "1"}});
      g_userRecId = admin.Add(300, {{305, "Anna"},
                                    {306, base.usrPath.CStr()},
                                    {307, std::to_string(company)},
                                    {343, "256"},
                                    {346, "<all>"},
                                    {347, "<all>"},
                                    {380, "100"},
                                    {383, "32"},
                                    {400, "68"}});
    }
    NX_Status status;
    if (!use.End(status)) Fail("admin", status);
  }
  base.userRecId = g_userRecId;
  const Company company = WriteCompany(base.svrPath);

  // The user's first sync, taken by the device.
  const NX_Status status = RunStep(base);
  if (status.Failed()) Fail("first sync", status);
  NX_SchemaIterator<NX_SchemaTable> it;
  for (UsrSchema.GetTableIterator(it); it.Get(); it.Next()) {
    const NX_SchemaField* flags = it.Get()->FindFieldByName("SyncFlags");
    if (!flags || it.Get()->GetId() == 100) continue;
    EachRecord(base.usrPath, it.Get(), [&](NX_Recordset& set) {
      NX_FieldValue* value = set.GetRecord()->FieldByDef(flags, true);
      if (value->GetI32() == 0) return false;
      value->SetI32(0);
      return true;
    });
  }

  sqlite3* db = Open(BaseFile("pairing.sqlite"));
  Exec(db, "PRAGMA journal_mode=DELETE");
  Exec(db, "BEGIN");
  for (int32_t table : kPairedTables) {
    CreateTables(db, table);
    CopyTable(db, "s" + std::to_string(table), base.svrPath, SvrSchema.TableForId(table));
    CopyTable(db, "u" + std::to_string(table), base.usrPath, UsrSchema.TableForId(table));
  }
  Exec(db, "COMMIT");
  ApplyChanges(Changes(company), base.svrPath, db);
  sqlite3_close(db);
}

// ---- the timed runs ----

// The resident memory a run adds at its peak, measured in a run of its own: the heap first
// gives back what earlier runs freed (which the timed runs reuse, as a running program would).
template <class Run>
double PeakMiBOf(Run run) {
  ResetPeakMemory();
  const double start = StatusMiB("VmRSS:");
  run();
  return StatusMiB("VmHWM:") - start;
}

// Records with bit 0x02 (changed for the device) in the user tables: what the pairing changed.
int64_t ChangedCopies(const NX_Path& usrPath) {
  int64_t changed = 0;
  for (int32_t table : kPairedTables) {
    EachRecord(usrPath, UsrSchema.TableForId(table), [&](NX_Recordset& set) {
      if ((set.GetRecord()->FieldById(table + 4, true)->GetI32() & 0x02) != 0) ++changed;
      return false;
    });
  }
  return changed;
}

void Engine(syncbench::SideRun& state, bool flush) {
  const char* files[3] = {kEngineFiles[0], kEngineFiles[1], kEngineFiles[2]};
  const SyncStepParams params = Params(files, true);
  for (auto _ : state) {
    Restore({kEngineFiles[0], kEngineFiles[1], kEngineFiles[2]});
    NX_DbFile::SetFlushToDisk(flush);
    const auto start = std::chrono::steady_clock::now();
    const NX_Status status = RunStep(params);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    NX_DbFile::SetFlushToDisk(true);
    state.SetIterationTime(seconds);
    Seconds()[EngineName(flush)].push_back(seconds);
    if (status.Failed()) state.SkipWithError(status.Description().c_str());
    const int64_t changed = ChangedCopies(params.usrPath);
    state.counters["changed"] = static_cast<double>(changed);
    if (changed != kChanged) state.SkipWithError("the step changed another number of copies");
  }
}

// The pairing of one table: every server row against its user row.
int64_t PairTable(sqlite3* db, int32_t tableId) {
  const NX_SchemaTable& svrTable = *SvrSchema.TableForId(tableId);
  const NX_SchemaTable& usrTable = *UsrSchema.TableForId(tableId);
  const std::vector<int32_t> svrIds = FieldIds(svrTable);
  auto svrColumn = [&](int32_t fieldId) {
    return static_cast<int>(std::find(svrIds.begin(), svrIds.end(), fieldId) - svrIds.begin());
  };
  // The user columns a changed server row overwrites: those the server has too, but the user's
  // own RecId and SyncFlags.
  std::vector<int32_t> shared;
  for (int32_t id : FieldIds(usrTable)) {
    if (id != tableId + 1 && id != tableId + 4 && svrTable.FindFieldById(id)) shared.push_back(id);
  }
  const std::vector<int32_t>& local = kLocalFields.at(tableId);
  const int32_t sequence = tableId == kLine ? 8306 : tableId + 8;
  const std::string t = std::to_string(tableId);

  std::string lookup =
      "SELECT " + Column(tableId + 1) + ", " + Column(tableId + 4) + ", " + Column(sequence);
  for (int32_t id : local) lookup += ", " + Column(id);
  sqlite3_stmt* find =
      Prepare(db, lookup + " FROM u" + t + " WHERE " + Column(tableId + 3) + " = ?");
  std::string all = "UPDATE u" + t + " SET ";
  for (int32_t id : shared) all += Column(id) + " = ?, ";
  sqlite3_stmt* overwrite =
      Prepare(db, all + Column(tableId + 4) + " = ? WHERE " + Column(tableId + 1) + " = ?");
  std::string some = "UPDATE u" + t + " SET ";
  for (int32_t id : local) some += Column(id) + " = ?, ";
  sqlite3_stmt* refresh =
      Prepare(db, some + Column(tableId + 4) + " = ? WHERE " + Column(tableId + 1) + " = ?");
  sqlite3_stmt* rows = Prepare(db, "SELECT * FROM s" + t + " ORDER BY " + Column(tableId + 1));

  auto text = [](sqlite3_stmt* statement, int column) {
    const unsigned char* value = sqlite3_column_text(statement, column);
    return std::string(value ? reinterpret_cast<const char*>(value) : "");
  };
  int64_t changed = 0;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    sqlite3_bind_int(find, 1, sqlite3_column_int(rows, svrColumn(tableId + 1)));
    if (sqlite3_step(find) == SQLITE_ROW) {
      const int recId = sqlite3_column_int(find, 0);
      const int flags = sqlite3_column_int(find, 1);
      if (text(find, 2) != text(rows, svrColumn(sequence))) {
        int index = 1;
        for (int32_t id : shared) {
          sqlite3_bind_value(overwrite, index++, sqlite3_column_value(rows, svrColumn(id)));
        }
        sqlite3_bind_int(overwrite, index++, (flags & 1) ? flags : flags | 2);
        sqlite3_bind_int(overwrite, index, recId);
        sqlite3_step(overwrite);
        sqlite3_reset(overwrite);
        ++changed;
      } else {
        bool differs = false;
        for (size_t i = 0; i < local.size(); ++i) {
          differs =
              differs || text(find, 3 + static_cast<int>(i)) != text(rows, svrColumn(local[i]));
        }
        if (differs) {
          int index = 1;
          for (int32_t id : local) {
            sqlite3_bind_value(refresh, index++, sqlite3_column_value(rows, svrColumn(id)));
          }
          sqlite3_bind_int(refresh, index++, (flags & 1) ? flags : flags | 2);
          sqlite3_bind_int(refresh, index, recId);
          sqlite3_step(refresh);
          sqlite3_reset(refresh);
          ++changed;
        }
      }
    }
    sqlite3_reset(find);
  }
  for (sqlite3_stmt* statement : {find, overwrite, refresh, rows}) sqlite3_finalize(statement);
  return changed;
}

// The whole pairing in one transaction, the database opened and closed, its journal and file
// flushed to the disk or not; answers the rows it changed.
int64_t SqlitePairing(bool flush) {
  sqlite3* db = Open(WorkFile("pairing.sqlite"));
  Exec(db, "PRAGMA journal_mode=DELETE");
  Exec(db, flush ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  Exec(db, "PRAGMA cache_size=-" + std::to_string(kSqliteCacheKiB));
  Exec(db, "BEGIN");
  int64_t changed = 0;
  for (int32_t table : kPairedTables) changed += PairTable(db, table);
  Exec(db, "COMMIT");
  sqlite3_close(db);
  return changed;
}

void Sqlite(syncbench::SideRun& state, bool flush) {
  for (auto _ : state) {
    Restore({"pairing.sqlite"});
    const auto start = std::chrono::steady_clock::now();
    const int64_t changed = SqlitePairing(flush);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    Seconds()[SqliteName(flush)].push_back(seconds);
    state.counters["changed"] = static_cast<double>(changed);
    if (changed != kChanged) state.SkipWithError("the pairing changed another number of rows");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The prepared files need no flushes; the timed runs set their own durability.
  NX_DbFile::SetFlushToDisk(false);
  Prepare();
  NX_DbFile::SetFlushToDisk(true);
  syncbench::RunSides(argc, argv, "Step2", 5, Engine, Sqlite);
  syncbench::PrintRatios("Step2", "step 2", "pairing");
  const char* files[3] = {kEngineFiles[0], kEngineFiles[1], kEngineFiles[2]};
  Restore({kEngineFiles[0], kEngineFiles[1], kEngineFiles[2], "pairing.sqlite"});
  const double engineMiB = PeakMiBOf([&] { RunStep(Params(files, true)); });
  const double sqliteMiB = PeakMiBOf([] { SqlitePairing(true); });
  std::printf("peak memory added: engine %.1f MiB, SQLite %.1f MiB (cache_size %d KiB)\n",
              engineMiB, sqliteMiB, kSqliteCacheKiB);
  fs::remove_all(Folder());
  return 0;
}
