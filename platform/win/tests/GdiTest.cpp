/*
 * Checks drawing, resources, cursors and printing through what the platform layer records instead
 * of through pixels. Drawing calls add text entries to a device context, and a finished print job
 * carries its entries into a spool that the tests read back. Text metrics are fixed by the font
 * height, so positions and line breaks can be worked out by hand. The spool, the cursor, the
 * dialog handlers and their defaults outlive a single call, so the tests that change them put them
 * back or clear them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/win/plat_cursor.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_printdlg.h"
#include "platform/win/plat_savedlg.h"
#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;
using wintest::DriverFixture;
using Entries = std::vector<std::string>;

// The caller owns the font and has to delete it. The face name is copied without a length check,
// so it must fit lfFaceName with its terminator.
HFONT Font(const char* face, int32_t height, int32_t weight) {
  LOGFONT font;
  font.lfHeight = height;
  font.lfWeight = weight;
  std::strcpy(font.lfFaceName, face);
  return CreateFontIndirect(&font);
}

// For a height of 40 each character is 20 wide, whatever the letter, so "Total" measures 5 x 20 =
// 100.
TEST(GdiTest, TextMeasuresWithFixedMetrics) {
  HDC dc = GetDC(0);
  HFONT font = Font("Times New Roman", -40, FW_BOLD);
  HGDIOBJ previous = SelectObject(dc, font);
  EXPECT_NE(previous, 0u);
  TEXTMETRIC metrics;
  ASSERT_TRUE(GetTextMetrics(dc, &metrics));
  EXPECT_EQ(metrics.tmHeight, 40);
  EXPECT_EQ(metrics.tmAscent, 32);
  EXPECT_EQ(metrics.tmExternalLeading, 5);
  EXPECT_EQ(metrics.tmAveCharWidth, 20);
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32(dc, "Total", 5, &size));
  EXPECT_EQ(size.cx, 100);
  EXPECT_EQ(size.cy, 40);

  RECT box{0, 0, 200, 0};  // 10 characters to a line
  // "one two" fills the first line, because adding "three" would make 13 characters. "three four"
  // is exactly 10 and still fits, so there are two lines of 40 and the result is 80.
  EXPECT_EQ(DrawText(dc, "one two three four", -1, &box, DT_WORDBREAK | DT_CALCRECT), 80);
  EXPECT_EQ(box.bottom, 80);
  EXPECT_EQ(box.right, 200);
  RECT line{0, 0, 0, 0};
  // A single line ignores the empty width and widens the rectangle to 3 x 20 = 60.
  EXPECT_EQ(DrawText(dc, "abc", -1, &line, DT_SINGLELINE | DT_CALCRECT), 40);
  EXPECT_EQ(line.right, 60);
  EXPECT_TRUE(GetDcRecords(dc).empty());  // measuring draws nothing
  // The font must not be selected in a context when it is deleted, so the earlier one goes back in
  // first.
  SelectObject(dc, previous);
  DeleteObject(font);
  ReleaseDC(0, dc);
  // MulDiv rounds to the nearest integer, away from zero for negatives as well: 3000 / 72 = 41.67
  // gives 42. A zero divisor gives -1.
  EXPECT_EQ(MulDiv(10, 300, 72), 42);
  EXPECT_EQ(MulDiv(-10, 300, 72), -42);
  EXPECT_EQ(MulDiv(1, 2, 0), -1);
}

TEST(GdiTest, TheContextRecordsTextLinesAndFills) {
  HDC dc = CreateCompatibleDC(0);
  HFONT font = Font("Courier", 20, 0);
  SelectObject(dc, font);
  SetTextColor(dc, RGB(255, 0, 0));
  SetTextAlign(dc, TA_RIGHT);
  RECT clip{0, 0, 50, 20};
  ExtTextOut(dc, 50, 0, ETO_CLIPPED, &clip, "12.30", 5, nullptr);
  // Back to left alignment, so that the x positions recorded for DrawText are left edges.
  SetTextAlign(dc, TA_LEFT);
  RECT box{10, 100, 110, 200};
  // Characters are 10 wide at this height and the box is centred on x = 60. "a b" is 30 wide and
  // starts at 45; "c" is 10 wide and starts at 55, one line height of 20 lower.
  DrawText(dc, "a b\nc", -1, &box, DT_CENTER | DT_NOCLIP);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 255));
  SelectObject(dc, pen);
  MoveToEx(dc, 0, 5, nullptr);
  LineTo(dc, 80, 5);
  // Three points make two segments, each recorded as its own line.
  POINT stroke[] = {{1, 1}, {2, 3}, {4, 4}};
  Polyline(dc, stroke, 3);
  HBRUSH brush = CreateSolidBrush(RGB(0, 128, 0));
  FillRect(dc, &box, brush);
  EXPECT_EQ(
      GetDcRecords(dc),
      (Entries{"text 50,0 \"12.30\" font=\"Courier\" 20 0 color=#FF0000 align=right clip=0,0,50,20",
               "text 45,100 \"a b\" font=\"Courier\" 20 0 color=#FF0000 align=left",
               "text 55,120 \"c\" font=\"Courier\" 20 0 color=#FF0000 align=left",
               "line 0,5 80,5 pen=0 2 #0000FF", "line 1,1 2,3 pen=0 2 #0000FF",
               "line 2,3 4,4 pen=0 2 #0000FF", "fill 10,100,110,200 brush=#008000"}));
  // The context goes first so that the font and pen are no longer selected when they are deleted.
  DeleteDC(dc);
  for (HGDIOBJ object : {HGDIOBJ{font}, HGDIOBJ{pen}, HGDIOBJ{brush}}) {
    EXPECT_TRUE(DeleteObject(object));
  }
  // A second deletion of the same handle must fail, not hit another object.
  EXPECT_FALSE(DeleteObject(font));
  EXPECT_TRUE(GetDcRecords(dc).empty());
}

TEST(GdiTest, StringsAndImagesComeFromTheirModule) {
  HINSTANCE module = CreateResourceModule("images");
  AddStringResource(module, 130, "Tovalo Admin is running");
  // Room for six characters and the terminator, so the longer string is cut to "Tovalo" and the
  // return value counts the characters copied.
  char tip[7];
  EXPECT_EQ(LoadString(module, 130, tip, sizeof(tip)), 6);
  EXPECT_STREQ(tip, "Tovalo");
  EXPECT_EQ(LoadString(module, 131, tip, sizeof(tip)), 0);
  // A missing string also clears the buffer, which still held the previous text.
  EXPECT_STREQ(tip, "");
  EXPECT_EQ(LoadString(CreateResourceModule("other"), 130, tip, sizeof(tip)), 0);
  AddBitmapResource(module, 762, 147, 43);
  AddIconResource(module, 103);
  // The baseline is taken after the resources are added, so the counts below cover just the
  // objects that loading creates.
  const size_t objects = GdiObjectCount();
  HBITMAP first = LoadBitmap(module, 762);
  HBITMAP second = LoadBitmap(module, 762);
  EXPECT_NE(first, second);  // bitmaps are the caller's to delete
  EXPECT_EQ(GdiObjectCount(), objects + 2);
  BITMAP info;
  ASSERT_EQ(GetObject(first, sizeof(info), &info), static_cast<int32_t>(sizeof(info)));
  EXPECT_EQ(info.bmWidth, 147);
  EXPECT_EQ(info.bmHeight, 43);
  EXPECT_EQ(ImageResourceId(first), 762u);
  EXPECT_EQ(LoadIcon(module, 103), LoadIcon(module, 103));  // icons are shared
  EXPECT_EQ(LoadBitmap(module, 999), 0u);
  EXPECT_EQ(LoadIcon(module, 104), 0u);
  DeleteObject(first);
  DeleteObject(second);
  EXPECT_EQ(GetObject(first, sizeof(info), &info), 0);
  EXPECT_EQ(GdiObjectCount(), objects + 1);  // the shared icon stays
}

// Checks that a repeated load returns the same handle and that SetCursor hands back the cursor it
// replaces, which also allows the restore at the end.
TEST(GdiTest, TheStandardCursorsAreSharedAndTheShownOneIsReadable) {
  const HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  const HCURSOR wait = LoadCursor(0, IDC_WAIT);
  ASSERT_NE(arrow, 0u);
  ASSERT_NE(wait, 0u);
  EXPECT_NE(arrow, wait);
  EXPECT_EQ(LoadCursor(0, IDC_WAIT), wait);
  EXPECT_EQ(LoadCursor(0, 32515), 0u);
  // The standard cursors are found with a null instance; a module does not offer them under the
  // same id.
  EXPECT_EQ(LoadCursor(CreateResourceModule("cursors"), IDC_ARROW), 0u);

  const HCURSOR before = GetCursor();
  EXPECT_EQ(SetCursor(wait), before);
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(SetCursor(arrow), wait);
  EXPECT_EQ(GetCursor(), arrow);
  SetCursor(before);
}

class PrintingTest : public DriverFixture {};

TEST_F(PrintingTest, APrintedDocumentReachesTheSpoolWithItsPages) {
  // The spool is shared by the whole process, so documents of earlier tests have to go before the
  // count is checked.
  ClearPrintedDocuments();
  m_driver.AnswerPrintDialog(true, 1, "Office Laser");
  PRINTDLG dialog;
  dialog.Flags = PD_RETURNDC;
  ASSERT_TRUE(PrintDlg(&dialog));
  HDC dc = dialog.hDC;
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH) - 3 * GetDeviceCaps(dc, PHYSICALOFFSETX) - 1, 2324);
  EXPECT_EQ(StartPage(dc), 0);  // no document yet
  DOCINFO doc;
  doc.lpszDocName = "Invoice 1001";
  EXPECT_GT(StartDoc(dc, &doc), 0);
  // One document can be open per context; the second start is refused and the first one carries
  // on, as the single spool entry shows.
  EXPECT_EQ(StartDoc(dc, &doc), SP_ERROR);
  StartPage(dc);
  TextOut(dc, 100, 200, "Invoice", 7);
  EndPage(dc);
  StartPage(dc);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 10, 0);
  // The second page has no EndPage of its own. EndDoc closes it, so the records below still show
  // an "endpage" before "enddoc".
  EXPECT_EQ(EndDoc(dc), 1);  // ends the open page too
  DeleteDC(dc);

  std::vector<PrintedDocument> spool = GetPrintedDocuments();
  ASSERT_EQ(spool.size(), 1u);
  EXPECT_EQ(spool[0].name, "Invoice 1001");
  EXPECT_EQ(spool[0].printer, "Office Laser");
  EXPECT_EQ(spool[0].pages, 2);
  // Nothing was selected into the context, so the entries show its default font, pen and colour.
  EXPECT_EQ(
      spool[0].records,
      (Entries{"startdoc \"Invoice 1001\"", "startpage 1",
               "text 100,200 \"Invoice\" font=\"System\" 16 0 color=#000000 align=left", "endpage",
               "startpage 2", "line 0,0 10,0 pen=0 1 #000000", "endpage", "enddoc"}));
  ClearPrintedDocuments();
}

TEST_F(PrintingTest, DialogsWithoutAScriptTakeTheLoggedDefault) {
  // Removes the handlers through which the driver answers and keeps them, so that they can be put
  // back at the end.
  PrintDialogHandler printScript = SetPrintDialogHandler(nullptr);
  SaveFileHandler saveScript = SetSaveFileHandler(nullptr);
  Entries log;
  // Observers see each call with the answer it got. They hold a reference to the local log, so
  // they have to be removed before the test returns.
  SetPrintDialogObserver([&](const PrintDialogCall& call, const PrintDialogAnswer& answer) {
    log.push_back(std::string("print ") + (answer.ok ? "ok" : "cancel"));
  });
  SetSaveFileObserver([&](const SaveFileCall& call, const SaveFileAnswer& answer) {
    log.push_back("save " + call.title + (answer.ok ? " ok" : " cancel"));
  });
  std::filesystem::path before = std::filesystem::current_path();

  PRINTDLG dialog;
  dialog.Flags = PD_RETURNDC;
  EXPECT_FALSE(PrintDlg(&dialog));
  EXPECT_EQ(dialog.hDC, 0u);
  // Zero means that the dialog was cancelled and not that it failed.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  PrintDialogAnswer yes;
  yes.ok = true;
  // The default applies to later dialogs as well, so it is set back to a cancel after one use.
  SetPrintDialogDefault(yes);
  EXPECT_TRUE(PrintDlg(&dialog));
  DeleteDC(dialog.hDC);
  SetPrintDialogDefault(PrintDialogAnswer{});
  SaveFileCall save;
  save.title = "Export";
  save.initialFolder = "/";
  // A nonempty start value shows that a cancelled dialog clears the path.
  std::string path = "stale";
  EXPECT_FALSE(GetSaveFileName(save, &path));
  EXPECT_EQ(path, "");
  // The dialog was given "/" as its folder, and that must not change the working directory of the
  // process.
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_EQ(log, (Entries{"print cancel", "print ok", "save Export cancel"}));

  SetPrintDialogObserver(nullptr);
  SetSaveFileObserver(nullptr);
  SetPrintDialogHandler(std::move(printScript));
  SetSaveFileHandler(std::move(saveScript));
}

}  // namespace
