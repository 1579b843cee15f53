// Narrowing the Customers list as the user types, against SQLite, in one run:
//   Customers/list    20,000 customers in the device database; the search text grows one letter
//                     at a time to a three-letter prefix, and for each letter the list's filter
//                     is set (the full names' like index), the record set opened again, its
//                     row count asked and the first page of cell texts (name and balance) read;
//   Customers/sqlite  the same customers in a SQLite table with a case-insensitive index on the
//                     full name; for each letter the rows counted by a prefix range condition
//                     over that index and the first page selected in its order.
// Both sides read warm caches; SQLite gets the engine's memory budget. The two run in pairs, one
// after the other (BenchSupport.h). The target: the list at most three times SQLite's time, the
// median of the pairs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_App.h"
#include "Pda/records/AP_CustomerList.h"
#include "bench/BenchSupport.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"

namespace {

constexpr int32_t kCustomers = 20000;
constexpr int32_t kPageRows = 16;  // the rows the grid shows
const char* const kTyped[] = {"s", "sm", "smi"};

std::string Folder() {
  static const std::string folder = bench::FreshFolder("tovalo-customer-list-bench");
  return folder;
}

struct Customer {
  std::string name;
  std::string balance;
};

// Names with a random start, so that each letter typed narrows the list, a few of them
// starting with "Smi"; every tenth a job of the customer before it.
std::vector<Customer> MakeCustomers() {
  std::mt19937 random(1969);
  std::uniform_int_distribution<int> letter(0, 25);
  std::vector<Customer> customers;
  for (int32_t i = 0; i < kCustomers; ++i) {
    std::string name;
    if (i % 500 == 0) {
      name = "Smith";
    } else {
      name = static_cast<char>('A' + letter(random));
      name += static_cast<char>('a' + letter(random));
      name += static_cast<char>('a' + letter(random));
    }
    name += " Trading " + std::to_string(i);
    customers.push_back({name, std::to_string(i % 997) + "." + std::to_string(10 + i % 90)});
  }
  return customers;
}

void FillDevice(const std::vector<Customer>& customers) {
  NX_Recordset set(new NX_Filter(PdaSchema.FindTableById(1900), 1901));
  NX_Status status;
  if (!set.OpenDefault(status)) bench::Fail(status);
  NX_DbCacheUse use(0);
  std::string parent;
  int32_t parentId = 0;
  for (size_t i = 0; i < customers.size() && status.IsGood(); ++i) {
    const bool job = i % 10 == 9;
    set.AddNew(status);
    set.FieldById(1901)->SetI32(static_cast<int32_t>(i) + 1);
    set.FieldById(1909)->SetString(customers[i].name.c_str());
    const std::string fullName = job ? parent + ":" + customers[i].name : customers[i].name;
    set.FieldById(1910)->SetString(fullName.c_str());
    set.FieldById(1911)->SetBool(true);
    set.FieldById(1912)->SetI32(job ? parentId : 0);
    set.FieldById(1914)->SetI32(job ? 1 : 0);
    set.FieldById(job ? 1948 : 1951)->SetString(customers[i].balance.c_str());
    set.Update(status);
    if (!job) {
      parent = customers[i].name;
      parentId = static_cast<int32_t>(i) + 1;
    }
  }
  if (status.Failed()) bench::Fail(status);
}

sqlite3* g_sqlite = nullptr;

void FillSqlite(const std::vector<Customer>& customers) {
  g_sqlite = bench::OpenSqliteFile(Folder() + "/customers.db");
  bench::GiveSqliteEngineBudget(g_sqlite);
  bench::Exec(g_sqlite,
              "CREATE TABLE customer (recid INTEGER PRIMARY KEY, name TEXT, fullname TEXT COLLATE "
              "NOCASE, sublevel INTEGER, balance TEXT, totalbalance TEXT)");
  bench::Exec(g_sqlite, "CREATE INDEX customer_fullname ON customer (fullname COLLATE NOCASE)");
  bench::Exec(g_sqlite, "BEGIN");
  sqlite3_stmt* insert = bench::Prepare(g_sqlite, "INSERT INTO customer VALUES (?, ?, ?, ?, ?, ?)");
  std::string parent;
  for (size_t i = 0; i < customers.size(); ++i) {
    const bool job = i % 10 == 9;
    const std::string fullName = job ? parent + ":" + customers[i].name : customers[i].name;
    sqlite3_bind_int(insert, 1, static_cast<int>(i) + 1);
    sqlite3_bind_text(insert, 2, customers[i].name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, fullName.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 4, job ? 1 : 0);
    sqlite3_bind_text(insert, 5, job ? customers[i].balance.c_str() : "", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 6, job ? "" : customers[i].balance.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) std::exit(1);
    sqlite3_reset(insert);
    if (!job) parent = customers[i].name;
  }
  sqlite3_finalize(insert);
  bench::Exec(g_sqlite, "COMMIT");
}

int64_t g_listRows = 0;
int64_t g_sqliteRows = 0;

bench::Work CustomersList() {
  auto records = std::make_shared<NX_Recordset>();
  return [records] {
    size_t length = 0;
    g_listRows = 0;
    for (const char* text : kTyped) {
      NX_Status status;
      records->SetFilter(status, AP_CustomerListFilter(text));
      if (!records->OpenDefault(status)) bench::Fail(status);
      const int32_t count = records->GetCount(status);
      g_listRows += count;
      for (int32_t row = 0; row < count && row < kPageRows; ++row) {
        records->MoveTo(status, row);
        length += static_cast<size_t>(AP_CustomerCellText(*records, true).GetLength());
        length += static_cast<size_t>(AP_CustomerCellText(*records, false).GetLength());
      }
      if (status.Failed()) bench::Fail(status);
    }
    benchmark::DoNotOptimize(length);
  };
}

bench::Work CustomersSqlite() {
  const bench::Statement count = bench::PrepareShared(
      g_sqlite, "SELECT count(*) FROM customer WHERE fullname >= ?1 AND fullname < ?2");
  const bench::Statement page = bench::PrepareShared(
      g_sqlite,
      "SELECT name, sublevel, balance, totalbalance FROM customer WHERE fullname >= ?1 AND "
      "fullname < ?2 ORDER BY fullname LIMIT ?3");
  return [count, page] {
    size_t length = 0;
    g_sqliteRows = 0;
    for (const char* text : kTyped) {
      // The prefix's range: from the text to the text with its last letter one higher.
      std::string end = text;
      end.back() = static_cast<char>(end.back() + 1);
      for (sqlite3_stmt* statement : {count.get(), page.get()}) {
        sqlite3_bind_text(statement, 1, text, -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, end.c_str(), -1, SQLITE_TRANSIENT);
      }
      sqlite3_bind_int(page.get(), 3, kPageRows);
      if (sqlite3_step(count.get()) == SQLITE_ROW)
        g_sqliteRows += sqlite3_column_int(count.get(), 0);
      sqlite3_reset(count.get());
      while (sqlite3_step(page.get()) == SQLITE_ROW) {
        const int level = sqlite3_column_int(page.get(), 1);
        std::string name(2 * static_cast<size_t>(level), ' ');
        name += reinterpret_cast<const char*>(sqlite3_column_text(page.get(), 0));
        length += name.size();
        length += static_cast<size_t>(sqlite3_column_bytes(page.get(), level == 0 ? 3 : 2));
      }
      sqlite3_reset(page.get());
    }
    benchmark::DoNotOptimize(length);
  };
}

}  // namespace

int main(int argc, char** argv) {
  NX_DbFile::SetFlushToDisk(false);  // filling the tables is not what is measured
  plat::SetDeviceRoot(Folder());
  AP_DefineDeviceSchema();
  const std::vector<Customer> customers = MakeCustomers();
  FillDevice(customers);
  FillSqlite(customers);
  bench::RegisterPairs("Customers/list-and-sqlite", CustomersList, CustomersSqlite, 20);
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  argc = static_cast<int>(args.size());
  benchmark::Initialize(&argc, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_listRows != g_sqliteRows) {
    std::fprintf(stderr, "the list found %lld rows, SQLite %lld\n",
                 static_cast<long long>(g_listRows), static_cast<long long>(g_sqliteRows));
    return 1;
  }
  std::printf("\n");
  bench::Pairs()["Customers/list-and-sqlite"].Print("list time / SQLite time", 3);
  sqlite3_close(g_sqlite);
  std::filesystem::remove_all(Folder());
  return 0;
}
