// The print table of a desktop layout: free rows, the info block, the line block and totals.
#include "Admin/printing/AP_LayoutBuilder.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Admin/printing/AP_TxnPrinter.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/win/plat_gdi.h"

namespace {

// Turns the five blocks of a layout and the data of one document into rows, cells and texts with
// printer coordinates. Build checks the blocks, sets the page width and point size, and runs the
// row methods in page order; each measures its texts, sizes its cells from them and then adds its
// finished rows to the table. Columns are percentages of the page width. With m_small set, cells
// flow and stack instead of standing side by side. Measuring failures collect in m_status, which
// the row methods test before they go on.
bool NameIs(const Element* element, const char* name) {
  return strcasecmp(element->Name().c_str(), name) == 0;
}

NX_PrintRect Box(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  NX_PrintRect rect;
  rect.left = left;
  rect.top = top;
  rect.right = right;
  rect.bottom = bottom;
  return rect;
}

// Most callers pass 0 as the bottom and set it later, once the wrapped text has given the height.
NX_Ptr<NX_PrintCell> NewCell(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  NX_Ptr<NX_PrintCell> cell(new NX_PrintCell);
  cell->rect = Box(left, top, right, bottom);
  return cell;
}

// The last cell of a row, or null.
NX_PrintCell* LastCell(NX_PrintRow& row) {
  const int32_t count = row.cells.GetCount();
  return count > 0 ? row.cells.GetAt(count - 1).Get() : nullptr;
}

}  // namespace

bool AP_LayoutCorrupt(NX_Status& status, const char* what, const Element* element) {
  status.SetDescriptionF("Xml layout file Corrupt: %s (element '%s' on line %d)", what,
                         element ? element->Name().c_str() : "", element ? element->Line() : 0);
  LogPrintf("*** %s ***", status.Description().c_str());
  return false;
}

// Reads a whole number and checks its range; out is written only on success. Reading stops at the
// first character that is no digit, so "12abc" gives 12, and an empty text gives 0, which passes
// wherever low is 0.
bool AP_LayoutBuilder::Number(const Element* element, const char* name, int32_t low, int32_t high,
                              int32_t* out) {
  const NX_String text = element->GetAttribute(name);
  errno = 0;
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  // A number with too many digits counts as the end of the 64-bit range, so it fails the check
  // below and never reaches the narrowing cast.
  if (errno == ERANGE) value = value < 0 ? LLONG_MIN : LLONG_MAX;
  if (value < low || value > high) {
    const NX_String what = FormatString("%s '%s' is outside %d to %d", name, text.c_str(),
                                        static_cast<int>(low), static_cast<int>(high));
    return Corrupt(what.c_str(), element);
  }
  *out = static_cast<int32_t>(value);
  return true;
}

NX_PrintFont* AP_LayoutBuilder::Font(const Element* element) {
  const NX_String face = element->GetAttribute("Typeface");
  const long long points = std::strtoll(element->GetAttribute("Fontsize").c_str(), nullptr, 10);
  // Clamped before it is narrowed: "5000000000" becomes 2147483647 instead of wrapping round to
  // 705032704. A null answer from Font makes the callers give up with false.
  const int32_t size = static_cast<int32_t>(std::clamp<long long>(points, INT32_MIN, INT32_MAX));
  return m_printer.Fonts().Find(m_status, face.c_str(), size);
}

int32_t AP_LayoutBuilder::Percent(int32_t percent) const {
  // MulDiv rounds to the nearest unit and multiplies in 64 bits: 33 percent of a width of 4961 is
  // 1637.13, so 1637. Each column is rounded on its own, so a row's columns may miss the page
  // width by a few units.
  return plat::MulDiv(m_width, percent, 100);
}

