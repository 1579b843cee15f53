// The print run of both printers, the large printer's pages, and the printer chooser.
#include "Admin/printing/AP_TxnPrinter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Admin/printing/AP_LayoutBuilder.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "platform/os/plat_error.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_printdlg.h"

namespace {

// The word becomes part of the layout's file name, and the name must equal the Type attribute of
// the layout's root.
struct TxnType {
  int32_t tableId;
  const char* word;
  const char* name;
};

// Every table listed here needs its case in AP_NewTxnFieldReader too, because PrepareBuild uses
// the reader as soon as the type's name is found.
constexpr TxnType kTypes[] = {{8100, "Invoice", "INVOICE"},
                              {7700, "Estimate", "ESTIMATE"},
                              {7300, "CreditMemo", "CREDITMEMO"},
                              {8500, "PurchaseOrder", "PURCHASEORDER"}};

const TxnType* TypeOf(int32_t tableId) {
  for (const TxnType& type : kTypes) {
    if (type.tableId == tableId) return &type;
  }
  return nullptr;
}

}  // namespace

const char* AP_TxnTypeWord(int32_t tableId) {
  const TxnType* type = TypeOf(tableId);
  return type ? type->word : nullptr;
}

const char* AP_TxnTypeName(int32_t tableId) {
  const TxnType* type = TypeOf(tableId);
  return type ? type->name : nullptr;
}

AP_TxnPrinter::AP_TxnPrinter(const NX_String& programFolder, const NX_Schema* schema,
                             const NX_Path& dbPath)
    : m_programFolder(programFolder), m_schema(schema), m_dbPath(dbPath) {}

AP_TxnPrinter::~AP_TxnPrinter() {
  // Covers a printer that goes before its run reached EndPrint. After EndPrint there is nothing
  // left to release.
  ReleaseRun();
}

// The reader is reference counted, so it is released, not deleted. Clearing the pointer makes a
// second call do nothing.
void AP_TxnPrinter::ReleaseRun() {
  if (m_reader) m_reader->Release();
  m_reader = nullptr;
}

// Failures travel in the status, not in return values: once the document has started, every path
// goes through EndDoc and then EndPrint.
void AP_TxnPrinter::Run(NX_Status& status, int32_t tableId, int32_t recId, const char* size) {
  PrinterDebugCheckCtrlKey();
  Progress(status, 10, "Starting Printing");
  BeginPrint(status);
  Progress(status, 20, "Opening Printer");
  // With no document started there is nothing for EndDoc to end, but EndPrint must still run to
  // clean up.
  if (!StartDoc(status)) {
    EndPrint(status);
    return;
  }
  const char* word = AP_TxnTypeWord(tableId);
  if (!word) {
    status.SetDescription("Could not determine type");
  } else {
    m_layoutPath = NX_Path(m_programFolder.c_str());
    // Table 8100 with "_Large" gives "Invoice_Large_AUS.xml" in the program folder.
    m_layoutPath.Append(FormatString("%s%s_AUS.xml", word, size).c_str());
    Progress(status, 30, "Getting XML Layout");
    m_layout = NX_Ptr<Document>(new Document);
    m_layout->LoadFile(m_layoutPath);
    // LoadFile takes no status, so its failure is picked up from the thread's status. It is moved
    // to the caller's and reset, or a later check of the thread's status would find it again.
    NX_Status& thread = NX_Status::ThreadStatus();
    if (thread.Failed()) {
      status.Assign(thread);
      thread.Reset();
    } else {
      // The result is not needed, as a failure is in the status that EndDoc gets next.
      BuildAndPrint(status, tableId, recId);
    }
  }
  EndDoc(status);
  EndPrint(status);
}

