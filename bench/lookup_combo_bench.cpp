// Filling a table-lookup combo box against reading the same rows in order, in one run, on one
// table of 5,000 customer types ordered by name (the lookup's order):
//   Entries/combo      the combo box's entry texts asked for by position, 0 to 4,999, as the
//                      list asks for them when it is filled;
//   Entries/movenext   the same rows read with MoveFirst and MoveNext, each display text taken;
//   Fill/combo         the whole fill: the count, every entry text by position, and the entries
//                      added to the combo box;
//   Fill/movenext      the same rows read with MoveNext, each text added to a combo box.
// Both sides read the same open table through the same record engine with its cache warm. The
// target: the combo box at most twice the time of the in-order reading (a move to a position
// that cost more the further the position lay would make the fill quadratic).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "NX_Common_V1/NX_ComboBoxTableLookup.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Db.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_window.h"

namespace {

constexpr int32_t kRows = 5000;
constexpr int32_t kTableId = 2300;
constexpr int32_t kRecId = 2301;
constexpr int32_t kName = 2309;
constexpr int32_t kSubLevel = 2314;

NX_DbTable* OpenTypes(NX_Status& status, const NX_TableCreate& reference);

const NX_SchemaTableRow kTables[] = {{kTableId, "CustomerType", &OpenTypes}, {0, "", nullptr}};

const NX_SchemaFieldRow kFields[] = {
    {kTableId, kRecId, "RecId", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {kTableId, 2304, "SyncFlags", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {kTableId, kName, "Name", NX_FT_TEXT, 31, 0, NX_VF_CREATE},
    {kTableId, 2310, "FullName", NX_FT_TEXT, 159, 0, NX_VF_CREATE},
    {kTableId, 2311, "IsActive", NX_FT_BOOL, -1, 0, NX_VF_CREATE},
    {kTableId, 2312, "ParentRef_RecId", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {kTableId, kSubLevel, "Sublevel", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {-1, 0, nullptr, NX_FT_TEXT, 0, 0, NX_VF_CREATE},
};

NX_DbTable* OpenTypes(NX_Status& status, const NX_TableCreate& reference) {
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, kRecId, kRecId));
  table->AddIndex(new NX_DbIndexSingle(table, kName, kName));
  table->Open(status, reference);
  return table;
}

NX_SchemaTable& TypeTable() {
  static NX_Schema* schema = [] {
    auto* built = new NX_Schema();
    SchemaLoadFromTables(*built, kTables, kFields, nullptr);
    return built;
  }();
  return *schema->FindTableById(kTableId);
}

std::string Folder() {
  static const std::string folder = [] {
    auto path = std::filesystem::temp_directory_path() / "tovalo-lookup-combo-bench";
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

NX_Path DbPath() {
  return NX_Path((Folder() + "/types.mrx").c_str());
}

NX_TableCreate* Reference() {
  return new NX_DbDbTableCreate(&TypeTable(), DbPath(), true);
}

// The table with its rows, open for the whole run (so both sides find its cache warm).
NX_Recordset& Rows() {
  static NX_Recordset* rows = [] {
    auto* set = new NX_Recordset(new NX_Filter(&TypeTable(), kName));
    NX_Status status;
    std::unique_ptr<NX_TableCreate> reference(Reference());
    if (!set->Open(status, *reference)) std::fprintf(stderr, "%s\n", status.Description().c_str());
    std::mt19937 random(2300);
    NX_DbCacheUse use(0);
    for (int32_t i = 0; i < kRows; ++i) {
      set->AddNew(status);
      set->FieldById(kRecId)->SetI32(i + 1);
      std::string name = "Type ";
      for (int letter = 0; letter < 8; ++letter) name += static_cast<char>('a' + random() % 26);
      set->FieldById(kName)->SetString(name.c_str());
      set->FieldById(2311)->SetBool(true);
      set->FieldById(kSubLevel)->SetI32(static_cast<int32_t>(random() % 3));
      set->Update(status);
    }
    if (status.Failed()) std::fprintf(stderr, "%s\n", status.Description().c_str());
    return set;
  }();
  return *rows;
}

plat::HWND NewComboWindow() {
  return plat::CreateWindowEx(0, plat::kComboBoxClass, "", plat::CBS_DROPDOWNLIST, 0, 0, 200, 200,
                              0, 0, 0, nullptr);
}

// The fastest time of a case over its iterations.
std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

template <class Work>
void Time(benchmark::State& state, const std::string& name, Work work) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    auto [entry, added] = Seconds().emplace(name, seconds);
    if (!added) entry->second = std::min(entry->second, seconds);
  }
}

struct Combo {
  Combo() : lookup(nullptr, &TypeTable(), kName, kName) {
    lookup.SetTableCreate(Reference());
    lookup.Attach(NewComboWindow());
  }
  ~Combo() {
    const plat::HWND window = lookup.GetHwnd();
    lookup.Detach();
    plat::DestroyWindow(window);
  }
  NX_ComboBoxTableLookup lookup;
};

void EntriesCombo(benchmark::State& state) {
  Combo combo;
  size_t length = 0;
  Time(state, "entries combo", [&] {
    NX_String text;
    for (int32_t i = 0; i < kRows; ++i) {
      combo.lookup.EntryText(text, &combo.lookup, i);
      length += static_cast<size_t>(text.GetLength());
    }
  });
  benchmark::DoNotOptimize(length);
}

// Reads every row in order; the text of each goes to the sink.
template <class Sink>
void ReadInOrder(Sink sink) {
  NX_Recordset& rows = Rows();
  NX_Status status;
  for (rows.MoveFirst(status); !rows.IsBOF() && !rows.IsEOF(); rows.MoveNext(status)) {
    const NX_FieldValue* name = rows.FieldById(kName);
    sink(name ? name->Text() : NX_String());
  }
}

void EntriesMoveNext(benchmark::State& state) {
  size_t length = 0;
  Time(state, "entries movenext", [&] {
    ReadInOrder([&](const NX_String& text) { length += static_cast<size_t>(text.GetLength()); });
  });
  benchmark::DoNotOptimize(length);
}

void FillCombo(benchmark::State& state) {
  Combo combo;
  Time(state, "fill combo", [&] {
    NX_Status status;
    combo.lookup.OpenLookup(status, new NX_Filter(&TypeTable(), kName));
  });
  if (combo.lookup.GetCount() != kRows) state.SkipWithError("the combo box was not filled");
}

void FillMoveNext(benchmark::State& state) {
  NX_ComboBox combo(nullptr);
  combo.Attach(NewComboWindow());
  Time(state, "fill movenext", [&] {
    combo.ResetContent();
    int32_t index = 0;
    ReadInOrder([&](const NX_String& text) { combo.AddItem(text.c_str(), index++); });
  });
  if (combo.GetCount() != kRows) state.SkipWithError("the combo box was not filled");
  const plat::HWND window = combo.GetHwnd();
  combo.Detach();
  plat::DestroyWindow(window);
}

void Register(const char* name, void (*function)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, function)
      ->Iterations(20)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Rows();
  Register("Entries/combo", EntriesCombo);
  Register("Entries/movenext", EntriesMoveNext);
  Register("Fill/combo", FillCombo);
  Register("Fill/movenext", FillMoveNext);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\ncombo time / in-order time, fastest of 20 runs (target <= 2)\n");
  for (const char* what : {"entries", "fill"}) {
    const double combo = Seconds()[std::string(what) + " combo"];
    const double inOrder = Seconds()[std::string(what) + " movenext"];
    if (combo > 0 && inOrder > 0) std::printf("  %-8s %6.2f\n", what, combo / inOrder);
  }
  delete &Rows();
  std::filesystem::remove_all(Folder());
  return 0;
}
