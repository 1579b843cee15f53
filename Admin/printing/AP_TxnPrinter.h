// The desktop's transaction printing: an invoice, estimate, credit memo or purchase order of a
// database printed through a desktop layout file of its type.
//
// AP_PrintTxnDocument shows the print dialog and, from the width of the chosen printer's paper,
// makes the printer: at most 2.5 inches wide (receipt and mobile printers) the small printer,
// wider ones the large printer. Each reads "<Type>_Large_AUS.xml" or "<Type>_Small_AUS.xml"
// ("Invoice", "Estimate", "CreditMemo", "PurchaseOrder") from the program folder at every run,
// builds a print table from it and the transaction's fields (AP_TxnFieldReader) and draws it.
//
// The large printer prints on pages: a row that would pass the page's bottom starts a new page;
// inside the line block the page breaks between transaction lines and the line block's title
// row is drawn again at the top of the new page. A transaction line taller than a page starts
// where it is and goes on from page to page, each page ending after a whole text line. The
// small printer prints on rolls and never breaks: its page grows with what it prints. Cells of
// the small printer flow into lines (AP_SmallPrinter::PrintRow).
//
// Layout files: an XML document whose root's Type is the upper-case type ("INVOICE",
// "ESTIMATE", "CREDITMEMO", "PURCHASEORDER"); the first "DocHeader" element and the four
// siblings after it are the five blocks: two free rows of cells, the info block (a column set
// of titled values), the line block (a column per line field) and the totals block (a box of
// label and value pairs). Numbers are read as atol reads them. A layout that lacks a block, an
// info block without its column set or a totals block without its box, a Width, Left or Right
// outside 0 to 100, an Outline outside 0 to 20 or a SpaceAfter outside 0 to 1000 is refused
// before anything is drawn with "Xml layout file Corrupt: " followed by what is wrong and the
// element and line where it is (also logged).
//
// Failures: every failure reaches the caller's status with its text; once the document started,
// a failed run aborts it, so no printout (and no PDF file) is left and the device context goes.
// A printer belongs to the user-interface thread and serves one Print.
#pragma once

#include <cstdint>
#include <vector>

#include "Admin/printing/AP_TxnFieldReader.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Printer.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"

// The type word of a transaction table ("Invoice" for 8100); null for any other table.
const char* AP_TxnTypeWord(int32_t tableId);
// The layout's Type of a transaction table ("INVOICE" for 8100); null for any other table.
const char* AP_TxnTypeName(int32_t tableId);

class AP_TxnPrinter : public NX_Printer {
 public:
  AP_TxnPrinter(const NX_String& programFolder, const NX_Schema* schema, const NX_Path& dbPath);
  ~AP_TxnPrinter() override;

  // Prints the transaction of the table (8100, 7700, 7300 or 8500) with that record id, as one
  // document.
  virtual void Print(NX_Status& status, int32_t tableId, int32_t recId) = 0;

  // The layout file the last run read.
  const NX_Path& LayoutPath() const { return m_layoutPath; }

 protected:
  // The run from the document's start to its end (the steps both printers share); the layout
  // name's size part is "_Large" or "_Small".
  void Run(NX_Status& status, int32_t tableId, int32_t recId, const char* size);
  // Reads the layout, the transaction, builds the table and prints it.
  virtual bool BuildAndPrint(NX_Status& status, int32_t tableId, int32_t recId) = 0;
  // Progress points of the run; nothing by default.
  virtual void Progress(NX_Status&, int32_t, const char*) {}
  // Makes the reader, loads it and checks the layout's Type and DocHeader; the DocHeader or
  // null with the status failed.
  Element* PrepareBuild(NX_Status& status, int32_t tableId, int32_t recId);
  // Releases what a run made.
  void ReleaseRun();

  NX_Ptr<Document> m_layout;
  NX_String m_programFolder;
  NX_Path m_layoutPath;
  AP_TxnFieldReader* m_reader = nullptr;
  const NX_Schema* m_schema;
  NX_Path m_dbPath;
  NX_Ptr<NX_PrintTable> m_table;
};

// The large printer's progress: reports nothing, as no window shows it. Its calls are kept.
class AP_PrintProgressSink {
 public:
  void Begin(NX_Status&) {}
  void Step(NX_Status&, int32_t /*position*/, int32_t /*total*/) {}
  void Text(NX_Status&, const char* /*text*/) {}
  void End(NX_Status&) {}
};