Element* AP_TxnPrinter::PrepareBuild(NX_Status& status, int32_t tableId, int32_t recId) {
  const char* typeName = AP_TxnTypeName(tableId);
  if (!typeName) {
    status.SetDescription("Type String not Valid");
    return nullptr;
  }
  // Drops a reader left from an earlier run before the pointer is overwritten.
  ReleaseRun();
  m_reader = AP_NewTxnFieldReader(tableId, recId, m_schema, m_dbPath);
  m_reader->AddRef();
  // On failure the reader stays in m_reader until EndPrint releases it.
  if (!m_reader->Load(status)) return nullptr;
  Element* root = m_layout ? m_layout->Root() : nullptr;
  // Stops a file that has the right name but holds another type's layout, as well as one without a
  // root.
  if (!root || root->GetAttribute("Type") != typeName) {
    status.SetDescriptionF("Unable to find %s layout in file %s", typeName, m_layoutPath.CStr());
    LogText(status.Description().c_str());
    return nullptr;
  }
  Element* header = root->Find("DocHeader");
  if (!header) AP_LayoutCorrupt(status, "no element is named DocHeader", root);
  return header;
}

// The large printer.

void AP_LargePrinter::Print(NX_Status& status, int32_t tableId, int32_t recId) {
  m_progress.Begin(status);
  Run(status, tableId, recId, "_Large");
}

void AP_LargePrinter::Progress(NX_Status& status, int32_t step, const char* text) {
  m_progress.Step(status, step, 100);
  m_progress.Text(status, text);
}

void AP_LargePrinter::EndPrint(NX_Status& status) {
  m_progress.End(status);
  ReleaseRun();
  m_table = nullptr;
  // The rows must not be used once the table they were built with is gone.
  m_lineTitleRow = m_lineRow = nullptr;
}

bool AP_LargePrinter::BuildAndPrint(NX_Status& status, int32_t tableId, int32_t recId) {
  Element* header = PrepareBuild(status, tableId, recId);
  if (!header) return false;
  Progress(status, 40, "Finding Data");
  Progress(status, 50, "Building PrintTables");
  m_table = NX_Ptr<NX_PrintTable>(new NX_PrintTable);
  AP_LayoutBuilder builder(status, *this, *m_reader, false);
  if (!builder.Build(header, *m_table)) return false;
  // Both rows must be known before printing starts, because PrintRow recognises the line block by
  // comparing pointers.
  m_lineTitleRow = builder.LineTitleRow();
  m_lineRow = builder.LineRow();
  Progress(status, 60, "Sending Data to Printer");
  m_pageShift = m_pageTop = 0;
  // The final NewPage ends the last page and is skipped when the table failed to print.
  return PrintPrintTable(status, m_table.Get()) && NewPage(status);
}

// Moves the origin so that logicalY lands at top: with 1500 and 40 the shift is 1460, and y 1500
// is drawn at 40. When NewPage fails the shift stays as it was.
bool AP_LargePrinter::BreakPage(NX_Status& status, int32_t logicalY, int32_t top) {
  if (!NewPage(status)) return false;
  m_pageShift = logicalY - top;
  m_pageTop = top;
  return true;
}

void AP_LargePrinter::PrintRow(NX_Status& status, NX_PrintRow* row, int32_t y) {
  if (!row || status.Failed()) return;
  if (row == m_lineRow) {
    PrintLineRow(status, row, y);
    return;
  }
  int32_t bottom = row->rect.Height();
  // The line block's title goes to the next page with its first line when they do not fit.
  if (row == m_lineTitleRow && m_lineRow && m_lineRow->cells.GetCount() > 0) {
    // The first cell belongs to the first transaction line, so its height stands for that line's.
    bottom += m_lineRow->cells.GetAt(0)->rect.Height();
  }
  const int32_t drawn = y - m_pageShift;
  // A row already at the top of the page is drawn there even when it is too tall, as a break would
  // only leave an empty page.
  if (drawn > m_pageTop && drawn + bottom > PageHeight(status)) {
    if (!BreakPage(status, y, 0)) return;
  }
  // The shift is read again here because BreakPage may have changed it.
  NX_Printer::PrintRow(status, row, y - m_pageShift);
}

