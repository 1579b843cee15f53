// The PDF printers: an output per profile that measures with the Liberation faces and writes
// each document through cairo's PDF surface into a file of the output folder.
#include "platform/pdf/plat_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_Charset.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_hostfile.h"
#include "platform/pdf/plat_pdf_fonts.h"
#include "platform/win/plat_printer.h"

namespace plat {

namespace {

using pdfimpl::DeviceFont;
using pdfimpl::DeviceFontCache;

// Measures text for layout and turns print jobs into PDF files. RegisterPdfPrinters gives each
// profile a PdfOutput, which answers font metrics and text widths and begins PdfDocuments; both
// use one font cache, so text is drawn with the faces it was measured with. A document collects
// items in device pixels, draws them through cairo when the page ends, and gathers the PDF bytes
// in memory. EndDocument finishes the surface and only then writes the file, so an aborted job
// leaves none. Text arrives as Windows-1252 and is converted to UTF-8 before it is measured or
// drawn.
std::string Utf8(const std::string& text) {
  NX_String converted = Cp1252ToUtf8(text.data(), static_cast<int32_t>(text.size()));
  return std::string(converted.c_str(), static_cast<size_t>(converted.GetLength()));
}

// What a page received, drawn when the page ends (a roll's page size is known only then).
struct PageItem {
  // Selects the fields in use. For text, x and y are the left end of the baseline, already
  // aligned; for a line they are its start, with x2 and y2 as its end. Positions are device pixels
  // from the printable corner, without the profile's offset.
  bool text = false;
  double x = 0;
  double y = 0;
  double x2 = 0;
  double y2 = 0;
  double width = 0;
  COLORREF color = 0;
  std::string utf8;
  LOGFONT font;
};

// A file name part from a document name: no folder separators, no control characters.
std::string SafeName(const std::string& name) {
  std::string safe;
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    safe += (c == '/' || c == '\\' || byte < 0x20) ? '_' : c;
  }
  // An empty name becomes "Document", and ".." becomes "Document..", so the result is neither a
  // hidden file nor a folder reference.
  if (safe.empty() || safe[0] == '.') safe = "Document" + safe;
  // 120 bytes leave ample room under the usual 255-byte limit for a file name: stamp, dashes,
  // number and extension add at most 25.
  return safe.substr(0, 120);
}

// Local time in fixed width, such as 20240305-140709, so names sort by time. Documents of the same
// second get the same stamp; the number added in WriteFile separates them.
std::string Stamp() {
  const SystemTime now = SystemTimeFromSeconds(LocalNowSeconds());
  char text[32];
  std::snprintf(text, sizeof(text), "%04u%02u%02u-%02u%02u%02u", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return text;
}

// One print job. The surface is created when the first page ends and is null again after
// EndDocument or Abort. Cairo holds a pointer to this object for its output, so the object must
// stay in place while a surface exists.
class PdfDocument : public PrinterDocument {
 public:
  PdfDocument(const PrinterProfile& profile, const std::string& folder, const std::string& name,
              std::shared_ptr<DeviceFontCache> fonts)
      : m_profile(profile), m_folder(folder), m_name(name), m_fonts(std::move(fonts)) {}
  // Finishing a surface can still call Write, so this has to happen here, while the members exist.
  // After EndDocument it has nothing left to release.
  ~PdfDocument() override { Abort(); }

  void DrawText(int32_t x, int32_t y, const std::string& text, const LOGFONT& font, UINT align,
                COLORREF color) override {
    // Holds the font for as long as the reference below is in use.
    const std::shared_ptr<const DeviceFont> held = m_fonts->Get(font);
    const DeviceFont& measured = *held;
    if (!measured.Valid()) return;
    PageItem item;
    item.text = true;
    item.utf8 = Utf8(text);
    item.font = font;
    item.color = color;
    const double advance = measured.Advance(item.utf8);
    // TA_CENTER contains the bit of TA_RIGHT, so it serves as the mask for the horizontal bits and
    // must be compared as a whole. TA_BASELINE does the same for TA_BOTTOM below.
    const UINT horizontal = align & TA_CENTER;
    // With x = 100 and an advance of 40, centred text starts at 80, right-aligned text at 60 and
    // left-aligned text at 100.
    item.x = horizontal == TA_CENTER ? x - advance / 2 : horizontal == TA_RIGHT ? x - advance : x;
    const cairo_font_extents_t& extents = measured.Extents();
    const UINT vertical = align & TA_BASELINE;
    // Cairo places text by its baseline. With y = 100, ascent 30 and descent 8, the baseline is
    // 100 for TA_BASELINE, 92 for TA_BOTTOM and 130 for top alignment.
    item.y = vertical == TA_BASELINE ? y : vertical == TA_BOTTOM ? y - extents.descent
                                                                  : y + extents.ascent;
    m_bottom = std::max(m_bottom, item.y + extents.descent);
    m_items.push_back(std::move(item));
  }

  void DrawLine(POINT from, POINT to, int32_t width, COLORREF color) override {
    PageItem item;
    // Cairo centres a stroke on its path, so upright and level lines move by half their width. A
    // vertical line at x = 10 with width 3 is drawn at 11.5 and covers 10 to 13. Slanted lines
    // aren't moved, and widths below 1 count as 1.
    const double half = 0.5 * std::max(width, 1);
    // A pen of width w covers w pixels from the line's coordinate on.
    item.x = from.x + (from.x == to.x ? half : 0);
    item.y = from.y + (from.y == to.y ? half : 0);
    item.x2 = to.x + (from.x == to.x ? half : 0);
    item.y2 = to.y + (from.y == to.y ? half : 0);
    item.width = std::max(width, 1);
    item.color = color;
    m_bottom = std::max(m_bottom, std::max(from.y, to.y) + item.width);
    m_items.push_back(std::move(item));
  }

  bool EndPage(int32_t* error) override {
    if (!m_surface) {
      // The size of 1 by 1 is provisional; each page sets its own below before anything is drawn
      // on it.
      m_surface = cairo_pdf_surface_create_for_stream(&PdfDocument::Write, this, 1, 1);
    }
    // PDF units are 1/72 inch: a width of 2550 pixels at 300 per inch becomes 612 points.
    const double toPointsX = 72.0 / m_profile.resolutionX;
    const double toPointsY = 72.0 / m_profile.resolutionY;
    double height = m_profile.paperHeight;
    // A roll is cut to its content with the offset above and below. A lowest point of 500.2 and an
    // offset of 32 give 501 + 64 = 565 pixels.
    if (m_profile.roll) height = std::ceil(std::max(m_bottom, 0.0)) + 2.0 * m_profile.offsetY;
    cairo_pdf_surface_set_size(m_surface, m_profile.paperWidth * toPointsX, height * toPointsY);
    cairo_t* cr = cairo_create(m_surface);
    cairo_scale(cr, toPointsX, toPointsY);
    // Comes after the scale, so the offset counts in device pixels like the items.
    cairo_translate(cr, m_profile.offsetX, m_profile.offsetY);
    cairo_set_font_options(cr, DeviceFont::Options());
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (const PageItem& item : m_items) {
      // A COLORREF keeps red in its lowest byte, then green, then blue.
      cairo_set_source_rgb(cr, (item.color & 0xFF) / 255.0, ((item.color >> 8) & 0xFF) / 255.0,
                           ((item.color >> 16) & 0xFF) / 255.0);
      if (item.text) {
        const std::shared_ptr<const DeviceFont> held = m_fonts->Get(item.font);
        const DeviceFont& font = *held;
        if (!font.Valid()) continue;
        cairo_set_font_face(cr, font.Face());
        cairo_set_font_matrix(cr, &font.Matrix());
        cairo_move_to(cr, item.x, item.y);
        cairo_show_text(cr, item.utf8.c_str());
      } else {
        cairo_set_line_width(cr, item.width);
        cairo_move_to(cr, item.x, item.y);
        cairo_line_to(cr, item.x2, item.y2);
        cairo_stroke(cr);
      }
    }
    cairo_show_page(cr);
    // A cairo context keeps its first error and ignores later drawing, so one check covers the
    // whole page. It must be read before the context is destroyed.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // Cleared even when the page failed, so that EndDocument doesn't draw the same items again.
    m_items.clear();
    m_bottom = 0;
    ++m_pages;
    if (status != CAIRO_STATUS_SUCCESS || cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
      *error = status == CAIRO_STATUS_NO_MEMORY ? kErrorNotEnoughMemory : kErrorIoDevice;
      return false;
    }
    return true;
  }

  bool EndDocument(int32_t* error, std::string* output) override {
    // Items drawn since the last EndPage become the final page, so a caller need not end it.
    if (!m_items.empty() && !EndPage(error)) {
      Abort();
      return false;
    }
    if (!m_surface) return true;  // no page: no file
    // Finishing sends the rest of the PDF through Write, so m_bytes is complete only from here on.
    // The status is read after it, to include errors of this step, and before the surface is
    // destroyed.
    cairo_surface_finish(m_surface);
    const cairo_status_t status = cairo_surface_status(m_surface);
    cairo_surface_destroy(m_surface);
    // Keeps Abort, which the destructor calls, from destroying the surface a second time.
    m_surface = nullptr;
    if (status != CAIRO_STATUS_SUCCESS) {
      *error = status == CAIRO_STATUS_NO_MEMORY ? kErrorNotEnoughMemory : kErrorIoDevice;
      m_bytes.clear();
      return false;
    }
    if (!WriteFile(error, output)) return false;
    LogPrintf("Printed to '%s'", output->c_str());
    return true;
  }

  // May be called repeatedly and after EndDocument. The bytes are cleared last because finishing
  // the surface can add more.
  void Abort() override {
    if (m_surface) {
      cairo_surface_finish(m_surface);
      cairo_surface_destroy(m_surface);
      m_surface = nullptr;
    }
    m_items.clear();
    m_bytes.clear();
  }

 private:
  // Cairo's output callback; the closure is the document passed when the surface was created.
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<PdfDocument*>(closure)->m_bytes.append(reinterpret_cast<const char*>(data),
                                                       length);
    return CAIRO_STATUS_SUCCESS;
  }

  // Writes the bytes under a temporary name, flushes them and renames the file to the first
  // free name of the document; nothing is left when a step fails.
  bool WriteFile(int32_t* error, std::string* output) {
    // Placed in the output folder itself, because a rename can't cross file systems.
    std::string temporary = m_folder + "/.tovalo-print-XXXXXX";
    // Replaces the X characters in the string itself, so temporary holds the real name for the
    // rename and for Fail.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // 0600, never through a link
    if (fd < 0) {
      *error = CreateFileError(errno);
      return false;
    }
    FileDescriptor file(fd);
    size_t written = 0;
    while (written < m_bytes.size()) {
      const ssize_t count = write(fd, m_bytes.data() + written, m_bytes.size() - written);
      if (count < 0 && errno == EINTR) continue;
      // A write that returns 0 with no errno set is reported as a full disk instead of being
      // retried forever.
      if (count <= 0) return Fail(errno == 0 ? ENOSPC : errno, temporary, error);
      written += static_cast<size_t>(count);
    }
    // Flushed before the rename, so that after a crash the final name doesn't stand for a file
    // whose data never reached the disk.
    if (fsync(fd) != 0) return Fail(errno, temporary, error);
    // Closing can report a late write error, so its result is checked before the file gets its
    // final name.
    if (file.Close() != 0) return Fail(errno, temporary, error);
    const std::string base = m_folder + "/" + SafeName(m_name) + "-" + Stamp() + "-";
    for (int32_t n = 1; n < 10000; ++n) {
      const std::string path = base + std::to_string(n) + ".pdf";
      // RENAME_NOREPLACE tests and takes the name in one step, so two jobs can't overwrite each
      // other. If "-1.pdf" exists, EEXIST leads on to "-2.pdf"; other errors end the job.
      if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        const int folder = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
          // Makes the new name itself durable. The document is in place by now, so a failure here
          // doesn't fail the job.
          fsync(folder);
          close(folder);
        }
        m_bytes.clear();
        *output = path;
        return true;
      }
      if (errno != EEXIST) return Fail(errno, temporary, error);
    }
    return Fail(EEXIST, temporary, error);
  }

  // Takes errno by value, so the unlink can't change the code being reported. Returns false so
  // that WriteFile can pass it straight on.
  bool Fail(int errnoValue, const std::string& temporary, int32_t* error) {
    *error = ErrorFromErrno(errnoValue);
    unlink(temporary.c_str());
    m_bytes.clear();
    return false;
  }

  PrinterProfile m_profile;
  std::string m_folder;
  std::string m_name;
  // Shared with the PdfOutput, so a document can outlive the output that began it.
  std::shared_ptr<DeviceFontCache> m_fonts;
  cairo_surface_t* m_surface = nullptr;
  std::string m_bytes;
  std::vector<PageItem> m_items;
  // Lowest point reached on the current page, which sets the length of a roll page.
  double m_bottom = 0;
  int32_t m_pages = 0;
};