class AP_LargePrinter : public AP_TxnPrinter {
 public:
  using AP_TxnPrinter::AP_TxnPrinter;

  void Print(NX_Status& status, int32_t tableId, int32_t recId) override;
  // Ends the run: the reader and the table go; a failed status stays failed.
  void EndPrint(NX_Status& status) override;
  // Prints the row at y, starting a new page before a row (or a transaction line of the line
  // block) that would pass the page's bottom.
  void PrintRow(NX_Status& status, NX_PrintRow* row, int32_t y) override;

 protected:
  bool BuildAndPrint(NX_Status& status, int32_t tableId, int32_t recId) override;
  void Progress(NX_Status& status, int32_t step, const char* text) override;

 private:
  // Starts the next page; the drawing goes on at its top plus top.
  bool BreakPage(NX_Status& status, int32_t logicalY, int32_t top);
  void PrintLineRow(NX_Status& status, NX_PrintRow* row, int32_t y);
  // The lowest place at or above limit (and below top) where the transaction line of the row's
  // cells first to end - 1 may be cut: the limit or the edge of a text line, never through one;
  // top when there is none.
  int32_t CutBefore(NX_Status& status, NX_PrintRow* row, int32_t first, int32_t end, int32_t top,
                    int32_t limit);

  AP_PrintProgressSink m_progress;
  // The line block's rows: its title row is drawn again on each page the lines continue on.
  NX_PrintRow* m_lineTitleRow = nullptr;
  NX_PrintRow* m_lineRow = nullptr;
  // The table's y at the top of the current page, and where its content starts on that page.
  int32_t m_pageShift = 0;
  int32_t m_pageTop = 0;
};

class AP_SmallPrinter : public AP_TxnPrinter {
 public:
  using AP_TxnPrinter::AP_TxnPrinter;

  void Print(NX_Status& status, int32_t tableId, int32_t recId) override;
  void EndPrint(NX_Status& status) override;
  // The stacking rule: the row's cells flow into lines (AP_SmallLines); each line is drawn
  // below the one before it.
  void PrintRow(NX_Status& status, NX_PrintRow* row, int32_t y) override;

 protected:
  bool BuildAndPrint(NX_Status& status, int32_t tableId, int32_t recId) override;
};

// One line of a small printer's row: its first cell, how many cells, how tall, where it starts.
struct AP_SmallLine {
  int32_t first = 0;
  int32_t count = 0;
  int32_t height = 0;
  int32_t top = 0;
};
// The lines the row's cells flow into, in order: a cell starts a new line when its left edge
// lies left of the right edge of the cell before it, unless its stacking flag is clear (then it
// stays beside the cell before it). A line is as tall as its tallest cell (height from the
// cell's top to its bottom, below the line's top).
std::vector<AP_SmallLine> AP_SmallLines(const NX_PrintRow& row);

// The printer chooser of one print request.
class AP_PrintTxnDocument {
 public:
  AP_PrintTxnDocument() = default;
  AP_PrintTxnDocument(const AP_PrintTxnDocument&) = delete;
  AP_PrintTxnDocument& operator=(const AP_PrintTxnDocument&) = delete;
  // A printer chosen and not handed on is deleted.
  ~AP_PrintTxnDocument();

  // The print dialog, then the printer of the paper's class owning the device context; null
  // with the status failed (a cancelled dialog leaves the last error ERROR_CANCELLED). The
  // caller deletes the printer.
  AP_TxnPrinter* CreatePrinter(NX_Status& status, const NX_String& programFolder,
                               const NX_Schema* schema, const NX_Path& dbPath);
  bool ChoosePrinter(NX_Status& status);
  // The chosen printer's paper width in inches (0 when it has no horizontal resolution).
  double PrintableWidth(NX_Status& status);

  // Paper this wide or narrower prints with the small printer.
  static constexpr double kSmallPrinterInches = 2.5;

 private:
  plat::HDC m_dc = 0;
};

// The database viewer's Print: prints the transaction with that RecId of the table (nothing
// for a table other than the four transaction headers) from the database file, with the
// layouts of the program folder. A cancelled print dialog shows nothing and answers true; a
// failed print shows its text in a box captioned "Tovalo Printing" and answers false with the
// status failed. Any other failure to make the printer answers false with the status failed
// (the viewer's own box shows it).
bool AP_PrintTransaction(NX_Status& status, int32_t tableId, int32_t recId,
                         const NX_Schema* schema, const NX_Path& dbPath);
