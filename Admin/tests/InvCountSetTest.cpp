// The inventory count review's model over a server database: three inventory items (one made
// on a device, without a ListID) and two non-inventory items, two sheets of two users counting
// the same item, one review row and a count of an item that is gone. Loading (order, totals,
// include flags, user names, the orphan), the derived values, saving the review, the export
// file and clearing the counts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Admin/AP_InvCountSet.h"
#include "Admin/tests/BatchTesting.h"
#include "datamodel/Schemas.h"
#include "sync/QBSession.h"
#include "platform/qb/plat_qb_scripted.h"
#include "platform/qb/plat_qb_sim.h"
#include "platform/win/plat_msgbox.h"
#include "testing/MessageBoxScript.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

using tovalo::testing::MessageBoxScript;
using tovalo::testing::FieldTexts;
using tovalo::testing::SyncTestDb;

// The database file opened here is the one the company row names, so a set loaded by company id
// reads the rows this fixture writes. Tests compare against these exact rows, so a changed
// quantity or an added item changes the expected totals, the row counts and the export text
// further down.
class InvCountSetTest : public admin_testing::BatchTest {
 protected:
  // The base class is built first, so m_work can already give the path in the initializer list.
  // The same path, Acme.mrx, goes into the company row in the body; the two must stay equal or
  // Load would look at another database.
  InvCountSetTest() : m_server(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str())) {
    m_company = m_admin.AddCompany("Acme", m_work.File("Acme.mrx"), 1);
    AddUser(5, "Ann", m_company);
    AddUser(6, "Bob", m_company);
    // The tab inside the description is deliberate input for the export test, which expects "Blue
    // widget" with a blank. The on-hand value "10" is the base for the differences: 5 + 4 counted
    // gives -1 before any adjustment.
    m_widget = m_server.Add(2900, {{2905, "L-W"}, {2909, "W-1"}, {2910, "Widget"},
                                   {2911, "Widget"}, {2912, "1"}, {2920, "Blue\twidget"},
                                   {2933, "10"}});
    m_bolt = m_server.Add(2900, {{2905, "L-B"}, {2910, "Bolt"}, {2911, "Bolt"}, {2912, "1"},
                                 {2920, "M6"}, {2933, "3.5"}});
    // An empty ListID with a quantity on hand of 0 means that this item's count of 2 is both its
    // difference and its new quantity.
    m_device = m_server.Add(2900, {{2905, ""}, {2910, "zed"}, {2911, "zed"}, {2912, "1"},
                                   {2933, "0"}});
    m_bag = m_server.Add(3500, {{3505, "L-N1"}, {3510, "Bag"}, {3511, "Bag"}, {3512, "1"},
                                {3521, "Paper bag"}});
    m_server.Add(3500, {{3505, "L-N2"}, {3510, "Apron"}, {3511, "Apron"}, {3512, "1"}});
    // Field 7163 holds a user id, here 5 and 6 as added above. Add answers the new row's id, which
    // the count lines use to point at their sheet; through it an entry finds its user name.
    const int32_t ann = m_server.Add(7150, {{7163, "5"}});
    const int32_t bob = m_server.Add(7150, {{7163, "6"}});
    Count(ann, m_widget, "5");
    Count(ann, m_device, "2");
    Count(bob, m_widget, "4");
    // No item row is added with the id 999, so this line cannot be matched and has to come out as
    // an orphan instead of being summed.
    Count(bob, 999, "1");
    // Sheet number 0 is what sets a review row apart from a counted line. Its quantity 3 is loaded
    // as the review adjustment and its flag 1 as include, so the uncounted Bag is selected with a
    // total of 0.
    m_server.Add(7200, {{7208, "0"}, {7211, std::to_string(m_bag)}, {7212, "L-N1"},
                        {7217, "3"}, {7219, "1"}});
  }
  // Writes one counted line. The sheet must not be 0, because ReviewRows would then take the line
  // for a review row; the include flag is left unset.
  void Count(int32_t sheet, int32_t item, const std::string& quantity) {
    m_server.Add(7200, {{7208, std::to_string(sheet)}, {7211, std::to_string(item)},
                        {7217, quantity}});
  }
  // Hands out a reference into the set, so a test can edit include or reviewAdjustment in place
  // before saving or committing. The id has to be one of the loaded items, and the reference is
  // good only while the set keeps that item.
  AP_InvCountItem& Item(AP_InvCountSet& set, int32_t recId) {
    NX_Status status;
    AP_InvCountItem* item = set.FindItemByRecId(status, recId);
    EXPECT_NE(item, nullptr) << recId;
    return *item;
  }
  // The review rows: item RecId -> (RecId, flag, quantity as stored).
  std::map<int32_t, std::string> ReviewRows() {
    // Keyed by item id, so the size tells how many items have a review row. The row's own id leads
    // the text, which lets a comparison notice a row that was deleted and added under another id,
    // not just changed values.
    std::map<int32_t, std::string> rows;
    for (const auto& row : m_server.Rows(7200)) {
      if (row.Number(7208) != 0) continue;
      rows[row.Number(7211)] = std::to_string(row.Number(7201)) + " " + row.Text(7219) + " " +
                               row.Text(7217);
    }
    return rows;
  }

  SyncTestDb m_server;
  int32_t m_company = 0;
  int32_t m_widget = 0, m_bolt = 0, m_device = 0, m_bag = 0;
};

