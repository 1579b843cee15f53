// Loading the inventory count review against SQLite 3 doing the same reads in the same run, on
// the same data: a server database of 10,000 items (8,000 inventory, 2,000 non-inventory),
// 20 count sheets of 20 users with 2,500 count lines each (50,000) and 500 review rows, and an
// administration database holding the company and the users.
//
//   Engine  AP_InvCountSet::Load as the review dialog calls it: the company's server database
//           found through the administration database, both item tables read and sorted by
//           full name, every line read once, the sheets read with their users' names, the
//           object graph (items, sheets, entries, orphans) built.
//   SQLite  the same rows from the same shapes of tables (an index for each of the engine's):
//           both item tables read and sorted alike, the review rows read, and the count lines
//           joined with their sheets and the sheets' users (the administration database
//           attached) in one statement; the same object graph built from them.
// Both sides only read: their files are opened and closed inside the timed part, SQLite with a
// page cache of the engine's memory budget; journal and durability settings do not apply. Both
// sides' graphs are checked to hold the same items, entries and totals. Each repetition is a
// pair: the engine's run and SQLite's next to it (SyncBenchSupport.h). The medians and the
// pairs' ratios are printed at the end (target: the median pair, engine <= 3 x SQLite).
//
//   inv_count_load_bench [--benchmark_repetitions=N]   (default 7 repetitions)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Admin/AP_InvCountSet.h"
#include "NX_Common_V1/NX_Db.h"
#include "bench/SyncBenchSupport.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "testing/sync/SyncDbBuilders.h"
#include "testing/sync/TfrFileTesting.h"

namespace {

namespace fs = std::filesystem;
using syncbench::Column;
using syncbench::Exec;
using syncbench::Fail;
using syncbench::Prepare;
using syncbench::SystemPath;

// The counts tie together: record ids, the review rows' item numbers and the entry total that
// Check expects all follow from them, so a change here shifts the data on both sides.
constexpr int32_t kInventoryItems = 8000;
constexpr int32_t kOtherItems = 2000;
constexpr int32_t kSheets = 20;
constexpr int32_t kLinesPerSheet = 2500;
constexpr int32_t kReviewRows = 500;
// Users take the record ids 50 to 69, one for each sheet, and field 7163 of a sheet refers to
// them.
constexpr int32_t kFirstUser = 50;

const char* const kEngine = "engine";
const char* const kSqlite = "SQLite";

const fs::path& Folder() {
  // The static makes the folder once, on the first call; later calls get the same path, so what
  // PrepareFiles wrote is what the timed runs open.
  static const fs::path folder = syncbench::FreshStepFolder("tovalo-inv-count-load-bench");
  return folder;
}

// What a side's graph holds, to check that both did the same work.
struct Summary {
  size_t items = 0;
  size_t entries = 0;
  size_t sheets = 0;
  // Compared exactly although it is a double: the quantities written are whole numbers, 1 to 40 on
  // count lines and -1 on review rows, so their sums do not depend on the order of adding.
  double total = 0;
  std::string firstName, lastName;
  bool operator==(const Summary& other) const {
    return items == other.items && entries == other.entries && sheets == other.sheets &&
           total == other.total && firstName == other.firstName && lastName == other.lastName;
  }
};

// Filled by PrepareFiles when it adds the company and read by each engine run, so the files must
// be prepared before the benchmarks start.
int32_t& CompanyRecId() {
  static int32_t recId = 0;
  return recId;
}

// The graph both sides are held to. It starts empty, and the first run to reach Check fills it,
// whichever side that is.
Summary& Expected() {
  static Summary summary;
  return summary;
}

// The rows of one table as field texts, written to both sides.
using Rows = std::vector<tovalo::testing::FieldTexts>;

// Adds the rows to one table of the engine's database, all inside one cache use that is ended, and
// so committed, after the last row.
void WriteEngine(const NX_Path& db, int32_t tableId, const Rows& rows) {
  NX_Status status;
  NX_DbCacheUse use(2);
  // The table is opened on the field numbered one above the table, which holds the record id in
  // the tables written here: 2901 for table 2900, 7151 for 7150.
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, db, SvrSchema.TableForId(tableId), tableId + 1);
  if (!set) Fail("open", status);
  for (const auto& row : rows) {
    set->AddNew(status);
    for (const auto& [fieldId, text] : row) {
      tovalo::testing::StoreFieldText(set->FieldById(fieldId), text);
    }
    if (!set->Update(status)) Fail("add", status);
  }
  if (!use.End(status)) Fail("commit", status);
}

