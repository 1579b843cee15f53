// The transfer files against SQLite 3 doing the same work on the same records in the same run:
//   UsrToPda  a user database of 50,000 changed records (customers, vendors, invoice lines):
//             the engine writes the user-to-device file (the 16-byte header and the device
//             record of each), puts it in place and settles the records' flags; SQLite reads
//             every row of the same tables, writes it behind the same header in the same
//             encoding into a file and resets the flags column.
//   PdaToUsr  a device file of 10,000 customers, half changes of records the user database
//             holds and half new ones: the engine applies it; SQLite reads the same file,
//             decodes each record and updates or inserts its row.
// Each side does its database work in one transaction (the engine: one cache use and one
// commit) and flushes the file it writes; the database durability is the same on both sides:
// the engine's rollback journal with its flushes to the disk (its default) against SQLite's
// rollback journal (journal_mode DELETE) with synchronous FULL; TOVALO_BENCH_SYNC=0 turns the
// flushes off on both sides. Each case runs one pair (the engine's run and SQLite's next to it,
// BenchSupport.h; --benchmark_repetitions=N for more). The program prints each time and the
// ratios of the pairs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_File.h"
#include "bench/BenchSupport.h"
#include "bench/TfrBenchSupport.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "sync/PdaToUsrTfr.h"
#include "sync/SyncHost.h"
#include "sync/UsrToPdaTfr.h"
#include "testing/sync/RecordingSyncHost.h"

namespace {

using namespace bench;

constexpr int32_t kCustomers = 25000;
constexpr int32_t kVendors = 10000;
constexpr int32_t kLines = 15000;
constexpr int32_t kApplyRecords = 10000;
constexpr int32_t kChangedForDevice = 0x02;

struct TableSize {
  int32_t tableId;
  int32_t count;
};
const TableSize kTables[] = {{1900, kCustomers}, {6900, kVendors}, {8300, kLines}};

std::string Folder() {
  static const std::string folder = FreshFolder("tovalo-tfr-bench");
  return folder;
}

std::string FolderFile(const std::string& name) {
  return Folder() + "/" + name;
}

// The value a record of the data set holds in a field: the same on both sides.
std::string TextValue(int32_t fieldId, int32_t recId) {
  return 't' + std::to_string(fieldId % 100) + "-" + std::to_string(recId);
}
int32_t NumberValue(int32_t fieldId, int32_t recId) {
  return (recId * 31 + fieldId) % 100000;
}
bool Stored(const NX_SchemaField& field) {
  const int32_t offset = field.GetId() % 100;
  return offset == 9 || offset == 10 || offset == 12 || offset == 14 || offset == 20;
}

// ---- the engine's side ----

NX_Path UserDbPath() {
  return NX_Path(FolderFile("user.mrx").c_str());
}

void FillRecord(NX_Record& record, NX_SchemaTable& table, int32_t recId, int32_t flags) {
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    NX_FieldValue* value = record.FieldByDef(field, true);
    if (field->GetId() == table.GetId() + 1) {
      value->SetI32(recId);
    } else if (std::string(field->GetName()) == "SyncFlags") {
      value->SetI32(flags);
    } else if (Stored(*field) && field->GetType() == NX_FT_TEXT) {
      value->SetString(TextValue(field->GetId(), recId).c_str());
    } else if (Stored(*field) && field->GetType() == NX_FT_I32) {
      value->SetI32(NumberValue(field->GetId(), recId));
    }
  }
}

// The user database of the UsrToPda case, kept as a template.
void MakeUserDb(const std::string& path) {
  NX_Status status;
  NX_DbCacheUse use(2);
  int32_t recId = 100;
  for (const TableSize& size : kTables) {
    NX_SchemaTable* table = UsrSchema.FindTableById(size.tableId);
    NX_Recordset set(new NX_Filter(table, -1));
    NX_DbDbTableCreate reference(NX_Path(path.c_str()), true);
    if (!set.Open(status, reference)) Fail(status);
    for (int32_t i = 0; i < size.count; ++i) {
      set.AddNew(status);
      FillRecord(*set.GetRecord(), *table, ++recId, kChangedForDevice);
      if (!set.Update(status)) Fail(status);
    }
  }
  if (!use.End(status)) Fail(status);
}

