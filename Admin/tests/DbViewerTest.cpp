// The database viewer opened from the Help page over fixture databases: the three database
// types with their paths, titles and tables, the record list and its sort, a record's details
// and the advanced commands (a field changed, a record made, a record deleted), a duplicate key
// and texts that are no value of their field refused, the refusals while the program is busy, a
// missing database file that stays missing, masked card data, and a close that leaves DbLock
// alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Admin/AP_DbViewerDlg.h"
#include "Admin/AP_FieldText.h"
#include "Admin/AP_HelpPage.h"
#include "Admin/tests/BatchTesting.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_SchemaRows.h"
#include "datamodel/Schemas.h"
#include "platform/pdf/plat_pdf.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_win_messages.h"
#include "testing/TxnHarness.h"

namespace {

using admin_testing::BatchTest;
using admin_testing::ListCell;
using admin_testing::ListRows;
using admin_testing::LogCapture;
using admin_testing::Seen;
using tovalo::testing::DbRecord;
using tovalo::testing::SyncTestDb;

constexpr const char* kBusy = "A Sync or Batch update is currently being performed.";

// A day as the databases store it.
std::string DateSeconds(const char* day) {
  NX_Date date(0);
  EXPECT_TRUE(date.ParseDate(day));
  return std::to_string(date.Seconds());
}

class DbViewerTest : public BatchTest {
 protected:
  // Two companies (the second one's server database was never made) and a user of the first;
  // Acme's server database holds three customers, an invoice and a card payment.
  void MakeDatabases() {
    m_acme = AddCompany("Acme");
    AddCompany("Bravo");
    m_admin.Add(300, {{301, "5"},
                      {305, "Ann"},
                      {306, m_work.File("Ann.mrx")},
                      {307, std::to_string(m_acme)},
                      {310, "Acme"}});
    SyncTestDb server(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str()));
    m_customers = {
        server.Add(1900, {{1909, "Carol"}, {1912, "3"}, {1960, DateSeconds("2004-03-05")}}),
        server.Add(1900, {{1909, "Alice"}, {1912, "1"}}),
        server.Add(1900, {{1909, "Bob"}, {1912, "2"}})};
    m_invoice = server.Add(8100, {{8105, "1A-1197"}, {8119, "INV-7"}, {8112, "Carol"}});
    server.Add(8900, {{8913, "P-1"}, {8917, "4111-1111-1111-1234"}, {8918, "2027-05-01"}});
    SyncTestDb user(UsrSchema, NX_Path(m_work.File("Ann.mrx").c_str()));
    user.Add(1900, {{1909, "Zed"}});
  }

