// The database viewer's Print: the transaction of the record the viewer stands on.
#include "Admin/printing/AP_TxnPrinter.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Version.h"
#include "platform/os/plat_error.h"

namespace {

// Creates a printer for the database, prints one record with it and deletes it. A table that does
// not print and a cancelled print both count as success; a printer that cannot be created fails
// through the status alone, while a failed print is also logged and shown in a box.
constexpr const char kCaptionPrinting[] = "Tovalo Printing";

}  // namespace

bool AP_PrintTransaction(NX_Status& status, int32_t tableId, int32_t recId,
                         const NX_Schema* schema, const NX_Path& dbPath) {
  if (status.Failed()) return false;
  if (!AP_TxnTypeWord(tableId)) return true;  // only the four transaction headers print
  AP_PrintTxnDocument document;
  AP_TxnPrinter* printer = document.CreatePrinter(status, ProgramFolder(nullptr), schema, dbPath);
  if (!printer) {
    // Read before any other call can change the last error.
    if (plat::GetLastError() == plat::kErrorCancelled) {
      LogPrintf("Print of transaction %ld cancelled.", static_cast<long>(recId));
      status.Reset();
      return true;
    }
    return false;
  }
  printer->Print(status, tableId, recId);
  // Freed before the status is tested, so success and failure both release it.
  delete printer;
  if (status.Failed()) {
    LogPrintf("*** Print of transaction %ld failed: %s ***", static_cast<long>(recId),
              status.Description().c_str());
    MsgBoxNoOwner(status.Description().c_str(), kCaptionPrinting, NX_MB_OK);
    return false;
  }
  return true;
}
