// The database viewer filling its record list against reading the same records, in one run, on
// a server database's Customer table of 50,000 records (every field a column):
//   Fill/viewer    the viewer's fill of the list: its two record sets made and opened on the
//                  table, every record walked in RecId order, every field's text (dates as
//                  year-month-day) kept for the list view, the list's columns and row count set;
//   Fill/recordset the same records read through one record set in the same order, the text of
//                  every field made the same way.
// Both sides read the same open table through the same record engine with its cache warm (the
// reference set stays open for the whole run). The two run in pairs, one after the other
// (BenchSupport.h). The target: the viewer at most three times the reading, the median of the
// pairs (a list that cost more per row as it grew would make the fill quadratic and the ratio
// far larger).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Admin/AP_DbViewerDlg.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "bench/BenchSupport.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace {

constexpr int32_t kRows = 50000;
constexpr int32_t kCustomer = 1900;
constexpr int32_t kQBCompany = 700;

std::string Folder() {
  static const std::string folder = bench::FreshFolder("tovalo-db-viewer-bench");
  return folder;
}
std::string ServerDb() {
  return Folder() + "/Server.mrx";
}

NX_SchemaTable& Customer() {
  return *SvrSchema.TableForId(kCustomer);
}

// An administration database naming the server database, and the server database's customers
// (names, addresses, a balance, a date, as a company's list holds them).
void MakeDatabases() {
  NX_Status status;
  {
    NX_Recordset companies(new NX_Filter(SvrSchema.TableForId(kQBCompany), kQBCompany + 1));
    NX_DbDbTableCreate reference(NX_Path((Folder() + "/Admin.mrx").c_str()), true);
    if (!companies.Open(status, reference)) bench::Fail("admin", status);
    companies.AddNew(status);
    companies.FieldById(701)->SetI32(1);
    companies.FieldById(705)->SetString(ServerDb().c_str());
    companies.FieldById(708)->SetString("Bench Company");
    if (!companies.Update(status)) bench::Fail("admin", status);
  }
  NX_Recordset customers(new NX_Filter(&Customer(), kCustomer + 1));
  NX_DbDbTableCreate reference(NX_Path(ServerDb().c_str()), true);
  if (!customers.Open(status, reference)) bench::Fail("server", status);
  NX_Date day(0);
  day.ParseDate("2004-02-05");
  NX_DbCacheUse use(0);
  for (int32_t i = 0; i < kRows; ++i) {
    customers.AddNew(status);
    customers.FieldById(1901)->SetI32(i + 1);
    customers.FieldById(1905)->SetString(("80000" + std::to_string(i) + "-1197").c_str());
    customers.FieldById(1909)->SetString(("Customer " + std::to_string(i)).c_str());
    customers.FieldById(1910)->SetString(("Customer " + std::to_string(i)).c_str());
    customers.FieldById(1911)->SetBool(true);
    customers.FieldById(1920)->SetString("12 Wellington Street");
    customers.FieldById(1923)->SetString(i % 2 ? "Gatineau" : "Ottawa");
    customers.FieldById(1960)->SetI32(day.Seconds() + i);
    if (!customers.Update(status)) bench::Fail("server", status);
  }
}

// The reference set, open for the whole run.
NX_Recordset& Reference() {
  static NX_Recordset* set = [] {
    auto* rows = new NX_Recordset(new NX_Filter(&Customer(), kCustomer + 1));
    NX_Status status;
    NX_DbDbTableCreate reference(NX_Path(ServerDb().c_str()), true);
    if (!rows->Open(status, reference)) bench::Fail("reference", status);
    return rows;
  }();
  return *set;
}

// The viewer on the server database's Customer table, as its type and table lists choose them.
struct Screen {
  Screen() {
    const plat::HINSTANCE module = plat::CreateResourceModule("db-viewer-bench");
    NX_Wnd::SetInstance(module);
    NX_Wnd::SetFrameWindowClass("TovaloDbViewerBench", 0, 0);
    AP_AddDbViewerResources(module);
    viewer = new AP_DbViewerDlg(NX_Path((Folder() + "/Admin.mrx").c_str()));
    viewer->AddRef();
    viewer->Create(false);
    Choose(AP_IDC_VIEWER_TYPE, 1);
    const plat::HWND tables = viewer->GetControl(AP_IDC_VIEWER_TABLE);
    const auto found =
        plat::SendMessage(tables, plat::CB_FINDSTRINGEXACT, static_cast<plat::WPARAM>(-1),
                          reinterpret_cast<plat::LPARAM>("Customer"));
    Choose(AP_IDC_VIEWER_TABLE, static_cast<int32_t>(found));
    if (viewer->RowCount() != kRows) {
      std::fprintf(stderr, "the viewer lists %d customers of %s in %s (type %d)\n",
                   static_cast<int>(viewer->RowCount()), viewer->CurrentTable().c_str(),
                   viewer->CurrentPath().c_str(), static_cast<int>(viewer->Type()));
      std::exit(1);
    }
  }
  ~Screen() {
    viewer->Close(0);
    viewer->Release();
  }
  void Choose(int32_t comboId, int32_t index) {
    plat::SendMessage(viewer->GetControl(comboId), plat::CB_SETCURSEL,
                      static_cast<plat::WPARAM>(index), 0);
    viewer->OnCommand(plat::MAKEWPARAM(static_cast<uint16_t>(comboId), plat::CBN_SELCHANGE));
  }

  AP_DbViewerDlg* viewer = nullptr;
};

bench::Work FillViewer() {
  auto screen = std::make_shared<Screen>();
  return [screen] {
    NX_Status status;
    screen->viewer->FillRecordList(status, false);
    benchmark::DoNotOptimize(screen->viewer->Cell(kRows - 1, 0).GetLength());
  };
}

bench::Work FillRecordset() {
  return [] {
    size_t length = 0;
    NX_Recordset& rows = Reference();
    NX_Status status;
    for (rows.MoveFirst(status); !rows.IsBOF() && !rows.IsEOF(); rows.MoveNext(status)) {
      NX_Record* record = rows.GetRecord();
      for (NX_SchemaField* field = Customer().GetFirstField(); field; field = field->GetNext()) {
        const NX_FieldValue* value = record->FieldByDef(field, false);
        if (!value) continue;
        const NX_String text = value->GetType() == NX_FT_DATE
                                   ? NX_Date(value->GetI32()).Format("%Y-%m-%d")
                                   : value->Text();
        length += static_cast<size_t>(text.GetLength());
      }
    }
    benchmark::DoNotOptimize(length);
  };
}

}  // namespace

int main(int argc, char** argv) {
  BuildSchemas();
  MakeDatabases();
  Reference();
  bench::RegisterPairs("Fill/viewer-and-recordset", FillViewer, FillRecordset, 5);
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  argc = static_cast<int>(args.size());
  benchmark::Initialize(&argc, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  bench::Pairs()["Fill/viewer-and-recordset"].Print("viewer fill time / record set reading time",
                                                    3);
  delete &Reference();
  std::filesystem::remove_all(Folder());
  return 0;
}