class PdfOutput : public PrinterOutput {
 public:
  PdfOutput(const PrinterProfile& profile, const std::string& folder)
      : m_profile(profile),
        m_folder(folder),
        m_fonts(std::make_shared<DeviceFontCache>(profile.resolutionX, profile.resolutionY)) {}

  bool FontMetrics(const LOGFONT& font, TEXTMETRIC* metrics) override {
    const std::shared_ptr<const DeviceFont> held = m_fonts->Get(font);
    const DeviceFont& measured = *held;
    if (!measured.Valid()) return false;
    const cairo_font_extents_t& extents = measured.Extents();
    *metrics = TEXTMETRIC{};
    metrics->tmAscent = static_cast<int32_t>(std::lround(extents.ascent));
    metrics->tmHeight = static_cast<int32_t>(std::lround(extents.ascent + extents.descent));
    // Derived from the rounded values so that ascent and descent add up to the height. For 10.4
    // and 2.4 the ascent is 10, the height 13 and the descent 3; rounding each alone would lose a
    // pixel.
    metrics->tmDescent = metrics->tmHeight - metrics->tmAscent;
    // The part of the height beyond the em size, held at 0 for faces whose em is taller.
    metrics->tmInternalLeading =
        std::max(0, metrics->tmHeight - static_cast<int32_t>(std::lround(measured.Em())));
    metrics->tmExternalLeading = std::max(
        0, static_cast<int32_t>(std::lround(extents.height - extents.ascent - extents.descent)));
    // The width of "x" stands in for an average over the alphabet.
    metrics->tmAveCharWidth = static_cast<int32_t>(std::lround(measured.Advance("x")));
    metrics->tmMaxCharWidth = static_cast<int32_t>(std::lround(extents.max_x_advance));
    // Weight 0 means that the caller doesn't care, and is reported as normal.
    metrics->tmWeight = font.lfWeight == 0 ? FW_NORMAL : font.lfWeight;
    return true;
  }