  // Runs the program with the fixture databases and the viewer open; a viewer left open goes
  // with the program's window.
  void InViewer(const std::function<void(AP_DbViewerDlg*)>& body) {
    Seen seen;
    Run(&seen, [&] {
      MakeDatabases();
      AP_DbViewerDlg* viewer = OpenViewer();
      ASSERT_NE(viewer, nullptr);
      body(viewer);
    });
  }
  AP_DbViewerDlg* OpenViewer() {
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kHelpPageIndex);
    m_driver.PumpUntilIdle();
    m_driver.Hold(plat::VK_CONTROL, true);
    m_driver.Tap(AP_IDC_HELP_ICON);
    m_driver.Hold(plat::VK_CONTROL, false);
    m_driver.Tap(AP_IDC_HELP_DB_VIEWER);
    auto* viewer = dynamic_cast<AP_DbViewerDlg*>(NX_Frame::CurrentFrame());
    EXPECT_NE(viewer, nullptr);
    return viewer;
  }
  // Chooses the type, and the table unless empty.
  void Show(const char* type, const char* table = "") {
    m_driver.Choose(AP_IDC_VIEWER_TYPE, type);
    if (*table) m_driver.Choose(AP_IDC_VIEWER_TABLE, table);
  }
  plat::HWND Records() { return m_driver.Control(AP_IDC_VIEWER_RECORDS); }
  plat::HWND Details() { return m_driver.Control(AP_IDC_VIEWER_DETAILS); }
  // The details row of a field; -1 when it is not listed.
  int32_t DetailRow(const std::string& field) {
    for (int32_t row = 0; row < ListRows(Details()); ++row) {
      if (ListCell(Details(), row, 0) == field) return row;
    }
    return -1;
  }
  std::string Detail(const std::string& field) { return ListCell(Details(), DetailRow(field), 1); }
  // A record list column by its title's field.
  std::vector<std::string> Column(AP_DbViewerDlg& viewer, const char* field) {
    const NX_Schema& schema = viewer.Type() == AP_kViewerUser ? UsrSchema : SvrSchema;
    const NX_SchemaTable* table = schema.TableForName(viewer.CurrentTable().c_str());
    int32_t column = 0;
    for (NX_SchemaField* f = table->GetFirstField(); f && std::string(f->GetName()) != field;
         f = f->GetNext()) {
      ++column;
    }
    std::vector<std::string> cells;
    for (int32_t row = 0; row < ListRows(Records()); ++row) {
      cells.push_back(ListCell(Records(), row, column));
    }
    return cells;
  }
  std::vector<std::string> Items(int32_t comboId) {
    std::vector<std::string> items;
    const plat::HWND combo = m_driver.Control(comboId);
    const auto count = plat::SendMessage(combo, plat::CB_GETCOUNT, 0, 0);
    for (int32_t i = 0; i < count; ++i) {
      char text[512] = {};
      plat::SendMessage(combo, plat::CB_GETLBTEXT, static_cast<plat::WPARAM>(i),
                        reinterpret_cast<plat::LPARAM>(text));
      items.push_back(text);
    }
    return items;
  }
  // Edits a field of the record shown: the details row, the value typed, then another row
  // (which stores it).
  void Edit(const std::string& field, const std::string& text) {
    m_driver.TapItem(AP_IDC_VIEWER_DETAILS, DetailRow(field));
    m_driver.Type(AP_IDC_VIEWER_VALUE, text);
  }
  void Advanced() { m_driver.Tap(AP_IDC_VIEWER_ADVANCED); }
  // The viewer's box with this text, answered OK.
  void ExpectBox(const std::string& text) {
    m_driver.AnswerBox(AP_kCaptionDbViewerMsg, plat::IDOK, text);
  }
  std::string Title(AP_DbViewerDlg& viewer) { return plat::GetWindowTextString(viewer.GetHwnd()); }
  SyncTestDb Server() const {
    return SyncTestDb(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str()));
  }

  int32_t m_acme = 0;
  int32_t m_invoice = 0;
  std::vector<int32_t> m_customers;
};

