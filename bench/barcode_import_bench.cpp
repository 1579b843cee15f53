// The bar-code import against SQLite 3 doing the same work in the same run, on the same data: an
// item export of 20,000 inventory items (bar codes in CUSTFLD1) read into a server database of
// 20,000 active items whose bar codes all differ from the export's.
//
//   Engine  ImportBarcodes as the Barcodes page runs it: the file read and split line by line,
//           each item found by full name and its bar code written, in one mode-2 cache use (one
//           commit); the database opened and closed inside the timed part.
//   SQLite  the same file read and split by the same reader; each item looked up by full name
//           (an index on it, active rows only, as the engine's) and its bar code updated, in one
//           transaction, the table carrying an index for each of the engine's; the database
//           opened and closed inside the timed part.
// Both sides run at two durabilities: the engine's journal flushed to the disk (its default)
// against SQLite with synchronous=FULL, and both without the flushes; SQLite keeps a rollback
// journal as the engine does, with a page cache of the engine's memory budget. Each repetition
// starts from copies of the same prepared files and is a pair: the engine's run and SQLite's
// next to it (SyncBenchSupport.h). The medians and the pairs' ratios are printed at the end
// (target: the median pair, engine <= 3 x SQLite).
//
//   barcode_import_bench [--benchmark_repetitions=N]   (default 5 repetitions)
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Admin/AP_ImportBarcodes.h"
#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_File.h"
#include "bench/SyncBenchSupport.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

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

constexpr int32_t kItems = 20000;
constexpr int32_t kItem = 2900;

const fs::path& Folder() {
  static const fs::path folder = syncbench::FreshStepFolder("tovalo-barcode-import-bench");
  return folder;
}
fs::path WorkFile(const char* name) {
  return Folder() / "work" / name;
}
void Restore(const std::vector<const char*>& names) {
  syncbench::Restore(Folder(), names);
}

std::string Name(std::mt19937& random, int32_t i) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  std::string name = "Parts:";
  for (int letter = 0; letter < 10; ++letter) name += letters[random() % 26];
  return name + " " + std::to_string(i);
}

