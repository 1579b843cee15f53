// The report-layout engine printing through the kit's stand-in: the calls the stand-in
// receives, the HTML file it writes, and a kit that fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Xml.h"
#include "Pda/printing/AP_PrintKit.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_folders.h"
#include "platform/printkit/plat_printkit.h"
#include "platform/win/plat_gdi.h"
#include "printing/tests/ReportTesting.h"
#include "testing/SystemFolder.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::TwoTables;
using tovalo::testing::SystemFolder;
using tovalo::testing::TempFolder;

// A transaction of three lines and a 1-bit logo of 4 x 2 pixels.
class LogoData : public AP_ReportDataSource {
 public:
  LogoData() {
    plat::BITMAPINFO info;
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 1;
    // Only palette entry 1 is set, to white. The tests look at the picture's size, not at its
    // pixels.
    info.bmiColors[1] = {0xFF, 0xFF, 0xFF, 0};
    void* bits = nullptr;
    m_logo = plat::CreateDIBSection(0, &info, plat::DIB_RGB_COLORS, &bits);
  }
  // The fixture owns this object, so the bitmap outlives the engines, which are locals of the test
  // bodies.
  ~LogoData() override { plat::DeleteObject(m_logo); }

  // The index is not checked: it must be 0 to 2, in step with the 3 from GetLineCount. The angle
  // brackets and the byte 0xE9 test how the HTML file carries markup characters and non-ASCII
  // text.
  bool GetLineField(NX_String& text, NX_Status&, const char*, int32_t index) override {
    static const char* const kLines[] = {"Bolt", "Nut <M8>", "Washer \xE9"};
    text = kLines[index];
    return true;
  }
  // Answers every field name with the same text, whose ampersand also has to survive the HTML
  // file.
  bool GetField(NX_String& text, NX_Status&, const char*) override {
    text = "INV-1 & co";
    return true;
  }
  int32_t GetLineCount(NX_Status&) override { return 3; }
  plat::HBITMAP GetSignatureImage(NX_Status&, const char*) override { return 0; }
  plat::HBITMAP GetImage(NX_Status&, const char* name) override {
    return std::string(name) == "Logo" ? m_logo : 0;
  }

 private:
  plat::HBITMAP m_logo = 0;
};

// Gives each test its own device root, trace folder, layout and data, so file numbering starts
// afresh and the expected names hold.
class PrintKitEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetDeviceRoot(m_root.Path());
    plat::SetReportLayoutSwitches({});
    m_layout.SetRoot(TwoTables());
  }
  // The switches and the device root are set through free functions and outlast the fixture. The
  // second test ends with a kit that refuses to create reports, which would otherwise carry over
  // to later tests.
  void TearDown() override {
    plat::SetReportLayoutSwitches({});
    plat::SetDeviceRoot("");
  }
  NX_Path TracePath() const { return NX_Path(m_folder.Path("PrintBoyReport.cpp").c_str()); }

  TempFolder m_root;
  SystemFolder m_folder;
  Document m_layout;
  LogoData m_data;
  AP_PrintKit m_kit;
  plat::VirtualClock m_clock;
  // Declared after m_clock, which it refers to, so that it is destroyed first.
  plat::ScopedClock m_scoped{m_clock};
};

