// The print layout editor and the printer images dialog through the driver, on the program's
// administration database with its default layouts: listing, checking and storing layouts,
// new, cloned and deleted layouts, the missing-image question, the image dialog's pictures
// from generated .bmp files, and the Settings tab's Edit... buttons.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Admin/AP_UserPage.h"
#include "Admin/printing/AP_ImageMaintDlg.h"
#include "Admin/printing/AP_LayoutEditorDlg.h"
#include "Admin/printing/AP_PrintLayoutStore.h"
#include "Admin/tests/BatchTesting.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"
#include "testing/BmpTesting.h"
#include "testing/LogCapture.h"

namespace {

namespace fs = std::filesystem;
using admin_testing::BatchTest;
using admin_testing::ComboEntries;
using admin_testing::Logged;
using admin_testing::Seen;
using tovalo::testing::LogCapture;

constexpr const char* kInvoiceEditor = "Printer Layout Edit - InvoicePrintLayout";
constexpr const char* kImages = "Printer Image Maintenance";
// Layouts and images are rows of this one table. Field 481 is the row id, 485 the name, 486 the
// type and 487 the content.
constexpr int32_t kPrintInfo = 480;

// The helpers queue answers for boxes and dialogs ahead of time. A test therefore sets up what
// will appear first and taps the button afterwards, because the tap does not come back until the
// dialogs it opened are done.
class LayoutEditorTest : public BatchTest {
 protected:
  std::string Text(int32_t id) { return plat::GetWindowTextString(m_driver.Control(id)); }
  void SetText(int32_t id, const std::string& text) {
    plat::SetWindowText(m_driver.Control(id), text.c_str());
  }
  // The PrintInfo rows of a type: name -> blob.
  std::vector<std::pair<std::string, std::string>> Rows(const std::string& type) {
    // Filters by type, since image rows lie in the same table, and keeps the order in which the
    // table gives the rows.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& row : m_admin.Rows(kPrintInfo)) {
      if (row.Text(486) == type) rows.emplace_back(row.Text(485), row.Text(487));
    }
    return rows;
  }
  // Matches the exact spelling over layouts and images alike and answers 0 when there is no such
  // row, which the tests use to see that something is gone or was never stored.
  int32_t RecIdOf(const std::string& name) {
    for (const auto& row : m_admin.Rows(kPrintInfo)) {
      if (row.Text(485) == name) return row.Number(481);
    }
    return 0;
  }
  // Runs the editor of invoice layouts modally with the steps.
  void InEditor(const std::function<void(AP_LayoutEditorDlg&)>& steps) {
    // The steps run inside the modal dialog, so they have to end by closing it, as the tests do
    // with Cancel; DoModal returns only then. The handler must be registered before DoModal for
    // the same reason.
    Seen seen;
    Run(&seen, [&] {
      AP_LayoutEditorDlg editor("InvoicePrintLayout");
      m_driver.OnDialog(kInvoiceEditor, [&] { steps(editor); });
      editor.DoModal(MainHwnd());
    });
    EXPECT_TRUE(seen.loop);
  }
  // A name typed into the next name dialog, OK.
  void NameAnswer(const char* title, const std::string& name) {
    // The name is captured by value because the handler runs later, after this function has
    // returned. Each call answers one dialog, so several calls in a row answer several dialogs in
    // turn.
    m_driver.OnDialog(title, [this, name] {
      SetText(AP_IDC_LAYOUT_NAME, name);
      m_driver.Tap(plat::IDOK);
    });
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = m_work.File(name);
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // Replaces the first match only. A missing text fails the test, since otherwise a changed
    // default layout would silently turn the edit into nothing.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
};

TEST_F(LayoutEditorTest, ListsChecksAndStoresTheLayoutsOfItsType) {
  LogCapture log;
  InEditor([&](AP_LayoutEditorDlg& editor) {
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_LAYOUT_COMBO)),
              (std::vector<std::string>{"Invoice", "Service_Invoice"}));
    const std::string stored = Text(AP_IDC_LAYOUT_TEXT);
    EXPECT_EQ(stored, AP_DefaultLayoutText("InvoicePrintLayout").c_str());
    EXPECT_FALSE(editor.IsModified());