  int32_t TextWidth(const LOGFONT& font, const std::string& text) override {
    // Rounded to whole pixels, while DrawText aligns with the unrounded advance, so the two can
    // differ by up to half a pixel.
    return static_cast<int32_t>(std::lround(m_fonts->Get(font)->Advance(Utf8(text))));
  }

  std::unique_ptr<PrinterDocument> BeginDocument(const std::string& name,
                                                 int32_t* error) override {
    std::string missing;
    std::string resolved;
    // Checked before a document exists, since fontconfig answers a missing family with a
    // substitute whose widths can differ.
    if (!pdfimpl::FontFaces::Get().CheckFamilies(&missing, &resolved)) {
      LogPrintf("Cannot print to '%s': the font family '%s' is missing (fontconfig gives '%s'); "
                "install the package fonts-liberation",
                m_profile.name.c_str(), missing.c_str(), resolved.c_str());
      *error = kErrorFileNotFound;
      return nullptr;
    }
    PrinterProfile profile = m_profile;
    // The document needs the sizes and offsets but not the output, so it keeps no reference to
    // one.
    profile.output.reset();
    return std::make_unique<PdfDocument>(profile, m_folder, name, m_fonts);
  }

 private:
  PrinterProfile m_profile;
  std::string m_folder;
  std::shared_ptr<DeviceFontCache> m_fonts;
};

