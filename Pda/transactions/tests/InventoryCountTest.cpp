// The inventory count's data rules on device databases made with the builder: opening with and
// without a header, counting items of every kind, the keypad as one table of key sequences,
// the difference texts, deleting a saved and an unsaved line, clearing, and closing with and
// without lines.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Record.h"
#include "Pda/core/AP_RecordChecks.h"
#include "Pda/transactions/AP_InventoryCount.h"
#include "Pda/transactions/tests/TxnTesting.h"
#include "datamodel/Schemas.h"
#include "datamodel/UserPermissions.h"
#include "testing/MessageBoxScript.h"

namespace {

using tovalo::testing::MessageBoxScript;
using tovalo::testing::Origin;

// The screens' frame set as far as the count uses it: a new line takes a record id and
// SyncFlags 16 in the pending record (and, like the frame set, asks before dropping a modified
// line, so a test fails on that box); a save writes a modified line.
class FrameSetOwner : public AP_InventoryCount::Owner {
 public:
  // Keeps only a reference, so the recordset must outlive this owner. It has to be the same
  // recordset the count works on, or new lines and saves would go to a different pending record.
  explicit FrameSetOwner(NX_BoundRecordset& lines) : m_lines(lines) {}

  // Answers false in two ways: with the status untouched when the box is answered with anything
  // but No, and with a failed record id described in the status. Callers therefore have to look at
  // the result and not only at the status.
  bool NewLine(NX_Status& status) override {
    if (m_lines.IsChanged() &&
        MsgBoxNoOwner("Save changes?", "Save Changes", NX_MB_YESNOCANCEL) != NX_IDNO) {
      return false;
    }
    m_lines.AddNew(status);
    // A negative answer means that no id could be given. The record has already been added at this
    // point, so it must be cancelled again before leaving.
    const int32_t recId = AP_ControlRecord::Current()->NextRecIdQuiet();
    if (recId < 0) {
      // The cancel gets a status of its own, so that its outcome cannot replace the reason
      // reported to the caller.
      NX_Status ignored;
      m_lines.CancelNew(ignored);
      status.SetDescription("no record id");
      return false;
    }
    // The id and the flags go in as stored values. The opening test relies on a fresh line
    // carrying them and still not counting as changed; otherwise the next NewLine would ask about
    // saving a line nobody touched.
    m_lines.StoredFieldById(INV_LINE_REC_ID)->SetI32(recId);
    m_lines.StoredFieldById(INV_LINE_SYNC_FLAGS)->SetI32(16);
    return status.IsGood();
  }
  bool SaveLine(NX_Status& status) override {
    // Counts calls, not writes: the counter goes up before the check for changes. An unchanged
    // line answers true without touching the status.
    ++saves;
    return !m_lines.IsChanged() || m_lines.Update(status);
  }

  // Tests read this to prove that the count did not even ask for a save, which the stored rows
  // alone could not show.
  int32_t saves = 0;

 private:
  NX_BoundRecordset& m_lines;
};

// Fixture for one count over one line recordset. Tests go through Open, then Count for each item,
// and compare the shown line (Texts, LineText) with the stored rows (StoredLines), since a counted
// line stays unsaved until the next count or an explicit save.
class InventoryCountTest : public tovalo::testing::TxnDbTest {
 protected:
  // The members are already built when this body runs, but the count is not opened here. A test
  // can therefore still change the control record or add headers before it calls Open.
  InventoryCountTest() {
    m_config.SetInt(UCFG_REC_ID, 42);  // the device user's UserConfig record
    NX_Status status;
    EXPECT_TRUE(m_lines.OpenDefault(status)) << status.Description().c_str();
  }

