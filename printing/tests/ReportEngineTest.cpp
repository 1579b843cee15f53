// The report-layout engine over a recording kit and a fake data source: the calls and the
// trace of a layout, copies on a virtual clock, the kit's failures and the trace-only form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Xml.h"
#include "platform/os/plat_clock.h"
#include "printing/AP_ReportEngine.h"
#include "printing/tests/ReportTesting.h"
#include "testing/LogCapture.h"
#include "testing/SystemFolder.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::SystemFolder;
using tovalo::testing::TempFolder;

// Records every call as one line; Create and Execute answer what the test sets.
class RecordingKit : public AP_ReportKit {
 public:
  // Holds the calls in order, one string each. Tests compare the whole list, so a change to the
  // wording below changes their expected values too.
  std::vector<std::string> calls;
  // The report that Create hands out, seen again in "destroy 7". Setting it to 0 plays a kit that
  // cannot make a report.
  uintptr_t handle = 7;
  int32_t executeResult = 0;

  // The call is recorded even when the handle is 0, so a failed creation still counts as one
  // attempt.
  uintptr_t Create() override {
    calls.push_back("create");
    return handle;
  }
  void Begin(uintptr_t, const NX_String& title) override {
    calls.push_back(std::string("begin ") + title.c_str());
  }
  // Flags are written as a trailing word when true and left out when false: "table 100" has no
  // border.
  void BeginTable(uintptr_t, int16_t width, bool border) override {
    calls.push_back("table " + std::to_string(width) + (border ? " border" : ""));
  }
  void BeginTableRow(uintptr_t) override { calls.push_back("row"); }
  // Writes text, width, alignment, font and size in that order, then the flags that are set. "cell
  // 'INV-1' 50 0 'Tahoma' 10 b" is 50 wide, aligned 0, size 10 and bold.
  void AddTableCell(uintptr_t, const NX_String& text, int16_t width, int16_t align,
                    const NX_String& font, int16_t size, bool bold, bool italic,
                    bool border) override {
    calls.push_back(std::string("cell '") + text.c_str() + "' " + std::to_string(width) + " " +
                    std::to_string(align) + " '" + font.c_str() + "' " + std::to_string(size) +
                    (bold ? " b" : "") + (italic ? " i" : "") + (border ? " border" : ""));
  }
  // The numbers after the handle are width, height, percent and alignment, so "bitmap 44 -1 -1 -1
  // 1" has -1 for the first three and alignment 1.
  void AddTableCellBitmap(uintptr_t, plat::HBITMAP bitmap, int16_t width, int16_t height,
                          int16_t percent, int16_t align, bool border) override {
    calls.push_back("bitmap " + std::to_string(bitmap) + " " + std::to_string(width) + " " +
                    std::to_string(height) + " " + std::to_string(percent) + " " +
                    std::to_string(align) + (border ? " border" : ""));
  }
  void EndTableRow(uintptr_t) override { calls.push_back("end row"); }
  void EndTable(uintptr_t) override { calls.push_back("end table"); }
  void End(uintptr_t) override { calls.push_back("end"); }
  int32_t Execute(uintptr_t) override {
    calls.push_back("execute");
    return executeResult;
  }
  // Of all the calls, this one writes down the report it was given, which shows that the handle
  // from Create comes back.
  void Destroy(uintptr_t report) override { calls.push_back("destroy " + std::to_string(report)); }
};

class FakeData : public AP_ReportDataSource {
 public:
  std::map<std::string, std::string> answers{{"Invoice.RefNumber", "INV-1"},
                                             {"InvoiceLineItem.Desc@0", "Bolt"},
                                             {"InvoiceLineItem.Desc@1", "Nut"},
                                             {"InvoiceLineItem.Desc@2", "Washer"}};
  // Kept apart from the map: raising it without adding answers makes the extra lines fail.
  int32_t lines = 3;