TEST_F(DbViewerTest, TheTypesListTheirPathsTablesAndTitles) {
  InViewer([&](AP_DbViewerDlg* viewer) {
    EXPECT_EQ(viewer->Type(), AP_kViewerNoType);
    EXPECT_EQ(ListRows(Records()), 0);
    EXPECT_FALSE(plat::IsWindowVisible(m_driver.Control(AP_IDC_VIEWER_SAVE)));

    Show("Admin");
    EXPECT_EQ(Items(AP_IDC_VIEWER_TABLE),
              (std::vector<std::string>{"Control", "UserConfig", "PrintInfo", "QBCompany"}));
    EXPECT_EQ(viewer->CurrentTable(), "UserConfig");
    EXPECT_EQ(Title(*viewer), "Tovalo Database Viewer -- Viewing Admin database");
    EXPECT_EQ(Items(AP_IDC_VIEWER_PATH), std::vector<std::string>{m_work.File("TovaloAdmin.mrx")});
    EXPECT_EQ(Column(*viewer, "UserName"), std::vector<std::string>{"Ann"});
    // The same type again changes nothing: the row clicked stays shown.
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 0);
    EXPECT_EQ(Detail("UserName"), "Ann");
    Show("Admin");
    EXPECT_EQ(Detail("UserName"), "Ann");

    Show("Server");
    EXPECT_EQ(Items(AP_IDC_VIEWER_PATH),
              (std::vector<std::string>{m_work.File("Acme.mrx"), m_work.File("Bravo.mrx")}));
    EXPECT_EQ(Title(*viewer), "Tovalo Database Viewer -- Viewing Server data for company Acme");
    const std::vector<std::string> serverTables = Items(AP_IDC_VIEWER_TABLE);
    for (const char* left : {"UserConfig", "PrintInfo", "Conflict", "QBCompany", "SyncWorker"}) {
      EXPECT_EQ(std::count(serverTables.begin(), serverTables.end(), left), 0) << left;
    }
    EXPECT_EQ(std::string(viewer->CurrentTable().c_str()), serverTables[1]);
    // A path whose file is missing is shown as missing and not made.
    ExpectBox("The database file '" + m_work.File("Bravo.mrx") + "' does not exist.");
    m_driver.Choose(AP_IDC_VIEWER_PATH, m_work.File("Bravo.mrx"));
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_work.File("Bravo.mrx")));
    EXPECT_EQ(ListRows(Records()), 0);
    EXPECT_EQ(Title(*viewer), "Tovalo Database Viewer -- Viewing Server data for company Bravo");
    m_driver.Choose(AP_IDC_VIEWER_PATH, m_work.File("Acme.mrx"));
    m_driver.Choose(AP_IDC_VIEWER_TABLE, "Customer");
    EXPECT_EQ(ListRows(Records()), 3);
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 2);
    m_driver.Choose(AP_IDC_VIEWER_PATH, m_work.File("Acme.mrx"));
    EXPECT_EQ(Detail("RecId"), std::to_string(m_customers[2])) << "the same path does nothing";

    Show("User");
    EXPECT_EQ(Items(AP_IDC_VIEWER_PATH), std::vector<std::string>{m_work.File("Ann.mrx")});
    EXPECT_EQ(Title(*viewer), "Tovalo Database Viewer -- Viewing user Ann's data for company Acme");
    m_driver.Choose(AP_IDC_VIEWER_TABLE, "Customer");
    EXPECT_EQ(Column(*viewer, "Name"), std::vector<std::string>{"Zed"});
  });
}

TEST_F(DbViewerTest, TheRecordListItsSortAndARecordsDetails) {
  InViewer([&](AP_DbViewerDlg* viewer) {
    Show("Server", "Customer");
    const NX_SchemaTable* customer = SvrSchema.TableForId(1900);
    EXPECT_EQ(viewer->ColumnCount(), customer->FieldCount());
    EXPECT_EQ(ListCell(Records(), 0, 0), std::to_string(m_customers[0]));
    // In RecId order; the date in year-month-day form; an unset date shows nothing.
    EXPECT_EQ(Column(*viewer, "Name"), (std::vector<std::string>{"Carol", "Alice", "Bob"}));
    EXPECT_EQ(Column(*viewer, "JobStartDate"), (std::vector<std::string>{"2004-03-05", "", ""}));
    EXPECT_NE(plat::SendMessage(Records(), plat::LVM_GETITEMSTATE, 0, plat::LVIS_SELECTED), 0);
    // The sort list: the fields of the indexes that hold every record, RecId first.
    std::vector<std::string> sortNames;
    for (const AP_DbViewerSortEntry& entry : viewer->SortEntries()) {
      sortNames.push_back(entry.fieldName.c_str());
    }
    EXPECT_EQ(sortNames, (std::vector<std::string>{"RecId", "ListID", "ParentRef_RecId"}));
    EXPECT_EQ(Items(AP_IDC_VIEWER_SORT), sortNames);
    m_driver.Choose(AP_IDC_VIEWER_SORT, "ParentRef_RecId");
    EXPECT_EQ(viewer->SortField(), 1912);
    EXPECT_EQ(Column(*viewer, "Name"), (std::vector<std::string>{"Alice", "Bob", "Carol"}));
    // A click shows the record field by field.
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 1);
    EXPECT_EQ(ListRows(Details()), customer->FieldCount());
    EXPECT_EQ(ListCell(Details(), 0, 0), "RecId");
    EXPECT_EQ(Detail("Name"), "Bob");
    // A table with no records shows no columns.
    m_driver.Choose(AP_IDC_VIEWER_TABLE, "Estimate");
    EXPECT_EQ(ListRows(Records()), 0);
    EXPECT_EQ(viewer->ColumnCount(), 0);
  });
}

