// tovalo-print-txn <database> <type> <RefNumber> <printer>: prints the transaction with that
// number of a server database (type "Invoice", "Estimate", "CreditMemo" or "PurchaseOrder") as
// the database viewer's Print... does, headless: the layout files of the work folder (TOVALO_HOME;
// the missing ones written first, as TovaloAdmin does at start), the print dialog answered with
// the printer, and the PDF printers printing into "Printed" in the work folder. Names the file
// made. Exit status 0 when it printed, 1 when it did not, 2 on a wrong command line.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "Admin/printing/AP_DesktopLayouts.h"
#include "Admin/printing/AP_TxnPrinter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/pdf/plat_pdf.h"
#include "platform/win/plat_printdlg.h"

namespace {

constexpr struct {
  const char* word;
  int32_t tableId;
} kTypes[] = {{"Invoice", 8100}, {"Estimate", 7700}, {"CreditMemo", 7300}, {"PurchaseOrder", 8500}};

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.insert(entry.path().string());
  }
  return names;
}

// The RecId of the transaction with that number; 0 when there is none.
int32_t FindByNumber(NX_Status& status, const NX_Path& db, int32_t tableId, const char* number) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, tableId);
  NX_Ptr<NX_Recordset> set = table ? RS_RsForTable(status, db, table, -1) : nullptr;
  const NX_SchemaField* refNumber = table ? table->FindFieldByName("RefNumber") : nullptr;
  if (!set || !refNumber) return 0;
  for (; !set->IsBOF() && !set->IsEOF() && status.IsGood(); set->MoveNext(status)) {
    NX_FieldValue* value = set->FieldByDef(refNumber);
    if (value && std::strcmp(value->Text().c_str(), number) == 0) {
      return set->FieldById(tableId + 1)->GetI32();
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t tableId = 0;
  for (const auto& type : kTypes) {
    if (argc == 5 && std::strcmp(argv[2], type.word) == 0) tableId = type.tableId;
  }
  if (argc != 5 || tableId == 0) {
    std::fprintf(stderr,
                 "usage: tovalo-print-txn <database> Invoice|Estimate|CreditMemo|PurchaseOrder "
                 "<RefNumber> <printer>\n");
    return 2;
  }
  BuildSchemas();
  const std::string home = plat::WorkFolder();
  const std::string printed = home + "/Printed";
  ::mkdir(printed.c_str(), 0700);
  plat::RegisterPdfPrinters(printed);
  AP_WriteDesktopLayoutFiles(NX_Path(home.c_str()));
  plat::PrintDialogAnswer answer;
  answer.ok = true;
  answer.printer = argv[4];
  plat::SetPrintDialogDefault(answer);

  const NX_Path db(argv[1]);
  NX_Status status;
  const int32_t recId = FindByNumber(status, db, tableId, argv[3]);
  if (recId == 0) {
    std::fprintf(stderr, "tovalo-print-txn: no %s numbered '%s' in %s%s%s\n", argv[2], argv[3],
                 argv[1], status.Failed() ? ": " : "", status.Description().c_str());
    return 1;
  }
  const std::set<std::string> before = FilesIn(printed);
  if (!AP_PrintTransaction(status, tableId, recId, &SvrSchema, db)) {
    std::fprintf(stderr, "tovalo-print-txn: %s\n", status.Description().c_str());
    return 1;
  }
  for (const std::string& file : FilesIn(printed)) {
    if (!before.count(file)) std::printf("%s %s (RecId %ld) printed to %s\n", argv[2], argv[3],
                                         static_cast<long>(recId), file.c_str());
  }
  return 0;
}
