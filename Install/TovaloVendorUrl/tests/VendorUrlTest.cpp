// The vendor address tool in this process: its dialog played by the test driver, its boxes by
// a script and Test URL by the recording launcher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "Install/TovaloVendorUrl/AP_VendorUrl.h"
#include "Install/TovaloVendorUrl/tests/VendorUrlFixtures.h"
#include "platform/os/plat_launcher.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_msgbox.h"
#include "testing/ForkedHolder.h"
#include "testing/MessageBoxScript.h"
#include "testing/TempFolder.h"
#include "testing/WindowTest.h"

namespace {

using tovalo::testing::ForkedHolder;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::TempFolder;
using tovalo::testing::WindowTest;
using namespace vendor_url_test;

const char kOld[] = "http://www.vendor.example/";

// Gives each test a fresh setup.exe holding kOld and a window folder of its own. Because of that
// folder, the tool's search for a running instance does not meet windows of programs outside the
// test.
class VendorUrlTest : public WindowTest {
 protected:
  VendorUrlTest() {
    // Windows are looked for among this test's processes only.
    plat::SetWindowMessagingFolder(m_windows.Path());
    AP_AddVendorUrlResources(Module());
    m_setup = MakeSetup(m_folder, std::string(kOld) + '\0');
  }
  // The destructor's body runs before the members are destroyed, so messaging is turned away from
  // m_windows while that folder still exists.
  ~VendorUrlTest() override { plat::SetWindowMessagingFolder(""); }

  // The edit's text while the dialog is up.
  std::string EditText() {
    // Filled with zeros, so the result is an empty string if no text is delivered.
    char text[512] = {};
    plat::GetDlgItemText(m_driver.CurrentWindow(), AP_IDC_VENDOR_URL, text, sizeof text);
    return text;
  }

