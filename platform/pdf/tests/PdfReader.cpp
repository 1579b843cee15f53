// The poppler tools run on a file, their answers read from files of a temporary folder.
#include "platform/pdf/tests/PdfReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "testing/ShellCommand.h"
#include "testing/TempFolder.h"

namespace pdftest {

namespace {

using tovalo::testing::RunShellCommand;
using tovalo::testing::TempFolder;

// Makes one shell word of any path: inside single quotes only the quote itself is special, so it's
// becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Run(const std::string& tool, const std::string& arguments) {
  TempFolder scratch;
  const std::string out = scratch.File("out");
  const uint32_t code =
      RunShellCommand(tool + " " + arguments + " > " + Quoted(out) + " 2>/dev/null");
  // A failing tool marks the test as failed but does not stop it; the callers then parse whatever
  // output there is.
  EXPECT_EQ(code, 0u) << tool << " " << arguments;
  return TempFolder::ReadFile(out);
}

// The value of an attribute in a tag of pdftotext's box listing.
double Attribute(const std::string& tag, const std::string& name) {
  // The leading space keeps a name from matching the tail of a longer one. The 3 added below skips
  // that space, the equals sign and the opening quote, and atof stops at the closing quote. A
  // missing attribute gives -1.
  const size_t at = tag.find(" " + name + "=\"");
  return at == std::string::npos ? -1 : std::atof(tag.c_str() + at + name.size() + 3);
}

std::string Unescape(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  for (const auto& [entity, plain] : entities) {
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at)) {
      text.replace(at, std::strlen(entity), plain);
      at += 1;
    }
  }
  return text;
}

}  // namespace

bool ReadInfo(const std::string& pdf, PdfInfo* info) {
  std::istringstream lines(Run("pdfinfo", Quoted(pdf)));
  std::string line;
  bool sized = false;
  while (std::getline(lines, line)) {
    if (line.rfind("Pages:", 0) == 0) info->pages = std::atoi(line.c_str() + 6);
    if (line.rfind("Page size:", 0) == 0) {
      // The line reads like "Page size: 612 x 792 pts"; both numbers must be found for the size to
      // count.
      sized = std::sscanf(line.c_str() + 10, " %lf x %lf", &info->width, &info->height) == 2;
    }
  }
  EXPECT_TRUE(sized) << "pdfinfo gives no page size for " << pdf;
  return sized && info->pages > 0;
}

std::string ReadText(const std::string& pdf) {
  // The last dash sends the text to standard output, which Run collects.
  return Run("pdftotext", "-enc UTF-8 " + Quoted(pdf) + " -");
}

std::vector<PdfWord> ReadWords(const std::string& pdf) {
  const std::string listing = Run("pdftotext", "-enc UTF-8 -bbox " + Quoted(pdf) + " -");
  std::vector<PdfWord> words;
  int page = 0;
  size_t nextPage = listing.find("<page ");
  for (size_t at = listing.find("<word "); at != std::string::npos;
       at = listing.find("<word ", at + 1)) {
    // Counts the page tags that stand before this word, so pages without words are counted too.
    // After the last page nextPage is npos, greater than any position, and the loop stops.
    for (; nextPage < at; nextPage = listing.find("<page ", nextPage + 1)) ++page;
    const size_t close = listing.find('>', at);
    const size_t end = listing.find("</word>", close);
    // A listing cut off in the middle of a word ends the search and keeps the words read so far.
    if (close == std::string::npos || end == std::string::npos) break;
    const std::string tag = listing.substr(at, close - at);
    PdfWord word;
    word.page = page;
    word.text = Unescape(listing.substr(close + 1, end - close - 1));
    word.xMin = Attribute(tag, "xMin");
    word.yMin = Attribute(tag, "yMin");
    word.xMax = Attribute(tag, "xMax");
    word.yMax = Attribute(tag, "yMax");
    words.push_back(word);
  }
  return words;
}

bool RenderHasInk(const std::string& pdf) {
  TempFolder scratch;
  // The name has no extension because pdftoppm adds it, and -singlefile keeps it from adding a
  // page number.
  const std::string png = scratch.File("page");
  EXPECT_EQ(RunShellCommand("pdftoppm -r 50 -png -f 1 -l 1 -singlefile " + Quoted(pdf) + " " +
                            Quoted(png)),
            0u);
  const std::string image = TempFolder::ReadFile(png + ".png");
  if (image.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  const std::string grey = scratch.File("grey");
  EXPECT_EQ(RunShellCommand("pdftoppm -r 50 -gray -f 1 -l 1 -singlefile " + Quoted(pdf) + " " +
                            Quoted(grey)),
            0u);
  const std::string pixels = TempFolder::ReadFile(grey + ".pgm");
  // "P5\n<width> <height>\n255\n" and then one byte per pixel.
  size_t header = 0;
  // Stops just after the third newline, on the first pixel. A Letter page at 50 dpi begins "P5",
  // "425 550", "255", which takes 3 + 8 + 4 = 15 bytes.
  for (int newlines = 0; header < pixels.size() && newlines < 3; ++header) {
    if (pixels[header] == '\n') ++newlines;
  }
  for (size_t i = header; i < pixels.size(); ++i) {
    // Ink is a pixel darker than middle grey; pale edges do not count. Without the cast, light
    // pixels from 128 up would be negative where char is signed and pass for ink.
    if (static_cast<unsigned char>(pixels[i]) < 128) return true;
  }
  return false;
}

}  // namespace pdftest
