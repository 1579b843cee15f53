// Drawing objects, the recording device context, its fixed text metrics, the pixels of
// bitmaps and window surfaces, and the print spool.
#include "platform/win/plat_gdi.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/os/plat_error.h"
#include "platform/win/plat_cursor.h"
#include "platform/win/plat_pixels.h"
#include "platform/win/plat_printer.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"

namespace plat {

using winimpl::Pixels;

namespace {

// Tells which fields of an Object count, and lets SelectObject pick the slot to fill.
enum class Kind { kFont, kBrush, kPen, kBitmap, kIcon, kCursor, kDc };

// A printer's page: none; armed by StartPage and not drawn on yet (nothing emitted); started
// by StartPage and drawn on; opened by drawing without StartPage.
enum class Page { kNone, kArmed, kStarted, kDrawn };

// The documents the spool keeps, the latest last.
constexpr size_t kSpoolDocuments = 32;

// State of one device context. The selected objects are kept as handles and looked up at each use,
// so one deleted while selected is just not found: text then uses a default LOGFONT, and lines
// paint nothing.
struct Dc {
  bool printer = false;
  HWND window = 0;  // a window's context draws on its surface
  SIZE client;
  bool clipped = false;
  RECT clip;
  std::string printerName;
  PrinterProfile profile;  // a printer's
  std::unique_ptr<PrinterDocument> document;  // the document its profile's output makes
  HGDIOBJ font = 0;
  HGDIOBJ pen = 0;
  HGDIOBJ brush = 0;
  HGDIOBJ bitmap = 0;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF backColor = RGB(255, 255, 255);
  int32_t backMode = OPAQUE;
  UINT align = TA_LEFT | TA_TOP;
  POINT position;
  // The text log of what was drawn. StartDoc empties it and a successful EndDoc copies it to the
  // spool.
  std::vector<std::string> records;
  bool inDocument = false;
  Page page = Page::kNone;
  // Counts emitted pages; a page armed by StartPage and never drawn on is not included.
  int32_t pages = 0;
  std::string documentName;
};

// One record serves every kind of object, and the kind decides which fields have meaning. A brush
// borrows penStyle: PS_NULL there marks the null brush.
struct Object {
  Kind kind = Kind::kFont;
  LOGFONT font;
  COLORREF color = 0;
  int32_t penStyle = 0;
  int32_t penWidth = 0;
  int32_t width = 0;
  int32_t height = 0;
  // 0 for an object that did not come from a resource; ImageText depends on that to choose between
  // id and digest.
  uint32_t resourceId = 0;
  bool stock = false;
  // Set for cached icons and cursors, whose handle later loads return again.
  bool shared = false;
  bool section = false;  // a bitmap section: its pixels are the caller's to read and write
  BITMAPINFOHEADER sectionHeader;  // a section's, as created
  std::array<RGBQUAD, 2> sectionColors{};
  int32_t bitsPerPixel = 1;
  std::shared_ptr<Dc> dc;
  // Null until first drawn on for loaded and compatible bitmaps; a section has its pixels from
  // creation, as the caller gets a pointer to them.
  std::shared_ptr<Pixels> pixels;
};

// All drawing state, behind one mutex. Functions whose names end in Locked expect the caller to
// hold it. The mutex is not recursive, so code under it must not call a public function here that
// locks again.
struct Gdi {
  std::mutex mutex;
  std::map<uintptr_t, Object> objects;
  // Starts far above 1 to 32, the range BrushColourLocked reads as system colours, so a created
  // handle cannot be mistaken for one.
  uintptr_t next = 0x100000;
  std::map<int32_t, HGDIOBJ> stock;
  std::map<std::pair<HINSTANCE, uint32_t>, HICON> icons;
  std::vector<PrintedDocument> spool;
  int32_t nextJob = 1;
  // Kept apart from the contexts, so a window's pixels outlive each GetDC and ReleaseDC pair until
  // DropWindowSurface removes them.
  std::map<HWND, Pixels> surfaces;  // windows that were drawn on
  int32_t failNextSection = 0;      // the error the next CreateDIBSection fails with
};

// Allocated once and never destroyed, so code running in static destructors at exit can still use
// it.
Gdi& GetGdi() {
  static Gdi* gdi = new Gdi;
  return *gdi;
}

// The counter only moves forward, so a deleted object's handle is not given to a later one: a
// stale handle fails the lookup instead of naming a stranger.
HGDIOBJ AddLocked(Gdi& gdi, Object object) {
  HGDIOBJ handle = gdi.next;
  gdi.next += 4;
  gdi.objects.emplace(handle, std::move(object));
  return handle;
}

// The pointer stays good while other objects are added, since std::map does not move its nodes,
// but not past the erasure of this object. Use it only under the lock.
Object* FindLocked(Gdi& gdi, HGDIOBJ handle) {
  auto found = gdi.objects.find(handle);
  return found == gdi.objects.end() ? nullptr : &found->second;
}

// Makes a stock object at its first request and returns the same handle from then on. An unknown
// index gives 0 and stores nothing.
HGDIOBJ StockLocked(Gdi& gdi, int32_t index) {
  auto found = gdi.stock.find(index);
  if (found != gdi.stock.end()) return found->second;
  Object object;
  object.stock = true;
  switch (index) {
    case WHITE_BRUSH:
      object.kind = Kind::kBrush;
      object.color = RGB(255, 255, 255);
      break;
    case BLACK_BRUSH:
      object.kind = Kind::kBrush;
      object.color = RGB(0, 0, 0);
      break;
    case NULL_BRUSH:
      object.kind = Kind::kBrush;
      object.penStyle = PS_NULL;
      break;
    case WHITE_PEN:
      object.kind = Kind::kPen;
      object.penWidth = 1;
      object.color = 0xFFFFFF;
      break;
    case BLACK_PEN:
      object.kind = Kind::kPen;
      // The colour stays at its default 0, which is black.
      object.penWidth = 1;
      break;
    case NULL_PEN:
      object.kind = Kind::kPen;
      object.penStyle = PS_NULL;
      break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
      object.kind = Kind::kFont;
      object.font.lfHeight = index == SYSTEM_FONT ? 16 : 13;
      std::strncpy(object.font.lfFaceName, index == SYSTEM_FONT ? "System" : "Tahoma",
                   sizeof(object.font.lfFaceName) - 1);
      break;
    default:
      return 0;
  }
  HGDIOBJ handle = AddLocked(gdi, std::move(object));
  gdi.stock[index] = handle;
  return handle;
}

// Gives null both for an unknown handle and for one of another kind, so callers reject a font
// passed as a context with the same test as a stale handle.
Dc* DcLocked(Gdi& gdi, HDC handle) {
  Object* object = FindLocked(gdi, handle);
  return object && object->kind == Kind::kDc ? object->dc.get() : nullptr;
}

// Takes the lock itself, so callers must not hold it. The client size and clip are fixed here: a
// context made before its window was resized goes on using the old size.
HDC NewDc(bool printer, const std::string& printerName, HWND window = 0, SIZE client = SIZE{},
          const RECT* clip = nullptr) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object object;
  object.kind = Kind::kDc;
  object.dc = std::make_shared<Dc>();
  object.dc->printer = printer;
  object.dc->printerName = printerName;
  if (printer) object.dc->profile = FindPrinterProfile(printerName);
  object.dc->window = window;
  object.dc->client = client;
  if (clip) {
    object.dc->clipped = true;
    object.dc->clip = *clip;
  }
  // Text, pens and brushes have stock defaults, but no bitmap is selected; a memory context
  // therefore has no pixels to draw on until SelectObject gives it one.
  object.dc->font = StockLocked(gdi, SYSTEM_FONT);
  object.dc->pen = StockLocked(gdi, BLACK_PEN);
  object.dc->brush = StockLocked(gdi, WHITE_BRUSH);
  return AddLocked(gdi, std::move(object));
}

struct Metrics {
  int32_t height = 16;
  int32_t charWidth = 8;
  int32_t weight = FW_NORMAL;
};

// The sign of lfHeight is dropped and 0 means 16. So -13 gives height 13 and character width 6, 0
// gives 16 and 8, and a height of 1 still gets width 1 rather than 0.
Metrics MetricsOf(const LOGFONT& font) {
  Metrics metrics;
  int32_t height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  metrics.height = height == 0 ? 16 : height;
  metrics.charWidth = std::max(1, metrics.height / 2);
  metrics.weight = font.lfWeight == 0 ? FW_NORMAL : font.lfWeight;
  return metrics;
}

// A font deleted while selected yields a default LOGFONT, so measuring and recording still work.
LOGFONT FontLocked(Gdi& gdi, const Dc& dc) {
  Object* font = FindLocked(gdi, dc.font);
  return font && font->kind == Kind::kFont ? font->font : LOGFONT{};
}

// The output that measures the context's text: its printer profile's, if any.
PrinterOutput* MeasuringOutput(const Dc& dc) {
  // A printer whose profile has no output gives null as well, and is then measured with the fixed
  // metrics.
  return dc.printer ? dc.profile.output.get() : nullptr;
}

// The text metrics of the context's font: its output's, else the fixed ones.
TEXTMETRIC TextMetricsLocked(Gdi& gdi, const Dc& dc) {
  LOGFONT font = FontLocked(gdi, dc);
  TEXTMETRIC out;
  if (PrinterOutput* output = MeasuringOutput(dc)) {
    if (output->FontMetrics(font, &out)) return out;
    // The failed call may have filled some fields, so start again from the defaults.
    out = TEXTMETRIC{};
  }
  Metrics metrics = MetricsOf(font);
  out.tmHeight = metrics.height;
  // Integer arithmetic: height 16 gives ascent 12 and, by subtraction, descent 4. Subtracting
  // keeps the two adding up to the height whatever the rounding.
  out.tmAscent = metrics.height * 4 / 5;
  out.tmDescent = metrics.height - out.tmAscent;
  out.tmExternalLeading = metrics.height / 8;
  out.tmAveCharWidth = metrics.charWidth;
  out.tmMaxCharWidth = metrics.charWidth;
  out.tmWeight = metrics.weight;
  return out;
}

// The width of text on one line in the context's font.
int32_t TextWidthLocked(Gdi& gdi, const Dc& dc, const std::string& text) {
  LOGFONT font = FontLocked(gdi, dc);
  if (PrinterOutput* output = MeasuringOutput(dc)) return output->TextWidth(font, text);
  // Each byte counts as one character of fixed width: "Total" at height 16 is 5 * 8 = 40 wide.
  // Line breaks in the text count too, so split it first.
  return static_cast<int32_t>(text.size()) * MetricsOf(font).charWidth;
}

// Emits the page that drawing on a printer's document opens or that StartPage armed.
void EnsurePageLocked(Dc& dc) {
  // Windows, memory contexts and a printer before StartDoc have no pages, so their records hold
  // the drawing alone.
  if (!dc.printer || !dc.inDocument) return;
  if (dc.page == Page::kStarted || dc.page == Page::kDrawn) return;
  // How the page was opened must be remembered: StartPage refuses to follow a kStarted page but
  // closes a kDrawn one by itself.
  dc.page = dc.page == Page::kArmed ? Page::kStarted : Page::kDrawn;
  ++dc.pages;
  dc.records.push_back("startpage " + std::to_string(dc.pages));
}

// Ends an emitted page; false (with the thread's last error) when the output fails.
bool EndEmittedPageLocked(Dc& dc) {
  // The page counts as ended before the output is asked, so after a failure EndDoc does not try to
  // end it a second time.
  dc.page = Page::kNone;
  dc.records.push_back("endpage");
  int32_t error = 0;
  if (dc.document && !dc.document->EndPage(&error)) {
    SetLastError(error);
    return false;
  }
  return true;
}

// A COLORREF keeps red in its lowest byte, so the bytes are printed from low to high: RGB(255,
// 128, 0) is 0x0080FF and becomes "#FF8000".
std::string ColorText(COLORREF color) {
  char text[16];
  std::snprintf(text, sizeof(text), "#%02X%02X%02X", static_cast<unsigned>(color & 0xFF),
                static_cast<unsigned>((color >> 8) & 0xFF),
                static_cast<unsigned>((color >> 16) & 0xFF));
  return text;
}

// Escapes quotes and backslashes so that the end of the text can be told inside a record: a"b
// becomes "a\"b". Line breaks pass through unchanged.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string FontText(const LOGFONT& font) {
  return "font=" + Quote(font.lfFaceName) + " " + std::to_string(font.lfHeight) + " " +
         std::to_string(font.lfWeight);
}