    // An unknown field: nothing is stored, the line of the element is named.
    SetText(AP_IDC_LAYOUT_TEXT, Replace(stored, "Invoice.PONumber", "Invoice.Bogus"));
    NX_Status status;
    EXPECT_FALSE(editor.SaveCurrent(status));
    const std::string error = status.Description().c_str();
    // rfind with position 0 looks for the text at the very start, so this checks the beginning of
    // the message while the line number stays open.
    EXPECT_EQ(error.rfind("Error in Print Layout definition\n\nLine ", 0), 0u) << error;
    EXPECT_NE(error.find("Failed to find Field 'Bogus'"), std::string::npos) << error;
    EXPECT_EQ(Rows("InvoicePrintLayout")[0].second.find("Bogus"), std::string::npos);
    // Yes to "Save Changes?" on a switch: the failed save keeps the layout and its text.
    const std::string bogus = Text(AP_IDC_LAYOUT_TEXT);
    // Two boxes follow the switch: the question, answered with Yes, and then the message of the
    // failed save. The combo has to go back to Invoice, or the text shown would belong to another
    // layout than the one named.
    m_driver.AnswerBox(AP_kLayoutMsgCaption, plat::IDYES, "Save Changes?");
    m_driver.AnswerBox(AP_kLayoutMsgCaption, plat::IDOK);
    m_driver.Choose(AP_IDC_LAYOUT_COMBO, "Service_Invoice");
    EXPECT_EQ(Text(AP_IDC_LAYOUT_COMBO), "Invoice");
    EXPECT_EQ(Text(AP_IDC_LAYOUT_TEXT), bogus);

    // Typographic quotes are made plain; the check passes and the text is stored.
    std::string quoted = Replace(stored, "\"Invoice.PONumber\"", "\x93Invoice.Memo\x94");
    SetText(AP_IDC_LAYOUT_TEXT, quoted);
    EXPECT_TRUE(editor.IsModified());
    // The status still holds the failure from the save above, so it is reset before it is used
    // again.
    status.Reset();
    EXPECT_TRUE(editor.SaveCurrent(status)) << status.Description().c_str();
    EXPECT_FALSE(editor.IsModified());
    // The editor's own text is corrected too, not just the stored copy, so both agree and the
    // layout no longer counts as modified.
    EXPECT_EQ(Text(AP_IDC_LAYOUT_TEXT).find('\x93'), std::string::npos);
    EXPECT_NE(Text(AP_IDC_LAYOUT_TEXT).find("\"Invoice.Memo\""), std::string::npos);
    EXPECT_TRUE(fs::exists(m_work.File("PrintBoyReport.cpp")));

    m_driver.AnswerBox(AP_kLayoutMsgCaption, plat::IDOK, "Print layout validated ok.");
    m_driver.Tap(AP_IDC_LAYOUT_CHECK);

    // Reset differs from what is stored now: Cancel asks, No closes.
    m_driver.Tap(AP_IDC_LAYOUT_RESET);
    // The default has Invoice.PONumber where the stored text now has Invoice.Memo, so the layout
    // is modified again. No throws the reset away and lets the dialog close.
    m_driver.AnswerBox(AP_kLayoutMsgCaption, plat::IDNO, "Save Changes?");
    m_driver.Tap(AP_IDC_LAYOUT_CANCEL);
  });
}