  // Opens the count; fails the test when it cannot.
  void Open() {
    // The assertion leaves only this helper, not the calling test, which runs on after a failed
    // open.
    NX_Status status;
    ASSERT_TRUE(m_count.Open(status)) << status.Description().c_str();
  }
  // Counts the item with the quantity field showing the text; answers the field's text after.
  std::string Count(ItemKind kind, int32_t recId, const char* quantityText = "1") {
    // The quantity text belongs to the line being left, not to the item being counted.
    // Count(gadget, "7") after a widget stores Widget=7 and answers "1", the quantity the new
    // gadget line starts with.
    auto finder = Finder(kind, recId);
    NX_Status status;
    // An EXPECT is used because the ASSERT macros return without a value, which a function
    // answering a string cannot do.
    EXPECT_TRUE(m_count.CountItem(status, *finder, NX_String(quantityText)))
        << status.Description().c_str();
    return m_count.LineText(INV_LINE_QUANTITY).c_str();
  }
  // The stored lines, each as "Name=Quantity".
  std::vector<std::string> StoredLines() {
    // Rows are listed in the order Records gives them, and the tests compare the whole vector, so
    // order matters as well as content.
    std::vector<std::string> lines;
    for (const auto& record : Records(INV_LINE_TABLE)) {
      lines.push_back(std::string(record[Column(INV_LINE_TABLE, "Name")].c_str()) + "=" +
                      record[Column(INV_LINE_TABLE, "Quantity")].c_str());
    }
    return lines;
  }
  // Each field is followed by a bar, even when it is empty. A record without any values therefore
  // reads "||||", which is how the delete tests recognise the empty record.
  std::string Texts() {
    std::string texts;
    for (const int32_t field :
         {INV_LINE_NAME, INV_LINE_DESC, INV_LINE_BARCODE, INV_LINE_QUANTITY}) {
      texts += std::string(m_count.LineText(field).c_str()) + "|";
    }
    return texts;
  }