TEST_F(InvCountSetTest, LoadSumsEveryCountAndListsCountsOfItemsThatAreGone) {
  AP_InvCountSet set;
  NX_Status status;
  ASSERT_TRUE(set.Load(status, m_company)) << status.Description().c_str();
  // A flat copy of the values under test, so that the expected list can be written as one table
  // and compared by index.
  struct Row {
    std::string fullName;
    double total;
    int32_t include;
    double adjustment;
  };
  std::vector<Row> rows;
  for (const auto& item : set.Items()) {
    rows.push_back({item->fullName.c_str(), item->TotalCount(), item->include,
                    item->reviewAdjustment});
  }
  // Inventory items come first and non-inventory items after them, each group by name, although
  // the rows were added as Widget, Bolt, zed and Bag, Apron. Widget totals 5 + 4 = 9 over both
  // sheets. A counted item starts with include 1, an uncounted one with 0, and Bag has 1 from its
  // review row.
  const std::vector<Row> expected = {{"Bolt", 0, 0, 0},  {"Widget", 9, 1, 0}, {"zed", 2, 1, 0},
                                     {"Apron", 0, 0, 0}, {"Bag", 0, 1, 3}};
  // Fatal on a mismatch, since the loop below indexes both lists with the same i.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].fullName, expected[i].fullName) << i;
    EXPECT_EQ(rows[i].total, expected[i].total) << i;
    EXPECT_EQ(rows[i].include, expected[i].include) << i;
    EXPECT_EQ(rows[i].adjustment, expected[i].adjustment) << i;
  }
  // Both sheets' lines are kept as separate entries, the first user's before the second's, and
  // each reaches its user name through the sheet it belongs to.
  const AP_InvCountItem& widget = Item(set, m_widget);
  ASSERT_EQ(widget.entries.size(), 2u);
  EXPECT_STREQ(widget.entries[0]->sheet->userName.c_str(), "Ann");
  EXPECT_STREQ(widget.entries[1]->sheet->userName.c_str(), "Bob");
  EXPECT_EQ(Item(set, m_bolt).quantityOnHand, 3.5);
  // The line for item 999 is reported with the name of the user who counted it, found through its
  // sheet, and it does not stop the load. Both sheets are still listed.
  ASSERT_EQ(set.Orphans().size(), 1u);
  EXPECT_STREQ(set.Orphans()[0].Text().c_str(), "Item 999 not found (counted by Bob)");
  EXPECT_EQ(set.Sheets().size(), 2u);
  // A status of its own keeps the expected lookup failure apart from the status of the load.
  NX_Status missing;
  EXPECT_EQ(set.FindItemByRecId(missing, 999), nullptr);
  EXPECT_STREQ(missing.Description().c_str(), "Failed to find item");
}

