// Paging through a table control against reading the same records in order, in one run, on one
// table of 20,000 customers ordered by name:
//   Pages/table     the grid pages down from the top to the end (10 rows a page); each page is
//                   painted at once, and every visible cell's text comes through the owner's
//                   callback from a record set moved to the cell's row;
//   Pages/movenext  the same records read with MoveFirst and MoveNext, the text of each of the
//                   same four fields taken.
// Both sides read the same open table through the same record engine with its cache warm; they
// run in pairs, one after the other (BenchSupport.h). The target: the grid at most three times
// the in-order reading, the median of the pairs (a move to a row that cost more the further the
// row lay would make the paging quadratic and the ratio far larger).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_TableCtrl.h"
#include "bench/BenchSupport.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_window.h"

namespace {

constexpr int32_t kRows = 20000;
constexpr int32_t kRowsPerPage = 10;
constexpr int32_t kTableId = 1900;
constexpr int32_t kRecId = 1901;
constexpr int32_t kName = 1909;
constexpr int32_t kCity = 1920;
constexpr int32_t kBalance = 1948;
constexpr int32_t kListId = 1025;
const int32_t kShownFields[] = {kName, kCity, kBalance, kRecId};

const NX_SchemaTableRow kTables[] = {
    {kTableId, "Customer", &bench::OpenByRecIdAndName<kRecId, kName>}, {0, "", nullptr}};

const NX_SchemaFieldRow kFields[] = {
    {kTableId, kRecId, "RecId", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {kTableId, 1904, "SyncFlags", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {kTableId, kName, "Name", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
    {kTableId, kCity, "City", NX_FT_TEXT, 31, 0, NX_VF_CREATE},
    {kTableId, kBalance, "Balance", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {-1, 0, nullptr, NX_FT_TEXT, 0, 0, NX_VF_CREATE},
};

NX_SchemaTable& CustomerTable() {
  static NX_SchemaTable& table = bench::BuildSchemaTable(kTables, kFields, kTableId);
  return table;
}

std::string Folder() {
  static const std::string folder = bench::FreshFolder("tovalo-table-ctrl-bench");
  return folder;
}

// The customers ordered by name, open for the whole run (so both sides find the cache warm).
NX_Recordset& Customers() {
  static NX_Recordset* rows = [] {
    auto* set = new NX_Recordset(new NX_Filter(&CustomerTable(), kName));
    NX_Status status;
    NX_DbDbTableCreate reference(&CustomerTable(), NX_Path((Folder() + "/customers.mrx").c_str()),
                                 true);
    if (!set->Open(status, reference)) std::fprintf(stderr, "%s\n", status.Description().c_str());
    std::mt19937 random(1900);
    NX_DbCacheUse use(0);
    for (int32_t i = 0; i < kRows; ++i) {
      set->AddNew(status);
      set->FieldById(kRecId)->SetI32(i + 1);
      std::string name = "Customer ";
      for (int letter = 0; letter < 10; ++letter) name += static_cast<char>('a' + random() % 26);
      set->FieldById(kName)->SetString(name.c_str());
      set->FieldById(kCity)->SetString(i % 2 ? "Gatineau" : "Ottawa");
      set->FieldById(kBalance)->SetI32(static_cast<int32_t>(random() % 100000));
      set->Update(status);
    }
    if (status.Failed()) std::fprintf(stderr, "%s\n", status.Description().c_str());
    return set;
  }();
  return *rows;
}

// A screen with the grid: a shown window holding the list view, the grid's owner answering its
// cell texts from the record set moved to the row.
struct Screen {
  Screen() : owner(nullptr, false), grid(&owner) {
    window = plat::CreateWindowEx(0, plat::kStaticClass, "", plat::WS_POPUP | plat::WS_VISIBLE, 0,
                                  0, 240, 320, 0, 0, 0, nullptr);
    owner.Attach(window);
    const plat::HWND list = plat::CreateWindowEx(
        0, plat::kListViewClass, "",
        plat::WS_CHILD | plat::WS_VISIBLE | plat::LVS_REPORT | plat::LVS_OWNERDATA, 0, 0, 240,
        plat::kListHeaderHeight + kRowsPerPage * plat::kListRowHeight, window,
        static_cast<plat::HMENU>(kListId), 0, nullptr);
    grid.Attach(list);
    const NX_TableColumn columns[] = {{0, 12, 120, 100, 0, 6, 0, 1, "Name", 0},
                                      {1, 12, 80, 60, 0, 6, 0, 1, "City", 0},
                                      {2, 2, 60, 40, 0, 6, 1, 1, "Balance", 0},
                                      {3, 2, 60, 40, 0, 6, 1, 1, "RecId", 0},
                                      {NX_TABLE_COLUMNS_END, 0, 0, 0, 0, 0, 0, 0, "", 0}};
    NX_Status status;
    shown.Load(status, &grid, columns, "");
    grid.SetColumns(this, &CellText, shown);
    grid.SetRowCount(Customers().GetCount(status));
  }
  ~Screen() {
    grid.Detach();
    owner.Detach();
    plat::DestroyWindow(window);
  }

  static void CellText(void* context, NX_String& text, NX_TableCtrl*, int32_t row, int32_t column,
                       int32_t code, int32_t*) {
    if (code != NX_TABLE_CELL_TEXT) return;
    auto* screen = static_cast<Screen*>(context);
    NX_Recordset& rows = Customers();
    NX_Status status;
    rows.MoveTo(status, row);
    const NX_FieldValue* value = rows.FieldById(kShownFields[column]);
    text = value ? value->Text() : NX_String();
    screen->length += static_cast<size_t>(text.GetLength());
    ++screen->cells;
  }

  // Pages from the top to the end, each page painted at once.
  void PageThrough() {
    grid.SetFirstColumn(0);
    while (grid.GetTopRow() > 0) grid.PageUp();
    plat::InvalidateRect(grid.GetHwnd(), nullptr, true);
    plat::UpdateWindow(grid.GetHwnd());
    for (int32_t last = -1; grid.GetTopRow() != last;) {
      last = grid.GetTopRow();
      grid.PageDown();
      plat::UpdateWindow(grid.GetHwnd());
    }
  }

  NX_Wnd owner;
  NX_TableCtrl grid;
  NX_TableColumns shown;
  plat::HWND window = 0;
  size_t length = 0;
  int64_t cells = 0;
};

bench::Work PagesTable() {
  auto screen = std::make_shared<Screen>();
  return [screen] {
    const int64_t before = screen->cells;
    screen->PageThrough();
    if (screen->cells - before < int64_t{kRows} * 4) {
      std::fprintf(stderr, "not every cell was asked for\n");
      std::exit(1);
    }
    benchmark::DoNotOptimize(screen->length);
  };
}

bench::Work PagesMoveNext() {
  return [] {
    size_t length = 0;
    NX_Recordset& rows = Customers();
    NX_Status status;
    for (rows.MoveFirst(status); !rows.IsBOF() && !rows.IsEOF(); rows.MoveNext(status)) {
      for (int32_t field : kShownFields) {
        const NX_FieldValue* value = rows.FieldById(field);
        length += static_cast<size_t>(value ? value->Text().GetLength() : 0);
      }
    }
    benchmark::DoNotOptimize(length);
  };
}

}  // namespace

int main(int argc, char** argv) {
  Customers();
  bench::RegisterPairs("Pages/table-and-movenext", PagesTable, PagesMoveNext, 10);
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  argc = static_cast<int>(args.size());
  benchmark::Initialize(&argc, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  bench::Pairs()["Pages/table-and-movenext"].Print("grid paging time / in-order time", 3);
  delete &Customers();
  std::filesystem::remove_all(Folder());
  return 0;
}
