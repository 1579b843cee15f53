// The report-layout engine: prints a layout document for a data source a number of times
// through the printing kit's report-layout calls, writing each call as a line of source text
// into a trace file as well ("PrintBoyReport.cpp").
//
// Each copy is one pass: the layout becomes a tree of cells (AP_ReportElements.h), a report is
// created, its tables and rows are written, executed and destroyed; with more than one copy
// every pass is followed by a wait of 60 seconds. A layout or data error stops the job with its
// text behind "Line %ld : " (the line of the element read last; 0 for a layout from its stored
// form); a kit that cannot create a report stops it with "ReportLayoutCreate() failed." alone.
// A report once created is always destroyed, and the trace never stops a print: when it cannot
// be written the failure is logged once.
//
// Without a kit the engine is the layout check's form: no kit call, the same trace lines, except
// that executing succeeds without one.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Xml.h"
#include "platform/win/plat_win_types.h"
#include "printing/AP_ReportDataSource.h"
#include "printing/AP_ReportElements.h"

// Reading a layout into a document: a layout's attribute names are one name whatever their
// case, and when an element carries one under two spellings the first in the layout counts
// (the document reads with NX_XmlRepeatedAttribute::kFirstValue). The stored form answers and
// fails as Document::SerializeIn does, the text as Document::Parse does.
bool AP_ReadStoredLayout(Document& layout, const void* bytes, int32_t length);
#ifndef NX_BUILD_PDA
bool AP_ParseLayout(Document& layout, const char* text, int32_t length = -1);
#endif

// The printing kit's report-layout calls, in the kit's own arguments (texts as 8-bit bytes;
// widths, alignment and size 16 bits).
class AP_ReportKit {
 public:
  virtual ~AP_ReportKit() = default;
  // A report handle; 0 for failure.
  virtual uintptr_t Create() = 0;
  virtual void Begin(uintptr_t report, const NX_String& title) = 0;
  virtual void BeginTable(uintptr_t report, int16_t width, bool border) = 0;
  virtual void BeginTableRow(uintptr_t report) = 0;
  virtual void AddTableCell(uintptr_t report, const NX_String& text, int16_t width, int16_t align,
                            const NX_String& font, int16_t size, bool bold, bool italic,
                            bool border) = 0;
  virtual void AddTableCellBitmap(uintptr_t report, plat::HBITMAP bitmap, int16_t width,
                                  int16_t height, int16_t percent, int16_t align, bool border) = 0;
  virtual void EndTableRow(uintptr_t report) = 0;
  virtual void EndTable(uintptr_t report) = 0;
  virtual void End(uintptr_t report) = 0;
  // 0 when the report was printed.
  virtual int32_t Execute(uintptr_t report) = 0;
  virtual void Destroy(uintptr_t report) = 0;
};

class AP_ReportEngine : public AP_ReportElement {
  NX_DECLARE_CLASS(AP_ReportEngine, AP_ReportElement)

 public:
  // Runs the whole job; the result is in the status. Without a kit, the layout check's form.
  AP_ReportEngine(NX_Status& status, const Document& layout, AP_ReportDataSource& data,
                  int32_t copies, AP_ReportKit* kit, const NX_Path& tracePath);
  ~AP_ReportEngine() override;

  // Builds the element tree of the layout's root element.
  bool Parse(NX_Status& status, const Element& element) override;
  void SetLine(int32_t line) override { m_line = line; }

  bool CreateReport(NX_Status& status);
  bool Emit(NX_Status& status);
  void EmitRows(const AP_ReportTable& table);
  // The Data, Text and Image cells of all the table's columns.
  static int32_t CountCells(const AP_ReportTable& table);
  bool Execute(NX_Status& status);
  void DestroyReport();

  // The trace file of each form: "\PrintBoyReport.cpp" on the handheld, the program's folder
  // on the desktop.
  static NX_Path DefaultTracePath();

 private:
  void Trace(const NX_String& line);
  void TraceF(const char* format, ...) NX_PRINTF(2, 3);

  const Document& m_layout;
  AP_ReportKit* m_kit;
  uintptr_t m_report = 0;
  NX_File m_trace;
  NX_Path m_tracePath;
  bool m_traceFailed = false;
  AP_ReportRoot m_root;
  int32_t m_copies;
  int32_t m_line = 0;
};
