// The handheld program itself, headless over a device root made with the builder, with the
// scanner's stand-in, played by a driver script: a new invoice for a fixture customer written
// on its lines page by Add (an item picked from the Items list, its quantity set in the line
// editor), an item group added and cancelled, a second item scanned, and saved. The window
// tree is dumped after each step; the stored invoice is read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/tests/DeviceProgramTesting.h"
#include "datamodel/Schemas.h"

namespace {

using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceProgramTest;

using TxnLinesProgramTest = DeviceProgramTest;

// The stored invoices' lines, each "description x quantity", in their stored order.
std::vector<std::string> StoredLines() {
  NX_SchemaTable* table = PdaSchema.FindTableById(8300);
  const NX_SchemaField* desc = table->FindFieldByName("Desc");
  const NX_SchemaField* quantity = table->FindFieldByName("Quantity");
  NX_Recordset set(new NX_Filter(table, 8301));
  NX_Status status;
  std::vector<std::string> lines;
  if (!set.OpenDefault(status)) return lines;
  for (; !set.IsBOF() && !set.IsEOF(); set.MoveNext(status)) {
    const NX_FieldValue* count = set.FieldByDef(quantity);
    lines.push_back(std::string(set.FieldByDef(desc)->Text().c_str()) + " x " +
                    std::to_string(count ? static_cast<int>(count->GetDouble()) : 0));
  }
  return lines;
}

// The stored invoices, each "customer subtotal".
std::vector<std::string> StoredInvoices() {
  NX_SchemaTable* table = PdaSchema.FindTableById(8100);
  const NX_SchemaField* customer = table->FindFieldByName("CustomerName");
  const NX_SchemaField* subtotal = table->FindFieldByName("Subtotal");
  NX_Recordset set(new NX_Filter(table, 8101));
  NX_Status status;
  std::vector<std::string> invoices;
  if (!set.OpenDefault(status)) return invoices;
  for (; !set.IsBOF() && !set.IsEOF(); set.MoveNext(status)) {
    invoices.push_back(std::string(set.FieldByDef(customer)->Text().c_str()) + " " +
                       set.FieldByDef(subtotal)->Text().c_str());
  }
  return invoices;
}

TEST_F(TxnLinesProgramTest, AnInvoiceIsWrittenByAddAGroupCancelledAScanAndSaved) {
  DeviceDbBuilder db;
  db.SetAllPermissions(0x0001);
  db.AddCustomer("Acme");
  const int32_t widget = db.AddItem(ItemKind::Item, "Widget",
                                    {{"SalesDesc", "widget"}, {"SalesPrice", "4.10"}});
  const int32_t labour =
      db.AddItem(ItemKind::ItemService, "Labour", {{"Desc", "labour"}, {"Price", "20.00"}});
  db.AddItemGroup("Kit", {{ItemKind::Item, widget, "2"}, {ItemKind::ItemService, labour, "1"}});
  db.AddItem(ItemKind::Item, "Gadget",
             {{"SalesDesc", "gadget"}, {"SalesPrice", "1.50"}, {"Barcode", "222"}});
  const auto dump = [this](const char* name) { return "dump " + m_scripts.File(name) + "\n"; };
  m_scripts.WriteFile("Tovalo.1.script",
                      "# a new invoice from the Invoices list, for Acme\n"
                      "tap 1427\n"
                      "tap 1424\n"
                      "tap 1428\n"
                      "row 1025 Acme\n"
                      "tap 1438\n" +
                          dump("lines.txt") +
                          "# Add: Widget from the Items list, 3 of them\n"
                          "tap 1453\n" +
                          dump("items.txt") +
                          "row 1211 Widget\n" +
                          dump("editor.txt") +
                          "type 1003 3\n"
                          "tap 1027\n" +
                          dump("added.txt") +
                          "# Add: the Kit group, cancelled in the line editor\n"
                          "tap 1453\n"
                          "row 1211 Kit\n" +
                          dump("group.txt") +
                          "tap 1030\n" +
                          dump("cancelled.txt") +
                          "# a scanned Gadget, taken as it comes\n"
                          "scan 222\n" +
                          dump("scanned.txt") +
                          "tap 1027\n" +
                          dump("beforesave.txt") +
                          "menu 1450\n" +
                          dump("saved.txt") +
                          "tap 1452\n"
                          "tap 1423\n"
                          "menu 1\n");
  ASSERT_EQ(Run({{"TOVALO_SCANNER", "1"}}), 0u);
  const auto holds = [this](const char* name, const std::string& text) {
    const std::string dumped = Dump(name);
    EXPECT_NE(dumped.find(text), std::string::npos) << name << " lacks " << text << "\n" << dumped;
  };
  const auto lacks = [this](const char* name, const std::string& text) {
    const std::string dumped = Dump(name);
    EXPECT_EQ(dumped.find(text), std::string::npos) << name << " has " << text << "\n" << dumped;
  };
  // The new invoice's lines page: the blank row only, no total yet.
  holds("lines.txt", "SysListView32 1444 \"\" @0,28 240x196 items=1 ");
  // The foot as the layout puts it with the input panel down: the totals under "Total:", Add,
  // Insert and Remove beside them.
  holds("lines.txt", "Static 1463 \"$ 0.00\" @124,238 ");
  holds("lines.txt", "Static 1464 \"$ 0.00\" @124,253 ");
  holds("lines.txt", "Static 1453 \"Add\" @184,240 ");
  // Add opens the Items list; the chosen Widget comes back as a line, its editor open on it.
  holds("items.txt", "SysListView32 1211");
  holds("items.txt", "\"Kit\"");
  holds("editor.txt", "row 0 selected focused \"Widget\" | \"widget\" | \"1\" | \"4.10\"");
  holds("editor.txt", "Edit 1003 \"1\"");
  holds("editor.txt", "Button 1027 \"OK\" @6,162 ");  // the input panel is up
  // OK: the quantity 3 and the totals recomputed.
  holds("added.txt", "\"Widget\" | \"widget\" | \"3\" | \"4.10\" | \"\" | \"12.30\"");
  holds("added.txt", "Static 1464 \"$ 12.30\"");
  lacks("added.txt", "Edit 1003");
  // The group's line and its two members; Cancel right after removes all three.
  holds("group.txt", "items=5 ");
  holds("group.txt", "\"Kit\" | \"Kit\"");
  holds("group.txt", "\"Labour\" | \"labour\" | \"1\" | \"20.00\"");
  holds("cancelled.txt", "items=2 ");
  lacks("cancelled.txt", "Kit");
  holds("cancelled.txt", "Static 1464 \"$ 12.30\"");
  // The scan appends Gadget and opens the line editor on it.
  holds("scanned.txt", "\"Gadget\" | \"gadget\" | \"1\" | \"1.50\" | \"\" | \"1.50\"");
  holds("scanned.txt", "Edit 1002 \"gadget\"");
  holds("beforesave.txt", "Static 1464 \"$ 13.80\"");
  holds("saved.txt", "Static 1464 \"$ 13.80\"");
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"widget x 3", "gadget x 1"}));
  EXPECT_EQ(StoredInvoices(), std::vector<std::string>{"Acme 13.80"});
}

}  // namespace