TEST_F(LayoutEditorTest, NewCloneAndDeleteKeepTheListAndTheDatabaseInStep) {
  InEditor([&](AP_LayoutEditorDlg& editor) {
    const size_t before = Rows("InvoicePrintLayout").size();
    const std::string invoice = Text(AP_IDC_LAYOUT_TEXT);
    // One tap on Clone works through all the answers queued here: an empty name and "invoice" are
    // each refused with a message and the name is asked for again, then "Route" is taken. The
    // second refusal shows that names are compared without regard to case.
    NameAnswer("New Print Layout Name", "");
    m_driver.AnswerBox(AP_kLayoutMsgCaption, plat::IDOK,
                       "You need to provide a name for the new layout!");
    NameAnswer("New Print Layout Name", "invoice");
    m_driver.AnswerBox(AP_kLayoutMsgCaption, plat::IDOK, "That name already exists.");
    NameAnswer("New Print Layout Name", "Route");
    m_driver.Tap(AP_IDC_LAYOUT_CLONE);
    EXPECT_EQ(Text(AP_IDC_LAYOUT_COMBO), "Route");
    EXPECT_EQ(Text(AP_IDC_LAYOUT_TEXT), invoice);
    // The clone exists in the editor alone at this point; the row count has not moved.
    EXPECT_EQ(Rows("InvoicePrintLayout").size(), before);
    // Left with No: gone from the list and the combo.
    m_driver.AnswerBox(AP_kLayoutMsgCaption, plat::IDNO, "Save Changes?");
    m_driver.Choose(AP_IDC_LAYOUT_COMBO, "Invoice");
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_LAYOUT_COMBO)),
              (std::vector<std::string>{"Invoice", "Service_Invoice"}));

    // Stored only on Save, with the next RecId.
    NameAnswer("New Print Layout Name", "Route");
    m_driver.Tap(AP_IDC_LAYOUT_CLONE);
    // Noted before the save, so that the new row's id can be compared with the two that existed.
    const int32_t highest = std::max(RecIdOf("Invoice"), RecIdOf("Service_Invoice"));
    m_driver.Tap(AP_IDC_LAYOUT_SAVE);
    EXPECT_EQ(Rows("InvoicePrintLayout").size(), before + 1);
    EXPECT_GT(RecIdOf("Route"), highest);
    // After the save the layout in memory must know its new id, so that it and the stored row stay
    // tied together.
    EXPECT_EQ(editor.Current()->recId, RecIdOf("Route"));

    // Delete removes the row and shows the first entry; the last stored one stays.
    for (const char* name : {"Route", "Service_Invoice"}) {
      // Deleting both leaves Invoice as the single layout, which the last-layout check below
      // relies on.
      m_driver.Choose(AP_IDC_LAYOUT_COMBO, name);
      m_driver.AnswerBox("Delete Layout", plat::IDYES,
                         std::string("Are you sure you want to delete\n'") + name +
                             "' print layout?");
      m_driver.Tap(AP_IDC_LAYOUT_DELETE);
      EXPECT_EQ(RecIdOf(name), 0);
      EXPECT_EQ(Text(AP_IDC_LAYOUT_COMBO), "Invoice");
    }
    // With one layout left, the question still comes first: No ends it there, and Yes leads to the
    // refusal. The queued answers follow that order, with the two for the second tap set up after
    // the first.
    m_driver.AnswerBox("Delete Layout", plat::IDNO);
    m_driver.Tap(AP_IDC_LAYOUT_DELETE);
    m_driver.AnswerBox("Delete Layout", plat::IDYES);
    m_driver.AnswerBox("Delete Layout", plat::IDOK, "Cannot delete! Must have at least 1 layout.");
    m_driver.Tap(AP_IDC_LAYOUT_DELETE);
    EXPECT_EQ(Rows("InvoicePrintLayout").size(), 1u);
    // No question is queued, because nothing is modified after the deletions.
    m_driver.Tap(AP_IDC_LAYOUT_CANCEL);
  });
}

