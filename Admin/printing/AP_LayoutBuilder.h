// Builds the print table of one transaction from a desktop layout file (AP_TxnPrinter.h): the
// rows of the five blocks, for the large printer (cells side by side in columns) or the small
// printer (cells flowing into lines). Internal to the two printers.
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
  NX_String Source(const Element* element, const char* attribute = "Source");
  // A text of "-" that grows while its printed width stays below the width (or, when reach is
  // set, until it reaches the width).
  NX_String Dashes(NX_PrintFont* font, int32_t width, bool reach);

  bool FreeRow(Element* block, NX_PrintTable& table);
  // One free cell at x; its items, its borders and its height.
  bool FreeCell(Element* element, int32_t x, const NX_PrintCell* previous, NX_PrintCell& cell,
                int32_t* width, int32_t* percent);
  bool InfoRows(Element* block, NX_PrintTable& table);
  bool LineRows(Element* block, NX_PrintTable& table);
  bool LineRowSmall(Element* block, NX_PrintFont* font, int32_t outline, NX_PrintRow& row);
  bool TotalsRow(Element* block, NX_PrintTable& table);
  // The small printer's row height: its cells' lines, each cell stretched to its line.
  int32_t StretchLines(NX_PrintRow& row);

  NX_Status& m_status;
  NX_Printer& m_printer;
  AP_TxnFieldReader& m_reader;
  bool m_small;
  int32_t m_width = 0;
  NX_PrintRow* m_lineTitle = nullptr;
  NX_PrintRow* m_lineRow = nullptr;
};
