// Arbitrary call sequences on up to three reports of the print kit's stand-in, the file output
// off: no call crashes, and Execute answers 0 exactly for a report whose calls were all in
// order (Begin, tables of rows of cells, End, once), as an order model kept here tells.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/printkit/plat_printkit.h"
#include "platform/win/plat_gdi.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Where a report stands: created, begun, in a table, in a row, ended, executed.
struct Model {
  plat::HREPORTLAYOUT handle = 0;
  int stage = 0;
  bool bad = false;
  bool destroyed = false;

  // A call that needs the report at stage `from` and takes it to `to`.
  void Step(int from, int to) {
    if (destroyed) return;
    if (stage == from) {
      stage = to;
    } else {
      bad = true;
    }
  }
};

plat::HBITMAP Picture() {
  static const plat::HBITMAP picture = [] {
    plat::BITMAPINFO info;
    info.bmiHeader.biWidth = 5;
    info.bmiHeader.biHeight = -3;
    info.bmiHeader.biBitCount = 1;
    void* bits = nullptr;
    return plat::CreateDIBSection(0, &info, plat::DIB_RGB_COLORS, &bits);
  }();
  return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::SetReportLayoutSwitches({false, 0, false});
  Model reports[3];
  for (Model& report : reports) report.handle = plat::ReportLayoutCreate();
  size_t at = 0;
  while (at < size) {
    const uint8_t op = data[at++];
    Model& report = reports[(op >> 4) % 3];
    const plat::HREPORTLAYOUT handle = report.handle;
    switch (op & 0x0F) {
      case 0: {
        std::u16string text;
        while (at < size && data[at] != 0 && text.size() < 64) {
          text += static_cast<char16_t>(data[at++] * 3);  // units above 0xFF too
        }
        ++at;
        report.Step(0, 1);
        plat::ReportLayoutBegin(handle, text.c_str());
        break;
      }
      case 1:
        report.Step(1, 2);
        plat::ReportLayoutBeginTable(handle, static_cast<int16_t>(op * 7 - 300), op & 1);
        break;
      case 2:
        report.Step(2, 3);
        plat::ReportLayoutBeginTableRow(handle);
        break;
      case 3: {
        std::u16string text;
        while (at < size && data[at] != 0 && text.size() < 64) text += data[at++];
        ++at;
        report.Step(3, 3);
        plat::ReportLayoutAddTableCell(handle, text.c_str(), static_cast<int16_t>(op - 20),
                                       static_cast<int16_t>(op % 5), text.c_str(),
                                       static_cast<int16_t>(op % 40 - 5), op & 1, op & 2,
                                       op & 4);
        break;
      }
      case 4:
        report.Step(3, 3);
        plat::ReportLayoutAddTableCellBitmap(handle, Picture(), -1, -1, -1,
                                             static_cast<int16_t>(op % 4), op & 1);
        break;
      case 5:
        report.Step(3, 3);
        if (!report.destroyed) report.bad = true;
        plat::ReportLayoutAddTableCellBitmap(handle, 0x77, -1, -1, -1, 0, false);
        break;
      case 6:
        report.Step(3, 2);
        plat::ReportLayoutEndTableRow(handle);
        break;
      case 7:
        report.Step(2, 1);
        plat::ReportLayoutEndTable(handle);
        break;
      case 8:
        report.Step(1, 4);
        plat::ReportLayoutEnd(handle);
        break;
      case 9: {
        const bool good = !report.destroyed && !report.bad && report.stage == 4;
        report.Step(4, 5);
        const int32_t result = plat::ReportLayoutExecute(handle);
        Require(good ? result == 0 : result != 0);
        if (!good && !report.destroyed) report.bad = true;
        break;
      }
      case 10:
        plat::ReportLayoutDestroy(handle);
        report.destroyed = true;
        break;
      default:
        break;
    }
  }
  for (Model& report : reports) {
    if (!report.destroyed) {
      // A report left unfinished is refused.
      const bool good = !report.bad && report.stage == 4;
      Require((plat::ReportLayoutExecute(report.handle) == 0) == good);
      plat::ReportLayoutDestroy(report.handle);
    }
  }
  plat::SetReportLayoutSwitches({});
  return 0;
}
