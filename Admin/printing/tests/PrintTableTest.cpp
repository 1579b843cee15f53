// Print tables built from small layouts for the fixture invoice on the recording device
// context, whose metrics can be worked out by hand: a page 1000 pixels wide at 300 dpi, where
// Courier 12 has lines of 60 (text 50 and descent 10) and characters 25 wide, Courier 8 lines
// of 40 (text 33) and characters 16 wide; word-wrapped text is measured in lines of the text
// height (33 for Courier 8). A text keeps a point (5 pixels) clear of its cell's sides and of
// their borders. Every expected row, cell and text below is worked out from the layout by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Admin/printing/AP_LayoutBuilder.h"
#include "Admin/printing/AP_TxnPrinter.h"
#include "Admin/printing/tests/TxnPrintFixture.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_printer.h"
#include "testing/TempFolder.h"
#include "testing/WindowTest.h"

namespace {

using Lines = std::vector<std::string>;

constexpr char kProfile[] = "Table Test";

std::string Rect(const NX_PrintRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// A row as lines: the row, then each cell (its borders top, bottom, left, right as letters,
// "/" and the outline; "beside" when its stacking flag is clear) and its texts.
Lines Describe(const NX_PrintRow& row) {
  Lines lines{"row " + Rect(row.rect) + " +" + std::to_string(row.spacing)};
  for (int32_t i = 0; i < row.cells.GetCount(); ++i) {
    const NX_PrintCell& cell = *row.cells.GetAt(i);
    std::string borders;
    if (cell.borderTop) borders += "T";
    if (cell.borderBottom) borders += "B";
    if (cell.borderLeft) borders += "L";
    if (cell.borderRight) borders += "R";
    lines.push_back("cell " + Rect(cell.rect) + " " + borders + "/" +
                    std::to_string(cell.borderWidth) + (cell.flag ? "" : " beside"));
    for (int32_t k = 0; k < cell.texts.GetCount(); ++k) {
      const NX_PrintText& text = *cell.texts.GetAt(k);
      lines.push_back("  text " + Rect(text.rect) + " '" + text.text.c_str() + "'" +
                      (text.alignment == 1 ? " right" : ""));
    }
  }
  return lines;
}

// The four blocks a test does not look at, after the one it does.
constexpr char kQuietBlocks[] =
    "<Info><Cols Typeface='Courier' Fontsize='8'/></Info>"
    "<Lines Typeface='Courier' Fontsize='8'/>"
    "<Totals><Box/></Totals>";

class PrintTableTest : public tovalo::testing::WindowTest {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
  PrintTableTest() : m_db(m_folder.File("Company.mrx").c_str()) {
    plat::PrinterProfile profile;
    profile.name = kProfile;
    profile.paperWidth = 1001;  // printable width 1000
    profile.offsetX = profile.offsetY = 0;
    plat::RegisterPrinterProfile(profile);
    plat::ClearPrintedDocuments();
  }
  ~PrintTableTest() override {
    m_printer.EndDoc(m_status);
    plat::UnregisterPrinterProfile(kProfile);
    plat::ClearPrintedDocuments();
  }
  void SetUp() override {
    ASSERT_TRUE(txnprint::WriteFixture(SvrSchema, m_db));
    m_printer.SetDC(plat::CreateDC("WINSPOOL", kProfile, nullptr, nullptr));
    ASSERT_TRUE(m_printer.StartDoc(m_status));
    ASSERT_EQ(m_printer.PageWidth(m_status), 1000);
  }

  // Builds the table of the layout for the transaction; false with the status failed.
  bool Build(const std::string& layout, bool small, int32_t recId = txnprint::kInvoice,
             int32_t tableId = 8100) {
    m_table = NX_Ptr<NX_PrintTable>(new NX_PrintTable);
    Document document;
    if (!document.Parse(layout.c_str())) {
      ADD_FAILURE() << "the layout does not parse";
      return false;
    }
    AP_TxnFieldReader* reader = AP_NewTxnFieldReader(tableId, recId, &SvrSchema, m_db);
    NX_Ptr<AP_TxnFieldReader> held(reader);
    if (!reader->Load(m_status)) return false;
    AP_LayoutBuilder builder(m_status, m_printer, *reader, small);
    const bool built = builder.Build(document.Find("DocHeader"), *m_table);
    m_lineTitle = builder.LineTitleRow();
    return built;
  }
  Lines Row(int32_t index) { return Describe(*m_table->rows.GetAt(index)); }

  tovalo::testing::TempFolder m_folder;
  NX_Path m_db;
  NX_Printer m_printer;
  NX_Status m_status;
  NX_Ptr<NX_PrintTable> m_table;
  NX_PrintRow* m_lineTitle = nullptr;
};

TEST_F(PrintTableTest, FreeCellsLabelsFieldsAndSharedBorders) {
  const std::string layout = std::string(
      "<L Type='INVOICE'><DocHeader SpaceAfter='5'>"
      "<Cell Width='30' Outline='2'>"
      "<Label Text='Hi' Typeface='Courier' Fontsize='12'/>"
      "<Label Text='' Typeface='Courier' Fontsize='12'/>"
      "<Field Label='No' Source='Number' Typeface='Courier' Fontsize='12'/></Cell>"
      "<Cell Width='40' Outline='2' Split='30'>"
      "<Field Label='Date' Source='Date' Typeface='Courier' Fontsize='8'/></Cell>"
      "<Cell Width='30' Outline='0'>"
      "<Field Source='CompanyName' Typeface='Courier' Fontsize='8'/></Cell>"
      "</DocHeader><Second SpaceAfter='0'/>") + kQuietBlocks + "</L>";
  ASSERT_TRUE(Build(layout, false)) << m_status.Description().c_str();
  EXPECT_EQ(Row(0), (Lines{
                        "row 0,0,1000,188 +5",
                        // Borders on three sides and the left: the first cell.
                        "cell 0,0,300,188 TBLR/2",
                        // A point clear of the 3 pixels of border on each side.
                        "  text 8,2,292,62 'Hi'",
                        // The empty label took its line: the field is two lines and two tops down.
                        "  text 8,126,58,186 'No'",  // the label as wide as it prints
                        "  text 68,126,292,186 '1001'",  // two points after it
                        // The shared border: no left one; the label takes 30% of the cell, less
                        // two points before the value.
                        "cell 300,0,700,188 TBR/2",
                        "  text 5,2,114,42 'Date'",
                        "  text 124,2,392,42 '05 Mar 2004'",
                        "cell 700,0,1000,188 /0",
                        "  text 5,0,295,40 'Acme Pty Ltd'",
                    }));
  EXPECT_EQ(Row(1), (Lines{"row 0,0,1000,0 +0"}));
}

TEST_F(PrintTableTest, InfoTitleAndValueRows) {
  const std::string layout =
      "<L Type='INVOICE'><DocHeader/><Second/>"
      "<Info SpaceAfter='7'><Cols Typeface='Courier' Fontsize='8' Outline='1'>"
      "<C Width='25' Label='Rep' Source='Rep'/><C Width='75' Label='Via' Source='Via'/>"
      "</Cols></Info><Lines Typeface='Courier' Fontsize='8'/><Totals><Box/></Totals></L>";
  ASSERT_TRUE(Build(layout, false)) << m_status.Description().c_str();
  EXPECT_EQ(Row(2), (Lines{"row 0,0,1000,41 +0",
                           "cell 0,4,250,46 TL/1", "  text 7,4,243,44 'Rep'",
                           "cell 250,4,1000,46 TLR/1", "  text 7,4,743,44 'Via'"}));
  EXPECT_EQ(Row(3), (Lines{"row 0,0,1000,42 +7",
                           "cell 0,4,250,46 TBL/1", "  text 7,4,243,44 'JB'",
                           "cell 250,4,1000,46 TBLR/1", "  text 7,4,743,44 'Courier'"}));
}

constexpr char kLineBlock[] =
    "<Lines Typeface='Courier' Fontsize='8' Outline='2'>"
    "<C Width='30' Justify='Right' Label='Qty' Source='Qty'/>"
    "<C Width='20' Label='Desc' Source='Desc'/></Lines>";

TEST_F(PrintTableTest, TheLineBlockOverNoneOneAndThreeLines) {
  const std::string layout = std::string(
      "<L Type='INVOICE'><DocHeader/><Second/><Info><Cols Typeface='Courier' Fontsize='8'/></Info>") +
      kLineBlock + "<Totals><Box/></Totals></L>";
  ASSERT_TRUE(Build(layout, false)) << m_status.Description().c_str();
  EXPECT_EQ(Row(4), (Lines{"row 0,0,1000,42 +0",
                           "cell 0,2,300,44 TBL/2", "  text 8,2,292,42 'Qty' right",
                           "cell 300,2,500,44 TBLR/2", "  text 8,2,192,42 'Desc'"}));
  EXPECT_EQ(m_lineTitle, m_table->rows.GetAt(4).Get());
  // A line is as tall as its text and the text's inset above and below it (4 each).
  EXPECT_EQ(Row(5), (Lines{"row 0,0,0,158 +10",
                           "cell 0,0,300,41 L/2", "  text 8,4,292,37 '3' right",
                           "cell 300,0,500,41 LR/2", "  text 8,4,192,37 'Widget'",
                           // The description wraps where it prints: the line is two lines high.
                           "cell 0,41,300,115 L/2", "  text 8,4,292,37 '1' right",
                           "cell 300,41,500,115 LR/2", "  text 8,4,192,70 'Blue gadget\r\nset'",
                           // The last line has the bottom borders.
                           "cell 0,115,300,156 BL/2", "  text 8,4,292,37 '2.5' right",
                           "cell 300,115,500,156 BLR/2", "  text 8,4,192,37 'Sprocket'"}));

  ASSERT_TRUE(Build(layout, false, txnprint::kPlainInvoice)) << m_status.Description().c_str();
  EXPECT_EQ(Row(5), (Lines{"row 0,0,0,43 +10",
                           "cell 0,0,300,41 BL/2", "  text 8,4,292,37 '1' right",
                           "cell 300,0,500,41 BLR/2", "  text 8,4,192,37 'Service'"}));
  ASSERT_TRUE(Build(layout, false, txnprint::kEmptyInvoice)) << m_status.Description().c_str();
  EXPECT_EQ(Row(5), (Lines{"row 0,0,0,2 +10"}));  // only the outline
}

TEST_F(PrintTableTest, TotalsAlignDigitsRightAndEverythingElseLeft) {
  const std::string layout =
      "<L Type='INVOICE'><DocHeader/><Second/><Info><Cols Typeface='Courier' Fontsize='8'/></Info>"
      "<Lines Typeface='Courier' Fontsize='8'/><Totals><Box Left='50' Right='80'>"
      "<T Label='Total' Source='Total' Typeface='Courier' Fontsize='8'/>"
      "<T Label='-12.50' Source='Rep' Typeface='Courier' Fontsize='8'/>"
      "<T Label='12.50' Typeface='Courier' Fontsize='12'/></Box></Totals></L>";
  ASSERT_TRUE(Build(layout, false)) << m_status.Description().c_str();
  EXPECT_EQ(Row(6), (Lines{"row 0,0,1000,140 +0",
                           "cell 500,0,800,40 /0", "  text 5,0,295,40 'Total'",
                           "cell 800,0,1000,40 /0", "  text 5,0,195,40 '112.50' right",
                           "cell 500,40,800,80 /0", "  text 5,0,295,40 '-12.50'",
                           "cell 800,40,1000,80 /0", "  text 5,0,195,40 'JB'",
                           "cell 500,80,800,140 /0", "  text 5,0,295,60 '12.50' right",
                           "cell 800,80,1000,140 /0", "  text 5,0,195,60 ''"}));
}

// A field or total too wide for its place takes more rows of its cell, at blanks or, for a
// word too long, inside the word; what follows it moves down.
TEST_F(PrintTableTest, TextsTooWideForTheirPlaceTakeMoreRows) {
  const std::string layout =
      "<L Type='INVOICE'><DocHeader><Cell Width='20' Outline='0'>"
      "<Field Source='CompanyName' Typeface='Courier' Fontsize='8'/>"
      "<Label Text='Next' Typeface='Courier' Fontsize='8'/></Cell></DocHeader><Second/>"
      "<Info><Cols Typeface='Courier' Fontsize='8'/></Info><Lines Typeface='Courier' Fontsize='8'/>"
      "<Totals><Box Left='0' Right='90'>"
      "<T Label='Total' Source='Total' Typeface='Courier' Fontsize='8'/>"
      "<T Label='Tax' Source='Tax' Typeface='Courier' Fontsize='8'/></Box></Totals></L>";
  ASSERT_TRUE(Build(layout, false)) << m_status.Description().c_str();
  // 'Acme Pty Ltd' prints 192 wide in the cell's 190.
  EXPECT_EQ(Row(0), (Lines{"row 0,0,1000,106 +0", "cell 0,0,200,106 /0",
                           "  text 5,0,195,66 'Acme Pty\r\nLtd'", "  text 5,66,195,106 'Next'"}));
  // '112.50' prints 96 wide in the value's 90: the total takes two rows, label and value.
  EXPECT_EQ(Row(6), (Lines{"row 0,0,1000,106 +0",
                           "cell 0,0,900,66 /0", "  text 5,0,895,40 'Total'",
                           "cell 900,0,1000,66 /0", "  text 5,0,95,66 '112.5\r\n0' right",
                           "cell 0,66,900,106 /0", "  text 5,0,895,40 'Tax'",
                           "cell 900,66,1000,106 /0", "  text 5,0,95,40 '10.00' right"}));
}

TEST_F(PrintTableTest, SmallPrinterCellsFlowIntoLines) {
  const std::string layout = std::string(
      "<L Type='INVOICE'><DocHeader>"
      "<Cell Width='100' Outline='0'><SeparatorBar Typeface='Courier' Fontsize='8'/></Cell>"
      "<Cell Width='50' Outline='0'><Label Text='A' Typeface='Courier' Fontsize='8'/></Cell>"
      "<Cell Width='50' Outline='1'><Label Text='B' Typeface='Courier' Fontsize='8'/>"
      "<Label Text='B2' Typeface='Courier' Fontsize='8'/></Cell>"
      "</DocHeader><Second/><Info><Cols Typeface='Courier' Fontsize='8'/></Info>"
      "<Lines Typeface='Courier' Fontsize='8' NoTitleRow='yes'>"
      "<Field Width='100' Source='Desc'/><Field Width='100' Justify='Right' Adjust='1' Source='Amount'/>"
      "<Label Width='50' Text='qty'/><Field Width='50' Source='Qty'/><Other Width='10'/></Lines>"
      "<Totals><Box Left='0' Right='60'><SeparatorBar Typeface='Courier' Fontsize='8'/>"
      "<T Label='Total' Source='Total' Typeface='Courier' Fontsize='8'/></Box></Totals></L>");
  ASSERT_TRUE(Build(layout, true)) << m_status.Description().c_str();
  // 61 dashes print 976 wide, below the text's 990; the full-width cell stands alone, the two
  // halves share the next line, which is as tall as B's two lines and outline.
  const std::string bar61(61, '-');
  EXPECT_EQ(Row(0), (Lines{"row 0,0,1000,123 +0",
                           "cell 0,0,1000,40 /0", "  text 5,0,995,40 '" + bar61 + "'",
                           "cell 0,0,500,83 /0", "  text 5,0,495,40 'A'",
                           "cell 500,0,1000,83 TBLR/1", "  text 7,1,493,41 'B'",
                           "  text 7,42,493,82 'B2'"}));
  // No title row; each invoice line is the description with its amount over it on the right,
  // then the label and the quantity.
  EXPECT_EQ(Row(4), (Lines{"row 0,0,1000,0 +0"}));
  const Lines lines = Row(5);
  ASSERT_EQ(lines.size(), 1u + 3 * 8);
  EXPECT_EQ(lines[0], "row 0,0,0,222 +10");
  EXPECT_EQ(Lines(lines.begin() + 9, lines.begin() + 17),
            (Lines{"cell 0,0,1000,37 /0", "  text 5,2,995,35 'Blue gadget set'",
                   "cell 0,0,1000,37 /0 beside", "  text 5,2,995,35 '12.30' right",
                   "cell 0,0,500,37 /0", "  text 5,2,495,35 'qty'",
                   "cell 500,0,1000,37 /0", "  text 5,2,495,35 '1'"}));
  std::vector<int32_t> tops;
  for (const AP_SmallLine& line : AP_SmallLines(*m_table->rows.GetAt(5))) tops.push_back(line.top);
  EXPECT_EQ(tops, (std::vector<int32_t>{0, 37, 74, 111, 148, 185}));
  // The totals' bar fills the page's width without passing it: 62 dashes.
  const std::string bar62(62, '-');
  EXPECT_EQ(Row(6), (Lines{"row 0,0,1000,80 +0",
                           "cell 0,0,1000,40 /0", "  text 0,0,1000,40 '" + bar62 + "'",
                           "cell 0,0,600,40 /0", "  text 5,0,595,40 'Total'",
                           "cell 600,0,1000,40 /0", "  text 5,0,395,40 '112.50' right"}));
}

// The small printer's rows print line under line: three cells, the third on a line of its own
// unless its stacking flag is clear.
TEST_F(PrintTableTest, TheSmallPrinterStacksItsLines) {
  AP_SmallPrinter printer("", &SvrSchema, m_db);
  printer.SetDC(plat::CreateDC("WINSPOOL", kProfile, nullptr, nullptr));
  NX_Status status;
  ASSERT_TRUE(printer.StartDoc(status));
  NX_PrintFont* font = printer.Fonts().Find(status, "Courier", 8);
  struct Case {
    uint8_t thirdFlag;
    int32_t thirdY;
  };
  for (const Case& c : {Case{1, 160}, Case{0, 100}}) {
    NX_PrintRow row;
    const struct {
      const char* text;
      int32_t left, right, bottom;
    } cells[] = {{"X", 0, 500, 40}, {"Y", 500, 1000, 60}, {"Z", 0, 1000, 40}};
    for (const auto& spec : cells) {
      NX_Ptr<NX_PrintCell> cell(new NX_PrintCell);
      cell->rect.left = spec.left;
      cell->rect.right = spec.right;
      cell->rect.bottom = spec.bottom;
      NX_Ptr<NX_PrintText> text(new NX_PrintText);
      text->text = spec.text;
      text->font = font;
      text->rect.right = 100;
      text->rect.bottom = 40;
      cell->texts.Add(text);
      row.cells.Add(cell);
    }
    row.cells.GetAt(2)->flag = c.thirdFlag;
    const size_t before = plat::GetDcRecords(printer.GetDC()).size();
    printer.PrintRow(status, &row, 100);
    const Lines records = plat::GetDcRecords(printer.GetDC());
    Lines texts;
    for (const std::string& record : Lines(records.begin() + static_cast<long>(before), records.end())) {
      if (record.rfind("text ", 0) == 0) texts.push_back(record.substr(0, record.find(" font")));
    }
    EXPECT_EQ(texts, (Lines{"text 0,100 \"X\"", "text 500,100 \"Y\"",
                            "text 0," + std::to_string(c.thirdY) + " \"Z\""}))
        << int(c.thirdFlag);
  }
  printer.EndDoc(status);
}

}  // namespace
