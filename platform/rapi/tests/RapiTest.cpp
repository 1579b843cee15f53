/*
 * Runs the remote API against a temporary folder that serves as the device root, and checks the
 * outcome both through the API and directly on the disk. The device behind the API is one object
 * for the whole process, so the fixture resets it before and after each test; faults, sessions and
 * open files would otherwise leak from one test into the next. The tests cover the session start,
 * opening and sharing files, the standard folders, path mapping, faults set by a test, and
 * registry reads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_registry.h"
#include "platform/rapi/plat_rapi.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::TempFolder;

class PlatRapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetDeviceRoot(m_root.Path());
    plat::RapiResetDevice();
  }
  void TearDown() override {
    // Reset while the folder still exists, so that files a failed test left open are closed before
    // m_root is destroyed after TearDown.
    plat::RapiResetDevice();
    plat::SetDeviceRoot("");
  }

  std::string Content(const std::string& relative) const {
    return TempFolder::ReadFile(m_root.File(relative));
  }

  // Each test gets a fixture object of its own, and so a fresh folder.
  TempFolder m_root;
};

TEST_F(PlatRapiTest, SessionAnswersOnlyWhileTheDeviceIsCradled) {
  plat::RapiInit init;
  ASSERT_EQ(plat::RapiInitEx(&init), plat::kRapiOk);
  // A wait of 0 is enough, because a cradled device sets the event before RapiInitEx returns.
  EXPECT_EQ(plat::WaitForObject(init.initEvent, 0), plat::kWaitObject0);
  EXPECT_EQ(init.initResult, plat::kRapiOk);
  EXPECT_EQ(plat::RapiOpenSessions(), 1);
  EXPECT_EQ(plat::RapiUninit(), plat::kRapiOk);
  EXPECT_EQ(plat::RapiOpenSessions(), 0);

  plat::RapiSetCradled(false);
  plat::RapiInit absent;
  ASSERT_EQ(plat::RapiInitEx(&absent), plat::kRapiOk);
  // The event is never set, so a short wait tells as much as a long one. The session still counts
  // as open and has to be ended.
  EXPECT_EQ(plat::WaitForObject(absent.initEvent, 20), plat::kWaitTimeout);
  plat::RapiUninit();

  plat::RapiSetCradled(true);
  // A refusal shows only in initResult: the start still answers kRapiOk and the event is set, so a
  // caller has to look at all three.
  plat::RapiSetInitResult(plat::kRapiFail);
  plat::RapiInit refused;
  ASSERT_EQ(plat::RapiInitEx(&refused), plat::kRapiOk);
  EXPECT_EQ(plat::WaitForObject(refused.initEvent, 0), plat::kWaitObject0);
  EXPECT_EQ(refused.initResult, plat::kRapiFail);
  plat::RapiUninit();

  plat::RapiSetStartFails(true);
  plat::RapiInit failing;
  // A start that fails leaves no session behind, so no RapiUninit follows; the count of 0 at the
  // end relies on that.
  EXPECT_EQ(plat::RapiInitEx(&failing), plat::kRapiFail);
  plat::RapiInit wrongSize;
  wrongSize.size = 16;
  // Cleared first, so that the answer below can come only from the size, 16 instead of 12.
  plat::RapiSetStartFails(false);
  EXPECT_EQ(plat::RapiInitEx(&wrongSize), plat::kRapiInvalidArgument);
  EXPECT_EQ(plat::RapiOpenSessions(), 0);
}

TEST_F(PlatRapiTest, FilesOpenWithTheThreeDispositions) {
  const char16_t* path = u"\\Data.txt";
  // Open-existing needs the file.
  EXPECT_EQ(plat::RapiCreateFile(path, plat::kRapiGenericRead, plat::kRapiShareRead,
                                 plat::kRapiOpenExisting),
            plat::kRapiInvalidFile);
  EXPECT_EQ(plat::RapiGetLastError(), plat::kErrorFileNotFound);

  // Create-always creates, and empties what is there.
  for (const char* text : {"first text", "new"}) {
    // The second pass writes 3 bytes where 10 stood. Without the emptying the file would read
    // "newst text" instead of "new".
    plat::RapiFile file =
        plat::RapiCreateFile(path, plat::kRapiGenericRead | plat::kRapiGenericWrite,
                             plat::kRapiShareRead, plat::kRapiCreateAlways);
    ASSERT_NE(file, plat::kRapiInvalidFile);
    uint32_t written = 0;
    EXPECT_TRUE(plat::RapiWriteFile(file, text, static_cast<uint32_t>(strlen(text)), &written));
    EXPECT_EQ(written, strlen(text));
    EXPECT_TRUE(plat::RapiCloseHandle(file));
  }
  EXPECT_EQ(Content("Data.txt"), "new");

  // Open-always keeps the content and starts at 0; it creates a missing file.
  plat::RapiFile file = plat::RapiCreateFile(path, plat::kRapiGenericRead | plat::kRapiGenericWrite,
                                             plat::kRapiShareRead, plat::kRapiOpenAlways);
  ASSERT_NE(file, plat::kRapiInvalidFile);
  char buffer[16] = {};
  uint32_t read = 0;
  // Asks for 16 bytes and gets 3: a short read at the end of the file is a success, and the count
  // tells how much of the buffer is valid.
  EXPECT_TRUE(plat::RapiReadFile(file, buffer, sizeof buffer, &read));
  EXPECT_EQ(std::string(buffer, read), "new");
  // Moves from reading to writing by way of a positioning call, which a C stream opened for both
  // needs in between. The "+" lands at offset 3, and a null count pointer is accepted.
  EXPECT_TRUE(plat::RapiSetFilePointer(file, 0, plat::kRapiFileEnd));
  EXPECT_TRUE(plat::RapiWriteFile(file, "+", 1, nullptr));

  // While it is open for writing and shared for reading, others may read it, when they share
  // the writing, but not write it or delete it.
  EXPECT_EQ(plat::RapiCreateFile(path, plat::kRapiGenericRead, plat::kRapiShareRead,
                                 plat::kRapiOpenExisting),
            plat::kRapiInvalidFile);
  plat::RapiFile reader =
      plat::RapiCreateFile(path, plat::kRapiGenericRead,
                           plat::kRapiShareRead | plat::kRapiShareWrite, plat::kRapiOpenExisting);
  EXPECT_NE(reader, plat::kRapiInvalidFile);
  // Refused from both sides: this open shares nothing, and the first handle shares only reading.
  // The refusal comes before the file is opened, so the content is unchanged.
  EXPECT_EQ(plat::RapiCreateFile(path, plat::kRapiGenericWrite, 0, plat::kRapiOpenAlways),
            plat::kRapiInvalidFile);
  EXPECT_EQ(plat::RapiGetLastError(), plat::kErrorSharingViolation);
  EXPECT_FALSE(plat::RapiDeleteFile(path));
  EXPECT_TRUE(plat::RapiCloseHandle(reader));
  EXPECT_TRUE(plat::RapiCloseHandle(file));
  // The number left the table with the first close, so the second one fails.
  EXPECT_FALSE(plat::RapiCloseHandle(file));
  EXPECT_EQ(Content("Data.txt"), "new+");

  plat::RapiFile created =
      plat::RapiCreateFile(u"\\Fresh.txt", plat::kRapiGenericWrite, 0, plat::kRapiOpenAlways);
  EXPECT_NE(created, plat::kRapiInvalidFile);
  plat::RapiCloseHandle(created);
  EXPECT_TRUE(std::filesystem::exists(m_root.File("Fresh.txt")));
}

// A device that answers a session has the folders every handheld has, whatever its folder held
// before (an install puts the program's shortcut into the start menu); one that is not cradled
// or refuses the session gets nothing.
TEST_F(PlatRapiTest, ADeviceThatAnswersHasTheFoldersADeviceHas) {
  const char* const folders[] = {"Windows", "Windows/Start Menu", "Windows/Start Menu/Programs",
                                 "Program Files", "My Documents"};
  // The folders are made inside RapiInitEx, so ending the session at once does not take them away.
  const auto session = [] {
    plat::RapiInit init;
    EXPECT_EQ(plat::RapiInitEx(&init), plat::kRapiOk);
    plat::RapiUninit();
  };
  plat::RapiSetCradled(false);
  session();
  plat::RapiSetCradled(true);
  plat::RapiSetInitResult(plat::kRapiFail);
  session();
  // Has to come before the first session that is answered, which makes the folder.
  EXPECT_FALSE(std::filesystem::exists(m_root.File("Windows")));
  plat::RapiSetInitResult(plat::kRapiOk);
  std::filesystem::create_directories(m_root.File("windows"));  // one it had, in its own case
  session();
  for (const char* folder : folders) {
    // The names are plain ASCII, so each char widens to one unit. The '/' inside them is left as
    // it is, since device paths take it as a separator too.
    const std::u16string path = u"\\" + std::u16string(folder, folder + std::strlen(folder));
    EXPECT_EQ(plat::RapiGetFileAttributes(path.c_str()), plat::kRapiAttributeDirectory) << folder;
  }
  // Linux tells "Windows" from "windows", so this shows that no second folder was made beside the
  // existing one.
  EXPECT_FALSE(std::filesystem::exists(m_root.File("Windows"))) << "the folder it had is used";
  EXPECT_TRUE(std::filesystem::is_directory(m_root.File("windows/Start Menu/Programs")));
}

TEST_F(PlatRapiTest, DevicePathsStayInsideTheDeviceAndIgnoreCase) {
  // No session has been started in this test, so the standard folders are not there yet and this
  // call can create one of them.
  ASSERT_TRUE(plat::RapiCreateDirectory(u"\\Program Files"));
  ASSERT_TRUE(plat::RapiCreateDirectory(u"\\program files\\Tovalo"));
  EXPECT_FALSE(plat::RapiCreateDirectory(u"\\PROGRAM FILES"));
  EXPECT_EQ(plat::RapiGetLastError(), plat::kErrorAlreadyExists);
  // Only one level is made at a time; a missing parent is not created on the way.
  EXPECT_FALSE(plat::RapiCreateDirectory(u"\\Missing\\Below"));
  EXPECT_TRUE(std::filesystem::is_directory(m_root.File("Program Files/Tovalo")));
  EXPECT_EQ(plat::RapiGetFileAttributes(u"\\PROGRAM FILES\\tovalo"), plat::kRapiAttributeDirectory);

  plat::RapiFile file = plat::RapiCreateFile(u"\\Program Files\\Tovalo\\Tovalo.exe",
                                             plat::kRapiGenericWrite, 0, plat::kRapiCreateAlways);
  plat::RapiCloseHandle(file);
  EXPECT_EQ(plat::RapiGetFileAttributes(u"/program files/TOVALO/tovalo.EXE"),
            plat::kRapiAttributeNormal);
  EXPECT_EQ(plat::RapiGetFileAttributes(u"\\Program Files\\Tovalo\\Other.exe"),
            plat::kRapiInvalidAttributes);

  // ".." never climbs out of the device; a unit that has no 8-bit form names nothing.
  for (const char16_t* escape : {u"\\..\\escape.txt", u"\\Program Files\\..\\..\\..\\escape.txt"}) {
    // The open may succeed with a file inside the root or fail; either is accepted. What counts is
    // that nothing appears beside the root folder, which is checked after the loop.
    plat::RapiFile outside =
        plat::RapiCreateFile(escape, plat::kRapiGenericWrite, 0, plat::kRapiCreateAlways);
    if (outside != plat::kRapiInvalidFile) plat::RapiCloseHandle(outside);
  }
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(m_root.Path()).parent_path() / "escape.txt"));
  // U+015C has the low byte 0x5C, the backslash. Cut to 8 bits the path would become "\\x" and
  // name another file, so it has to be refused.
  EXPECT_EQ(plat::RapiCreateFile(u"\\\u015Cx", plat::kRapiGenericWrite, 0, plat::kRapiCreateAlways),
            plat::kRapiInvalidFile);
  EXPECT_EQ(plat::RapiGetLastError(), plat::kErrorInvalidName);
}

TEST_F(PlatRapiTest, DeleteShortcutAndFaults) {
  m_root.WriteFile("App.exe", "program");
  m_root.WriteFile("Other.exe", "program");
  EXPECT_TRUE(plat::RapiCreateShortcut(u"\\App.lnk", u"\"\\App.exe\""));
  EXPECT_EQ(Content("App.lnk"), "\"\\App.exe\"");

  // Set and cleared in different spellings: both "\app.EXE" and "\App.exe" are kept under
  // "app.exe".
  plat::RapiSetFileLocked("\\app.EXE", true);
  EXPECT_FALSE(plat::RapiDeleteFile(u"\\App.exe"));
  EXPECT_EQ(plat::RapiGetLastError(), plat::kErrorSharingViolation);
  EXPECT_EQ(plat::RapiCreateFile(u"\\App.exe", plat::kRapiGenericRead, plat::kRapiShareRead,
                                 plat::kRapiOpenExisting),
            plat::kRapiInvalidFile);
  plat::RapiSetFileLocked("\\App.exe", false);

  // Without the leading backslash on purpose; the key drops it, so the fault still meets
  // "\Other.exe".
  plat::RapiSetDeleteFails("Other.exe", true);
  EXPECT_FALSE(plat::RapiDeleteFile(u"\\Other.exe"));
  EXPECT_EQ(plat::RapiGetLastError(), plat::kErrorAccessDenied);
  EXPECT_TRUE(std::filesystem::exists(m_root.File("Other.exe")));

  EXPECT_TRUE(plat::RapiDeleteFile(u"\\App.exe"));
  EXPECT_FALSE(std::filesystem::exists(m_root.File("App.exe")));
  // The file is gone by now, so the same call that just succeeded fails.
  EXPECT_FALSE(plat::RapiDeleteFile(u"\\App.exe"));
}

TEST_F(PlatRapiTest, RegistryValuesOfTheDevice) {
  plat::RegistryStore store = plat::RegistryStore::Device();
  ASSERT_EQ(store.SetValue("HKEY_LOCAL_MACHINE\\Ident", "Name",
                           plat::RegistryValue::String("Pocket\xE9")),
            plat::kErrorSuccess);
  ASSERT_EQ(store.SetValue("HKEY_LOCAL_MACHINE\\Ident", "Number", plat::RegistryValue::Dword(7)),
            plat::kErrorSuccess);

  char16_t units[16] = {};
  uint32_t size = sizeof units;
  uint32_t type = 0;
  // Asked for as "name" although it was stored as "Name": value names match without regard to
  // case.
  EXPECT_EQ(plat::RapiRegQueryValue(u"HKEY_LOCAL_MACHINE\\Ident", u"name", &type, units, &size),
            plat::kErrorSuccess);
  EXPECT_EQ(type, plat::kRegString);
  EXPECT_EQ(size, 8u * sizeof(char16_t));  // seven units and the terminating one
  EXPECT_EQ(std::u16string(units), u"Pocket\u00E9");

  // Four bytes hold two units, too few for the string. The call fails but still answers the 16
  // bytes needed, so a caller can retry with a larger buffer.
  uint32_t small = 4;
  EXPECT_EQ(plat::RapiRegQueryValue(u"HKEY_LOCAL_MACHINE\\Ident", u"Name", &type, units, &small),
            plat::kRapiErrorMoreData);
  EXPECT_EQ(small, 16u);

  uint32_t number = 0;
  // The size goes in as the room and comes back as the length, so it is filled in again before the
  // buffer changes. A number arrives as its four raw bytes, not widened like a string.
  size = sizeof number;
  EXPECT_EQ(plat::RapiRegQueryValue(u"HKEY_LOCAL_MACHINE\\Ident", u"Number", &type, &number, &size),
            plat::kErrorSuccess);
  EXPECT_EQ(type, plat::kRegDword);
  EXPECT_EQ(number, 7u);

  size = sizeof units;
  EXPECT_EQ(plat::RapiRegQueryValue(u"HKEY_LOCAL_MACHINE\\Ident", u"Missing", &type, units, &size),
            plat::kErrorFileNotFound);
  EXPECT_EQ(plat::RapiRegQueryValue(u"HKEY_LOCAL_MACHINE\\Nothing", u"Name", &type, units, &size),
            plat::kErrorFileNotFound);
}

}  // namespace