TEST_F(DbViewerTest, AFieldChangedIsStoredAndADateTakesYearMonthDay) {
  InViewer([&](AP_DbViewerDlg* viewer) {
    Show("Server", "Customer");
    Advanced();
    EXPECT_TRUE(plat::IsWindowVisible(m_driver.Control(AP_IDC_VIEWER_SAVE)));
    EXPECT_EQ(plat::GetWindowTextString(m_driver.Control(AP_IDC_VIEWER_ADVANCED)), "Hide Advanced");
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 1);
    Edit("JobStartDate", "2004-02-05");
    Edit("Name", "Alicia");
    m_driver.Tap(AP_IDC_VIEWER_SAVE);
    EXPECT_EQ(Column(*viewer, "JobStartDate"),
              (std::vector<std::string>{"2004-03-05", "2004-02-05", ""}));
    EXPECT_EQ(Column(*viewer, "Name"), (std::vector<std::string>{"Carol", "Alicia", "Bob"}));
    const DbRecord stored = Server().Row(1900, m_customers[1]);
    EXPECT_EQ(stored.Text(1909), "Alicia");
    EXPECT_EQ(NX_Date(stored.Number(1960)).Format("%Y-%m-%d"), "2004-02-05");
    Advanced();
    EXPECT_FALSE(plat::IsWindowVisible(m_driver.Control(AP_IDC_VIEWER_SAVE)));
    EXPECT_EQ(plat::GetWindowTextString(m_driver.Control(AP_IDC_VIEWER_ADVANCED)), "Advanced...");
  });
}