// The text's rectangle counts from the corner of its cell, not of the row: line cells sit at x and
// rowY, yet their texts start at the inset and o + 2.
NX_Ptr<NX_PrintText> AP_LayoutBuilder::AddText(NX_PrintCell& cell, const NX_String& text,
                                               NX_PrintFont* font, int32_t left, int32_t top,
                                               int32_t right, int32_t bottom, bool right_aligned) {
  NX_Ptr<NX_PrintText> item(new NX_PrintText);
  item->text = text;
  item->font = font;
  item->rect = Box(left, top, right, bottom);
  item->alignment = right_aligned ? 1 : 0;
  cell.texts.Add(item);
  return item;
}

// Answers the height used, so the caller can move down by it or keep the tallest. l is the least
// height: with l 40, a text measured at 38 takes 40 and one of three lines measured at 120 takes
// 120. A right edge at or before the left one still gives a box one unit wide.
int32_t AP_LayoutBuilder::AddWrapped(NX_PrintCell& cell, const NX_String& text, NX_PrintFont* font,
                                     int32_t l, int32_t left, int32_t top, int32_t right,
                                     bool right_aligned) {
  const int32_t width = std::max(right - left, 1);
  const NX_String wrapped = m_printer.WrapText(m_status, text, font, width);
  const int32_t height =
      std::max(l, m_printer.MeasureTextInRect(m_status, wrapped, font, Box(0, 0, width, 0)));
  AddText(cell, wrapped, font, left, top, left + width, top + height, right_aligned);
  return height;
}

// For a line column the value depends on the line last chosen with SelectLine, so LineRows selects
// the line before it calls this.
NX_String AP_LayoutBuilder::Source(const Element* element, const char* attribute) {
  NX_String text;
  return m_reader.GetSource(text, m_status, element->GetAttribute(attribute).c_str());
}

NX_String AP_LayoutBuilder::Dashes(NX_PrintFont* font, int32_t width) {
  NX_String text("-");
  int32_t printed = m_printer.TextWidth(m_status, text, font);
  // A font that measures nothing would never reach the width.
  while (printed > 0 && text.GetLength() < 4096) {
    NX_String longer = text + "-";
    const int32_t next = m_printer.TextWidth(m_status, longer, font);
    // The result stays strictly narrower than width, apart from the first dash, which is always
    // kept. With dashes 8 wide, a width of 96 gives 11 of them, since 12 measure exactly 96;
    // callers therefore pass one more than the room they have, and 97 gives 12.
    if (next <= printed || next >= width) break;
    text = longer;
    printed = next;
  }
  return text;
}

bool AP_LayoutBuilder::Build(Element* docHeader, NX_PrintTable& table) {
  // Cleared first, so a build that fails before the line block leaves no pointers to the rows of
  // an earlier table.
  m_lineTitle = m_lineRow = nullptr;
  Element* blocks[5] = {docHeader};
  static const char* const kBlockNames[] = {"DocHeader", "the second free block",
                                            "the info block", "the line block",
                                            "the totals block"};
  for (int32_t i = 1; i < 5; ++i) {
    // The blocks are known by their position as siblings and not by their element names; the names
    // above serve the error message only.
    blocks[i] = blocks[i - 1]->NextSibling();
    if (!blocks[i]) {
      return Corrupt(FormatString("%s is missing", kBlockNames[i]).c_str(), blocks[i - 1]);
    }
  }
  // InfoRows and TotalsRow use the first child of their block without testing it, so both are
  // checked before any row is built.
  if (!blocks[2]->FirstChild()) return Corrupt("the info block has no column set", blocks[2]);
  if (!blocks[4]->FirstChild()) return Corrupt("the totals block has no box", blocks[4]);
  m_width = m_printer.PageWidth(m_status);
  const int32_t dpi = plat::GetDeviceCaps(m_printer.GetDC(), plat::LOGPIXELSX);
  // Printer units in one point, rounded up: 600 dpi gives 671 / 72, so 9. The lower bound of 1
  // keeps the gap between label and value from vanishing when the device reports no resolution.
  m_point = std::max(1, (dpi + 71) / 72);
  // The row methods need m_width and m_point, so they come last. The first failure stops the
  // chain, and rows added before it stay in the table.
  return FreeRow(blocks[0], table) && FreeRow(blocks[1], table) && InfoRows(blocks[2], table) &&
         LineRows(blocks[3], table) && TotalsRow(blocks[4], table);
}

