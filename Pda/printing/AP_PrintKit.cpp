/*
 * Forwards the engine's report calls to the platform's report-layout functions. It keeps no state:
 * the handle from Create ties the later calls together and goes to Destroy at the end. The order
 * of calls is left to the caller, and only texts are converted on the way.
 */
#include "Pda/printing/AP_PrintKit.h"

#include <string>

#include "platform/printkit/plat_printkit.h"

namespace {

// Each byte keeps its value, so 0xE9 becomes U+00E9; UTF-8 sequences are not decoded. The cast to
// unsigned char must come first, because a signed char would extend 0xE9 to 0xFFE9.
std::u16string Widen(const NX_String& text) {
  std::u16string wide;
  wide.reserve(static_cast<size_t>(text.GetLength()));
  for (const char* byte = text.c_str(); *byte != 0; ++byte) {
    wide += static_cast<char16_t>(static_cast<unsigned char>(*byte));
  }
  return wide;
}

}  // namespace

uintptr_t AP_PrintKit::Create() { return plat::ReportLayoutCreate(); }

void AP_PrintKit::Begin(uintptr_t report, const NX_String& title) {
  plat::ReportLayoutBegin(report, Widen(title).c_str());
}

void AP_PrintKit::BeginTable(uintptr_t report, int16_t width, bool border) {
  plat::ReportLayoutBeginTable(report, width, border);
}

void AP_PrintKit::BeginTableRow(uintptr_t report) { plat::ReportLayoutBeginTableRow(report); }

void AP_PrintKit::AddTableCell(uintptr_t report, const NX_String& text, int16_t width,
                               int16_t align, const NX_String& font, int16_t size, bool bold,
                               bool italic, bool border) {
  // The widened strings are temporaries that last until this call returns.
  plat::ReportLayoutAddTableCell(report, Widen(text).c_str(), width, align, Widen(font).c_str(),
                                 size, bold, italic, border);
}

void AP_PrintKit::AddTableCellBitmap(uintptr_t report, plat::HBITMAP bitmap, int16_t width,
                                     int16_t height, int16_t percent, int16_t align,
                                     bool border) {
  plat::ReportLayoutAddTableCellBitmap(report, bitmap, width, height, percent, align, border);
}

void AP_PrintKit::EndTableRow(uintptr_t report) { plat::ReportLayoutEndTableRow(report); }

void AP_PrintKit::EndTable(uintptr_t report) { plat::ReportLayoutEndTable(report); }

void AP_PrintKit::End(uintptr_t report) { plat::ReportLayoutEnd(report); }

int32_t AP_PrintKit::Execute(uintptr_t report) { return plat::ReportLayoutExecute(report); }

void AP_PrintKit::Destroy(uintptr_t report) { plat::ReportLayoutDestroy(report); }