// Width, height and offset are device pixels at the given resolution, which applies to both axes,
// as the offset does.
PrinterProfile Profile(const char* name, int32_t width, int32_t height, int32_t resolution,
                       int32_t offset, bool roll) {
  PrinterProfile profile;
  profile.name = name;
  profile.paperWidth = width;
  profile.paperHeight = height;
  profile.resolutionX = profile.resolutionY = resolution;
  profile.offsetX = profile.offsetY = offset;
  profile.roll = roll;
  return profile;
}

}  // namespace

void RegisterPdfPrinters(const std::string& folder) {
  const PrinterProfile profiles[] = {
      Profile(kPdfLetter, 2550, 3300, 300, 75, false),  // 8.5 x 11 in, quarter-inch margins
      Profile(kPdfA4, 2480, 3508, 300, 71, false),      // 210 x 297 mm, 6 mm margins
      // 58 mm wide at 203 dpi with 4 mm margins; a page may run up to a metre.
      Profile(kPdfReceipt, 463, 7992, 203, 32, true),
  };
  for (PrinterProfile profile : profiles) {
    // The output gets a copy made before profile.output is set. Otherwise the output would own a
    // profile that owns the output, and neither would ever be freed.
    PrinterProfile measured = profile;
    profile.output = std::make_shared<PdfOutput>(measured, folder);
    RegisterPrinterProfile(profile);
  }
}

}  // namespace plat