TEST_F(LayoutEditorTest, AMissingImageIsOfferedAndFoundWhateverItsCase) {
  const std::string bmp = tovalo::testing::MakeBmp({});
  const std::string path = File("logo.bmp", bmp);
  InEditor([&](AP_LayoutEditorDlg& editor) {
    // A layout with a single image element, whose name has no row yet. The text is never saved in
    // this test; only the check looks at it.
    SetText(AP_IDC_LAYOUT_TEXT,
            "<Report><Table><Column><Image Name=\"Logo\"/></Column></Table></Report>");
    NX_Status status;
    // Declining is not an error: the check still passes and the image stays missing.
    m_driver.AnswerBox("New Image", plat::IDNO,
                       "The image named \"Logo\" has not been added. Would you like to add it now?");
    EXPECT_TRUE(editor.CheckLayout(status)) << status.Description().c_str();
    // Yes: the image dialog adds it at once (the file chosen), is saved and closed; the check
    // looks again and asks no second time.
    m_driver.AnswerBox("New Image", plat::IDYES);
    m_driver.AnswerSaveDialog(path);
    // Save has to come before Cancel: Cancel merely closes the dialog, and the check that follows
    // needs the stored row to find "Logo".
    m_driver.OnDialog(kImages, [&] {
      m_driver.Tap(AP_IDC_IMAGE_SAVE);
      m_driver.Tap(AP_IDC_IMAGE_CANCEL);
    });
    EXPECT_TRUE(editor.CheckLayout(status)) << status.Description().c_str();
    EXPECT_NE(RecIdOf("Logo"), 0);
    // The handheld finds "LOGO" as "Logo": no question.
    SetText(AP_IDC_LAYOUT_TEXT,
            "<Report><Table><Column><Image Name=\"LOGO\"/></Column></Table></Report>");
    EXPECT_TRUE(editor.CheckLayout(status));
    // Cancelling the file choice closes the image dialog at once; the question comes again.
    SetText(AP_IDC_LAYOUT_TEXT,
            "<Report><Table><Column><Image Name=\"Seal\"/></Column></Table></Report>");
    // The answers are used in this order: Yes opens the image dialog, the empty path cancels the
    // file choice, and the repeated question gets No. The check passes again and no row is left
    // behind.
    m_driver.AnswerBox("New Image", plat::IDYES);
    m_driver.AnswerSaveDialog("");
    m_driver.AnswerBox("New Image", plat::IDNO);
    EXPECT_TRUE(editor.CheckLayout(status));
    EXPECT_EQ(RecIdOf("Seal"), 0);
    m_driver.AnswerBox(AP_kLayoutMsgCaption, plat::IDNO, "Save Changes?");
    m_driver.Tap(AP_IDC_LAYOUT_CANCEL);
  });
}

// One image file with what the dialog should show for it. A shown width and height of 0 mean no
// picture; the size text is checked separately because it can be there without one.
struct Fixture {
  const char* name;
  std::string bytes;
  int32_t shownWidth;
  int32_t shownHeight;
  const char* sizeText;
};

