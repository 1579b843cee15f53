// Device files over the remote API (desktop build), against the device layer's folder.
#ifndef NX_BUILD_PDA

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "NX_Common_V1/NX_Rapi.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_registry.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::TempFolder;

// Each test works on two temporary folders: one stands for the device's file system, the other for
// the desktop. The device settings belong to the plat layer and not to the fixture, so they are
// reset both before and after a test to keep one test's settings out of the next.
class RapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetDeviceRoot(m_device.Path());
    plat::RapiResetDevice();
  }
  void TearDown() override {
    plat::RapiResetDevice();
    plat::SetDeviceRoot("");
  }

  // Takes a path relative to the device root without the leading backslash: what NX_Rapi calls
  // "\Old.exe" is "Old.exe" here. Reading the folder directly checks the result without going
  // through the code under test.
  std::string OnDevice(const std::string& relative) const {
    return TempFolder::ReadFile(m_device.File(relative));
  }
  bool ExistsOnDevice(const std::string& relative) const {
    return std::filesystem::exists(m_device.File(relative));
  }
  // A failed ASSERT_EQ returns only from this helper; the calling test is marked as failed but
  // runs on.
  void SetDeviceName(const plat::RegistryValue& value) {
    ASSERT_EQ(plat::RegistryStore::Device().SetValue("HKEY_LOCAL_MACHINE\\Ident", "Name", value),
              plat::kErrorSuccess);
  }

  // As fixture members, both folders outlive TearDown(), so the device root is cleared before its
  // folder object is destroyed.
  TempFolder m_device;
  TempFolder m_desktop;
};

TEST_F(RapiTest, ConnectToACradledDeviceAndEndTheSession) {
  {
    // The inner block ends the object's life before the session count is checked again.
    NX_Rapi rapi;
    NX_Status status;
    EXPECT_TRUE(rapi.Connect(status));
    EXPECT_TRUE(rapi.IsConnected());
    EXPECT_TRUE(status.IsGood());
    EXPECT_EQ(plat::RapiOpenSessions(), 1);
  }
  EXPECT_EQ(plat::RapiOpenSessions(), 0);  // the destructor ended it
}

TEST_F(RapiTest, ConnectWithoutADeviceTimesOutQuietly) {
  plat::RapiSetCradled(false);
  // The short timeout keeps the test from waiting long for a device that never answers.
  plat::RapiSetConnectTimeoutMillis(50);
  {
    NX_Rapi rapi;
    NX_Status status;
    EXPECT_FALSE(rapi.Connect(status));
    EXPECT_FALSE(rapi.IsConnected());
    EXPECT_TRUE(status.IsGood());
    // The object is still alive here, so it is Connect() that ended the session and not the
    // destructor. The count after the block then shows that the destructor did not end it a second
    // time.
    EXPECT_EQ(plat::RapiOpenSessions(), 0);  // ended again at once
  }
  EXPECT_EQ(plat::RapiOpenSessions(), 0);

  // A device that answers with an error is not connected either; a start that fails is
  // reported.
  plat::RapiSetCradled(true);
  // The device is cradled again, so this attempt gets an answer, and the answer is an error. As
  // with the timeout, Connect() returns false and leaves the status good; only a start that fails
  // puts an error in it.
  plat::RapiSetInitResult(plat::kRapiFail);
  NX_Rapi refused;
  NX_Status status;
  EXPECT_FALSE(refused.Connect(status));
  EXPECT_TRUE(status.IsGood());
  plat::RapiSetStartFails(true);
  NX_Rapi failing;
  EXPECT_FALSE(failing.Connect(status));
  EXPECT_STREQ(status.Description().c_str(), "CeRapiInitEx() failed.");
  EXPECT_EQ(plat::RapiOpenSessions(), 0);
}