bool AP_LayoutBuilder::FreeCell(Element* element, int32_t x, const NX_PrintCell* previous,
                                NX_PrintCell& cell, int32_t* width, int32_t* percent) {
  int32_t o = 0;
  int32_t split = 0;
  if (!Number(element, "Width", 0, 100, percent) || !Number(element, "Outline", 0, 20, &o) ||
      !Number(element, "Split", 0, 100, &split)) {
    return false;
  }
  const int32_t c = Percent(*percent);
  *width = c;
  // The bottom is open until the items have been stacked; yc runs down the cell while they are
  // added.
  cell.rect = Box(x, 0, x + c, 0);
  cell.borderWidth = o;
  if (o != 0) {
    cell.borderTop = cell.borderBottom = cell.borderRight = 1;
    // Adjacent bordered cells share one line; a small printer's cell that starts a line has
    // its own.
    const bool shared = previous && previous->borderRight && !(m_small && x == 0);
    cell.borderLeft = shared ? 0 : 1;
  }
  // The texts' room.
  const int32_t left = Clear(cell.borderLeft ? o : 0);
  const int32_t right = c - Clear(o);
  int32_t yc = 0;
  for (Element* item = element->FirstChild(); item; item = item->NextSibling()) {
    NX_PrintFont* font = Font(item);
    if (!font) return false;
    const int32_t l = m_printer.LineHeight(m_status, font);
    // The border's width is added before every item, not just the first, so it also spaces the
    // items. With o 5 and two items 40 high, yc goes 5, 45, 50, 90 and the cell ends at 95.
    if (cell.borderTop) yc += o;
    // An item is a line of its font high, or as high as its texts' wrapped lines.
    int32_t height = l;
    if (NameIs(item, "Label")) {
      const NX_String text = item->GetAttribute("Text");
      if (!text.IsEmpty()) height = AddWrapped(cell, text, font, l, left, yc, right);
    } else if (NameIs(item, "Field")) {
      const NX_String label = item->GetAttribute("Label");
      const bool hasSource = !item->GetAttribute("Source").IsEmpty();
      if (!label.IsEmpty()) {
        // The label takes its share of the cell (or its own width); the value starts two
        // points after it at least.
        const int32_t s = split != 0 ? plat::MulDiv(c, split, 100)
                                     : m_printer.TextWidth(m_status, label, font);
        // With c 1000, split 30, o 5 and m_point 9, s is 300, the label ends at 292 and the value
        // starts at 310. Without a split, a label 200 wide in a cell whose left is 12 ends at 212
        // and the value starts at 230.
        const int32_t labelRight = split != 0 ? s + 2 * o - 2 * m_point : left + s;
        const int32_t valueLeft = std::max(s + 2 * o, labelRight + 2 * m_point);
        height = AddWrapped(cell, label, font, l, left, yc, std::max(labelRight, left + 1));
        if (hasSource) {
          // The value starts at least one unit before the right edge, even when the label fills
          // the cell, and the item becomes as high as the taller of the two.
          height = std::max(height, AddWrapped(cell, Source(item), font, l,
                                               std::min(valueLeft, right - 1), yc, right));
        }
      } else if (hasSource) {
        height = AddWrapped(cell, Source(item), font, l, left, yc, right);
      }
    } else if (m_small && NameIs(item, "SeparatorBar")) {
      // On other printers a separator prints nothing here, but it still takes up one line of its
      // font.
      AddText(cell, Dashes(font, right - left + 1), font, left, yc, right, yc + l);
    }
    if (m_status.Failed()) return false;
    yc += height;
  }
  cell.rect.bottom = o + yc;
  return true;
}

