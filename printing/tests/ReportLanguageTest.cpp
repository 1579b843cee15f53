// The layout language's attribute set with its inheritance, and its data source expressions,
// over a fake data source.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Xml.h"
#include "printing/AP_FieldFormatter.h"
#include "printing/AP_ReportAttributes.h"
#include "printing/AP_ReportElements.h"
#include "printing/AP_ReportEngine.h"
#include "printing/tests/ReportTesting.h"
#include "testing/SystemFolder.h"

namespace {

// Answers the sources of its map; a line's source is looked up as "path@line".
class FakeData : public AP_ReportDataSource {
 public:
  // An entry with an empty value still counts as answered; a source without an entry is an error.
  // Invoice.Memo in the tree tests depends on this difference.
  std::map<std::string, std::string> answers;
  // A key without an entry yields handle 0 and no error, so a missing picture does not stop a
  // build.
  std::map<std::string, plat::HBITMAP> images;  // by name, and signatures by source
  std::vector<std::string> asked;
  // Lines are numbered from 0: with 2 here, a DataSet over InvoiceLineItem.Desc asks for
  // "InvoiceLineItem.Desc@0" and then "InvoiceLineItem.Desc@1".
  int32_t lines = 1;
  // Makes the line count fail with a status text. The returned 0 is the same as for a source
  // without lines, so a caller can tell the two apart only by the status.
  bool failLineCount = false;

  // Joins source and index into one key, so source "InvoiceLineItem.Desc" at index 2 becomes
  // "InvoiceLineItem.Desc@2". An empty source still makes a key, "@0" for the first line, which
  // the tests of a DataSet without Source expect to see in the error.
  bool GetLineField(NX_String& text, NX_Status& status, const char* source,
                    int32_t index) override {
    return Answer(text, status, std::string(source) + "@" + std::to_string(index));
  }
  bool GetField(NX_String& text, NX_Status& status, const char* source) override {
    return Answer(text, status, source);
  }
  int32_t GetLineCount(NX_Status& status) override {
    if (failLineCount) status.SetDescription("lines unreadable");
    return failLineCount ? 0 : lines;
  }
  plat::HBITMAP GetSignatureImage(NX_Status&, const char* source) override { return Image(source); }
  plat::HBITMAP GetImage(NX_Status&, const char* name) override { return Image(name); }

