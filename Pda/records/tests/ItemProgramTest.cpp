// The handheld program itself, headless over a device root made with the builder and played
// by a driver script from the main window's Items tile: all kinds, one kind narrowed by the
// find box, a row without an editor, and Home; the window tree dumped at each step.
#include <gtest/gtest.h>

#include <string>

#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/tests/DeviceProgramTesting.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceProgramTest;
using tovalo::testing::TempFolder;

using ItemProgramTest = DeviceProgramTest;

TEST_F(ItemProgramTest, AScriptBrowsesTheItemsFromTheTile) {
  DeviceDbBuilder db;
  db.SetAllPermissions(0x0041);
  const int32_t bolt = db.AddItem(ItemKind::Item, "Bolt", {{"Barcode", "111"}});
  db.AddSubItem(ItemKind::Item, bolt, "M6");
  db.AddItem(ItemKind::Item, "Elbow");
  db.AddItem(ItemKind::ItemService, "Labour");
  db.AddItem(ItemKind::ItemSalesTax, "VAT");
  const auto dump = [this](const char* name) { return m_scripts.File(name); };
  m_scripts.WriteFile("Tovalo.1.script",
                      "tap 1094\n"
                      "dump " + dump("all.txt") + "\n"
                      "choose 1216 Inventory Item\n"
                      "type 1214 bo\n"
                      "dump " + dump("bo.txt") + "\n"
                      "choose 1216 Item Sales Tax\n"
                      "tapitem 1211 0\n"
                      "answer Item Sales Tax|ok\n"
                      "dump " + dump("tax.txt") + "\n"
                      "tap 1210\n"
                      "dump " + dump("home.txt") + "\n"
                      "menu 1\n");
  ASSERT_EQ(Run(), 0u);
  const std::string all = TempFolder::ReadFile(dump("all.txt"));
  EXPECT_NE(all.find("items=5"), std::string::npos) << all;
  EXPECT_NE(all.find("\"  M6\""), std::string::npos) << all;
  const std::string bo = TempFolder::ReadFile(dump("bo.txt"));
  EXPECT_NE(bo.find("items=2 "), std::string::npos) << bo;
  EXPECT_EQ(bo.find("\"Elbow\""), std::string::npos) << bo;
  const std::string tax = TempFolder::ReadFile(dump("tax.txt"));
  EXPECT_NE(tax.find("items=1 "), std::string::npos) << tax;
  const std::string home = TempFolder::ReadFile(dump("home.txt"));
  EXPECT_EQ(home.find("1211"), std::string::npos) << home;  // the list is gone
  // The kind shown last is kept for the next list.
  EXPECT_EQ(Stored(CTRL_TABLE, CTRL_RECORD_REC_ID, CTRL_ITEM_FILTER), "8");
}

}  // namespace