// The items are built by hand, so nothing here depends on the database rows. The rule checked is
// new quantity = counts + adjustment, and difference = new quantity - on hand. With 10 on hand,
// counts 5 and 4 and an adjustment of -2, that is 7 and -3.
TEST_F(InvCountSetTest, TheDerivedValuesFollowCountsAdjustmentAndQuantityOnHand) {
  const struct {
    double onHand;
    std::vector<double> counts;
    double adjustment;
    double difference, newQuantity;
    const char* differenceText;
  } cases[] = {
      {10, {10}, 0, 0, 10, "0"},
      {10, {5, 4}, 0, -1, 9, "-1"},
      {10, {5, 4}, -2, -3, 7, "-3"},
      {0, {1.25}, 0.5, 1.75, 1.75, "1.75"},
  };
  for (const auto& c : cases) {
    AP_InvCountItem item;
    item.quantityOnHand = c.onHand;
    item.reviewAdjustment = c.adjustment;
    for (double count : c.counts) {
      // The item owns its entries through unique pointers. Only the quantity is filled in, which
      // is all the sums need here.
      item.entries.push_back(std::make_unique<AP_InvCountEntry>());
      item.entries.back()->quantity = count;
    }
    EXPECT_DOUBLE_EQ(item.Difference(), c.difference);
    EXPECT_DOUBLE_EQ(item.NewQuantity(), c.newQuantity);
    // The text form drops needless decimals: 0 gives "0" and 1.75 stays "1.75".
    EXPECT_STREQ(AP_QuantityText(item.Difference()).c_str(), c.differenceText);
  }
}

// An item's default is include 1 when counted, 0 when not, and no adjustment. A review row is
// expected only for an item that differs from this, which is why the steps below both create and
// delete rows.
TEST_F(InvCountSetTest, SaveReviewKeepsOneRowPerItemOffItsDefault) {
  AP_InvCountSet set;
  NX_Status status;
  ASSERT_TRUE(set.Load(status, m_company));
  // Taken before a save without edits. Since the texts contain the row ids, the comparison after
  // the save also shows that Bag's row was left under its own id.
  const auto before = ReviewRows();
  ASSERT_TRUE(set.SaveReview(status, m_company)) << status.Description().c_str();
  EXPECT_EQ(ReviewRows(), before);

  // Unchecked counted item: a row; device item adjusted: a row of its own; Bag back at its
  // default: its row deleted.
  Item(set, m_widget).include = 0;
  // The include flag stays at the counted item's default of 1, so the adjustment alone is what
  // calls for a row.
  Item(set, m_device).reviewAdjustment = 1.5;
  Item(set, m_bag).include = 0;
  Item(set, m_bag).reviewAdjustment = 0;
  ASSERT_TRUE(set.SaveReview(status, m_company)) << status.Description().c_str();
  auto rows = ReviewRows();
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.count(m_widget), 1u);
  EXPECT_EQ(rows.count(m_device), 1u);
  // Saving twice without an edit in between must give the same ids, flags and quantities, so a
  // repeated save neither adds rows nor replaces them.
  const auto saved = rows;
  ASSERT_TRUE(set.SaveReview(status, m_company));
  EXPECT_EQ(ReviewRows(), saved);

  // A second set reads everything back from the database, which shows that the values were stored
  // and not merely still in the first set's memory.
  AP_InvCountSet again;
  ASSERT_TRUE(again.Load(status, m_company));
  EXPECT_EQ(Item(again, m_widget).include, 0);
  EXPECT_EQ(Item(again, m_device).reviewAdjustment, 1.5);
  EXPECT_EQ(Item(again, m_device).include, 1);
  // Neither Bag nor Bolt has a review row or a count now, so both come back with the default of 0.
  EXPECT_EQ(Item(again, m_bag).include, 0);
  EXPECT_EQ(Item(again, m_bolt).include, 0);

  // Rewritten in place; checked again: deleted.
  Item(again, m_device).reviewAdjustment = 2;
  // With a total of 9 and no adjustment, include 1 is Widget's default again, so its row has to go
  // and only the device item's row is left.
  Item(again, m_widget).include = 1;
  ASSERT_TRUE(again.SaveReview(status, m_company));
  rows = ReviewRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.begin()->first, m_device);
  // Compares the row ids alone, the part before the first blank, because the quantity has changed
  // from 1.5 to 2. Equal ids mean the existing row was updated.
  EXPECT_EQ(rows[m_device].substr(0, rows[m_device].find(' ')),
            saved.at(m_device).substr(0, saved.at(m_device).find(' ')));
  AP_InvCountSet third;
  ASSERT_TRUE(third.Load(status, m_company));
  EXPECT_EQ(Item(third, m_device).reviewAdjustment, 2);
}