  // The three members depend on their order: the owner refers to the recordset, and the count to
  // both. C++ builds them from top to bottom and destroys them in reverse, so moving one up would
  // hand out a reference to an object not yet built.
  NX_BoundRecordset m_lines{new NX_Filter(m_schema.FindTableById(INV_LINE_TABLE), INV_LINE_REC_ID)};
  FrameSetOwner m_owner{m_lines};
  AP_InventoryCount m_count{m_lines, m_owner};
};

// --- Opening and closing ----------------------------------------------------------------------

TEST_F(InventoryCountTest, OpeningCreatesTheHeaderOnceAndClosingKeepsItOnlyWithLines) {
  // Taken before opening, so the header's date can be checked as a lower bound without fixing the
  // clock.
  const int32_t before = NX_Date::NowSeconds();
  Open();
  const auto headers = Records(INV_HEADER_TABLE);
  ASSERT_EQ(headers.size(), 1u);
  const int32_t header = m_count.HeaderRecId();
  EXPECT_GE(header, CTRL_FIRST_DEVICE_REC_ID);
  EXPECT_GE(m_count.TxnDate(), before);
  // A separate recordset reads the header back from the database, so the checks see what was
  // stored and not what the count holds in memory.
  NX_Recordset set;
  NX_Status status;
  ASSERT_TRUE(SeekRecord(status, set, INV_HEADER_TABLE, INV_HEADER_REC_ID, header));
  EXPECT_EQ(set.FieldById(INV_HEADER_SYNC_FLAGS)->GetI32(), 16);
  // 42 is the id the fixture's constructor put into the user configuration.
  EXPECT_EQ(set.FieldById(INV_HEADER_USER)->GetI32(), 42);
  // The new line hangs under the header and is not a change yet.
  EXPECT_EQ(m_lines.FieldById(INV_LINE_HEADER_REF)->GetI32(), header);
  EXPECT_FALSE(m_lines.IsChanged());

  // Closing without a line: no header is left.
  ASSERT_TRUE(m_count.Close(status, 1000)) << status.Description().c_str();
  // The date passed to Close has nowhere to go here, because the header itself is removed.
  EXPECT_TRUE(Records(INV_HEADER_TABLE).empty());

  // A second count starts a new header; with a line, closing writes the date into it.
  AP_InventoryCount second(m_lines, m_owner);
  ASSERT_TRUE(second.Open(status)) << status.Description().c_str();
  // The deleted header's id must not be handed out a second time.
  EXPECT_NE(second.HeaderRecId(), header);
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget");
  auto finder = Finder(ItemKind::Item, widget);
  ASSERT_TRUE(second.CountItem(status, *finder, NX_String("1")));
  // The line is stored before closing, so that the close finds a line and keeps the header. The
  // text "4" replaces the quantity of 1 that counting set.
  ASSERT_TRUE(second.SaveLine(status, NX_String("4")));
  // Three days back, 3 * 86400 = 259200 seconds, so the date cannot be mistaken for one set at
  // opening. When the third count shows it, it must have come from the stored header.
  const int32_t date = NX_Date::Today().Minus(3 * 86400).Seconds();
  ASSERT_TRUE(second.Close(status, date)) << status.Description().c_str();
  ASSERT_EQ(Records(INV_HEADER_TABLE).size(), 1u);
  AP_InventoryCount third(m_lines, m_owner);
  ASSERT_TRUE(third.Open(status));
  EXPECT_EQ(third.HeaderRecId(), second.HeaderRecId()) << "the one header is taken again";
  EXPECT_EQ(third.TxnDate(), date);
}

TEST_F(InventoryCountTest, ClosingWithoutLinesDeletesEveryHeader) {
  // Two headers exist before the count opens. Deleting just the one the count works with would
  // leave the other behind and fail the check at the end.
  m_db.AddNamed(INV_HEADER_TABLE, Origin::kDevice, {{"TxnDate", "0"}});
  m_db.AddNamed(INV_HEADER_TABLE, Origin::kDevice, {{"TxnDate", "0"}});
  Open();
  NX_Status status;
  ASSERT_TRUE(m_count.Close(status, 1000)) << status.Description().c_str();
  EXPECT_TRUE(Records(INV_HEADER_TABLE).empty());
}

TEST_F(InventoryCountTest, NoRecordIdForTheHeaderStopsOpening) {
  // With the next id at the top of the 32-bit range no further id can be given. Opening must then
  // fail with a bad status, leave the header id at -1 and write no row.
  m_control.SetInt(CTRL_NEXT_REC_ID, INT32_MAX);
  NX_Status status;
  EXPECT_FALSE(m_count.Open(status));
  EXPECT_TRUE(status.Failed());
  EXPECT_EQ(m_count.HeaderRecId(), -1);
  EXPECT_TRUE(Records(INV_HEADER_TABLE).empty());
}

// --- Counting ---------------------------------------------------------------------------------

TEST_F(InventoryCountTest, InventoryAndNonInventoryItemsFillTheLine) {
  const int32_t widget =
      m_db.AddItem(ItemKind::Item, "Widget",
                   {{"SalesDesc", "Blue widget"}, {"Barcode", "0123"}, {"QuantityOnHand", "12"}});
  const int32_t bolt =
      m_db.AddItem(ItemKind::ItemNonInventory, "Bolt",
                   {{"SalesDesc", "M6 bolt"}, {"Desc", "plain"}, {"Barcode", "777"}});
  Open();
  // The bolt has both a sales description and a plain one, and the expected text shows that the
  // sales description is used. It has no quantity on hand, which reads as "0". The widget's
  // barcode keeps its leading zero, so it is handled as text.
  const struct {
    ItemKind kind;
    int32_t recId;
    const char* texts;
    int32_t itemType;
    const char* onHand;
  } cases[] = {{ItemKind::Item, widget, "Widget|Blue widget|0123|1|", 1, "12"},
               {ItemKind::ItemNonInventory, bolt, "Bolt|M6 bolt|777|1|", 3, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.itemType);
    const int32_t before = NX_Date::NowSeconds();
    // In the second round this call also saves the widget's line, because counting an item first
    // stores the line shown before it.
    EXPECT_EQ(Count(c.kind, c.recId), "1");
    EXPECT_EQ(Texts(), c.texts);
    EXPECT_EQ(m_lines.FieldById(INV_LINE_ITEM_TYPE)->GetI32(), c.itemType);
    EXPECT_EQ(m_lines.FieldById(INV_LINE_ITEM_REF)->GetI32(), c.recId);
    EXPECT_EQ(m_count.LineText(INV_LINE_QUANTITY_ON_HAND), c.onHand);
    EXPECT_EQ(m_lines.FieldById(INV_LINE_HEADER_REF)->GetI32(), m_count.HeaderRecId());
    EXPECT_GE(m_lines.FieldById(INV_LINE_DATE_TIME)->GetI32(), before);
    EXPECT_GE(m_lines.FieldById(INV_LINE_REC_ID)->GetI32(), CTRL_FIRST_DEVICE_REC_ID);
  }
}

TEST_F(InventoryCountTest, OtherKindsAreRefusedAndTheLineStays) {
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget");
  const int32_t kit = m_db.AddItem(ItemKind::ItemAssembly, "Kit");
  const int32_t labour = m_db.AddItem(ItemKind::ItemService, "Labour");
  Open();
  Count(ItemKind::Item, widget);
  const std::string shown = Texts();
  const int32_t recId = m_lines.FieldById(INV_LINE_REC_ID)->GetI32();
  for (const auto& [kind, item] :
       {std::pair{ItemKind::ItemAssembly, kit}, std::pair{ItemKind::ItemService, labour}}) {
    // One script per kind, so each refusal has to show its own box.
    MessageBoxScript boxes;
    boxes.Expect("Invalid item type",
                 "You cannot count an item of that type.\nPlease select another item", plat::IDOK);
    auto finder = Finder(kind, item);
    NX_Status status;
    // The "9" would show up as a quantity if the refused count had saved or changed the line.
    // Texts still ends in 1 afterwards.
    EXPECT_FALSE(m_count.CountItem(status, *finder, NX_String("9")));
    // A refused kind is no failure: the box has told the user, so the answer is false with a good
    // status.
    EXPECT_TRUE(status.IsGood());
    EXPECT_EQ(Texts(), shown);
    // The same record id proves that no new line was started behind the unchanged texts.
    EXPECT_EQ(m_lines.FieldById(INV_LINE_REC_ID)->GetI32(), recId);
  }
  EXPECT_TRUE(StoredLines().empty()) << "the line shown was not saved";
  EXPECT_EQ(m_owner.saves, 0);
}

TEST_F(InventoryCountTest, CountingTheNextItemSavesTheShownQuantity) {
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget");
  const int32_t gadget = m_db.AddItem(ItemKind::Item, "Gadget");
  Open();
  // The fresh line without an item is not saved.
  Count(ItemKind::Item, widget);
  // The first count replaces a line that has no item, so there is nothing to save.
  EXPECT_EQ(m_owner.saves, 0);
  // The id is read while the widget's line is still shown, because the next count moves the
  // recordset to a new line.
  const int32_t first = m_lines.FieldById(INV_LINE_REC_ID)->GetI32();
  EXPECT_EQ(Count(ItemKind::Item, gadget, "7"), "1");
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"Widget=7"}));
  // The control record holds the id of the line saved last, not of the line now on screen.
  EXPECT_EQ(m_control.GetInt(CTRL_STOCK_TAKE_REC_ID), first);
  // An emptied field saves 0.
  NX_Status status;
  const int32_t second = m_lines.FieldById(INV_LINE_REC_ID)->GetI32();
  ASSERT_TRUE(m_count.SaveLine(status, NX_String("")));
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"Widget=7", "Gadget=0"}));
  EXPECT_EQ(m_control.GetInt(CTRL_STOCK_TAKE_REC_ID), second);
  for (const auto& record : Records(INV_LINE_TABLE)) {
    EXPECT_EQ(std::string(record[Column(INV_LINE_TABLE, "SyncFlags")].c_str()), "16");
    EXPECT_EQ(std::string(record[Column(INV_LINE_TABLE, "HeaderRef_RecId")].c_str()),
              std::to_string(m_count.HeaderRecId()));
  }
}

