// Arbitrary bytes as the layout file of both printers: each prints the fixture's transaction of
// the type the layout names (an invoice for any other) on a recording printer. Never a crash;
// a layout that cannot be used is refused with a text, and nothing is left of its document.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Admin/printing/AP_TxnPrinter.h"
#include "Admin/printing/tests/TxnPrintFixture.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_printer.h"
#include "testing/fuzz/FuzzFolder.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

constexpr char kPrinter[] = "Fuzz Printer";

struct Setup {
  tovalo::testing::FuzzFolder folder{"print-layout"};
  NX_Path db;
  Setup() : db(folder.File("Company.mrx").c_str()) {
    BuildSchemas();
    Require(txnprint::WriteFixture(SvrSchema, db));
    txnprint::WriteLongInvoice(SvrSchema, db, 20, 12);
    plat::PrinterProfile profile;
    profile.name = kPrinter;
    profile.paperWidth = 1001;
    profile.paperHeight = 700;  // short pages: the long invoice breaks
    plat::RegisterPrinterProfile(profile);
    // The stock objects a new context selects are made once, by the first context.
    plat::DeleteDC(plat::CreateDC("WINSPOOL", kPrinter, nullptr, nullptr));
  }
};

// The transaction the layout's Type names.
void TransactionOf(const std::string& bytes, int32_t* tableId, int32_t* recId) {
  struct Pick {
    const char* type;
    int32_t tableId;
    int32_t recId;
  };
  static const Pick kPicks[] = {{"\"ESTIMATE\"", 7700, txnprint::kEstimate},
                                {"\"CREDITMEMO\"", 7300, txnprint::kCreditMemo},
                                {"\"PURCHASEORDER\"", 8500, txnprint::kPurchaseOrder}};
  *tableId = 8100;
  *recId = bytes.size() % 2 == 0 ? txnprint::kInvoice : 20;
  for (const Pick& pick : kPicks) {
    if (bytes.find(pick.type) != std::string::npos) {
      *tableId = pick.tableId;
      *recId = pick.recId;
    }
  }
}

template <class Printer>
void PrintWith(const Setup& setup, const char* size, const std::string& bytes) {
  int32_t tableId = 0;
  int32_t recId = 0;
  TransactionOf(bytes, &tableId, &recId);
  const std::string name = std::string(AP_TxnTypeWord(tableId)) + size + "_AUS.xml";
  std::ofstream(setup.folder.File(name), std::ios::binary | std::ios::trunc) << bytes;
  const size_t objects = plat::GdiObjectCount();
  {
    Printer printer(NX_String(setup.folder.Path().c_str()), &SvrSchema, setup.db);
    printer.SetDC(plat::CreateDC("WINSPOOL", kPrinter, nullptr, nullptr));
    NX_Status status;
    printer.Print(status, tableId, recId);
    Require(status.IsGood() || !status.Description().IsEmpty());
    Require(status.IsGood() == (plat::GetPrintedDocuments().size() == 1));
    Require(NX_Status::ThreadStatus().IsGood());
  }
  Require(plat::GdiObjectCount() == objects);
  plat::ClearPrintedDocuments();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  plat::ClearPrintedDocuments();
  PrintWith<AP_LargePrinter>(setup, "_Large", bytes);
  PrintWith<AP_SmallPrinter>(setup, "_Small", bytes);
  return 0;
}
