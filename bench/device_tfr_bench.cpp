// The handheld's transfer files against SQLite 3 doing the same work on the same records in the
// same run:
//   Incoming  a UsrToPda file of 50,000 new customers applied to an empty device database (its
//             tables made): the engine inserts each into the Customer table with its 9 indexes;
//             SQLite reads the same file, decodes each record and inserts its row into a table
//             with a primary key and 8 more indexes on the same columns.
//   Outgoing  a device database of 10,000 marked customers (and 10,000 unmarked ones): the
//             engine builds the PdaToUsr file and clears the marks; SQLite reads the marked rows,
//             writes each behind the same 8-byte header in the same encoding into a file and
//             clears the flags column.
// Each side does its database work in one transaction (the engine: one cache use of mode 2 and
// its commit), puts the file it writes on the disk (the file, then its folder) before the
// transaction that clears the flags commits, has the same durability (the engine's rollback journal
// with its flushes to the disk against SQLite's rollback journal with synchronous FULL;
// TOVALO_BENCH_SYNC=0 turns the flushes off on both sides) and the same memory (SQLite's page cache
// is the engine's memory budget). Both sides start from copies of prepared files, outside the timed
// part. Each case runs 5 pairs (the engine's run and SQLite's next to it, BenchSupport.h;
// --benchmark_repetitions=N for more); the program prints the medians of the wall and processor
// times and the ratios of the pairs.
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
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/sync/AP_PdaToUsrTfr.h"
#include "Pda/sync/AP_UsrToPdaTfr.h"
#include "bench/BenchSupport.h"
#include "bench/TfrBenchSupport.h"
#include "datamodel/RecordsetHelpers.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/os/plat_folders.h"

namespace {

using namespace bench;

constexpr int32_t kIncoming = 50000;
constexpr int32_t kMarked = 10000;
constexpr int32_t kCustomerTable = 1900;
constexpr int32_t kFirstRecId = 1000;
// The columns of the Customer table's indexes beyond its RecId (the device's 8 others).
const char* const kSqliteIndexes[] = {"f1912, f1901", "f1909", "f1910", "f1915",
                                      "f1951",        "f1909", "f1910", "f1915"};

std::string Folder() {
  static const std::string folder = FreshFolder("tovalo-device-tfr-bench");
  return folder;
}

std::string FolderFile(const std::string& name) {
  return Folder() + "/" + name;
}

NX_SchemaTable& Customers() {
  return *AP_DefineDeviceSchema().FindTableById(kCustomerTable);
}

// The values of the data set: the same on both sides.
bool Stored(const NX_SchemaField& field) {
  const int32_t offset = field.GetId() % 100;
  return offset == 9 || offset == 10 || offset == 12 || offset == 15 || offset == 51;
}
std::string TextValue(int32_t fieldId, int32_t recId) {
  return 't' + std::to_string(fieldId % 100) + "-" + std::to_string(recId);
}

void FillRecord(NX_Record& record, int32_t recId, int32_t flags) {
  NX_SchemaTable& table = Customers();
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    NX_FieldValue* value = record.FieldByDef(field, true);
    const int32_t offset = field->GetId() - kCustomerTable;
    if (offset == 1) {
      value->SetI32(recId);
    } else if (offset == 4) {
      value->SetI32(flags);
    } else if (offset == 11) {
      value->SetBool(true);  // IsActive: every index holds the record
    } else if (Stored(*field) && field->GetType() == NX_FT_TEXT) {
      value->SetString(TextValue(field->GetId(), recId).c_str());
    } else if (Stored(*field) && field->GetType() == NX_FT_I32) {
      value->SetI32(recId % 97);
    }
  }
}

// ---- SQLite ----