// Shared end of ExtTextOut and DrawText. Text goes to the records and to the printer's document,
// not to pixels; the clip is noted in the record alone. The page is ensured first so that
// "startpage" precedes the text.
void RecordText(Gdi& gdi, Dc& dc, int32_t x, int32_t y, const std::string& text, UINT align,
                const RECT* clip) {
  EnsurePageLocked(dc);
  std::string record = "text " + std::to_string(x) + "," + std::to_string(y) + " " + Quote(text) +
                       " " + FontText(FontLocked(gdi, dc)) + " color=" + ColorText(dc.textColor);
  // TA_CENTER contains the bit of TA_RIGHT, so the field is masked out and compared whole; testing
  // the TA_RIGHT bit would take centred text for right-aligned.
  UINT horizontal = align & TA_CENTER;
  record += horizontal == TA_CENTER  ? " align=center"
            : horizontal == TA_RIGHT ? " align=right"
                                     : " align=left";
  if (dc.document) {
    dc.document->DrawText(x, y, text, FontLocked(gdi, dc), align, dc.textColor);
  }
  if (clip) {
    record += " clip=" + std::to_string(clip->left) + "," + std::to_string(clip->top) + "," +
              std::to_string(clip->right) + "," + std::to_string(clip->bottom);
  }
  dc.records.push_back(record);
}