TEST_F(InvCountSetTest, TheExportListsEveryItemWithTabsInTextsMadeBlanks) {
  AP_InvCountSet set;
  NX_Status status;
  ASSERT_TRUE(set.Load(status, m_company));
  // The edit is not saved first, so finding -2.25 in the file shows that the export takes its
  // values from the set in memory.
  Item(set, m_widget).reviewAdjustment = -2.25;
  const std::string path = m_work.File("InventoryAdjustment.txt");
  ASSERT_TRUE(set.ExportToFile(status, NX_Path(path.c_str()))) << status.Description().c_str();
  // Binary mode keeps the \r\n line ends as they are in the file, so the comparison covers them
  // too.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // Bolt and Apron are listed although their include flag is 0, so the export does not filter.
  // Each line has six columns; Widget's tab became a blank, without which its line would have
  // seven. The adjustment stands in its own column and is not added to the count.
  EXPECT_EQ(content.str(),
            "FullName\tDescription\tBarcode\tQuickBooks QOH\tPdaCount\tReviewAdjustment\r\n"
            "Bolt\tM6\t\t3.5\t0\t0\r\n"
            "Widget\tBlue widget\tW-1\t10\t9\t-2.25\r\n"
            "zed\t\t\t0\t2\t0\r\n"
            "Apron\t\t\t0\t0\t0\r\n"
            "Bag\tPaper bag\t\t0\t0\t3\r\n");
  // The word struct is needed because the function stat hides the type of the same name.
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask 077 covers the group's and others' permission bits. Mode 0600 gives 0 here, while
  // 0644 would leave 044 and fail.
  EXPECT_EQ(info.st_mode & 077, 0u);
  NX_Status bad;
  // The folder does not exist; the export has to fail with a bad status and not create it.
  EXPECT_FALSE(set.ExportToFile(bad, NX_Path(m_work.File("no/such/folder.txt").c_str())));
  EXPECT_TRUE(bad.Failed());
}

// Covers both answers to the question on one set. The No branch runs first because the Yes branch
// needs the rows still in place.
TEST_F(InvCountSetTest, ClearCountsDeletesEverySheetAndLineOnlyWhenTheUserSaysYes) {
  AP_InvCountSet set;
  NX_Status status;
  ASSERT_TRUE(set.Load(status, m_company));
  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Admin Msg", "Proceed to remove the InventoryCount data from TovaloAdmin?",
                 plat::IDNO);
    EXPECT_FALSE(set.ClearCounts(status, m_company));
  }
  // Answering No makes ClearCounts return false with a good status. A caller therefore has to look
  // at the status as well to tell a declined question from a failure.
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(set.Items().size(), 5u);
  // Four counted lines and one review row, all still there.
  EXPECT_EQ(m_server.Rows(7200).size(), 5u);
  {
    MessageBoxScript boxes;
    // The boxes are expected in this order: the question first, then the notice that the data is
    // gone.
    boxes.Expect("Tovalo Admin Msg", plat::IDYES);
    boxes.Expect("Tovalo Admin Msg", "Inventory adjustment data removed.", plat::IDOK);
    EXPECT_TRUE(set.ClearCounts(status, m_company)) << status.Description().c_str();
  }
  // The set in memory is emptied along with the tables. Review rows live in the same table as the
  // counted lines, so Bag's adjustment is deleted too.
  EXPECT_TRUE(set.Items().empty());
  EXPECT_TRUE(m_server.Rows(7200).empty());
  EXPECT_TRUE(m_server.Rows(7150).empty());
  // The items themselves were not deleted: a new load finds all five, now with totals of 0.
  ASSERT_TRUE(set.Load(status, m_company));
  EXPECT_EQ(set.Items().size(), 5u);
  EXPECT_EQ(Item(set, m_widget).TotalCount(), 0);
}