void EngineUsrToPda(bench::SideRun& state) {
  for (auto _ : state) {
    std::filesystem::copy_file(FolderFile("user-template.mrx"), FolderFile("user.mrx"),
                               std::filesystem::copy_options::overwrite_existing);
    Timed timed(state, "UsrToPda engine");
    timed.Start();
    NX_Status status;
    {
      NX_DbCacheUse use(2);
      NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, UserDbPath(), true);
      TfrFileSink sink(NX_Path(FolderFile("written.tfr").c_str()));
      UsrToPdaTfr transfer(UsrSchema, PdaSchema, UserDbPath(), &sink);
      if (!db || !sink.Open(status) || !transfer.WriteRecords(status) || !sink.Close(status) ||
          !ReplaceFile(status, NX_Path(FolderFile("written.tfr").c_str()),
                       NX_Path(FolderFile("UsrToPda.tfr").c_str())) ||
          !transfer.SettleRecords(status) || !db->Commit(status) || !use.End(status)) {
        Fail(status);
      }
    }
    timed.Stop();
  }
}

// A device file of kApplyRecords customers: changes of the first half of the user database's,
// then new ones.
std::string MakeApplyFile() {
  NX_SchemaTable& table = *PdaSchema.FindTableById(1900);
  std::string bytes;
  NX_Buffer body;
  for (int32_t i = 0; i < kApplyRecords; ++i) {
    const bool isNew = i >= kApplyRecords / 2;
    const int32_t recId = isNew ? 500000 + i : 101 + i;
    NX_Record record;
    FillRecord(record, table, recId, isNew ? 0x10 : 0x20);
    record.FieldByDef(table.FindFieldByName("Name"), true)->SetString("device change");
    RecordSerializeToBuffer(table, record, body);
    const uint32_t words[2] = {1900u, static_cast<uint32_t>(body.Length())};
    for (uint32_t word : words) {
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(word >> shift);
    }
    bytes.append(body.Chars(), static_cast<size_t>(body.Length()));
  }
  return bytes;
}

void PrepareApply();

void EnginePdaToUsr(bench::SideRun& state) {
  PrepareApply();
  for (auto _ : state) {
    std::filesystem::copy_file(FolderFile("apply-template.mrx"), FolderFile("user.mrx"),
                               std::filesystem::copy_options::overwrite_existing);
    Timed timed(state, "PdaToUsr engine");
    timed.Start();
    NX_Status status;
    {
      NX_DbCacheUse use(2);
      NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, UserDbPath(), true);
      PdaToUsrTfr transfer(SvrSchema, PdaSchema, UsrSchema, "Joe",
                           NX_Path(FolderFile("PdaToUsr.tfr").c_str()), UserDbPath(),
                           PDA_CONFLICT_MANUAL, NX_Path(FolderFile("admin.mrx").c_str()), 2, 2);
      if (!db || !transfer.SyncPdaToUsr(status) || !db->Commit(status) || !use.End(status)) {
        Fail(status);
      }
    }
    timed.Stop();
  }
}

// ---- SQLite's side ----

void OpenSqlite(const std::string& path) {
  if (g_sqlite) sqlite3_close(g_sqlite);
  sqlite3_open(path.c_str(), &g_sqlite);
  Exec("PRAGMA journal_mode = DELETE");
  Exec(FlushesToDisk() ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF");
}

// The user tables of the data set as SQLite tables: one column per user field, the record id
// the primary key, and the rows the engine's database holds.
void MakeSqliteDb(const std::string& path, bool apply) {
  std::filesystem::remove(path);
  OpenSqlite(path);
  Exec("BEGIN");
  int32_t recId = 100;
  for (const TableSize& size : kTables) {
    NX_SchemaTable& table = *UsrSchema.FindTableById(size.tableId);
    std::string create = "CREATE TABLE t" + std::to_string(size.tableId) + " (";
    std::string insert = "INSERT INTO t" + std::to_string(size.tableId) + " VALUES (";
    for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
      const bool key = field->GetId() == table.GetId() + 1;
      create += Column(*field) + (field->GetType() == NX_FT_TEXT ? " TEXT" : " INTEGER") +
                (key ? " PRIMARY KEY" : "") + (field->GetNext() ? ", " : ")");
      insert += field->GetNext() ? "?, " : "?)";
    }
    Exec(create.c_str());
    if (apply && size.tableId != 1900) continue;
    sqlite3_stmt* statement = Prepare(insert);
    for (int32_t i = 0; i < size.count; ++i) {
      ++recId;
      int column = 1;
      for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
        if (field->GetId() == table.GetId() + 1) {
          sqlite3_bind_int(statement, column, recId);
        } else if (std::string(field->GetName()) == "SyncFlags") {
          sqlite3_bind_int(statement, column, apply ? 0 : kChangedForDevice);
        } else if (Stored(*field) && field->GetType() == NX_FT_TEXT) {
          sqlite3_bind_text(statement, column, TextValue(field->GetId(), recId).c_str(), -1,
                            SQLITE_TRANSIENT);
        } else if (field->GetType() == NX_FT_TEXT) {
          sqlite3_bind_text(statement, column, "", -1, SQLITE_STATIC);
        } else {
          sqlite3_bind_int(statement, column,
                           Stored(*field) ? NumberValue(field->GetId(), recId) : 0);
        }
        ++column;
      }
      if (sqlite3_step(statement) != SQLITE_DONE) std::exit(1);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
  }
  for (int32_t tableId : {7300, 7500, 7700, 7900, 8100, 8500, 8700}) {
    Exec(("CREATE TABLE t" + std::to_string(tableId) + " (syncflags INTEGER)").c_str());
  }
  Exec("COMMIT");
}

