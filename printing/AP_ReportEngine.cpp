// The report-layout engine (AP_ReportEngine.h).
#include "printing/AP_ReportEngine.h"

#include <cstdarg>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Version.h"
#include "platform/os/plat_clock.h"

namespace {

// Runs a print job entirely inside the constructor: for each copy it builds the element tree,
// creates a report, writes tables and rows, executes and destroys. The engine is itself the top of
// the element tree, so elements below it find the data source and report their line through it.
// Each kit call is paired with a line in the trace file, and a null kit leaves only the trace.
// Trace failures are logged and kept out of the job's status.
constexpr int64_t kCopyWaitMillis = 60000;

const char* TrueFalse(bool value) {
  return value ? "true" : "false";
}

int16_t Short(int32_t value) {
  // Widths and font sizes read from a layout are at most 32767 and their defaults are 0 and -1, so
  // the cast loses nothing.
  return static_cast<int16_t>(value);
}

}  // namespace

bool AP_ReadStoredLayout(Document& layout, const void* bytes, int32_t length) {
  // Set before reading, because it governs which value is kept while the attributes are read.
  layout.SetRepeatedAttributes(NX_XmlRepeatedAttribute::kFirstValue);
  return layout.SerializeIn(bytes, length);
}

#ifndef NX_BUILD_PDA
bool AP_ParseLayout(Document& layout, const char* text, int32_t length) {
  layout.SetRepeatedAttributes(NX_XmlRepeatedAttribute::kFirstValue);
  return layout.Parse(text, length);
}
#endif

AP_ReportEngine::AP_ReportEngine(NX_Status& status, const Document& layout,
                                 AP_ReportDataSource& data, int32_t copies, AP_ReportKit* kit,
                                 const NX_Path& tracePath)
    : m_layout(layout), m_kit(kit), m_tracePath(tracePath), m_copies(copies) {
  // Set before the first Parse, as cells look for the data source while they are being built.
  m_data = &data;
  // With a count of zero or less, or a status that has already failed, no pass runs.
  for (int32_t copy = 0; copy < m_copies && status.IsGood(); ++copy) {
    m_line = 1;
    if (!m_layout.Root()) {
      status.SetDescription("The layout has no root element.");
      break;
    }
    if (!Parse(status, *m_layout.Root())) break;
    // Returns instead of breaking, so this error keeps its text without the line prefix. Nothing
    // is left open, as the trace is opened only after the report exists.
    if (!CreateReport(status)) return;
    // Execution is skipped when writing failed, but the report is destroyed either way.
    if (Emit(status)) Execute(status);
    DestroyReport();
    // Blocks the caller after every pass that got a report, the last included: three copies wait
    // 180 seconds in all.
    if (m_copies > 1) plat::SleepMillis(kCopyWaitMillis);
  }
  if (status.Failed()) {
    status.SetDescription(
        FormatString("Line %ld : %s", static_cast<long>(m_line), status.Description().c_str()));
  }
}

AP_ReportEngine::~AP_ReportEngine() {
  DestroyReport();
}

NX_Path AP_ReportEngine::DefaultTracePath() {
#ifdef NX_BUILD_PDA
  return NX_Path("\\PrintBoyReport.cpp");
#else
  return NX_Path(ProgramFolder(nullptr)).JoinChars("PrintBoyReport.cpp");
#endif
}

bool AP_ReportEngine::Parse(NX_Status& status, const Element& element) {
  return m_root.Build(status, this, element);
}

void AP_ReportEngine::Trace(const NX_String& line) {
  // After one failed write the rest of the report's lines are dropped, which keeps the log to a
  // single entry. CreateReport clears the mark for the next report.
  if (!m_trace.IsOpen() || m_traceFailed) return;
  NX_Status status;
  const NX_String ended = line + "\r\n";
  // A short write counts as a failure even when the status is good.
  if (m_trace.Write(status, ended.c_str(), ended.GetLength()) != ended.GetLength() ||
      status.Failed()) {
    LogPrintf("Unable to write the print trace %s: %s", m_tracePath.CStr(),
              status.Description().c_str());
    m_traceFailed = true;
  }
}

void AP_ReportEngine::TraceF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const NX_String line = FormatStringV(format, args);
  va_end(args);
  Trace(line);
}

bool AP_ReportEngine::CreateReport(NX_Status& status) {
  if (m_kit) {
    m_report = m_kit->Create();
    if (!m_report) {
      status.SetDescription("ReportLayoutCreate() failed.");
      return false;
    }
  }
  m_traceFailed = false;
  // A status of its own, so that a trace that cannot be opened does not fail the job; the report
  // then goes on without one.
  NX_Status opened;
  // The mode empties an existing file, so after several copies the trace holds only the last pass.
  if (!m_trace.OpenPath(opened, m_tracePath, "w+b")) {
    LogPrintf("Unable to open the print trace %s: %s", m_tracePath.CStr(),
              opened.Description().c_str());
    return true;
  }
  Trace("//////////////////////////////////////////////////////////////////");
  Trace("// File    : PrintBoyReport.cpp");
  Trace(NX_String("// Created : ") + NX_Date().ToString());
  Trace("// Purpose : Contains raw PrintBoy Report API calls as generated");
  Trace("//           by Tovalo print layout.");
  Trace("//////////////////////////////////////////////////////////////////\n\n");
  Trace("ReportLayout* m_pReport = ReportLayoutCreate();\n");
  return true;
}