// The server database and the SQLite copy with the same items, and the export.
void PrepareFiles() {
  std::mt19937 random(2900);
  std::vector<std::string> names;
  for (int32_t i = 0; i < kItems; ++i) names.push_back(Name(random, i));

  const NX_Path server = SystemPath(Folder() / "base" / "Company.mrx");
  {
    NX_Status status;
    NX_DbCacheUse use(2);
    NX_Ptr<NX_Recordset> set =
        RS_RsForTable(status, server, SvrSchema.TableForId(kItem), kItem + 1);
    if (!set) Fail("open", status);
    for (int32_t i = 0; i < kItems; ++i) {
      set->AddNew(status);
      set->FieldById(2901)->SetI32(i + 1);
      set->FieldById(2905)->SetString(("I-" + std::to_string(i)).c_str());
      set->FieldById(2909)->SetString(("OLD" + std::to_string(i)).c_str());
      set->FieldById(2910)->SetString(names[i].substr(6).c_str());
      set->FieldById(2911)->SetString(names[i].c_str());
      set->FieldById(2912)->SetBool(true);
      if (!set->Update(status)) Fail("add", status);
    }
  }

  sqlite3* db = Open(Folder() / "base" / "items.sqlite");
  Exec(db, "PRAGMA journal_mode=DELETE");
  const std::vector<const NX_SchemaField*> fields =
      syncbench::CreateTableLike(db, "item", *SvrSchema.TableForId(kItem), DB_S);
  (void)fields;
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = Prepare(db, "INSERT INTO item (" + Column(2901) + ", " + Column(2905) +
                                         ", " + Column(2909) + ", " + Column(2910) + ", " +
                                         Column(2911) + ", " + Column(2912) +
                                         ") VALUES (?, ?, ?, ?, ?, 1)");
  for (int32_t i = 0; i < kItems; ++i) {
    const std::string listId = "I-" + std::to_string(i);
    const std::string old = "OLD" + std::to_string(i);
    const std::string name = names[i].substr(6);
    sqlite3_bind_int(insert, 1, i + 1);
    sqlite3_bind_text(insert, 2, listId.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, old.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, names[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  sqlite3_close(db);

  // The export lists the items in another order than the database's.
  std::shuffle(names.begin(), names.end(), random);
  std::ofstream iif(Folder() / "base" / "items.iif", std::ios::binary);
  iif << "!HDR\tPROD\tVER\n"
      << "!INVITEM\tNAME\tREFNUM\tTIMESTAMP\tINVITEMTYPE\tDESC\tCUSTFLD1\tCUSTFLD2\r\n";
  for (int32_t i = 0; i < kItems; ++i) {
    iif << "INVITEM\t" << names[i] << "\t" << i << "\t0\tINVENTORY\tA part\tB" << i << "\tx\r\n";
  }
}

void Engine(syncbench::SideRun& state, bool flush) {
  for (auto _ : state) {
    Restore({"Company.mrx", "items.iif"});
    NX_DbFile::SetFlushToDisk(flush);
    const auto start = std::chrono::steady_clock::now();
    NX_Status status;
    ImportBarcodes reader;
    if (reader.Open(status, SystemPath(WorkFile("items.iif")))) {
      reader.SetBarcodeSource(1);
      reader.SetServerDbPath(SystemPath(WorkFile("Company.mrx")));
      NX_DbCacheUse use(2);
      reader.ReadAll(status);
    }
    reader.Close();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    NX_DbFile::SetFlushToDisk(true);
    state.SetIterationTime(seconds);
    Seconds()[EngineName(flush)].push_back(seconds);
    if (status.Failed()) state.SkipWithError(status.Description().c_str());
    if (reader.ItemsUpdated() != kItems) state.SkipWithError("not every item was updated");
  }
}

// Reads the export with the engine's line reader and splitter, as the import does.
class SqliteImport : public NX_TabFileReader {
 public:
  explicit SqliteImport(sqlite3* db)
      : m_find(Prepare(db, "SELECT " + Column(2901) + ", " + Column(2909) + " FROM item WHERE " +
                               Column(2911) + " = ? AND " + Column(2912) + " = 1")),
        m_update(Prepare(db, "UPDATE item SET " + Column(2909) + " = ? WHERE " + Column(2901) +
                                 " = ?")) {}
  ~SqliteImport() override {
    sqlite3_finalize(m_find);
    sqlite3_finalize(m_update);
  }
  void OnLine(NX_Status&, NX_StringArray& fields) override {
    if (fields.GetCount() < 7 || fields.GetAt(0) != "INVITEM") return;
    const NX_String& name = fields.GetAt(1);
    const NX_String& barcode = fields.GetAt(6);
    sqlite3_bind_text(m_find, 1, name.c_str(), name.GetLength(), SQLITE_STATIC);
    if (sqlite3_step(m_find) == SQLITE_ROW) {
      const int recId = sqlite3_column_int(m_find, 0);
      const auto* stored = reinterpret_cast<const char*>(sqlite3_column_text(m_find, 1));
      if (!stored || barcode != stored) {
        sqlite3_bind_text(m_update, 1, barcode.c_str(), barcode.GetLength(), SQLITE_STATIC);
        sqlite3_bind_int(m_update, 2, recId);
        sqlite3_step(m_update);
        sqlite3_reset(m_update);
        ++updated;
      }
    }
    sqlite3_reset(m_find);
  }
  int32_t updated = 0;

 private:
  sqlite3_stmt* m_find;
  sqlite3_stmt* m_update;
};

void Sqlite(syncbench::SideRun& state, bool flush) {
  for (auto _ : state) {
    Restore({"items.sqlite", "items.iif"});
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = Open(WorkFile("items.sqlite"));
    Exec(db, "PRAGMA journal_mode=DELETE");
    Exec(db, flush ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    bench::GiveSqliteEngineBudget(db);
    Exec(db, "BEGIN");
    int32_t updated = 0;
    {
      SqliteImport reader(db);
      NX_Status status;
      if (reader.Open(status, SystemPath(WorkFile("items.iif")))) reader.ReadAll(status);
      updated = reader.updated;
    }
    Exec(db, "COMMIT");
    sqlite3_close(db);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    Seconds()[SqliteName(flush)].push_back(seconds);
    if (updated != kItems) state.SkipWithError("not every row was updated");
  }
}

}  // namespace

int main(int argc, char** argv) {
  BuildSchemas();
  NX_DbFile::SetFlushToDisk(false);
  PrepareFiles();
  NX_DbFile::SetFlushToDisk(true);
  syncbench::RunSides(argc, argv, "BarcodeImport", 5, Engine, Sqlite);
  syncbench::PrintRatios("BarcodeImport", "import", "SQLite import");
  fs::remove_all(Folder());
  return 0;
}