std::string PenText(Gdi& gdi, const Dc& dc) {
  Object* pen = FindLocked(gdi, dc.pen);
  if (!pen) return "pen=none";
  return "pen=" + std::to_string(pen->penStyle) + " " + std::to_string(pen->penWidth) + " " +
         ColorText(pen->color);
}

// The colours of the system colour indexes a class brush may name (index + 1).
COLORREF SystemColour(uintptr_t index) {
  switch (index) {
    case 4:  // menu
    case 5:  // window
      return RGB(255, 255, 255);
    case 8:  // window text
      return RGB(0, 0, 0);
    default:  // button face and the other greys
      return RGB(192, 192, 192);
  }
}

// The colour a brush paints with; false for the null brush and for no brush.
bool BrushColourLocked(Gdi& gdi, HBRUSH brush, COLORREF* colour) {
  // Small values are a system colour index plus one, not handles: brush 6 means index 5, the white
  // window colour. The offset leaves 0 free to mean no brush.
  if (brush > 0 && brush <= 32) {
    *colour = SystemColour(brush - 1);
    return true;
  }
  Object* object = FindLocked(gdi, brush);
  // The output colour is left untouched here; EraseWindowSurface counts on that to keep its white
  // default.
  if (!object || object->kind != Kind::kBrush || object->penStyle == PS_NULL) return false;
  *colour = object->color;
  return true;
}

// The pixels the context draws on: its window's surface (made when first drawn on) or the
// bitmap selected into it; null for a printer, the screen or a context without a bitmap.
Pixels* TargetLocked(Gdi& gdi, Dc& dc) {
  if (dc.window) {
    if (!Pixels::Fits(dc.client.cx, dc.client.cy)) return nullptr;  // recorded only
    auto found = gdi.surfaces.find(dc.window);
    if (found == gdi.surfaces.end()) {
      found = gdi.surfaces.emplace(dc.window, Pixels(dc.client.cx, dc.client.cy)).first;
    }
    // The surface may date from a context with another client size, so it is brought to this one's
    // size before each use.
    found->second.Resize(dc.client.cx, dc.client.cy);
    return &found->second;
  }
  // Reached for contexts without a window. A printer is refused even with a bitmap selected, since
  // its drawing goes to the document.
  Object* bitmap = FindLocked(gdi, dc.bitmap);
  if (dc.printer || !bitmap || bitmap->kind != Kind::kBitmap) return nullptr;
  if (!bitmap->pixels) {
    if (!Pixels::Fits(bitmap->width, bitmap->height)) return nullptr;  // recorded only
    bitmap->pixels = std::make_shared<Pixels>(bitmap->width, bitmap->height);
  }
  return bitmap->pixels.get();
}

// Null means no clipping, the form the pixel functions take. The pointer leads into the context,
// so it is good only as long as the context is.
const RECT* ClipOf(const Dc& dc) {
  return dc.clipped ? &dc.clip : nullptr;
}

// Draws a line with the context's pen from its position to the point.
void DrawLineLocked(Gdi& gdi, Dc& dc, POINT to) {
  // Neither writes a record nor moves the position; LineTo and Rectangle do that. The line starts
  // at dc.position, so callers must set it first.
  Object* pen = FindLocked(gdi, dc.pen);
  if (!pen || pen->penStyle == PS_NULL) return;
  if (dc.document) dc.document->DrawLine(dc.position, to, pen->penWidth, pen->color);
  if (Pixels* pixels = TargetLocked(gdi, dc)) {
    pixels->Line(dc.position, to, pen->color, pen->penWidth, ClipOf(dc));
  }
}

