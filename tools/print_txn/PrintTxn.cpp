// tovalo-print-txn <database> <type> <RefNumber> <printer>: prints the transaction with that
// number of a server database (type "Invoice", "Estimate", "CreditMemo" or "PurchaseOrder") as
// the database viewer's Print... does, headless: the layout files of the work folder (TOVALO_HOME;
// the missing ones written first, as TovaloAdmin does at start), the print dialog answered with
// the printer, and the PDF printers printing into "Printed" in the work folder. Names the file
// made. A printer that is none of the printers there are is refused before anything else, and
// the database must exist (it is never created). Exit status 0 when a file was printed, 1 when
// none was, 2 on a wrong command line or an unknown printer; --help prints the usage.
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "Admin/printing/AP_DesktopLayouts.h"
#include "Admin/printing/AP_TxnPrinter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/pdf/plat_pdf.h"
#include "platform/win/plat_printdlg.h"
#include "platform/win/plat_printer.h"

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

// "-x" and "--word" are options; a number such as "-5" is a RefNumber.
bool IsOption(const char* arg) {
  return arg[0] == '-' && (arg[1] == '-' || std::isalpha(static_cast<unsigned char>(arg[1])));
}

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: tovalo-print-txn <database> Invoice|Estimate|CreditMemo|PurchaseOrder "
               "<RefNumber> <printer>\n");
}

// The printer profile of that name (names compare as the profiles do, without regard to case);
// false when there is none.
bool KnownPrinter(const std::string& name, std::string* names) {
  bool known = false;
  for (const plat::PrinterProfile& profile : plat::PrinterProfiles()) {
    if (!names->empty()) *names += ", ";
    *names += "\"" + profile.name + "\"";
    known = known || (!name.empty() && strcasecmp(profile.name.c_str(), name.c_str()) == 0);
  }
  return known;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage(stdout);
      return 0;
    }
  }
  int32_t tableId = 0;
  for (const auto& type : kTypes) {
    if (argc == 5 && std::strcmp(argv[2], type.word) == 0) tableId = type.tableId;
  }
  bool option = false;
  for (int i = 1; i < argc; ++i) option = option || IsOption(argv[i]);
  if (argc != 5 || tableId == 0 || option) {
    Usage(stderr);
    return 2;
  }
  const std::string home = plat::WorkFolder();
  const std::string printed = home + "/Printed";
  plat::RegisterPdfPrinters(printed);
  std::string printers;
  if (!KnownPrinter(argv[4], &printers)) {
    std::fprintf(stderr, "tovalo-print-txn: no printer is named '%s'; the printers are: %s\n",
                 argv[4], printers.c_str());
    return 2;
  }
  const NX_Path db(argv[1]);
  if (!DbFileExists(db)) {
    std::fprintf(stderr, "tovalo-print-txn: the database %s does not exist\n", argv[1]);
    return 1;
  }
  BuildSchemas();
  ::mkdir(printed.c_str(), 0700);
  AP_WriteDesktopLayoutFiles(NX_Path(home.c_str()));
  plat::PrintDialogAnswer answer;
  answer.ok = true;
  answer.printer = argv[4];
  plat::SetPrintDialogDefault(answer);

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
  bool written = false;
  for (const std::string& file : FilesIn(printed)) {
    if (before.count(file)) continue;
    std::printf("%s %s (RecId %ld) printed to %s\n", argv[2], argv[3], static_cast<long>(recId),
                file.c_str());
    written = true;
  }
  if (!written) {
    std::fprintf(stderr, "tovalo-print-txn: %s %s was printed on %s, but no file was written\n",
                 argv[2], argv[3], argv[4]);
    return 1;
  }
  return 0;
}