// The commit over the scripted processor: the request, the session's identity and mode, and
// each answer and refusal with its text.
class InvCountCommitTest : public InvCountSetTest {
 protected:
  // Field 704 is the path of the QuickBooks file and 718 the account's ListID. The refusal cases
  // blank one of them at a time.
  InvCountCommitTest() {
    m_admin.Set(700, m_company, {{704, m_work.File("Acme.qbw")}, {718, "A-1"}});
  }
  // Commits the loaded set; answers the status text ("" on success).
  std::string Commit(bool newQuantity) {
    // Each call loads a new set, so the -2 is set anew and nothing carries over from an earlier
    // commit.
    AP_InvCountSet set;
    NX_Status status;
    EXPECT_TRUE(set.Load(status, m_company));
    Item(set, m_widget).reviewAdjustment = -2;
    // The year counts from 1900 and the month from 0, so 126, 11 and 16 mean 2026-12-16, the
    // TxnDate in the expected request.
    std::tm day{};
    day.tm_year = 126;
    day.tm_mon = 11;
    day.tm_mday = 16;
    day.tm_hour = 12;
    set.CommitToQuickBooks(status, m_company, newQuantity, NX_Date(day));
    // The text is copied into the returned string before the local status goes away. The commit's
    // bool is not passed on, so tests tell success by the empty text.
    return status.Description().c_str();
  }
  static std::string Answer(const std::string& attributes) {
    return "<?xml version=\"1.0\"?><QBXML><QBXMLMsgsRs><InventoryAdjustmentAddRs requestID=\"1234\" " +
           attributes + "/></QBXMLMsgsRs></QBXML>";
  }
  // The request's body, without the header line.
  std::string Body() {
    const std::vector<std::string> requests = m_quickBooks.Requests();
    if (requests.empty()) return "<none>";
    // Cuts off everything up to the first line feed. If there is none, find gives npos, npos + 1
    // wraps to 0 and the whole request is returned.
    return requests.back().substr(requests.back().find('\n') + 1);
  }

  plat::qb::ScriptedQuickBooks m_quickBooks;
  // Declared after m_quickBooks because it is built from it; members are destroyed in reverse
  // order, so the factory goes before the object it refers to.
  plat::qb::ScopedProcessorFactory m_processor{m_quickBooks};
};

// Builds the expected body character by character, with the element name of the quantity as a
// parameter. Indentation, \r\n and the order of the lines all count, since the test compares whole
// strings.
std::string Lines(const char* kind, const char* widget, const char* device, const char* bag) {
  std::string text =
      "<QBXML>\r\n   <QBXMLMsgsRq onError=\"continueOnError\">\r\n"
      "      <InventoryAdjustmentAddRq requestID=\"1234\">\r\n"
      "         <InventoryAdjustmentAdd>\r\n"
      "            <AccountRef>\r\n               <ListID>A-1</ListID>\r\n"
      "            </AccountRef>\r\n            <TxnDate>2026-12-16</TxnDate>\r\n";
  // Bolt and Apron are missing because they are not included. The device item has no ListID, yet
  // its line is still expected, with an empty ListID element.
  const std::pair<const char*, const char*> lines[] = {{"L-W", widget}, {"", device}, {"L-N1", bag}};
  for (const auto& [listId, quantity] : lines) {
    text += std::string("            <InventoryAdjustmentLineAdd>\r\n               <ItemRef>\r\n") +
            (*listId ? std::string("                  <ListID>") + listId + "</ListID>\r\n"
                     : std::string("                  <ListID></ListID>\r\n")) +
            "               </ItemRef>\r\n               <QuantityAdjustment>\r\n" +
            "                  <" + kind + ">" + quantity + "</" + kind + ">\r\n" +
            "               </QuantityAdjustment>\r\n            </InventoryAdjustmentLineAdd>\r\n";
  }
  return text + "         </InventoryAdjustmentAdd>\r\n      </InventoryAdjustmentAddRq>\r\n"
                "   </QBXMLMsgsRq>\r\n</QBXML>";
}