// Splits text into the lines DrawText shows.
template <class Measure>
std::vector<std::string> LayoutLines(const std::string& text, UINT format, int32_t width,
                                     const Measure& measure) {
  std::vector<std::string> lines;
  // Line breaks stay in the text here, as the whole of it is one line.
  if (format & DT_SINGLELINE) {
    lines.push_back(text);
    return lines;
  }
  // Starting with one paragraph makes empty text one empty line, which DrawText counts as a full
  // line height.
  std::vector<std::string> paragraphs(1);
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the CR of a CR LF pair so that the pair breaks once: "a\r\nb" gives "a" and "b". A
    // lone CR or a lone LF breaks as well.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') {
      paragraphs.emplace_back();
    } else {
      paragraphs.back() += text[i];
    }
  }
  for (const std::string& paragraph : paragraphs) {
    // A paragraph that fits is kept as it is, spaces included; only those too wide are taken apart
    // into words.
    if (!(format & DT_WORDBREAK) || measure(paragraph) <= width) {
      lines.push_back(paragraph);
      continue;
    }
    std::string line;
    size_t at = 0;
    // Fills each line greedily. At 8 units a character and width 80, "one two three" is 104 wide:
    // "one two" takes 56, adding "three" would pass 80, so the lines are "one two" and "three".
    // Spaces at the start of a wrapped paragraph are dropped, because an empty line takes the next
    // word without a separator.
    while (at < paragraph.size()) {
      size_t end = paragraph.find(' ', at);
      if (end == std::string::npos) end = paragraph.size();
      std::string word = paragraph.substr(at, end - at);
      std::string candidate = line.empty() ? word : line + " " + word;
      // A word wider than the width is accepted on an empty line and never split; without the
      // emptiness test an empty line would be pushed before it.
      if (!line.empty() && measure(candidate) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      at = end + 1;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (!font) return 0;
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object object;
  object.kind = Kind::kFont;
  object.font = *font;
  // The caller's name may fill the array without a NUL, and FontText later reads it as a C string.
  object.font.lfFaceName[sizeof(object.font.lfFaceName) - 1] = '\0';
  return AddLocked(gdi, std::move(object));
}

// Each call makes a separate object, even for a colour used before; the caller releases it with
// DeleteObject.
HBRUSH CreateSolidBrush(COLORREF color) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object object;
  object.kind = Kind::kBrush;
  object.color = color;
  return AddLocked(gdi, std::move(object));
}

HPEN CreatePen(int32_t style, int32_t width, COLORREF color) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object object;
  object.kind = Kind::kPen;
  object.penStyle = style;
  // Widths of 0 and below become 1, so both the record and the pixels show a one-pixel line.
  object.penWidth = std::max(width, 1);
  object.color = color;
  return AddLocked(gdi, std::move(object));
}

HGDIOBJ GetStockObject(int32_t index) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  return StockLocked(gdi, index);
}

// Contexts are refused, since DeleteDC must also abort their open document. An object still
// selected somewhere is deleted all the same; the context then no longer finds it.
bool DeleteObject(HGDIOBJ handle) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object* object = FindLocked(gdi, handle);
  if (!object || object->kind == Kind::kDc) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // Reports success but keeps the object: its handle is stored in the stock or icon map, and the
  // next request would return a dead one.
  if (object->stock || object->shared) return true;
  gdi.objects.erase(handle);
  return true;
}

// Returns the number of bytes written, or 0 when the handle is unknown, out is null, the size is
// too small or the kind has no description here.
int32_t GetObject(HGDIOBJ handle, int32_t size, void* out) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object* object = FindLocked(gdi, handle);
  if (!object || !out) return 0;
  if (object->kind == Kind::kFont && size >= static_cast<int32_t>(sizeof(LOGFONT))) {
    *static_cast<LOGFONT*>(out) = object->font;
    return sizeof(LOGFONT);
  }
  // Tested before the plain bitmap case, because a buffer large enough for a DIBSECTION would
  // satisfy that one too. A section asked for with a smaller buffer falls through to BITMAP.
  if (object->kind == Kind::kBitmap && object->section &&
      size >= static_cast<int32_t>(sizeof(DIBSECTION))) {
    DIBSECTION section;
    section.dsBm.bmWidth = object->width;
    section.dsBm.bmHeight = object->height;
    section.dsBm.bmBitsPixel = static_cast<uint16_t>(object->bitsPerPixel);
    // Section rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8
    // words, so 32 bytes.
    section.dsBm.bmWidthBytes = ((object->width * object->bitsPerPixel + 31) / 32) * 4;
    // Points into the object's own pixels and is good only until the bitmap is deleted.
    section.dsBm.bmBits = object->pixels->Bits();
    section.dsBmih = object->sectionHeader;
    *static_cast<DIBSECTION*>(out) = section;
    return sizeof(DIBSECTION);
  }
  if (object->kind == Kind::kBitmap && size >= static_cast<int32_t>(sizeof(BITMAP))) {
    BITMAP bitmap;
    bitmap.bmWidth = object->width;
    bitmap.bmHeight = object->height;
    bitmap.bmBitsPixel = static_cast<uint16_t>(object->bitsPerPixel);
    // Here rows are rounded up to 2 bytes: a loaded bitmap 10 pixels wide at 1 bit gives (10 + 15)
    // / 16 * 2 = 2.
    bitmap.bmWidthBytes = ((object->width * bitmap.bmBitsPixel + 15) / 16) * 2;
    if (object->section) bitmap.bmBits = object->pixels->Bits();
    *static_cast<BITMAP*>(out) = bitmap;
    return sizeof(BITMAP);
  }
  return 0;
}

// Counts stock objects, cached icons and contexts too, and the first use of a stock object raises
// it; compare two readings rather than expecting 0.
size_t GdiObjectCount() {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  return gdi.objects.size();
}

// Takes just the size from the resource. No image data is loaded: the bitmap is known by its id,
// and pixels appear when something is drawn on it.
HBITMAP LoadBitmap(HINSTANCE module, uint32_t id) {
  int32_t width = 0;
  int32_t height = 0;
  if (!FindBitmapResource(module, id, &width, &height)) return 0;
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object object;
  object.kind = Kind::kBitmap;
  object.width = width;
  object.height = height;
  object.resourceId = id;
  return AddLocked(gdi, std::move(object));
}

HICON LoadIcon(HINSTANCE module, uint32_t id) {
  if (!(module == 0 && id == IDI_APPLICATION) && !FindIconResource(module, id)) return 0;
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  // One handle per module and id, so loading the same icon again does not add an object.
  auto key = std::make_pair(module, id);
  auto found = gdi.icons.find(key);
  if (found != gdi.icons.end()) return found->second;
  Object object;
  object.kind = Kind::kIcon;
  object.resourceId = id;
  object.shared = true;
  object.width = object.height = 32;
  HICON handle = AddLocked(gdi, std::move(object));
  gdi.icons[key] = handle;
  return handle;
}

// The standard cursors are the arrow and the hourglass.
HCURSOR LoadCursor(HINSTANCE module, uint32_t id) {
  if (module != 0 || (id != IDC_ARROW && id != IDC_WAIT)) return 0;
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  // Cursors share the map with icons; the top bit keeps a cursor apart from an icon of the same id
  // loaded with module 0.
  auto key = std::make_pair(HINSTANCE{0}, id | 0x80000000u);
  auto found = gdi.icons.find(key);
  if (found != gdi.icons.end()) return found->second;
  Object object;
  object.kind = Kind::kCursor;
  object.shared = true;
  HCURSOR handle = AddLocked(gdi, std::move(object));
  gdi.icons[key] = handle;
  return handle;
}