// Checks the print twice: the exact calls the kit received, then the HTML file as read back by a
// Python script. The engine prints in its constructor, so the record is ready on the next line.
TEST_F(PrintKitEngine, ALayoutPrintsInOrderAsOneHtmlFile) {
  // The layout in its stored form seeds the engine's fuzz target.
  if (const char* seeds = std::getenv("TOVALO_WRITE_FUZZ_SEEDS")) {
    NX_Buffer buffer;
    // Writes the form that the fuzz target reads with AP_ReadStoredLayout.
    ASSERT_TRUE(m_layout.SerializeOut(buffer));
    FILE* file = std::fopen((std::string(seeds) + "/two_tables").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(buffer.Data(), 1, static_cast<size_t>(buffer.Length()), file);
    std::fclose(file);
  }
  NX_Status status;
  AP_ReportEngine engine(status, m_layout, m_data, 1, &m_kit, TracePath());
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  const plat::ReportLayoutRecord record = plat::LastExecutedReportLayout();
  EXPECT_TRUE(record.violations.empty());
  // The first table has three rows, each ending in the same empty, bordered cell of width 20. The
  // second table repeats its row for each data line, so the three lines give three rows. Destroy
  // comes last, after Execute.
  const std::vector<std::string> calls = {
      "Create()", "Begin(\"Tovalo Report\")", "BeginTable(100, false)", "BeginTableRow()",
      "AddTableCell(\"INV-1 & co\", 50, 0, \"Tahoma\", 10, true, false, false)",
      "AddTableCell(\"\", 20, 0, \"Tahoma\", 10, false, false, true)", "EndTableRow()",
      "BeginTableRow()", "AddTableCellBitmap(4x2, -1, -1, -1, 1, false)",
      "AddTableCell(\"x\", 30, 2, \"Tahoma\", 10, false, false, false)",
      "AddTableCell(\"\", 20, 0, \"Tahoma\", 10, false, false, true)", "EndTableRow()",
      "BeginTableRow()", "AddTableCell(\"Thanks\", 50, 0, \"Tahoma\", 10, false, false, false)",
      "AddTableCell(\"\", 30, 2, \"Tahoma\", 10, false, false, false)",
      "AddTableCell(\"\", 20, 0, \"Tahoma\", 10, false, false, true)", "EndTableRow()",
      "EndTable()", "BeginTable(100, false)", "BeginTableRow()",
      "AddTableCell(\"Bolt\", 0, 0, \"Tahoma\", -1, false, false, false)", "EndTableRow()",
      "BeginTableRow()", "AddTableCell(\"Nut <M8>\", 0, 0, \"Tahoma\", -1, false, false, false)",
      "EndTableRow()", "BeginTableRow()",
      "AddTableCell(\"Washer \xE9\", 0, 0, \"Tahoma\", -1, false, false, false)",
      "EndTableRow()", "EndTable()", "End()", "Execute()", "Destroy()"};
  EXPECT_EQ(record.calls, calls);
  ASSERT_EQ(record.file, m_root.File("Printed/report-0001.html"));

  // Standard error is merged into the output so that a script failure shows its reason in the
  // assertion below.
  const std::string command = "python3 " + std::string(PRINTKIT_TEST_DIR) +
                              "/check_report_html.py " + record.file + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
  // pclose waits for the script and returns its exit status, so a missing interpreter fails here
  // as well.
  ASSERT_EQ(pclose(pipe), 0) << output;
  // A bar separates the cells of a row, so "Thanks||" is one text and two empty cells. The single
  // byte 0xE9 comes back as C3 A9, the UTF-8 form of U+00E9, which shows that it was widened by
  // value.
  EXPECT_EQ(output,
            "title Tovalo Report\n"
            "INV-1 & co|\n"
            "[img 4x2]|x|\n"
            "Thanks||\n"
            "Bolt\n"
            "Nut <M8>\n"
            "Washer \xC3\xA9\n");
}

// Covers three outcomes in turn: two copies, a failing Execute and a refused Create.
TEST_F(PrintKitEngine, TwoCopiesMakeTwoFilesAndAFailingKitDestroysItsReport) {
  NX_Status status;
  AP_ReportEngine engine(status, m_layout, m_data, 2, &m_kit, TracePath());
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_FALSE(TempFolder::ReadFile(m_root.File("Printed/report-0002.html")).empty());

  // The 5 becomes the result of Execute, as executeResult confirms below. File output stays on, so
  // the empty file name comes from the failure and not from the switch.
  plat::SetReportLayoutSwitches({false, 5, true});
  NX_Status failed;
  AP_ReportEngine failing(failed, m_layout, m_data, 1, &m_kit, TracePath());
  EXPECT_EQ(std::string(failed.Description().c_str()), "Line 0 : Error executing report layout");
  const plat::ReportLayoutRecord record = plat::LastExecutedReportLayout();
  EXPECT_EQ(record.executeResult, 5);
  // The engine must release the report even when Execute fails.
  EXPECT_EQ(record.calls.back(), "Destroy()");
  EXPECT_TRUE(record.file.empty());

  // The first switch makes Create fail, so there is no report to lay out or destroy.
  plat::SetReportLayoutSwitches({true, 0, true});
  NX_Status refused;
  AP_ReportEngine none(refused, m_layout, m_data, 1, &m_kit, TracePath());
  EXPECT_EQ(std::string(refused.Description().c_str()), "ReportLayoutCreate() failed.");
}

}  // namespace