 private:
  // Handle 0 stands for no picture. The status is left alone, unlike in Answer, so the caller sees
  // a miss just by the handle.
  plat::HBITMAP Image(const char* key) {
    auto found = images.find(key);
    return found == images.end() ? 0 : found->second;
  }
  // Shared by the plain and the line lookup. A hit sets the text and leaves the status as it was;
  // a miss clears the text, names the key in the status and returns false.
  bool Answer(NX_String& text, NX_Status& status, const std::string& key) {
    asked.push_back(key);
    auto found = answers.find(key);
    if (found == answers.end()) {
      text = NX_String();
      status.SetDescription(NX_String("no answer for ") + key.c_str());
      return false;
    }
    text = found->second.c_str();
    return true;
  }
};

// Ordered from the nearest level to the farthest, which is the order of inheritance. The values
// index the arrays of five elements and sets in the test below, so a new level needs larger arrays
// and a place in the lists given to AP_Effective.
enum Level { kCell, kDataSet, kColumn, kTable, kRoot };

// One row sets attributes on a single level and states the whole effective result, so it also
// shows that the other attributes keep their unset values.
struct AttributeCase {
  const char* what;
  Level level;
  // Names and values are spelled as a layout may spell them; rows such as "BOLD" with "tRUE" show
  // that case does not matter for either.
  std::vector<std::pair<const char*, const char*>> attributes;
  // Expected effective values.
  const char* font;
  // -1 means no size was set. Values that cannot be used give the same result: "0", "abc" and
  // "99999" all come out as -1, while "12pt" is read as 12.
  int32_t fontSize;
  // 0 means no width was set.
  int32_t width;
  bool bold;
  bool italic;
  bool borders;
  // The one flag here that is true when nothing sets it; a layout has to say False at some level
  // to keep empty data cells.
  bool suppressEmpty;
  // With nothing set the effective value is AP_ALIGN_LEFT, not AP_ALIGN_UNSET, which appears just
  // in the sets before they are combined.
  uint8_t align;
};

TEST(ReportLanguageTest, CellsInheritEachAttributeFromTheNearestLevelThatSetsIt) {
  // A value that is not understood, such as Borders "yes" or Align "middle", counts as not set and
  // raises no error, so those rows expect the same result as the row with nothing set.
  const AttributeCase cases[] = {
      {"nothing set", kCell, {}, "", -1, 0, false, false, false, true, AP_ALIGN_LEFT},
      {"font on the root",
       kRoot,
       {{"Font", "Courier"}},
       "Courier",
       -1,
       0,
       false,
       false,
       false,
       true,
       AP_ALIGN_LEFT},
      {"size on the table",
       kTable,
       {{"FontSize", "12pt"}},
       "",
       12,
       0,
       false,
       false,
       false,
       true,
       AP_ALIGN_LEFT},
      {"size 0", kCell, {{"FontSize", "0"}}, "", -1, 0, false, false, false, true, AP_ALIGN_LEFT},
      {"size abc",
       kCell,
       {{"FontSize", "abc"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       true,
       AP_ALIGN_LEFT},
      {"size 99999",
       kCell,
       {{"FontSize", "99999"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       true,
       AP_ALIGN_LEFT},
      {"width on the column",
       kColumn,
       {{"Width", "40"}},
       "",
       -1,
       40,
       false,
       false,
       false,
       true,
       AP_ALIGN_LEFT},
      {"width on the root",
       kRoot,
       {{"width", "25"}},
       "",
       -1,
       25,
       false,
       false,
       false,
       true,
       AP_ALIGN_LEFT},
      {"width on a cell has no effect",
       kCell,
       {{"Width", "40"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       true,
       AP_ALIGN_LEFT},
      {"bold in any case",
       kCell,
       {{"BOLD", "tRUE"}},
       "",
       -1,
       0,
       true,
       false,
       false,
       true,
       AP_ALIGN_LEFT},
      {"italic on the DataSet",
       kDataSet,
       {{"Italic", "True"}},
       "",
       -1,
       0,
       false,
       true,
       false,
       true,
       AP_ALIGN_LEFT},
      {"borders yes stays unset",
       kCell,
       {{"Borders", "yes"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       true,
       AP_ALIGN_LEFT},
      {"borders on the table",
       kTable,
       {{"Borders", "True"}},
       "",
       -1,
       0,
       false,
       false,
       true,
       true,
       AP_ALIGN_LEFT},
      {"suppress False on the cell",
       kCell,
       {{"SuppressEmptyField", "False"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       false,
       AP_ALIGN_LEFT},
      {"suppress False on the column",
       kColumn,
       {{"SuppressEmptyField", "false"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       false,
       AP_ALIGN_LEFT},
      {"suppress False on the table",
       kTable,
       {{"SuppressEmptyField", "FALSE"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       false,
       AP_ALIGN_LEFT},
      {"suppress False on the root",
       kRoot,
       {{"SuppressEmptyField", "False"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       false,
       AP_ALIGN_LEFT},
      {"align right in lower case",
       kDataSet,
       {{"align", "right"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       true,
       AP_ALIGN_RIGHT},
      {"align Centre",
       kColumn,
       {{"Align", "Centre"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       true,
       AP_ALIGN_CENTRE},
      {"align Center",
       kRoot,
       {{"Align", "center"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       true,
       AP_ALIGN_CENTRE},
      {"align middle stays unset",
       kCell,
       {{"Align", "middle"}},
       "",
       -1,
       0,
       false,
       false,
       false,
       true,
       AP_ALIGN_LEFT},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each row, so an attribute from one row cannot reach the next.
    Element elements[5];
    for (const auto& [name, value] : c.attributes) elements[c.level].Attribute(name) = value;
    AP_ReportAttributes sets[5];
    // Every level gets a set, also the four without attributes; those hold unset values and let
    // the search go on to the next level.
    for (int i = 0; i < 5; ++i) sets[i] = AP_ReportAttributes::FromElement(elements[i]);
    // The first list is searched for the general attributes, nearest level first. The second is
    // for the width and starts at the column, which is why a Width of 40 on a cell comes out as 0
    // while the same value on the column comes out as 40.
    const AP_EffectiveAttributes out =
        AP_Effective({&sets[kCell], &sets[kDataSet], &sets[kColumn], &sets[kTable], &sets[kRoot]},
                     {&sets[kColumn], &sets[kTable], &sets[kRoot]});
    EXPECT_STREQ(out.font.c_str(), c.font);
    EXPECT_EQ(out.fontSize, c.fontSize);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.bold, c.bold);
    EXPECT_EQ(out.italic, c.italic);
    EXPECT_EQ(out.borders, c.borders);
    EXPECT_EQ(out.suppressEmpty, c.suppressEmpty);
    EXPECT_EQ(out.align, c.align);
  }
}

TEST(ReportLanguageTest, TheNearestSetValueWinsOverFartherOnes) {
  Element cell, column, root;
  // An explicit False is a set value and differs from an unset flag: it has to stop the search
  // here, or the column's True would win.
  cell.Attribute("Bold") = "False";
  column.Attribute("Bold") = "True";
  column.Attribute("Font") = "Arial";
  root.Attribute("Font") = "Courier";
  root.Attribute("Width") = "30";
  column.Attribute("Width") = "70";
  const AP_ReportAttributes c = AP_ReportAttributes::FromElement(cell);
  const AP_ReportAttributes col = AP_ReportAttributes::FromElement(column);
  const AP_ReportAttributes r = AP_ReportAttributes::FromElement(root);
  // A null pointer stands for a level that is absent, here the DataSet and the table, and is
  // skipped. The column's Arial and 70 then win over the root's Courier and 30.
  const AP_EffectiveAttributes out = AP_Effective({&c, nullptr, &col, nullptr, &r}, {&col, &r});
  EXPECT_FALSE(out.bold);
  EXPECT_STREQ(out.font.c_str(), "Arial");
  EXPECT_EQ(out.width, 70);
  // A fresh set, as the engine's own, ends every inheritance with the unset values.
  const AP_ReportAttributes fresh;
  EXPECT_EQ(fresh.fontSize, -1);
  EXPECT_EQ(fresh.align, AP_ALIGN_UNSET);
  EXPECT_EQ(fresh.bold, AP_FLAG_UNSET);
}

struct SourceCase {
  const char* expression;
  // -1 asks for a field of the document through GetField; 0 or more asks for that line through
  // GetLineField, and the same line applies to every field of the expression.
  int32_t line;
  const char* text;   // when answered
  // Also selects the branch of the test: an empty text means the expression has to be answered, so
  // a failure without a status text cannot be expressed as a row.
  const char* error;  // when not ("" for none)
};

TEST(ReportLanguageTest, ExpressionsAreAnsweredPlainOrFormatted) {
  FakeData data;
  // The key "a,b" holds a comma, so it can be reached only if quotes keep the comma from
  // separating two fields.
  data.answers = {{"CompanyData.Address_City", "Perth"}, {"CompanyData.Address_Postal", "6000"},
                  {"Invoice.RefNumber", "INV-1"},        {"InvoiceLineItem.Desc@2", "Bolts, 10 mm"},
                  {"InvoiceLineItem.Quantity@2", "4"},   {"a,b", "quoted"}};
  // The number of %s must equal the number of fields after the braces. Text ahead of the opening
  // brace is dropped, and spaces around the field names are ignored. Only %s is replaced and %% is
  // no escape: "{%%s 100%d %s}" with two fields of INV-1 gives "%INV-1 100%d INV-1". Unbalanced
  // braces or quotes are formatting errors that repeat the whole expression.
  const SourceCase cases[] = {
      {"Invoice.RefNumber", -1, "INV-1", ""},
      {"Invoice.Nope", -1, "", "no answer for Invoice.Nope"},
      {"{%s  %s} CompanyData.Address_City , CompanyData.Address_Postal", -1, "Perth  6000", ""},
      {"ABN {No. %s} Invoice.RefNumber", -1, "No. INV-1", ""},
      {"{%s x %s} InvoiceLineItem.Quantity,InvoiceLineItem.Desc", 2, "4 x Bolts, 10 mm", ""},
      {"{%%s 100%d %s} Invoice.RefNumber,Invoice.RefNumber", -1, "%INV-1 100%d INV-1", ""},
      {"{<%s>} \"a,b\"", -1, "<quoted>", ""},
      {"{no fields}", -1, "no fields", ""},
      {"{%s} Invoice.RefNumber,Invoice.RefNumber", -1, "",
       "Invalid data field formatting - {%s} Invoice.RefNumber,Invoice.RefNumber"},
      {"{%s %s} Invoice.RefNumber", -1, "",
       "Invalid data field formatting - {%s %s} Invoice.RefNumber"},
      {"{none} Invoice.RefNumber", -1, "",
       "Invalid data field formatting - {none} Invoice.RefNumber"},
      {"{%s}} Invoice.RefNumber", -1, "",
       "Invalid data field formatting - {%s}} Invoice.RefNumber"},
      {"}%s{ Invoice.RefNumber", -1, "", "Invalid data field formatting - }%s{ Invoice.RefNumber"},
      {"{%s Invoice.RefNumber", -1, "", "Invalid data field formatting - {%s Invoice.RefNumber"},
      {"{%s} a\"b", -1, "", "Invalid data field formatting - {%s} a\"b"},
      {"{%s, %s} Invoice.RefNumber,Invoice.Gone", -1, "", "no answer for Invoice.Gone"},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.expression);
    NX_Status status;
    // Filled beforehand so that a failing call is seen to clear the text and not merely to leave
    // it alone.
    NX_String text("stale");
    const bool answered = AP_FieldFormatter::Format(text, status, data, c.expression, c.line);
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(answered) << status.Description().c_str();
      EXPECT_STREQ(text.c_str(), c.text);
    } else {
      EXPECT_FALSE(answered);
      EXPECT_STREQ(status.Description().c_str(), c.error);
      // Holds also when an earlier field was answered: in "{%s, %s}
      // Invoice.RefNumber,Invoice.Gone" the first field yields INV-1, yet nothing of it may
      // remain.
      EXPECT_STREQ(text.c_str(), "");
    }
  }
}

// The top of a tree, as the report engine is: it holds the data source and the line.
class Top : public AP_ReportElement {
 public:
  // Keeps the pointer without owning it, so the data source has to outlive this object.
  explicit Top(AP_ReportDataSource* data) { m_data = data; }
  // Nothing to read at this level; the tests start the reading with Build on the root below it.
  bool Parse(NX_Status&, const Element&) override { return true; }
  // Called while the elements below are read. Each call replaces the last, so after a failed build
  // the line of the element read last remains.
  void SetLine(int32_t line) override { m_line = line; }
  // -1 means that no element has reported a line yet, which differs from the 0 reported for
  // elements without one.
  int32_t m_line = -1;
};

using tovalo::testing::MakeElement;

// The texts of a built tree: one line per table, columns separated by "|", cells by ",",
// a picture cell as "#<handle>".
std::string Shape(const AP_ReportRoot& root) {
  std::string shape;
  for (int32_t t = 0; t < root.Tables().GetCount(); ++t) {
    const AP_ReportTable* table = root.Tables().GetAt(t);
    if (t) shape += "\n";
    for (int32_t c = 0; c < table->Columns().GetCount(); ++c) {
      const AP_ReportColumn* column = table->Columns().GetAt(c);
      if (c) shape += "|";
      for (int32_t i = 0; i < column->Cells().GetCount(); ++i) {
        const AP_ReportCell* cell = column->Cells().GetAt(i);
        if (i) shape += ",";
        // A picture that was not found is still a cell and shows as "#0".
        shape += cell->GetKind() == AP_ReportCell::kImage ? "#" + std::to_string(cell->Bitmap())
                                                          : std::string(cell->Text().c_str());
      }
    }
  }
  return shape;
}

class ReportTreeTest : public ::testing::Test {
 protected:
  // Passes on the address of m_data, which is declared ahead of m_top and m_root and therefore is
  // destroyed after both.
  ReportTreeTest() : m_top(&m_data) {
    m_data.answers = {{"Invoice.RefNumber", "INV-1"},
                      {"Invoice.Memo", ""},
                      {"InvoiceLineItem.Desc@0", "Bolt"},
                      {"InvoiceLineItem.Desc@1", ""},
                      {"Invoice.PONumber", "PO-7"}};
    m_data.images = {{"Logo", 44}, {"Invoice.Signature", 55}};
    m_data.lines = 2;
  }

  // Builds a document root holding the tables; answers the status text ("" when built).
  std::string Build(Element* documentRoot) {
    Document document;
    document.SetRoot(documentRoot);
    NX_Status status;
    const bool built = m_root.Build(status, &m_top, *document.Root());
    // Return value and status have to agree; a false without an error text would otherwise look
    // like a built tree to the callers, which see only the text.
    EXPECT_EQ(built, status.IsGood());
    return status.Description().c_str();
  }

  FakeData m_data;
  Top m_top;
  AP_ReportRoot m_root;
};

TEST_F(ReportTreeTest, ColumnsStackTheirCellsAndDropEmptyDataCells) {
  // Stops the test on a failed build, since the checks below reach into tables and columns by
  // index and need the complete tree.
  ASSERT_EQ(
      Build(MakeElement(
          "Report", {},
          {MakeElement("Table", {},
                       {MakeElement("Column", {},
                                    {MakeElement("Data", {{"Source", "Invoice.RefNumber"}}),
                                     MakeElement("Data", {{"Source", "Invoice.Memo"}}),
                                     MakeElement("TEXT", {{"value", "Thanks"}}),
                                     MakeElement("Image", {{"Name", "Logo"}}),
                                     MakeElement("Image", {{"Name", "Gone"}}),
                                     MakeElement("Image", {{"Source", "Invoice.Signature"},
                                                           {"Name", "Logo"}})}),
                        MakeElement("Column", {{"SuppressEmptyField", "False"}},
                                    {MakeElement("Data", {{"Source", "Invoice.Memo"}}),
                                     MakeElement("Dataset", {{"Source", "InvoiceLineItem.Desc"},
                                                             {"align", "right"}})}),
                        MakeElement("Column")}),
           MakeElement(
               "Table", {{"SuppressEmptyField", "False"}},
               {MakeElement("Column", {}, {MakeElement("Data", {{"Source", "Invoice.Memo"}})}),
                MakeElement("Column", {},
                            {MakeElement("Data", {{"Source", "Invoice.Memo"},
                                                  {"SuppressEmptyField", "True"}})}),
                MakeElement("Column", {},
                            {MakeElement("Data", {{"Source", "{PO %s} Invoice.PONumber"}})})})})),
      "");
  // In the first column the empty Memo is dropped, the unknown picture stays as #0, and Source
  // wins over Name, giving 55 and not 44. The second column keeps its empty cells because of its
  // False: Memo, Bolt and the empty second line make ",Bolt,". In the second table the first
  // column keeps one empty cell through the table's False, and the second drops it because the
  // cell itself says True.
  EXPECT_EQ(Shape(m_root), "INV-1,Thanks,#44,#0,#55|,Bolt,|\n||PO PO-7");
  const AP_ReportTable* table = m_root.Tables().GetAt(0);
  // The cells of the longest column, not the sum: the columns hold 5, 3 and 0.
  EXPECT_EQ(table->CountCells(), 5);
  // Index 1 is the DataSet's first line, behind the kept Memo cell. A DataSet leaves one text cell
  // per line, and each takes the attributes set on the DataSet, here the alignment.
  const AP_ReportCell* dataSetCell = table->Columns().GetAt(1)->Cells().GetAt(1);
  EXPECT_EQ(dataSetCell->GetKind(), AP_ReportCell::kText);
  EXPECT_EQ(dataSetCell->Effective().align, AP_ALIGN_RIGHT);
  EXPECT_EQ(table->Columns().GetAt(2)->Cells().GetCount(), 0);
}

TEST_F(ReportTreeTest, ADataSetOverNoLinesMakesNoCells) {
  // No lines is a valid state: the build succeeds and no line field is asked for, unlike a failing
  // line count, which also returns 0.
  m_data.lines = 0;
  ASSERT_EQ(
      Build(MakeElement(
          "Report", {},
          {MakeElement(
              "Table", {},
              {MakeElement("Column", {},
                           {MakeElement("DataSet", {{"Source", "InvoiceLineItem.Desc"}})})})})),
      "");
  EXPECT_EQ(m_root.Tables().GetAt(0)->CountCells(), 0);
}

TEST_F(ReportTreeTest, LayoutErrorsStopTheBuildWithTheirTexts) {
  struct Case {
    const char* what;
    // A function and not a ready tree, so the elements are made when the case runs and go straight
    // into that case's document.
    std::function<Element*()> layout;
    // Left empty by most cases. Calling an empty std::function throws, so the loop tests it first.
    std::function<void(FakeData&)> prepare;
    const char* error;
  };
  // Wraps the cells in a single table with a single column, so that a case shows just the cell at
  // fault. The layouts capture this helper by reference and are called while it is still in scope.
  const auto table = [](std::vector<Element*> cells) {
    return MakeElement("Report", {},
                       {MakeElement("Table", {}, {MakeElement("Column", {}, std::move(cells))})});
  };
  const Case cases[] = {
      {"a root child that is no table",
       [] { return MakeElement("Report", {}, {MakeElement("Tabel")}); },
       {},
       "Unexpected XML Element.\nExpected 'Table', got 'Tabel'"},
      {"a table child that is no column",
       [] { return MakeElement("Report", {}, {MakeElement("Table", {}, {MakeElement("Row")})}); },
       {},
       "Unexpected XML Element.\nExpected 'Column', got 'Row'"},
      {"a table without columns",
       [] { return MakeElement("Report", {}, {MakeElement("Table")}); },
       {},
       "Table exists without columns!\nMust have at lease one column."},
      {"a column child of another name",
       [&] { return table({MakeElement("Picture")}); },
       {},
       "Unexpected XML Element.\nExpected 'Data, Text, Dataset', got 'Picture'"},
      {"Data without Source",
       [&] { return table({MakeElement("Data")}); },
       {},
       "Data field MUST have a 'Source'"},
      {"Text without Value",
       [&] { return table({MakeElement("Text")}); },
       {},
       "Text field MUST have a 'Value'"},
      {"Image with neither",
       [&] { return table({MakeElement("Image")}); },
       {},
       "Image field MUST have a 'Name' or 'Source'"},
      {"a formatted source with too many fields",
       [&] {
         // Two fields for one %s: the formatter's own error has to come through the build
         // unchanged.
         return table(
             {MakeElement("Data", {{"Source", "{%s} Invoice.RefNumber,Invoice.PONumber"}})});
       },
       {},
       "Invalid data field formatting - {%s} Invoice.RefNumber,Invoice.PONumber"},
      {"a source the data source cannot answer",
       [&] {
         return table({MakeElement("Data", {{"Source", "Nope.X"}})});
       },
       {},
       "no answer for Nope.X"},
      {"an unreadable line count",
       [&] {
         // The build reports its own text here and not the "lines unreadable" that the fake put
         // into the status.
         return table({MakeElement("DataSet", {{"Source", "InvoiceLineItem.Desc"}})});
       },
       [](FakeData& data) { data.failLineCount = true; }, "Error in 'LineCount'"},
      {"a DataSet without Source over lines",
       [&] { return table({MakeElement("DataSet")}); },
       {},
       "no answer for @0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy for each case, so that a failing line count does not carry over to the cases after
    // it.
    FakeData data = m_data;
    if (c.prepare) c.prepare(data);
    Top top(&data);
    Document document;
    document.SetRoot(c.layout());
    NX_Status status;
    // A new root as well, so nothing left from a build that stopped halfway can affect the next
    // case.
    AP_ReportRoot root;
    EXPECT_FALSE(root.Build(status, &top, *document.Root()));
    EXPECT_STREQ(status.Description().c_str(), c.error);
    // The value starts at -1, so 0 also proves that a line was reported before the error.
    EXPECT_EQ(top.m_line, 0);  // built in code: no lines
  }
}

#ifndef NX_BUILD_PDA
// Parsed from text, the element being read tells its line.
TEST_F(ReportTreeTest, AnErrorTellsTheLineOfTheElementBeingRead) {
  Document document;
  // The root is dereferenced below, so the test cannot go on without a parsed document.
  ASSERT_TRUE(
      document.Parse("<Report>\n"
                     "  <Table>\n"
                     "    <Column>\n"
                     "      <Text Value=\"a\"/>\n"
                     "      <Data/>\n"
                     "    </Column>\n"
                     "  </Table>\n"
                     "</Report>\n"));
  NX_Status status;
  EXPECT_FALSE(m_root.Build(status, &m_top, *document.Root()));
  EXPECT_STREQ(status.Description().c_str(), "Data field MUST have a 'Source'");
  // Lines count from 1: Report is 1, Table 2, Column 3, Text 4 and Data 5. The Text was read
  // without error and its line was replaced by that of the Data.
  EXPECT_EQ(m_top.m_line, 5);
}

// Every layout error of a layout parsed from text, as the layout check reports it: its text
// behind the line of the element read last.
TEST_F(ReportTreeTest, LayoutCheckTellsEachErrorWithItsLine) {
  struct Case {
    const char* layout;
    bool failLineCount;
    const char* status;
  };
  const Case cases[] = {
      {"<Report>\n  <Tabel/>\n</Report>\n", false,
       "Line 2 : Unexpected XML Element.\nExpected 'Table', got 'Tabel'"},
      {"<Report>\n  <Table>\n    <Row/>\n  </Table>\n</Report>\n", false,
       "Line 3 : Unexpected XML Element.\nExpected 'Column', got 'Row'"},
      {"<Report>\n\n  <Table/>\n</Report>\n", false,
       "Line 3 : Table exists without columns!\nMust have at lease one column."},
      {"<Report>\n<Table>\n<Column>\n<Picture/>\n</Column>\n</Table>\n</Report>\n", false,
       "Line 4 : Unexpected XML Element.\nExpected 'Data, Text, Dataset', got 'Picture'"},
      {"<Report>\n<Table>\n<Column>\n<Text Value='a'/>\n<Data/>\n</Column>\n</Table>\n"
       "</Report>\n",
       false, "Line 5 : Data field MUST have a 'Source'"},
      {"<Report>\n<Table>\n<Column>\n<Text/>\n</Column>\n</Table>\n</Report>\n", false,
       "Line 4 : Text field MUST have a 'Value'"},
      {"<Report>\n<Table>\n<Column>\n\n<Image/>\n</Column>\n</Table>\n</Report>\n", false,
       "Line 5 : Image field MUST have a 'Name' or 'Source'"},
      {"<Report>\n<Table>\n<Column>\n<Data Source='{%s} Invoice.RefNumber,Invoice.PONumber'/>"
       "\n</Column>\n</Table>\n</Report>\n",
       false,
       "Line 4 : Invalid data field formatting - {%s} Invoice.RefNumber,Invoice.PONumber"},
      {"<Report>\n<Table>\n<Column>\n<Data Source='Nope.X'/>\n</Column>\n</Table>\n"
       "</Report>\n",
       false, "Line 4 : no answer for Nope.X"},
      {"<Report>\n<Table>\n<Column>\n<DataSet Source='InvoiceLineItem.Desc'/>\n</Column>\n"
       "</Table>\n</Report>\n",
       true, "Line 4 : Error in 'LineCount'"},
      {"<Report>\n<Table>\n<Column>\n<Text Value='a'/>\n<DataSet/>\n</Column>\n</Table>\n"
       "</Report>\n",
       false, "Line 5 : no answer for @0"},
  };
  // Declared outside the loop so that the folder holding the trace path is there for every case.
  tovalo::testing::SystemFolder folder;
  const NX_Path trace(folder.Path("PrintBoyReport.cpp").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    Document document;
    ASSERT_TRUE(document.Parse(c.layout));
    FakeData data = m_data;
    data.failLineCount = c.failLineCount;
    NX_Status status;
    AP_ReportEngine check(status, document, data, 1, nullptr, trace);
    EXPECT_STREQ(status.Description().c_str(), c.status);
  }
}
#endif

}  // namespace