namespace {

// One cursor for the whole process, kept outside the drawing lock; the atomic exchange in
// SetCursor sets the new one and returns the old in a single step.
std::atomic<HCURSOR> g_cursor{0};

}  // namespace

HCURSOR SetCursor(HCURSOR cursor) {
  return g_cursor.exchange(cursor);
}

HCURSOR GetCursor() {
  return g_cursor.load();
}

// Confirms that the handle is an icon and erases nothing: icons are shared, and LoadIcon would go
// on returning the erased handle from its map.
bool DestroyIcon(HICON icon) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object* object = FindLocked(gdi, icon);
  return object && object->kind == Kind::kIcon;
}

HBITMAP CreateCompatibleBitmap(HDC, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object object;
  object.kind = Kind::kBitmap;
  object.width = width;
  object.height = height;
  object.bitsPerPixel = 32;  // its pixels are made when first drawn on
  return AddLocked(gdi, std::move(object));
}

// Makes a bitmap whose pixels the caller can reach through bits. A failure leaves *bits null,
// returns 0 and gives the code both in *error, if wanted, and as the thread's last error.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, uintptr_t, uint32_t,
                         int32_t* error) {
  if (bits) *bits = nullptr;
  auto fail = [error](int32_t code) -> HBITMAP {
    if (error) *error = code;
    SetLastError(code);
    return 0;
  };
  {
    Gdi& gdi = GetGdi();
    std::lock_guard<std::mutex> lock(gdi.mutex);
    // The exchange clears the injected error, so it fails one call. The block ends the lock here
    // because the mutex is taken again below.
    if (int32_t injected = std::exchange(gdi.failNextSection, 0)) return fail(injected);
  }
  const BITMAPINFOHEADER* header = info ? &info->bmiHeader : nullptr;
  int32_t depth = header ? header->biBitCount : 0;
  // Accepts uncompressed RGB at 1, 24 or 32 bits. The height is widened to 64 bits before abs,
  // since the smallest 32-bit value has no positive counterpart.
  if (!header || usage != DIB_RGB_COLORS || header->biCompression != BI_RGB ||
      (depth != 1 && depth != 24 && depth != 32) ||
      !Pixels::Fits(header->biWidth, std::abs(int64_t{header->biHeight}))) {
    return fail(kErrorInvalidParameter);
  }
  std::array<COLORREF, 2> palette{};
  for (size_t i = 0; i < palette.size(); ++i) {
    // Both entries are read whatever the depth, so info must hold two colours even at 24 or 32
    // bits, where they have no use as a palette.
    const RGBQUAD& entry = info->bmiColors[i];
    palette[i] = RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
  }
  // The sign of biHeight carries the row order: -20 means 20 rows stored from the top down, which
  // is passed to Pixels as a flag while the object keeps the positive height.
  int32_t height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object object;
  object.kind = Kind::kBitmap;
  object.width = header->biWidth;
  object.height = height;
  object.bitsPerPixel = depth;
  object.section = true;
  object.sectionHeader = *header;
  object.sectionColors = {info->bmiColors[0], info->bmiColors[1]};
  object.pixels =
      std::make_shared<Pixels>(header->biWidth, height, depth, header->biHeight < 0, palette);
  // Moving the object into the map moves the shared pointer, not the pixels, so this address stays
  // good until the bitmap is deleted.
  if (bits) *bits = object.pixels->Bits();
  return AddLocked(gdi, std::move(object));
}

// Arms one failure for the next CreateDIBSection from any thread; 0 disarms it.
void FailNextDIBSection(int32_t error) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  gdi.failNextSection = error;
}

UINT GetDIBColorTable(HDC handle, UINT start, UINT entries, RGBQUAD* colors) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  Object* bitmap = dc ? FindLocked(gdi, dc->bitmap) : nullptr;
  // Works on the bitmap selected into the context, which must be a 1-bit section.
  if (!bitmap || !bitmap->section || bitmap->bitsPerPixel != 1 || !colors) return 0;
  UINT copied = 0;
  // Limited by both the table and the request: start 1 with 5 entries wanted copies one colour,
  // and start 2 copies none.
  for (UINT i = start; i < bitmap->sectionColors.size() && copied < entries; ++i) {
    colors[copied++] = bitmap->sectionColors[i];
  }
  return copied;
}

// 0 stands both for an unknown handle and for an image that was not loaded from a resource.
uint32_t ImageResourceId(HGDIOBJ image) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object* object = FindLocked(gdi, image);
  return object ? object->resourceId : 0;
}

// Window 0 gives a context for the screen, which keeps records but has no pixels; a handle that is
// no window gives 0.
HDC GetDC(HWND window) {
  if (window && !IsWindow(window)) return 0;
  RECT client;
  // A window of this thread has pixels; another's is measured and recorded only.
  if (window && GetClientRect(window, &client)) {
    // The client rectangle serves as both the size and the clip.
    return NewDc(false, std::string(), window, SIZE{client.right, client.bottom}, &client);
  }
  return NewDc(false, std::string());
}

// GetDC makes a fresh context every time, so releasing deletes it, and fonts or colours set on it
// are not there at the next GetDC.
int32_t ReleaseDC(HWND, HDC dc) {
  return DeleteDC(dc) ? 1 : 0;
}

// The source context has no influence: the result starts with the stock defaults, no bitmap and an
// empty log.
HDC CreateCompatibleDC(HDC) {
  return NewDc(false, std::string());
}

HDC CreateDC(const char*, const char* device, const char*, const void*) {
  return NewDc(true, device ? device : "");
}

// The one way to remove a context, as DeleteObject refuses it. Objects selected into it stay alive
// and remain the caller's to delete.
bool DeleteDC(HDC handle) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc) return false;
  if (dc->document) dc->document->Abort();  // a document never ended leaves nothing
  gdi.objects.erase(handle);
  return true;
}

