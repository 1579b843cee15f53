// A 1,000-line invoice printed to a PDF file by the large printer (the layout file and the
// field reader, the print table, word wrapping, page breaks, the PDF written to the disk),
// against cairo alone drawing the same texts and lines at the same positions (taken from the
// print spool's records of the same print) into a PDF file written the same way, in the same
// run. The printer's time is also split at its progress points: layout and data, building the
// table, drawing and writing the file.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Admin/printing/AP_DesktopLayouts.h"
#include "Admin/printing/AP_TxnPrinter.h"
#include "Admin/printing/tests/TxnPrintFixture.h"
#include "NX_Common_V1/NX_Charset.h"
#include "bench/BenchSupport.h"
#include "datamodel/Schemas.h"
#include "platform/pdf/plat_pdf.h"
#include "platform/win/plat_gdi.h"

namespace {

constexpr int32_t kLines = 1000;
constexpr int32_t kInvoice = 500;

using Clock = std::chrono::steady_clock;

struct World {
  std::string folder = bench::FreshFolder("desktop_print");
  std::string printed = folder + "/Printed";
  NX_Path db{(folder + "/Company.mrx").c_str()};
  std::vector<std::string> records;  // the spool's records of the printer's print

  World() {
    BuildSchemas();
    std::filesystem::create_directories(printed);
    plat::RegisterPdfPrinters(printed);
    AP_WriteDesktopLayoutFiles(NX_Path(folder.c_str()));
    if (!txnprint::WriteFixture(SvrSchema, db) ||
        !txnprint::WriteLongInvoice(SvrSchema, db, kInvoice, kLines)) {
      std::fprintf(stderr, "the fixture could not be written\n");
      std::exit(1);
    }
  }
  void RemovePrinted() {
    for (const auto& entry : std::filesystem::directory_iterator(printed)) {
      std::filesystem::remove(entry.path());
    }
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// The large printer with the times of its progress points.
class TimedPrinter : public AP_LargePrinter {
 public:
  using AP_LargePrinter::AP_LargePrinter;
  std::map<int32_t, Clock::time_point> points;

 protected:
  void Progress(NX_Status& status, int32_t step, const char* text) override {
    points[step] = Clock::now();
    AP_LargePrinter::Progress(status, step, text);
  }
};

struct Stages {
  double data = 0;   // layout file, reader (step 30 to 40)
  double build = 0;  // the print table (40 to 60)
  double print = 0;  // drawing, page breaks and the PDF file (60 to the end)
};
std::vector<Stages> g_stages;

void PrintOnce(World& world, bool keepRecords) {
  TimedPrinter printer(NX_String(world.folder.c_str()), &SvrSchema, world.db);
  printer.SetDC(plat::CreateDC("WINSPOOL", plat::kPdfLetter, nullptr, nullptr));
  NX_Status status;
  printer.Print(status, 8100, kInvoice);
  const Clock::time_point end = Clock::now();
  if (status.Failed()) bench::Fail("the print", status);
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  g_stages.push_back({ms(printer.points[30], printer.points[40]),
                      ms(printer.points[40], printer.points[60]), ms(printer.points[60], end)});
  const std::vector<plat::PrintedDocument> spooled = plat::GetPrintedDocuments();
  if (keepRecords && !spooled.empty()) world.records = spooled.back().records;
  plat::ClearPrintedDocuments();
}

void LargePrinterToPdf(bench::SideRun& run) {
  World& world = TheWorld();
  for (auto _ : run) {
    run.SetIterationTime(bench::SecondsOf([&] { PrintOnce(world, world.records.empty()); }));
    world.RemovePrinted();
  }
}

// ---- the reference: cairo alone ----

struct Item {
  bool text = false;
  double x = 0, y = 0, x2 = 0, y2 = 0;
  std::string utf8;
  std::string face;
  int32_t height = 0;
  bool right = false;
};

// A quoted text of a record from the position of its opening quote: the text, and the position
// after its closing quote.
size_t Quoted(const std::string& record, size_t at, std::string* text) {
  text->clear();
  for (size_t i = at + 1; i < record.size(); ++i) {
    if (record[i] == '\\' && i + 1 < record.size()) {
      *text += record[++i];
    } else if (record[i] == '"') {
      return i + 1;
    } else {
      *text += record[i];
    }
  }
  return record.size();
}

std::vector<std::vector<Item>> ParsePages(const std::vector<std::string>& records) {
  std::vector<std::vector<Item>> pages;
  for (const std::string& record : records) {
    int x = 0, y = 0, x2 = 0, y2 = 0;
    if (record.rfind("startpage", 0) == 0) {
      pages.emplace_back();
    } else if (!pages.empty() && std::sscanf(record.c_str(), "text %d,%d", &x, &y) == 2) {
      Item item;
      item.text = true;
      item.x = x;
      item.y = y;
      std::string raw;
      size_t at = Quoted(record, record.find('"'), &raw);
      item.utf8 = Cp1252ToUtf8(raw.c_str()).c_str();
      at = Quoted(record, record.find("font=\"", at) + 5, &item.face);
      item.height = std::abs(std::atoi(record.c_str() + at));
      item.right = record.find("align=right", at) != std::string::npos;
      pages.back().push_back(item);
    } else if (!pages.empty() &&
               std::sscanf(record.c_str(), "line %d,%d %d,%d", &x, &y, &x2, &y2) == 4) {
      Item item;
      item.x = x;
      item.y = y;
      item.x2 = x2;
      item.y2 = y2;
      pages.back().push_back(item);
    }
  }
  return pages;
}

cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Writes the bytes as the PDF printers do: a temporary file flushed to the disk, renamed, the
// folder flushed.
void WriteDurably(const std::string& folder, const std::string& bytes, int n) {
  const std::string temporary = folder + "/.reference.tmp";
  const std::string path = folder + "/reference-" + std::to_string(n) + ".pdf";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "the reference file could not be written\n");
    std::exit(1);
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void DrawReference(const std::vector<std::vector<Item>>& pages, const std::string& folder, int n) {
  constexpr double kScale = 72.0 / 300.0;
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Collect, &bytes, 612, 792);
  for (const std::vector<Item>& page : pages) {
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    cairo_translate(cr, 75, 75);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const Item& item : page) {
      if (item.text) {
        cairo_select_font_face(cr, item.face == "Courier" ? "Liberation Mono" : "Liberation Serif",
                               CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, item.height);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        double x = item.x;
        if (item.right) {
          cairo_text_extents_t extents;
          cairo_text_extents(cr, item.utf8.c_str(), &extents);
          x -= extents.x_advance;
        }
        cairo_move_to(cr, x, item.y + font.ascent);
        cairo_show_text(cr, item.utf8.c_str());
      } else {
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, item.x, item.y);
        cairo_line_to(cr, item.x2, item.y2);
        cairo_stroke(cr);
      }
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
  }
  cairo_surface_finish(surface);
  const bool good = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!good) {
    std::fprintf(stderr, "cairo failed\n");
    std::exit(1);
  }
  WriteDurably(folder, bytes, n);
}

