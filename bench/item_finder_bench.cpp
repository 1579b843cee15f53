// The item finder over all eleven item tables against one record set of one table, in one run:
//   Items/finder     the finder in all-tables mode over 20,000 items spread over the eleven item
//                    tables of the device database: MoveTo each row, its name and price text;
//   Items/recordset  one record set over 20,000 inventory items of one table (in a database of
//                    its own, ordered by full name like the finder's first table): MoveTo each
//                    row, the same two texts.
// Both sides read open tables through the same record engine with its cache warm; they run in
// pairs, one after the other (BenchSupport.h). The target: the finder at most three times the
// single record set, the median of the pairs (locating a row's table must not cost more the
// further the row lies).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_ItemFinder.h"
#include "bench/BenchSupport.h"
#include "datamodel/AP_DbIndex.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"

namespace {

constexpr int32_t kItems = 20000;

std::string Folder() {
  static const std::string folder = bench::FreshFolder("tovalo-item-finder-bench");
  return folder;
}

void Fail(const NX_Status& status) {
  if (status.Failed()) std::fprintf(stderr, "%s\n", status.Description().c_str());
}

// The name, full name (0: none) and IsActive fields of each item table.
struct ItemTable {
  int32_t tableId;
  int32_t name;
  int32_t fullName;
  int32_t active;
};
constexpr ItemTable kItemTables[] = {
    {2900, 2910, 2911, 2912}, {3000, 3010, 3011, 3012}, {3500, 3510, 3511, 3512},
    {4900, 4910, 4911, 4912}, {3100, 3109, 0, 3113},    {3700, 3709, 3710, 3711},
    {3900, 3909, 0, 3910},    {4100, 4109, 0, 4110},    {4300, 4309, 0, 4310},
    {5300, 5309, 0, 5310},    {5100, 5109, 5110, 5111},
};

// Adds active items to the table of the set: record ids from the first, names numbered, and a
// price where the table has the inventory items' price field.
void AddItems(NX_Recordset& set, const ItemTable& table, int32_t first, int32_t count) {
  NX_Status status;
  NX_DbCacheUse use(0);
  for (int32_t i = 0; i < count && status.IsGood(); ++i) {
    set.AddNew(status);
    char name[32];
    std::snprintf(name, sizeof(name), "Item %06d", (i * 7919) % count);
    set.FieldById(table.tableId + 1)->SetI32(first + i);
    set.FieldById(table.name)->SetString(name);
    if (table.fullName) set.FieldById(table.fullName)->SetString(name);
    set.FieldById(table.active)->SetBool(true);
    if (table.tableId == 2900) set.FieldById(2921)->SetString("12.50");
    set.Update(status);
  }
  Fail(status);
}

// The device database with the items spread over the eleven tables.
void FillDeviceDatabase() {
  int32_t first = 1;
  for (size_t index = 0; index < std::size(kItemTables); ++index) {
    const ItemTable& table = kItemTables[index];
    const int32_t count = kItems / AP_ITEM_TABLE_COUNT +
                          (static_cast<int32_t>(index) < kItems % AP_ITEM_TABLE_COUNT ? 1 : 0);
    NX_Recordset set(new NX_Filter(PdaSchema.FindTableById(table.tableId), table.tableId + 1));
    NX_Status status;
    if (!set.OpenDefault(status)) return Fail(status);
    AddItems(set, table, first, count);
    first += count;
  }
}

AP_ItemFinder& Finder() {
  static AP_ItemFinder* finder = [] {
    auto* opened = new AP_ItemFinder;
    NX_Status status;
    opened->OpenDefault(status);
    Fail(status);
    return opened;
  }();
  return *finder;
}

// The reference: inventory items in a database of their own, with the fields the reads take
// and the finder's index kind on the full name.
NX_DbTable* OpenReference(NX_Status& status, const NX_TableCreate& reference) {
  const NX_DbDbTableCreate file(reference.GetSchemaTable(), NX_Path("\\Reference.mrx"), true);
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(file)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(file.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, 2901, 2901));
  table->AddIndex(new AP_DbIndexFullNameActive(table, 2911, 2912, 2911));
  table->Open(status, file);
  return table;
}

const NX_SchemaTableRow kReferenceTables[] = {{2900, "Item", &OpenReference}, {0, "", nullptr}};
const NX_SchemaFieldRow kReferenceFields[] = {
    {2900, 2901, "RecId", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {2900, 2910, "Name", NX_FT_TEXT, 31, 0, NX_VF_CREATE},
    {2900, 2911, "FullName", NX_FT_TEXT, 159, 0, NX_VF_CREATE},
    {2900, 2912, "IsActive", NX_FT_BOOL, 0, 0, NX_VF_CREATE},
    {2900, 2921, "SalesPrice", NX_FT_DECIMAL, 5, 0, NX_VF_DECIMAL_SHOW2},
    {-1, 0, nullptr, NX_FT_TEXT, 0, 0, NX_VF_CREATE},
};

NX_Recordset& Reference() {
  static NX_Recordset* set = [] {
    NX_SchemaTable& table = bench::BuildSchemaTable(kReferenceTables, kReferenceFields, 2900);
    auto* opened = new NX_Recordset(new NX_Filter(&table, 2911));
    NX_Status status;
    if (!opened->OpenDefault(status)) Fail(status);
    AddItems(*opened, kItemTables[0], 1, kItems);
    return opened;
  }();
  return *set;
}

bench::Work ItemsFinder() {
  AP_ItemFinder& finder = Finder();
  NX_Status status;
  const int32_t count = finder.GetCount(status);
  if (count != kItems) {
    std::fprintf(stderr, "the finder sees %d items, not every item\n", count);
    std::exit(1);
  }
  return [&finder, count] {
    NX_Status moving;
    size_t length = 0;
    for (int32_t row = 0; row < count; ++row) {
      finder.MoveTo(moving, row);
      length += static_cast<size_t>(finder.CurrentName().GetLength());
      length += static_cast<size_t>(finder.CurrentPriceText().GetLength());
    }
    benchmark::DoNotOptimize(length);
  };
}

bench::Work ItemsRecordset() {
  NX_Recordset& set = Reference();
  NX_Status status;
  const int32_t count = set.GetCount(status);
  if (count != kItems) {
    std::fprintf(stderr, "the reference holds %d items, not every item\n", count);
    std::exit(1);
  }
  return [&set, count] {
    NX_Status moving;
    size_t length = 0;
    for (int32_t row = 0; row < count; ++row) {
      set.MoveTo(moving, row);
      const NX_FieldValue* name = set.FieldById(2910);
      const NX_FieldValue* price = set.FieldById(2921);
      length += static_cast<size_t>(name ? name->Text().GetLength() : 0);
      length += static_cast<size_t>(price ? price->Text().GetLength() : 0);
    }
    benchmark::DoNotOptimize(length);
  };
}

}  // namespace

int main(int argc, char** argv) {
  NX_DbFile::SetFlushToDisk(false);  // filling the tables is not what is measured
  plat::SetDeviceRoot(Folder());
  AP_DefineDeviceSchema();
  FillDeviceDatabase();
  Finder();
  Reference();
  bench::RegisterPairs("Items/finder-and-recordset", ItemsFinder, ItemsRecordset, 10);
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  argc = static_cast<int>(args.size());
  benchmark::Initialize(&argc, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  bench::Pairs()["Items/finder-and-recordset"].Print("finder time / one record set time", 3);
  delete &Finder();
  delete &Reference();
  std::filesystem::remove_all(Folder());
  return 0;
}