// The kind of the object decides which slot it replaces, so the caller never names it. Icons,
// cursors and contexts cannot be selected and give 0.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  Object* selected = FindLocked(gdi, object);
  if (!dc || !selected) return 0;
  HGDIOBJ* slot = nullptr;
  switch (selected->kind) {
    case Kind::kFont:
      slot = &dc->font;
      break;
    case Kind::kPen:
      slot = &dc->pen;
      break;
    case Kind::kBrush:
      slot = &dc->brush;
      break;
    case Kind::kBitmap:
      slot = &dc->bitmap;
      break;
    default:
      return 0;
  }
  // Returned so that the caller can select it back. For a bitmap the first result is 0, the same
  // as a failure, because a new context has none.
  HGDIOBJ previous = *slot;
  *slot = object;
  return previous;
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  // Cannot be confused with a previous colour made by RGB, whose top byte is 0.
  if (!dc) return 0xFFFFFFFF;
  return std::exchange(dc->textColor, color);
}

COLORREF GetTextColor(HDC handle) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  return dc ? dc->textColor : 0xFFFFFFFF;
}

COLORREF SetBkColor(HDC handle, COLORREF color) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc) return 0xFFFFFFFF;
  return std::exchange(dc->backColor, color);
}

int32_t SetBkMode(HDC handle, int32_t mode) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc) return 0;
  return std::exchange(dc->backMode, mode);
}

// Affects TextOut and ExtTextOut. DrawText works out its own positions and does not read it.
UINT SetTextAlign(HDC handle, UINT align) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc) return 0xFFFFFFFF;
  return std::exchange(dc->align, align);
}

UINT GetTextAlign(HDC handle) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  return dc ? dc->align : 0xFFFFFFFF;
}

int32_t GetDeviceCaps(HDC handle, int32_t index) {
  bool printer = false;
  PrinterProfile profile;
  {
    Gdi& gdi = GetGdi();
    std::lock_guard<std::mutex> lock(gdi.mutex);
    Dc* dc = DcLocked(gdi, handle);
    if (!dc) return 0;
    printer = dc->printer;
    // Copied so that the answers below, GetSystemMetrics among them, are worked out without
    // holding the lock.
    if (printer) profile = dc->profile;
  }
  if (printer) {
    switch (index) {
      case HORZRES:
        // The printable width is the paper less the unprintable margin on both sides: paper 5100
        // with offset 150 gives 4800.
        return profile.paperWidth - 2 * profile.offsetX;
      case VERTRES:
        return profile.paperHeight - 2 * profile.offsetY;
      case BITSPIXEL:
        return 1;
      case PLANES:
        return 1;
      case LOGPIXELSX:
        return profile.resolutionX;
      case LOGPIXELSY:
        return profile.resolutionY;
      case PHYSICALWIDTH:
        return profile.paperWidth;
      case PHYSICALHEIGHT:
        return profile.paperHeight;
      case PHYSICALOFFSETX:
        return profile.offsetX;
      case PHYSICALOFFSETY:
        return profile.offsetY;
      default:
        return 0;
    }
  }
  // Windows and memory contexts report the screen's values, whatever the depth or size of a
  // selected bitmap.
  switch (index) {
    case HORZRES:
      return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
      return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL:
      return 16;
    case PLANES:
      return 1;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    default:
      return 0;
  }
}

// Multiplies in 64 bits and rounds to the nearest, halves away from zero: 5 * 1 / 2 is (5 + 1) / 2
// = 3, and -5 * 1 / 2 is -3. A zero denominator or a result outside 32 bits gives -1, which cannot
// be told from a true -1.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  // Sign and magnitude are handled apart because integer division cuts towards zero; adding half
  // to a negative product would round it the wrong way. The denominator is widened before negation
  // so that INT32_MIN does not overflow.
  int64_t half = (denominator < 0 ? -static_cast<int64_t>(denominator) : denominator) / 2;
  bool negative = (product < 0) != (denominator < 0);
  int64_t magnitude = (product < 0 ? -product : product) + half;
  int64_t result = magnitude / (denominator < 0 ? -static_cast<int64_t>(denominator)
                                                : static_cast<int64_t>(denominator));
  result = negative ? -result : result;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int32_t>(result);
}

bool GetTextMetrics(HDC handle, TEXTMETRIC* out) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc || !out) return false;
  *out = TextMetricsLocked(gdi, *dc);
  return true;
}

bool GetTextExtentPoint32(HDC handle, const char* text, int32_t count, SIZE* size) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc || !size || count < 0 || (count > 0 && !text)) return false;
  // Null text is allowed with count 0. The width is then that of an empty string, while the height
  // below is still the full font height.
  size->cx = TextWidthLocked(gdi, *dc, std::string(text ? text : "", static_cast<size_t>(count)));
  size->cy = TextMetricsLocked(gdi, *dc).tmHeight;
  return true;
}

bool TextOut(HDC dc, int32_t x, int32_t y, const char* text, int32_t count) {
  // A negative count becomes 0; converted directly to UINT it would turn into a huge length.
  return ExtTextOut(dc, x, y, 0, nullptr, text, count < 0 ? 0 : static_cast<UINT>(count), nullptr);
}

// Records one piece of text at the context's alignment, without splitting lines. The rectangle
// counts only with ETO_CLIPPED, and the character spacing is ignored.
bool ExtTextOut(HDC handle, int32_t x, int32_t y, UINT options, const RECT* rect, const char* text,
                UINT count, const int32_t*) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc || (count > 0 && !text)) return false;
  std::string shown = count > 0 ? std::string(text, count) : std::string();
  RecordText(gdi, *dc, x, y, shown, dc->align, (options & ETO_CLIPPED) ? rect : nullptr);
  return true;
}

// Splits the text into lines, then either measures them or records each one. Returns the total
// height in both cases; a negative count means the text ends at its NUL.
int32_t DrawText(HDC handle, const char* text, int32_t count, RECT* rect, UINT format) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc || !rect || !text) return 0;
  std::string all = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
  const int32_t lineHeight = TextMetricsLocked(gdi, *dc).tmHeight;
  auto measure = [&](const std::string& line) { return TextWidthLocked(gdi, *dc, line); };
  int32_t width = rect->right - rect->left;
  std::vector<std::string> lines = LayoutLines(all, format, width, measure);
  int32_t height = static_cast<int32_t>(lines.size()) * lineHeight;
  // Measuring records nothing and opens no page. "ab\ncde" at height 16 has two lines and a widest
  // of 24, so bottom becomes top + 32 and right becomes left + 24. With DT_WORDBREAK the right
  // edge stays, as it was the wrapping width.
  if (format & DT_CALCRECT) {
    int32_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, measure(line));
    if (!(format & DT_WORDBREAK)) rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    int32_t lineWidth = measure(lines[i]);
    int32_t x = rect->left;
    if (format & DT_CENTER) x = rect->left + (width - lineWidth) / 2;
    if (format & DT_RIGHT) x = rect->right - lineWidth;
    // x already includes the alignment, so TA_LEFT is passed; using the context's own alignment
    // would shift the line twice.
    RecordText(gdi, *dc, x, rect->top + static_cast<int32_t>(i) * lineHeight, lines[i], TA_LEFT,
               (format & DT_NOCLIP) ? nullptr : rect);
  }
  return height;
}