// A RecId that another record has, changed or in a new record, and texts that are no value of
// their field's type: the box names the field or the key, and the database keeps what it had.
TEST_F(DbViewerTest, ADuplicateKeyOrATextThatIsNoValueOfItsFieldIsRefusedAndNothingWritten) {
  InViewer([&](AP_DbViewerDlg* viewer) {
    Show("Server", "Customer");
    Advanced();
    const std::vector<DbRecord> before = Server().Rows(1900);
    const std::string carol = std::to_string(m_customers[0]);
    const auto refused = [&](const std::string& field, const std::string& text,
                             const std::string& message) {
      SCOPED_TRACE(field + " = " + text);
      m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 1);
      Edit(field, text);
      ExpectBox(message);
      m_driver.Tap(AP_IDC_VIEWER_SAVE);
      EXPECT_EQ(m_driver.PendingSteps(), 0u);
      const std::vector<DbRecord> after = Server().Rows(1900);
      ASSERT_EQ(after.size(), before.size());
      for (size_t i = 0; i < after.size(); ++i) {
        for (int32_t id : {1901, 1909, 1911, 1914, 1948, 1960}) {
          EXPECT_EQ(after[i].Text(id), before[i].Text(id)) << "row " << i << " field " << id;
        }
      }
    };
    const std::string notSaved = "\n\nThe change is not saved.";
    refused("RecId", carol,
            "RecId " + carol + " is another record's already: table Customer holds each once." +
                notSaved);
    refused("IsActive", "abc",
            "Field IsActive takes 1 or 0 (true or false, yes or no); 'abc' is not one." + notSaved);
    refused("Sublevel", "abc",
            "Field Sublevel takes a whole number from -2147483648 to 2147483647; 'abc' is not "
            "one." + notSaved);
    refused("Sublevel", "12x", "");
    refused("Sublevel", "99999999999", "");
    refused("Balance", "ten", "Field Balance takes a decimal number, or nothing; 'ten' is not one." +
                                  notSaved);
    refused("JobStartDate", "2004-13-01", "");
    refused("JobStartDate", "5 March", "");
    // Moving to another field keeps a text that does not read in the edit, to be mended.
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 1);
    Edit("Sublevel", "x");
    ExpectBox("");
    m_driver.TapItem(AP_IDC_VIEWER_DETAILS, DetailRow("Name"));
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
    EXPECT_EQ(plat::GetWindowTextString(m_driver.Control(AP_IDC_VIEWER_VALUE)), "x");

    // A new record given a RecId that is taken is not inserted either.
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 0);
    m_driver.Tap(AP_IDC_VIEWER_NEW);
    Edit("RecId", carol);
    ExpectBox("");
    m_driver.Tap(AP_IDC_VIEWER_SAVE);
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
    EXPECT_EQ(Server().Rows(1900).size(), before.size());

    // Values that read are taken; a RecId no record has is a record's own.
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 1);
    Edit("IsActive", "no");
    Edit("Sublevel", " -7 ");
    Edit("Balance", "12.5");
    Edit("RecId", "4000");
    m_driver.Tap(AP_IDC_VIEWER_SAVE);
    const DbRecord alice = Server().Row(1900, 4000);
    EXPECT_EQ(alice.Text(1909), "Alice");
    EXPECT_EQ(alice.Number(1911), 0);
    EXPECT_EQ(alice.Number(1914), -7);
    EXPECT_EQ(alice.Text(1948), "12.50");
    EXPECT_EQ(viewer->RowCount(), 3);
  });
}

TEST(DbViewerFieldText, EachTypeTakesOnlyItsOwnValues) {
  const struct {
    uint32_t type;
    const char* text;
    bool taken;
    const char* stored;  // the value's text afterwards
  } cases[] = {
      {NX_FT_TEXT, " a b ", true, " a b "},
      {NX_FT_U8, "Y", true, "Y"},
      {NX_FT_U8, "YN", false, ""},
      {NX_FT_I16, "-32768", true, "-32768"},
      {NX_FT_I16, "32768", false, "0"},
      {NX_FT_U16, "65535", true, "65535"},
      {NX_FT_U16, "-1", false, "0"},
      {NX_FT_I32, "+12", true, "12"},
      {NX_FT_I32, "", false, "0"},
      {NX_FT_I32, "1 2", false, "0"},
      {NX_FT_U32, "4294967295", true, "4294967295"},
      {NX_FT_U32, "4294967296", false, "0"},
      {NX_FT_DOUBLE, "2.5e1", true, nullptr},
      {NX_FT_DOUBLE, "nan", false, nullptr},
      {NX_FT_DOUBLE, "1e999", false, nullptr},
      {NX_FT_BOOL, "Yes", true, "1"},
      {NX_FT_BOOL, "F", true, "0"},
      {NX_FT_BOOL, "maybe", false, "0"},
      {NX_FT_DATE, "2004-02-29", true, nullptr},
      {NX_FT_DATE, "", true, ""},
      {NX_FT_DATE, "2004-02-30x", false, ""},
      {NX_FT_TIME, "23:59", true, nullptr},
      {NX_FT_TIME, "24:00", false, ""},
      {NX_FT_BLOB, "bytes", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " '" + c.text + "'");
    NX_SchemaNamedField field(1, "Field", c.type, nullptr);
    NX_FieldValue value(&field);
    NX_String takes;
    EXPECT_EQ(AP_SetFieldFromText(value, c.text, &takes), c.taken);
    EXPECT_EQ(takes.IsEmpty(), c.taken);
    if (c.stored) {
      EXPECT_EQ(value.Text(), NX_String(c.stored));
    }
  }
}

