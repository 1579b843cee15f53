// The handheld program itself, headless over a device root made with the builder and played
// by driver scripts from the main window's Items tile: all kinds, one kind narrowed by the
// find box, a row without an editor, and Home; new items made through the kind menu, saved,
// listed and found again by a scan; the window tree dumped at each step.
#include <gtest/gtest.h>

#include <string>

#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/tests/DeviceProgramTesting.h"
#include "datamodel/UserPermissions.h"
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

TEST_F(ItemProgramTest, NewItemsMadeThroughTheKindMenuAreListedAndFoundByAScan) {
  DeviceDbBuilder db;
  db.SetAllPermissions(0x0041);
  const std::string income = std::to_string(db.AddAccount("Sales"));
  const std::string cogs = std::to_string(db.AddAccount("Cost of Goods"));
  const std::string asset = std::to_string(db.AddAccount("Inventory Asset"));
  db.SetUserConfig({{UCFG_DEFAULT_SERVICE_ITEM_ACCOUNTS, income},
                    {UCFG_DEFAULT_INVENTORY_ITEM_ACCOUNTS, income + "," + cogs + "," + asset},
                    {UCFG_BARCODE, "0"}});
  db.AddItem(ItemKind::Item, "Anchor");
  db.AddItem(ItemKind::ItemService, "Labour", {{"Barcode", "444"}});
  const auto dump = [this](const char* name) { return m_scripts.File(name); };
  m_scripts.WriteFile("Tovalo.1.script",
                      "tap 1094\n"
                      "dump " + dump("list.txt") + "\n"
                      "# New: the kind menu at the list's hidden anchor, Service Item\n"
                      "tap 1213\n"
                      "popup Service Item\n"
                      "dump " + dump("service.txt") + "\n"
                      "type 1292 Cleaning\n"
                      "tap 1299\n"
                      "dump " + dump("saved.txt") + "\n"
                      "tap 1297\n"
                      "dump " + dump("listed.txt") + "\n"
                      "# An inventory item: its name becomes its bar code\n"
                      "tap 1213\n"
                      "popup Inventory Item\n"
                      "type 1002 Bolts\n"
                      "tap 1224\n"
                      "tap 1220\n"
                      "scan Bolts\n"
                      "dump " + dump("scanned.txt") + "\n"
                      "tap 1220\n"
                      "scan 444\n"
                      "dump " + dump("labour.txt") + "\n"
                      "tap 1297\n"
                      "tap 1210\n"
                      "menu 1\n");
  ASSERT_EQ(Run({{"TOVALO_SCANNER", "1"}}), 0u);
  struct Seen {
    const char* dump;
    const char* text;
    bool shown;
  };
  const Seen seen[] = {
      {"list.txt", "items=2", true},
      // The kind menu chose a service item: its editor's main page on a new record.
      {"service.txt", "Edit 1292 \"\"", true},
      {"service.txt", "Edit 1002 ", false},
      {"saved.txt", "Edit 1292 \"Cleaning\"", true},
      // Back in the list on service items, the new one selected.
      {"listed.txt", "items=2 ", true},
      {"listed.txt", "selected focused \"Cleaning\"", true},
      {"listed.txt", "\"Anchor\"", false},
      // The new inventory item's name is its bar code: the scan opens its editor.
      {"scanned.txt", "Edit 1002 \"Bolts\"", true},
      {"labour.txt", "Edit 1292 \"Labour\"", true},
  };
  for (const Seen& s : seen) {
    const std::string tree = Dump(s.dump);
    EXPECT_EQ(tree.find(s.text) != std::string::npos, s.shown) << s.dump << ": " << s.text << "\n"
                                                              << tree;
  }
  EXPECT_EQ(Stored(CTRL_TABLE, CTRL_RECORD_REC_ID, CTRL_ITEM_FILTER), "1");
}

}  // namespace
