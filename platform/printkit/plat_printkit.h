// The printing kit's report-layout calls, as a stand-in that writes HTML. A report is built
// with Begin, tables of rows of text and bitmap cells, End, then executed and destroyed; each
// successful Execute writes the report as one self-contained HTML file "report-NNNN.html" in
// "Printed" at the device root (created 0700; files 0600, written under a temporary name and
// linked to the next free number, never replacing a file). The page is as wide as the paper
// whatever it holds: columns keep the widths they are given, a word too long for its cell
// breaks inside the cell and a picture is never wider than its cell.
//
// Texts are UTF-16 whose units are the report's 8-bit (Windows-1252) bytes widened one by one;
// a unit above 0xFF reads as '?'. Every call is recorded with its arguments per report, and the
// order of the calls is checked: Begin once and first, tables only between Begin and End, rows
// only in a table, cells only in a row, everything begun ended, Execute once after End, and a
// bitmap cell only for a live bitmap section. A violation is logged and recorded, and makes
// Execute answer kReportLayoutOrderError; no call crashes on a bad handle or a bad order. Calls
// on a handle that is not a live report are logged and counted (StrayReportLayoutCalls).
//
// Handles are never reused in a process. Thread-safe; one report is used by one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/plat_win_types.h"

namespace plat {

using HREPORTLAYOUT = uintptr_t;

// Execute's answer for a report whose calls broke the order, or that could not be written.
constexpr int32_t kReportLayoutOrderError = -1;
constexpr int32_t kReportLayoutOutputError = -2;

HREPORTLAYOUT ReportLayoutCreate();
void ReportLayoutBegin(HREPORTLAYOUT report, const char16_t* title);
void ReportLayoutBeginTable(HREPORTLAYOUT report, int16_t width, bool border);
void ReportLayoutBeginTableRow(HREPORTLAYOUT report);
// Alignment 0 left, 1 centre, 2 right (anything else left); a width outside 1 to 100 per cent
// and a size of 0 or less are left to the browser.
void ReportLayoutAddTableCell(HREPORTLAYOUT report, const char16_t* text, int16_t width,
                              int16_t align, const char16_t* font, int16_t size, bool bold,
                              bool italic, bool border);
// The picture is copied at the call and printed at its own size (1, 24 or 32 bits per pixel).
void ReportLayoutAddTableCellBitmap(HREPORTLAYOUT report, HBITMAP bitmap, int16_t width,
                                    int16_t height, int16_t percent, int16_t align, bool border);
void ReportLayoutEndTableRow(HREPORTLAYOUT report);
void ReportLayoutEndTable(HREPORTLAYOUT report);
void ReportLayoutEnd(HREPORTLAYOUT report);
// 0 when the report was printed.
int32_t ReportLayoutExecute(HREPORTLAYOUT report);
void ReportLayoutDestroy(HREPORTLAYOUT report);

// What a report received: each call as a line ("BeginTable(100, false)"), the violations of
// the order, Execute's answer (1 before it ran) and the file it wrote (a system path, or empty).
struct ReportLayoutRecord {
  std::vector<std::string> calls;
  std::vector<std::string> violations;
  int32_t executeResult = 1;
  std::string file;
};

// The record of a live report, or of the report executed last (kept after Destroy); an empty
// record for any other handle.
ReportLayoutRecord ReportLayoutRecordOf(HREPORTLAYOUT report);
ReportLayoutRecord LastExecutedReportLayout();
// Calls made on handles that were no live report, since the process started.
int64_t StrayReportLayoutCalls();

// For tests: Create answering 0, Execute answering a given non-zero code before anything is
// written, and the file output off (the order still checked).
struct ReportLayoutSwitches {
  bool failCreate = false;
  int32_t executeResult = 0;
  bool fileOutput = true;
};
void SetReportLayoutSwitches(const ReportLayoutSwitches& switches);

// The HTML of a report's calls (the file's content), for tests and the file output.
std::string ReportLayoutHtml(HREPORTLAYOUT report);

}  // namespace plat
