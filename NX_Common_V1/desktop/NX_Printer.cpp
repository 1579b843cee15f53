// The printer: document and pages, the font list, text, borders and table printing.
#include "NX_Common_V1/NX_Printer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_printdlg.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_win_messages.h"

namespace {

// The source file named in the dump's lines.
constexpr const char kSource[] = "NX_Printer.cpp";

// A macro rather than a function, because __LINE__ must expand where it is used: the dump then
// names the line of the caller.
#define NX_PRINT_DUMP(status, text, rect) PrinterDebugDump(status, __LINE__, kSource, text, rect)

// The faces and sizes of the font list, in its order.
constexpr const char* kFaces[] = {"Times New Roman", "Courier"};
constexpr int32_t kPoints[] = {8, 10, 12, 14, 16};

plat::RECT ToRect(const NX_PrintRect& rect) {
  return plat::RECT{rect.left, rect.top, rect.right, rect.bottom};
}

}  // namespace

// The face must match exactly, including case, and so must the size. On a miss the reason goes
// into status as well as the null answer.
NX_PrintFont* NX_PrintFontList::Find(NX_Status& status, const char* face, int32_t points) {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_fonts[i].points == points && std::strcmp(m_fonts[i].face.c_str(), face) == 0) {
      return &m_fonts[i];
    }
  }
  status.SetDescriptionF("Could not find font %s in size %ld", face, static_cast<long>(points));
  return nullptr;
}

bool NX_PrintFontList::Add(const NX_PrintFont& font) {
  if (m_count >= kMaxFonts) return false;
  m_fonts[m_count++] = font;
  return true;
}

// The list owns its font handles. GDI fonts should not be deleted while selected into a device
// context, so EndDoc and the destructor delete the context before they call this.
void NX_PrintFontList::Clear() {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_fonts[i].font) plat::DeleteObject(m_fonts[i].font);
    m_fonts[i] = NX_PrintFont();
  }
  m_count = 0;
}

void NX_PrintProgress::Reset(NX_Status&) {}
void NX_PrintProgress::SetProgress(NX_Status&, int32_t, int32_t) {}
void NX_PrintProgress::SetStageText(NX_Status&, const NX_String&) {}

// A context still held here means that EndDoc has not run since it was obtained, so the job is
// aborted rather than printed in part.
NX_Printer::~NX_Printer() {
  if (m_dc) {
    plat::AbortDoc(m_dc);
    plat::DeleteDC(m_dc);
  }
  CloseDump();
  m_fonts.Clear();
}

int32_t NX_Printer::PageWidth() {
  return plat::GetDeviceCaps(m_dc, plat::PHYSICALWIDTH) -
         3 * plat::GetDeviceCaps(m_dc, plat::PHYSICALOFFSETX) - 1;
}

// In device units, and like the other page measures it needs the context from StartDoc. A physical
// height of 7016 with an offset of 100 gives 7016 - (200 + 60) = 6756.
int32_t NX_Printer::PageHeight() {
  return plat::GetDeviceCaps(m_dc, plat::PHYSICALHEIGHT) -
         (2 * plat::GetDeviceCaps(m_dc, plat::PHYSICALOFFSETY) + 60);
}

int32_t NX_Printer::TopOffset() {
  return plat::GetDeviceCaps(m_dc, plat::PHYSICALOFFSETY);
}

int32_t NX_Printer::PageWidth(NX_Status& status) {
  return status.Failed() ? 0 : PageWidth();
}

int32_t NX_Printer::PageHeight(NX_Status& status) {
  return status.Failed() ? 0 : PageHeight();
}

int32_t NX_Printer::TopOffset(NX_Status& status) {
  return status.Failed() ? 0 : TopOffset();
}

// Must be called straight after the call that failed, since a later system call may replace the
// last error. When the system has no text for the code, the number itself is shown.
NX_String NX_Printer::ErrorText() {
  const int32_t error = plat::GetLastError();
  std::string text = plat::SystemErrorText(error);
  if (!text.empty()) return NX_String(text.c_str());
  NX_String unknown;
  unknown.Format("PrinterError(%d)", static_cast<int>(error));
  return unknown;
}

