// What step 2 hands a user from the administration database: the print layouts, the settings
// record with the values an administrator changed, the company's bar-code setting and the
// default items' accounts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sync/tests/desktop/StepTwoTesting.h"
#include "testing/LogCapture.h"

namespace tovalo::testing {
namespace {

using StepTwoSettingsTest = StepTwoTest;

// Held by the user's copy: the RecId of the layout in the administration database. It ties the two
// rows together, since the copy has a RecId of its own in field 481.
constexpr int32_t kAdmRecId = 483;
// 1 is new, 2 is changed, 4 is marked for deletion, and 0 means that nothing is waiting for the
// device.
constexpr int32_t kLayoutFlags = 484;
constexpr int32_t kLayoutName = 485;
constexpr int32_t kLayoutType = 486;
constexpr int32_t kLayoutBlob = 487;

struct Layout {
  std::string name;
  std::string type;
  std::string blob;
};

// Each layout undergoes one kind of change between two runs, and the table at the end gives the
// state its copy must then have.
TEST_F(StepTwoSettingsTest, LayoutsFollowTheAdministrationDatabase) {
  // Returns the RecId in the administration database, by which the rest of the test refers to the
  // layout.
  auto add = [&](const Layout& layout) {
    return m_adm.Add(
        480, {{kLayoutName, layout.name}, {kLayoutType, layout.type}, {kLayoutBlob, layout.blob}});
  };
  auto copy = [&](int32_t admRecId) { return m_usr.RowWhere(480, kAdmRecId, admRecId); };
  const int32_t renamed = add({"Invoice A", "Invoice", "<a/>"});
  const int32_t retyped = add({"Estimate A", "Estimate", "<b/>"});
  const int32_t redrawn = add({"Credit A", "CreditMemo", "<c/>"});
  const int32_t removed = add({"Order A", "PurchaseOrder", "<d/>"});
  const int32_t unsent = add({"Order B", "PurchaseOrder", "<e/>"});
  RunOk();
  const DbRow first = copy(renamed);
  ASSERT_TRUE(first.Exists());
  EXPECT_EQ(first.Number(kLayoutFlags), 1);
  EXPECT_GT(first.Number(481), UserCopy().Number(301));
  EXPECT_EQ(first.Text(kLayoutType), "Invoice");
  EXPECT_EQ(first.Text(kLayoutBlob), "<a/>");
  DeviceTakesTransfer();
  // A layout that has not reached the device yet.
  const int32_t fresh = add({"Invoice B", "Invoice", "<f/>"});
  // Puts the new layout into the user database with flag 1; no transfer follows, so the device
  // still lacks it when it is renamed.
  RunOk();

  m_adm.Set(480, renamed, {{kLayoutName, "Invoice a"}});  // names compare exactly
  // A new type alone is not taken over: the copy keeps "Estimate" and flag 0.
  m_adm.Set(480, retyped, {{kLayoutType, "Invoice"}});
  m_adm.Set(480, redrawn, {{kLayoutBlob, "<c2/>"}});
  // The copy takes the new name but keeps flag 1. It must not become 2, because the device has no
  // earlier version to change.
  m_adm.Set(480, fresh, {{kLayoutName, "Invoice C"}});
  m_adm.Delete(480, removed);
  const int32_t added = add({"Order C", "PurchaseOrder", "<g/>"});
  // The device never received this one: it is simply dropped.
  m_usr.Set(480, copy(unsent).Number(481), {{kLayoutFlags, "1"}});
  m_adm.Delete(480, unsent);
  RunOk();

  // Name, type and blob are checked for a layout marked for deletion too: the marked row keeps its
  // content.
  struct Want {
    int32_t admRecId;
    int32_t flags;  // -1: no copy
    const char* name;
    const char* type;
    const char* blob;
  };
  for (const Want& want :
       {Want{renamed, 2, "Invoice a", "Invoice", "<a/>"},
        Want{retyped, 0, "Estimate A", "Estimate", "<b/>"},
        Want{redrawn, 2, "Credit A", "CreditMemo", "<c2/>"},
        Want{fresh, 1, "Invoice C", "Invoice", "<f/>"},
        Want{removed, 0x04, "Order A", "PurchaseOrder", "<d/>"}, Want{unsent, -1, "", "", ""},
        Want{added, 1, "Order C", "PurchaseOrder", "<g/>"}}) {
    SCOPED_TRACE(want.admRecId);
    const DbRow row = copy(want.admRecId);
    if (want.flags == -1) {
      EXPECT_FALSE(row.Exists());
      continue;
    }
    ASSERT_TRUE(row.Exists());
    EXPECT_EQ(row.Number(kLayoutFlags), want.flags);
    EXPECT_EQ(row.Text(kLayoutName), want.name);
    EXPECT_EQ(row.Text(kLayoutType), want.type);
    EXPECT_EQ(row.Text(kLayoutBlob), want.blob);
  }
}

// The invoice number is carried over once per change flag, the edit date at every run, and the
// user name and removal mark not at all.
TEST_F(StepTwoSettingsTest, TheDeviceTakesWhatTheAdministratorChanged) {
  constexpr int32_t kEditDate = 444;
  constexpr int32_t kEditDateChanged = 445;
  constexpr int32_t kRemovalMark = 313;
  SetUser({{fid::kInvoiceNo, "77"},
           {fid::kInvoiceNoChanged, "1"},
           {kEditDate, "3"},
           {kEditDateChanged, "1"},
           {kRemovalMark, "Removed"}});
  RunOk();
  DbRow user = UserCopy();
  EXPECT_EQ(user.Number(fid::kInvoiceNo), 77);
  EXPECT_EQ(user.Number(fid::kInvoiceNoChanged), 1);
  EXPECT_EQ(user.Number(kEditDate), 3);
  EXPECT_EQ(user.Text(fid::kUserName), "");
  EXPECT_EQ(user.Text(kRemovalMark), "<none>");
  DbRow admin = m_adm.Row(300, m_userRecId);
  // The run resets the flag once the number is handed over. If it stayed set, the next run would
  // overwrite the number the device has counted up since.
  EXPECT_EQ(admin.Number(fid::kInvoiceNoChanged), 0);
  // The edit date's flag is left alone, as the date does not depend on it.
  EXPECT_EQ(admin.Number(kEditDateChanged), 1);

  // The device reported its own next number; an administrator's value without the flag does
  // not replace it. The edit date goes at every run.
  DeviceTakesTransfer();
  // Plays the device's part by writing to the user database directly: the next number is now 80
  // and the device has a name.
  m_usr.Set(300, user.Number(301), {{fid::kInvoiceNo, "80"}, {fid::kUserName, "Anna's PDA"}});
  SetUser({{fid::kInvoiceNo, "88"}, {kEditDate, "5"}});
  RunOk();
  user = UserCopy();
  // 80 and not 88: the flag was reset by the first run, and SetUser did not set it again.
  EXPECT_EQ(user.Number(fid::kInvoiceNo), 80);
  EXPECT_EQ(user.Number(fid::kInvoiceNoChanged), 0);
  EXPECT_EQ(user.Number(kEditDate), 5);
  EXPECT_EQ(user.Text(fid::kUserName), "Anna's PDA");
}

TEST_F(StepTwoSettingsTest, TheCompanysBarcodeSettingReachesTheUser) {
  // Both values run against the same databases, so the second pass also shows that a setting
  // handed over earlier is replaced.
  for (const char* barcode : {"0", "1"}) {
    SCOPED_TRACE(barcode);
    m_adm.Set(700, m_companyRecId, {{713, barcode}});
    RunOk();
    // The run writes the company's value into the user's record in the administration database as
    // well as into the user's copy.
    EXPECT_EQ(m_adm.Row(300, m_userRecId).Number(fid::kBarcode), std::stoi(barcode));
    EXPECT_EQ(UserCopy().Number(fid::kBarcode), std::stoi(barcode));
  }
}

// Sets up a company whose items differ in the accounts they name: all three for I-1, two for N-1,
// one for N-2 and S-1, none for S-2.
class DefaultItemsTest : public StepTwoTest {
 public:
  DefaultItemsTest() {
    // The accounts have to be added before the items, which store their server RecIds as text.
    m_income = m_svr.Add(1100, {{1109, "Sales"}});
    m_cogs = m_svr.Add(1100, {{1109, "Cost of Goods Sold"}});
    m_asset = m_svr.Add(1100, {{1109, "Inventory Asset"}});
    m_expense = m_svr.Add(1100, {{1109, "Purchases"}});
    m_svr.Add(2900, {{2905, "I-1"},
                     {2911, "Widget"},
                     {2922, std::to_string(m_income)},
                     {2926, std::to_string(m_cogs)},
                     {2930, std::to_string(m_asset)}});
    m_svr.Add(3500, {{3505, "N-1"},
                     {3511, "Paint"},
                     {3529, std::to_string(m_income)},
                     {3533, std::to_string(m_expense)}});
    // Names its one account in field 3525, where N-1 uses 3529 and 3533 for income and expense.
    m_svr.Add(3500, {{3505, "N-2"}, {3511, "Brushes"}, {3525, std::to_string(m_expense)}});
    m_svr.Add(4900, {{4905, "S-1"}, {4911, "Delivery"}, {4925, std::to_string(m_income)}});
    m_svr.Add(4900, {{4905, "S-2"}, {4911, "Advice"}});
  }