TEST_F(LayoutEditorTest, TheImageDialogShowsEachFileScaledWithItsTrueSize) {
  using tovalo::testing::BmpSpec;
  using tovalo::testing::MakeBmp;
  BmpSpec one;
  one.bits = 1;
  one.palette = {0, 0xFFFFFF};
  // 1200 by 200 is shown as 610 by 200: the width is cut to 610 while the height stays. The tall
  // one, 100 by 400, becomes 100 by 300. Each side is limited by itself, so the proportions are
  // not kept.
  BmpSpec wide;
  wide.width = 1200;
  wide.height = 200;
  BmpSpec tall;
  tall.width = 100;
  tall.height = 400;
  tall.bits = 8;
  // Eight bits per pixel can address 256 colours, so the palette has that many entries, all the
  // same grey.
  tall.palette = std::vector<uint32_t>(256, 0x808080);
  std::string damaged = MakeBmp(one);
  // Overwrites the info header's size field with 41, a size no BMP header has. The dialog then
  // shows neither picture nor size text.
  tovalo::testing::PutLe(damaged, tovalo::testing::kBmpInfoSizeAt, 41, 4);
  std::string truncated = MakeBmp(wide);
  // Half the file keeps the header but loses pixels. The size text can still be given, while no
  // picture is shown.
  truncated.resize(truncated.size() / 2);
  const std::vector<Fixture> fixtures = {
      {"One", MakeBmp(one), 1, 1, "Width 1, Height 1 ,2 colors (1 bit)"},
      {"Wide", MakeBmp(wide), 610, 200, "Width 1200, Height 200 ,64k colors (24 bit)"},
      {"Tall", MakeBmp(tall), 100, 300, "Width 100, Height 400 ,256 colors (8 bit)"},
      {"Damaged", damaged, 0, 0, ""},
      {"Truncated", truncated, 0, 0, "Width 1200, Height 200 ,64k colors (24 bit)"},
  };
  Seen seen;
  Run(&seen, [&] {
    AP_ImageMaintDlg dialog("");
    m_driver.OnDialog(kImages, [&] {
      for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const std::string path = File(std::string(fixture.name) + ".bmp", fixture.bytes);
        // Name first, then the file, then the tap: New asks for both in this order.
        NameAnswer("New Image Name", fixture.name);
        m_driver.AnswerSaveDialog(path);
        m_driver.Tap(AP_IDC_IMAGE_NEW);
        EXPECT_EQ(dialog.ShownWidth(), fixture.shownWidth);
        EXPECT_EQ(dialog.ShownHeight(), fixture.shownHeight);
        EXPECT_EQ(Text(AP_IDC_IMAGE_SIZE), fixture.sizeText);
        EXPECT_EQ(Text(AP_IDC_IMAGE_PATH), path);
        m_driver.Tap(AP_IDC_IMAGE_SAVE);
        // Stored: the 260-byte path, then the file's bytes as they are.
        std::string blob;
        for (const auto& row : m_admin.Rows(kPrintInfo)) {
          if (row.Text(485) == fixture.name) blob = row.Text(487);
        }
        // Fatal on a mismatch, because the lines below index into the blob. The path takes a fixed
        // 260 bytes, ends with a zero byte, and the file follows from byte 260, even when it is
        // damaged.
        ASSERT_EQ(blob.size(), 260 + fixture.bytes.size());
        EXPECT_EQ(blob.substr(0, path.size()), path);
        EXPECT_EQ(blob[path.size()], '\0');
        EXPECT_EQ(blob.substr(260), fixture.bytes);
      }
      // A cancelled Browse leaves no row; a layout's name in another case is refused.
      const size_t rows = m_admin.Rows(kPrintInfo).size();
      NameAnswer("New Image Name", "Gone");
      m_driver.AnswerSaveDialog("");
      m_driver.Tap(AP_IDC_IMAGE_NEW);
      // "INVOICE" collides with the layout "Invoice", so names are shared between images and
      // layouts and compared without regard to case. After the refusal the name dialog comes back,
      // and it is cancelled here to get out.
      NameAnswer("New Image Name", "INVOICE");
      m_driver.AnswerBox("Name Exists", plat::IDOK,
                         "The name INVOICE already exists. Please select another name");
      m_driver.OnDialog("New Image Name", [&] { m_driver.Tap(plat::IDCANCEL); });
      m_driver.Tap(AP_IDC_IMAGE_NEW);
      EXPECT_EQ(m_admin.Rows(kPrintInfo).size(), rows);

      // A switch after Browse asks; No keeps the stored bytes.
      m_driver.Choose(AP_IDC_IMAGE_NAME, "One");
      // These are the bytes of the wide picture. Had the declined change been kept, One would be
      // shown 610 wide further down and not 1.
      m_driver.AnswerSaveDialog(File("Other.bmp", fixtures[1].bytes));
      m_driver.Tap(AP_IDC_IMAGE_BROWSE);
      m_driver.AnswerBox("Tovalo Admin Msg", plat::IDNO, "Save Changes?");
      m_driver.Choose(AP_IDC_IMAGE_NAME, "Wide");
      m_driver.Choose(AP_IDC_IMAGE_NAME, "One");
      EXPECT_EQ(dialog.ShownWidth(), 1);

      // Delete: No keeps, Yes removes.
      m_driver.AnswerBox("Confirm Delete", plat::IDNO, "Are you sure you want to delete One");
      m_driver.Tap(AP_IDC_IMAGE_DELETE);
      EXPECT_EQ(m_admin.Rows(kPrintInfo).size(), rows);
      m_driver.AnswerBox("Confirm Delete", plat::IDYES, "Are you sure you want to delete One");
      m_driver.Tap(AP_IDC_IMAGE_DELETE);
      EXPECT_EQ(m_admin.Rows(kPrintInfo).size(), rows - 1);
      m_driver.Tap(AP_IDC_IMAGE_CANCEL);
    });
    dialog.DoModal(MainHwnd());
  });
}