bool AP_LayoutBuilder::FreeRow(Element* block, NX_PrintTable& table) {
  NX_Ptr<NX_PrintRow> row(new NX_PrintRow);
  if (!Number(block, "SpaceAfter", 0, 1000, &row->spacing)) return false;
  int32_t x = 0;
  int32_t tallest = 0;
  for (Element* element = block->FirstChild(); element; element = element->NextSibling()) {
    NX_Ptr<NX_PrintCell> cell(new NX_PrintCell);
    int32_t width = 0;
    int32_t percent = 0;
    if (!FreeCell(element, x, LastCell(*row), *cell, &width, &percent)) return false;
    tallest = std::max(tallest, cell->rect.bottom);
    row->cells.Add(cell);
    // The small printer's cells flow: a full-width cell ends its line.
    x = m_small && percent == 100 ? 0 : x + width;
  }
  if (m_small) {
    row->rect = Box(0, 0, m_width, StretchLines(*row));
  } else {
    // Every cell gets the height of the tallest, so the lower borders of the row form one line.
    for (int32_t i = 0; i < row->cells.GetCount(); ++i) row->cells.GetAt(i)->rect.bottom = tallest;
    row->rect = Box(0, 0, m_width, tallest);
  }
  table.rows.Add(row);
  return true;
}

// Builds two rows in one pass over the columns, labels above and values below, so that both cells
// of a column share the same x and width. The space after the block belongs to the value row,
// which keeps the pair together.
bool AP_LayoutBuilder::InfoRows(Element* block, NX_PrintTable& table) {
  Element* columns = block->FirstChild();
  NX_Ptr<NX_PrintRow> title(new NX_PrintRow);
  NX_Ptr<NX_PrintRow> values(new NX_PrintRow);
  int32_t o = 0;
  if (!Number(block, "SpaceAfter", 0, 1000, &values->spacing) ||
      !Number(columns, "Outline", 0, 20, &o)) {
    return false;
  }
  NX_PrintFont* font = Font(columns);
  if (!font) return false;
  const int32_t l = m_printer.LineHeight(m_status, font);
  int32_t x = 0;
  // Each row is as tall as its tallest text (a line of the font at least).
  int32_t heights[2] = {l, l};
  for (Element* column = columns->FirstChild(); column; column = column->NextSibling()) {
    int32_t percent = 0;
    if (!Number(column, "Width", 0, 100, &percent)) return false;
    const int32_t c = Percent(percent);
    for (int32_t k = 0; k < 2; ++k) {
      NX_PrintRow* row = k == 0 ? title.Get() : values.Get();
      NX_Ptr<NX_PrintCell> cell = NewCell(x, o + 3, x + c, 0);
      cell->borderTop = cell->borderLeft = 1;
      cell->borderWidth = o;
      const NX_String text = k == 0 ? column->GetAttribute("Label") : Source(column);
      heights[k] = std::max(heights[k], AddWrapped(*cell, text, font, l, Clear(o), o + 3,
                                                   c - Clear(o)));
      row->cells.Add(cell);
    }
    if (m_status.Failed()) return false;
    x += c;
  }
  for (int32_t k = 0; k < 2; ++k) {
    NX_PrintRow* row = k == 0 ? title.Get() : values.Get();
    for (int32_t i = 0; i < row->cells.GetCount(); ++i) {
      // Needs a second pass, since the tallest text is known only after the last column. With o 5
      // and a height of 40, a cell runs from 8 to 58.
      row->cells.GetAt(i)->rect.bottom = heights[k] + 3 * o + 3;
    }
  }
  if (NX_PrintCell* last = LastCell(*title)) last->borderRight = 1;
  if (NX_PrintCell* last = LastCell(*values)) last->borderRight = 1;
  // Only the values get a lower border; the line under the labels is the upper border of the value
  // cells.
  for (int32_t i = 0; i < values->cells.GetCount(); ++i) values->cells.GetAt(i)->borderBottom = 1;
  title->rect = Box(0, 0, m_width, heights[0] + o);
  values->rect = Box(0, 0, m_width, heights[1] + 2 * o);
  table.rows.Add(title);
  table.rows.Add(values);
  return true;
}

