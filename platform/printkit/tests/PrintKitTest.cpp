/*
 * Drives the report kit through its public calls and checks what comes out: the recorded calls and
 * violations, Execute's answers, and the files in a temporary device root. Small helpers build the
 * pictures and reports, and each test executes them and compares the result. The HTML is checked
 * as text, against a golden file, through a Python parser and, where a browser is installed, as a
 * rendered PDF. The kit's state is shared by the whole process, so the fixture resets root and
 * switches around each test, while counters are compared only by their change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/plat_folders.h"
#include "platform/pdf/tests/PdfReader.h"
#include "platform/printkit/plat_printkit.h"
#include "platform/win/plat_gdi.h"
#include "testing/ShellCommand.h"
#include "testing/TempFolder.h"

namespace plat {
namespace {

using tovalo::testing::TempFolder;

// A report's 8-bit text as the kit takes it: each byte widened to one unit.
std::u16string Wide(const std::string& bytes) {
  std::u16string wide;
  // The step through unsigned char matters: where char is signed, 0xE9 would widen to 0xFFE9,
  // which the kit reads as '?'.
  for (char byte : bytes) wide += static_cast<char16_t>(static_cast<unsigned char>(byte));
  return wide;
}

// A 1-bit bitmap section of 3 x 2 pixels, dark blue and white, with a pattern.
HBITMAP MakePicture() {
  BITMAPINFO info;
  info.bmiHeader.biWidth = 3;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biBitCount = 1;
  // The entries are in the order blue, green, red, so this one is dark blue.
  info.bmiColors[0] = {0x80, 0, 0, 0};
  info.bmiColors[1] = {0xFF, 0xFF, 0xFF, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits);
  auto* rows = static_cast<uint8_t*>(bits);
  // One bit per pixel from the top bit down: 0xA0 is 1,0,1 (white, blue, white) and 0x40 is 0,1,0.
  // Rows are padded to 4 bytes, so the second starts at index 4.
  rows[0] = 0xA0;
  rows[4] = 0x40;
  return bitmap;
}

// Points the kit at a temporary folder of its own for each test, so report numbers start again at
// 0001. Handles, the stray count and the last executed record are not reset and carry over from
// test to test.
class PrintKit : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDeviceRoot(m_root.Path());
    SetReportLayoutSwitches({});
  }
  void TearDown() override {
    // The switches are process-wide; without this, one test's failing Execute would carry into
    // whatever runs next.
    SetReportLayoutSwitches({});
    SetDeviceRoot("");
  }
  std::string Printed(const std::string& name) const { return m_root.File("Printed/" + name); }

  TempFolder m_root;
};

// A whole small report, in order.
HREPORTLAYOUT SimpleReport(const std::string& text) {
  // Stops after End, leaving Execute to the test, so a caller can set switches first or execute
  // twice. Together with Create it makes eight recorded calls.
  HREPORTLAYOUT report = ReportLayoutCreate();
  ReportLayoutBegin(report, u"Invoice");
  ReportLayoutBeginTable(report, 100, false);
  ReportLayoutBeginTableRow(report);
  const std::u16string wide = Wide(text);
  ReportLayoutAddTableCell(report, wide.c_str(), 100, 0, u"Tahoma", 8, false, false, false);
  ReportLayoutEndTableRow(report);
  ReportLayoutEndTable(report);
  ReportLayoutEnd(report);
  return report;
}

// Runs each broken sequence on a fresh report and expects Execute to refuse it, the record to name
// a violation and no file to appear. The steps are small callables, so a case reads as the list of
// calls it makes.
TEST_F(PrintKit, OrderViolationsMakeExecuteFailAndNeverCrash) {
  HBITMAP picture = MakePicture();
  using Step = std::function<void(HREPORTLAYOUT)>;
  const Step begin = [](HREPORTLAYOUT r) { ReportLayoutBegin(r, u"T"); };
  const Step table = [](HREPORTLAYOUT r) { ReportLayoutBeginTable(r, 100, true); };
  const Step row = [](HREPORTLAYOUT r) { ReportLayoutBeginTableRow(r); };
  const Step cell = [](HREPORTLAYOUT r) {
    ReportLayoutAddTableCell(r, u"x", 50, 0, u"", 0, false, false, false);
  };
  const Step bitmap = [picture](HREPORTLAYOUT r) {
    ReportLayoutAddTableCellBitmap(r, picture, -1, -1, -1, 0, false);
  };
  // The number is no bitmap handle, so the picture copy fails and the call is a violation although
  // it comes inside a row.
  const Step badBitmap = [](HREPORTLAYOUT r) {
    ReportLayoutAddTableCellBitmap(r, 0x1234, -1, -1, -1, 0, false);
  };
  const Step endRow = [](HREPORTLAYOUT r) { ReportLayoutEndTableRow(r); };
  const Step endTable = [](HREPORTLAYOUT r) { ReportLayoutEndTable(r); };
  const Step end = [](HREPORTLAYOUT r) { ReportLayoutEnd(r); };
  const Step execute = [](HREPORTLAYOUT r) { (void)ReportLayoutExecute(r); };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // In "row not ended" EndTable is refused because a row is open, and End is refused after it. In
  // "Execute before End" the early Execute is refused without moving the stage, so End and the
  // last Execute come in order, yet the recorded violation still fails the report.
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"no Begin", {table, row, cell, endRow, endTable, end}},
      {"Begin twice", {begin, begin, end}},
      {"table before Begin", {table, begin, endTable, end}},
      {"table after End", {begin, end, table, endTable}},
      {"row outside a table", {begin, row, endRow, end}},
      {"cell outside a row", {begin, table, cell, endTable, end}},
      {"bitmap outside a row", {begin, table, bitmap, endTable, end}},
      {"cell after End", {begin, end, cell}},
      {"row not ended", {begin, table, row, cell, endTable, end}},
      {"table not ended", {begin, table, row, endRow, end}},
      {"table inside a table", {begin, table, table, endTable, endTable, end}},
      {"End twice", {begin, end, end}},
      {"no End", {begin, table, endTable}},
      {"row ended twice", {begin, table, row, endRow, endRow, endTable, end}},
      {"bad bitmap", {begin, table, row, badBitmap, endRow, endTable, end}},
      {"Execute before End", {begin, execute, end}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HREPORTLAYOUT report = ReportLayoutCreate();
    // Most sequences go on after their first wrong call, which also shows that later calls on a
    // report in an unexpected stage do no harm.
    for (const Step& step : c.steps) step(report);
    EXPECT_EQ(ReportLayoutExecute(report), kReportLayoutOrderError);
    EXPECT_FALSE(ReportLayoutRecordOf(report).violations.empty());
    ReportLayoutDestroy(report);
    EXPECT_FALSE(std::filesystem::exists(m_root.File("Printed/report-0001.html")));
  }

  // A good report executes once; the second Execute and calls after Destroy are refused.
  HREPORTLAYOUT report = SimpleReport("ok");
  EXPECT_EQ(ReportLayoutExecute(report), 0);
  EXPECT_EQ(ReportLayoutExecute(report), kReportLayoutOrderError);
  ReportLayoutDestroy(report);
  // The count runs for the whole process, so only its growth can be tested.
  const int64_t stray = StrayReportLayoutCalls();
  ReportLayoutBegin(report, u"again");
  ReportLayoutAddTableCell(report, nullptr, 0, 0, nullptr, 0, false, false, false);
  EXPECT_EQ(ReportLayoutExecute(report), kReportLayoutOrderError);
  ReportLayoutDestroy(report);
  ReportLayoutEnd(0);
  ReportLayoutDestroy(~HREPORTLAYOUT{0});
  // Six calls since the count was taken: Begin, AddTableCell, Execute and Destroy on the destroyed
  // handle, End on 0 and Destroy on the highest value. The null texts are never read, as the
  // handle is turned away first.
  EXPECT_EQ(StrayReportLayoutCalls(), stray + 6);
  // An empty row, an empty table and a report without tables are in order.
  report = ReportLayoutCreate();
  begin(report);
  table(report);
  row(report);
  endRow(report);
  endTable(report);
  end(report);
  EXPECT_EQ(ReportLayoutExecute(report), 0);
  ReportLayoutDestroy(report);
  // Deleted only here because the bitmap step holds the handle, not a copy of the pixels, and is
  // used by the cases above.
  DeleteObject(picture);
}

TEST_F(PrintKit, RecordOfTheLastExecutedReportOutlivesDestroy) {
  HREPORTLAYOUT report = SimpleReport("a");
  // Created but never executed, so its record must vanish with it, and destroying it last must not
  // displace the executed report's record.
  HREPORTLAYOUT other = ReportLayoutCreate();
  ASSERT_NE(report, other);
  ASSERT_EQ(ReportLayoutExecute(report), 0);
  ReportLayoutDestroy(report);
  ReportLayoutDestroy(other);
  const ReportLayoutRecord record = LastExecutedReportLayout();
  // The arguments appear as the kit formats them, so a change to that format shows up here.
  // "Destroy()" is in the list because the kept copy is refreshed as the report goes.
  EXPECT_EQ(record.calls, (std::vector<std::string>{
                              "Create()", "Begin(\"Invoice\")", "BeginTable(100, false)",
                              "BeginTableRow()",
                              "AddTableCell(\"a\", 100, 0, \"Tahoma\", 8, false, false, false)",
                              "EndTableRow()", "EndTable()", "End()", "Execute()", "Destroy()"}));
  EXPECT_EQ(record.executeResult, 0);
  EXPECT_EQ(record.file, Printed("report-0001.html"));
  EXPECT_EQ(ReportLayoutRecordOf(report).calls, record.calls);
  EXPECT_TRUE(ReportLayoutRecordOf(other).calls.empty());
}

TEST_F(PrintKit, HtmlOfOneReportIsTheGoldenFileAndReadsBack) {
  HBITMAP picture = MakePicture();
  HREPORTLAYOUT report = ReportLayoutCreate();
  ReportLayoutBegin(report, u"Invoice <1> & 'co'");
  ReportLayoutBeginTable(report, 100, true);
  ReportLayoutBeginTableRow(report);
  // Covers the HTML escapes and bytes above 0x7F in one text: 0xE9 and 0xFC must come out as
  // two-byte UTF-8.
  ReportLayoutAddTableCell(report, Wide("Caf\xE9 <b> & \"M\xFCller\"").c_str(), 50, 0, u"Arial",
                           10, true, false, true);
  // The byte 0x80 is the euro sign in Windows-1252 and comes out as three bytes. Size 0 must leave
  // out the font size, and alignment 2 means right.
  ReportLayoutAddTableCell(report, Wide("\x80 12.50").c_str(), 50, 2, u"Times New Roman", 0,
                           false, true, false);
  ReportLayoutEndTableRow(report);
  ReportLayoutBeginTableRow(report);
  // Width 150 and size -1 are out of range and leave no trace in the style. The face must shrink
  // to "Evilstylescriptxscript", so that it cannot close the style or open a tag.
  ReportLayoutAddTableCell(report, Wide("two\n  lines").c_str(), 150, 1,
                           u"Evil';}</style><script>x</script>", -1, false, false, false);
  // U+20AC is above 0xFF and must read as '?', unlike the byte 0x80 above. Alignment 7 falls back
  // to left, and the empty face to plain sans-serif.
  ReportLayoutAddTableCell(report, u"wide \u20AC", 0, 7, u"", 12, false, false, false);
  ReportLayoutEndTableRow(report);
  ReportLayoutEndTable(report);
  ReportLayoutBeginTable(report, -1, false);
  ReportLayoutBeginTableRow(report);
  ReportLayoutAddTableCellBitmap(report, picture, -1, -1, -1, 1, true);
  ReportLayoutEndTableRow(report);
  // A row without cells is in order and must survive as an empty table row; it is the blank last
  // line of the parser's output below.
  ReportLayoutBeginTableRow(report);
  ReportLayoutEndTableRow(report);
  ReportLayoutEndTable(report);
  ReportLayoutEnd(report);
  // The picture is copied at the call: the bitmap may go before the report is executed.
  DeleteObject(picture);
  ASSERT_EQ(ReportLayoutExecute(report), 0);
  ReportLayoutDestroy(report);

  const std::string file = Printed("report-0001.html");
  const std::string html = TempFolder::ReadFile(file);
  const std::string golden = std::string(PRINTKIT_TEST_DIR) + "/golden/report.html";
  // With the variable set, the fresh output becomes the golden file before the comparison, so that
  // run agrees by construction and the change has to be judged by reading it.
  if (std::getenv("TOVALO_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::copy_file(file, golden, std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_EQ(html, TempFolder::ReadFile(golden));
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // The owner-only mode comes from the temporary file; the numbered name is a link to the same
  // file and so shares it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(m_root.File("Printed").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Read back by the standard HTML parser of another language.
  const std::string command = "python3 " + std::string(PRINTKIT_TEST_DIR) +
                              "/check_report_html.py " + file + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
  // A non-zero exit status fails the test, and since the command sends its error output into the
  // same pipe, the message shows why the script stopped.
  ASSERT_EQ(pclose(pipe), 0) << output;
  // Cells of a row are joined by '|' and each row ends with a line break. The text cell that holds
  // a line break itself therefore spans two of these lines.
  EXPECT_EQ(output,
            "title Invoice <1> & 'co'\n"
            "Caf\xC3\xA9 <b> & \"M\xC3\xBC" "ller\"|\xE2\x82\xAC 12.50\n"
            "two\n  lines|wide ?\n"
            "[img 3x2]\n"
            "\n");
}

// Texts wider than the 72 mm page: a 24-letter word, a 75-letter word and a text of 20,000
// letters in the description column of a line table, between the page's edges marked by a
// full-width table; and a picture wider than the page.
HREPORTLAYOUT WideReport(HBITMAP picture) {
  HREPORTLAYOUT report = ReportLayoutCreate();
  ReportLayoutBegin(report, u"Invoice");
  ReportLayoutBeginTable(report, 100, false);
  ReportLayoutBeginTableRow(report);
  // The two marker words sit at the left and right edges of a full-width table, so their positions
  // in the rendered page give the limits for all other words.
  ReportLayoutAddTableCell(report, u"LEFTEDGE", 50, 0, u"", 10, false, false, false);
  ReportLayoutAddTableCell(report, u"RIGHTEDGE", 50, 2, u"", 10, false, false, false);
  ReportLayoutEndTableRow(report);
  ReportLayoutEndTable(report);
  ReportLayoutBeginTable(report, 100, true);
  const std::string lines[][4] = {{"Qty", "Description", "Price", "Amount"},
                                  {"1", std::string(24, 'k'), "12.50", "12.50"},
                                  {"2", std::string(75, 'q'), "3.00", "6.00"},
                                  {"3", std::string(20000, 'z'), "4.00", "12.00"}};
  for (const auto& line : lines) {
    ReportLayoutBeginTableRow(report);
    // The shares add up to 100. The description column gets 35 per cent of 72 mm, about 25 mm, far
    // too narrow for the long words unless they break.
    const int16_t widths[] = {15, 35, 25, 25};
    for (int i = 0; i < 4; ++i) {
      // Only the description is left-aligned; the other columns go to the right, where a table
      // that grew too wide would push them off the page.
      ReportLayoutAddTableCell(report, Wide(line[i]).c_str(), widths[i], i == 1 ? 0 : 2, u"", 10,
                               false, false, true);
    }
    ReportLayoutEndTableRow(report);
  }
  ReportLayoutEndTable(report);
  ReportLayoutBeginTable(report, 100, false);
  ReportLayoutBeginTableRow(report);
  ReportLayoutAddTableCellBitmap(report, picture, -1, -1, -1, 0, false);
  ReportLayoutEndTableRow(report);
  ReportLayoutEndTable(report);
  ReportLayoutEnd(report);
  return report;
}

// A 1-bit picture of that size.
HBITMAP Picture(int32_t width, int32_t height) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biBitCount = 1;
  void* bits = nullptr;
  // The pixel pointer is not needed, because only the picture's size matters to the tests that use
  // it.
  return CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits);
}

// The headless browser on the PATH, or empty.
std::string Browser() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  std::string folder;
  // Takes the first folder with an executable match, as a shell would, and prefers "chromium"
  // within a folder. Empty entries in the PATH are skipped.
  while (std::getline(folders, folder, ':')) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = folder + "/" + name;
      if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return std::string();
}

std::string WideReportFile(const TempFolder& root) {
  // At its own size a picture 1000 pixels wide is about 265 mm at 96 pixels to the inch, well over
  // the 72 mm page.
  HBITMAP picture = Picture(1000, 4);
  HREPORTLAYOUT report = WideReport(picture);
  DeleteObject(picture);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
  // function that returns one.
  EXPECT_EQ(ReportLayoutExecute(report), 0);
  ReportLayoutDestroy(report);
  // Holds only if this is the first report written under the root, so a test can call the helper
  // once.
  return root.File("Printed/report-0001.html");
}

TEST_F(PrintKit, TablesAndPicturesAreHeldToThePageWidth) {
  const std::string html = TempFolder::ReadFile(WideReportFile(m_root));
  // Only the style block is searched, so text in the tables cannot satisfy the check. Needing no
  // browser, this test guards the rules where the rendered test below is skipped.
  const size_t start = html.find("<style>");
  ASSERT_NE(start, std::string::npos);
  const std::string style = html.substr(start, html.find("</style>") - start);
  // Columns keep their share whatever their content, a word breaks anywhere inside its cell,
  // and a picture is no wider than its cell.
  for (const char* rule :
       {"table { border-collapse: collapse; margin: 0 0 1mm 0; table-layout: fixed; }",
        "td { white-space: pre-wrap; overflow-wrap: anywhere;",
        "img { max-width: 100%; height: auto; }"}) {
    EXPECT_NE(style.find(rule), std::string::npos) << rule << " in\n" << style;
  }
}

// Rendered by a browser, when one is installed: every text lies between the page's edges, the
// long words whole, and the price and amount columns are there.
TEST_F(PrintKit, ABrowserKeepsEveryTextWithinThePage) {
  const std::string browser = Browser();
  if (browser.empty()) GTEST_SKIP() << "no chromium on the PATH to render the page";
  const std::string html = WideReportFile(m_root);
  // The browser's profile and the PDF go to a folder of their own, apart from the device root.
  TempFolder scratch;
  const std::string pdf = scratch.File("report.pdf");
  const std::string command =
      "'" + browser +
      "' --headless --no-sandbox --disable-gpu --disable-background-networking "
      "--disable-component-update --disable-sync --no-first-run --no-pdf-header-footer "
      "--user-data-dir='" +
      scratch.File("profile") + "' --print-to-pdf='" + pdf + "' 'file://" + html +
      "' >/dev/null 2>&1";
  ASSERT_EQ(tovalo::testing::RunShellCommand(command), 0u);
  const std::vector<pdftest::PdfWord> words = pdftest::ReadWords(pdf);
  const pdftest::PdfWord* left = nullptr;
  const pdftest::PdfWord* right = nullptr;
  for (const pdftest::PdfWord& word : words) {
    // The pointers lead into words, which is const and so cannot move its elements while they are
    // in use.
    if (word.text == "LEFTEDGE") left = &word;
    if (word.text == "RIGHTEDGE") right = &word;
  }
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  std::map<char, size_t> letters;
  std::vector<std::string> numbers;
  for (const pdftest::PdfWord& word : words) {
    // Half a unit of slack absorbs rounding in the PDF's coordinates.
    EXPECT_GE(word.xMin, left->xMin - 0.5) << word.text;
    EXPECT_LE(word.xMax, right->xMax + 0.5) << word.text;
    // A long word broken inside its cell comes back as several pieces, each made of one repeated
    // letter. Adding up their lengths per letter shows that nothing was cut off: the pieces of the
    // 75-letter word must total 75.
    if (word.text.find_first_not_of(word.text[0]) == std::string::npos) {
      letters[word.text[0]] += word.text.size();
    }
    if (word.text.find('.') != std::string::npos) numbers.push_back(word.text);
  }
  EXPECT_EQ(letters['k'], 24u);
  EXPECT_EQ(letters['q'], 75u);
  EXPECT_EQ(letters['z'], 20000u);
  // Price and amount of each line, row by row. A missing or clipped column would leave gaps in
  // this list.
  EXPECT_EQ(numbers, (std::vector<std::string>{"12.50", "12.50", "3.00", "6.00", "4.00", "12.00"}));
}

TEST_F(PrintKit, ReportsTakeTheNextFreeNumberAndNeverReplaceAFile) {
  HREPORTLAYOUT first = SimpleReport("first");
  ASSERT_EQ(ReportLayoutExecute(first), 0);
  ReportLayoutDestroy(first);
  HREPORTLAYOUT second = SimpleReport("second");
  ASSERT_EQ(ReportLayoutExecute(second), 0);
  ReportLayoutDestroy(second);
  EXPECT_NE(TempFolder::ReadFile(Printed("report-0001.html")).find("first"), std::string::npos);
  EXPECT_NE(TempFolder::ReadFile(Printed("report-0002.html")).find("second"), std::string::npos);

  // A present file is skipped.
  m_root.WriteFile("Printed/report-0004.html", "mine");
  // Numbers 1 and 2 are taken and 4 was put there by hand, so this report gets 3 and the next one
  // must step over 4 to 5.
  HREPORTLAYOUT third = SimpleReport("third");
  ASSERT_EQ(ReportLayoutExecute(third), 0);
  ReportLayoutDestroy(third);
  HREPORTLAYOUT fourth = SimpleReport("fourth");
  ASSERT_EQ(ReportLayoutExecute(fourth), 0);
  ReportLayoutDestroy(fourth);
  EXPECT_NE(TempFolder::ReadFile(Printed("report-0003.html")).find("third"), std::string::npos);
  EXPECT_EQ(TempFolder::ReadFile(Printed("report-0004.html")), "mine");
  EXPECT_NE(TempFolder::ReadFile(Printed("report-0005.html")).find("fourth"), std::string::npos);

  // A failing Execute, or the output off, writes nothing.
  SetReportLayoutSwitches({false, 42, true});
  // The sequence is in order, so the forced answer 42 comes through; with a violation the order
  // error would win.
  HREPORTLAYOUT failed = SimpleReport("failed");
  EXPECT_EQ(ReportLayoutExecute(failed), 42);
  ReportLayoutDestroy(failed);
  // With the output off, Execute still answers 0 for a report in order, but no file is made.
  SetReportLayoutSwitches({false, 0, false});
  HREPORTLAYOUT quiet = SimpleReport("quiet");
  EXPECT_EQ(ReportLayoutExecute(quiet), 0);
  ReportLayoutDestroy(quiet);
  EXPECT_FALSE(std::filesystem::exists(Printed("report-0006.html")));
  size_t files = 0;
  // The iterator also lists names that begin with a dot, so a leftover temporary report would be
  // counted.
  for (const auto& entry : std::filesystem::directory_iterator(m_root.File("Printed"))) {
    (void)entry;
    ++files;
  }
  // Reports 1, 2, 3 and 5 and the file put in place as number 4.
  EXPECT_EQ(files, 5u);  // no temporary file left
  SetReportLayoutSwitches({true, 0, true});
  EXPECT_EQ(ReportLayoutCreate(), 0u);
}

TEST_F(PrintKit, UnwritableFolderFailsExecute) {
  // A plain file holds the folder's name. mkdir reports that the name exists, which the kit
  // accepts, and creating the temporary file inside it then fails, which gives the output error.
  m_root.WriteFile("Printed", "a file where the folder goes");
  HREPORTLAYOUT report = SimpleReport("x");
  EXPECT_EQ(ReportLayoutExecute(report), kReportLayoutOutputError);
  // The failed run is still kept as the last executed one, with an empty path.
  EXPECT_TRUE(LastExecutedReportLayout().file.empty());
  ReportLayoutDestroy(report);
}

}  // namespace
}  // namespace plat