// Creates the table from the engine's schema and inserts the same rows. The statement is built
// anew for each row because rows of one table can name different fields: count lines carry 7213,
// review rows carry 7219 instead.
void WriteSqlite(sqlite3* db, const std::string& name, int32_t tableId, const Rows& rows) {
  const NX_SchemaTable& table = *SvrSchema.TableForId(tableId);
  syncbench::CreateTableLike(db, name, table, DB_S);
  // One transaction around all the rows; without it SQLite would commit each insert by itself,
  // 50,500 times for the count lines and review rows.
  Exec(db, "BEGIN");
  for (const auto& row : rows) {
    std::string columns, marks;
    for (const auto& [fieldId, text] : row) {
      columns += (columns.empty() ? "" : ", ") + Column(fieldId);
      marks += marks.empty() ? "?" : ", ?";
    }
    sqlite3_stmt* insert = Prepare(db, "INSERT INTO " + name + " (" + columns + ") VALUES (" +
                                           marks + ")");
    // SQLite numbers parameters from 1, hence the increment before use. This loop walks the row in
    // the same order as the one that built the column list, so each value meets its own column.
    int index = 0;
    for (const auto& [fieldId, text] : row) {
      const NX_SchemaField* field = table.FindFieldById(fieldId);
      if (field && syncbench::IsNumber(*field)) {
        // Number fields are stored as integers so that joins and comparisons work on numbers. The
        // text must begin with a whole number, such as "-1"; std::stoll throws on anything else.
        sqlite3_bind_int64(insert, ++index, std::stoll(text));
      } else {
        sqlite3_bind_text(insert, ++index, text.c_str(), -1, SQLITE_TRANSIENT);
      }
    }
    if (sqlite3_step(insert) != SQLITE_DONE) {
      std::fprintf(stderr, "insert into %s: %s\n", name.c_str(), sqlite3_errmsg(db));
      std::exit(1);
    }
    sqlite3_finalize(insert);
  }
  Exec(db, "COMMIT");
}

// Twelve letters of mixed case, which gives the case-insensitive sort by full name real work. The
// 52 must stay the number of letters in the array.
std::string Name(std::mt19937& random) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string name;
  for (int letter = 0; letter < 12; ++letter) name += letters[random() % 52];
  return name;
}

