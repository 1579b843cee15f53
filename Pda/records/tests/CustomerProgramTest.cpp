// The handheld program itself, headless over a device root made with the builder and played
// by a driver script from the main window's Customers tile: the search, a customer opened, a
// new job saved under it, the list showing the job under its customer, and a new customer
// whose accented name the UTF-8 script types; the window tree dumped at each step.
#include <gtest/gtest.h>

#include <string>

#include "Pda/core/tests/DeviceProgramTesting.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceProgramTest;
using tovalo::testing::TempFolder;

using CustomerProgramTest = DeviceProgramTest;

TEST_F(CustomerProgramTest, AScriptSearchesOpensSmithAndAddsTheKitchenJob) {
  DeviceDbBuilder db;
  db.SetAllPermissions(0x0103);
  const int32_t acme = db.AddCustomer("Acme", {{"TotalBalance", "5.00"}});
  db.AddJob(acme, "Smith");
  db.AddCustomer("Smith", {{"TotalBalance", "120.00"}});
  db.AddCustomer("Zed");
  const auto dump = [this](const char* name) { return m_scripts.File(name); };
  m_scripts.WriteFile("Tovalo.1.script",
                      "tap 1027\n"
                      "dump " + dump("list.txt") + "\n"
                      "type 1002 sm\n"
                      "dump " + dump("search.txt") + "\n"
                      "tapitem 1025 0\n"
                      "dump " + dump("smith.txt") + "\n"
                      "tap 1109\n"
                      "answer Create New Job|yes\n"
                      "type 1114 Kitchen\n"
                      "tap 1122\n"
                      "dump " + dump("kitchen.txt") + "\n"
                      "tap 1027\n"
                      "dump " + dump("back.txt") + "\n"
                      "# a new customer with an accented name (the script is UTF-8)\n"
                      "tap 1027\n"
                      "type 1114 P\xC3\xA2tisserie No\xC3\xABl\n"
                      "tap 1122\n"
                      "dump " + dump("new.txt") + "\n"
                      "tap 1027\n"
                      "tap 1103\n"
                      "menu 1\n");
  ASSERT_EQ(Run(), 0u);
  const std::string list = TempFolder::ReadFile(dump("list.txt"));
  EXPECT_NE(list.find("items=4"), std::string::npos) << list;
  EXPECT_NE(list.find("\"  Smith\""), std::string::npos) << list;
  const std::string search = TempFolder::ReadFile(dump("search.txt"));
  EXPECT_NE(search.find("items=1 "), std::string::npos) << search;
  EXPECT_NE(search.find("\"Smith\" | \"120.00\""), std::string::npos) << search;
  const std::string smith = TempFolder::ReadFile(dump("smith.txt"));
  EXPECT_NE(smith.find("Edit 1114 \"Smith\""), std::string::npos) << smith;
  const std::string kitchen = TempFolder::ReadFile(dump("kitchen.txt"));
  EXPECT_NE(kitchen.find("Edit 1114 \"Kitchen\""), std::string::npos) << kitchen;
  // Back in the list (all customers again): the new job under Smith, selected.
  const std::string back = TempFolder::ReadFile(dump("back.txt"));
  const size_t smithRow = back.find("\"Smith\" | \"120.00\"");
  const size_t kitchenRow = back.find("selected focused \"  Kitchen\"");
  EXPECT_NE(smithRow, std::string::npos) << back;
  EXPECT_NE(kitchenRow, std::string::npos) << back;
  EXPECT_LT(smithRow, kitchenRow);
  const int32_t next = db.EnsureControl();
  EXPECT_EQ(Stored(1900, next - 2, 1910), "Smith:Kitchen");
  // Typed as UTF-8, stored as Windows-1252 (one byte a letter), dumped as UTF-8 again.
  EXPECT_EQ(Stored(1900, next - 1, 1909), "P\xE2tisserie No\xEBl");
  const std::string added = TempFolder::ReadFile(dump("new.txt"));
  EXPECT_NE(added.find("Edit 1114 \"P\xC3\xA2tisserie No\xC3\xABl\""), std::string::npos)
      << added;
}

}  // namespace