// Both answers are queued before the first commit and each commit takes one. The two requests
// differ only in the element name and Widget's number: 9 - 2 - 10 = -3 as a difference, 7 as a new
// quantity. The other two items have 0 on hand, so their numbers agree.
TEST_F(InvCountCommitTest, TheRequestCarriesTheIncludedItemsInEitherQuantityForm) {
  m_quickBooks.QueueResponse(Answer("statusCode=\"0\" statusMessage=\"Status OK\""));
  m_quickBooks.QueueResponse(Answer("statusCode=\"0\" statusMessage=\"Status OK\""));
  const auto before = m_server.Rows(7200).size();
  EXPECT_EQ(Commit(false), "");
  // Widget: 10 on hand, counted 5 + 4, adjusted -2; the device's item 2; Bag adjusted 3.
  EXPECT_EQ(Body(), Lines("QuantityDifference", "-3", "2", "3"));
  EXPECT_EQ(Commit(true), "");
  EXPECT_EQ(Body(), Lines("NewQuantity", "7", "2", "3"));
  EXPECT_EQ(m_quickBooks.Requests().back().substr(0, m_quickBooks.Requests().back().find('\n')),
            kQbHeader20);
  // The loop checks arguments only where a call was recorded; the flags make sure that both kinds
  // of call were there at all.
  bool opened = false, began = false;
  for (const auto& call : m_quickBooks.Calls()) {
    if (call.method == "OpenConnection") {
      opened = true;
      EXPECT_EQ(call.arguments, (std::vector<std::string>{"Marlix", "TovaloAdmin"}));
    }
    if (call.method == "BeginSession") {
      began = true;
      EXPECT_EQ(call.arguments, (std::vector<std::string>{m_work.File("Acme.qbw"), "0"}));
    }
  }
  EXPECT_TRUE(opened && began);
  // Committing leaves the counts in place. Removing them is a separate step, ClearCounts.
  EXPECT_EQ(m_server.Rows(7200).size(), before);
  EXPECT_TRUE(std::ifstream(m_work.File("QB_ItemAdjustmentReq.xml")).good());
}

TEST_F(InvCountCommitTest, RefusalsAndAnswersEachGiveTheirText) {
  // Each case overrides company fields, queues an answer or changes the reported versions, then
  // names the expected text and whether a request goes out. A nonzero statusCode fails the commit
  // even with severity Warn, as the "warning" case shows.
  const struct {
    const char* what;
    FieldTexts company;
    std::optional<std::string> answer;
    std::optional<std::vector<std::string>> versions;
    std::string text;
    bool sent;
  } cases[] = {
      {"accepted", {}, Answer("statusCode=\"0\""), std::nullopt, "", true},
      {"refused", {}, Answer("statusCode=\"3180\" statusMessage=\"Account is wrong\""),
       std::nullopt, "Send of InventoryAdjustment to QuickBooks failed with msg 'Account is wrong'",
       true},
      {"warning", {}, Answer("statusCode=\"530\" statusSeverity=\"Warn\" statusMessage=\"W\""),
       std::nullopt, "Send of InventoryAdjustment to QuickBooks failed with msg 'W'", true},
      {"other answer", {}, std::string("<QBXML><QBXMLMsgsRs><ItemQueryRs statusCode=\"0\"/>"
                                       "</QBXMLMsgsRs></QBXML>"),
       std::nullopt, "Error: TovaloAdmin expected an 'InventoryAdjustmentAddRs' from QuickBooks.",
       true},
      {"no file", {{704, ""}}, std::nullopt, std::nullopt, "QuickBooks file path is missing.",
       false},
      {"no account", {{718, ""}}, std::nullopt, std::nullopt,
       "QuickBooks ItemAdjustment expense account has not been set.", false},
      {"old edition", {}, std::nullopt, std::vector<std::string>{"1.1"},
       "Sending InventoryAdjustments to QuickBooks is not\n supported with the version of "
       "QuickBooks.\n\nQuickBooks 2003 or later is required.",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores both fields first, because the case before may have blanked one; the override is
    // applied on top.
    m_admin.Set(700, m_company, {{704, m_work.File("Acme.qbw")}, {718, "A-1"}});
    if (!c.company.empty()) m_admin.Set(700, m_company, c.company);
    if (c.versions) {
      m_quickBooks.SetStanding(plat::qb::ScriptedCall::kVersions,
                               plat::qb::ScriptedResult::Versions(c.versions));
    } else {
      m_quickBooks.SetStanding(plat::qb::ScriptedCall::kVersions,
                               plat::qb::ScriptedResult::Versions(std::vector<std::string>{"2.0"}));
    }
    // Queued only where a request is expected. An answer left over from a refused commit would be
    // taken by a later case.
    if (c.answer) m_quickBooks.QueueResponse(*c.answer);
    // The count runs on over all the cases, so each case looks at the difference.
    const int32_t sentBefore = m_quickBooks.Count(plat::qb::ScriptedCall::kProcessRequest);
    EXPECT_EQ(Commit(false), c.text);
    EXPECT_EQ(m_quickBooks.Count(plat::qb::ScriptedCall::kProcessRequest) - sentBefore,
              c.sent ? 1 : 0);
  }
  // An answer that does not parse fails with the parser's text.
  m_quickBooks.QueueResponse("<QBXML><QBXMLMsgsRs>");
  EXPECT_NE(Commit(false), "");
  // No company row, no included item.
  AP_InvCountSet set;
  NX_Status status;
  // This set has not been loaded and has no items, yet the text is about the company: its row is
  // looked up before the items are considered.
  EXPECT_FALSE(set.CommitToQuickBooks(status, 77, false, NX_Date()));
  EXPECT_STREQ(status.Description().c_str(), "Unable to find Company record for RecId(77).");
  NX_Status loaded;
  ASSERT_TRUE(set.Load(loaded, m_company));
  // Clears the flags in memory alone, including Bag's, which came from its review row.
  for (const auto& item : set.Items()) item->include = 0;
  NX_Status none;
  EXPECT_FALSE(set.CommitToQuickBooks(none, m_company, false, NX_Date()));
  EXPECT_STREQ(none.Description().c_str(),
               "There were no items selected for sending to QuickBooks.");
}

}  // namespace