// The pages the printer's spool recorded, parsed once (a print first when none was kept).
const std::vector<std::vector<Item>>& Pages() {
  static const std::vector<std::vector<Item>> pages = [] {
    World& world = TheWorld();
    if (world.records.empty()) PrintOnce(world, true);
    world.RemovePrinted();
    return ParsePages(world.records);
  }();
  return pages;
}

void CairoAloneToPdf(bench::SideRun& run) {
  World& world = TheWorld();
  const std::vector<std::vector<Item>>& pages = Pages();
  static int n = 0;
  for (auto _ : run) {
    run.SetIterationTime(bench::SecondsOf([&] { DrawReference(pages, world.printed, ++n); }));
    world.RemovePrinted();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  bench::RegisterSidePairs("Print/printer-and-cairo", bench::RepetitionsAsked(args, 9),
                           LargePrinterToPdf, CairoAloneToPdf);
  bench::RunRegistered(args);
  if (!g_stages.empty()) {
    std::vector<double> data, build, print;
    for (const Stages& s : g_stages) {
      data.push_back(s.data);
      build.push_back(s.build);
      print.push_back(s.print);
    }
    std::printf("large printer stages (median of %zu prints): layout and data %.1f ms, "
                "print table %.1f ms, drawing and PDF file %.1f ms\n",
                g_stages.size(), bench::Median(data), bench::Median(build), bench::Median(print));
  }
  size_t texts = 0;
  for (const auto& page : Pages()) {
    for (const Item& item : page) texts += item.text ? 1 : 0;
  }
  std::printf("%zu pages, %zu texts\n", Pages().size(), texts);
  bench::Pairs()["Print/printer-and-cairo"].Print("large printer time / cairo alone time");
  std::filesystem::remove_all(TheWorld().folder);
  return 0;
}
