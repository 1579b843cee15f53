// Step 1's merge (after the parse) against SQLite 3 doing the same merge of the same parsed rows
// in the same run: a generated company of 50,000 records (20,000 customers, every tenth a job;
// 10,000 inventory items; 5,000 invoices of 3 lines) read once through the full query of the
// simulated company and parsed; then 1% of the parsed records changed (new EditSequences with a
// changed field, balances changed without one) and 30 customers gone, merged into a server
// database that holds the company as it was.
//
//   Engine  HstToSvr::Merge as step 1 runs it after its query: one mode-2 cache use, every
//           table of the step in schema order (sort, merge through the key index, references
//           of the written records), the server database committed, opened and closed inside
//           the timed part.
//   SQLite  the same merge in one transaction: each parsed row looked up by its key (lines by
//           key and line number), its EditSequence and the compared fields checked, the
//           changed rows updated with the parsed values, new ones inserted, rows whose key the
//           answer lacks deleted; the database opened and closed inside the timed part.
// Both keep the same indexes of each table (SQLite one per index of the engine's server table, on
// the same columns). Both sides run at two durabilities: the engine with its journal flushed to
// the disk (its default) against SQLite with synchronous=FULL, and both without the flushes (the
// engine's DbFlushToDisk off, synchronous=OFF). SQLite keeps a rollback journal as the engine does,
// with its default page cache. Each repetition starts from copies of the same prepared files and
// is a pair: the engine's run and SQLite's next to it (SyncBenchSupport.h). Each side's median
// and the pairs' ratios are printed at the end (target: the median pair, engine <= 3 x SQLite).
//
//   sync_step1_bench [--benchmark_repetitions=N]   (default 9 repetitions)
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "bench/SyncBenchSupport.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "datamodel/TableIndexes.h"
#include "platform/qb/plat_qb_sim.h"
#include "sync/HstToSvr.h"
#include "sync/QbQuery.h"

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

constexpr int32_t kCustomers = 20000;
constexpr int32_t kItems = 10000;
constexpr int32_t kInvoices = 5000;
constexpr int32_t kLinesPerInvoice = 3;
constexpr int32_t kGoneCustomers = 30;

// ---- files ----

const fs::path& Folder() {
  static const fs::path folder = syncbench::FreshStepFolder("tovalo-sync-step1-bench");
  return folder;
}

void Restore(const std::vector<const char*>& names) {
  syncbench::Restore(Folder(), names);
}

SyncStepParams Params(const char* where, int32_t companyRecId) {
  SyncStepParams params;
  params.admPath = SystemPath(Folder() / where / "TovaloAdmin.mrx");
  params.svrPath = SystemPath(Folder() / where / "Company.mrx");
  params.syncResolution = CF_QUICKBOOKS_WINS;
  params.companyRecId = companyRecId;
  return params;
}

// The merge as step 1 runs it after its query, inside a mode-2 cache use.
NX_Status Merge(const SyncStepParams& params, QbQueryResult& result) {
  NX_Status status;
  NX_DbCacheUse use(2);
  {
    HstToSvr step(SvrSchema);
    step.Merge(status, params, result);
  }
  NX_Status ended;
  use.End(ended);
  return status.Failed() ? status : ended;
}

// ---- the parsed company and its changes ----

QbQueryResult& Parsed() {
  static QbQueryResult result;
  return result;
}

NX_FieldValue* Value(NX_Record& record, int32_t tableId, int32_t fieldId) {
  return record.FieldByDef(SvrSchema.TableForId(tableId)->FindFieldById(fieldId), true);
}