void PrepareFiles() {
  // A fixed seed gives the same data in every run. Adding, removing or reordering a call of
  // random() changes all that is drawn after it.
  std::mt19937 random(7200);
  Rows inventory, other, sheets, lines, users;
  // One counter numbers both item tables, inventory 1 to 8,000 and the others 8,001 to 10,000, so
  // a record id alone identifies an item and a count line need not name the table.
  int32_t recId = 1;
  for (int32_t i = 0; i < kInventoryItems; ++i, ++recId) {
    const std::string name = Name(random);
    inventory.push_back({{2901, std::to_string(recId)}, {2905, "I-" + std::to_string(i)},
                         {2909, "B" + std::to_string(i)}, {2910, name},
                         {2911, "Parts:" + name}, {2912, "1"}, {2920, "A part called " + name},
                         {2933, std::to_string(random() % 500)}});
  }
  for (int32_t i = 0; i < kOtherItems; ++i, ++recId) {
    const std::string name = Name(random);
    other.push_back({{3501, std::to_string(recId)}, {3505, "N-" + std::to_string(i)},
                     {3510, name}, {3511, name}, {3512, "1"}, {3521, "Supplies " + name}});
  }
  // The counter already stands at the next free id, 10,001, so the last item is 10,000. Sheets
  // then take 10,001 to 10,020, and lines start at 10,021.
  const int32_t items = recId - 1;
  for (int32_t sheet = 0; sheet < kSheets; ++sheet) {
    const int32_t user = kFirstUser + sheet;
    users.push_back({{301, std::to_string(user)}, {305, "User " + std::to_string(sheet)},
                     {306, "/nowhere/User" + std::to_string(sheet) + ".mrx"}, {307, "1"}});
    sheets.push_back({{7151, std::to_string(recId + sheet)}, {7161, "900000000"},
                      {7163, std::to_string(user)}});
  }
  int32_t lineRecId = recId + kSheets;
  for (int32_t sheet = 0; sheet < kSheets; ++sheet) {
    for (int32_t line = 0; line < kLinesPerSheet; ++line) {
      // Drawn from 1 to 10,000, so every line refers to an existing item and none becomes an
      // orphan. Check relies on this when it expects all 50,000 lines as entries.
      const int32_t item = 1 + static_cast<int32_t>(random() % items);
      lines.push_back({{7201, std::to_string(lineRecId++)},
                       {7208, std::to_string(recId + sheet)},
                       {7211, std::to_string(item)},
                       {7213, std::to_string(900000000 + line)},
                       {7217, std::to_string(1 + random() % 40)}});
    }
  }
  // A review row is a line whose sheet id is 0. The step of 17 gives each row a different item,
  // from 1 up to 1 + 499 * 17 = 8,484, so rows 0 to 470 fall on inventory items and the last 29 on
  // the others.
  for (int32_t row = 0; row < kReviewRows; ++row) {
    lines.push_back({{7201, std::to_string(lineRecId++)}, {7208, "0"},
                     {7211, std::to_string(1 + row * 17)}, {7217, "-1"}, {7219, "1"}});
  }

  const fs::path base = Folder() / "base";
  const NX_Path server = SystemPath(base / "Company.mrx");
  WriteEngine(server, 2900, inventory);
  WriteEngine(server, 3500, other);
  WriteEngine(server, 7150, sheets);
  WriteEngine(server, 7200, lines);
  {
    // The company's record names the server database by its path, and the id it gets is what the
    // engine's side passes to Load.
    const tovalo::testing::AdminDbBuilder admin(SystemPath(base / "TovaloAdmin.mrx"));
    CompanyRecId() = admin.AddCompany("Bench", (base / "Company.mrx").string());
    WriteEngine(admin.Path(), 300, users);
  }

  // Two SQLite files mirror the engine's two databases, so the SQLite side also has to open both
  // and join across them.
  sqlite3* db = syncbench::Open(base / "company.sqlite");
  Exec(db, "PRAGMA journal_mode=DELETE");
  WriteSqlite(db, "item", 2900, inventory);
  WriteSqlite(db, "other", 3500, other);
  WriteSqlite(db, "sheet", 7150, sheets);
  WriteSqlite(db, "line", 7200, lines);
  sqlite3_close(db);
  db = syncbench::Open(base / "admin.sqlite");
  Exec(db, "PRAGMA journal_mode=DELETE");
  WriteSqlite(db, "user", 300, users);
  sqlite3_close(db);
}

// A template so that the same code sums up the engine's set and the plain vectors of the SQLite
// side; both hold pointers to items. The first and last full names show a difference in sorting
// that counts and totals would miss.
template <typename Items, typename Sheets>
Summary Summarise(const Items& items, const Sheets& sheets) {
  Summary summary;
  summary.items = items.size();
  summary.sheets = sheets.size();
  for (const auto& item : items) {
    summary.entries += item->entries.size();
    summary.total += item->TotalCount() + item->reviewAdjustment;
  }
  if (!items.empty()) {
    summary.firstName = items.front()->fullName.c_str();
    summary.lastName = items.back()->fullName.c_str();
  }
  return summary;
}

// Equality alone would let two sides that lost the same lines agree, so the entries are also held
// to the number written, 20 * 2,500 = 50,000.
void Check(syncbench::SideRun& state, const Summary& summary) {
  if (Expected().items == 0) Expected() = summary;
  if (!(summary == Expected()) || summary.entries != kSheets * kLinesPerSheet) {
    state.SkipWithError("the sides' graphs differ");
  }
}