  bool GetLineField(NX_String& text, NX_Status& status, const char* source,
                    int32_t index) override {
    return Answer(text, status, std::string(source) + "@" + std::to_string(index));
  }
  bool GetField(NX_String& text, NX_Status& status, const char* source) override {
    return Answer(text, status, source);
  }
  int32_t GetLineCount(NX_Status&) override { return lines; }
  plat::HBITMAP GetSignatureImage(NX_Status&, const char*) override { return 0; }
  // 44 is just a number for the recording kit to write down. No bitmap stands behind it, so
  // nothing may draw or delete it.
  plat::HBITMAP GetImage(NX_Status&, const char* name) override {
    return std::string(name) == "Logo" ? 44 : 0;
  }

 private:
  // An unknown key empties the text, puts the key into the status and returns false, as the real
  // data source does with its failures. A misspelt source in a layout therefore shows up by name.
  bool Answer(NX_String& text, NX_Status& status, const std::string& key) {
    auto found = answers.find(key);
    text = found == answers.end() ? "" : found->second.c_str();
    if (found == answers.end()) status.SetDescription(("no answer for " + key).c_str());
    return found != answers.end();
  }
};

using tovalo::testing::MakeElement;
using tovalo::testing::TwoTables;

class ReportEngineTest : public ::testing::Test {
 protected:
  NX_Path TracePath() const { return NX_Path(m_folder.Path("PrintBoyReport.cpp").c_str()); }
  // The trace without its creation time, one line each.
  std::vector<std::string> TraceLines() const {
    const std::string text = TempFolder::ReadFile(m_folder.Native("PrintBoyReport.cpp"));
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits at CR LF only. A bare LF stays inside its line, which is why some expected lines
    // begin or end with "\n".
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      // The creation time differs from run to run, so this line cannot be compared.
      if (line.rfind("// Created : ", 0) != 0) lines.push_back(line);
      // Steps over the two separator characters. After a last line without a separator, start is
      // beyond the end and the loop stops.
      start = end + 2;
    }
    return lines;
  }

  SystemFolder m_folder;
  FakeData m_data;
  RecordingKit m_kit;
  plat::VirtualClock m_clock;
  // Must be declared after m_clock: it refers to that clock when it is built, and it is destroyed
  // first, while the clock still exists.
  plat::ScopedClock m_scoped{m_clock};
};