TEST_F(DbViewerTest, ANewRecordTakesTheNextRecIdAndFreshSyncFields) {
  InViewer([&](AP_DbViewerDlg* viewer) {
    Show("Server", "Customer");
    Advanced();
    Server().Set(1900, m_customers[2],
                 {{1905, "80000002-1"}, {1908, "77"}, {1906, "t1"}, {1904, "0"}});
    m_driver.Choose(AP_IDC_VIEWER_SORT, "ParentRef_RecId");
    m_driver.Choose(AP_IDC_VIEWER_SORT, "RecId");
    // A copy of the record clicked, with a new RecId and the synchronisation fields fresh.
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 2);
    m_driver.Tap(AP_IDC_VIEWER_NEW);
    const int32_t next = m_customers[2] + 3;  // the invoice and the payment came after Bob
    EXPECT_EQ(ListCell(Details(), 0, 1), std::to_string(next));
    EXPECT_EQ(Detail("Name"), "Bob");
    EXPECT_EQ(Detail("SyncFlags"), "16");
    for (const char* fresh : {"ListID", "EditSequence", "TimeCreated", "TimeModified"}) {
      EXPECT_EQ(Detail(fresh), "") << fresh;
    }
    m_driver.Tap(AP_IDC_VIEWER_SAVE);
    EXPECT_EQ(ListRows(Records()), 4);
    const DbRecord made = Server().Row(1900, next);
    ASSERT_TRUE(made.Exists());
    EXPECT_EQ(made.Text(1909), "Bob");
    EXPECT_EQ(made.Number(1904), 16);
    EXPECT_EQ(made.Text(1905), "");
    // Right after a fill (no row clicked): an empty record with the new RecId and the sync fields.
    m_driver.Tap(AP_IDC_VIEWER_NEW);
    EXPECT_EQ(ListCell(Details(), 0, 1), std::to_string(next + 1));
    EXPECT_EQ(Detail("Name"), "");
    EXPECT_EQ(Detail("SyncFlags"), "16");
    // A table with neither ListID nor TxnID.
    std::string plain;
    for (const std::string& name : Items(AP_IDC_VIEWER_TABLE)) {
      const NX_SchemaTable* table = SvrSchema.TableForName(name.c_str());
      if (!table->FindFieldByName("ListID") && !table->FindFieldByName("TxnID")) {
        plain = name;
        break;
      }
    }
    ASSERT_FALSE(plain.empty());
    m_driver.Choose(AP_IDC_VIEWER_TABLE, plain);
    m_driver.Tap(AP_IDC_VIEWER_NEW);
    EXPECT_EQ(ListCell(Details(), 0, 1), std::to_string(next + 2));
    EXPECT_EQ(DetailRow("ListID"), -1);
    // A user table: SyncFlags and EditSequence; the user database's own Control record.
    Show("User", "Customer");
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 0);
    m_driver.Tap(AP_IDC_VIEWER_NEW);
    EXPECT_EQ(Detail("Name"), "Zed");
    EXPECT_EQ(Detail("SyncFlags"), "16");
    EXPECT_EQ(Detail("EditSequence"), "");
    const int32_t userRecId = std::stoi(ListCell(Details(), 0, 1));
    m_driver.Tap(AP_IDC_VIEWER_SAVE);
    const DbRecord userMade =
        SyncTestDb(UsrSchema, NX_Path(m_work.File("Ann.mrx").c_str())).Row(1900, userRecId);
    EXPECT_EQ(userMade.Text(1909), "Zed");
    EXPECT_EQ(viewer->RowCount(), 2);
  });
}