// 1% of the records changed in QuickBooks since the server database was written: customers
// edited (a new EditSequence and phone), balances changed without a new EditSequence, items
// edited, invoices edited (their lines carry the header's EditSequence, so they change too);
// and a few customers gone.
int32_t ChangeParsed() {
  int32_t changed = 0;
  auto edit = [&](int32_t tableId, int32_t every, int32_t count, int32_t field) {
    QbRecords& records = Parsed().FindBucket(tableId)->records;
    for (int32_t i = 0; i < count; ++i) {
      NX_Record& record = *records[static_cast<size_t>(i * every)];
      NX_FieldValue* sequence = Value(record, tableId, tableId + 8);
      sequence->SetString(sequence->Text() + "1");
      if (field) Value(record, tableId, field)->SetString("changed");
      ++changed;
    }
  };
  edit(1900, 97, 200, 1934);
  edit(2900, 89, 100, 2920);
  // Invoices: the header and its lines get the new EditSequence.
  QbRecords& invoices = Parsed().FindBucket(8100)->records;
  std::set<std::string> editedInvoices;
  for (int32_t i = 0; i < 40; ++i) {
    NX_Record& invoice = *invoices[static_cast<size_t>(i * 113)];
    NX_FieldValue* sequence = Value(invoice, 8100, 8108);
    sequence->SetString(sequence->Text() + "1");
    Value(invoice, 8100, 8154)->SetString("changed");
    editedInvoices.insert(Value(invoice, 8100, 8105)->Text().c_str());
    ++changed;
  }
  for (auto& line : Parsed().FindBucket(8300)->records) {
    if (editedInvoices.count(Value(*line, 8300, 8310)->Text().c_str()) == 0) continue;
    NX_FieldValue* sequence = Value(*line, 8300, 8306);
    sequence->SetString(sequence->Text() + "1");
    ++changed;
  }
  // Balances changed silently (of other customers than the edited ones).
  QbRecords& customers = Parsed().FindBucket(1900)->records;
  for (int32_t i = 0; i < 100; ++i) {
    const size_t at = static_cast<size_t>(i * 101 + 50);
    if (at % 97 == 0) continue;
    Value(*customers[at], 1900, 1948)->SetString("123.45");
    ++changed;
  }
  // Customers that are nobody's parent (a job follows its customer), gone from QuickBooks.
  int32_t gone = 0;
  for (size_t i = customers.size(); gone < kGoneCustomers && i-- > 0;) {
    if (i % 10 == 5) {
      customers.erase(customers.begin() + static_cast<std::ptrdiff_t>(i));
      ++gone;
    }
  }
  return changed + gone;
}

// ---- SQLite: the server tables step 1 writes, with the same rows ----

std::string Name(int32_t tableId) {
  return 't' + std::to_string(tableId);
}

