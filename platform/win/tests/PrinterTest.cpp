/*
 * Checks printing from device context to spool: a registered profile gives a context its page, a
 * dialog answer or a script picks the printer, and documents end up as records in the spool. A
 * profile may also carry an output of its own, and a fake one logs the text, lines and page ends
 * that a context hands on to it. Profiles, dialog answers and the spool outlive a single test, so
 * the tests take their profiles out and clear the spool again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_printdlg.h"
#include "platform/win/plat_printer.h"

namespace {

using namespace plat;
using Entries = std::vector<std::string>;

// The caller owns the font and deletes it. The face name must fit lfFaceName together with its
// terminating zero.
HFONT Font(const char* face, int32_t height) {
  LOGFONT font;
  font.lfHeight = height;
  std::strcpy(font.lfFaceName, face);
  return CreateFontIndirect(&font);
}

TEST(PrinterProfileTest, APrinterContextTakesItsPageFromItsProfile) {
  PrinterProfile label;
  label.name = "Test Label";
  label.paperWidth = 812;
  label.paperHeight = 1624;
  label.resolutionX = 203;
  label.resolutionY = 406;
  label.offsetX = 12;
  label.offsetY = 30;
  label.roll = true;
  RegisterPrinterProfile(label);

  struct Case {
    const char* printer;
    std::vector<int32_t> caps;  // HORZRES VERTRES PHYSICALWIDTH PHYSICALHEIGHT OFFSETX OFFSETY DPIX DPIY
  };
  // The printable size is the paper less the offset on both sides: 812 - 2 * 12 = 788 and 1624 - 2
  // * 30 = 1564. A name without a profile gets a letter page at 300 dpi, 2550 by 3300, with 75
  // units off each side.
  const Case cases[] = {
      {"test label", {788, 1564, 812, 1624, 12, 30, 203, 406}},  // names ignore case
      {"Unknown Laser", {2400, 3150, 2550, 3300, 75, 75, 300, 300}},
  };
  // Same order as the values in caps, since the two lists are compared by position.
  const int32_t indexes[] = {HORZRES,         VERTRES,         PHYSICALWIDTH, PHYSICALHEIGHT,
                             PHYSICALOFFSETX, PHYSICALOFFSETY, LOGPIXELSX,    LOGPIXELSY};
  for (const Case& c : cases) {
    HDC dc = CreateDC("WINSPOOL", c.printer, nullptr, nullptr);
    std::vector<int32_t> caps;
    for (int32_t index : indexes) caps.push_back(GetDeviceCaps(dc, index));
    EXPECT_EQ(caps, c.caps) << c.printer;
    DeleteDC(dc);
  }

  // A profile registered again replaces the first; a profile gone leaves the letter page.
  label.resolutionY = 203;
  RegisterPrinterProfile(label);
  HDC dc = CreateDC("WINSPOOL", "Test Label", nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 203);
  DeleteDC(dc);
  UnregisterPrinterProfile("Test Label");
  dc = CreateDC("WINSPOOL", "Test Label", nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
  DeleteDC(dc);
}

TEST(PrinterProfileTest, TheDialogsDefaultPrinterIsTheDefaultProfile) {
  // With no handler set, the default answer decides. The handler that was there is kept and put
  // back at the end.
  PrintDialogHandler script = SetPrintDialogHandler(nullptr);
  std::string chosen;
  // The observer writes to a local variable, so it has to be removed before the test returns.
  SetPrintDialogObserver(
      [&](const PrintDialogCall&, const PrintDialogAnswer& answer) { chosen = answer.printer; });
  PrinterProfile narrow;
  narrow.name = "Narrow";
  narrow.paperWidth = 600;
  RegisterPrinterProfile(narrow);
  SetDefaultPrinterProfile("Narrow");
  // The answer names no printer, which leaves the choice to the default profile. The width of 600
  // then shows that the returned context really uses it.
  PrintDialogAnswer yes;
  yes.ok = true;
  SetPrintDialogDefault(yes);
  PRINTDLG dialog;
  dialog.Flags = PD_RETURNDC;
  ASSERT_TRUE(PrintDlg(&dialog));
  EXPECT_EQ(chosen, "Narrow");
  EXPECT_EQ(GetDeviceCaps(dialog.hDC, PHYSICALWIDTH), 600);
  DeleteDC(dialog.hDC);

  // An answer as constructed has ok unset and counts as a cancel. The last error is zeroed first
  // so that the code read afterwards must come from this call.
  SetPrintDialogDefault(PrintDialogAnswer{});
  SetLastError(0);
  EXPECT_FALSE(PrintDlg(&dialog));
  EXPECT_EQ(GetLastError(), kErrorCancelled);
  EXPECT_EQ(SystemErrorText(GetLastError()), "The operation was canceled by the user.");

  // The default moves to another name before Narrow goes, so that it does not keep naming a
  // removed profile.
  SetDefaultPrinterProfile("Printer");
  UnregisterPrinterProfile("Narrow");
  SetPrintDialogObserver(nullptr);
  SetPrintDialogHandler(std::move(script));
}

TEST(PrinterProfileTest, ADriverScriptChoosesThePrinterOrCancels) {
  Entries reports;
  // Each line answers one dialog, in order: the first PrintDlg gets the printer, the second is
  // cancelled.
  DriverScript script("print PDF A4\nprint cancel\n",
                      [&](const std::string& report) { reports.push_back(report); });
  ASSERT_TRUE(script.IsValid());
  PRINTDLG dialog;
  dialog.Flags = PD_RETURNDC;
  ASSERT_TRUE(PrintDlg(&dialog));
  ClearPrintedDocuments();
  DOCINFO doc;
  doc.lpszDocName = "Scripted";
  ASSERT_GT(StartDoc(dialog.hDC, &doc), 0);
  TextOut(dialog.hDC, 0, 0, "x", 1);
  EndDoc(dialog.hDC);
  DeleteDC(dialog.hDC);
  ASSERT_EQ(GetPrintedDocuments().size(), 1u);
  EXPECT_EQ(GetPrintedDocuments()[0].printer, "PDF A4");  // the whole rest of the line
  SetLastError(0);
  EXPECT_FALSE(PrintDlg(&dialog));
  EXPECT_EQ(GetLastError(), kErrorCancelled);
  EXPECT_TRUE(script.Finish()) << script.Failure();
  EXPECT_TRUE(reports.empty());
  ClearPrintedDocuments();

  // A print line needs a printer name or cancel after it; without one the script is already
  // invalid once constructed.
  DriverScript bad("print\n", [&](const std::string& report) { reports.push_back(report); });
  EXPECT_FALSE(bad.IsValid());
}

// Calls a printer context receives, as the sequence names them.
enum class Call { kDraw, kStartPage, kEndPage };

// StartPage only arms a page, and the first drawing opens it. In the third case the first line
// opens page 1, StartPage closes it, the next line opens page 2, EndPage closes that, and the last
// StartPage stays empty, so two pages are counted.
TEST(PrinterPagesTest, PagesAreEmittedOnlyWhenSomethingIsDrawnOnThem) {
  struct Case {
    const char* name;
    std::vector<Call> calls;
    int32_t pages;
    Entries records;
  };
  const Case cases[] = {
      {"draw, then a new page that stays empty",
       {Call::kDraw, Call::kStartPage},
       1,
       {"startpage 1", "line 0,0 5,0 pen=0 1 #000000", "endpage"}},
      {"nothing drawn", {Call::kStartPage, Call::kEndPage, Call::kStartPage}, 0, {}},
      {"two drawn pages, each followed by a new page",
       {Call::kDraw, Call::kStartPage, Call::kDraw, Call::kEndPage, Call::kStartPage},
       2,
       {"startpage 1", "line 0,0 5,0 pen=0 1 #000000", "endpage", "startpage 2",
        "line 0,0 5,0 pen=0 1 #000000", "endpage"}},
      {"an armed page that is drawn on",
       {Call::kStartPage, Call::kDraw, Call::kDraw},
       1,
       {"startpage 1", "line 0,0 5,0 pen=0 1 #000000", "line 0,0 5,0 pen=0 1 #000000",
        "endpage"}},
  };
  for (const Case& c : cases) {
    ClearPrintedDocuments();
    HDC dc = CreateDC("WINSPOOL", "Lazy", nullptr, nullptr);
    DOCINFO doc;
    doc.lpszDocName = "Pages";
    ASSERT_GT(StartDoc(dc, &doc), 0);
    for (Call call : c.calls) {
      switch (call) {
        case Call::kDraw:
          // LineTo moves the current position to its end, so each draw goes back to 0,0; otherwise
          // a second line would run from 5,0 to itself.
          MoveToEx(dc, 0, 0, nullptr);
          EXPECT_TRUE(LineTo(dc, 5, 0));
          break;
        case Call::kStartPage:
          // The call succeeds even if the page it arms is never emitted.
          EXPECT_EQ(StartPage(dc), 1) << c.name;
          break;
        case Call::kEndPage:
          EXPECT_EQ(EndPage(dc), 1) << c.name;
          break;
      }
    }
    EXPECT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    std::vector<PrintedDocument> spool = GetPrintedDocuments();
    ASSERT_EQ(spool.size(), 1u);
    EXPECT_EQ(spool[0].pages, c.pages) << c.name;
    // The document's own records are there even when it has no pages.
    Entries expected{"startdoc \"Pages\""};
    expected.insert(expected.end(), c.records.begin(), c.records.end());
    expected.push_back("enddoc");
    EXPECT_EQ(spool[0].records, expected) << c.name;
  }
  ClearPrintedDocuments();
}

// The spool holds 32 documents and drops the oldest: after 40, numbers 1 to 8 are gone and 9 is
// the first. Documents without a page count too.
TEST(PrinterPagesTest, TheSpoolKeepsTheLastDocuments) {
  ClearPrintedDocuments();
  HDC dc = CreateDC("WINSPOOL", "Busy", nullptr, nullptr);
  for (int32_t i = 1; i <= 40; ++i) {
    std::string name = "Document " + std::to_string(i);
    DOCINFO doc;
    // DOCINFO holds only a pointer, so the string has to live until StartDoc has returned.
    doc.lpszDocName = name.c_str();
    ASSERT_GT(StartDoc(dc, &doc), 0);
    ASSERT_EQ(EndDoc(dc), 1);
  }
  DeleteDC(dc);
  std::vector<PrintedDocument> spool = GetPrintedDocuments();
  ASSERT_EQ(spool.size(), 32u);
  EXPECT_EQ(spool.front().name, "Document 9");
  EXPECT_EQ(spool.back().name, "Document 40");
  ClearPrintedDocuments();
}

// An output whose digits are as wide as their value plus one and other characters 2, with
// lines of 10 units; it logs what its documents receive and can be told to fail.
struct FakeOutput : PrinterOutput {
  // Shared by the documents of this output, so the order of events across several documents can be
  // checked.
  Entries log;
  // An error code that BeginDocument reports instead of making a document; 0 lets it succeed.
  int32_t failBegin = 0;
  // The same for EndDocument, which reads it only when the document ends, so it may be set after
  // the start.
  int32_t failEnd = 0;

  bool FontMetrics(const LOGFONT& font, TEXTMETRIC* metrics) override {
    *metrics = TEXTMETRIC{};
    metrics->tmHeight = 10;
    metrics->tmAscent = 8;
    metrics->tmDescent = 2;
    // Depends on the font so that a test can see that the selected font's LOGFONT arrives here:
    // the fixture's height of -12 gives 1.
    metrics->tmExternalLeading = font.lfHeight < 0 ? 1 : 0;
    return true;
  }
  int32_t TextWidth(const LOGFONT&, const std::string& text) override {
    int32_t width = 0;
    // For example "a1" is 2 + 2 = 4 wide, "00" is 1 + 1 = 2 and "99999" is 50.
    for (char c : text) width += c >= '0' && c <= '9' ? c - '0' + 1 : 2;
    return width;
  }
  std::unique_ptr<PrinterDocument> BeginDocument(const std::string& name,
                                                 int32_t* error) override;
};

struct FakeDocument : PrinterDocument {
  // Not owned. The output must outlive its documents, since even Abort writes to its log.
  FakeOutput* output;
  explicit FakeDocument(FakeOutput* owner) : output(owner) {}
  void DrawText(int32_t x, int32_t y, const std::string& text, const LOGFONT&, UINT align,
                COLORREF) override {
    // Right alignment is logged as a mark and x stays as it was passed, which shows who did the
    // aligning.
    output->log.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + text +
                          (align & TA_RIGHT ? " right" : ""));
  }
  void DrawLine(POINT from, POINT to, int32_t width, COLORREF) override {
    output->log.push_back("line " + std::to_string(from.x) + "-" + std::to_string(to.x) + " w" +
                          std::to_string(width));
  }
  bool EndPage(int32_t*) override {
    output->log.push_back("endpage");
    return true;
  }
  bool EndDocument(int32_t* error, std::string* made) override {
    // A failed end hands back the code and leaves the made path alone; a successful one reports
    // the path that the spool entry later shows as its output.
    if (output->failEnd) {
      *error = output->failEnd;
      output->log.push_back("failed");
      return false;
    }
    output->log.push_back("end");
    *made = "/out/doc.pdf";
    return true;
  }
  void Abort() override { output->log.push_back("abort"); }
};

// Defined down here because make_unique needs the complete FakeDocument. A failing begin returns
// null and logs nothing.
std::unique_ptr<PrinterDocument> FakeOutput::BeginDocument(const std::string& name,
                                                           int32_t* error) {
  if (failBegin) {
    *error = failBegin;
    return nullptr;
  }
  log.push_back("begin " + name);
  return std::make_unique<FakeDocument>(this);
}

class PrinterOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrinterProfile profile;
    profile.name = "Fake";
    profile.output = m_output;
    RegisterPrinterProfile(profile);
    ClearPrintedDocuments();
    // The context finds its output through the profile's name, so the profile has to be registered
    // before this.
    m_dc = CreateDC("WINSPOOL", "Fake", nullptr, nullptr);
    m_font = Font("Courier", -12);
    SelectObject(m_dc, m_font);
  }
  void TearDown() override {
    // A test that deletes the context itself sets m_dc to 0. The font goes after the context it is
    // selected into.
    if (m_dc) DeleteDC(m_dc);
    DeleteObject(m_font);
    UnregisterPrinterProfile("Fake");
    ClearPrintedDocuments();
  }
  int32_t Start() {
    DOCINFO doc;
    doc.lpszDocName = "Doc";
    return StartDoc(m_dc, &doc);
  }

  std::shared_ptr<FakeOutput> m_output = std::make_shared<FakeOutput>();
  HDC m_dc = 0;
  HFONT m_font = 0;
};

TEST_F(PrinterOutputTest, TextIsMeasuredAndBrokenWithTheOutputsMetrics) {
  TEXTMETRIC metrics;
  ASSERT_TRUE(GetTextMetrics(m_dc, &metrics));
  EXPECT_EQ(metrics.tmHeight, 10);
  EXPECT_EQ(metrics.tmExternalLeading, 1);
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32(m_dc, "a1", 2, &size));
  EXPECT_EQ(size.cx, 4);
  EXPECT_EQ(size.cy, 10);

  // "00" is 2 wide, a blank 2: "00 00" (6) fits in 8, a third word goes on the next line; a
  // word wider than the rectangle stays whole on its line; a line feed forces a break.
  struct Case {
    const char* text;
    int32_t width;
    int32_t height;
  };
  // "00 00 00" is 2 + 2 + 2 + 2 + 2 = 10 wide: one line of 10 units in a width of 12, two lines in
  // 8. A carriage return with a line feed is one break, not two. The external leading of 1 is not
  // added to the heights.
  const Case cases[] = {{"00 00 00", 8, 20}, {"00 00 00", 12, 10}, {"99999 0", 8, 20},
                        {"0\n0", 100, 20},   {"0\r\n0", 100, 20}};
  for (const Case& c : cases) {
    RECT rect{0, 0, c.width, 0};
    EXPECT_EQ(DrawText(m_dc, c.text, -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOCLIP), c.height)
        << c.text << " in " << c.width;
  }

  ASSERT_GT(Start(), 0);
  // The box is 8 wide. DT_RIGHT is worked out before the output sees the text: "00 00" starts at
  // 108 - 6 = 102 and the second line at 108 - 2 = 106, one line height lower. TA_RIGHT instead
  // reaches the output with x 300 unchanged.
  RECT box{100, 50, 108, 200};
  DrawText(m_dc, "00 00 00", -1, &box, DT_WORDBREAK | DT_RIGHT);
  SetTextAlign(m_dc, TA_RIGHT);
  ExtTextOut(m_dc, 300, 70, 0, nullptr, "00", 2, nullptr);
  HPEN thick = CreatePen(PS_SOLID, 3, 0);
  HGDIOBJ pen = SelectObject(m_dc, thick);
  MoveToEx(m_dc, 1, 2, nullptr);
  LineTo(m_dc, 9, 2);
  // The old pen goes back first, because a pen must not be deleted while it is selected.
  SelectObject(m_dc, pen);
  DeleteObject(thick);
  ASSERT_EQ(EndDoc(m_dc), 1);
  // No StartPage or EndPage was called: drawing opened the page and EndDoc closed it before ending
  // the document.
  EXPECT_EQ(m_output->log, (Entries{"begin Doc", "text 102,50 00 00", "text 106,60 00",
                                    "text 300,70 00 right", "line 1-9 w3", "endpage", "end"}));
  ASSERT_EQ(GetPrintedDocuments().size(), 1u);
  EXPECT_EQ(GetPrintedDocuments()[0].output, "/out/doc.pdf");
  EXPECT_EQ(GetPrintedDocuments()[0].pages, 1);
}

TEST_F(PrinterOutputTest, FailuresOfTheOutputFailTheDocumentAndLeaveNothing) {
  m_output->failBegin = kErrorFileNotFound;
  SetLastError(0);
  EXPECT_EQ(Start(), SP_ERROR);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(StartPage(m_dc), 0);  // no document was started

  m_output->failBegin = 0;
  m_output->failEnd = kErrorDiskFull;
  ASSERT_GT(Start(), 0);
  TextOut(m_dc, 0, 0, "0", 1);
  EXPECT_EQ(EndDoc(m_dc), SP_ERROR);
  EXPECT_EQ(GetLastError(), kErrorDiskFull);
  // A document whose end failed is not kept in the spool.
  EXPECT_TRUE(GetPrintedDocuments().empty());

  // Aborted, and deleted in the middle of a document: the output drops it.
  m_output->failEnd = 0;
  m_output->log.clear();
  ASSERT_GT(Start(), 0);
  EXPECT_EQ(AbortDoc(m_dc), 1);
  ASSERT_GT(Start(), 0);
  TextOut(m_dc, 0, 0, "0", 1);
  DeleteDC(m_dc);
  // Keeps TearDown from deleting the context a second time.
  m_dc = 0;
  // Neither document gets an endpage or end: AbortDoc and DeleteDC both lead to Abort, even with a
  // page already drawn on.
  EXPECT_EQ(m_output->log, (Entries{"begin Doc", "abort", "begin Doc", "text 0,0 0", "abort"}));
  EXPECT_TRUE(GetPrintedDocuments().empty());
}

}  // namespace
