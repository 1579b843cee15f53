// The item editors' shared rules over a device database made with the builder: the default
// accounts read from the desktop's settings, and the parent check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/records/AP_ItemRules.h"

namespace {

using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceScreenTest;

// Runs the default account reader and the parent check against a real device database, because
// their answers depend on which records are stored. Each test adds its records through m_db and
// then walks a table of cases. The ids the builder returns go into the inputs and the expected
// answers, so the cases follow whatever numbers the database gives out. The wording of the refusal
// boxes is compared last.
class ItemRulesTest : public DeviceScreenTest {
 protected:
  DeviceDbBuilder m_db;
};

TEST_F(ItemRulesTest, DefaultAccountsNameOnlyStoredAccounts) {
  const int32_t income = m_db.AddAccount("Sales");
  const int32_t cogs = m_db.AddAccount("Cost of Goods");
  const int32_t asset = m_db.AddAccount("Stock");
  const std::string i = std::to_string(income), c = std::to_string(cogs),
                    a = std::to_string(asset);
  struct Case {
    std::string setting;
    std::vector<int32_t> ids;
  };
  // The answer has as many places as the caller asks for, and a bad entry costs only its own
  // place. A blank, the Cost of Goods id, a blank, x and an empty entry read as that id, 0, 0. A
  // fourth entry such as 77 is dropped, and a short list is filled up with zeros.
  const Case cases[] = {
      {i + "," + c + "," + a, {income, cogs, asset}},
      {i + "," + c, {income, cogs, 0}},
      {"", {0, 0, 0}},
      {"abc", {0, 0, 0}},
      {" " + c + " ,x,", {cogs, 0, 0}},
      {"999999," + c + ",-" + a, {0, cogs, 0}},  // no such account; a negative id
      {i + "," + c + "," + a + ",77", {income, cogs, asset}},
      {std::string(100000, '9') + "," + std::string(5000, ','), {0, 0, 0}},
      {"\"" + i + "\"," + c + ",\"x", {income, cogs, 0}},  // a quoting fault keeps what was read
  };
  for (const Case& k : cases) {
    // One setting is over 100000 characters long, so the trace shows just its start.
    SCOPED_TRACE(k.setting.substr(0, 40));
    EXPECT_EQ(AP_DefaultItemAccounts(NX_String(k.setting.c_str()), 3), k.ids);
  }
  EXPECT_EQ(AP_DefaultItemAccounts(NX_String(c.c_str()), 1), std::vector<int32_t>{cogs});
}

TEST_F(ItemRulesTest, AParentMustBeOfTheTableNotBelowTheItemAndKeepTheTreeWithinFourLevels) {
  // Bolt > M6 > Long, and a chain One > Two > Three > Four (sub-levels 0 to 3), Five at 4.
  const int32_t bolt = m_db.AddItem(ItemKind::Item, "Bolt");
  const int32_t m6 = m_db.AddSubItem(ItemKind::Item, bolt, "M6");
  const int32_t longBolt = m_db.AddSubItem(ItemKind::Item, m6, "Long");
  const int32_t one = m_db.AddItem(ItemKind::Item, "One");
  const int32_t two = m_db.AddSubItem(ItemKind::Item, one, "Two");
  const int32_t three = m_db.AddSubItem(ItemKind::Item, two, "Three");
  const int32_t four = m_db.AddSubItem(ItemKind::Item, three, "Four");
  const int32_t five = m_db.AddSubItem(ItemKind::Item, four, "Five");
  const int32_t nut = m_db.AddItem(ItemKind::Item, "Nut");
  const int32_t labour = m_db.AddItem(ItemKind::ItemService, "Labour");
  struct Case {
    const char* what;
    int32_t item;
    int32_t chosenTable;
    int32_t chosen;
    int32_t chosenSublevel;
    AP_ParentCheck answer;
  };
  // The limit applies to the deepest item that moves. Bolt carries two levels, so under sub-level
  // 1 it lands at 2 and Long at 4, which passes; under sub-level 2 Long would land at 5.
  const Case cases[] = {
      {"a leaf under sub-level 3", nut, 2900, four, 3, AP_ParentCheck::kAllowed},
      {"a new item under sub-level 3", 0, 2900, four, 3, AP_ParentCheck::kAllowed},
      {"under sub-level 4", nut, 2900, five, 4, AP_ParentCheck::kTooDeep},
      {"itself", bolt, 2900, bolt, 0, AP_ParentCheck::kItself},
      {"its child", bolt, 2900, m6, 1, AP_ParentCheck::kDescendant},
      {"its grandchild", bolt, 2900, longBolt, 2, AP_ParentCheck::kDescendant},
      {"a subtree of two below sub-level 1", bolt, 2900, two, 1, AP_ParentCheck::kAllowed},
      {"a subtree of two below sub-level 2", bolt, 2900, three, 2, AP_ParentCheck::kTooDeep},
      {"another kind", nut, 4900, labour, 0, AP_ParentCheck::kOtherKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NX_Status status;
    EXPECT_EQ(AP_CheckItemParent(status, 2900, c.item, c.chosenTable, c.chosen, c.chosenSublevel),
              c.answer);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  }
  NX_Status status;
  // Starts at a value no depth can have, so a call that leaves it unwritten is noticed.
  int32_t depth = -1;
  // Two, Three, Four and Five hang below One, hence a depth of 4.
  AP_CheckItemParent(status, 2900, one, 2900, nut, 0, &depth);
  EXPECT_EQ(depth, 4);

  const AP_ParentRefusal deep =
      AP_ParentRefusalBox(AP_ParentCheck::kTooDeep, 1, NX_String("Five"));
  EXPECT_EQ(deep.caption, "No More SubItems");
  EXPECT_EQ(deep.text, "No more subitems may be added to Five.  Maximum sublevel has been reached.");
  // These two texts name no item, so an empty name will do.
  EXPECT_EQ(AP_ParentRefusalBox(AP_ParentCheck::kOtherKind, 3, NX_String()).text,
            "SubItems must be of the same type as parent Item.");
  EXPECT_EQ(AP_ParentRefusalBox(AP_ParentCheck::kDescendant, 4, NX_String()).text,
            "You cannot make an item a subitem of one of its subitems.");
}

}  // namespace