TEST_F(DbViewerTest, DeleteNeedsARecordAndRightAfterAFillTakesTheFirstRow) {
  InViewer([&](AP_DbViewerDlg* viewer) {
    Advanced();
    ExpectBox("Unable to delete as there is no record selected");
    m_driver.Tap(AP_IDC_VIEWER_DELETE);
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
    Show("Server", "Customer");
    m_driver.Tap(AP_IDC_VIEWER_DELETE);
    EXPECT_FALSE(Server().Row(1900, m_customers[0]).Exists());
    EXPECT_EQ(Column(*viewer, "Name"), (std::vector<std::string>{"Alice", "Bob"}));
    // A pending new record is no record to delete.
    m_driver.Tap(AP_IDC_VIEWER_NEW);
    ExpectBox("Unable to delete as there is no record selected");
    m_driver.Tap(AP_IDC_VIEWER_DELETE);
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
    EXPECT_EQ(Server().Rows(1900).size(), 2u);
  });
}

TEST_F(DbViewerTest, WritesAreRefusedWhileABatchRunsOrADeviceIsConnected) {
  const uint16_t port = tovalo::testing::FreePort();
  Set({{"Server_AutoStart", "1"}, {"Server_HostPort", std::to_string(port)}});
  InViewer([&](AP_DbViewerDlg* viewer) {
    Show("Server", "Customer");
    Advanced();
    const auto refused = [&](const char* what) {
      SCOPED_TRACE(what);
      // Viewing stays allowed.
      m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 1);
      EXPECT_EQ(Detail("Name"), "Alice");
      Edit("Name", "Changed");
      for (int32_t button : {AP_IDC_VIEWER_SAVE, AP_IDC_VIEWER_NEW, AP_IDC_VIEWER_DELETE}) {
        ExpectBox("");
        m_driver.Tap(button);
        EXPECT_EQ(m_driver.PendingSteps(), 0u);
        ASSERT_FALSE(m_driver.Boxes().empty());
        EXPECT_NE(m_driver.Boxes().back().text.find(kBusy), std::string::npos);
      }
      EXPECT_EQ(Server().Row(1900, m_customers[1]).Text(1909), "Alice");
      EXPECT_EQ(Server().Rows(1900).size(), 3u);
    };
    // A batch's step holds the databases.
    m_blockAt = 5;
    AddUser(5, "A", m_acme);
    App().StartRoundtrip(m_acme, 5);
    ASSERT_TRUE(Gate().WaitArrived());
    refused("a step");
    Gate().Open();
    TickUntilIdle();
    // A device connected to the server.
    const int device = admin_testing::ConnectQuietly(port);
    ASSERT_TRUE(tovalo::testing::WaitFor([] { return ServerRunningConnections() == 1; }));
    refused("a device");
    close(device);
    NX_Status restart;
    ServerStop(restart, false);
    ASSERT_TRUE(ServerStart(restart)) << restart.Description().c_str();
    // Free again: the change is written.
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 1);
    Edit("Name", "Changed");
    m_driver.Tap(AP_IDC_VIEWER_SAVE);
    EXPECT_EQ(Server().Row(1900, m_customers[1]).Text(1909), "Changed");
  });
}

TEST_F(DbViewerTest, CardDataIsMaskedAndCannotBeEdited) {
  InViewer([&](AP_DbViewerDlg* viewer) {
    Show("Server", "ReceivePayment");
    Advanced();
    EXPECT_EQ(Column(*viewer, "CreditCardNumber"), std::vector<std::string>{"***************1234"});
    EXPECT_EQ(Column(*viewer, "ExpirationDate"), std::vector<std::string>{""});
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 0);
    EXPECT_EQ(Detail("CreditCardNumber"), "***************1234");
    for (const char* card : {"CreditCardNumber", "ExpirationDate"}) {
      ExpectBox("Card fields cannot be edited here.");
      m_driver.TapItem(AP_IDC_VIEWER_DETAILS, DetailRow(card));
      EXPECT_EQ(m_driver.PendingSteps(), 0u);
    }
    Edit("Memo", "checked");
    m_driver.Tap(AP_IDC_VIEWER_SAVE);
    const DbRecord payment = Server().Rows(8900).front();
    EXPECT_EQ(payment.Text(8919), "checked");
    EXPECT_EQ(payment.Text(8917), "4111-1111-1111-1234") << "the stored number is untouched";
  });
}

