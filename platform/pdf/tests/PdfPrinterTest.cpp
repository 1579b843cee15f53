/*
 * Prints real documents through NX_Printer into a temporary folder and checks the files that come
 * out. The fixture registers the printers on a new folder for each test and clears the list of
 * printed documents around it, as both are shared by the whole process. A test starts a document,
 * finds its fonts, prints a table built by Row and Text, and ends the document; the list then
 * gives the file's path. The file is read back with the pdftest functions, and expected positions
 * are worked out from device pixels at 72 points to the inch.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Printer.h"
#include "platform/os/plat_error.h"
#include "platform/pdf/plat_pdf.h"
#include "platform/pdf/tests/PdfReader.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_printdlg.h"
#include "testing/LogCapture.h"
#include "testing/PrintTables.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::TempFolder;

// Folders are listed as well as files, and in no fixed order, so callers look at the count or at
// emptiness.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

NX_Ptr<NX_PrintText> Text(const char* text, NX_PrintFont* font, NX_PrintRect rect,
                          int32_t alignment = 0) {
  return tovalo::testing::PrintTextItem(text, font, rect, alignment);
}

// A row of one cell as wide as the page, holding the texts.
NX_Ptr<NX_PrintRow> Row(int32_t width, int32_t height, std::vector<NX_Ptr<NX_PrintText>> texts,
                        int32_t border = -1) {
  NX_Ptr<NX_PrintCell> cell(new NX_PrintCell);
  cell->rect = NX_PrintRect(0, 0, width, height);
  for (const NX_Ptr<NX_PrintText>& text : texts) cell->texts.Add(text);
  // The default of -1 leaves the cell without a border; 0 or more switches on the bottom one with
  // that width.
  if (border >= 0) {
    cell->borderBottom = 1;
    cell->borderWidth = border;
  }
  NX_Ptr<NX_PrintRow> row(new NX_PrintRow);
  row->rect = cell->rect;
  row->cells.Add(cell);
  return row;
}

class PdfPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::RegisterPdfPrinters(m_out.Path());
    plat::ClearPrintedDocuments();
  }
  void TearDown() override { plat::ClearPrintedDocuments(); }

  // Starts a document on the printer of the profile.
  void Start(NX_Printer& printer, const char* profile) {
    printer.SetDC(plat::CreateDC("WINSPOOL", profile, nullptr, nullptr));
    NX_Status status;
    // A failed ASSERT returns from Start only; the test that called it runs on.
    ASSERT_TRUE(printer.StartDoc(status)) << status.Description().c_str();
  }
  // Ends the document and answers the file it made.
  std::string End(NX_Printer& printer) {
    NX_Status status;
    EXPECT_TRUE(printer.EndDoc(status)) << status.Description().c_str();
    std::vector<plat::PrintedDocument> spool = plat::GetPrintedDocuments();
    // The newest entry is the document just ended. An empty path means that none was recorded.
    return spool.empty() ? std::string() : spool.back().output;
  }

  TempFolder m_out;
};

TEST_F(PdfPrinterTest, ATablePrintsOnALetterPageWithItsTextsInOrder) {
  NX_Printer printer;
  Start(printer, plat::kPdfLetter);
  NX_Status status;
  NX_PrintFont* courier = printer.Fonts().Find(status, "Courier", 12);
  NX_PrintFont* times = printer.Fonts().Find(status, "Times New Roman", 14);
  ASSERT_TRUE(courier && times);
  const int32_t width = printer.PageWidth();
  const int32_t line = courier->lineHeight;
  NX_PrintTable table;
  table.rows.Add(Row(width, times->lineHeight, {Text("Invoice 1001", times,
                                                     NX_PrintRect(0, 0, 1200, times->lineHeight))},
                     2));
  // The bytes are Windows-1252: E9 is e acute, FC is u umlaut and, in the next row, 80 is the euro
  // sign. The extracted text is compared with the same characters in UTF-8.
  table.rows.Add(Row(width, line, {Text("Caf\xE9 M\xFCller", courier, NX_PrintRect(0, 0, 1200, line))}));
  table.rows.Add(Row(width, line, {Text("Total \x80 12.50", courier, NX_PrintRect(0, 0, 1200, line))}));
  ASSERT_TRUE(printer.PrintPrintTable(status, &table));
  const std::string pdf = End(printer);
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(std::filesystem::path(pdf).parent_path(), std::filesystem::path(m_out.Path()));
  EXPECT_EQ(FilesIn(m_out.Path()).size(), 1u);  // no temporary file is left
  struct stat info;
  ASSERT_EQ(stat(pdf.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  pdftest::PdfInfo page;
  ASSERT_TRUE(pdftest::ReadInfo(pdf, &page));
  EXPECT_EQ(page.pages, 1);
  // 8.5 in and 11 in at 72 points each: 612 x 792.
  EXPECT_NEAR(page.width, 612, 0.01);
  EXPECT_NEAR(page.height, 792, 0.01);
  const std::string text = pdftest::ReadText(pdf);
  const size_t first = text.find("Invoice 1001");
  const size_t second = text.find("Caf\u00e9 M\u00fcller");
  const size_t third = text.find("Total \u20ac 12.50");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_NE(second, std::string::npos) << text;
  EXPECT_NE(third, std::string::npos) << text;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_TRUE(pdftest::RenderHasInk(pdf));
}

// At 10 points a Courier character is 0.6 x 42 = 25.2 pixels wide, so ten make 252 whether they
// are narrow or wide letters. Nine take 226.8 and fit in 250 pixels, while the fourteen of the
// wrapped text need 352.8 and so take two lines.
TEST_F(PdfPrinterTest, TextIsMeasuredWithTheFacesItPrintsIn) {
  NX_Printer printer;
  Start(printer, plat::kPdfA4);
  NX_Status status;
  NX_PrintFont* courier = printer.Fonts().Find(status, "Courier", 10);
  NX_PrintFont* times = printer.Fonts().Find(status, "Times New Roman", 10);
  ASSERT_TRUE(courier && times);
  // Courier's stand-in is monospaced, 0.6 em a character: 10 points at 300 dpi is an em of 42.
  EXPECT_EQ(printer.TextWidth(status, "iiiiiiiiii", courier), 252);
  EXPECT_EQ(printer.TextWidth(status, "MMMMMMMMMM", courier), 252);
  // The serif face is proportional, so equal widths here would mean that the text was measured
  // with the wrong face.
  EXPECT_LT(printer.TextWidth(status, "iiiiiiiiii", times),
            printer.TextWidth(status, "MMMMMMMMMM", times));
  EXPECT_GT(courier->lineHeight, 42);
  EXPECT_LT(courier->lineHeight, 70);
  // Word wrap breaks where the face's widths say: nine Courier characters fit in 250 pixels.
  EXPECT_EQ(printer.MeasureTextInRect(status, "aaaa bbbb cccc", courier, NX_PrintRect(0, 0, 250, 0)),
            printer.TextHeight(status, "a", courier) * 2);
  printer.EndDoc(status);
  EXPECT_TRUE(FilesIn(m_out.Path()).empty());  // a document without a page makes no file
}

TEST_F(PdfPrinterTest, ARightAlignedTextEndsAtItsCellsRightEdge) {
  NX_Printer printer;
  Start(printer, plat::kPdfLetter);
  NX_Status status;
  NX_PrintFont* times = printer.Fonts().Find(status, "Times New Roman", 12);
  ASSERT_TRUE(times);
  NX_PrintTable table;
  // The text's rectangle starts at 300 and is 1200 wide, so its right edge is at 1500, the edge of
  // the cell. Alignment 1 sets the text against it.
  table.rows.Add(Row(1500, times->lineHeight,
                     {Text("Amount", times, NX_PrintRect(300, 0, 1200, times->lineHeight), 1)}));
  ASSERT_TRUE(printer.PrintPrintTable(status, &table));
  const std::string pdf = End(printer);
  std::vector<pdftest::PdfWord> words = pdftest::ReadWords(pdf);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, "Amount");
  const double right = (1500 + 75) * 72.0 / 300;  // the cell's edge plus the offset, in points
  // 1575 pixels at 300 dpi are 378 points; the tolerance is one pixel, 0.24 points.
  EXPECT_NEAR(words[0].xMax, right, 72.0 / 300);
  // The page offset of 75 pixels puts the row's top at 18 points. The tolerance is wider here
  // because the top of a word's box depends on the face's metrics.
  EXPECT_NEAR(words[0].yMin, 75 * 72.0 / 300, 3);
}

TEST_F(PdfPrinterTest, ARollPageIsAsLongAsItsContent) {
  NX_Printer printer;
  Start(printer, plat::kPdfReceipt);
  NX_Status status;
  NX_PrintFont* courier = printer.Fonts().Find(status, "Courier", 8);
  ASSERT_TRUE(courier);
  const int32_t line = courier->lineHeight;
  NX_PrintTable table;
  for (int32_t i = 1; i <= 40; ++i) {
    std::string text = "Line " + std::to_string(i);
    table.rows.Add(Row(printer.PageWidth(), line,
                       {Text(text.c_str(), courier, NX_PrintRect(0, 0, 300, line))}));
  }
  ASSERT_TRUE(printer.PrintPrintTable(status, &table));
  // Nothing is drawn after this call, and the file must still have one page: the empty last page
  // is not written.
  ASSERT_EQ(printer.NewPage(), 1);  // the printers of documents end with a new page
  plat::TEXTMETRIC metrics;
  // The metrics are read before End, because the printer has no device context once the document
  // has ended.
  plat::SelectObject(printer.GetDC(), courier->font);
  ASSERT_TRUE(plat::GetTextMetrics(printer.GetDC(), &metrics));
  const std::string pdf = End(printer);
  pdftest::PdfInfo page;
  ASSERT_TRUE(pdftest::ReadInfo(pdf, &page));
  EXPECT_EQ(page.pages, 1);
  // The roll's printable width is 463 pixels, about 164.2 points at 203 dpi.
  EXPECT_NEAR(page.width, 463 * 72.0 / 203, 0.01);
  // The last line's text ends one text height below its top; the offsets above and below.
  const double content = 39.0 * line + metrics.tmHeight + 2 * 32;
  // 39 full rows, the height of the last text and 32 pixels at each end make up the page, give or
  // take two pixels.
  EXPECT_NEAR(page.height, content * 72 / 203, 2 * 72.0 / 203);
  const std::string text = pdftest::ReadText(pdf);
  EXPECT_NE(text.find("Line 1\n"), std::string::npos);
  EXPECT_NE(text.find("Line 40"), std::string::npos);
}

TEST_F(PdfPrinterTest, DocumentsThatDoNotEndLeaveNoFile) {
  // The table's text points to a font found through this printer, and the table is printed again
  // on another printer below, so this one is declared first and outlives both.
  NX_Printer drawn;
  NX_Status status;
  NX_PrintTable table;
  {
    // Cancelled in the print dialog: no document at all.
    plat::PrintDialogHandler previous = plat::SetPrintDialogHandler(
        [](const plat::PrintDialogCall&) { return plat::PrintDialogAnswer{}; });
    // No context is set, so StartDoc asks the print dialog, whose handler gives an empty answer,
    // taken as a cancel.
    NX_Printer cancelled;
    EXPECT_FALSE(cancelled.StartDoc(status));
    EXPECT_STREQ(status.Description().c_str(), "The operation was canceled by the user.");
    // The handler is shared by the process; without this, later tests would get the cancelling
    // one.
    plat::SetPrintDialogHandler(std::move(previous));
  }
  // Aborted midway: a failure after a page was drawn.
  status.Reset();
  Start(drawn, plat::kPdfLetter);
  NX_PrintFont* courier = drawn.Fonts().Find(status, "Courier", 10);
  table.rows.Add(Row(1000, 60, {Text("Half", courier, NX_PrintRect(0, 0, 500, 60))}));
  ASSERT_TRUE(drawn.PrintPrintTable(status, &table));
  ASSERT_TRUE(drawn.NewPage(status));
  // The failure travels in the status: EndDoc sees the description, drops the document, answers
  // false and leaves the caller's text as it was.
  status.SetDescription("Could not read the layout");
  EXPECT_FALSE(drawn.EndDoc(status));
  EXPECT_STREQ(status.Description().c_str(), "Could not read the layout");
  // A context deleted with its document open.
  {
    // Leaves the block without EndDoc, so only the printer's destruction closes the document.
    NX_Printer dropped;
    status.Reset();
    Start(dropped, plat::kPdfA4);
    ASSERT_TRUE(dropped.PrintPrintTable(status, &table));
  }
  EXPECT_TRUE(FilesIn(m_out.Path()).empty());
  EXPECT_TRUE(plat::GetPrintedDocuments().empty());
}

TEST_F(PdfPrinterTest, AnUnwritableFolderFailsTheEndOfTheDocument) {
  struct Case {
    std::string folder;
    int32_t error;
  };
  std::vector<Case> cases = {{m_out.File("missing"), plat::kErrorPathNotFound}};
  if (geteuid() != 0) {  // the superuser writes into any folder
    const std::string locked = m_out.File("locked");
    // Mode 0500 lets the folder be entered and listed but nothing be created in it.
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    cases.push_back({locked, plat::kErrorAccessDenied});
  }
  for (const Case& c : cases) {
    plat::RegisterPdfPrinters(c.folder);
    NX_Printer printer;
    // Starting and printing succeed even with an unusable folder; the error shows only when the
    // document ends.
    Start(printer, plat::kPdfLetter);
    NX_Status status;
    NX_PrintTable table;
    table.rows.Add(Row(1000, 60, {Text("Lost", printer.Fonts().Find(status, "Courier", 10),
                                       NX_PrintRect(0, 0, 500, 60))}));
    ASSERT_TRUE(printer.PrintPrintTable(status, &table));
    EXPECT_FALSE(printer.EndDoc(status));
    EXPECT_EQ(status.Description(), NX_String(plat::SystemErrorText(c.error).c_str())) << c.folder;
    EXPECT_EQ(printer.GetDC(), 0u);  // the context is gone whatever the result
  }
  EXPECT_TRUE(plat::GetPrintedDocuments().empty());
  std::vector<std::string> left = FilesIn(m_out.Path());
  // The locked folder is the test's own. A "missing" folder would show up here if the printer had
  // created it.
  std::erase(left, "locked");
  EXPECT_TRUE(left.empty());
}

TEST_F(PdfPrinterTest, DocumentsOfTheSameSecondGetTheirOwnFiles) {
  std::vector<std::string> made;
  // Both documents normally fall in the same second, and the number at the end of the name tells
  // them apart. If the second turns between them, the times differ and the test holds as well.
  for (int i = 0; i < 2; ++i) {
    NX_Printer printer;
    Start(printer, plat::kPdfLetter);
    NX_Status status;
    NX_PrintTable table;
    table.rows.Add(Row(1000, 60, {Text("Copy", printer.Fonts().Find(status, "Courier", 10),
                                       NX_PrintRect(0, 0, 500, 60))}));
    ASSERT_TRUE(printer.PrintPrintTable(status, &table));
    made.push_back(End(printer));
  }
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NE(made[0], made[1]);
  const std::string name = std::filesystem::path(made[0]).filename().string();
  EXPECT_EQ(name.rfind("Tovalo Document-", 0), 0u) << name;
  // Only the length is compared, since the time in the name changes from run to run; it allows for
  // a number of one digit.
  EXPECT_EQ(name.size(), std::string("Tovalo Document-20261216-043000-1.pdf").size()) << name;
  EXPECT_EQ(FilesIn(m_out.Path()).size(), 2u);
}

}  // namespace