// The print dialog appears only while no context is held. Cancelling it also ends here as a
// failure, because PrintDlg answers false for that too. The context is then kept until EndDoc or
// the destructor, so a retry after a failed start does not ask again.
bool NX_Printer::StartDoc(NX_Status& status) {
  if (status.Failed()) return false;
  if (!m_dc) {
    plat::PRINTDLG dialog;
    dialog.Flags = plat::PD_RETURNDC | plat::PD_NOPAGENUMS | plat::PD_NOSELECTION;
    dialog.nCopies = 1;
    if (!plat::PrintDlg(&dialog) || !dialog.hDC) {
      status.SetDescription(ErrorText());
      return false;
    }
    m_dc = dialog.hDC;
  }
  plat::DOCINFO doc;
  doc.cbSize = sizeof(doc);
  doc.lpszDocName = kDocumentName;
  if (plat::StartDoc(m_dc, &doc) <= 0) {
    status.SetDescription(ErrorText());
    return false;
  }
  // The fonts come last because their heights are worked out from the resolution of the chosen
  // printer.
  return PrepareFonts(status);
}

bool NX_Printer::PrepareFonts(NX_Status& status) {
  m_fonts.Clear();
  const int32_t resolution = plat::GetDeviceCaps(m_dc, plat::LOGPIXELSY);
  for (int32_t points : kPoints) {
    for (const char* face : kFaces) {
      plat::LOGFONT logical;
      // A negative height asks GDI for the character height without internal leading, which is
      // what a point size means. At 600 dots per inch, 12 points give -(12 * 600 / 72) = -100.
      // With a resolution of 0 the point size itself is used.
      logical.lfHeight = resolution == 0 ? points : -plat::MulDiv(points, resolution, 72);
      logical.lfWeight = plat::FW_NORMAL;
      std::strncpy(logical.lfFaceName, face, sizeof(logical.lfFaceName) - 1);
      NX_PrintFont entry;
      entry.face = face;
      entry.points = points;
      entry.font = plat::CreateFontIndirect(&logical);
      if (!entry.font) {
        status.SetDescription("Failed to CreateFont");
        return false;
      }
      m_fonts.Add(entry);
    }
  }
  m_previousFont = 0;
  for (int32_t i = 0; i < m_fonts.GetCount(); ++i) {
    NX_PrintFont* entry = m_fonts.GetAt(i);
    plat::HGDIOBJ previous = plat::SelectObject(m_dc, entry->font);
    // The first selection answers the font the context came with; later ones answer the list entry
    // selected before. Keeping just the first lets the original be put back here and again in
    // EndDoc.
    if (i == 0) m_previousFont = previous;
    plat::TEXTMETRIC metrics;
    if (plat::GetTextMetrics(m_dc, &metrics)) {
      // tmHeight already includes the descent, so adding it again leaves room between lines: a
      // height of 100 with a descent of 20 gives a line height of 120.
      entry->lineHeight = metrics.tmHeight + metrics.tmDescent;
    }
  }
  if (m_previousFont) plat::SelectObject(m_dc, m_previousFont);
  return true;
}

// The first call only starts a page; each later one ends the page before it. The last page is left
// open for EndDoc to end. An answer below 1 means failure, and the overload with a status turns it
// into a description.
int32_t NX_Printer::NewPage() {
  if (m_pageOpen) {
    const int32_t ended = plat::EndPage(m_dc);
    if (ended < 1) return ended;
  } else {
    m_pageOpen = 1;
  }
  return plat::StartPage(m_dc);
}

bool NX_Printer::NewPage(NX_Status& status) {
  if (status.Failed()) return false;
  if (NewPage() < 1) {
    status.SetDescription(ErrorText());
    return false;
  }
  return true;
}

// Once a context is held, it and the fonts are released whatever the outcome, so the next StartDoc
// begins with the dialog again. Callers should therefore come here after a failure too.
bool NX_Printer::EndDoc(NX_Status& status) {
  if (!m_dc) return status.IsGood();
  if (status.Failed()) {
    // The document stays unfinished: nothing of it is printed, and the context goes.
    plat::AbortDoc(m_dc);
  } else {
    // A document without any page skips EndPage, and EndDoc is tried only if the last page ended
    // well.
    bool ended = !m_pageOpen || plat::EndPage(m_dc) > 0;
    if (ended) ended = plat::EndDoc(m_dc) > 0;
    if (!ended) {
      // The text is taken before AbortDoc, which could change the last error.
      NX_String error = ErrorText();
      plat::AbortDoc(m_dc);
      status.SetDescription(error);
    }
  }
  m_pageOpen = 0;
  // The order matters: the original font goes back, the context is deleted, and only then are the
  // list's fonts deleted, when nothing has them selected.
  if (m_previousFont) plat::SelectObject(m_dc, m_previousFont);
  plat::DeleteDC(m_dc);
  m_dc = 0;
  m_previousFont = 0;
  m_fonts.Clear();
  return status.IsGood();
}