void Bind(sqlite3_stmt* statement, int index, const NX_FieldValue& value) {
  if (value.GetType() == NX_FT_TEXT || value.GetType() == NX_FT_DECIMAL) {
    sqlite3_bind_text(statement, index, value.Text().c_str(), -1, SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_int(statement, index, value.GetI32());
  }
}

// The tables of step 1 that the parsed company fills, but the company's own record (one
// record, copied over without a key).
std::vector<int32_t> MergedTables() {
  std::vector<int32_t> tables;
  NX_SchemaIterator<NX_SchemaTable> it;
  for (SvrSchema.GetTableIterator(it); it.Get(); it.Next()) {
    const int32_t id = it.Get()->GetId();
    if (IsHstToSvrTable(id) && id != 1700 && Parsed().FindBucket(id)) tables.push_back(id);
  }
  return tables;
}

// A table per server table with a column per field, keyed by RecId and indexed as the engine's
// server table is, filled from the engine's database.
void CopyTable(sqlite3* db, const NX_Path& svrPath, int32_t tableId) {
  NX_SchemaTable& table = *SvrSchema.TableForId(tableId);
  const std::vector<const NX_SchemaField*> fields =
      syncbench::CreateTableLike(db, Name(tableId), table, DB_S);
  std::string insert = "INSERT INTO " + Name(tableId) + " VALUES (";
  for (size_t i = 0; i < fields.size(); ++i) insert += i == 0 ? "?" : ", ?";

  sqlite3_stmt* add = Prepare(db, insert + ")");
  NX_Status status;
  NX_DbCacheUse use(2);
  {
    NX_Ptr<NX_Recordset> set = RS_RsForTable(status, svrPath, &table, -1);
    if (!set) Fail("copy", status);
    for (; status.IsGood() && !set->IsBOF() && !set->IsEOF(); set->MoveNext(status)) {
      for (size_t i = 0; i < fields.size(); ++i) {
        Bind(add, static_cast<int>(i) + 1, *set->GetRecord()->FieldByDef(fields[i], true));
      }
      if (sqlite3_step(add) != SQLITE_DONE) std::exit(1);
      sqlite3_reset(add);
    }
  }
  if (!use.End(status) || status.Failed()) Fail("copy", status);
  sqlite3_finalize(add);
}

// The merge of one table's parsed rows; answers the rows written and deleted.
int64_t MergeTable(sqlite3* db, int32_t tableId, int32_t& nextRecId) {
  NX_SchemaTable& table = *SvrSchema.TableForId(tableId);
  const NX_SchemaField* key = QbKeyField(table);
  const bool lines = TableKind(table) == TableKind::TxnLine;
  const NX_SchemaField* lineNo = lines ? table.FindFieldByName("LineNo") : nullptr;
  const NX_SchemaField* sequence = table.FindFieldByName("EditSequence");
  std::vector<const NX_SchemaField*> compared;
  for (int32_t id : {1948, 1951, 2925, 2933, 2934, 2935, 2936, 2937, 6941}) {
    if (const NX_SchemaField* field = table.FindFieldById(id)) compared.push_back(field);
  }
  const std::string t = Name(tableId);
  std::string select = "SELECT " + Column(tableId + 1) + ", " + Column(sequence->GetId());
  for (const NX_SchemaField* field : compared) select += ", " + Column(field->GetId());
  select += " FROM " + t + " WHERE " + Column(key->GetId()) + " = ?";
  if (lines) select += " AND " + Column(lineNo->GetId()) + " = ?";
  sqlite3_stmt* find = Prepare(db, select);
  // Updates and inserts by the set of fields the parsed row holds.
  std::map<std::vector<int32_t>, sqlite3_stmt*> updates;
  std::map<std::vector<int32_t>, sqlite3_stmt*> inserts;
  auto text = [](sqlite3_stmt* statement, int column) {
    const unsigned char* value = sqlite3_column_text(statement, column);
    return std::string(value ? reinterpret_cast<const char*>(value) : "");
  };

  int64_t written = 0;
  std::unordered_set<std::string> seen;
  for (const std::unique_ptr<NX_Record>& q : Parsed().FindBucket(tableId)->records) {
    const NX_FieldValue* keyValue = q->FieldByDef(key, false);
    const NX_FieldValue* line = lineNo ? q->FieldByDef(lineNo, false) : nullptr;
    std::string seenKey = keyValue->Text().c_str();
    if (line) seenKey += '/' + std::to_string(line->GetI32());
    seen.insert(seenKey);
    std::vector<int32_t> present;
    for (NX_FieldValue* v = q->GetFirstField(); v; v = v->GetNext()) {
      present.push_back(v->Definition()->GetId());
    }
    Bind(find, 1, *keyValue);
    if (line) sqlite3_bind_int(find, 2, line->GetI32());
    int recId = -1;
    bool changed = false;
    if (sqlite3_step(find) == SQLITE_ROW) {
      recId = sqlite3_column_int(find, 0);
      const NX_FieldValue* ours = q->FieldByDef(sequence, false);
      changed = text(find, 1) != (ours ? ours->Text().c_str() : "");
      for (size_t i = 0; !changed && i < compared.size(); ++i) {
        const NX_FieldValue* value = q->FieldByDef(compared[i], false);
        changed = value && text(find, 2 + static_cast<int>(i)) != value->Text().c_str();
      }
    }
    sqlite3_reset(find);
    if (recId >= 0 && !changed) continue;
    sqlite3_stmt*& statement = recId >= 0 ? updates[present] : inserts[present];
    if (!statement) {
      std::string sql;
      if (recId >= 0) {
        sql = "UPDATE " + t + " SET ";
        for (int32_t id : present) sql += Column(id) + " = ?, ";
        sql.resize(sql.size() - 2);
        sql += " WHERE " + Column(tableId + 1) + " = ?";
      } else {
        sql = "INSERT INTO " + t + " (" + Column(tableId + 1);
        for (int32_t id : present) sql += ", " + Column(id);
        sql += ") VALUES (?";
        for (size_t i = 0; i < present.size(); ++i) sql += ", ?";
        sql += ")";
      }
      statement = Prepare(db, sql);
    }
    int index = 1;
    if (recId < 0) sqlite3_bind_int(statement, index++, nextRecId++);
    for (NX_FieldValue* v = q->GetFirstField(); v; v = v->GetNext()) Bind(statement, index++, *v);
    if (recId >= 0) sqlite3_bind_int(statement, index, recId);
    if (sqlite3_step(statement) != SQLITE_DONE) std::exit(1);
    sqlite3_reset(statement);
    ++written;
  }

  // Rows whose key the answer no longer holds (rows without a key are not in QuickBooks yet).
  std::string all = "SELECT " + Column(tableId + 1) + ", " + Column(key->GetId());
  if (lines) all += ", " + Column(lineNo->GetId());
  sqlite3_stmt* rows = Prepare(db, all + " FROM " + t);
  sqlite3_stmt* erase = Prepare(db, "DELETE FROM " + t + " WHERE " + Column(tableId + 1) + " = ?");
  std::vector<int> gone;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    std::string rowKey = text(rows, 1);
    if (rowKey.empty()) continue;
    if (lines) rowKey += "/" + std::to_string(sqlite3_column_int(rows, 2));
    if (seen.count(rowKey) == 0) gone.push_back(sqlite3_column_int(rows, 0));
  }
  for (int recId : gone) {
    sqlite3_bind_int(erase, 1, recId);
    if (sqlite3_step(erase) != SQLITE_DONE) std::exit(1);
    sqlite3_reset(erase);
    ++written;
  }
  for (auto* statements : {&updates, &inserts}) {
    for (auto& [fields, statement] : *statements) sqlite3_finalize(statement);
  }
  for (sqlite3_stmt* statement : {find, rows, erase}) sqlite3_finalize(statement);
  return written;
}