// Adds up the cells of all columns, unlike the table's own CountCells, which gives the longest
// column. Emit uses the sum only to leave out tables with no cells.
int32_t AP_ReportEngine::CountCells(const AP_ReportTable& table) {
  int32_t count = 0;
  for (int32_t i = 0; i < table.Columns().GetCount(); ++i) {
    count += table.Columns().GetAt(i)->Cells().GetCount();
  }
  return count;
}

bool AP_ReportEngine::Emit(NX_Status& status) {
  const NX_String title("Tovalo Report");
  TraceF("ReportLayoutBegin(m_pReport, \"%s\");", title.c_str());
  if (m_kit) m_kit->Begin(m_report, title);
  const bool border = Effective().borders;
  for (int32_t t = 0; t < m_root.Tables().GetCount(); ++t) {
    const AP_ReportTable& table = *m_root.Tables().GetAt(t);
    if (CountCells(table) == 0) continue;
    TraceF(" ReportLayoutBeginTable(m_pReport, %d, %s);", 100, TrueFalse(border));
    if (m_kit) m_kit->BeginTable(m_report, 100, border);
    EmitRows(table);
    Trace(" ReportLayoutEndTable(m_pReport);");
    if (m_kit) m_kit->EndTable(m_report);
  }
  Trace("ReportLayoutEnd(m_pReport);");
  if (m_kit) m_kit->End(m_report);
  return status.IsGood();
}

void AP_ReportEngine::EmitRows(const AP_ReportTable& table) {
  // The longest column sets the number of rows. With columns of 3 and 1 cells there are 3 rows,
  // and the second column is filled with empty texts in the last two.
  const int32_t rows = table.CountCells();
  const int32_t columns = table.Columns().GetCount();
  for (int32_t row = 0; row < rows; ++row) {
    if (columns == 0) continue;
    Trace("  ReportLayoutBeginTableRow(m_pReport);");
    if (m_kit) m_kit->BeginTableRow(m_report);
    for (int32_t c = 0; c < columns; ++c) {
      const AP_ReportColumn& column = *table.Columns().GetAt(c);
      const AP_ReportCell* cell =
          row < column.Cells().GetCount() ? column.Cells().GetAt(row) : nullptr;
      // A missing cell is an empty text with the column's own attributes.
      const AP_EffectiveAttributes look = cell ? cell->Effective() : column.Effective();
      const int32_t width = column.Effective().width;
      if (cell && cell->GetKind() == AP_ReportCell::kImage) {
        if (!cell->Bitmap()) continue;
        TraceF("ReportLayoutAddTableCellBitmap(m_pReport, hBitmap, %d, %d, %d, %d, %s)", -1, -1, -1,
               look.align, TrueFalse(look.borders));
        if (m_kit) {
          m_kit->AddTableCellBitmap(m_report, cell->Bitmap(), -1, -1, -1, look.align, look.borders);
        }
        continue;
      }
      const NX_String text = cell ? cell->Text() : NX_String();
      TraceF("   ReportLayoutAddTableCell(m_pReport, \"%s\", %d, %d, \"%s\", %d, %s, %s, %s);",
             text.c_str(), width, look.align, look.font.c_str(), look.fontSize,
             TrueFalse(look.bold), TrueFalse(look.italic), TrueFalse(look.borders));
      if (m_kit) {
        // The font size is -1 when no level sets one, and it reaches the kit as that.
        m_kit->AddTableCell(m_report, text, Short(width), look.align, look.font,
                            Short(look.fontSize), look.bold, look.italic, look.borders);
      }
    }
    Trace("  ReportLayoutEndTableRow(m_pReport);");
    if (m_kit) m_kit->EndTableRow(m_report);
  }
}

bool AP_ReportEngine::Execute(NX_Status& status) {
  // Returns before the trace line, so a trace made without a kit has no execute call in it.
  if (!m_kit) return true;
  Trace("\nReportLayoutExecute(m_pReport);");
  if (m_kit->Execute(m_report) != 0) {
    LogPrintf("ReportLayoutExecute() failed.");
    status.SetDescription("Error executing report layout");
    return false;
  }
  return true;
}

void AP_ReportEngine::DestroyReport() {
  // Makes a second call harmless: the constructor destroys each report and the destructor calls
  // this again.
  if (!m_trace.IsOpen() && !m_report) return;
  // Written while the trace is still open; after Close the line would be dropped.
  Trace("\nReportLayoutDestroy(m_pReport);");
  m_trace.Close();
  if (m_kit && m_report) m_kit->Destroy(m_report);
  m_report = 0;
}
