// The scanner of the handheld (NX_ScanMarlix) over the scanner library's stand-in, the run-time
// function loader it finds the library with, and the scan path of the window objects: reads
// armed for the active window that takes them, delivered, cancelled and closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_FunctionLoader.h"
#include "Pda/core/NX_ScanMarlix.h"
#include "platform/ce/plat_library.h"
#include "platform/ce/plat_scanner.h"
#include "platform/os/plat_error.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"
#include "testing/WindowTest.h"

namespace {

using namespace plat;
using tovalo::testing::LogCapture;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::WindowTest;
using Lines = std::vector<std::string>;

// Only the addresses of these two functions matter, to tell which one a lookup returned.
void Hello() {}
void Other() {}

// A failed lookup is reported twice, as a text in the thread's status and as the last error code,
// and the two must agree on whether the library or the function was missing.
TEST(FunctionLoaderTest, FailuresGoIntoTheThreadStatusAndTheTablesLibrariesAreKept) {
  NX_Status& thread = NX_Status::ThreadStatus();
  // Hello can be found by name or by ordinal 7, while Other has ordinal 0 and is looked up by
  // name.
  RegisterLibrary(u"coredll.dll", {{u"Hello", 7, &Hello}});
  RegisterLibrary(u"Extra.dll", {{u"Other", 0, &Other}});

  // An older text must be replaced by the next failure, not kept or added to.
  thread.SetDescription("an earlier failure");
  EXPECT_EQ(LoadLibraryFunction(u"Missing.dll", 0, u"Hello"), nullptr);
  EXPECT_EQ(std::string(thread.Description().c_str()),
            "Failed to load library Missing.dll while searching for function Hello");
  EXPECT_EQ(GetLastError(), kErrorModNotFound);
  EXPECT_EQ(LoadLibraryFunction(u"coredll.dll", 0, u"Goodbye"), nullptr);
  EXPECT_EQ(std::string(thread.Description().c_str()),
            "Failed to find function Goodbye in library coredll.dll");
  EXPECT_EQ(GetLastError(), kErrorProcNotFound);

  // Each call starts with a clear status; names compare without regard to case, and an
  // ordinal wins over the name.
  const uint32_t coreLoads = LibraryLoadCount(u"coredll.dll");
  EXPECT_EQ(LoadLibraryFunction(u"CoreDll.DLL", 0, u"Hello"), &Hello);
  EXPECT_TRUE(thread.IsGood());
  EXPECT_EQ(LoadLibraryFunction(u"coredll.dll", 7, u"Whatever"), &Hello);
  // An ordinal that matches nothing fails even though the name beside it exists: there is no
  // falling back to the name.
  EXPECT_EQ(LoadLibraryFunction(u"coredll.dll", 8, u"Hello"), nullptr);
  EXPECT_EQ(LoadLibraryFunction(nullptr, 0, u"Hello"), nullptr);
  EXPECT_EQ(LoadLibraryFunction(u"coredll.dll", 0, nullptr), nullptr);
  // The table's library was loaded once; any other library at every call.
  EXPECT_EQ(LibraryLoadCount(u"coredll.dll") - coreLoads, 1u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoadLibraryFunction(u"extra.dll", 0, u"Other"), &Other);
  EXPECT_EQ(LibraryLoadCount(u"extra.dll"), 3u);

  // A library that went away is not reached through what was kept of it.
  UnregisterLibrary(u"coredll.dll");
  EXPECT_EQ(LoadLibraryFunction(u"coredll.dll", 0, u"Hello"), nullptr);
  EXPECT_TRUE(thread.Failed());
  UnregisterLibrary(u"Extra.dll");
  // The thread's status outlives the test, so it is cleared for the next one.
  thread.Reset();
}

TEST(ScannerOwnerTest, TheHandheldApplicationOwnsTheDeviceScanner) {
  AP_App app;
  EXPECT_TRUE(app.GetScanner()->IsA("NX_ScanMarlix"));
}

// A Linux host normally has libc and libm, so a loader that reached the file system could succeed
// here. Instead each name must give 0 and the module error.
TEST(FunctionLoaderTest, NothingIsLoadedFromTheFileSystem) {
  for (const char16_t* name : {u"/lib/x86_64-linux-gnu/libc.so.6", u"libc.so.6", u"libm.so.6",
                               u"\\Windows\\coredll.dll"}) {
    EXPECT_EQ(LoadLibraryW(name), 0u);
    EXPECT_EQ(GetLastError(), kErrorModNotFound);
  }
  NX_Status::ThreadStatus().Reset();
}

// Each case writes a block by hand: the used size, the result, the label's position and the label.
// The label may only be read up to the used size, and a used size larger than the block makes the
// view invalid.
TEST(ScanBufferTest, TheBufferIsReadWithinItsUsedSizeAndTheBlock) {
  struct Case {
    const char* name;
    uint32_t used;
    uint32_t position;  // 0: the field is left 0
    std::u16string label;
    bool valid;
    uint32_t result;
    std::u16string text;
  };
  const uint32_t kDefault = kScanBufferDefaultTextPosition;
  // The used size minus the label's position gives the bytes left for text, two per unit. Six
  // bytes hold "ABC" of "ABCD"; five hold only "AB", as the odd byte is dropped. With twelve bytes
  // the text still ends at the first zero unit.
  const Case cases[] = {
      {"a label ending in its NUL", kDefault + 12, kDefault, u"AB\0CD", true, 0, u"AB"},
      {"a label ending at the used size", kDefault + 6, kDefault, u"ABCD", true, 0, u"ABC"},
      {"an odd used size drops the half unit", kDefault + 5, kDefault, u"ABCD", true, 0, u"AB"},
      {"the label where the header puts it", 300, 200, u"XYZ", true, 0, u"XYZ"},
      {"a position past the used size", 150, 200, u"XYZ", true, 0, u""},
      {"a position far past the block", 300, 0xFFFFFFF0u, u"XYZ", true, 0, u""},
      {"too short for the position: the label at 124", 20, 0, u"", true, 0, u""},
      {"too short for the result: read as 0", 12, 0, u"", true, 0, u""},
      {"a header claiming more than the block", NX_SCAN_BUFFER_SIZE + 1, kDefault, u"AB", false, 0,
       u""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block(NX_SCAN_BUFFER_SIZE, 0);
    PutU32LE(block.data() + kScanBufferUsedOffset, c.used);
    PutU32LE(block.data() + kScanBufferResultOffset, kScannerErrorDecodeFailed);
    // The failure code stays in the block only when the used size is below 20. With a used size of
    // 12 the expected result is still 0, which shows that a field outside the used size is not
    // read.
    if (c.used >= 20) PutU32LE(block.data() + kScanBufferResultOffset, 0);
    PutU32LE(block.data() + kScanBufferTextPositionOffset, c.position);
    // A position of 0 or far outside the block would make the test itself write in the wrong
    // place, so the label then goes to the default position. A reader that wrongly fell back to
    // that position would return "XYZ" and fail the case.
    const uint32_t at = c.position && c.position < 2000 ? c.position : kDefault;
    for (size_t i = 0; i < c.label.size(); ++i) {
      // Only the low byte of each unit is written; the high byte is already zero, which is enough
      // for these plain ASCII labels.
      block[at + 2 * i] = static_cast<uint8_t>(c.label[i]);
    }
    const NX_ScanBufferView view = NX_ReadScanBuffer(block.data(), NX_SCAN_BUFFER_SIZE);
    EXPECT_EQ(view.valid, c.valid) << c.name;
    EXPECT_EQ(view.result, c.result) << c.name;
    EXPECT_EQ(std::u16string(view.text.c_str()), c.text) << c.name;
  }
}

// --- The scanner over the stand-in --------------------------------------------------------

class ScanningApp : public NX_App {
 public:
  explicit ScanningApp(NX_ScanMarlix* scanner) : NX_App(scanner) {}
};

LRESULT HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// The window class is registered at the first call only and the outcome is remembered, because
// every fixture creates two of these windows.
HWND CreateHost() {
  static const bool registered = [] {
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = HostProc;
    windowClass.lpszClassName = "ScannerTestHost";
    return RegisterClass(windowClass) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowEx(0, "ScannerTestHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                        200, 0, 0, 0, nullptr);
}

// A window that records its scans, and whether the next read was armed when each came.
class ScanWnd : public NX_Wnd {
 public:
  explicit ScanWnd(bool scannerUser) : NX_Wnd(nullptr, scannerUser) {}
  void OnScan(const NX_String& text) override {
    scans.push_back(text.c_str());
    // Noted inside the handler, because by the time a test looks the state may have changed.
    armedWhenScanned.push_back(IsScannerReadArmed());
  }
  Lines scans;
  std::vector<bool> armedWhenScanned;
};

class ScannerTest : public WindowTest {
 protected:
  // Members are initialized in the order they are declared, so m_scanner must stay declared before
  // m_app, which receives it. The host windows exist before this body runs and are attached once
  // the library is installed.
  ScannerTest() : m_scanner(new NX_ScanMarlix), m_app(m_scanner) {
    InstallScannerLibrary();
    m_user.Attach(m_userWindow);
    m_other.Attach(m_otherWindow);
    // Drops the lines written during setup, so tests count only their own.
    m_log.Clear();
  }
  ~ScannerTest() override {
    // Closing calls into the library to cancel, flush and free the buffer, so it has to come
    // before the library is removed.
    m_scanner->Close();
    RemoveScannerLibrary();
    NX_Status::ThreadStatus().Reset();
  }

  Lines LogLines() const { return m_log.Lines(); }
  size_t CountLines(const std::string& prefix) const {
    const Lines lines = LogLines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }
  // Pumping until idle lets everything the activation set off finish, so the caller can check the
  // result at once.
  void Activate(HWND window) {
    SetActiveWindow(window);
    m_driver.PumpUntilIdle();
  }

  LogCapture m_log;
  MessageBoxScript m_boxes;  // no box is expected
  NX_ScanMarlix* m_scanner;
  ScanningApp m_app;
  HWND m_userWindow = CreateHost();
  HWND m_otherWindow = CreateHost();
  ScanWnd m_user{true};
  ScanWnd m_other{false};
};

TEST_F(ScannerTest, WithoutTheLibraryActivationArmsNothingAndTheNextOneTriesAgain) {
  RemoveScannerLibrary();
  // Going to the other window first makes the next step a real change of the active window, even
  // if the user window was active already.
  Activate(m_otherWindow);
  Activate(m_userWindow);
  EXPECT_EQ(CountLines("PollForScan"), 0u);
  EXPECT_FALSE(m_scanner->IsOpen());
  // Scan data sent while the scanner is closed is answered with 1 but never reaches OnScan.
  EXPECT_EQ(SendMessage(m_userWindow, NX_WM_SCANDATA, 1, 0), 1);
  EXPECT_TRUE(m_user.scans.empty());

  // The library appears (as a device would get it): the next activation opens the scanner.
  InstallScannerLibrary();
  Activate(m_otherWindow);
  Activate(m_userWindow);
  EXPECT_TRUE(m_scanner->IsOpen());
  const Lines lines = LogLines();
  // The line carries the window handle as eight hex digits. Request number 1 shows that the
  // earlier activation without a library used up no number.
  const std::string armed =
      "PollForScan, HWND=" + std::string(LogFormat("%08x", unsigned(m_userWindow)).c_str()) +
      ", Req=1";
  EXPECT_NE(std::find(lines.begin(), lines.end(), armed), lines.end()) << armed;
  EXPECT_TRUE(IsScannerReadArmed());
}

TEST_F(ScannerTest, TwoScansInARowBothArriveAndLeavingTheWindowCancelsTheRead) {
  Activate(m_userWindow);
  ASSERT_TRUE(ScanLabel("0012345"));
  // Pumping delivers the first label and arms the next read; without an armed read the second
  // label would not be taken.
  m_driver.PumpUntilIdle();
  ASSERT_TRUE(ScanLabel("0067890"));
  m_driver.PumpUntilIdle();
  EXPECT_EQ(m_user.scans, (Lines{"0012345", "0067890"}));
  // Each scan handler ran with the next read already armed.
  EXPECT_EQ(m_user.armedWhenScanned, (std::vector<bool>{true, true}));
  // One read was armed by the activation and one more by each of the two scans.
  EXPECT_EQ(CountLines("PollForScan"), 3u);

  // A window that takes no reads cancels the pending one.
  const uint32_t pending = m_scanner->PendingRequestId();
  ASSERT_NE(pending, 0u);
  // Cleared so that the cancellation is the first line of the log below.
  m_log.Clear();
  Activate(m_otherWindow);
  EXPECT_FALSE(IsScannerReadArmed());
  EXPECT_EQ(LogLines().front(), "Scan disabled, Req=" + std::to_string(pending));
  // With no read armed the label is refused, and the final count of two scans confirms that it was
  // not delivered later.
  EXPECT_FALSE(ScanLabel("lost"));

  // Deactivation alone cancels too.
  Activate(m_userWindow);
  EXPECT_TRUE(IsScannerReadArmed());
  SendMessage(m_userWindow, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(IsScannerReadArmed());
  EXPECT_EQ(m_user.scans.size(), 2u);
}

TEST_F(ScannerTest, AReadThatEndedWithAResultDeliversNothingAndArmsNothing) {
  Activate(m_userWindow);
  // The read already armed will end with this code instead of a label, although ScanLabel still
  // reports that a read took it.
  SetNextReadResult(kScannerErrorDecodeFailed);
  // Empties the list of library calls, so the empty list at the end proves that no new read was
  // started after the failed one.
  TakeScannerCalls();
  ASSERT_TRUE(ScanLabel("0012345"));
  m_driver.PumpUntilIdle();
  EXPECT_TRUE(m_user.scans.empty());
  EXPECT_FALSE(IsScannerReadArmed());
  EXPECT_TRUE(TakeScannerCalls().empty());
}

// Each case breaks one step of opening. PollForScan opens the scanner on demand, so Init's text
// reaches the thread's status, and no read may be logged for a scanner that did not open.
TEST_F(ScannerTest, OpeningFailuresLeaveTheirTextsInTheStatusAndTheScannerClosed) {
  struct Case {
    ScannerCall call;
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {ScannerCall::kOpen, kScannerErrorDeviceNotFound,
       "NX_ScanMarlix::Init() failed - BrOpen() failed."},
      {ScannerCall::kEnable, kScannerErrorHardwareFault,
       "NX_ScanMarlix::Init() failed - BrEnable() failed. Error BR_ERR_HARDWARE_FAULT"},
      {ScannerCall::kAllocBuffer, kScannerErrorNoMemory,
       "NX_ScanMarlix::Init() failed - not enough memory for buffer."},
  };
  for (const Case& c : cases) {
    FailScannerCall(c.call, c.code);
    m_log.Clear();
    m_scanner->PollForScan(m_userWindow, NX_WM_SCANDATA);
    EXPECT_EQ(std::string(NX_Status::ThreadStatus().Description().c_str()), c.text);
    EXPECT_FALSE(m_scanner->IsOpen()) << c.text;
    EXPECT_EQ(CountLines("PollForScan"), 0u) << c.text;
    // The next try opens the scanner once the fault is gone.
    FailScannerCall(c.call, 0);
    m_scanner->PollForScan(m_userWindow, NX_WM_SCANDATA);
    // A successful try also clears the text that the failed one left.
    EXPECT_TRUE(NX_Status::ThreadStatus().IsGood()) << c.text;
    EXPECT_TRUE(m_scanner->IsOpen()) << c.text;
    // Closed again so that the next case goes through the whole opening and meets its own fault.
    m_scanner->Close();
  }
}

TEST_F(ScannerTest, CloseCancelsAReadThatIsStillPendingInTheBuffer) {
  // The library could not cancel the scanner's read: the buffer still says it is pending.
  m_scanner->PollForScan(m_userWindow, NX_WM_SCANDATA);
  // Built before Close, while the request is still pending. The 1 is the handle of this first
  // opening; the scanner opened again below gets 2.
  const std::string read = "CancelRead 1 " + std::to_string(m_scanner->PendingRequestId());
  FailScannerCall(ScannerCall::kCancelRead, kScannerErrorHardwareFault);
  TakeScannerCalls();
  m_scanner->Close();
  // The failing cancel is tried twice, and the rest of the closing still runs in this order.
  EXPECT_EQ(TakeScannerCalls(),
            (Lines{read, read, "Flush 1", "Disable 1", "FreeBuffer", "Close 1"}));
  EXPECT_FALSE(m_scanner->IsOpen());

  // A read that was cancelled is not cancelled twice; a failed flush leaves the scanner
  // enabled.
  FailScannerCall(ScannerCall::kCancelRead, 0);
  FailScannerCall(ScannerCall::kFlush, kScannerErrorHardwareFault);
  m_scanner->PollForScan(m_userWindow, NX_WM_SCANDATA);
  const std::string second = "CancelRead 2 " + std::to_string(m_scanner->PendingRequestId());
  TakeScannerCalls();
  m_scanner->Close();
  // The cancel appears once because it succeeded. Disable is missing after the failed flush, yet
  // the buffer and the handle are still released.
  EXPECT_EQ(TakeScannerCalls(), (Lines{second, "Flush 2", "FreeBuffer", "Close 2"}));
}

TEST_F(ScannerTest, SetDecoderParamGrowsTheBlockToTheValuesItWrites) {
  NX_Status status;
  m_scanner->Init(status);
  ASSERT_TRUE(status.IsGood());
  struct Case {
    uint32_t used;
    int32_t first;
    uint32_t second;
    uint32_t usedAfter;
  };
  // The first value lies at offset 12 and the second at 16, four bytes each, so writing them needs
  // a used size of 16 or 20. A first value of -1 or a second of 0xFFFFFFFF is not written. With
  // only the second given, 12 still grows to 20; with neither it stays 12, and 40 is never cut
  // down.
  const Case cases[] = {
      {12, 5, 9, 20},           {16, 5, 9, 20},  {20, 5, 9, 20},
      {12, 5, 0xFFFFFFFFu, 16}, {12, -1, 9, 20}, {12, -1, 0xFFFFFFFFu, 12},
      {40, 5, 9, 40},
  };
  // Each case gets a decoder of its own, 3 to 9, so values left in one block cannot satisfy the
  // next case.
  uint32_t decoder = 3;
  for (const Case& c : cases) {
    SetDecoderBlockUsed(decoder, c.used);
    EXPECT_EQ(m_scanner->SetDecoderParam(decoder, c.first, c.second), 0u);
    const std::vector<uint8_t> block = DecoderBlock(decoder);
    EXPECT_EQ(GetU32LE(block.data() + kDecoderBlockUsedOffset), c.usedAfter) << c.used;
    EXPECT_EQ(GetU32LE(block.data() + 12), c.first == -1 ? 0u : uint32_t(c.first)) << c.used;
    EXPECT_EQ(GetU32LE(block.data() + 16), c.second == 0xFFFFFFFFu ? 0u : c.second) << c.used;
    ++decoder;
  }
  // When the current block cannot be fetched, the library's code is returned unchanged.
  FailScannerCall(ScannerCall::kGetDecoderParams, kScannerErrorBadDecoder);
  EXPECT_EQ(m_scanner->SetDecoderParam(1, 5, 9), kScannerErrorBadDecoder);
}

// The names run up to 0xA000002C. The next code, and 0, get the general text with the code as a
// signed 32-bit number: 0xA000002D is 2684354605, which less 4294967296 gives -1610612691.
TEST_F(ScannerTest, ErrorTextNamesTheLibrarysCodes) {
  NX_String text;
  m_scanner->ErrorText(text, 0xA0000001u);
  EXPECT_STREQ(text.c_str(), "BR_ERR_BAD_HANDLE");
  m_scanner->ErrorText(text, 0xA000002Cu);
  EXPECT_STREQ(text.c_str(), "BR_ERR_UNKNOWN");
  m_scanner->ErrorText(text, 0xA000002Du);
  EXPECT_STREQ(text.c_str(), "Unknown scanner error '-1610612691'");
  m_scanner->ErrorText(text, 0);
  EXPECT_STREQ(text.c_str(), "Unknown scanner error '0'");
}

}  // namespace
