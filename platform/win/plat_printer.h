// Printers: named profiles of the page a printer device context prints on, and the outputs
// that turn a printed document into something outside the process.
//
// A profile gives a printer context (CreateDC by printer name, the print dialog's answer) its
// device capabilities: the paper in device units, the resolution in x and y and the physical
// offsets of the printable area; a roll printer's page is as long as what was printed on it.
// A printer name with no profile prints on a 300-dpi letter page with offsets of 75.
//
// A profile may carry an output. Every printer context records what is drawn into the print
// spool (plat_gdi.h); with an output, the context also measures text with the output's fonts
// and hands each document to it: the document begins at StartDoc, receives the page's text
// and lines in device units, and is ended (or aborted) with the context's document.
//
// Thread safety: profiles are process-wide and may be registered and read from any thread.
// An output is called by one device context at a time for its documents, but may serve
// several contexts of several threads at once; each document belongs to its context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/plat_gdi.h"

namespace plat {

// One page of a document as drawn: text at a reference point (the alignment says whether the
// point is the text's left, right or centre; y is the top of its line) and lines of a width.
class PrinterDocument {
 public:
  virtual ~PrinterDocument() = default;
  // text is the system's 8-bit text (Windows-1252).
  virtual void DrawText(int32_t x, int32_t y, const std::string& text, const LOGFONT& font,
                        UINT align, COLORREF color) = 0;
  virtual void DrawLine(POINT from, POINT to, int32_t width, COLORREF color) = 0;
  // Ends the page that received the drawing since the last EndPage; false with the error.
  virtual bool EndPage(int32_t* error) = 0;
  // Ends the document (a page still open is ended first); false with the error, and then
  // the document leaves nothing behind. *output names what was made (a file's path).
  virtual bool EndDocument(int32_t* error, std::string* output) = 0;
  // Drops the document and anything it began to make.
  virtual void Abort() = 0;
};

class PrinterOutput {
 public:
  virtual ~PrinterOutput() = default;
  // The metrics of a font at the device's resolution, in device units.
  virtual bool FontMetrics(const LOGFONT& font, TEXTMETRIC* metrics) = 0;
  // The width in device units of 8-bit text on one line.
  virtual int32_t TextWidth(const LOGFONT& font, const std::string& text) = 0;
  // Begins a document of the profile; null with the error when it cannot.
  virtual std::unique_ptr<PrinterDocument> BeginDocument(const std::string& name,
                                                         int32_t* error) = 0;
};

struct PrinterProfile {
  std::string name;
  int32_t paperWidth = 2550;  // device units
  int32_t paperHeight = 3300;
  int32_t resolutionX = 300;  // device units per inch
  int32_t resolutionY = 300;
  int32_t offsetX = 75;  // device units between the paper's edge and the printable area
  int32_t offsetY = 75;
  bool roll = false;  // a roll: the paper height is what a page may hold at most
  std::shared_ptr<PrinterOutput> output;
};

// Adds a profile, or replaces the one of the same name (the comparison ignores case).
void RegisterPrinterProfile(const PrinterProfile& profile);
void UnregisterPrinterProfile(const std::string& name);
std::vector<PrinterProfile> PrinterProfiles();
// The profile of a printer name; the 300-dpi letter page under that name when none is
// registered.
PrinterProfile FindPrinterProfile(const std::string& name);
// The printer the print dialog chooses when nothing answers it otherwise ("Printer" at first).
void SetDefaultPrinterProfile(const std::string& name);
std::string DefaultPrinterProfile();

}  // namespace plat
