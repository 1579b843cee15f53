// Print runs of the two printer classes through the print dialog, on the recording printers and
// the PDF printers (read back with the poppler tools), with the shipped layout files written
// into a fresh work folder: the class the paper picks, page breaks, every failure reaching the
// caller with nothing left behind, the debug dump, and the viewer's Print.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Admin/printing/AP_DesktopLayouts.h"
#include "Admin/printing/AP_LayoutBuilder.h"
#include "Admin/printing/AP_TxnPrinter.h"
#include "Admin/printing/tests/TxnPrintFixture.h"
#include "NX_Common_V1/NX_Version.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/pdf/plat_pdf.h"
#include "platform/pdf/tests/PdfReader.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_printer.h"
#include "platform/win/plat_win_messages.h"
#include "testing/LogCapture.h"
#include "testing/ShellCommand.h"
#include "testing/TempFolder.h"
#include "testing/WindowTest.h"

namespace {

using Lines = std::vector<std::string>;

// Bare file names without their folder. directory_iterator gives no set order, so callers use the
// result as a count, take its single entry, or look at each name on its own.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The text of a file of the repository's desktop layouts folder.
std::string LayoutText(const std::string& name) {
  return tovalo::testing::TempFolder::ReadFile(std::string(TOVALO_DESKTOP_LAYOUTS) + "/" + name);
}

// A text record of the spool: where it was drawn and what.
struct DrawnText {
  int32_t x = 0;
  int32_t y = 0;
  std::string text;
};

// Takes apart records of the form text x,y "..." font=... and returns false for other records,
// leaving drawn as it was. The text group is greedy and runs to the last quote that is followed by
// a blank and font=, so quotes inside a printed text stay part of it.
bool ParseText(const std::string& record, DrawnText* drawn) {
  static const std::regex pattern("^text (-?[0-9]+),(-?[0-9]+) \"(.*)\" font=.*$");
  std::smatch match;
  if (!std::regex_match(record, match, pattern)) return false;
  drawn->x = std::stoi(match[1]);
  drawn->y = std::stoi(match[2]);
  drawn->text = match[3];
  return true;
}

// The texts of each page of a spooled document.
std::vector<std::vector<DrawnText>> Pages(const plat::PrintedDocument& document) {
  // A page begins at its startpage record and collects the texts up to the next one. A text before
  // the first startpage has no page to belong to and is dropped. A page without texts still gets
  // its empty entry, so the size of the result is the number of pages started.
  std::vector<std::vector<DrawnText>> pages;
  for (const std::string& record : document.records) {
    DrawnText drawn;
    if (record.rfind("startpage ", 0) == 0) {
      pages.emplace_back();
    } else if (ParseText(record, &drawn) && !pages.empty()) {
      pages.back().push_back(drawn);
    }
  }
  return pages;
}

// Gives each test a fresh folder that serves as work folder, layout folder and home of the
// database. m_home is declared first because the initialisers of m_printed and m_db build their
// paths from it. The work folder and the list of printed documents belong to the whole process, so
// the constructor sets them up and the destructor resets them for the next test.
class TxnPrinterTest : public tovalo::testing::WindowTest {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
  TxnPrinterTest()
      : m_printed(m_home.File("Printed")), m_db(m_home.File("Company.mrx").c_str()) {
    plat::SetWorkFolder(m_home.Path());
    std::filesystem::create_directory(m_printed);
    plat::RegisterPdfPrinters(m_printed);
    plat::ClearPrintedDocuments();
  }
  ~TxnPrinterTest() override {
    plat::ClearPrintedDocuments();
    plat::SetWorkFolder("");
  }
  // These steps stand here and not in the constructor because an ASSERT returns from its function,
  // which a constructor does not allow, and because a fatal failure in SetUp keeps the test body
  // from running. The 8 is the number of files written, so it also shows that the folder held none
  // of them before.
  void SetUp() override {
    ASSERT_EQ(AP_WriteDesktopLayoutFiles(NX_Path(m_home.Path().c_str())), 8);
    ASSERT_TRUE(txnprint::WriteFixture(SvrSchema, m_db));
  }