// Checks the same layout three ways: the calls to the kit, the trace file and the trace written
// without a kit.
TEST_F(ReportEngineTest, ALayoutBecomesItsCallsAndItsTrace) {
  Document layout;
  layout.SetRoot(TwoTables());
  NX_Status status;
  // The constructor does the whole job, from reading the layout to destroying the report, so the
  // results can be checked right after it.
  AP_ReportEngine engine(status, layout, m_data, 1, &m_kit, TracePath());
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  // The second table repeats its row for each of the three invoice lines. In the first table, the
  // first row has cells of width 50 and 20 only, while the other two rows have all three columns.
  const std::vector<std::string> calls = {
      "create", "begin Tovalo Report", "table 100",
      // The missing picture leaves the first row one cell short.
      "row", "cell 'INV-1' 50 0 'Tahoma' 10 b", "cell '' 20 0 'Tahoma' 10 border", "end row", "row",
      "bitmap 44 -1 -1 -1 1", "cell 'x' 30 2 'Tahoma' 10", "cell '' 20 0 'Tahoma' 10 border",
      "end row", "row", "cell 'Thanks' 50 0 'Tahoma' 10", "cell '' 30 2 'Tahoma' 10",
      "cell '' 20 0 'Tahoma' 10 border", "end row", "end table", "table 100", "row",
      "cell 'Bolt' 0 0 'Tahoma' -1", "end row", "row", "cell 'Nut' 0 0 'Tahoma' -1", "end row",
      "row", "cell 'Washer' 0 0 'Tahoma' -1", "end row", "end table", "end", "execute",
      "destroy 7"};
  EXPECT_EQ(m_kit.calls, calls);
  // The trace follows the calls, indented by one space per level. The bitmap line is the
  // exception: it has no indent and names hBitmap in place of the handle, so the trace does not
  // depend on handle values.
  const std::vector<std::string> trace = {
      "//////////////////////////////////////////////////////////////////",
      "// File    : PrintBoyReport.cpp",
      "// Purpose : Contains raw PrintBoy Report API calls as generated",
      "//           by Tovalo print layout.",
      "//////////////////////////////////////////////////////////////////\n\n",
      "ReportLayout* m_pReport = ReportLayoutCreate();\n",
      "ReportLayoutBegin(m_pReport, \"Tovalo Report\");",
      " ReportLayoutBeginTable(m_pReport, 100, false);",
      "  ReportLayoutBeginTableRow(m_pReport);",
      "   ReportLayoutAddTableCell(m_pReport, \"INV-1\", 50, 0, \"Tahoma\", 10, true, false, "
      "false);",
      "   ReportLayoutAddTableCell(m_pReport, \"\", 20, 0, \"Tahoma\", 10, false, false, true);",
      "  ReportLayoutEndTableRow(m_pReport);",
      "  ReportLayoutBeginTableRow(m_pReport);",
      "ReportLayoutAddTableCellBitmap(m_pReport, hBitmap, -1, -1, -1, 1, false)",
      "   ReportLayoutAddTableCell(m_pReport, \"x\", 30, 2, \"Tahoma\", 10, false, false, false);",
      "   ReportLayoutAddTableCell(m_pReport, \"\", 20, 0, \"Tahoma\", 10, false, false, true);",
      "  ReportLayoutEndTableRow(m_pReport);",
      "  ReportLayoutBeginTableRow(m_pReport);",
      "   ReportLayoutAddTableCell(m_pReport, \"Thanks\", 50, 0, \"Tahoma\", 10, false, false, "
      "false);",
      "   ReportLayoutAddTableCell(m_pReport, \"\", 30, 2, \"Tahoma\", 10, false, false, false);",
      "   ReportLayoutAddTableCell(m_pReport, \"\", 20, 0, \"Tahoma\", 10, false, false, true);",
      "  ReportLayoutEndTableRow(m_pReport);",
      " ReportLayoutEndTable(m_pReport);",
      " ReportLayoutBeginTable(m_pReport, 100, false);",
      "  ReportLayoutBeginTableRow(m_pReport);",
      "   ReportLayoutAddTableCell(m_pReport, \"Bolt\", 0, 0, \"Tahoma\", -1, false, false, "
      "false);",
      "  ReportLayoutEndTableRow(m_pReport);",
      "  ReportLayoutBeginTableRow(m_pReport);",
      "   ReportLayoutAddTableCell(m_pReport, \"Nut\", 0, 0, \"Tahoma\", -1, false, false, false);",
      "  ReportLayoutEndTableRow(m_pReport);",
      "  ReportLayoutBeginTableRow(m_pReport);",
      "   ReportLayoutAddTableCell(m_pReport, \"Washer\", 0, 0, \"Tahoma\", -1, false, false, "
      "false);",
      "  ReportLayoutEndTableRow(m_pReport);",
      " ReportLayoutEndTable(m_pReport);",
      "ReportLayoutEnd(m_pReport);",
      "\nReportLayoutExecute(m_pReport);",
      "\nReportLayoutDestroy(m_pReport);"};
  EXPECT_EQ(TraceLines(), trace);

  // The trace-only form writes the same lines but for the execution, and calls no kit.
  m_kit.calls.clear();
  NX_Status check;
  // With no kit there is nothing to execute. The trace goes to the same path and must replace the
  // earlier one; appended lines would fail the comparison.
  AP_ReportEngine checker(check, layout, m_data, 1, nullptr, TracePath());
  EXPECT_TRUE(check.IsGood());
  EXPECT_TRUE(m_kit.calls.empty());
  std::vector<std::string> checked = trace;
  // The execution is the last entry but one, directly before the destruction, hence end() - 2.
  checked.erase(checked.end() - 2);
  EXPECT_EQ(TraceLines(), checked);
}

