// The print dialog, answered by a handler or the default.
#include "platform/win/plat_printdlg.h"

#include <mutex>

#include "platform/os/plat_error.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_printer.h"

namespace plat {

namespace {

// Answers a print dialog without showing one. PrintDlg copies the process-wide handler, default
// answer and observer under the lock, then lets the handler's answer replace the default, reports
// the outcome and writes the result into the caller's struct. The setters change that shared state
// under the same lock.
struct PrintDialogState {
  std::mutex mutex;
  PrintDialogHandler handler;
  PrintDialogAnswer defaultAnswer;
  std::function<void(const PrintDialogCall&, const PrintDialogAnswer&)> observer;
};

PrintDialogState& GetState() {
  // Not destroyed at exit, so threads still running then can use it.
  static PrintDialogState* state = new PrintDialogState;
  return *state;
}

}  // namespace

bool PrintDlg(PRINTDLG* dialog) {
  if (!dialog) return false;
  PrintDialogCall call;
  call.owner = dialog->hwndOwner;
  call.flags = dialog->Flags;
  call.copies = dialog->nCopies;
  PrintDialogHandler handler;
  PrintDialogAnswer answer;
  std::function<void(const PrintDialogCall&, const PrintDialogAnswer&)> observer;
  {
    PrintDialogState& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    handler = state.handler;
    answer = state.defaultAnswer;
    observer = state.observer;
  }
  // Called without the lock, so a handler or observer may itself call the setters below.
  if (handler) answer = handler(call);
  // Filled in before the observer runs, so it sees the printer's real name, on Cancel too.
  if (answer.printer.empty()) answer.printer = DefaultPrinterProfile();
  if (observer) observer(call, answer);
  if (!answer.ok) {
    SetLastError(kErrorCancelled);
    return false;
  }
  // An answer of 0 copies counts as 1.
  dialog->nCopies = answer.copies == 0 ? 1 : answer.copies;
  if (dialog->Flags & PD_RETURNDC) {
    dialog->hDC = CreateDC("WINSPOOL", answer.printer.c_str(), nullptr, nullptr);
  }
  return true;
}

uint32_t CommDlgExtendedError() {
  // A constant 0 tells callers that a false PrintDlg was a cancel and not an error.
  return 0;
}

PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler) {
  PrintDialogState& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The old handler is handed back so that a caller can restore it later.
  PrintDialogHandler previous = std::move(state.handler);
  state.handler = std::move(handler);
  return previous;
}

void SetPrintDialogDefault(const PrintDialogAnswer& answer) {
  PrintDialogState& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.defaultAnswer = answer;
}

void SetPrintDialogObserver(
    std::function<void(const PrintDialogCall&, const PrintDialogAnswer&)> observer) {
  PrintDialogState& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.observer = std::move(observer);
}

}  // namespace plat