// A chosen image file is measured before anything is read: a huge file is refused at once with
// its size, and what is no regular file (a pipe whose writer would feed it without end, a
// folder) is never opened.
TEST_F(LayoutEditorTest, AnImageFileIsMeasuredBeforeItIsRead) {
  // Filled beforehand, so that the last line can tell whether any of the refused files touched it.
  std::vector<uint8_t> blob = {1, 2, 3};
  const std::string huge = m_work.File("huge.bmp");
  std::ofstream(huge, std::ios::binary).close();
  // 3 shifted by 30 bits is 3221225472, the number expected in the message. It does not fit a
  // 32-bit int, hence the wide type.
  fs::resize_file(huge, uintmax_t{3} << 30);  // sparse: no disk space taken
  NX_Status status;
  EXPECT_FALSE(AP_WriteImageBlob(status, NX_Path(huge.c_str()), blob));
  EXPECT_NE(std::string(status.Description().c_str()).find("is 3221225472 bytes"),
            std::string::npos)
      << status.Description().c_str();

  // A writer that feeds the pipe whenever somebody reads it.
  const std::string pipe = m_work.File("pipe.bmp");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::atomic<bool> stop{false};
  // Without this writer, code that opened the pipe would simply wait. With it, such code would
  // read on and on, so the test would show the difference.
  std::thread writer([&] {
    // A reader that closes its end gives this writer EPIPE, not a signal that ends the tests.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // The signal mask belongs to the thread, so the rest of the test keeps its own.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    while (!stop) {
      // Without O_NONBLOCK this open would wait until a reader turns up. None is expected, so the
      // thread would never look at stop and the join would hang. Like this it fails at once,
      // sleeps for 5 ms and tries again.
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      const std::string chunk(65536, 'p');
      for (int32_t i = 0; i < 64 && !stop; ++i) {
        // EAGAIN means the pipe is full, so the loop goes on. Another error, such as EPIPE after
        // the reader has left, ends it and the pipe is opened anew.
        if (::write(fd, chunk.data(), chunk.size()) < 0 && errno != EAGAIN) break;
      }
      ::close(fd);
    }
  });
  for (const std::string& path : {pipe, m_work.Path()}) {
    SCOPED_TRACE(path);
    status.Reset();
    EXPECT_FALSE(AP_WriteImageBlob(status, NX_Path(path.c_str()), blob));
    EXPECT_EQ(std::string(status.Description().c_str()),
              path + " is not a regular file; a printer image must be one.");
  }
  // Has to be set before the join, as the writer's loop ends on nothing else.
  stop = true;
  writer.join();
  EXPECT_EQ(blob, (std::vector<uint8_t>{1, 2, 3})) << "the blob is left alone";
}

TEST_F(LayoutEditorTest, AnImageBlobCutsALongPathAndShortBlobsShowNoPicture) {
  LogCapture log;
  // The length is spread over a folder and a file name, because a single name of 300 characters is
  // beyond the usual limit of 255.
  const std::string folder = m_work.File(std::string(200, 'd'));
  fs::create_directories(folder);
  // Subtracting the folder and the slash makes the whole path exactly 300 bytes, whatever the
  // length of the work folder. Of these, 259 are kept and byte 259 is the closing zero.
  const std::string path = folder + "/" + std::string(300 - folder.size() - 1, 'f');
  std::ofstream(path, std::ios::binary) << tovalo::testing::MakeBmp({});
  std::vector<uint8_t> blob;
  NX_Status status;
  ASSERT_TRUE(AP_WriteImageBlob(status, NX_Path(path.c_str()), blob)) << status.Description().c_str();
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 259), path.substr(0, 259));
  EXPECT_EQ(blob[259], 0);
  EXPECT_TRUE(Logged(log, "is longer than 259 bytes"));

  // One byte over the limit of 1048576, the smallest size that has to be refused. The message
  // names the actual size.
  const std::string big = m_work.File("big.bmp");
  std::ofstream(big, std::ios::binary) << std::string(AP_kMaxImageFileBytes + 1, 'x');
  status.Reset();
  EXPECT_FALSE(AP_WriteImageBlob(status, NX_Path(big.c_str()), blob));
  EXPECT_NE(std::string(status.Description().c_str()).find("1048577 bytes"), std::string::npos);

  Seen seen;
  Run(&seen, [&] {
    // Ten bytes are fewer than the 260 of the path field. All of them are shown as the path, and
    // with no file bytes after it there is no picture.
    m_admin.Add(kPrintInfo, {{481, "900"}, {485, "Short"}, {486, "Image"}, {487, "0123456789"}});
    AP_ImageMaintDlg dialog("");
    m_driver.OnDialog(kImages, [&] {
      EXPECT_EQ(Text(AP_IDC_IMAGE_NAME), "Short");
      EXPECT_EQ(Text(AP_IDC_IMAGE_PATH), "0123456789");
      EXPECT_EQ(dialog.ShownWidth(), 0);
      // The only image deleted, nothing is left to delete.
      m_driver.AnswerBox("Confirm Delete", plat::IDYES, "Are you sure you want to delete Short");
      m_driver.Tap(AP_IDC_IMAGE_DELETE);
      EXPECT_EQ(Text(AP_IDC_IMAGE_PATH), "");
      // A second tap with an empty list gets a plain notice under the same title, not the
      // question.
      m_driver.AnswerBox("Confirm Delete", plat::IDOK, "Nothing to delete");
      m_driver.Tap(AP_IDC_IMAGE_DELETE);
      m_driver.Tap(AP_IDC_IMAGE_CANCEL);
    });
    dialog.DoModal(MainHwnd());
  });
}