TEST_F(ReportEngineTest, CopiesAndFailuresOfTheKit) {
  struct Case {
    const char* what;
    int32_t copies;
    // Changes the kit or the layout before the engine runs. It may be empty, in which case both
    // stay as they were built.
    std::function<void(RecordingKit&, Document&)> prepare;
    int32_t creates;
    // Virtual milliseconds that pass while the engine runs: 60000 for each executed copy, so two
    // copies take 120000.
    int64_t waited;
    const char* error;
  };
  // The misspelt element is added behind two good tables and still no report is created, so the
  // layout is checked to its end first. A failed execution still waits its 60000 but stops the
  // second copy.
  const Case cases[] = {
      {"no copies", 0, {}, 0, 0, ""},
      {"two copies", 2, {}, 2, 120000, ""},
      {"a layout error stops before any kit call", 3,
       [](RecordingKit&, Document& layout) { layout.Root()->AddChild(MakeElement("Tabel")); }, 0, 0,
       "Line 0 : Unexpected XML Element.\nExpected 'Table', got 'Tabel'"},
      {"a failed execution ends the copies", 2,
       [](RecordingKit& kit, Document&) { kit.executeResult = 5; }, 1, 60000,
       "Line 0 : Error executing report layout"},
      {"no report", 2, [](RecordingKit& kit, Document&) { kit.handle = 0; }, 1, 0,
       "ReportLayoutCreate() failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingKit kit;
    Document layout;
    layout.SetRoot(TwoTables());
    if (c.prepare) c.prepare(kit, layout);
    // A trace left by the previous case would make the check for the file's existence below
    // meaningless.
    std::filesystem::remove(m_folder.Native("PrintBoyReport.cpp"));
    // The clock is shared by the cases and keeps running on, so the wait is measured as a
    // difference. It is virtual, so the test itself does not wait.
    const int64_t before = m_clock.MonotonicMillis();
    NX_Status status;
    { AP_ReportEngine engine(status, layout, m_data, c.copies, &kit, TracePath()); }
    EXPECT_STREQ(status.Description().c_str(), c.error);
    EXPECT_EQ(m_clock.MonotonicMillis() - before, c.waited);
    int32_t creates = 0;
    int32_t destroys = 0;
    for (const std::string& call : kit.calls) {
      // A comparison adds 1 when it is true and 0 otherwise.
      creates += call == "create";
      destroys += call.rfind("destroy", 0) == 0;
    }
    EXPECT_EQ(creates, c.creates);
    EXPECT_EQ(destroys, kit.handle ? c.creates : 0);  // every report made is destroyed
    // The trace holds the last pass only, and nothing when no report was made.
    const std::vector<std::string> trace = TraceLines();
    // One destruction is expected even for two copies, because each pass writes the trace from the
    // start.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "\nReportLayoutDestroy(m_pReport);"),
              kit.handle && c.creates ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(m_folder.Native("PrintBoyReport.cpp")),
              kit.handle && c.creates > 0);
  }
}

// The folder of the trace path does not exist, so the file cannot be opened. The report must still
// run to its destruction with a good status, and the problem is only logged.
TEST_F(ReportEngineTest, ATraceThatCannotBeWrittenDoesNotStopThePrint) {
  Document layout;
  layout.SetRoot(TwoTables());
  tovalo::testing::LogCapture log;
  NX_Status status;
  AP_ReportEngine engine(status, layout, m_data, 1, &m_kit,
                         NX_Path(m_folder.Path("missing/folder/PrintBoyReport.cpp").c_str()));
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(m_kit.calls.back(), "destroy 7");
  EXPECT_FALSE(log.Lines().empty());
}