bool AP_LayoutBuilder::LineRows(Element* block, NX_PrintTable& table) {
  int32_t o = 0;
  if (!Number(block, "Outline", 0, 20, &o)) return false;
  NX_PrintFont* font = Font(block);
  if (!font) return false;
  const int32_t l = m_printer.LineHeight(m_status, font);
  // What counts is that the attribute has any text, so even "false" leaves the title out on a
  // small printer. The title row is still added, empty and with no height, so m_lineTitle is set
  // either way.
  const bool noTitle = m_small && !block->GetAttribute("NoTitleRow").IsEmpty();

  // How far a title's or line cell's text keeps from the cell's sides.
  const int32_t inset = Clear(o);
  NX_Ptr<NX_PrintRow> title(new NX_PrintRow);
  int32_t x = 0;
  int32_t titleHeight = l;
  for (Element* column = block->FirstChild(); column && !noTitle; column = column->NextSibling()) {
    int32_t percent = 0;
    if (!Number(column, "Width", 0, 100, &percent)) return false;
    if (m_small && !NameIs(column, "Field") && !NameIs(column, "Label")) continue;
    const int32_t c = Percent(percent);
    NX_Ptr<NX_PrintCell> cell = NewCell(x, o, x + c, 0);
    cell->borderTop = cell->borderLeft = cell->borderBottom = 1;
    cell->borderWidth = o;
    const int32_t h = AddWrapped(*cell, column->GetAttribute("Label"), font, l, inset, o,
                                 c - inset, column->GetAttribute("Justify") == "Right");
    cell->rect.bottom = h + 2 * o;
    titleHeight = std::max(titleHeight, h);
    title->cells.Add(cell);
    x = m_small && percent == 100 ? 0 : x + c;
  }
  if (m_status.Failed()) return false;
  if (NX_PrintCell* last = LastCell(*title)) last->borderRight = 1;
  if (noTitle) {
    title->rect = Box(0, 0, m_width, 0);
  } else if (m_small) {
    title->rect = Box(0, 0, m_width, StretchLines(*title));
  } else {
    for (int32_t i = 0; i < title->cells.GetCount(); ++i) {
      title->cells.GetAt(i)->rect.bottom = titleHeight + 2 * o;
    }
    title->rect = Box(0, 0, m_width, titleHeight + o);
  }

  NX_Ptr<NX_PrintRow> lines(new NX_PrintRow);
  // A fixed gap: this method reads no SpaceAfter from the line block.
  lines->spacing = 10;
  if (m_small) {
    if (!LineRowSmall(block, font, o, inset, *lines)) return false;
  } else {
    const int32_t count = m_reader.GetLineCount(m_status);
    int32_t rowY = 0;
    int32_t lastLineFirst = 0;
    for (int32_t i = 0; i < count && m_status.IsGood(); ++i) {
      m_reader.SelectLine(m_status, i);
      // Remembers where this line's cells begin. After the loop the index points at the last line,
      // whose cells alone get a lower border.
      lastLineFirst = lines->cells.GetCount();
      int32_t lineHeight = 0;
      x = 0;
      for (Element* column = block->FirstChild(); column; column = column->NextSibling()) {
        int32_t percent = 0;
        if (!Number(column, "Width", 0, 100, &percent)) return false;
        const int32_t c = Percent(percent);
        NX_Ptr<NX_PrintCell> cell = NewCell(x, rowY, x + c, 0);
        cell->borderLeft = 1;
        cell->borderWidth = o;
        // The least height is 0 here, so the measured text alone decides the height of a line
        // cell. With o 5 and a text 40 high, the cell is 40 + 2 * 7, so 54.
        const int32_t h = AddWrapped(*cell, Source(column), font, 0, inset, o + 2, c - inset,
                                     column->GetAttribute("Justify") == "Right");
        // The text's top inset below it too.
        const int32_t height = h + 2 * (o + 2);
        cell->rect.bottom = rowY + height;
        lines->cells.Add(cell);
        lineHeight = std::max(lineHeight, height);
        x += c;
      }
      // A line's cells are levelled once its last column is measured, so the side borders reach
      // equally far down. Lines of 54 and 90 put rowY at 54 and then at 144.
      for (int32_t k = lastLineFirst; k < lines->cells.GetCount(); ++k) {
        lines->cells.GetAt(k)->rect.bottom = rowY + lineHeight;
      }
      if (NX_PrintCell* last = LastCell(*lines)) last->borderRight = 1;
      rowY += lineHeight;
    }
    if (m_status.Failed()) return false;
    for (int32_t k = lastLineFirst; k < lines->cells.GetCount(); ++k) {
      lines->cells.GetAt(k)->borderBottom = 1;
    }
    lines->rect = Box(0, 0, 0, o + rowY);
  }
  // Plain pointers to rows that the table keeps alive, so they are good only as long as the table
  // holds those rows. They are set after the last step that can fail.
  m_lineTitle = title.Get();
  m_lineRow = lines.Get();
  table.rows.Add(title);
  table.rows.Add(lines);
  return true;
}