TEST_F(DbViewerTest, ClosingLeavesDbLockAsItWas) {
  LogCapture log;
  InViewer([&](AP_DbViewerDlg* viewer) {
    EXPECT_EQ(AP_DbViewerDlg::OpenCount(), 1);
    Show("Server", "Invoice");
    Set({{"DbLock", "TovaloDbValidator"}});
    m_driver.Tap(AP_IDC_VIEWER_CLOSE);
    EXPECT_EQ(AP_DbViewerDlg::OpenCount(), 0);
    EXPECT_EQ(Get("DbLock"), "TovaloDbValidator");
    Set({{"DbLock", "None"}});
    // The window's close box closes it too; one left open goes with the program's window.
    viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);
    m_driver.Close(viewer->GetHwnd());
    EXPECT_EQ(AP_DbViewerDlg::OpenCount(), 0);
    OpenViewer();
  });
  EXPECT_EQ(AP_DbViewerDlg::OpenCount(), 0);
  EXPECT_EQ(admin_testing::CountLogged(log, "DbViewer closes."), 3);
}

TEST_F(DbViewerTest, PrintPrintsTheInvoiceClickedThroughThePrintDialog) {
  const std::string printed = m_work.File("Printed");
  std::filesystem::create_directory(printed);
  plat::RegisterPdfPrinters(printed);
  const auto files = [&] {
    return std::distance(std::filesystem::directory_iterator(printed),
                         std::filesystem::directory_iterator());
  };
  InViewer([&](AP_DbViewerDlg* viewer) {
    Show("Server", "Invoice");
    EXPECT_TRUE(plat::IsWindowEnabled(m_driver.Control(AP_IDC_VIEWER_PRINT)));
    // No row clicked since the fill: nothing (a print dialog nobody scripted would fail).
    m_driver.Tap(AP_IDC_VIEWER_PRINT);
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 0);
    EXPECT_EQ(Detail("RecId"), std::to_string(m_invoice));
    m_driver.AnswerPrintDialog(true, 1, plat::kPdfLetter);
    m_driver.Tap(AP_IDC_VIEWER_PRINT);
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
    EXPECT_EQ(files(), 1);
    // Cancelled: nothing written, no box.
    const size_t boxes = m_driver.Boxes().size();
    m_driver.AnswerPrintDialog(false);
    m_driver.Tap(AP_IDC_VIEWER_PRINT);
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
    EXPECT_EQ(m_driver.Boxes().size(), boxes);
    EXPECT_EQ(files(), 1);
    // A missing layout file: the printing box, then the viewer's.
    std::filesystem::remove(m_work.File("Invoice_Large_AUS.xml"));
    m_driver.AnswerPrintDialog(true, 1, plat::kPdfLetter);
    m_driver.AnswerBox("Tovalo Printing", plat::IDOK);
    ExpectBox("");
    m_driver.Tap(AP_IDC_VIEWER_PRINT);
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
    EXPECT_EQ(files(), 1);
    // Another table prints nothing.
    m_driver.Choose(AP_IDC_VIEWER_TABLE, "Customer");
    m_driver.TapItem(AP_IDC_VIEWER_RECORDS, 0);
    m_driver.Tap(AP_IDC_VIEWER_PRINT);
    EXPECT_EQ(files(), 1);
    EXPECT_EQ(viewer->CurrentTable(), NX_String("Customer"));
  });
}

}  // namespace