// The stored form of a layout, written byte by byte so that an element may carry a name twice
// (the document model would merge it): one element of the form per MakeStored call.
struct StoredElement {
  std::string name;
  // A list of pairs keeps the order and allows a name twice. A map would lose both, and the
  // attribute test depends on them.
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<StoredElement> children;
};

// Writes the highest byte first: 1 becomes 00 00 00 01. The shift must be signed, or the loop
// would not end after reaching 0.
void PutU32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// Writes name, attribute count, name and value pairs, an empty text, child count and then the
// children, depth first. Strings end with a NUL, so none may contain one.
void PutStored(std::string& out, const StoredElement& element) {
  out += element.name + '\0';
  PutU32(out, static_cast<uint32_t>(element.attributes.size()));
  // The NUL is added as a character. Written as the string "\0", it would add nothing, since a C
  // string ends at its first NUL.
  for (const auto& [name, value] : element.attributes) out += name + '\0' + value + '\0';
  out += '\0';  // no text
  PutU32(out, static_cast<uint32_t>(element.children.size()));
  for (const StoredElement& child : element.children) PutStored(out, child);
}

// Puts the header before the root element: the marker text with its NUL and two numbers, both 1.
std::string StoredLayout(const StoredElement& root) {
  std::string out("Serialized_XmlDoc");
  out += '\0';
  PutU32(out, 1);
  PutU32(out, 1);
  PutStored(out, root);
  return out;
}

#ifndef NX_BUILD_PDA
// Writes names and values without escaping, so they must not contain an apostrophe, an ampersand
// or an angle bracket.
std::string LayoutText(const StoredElement& element) {
  std::string out = "<" + element.name;
  for (const auto& [name, value] : element.attributes) out += " " + name + "='" + value + "'";
  out += ">";
  for (const StoredElement& child : element.children) out += LayoutText(child);
  return out + "</" + element.name + ">";
}
#endif

using Attributes = std::vector<std::pair<std::string, std::string>>;

// One cell in one column: the column's and the cell's attributes as given.
StoredElement OneCell(const Attributes& column, const Attributes& cell) {
  // The nesting is Report, Table, Column, Text. The test varies only the attributes of the inner
  // two.
  return {"Report", {}, {{"Table", {}, {{"Column", column, {{"Text", cell, {}}}}}}}};
}

