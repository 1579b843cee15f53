// Builds the print table of one transaction from a desktop layout file (AP_TxnPrinter.h): the
// rows of the five blocks, for the large printer (cells side by side in columns) or the small
// printer (cells flowing into lines). Internal to the two printers.
//
// Every text stays inside its cell: it keeps a point clear of the cell's left and right edges
// and of their borders (so the texts of neighbouring cells, and a field's label and value, are
// two points apart at least), and it is word-wrapped in the width it has
// (NX_Printer::WrapText: a word too long for it is broken inside it), its cell growing to hold
// its lines. So a field or total that does not fit its width takes a second row (and more), and
// a line cell is as tall as its text with the text's top inset below it too.
#pragma once

#include <cstdint>

#include "Admin/printing/AP_TxnFieldReader.h"
#include "NX_Common_V1/NX_Printer.h"
#include "NX_Common_V1/NX_Xml.h"

// Refuses a layout file: fails the status with "Xml layout file Corrupt: " followed by what is
// wrong and where ("Width '250' is outside 0 to 100 (element 'Cell' on line 7)"), and logs it.
bool AP_LayoutCorrupt(NX_Status& status, const char* what, const Element* element);

class AP_LayoutBuilder {
 public:
  AP_LayoutBuilder(NX_Status& status, NX_Printer& printer, AP_TxnFieldReader& reader, bool small)
      : m_status(status), m_printer(printer), m_reader(reader), m_small(small) {}

  // Checks that the five blocks are there (from the DocHeader on) and adds their rows to the
  // table; false with the status failed at the first fault.
  bool Build(Element* docHeader, NX_PrintTable& table);

  // The line block's rows of the last Build.
  NX_PrintRow* LineTitleRow() const { return m_lineTitle; }
  NX_PrintRow* LineRow() const { return m_lineRow; }

 private:
  // AP_LayoutCorrupt on the builder's status.
  bool Corrupt(const char* what, const Element* element) {
    return AP_LayoutCorrupt(m_status, what, element);
  }
  // The attribute as atol reads it, refused (Corrupt) outside low to high.
  bool Number(const Element* element, const char* name, int32_t low, int32_t high, int32_t* out);
  NX_PrintFont* Font(const Element* element);
  int32_t Percent(int32_t percent) const;
  NX_Ptr<NX_PrintText> AddText(NX_PrintCell& cell, const NX_String& text, NX_PrintFont* font,
                               int32_t left, int32_t top, int32_t right, int32_t bottom,
                               bool right_aligned = false);
  // The text wrapped in the width from left to right, added at top; answers the height it
  // takes: one line of the font (line height l), or the height of its wrapped lines.
  int32_t AddWrapped(NX_PrintCell& cell, const NX_String& text, NX_PrintFont* font, int32_t l,
                     int32_t left, int32_t top, int32_t right, bool right_aligned = false);
  // How far a text keeps from a cell's side: a point clear of the side's border of that
  // outline (0: none).
  int32_t Clear(int32_t outline) const { return (outline > 0 ? outline + 1 : 0) + m_point; }
  NX_String Source(const Element* element, const char* attribute = "Source");
  // A text of "-" that grows while its printed width stays below the width.
  NX_String Dashes(NX_PrintFont* font, int32_t width);

  bool FreeRow(Element* block, NX_PrintTable& table);
  // One free cell at x; its items, its borders and its height.
  bool FreeCell(Element* element, int32_t x, const NX_PrintCell* previous, NX_PrintCell& cell,
                int32_t* width, int32_t* percent);
  bool InfoRows(Element* block, NX_PrintTable& table);
  bool LineRows(Element* block, NX_PrintTable& table);
  // The small printer's line row; texts keep inset from their cells' sides.
  bool LineRowSmall(Element* block, NX_PrintFont* font, int32_t outline, int32_t inset,
                    NX_PrintRow& row);
  bool TotalsRow(Element* block, NX_PrintTable& table);
  // The small printer's row height: its cells' lines, each cell stretched to its line.
  int32_t StretchLines(NX_PrintRow& row);

  NX_Status& m_status;
  NX_Printer& m_printer;
  AP_TxnFieldReader& m_reader;
  bool m_small;
  int32_t m_width = 0;
  int32_t m_point = 1;  // pixels of a point across the page, rounded up
  NX_PrintRow* m_lineTitle = nullptr;
  NX_PrintRow* m_lineRow = nullptr;
};
