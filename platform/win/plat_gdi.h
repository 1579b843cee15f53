// Drawing objects and a recording device context. A device context records each text, line
// and fill it is asked for (with the font, colours and alignment in effect), and measures text
// with fixed metrics: a font of height h (its magnitude; 16 when 0) has lines h pixels high
// (ascent 4/5 of it), an external leading of h / 8 and every character h / 2 pixels wide (at
// least 1).
//
// Lines, rectangles, fills and points also set pixels, where there are pixels: in the bitmap
// selected into a memory context (a bitmap section of 1, 24 or 32 bits per pixel whose bits
// the caller can read, or a 32-bit compatible bitmap), or in the surface of a window of the
// calling thread drawn on through GetDC or BeginPaint (made white, at the client area's size,
// when first drawn on; erased by WM_ERASEBKGND; shown in the driver's dump as a digest). Text
// sets no pixels. As on the platform, a line leaves out its last point (a line from a point to
// itself draws nothing) and a rectangle ends before its right and bottom edge.
//
// Printer device contexts (CreateDC, the print dialog) take their page from the printer's
// profile (plat_printer.h; a 300-dpi letter page for a printer without one) and measure text
// with its output's fonts when it has an output. A document ended with EndDoc is kept in the
// print spool (GetPrintedDocuments, the last 32 documents) with its records, so a program's
// printout can be read after it deleted its device context.
//
// Pages start lazily: StartDoc opens no page, drawing while no page is open opens one, and
// StartPage arms a page that is emitted ("startpage n") only when something is drawn on it
// (and ends a page that drawing opened); EndPage of an armed page that received nothing emits
// nothing, and EndDoc ends an open page. So a blank page never reaches the spool.
//
// Handles of drawing objects are never reused. Icons loaded from a module are shared (one
// handle per module and id); bitmaps loaded from a module are new objects each time.
// Thread safety: every function may be called from any thread; one device context is used by
// one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/plat_win_types.h"

namespace plat {

struct LOGFONT {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};

struct TEXTMETRIC {
  int32_t tmHeight = 0;
  int32_t tmAscent = 0;
  int32_t tmDescent = 0;
  int32_t tmInternalLeading = 0;
  int32_t tmExternalLeading = 0;
  int32_t tmAveCharWidth = 0;
  int32_t tmMaxCharWidth = 0;
  int32_t tmWeight = 0;
};

struct BITMAP {
  int32_t bmType = 0;
  int32_t bmWidth = 0;
  int32_t bmHeight = 0;
  int32_t bmWidthBytes = 0;
  uint16_t bmPlanes = 1;
  uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;
};

struct BITMAPINFOHEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // negative: rows run top-down
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

struct RGBQUAD {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
};

// The header and, for 1 bit per pixel, the two palette entries.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[2];
};

// A bitmap section described: its BITMAP and its information header as it was created (the
// sign of the height and the pixels per metre kept).
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  uint32_t dsBitfields[3] = {};
  uintptr_t dshSection = 0;
  uint32_t dsOffset = 0;
};

constexpr uint32_t BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct DOCINFO {
  int32_t cbSize = 0;
  const char* lpszDocName = nullptr;
  const char* lpszOutput = nullptr;
  const char* lpszDatatype = nullptr;
  uint32_t fwType = 0;
};

constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;

constexpr int32_t TRANSPARENT = 1;
constexpr int32_t OPAQUE = 2;

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// GetDeviceCaps indexes.
constexpr int32_t HORZRES = 8;
constexpr int32_t VERTRES = 10;
constexpr int32_t BITSPIXEL = 12;
constexpr int32_t PLANES = 14;
constexpr int32_t LOGPIXELSX = 88;
constexpr int32_t LOGPIXELSY = 90;
constexpr int32_t PHYSICALWIDTH = 110;
constexpr int32_t PHYSICALHEIGHT = 111;
constexpr int32_t PHYSICALOFFSETX = 112;
constexpr int32_t PHYSICALOFFSETY = 113;

constexpr int32_t PS_SOLID = 0;
constexpr int32_t PS_DASH = 1;
constexpr int32_t PS_NULL = 5;

// Stock objects.
constexpr int32_t WHITE_BRUSH = 0;
constexpr int32_t BLACK_BRUSH = 4;
constexpr int32_t NULL_BRUSH = 5;
constexpr int32_t WHITE_PEN = 6;
constexpr int32_t BLACK_PEN = 7;
constexpr int32_t NULL_PEN = 8;
constexpr int32_t SYSTEM_FONT = 13;
constexpr int32_t DEFAULT_GUI_FONT = 17;

// Resource ids of the standard cursor and icon.
constexpr uint32_t IDC_ARROW = 32512;
constexpr uint32_t IDI_APPLICATION = 32512;

constexpr int32_t SP_ERROR = -1;

HFONT CreateFontIndirect(const LOGFONT* font);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int32_t style, int32_t width, COLORREF color);
HGDIOBJ GetStockObject(int32_t index);
// Deletes a font, brush, pen or bitmap; stock objects and shared icons stay. A handle that is
// no drawing object, or is a device context, answers false with kErrorInvalidHandle as the
// thread's last error.
bool DeleteObject(HGDIOBJ object);
// Fills a LOGFONT (fonts), a BITMAP (bitmaps) or, for a bitmap section and a buffer of its
// size, a DIBSECTION; answers the bytes written, 0 on failure.
int32_t GetObject(HGDIOBJ object, int32_t size, void* out);

