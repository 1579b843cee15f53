// The handheld program itself, headless over a device root made with the builder and played
// by a driver script from the main window's Vendors tile: a new vendor whose 1099 box is
// refused for its tax id, then completed and saved, then Create PO opening the purchase order
// editor for it; the window tree dumped at each step.
#include <gtest/gtest.h>

#include <string>

#include "Pda/core/tests/DeviceProgramTesting.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceProgramTest;
using tovalo::testing::TempFolder;

using VendorProgramTest = DeviceProgramTest;

TEST_F(VendorProgramTest, ANewVendorIsRefusedForItsTaxIdThenSavedAndGetsAPurchaseOrder) {
  DeviceDbBuilder db;
  db.SetAllPermissions(0x0103);
  db.AddVendor("Acme Supply", {{"Balance", "12.50"}});
  db.AddVendor("Zed");
  const auto dump = [this](const char* name) { return m_scripts.File(name); };
  m_scripts.WriteFile("Tovalo.1.script",
                      "tap 1345\n"
                      "dump " + dump("list.txt") + "\n"
                      "tap 1336\n"
                      "type 1002 Birch Supply\n"
                      "tap 1349\n"
                      "type 1363 9 Birch Rd\n"
                      "type 1366 Portland\n"
                      "type 1367 OR\n"
                      "type 1368 97201\n"
                      "tap 1375\n"
                      "check 1016\n"
                      "type 1383 12-3456789\n"
                      "tap 1387\n"
                      "answer Invalid Tax Id|ok\n"
                      "dump " + dump("refused.txt") + "\n"
                      "type 1383 123456789\n"
                      "tap 1387\n"
                      "dump " + dump("saved.txt") + "\n"
                      "tap 1379\n"
                      "answer Create New PO|yes\n"
                      "dump " + dump("po.txt") + "\n");
  ASSERT_EQ(Run(), 0u);
  const std::string list = TempFolder::ReadFile(dump("list.txt"));
  EXPECT_NE(list.find("\"Acme Supply\" | \"12.50\""), std::string::npos) << list;
  const std::string refused = TempFolder::ReadFile(dump("refused.txt"));
  EXPECT_NE(refused.find("Edit 1383 \"12-3456789\""), std::string::npos) << refused;
  const int32_t next = db.EnsureControl();
  const int32_t birch = next - 2;  // the vendor, then the purchase order's id
  EXPECT_EQ(Stored(6900, birch, 6909), "Birch Supply");
  EXPECT_EQ(Stored(6900, birch, 6939), "123456789");
  EXPECT_EQ(Stored(6900, birch, 6940), "1");
  EXPECT_EQ(Stored(6900, birch, 6920), "OR");
  const std::string po = TempFolder::ReadFile(dump("po.txt"));
  // The purchase order's header, its vendor fixed.
  EXPECT_NE(po.find("ComboBox 1598 \"Birch Supply\" disabled"), std::string::npos) << po;
}

}  // namespace