// --- The keypad -------------------------------------------------------------------------------

TEST_F(InventoryCountTest, KeypadSequences) {
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget");
  Open();
  // Traced: 5 - 10 - 1 = -6, and the digit 3 gives -63, so digits grow away from zero. 1.5 + 1 =
  // 2.5, and the digit 4 gives 2.5 * 10 + 4 = 29, so a digit works on the value and not on the
  // text. The lowest value accepted is -2147483647, one above the smallest 32-bit integer.
  const struct {
    const char* what;
    const char* start;  // the field's text before the keys
    std::vector<const char*> keys;
    const char* field;  // the field after
    const char* line;   // the line's quantity after
  } cases[] = {
      {"steps down past zero, then a digit keeps the sign", "5", {"-10", "-1", "3"}, "-63", "-63"},
      {"digits on an empty field", "", {"1", "2"}, "12", "12"},
      {"a step on an empty field starts at 0", "", {"+10", "+1"}, "11", "11"},
      {"a fraction steps by whole units", "1.5", {"+1", "4"}, "29", "29"},
      {"Clear empties the field, the line keeps its quantity", "8", {"+1", "Clear"}, "", "9"},
      {"a digit past the range is refused", "214748364", {"7", "0"}, "2147483647", "2147483647"},
      {"a step past the range is refused", "2147483647", {"+1", "+10"}, "2147483647", "1"},
      {"a step below the range is refused", "-2147483647", {"-1"}, "-2147483647", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives every case a fresh line with quantity 1. The case's start text is never written to
    // that line, so cases whose keys are all refused end with "1" on the line while the field
    // keeps its start text.
    Count(ItemKind::Item, widget);
    NX_String text(c.start);
    for (const char* key : c.keys) {
      const std::string name(key);
      if (name == "Clear") {
        // Clear only empties the field's text and does not reach the count. In its case 8 + 1 = 9
        // stays on the line under an empty field.
        text.Empty();
      } else if (name[0] == '+' || name[0] == '-') {
        // std::stoi accepts a leading plus sign, so "+10" becomes 10. The text is passed in and
        // changed in place, as the screen's field would be.
        m_count.StepQuantity(std::stoi(name), text);
      } else {
        m_count.TypeDigit(std::stoi(name), text);
      }
    }
    // Field and line are compared separately because they may differ: an accepted key sets both,
    // while a refused key or Clear does not touch the line.
    EXPECT_EQ(text, c.field);
    EXPECT_EQ(m_count.LineText(INV_LINE_QUANTITY), c.line);
  }
}

TEST_F(InventoryCountTest, ClearThenSaveStoresZero) {
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget");
  Open();
  NX_String text(Count(ItemKind::Item, widget).c_str());
  // Field and line now both hold 11. Only the field is emptied next, so a save that used the
  // line's own quantity would store 11 instead of 0.
  m_count.StepQuantity(10, text);
  text.Empty();  // Clear
  NX_Status status;
  ASSERT_TRUE(m_count.SaveLine(status, text)) << status.Description().c_str();
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"Widget=0"}));
}