  // The user database's RecId of a server account.
  std::string Account(int32_t svrRecId) const {
    // Useful only after a run has copied the accounts.
    return std::to_string(Copy(1100, svrRecId).Number(1101));
  }

  // Server RecIds; the user's settings hold the translated ones, so expected texts go through
  // Account().
  int32_t m_income = 0;
  int32_t m_cogs = 0;
  int32_t m_asset = 0;
  int32_t m_expense = 0;
};

// The cases share one user database, so an empty expectation also shows that the accounts of the
// case before were cleared: "N-9" leaves 413 empty although "N-2" had just filled it.
TEST_F(DefaultItemsTest, AccountsOfTheDefaultItems) {
  struct Case {
    const char* what;
    const char* inventory;
    const char* nonInventory;
    const char* service;
    // Expected texts: "$i", "$c", "$a", "$e" stand for the user's accounts.
    const char* want412;
    const char* want413;
    const char* want414;
    const char* logged;  // a line the log must hold; "" for none
  };
  // A missing item, an item without an account and an empty default are logged, and the run still
  // succeeds.
  const Case cases[] = {
      {"income and expense, one account", "I-1", "N-1", "S-1", "$i,$c,$a", "$i, $e", "$i", ""},
      {"the other items", "I-1", "N-2", "S-2", "$i,$c,$a", "$e", "",
       "*** Setting up default items; ItemService 'Advice' does not have an attached Account "
       "***"},
      {"an item the company no longer has", "I-1", "N-9", "S-1", "$i,$c,$a", "", "$i",
       "*** Setting up default items; ItemNonInventory 'N-9' is no longer in the company ***"},
      {"no default item", "", "N-1", "S-1", "", "$i, $e", "$i",
       "Setting up default items; the company has no default Item."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_adm.Set(700, m_companyRecId, {{715, c.inventory}, {716, c.nonInventory}, {717, c.service}});
    // Has to exist before the run to catch its lines, and is new for each case, so a line from an
    // earlier case cannot satisfy this one.
    LogCapture log;
    RunOk();
    auto expand = [&](std::string text) {
      for (const auto& [mark, svrRecId] : std::vector<std::pair<std::string, int32_t>>{
               {"$i", m_income}, {"$c", m_cogs}, {"$a", m_asset}, {"$e", m_expense}}) {
        // Searching from the start again is enough to end the loop, since the inserted RecId is
        // all digits and holds no mark. With RecIds 5, 6 and 7, "$i,$c,$a" becomes "5,6,7".
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
          text.replace(at, mark.size(), Account(svrRecId));
        }
      }
      return text;
    };
    const DbRow user = UserCopy();
    EXPECT_EQ(user.Text(412), expand(c.want412));
    EXPECT_EQ(user.Text(413), expand(c.want413));
    EXPECT_EQ(user.Text(414), expand(c.want414));
    if (*c.logged != '\0') {
      const std::vector<std::string> lines = log.Lines();
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.logged), lines.end());
    }
  }
}

// An account that cannot be translated to the user database is an error, unlike a missing item,
// which is only logged.
TEST_F(DefaultItemsTest, AnAccountTheUserLacksFailsTheStep) {
  // No account has RecId 999 on the server, so the user database has no copy of one either.
  m_svr.Add(2900, {{2905, "I-2"}, {2911, "Gadget"}, {2922, "999"}});
  m_adm.Set(700, m_companyRecId, {{715, "I-2"}});
  // Run hands back the status, which this test needs because the failure is the expected result.
  const NX_Status status = Run();
  EXPECT_TRUE(status.Failed());
  EXPECT_NE(std::string(status.Description().c_str()).find("SvrRecId(999)"), std::string::npos);
  // The administrator's changes wait for a run that succeeds.
  EXPECT_EQ(UserCopy().Text(412), "");
}

}  // namespace
}  // namespace tovalo::testing
