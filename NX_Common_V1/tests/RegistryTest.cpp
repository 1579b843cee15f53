/*
 * Checks how NX_Registry reads, writes, deletes and opens values by path in a registry store kept
 * in a file. The fixture points the platform layer at temporary folders, so each test begins
 * without a store file. Tests go in through NX_Registry and often look at the result from the
 * other side, through plat::RegistryStore or the file itself. The failure tests look at both the
 * returned value and the NX_Status, since a read hands back its default whether the value is just
 * missing or the call failed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "NX_Common_V1/NX_Registry.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_registry.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::TempFolder;

// Begins with a root key, as every full path must, and ends without a backslash, because
// NX_Registry puts one between base and value path.
const char* const kProduct = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo";

// Gives each test its own work and device folders and a registry object based on the product key.
// The folder settings belong to the platform layer and not to this object, so they outlive a test
// unless they are cleared.
class RegistryTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so m_registry already exists when the folders are
  // set. An NX_Registry constructor that read the store would miss them.
  RegistryTest() {
    plat::SetWorkFolder(m_work.Path());
    plat::SetDeviceRoot(m_device.Path());
  }
  // Runs before the members are destroyed, so the settings stop naming the temporary folders while
  // those still exist.
  ~RegistryTest() override {
    plat::SetWorkFolder("");
    plat::SetDeviceRoot("");
  }

  // The store this build of the library uses, and the one it must leave alone.
#if defined(NX_BUILD_PDA)
  plat::RegistryStore Store() {
    return plat::RegistryStore::Device();
  }
  std::string OtherStoreFile() {
    return plat::RegistryStore::Desktop().FilePath();
  }
#else
  plat::RegistryStore Store() {
    return plat::RegistryStore::Desktop();
  }
  std::string OtherStoreFile() {
    return plat::RegistryStore::Device().FilePath();
  }
#endif

  TempFolder m_work;
  TempFolder m_device;
  NX_Registry m_registry{kProduct};
};

TEST_F(RegistryTest, MissingKeysAndValuesAnswerTheDefaultWithoutFailure) {
  NX_Status setup;  // no store file yet
  EXPECT_EQ(m_registry.GetString(setup, "DbLockProcess", "None"), "None");
  // Without this key each path below would fail at the key. With it, DbLockProcess lacks only its
  // value, while the paths under Missing lack the key too.
  ASSERT_TRUE(m_registry.SetString(setup, "Present", "1"));  // now the product key exists
  ASSERT_TRUE(setup.IsGood());
  // The last two paths reach the unnamed value: once by the name (Default), once by ending in a
  // backslash, which leaves the value name empty.
  const char* paths[] = {"DbLockProcess", "Missing\\Key\\Value", "(Default)", "Missing\\"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    NX_Status status;
    EXPECT_EQ(m_registry.GetString(status, path, "None"), "None");
    EXPECT_TRUE(status.IsGood());
    // Deleting what is not there counts as success, so callers need not look first.
    EXPECT_TRUE(m_registry.DeleteValue(status, path));
    EXPECT_TRUE(status.IsGood());
    NX_String valueName;
    // With false as the last argument a missing key is not created. The empty result then means
    // "not there", and only the status tells it from a failure.
    EXPECT_TRUE(m_registry.OpenKey(status, "Missing\\Key\\Value", valueName, false).IsEmpty());
    EXPECT_TRUE(status.IsGood());
  }
}

TEST_F(RegistryTest, SetStringCreatesKeysAndValuesReadBack) {
  NX_Status status;
  ASSERT_TRUE(m_registry.SetString(status, "Server\\Settings\\Server_HostPort", "8327"));
  ASSERT_TRUE(m_registry.SetString(status, "DbLockProcess", "Tovalo Admin Initialize"));
  ASSERT_TRUE(m_registry.SetString(status, "Server\\(Default)", "unnamed"));
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();

  // The shorter base and the longer value path join to the same full path, so the value must come
  // from the store and not from something m_registry remembers.
  NX_Registry other("HKEY_LOCAL_MACHINE\\SOFTWARE");  // another object, another base
  EXPECT_EQ(other.GetString(status, "Marlix\\Tovalo\\Server\\Settings\\Server_HostPort", ""),
            "8327");
  // Value names are found without regard to case.
  EXPECT_EQ(m_registry.GetString(status, "dblockprocess", "None"), "Tovalo Admin Initialize");
  EXPECT_EQ(m_registry.GetString(status, "Server\\(Default)", ""), "unnamed");
  EXPECT_TRUE(status.IsGood());

  NX_String valueName;
  EXPECT_EQ(m_registry.OpenKey(status, "Server\\Settings\\Server_HostPort", valueName, false),
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo\\Server\\Settings");
  EXPECT_EQ(valueName, "Server_HostPort");
  // With true the missing keys are created, though no value is written. The name (Default) comes
  // back as an empty value name.
  EXPECT_EQ(m_registry.OpenKey(status, "New\\Key\\(Default)", valueName, true),
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo\\New\\Key");
  EXPECT_EQ(valueName, "");
  EXPECT_EQ(Store().FindKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo\\New\\Key"),
            plat::kErrorSuccess);

  // The unnamed value is the empty name in the store; this build's store holds everything.
  plat::RegistryValue value;
  EXPECT_EQ(Store().GetValue(std::string(kProduct) + "\\Server", "", &value), plat::kErrorSuccess);
  EXPECT_EQ(value.data, "unnamed");
  EXPECT_FALSE(std::filesystem::exists(OtherStoreFile()));

  // Removes one value only; the value under Server\Settings must still be readable afterwards.
  ASSERT_TRUE(m_registry.DeleteValue(status, "DbLockProcess"));
  EXPECT_EQ(m_registry.GetString(status, "DbLockProcess", "None"), "None");
  EXPECT_EQ(m_registry.GetString(status, "Server\\Settings\\Server_HostPort", ""), "8327");
  EXPECT_TRUE(status.IsGood());
}

TEST_F(RegistryTest, ANumberIsNotAString) {
  // Written straight to the store, because SetString would make it a string.
  ASSERT_EQ(Store().SetValue(kProduct, "Count", plat::RegistryValue::Dword(5)),
            plat::kErrorSuccess);
  NX_Status status;
  // Unlike a missing value, one of the wrong type also leaves a message in the status, next to the
  // default.
  EXPECT_EQ(m_registry.GetString(status, "Count", "dflt"), "dflt");
  EXPECT_EQ(status.Description(),
            "Registry entry 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo\\Count' is not a "
            "string.");

  // Writing a string replaces the number.
  status.Reset();
  ASSERT_TRUE(m_registry.SetString(status, "Count", "6"));
  EXPECT_EQ(m_registry.GetString(status, "Count", "dflt"), "6");
  EXPECT_TRUE(status.IsGood());
}

// Base and value path are joined with a backslash, and the result has to start with a root key.
// SOFTWARE plus HKEY_LOCAL_MACHINE\Value fails because the root key stands in the middle, and the
// last case fails because a second root key follows the first.
TEST_F(RegistryTest, PathsWithoutALeadingRootKeyFail) {
  struct Case {
    const char* base;
    const char* valuePath;
  } cases[] = {
      {"SOFTWARE\\Marlix", "Value"},
      {"", "Value"},
      {"", ""},
      {"HKEY_LOCAL_MACHINE", ""},  // the root alone names a value, not a key
      {"SOFTWARE", "HKEY_LOCAL_MACHINE\\Value"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE", "HKEY_CURRENT_USER\\Value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.valuePath);
    NX_Registry registry(c.base);
    // The message shows the joined path as it is, so two empty parts give a lone backslash between
    // the quotes.
    const std::string expected = std::string("Unable to create registry path '") + c.base + "\\" +
                                 c.valuePath +
                                 "'\nas primary key (e.g HKEY_LOCAL_MACHINE) is not in path.";
    // Each call gets a fresh status, so a failure left by one cannot pass for a failure of the
    // next.
    NX_Status read;
    EXPECT_EQ(registry.GetString(read, c.valuePath, "dflt"), "dflt");
    EXPECT_EQ(read.Description(), expected.c_str());
    NX_Status write;
    EXPECT_FALSE(registry.SetString(write, c.valuePath, "x"));
    EXPECT_EQ(write.Description(), expected.c_str());
    NX_Status remove;
    EXPECT_FALSE(registry.DeleteValue(remove, c.valuePath));
    EXPECT_TRUE(remove.Failed());
    NX_Status open;
    NX_String valueName;
    EXPECT_TRUE(registry.OpenKey(open, c.valuePath, valueName, true).IsEmpty());
    EXPECT_TRUE(open.Failed());
  }
  // The path is refused before anything is stored: neither SetString nor OpenKey with create set
  // has left a file behind.
  EXPECT_FALSE(std::filesystem::exists(Store().FilePath()));
}

TEST_F(RegistryTest, ADamagedStoreGivesTheSystemTextAndIsKept) {
  const std::string damaged = "TVRG not a registry file";
  {
    // Binary mode keeps the bytes exact for the comparison at the end, and the file is closed
    // before the registry opens it.
    std::FILE* file = std::fopen(Store().FilePath().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(damaged.data(), 1, damaged.size(), file);
    std::fclose(file);
  }
  const char* expected =
      "Access to registry path 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo\\DbLock' failed.\n"
      "  System msg is: The configuration registry database is corrupt.";

  NX_Status read;
  EXPECT_EQ(m_registry.GetString(read, "DbLock", "None"), "None");
  EXPECT_EQ(read.Description(), expected);
  // The status carries the platform's error code as well as the text, so callers can tell this
  // failure from others.
  EXPECT_EQ(read.Code(), plat::kErrorBadDb);

  NX_Status write;
  EXPECT_FALSE(m_registry.SetString(write, "DbLock", "TovaloAdmin"));
  EXPECT_EQ(write.Description(), expected);

  NX_Status remove;
  EXPECT_FALSE(m_registry.DeleteValue(remove, "DbLock"));
  // DeleteValue reports in its own words and leaves out the system text that reading and writing
  // give.
  EXPECT_EQ(remove.Description(),
            "NX_Registry::DeleteValue(HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo\\DbLock) - "
            "failed.");

  NX_Status open;
  NX_String valueName;
  EXPECT_TRUE(m_registry.OpenKey(open, "DbLock", valueName, false).IsEmpty());
  EXPECT_EQ(open.Code(), plat::kErrorBadDb);

  // The attempted write must not replace a store that could not be read, or whatever it still held
  // would be lost.
  EXPECT_EQ(TempFolder::ReadFile(Store().FilePath()), damaged);
}

TEST(RegistrySystemErrorTextTest, NamesThePathAndTheSystemsText) {
  EXPECT_EQ(RegistrySystemErrorText("HKEY_USERS\\X", plat::kErrorAccessDenied),
            "Access to registry path 'HKEY_USERS\\X' failed.\n  System msg is: Access is "
            "denied.");
  // A code without a system text falls back to its number.
  EXPECT_EQ(RegistrySystemErrorText("HKEY_USERS\\X", 99999),
            "Access to registry path 'HKEY_USERS\\X' failed.\n  System msg is: Error 99999.");
}

}  // namespace