int32_t g_companyRecId = 0;
int64_t g_expected = 0;

void Prepare() {
  BuildSchemas();
  const fs::path company = Folder() / "company.qbsim";
  plat::qb::GeneratedCompany plan;
  plan.edition = plat::qb::Edition::kCA;
  plan.customers = kCustomers;
  plan.items = kItems;
  plan.invoices = kInvoices;
  plan.linesPerInvoice = kLinesPerInvoice;
  std::string error;
  if (!plat::qb::GenerateCompanyFile(plan, company.string(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  NX_Status status;
  {
    plat::qb::SimulatedQuickBooks quickbooks;
    plat::qb::ScopedProcessorFactory installed(quickbooks);
    Parsed().RunFullQuery(status, SystemPath(company), NX_Date(0), NX_Date(0), NX_Date(0),
                          NX_Date(0));
  }
  if (status.Failed()) Fail("query", status);

  // The administration database with the company; the server database as the company was.
  SyncStepParams base = Params("base", 0);
  {
    NX_DbCacheUse use(2);
    {
      NX_Ptr<NX_Recordset> set = RS_RsForTable(status, base.admPath, SvrSchema.TableForId(700), -1);
      ControlTableRs control(SvrSchema);
      if (!set || !control.Open(status, base.admPath)) Fail("admin", status);
      g_companyRecId = control.NextRecId(status);
      set->AddNew(status);
      set->FieldById(701)->SetI32(g_companyRecId);
      set->FieldById(705)->SetString(base.svrPath.CStr());
      set->FieldById(713)->SetI32(1);
      if (!set->Update(status)) Fail("admin", status);
    }
    if (!use.End(status)) Fail("admin", status);
  }
  base.companyRecId = g_companyRecId;
  status = Merge(base, Parsed());
  if (status.Failed()) Fail("first read", status);

  sqlite3* db = Open(Folder() / "base" / "merge.sqlite");
  Exec(db, "PRAGMA journal_mode=DELETE");
  Exec(db, "BEGIN");
  for (int32_t table : MergedTables()) CopyTable(db, base.svrPath, table);
  Exec(db, "COMMIT");
  sqlite3_close(db);
  g_expected = ChangeParsed();
}

// ---- the timed runs ----

int64_t CountRecords(const NX_Path& path, int32_t tableId) {
  NX_Status status;
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, path, SvrSchema.TableForId(tableId), -1);
  return set ? set->GetCount(status) : -1;
}

void Engine(syncbench::SideRun& state, bool flush) {
  const SyncStepParams params = Params("work", g_companyRecId);
  for (auto _ : state) {
    Restore({"TovaloAdmin.mrx", "Company.mrx"});
    NX_DbFile::SetFlushToDisk(flush);
    const auto start = std::chrono::steady_clock::now();
    const NX_Status status = Merge(params, Parsed());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    NX_DbFile::SetFlushToDisk(true);
    state.SetIterationTime(seconds);
    Seconds()[EngineName(flush)].push_back(seconds);
    if (status.Failed()) state.SkipWithError(status.Description().c_str());
    if (CountRecords(params.svrPath, 1900) != kCustomers - kGoneCustomers) {
      state.SkipWithError("the merge left another number of customers");
    }
  }
}

void Sqlite(syncbench::SideRun& state, bool flush) {
  const std::vector<int32_t> tables = MergedTables();
  for (auto _ : state) {
    Restore({"merge.sqlite"});
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = Open(Folder() / "work" / "merge.sqlite");
    Exec(db, "PRAGMA journal_mode=DELETE");
    Exec(db, flush ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    Exec(db, "BEGIN");
    int64_t written = 0;
    int32_t nextRecId = 1000000;
    for (int32_t table : tables) written += MergeTable(db, table, nextRecId);
    Exec(db, "COMMIT");
    sqlite3_close(db);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    Seconds()[SqliteName(flush)].push_back(seconds);
    state.counters["written"] = static_cast<double>(written);
    if (written != g_expected) state.SkipWithError("the merge wrote another number of rows");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The prepared files need no flushes; the timed runs set their own durability.
  NX_DbFile::SetFlushToDisk(false);
  Prepare();
  NX_DbFile::SetFlushToDisk(true);
  syncbench::RunSides(argc, argv, "Step1", 9, Engine, Sqlite);
  syncbench::PrintRatios("Step1", "step 1 merge", "SQLite merge");
  fs::remove_all(Folder());
  return 0;
}
