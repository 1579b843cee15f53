// NX_Printer: the desktop's printer. It takes a printer device context from the print dialog
// (or from its caller), starts and ends the document and its pages, keeps a list of ready-made
// fonts measured on that printer, prints aligned or word-wrapped text into rectangles, draws
// borders of a given width and prints a table of rows, cells and text items. Derived printers
// fill in the hooks and may replace the row printing.
//
// Tables are made of counted objects: a table holds its rows, a row its cells, a cell its text
// items; a text item points into the printer's font list, so a table is printed by the printer
// whose list made it. A debug dump, switched on by holding Ctrl when printing starts, traces
// every step of a table print into "NX_PRINTDebugDumpFile.txt" in the work folder.
//
// Desktop build only. A printer belongs to the user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/win/plat_win_types.h"

struct NX_PrintPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// A rectangle of device pixels.
struct NX_PrintRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  NX_PrintRect() = default;
  // From the left, the top, the width and the height.
  NX_PrintRect(int32_t x, int32_t y, int32_t width, int32_t height)
      : left(x), top(y), right(x + width), bottom(y + height) {}
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  void Offset(const NX_PrintPoint& by) {
    left += by.x;
    right += by.x;
    top += by.y;
    bottom += by.y;
  }
};

// A ready-made font of the printer: its face, size in points, the height of one of its lines
// on the printer (text height plus descent) and its handle.
struct NX_PrintFont {
  NX_String face;
  int32_t points = 0;
  int32_t lineHeight = 0;
  plat::HFONT font = 0;
};

// Counted pointers are moved byte for byte inside an array.
template <class T>
struct NX_IsRelocatable<NX_Ptr<T>> : std::true_type {};

class NX_PrintFontList {
 public:
  NX_PrintFontList() = default;
  NX_PrintFontList(const NX_PrintFontList&) = delete;
  NX_PrintFontList& operator=(const NX_PrintFontList&) = delete;
  ~NX_PrintFontList() { Clear(); }

  // The first font of that face (case-sensitive) and size; null with "Could not find font %s
  // in size %ld" in the status when there is none.
  NX_PrintFont* Find(NX_Status& status, const char* face, int32_t points);
  int32_t GetCount() const { return m_count; }
  NX_PrintFont* GetAt(int32_t index) { return index >= 0 && index < m_count ? &m_fonts[index] : nullptr; }
  // Appends a font (the list holds at most kMaxFonts); false when full.
  bool Add(const NX_PrintFont& font);
  // Deletes the fonts' handles and empties the list.
  void Clear();

  static constexpr int32_t kMaxFonts = 10;

 private:
  NX_PrintFont m_fonts[kMaxFonts];
  int32_t m_count = 0;
};

// The parts of a printed table. Rectangles are in device pixels; a text item's is relative to
// its cell's position.
class NX_PrintItem : public NX_Object {
 public:
  NX_PrintRect rect;
};

class NX_PrintText : public NX_Object {
 public:
  NX_String text;
  NX_PrintRect rect;
  NX_PrintFont* font = nullptr;  // an entry of the printing printer's font list
  int32_t alignment = 0;         // 1: right; anything else: left
};

class NX_PrintCell : public NX_PrintItem {
 public:
  uint8_t borderTop = 0;
  uint8_t borderBottom = 0;
  uint8_t borderLeft = 0;
  uint8_t borderRight = 0;
  int32_t borderWidth = 0;
  NX_TypedArray<NX_Ptr<NX_PrintText>> texts;
  uint8_t flag = 1;
};

class NX_PrintRow : public NX_PrintItem {
 public:
  int32_t spacing = 0;  // pixels after the row
  int32_t value1 = 0;
  int32_t value2 = 0;
  NX_TypedArray<NX_Ptr<NX_PrintCell>> cells;
};

class NX_PrintTable : public NX_PrintItem {
 public:
  NX_TypedArray<NX_Ptr<NX_PrintRow>> rows;
};

// One line of a text item as it prints: its text, and its top and bottom in the item's cell.
struct NX_PrintLine {
  NX_String text;
  int32_t top = 0;
  int32_t bottom = 0;
};

// The progress record of a print run. Its operations report nothing yet.
class NX_PrintProgress {
 public:
  NX_PrintProgress() = default;
  void Reset(NX_Status& status);
  void SetProgress(NX_Status& status, int32_t position, int32_t total);
  void SetStageText(NX_Status& status, const NX_String& text);

  // The record's fields, which nothing reads yet.
  int32_t state = 0;
  uint8_t reserved[8] = {};
  int32_t values[14] = {};
  NX_String text;
};

class NX_Printer {
 public:
  // The document name the printer gives its documents.
  static constexpr const char kDocumentName[] = "Tovalo Document";
  // The dump's file, in the work folder.
  static constexpr const char kDumpFileName[] = "NX_PRINTDebugDumpFile.txt";

  NX_Printer() = default;
  NX_Printer(const NX_Printer&) = delete;
  NX_Printer& operator=(const NX_Printer&) = delete;
  // A document still open is aborted and its device context deleted.
  virtual ~NX_Printer();