void SqliteUsrToPda(bench::SideRun& state) {
  for (auto _ : state) {
    std::filesystem::copy_file(FolderFile("sqlite-template.db"), FolderFile("sqlite.db"),
                               std::filesystem::copy_options::overwrite_existing);
    OpenSqlite(FolderFile("sqlite.db"));
    Timed timed(state, "UsrToPda sqlite");
    timed.Start();
    NX_Status status;
    NX_File out(NX_Path(FolderFile("sqlite-written.tfr").c_str()), "w+b");
    if (!out.Open(status)) Fail(status);
    Exec("BEGIN");
    std::string record;
    std::string body;
    for (const TableSize& size : kTables) {
      NX_SchemaTable& pdaTable = *PdaSchema.FindTableById(size.tableId);
      NX_SchemaTable& usrTable = *UsrSchema.FindTableById(size.tableId);
      std::string select = "SELECT ";
      std::vector<std::pair<int, uint32_t>> columns;
      int recIdColumn = 0;
      int flagsColumn = -1;
      for (NX_SchemaField* field = pdaTable.GetFirstField(); field; field = field->GetNext()) {
        if (field->GetId() == pdaTable.GetId() + 1) recIdColumn = static_cast<int>(columns.size());
        if (std::string(field->GetName()) == "SyncFlags") {
          flagsColumn = static_cast<int>(columns.size());
        }
        select += (columns.empty() ? "" : ", ") + Column(*field);
        columns.push_back({static_cast<int>(columns.size()), field->GetType()});
      }
      const std::string name = 't' + std::to_string(usrTable.GetId());
      sqlite3_stmt* rows = Prepare(select + " FROM " + name + " WHERE f" +
                                   std::to_string(usrTable.GetId() + 4) + " & 7 != 0");
      while (sqlite3_step(rows) == SQLITE_ROW) {
        EncodeRow(rows, columns, flagsColumn, body);
        record.clear();
        PutWord(record, static_cast<uint32_t>(size.tableId));
        PutWord(record, static_cast<uint32_t>(sqlite3_column_int(rows, recIdColumn)));
        PutWord(record, static_cast<uint32_t>(sqlite3_column_int(rows, flagsColumn)));
        PutWord(record, static_cast<uint32_t>(body.size()));
        record += body;
        out.Write(status, record.data(), static_cast<int32_t>(record.size()));
      }
      sqlite3_finalize(rows);
      Exec(("UPDATE " + name + " SET f" + std::to_string(usrTable.GetId() + 4) + " = 0 WHERE f" +
            std::to_string(usrTable.GetId() + 4) + " & 7 != 0")
               .c_str());
    }
    out.Close();
    if (!ReplaceFile(status, NX_Path(FolderFile("sqlite-written.tfr").c_str()),
                     NX_Path(FolderFile("sqlite-UsrToPda.tfr").c_str()))) {
      Fail(status);
    }
    Exec("COMMIT");
    timed.Stop();
  }
}