int32_t AP_LargePrinter::CutBefore(NX_Status& status, NX_PrintRow* row, int32_t first,
                                   int32_t end, int32_t top, int32_t limit) {
  // A cut may fall at the limit or at the edge of a text line, never through one.
  std::vector<std::pair<int32_t, int32_t>> spans;
  // The limit itself is the best cut, when no text line crosses it.
  std::vector<int32_t> candidates{limit};
  for (int32_t i = first; i < end; ++i) {
    const NX_PrintCell* cell = row->cells.GetAt(i).Get();
    for (int32_t k = 0; k < cell->texts.GetCount(); ++k) {
      for (const NX_PrintLine& line : TextLines(status, *cell->texts.GetAt(k))) {
        // The text lines are measured from their cell's top; adding it makes the spans of all the
        // cells comparable.
        spans.emplace_back(cell->rect.top + line.top, cell->rect.top + line.bottom);
        candidates.push_back(spans.back().first);
        candidates.push_back(spans.back().second);
      }
    }
  }
  int32_t cut = top;
  for (int32_t candidate : candidates) {
    if (candidate <= cut || candidate > limit) continue;
    bool through = false;
    for (const auto& [lineTop, lineBottom] : spans) {
      // The comparison is strict, so an edge may be cut but not the inside of a line. With limit
      // 100 and lines at 80 to 95, 95 to 110 and, in another cell, 90 to 105, the limit and the
      // edges 95 and 90 each cross a line, so the cut is 80.
      through = through || (lineTop < candidate && candidate < lineBottom);
    }
    if (!through) cut = candidate;
  }
  return cut;
}

void AP_LargePrinter::PrintLineRow(NX_Status& status, NX_PrintRow* row, int32_t y) {
  const int32_t pageHeight = PageHeight(status);
  const int32_t titleHeight = m_lineTitleRow ? m_lineTitleRow->rect.Height() : 0;
  const int32_t count = row->cells.GetCount();
  auto newPage = [&](int32_t logicalY) {
    if (!BreakPage(status, logicalY, titleHeight)) return false;
    // Calls the base directly: this class's own PrintRow would check the title for a page break
    // again.
    if (m_lineTitleRow) NX_Printer::PrintRow(status, m_lineTitleRow, 0);
    return status.IsGood();
  };
  // The cells of one transaction line share their top.
  for (int32_t first = 0; first < count && status.IsGood();) {
    const NX_PrintRect& lineRect = row->cells.GetAt(first)->rect;
    int32_t end = first + 1;
    while (end < count && row->cells.GetAt(end)->rect.top == lineRect.top) ++end;
    const int32_t drawnTop = y - m_pageShift + lineRect.top;
    // Only a line that fits below the title on a new page is moved there whole. With a page of
    // 1000 and a title of 50, a line of 900 is moved, while one of 960 starts where it is and is
    // cut.
    const bool fitsFreshPage = titleHeight + lineRect.Height() <= pageHeight;
    if (drawnTop > m_pageTop && drawnTop + lineRect.Height() > pageHeight && fitsFreshPage) {
      if (!newPage(y + lineRect.top)) return;
    }
    // A line taller than a page goes on from page to page, cut between whole text lines.
    int32_t top = lineRect.top;
    while (status.IsGood()) {
      // The space left on this page below the part already printed; top and bottom are in the
      // row's coordinates.
      const int32_t room = pageHeight - (y - m_pageShift + top);
      int32_t bottom = lineRect.bottom;
      if (bottom - top > room) {
        bottom = CutBefore(status, row, first, end, top, top + room);
        if (bottom == top) {
          // Not one text line fits here: the next page; a text line taller than a whole page
          // is drawn past its end with the rest of the line.
          if (y - m_pageShift + top > m_pageTop) {
            // After this break the rest starts exactly at m_pageTop, so the test above fails the
            // next time round and the loop cannot turn pages forever.
            if (!newPage(y + top)) return;
            continue;
          }
          bottom = lineRect.bottom;
        }
      }
      const bool whole = top == lineRect.top && bottom == lineRect.bottom;
      for (int32_t i = first; i < end && status.IsGood(); ++i) {
        NX_PrintCell* cell = row->cells.GetAt(i).Get();
        if (whole) {
          PrintCell(status, cell, y - m_pageShift);
        } else {
          PrintCellPart(status, cell, y - m_pageShift, top, bottom);
        }
      }
      if (bottom >= lineRect.bottom) break;
      if (!newPage(y + bottom)) return;
      top = bottom;
    }
    first = end;
  }
}