// Uses the same splitting and measuring as DrawText, so for equal text, width and format the lines
// agree. Nothing is recorded.
std::vector<std::string> DrawTextLines(HDC handle, const char* text, int32_t count, int32_t width,
                                       UINT format) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc || !text) return {};
  std::string all = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
  auto measure = [&](const std::string& line) { return TextWidthLocked(gdi, *dc, line); };
  return LayoutLines(all, format, width, measure);
}

bool MoveToEx(HDC handle, int32_t x, int32_t y, POINT* previous) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc) return false;
  if (previous) *previous = dc->position;
  dc->position = POINT{x, y};
  return true;
}

bool LineTo(HDC handle, int32_t x, int32_t y) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc) return false;
  // The order matters: the page opens before the record, and both the record and the drawing read
  // the old position as their start, so it moves last.
  EnsurePageLocked(*dc);
  dc->records.push_back("line " + std::to_string(dc->position.x) + "," +
                        std::to_string(dc->position.y) + " " + std::to_string(x) + "," +
                        std::to_string(y) + " " + PenText(gdi, *dc));
  DrawLineLocked(gdi, *dc, POINT{x, y});
  dc->position = POINT{x, y};
  return true;
}

// Built from public calls that each take the lock, so it must not hold the lock itself. Three
// points give two "line" records, and other threads may draw between them.
bool Polyline(HDC dc, const POINT* points, int32_t count) {
  if (!points || count < 2) return false;
  POINT saved;
  if (!MoveToEx(dc, points[0].x, points[0].y, &saved)) return false;
  for (int32_t i = 1; i < count; ++i) LineTo(dc, points[i].x, points[i].y);
  MoveToEx(dc, saved.x, saved.y, nullptr);  // Polyline leaves the current position alone
  return true;
}

int32_t FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  Object* fill = FindLocked(gdi, brush);
  // The null brush counts as known: the call succeeds and leaves a record, with black as its
  // colour, but no pixel changes.
  bool known = (fill && fill->kind == Kind::kBrush) || (brush > 0 && brush <= 32);
  if (!dc || !rect || !known) return 0;
  COLORREF colour = 0;
  bool paints = BrushColourLocked(gdi, brush, &colour);
  EnsurePageLocked(*dc);
  dc->records.push_back("fill " + std::to_string(rect->left) + "," + std::to_string(rect->top) +
                        "," + std::to_string(rect->right) + "," + std::to_string(rect->bottom) +
                        " brush=" + ColorText(paints ? colour : 0));
  if (paints) {
    if (Pixels* pixels = TargetLocked(gdi, *dc)) pixels->Fill(*rect, colour, ClipOf(*dc));
  }
  return 1;
}

bool GetClipBox(HDC handle, RECT* rect) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  // A memory, screen or printer context without a clip has no box to report.
  if (!dc || !rect || (!dc->clipped && !dc->window)) return false;
  *rect = dc->clipped ? dc->clip : RECT{0, 0, dc->client.cx, dc->client.cy};
  return true;
}

COLORREF SetPixel(HDC handle, int32_t x, int32_t y, COLORREF colour) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  Pixels* pixels = dc ? TargetLocked(gdi, *dc) : nullptr;
  if (!pixels) return CLR_INVALID;
  pixels->Set(x, y, colour, ClipOf(*dc));
  // Reads the pixel back instead of returning the argument, so the caller gets what the target
  // really holds. No record is written.
  return pixels->Get(x, y);
}

COLORREF GetPixel(HDC handle, int32_t x, int32_t y) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc) return CLR_INVALID;
  // Answered without TargetLocked, which would create a surface; merely reading a pixel would then
  // make the window count as drawn on for EraseWindowSurface and WindowSurfaceDigest.
  if (dc->window && !gdi.surfaces.count(dc->window)) {
    // Nothing was drawn on the window yet: its client area is white.
    bool inside = x >= 0 && y >= 0 && x < dc->client.cx && y < dc->client.cy;
    return inside ? RGB(255, 255, 255) : CLR_INVALID;
  }
  Pixels* pixels = TargetLocked(gdi, *dc);
  return pixels ? pixels->Get(x, y) : CLR_INVALID;
}

bool Rectangle(HDC handle, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc) return false;
  EnsurePageLocked(*dc);
  dc->records.push_back("rectangle " + std::to_string(left) + "," + std::to_string(top) + "," +
                        std::to_string(right) + "," + std::to_string(bottom) + " " +
                        PenText(gdi, *dc));
  COLORREF inside = 0;
  // The inside is painted first so that the outline lies on top of it; a null brush leaves the
  // inside as it was.
  if (BrushColourLocked(gdi, dc->brush, &inside) && TargetLocked(gdi, *dc)) {
    TargetLocked(gdi, *dc)->Fill(RECT{left, top, right, bottom}, inside, ClipOf(*dc));
  }
  POINT saved = dc->position;
  // Right and bottom lie just outside the shape: Rectangle(0, 0, 10, 5) has its corners at (0,0),
  // (9,0), (9,4) and (0,4).
  POINT corners[] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
  for (int i = 0; i < 4; ++i) {
    // DrawLineLocked starts from the context's position, so that is borrowed for each side and put
    // back afterwards; Rectangle must not move it.
    dc->position = corners[i];
    DrawLineLocked(gdi, *dc, corners[(i + 1) % 4]);
  }
  dc->position = saved;
  return true;
}