  TempFolder m_windows;
  TempFolder m_folder;
  std::string m_setup;
};

TEST_F(VendorUrlTest, WithoutAnArgumentTheToolEndsWithMinusOneAndNoBox) {
  MessageBoxScript boxes;
  EXPECT_EQ(AP_VendorUrlMain({"TovaloVendorUrl"}), -1);
  // No box was expected and none may be recorded: a missing argument shows only in the result.
  EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(VendorUrlTest, OkWithAChangedAddressRewritesTheSetupProgram) {
  MessageBoxScript boxes;
  boxes.Expect(AP_kVendorUrlMsgCaption,
               "Update of VendorUrl into Setup.exe\ncompleted Successfully\nVendor Url setting "
               "is now:\n   https://reseller.example/support",
               plat::IDOK);
  // The handler has to be in place before AP_VendorUrlMain is called, since that call does not
  // return until the dialog has ended.
  m_driver.OnDialog(AP_kVendorUrlTitle, [&] {
    EXPECT_EQ(EditText(), kOld);
    m_driver.Type(AP_IDC_VENDOR_URL, "https://reseller.example/support");
    m_driver.Tap(plat::IDOK);
  });
  EXPECT_EQ(AP_VendorUrlMain({"TovaloVendorUrl", m_setup}), 0);
  // The comparison includes the closing NUL, so a write that left it out would fail here.
  EXPECT_EQ(ReadAddressBytes(m_setup), std::string("https://reseller.example/support") + '\0');
}

TEST_F(VendorUrlTest, OkUnchangedAndCancelLeaveTheFileUntouched) {
  struct Case {
    const char* name;
    const char* typed;  // null: nothing typed
    int32_t button;
  };
  const Case cases[] = {{"OK unchanged", nullptr, plat::IDOK},
                        {"OK with the same text typed", kOld, plat::IDOK},
                        {"Cancel after a change", "https://other.example/", plat::IDCANCEL},
                        {"Cancel", nullptr, plat::IDCANCEL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, though the file should be the same each time as none of the four
    // may write to it.
    const FileState before = StateOf(m_setup);
    // Nothing is expected of the script, so the success message, which follows a write, would show
    // up in Calls.
    MessageBoxScript boxes;
    m_driver.OnDialog(AP_kVendorUrlTitle, [&] {
      if (c.typed) m_driver.Type(AP_IDC_VENDOR_URL, c.typed);
      m_driver.Tap(c.button);
    });
    EXPECT_EQ(AP_VendorUrlMain({"TovaloVendorUrl", m_setup}), 0);
    EXPECT_TRUE(boxes.Calls().empty());
    // Also compares time and inode, so writing the same address back would count as a change.
    EXPECT_EQ(StateOf(m_setup), before);
  }
}

TEST_F(VendorUrlTest, TestUrlOpensOnlyWebAddressesWithTheDesktopsOpener) {
  struct Case {
    const char* typed;
    bool opened;
  };
  // The second address holds a space and shell characters. It must reach the opener whole, as one
  // argument, and its capital letters must not keep it from being accepted.
  const Case cases[] = {{"https://x.example", true},
                        {"HTTP://Y.example/a b;$(touch z)", true},
                        {"/bin/sh", false},
                        {"file:///etc/passwd", false},
                        {"httpx://z.example", false},
                        {"mailto:a@x.example", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    plat::RecordingLauncher launcher;
    MessageBoxScript boxes;
    // The refusal carries the dialog's title, not the caption of the tool's other messages. For an
    // accepted address no box is expected.
    if (!c.opened) boxes.Expect(AP_kVendorUrlTitle, AP_kOnlyWebAddresses, plat::IDOK);
    m_driver.OnDialog(AP_kVendorUrlTitle, [&] {
      m_driver.Type(AP_IDC_VENDOR_URL, c.typed);
      m_driver.Tap(AP_IDC_TEST_URL);
      // Test URL leaves the dialog open, so Cancel is needed to end it. It also drops the typed
      // text, which keeps the setup program unchanged for the next case.
      m_driver.Tap(plat::IDCANCEL);
    });
    EXPECT_EQ(AP_VendorUrlMain({"TovaloVendorUrl", m_setup}), 0);
    const std::vector<std::vector<std::string>> expected =
        c.opened ? std::vector<std::vector<std::string>>{{"xdg-open", c.typed}}
                 : std::vector<std::vector<std::string>>{};
    // For a refused address the list must be empty, so showing the box is not enough: the launcher
    // must not have been called.
    EXPECT_EQ(launcher.Calls(), expected);
  }
}

TEST_F(VendorUrlTest, ReadingFailuresEndWithTheirBoxBeforeTheDialog) {
  struct Case {
    const char* name;
    std::string content;  // empty: no file
    const char* text;
  };
  // The numbers tell the cases apart: 2 for a missing file, 1813 when no resource of the type is
  // found, 1814 when the type exists but under 176 instead of 175, and 13 for data that is there
  // but cannot be used.
  const Case cases[] = {
      {"no file", "", "Failed to load the tovalo setup GetLastError: 2"},
      {"no trailer", "MZ just a program",
       "Unable to open resource; FindResource() failed. GetLAstError: 1813"},
      {"the type but not the id", EncodeSetup({{119, 176, "http://a/"}}),
       "Unable to open resource; FindResource() failed. GetLAstError: 1814"},
      {"a damaged trailer", Damaged(EncodeSetup({{119, 175, "http://a/"}})),
       "Unable to open resource; FindResource() failed. GetLAstError: 13"},
      {"an empty resource", EncodeSetup({{119, 175, ""}}),
       "Unable to open resource; SizeofResource() failed. GetLAstError: 13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_folder.File("case.bin");
    // The cases share one file name, so what an earlier case left is removed first. With no file
    // there yet the call fails, which does no harm.
    std::remove(path.c_str());
    if (!c.content.empty()) m_folder.WriteFile("case.bin", c.content);
    MessageBoxScript boxes;
    boxes.Expect(AP_kVendorUrlMsgCaption, c.text, plat::IDOK);
    // No dialog handler is set, as the failure has to come before the dialog. The one box expected
    // is the message with the error.
    EXPECT_EQ(AP_VendorUrlMain({"TovaloVendorUrl", path}), -1);
    if (!c.content.empty()) {
      EXPECT_EQ(TempFolder::ReadFile(path), c.content);
    }
  }
}

TEST_F(VendorUrlTest, AnAddressWithoutItsNulIsTakenUpToTheResourcesEnd) {
  // MakeSetup uses the same name in the same folder each time, so this replaces the fixture's file
  // and the second call below replaces this one. Each run must therefore finish before the next
  // file is made.
  const std::string path = MakeSetup(m_folder, "http://no-nul.example");
  m_driver.OnDialog(AP_kVendorUrlTitle, [&] {
    EXPECT_EQ(EditText(), "http://no-nul.example");
    m_driver.Tap(plat::IDCANCEL);
  });
  EXPECT_EQ(AP_VendorUrlMain({"TovaloVendorUrl", path}), 0);
  // Text after a NUL inside the resource is not part of the address.
  const std::string inner = MakeSetup(m_folder, std::string("http://a.example\0junk", 21));
  m_driver.OnDialog(AP_kVendorUrlTitle, [&] {
    // Only the part before the NUL may reach the edit, although the resource goes on for four more
    // bytes.
    EXPECT_EQ(EditText(), "http://a.example");
    m_driver.Tap(plat::IDCANCEL);
  });
  EXPECT_EQ(AP_VendorUrlMain({"TovaloVendorUrl", inner}), 0);
}

// A setup program that cannot be written is left as it was, mode included, and the update's
// failure is shown with the system's error: in use by a running setup program (32), or one its
// owner may not write (5, also for root, whom no access check stops).
TEST_F(VendorUrlTest, ASetupProgramThatCannotBeWrittenIsNotRewritten) {
  struct Case {
    const char* name;
    bool locked;
    mode_t mode;
    const char* text;
  };
  const Case cases[] = {
      {"locked elsewhere", true, 0644, "BeginUpdateResource Failed GetLastError: 32"},
      {"read-only", false, 0444, "BeginUpdateResource Failed GetLastError: 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chmod(m_setup.c_str(), c.mode), 0);
    // Declared outside the branch so that the lock lasts through the tool's run. It goes at the
    // end of the iteration, before the read-only case, where the pointer stays null.
    std::unique_ptr<ForkedHolder> holder;
    if (c.locked) {
      holder = std::make_unique<ForkedHolder>([&] { return LockFile(m_setup); }, [] {});
      ASSERT_TRUE(holder->Took());
    }
    // Taken after chmod and the lock, so that the comparison below covers just what the tool does.
    const FileState before = StateOf(m_setup);
    MessageBoxScript boxes;
    boxes.Expect(AP_kVendorUrlMsgCaption, c.text, plat::IDOK);
    m_driver.OnDialog(AP_kVendorUrlTitle, [&] {
      // The text must differ from the old address; otherwise the tool would end with 0 and never
      // try to write.
      m_driver.Type(AP_IDC_VENDOR_URL, "https://reseller.example/");
      m_driver.Tap(plat::IDOK);
    });
    EXPECT_EQ(AP_VendorUrlMain({"TovaloVendorUrl", m_setup}), -1);
    EXPECT_EQ(StateOf(m_setup), before);
    struct stat info {};
    ASSERT_EQ(stat(m_setup.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits: a regular file's 0100644 becomes
    // 0644.
    EXPECT_EQ(info.st_mode & 07777, c.mode);
  }
}

}  // namespace