// The small printer.

void AP_SmallPrinter::Print(NX_Status& status, int32_t tableId, int32_t recId) {
  Run(status, tableId, recId, "_Small");
}

void AP_SmallPrinter::EndPrint(NX_Status&) {
  ReleaseRun();
  m_table = nullptr;
}

bool AP_SmallPrinter::BuildAndPrint(NX_Status& status, int32_t tableId, int32_t recId) {
  Element* header = PrepareBuild(status, tableId, recId);
  if (!header) return false;
  m_table = NX_Ptr<NX_PrintTable>(new NX_PrintTable);
  // The last argument is what tells the builder apart for the two printers: true here, false for
  // the large one.
  AP_LayoutBuilder builder(status, *this, *m_reader, true);
  if (!builder.Build(header, *m_table)) return false;
  const bool printed = PrintPrintTable(status, m_table.Get());
  // The page ends whether or not the table printed (a failure aborts the document anyway).
  const bool paged = NewPage() > 0;
  // NewPage without a status reports only by its result, so the error text is fetched here, unless
  // an earlier failure already gave the reason.
  if (!paged && status.IsGood()) status.SetDescription(ErrorText());
  return printed && paged;
}

// The chooser.

AP_PrintTxnDocument::~AP_PrintTxnDocument() {
  if (m_dc) plat::DeleteDC(m_dc);
}

bool AP_PrintTxnDocument::ChoosePrinter(NX_Status& status) {
  if (status.Failed()) return false;
  plat::PRINTDLG dialog;
  dialog.lStructSize = 66;
  // Asks the dialog to return a device context in hDC; without this flag the check below would
  // find none.
  dialog.Flags = plat::PD_RETURNDC;
  dialog.nCopies = 1;
  if (!plat::PrintDlg(&dialog) || !dialog.hDC) {
    status.SetDescription(NX_Printer::ErrorText());
    return false;
  }
  // The earlier choice is dropped only once a new one is made, so a cancelled dialog leaves it in
  // place.
  if (m_dc) plat::DeleteDC(m_dc);
  m_dc = dialog.hDC;
  return true;
}

double AP_PrintTxnDocument::PrintableWidth(NX_Status& status) {
  if (status.Failed() || !m_dc) return 0;
  const int32_t resolution = plat::GetDeviceCaps(m_dc, plat::LOGPIXELSX);
  if (resolution <= 0) return 0;
  // Device units of the whole paper width divided by units per inch. The cast matters: 576 / 203
  // is 2.84 and picks the large printer, while integer division would give 2 and pick the small
  // one.
  return static_cast<double>(plat::GetDeviceCaps(m_dc, plat::PHYSICALWIDTH)) / resolution;
}

AP_TxnPrinter* AP_PrintTxnDocument::CreatePrinter(NX_Status& status,
                                                  const NX_String& programFolder,
                                                  const NX_Schema* schema,
                                                  const NX_Path& dbPath) {
  if (!ChoosePrinter(status)) return nullptr;
  const double width = PrintableWidth(status);
  AP_TxnPrinter* printer = nullptr;
  // A width of 0, given when the resolution is not known, also leads to the small printer.
  if (width <= kSmallPrinterInches) {
    printer = new AP_SmallPrinter(programFolder, schema, dbPath);
  } else {
    printer = new AP_LargePrinter(programFolder, schema, dbPath);
  }
  // The device context passes to the printer here. Clearing m_dc keeps the destructor from
  // deleting it while the printer uses it.
  printer->SetDC(m_dc);
  m_dc = 0;
  return printer;
}