  // Hooks of derived printers.
  virtual void PrinterHook(int32_t) {}
  virtual void ClearData(NX_Status&) {}
  virtual void BeginPrint(NX_Status&) {}
  virtual void EndPrint(NX_Status&) {}
  virtual void PrintRow(NX_Status& status, NX_PrintRow* row, int32_t y);
  // The page's printable width and height and its top offset, in pixels.
  virtual int32_t PageWidth();
  virtual int32_t PageHeight();
  virtual int32_t TopOffset();
  int32_t PageWidth(NX_Status& status);
  int32_t PageHeight(NX_Status& status);
  int32_t TopOffset(NX_Status& status);

  // Prints on a device context the caller obtained (no print dialog then).
  void SetDC(plat::HDC dc) { m_dc = dc; }
  plat::HDC GetDC() const { return m_dc; }
  // The print dialog (unless a context was set), the document and the font list.
  bool StartDoc(NX_Status& status);
  // Ends the open page and starts the next; answers the platform's result (below 1: failed).
  int32_t NewPage();
  bool NewPage(NX_Status& status);
  // Ends the page and the document and deletes the device context; a status that already
  // failed aborts the document instead, keeping its text.
  bool EndDoc(NX_Status& status);

  NX_PrintFontList& Fonts() { return m_fonts; }
  bool SelectFont(NX_Status& status, const NX_PrintFont* font);
  // "Right", "Centre" or "Left"; any other name is left.
  void SetAlignment(const char* name);
  bool PrintTextAligned(NX_Status& status, const NX_String& text, const NX_PrintRect& rect,
                        bool wrap, int32_t alignment);
  // The height of the text on one line; 0 when its font could not be selected.
  int32_t TextHeight(NX_Status& status, const NX_String& text, const NX_PrintFont* font);
  // The width of the text on one line.
  int32_t TextWidth(NX_Status& status, const NX_String& text, const NX_PrintFont* font);
  // The height of the text word-wrapped in the rectangle's width.
  int32_t MeasureTextInRect(NX_Status& status, const NX_String& text, const NX_PrintFont* font,
                            const NX_PrintRect& rect);
  int32_t TextHeightInRect(NX_Status& status, const NX_String& text, const NX_PrintFont* font,
                           const NX_PrintRect& rect) {
    return MeasureTextInRect(status, text, font, rect);
  }
  // The height of one line of the font: its text height plus its descent.
  int32_t LineHeight(NX_Status& status, const NX_PrintFont* font);
  // The text as it prints word-wrapped in the width, with its lines joined by CR LF: broken at
  // blanks where DrawText's word break breaks it, and a word wider than the width broken after
  // its last character that fits (a line keeps at least one). Every line fits the width, so
  // measuring and drawing the result agree; a text that fits comes back as it is.
  NX_String WrapText(NX_Status& status, const NX_String& text, const NX_PrintFont* font,
                     int32_t width);
  // The lines a text item prints in, as PrintText draws it: a rectangle no taller than its
  // font's line height holds the whole text on one line, a taller one the text word-wrapped in
  // its width (WrapText), one line of the text height after another from the rectangle's top.
  std::vector<NX_PrintLine> TextLines(NX_Status& status, const NX_PrintText& item);

  // Borders of width + 1 one-pixel lines along a side of the rectangle, moved down by y.
  bool DrawTopBorder(NX_Status& status, const NX_PrintRect& rect, int32_t width, int32_t y);
  bool DrawBottomBorder(NX_Status& status, const NX_PrintRect& rect, int32_t width, int32_t y);
  bool DrawLeftBorder(NX_Status& status, const NX_PrintRect& rect, int32_t width, int32_t y);
  bool DrawRightBorder(NX_Status& status, const NX_PrintRect& rect, int32_t width, int32_t y);

  // The system's text for the thread's last error, else "PrinterError(%d)".
  static NX_String ErrorText();

  bool PrintPrintTable(NX_Status& status, NX_PrintTable* table);
  bool PrintCell(NX_Status& status, NX_PrintCell* cell, int32_t y);
  // Prints the part of the cell from top to bottom (in the cell's own coordinates, as its
  // rectangle) at y as PrintCell prints the whole: the text lines that lie wholly inside the
  // part, the left and right borders along it, the top border when the part starts at or above
  // the cell's top and the bottom border when it ends at or below its bottom. A cell taller
  // than a page prints as parts on several pages, cut between whole text lines.
  bool PrintCellPart(NX_Status& status, NX_PrintCell* cell, int32_t y, int32_t top,
                     int32_t bottom);
  bool PrintText(NX_Status& status, NX_PrintText* item, const NX_PrintPoint& point);

  // Turns the dump on while Ctrl is held down, off otherwise; answers the new state.
  bool PrinterDebugCheckCtrlKey();
  bool DumpOn() const { return m_dumpOn; }
  // Writes a line to the dump while it is on (with the rectangle when one is given).
  void PrinterDebugDump(NX_Status& status, int32_t line, const char* source, const char* text,
                        const NX_PrintRect* rect = nullptr);

 protected:
  // Opens the dump afresh (only while it is on) and closes it.
  void OpenDump();
  void CloseDump();
  bool PrepareFonts(NX_Status& status);
  bool DrawLines(NX_Status& status, int32_t count, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 int32_t dx, int32_t dy);

  NX_PrintFontList m_fonts;
  plat::HGDIOBJ m_previousFont = 0;
  uint8_t m_pageOpen = 0;
  plat::HDC m_dc = 0;
  bool m_dumpOn = false;
  NX_File* m_dump = nullptr;
};