void Engine(syncbench::SideRun& state) {
  for (auto _ : state) {
    // The clock covers the construction of the set and the load. It stops before the summary is
    // made and before the set is destroyed at the end of the iteration.
    const auto start = std::chrono::steady_clock::now();
    AP_InvCountSet set;
    NX_Status status;
    const bool loaded = set.Load(status, CompanyRecId());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    syncbench::Seconds()[kEngine].push_back(seconds);
    if (!loaded) state.SkipWithError(status.Description().c_str());
    Check(state, Summarise(set.Items(), set.Sheets()));
  }
}

NX_String Text(sqlite3_stmt* statement, int column) {
  // SQLite returns a null pointer for a NULL column, such as the barcode of a non-inventory item
  // or the name of a user the join did not find; it becomes an empty text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return NX_String(text ? text : "");
}

// Both item tables, each sorted by full name as the engine's side sorts them.
void ReadItems(sqlite3* db, const char* table, const int32_t (&fields)[7], int32_t type,
               std::vector<std::unique_ptr<AP_InvCountItem>>& items,
               std::unordered_map<int32_t, AP_InvCountItem*>& byRecId) {
  // The seven fields are taken by position: record id, list id, barcode, name, full name,
  // description, quantity on hand. A field of 0 selects NULL to keep the later positions in place,
  // and a NULL quantity reads as 0.
  std::string sql = "SELECT ";
  for (int32_t i = 0; i < 7; ++i) {
    sql += (i ? ", " : "") + (fields[i] ? Column(fields[i]) : std::string("NULL"));
  }
  sqlite3_stmt* select = Prepare(db, sql + " FROM " + table);
  std::vector<std::unique_ptr<AP_InvCountItem>> read;
  while (sqlite3_step(select) == SQLITE_ROW) {
    auto item = std::make_unique<AP_InvCountItem>();
    item->recId = sqlite3_column_int(select, 0);
    item->listId = Text(select, 1);
    item->type = type;
    item->barcode = Text(select, 2);
    item->name = Text(select, 3);
    item->fullName = Text(select, 4);
    item->description = Text(select, 5);
    item->quantityOnHand = sqlite3_column_double(select, 6);
    read.push_back(std::move(item));
  }
  sqlite3_finalize(select);
  // Sorted here and not by the statement, ignoring case; items with equal names keep the order in
  // which they were read.
  std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) {
    return strcasecmp(a->fullName.c_str(), b->fullName.c_str()) < 0;
  });
  // Each call appends its own sorted run, so inventory items come before the others. The map keeps
  // plain pointers, which stay valid because moving a unique_ptr does not move the item it owns.
  for (auto& item : read) {
    byRecId[item->recId] = item.get();
    items.push_back(std::move(item));
  }
}

