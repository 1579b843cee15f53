// The printer on the recording device context, whose fixed metrics can be worked out by hand:
// a font of height h has lines h high (ascent 4h/5) and characters h/2 wide.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Printer.h"
#include "platform/os/plat_folders.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_printer.h"
#include "platform/win/plat_win_messages.h"
#include "testing/PrintTables.h"
#include "testing/TempFolder.h"
#include "testing/WindowTest.h"

namespace {

using Records = std::vector<std::string>;

class PrinterTest : public tovalo::testing::WindowTest {
 protected:
  PrinterTest() { plat::ClearPrintedDocuments(); }
  ~PrinterTest() override { plat::ClearPrintedDocuments(); }

  // Starts a document on a printer context of the name, without the dialog.
  void Start(const char* name = "Office Laser") {
    m_printer.SetDC(plat::CreateDC("WINSPOOL", name, nullptr, nullptr));
    NX_Status status;
    ASSERT_TRUE(m_printer.StartDoc(status)) << status.Description().c_str();
  }
  // The context's records after its "startdoc" line.
  Records Drawn() {
    Records records = plat::GetDcRecords(m_printer.GetDC());
    return Records(records.begin() + (records.empty() ? 0 : 1), records.end());
  }

  NX_Printer m_printer;
};

NX_Ptr<NX_PrintText> Text(const char* text, NX_PrintFont* font, NX_PrintRect rect,
                          int32_t alignment = 0) {
  return tovalo::testing::PrintTextItem(text, font, rect, alignment);
}

NX_Ptr<NX_PrintRow> Row(int32_t height, int32_t spacing, NX_Ptr<NX_PrintText> text) {
  NX_Ptr<NX_PrintCell> cell(new NX_PrintCell);
  cell->rect = NX_PrintRect(0, 0, 1000, height);
  cell->texts.Add(text);
  NX_Ptr<NX_PrintRow> row(new NX_PrintRow);
  row->rect = cell->rect;
  row->spacing = spacing;
  row->cells.Add(cell);
  return row;
}

TEST_F(PrinterTest, FontsAreMadeForThePrintersResolution) {
  plat::PrinterProfile tall;
  tall.name = "Tall Dots";
  tall.resolutionX = 203;
  tall.resolutionY = 406;
  plat::RegisterPrinterProfile(tall);
  plat::PrinterProfile none;
  none.name = "No Resolution";
  none.resolutionX = none.resolutionY = 0;
  plat::RegisterPrinterProfile(none);
  struct Case {
    const char* printer;
    const char* face;
    int32_t points;
    int32_t height;
  };
  const Case cases[] = {
      {"Office Laser", "Courier", 12, -50},  {"Office Laser", "Times New Roman", 8, -33},
      {"Office Laser", "Courier", 16, -67},  {"Tall Dots", "Courier", 12, -68},
      {"No Resolution", "Courier", 10, 10},
  };
  for (const Case& c : cases) {
    NX_Printer printer;  // no dialog is shown for a context that was set: none is scripted
    printer.SetDC(plat::CreateDC("WINSPOOL", c.printer, nullptr, nullptr));
    NX_Status status;
    ASSERT_TRUE(printer.StartDoc(status));
    EXPECT_EQ(printer.Fonts().GetCount(), 10);
    NX_PrintFont* font = printer.Fonts().Find(status, c.face, c.points);
    ASSERT_NE(font, nullptr) << c.printer << " " << c.face << " " << c.points;
    plat::LOGFONT logical;
    plat::GetObject(font->font, sizeof(logical), &logical);
    EXPECT_EQ(logical.lfHeight, c.height) << c.printer << " " << c.face << " " << c.points;
    const int32_t h = c.height < 0 ? -c.height : c.height;
    EXPECT_EQ(font->lineHeight, h + (h - h * 4 / 5));  // text height plus descent
    printer.EndDoc(status);
  }
  plat::UnregisterPrinterProfile("Tall Dots");
  plat::UnregisterPrinterProfile("No Resolution");

  Start();
  NX_Status status;
  NX_PrintFont* courier = m_printer.Fonts().Find(status, "Courier", 12);
  ASSERT_NE(courier, nullptr);
  EXPECT_EQ(courier->lineHeight, 60);
  EXPECT_EQ(m_printer.LineHeight(status, courier), 60);
  EXPECT_EQ(m_printer.Fonts().Find(status, "courier", 12), nullptr);  // faces are exact
  status.Reset();
  EXPECT_EQ(m_printer.Fonts().Find(status, "Courier", 9), nullptr);
  EXPECT_STREQ(status.Description().c_str(), "Could not find font Courier in size 9");
}

TEST_F(PrinterTest, ACancelledDialogStartsNoDocument) {
  m_driver.AnswerPrintDialog(false);
  NX_Status status;
  EXPECT_FALSE(m_printer.StartDoc(status));
  EXPECT_STREQ(status.Description().c_str(), "The operation was canceled by the user.");
  EXPECT_EQ(m_printer.GetDC(), 0u);
  EXPECT_FALSE(m_printer.EndDoc(status));
  EXPECT_TRUE(plat::GetPrintedDocuments().empty());

  // The dialog's printer is the one printed on.
  m_driver.AnswerPrintDialog(true, 1, "Front Desk");
  status.Reset();
  ASSERT_TRUE(m_printer.StartDoc(status));
  EXPECT_TRUE(m_printer.EndDoc(status));
  ASSERT_EQ(plat::GetPrintedDocuments().size(), 1u);
  EXPECT_EQ(plat::GetPrintedDocuments()[0].printer, "Front Desk");
  EXPECT_EQ(plat::GetPrintedDocuments()[0].name, "Tovalo Document");
}

TEST_F(PrinterTest, RowsFollowEachOtherWithTheirSpacingOnOnePage) {
  Start();
  NX_Status status;
  NX_PrintFont* courier = m_printer.Fonts().Find(status, "Courier", 8);  // lines of 40
  NX_PrintTable table;
  table.rows.Add(Row(20, 5, Text("one", courier, NX_PrintRect(0, 0, 200, 20))));
  table.rows.Add(Row(30, 5, Text("two", courier, NX_PrintRect(0, 0, 200, 30))));
  table.rows.Add(Row(10, 5, Text("three", courier, NX_PrintRect(0, 0, 200, 10))));
  ASSERT_TRUE(m_printer.PrintPrintTable(status, &table));
  ASSERT_TRUE(m_printer.NewPage(status));  // as the document printers end: no blank page
  const std::string font = " font=\"Courier\" -33 400 color=#000000 align=left";
  EXPECT_EQ(Drawn(), (Records{"startpage 1", "text 0,0 \"one\"" + font,
                              "text 0,25 \"two\"" + font, "text 0,60 \"three\"" + font,
                              "endpage"}));
  ASSERT_TRUE(m_printer.EndDoc(status));
  ASSERT_EQ(plat::GetPrintedDocuments().size(), 1u);
  EXPECT_EQ(plat::GetPrintedDocuments()[0].pages, 1);
}

TEST_F(PrinterTest, ALineHighTextIsDrawnOnOneLineATallerOneWrapped) {
  Start();
  NX_Status status;
  NX_PrintFont* courier = m_printer.Fonts().Find(status, "Courier", 12);  // 60 high, 25 wide
  NX_PrintPoint at{100, 1000};
  ASSERT_TRUE(m_printer.PrintText(status, Text("Total", courier, NX_PrintRect(0, 0, 400, 60), 1).Get(), at));
  EXPECT_EQ(plat::GetTextAlign(m_printer.GetDC()), plat::TA_LEFT | plat::TA_TOP);
  ASSERT_TRUE(m_printer.PrintText(
      status, Text("alpha beta gamma", courier, NX_PrintRect(0, 0, 300, 61)).Get(), at));
  const std::string font = " font=\"Courier\" -50 400 color=#000000";
  EXPECT_EQ(Drawn(), (Records{"startpage 1", "text 500,1000 \"Total\"" + font + " align=right",
                              "text 100,1000 \"alpha beta\"" + font + " align=left clip=100,1000,400,1061",
                              "text 100,1050 \"gamma\"" + font + " align=left clip=100,1000,400,1061"}));
  // Measures: one line, and the lines word wrap makes in a width.
  EXPECT_EQ(m_printer.TextHeight(status, "alpha beta gamma", courier), 50);
  EXPECT_EQ(m_printer.TextWidth(status, "gamma", courier), 125);
  EXPECT_EQ(m_printer.MeasureTextInRect(status, "alpha beta gamma", courier, NX_PrintRect(0, 0, 300, 0)), 100);
  EXPECT_EQ(m_printer.TextHeightInRect(status, "alpha beta gamma", courier, NX_PrintRect(0, 0, 400, 0)), 50);
}

// Word wrap as the printer lays text out: at the blanks where DrawText breaks it, a word too
// long for the width broken after its last character that fits; DrawText then measures the
// result in as many lines as it has.
TEST_F(PrinterTest, TextIsWrappedAtBlanksAndInsideWordsTooLongForTheWidth) {
  Start();
  NX_Status status;
  NX_PrintFont* courier = m_printer.Fonts().Find(status, "Courier", 12);  // 50 high, 25 wide
  const struct {
    const char* text;
    int32_t width;  // in characters
    const char* wrapped;
  } cases[] = {
      {"fits in", 7, "fits in"},
      {"two words here", 9, "two words\r\nhere"},
      {"abcdefghij", 4, "abcd\r\nefgh\r\nij"},
      {"ab abcdefghij cd", 4, "ab\r\nabcd\r\nefgh\r\nij\r\ncd"},
      {"one\r\ntwo three", 5, "one\r\ntwo\r\nthree"},
      {"one\ntwo", 7, "one\r\ntwo"},
      {"x", 0, "x"},  // no width: nothing to wrap in
      {"", 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const int32_t width = 25 * c.width;
    const std::string wrapped = m_printer.WrapText(status, c.text, courier, width).c_str();
    EXPECT_EQ(wrapped, c.wrapped);
    if (width == 0) continue;
    const int32_t lines =
        1 + static_cast<int32_t>(std::count(wrapped.begin(), wrapped.end(), '\n'));
    EXPECT_EQ(m_printer.MeasureTextInRect(status, wrapped.c_str(), courier,
                                          NX_PrintRect(0, 0, width, 0)),
              50 * lines);
  }
  EXPECT_TRUE(status.IsGood());
}

// A cell printed in two parts, as on two pages: each part draws the text lines wholly inside it
// and the cell's borders along it; the top border with the first, the bottom with the last.
TEST_F(PrinterTest, ACellPrintsInPartsOfWholeTextLines) {
  Start();
  NX_Status status;
  NX_PrintFont* courier = m_printer.Fonts().Find(status, "Courier", 12);  // 50 high, 25 wide
  NX_Ptr<NX_PrintCell> cell(new NX_PrintCell);
  cell->rect = NX_PrintRect(0, 100, 300, 270);  // 100 to 370
  cell->borderTop = cell->borderBottom = cell->borderLeft = cell->borderRight = 1;
  // Five lines of 50 from 110, in a rectangle taller than a line: word-wrapped.
  cell->texts.Add(Text("aaaa bbbb cccc dddd eeee", courier, NX_PrintRect(10, 10, 100, 250)));
  // The first part ends in the middle of the third line, which it leaves out.
  ASSERT_TRUE(m_printer.PrintCellPart(status, cell.Get(), 0, 100, 235));
  // The rest goes to the top of the next page.
  ASSERT_TRUE(m_printer.PrintCellPart(status, cell.Get(), -210, 210, 370));
  const std::string font = " font=\"Courier\" -50 400 color=#000000 align=left";
  const std::string pen = " pen=0 1 #000000";
  EXPECT_EQ(Drawn(), (Records{"startpage 1",
                              "text 10,110 \"aaaa\"" + font, "text 10,160 \"bbbb\"" + font,
                              "line 0,100 300,100" + pen,  // top
                              "line 300,100 300,235" + pen, "line 0,100 0,235" + pen,
                              "text 10,0 \"cccc\"" + font, "text 10,50 \"dddd\"" + font,
                              "text 10,100 \"eeee\"" + font,
                              "line 0,160 300,160" + pen,  // bottom
                              "line 300,0 300,160" + pen, "line 0,0 0,160" + pen}));
}

TEST_F(PrinterTest, BordersDrawAsManyLinesAsTheirWidthPlusOne) {
  Start();
  NX_Status status;
  NX_Ptr<NX_PrintCell> cell(new NX_PrintCell);
  cell->rect = NX_PrintRect(10, 20, 100, 50);
  cell->borderTop = cell->borderBottom = cell->borderLeft = cell->borderRight = 1;
  cell->borderWidth = 2;
  ASSERT_TRUE(m_printer.PrintCell(status, cell.Get(), 100));
  const std::string pen = " pen=0 1 #000000";
  EXPECT_EQ(Drawn(), (Records{"startpage 1",
                              "line 10,170 110,170" + pen, "line 10,169 110,169" + pen,
                              "line 10,168 110,168" + pen,  // bottom, upwards
                              "line 10,120 110,120" + pen, "line 10,121 110,121" + pen,
                              "line 10,122 110,122" + pen,  // top, downwards
                              "line 110,120 110,170" + pen, "line 109,120 109,170" + pen,
                              "line 108,120 108,170" + pen,  // right, leftwards
                              "line 10,120 10,170" + pen, "line 11,120 11,170" + pen,
                              "line 12,120 12,170" + pen}));  // left, rightwards
}

TEST_F(PrinterTest, AFailedStatusAbortsTheDocumentAndFreesEverything) {
  // The stock objects a new context selects are made once, by the first context.
  plat::DeleteDC(plat::CreateDC("WINSPOOL", "Office Laser", nullptr, nullptr));
  const size_t objects = plat::GdiObjectCount();
  Start();
  NX_Status status;
  NX_PrintTable table;
  table.rows.Add(Row(60, 0, Text("lost", m_printer.Fonts().Find(status, "Courier", 12),
                                 NX_PrintRect(0, 0, 200, 60))));
  ASSERT_TRUE(m_printer.PrintPrintTable(status, &table));
  status.SetDescription("The layout is damaged");
  EXPECT_FALSE(m_printer.EndDoc(status));
  EXPECT_STREQ(status.Description().c_str(), "The layout is damaged");
  EXPECT_EQ(m_printer.GetDC(), 0u);
  EXPECT_EQ(plat::GdiObjectCount(), objects);
  EXPECT_TRUE(plat::GetPrintedDocuments().empty());

  Start();  // and a document that ends well frees as much
  status.Reset();
  EXPECT_TRUE(m_printer.EndDoc(status));
  EXPECT_EQ(plat::GdiObjectCount(), objects);
}

TEST_F(PrinterTest, ATextWithoutAFontIsShownAndNotPrinted) {
  m_driver.AnswerBox("", plat::IDOK, "orphan");
  Start();
  NX_Status status;
  EXPECT_TRUE(m_printer.PrintText(status, Text("orphan", nullptr, NX_PrintRect(0, 0, 10, 10)).Get(),
                                  NX_PrintPoint{}));
  EXPECT_TRUE(status.IsGood());
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(PrinterTest, HoldingCtrlDumpsTheTablePrint) {
  tovalo::testing::TempFolder home;
  const std::string previousHome = plat::WorkFolder();
  plat::SetWorkFolder(home.Path());
  const std::string dump = home.File(NX_Printer::kDumpFileName);
  NX_PrintTable table;
  Start();
  NX_Status status;
  table.rows.Add(Row(60, 0, Text("Hi", m_printer.Fonts().Find(status, "Courier", 12),
                                 NX_PrintRect(0, 0, 200, 60))));

  EXPECT_FALSE(m_printer.PrinterDebugCheckCtrlKey());
  ASSERT_TRUE(m_printer.PrintPrintTable(status, &table));
  EXPECT_FALSE(std::filesystem::exists(dump));

  m_driver.Hold(plat::VK_CONTROL, true);
  EXPECT_TRUE(m_printer.PrinterDebugCheckCtrlKey());
  m_driver.Hold(plat::VK_CONTROL, false);
  for (int run = 0; run < 2; ++run) {  // each table print starts the file afresh
    ASSERT_TRUE(m_printer.PrintPrintTable(status, &table));
  }
  std::ifstream in(dump);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::regex_replace(line, std::regex("on line: [0-9]+"), "on line: N"));
  }
  const std::string at = "in file: NX_Printer.cpp, on line: N  -- ";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       at + "Started PrintPrintTable",
                       at + "processing row 1 out of 1",
                       at + "adjust point by y: 0",
                       at + "processing text array item 1 out of 1",
                       at + "printing text Hi, before adjustment, with rect:  "
                            "Left:0,Right200,Top:0,Bottom:60,Height:60",
                       at + "printing text Hi, after adjustment, with rect:  "
                            "Left:0,Right200,Top:0,Bottom:60,Height:60",
                       at + "row data information",
                       at + "outline width is: 0",
                       at + "rect for borderers is , with rect:  "
                            "Left:0,Right1000,Top:0,Bottom:60,Height:60",
                       at + "NEW y_pos: 60",
                       at + "Finished PrintPrintTable.",
                   }));
  struct stat info;
  ASSERT_EQ(stat(dump.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  plat::SetWorkFolder(previousHome);
}

}  // namespace