bool AP_LayoutBuilder::TotalsRow(Element* block, NX_PrintTable& table) {
  Element* box = block->FirstChild();
  int32_t left = 0;
  int32_t right = 0;
  if (!Number(box, "Left", 0, 100, &left) || !Number(box, "Right", 0, 100, &right)) return false;
  const int32_t x1 = Percent(left);
  const int32_t x2 = Percent(right);
  NX_Ptr<NX_PrintRow> row(new NX_PrintRow);
  int32_t y = 0;
  for (Element* total = box->FirstChild(); total; total = total->NextSibling()) {
    NX_PrintFont* font = Font(total);
    if (!font) return false;
    const int32_t l = m_printer.LineHeight(m_status, font);
    // The small printer's cells start at their line (AP_SmallPrinter::PrintRow stacks them).
    const int32_t top = m_small ? 0 : y;
    int32_t height = l;
    if (m_small && NameIs(total, "SeparatorBar")) {
      NX_Ptr<NX_PrintCell> cell = NewCell(0, top, m_width, top + l);
      // The bar: as many dashes as the page's width holds.
      AddText(*cell, Dashes(font, m_width + 1), font, 0, 0, m_width, l);
      row->cells.Add(cell);
    } else {
      const bool adjust = !(m_small && strcasecmp(total->GetAttribute("Adjust").c_str(), "false") == 0);
      const NX_String texts[2] = {total->GetAttribute("Label"), Source(total)};
      // The label runs from Left to Right and the value from Right to the page's edge. On a width
      // of 5000 with Left 60 and Right 80, that is 3000 to 4000 and 4000 to 5000.
      const int32_t edges[3] = {x1, x2, m_width};
      NX_PrintCell* pair[2] = {};
      for (int32_t k = 0; k < 2; ++k) {
        NX_Ptr<NX_PrintCell> cell = NewCell(edges[k], top, edges[k + 1], 0);
        // The first character alone decides the alignment, for labels too: "125.00" is set to the
        // right, "Total" to the left.
        const char first = texts[k].IsEmpty() ? '\0' : texts[k].c_str()[0];
        height = std::max(height, AddWrapped(*cell, texts[k], font, l, Clear(0), 0,
                                             edges[k + 1] - edges[k] - Clear(0),
                                             first >= '0' && first <= '9'));
        cell->flag = adjust ? 1 : 0;
        pair[k] = cell.Get();
        row->cells.Add(cell);
      }
      // A total that takes a second row takes it for its label and value both.
      for (NX_PrintCell* cell : pair) cell->rect.bottom = top + height;
    }
    if (m_status.Failed()) return false;
    y += height;
  }
  // On a small printer y is not used for the height, because all cells start at 0 there; the
  // height comes from StretchLines, as in FreeRow.
  row->rect = Box(0, 0, m_width, m_small ? StretchLines(*row) : y);
  table.rows.Add(row);
  return true;
}