TEST(InventoryCountDifferenceTest, DifferenceTexts) {
  // This test runs without the database fixture, so it has to build the schemas itself before
  // looking up the quantity field.
  BuildSchemas();
  const NX_SchemaField* field =
      PdaSchema.FindTableById(INV_LINE_TABLE)->FindFieldById(INV_LINE_QUANTITY);
  // The difference is counted minus on hand, with a plus sign when positive and no sign for zero.
  // 0.3 - 0.1 must read "+0.2", although binary floating point gives slightly less. If either side
  // is empty the text is empty, so an unknown stock is not treated as zero.
  const struct {
    const char* counted;
    const char* onHand;
    const char* text;
  } cases[] = {{"7", "10", "-3"},      {"12", "10", "+2"}, {"1.5", "1", "+0.5"}, {"10", "10", "0"},
               {"0.3", "0.1", "+0.2"}, {"", "10", ""},     {"7", "", ""}};
  for (const auto& c : cases) {
    NX_DecimalValue counted(field, 5, 0);
    NX_DecimalValue onHand(field, 5, 0);
    counted.SetString(NX_String(c.counted));
    onHand.SetString(NX_String(c.onHand));
    EXPECT_EQ(AP_InventoryCount::DifferenceText(&counted, &onHand), c.text)
        << c.counted << " against " << c.onHand;
  }
  EXPECT_EQ(AP_InventoryCount::DifferenceText(nullptr, nullptr), "");
}

// --- Delete and clear -------------------------------------------------------------------------