TEST_F(LayoutEditorTest, EditOnTheSettingsTabOpensTheEditorAndRefillsTheCombos) {
  Seen seen;
  Run(&seen, [&] {
    std::map<int32_t, int32_t> chosen;
    // For each type the last row found wins, so the user gets one existing layout per combo. For
    // invoices this has to be Service_Invoice, the one deleted below; otherwise the combo would
    // keep its selection.
    for (const auto& [field, type] : std::vector<std::pair<int32_t, std::string>>{
             {356, "CreditMemoPrintLayout"}, {378, "EstimatePrintLayout"},
             {387, "InvoicePrintLayout"}, {453, "PurchaseOrderPrintLayout"}}) {
      for (const auto& row : m_admin.Rows(kPrintInfo)) {
        if (row.Text(486) == type) chosen[field] = row.Number(481);
      }
    }
    const int32_t deleted = chosen[387];
    m_admin.Add(300, {{305, "Jo"}, {316, "Jo"}, {317, "2"}, {314, "1"},
                      {356, std::to_string(chosen[356])}, {378, std::to_string(chosen[378])},
                      {387, std::to_string(deleted)}, {453, std::to_string(chosen[453])}});
    // The user row was written straight to the database, so the test goes to the status page and
    // then to page 1 before it looks at the combos.
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kStatusPageIndex);
    AP_AdminApp::MainWindow()->Tabs().SelectPage(1);
    // CB_GETCURSEL answers the index of the selected entry, or -1 when nothing is selected.
    const auto selection = [&](int32_t id) {
      return plat::SendMessage(m_driver.Control(id), plat::CB_GETCURSEL, 0, 0);
    };
    for (int32_t id : {AP_IDC_USER_LAYOUT_CREDIT_MEMO, AP_IDC_USER_LAYOUT_ESTIMATE,
                       AP_IDC_USER_LAYOUT_INVOICE, AP_IDC_USER_LAYOUT_PURCHASE_ORDER}) {
      EXPECT_GE(selection(id), 0);
    }
    m_driver.OnDialog(kInvoiceEditor, [&] {
      m_driver.Choose(AP_IDC_LAYOUT_COMBO, "Service_Invoice");
      m_driver.AnswerBox("Delete Layout", plat::IDYES);
      m_driver.Tap(AP_IDC_LAYOUT_DELETE);
      m_driver.Tap(AP_IDC_LAYOUT_CANCEL);
    });
    m_driver.Tap(AP_IDC_USER_EDIT_INVOICE);
    // The user still refers to the deleted layout, so the refilled combo shows no selection and
    // does not move to another layout. The other three combos must keep theirs.
    EXPECT_EQ(selection(AP_IDC_USER_LAYOUT_INVOICE), -1);
    for (int32_t id : {AP_IDC_USER_LAYOUT_CREDIT_MEMO, AP_IDC_USER_LAYOUT_ESTIMATE,
                       AP_IDC_USER_LAYOUT_PURCHASE_ORDER}) {
      EXPECT_GE(selection(id), 0);
    }
  });
}

}  // namespace