  // Answers the dialog with the printer and prints; the status of the run.
  NX_Status Print(const std::string& printer, int32_t tableId, int32_t recId,
                  std::string* layout = nullptr) {
    // The answer has to be waiting before CreatePrinter, which shows the dialog and picks the
    // printer class from the paper chosen there.
    m_driver.AnswerPrintDialog(true, 1, printer);
    NX_Status status;
    AP_PrintTxnDocument document;
    AP_TxnPrinter* made = document.CreatePrinter(status, ProgramFolder(nullptr), &SvrSchema, m_db);
    EXPECT_NE(made, nullptr) << status.Description().c_str();
    // Without a printer the status already carries the reason, and the layout string of the caller
    // stays untouched.
    if (!made) return status;
    made->Print(status, tableId, recId);
    // The path belongs to the printer object, so the name is copied out before the delete.
    // CreatePrinter hands the object over to its caller, who has to free it.
    if (layout) *layout = std::filesystem::path(made->LayoutPath().CStr()).filename().string();
    delete made;
    return status;
  }
  void WriteLayout(const std::string& text) {
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the
    // whole text is on disk before the next print run reads it.
    std::ofstream(m_home.File("Invoice_Large_AUS.xml"), std::ios::trunc) << text;
  }

  tovalo::testing::TempFolder m_home;
  std::string m_printed;
  NX_Path m_db;
};

TEST_F(TxnPrinterTest, ThePapersWidthPicksTheClassAndTheLayout) {
  struct Case {
    const char* name;
    int32_t paperWidth;
    int32_t resolutionX;
    int32_t resolutionY;
    const char* layout;
  };
  const Case cases[] = {
      {"Two Inch", 406, 203, 203, "Invoice_Small_AUS.xml"},
      {"Two And A Half", 500, 200, 200, "Invoice_Small_AUS.xml"},
      {"Just Wider", 251, 100, 100, "Invoice_Large_AUS.xml"},
      {"Letter Wide", 2550, 300, 300, "Invoice_Large_AUS.xml"},
      // 2 inches by its horizontal resolution (3 by its vertical one).
      {"Unequal Dots", 600, 300, 200, "Invoice_Small_AUS.xml"},
  };
  for (const Case& c : cases) {
    plat::PrinterProfile profile;
    profile.name = c.name;
    profile.paperWidth = c.paperWidth;
    profile.resolutionX = c.resolutionX;
    profile.resolutionY = c.resolutionY;
    profile.offsetX = profile.offsetY = 0;
    plat::RegisterPrinterProfile(profile);
    // Emptied for each paper, so that the single document expected below is the one of this case.
    plat::ClearPrintedDocuments();
    std::string layout;
    NX_Status status = Print(c.name, 8100, txnprint::kInvoice, &layout);
    EXPECT_TRUE(status.IsGood()) << c.name << ": " << status.Description().c_str();
    EXPECT_EQ(layout, c.layout) << c.name;
    ASSERT_EQ(plat::GetPrintedDocuments().size(), 1u) << c.name;
    EXPECT_EQ(plat::GetPrintedDocuments()[0].printer, c.name);
    plat::UnregisterPrinterProfile(c.name);
  }
}

// A cancel is reported through the status too, with a text of its own, so a null printer alone
// does not tell a caller whether something went wrong. AP_PrintTransaction, tested further down,
// turns this case into a quiet success.
TEST_F(TxnPrinterTest, ACancelledDialogMakesNoPrinterAndStartsNoDocument) {
  m_driver.AnswerPrintDialog(false);
  NX_Status status;
  AP_PrintTxnDocument document;
  EXPECT_EQ(document.CreatePrinter(status, ProgramFolder(nullptr), &SvrSchema, m_db), nullptr);
  EXPECT_STREQ(status.Description().c_str(), "The operation was canceled by the user.");
  EXPECT_TRUE(plat::GetPrintedDocuments().empty());
}

TEST_F(TxnPrinterTest, EveryFailureReachesTheCallerAndLeavesNothing) {
  // The stock objects a new context selects are made once, by the first context.
  plat::DeleteDC(plat::CreateDC("WINSPOOL", plat::kPdfLetter, nullptr, nullptr));
  // The baseline for each case below: a drawing object that a failed run did not give back would
  // raise the count above it.
  const size_t objects = plat::GdiObjectCount();
  const std::string good = LayoutText("Invoice_Large_AUS.xml");
  const std::string path = m_home.File("Invoice_Large_AUS.xml");
  // Swaps the first occurrence only. A text that the shipped layout no longer holds fails the test
  // here, since an unchanged layout would print well and the case would fail for a reason hard to
  // see.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // Cuts from the start of the first text to the end of the second, both included. With <Totals>
  // at 100 and </Totals> at 150 it erases 150 + 9 - 100 = 59 characters.
  auto without = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    const size_t end = text.find(to);
    EXPECT_TRUE(at != std::string::npos && end != std::string::npos) << from;
    return text.erase(at, end + to.size() - at);
  };
  // The line of the good layout that holds the text.
  auto lineOf = [&](const std::string& text) {
    const size_t at = good.find(text);
    return std::to_string(std::count(good.begin(), good.begin() + static_cast<long>(at), '\n') + 1);
  };
  struct Case {
    const char* what;
    std::string layout;  // "-": no file
    int32_t tableId;
    std::string text;    // the status text, or its beginning when it ends with "..."
  };
  // Each row breaks one thing and leaves the rest good, so the status text can only come from that
  // one. The last row keeps the good layout and fails on its table id instead.
  const Case cases[] = {
      {"no file", "-", 8100, "..."},
      {"malformed", "<Layout Type='INVOICE'><DocHeader>", 8100, "XML Parser error on line 1 : ..."},
      {"type in its own case", replaced("Type=\"INVOICE\"", "Type=\"Invoice\""), 8100,
       "Unable to find INVOICE layout in file " + path},
      // A refused layout tells why.
      {"no DocHeader", std::regex_replace(good, std::regex("DocHeader"), "Header"), 8100,
       "Xml layout file Corrupt: no element is named DocHeader (element 'Layout' on line " +
           lineOf("<Layout") + ")"},
      {"no totals block", without("<Totals>", "</Totals>"), 8100,
       "Xml layout file Corrupt: the totals block is missing (element 'Lines' on line " +
           lineOf("<Lines") + ")"},
      {"width 2000000000", replaced("Width=\"60\"", "Width=\"2000000000\""), 8100,
       "Xml layout file Corrupt: Width '2000000000' is outside 0 to 100 (element 'Cell' on line " +
           lineOf("Width=\"60\"") + ")"},
      {"font size 9", replaced("Fontsize=\"10\"", "Fontsize=\"9\""), 8100,
       "Could not find font Times New Roman in size 9"},
      {"no such table", good, 100, "Could not determine type"},
  };
  // Each round removes or rewrites the layout file, so no case sees what the one before it left.
  // The file removed for the first case comes back with the second.
  for (const Case& c : cases) {
    if (c.layout == "-") {
      std::filesystem::remove(path);
    } else {
      WriteLayout(c.layout);
    }
    NX_Status status = Print(plat::kPdfLetter, c.tableId, txnprint::kInvoice);
    ASSERT_TRUE(status.Failed()) << c.what;
    const std::string text = status.Description().c_str();
    // An ending of three dots means that only the text before them is compared, for messages whose
    // end comes from elsewhere. A bare "..." compares two empty strings, which is why the text
    // must also not be empty.
    if (c.text.size() >= 3 && c.text.compare(c.text.size() - 3, 3, "...") == 0) {
      EXPECT_EQ(text.substr(0, c.text.size() - 3), c.text.substr(0, c.text.size() - 3)) << c.what;
      EXPECT_FALSE(text.empty()) << c.what;
    } else {
      EXPECT_EQ(text, c.text) << c.what;
    }
    // Three places could keep something from a failed run: the output folder, the list of printed
    // documents and the drawing objects. They are checked after each case, so a leftover is
    // reported with the case that made it.
    EXPECT_TRUE(FilesIn(m_printed).empty()) << c.what;
    EXPECT_TRUE(plat::GetPrintedDocuments().empty()) << c.what;
    EXPECT_EQ(plat::GdiObjectCount(), objects) << c.what;
  }
}