void SqlitePdaToUsr(bench::SideRun& state) {
  PrepareApply();
  for (auto _ : state) {
    std::filesystem::copy_file(FolderFile("sqlite-apply-template.db"), FolderFile("sqlite.db"),
                               std::filesystem::copy_options::overwrite_existing);
    OpenSqlite(FolderFile("sqlite.db"));
    NX_SchemaTable& pdaTable = *PdaSchema.FindTableById(1900);
    NX_SchemaTable& usrTable = *UsrSchema.FindTableById(1900);
    std::vector<const NX_SchemaField*> fields;  // device fields the user table has
    std::string update = "UPDATE t1900 SET ";
    std::string insert = "INSERT INTO t1900 (";
    for (NX_SchemaField* field = pdaTable.GetFirstField(); field; field = field->GetNext()) {
      if (!usrTable.FindFieldById(field->GetId())) continue;
      if (!fields.empty()) {
        update += ", ";
        insert += ", ";
      }
      update += Column(*field) + " = ?";
      insert += Column(*field);
      fields.push_back(field);
    }
    update += " WHERE f1901 = ?";
    std::string marks;
    for (size_t i = 0; i < fields.size(); ++i) marks += i ? ", ?" : "?";
    insert += ") VALUES (" + marks + ")";
    Timed timed(state, "PdaToUsr sqlite");
    timed.Start();
    Exec("BEGIN");
    for (int32_t tableId : {7300, 7500, 7700, 7900, 8100, 8300, 8500, 8700}) {
      const std::string flags = tableId == 8300 ? "f8304" : "syncflags";
      Exec(("DELETE FROM t" + std::to_string(tableId) + " WHERE " + flags + " & 128 != 0").c_str());
    }
    sqlite3_stmt* updating = Prepare(update);
    sqlite3_stmt* inserting = Prepare(insert);
    std::ifstream in(FolderFile("PdaToUsr.tfr"), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    NX_Record record;
    for (size_t offset = 0; offset + 8 <= file.size();) {
      const auto* header = reinterpret_cast<const uint8_t*>(file.data() + offset);
      const uint32_t length = GetU32BE(header + 4);
      record.SetAllDefault();
      NX_ByteReader reader(header + 8, length);
      RecordDeserializeFields(pdaTable, record, reader);
      auto bind = [&](sqlite3_stmt* statement) {
        int column = 1;
        for (const NX_SchemaField* field : fields) {
          const NX_FieldValue* value = record.FieldByDef(field, false);
          if (field->GetType() == NX_FT_TEXT) {
            sqlite3_bind_text(statement, column, value->Text().c_str(), -1, SQLITE_TRANSIENT);
          } else {
            sqlite3_bind_int(statement, column, value ? value->GetI32() : 0);
          }
          ++column;
        }
        return column;
      };
      const int last = bind(updating);
      sqlite3_bind_int(updating, last,
                       record.FieldByDef(pdaTable.GetFirstField(), false)->GetI32());
      sqlite3_step(updating);
      sqlite3_reset(updating);
      if (sqlite3_changes(g_sqlite) == 0) {
        bind(inserting);
        if (sqlite3_step(inserting) != SQLITE_DONE) std::exit(1);
        sqlite3_reset(inserting);
      }
      offset += 8 + length;
    }
    sqlite3_finalize(updating);
    sqlite3_finalize(inserting);
    Exec("COMMIT");
    timed.Stop();
  }
}

// The apply works on a database of customers only, and the device's file; made once, before
// the first apply case.
void PrepareApply() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  const std::string path = FolderFile("apply-template.mrx");
  NX_Status status;
  {
    NX_DbCacheUse use(2);
    NX_SchemaTable* table = UsrSchema.FindTableById(1900);
    NX_Recordset set(new NX_Filter(table, -1));
    NX_DbDbTableCreate reference(NX_Path(path.c_str()), true);
    if (!set.Open(status, reference)) Fail(status);
    for (int32_t i = 0; i < kCustomers; ++i) {
      set.AddNew(status);
      FillRecord(*set.GetRecord(), *table, 101 + i, 0);
      if (!set.Update(status)) Fail(status);
    }
    // The tables of held-back transactions exist, as in every user database that synced.
    for (int32_t tableId : {7300, 7500, 7700, 7900, 8100, 8300, 8500, 8700}) {
      NX_Recordset held(new NX_Filter(UsrSchema.FindTableById(tableId), -1));
      if (!held.Open(status, reference)) Fail(status);
    }
    if (!use.End(status)) Fail(status);
  }
  MakeSqliteDb(FolderFile("sqlite-apply-template.db"), true);
  std::ofstream(FolderFile("PdaToUsr.tfr"), std::ios::binary) << MakeApplyFile();
}

}  // namespace

int main(int argc, char** argv) {
  plat::SetWorkFolder(Folder());
  NX_DbFile::SetFlushToDisk(FlushesToDisk());
  BuildSchemas();
  static tovalo::testing::QuietSyncHost host;
  MakeUserDb(FolderFile("user-template.mrx"));
  MakeSqliteDb(FolderFile("sqlite-template.db"), false);
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  const int repetitions = bench::RepetitionsAsked(args, 1);
  bench::RegisterCase("UsrToPda", EngineUsrToPda, SqliteUsrToPda, repetitions);
  bench::RegisterCase("PdaToUsr", EnginePdaToUsr, SqlitePdaToUsr, repetitions);
  bench::RunRegistered(args);
  if (g_sqlite) sqlite3_close(g_sqlite);

  PrintRatios({"UsrToPda", "PdaToUsr"});
  std::filesystem::remove_all(Folder());
  return 0;
}