TEST_F(RapiTest, DesktopFilesAreCopiedWhole) {
  std::string large(200000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  std::string source = m_desktop.WriteFile("Tovalo.exe", large);
  std::string empty = m_desktop.WriteFile("Empty.txt", "");
  // The old device file is 100000 bytes longer than the new one, so a copy that wrote over it
  // without cutting it off would leave a tail of 'x'.
  m_device.WriteFile("Old.exe", std::string(300000, 'x'));

  // Connect() is not called in this test: the copy works on a newly made NX_Rapi.
  NX_Rapi rapi;
  NX_Status status;
  EXPECT_TRUE(rapi.CopyDesktopFileToDevice(status, NX_Path(source.c_str()), "\\Old.exe"));
  EXPECT_EQ(OnDevice("Old.exe"), large);  // replaced, not merged
  EXPECT_TRUE(rapi.CopyDesktopFileToDevice(status, NX_Path(empty.c_str()), "\\Empty.txt"));
  // Existence is checked apart from the contents, because an empty source must still produce a
  // file on the device.
  EXPECT_TRUE(ExistsOnDevice("Empty.txt"));
  EXPECT_EQ(OnDevice("Empty.txt"), "");
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();

  std::string missing = m_desktop.File("Missing.exe");
  EXPECT_FALSE(rapi.CopyDesktopFileToDevice(status, NX_Path(missing.c_str()), "\\Missing.exe"));
  EXPECT_EQ(std::string(status.Description().c_str()),
            "NX_Rapi::CopyDesktopFileToDevice() failed because desktop file '" + missing +
                "' does not exist.");
  EXPECT_FALSE(ExistsOnDevice("Missing.exe"));

  // Clears the missing-file error, so the next comparison sees only the message of the locked
  // file.
  status.Reset();
  plat::RapiSetFileLocked("\\Old.exe", true);
  EXPECT_FALSE(rapi.CopyDesktopFileToDevice(status, NX_Path(source.c_str()), "\\Old.exe"));
  EXPECT_STREQ(status.Description().c_str(), "Failed to open file '\\Old.exe'");
}

TEST_F(RapiTest, FoldersAndShortcuts) {
  NX_Rapi rapi;
  NX_Status status;
  EXPECT_TRUE(rapi.CreateDeviceDirectory(status, "\\Program Files"));
  EXPECT_TRUE(rapi.CreateDeviceDirectory(status, "\\Program Files\\Tovalo"));
  // The existing folder is found although the case differs.
  EXPECT_TRUE(rapi.CreateDeviceDirectory(status, "\\PROGRAM FILES\\Tovalo"));  // exists: fine
  EXPECT_TRUE(status.IsGood());
  m_device.WriteFile("Program Files/Tovalo/Tovalo.exe", "program");
  // A file that already has the name is not accepted as an existing directory, unlike the folder
  // above.
  EXPECT_FALSE(rapi.CreateDeviceDirectory(status, "\\Program Files\\Tovalo\\Tovalo.exe"));
  EXPECT_STREQ(status.Description().c_str(),
               "Failed to create device directory: '\\Program Files\\Tovalo\\Tovalo.exe'");

  // A name without ".lnk" gets it; earlier shortcuts under both names are removed first.
  status.Reset();
  m_device.WriteFile("Tovalo", "old plain");
  m_device.WriteFile("Tovalo.lnk", "old shortcut");
  EXPECT_TRUE(rapi.CreateDeviceShortcut(status, "\\Tovalo", "\\Program Files\\Tovalo\\Tovalo.exe"))
      << status.Description().c_str();
  EXPECT_FALSE(ExistsOnDevice("Tovalo"));
  // The shortcut's contents are just the target path in double quotes, with no line end.
  EXPECT_EQ(OnDevice("Tovalo.lnk"), "\"\\Program Files\\Tovalo\\Tovalo.exe\"");
  // The suffix is recognised in any case, so "\Start.LNK" does not become "\Start.LNK.lnk".
  EXPECT_TRUE(
      rapi.CreateDeviceShortcut(status, "\\Start.LNK", "\\Program Files\\Tovalo\\Tovalo.exe"));
  EXPECT_TRUE(ExistsOnDevice("Start.LNK"));

  // One case for each step that can fail: checking the target, removing an earlier shortcut, and
  // writing the new one. The last two messages name the path with ".lnk" already added.
  struct Case {
    const char* shortcut;
    const char* target;
    const char* error;
  } cases[] = {
      {"\\Tovalo", "\\Program Files\\Tovalo\\Missing.exe",
       "Target application '\\Program Files\\Tovalo\\Missing.exe' does not exist. Shortcut will "
       "not create correctly."},
      {"\\Locked", "\\Program Files\\Tovalo\\Tovalo.exe",
       "Unable to remove existing device shortcut '\\Locked.lnk'"},
      {"\\NoFolder\\Tovalo", "\\Program Files\\Tovalo\\Tovalo.exe",
       "Failed to create device shortcut '\\NoFolder\\Tovalo.lnk' to target '\\Program "
       "Files\\Tovalo\\Tovalo.exe'"},
  };
  // The shortcut must exist and also refuse deletion for the second case to fail at the removal
  // step.
  m_device.WriteFile("Locked.lnk", "held");
  plat::RapiSetDeleteFails("\\Locked.lnk", true);
  for (const Case& c : cases) {
    // A new status for each case keeps the message of one failure out of the next comparison.
    NX_Status failed;
    EXPECT_FALSE(rapi.CreateDeviceShortcut(failed, c.shortcut, c.target)) << c.shortcut;
    EXPECT_STREQ(failed.Description().c_str(), c.error);
  }
}

TEST_F(RapiTest, DeviceName) {
  NX_Rapi rapi;
  NX_Status status;
  // No name has been stored yet, so the read fails and the result is empty.
  EXPECT_TRUE(rapi.GetDeviceName(status).IsEmpty());
  EXPECT_STREQ(status.Description().c_str(), "GetDeviceName() failed.");

  // The name ends in a byte above 0x7F, which must come back unchanged.
  SetDeviceName(plat::RegistryValue::String("Pocket_PC\xE9"));
  status.Reset();
  EXPECT_STREQ(rapi.GetDeviceName(status).c_str(), "Pocket_PC\xE9");
  EXPECT_TRUE(status.IsGood());

  // 250 units and the terminating one do not fit the 500 bytes read.
  SetDeviceName(plat::RegistryValue::String(std::string(250, 'n')));
  EXPECT_TRUE(rapi.GetDeviceName(status).IsEmpty());
  EXPECT_STREQ(status.Description().c_str(), "GetDeviceName() failed.");
  // The longest name that fits: 249 units and the terminating one make 250, which at two bytes
  // each fill the 500 bytes exactly.
  SetDeviceName(plat::RegistryValue::String(std::string(249, 'n')));
  status.Reset();
  EXPECT_EQ(rapi.GetDeviceName(status).GetLength(), 249);

  // The value can be read but is not text, which gives a message of its own, different from that
  // of a failed read.
  SetDeviceName(plat::RegistryValue::Dword(5));
  EXPECT_TRUE(rapi.GetDeviceName(status).IsEmpty());
  EXPECT_STREQ(status.Description().c_str(),
               "GetDeviceName(HKEY_LOCAL_MACHINE\\Ident\\Name) did not return a string value.");
}

TEST_F(RapiTest, DeviceFileModesAndLines) {
  NX_Status status;
  // Constructing the object only records the path and mode. The missing file is reported by
  // Open(), and Exists() can be asked before that.
  NX_RapiFile missing("\\Settings.ini", "rb");
  EXPECT_FALSE(missing.Exists());
  EXPECT_FALSE(missing.Open(status));
  EXPECT_STREQ(status.Description().c_str(), "Failed to open file '\\Settings.ini'");

  status.Reset();
  {
    // The block closes the file through the destructor before its contents are read from the
    // folder.
    NX_RapiFile file("\\Settings.ini", "w+b");
    ASSERT_TRUE(file.Open(status));
    EXPECT_TRUE(file.Exists());
    EXPECT_TRUE(file.WriteLine(status, "[SyncSettings]"));
    // The length limits the line to its first 13 characters, "HostPort=8000". WriteLine() adds the
    // CR LF itself, after the shortened text.
    EXPECT_TRUE(file.WriteLine(status, "HostPort=8000 and more", 13));
    // A second Open() is refused while the file is open, and the lines already written are kept.
    EXPECT_FALSE(file.Open(status));
    EXPECT_STREQ(status.Description().c_str(), "Attempt to re-open file '\\Settings.ini'");
  }
  EXPECT_EQ(OnDevice("Settings.ini"), "[SyncSettings]\r\nHostPort=8000\r\n");

  // "a+b" appends to what is there; "w+b" empties it.
  status.Reset();
  {
    NX_RapiFile file("\\Settings.ini", "a+b");
    ASSERT_TRUE(file.Open(status));
    EXPECT_TRUE(file.WriteLine(status, "PdaName=P1"));
  }
  EXPECT_EQ(OnDevice("Settings.ini"), "[SyncSettings]\r\nHostPort=8000\r\nPdaName=P1\r\n");
  {
    // Opening in this mode drops the three lines written earlier, so the single byte is all that
    // remains.
    NX_RapiFile file("\\Settings.ini", "w+b");
    ASSERT_TRUE(file.Open(status));
    EXPECT_TRUE(file.Write(status, "x", 1));
  }
  EXPECT_EQ(OnDevice("Settings.ini"), "x");

  NX_RapiFile reader("\\Settings.ini", "rb");
  ASSERT_TRUE(reader.Open(status));
  // The mode is enforced when writing: the file opened without complaint, and Write() then fails
  // with the path in its message.
  EXPECT_FALSE(reader.Write(status, "y", 1));
  EXPECT_STREQ(status.Description().c_str(), "NX_RapiFile::Write(\\Settings.ini) failed.");
  // The file is closed first, so Delete() does not run while this object still holds it open.
  reader.Close();
  EXPECT_TRUE(reader.Delete());
  EXPECT_FALSE(reader.Exists());

  status.Reset();
  NX_RapiFile unnamed;
  EXPECT_FALSE(unnamed.Open(status));
  EXPECT_STREQ(status.Description().c_str(), "No file path for NX_File::Open().");
  NX_RapiFile other(NX_Path(), "r+");
  other.SetPath("\\Other.txt");
  EXPECT_FALSE(other.Open(status));  // a mode the device files do not offer
}

}  // namespace

#endif  // NX_BUILD_PDA