// The font stays selected afterwards, and the drawing methods rely on that. A false answer also
// covers a status that had already failed, in which case the measuring methods answer 0.
bool NX_Printer::SelectFont(NX_Status& status, const NX_PrintFont* font) {
  if (status.Failed() || !font || !font->font) return false;
  return plat::SelectObject(m_dc, font->font) != 0;
}

void NX_Printer::SetAlignment(const char* name) {
  plat::UINT align = plat::TA_LEFT;
  if (name && std::strcmp(name, "Right") == 0) align = plat::TA_RIGHT;
  if (name && std::strcmp(name, "Centre") == 0) align = plat::TA_CENTER;
  plat::SetTextAlign(m_dc, align | plat::TA_TOP);
}

// The caller must have selected the font. An alignment of 1 means right; other values print to the
// left.
bool NX_Printer::PrintTextAligned(NX_Status& status, const NX_String& text,
                                  const NX_PrintRect& rect, bool wrap, int32_t alignment) {
  if (status.Failed()) return false;
  const bool right = alignment == 1;
  SetAlignment(right ? "Right" : "Left");
  plat::RECT area = ToRect(rect);
  if (!wrap) {
    // With right alignment the x given is where the text ends, hence the right edge. The options
    // are 0, so the rectangle neither clips the text nor is filled.
    plat::ExtTextOut(m_dc, right ? rect.right : rect.left, rect.top, 0, &area, text.c_str(),
                     static_cast<plat::UINT>(text.GetLength()), nullptr);
  } else {
    plat::DrawText(m_dc, text.c_str(), -1, &area,
                   plat::DT_WORDBREAK | (right ? plat::DT_RIGHT : plat::DT_LEFT));
  }
  // The alignment is a lasting setting of the context, so it is put back to left for whatever is
  // drawn next.
  SetAlignment("Left");
  return true;
}

int32_t NX_Printer::TextHeight(NX_Status& status, const NX_String& text,
                               const NX_PrintFont* font) {
  if (!SelectFont(status, font)) return 0;
  plat::RECT rect{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing. As the rectangle starts at 0, its bottom is the height;
  // without word breaking, only line breaks within the text add lines.
  plat::DrawText(m_dc, text.c_str(), -1, &rect, plat::DT_CALCRECT);
  return rect.bottom;
}

int32_t NX_Printer::TextWidth(NX_Status& status, const NX_String& text,
                              const NX_PrintFont* font) {
  if (!SelectFont(status, font)) return 0;
  plat::SIZE size;
  if (!plat::GetTextExtentPoint32(m_dc, text.c_str(), text.GetLength(), &size)) return 0;
  return size.cx;
}

int32_t NX_Printer::MeasureTextInRect(NX_Status& status, const NX_String& text,
                                      const NX_PrintFont* font, const NX_PrintRect& rect) {
  if (!SelectFont(status, font)) return 0;
  plat::RECT area = ToRect(rect);
  // With word breaking the calculation keeps to the width of the rectangle and moves its bottom,
  // so the answer is the height the text needs there, which may exceed that of rect. The caller's
  // rectangle is not changed, as area is a copy.
  plat::DrawText(m_dc, text.c_str(), -1, &area,
                 plat::DT_CALCRECT | plat::DT_WORDBREAK | plat::DT_NOCLIP);
  return area.bottom - area.top;
}

int32_t NX_Printer::LineHeight(NX_Status& status, const NX_PrintFont* font) {
  if (status.Failed() || !font) return 0;
  return font->lineHeight;
}

// Answers the text with "\r\n" where it has to break to fit the width. A width of 0 or less, or a
// font that cannot be selected, gives the text back unchanged.
NX_String NX_Printer::WrapText(NX_Status& status, const NX_String& text, const NX_PrintFont* font,
                               int32_t width) {
  if (width <= 0 || !SelectFont(status, font)) return text;
  const std::vector<std::string> drawn =
      plat::DrawTextLines(m_dc, text.c_str(), text.GetLength(), width, plat::DT_WORDBREAK);
  auto measure = [this](const std::string& line) {
    plat::SIZE size{0, 0};
    plat::GetTextExtentPoint32(m_dc, line.data(), static_cast<int32_t>(line.size()), &size);
    return size.cx;
  };
  std::vector<std::string> lines;
  for (std::string line : drawn) {
    // DrawText gives a word wider than the width a line of its own: its longest heads that
    // fit, each on a line.
    while (line.size() > 1 && measure(line) > width) {
      // Halves the range between a head taken to fit and one known to be too wide. If 4 of 10
      // characters fit, the pair (1, 10) becomes (1, 5), (3, 5) and (4, 5), and 4 are taken.
      // Starting at 1 means that at least one character is removed each time, so the loop ends
      // even if a single character is wider than the width.
      size_t fits = 1;
      size_t over = line.size();
      while (over - fits > 1) {
        const size_t middle = fits + (over - fits) / 2;
        if (measure(line.substr(0, middle)) <= width) {
          fits = middle;
        } else {
          over = middle;
        }
      }
      lines.push_back(line.substr(0, fits));
      line.erase(0, fits);
    }
    lines.push_back(line);
  }
  if (lines.size() == 1 && lines[0] == text.c_str()) return text;
  std::string wrapped;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) wrapped += "\r\n";
    wrapped += lines[i];
  }
  return NX_String(wrapped.c_str(), static_cast<int32_t>(wrapped.size()));
}

