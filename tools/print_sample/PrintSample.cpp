// tovalo-print-sample <printer> <folder>: prints a two-page sample table through the desktop
// printer on one of the PDF printers (fonts of its list, borders, right-aligned amounts, a
// wrapped note, accented letters and the euro sign) into the folder, and names the file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Printer.h"
#include "platform/os/plat_usage.h"
#include "platform/pdf/plat_pdf.h"
#include "platform/win/plat_gdi.h"

namespace {

// Prints a fixed two-page document through NX_Printer on a chosen PDF printer and names the
// resulting file. Sample is the state the steps share: main opens the document, then fills in the
// fonts and page width that the layout depends on. PrintPage builds one table for each page from
// rows made by Row, and prints it. The status in Sample is passed through the printer calls, and
// its description supplies the text when one of them fails. The list of printed documents is read
// only after EndDoc has succeeded.
struct Sample {
  NX_Printer printer;
  NX_Status status;
  int32_t width = 0;
  NX_PrintFont* title = nullptr;
  NX_PrintFont* body = nullptr;
  NX_PrintFont* note = nullptr;
};

// A row of cells as wide as the page's parts: each cell one text, left or right aligned.
struct CellText {
  const char* text;
  int32_t share;  // of 100
  bool right;
};

// Works in two passes over the cells: the first finds the tallest text, the second places the
// cells. All cells share one height, so it must be known before the first rectangle is made.
NX_Ptr<NX_PrintRow> Row(Sample& sample, NX_PrintFont* font, const std::vector<CellText>& cells,
                        int32_t border, int32_t spacing) {
  NX_Ptr<NX_PrintRow> row(new NX_PrintRow);
  int32_t height = sample.printer.LineHeight(sample.status, font);
  int32_t left = 0;
  for (const CellText& part : cells) {
    // Integer division rounds down. At a width of 600, shares of 50, 15 and 35 give 300, 90 and
    // 210; at other widths the cells can fall a few units short of the page.
    const int32_t cellWidth = sample.width * part.share / 100;
    // The text is measured at the same width it gets below, the cell less 4. If the two differed,
    // it could wrap into more lines than the height allows for.
    NX_PrintRect area(0, 0, cellWidth - 4, 0);
    height = std::max(height, sample.printer.MeasureTextInRect(sample.status, part.text, font, area));
  }
  for (const CellText& part : cells) {
    const int32_t cellWidth = sample.width * part.share / 100;
    NX_Ptr<NX_PrintCell> cell(new NX_PrintCell);
    cell->rect = NX_PrintRect(left, 0, cellWidth, height);
    cell->borderWidth = border;
    // A border of 0 also turns off the bottom line, so of the rows PrintPage makes only the
    // heading has one.
    cell->borderBottom = border > 0;
    NX_Ptr<NX_PrintText> text(new NX_PrintText);
    text->text = part.text;
    text->font = font;
    // Placed relative to the cell, not the page: 2 in from its left edge, which with the width
    // less 4 leaves 2 free on the right.
    text->rect = NX_PrintRect(2, 0, cellWidth - 4, height);
    text->alignment = part.right ? 1 : 0;
    cell->texts.Add(text);
    row->cells.Add(cell);
    left += cellWidth;
  }
  row->rect = NX_PrintRect(0, 0, sample.width, height);
  row->spacing = spacing;
  return row;
}

// The heading and the note are rows of a single cell with a share of 100, so they go through the
// same measuring and wrapping as the item lines.
bool PrintPage(Sample& sample, const char* heading, const std::vector<std::vector<CellText>>& lines,
               const char* note) {
  NX_PrintTable table;
  table.rows.Add(Row(sample, sample.title, {{heading, 100, false}}, 2, 10));
  for (const std::vector<CellText>& line : lines) {
    table.rows.Add(Row(sample, sample.body, line, 0, 0));
  }
  table.rows.Add(Row(sample, sample.note, {{note, 100, false}}, 0, 0));
  // A table that fails to print skips NewPage, and the false result makes main stop.
  return sample.printer.PrintPrintTable(sample.status, &table) &&
         sample.printer.NewPage(sample.status);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage =
      std::string(
          "usage: tovalo-print-sample <printer> <folder>\n"
          "\n"
          "Prints a two-page sample table through the desktop printer on a PDF printer into\n"
          "the folder, and names the file. Printers: \"") +
      plat::kPdfLetter + "\", \"" + plat::kPdfA4 + "\", \"" + plat::kPdfReceipt +
      "\".\n"
      "\n"
      "Exit status: 0 printed, 1 failed (the reason on standard error), 2 usage.\n";
  if (plat::AsksForUsage(argc, argv)) return plat::AnswerUsage(usage.c_str(), true);
  if (argc != 3) return plat::AnswerUsage(usage.c_str(), false);
  const std::string printer = argv[1];
  // The name must match exactly, case included. It is tested before any printer is registered or
  // opened.
  if (printer != plat::kPdfLetter && printer != plat::kPdfA4 && printer != plat::kPdfReceipt) {
    std::fprintf(stderr, "tovalo-print-sample: no PDF printer is named '%s'\n", printer.c_str());
    return 2;
  }
  // Ties the PDF printers to the output folder before CreateDC asks for one of them by name.
  plat::RegisterPdfPrinters(argv[2]);
  Sample sample;
  sample.printer.SetDC(plat::CreateDC("WINSPOOL", printer.c_str(), nullptr, nullptr));
  if (!sample.printer.StartDoc(sample.status)) {
    // The reason is printed before EndDoc, which is handed the same status object and could change
    // it.
    std::fprintf(stderr, "tovalo-print-sample: %s\n", sample.status.Description().c_str());
    sample.printer.EndDoc(sample.status);
    return 1;
  }
  // The receipt printer gets smaller type: 12, 8 and 8 in place of 16, 10 and 10.
  const bool roll = printer == plat::kPdfReceipt;
  NX_PrintFontList& fonts = sample.printer.Fonts();
  sample.title = fonts.Find(sample.status, "Times New Roman", roll ? 12 : 16);
  sample.body = fonts.Find(sample.status, "Courier", roll ? 8 : 10);
  sample.note = fonts.Find(sample.status, "Times New Roman", roll ? 8 : 10);
  sample.width = sample.printer.PageWidth(sample.status);
  // The sample's texts are the system's 8-bit text: \xE9 is e acute, \xFC u umlaut, \x80 the euro.
  const bool printed =
      sample.status.IsGood() &&
      PrintPage(sample, "Invoice 1001 \x96 Caf\xE9 M\xFCller",
                {{{"Item", 50, false}, {"Qty", 15, true}, {"Amount", 35, true}},
                 {{"Espresso", 50, false}, {"2", 15, true}, {"\x80 4.80", 35, true}},
                 {{"Cr\xE8me br\xFBl\xE9" "e", 50, false}, {"1", 15, true}, {"\x80 6.50", 35, true}},
                 {{"Tea", 50, false}, {"3", 15, true}, {"\x80 7.20", 35, true}}},
                "Thank you for your visit. Prices include VAT; this note is long enough to wrap "
                "onto a second line in its cell.") &&
      PrintPage(sample, "Totals",
                {{{"Subtotal", 60, false}, {"\x80 18.50", 40, true}},
                 {{"Discount", 60, false}, {"-\x80 1.00", 40, true}},
                 {{"Total", 60, false}, {"\x80 17.50", 40, true}}},
                "Payment due within 30 days.");
  // Covers a bad status left by the font and width calls as well as a failed page. The conditions
  // are tested in order, so the second page is not tried after the first fails.
  if (!printed) {
    std::fprintf(stderr, "tovalo-print-sample: %s\n", sample.status.Description().c_str());
    sample.printer.EndDoc(sample.status);
    return 1;
  }
  // Closing the document can fail even when both pages went through, so its result decides the
  // exit status too.
  if (!sample.printer.EndDoc(sample.status)) {
    std::fprintf(stderr, "tovalo-print-sample: %s\n", sample.status.Description().c_str());
    return 1;
  }
  const std::vector<plat::PrintedDocument> spool = plat::GetPrintedDocuments();
  // The list is tested for being empty first, since back() needs at least one element. The last
  // entry is taken as the document just printed.
  if (spool.empty() || spool.back().output.empty()) {
    std::fprintf(stderr, "tovalo-print-sample: no file was written\n");
    return 1;
  }
  std::printf("%s: %d pages, %s\n", printer.c_str(), spool.back().pages,
              spool.back().output.c_str());
  return 0;
}