// Opens the reference side's database at the benchmark's durability and memory.
void OpenSqlite(const std::string& path) {
  if (g_sqlite) sqlite3_close(g_sqlite);
  g_sqlite = OpenSqliteFile(path);
  Exec("PRAGMA journal_mode = DELETE");
  Exec(FlushesToDisk() ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF");
  GiveSqliteEngineBudget(g_sqlite);
}

// A fresh SQLite database with the Customer table and its indexes.
void CreateSqlite(const std::string& path) {
  std::filesystem::remove(path);
  OpenSqlite(path);
  std::string create = "CREATE TABLE customer (";
  for (NX_SchemaField* field = Customers().GetFirstField(); field; field = field->GetNext()) {
    create += Column(*field) + (field->GetType() == NX_FT_TEXT ? " TEXT" : " INTEGER") +
              (field->GetId() == kCustomerTable + 1 ? " PRIMARY KEY" : "") +
              (field->GetNext() ? ", " : ")");
  }
  Exec(create);
  int index = 0;
  for (const char* columns : kSqliteIndexes) {
    Exec("CREATE INDEX i" + std::to_string(++index) + " ON customer (" + columns + ")");
  }
}

// Binds the decoded record's values to the insert, a column per field.
void BindRecord(sqlite3_stmt* insert, NX_FieldValue* const* values) {
  int column = 1;
  for (NX_SchemaField* field = Customers().GetFirstField(); field; field = field->GetNext()) {
    const NX_FieldValue* value = values[column - 1];
    if (field->GetType() == NX_FT_TEXT) {
      sqlite3_bind_text(insert, column, value->Text().c_str(), -1, SQLITE_TRANSIENT);
    } else if (field->GetType() == NX_FT_I32 || field->GetType() == NX_FT_BOOL ||
               field->GetType() == NX_FT_DATE) {
      sqlite3_bind_int(insert, column, value->GetI32());
    } else {
      sqlite3_bind_null(insert, column);
    }
    ++column;
  }
}

// ---- the cases ----

void MakeIncomingFile() {
  std::string bytes;
  NX_Buffer body;
  for (int32_t i = 0; i < kIncoming; ++i) {
    NX_Record record;
    FillRecord(record, kFirstRecId + i, 0);
    RecordSerializeToBuffer(Customers(), record, body);
    PutWord(bytes, kCustomerTable);
    PutWord(bytes, static_cast<uint32_t>(kFirstRecId + i));
    PutWord(bytes, 0x01);
    PutWord(bytes, static_cast<uint32_t>(body.Length()));
    bytes.append(body.Chars(), static_cast<size_t>(body.Length()));
  }
  std::ofstream(FolderFile("UsrToPdaTfr.tfr"), std::ios::binary) << bytes;
}

// Makes every table of the device schema in the device database (as in a database that has
// synced).
void MakeAllTables(NX_Status& status) {
  for (NX_SchemaTable* table = AP_DefineDeviceSchema().GetFirstTable(); table;
       table = table->GetNext()) {
    if (!RS_RsForTable(status, PTH_PdaDbPath(), table, -1)) Fail(status);
  }
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(FolderFile(from), FolderFile(to),
                             std::filesystem::copy_options::overwrite_existing);
}

// The empty databases the incoming file is applied to.
void MakeIncomingTemplates() {
  std::filesystem::remove(FolderFile("Tovalo.mrx"));
  NX_Status status;
  {
    NX_DbCacheUse use(2);
    MakeAllTables(status);
    if (!use.End(status)) Fail(status);
  }
  CopyFile("Tovalo.mrx", "incoming-template.mrx");
  CreateSqlite(FolderFile("incoming-template.db"));
  sqlite3_close(g_sqlite);
  g_sqlite = nullptr;
}

void EngineIncoming(bench::SideRun& state) {
  for (auto _ : state) {
    CopyFile("incoming-template.mrx", "Tovalo.mrx");
    Timed timed(state, "Incoming engine");
    timed.Start();
    NX_Status status;
    {
      NX_DbCacheUse use(2);
      AP_TfrFileReader reader(PTH_UsrToPdaTfrPath());
      AP_UsrToPdaTfr transfer(AP_DefineDeviceSchema(), &reader);
      if (!reader.Open(status) || !transfer.SyncUsrToPda(status) || !use.End(status)) {
        Fail(status);
      }
    }
    timed.Stop();
  }
}

void SqliteIncoming(bench::SideRun& state) {
  for (auto _ : state) {
    CopyFile("incoming-template.db", "incoming.db");
    OpenSqlite(FolderFile("incoming.db"));
    std::string insert = "INSERT INTO customer VALUES (";
    for (NX_SchemaField* field = Customers().GetFirstField(); field; field = field->GetNext()) {
      insert += field->GetNext() ? "?, " : "?)";
    }
    Timed timed(state, "Incoming sqlite");
    timed.Start();
    Exec("BEGIN");
    sqlite3_stmt* inserting = Prepare(insert);
    NX_Status status;
    tfr::TfrFileReader reader(PTH_UsrToPdaTfrPath());
    if (!reader.Open(status)) Fail(status);
    tfr::TfrRecordReader records(reader, tfr::kUsrToPdaHeaderSize, "UsrToPda");
    tfr::BodyDecoder decoder(Customers());
    NX_Record record;
    std::vector<NX_FieldValue*> values;
    for (NX_SchemaField* field = Customers().GetFirstField(); field; field = field->GetNext()) {
      values.push_back(record.FieldByDef(field, true));
    }
    while (records.Next(status)) {
      decoder.DecodeInto(values.data(), records.Body(), records.BodyLength());
      BindRecord(inserting, values.data());
      if (sqlite3_step(inserting) != SQLITE_DONE) std::exit(1);
      sqlite3_reset(inserting);
    }
    if (status.Failed()) Fail(status);
    sqlite3_finalize(inserting);
    Exec("COMMIT");
    timed.Stop();
  }
}

// The device database of the outgoing case, kept as a template: every other customer marked,
// and every table of the schema made (as in a database that has synced).
void MakeOutgoingTemplates() {
  std::filesystem::remove(FolderFile("Tovalo.mrx"));
  NX_Status status;
  {
    NX_DbCacheUse use(2);
    NX_Ptr<NX_Recordset> set = RS_RsForTable(status, PTH_PdaDbPath(), &Customers(), -1);
    if (!set) Fail(status);
    for (int32_t i = 0; i < 2 * kMarked; ++i) {
      set->AddNew(status);
      FillRecord(*set->GetRecord(), kFirstRecId + i, i % 2 ? 0 : 0x20);
      if (!set->Update(status)) Fail(status);
    }
    set = nullptr;
    MakeAllTables(status);
    if (!use.End(status)) Fail(status);
  }
  CopyFile("Tovalo.mrx", "outgoing-template.mrx");

  CreateSqlite(FolderFile("outgoing-template.db"));
  Exec("BEGIN");
  std::string insert = "INSERT INTO customer VALUES (";
  for (NX_SchemaField* field = Customers().GetFirstField(); field; field = field->GetNext()) {
    insert += field->GetNext() ? "?, " : "?)";
  }
  sqlite3_stmt* inserting = Prepare(insert);
  NX_Record record;
  std::vector<NX_FieldValue*> values;
  for (int32_t i = 0; i < 2 * kMarked; ++i) {
    FillRecord(record, kFirstRecId + i, i % 2 ? 0 : 0x20);
    values.clear();
    for (NX_SchemaField* field = Customers().GetFirstField(); field; field = field->GetNext()) {
      values.push_back(record.FieldByDef(field, true));
    }
    BindRecord(inserting, values.data());
    if (sqlite3_step(inserting) != SQLITE_DONE) std::exit(1);
    sqlite3_reset(inserting);
  }
  sqlite3_finalize(inserting);
  Exec("COMMIT");
  sqlite3_close(g_sqlite);
  g_sqlite = nullptr;
}

void EngineOutgoing(bench::SideRun& state) {
  for (auto _ : state) {
    CopyFile("outgoing-template.mrx", "Tovalo.mrx");
    Timed timed(state, "Outgoing engine");
    timed.Start();
    NX_Status status;
    {
      NX_DbCacheUse use(2);
      AP_PdaToUsrTfr transfer(AP_DefineDeviceSchema());
      if (!transfer.SyncPdaToUsr(status) || !use.End(status)) Fail(status);
    }
    timed.Stop();
  }
}

void SqliteOutgoing(bench::SideRun& state) {
  for (auto _ : state) {
    CopyFile("outgoing-template.db", "outgoing.db");
    OpenSqlite(FolderFile("outgoing.db"));
    std::string select = "SELECT ";
    std::vector<std::pair<int, uint32_t>> columns;
    for (NX_SchemaField* field = Customers().GetFirstField(); field; field = field->GetNext()) {
      select += Column(*field) + (field->GetNext() ? ", " : "");
      columns.push_back({static_cast<int>(columns.size()), field->GetType()});
    }
    Timed timed(state, "Outgoing sqlite");
    timed.Start();
    NX_Status status;
    NX_File out(PTH_DataFolder().JoinChars("sqlite-PdaToUsr.tfr"), "w+b");
    if (!out.Open(status)) Fail(status);
    Exec("BEGIN");
    sqlite3_stmt* rows = Prepare(select + " FROM customer WHERE f1904 & 112 != 0");
    std::string record;
    std::string body;
    while (sqlite3_step(rows) == SQLITE_ROW) {
      EncodeRow(rows, columns, -1, body);
      record.clear();
      PutWord(record, kCustomerTable);
      PutWord(record, static_cast<uint32_t>(body.size()));
      record += body;
      out.Write(status, record.data(), static_cast<int32_t>(record.size()));
    }
    sqlite3_finalize(rows);
    Exec("UPDATE customer SET f1904 = 0 WHERE f1904 & 112 != 0");
    // As the engine's file sink: on the disk, then its folder, before the flags are committed.
    if (FlushesToDisk()) {
      if (!out.Sync(status) ||
          plat::SyncFolderOf(out.GetPath().CStr(), kNX_PathSpace) != plat::kErrorSuccess) {
        Fail(status);
      }
    } else if (!out.Flush()) {
      std::exit(1);
    }
    out.Close();
    Exec("COMMIT");
    timed.Stop();
  }
}

}  // namespace

int main(int argc, char** argv) {
  plat::SetDeviceRoot(Folder());
  NX_DbFile::SetFlushToDisk(FlushesToDisk());
  AP_DefineDeviceSchema();
  MakeIncomingFile();
  MakeIncomingTemplates();
  MakeOutgoingTemplates();
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  const int repetitions = bench::RepetitionsAsked(args, 5);
  bench::RegisterCase("Incoming", EngineIncoming, SqliteIncoming, repetitions);
  bench::RegisterCase("Outgoing", EngineOutgoing, SqliteOutgoing, repetitions);
  bench::RunRegistered(args);
  if (g_sqlite) sqlite3_close(g_sqlite);

  PrintRatios({"Incoming", "Outgoing"});
  std::filesystem::remove_all(Folder());
  return 0;
}
