// The small printer's part of the print table: the line row of flowing cells, and the lines a
// row's cells flow into.
#include <strings.h>

#include <algorithm>

#include "Admin/printing/AP_LayoutBuilder.h"
#include "Admin/printing/AP_TxnPrinter.h"

// Lays out the line block for the small printer, whose cells flow one after another into printed
// lines. LineRowSmall puts the cells of all transaction lines into a single row, AP_SmallLines
// splits that row where a cell starts left of the previous one's right edge, and StretchLines
// gives the cells of a line one height. PrintRow splits the row again by the same rule, so
// building and printing agree only while the lefts, rights and flags stay as built.
std::vector<AP_SmallLine> AP_SmallLines(const NX_PrintRow& row) {
  std::vector<AP_SmallLine> lines;
  const int32_t count = row.cells.GetCount();
  int32_t previousRight = 0;
  int32_t top = 0;
  for (int32_t i = 0; i < count; ++i) {
    const NX_PrintCell* cell = row.cells.GetAt(i).Get();
    const bool newLine = lines.empty() || (cell->rect.left < previousRight && cell->flag != 0);
    if (newLine) {
      if (!lines.empty()) top += lines.back().height;
      lines.push_back(AP_SmallLine{i, 0, 0, top});
    }
    AP_SmallLine& line = lines.back();
    ++line.count;
    line.height = std::max(line.height, cell->rect.bottom);
    previousRight = cell->rect.right;
  }
  return lines;
}

int32_t AP_LayoutBuilder::StretchLines(NX_PrintRow& row) {
  int32_t height = 0;
  for (const AP_SmallLine& line : AP_SmallLines(row)) {
    for (int32_t i = line.first; i < line.first + line.count; ++i) {
      row.cells.GetAt(i)->rect.bottom = line.height;
    }
    height += line.height;
  }
  return height;
}

bool AP_LayoutBuilder::LineRowSmall(Element* block, NX_PrintFont* font, int32_t o,
                                    int32_t inset, NX_PrintRow& row) {
  const int32_t count = m_reader.GetLineCount(m_status);
  int32_t lastLineFirst = 0;
  for (int32_t i = 0; i < count && m_status.IsGood(); ++i) {
    m_reader.SelectLine(m_status, i);
    lastLineFirst = row.cells.GetCount();
    int32_t x = 0;
    for (Element* column = block->FirstChild(); column; column = column->NextSibling()) {
      const bool field = strcasecmp(column->Name().c_str(), "Field") == 0;
      if (!field && strcasecmp(column->Name().c_str(), "Label") != 0) continue;
      int32_t percent = 0;
      if (!Number(column, "Width", 0, 100, &percent)) return false;
      const int32_t c = Percent(percent);
      const NX_String text = field ? Source(column) : column->GetAttribute("Text");
      NX_Ptr<NX_PrintCell> cell(new NX_PrintCell);
      cell->rect.left = x;
      cell->rect.right = x + c;
      cell->borderLeft = o != 0 ? 1 : 0;
      cell->borderWidth = o;
      const int32_t h = AddWrapped(*cell, text, font, 0, inset, o + 2, c - inset,
                                   column->GetAttribute("Justify") == "Right");
      // The text's top inset below it too.
      cell->rect.bottom = h + 2 * (o + 2);
      // Any text in Adjust, even "No", clears the flag, which keeps the cell on the current line
      // though it starts further left.
      if (!column->GetAttribute("Adjust").IsEmpty()) cell->flag = 0;
      row.cells.Add(cell);
      // A cell of 100 percent sends the next one back to 0, left of its right edge, so that one
      // opens a new line.
      x = percent == 100 ? 0 : x + c;
    }
    const int32_t made = row.cells.GetCount();
    // The cells carry only a left border, so the last one of a transaction line has to close the
    // right side.
    if (made > lastLineFirst && o != 0) row.cells.GetAt(made - 1)->borderRight = 1;
  }
  if (m_status.Failed()) return false;
  const int32_t height = StretchLines(row);
  if (o != 0) {
    // lastLineFirst still points at the first cell of the last transaction line, so the bottom
    // border closes that line alone.
    for (int32_t k = lastLineFirst; k < row.cells.GetCount(); ++k) {
      row.cells.GetAt(k)->borderBottom = 1;
    }
  }
  row.rect.right = 0;
  row.rect.bottom = o + height;
  return true;
}

void AP_SmallPrinter::PrintRow(NX_Status& status, NX_PrintRow* row, int32_t y) {
  if (!row) return;
  for (const AP_SmallLine& line : AP_SmallLines(*row)) {
    for (int32_t i = line.first; i < line.first + line.count && status.IsGood(); ++i) {
      PrintCell(status, row->cells.GetAt(i).Get(), y + line.top);
    }
  }
}
