// Reads PDF files back with the poppler tools (pdfinfo, pdftotext, pdftoppm), a reader that
// shares nothing with the writer.
#pragma once

#include <string>
#include <vector>

namespace pdftest {

struct PdfInfo {
  int pages = 0;
  double width = 0;  // of the first page, in points
  double height = 0;
};

struct PdfWord {
  std::string text;  // UTF-8
  int page = 0;      // from 1
  double xMin = 0;
  double yMin = 0;
  double xMax = 0;
  double yMax = 0;
};

// False (with a test failure) when the tool fails.
bool ReadInfo(const std::string& pdf, PdfInfo* info);
std::string ReadText(const std::string& pdf);
std::vector<PdfWord> ReadWords(const std::string& pdf);
// Renders the first page with pdftoppm at 50 dpi as PNG and as grey levels; answers whether
// the PNG was made and the page has a pixel that is not white.
bool RenderHasInk(const std::string& pdf);

}  // namespace pdftest