HBITMAP LoadBitmap(HINSTANCE module, uint32_t id);
HICON LoadIcon(HINSTANCE module, uint32_t id);
HCURSOR LoadCursor(HINSTANCE module, uint32_t id);
bool DestroyIcon(HICON icon);
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height);
// A bitmap section of 1, 24 or 32 bits per pixel, uncompressed, all bits 0; *bits receives
// its pixel rows, which live as long as the bitmap. Answers 0 for another format, with
// kErrorInvalidParameter in *error and as the thread's last error. The section and offset
// arguments are not used.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                         uintptr_t section = 0, uint32_t offset = 0, int32_t* error = nullptr);
// For tests: the next CreateDIBSection of the process fails with the given error (in *error and
// as the thread's last error); 0 takes the failure back.
void FailNextDIBSection(int32_t error);
// Copies palette entries of the bitmap section selected into a memory context (1 bit per
// pixel: two); answers how many were copied, 0 when the context holds no such section.
UINT GetDIBColorTable(HDC dc, UINT start, UINT entries, RGBQUAD* colors);
// The module and resource id a loaded bitmap or icon came from (0 for others).
uint32_t ImageResourceId(HGDIOBJ image);
// How many drawing objects of the process live (fonts, brushes, pens, bitmaps and device
// contexts, stock objects and shared icons included): a count that keeps growing while a
// program repeats a step shows a leak.
size_t GdiObjectCount();

// Device contexts. GetDC gives a window's context (screen metrics; GetDC (0) the screen's),
// CreateDC a printer's.
HDC GetDC(HWND window);
int32_t ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
HDC CreateDC(const char* driver, const char* device, const char* output, const void* devMode);
bool DeleteDC(HDC dc);

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
int32_t SetBkMode(HDC dc, int32_t mode);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int32_t GetDeviceCaps(HDC dc, int32_t index);
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);

bool GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
bool GetTextExtentPoint32(HDC dc, const char* text, int32_t count, SIZE* size);
bool TextOut(HDC dc, int32_t x, int32_t y, const char* text, int32_t count);
bool ExtTextOut(HDC dc, int32_t x, int32_t y, UINT options, const RECT* rect, const char* text,
                UINT count, const int32_t* dx);
// Draws (or with DT_CALCRECT measures) text in a rectangle; answers the height of the text.
// A count of -1 means up to the terminating zero.
int32_t DrawText(HDC dc, const char* text, int32_t count, RECT* rect, UINT format);
// The lines DrawText shows the text in, in a rectangle of that width with the context's font
// (DT_WORDBREAK breaks at blanks; CR LF, LF and CR end a line; DT_SINGLELINE keeps one line).
std::vector<std::string> DrawTextLines(HDC dc, const char* text, int32_t count, int32_t width,
                                       UINT format);
bool MoveToEx(HDC dc, int32_t x, int32_t y, POINT* previous);
bool LineTo(HDC dc, int32_t x, int32_t y);
bool Polyline(HDC dc, const POINT* points, int32_t count);
// The brush may be a system colour index + 1, as a class background is.
int32_t FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Answer the pixel's colour, CLR_INVALID where the context has no pixel.
COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF colour);
COLORREF GetPixel(HDC dc, int32_t x, int32_t y);
bool Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Painting a window (plat_window.h): BeginPaint validates what is to be painted, erases it
// first when asked (WM_ERASEBKGND; fErase tells that the window did not) and answers a
// context of the window clipped to it; EndPaint releases the context.
struct PAINTSTRUCT {
  HDC hdc = 0;
  bool fErase = false;
  RECT rcPaint;
};
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
bool EndPaint(HWND window, const PAINTSTRUCT* paint);
// The rectangle the context draws in (its clip rectangle, else its window's client area);
// answers whether it has one.
bool GetClipBox(HDC dc, RECT* rect);

// Printing on a printer context. Answer SP_ERROR (StartDoc) or a value <= 0 out of order;
// a failure of the printer's output answers SP_ERROR with the thread's last error set (EndDoc
// then leaves nothing behind, as AbortDoc does). Deleting a context in the middle of a
// document aborts it.
int32_t StartDoc(HDC dc, const DOCINFO* doc);
int32_t StartPage(HDC dc);
int32_t EndPage(HDC dc);
int32_t EndDoc(HDC dc);
int32_t AbortDoc(HDC dc);

// The records of a device context, one line each, e.g.
//   text 10,20 "Total" font="Times New Roman" -33 700 color=#000000 align=left
//   line 0,0 100,0 pen=0 1 #000000
std::vector<std::string> GetDcRecords(HDC dc);

struct PrintedDocument {
  std::string name;
  std::string printer;
  int32_t pages = 0;
  std::vector<std::string> records;
  std::string output;  // what the printer's output made of it (a file's path), if anything
};
std::vector<PrintedDocument> GetPrintedDocuments();
void ClearPrintedDocuments();

}  // namespace plat