namespace {

// The commit against a simulated company of two inventory items (Espresso Machine 7 on hand,
// Grinder 12), counted on two sheets: Espresso Machine 5 + 4 with a review adjustment of -1,
// Grinder 10. Between the last update and the commit the company's Grinder went to 15.
class InvCountSimulatedCommitTest : public admin_testing::BatchTest {
 protected:
  InvCountSimulatedCommitTest() {
    // Has to come first: it sets the file path, both item keys and the account, which the rows
    // below store. As m_company is still 0, it does not touch the company row yet.
    MakeCompanyFile("Maple.qbsim");
    m_company = m_admin.AddCompany("Maple", m_work.File("Maple.mrx"), 1);
    m_admin.Set(700, m_company, {{704, m_companyFile}, {718, m_account}});
    AddUser(5, "Ann", m_company);
    AddUser(6, "Bob", m_company);
    // A local object, gone at the end of the constructor, so the fixture does not hold the
    // database when the test loads it.
    SyncTestDb server(SvrSchema, NX_Path(m_work.File("Maple.mrx").c_str()));
    const int32_t espresso = server.Add(
        2900, {{2905, m_espresso}, {2910, "Espresso Machine"}, {2911, "Espresso Machine"},
               {2912, "1"}, {2933, "7"}});
    // 12 is the quantity as last read, while the company file already says 15. This gap is what
    // makes the two quantity forms give different results.
    const int32_t grinder = server.Add(
        2900, {{2905, m_grinder}, {2910, "Grinder"}, {2911, "Grinder"}, {2912, "1"}, {2933, "12"}});
    const int32_t ann = server.Add(7150, {{7163, "5"}});
    const int32_t bob = server.Add(7150, {{7163, "6"}});
    server.Add(7200, {{7208, std::to_string(ann)}, {7211, std::to_string(espresso)}, {7217, "5"}});
    server.Add(7200, {{7208, std::to_string(bob)}, {7211, std::to_string(espresso)}, {7217, "4"}});
    server.Add(7200, {{7208, std::to_string(bob)}, {7211, std::to_string(grinder)}, {7217, "10"}});
    server.Add(7200, {{7208, "0"}, {7211, std::to_string(espresso)}, {7212, m_espresso},
                      {7217, "-1"}, {7219, "1"}});
  }
  // A company file of the fixture, its Grinder at 15, made the company's file.
  void MakeCompanyFile(const std::string& name) {
    m_companyFile = m_work.File(name);
    std::string error;
    ASSERT_TRUE(plat::qb::CreateCompanyFromFixture(
        std::string(PLAT_QB_FIXTURES) + "/company_us.xml", m_companyFile, &error))
        << error;
    auto company = plat::qb::CompanyControl::Open(m_companyFile, &error);
    ASSERT_TRUE(company) << error;
    const std::string espresso = company->KeyOf("ItemInventory", "Espresso Machine");
    const std::string grinder = company->KeyOf("ItemInventory", "Grinder");
    // The first file sets the keys. The server rows keep them, so each later file must yield the
    // same keys or the request would name unknown items; the two checks below make sure of that.
    if (m_espresso.empty()) {
      m_espresso = espresso;
      m_grinder = grinder;
      m_account = company->KeyOf("Account", "Purchases");
    }
    ASSERT_EQ(espresso, m_espresso);
    ASSERT_EQ(grinder, m_grinder);
    EXPECT_TRUE(company->EditSilently(m_grinder, "QuantityOnHand", "15", &error)) << error;
    if (m_company != 0) m_admin.Set(700, m_company, {{704, m_companyFile}});
  }
  // The company's quantity on hand of the item, as it stores it.
  std::string OnHand(const std::string& key) {
    // An open failure returns its error text as the quantity, so the failing comparison shows the
    // cause.
    std::string error;
    auto company = plat::qb::CompanyControl::Open(m_companyFile, &error);
    if (!company) return error;
    const std::string shown = company->Show(key);
    const auto start = shown.find("<QuantityOnHand>");
    const auto end = shown.find("</QuantityOnHand>");
    if (start == std::string::npos || end == std::string::npos) return "<none>";
    // 16 is the length of the opening tag <QuantityOnHand>, so the text between the tags is
    // returned.
    return shown.substr(start + 16, end - start - 16);
  }
  size_t Adjustments() {
    std::string error;
    auto company = plat::qb::CompanyControl::Open(m_companyFile, &error);
    return company ? company->List("InventoryAdjustment").size() : 0;
  }