std::vector<NX_PrintLine> NX_Printer::TextLines(NX_Status& status, const NX_PrintText& item) {
  std::vector<NX_PrintLine> lines;
  if (status.Failed() || !item.font) return lines;
  // The same limit decides in PrintText whether to wrap, so a text printed whole and one printed
  // in parts break under the same condition.
  if (item.rect.Height() <= item.font->lineHeight) {
    lines.push_back({item.text, item.rect.top, item.rect.bottom});
    return lines;
  }
  const std::string wrapped = WrapText(status, item.text, item.font, item.rect.Width()).c_str();
  const int32_t height = TextHeight(status, "X", item.font);
  int32_t top = item.rect.top;
  size_t start = 0;
  // The <= lets a start equal to the size through once, so an empty text gives one empty line, and
  // a text ending in a break gives an empty last line.
  while (start <= wrapped.size()) {
    size_t end = wrapped.find_first_of("\r\n", start);
    if (end == std::string::npos) end = wrapped.size();
    const std::string line = wrapped.substr(start, end - start);
    lines.push_back(
        {NX_String(line.c_str(), static_cast<int32_t>(line.size())), top, top + height});
    top += height;
    if (end == wrapped.size()) break;
    // A "\r\n" pair counts as one break and is skipped whole; a lone '\r' or '\n' skips one
    // character.
    start = end + (wrapped.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// Builds a thick line from thin ones, each shifted by dx and dy from the one before. The border
// methods pass width + 1 as the count, so a width of 0 still draws one line, and choose the shift
// that grows inwards: a top border of width 2 at 50 covers 50, 51 and 52.
bool NX_Printer::DrawLines(NX_Status& status, int32_t count, int32_t x0, int32_t y0, int32_t x1,
                           int32_t y1, int32_t dx, int32_t dy) {
  if (status.Failed()) return false;
  for (int32_t i = 0; i < count; ++i) {
    plat::MoveToEx(m_dc, x0 + i * dx, y0 + i * dy, nullptr);
    plat::LineTo(m_dc, x1 + i * dx, y1 + i * dy);
  }
  return true;
}

bool NX_Printer::DrawTopBorder(NX_Status& status, const NX_PrintRect& rect, int32_t width,
                               int32_t y) {
  const int32_t top = rect.top + y;
  return DrawLines(status, width + 1, rect.left, top, rect.right, top, 0, 1);
}

bool NX_Printer::DrawBottomBorder(NX_Status& status, const NX_PrintRect& rect, int32_t width,
                                  int32_t y) {
  const int32_t bottom = rect.bottom + y;
  return DrawLines(status, width + 1, rect.left, bottom, rect.right, bottom, 0, -1);
}

bool NX_Printer::DrawLeftBorder(NX_Status& status, const NX_PrintRect& rect, int32_t width,
                                int32_t y) {
  return DrawLines(status, width + 1, rect.left, rect.top + y, rect.left, rect.bottom + y, 1, 0);
}

bool NX_Printer::DrawRightBorder(NX_Status& status, const NX_PrintRect& rect, int32_t width,
                                 int32_t y) {
  return DrawLines(status, width + 1, rect.right, rect.top + y, rect.right, rect.bottom + y, -1,
                   0);
}

// Cells hold positions within the table, and y carries the distance used up by earlier rows. Rows
// of height 40 with spacing 5 are printed with y at 0, 45 and 90. A null row takes no space. The
// dump stays open for the length of the run, so every return after OpenDump has to close it.
bool NX_Printer::PrintPrintTable(NX_Status& status, NX_PrintTable* table) {
  if (status.Failed() || !table) return false;
  OpenDump();
  NX_PRINT_DUMP(status, "Started PrintPrintTable", nullptr);
  int32_t y = 0;
  const int32_t count = table->rows.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    NX_String line;
    line.Format("processing row %d out of %d", static_cast<int>(i + 1), static_cast<int>(count));
    NX_PRINT_DUMP(status, line.c_str(), nullptr);
    NX_PrintRow* row = table->rows.GetAt(i).Get();
    if (!row) continue;
    PrintRow(status, row, y);
    if (status.Failed()) {
      CloseDump();
      return false;
    }
    y += row->rect.Height() + row->spacing;
    line.Format("NEW y_pos: %d", static_cast<int>(y));
    NX_PRINT_DUMP(status, line.c_str(), nullptr);
  }
  NX_PRINT_DUMP(status, "Finished PrintPrintTable.", nullptr);
  CloseDump();
  return true;
}

void NX_Printer::PrintRow(NX_Status& status, NX_PrintRow* row, int32_t y) {
  if (!row) return;
  for (int32_t i = 0; i < row->cells.GetCount() && status.IsGood(); ++i) {
    PrintCell(status, row->cells.GetAt(i).Get(), y);
  }
}

bool NX_Printer::PrintCell(NX_Status& status, NX_PrintCell* cell, int32_t y) {
  if (status.Failed()) return false;
  if (!cell) {
    NX_PRINT_DUMP(status, "no row data information", nullptr);
    return true;
  }
  // Text rectangles are relative to the cell, so this point moves them to the page. The border
  // methods take the cell's own rectangle and add y themselves.
  NX_PrintPoint point{cell->rect.left, cell->rect.top + y};
  NX_String line;
  line.Format("adjust point by y: %d", static_cast<int>(y));
  NX_PRINT_DUMP(status, line.c_str(), nullptr);
  const int32_t count = cell->texts.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    line.Format("processing text array item %d out of %d", static_cast<int>(i + 1),
                static_cast<int>(count));
    NX_PRINT_DUMP(status, line.c_str(), nullptr);
    if (!PrintText(status, cell->texts.GetAt(i).Get(), point)) return false;
  }
  NX_PRINT_DUMP(status, "row data information", nullptr);
  line.Format("outline width is: %d", static_cast<int>(cell->borderWidth));
  NX_PRINT_DUMP(status, line.c_str(), nullptr);
  NX_PRINT_DUMP(status, "rect for borderers is ", &cell->rect);
  const int32_t width = cell->borderWidth;
  if (cell->borderBottom && !DrawBottomBorder(status, cell->rect, width, y)) return false;
  if (cell->borderTop && !DrawTopBorder(status, cell->rect, width, y)) return false;
  if (cell->borderRight && !DrawRightBorder(status, cell->rect, width, y)) return false;
  if (cell->borderLeft && !DrawLeftBorder(status, cell->rect, width, y)) return false;
  return true;
}

// Prints the slice of a cell between top and bottom, which are measured like the cell's rectangle,
// before y is added. This lets a cell be split across pages, with y placing each slice.
bool NX_Printer::PrintCellPart(NX_Status& status, NX_PrintCell* cell, int32_t y, int32_t top,
                               int32_t bottom) {
  if (status.Failed()) return false;
  if (!cell) return true;
  for (int32_t i = 0; i < cell->texts.GetCount(); ++i) {
    NX_PrintText* item = cell->texts.GetAt(i).Get();
    if (!item) continue;
    if (!item->font) {
      MsgBoxPlain(item->text.c_str(), NX_MB_OK);
      continue;
    }
    for (const NX_PrintLine& line : TextLines(status, *item)) {
      // A line must lie wholly within the slice. With a bottom of 100, a line from 90 to 110 is
      // left out, so the next slice has to start at 90 or above for it to appear.
      if (cell->rect.top + line.top < top || cell->rect.top + line.bottom > bottom) continue;
      NX_PrintRect rect = item->rect;
      rect.top = line.top;
      rect.bottom = line.bottom;
      rect.Offset(NX_PrintPoint{cell->rect.left, cell->rect.top + y});
      SelectFont(status, item->font);
      // TextLines has already broken the text, so wrapping is off and each line goes into a
      // rectangle of its own.
      if (!PrintTextAligned(status, line.text, rect, false, item->alignment)) return false;
    }
    if (status.Failed()) return false;
  }
  NX_PrintRect part = cell->rect;
  part.top = std::max(part.top, top);
  part.bottom = std::min(part.bottom, bottom);
  if (part.bottom < part.top) return true;
  const int32_t width = cell->borderWidth;
  // The bottom border belongs to the slice holding the cell's end and the top border to the one
  // holding its start, while the sides are drawn on every slice. A split cell thus stays open at
  // the break.
  if (cell->borderBottom && cell->rect.bottom <= bottom &&
      !DrawBottomBorder(status, part, width, y)) {
    return false;
  }
  if (cell->borderTop && cell->rect.top >= top && !DrawTopBorder(status, part, width, y)) {
    return false;
  }
  if (cell->borderRight && !DrawRightBorder(status, part, width, y)) return false;
  if (cell->borderLeft && !DrawLeftBorder(status, part, width, y)) return false;
  return true;
}

bool NX_Printer::PrintText(NX_Status& status, NX_PrintText* item, const NX_PrintPoint& point) {
  if (status.Failed()) return false;
  if (!item) return true;
  NX_String line;
  line.Format("printing text %s, before adjustment", item->text.c_str());
  NX_PRINT_DUMP(status, line.c_str(), &item->rect);
  NX_PrintRect rect = item->rect;
  // The offset is applied to a copy, so the item keeps its relative position and the same table
  // can be printed again.
  rect.Offset(point);
  if (!item->font) {
    // A text without a font is shown in a message box and counts as done, so the rest of the table
    // still prints.
    MsgBoxPlain(item->text.c_str(), NX_MB_OK);
    return true;
  }
  SelectFont(status, item->font);
  const bool wrap = rect.Height() > item->font->lineHeight;
  line.Format("printing text %s, after adjustment", item->text.c_str());
  NX_PRINT_DUMP(status, line.c_str(), &rect);
  return PrintTextAligned(status, item->text, rect, wrap, item->alignment);
}

bool NX_Printer::PrinterDebugCheckCtrlKey() {
  // The high bit of GetKeyState tells whether the key is down; the low bit is its toggle state and
  // is masked out. The result holds until the next call, so this must run before PrintPrintTable
  // for a dump to be written.
  m_dumpOn = (plat::GetKeyState(plat::VK_CONTROL) & 0x8000) != 0;
  return m_dumpOn;
}

void NX_Printer::OpenDump() {
  CloseDump();
  if (!m_dumpOn) return;
  const NX_Path path((plat::WorkFolder() + "/" + kDumpFileName).c_str());
  m_dump = new NX_File(path, "w");
  // A status of its own keeps a dump that cannot be opened from failing the print. m_dump is then
  // null, and PrinterDebugDump does nothing.
  NX_Status opened;
  if (!m_dump->Open(opened)) {
    LogPrintf("Could not open the print dump: %s", opened.Description().c_str());
    delete m_dump;
    m_dump = nullptr;
  }
}

void NX_Printer::CloseDump() {
  if (!m_dump) return;
  m_dump->Close();
  delete m_dump;
  m_dump = nullptr;
}

void NX_Printer::PrinterDebugDump(NX_Status&, int32_t line, const char* source, const char* text,
                                  const NX_PrintRect* rect) {
  if (!m_dumpOn || !m_dump) return;
  NX_String entry;
  if (rect) {
    entry.Format(
        "in file: %s, on line: %d  -- %s, with rect:  Left:%d,Right%d,Top:%d,Bottom:%d,Height:%d",
        source, static_cast<int>(line), text, static_cast<int>(rect->left),
        static_cast<int>(rect->right), static_cast<int>(rect->top), static_cast<int>(rect->bottom),
        static_cast<int>(rect->Height()));
  } else {
    entry.Format("in file: %s, on line: %d  -- %s", source, static_cast<int>(line), text);
  }
  // The dump never fails the print: a failed write is logged and shown.
  NX_Status written;
  // Flushing after each line passes on what was written so far even if the print stops midway. A
  // failed flush leaves the status good, so it is given a description for the messages below.
  if (!m_dump->WriteLine(written, entry.c_str()) || !m_dump->Flush()) {
    if (written.IsGood()) written.SetDescription("the file could not be flushed");
    LogPrintf("Print dump: problem writing a line: %s", written.Description().c_str());
    NX_String message;
    message.Format("problem writting line: %s", written.Description().c_str());
    MsgBoxNoOwner(message.c_str(), "Dump Msg", NX_MB_OK);
  }
}