// When an element carries one attribute under several spellings, the first in the layout
// counts, read from text and from the stored form alike: the layout prints as if only the
// first spelling were there, and not as if only the last were. Stored again, the layout keeps
// one attribute of that name, the first spelling with its value.
TEST_F(ReportEngineTest, TheFirstSpellingOfAnAttributeCounts) {
  Attributes many;
  for (int i = 0; i < 17; ++i) many.push_back({"Pad" + std::to_string(i), "1"});
  // The copies are taken while the list holds just the 17 fillers. Each then gets one spelling,
  // whereas many gets both: "Bold" as its 18th attribute and "BOLD" as its 19th.
  Attributes manyFirst = many;
  Attributes manyLast = many;
  many.insert(many.end(), {{"Bold", "True"}, {"BOLD", "False"}});
  manyFirst.push_back({"Bold", "True"});
  manyLast.push_back({"BOLD", "False"});
  struct Case {
    const char* what;
    StoredElement layout;
    StoredElement firstOnly;
    // Proves that the attribute matters: if the last spelling gave the same calls as the first,
    // the comparison could not tell which one had counted.
    StoredElement lastOnly;
    // XML text may not repeat a spelling: the parse refuses it.
    bool textRefused;
  };
  const Case cases[] = {
      {"Align, align", OneCell({}, {{"Value", "x"}, {"Align", "Right"}, {"align", "Center"}}),
       OneCell({}, {{"Value", "x"}, {"Align", "Right"}}),
       OneCell({}, {{"Value", "x"}, {"align", "Center"}}), false},
      {"three spellings",
       OneCell({{"Width", "40"}, {"WIDTH", "10"}, {"width", "20"}}, {{"Value", "x"}}),
       OneCell({{"Width", "40"}}, {{"Value", "x"}}), OneCell({{"width", "20"}}, {{"Value", "x"}}),
       false},
      {"a cell's own text", OneCell({}, {{"value", "first"}, {"Value", "second"}}),
       OneCell({}, {{"value", "first"}}), OneCell({}, {{"Value", "second"}}), false},
      {"many attributes", OneCell({}, [&] {
         Attributes cell = many;
         cell.push_back({"Value", "x"});
         return cell;
       }()),
       OneCell({}, [&] {
         Attributes cell = manyFirst;
         cell.push_back({"Value", "x"});
         return cell;
       }()),
       OneCell({}, [&] {
         Attributes cell = manyLast;
         cell.push_back({"Value", "x"});
         return cell;
       }()),
       false},
      {"same spelling twice", OneCell({}, {{"Value", "x"}, {"Align", "Right"}, {"Align", "Center"}}),
       OneCell({}, {{"Value", "x"}, {"Align", "Right"}}),
       OneCell({}, {{"Value", "x"}, {"Align", "Center"}}), true},
  };
  // The calls that a layout makes, read as the reader given reads it.
  const auto callsOf = [&](const StoredElement& layout, bool fromText) {
    Document document;
#ifndef NX_BUILD_PDA
    if (fromText) {
      EXPECT_TRUE(AP_ParseLayout(document, LayoutText(layout).c_str()));
    }
#endif
    if (!fromText) {
      const std::string stored = StoredLayout(layout);
      EXPECT_TRUE(
          AP_ReadStoredLayout(document, stored.data(), static_cast<int32_t>(stored.size())));
    }
    RecordingKit kit;
    NX_Status status;
    { AP_ReportEngine engine(status, document, m_data, 1, &kit, TracePath()); }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return kit.calls;
  };
  for (const Case& c : cases) {
    for (const bool fromText : {false, true}) {
#ifdef NX_BUILD_PDA
      if (fromText) continue;  // the handheld reads stored layouts only
#else
      // The case with one spelling twice can exist only in the stored form. As text it must be
      // refused, so there are no calls to compare.
      if (fromText && c.textRefused) {
        SCOPED_TRACE(c.what);
        Document document;
        EXPECT_FALSE(AP_ParseLayout(document, LayoutText(c.layout).c_str()));
        continue;
      }
#endif
      SCOPED_TRACE(std::string(c.what) + (fromText ? " (text)" : " (stored)"));
      const std::vector<std::string> calls = callsOf(c.layout, fromText);
      // Both sides go through the same reader, so a difference comes from the attributes and not
      // from the way the layout was read.
      EXPECT_EQ(calls, callsOf(c.firstOnly, fromText));
      EXPECT_NE(calls, callsOf(c.lastOnly, fromText));
    }
  }

  // Written out and read again by a plain document, the stored form holds the first spelling
  // with its value, once.
  const std::string stored = StoredLayout(cases[1].layout);
  Document layout;
  ASSERT_TRUE(AP_ReadStoredLayout(layout, stored.data(), static_cast<int32_t>(stored.size())));
  NX_Buffer out;
  ASSERT_TRUE(layout.SerializeOut(out));
  Document again;
  ASSERT_TRUE(again.SerializeIn(out));
  const Element* column = again.Find("Column");
  ASSERT_NE(column, nullptr);
  // Checked before the attribute at 0 is read. A count above 1 would mean that another spelling
  // had survived the writing.
  ASSERT_EQ(column->AttributeCount(), 1);
  EXPECT_STREQ(column->AttributeAt(0).name.c_str(), "Width");
  EXPECT_STREQ(column->AttributeAt(0).value.c_str(), "40");
}

}  // namespace