  plat::qb::SimulatedQuickBooks m_quickBooks;
  plat::qb::ScopedProcessorFactory m_processor{m_quickBooks};
  std::string m_companyFile, m_espresso, m_grinder, m_account;
  int32_t m_company = 0;
};

TEST_F(InvCountSimulatedCommitTest, TheCompanysQuantitiesFollowTheChosenQuantityForm) {
  // Quantity Difference moves the company's quantity by count - on hand as last read (Grinder
  // 15 + (10 - 12)); New Quantity sets the count whatever the company holds now.
  const struct {
    // Espresso Machine is counted 5 + 4 and adjusted by -1, which makes 8. The company still holds
    // the 7 last read, so the difference of 1 and the new quantity of 8 lead to the same result.
    bool newQuantity;
    const char* espresso;
    const char* grinder;
  } cases[] = {{false, "8", "13"}, {true, "8", "10"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newQuantity ? "New Quantity" : "Quantity Difference");
    // Each form gets a company file of its own, since a commit changes the quantities: a second
    // run on the first file would start with Grinder at 13, not 15.
    MakeCompanyFile(c.newQuantity ? "New.qbsim" : "Difference.qbsim");
    EXPECT_EQ(OnHand(m_grinder), "15");
    const size_t adjustments = Adjustments();
    AP_InvCountSet set;
    NX_Status status;
    ASSERT_TRUE(set.Load(status, m_company)) << status.Description().c_str();
    std::tm day{};
    day.tm_year = 126;
    day.tm_mon = 11;
    day.tm_mday = 16;
    day.tm_hour = 12;
    EXPECT_TRUE(set.CommitToQuickBooks(status, m_company, c.newQuantity, NX_Date(day)))
        << status.Description().c_str();
    EXPECT_EQ(OnHand(m_espresso), c.espresso);
    EXPECT_EQ(OnHand(m_grinder), c.grinder);
    // Both items travel in one adjustment, so the company gains exactly one.
    EXPECT_EQ(Adjustments(), adjustments + 1);
  }
}

}  // namespace
