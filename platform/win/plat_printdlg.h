// The print dialog. Nothing is shown: each dialog is answered at once, by the installed
// handler (the test driver's script) or by the default answer, which is Cancel unless a
// program sets another; every dialog is reported to the observer (programs log it). An
// answer of OK with PD_RETURNDC hands back a printer device context (plat_gdi.h) for the
// printer and number of copies chosen. The dialog never changes the current directory.
//
// Thread safety: may be called from any thread; handlers and defaults are process-wide.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/plat_win_types.h"

namespace plat {

constexpr uint32_t PD_ALLPAGES = 0x00000000;
constexpr uint32_t PD_NOSELECTION = 0x00000004;
constexpr uint32_t PD_NOPAGENUMS = 0x00000008;
constexpr uint32_t PD_RETURNDC = 0x00000100;
constexpr uint32_t PD_RETURNDEFAULT = 0x00000400;

struct PRINTDLG {
  uint32_t lStructSize = 0;
  HWND hwndOwner = 0;
  HDC hDC = 0;
  uint32_t Flags = 0;
  uint16_t nFromPage = 0;
  uint16_t nToPage = 0;
  uint16_t nMinPage = 0;
  uint16_t nMaxPage = 0;
  uint16_t nCopies = 1;
};

struct PrintDialogCall {
  HWND owner = 0;
  uint32_t flags = 0;
  uint16_t copies = 1;
};

struct PrintDialogAnswer {
  bool ok = false;
  std::string printer;  // a printer profile's name (plat_printer.h); empty: the default one
  uint16_t copies = 1;
};

// Answers true on OK (filling hDC with PD_RETURNDC, and nCopies), false on Cancel, which
// leaves the thread's last error kErrorCancelled.
bool PrintDlg(PRINTDLG* dialog);
// 0 after a cancelled dialog.
uint32_t CommDlgExtendedError();

using PrintDialogHandler = std::function<PrintDialogAnswer(const PrintDialogCall&)>;
// Installs a handler (null: none); answers the previous one.
PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler);
void SetPrintDialogDefault(const PrintDialogAnswer& answer);
void SetPrintDialogObserver(
    std::function<void(const PrintDialogCall&, const PrintDialogAnswer&)> observer);

}  // namespace plat