TEST_F(TxnPrinterTest, AWrongTypeIsLogged) {
  // Well formed and with a DocHeader, so the type is the only thing that does not fit the invoice
  // asked for.
  WriteLayout("<Layout Type='ESTIMATE'><DocHeader/></Layout>");
  // Has to exist before the run, whose log lines it collects.
  tovalo::testing::LogCapture log;
  NX_Status status = Print("Office Laser", 8100, txnprint::kInvoice);
  const std::string text = "Unable to find INVOICE layout in file " + m_home.File("Invoice_Large_AUS.xml");
  EXPECT_STREQ(status.Description().c_str(), text.c_str());
  bool logged = false;
  for (const std::string& line : log.Lines()) logged = logged || line.find(text) != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(TxnPrinterTest, ALongInvoiceBreaksBetweenLinesUnderARepeatedTitle) {
  // So many lines that the totals no longer fit on the page of the last ones.
  constexpr int32_t kLines = 219;
  // Record id 500 is not one of the fixture's own, so the long invoice stands beside them.
  ASSERT_TRUE(txnprint::WriteLongInvoice(SvrSchema, m_db, 500, kLines));
  NX_Status status = Print(plat::kPdfLetter, 8100, 500);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  ASSERT_EQ(plat::GetPrintedDocuments().size(), 1u);
  const plat::PrintedDocument document = plat::GetPrintedDocuments()[0];
  const auto pages = Pages(document);
  ASSERT_GT(pages.size(), 2u);
  EXPECT_EQ(document.pages, static_cast<int32_t>(pages.size()));
  // 3300 - 150 - 60 = 3090 dots. The y of a drawn text counts from the top of the printable area,
  // so each text has to start above this value.
  const int32_t pageHeight = 3300 - 2 * 75 - 60;
  // How often each line number was drawn. The size shows that no line was lost at a page break,
  // the counts that none was printed on both sides of one.
  std::map<int, int> seen;
  const std::regex line("^Line ([0-9]+)( .*)?$");
  for (size_t p = 0; p < pages.size(); ++p) {
    bool hasLines = false;
    // A pass of its own before the checks, because the title row is required only where lines
    // follow. The last page holds the totals without any line and must not be asked for titles.
    for (const DrawnText& drawn : pages[p]) hasLines = hasLines || std::regex_match(drawn.text, line);
    if (p > 0 && hasLines) {  // a page the lines continue on starts with their title row
      // Guards the four index accesses below: a shorter page ends the test here instead of reading
      // past its texts.
      ASSERT_GE(pages[p].size(), 4u);
      Lines titles;
      for (size_t i = 0; i < 4; ++i) titles.push_back(pages[p][i].text);
      EXPECT_EQ(titles, (Lines{"Qty", "Description", "Rate", "Amount"})) << "page " << p + 1;
    }
    for (const DrawnText& drawn : pages[p]) {
      EXPECT_LT(drawn.y, pageHeight) << drawn.text;
      std::smatch match;
      if (std::regex_match(drawn.text, match, line)) ++seen[std::stoi(match[1])];
    }
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(kLines));
  // The totals did not fit under the last line: they start the last page.
  ASSERT_FALSE(pages.back().empty());
  // Subtotal as the first text shows two things: the totals moved to the new page from their
  // beginning, and no title row was repeated above them.
  EXPECT_EQ(pages.back()[0].text, "Subtotal");
  for (const auto& [number, count] : seen) EXPECT_EQ(count, 1) << "Line " << number;
  const std::vector<std::string> files = FilesIn(m_printed);
  ASSERT_EQ(files.size(), 1u);
  pdftest::PdfInfo info;
  ASSERT_TRUE(pdftest::ReadInfo(m_printed + "/" + files[0], &info));
  // The page count of the spool and that of the finished PDF come from different sides, so a page
  // lost while writing the file would show here.
  EXPECT_EQ(info.pages, document.pages);

  // On the receipt roll the same invoice is one long page.
  std::filesystem::remove(m_printed + "/" + files[0]);
  plat::ClearPrintedDocuments();
  status = Print(plat::kPdfReceipt, 8100, 500);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  ASSERT_EQ(plat::GetPrintedDocuments().size(), 1u);
  EXPECT_EQ(plat::GetPrintedDocuments()[0].pages, 1);
  const std::vector<std::string> roll = FilesIn(m_printed);
  ASSERT_EQ(roll.size(), 1u);
  ASSERT_TRUE(pdftest::ReadInfo(m_printed + "/" + roll[0], &info));
  EXPECT_EQ(info.pages, 1);
  EXPECT_GT(info.height, 40 * 72);  // well over a metre of text lines: over 40 inches
}

// A wide invoice printed on every paper, read back by poppler: each word lies inside a cell of
// the print table (built again on the same paper) whose text holds it, and the words of a line
// are two points apart at least, so no text runs into its neighbour or off the paper.
TEST_F(TxnPrinterTest, EveryWordPrintsInsideItsCellOnEveryPaper) {
  constexpr int32_t kWide = 600;
  ASSERT_TRUE(txnprint::WriteWideInvoice(SvrSchema, m_db, kWide));
  for (const char* printer : {plat::kPdfLetter, plat::kPdfA4, plat::kPdfReceipt}) {
    SCOPED_TRACE(printer);
    NX_Status status = Print(printer, 8100, kWide);
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    const std::vector<std::string> files = FilesIn(m_printed);
    ASSERT_EQ(files.size(), 1u);
    const std::string pdf = m_printed + "/" + files[0];
    std::vector<pdftest::PdfWord> words = pdftest::ReadWords(pdf);
    // Removed as soon as it is read, because the round for the next paper again expects exactly
    // one file. Later steps work on the words in memory.
    std::filesystem::remove(pdf);
    ASSERT_FALSE(words.empty());

    // The cells of the table, their sides in points and their texts' words.
    const plat::PrinterProfile paper = plat::FindPrinterProfile(printer);
    // The same 2.5 inch rule by which the program picks its class. It has to agree with the
    // program, otherwise the words would be compared with the cells of the other layout. At 300
    // dots an inch the limit is 750 dots.
    const bool small = paper.paperWidth <= 2.5 * paper.resolutionX;
    // A second context on the same paper, used to lay the table out and not to print it. Text
    // widths depend on the printer, so the cells match the printed ones only when they are
    // measured on the same one.
    NX_Printer measuring;
    measuring.SetDC(plat::CreateDC("WINSPOOL", printer, nullptr, nullptr));
    ASSERT_TRUE(measuring.StartDoc(status));
    Document layout;
    ASSERT_TRUE(layout.LoadFile(NX_Path(
        m_home.File(small ? "Invoice_Small_AUS.xml" : "Invoice_Large_AUS.xml").c_str())));
    NX_Ptr<AP_TxnFieldReader> reader(AP_NewTxnFieldReader(8100, kWide, &SvrSchema, m_db));
    ASSERT_TRUE(reader->Load(status));
    NX_PrintTable table;
    AP_LayoutBuilder builder(status, measuring, *reader, small);
    // Fills the table with rows and cells in printer dots. Its rectangles are what the printed
    // words are held against.
    ASSERT_TRUE(builder.Build(layout.Find("DocHeader"), table)) << status.Description().c_str();
    struct Place {
      double left;
      double right;
      std::string text;
    };
    std::vector<Place> places;
    // Poppler reports points, 72 to the inch, while the table is in dots. At 300 dots an inch one
    // dot is 0.24 points, so an offset of 75 dots becomes 18 points.
    const double toPoints = 72.0 / paper.resolutionX;
    for (int32_t r = 0; r < table.rows.GetCount(); ++r) {
      const NX_PrintRow& row = *table.rows.GetAt(r);
      for (int32_t c = 0; c < row.cells.GetCount(); ++c) {
        const NX_PrintCell& cell = *row.cells.GetAt(c);
        // A cell can hold several texts. The blanks between them keep the end of one and the start
        // of the next from joining into a word that was never printed.
        std::string text = " ";
        for (int32_t t = 0; t < cell.texts.GetCount(); ++t) {
          text += std::string(cell.texts.GetAt(t)->text.c_str()) + " ";
        }
        // Line breaks become blanks, so a text of several lines is searched as one run of words.
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        // Cell sides count from the left edge of the printable area, words in the PDF from the
        // edge of the paper. The offset brings both to the same origin.
        places.push_back({(paper.offsetX + cell.rect.left) * toPoints,
                          (paper.offsetX + cell.rect.right) * toPoints, text});
      }
    }
    // Closes the document opened for measuring. The next round expects a single file in the
    // folder, so this run must leave none there.
    measuring.EndDoc(status);

    for (const pdftest::PdfWord& word : words) {
      bool inside = false;
      // One and the same cell has to hold the word and enclose it from left to right. A word that
      // slid into its neighbour's cell fails, because that cell's text does not contain it. The
      // slack of 0.25 points is about one dot at 300 dots an inch.
      for (const Place& place : places) {
        inside = inside || (place.text.find(word.text) != std::string::npos &&
                            word.xMin >= place.left - 0.25 && word.xMax <= place.right + 0.25);
      }
      EXPECT_TRUE(inside) << "'" << word.text << "' at " << word.xMin << " to " << word.xMax;
    }
    // Reading order, so that failures are listed from the top of the page down. The pair check
    // below compares all words with each other and does not depend on it.
    std::sort(words.begin(), words.end(), [](const pdftest::PdfWord& a, const pdftest::PdfWord& b) {
      return std::tie(a.page, a.yMin, a.xMin) < std::tie(b.page, b.yMin, b.xMin);
    });
    for (size_t i = 0; i < words.size(); ++i) {
      for (size_t k = 0; k < words.size(); ++k) {
        const pdftest::PdfWord& a = words[i];
        const pdftest::PdfWord& b = words[k];
        // The height that both words cover, negative when one lies wholly below the other. They
        // count as one line when it exceeds half of the lower word's height: 100 to 110 and 104 to
        // 112 share 6, more than half of 8. This allows for words of different font sizes side by
        // side.
        const double shared = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
        const bool sameLine =
            a.page == b.page && shared > 0.5 * std::min(a.yMax - a.yMin, b.yMax - b.yMin);
        // Keeps the pairs in which b starts no further left than a, so that the gap is measured
        // from the right side of a to the left side of b.
        if (i == k || !sameLine || b.xMin < a.xMin) continue;
        // Two points less 0.05 for rounding. Words that overlap give a negative gap and fail as
        // well.
        EXPECT_GE(b.xMin - a.xMax, 1.95) << "'" << a.text << "' and '" << b.text << "'";
      }
    }
  }
}

// An invoice line of 700 words goes on from page to page, every page under the line block's
// titles and ending after a whole text line; all its words print, in order.
TEST_F(TxnPrinterTest, ALineTallerThanAPageGoesOnOnTheNextPages) {
  // The record id; that it equals the number of words passed below is of no importance.
  constexpr int32_t kTall = 700;
  ASSERT_TRUE(txnprint::WriteTallLineInvoice(SvrSchema, m_db, kTall, 700));
  NX_Status status = Print(plat::kPdfLetter, 8100, kTall);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  const std::vector<std::string> files = FilesIn(m_printed);
  ASSERT_EQ(files.size(), 1u);
  const std::vector<pdftest::PdfWord> words = pdftest::ReadWords(m_printed + "/" + files[0]);
  std::vector<std::string> tall;
  const std::regex tallWord("^w[0-9]+$");
  // The bottom of the printable area: its top offset and height, in points.
  const double bottom = (75 + 3300 - 2 * 75 - 60) * 72.0 / 300;
  int pages = 0;
  for (const pdftest::PdfWord& word : words) {
    // Checks the bottom of the word and not its start, so a text line cut in two by the page end
    // would be caught.
    EXPECT_LE(word.yMax, bottom) << word.text << " on page " << word.page;
    if (std::regex_match(word.text, tallWord)) tall.push_back(word.text);
    pages = std::max(pages, word.page);
  }
  EXPECT_GE(pages, 2);
  // Every further page starts with the line block's titles.
  const std::set<std::string> titles = {"Qty", "Description", "Rate", "Amount"};
  // The lowest title must end above the highest other word. The start value of 1e9 lets a page
  // without other words pass. The last page is held to the same rule, so the totals have to share
  // it with the end of the line block.
  for (int page = 2; page <= pages; ++page) {
    std::set<std::string> seen;
    double titlesBottom = 0;
    double othersTop = 1e9;
    for (const pdftest::PdfWord& word : words) {
      if (word.page != page) continue;
      if (titles.count(word.text)) {
        seen.insert(word.text);
        titlesBottom = std::max(titlesBottom, word.yMax);
      } else {
        othersTop = std::min(othersTop, word.yMin);
      }
    }
    EXPECT_EQ(seen, titles) << "page " << page;
    EXPECT_LE(titlesBottom, othersTop) << "page " << page;
  }
  // With 700 words and w0 to w699 each at its own index, a word lost, doubled or moved at a page
  // break would show.
  ASSERT_EQ(tall.size(), 700u);
  for (size_t i = 0; i < tall.size(); ++i) EXPECT_EQ(tall[i], "w" + std::to_string(i));
}

TEST_F(TxnPrinterTest, HoldingCtrlDumpsTheRun) {
  const std::string dump = m_home.File(NX_Printer::kDumpFileName);
  // The run without the key comes first: a dump file, once written, would stay in the folder and
  // spoil the check that there is none.
  ASSERT_TRUE(Print("Office Laser", 8100, txnprint::kInvoice).IsGood());
  EXPECT_FALSE(std::filesystem::exists(dump));
  m_driver.Hold(plat::VK_CONTROL, true);
  NX_Status status = Print("Office Laser", 8100, txnprint::kInvoice);
  // Released before the status is looked at, so that a failed ASSERT does not leave the key held
  // down.
  m_driver.Hold(plat::VK_CONTROL, false);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  const std::string text = tovalo::testing::TempFolder::ReadFile(dump);
  EXPECT_NE(text.find("Started PrintPrintTable"), std::string::npos);
  EXPECT_NE(text.find("printing text Widget"), std::string::npos);
  EXPECT_NE(text.find("Finished PrintPrintTable."), std::string::npos);
}

TEST_F(TxnPrinterTest, EachShippedLayoutPrintsItsTransactionToPdf) {
  struct Case {
    int32_t tableId;
    int32_t recId;
    Lines texts;
  };
  // Texts that only the transaction of that row should bring: its number, name, line description
  // and amounts. A layout that leaves out one of these fields fails with the text it lacks.
  const Case cases[] = {
      {8100, txnprint::kInvoice, {"1001", "Bill Smith", "Widget", "Sprocket", "112.50"}},
      {7700, txnprint::kEstimate, {"E-5", "Est Client", "Paint", "12.50", "55.00"}},
      {8500, txnprint::kPurchaseOrder, {"P-7", "Supplier Co", "Timber", "80.00"}},
      {7300, txnprint::kCreditMemo, {"C-9", "Refund Ltd", "Returned", "22.00"}},
  };
  // One wide and one narrow paper for each of the four types, so both the large and the small
  // layout of a type get used.
  for (const char* printer : {plat::kPdfLetter, plat::kPdfReceipt}) {
    for (const Case& c : cases) {
      NX_Status status = Print(printer, c.tableId, c.recId);
      ASSERT_TRUE(status.IsGood()) << printer << " " << c.tableId << ": "
                                   << status.Description().c_str();
      const std::vector<std::string> files = FilesIn(m_printed);
      ASSERT_EQ(files.size(), 1u);
      const std::string pdf = m_printed + "/" + files[0];
      const std::string text = pdftest::ReadText(pdf);
      for (const std::string& wanted : c.texts) {
        EXPECT_NE(text.find(wanted), std::string::npos) << printer << " " << c.tableId << ": "
                                                        << wanted << " in\n" << text;
      }
      // Finding the text does not prove that it can be seen on the page, so the page is also
      // rendered and looked at for marks.
      EXPECT_TRUE(pdftest::RenderHasInk(pdf)) << printer << " " << c.tableId;
      std::filesystem::remove(pdf);
    }
  }
}

TEST_F(TxnPrinterTest, StartUpWritesTheMissingLayoutsAndKeepsAnEditedOne) {
  const NX_Path home(m_home.Path().c_str());
  for (int32_t i = 0; i < AP_kDesktopLayoutFileCount; ++i) {
    const std::string name = AP_kDesktopLayoutFiles[i].name;
    // SetUp has already written the files. They are compared whole with the repository's layouts,
    // so the texts built into the program cannot drift away from those.
    EXPECT_EQ(tovalo::testing::TempFolder::ReadFile(m_home.File(name)), LayoutText(name))
        << name;
    struct stat info {};
    ASSERT_EQ(::stat(m_home.File(name).c_str(), &info), 0);
    // The mask drops the file type bits of st_mode; 0600 leaves reading and writing to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
  // One file is edited and another removed before the second start-up, so the result of 1 counts
  // the restored file and shows that neither the edited one nor the six untouched ones were
  // written again.
  std::ofstream(m_home.File("Estimate_Small_AUS.xml"), std::ios::trunc) << "<edited/>";
  std::filesystem::remove(m_home.File("CreditMemo_Large_AUS.xml"));
  EXPECT_EQ(AP_WriteDesktopLayoutFiles(home), 1);
  EXPECT_EQ(tovalo::testing::TempFolder::ReadFile(m_home.File("Estimate_Small_AUS.xml")),
            "<edited/>");
  EXPECT_EQ(tovalo::testing::TempFolder::ReadFile(m_home.File("CreditMemo_Large_AUS.xml")),
            LayoutText("CreditMemo_Large_AUS.xml"));
  for (const std::string& name : FilesIn(m_home.Path())) {
    // A name with .new in it would be a file left over from the writing of a layout.
    EXPECT_EQ(name.find(".new"), std::string::npos) << name;
  }
}

TEST_F(TxnPrinterTest, TheViewersPrint) {
  // "PDF Letter" writes one file.
  m_driver.AnswerPrintDialog(true, 1, plat::kPdfLetter);
  NX_Status status;
  // The return value is true for a print, for a cancel and for a table that is not printed; it is
  // false for the missing layout, after the box was shown.
  EXPECT_TRUE(AP_PrintTransaction(status, 8100, txnprint::kInvoice, &SvrSchema, m_db));
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(FilesIn(m_printed).size(), 1u);
  // A cancelled dialog writes nothing and shows nothing (an unscripted box would fail the test).
  m_driver.AnswerPrintDialog(false);
  EXPECT_TRUE(AP_PrintTransaction(status, 7700, txnprint::kEstimate, &SvrSchema, m_db));
  EXPECT_TRUE(status.IsGood());
  // Another table shows no dialog at all.
  EXPECT_TRUE(AP_PrintTransaction(status, 1700, 1, &SvrSchema, m_db));
  EXPECT_EQ(FilesIn(m_printed).size(), 1u);
  // A missing layout file is shown in the printing box.
  std::filesystem::remove(m_home.File("Estimate_Large_AUS.xml"));
  m_driver.AnswerPrintDialog(true, 1, plat::kPdfLetter);
  // Both answers are queued before the call, the dialog's first, as the layout is read only after
  // a printer was chosen.
  m_driver.AnswerBox("Tovalo Printing", plat::IDOK);
  EXPECT_FALSE(AP_PrintTransaction(status, 7700, txnprint::kEstimate, &SvrSchema, m_db));
  EXPECT_TRUE(status.Failed());
  EXPECT_EQ(FilesIn(m_printed).size(), 1u);
  // No scripted answer is left over, which proves that each dialog and the box really appeared.
  EXPECT_EQ(m_driver.PendingSteps(), 0u);
}

// tovalo-print-txn: exit 0 only with a file written; refusals name their reason.
TEST_F(TxnPrinterTest, ThePrintToolWritesAFileOrSaysWhyNot) {
  const std::string db = m_db.CStr();
  const std::string missing = m_home.File("Missing.mrx");
  const std::string kPrinters = "the printers are: \"PDF Letter\", \"PDF A4\", \"PDF Receipt 58mm\"";
  const std::string kUsage = "usage: tovalo-print-txn <database>";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    uint32_t status;
    std::string out;  // what standard output holds ("" nothing)
    std::string err;  // what standard error holds ("" nothing)
    size_t files;     // in Printed afterwards
  };
  // The order matters: the first row prints the only file, and each later row expects that count
  // of 1 again, so a refusal that wrote something would be noticed. The printer name is found
  // without regard to case, as "pdf letter" shows, but an empty name is refused and does not stand
  // for a default.
  const Case cases[] = {
      {"printed", {db, "Invoice", "1001", "pdf letter"}, 0, "Invoice 1001 (RecId 1) printed to ",
       "", 1},
      {"unknown printer", {db, "Invoice", "1001", "Office Laser"}, 2, "",
       "tovalo-print-txn: no printer is named 'Office Laser'; " + kPrinters + "\n", 1},
      {"empty printer", {db, "Invoice", "1001", ""}, 2, "",
       "tovalo-print-txn: no printer is named ''; " + kPrinters + "\n", 1},
      {"missing database", {missing, "Invoice", "1001", "PDF A4"}, 1, "",
       "tovalo-print-txn: the database " + missing + " does not exist\n", 1},
      {"no such number", {db, "Invoice", "-5", "PDF A4"}, 1, "",
       "tovalo-print-txn: no Invoice numbered '-5' in " + db, 1},
      {"help", {"--help"}, 0, kUsage, "", 1},
      {"unknown option", {db, "Invoice", "1001", "--colour"}, 2, "", kUsage, 1},
      {"short option", {"-x", "Invoice", "1001", "PDF A4"}, 2, "", kUsage, 1},
  };
  // Quotes an argument for the shell. Within single quotes nothing is special but the quote
  // itself, which is closed, escaped and opened again: it's becomes 'it'\''s'. Empty arguments
  // survive as '', which the row with the empty printer needs.
  auto quoted = [](const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tool is a process of its own and does not see the work folder set in the constructor, so
    // the folder reaches it through the environment.
    std::string command = "TOVALO_HOME=" + quoted(m_home.Path()) + " " + TOVALO_PRINT_TXN_PROGRAM;
    for (const std::string& arg : c.args) command += " " + quoted(arg);
    // Both outputs go beside the Printed folder and not into it, where they would be counted as
    // printed files.
    command += " >" + quoted(m_home.File("out.txt")) + " 2>" + quoted(m_home.File("err.txt"));
    EXPECT_EQ(tovalo::testing::RunShellCommand(command), c.status);
    const std::string out = tovalo::testing::TempFolder::ReadFile(m_home.File("out.txt"));
    const std::string err = tovalo::testing::TempFolder::ReadFile(m_home.File("err.txt"));
    if (c.out.empty()) {
      EXPECT_EQ(out, "");
    } else {
      // Only the beginning is compared, as the path of the file follows it.
      EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
    }
    // The sanitizers may add their own lines to standard error.
    if (c.err.empty()) {
      EXPECT_EQ(err.find("tovalo-print-txn"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
    }
    EXPECT_EQ(FilesIn(m_printed).size(), c.files);
  }
  // The database was not made.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