void Sqlite(syncbench::SideRun& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = syncbench::Open(Folder() / "base" / "company.sqlite");
    bench::GiveSqliteEngineBudget(db);
    Exec(db, "ATTACH DATABASE '" + (Folder() / "base" / "admin.sqlite").string() + "' AS admin");
    std::vector<std::unique_ptr<AP_InvCountItem>> items;
    std::vector<std::unique_ptr<AP_InvCountSheet>> sheets;
    std::unordered_map<int32_t, AP_InvCountItem*> byRecId;
    ReadItems(db, "item", {2901, 2905, 2909, 2910, 2911, 2920, 2933}, AP_InvCountItem::kInventory,
              items, byRecId);
    ReadItems(db, "other", {3501, 3505, 3509, 3510, 3511, 3521, 0},
              AP_InvCountItem::kNonInventory, items, byRecId);
    // The review rows go first because they settle include for their items: the count lines below
    // change it only where it is still -1. An item the review left out therefore stays out even if
    // it was counted.
    sqlite3_stmt* review = Prepare(db, "SELECT " + Column(7211) + ", " + Column(7217) + ", " +
                                           Column(7219) + " FROM line WHERE " + Column(7208) +
                                           " = 0");
    while (sqlite3_step(review) == SQLITE_ROW) {
      const auto found = byRecId.find(sqlite3_column_int(review, 0));
      if (found == byRecId.end()) continue;
      found->second->reviewAdjustment = sqlite3_column_double(review, 1);
      found->second->include = sqlite3_column_int(review, 2) ? 1 : 0;
    }
    sqlite3_finalize(review);
    // The left joins keep a sheet whose user is missing and a sheet without lines, the latter as
    // one row with NULL line columns. Review rows drop out, as no sheet has the id 0. The order by
    // sheet id puts a sheet's rows together, which the loop below needs.
    sqlite3_stmt* counted = Prepare(
        db, "SELECT s." + Column(7151) + ", s." + Column(7161) + ", s." + Column(7163) + ", u." +
                Column(305) + ", l." + Column(7201) + ", l." + Column(7211) + ", l." +
                Column(7213) + ", l." + Column(7217) + " FROM sheet s LEFT JOIN admin.user u ON u." +
                Column(301) + " = s." + Column(7163) + " LEFT JOIN line l ON l." + Column(7208) +
                " = s." + Column(7151) + " ORDER BY s." + Column(7151) + ", l." + Column(7201));
    AP_InvCountSheet* sheet = nullptr;
    std::vector<AP_InvCountOrphan> orphans;
    while (sqlite3_step(counted) == SQLITE_ROW) {
      const int32_t sheetRecId = sqlite3_column_int(counted, 0);
      // A changed sheet id starts a new sheet; rows of one sheet that were not adjacent would
      // create it twice.
      if (!sheet || sheet->recId != sheetRecId) {
        sheets.push_back(std::make_unique<AP_InvCountSheet>());
        sheet = sheets.back().get();
        sheet->recId = sheetRecId;
        sheet->txnDate = sqlite3_column_int(counted, 1);
        sheet->userRecId = sqlite3_column_int(counted, 2);
        sheet->userName = Text(counted, 3);
      }
      // The sheet has no lines. It was added above, so it still counts among the sheets.
      if (sqlite3_column_type(counted, 4) == SQLITE_NULL) continue;
      const int32_t itemRecId = sqlite3_column_int(counted, 5);
      const double quantity = sqlite3_column_double(counted, 7);
      const auto found = byRecId.find(itemRecId);
      if (found == byRecId.end()) {
        orphans.push_back({itemRecId, sheet->userName, quantity});
        continue;
      }
      auto entry = std::make_unique<AP_InvCountEntry>();
      entry->recId = sqlite3_column_int(counted, 4);
      entry->dateTime = sqlite3_column_int(counted, 6);
      entry->sheet = sheet;
      entry->item = found->second;
      entry->quantity = quantity;
      // The item owns the entry and the sheet only points to it, so the sheet's pointer is taken
      // before the move. The sheets are declared after the items and thus destroyed first.
      sheet->entries.push_back(entry.get());
      found->second->entries.push_back(std::move(entry));
      if (found->second->include == -1) found->second->include = 1;
    }
    sqlite3_finalize(counted);
    // Items with neither a review row nor a count line are still at -1 and end up not included.
    for (auto& item : items) {
      if (item->include == -1) item->include = 0;
    }
    sqlite3_close(db);
    // Taken after the close, so closing the files is timed, while freeing the object graph is not,
    // as on the engine's side.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    syncbench::Seconds()[kSqlite].push_back(seconds);
    Check(state, Summarise(items, sheets));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The schemas come first: both writers look up their tables in SvrSchema.
  BuildSchemas();
  // The administration database is found in the work folder.
  plat::SetWorkFolder((Folder() / "base").string());
  // Concerns only the filling of the files, since the timed runs do not write.
  NX_DbFile::SetFlushToDisk(false);
  PrepareFiles();
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  syncbench::RegisterSidePairs("InvCountLoad", syncbench::RepetitionsAsked(args, 7), Engine,
                               Sqlite);
  syncbench::RunRegistered(args);
  // Both lists are filled by the runs themselves, so the medians can be taken only after
  // RunRegistered returns.
  const double engine = syncbench::Median(syncbench::Seconds()[kEngine]);
  const double sqlite = syncbench::Median(syncbench::Seconds()[kSqlite]);
  std::printf("\nreview load (engine) median %.1f ms, SQLite join median %.1f ms\n", engine * 1000,
              sqlite * 1000);
  bench::Pairs()["InvCountLoad"].Print("  engine / SQLite", 3);
  // The work folder is let go before the folder it points to is deleted.
  plat::SetWorkFolder("");
  fs::remove_all(Folder());
  return 0;
}