TEST_F(InventoryCountTest, DeletingASavedLineAsksAnUnsavedOneDoesNot) {
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget");
  const int32_t gadget = m_db.AddItem(ItemKind::Item, "Gadget");
  const int32_t bolt = m_db.AddItem(ItemKind::Item, "Bolt");
  Open();
  Count(ItemKind::Item, widget);
  // Remembered here because counting the gadget moves on to another record; the test needs the id
  // later to come back to this line.
  const int32_t saved = m_lines.FieldById(INV_LINE_REC_ID)->GetI32();
  // The "3" is stored for the widget, while the gadget's line is only shown.
  Count(ItemKind::Item, gadget, "3");
  NX_Status status;

  // The unsaved gadget line goes at once and is never stored.
  {
    // A script without expected boxes: deleting the unsaved line must not ask.
    MessageBoxScript none;
    ASSERT_TRUE(m_count.DeleteLine(status)) << status.Description().c_str();
  }
  // After a delete the count shows an empty record and does not start a new line by itself.
  EXPECT_EQ(Texts(), "||||");
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"Widget=3"}));

  // The saved widget line, shown from the list: No keeps it, Yes deletes it.
  ASSERT_TRUE(m_lines.FindRecId(status, saved));
  {
    MessageBoxScript boxes;
    boxes.Expect("Delete", "Delete the current record?", plat::IDNO);
    // No is answered with false, and the line stays both on screen and in the table.
    EXPECT_FALSE(m_count.DeleteLine(status));
  }
  EXPECT_EQ(m_count.LineText(INV_LINE_NAME), "Widget");
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"Widget=3"}));
  {
    MessageBoxScript boxes;
    boxes.Expect("Delete", "Delete the current record?", plat::IDYES);
    ASSERT_TRUE(m_count.DeleteLine(status)) << status.Description().c_str();
  }
  EXPECT_EQ(Texts(), "||||");
  EXPECT_TRUE(StoredLines().empty());

  // The empty record is no line: counting the next item starts a proper one.
  Count(ItemKind::Item, bolt);
  ASSERT_TRUE(m_count.SaveLine(status, NX_String("2")));
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"Bolt=2"}));
  // Checks that the line counted after a delete belongs to the header. Filling in the empty
  // record, instead of starting a line, would leave this reference out.
  EXPECT_EQ(Records(INV_LINE_TABLE)[0][Column(INV_LINE_TABLE, "HeaderRef_RecId")],
            NX_String(std::to_string(m_count.HeaderRecId()).c_str()));
}

TEST_F(InventoryCountTest, ClearInventoryAsksOnlyWhenThereAreLines) {
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget");
  const int32_t gadget = m_db.AddItem(ItemKind::Item, "Gadget");
  Open();
  NX_Status status;
  {
    MessageBoxScript none;
    // Opening has started a line, but it has no item and is not stored, so there is nothing to
    // clear and no question to ask.
    EXPECT_FALSE(m_count.ClearInventory(status));
  }
  Count(ItemKind::Item, widget);
  Count(ItemKind::Item, gadget);
  Count(ItemKind::Item, widget);  // the gadget is saved, this one is shown unsaved
  {
    MessageBoxScript boxes;
    boxes.Expect("Clear Inventory", "Clear all inventory data ?", plat::IDNO);
    EXPECT_FALSE(m_count.ClearInventory(status));
  }
  // Counting the gadget stored the first widget line, and counting the widget again stored the
  // gadget. The third line is only shown, so two are stored.
  EXPECT_EQ(StoredLines().size(), 2u);
  EXPECT_NE(m_control.GetInt(CTRL_STOCK_TAKE_REC_ID), 0);
  {
    MessageBoxScript boxes;
    boxes.Expect("Clear Inventory", "Clear all inventory data ?", plat::IDYES);
    ASSERT_TRUE(m_count.ClearInventory(status)) << status.Description().c_str();
  }
  EXPECT_TRUE(StoredLines().empty());
  // The id of the last saved line is reset together with the rows, since it would otherwise point
  // at a deleted line.
  EXPECT_EQ(m_control.GetInt(CTRL_STOCK_TAKE_REC_ID), 0);
  // A new line is started under the header, and the next count saves nothing cleared.
  EXPECT_EQ(m_lines.FieldById(INV_LINE_HEADER_REF)->GetI32(), m_count.HeaderRecId());
  Count(ItemKind::Item, gadget);
  ASSERT_TRUE(m_count.SaveLine(status, NX_String("5")));
  // Counting the gadget would have saved the widget line that was still unsaved when the data was
  // cleared. Only the gadget is stored, so clearing dropped that line as well.
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"Gadget=5"}));
}

}  // namespace