int32_t StartDoc(HDC handle, const DOCINFO* doc) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  // Documents do not nest: a second StartDoc before EndDoc or AbortDoc is an error.
  if (!dc || !dc->printer || dc->inDocument) return SP_ERROR;
  std::string name = doc && doc->lpszDocName ? doc->lpszDocName : "";
  if (dc->profile.output) {
    int32_t error = 0;
    // Asked before the context changes, so a failure leaves the earlier records readable and the
    // context outside a document.
    dc->document = dc->profile.output->BeginDocument(name, &error);
    if (!dc->document) {
      SetLastError(error);
      return SP_ERROR;
    }
  }
  dc->inDocument = true;
  dc->page = Page::kNone;
  dc->pages = 0;
  // Drops what was recorded before the document, so the spooled copy begins with "startdoc".
  dc->records.clear();
  dc->documentName = name;
  dc->records.push_back("startdoc " + Quote(dc->documentName));
  // Job numbers start at 1 and rise across all printers, so a success is always positive.
  return gdi.nextJob++;
}

// Only arms the page; EnsurePageLocked emits it at the first drawing, so a page left blank leaves
// no trace.
int32_t StartPage(HDC handle) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc || !dc->inDocument) return 0;
  // A page from StartPage must be ended by EndPage first. One opened by drawing has no such
  // partner, so the next line closes it.
  if (dc->page == Page::kArmed || dc->page == Page::kStarted) return 0;
  if (dc->page == Page::kDrawn && !EndEmittedPageLocked(*dc)) return 0;
  dc->page = Page::kArmed;
  return 1;
}

int32_t EndPage(HDC handle) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc || !dc->inDocument || dc->page == Page::kNone) return 0;
  if (dc->page == Page::kArmed) {  // nothing was drawn on it: nothing to emit
    dc->page = Page::kNone;
    return 1;
  }
  // SP_ERROR means the output failed; the 0 above means there was no page to end.
  return EndEmittedPageLocked(*dc) ? 1 : SP_ERROR;
}

// Ends a page left open, then the output's document, and spools the result only if both succeed.
// Whatever the outcome, the context is out of the document and can start another.
int32_t EndDoc(HDC handle) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc || !dc->inDocument) return 0;
  bool ended = true;
  if (dc->page == Page::kStarted || dc->page == Page::kDrawn) ended = EndEmittedPageLocked(*dc);
  dc->page = Page::kNone;
  dc->inDocument = false;
  // Taken out of the context so that it is released here on every path and a later DeleteDC finds
  // nothing to abort.
  std::unique_ptr<PrinterDocument> document = std::move(dc->document);
  PrintedDocument printed;
  if (document) {
    int32_t error = 0;
    if (!ended) {
      // EndEmittedPageLocked left its error as the thread's last error; it is read before Abort,
      // which might change it, and set again below.
      error = GetLastError();
      document->Abort();
    } else if (!document->EndDocument(&error, &printed.output)) {
      ended = false;
    }
    if (!ended) {
      dc->records.push_back("abortdoc");
      SetLastError(error);
      return SP_ERROR;
    }
  }
  dc->records.push_back("enddoc");
  printed.name = dc->documentName;
  printed.printer = dc->printerName;
  printed.pages = dc->pages;
  // Copied, not moved, so GetDcRecords still shows the document after it ended.
  printed.records = dc->records;
  gdi.spool.push_back(std::move(printed));
  if (gdi.spool.size() > kSpoolDocuments) {
    // Removes the oldest from the front: with 33 documents, one goes.
    gdi.spool.erase(gdi.spool.begin(), gdi.spool.end() - kSpoolDocuments);
  }
  return 1;
}

// Nothing reaches the spool. The records, now closed by "abortdoc", stay readable until the next
// StartDoc.
int32_t AbortDoc(HDC handle) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  if (!dc || !dc->inDocument) return SP_ERROR;
  dc->inDocument = false;
  dc->page = Page::kNone;
  if (dc->document) dc->document->Abort();
  dc->document.reset();
  dc->records.push_back("abortdoc");
  return 1;
}

std::vector<std::string> GetDcRecords(HDC handle) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Dc* dc = DcLocked(gdi, handle);
  return dc ? dc->records : std::vector<std::string>();
}

// Returns a copy, oldest first, so the caller can read it while other threads go on printing.
std::vector<PrintedDocument> GetPrintedDocuments() {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  return gdi.spool;
}

void ClearPrintedDocuments() {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  gdi.spool.clear();
}

namespace winimpl {

// With a null clip the context paints unclipped, and GetClipBox answers with the client area.
HDC CreateWindowDc(HWND window, SIZE client, const RECT* clip) {
  return NewDc(false, std::string(), window, client, clip);
}

// Fills the area if the window has a surface, and returns false without making one if it has not;
// such a window already reads as white through GetPixel.
bool EraseWindowSurface(HWND window, SIZE client, const RECT& area, HBRUSH brush) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  auto found = gdi.surfaces.find(window);
  if (found == gdi.surfaces.end() || !Pixels::Fits(client.cx, client.cy)) return false;
  // Kept when the brush paints nothing, so the area turns white under a null or missing brush.
  COLORREF colour = RGB(255, 255, 255);
  BrushColourLocked(gdi, brush, &colour);
  found->second.Resize(client.cx, client.cy);
  found->second.Fill(area, colour, nullptr);
  return true;
}

// Empty text means the window was never drawn on, or its surface was dropped.
std::string WindowSurfaceDigest(HWND window) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  auto found = gdi.surfaces.find(window);
  return found == gdi.surfaces.end() ? std::string() : found->second.Digest();
}

// Names an image for a text dump: one from a resource by its id, even after drawing on it, another
// by the digest of its pixels. "0" covers an unknown handle and a bitmap without pixels yet.
std::string ImageText(HGDIOBJ image) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  Object* object = FindLocked(gdi, image);
  if (!object) return "0";
  if (object->resourceId || !object->pixels) return std::to_string(object->resourceId);
  return object->pixels->Digest();
}

// Needed when a window goes away, as nothing else here removes its entry. Contexts keep just the
// window's handle, so one still open would start a new surface at its next drawing.
void DropWindowSurface(HWND window) {
  Gdi& gdi = GetGdi();
  std::lock_guard<std::mutex> lock(gdi.mutex);
  gdi.surfaces.erase(window);
}

}  // namespace winimpl

}  // namespace plat
