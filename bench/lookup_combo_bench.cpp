// Filling a table-lookup combo box against reading the same rows in order, in one run, on one
// table of 5,000 customer types ordered by name (the lookup's order):
//   Entries/combo      the combo box's entry texts asked for by position, 0 to 4,999, as the
//                      list asks for them when it is filled;
//   Entries/movenext   the same rows read with MoveFirst and MoveNext, each display text taken;
//   Fill/combo         the whole fill: the count, every entry text by position, and the entries
//                      added to the combo box;
//   Fill/movenext      the same rows read with MoveNext, each text added to a combo box.
// Both sides read the same open table through the same record engine with its cache warm; they
// run in pairs, one after the other (BenchSupport.h). The target: the combo box at most twice
// the time of the in-order reading, the median of the pairs (a move to a position that cost
// more the further the position lay would make the fill quadratic).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "NX_Common_V1/NX_ComboBoxTableLookup.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Db.h"
#include "bench/BenchSupport.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_window.h"

namespace {

constexpr int32_t kRows = 5000;
constexpr int32_t kTableId = 2300;
constexpr int32_t kRecId = 2301;
constexpr int32_t kName = 2309;
constexpr int32_t kSubLevel = 2314;

const NX_SchemaTableRow kTables[] = {
    {kTableId, "CustomerType", &bench::OpenByRecIdAndName<kRecId, kName>}, {0, "", nullptr}};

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

NX_SchemaTable& TypeTable() {
  static NX_SchemaTable& table = bench::BuildSchemaTable(kTables, kFields, kTableId);
  return table;
}

std::string Folder() {
  static const std::string folder = bench::FreshFolder("tovalo-lookup-combo-bench");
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

bench::Work EntriesCombo() {
  auto combo = std::make_shared<Combo>();
  return [combo] {
    size_t length = 0;
    NX_String text;
    for (int32_t i = 0; i < kRows; ++i) {
      combo->lookup.EntryText(text, &combo->lookup, i);
      length += static_cast<size_t>(text.GetLength());
    }
    benchmark::DoNotOptimize(length);
  };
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

bench::Work EntriesMoveNext() {
  return [] {
    size_t length = 0;
    ReadInOrder([&](const NX_String& text) { length += static_cast<size_t>(text.GetLength()); });
    benchmark::DoNotOptimize(length);
  };
}

void CheckFilled(int32_t count) {
  if (count == kRows) return;
  std::fprintf(stderr, "the combo box was not filled: %d entries\n", static_cast<int>(count));
  std::exit(1);
}

bench::Work FillCombo() {
  auto combo = std::make_shared<Combo>();
  return [combo] {
    NX_Status status;
    combo->lookup.OpenLookup(status, new NX_Filter(&TypeTable(), kName));
    CheckFilled(combo->lookup.GetCount());
  };
}

bench::Work FillMoveNext() {
  std::shared_ptr<NX_ComboBox> combo(new NX_ComboBox(nullptr), [](NX_ComboBox* box) {
    const plat::HWND window = box->GetHwnd();
    box->Detach();
    plat::DestroyWindow(window);
    delete box;
  });
  combo->Attach(NewComboWindow());
  return [combo] {
    combo->ResetContent();
    int32_t index = 0;
    ReadInOrder([&](const NX_String& text) { combo->AddItem(text.c_str(), index++); });
    CheckFilled(combo->GetCount());
  };
}

}  // namespace

int main(int argc, char** argv) {
  Rows();
  bench::RegisterPairs("Entries/combo-and-movenext", EntriesCombo, EntriesMoveNext, 20);
  bench::RegisterPairs("Fill/combo-and-movenext", FillCombo, FillMoveNext, 20);
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  argc = static_cast<int>(args.size());
  benchmark::Initialize(&argc, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\ncombo time / in-order time (target <= 2)\n");
  bench::Pairs()["Entries/combo-and-movenext"].Print("  entries", 2);
  bench::Pairs()["Fill/combo-and-movenext"].Print("  fill", 2);
  delete &Rows();
  std::filesystem::remove_all(Folder());
  return 0;
}
