// The Company page through the driver, on a real administration database: the company list and
// the controls shown without a company, Apply with its log lines and its refusals, leaving a
// changed company, the sub-pages' bindings (Sync Method's interval entries and the radio and
// combo round trip, Sync Res), the Details address, the Users list, Commit Changes, and Remove
// with its files, rows and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_CompanyPage.h"
#include "Admin/AP_InvAdjustCommitDlg.h"
#include "Admin/AP_InvAdjustReviewDlg.h"
#include "Admin/tests/BatchTesting.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_DbJournal.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_registry.h"
#include "platform/qb/plat_qb_codes.h"
#include "platform/qb/plat_qb_scripted.h"
#include "platform/qb/plat_qb_sim.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_filedlg.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"
#include "datamodel/DbLock.h"
#include "sync/DbWorkGuard.h"
#include "testing/ForkedHolder.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

namespace fs = std::filesystem;
using admin_testing::BatchTest;
using admin_testing::ComboEntries;
using admin_testing::Logged;
using admin_testing::Seen;
using admin_testing::StepCall;
using tovalo::testing::LogCapture;
using tovalo::testing::MessageBoxScript;

// Positions in the Company page's own tab control, handed to SubTabs().SelectPage. They are a
// different numbering from the main window's tabs, where the Company page itself is page 0. The
// positions between them, 1 and 2, are kBarcodesTab and kItemsTab in the fixtures further down.
constexpr int32_t kDetailsTab = 0;
constexpr int32_t kSyncResTab = 3;
constexpr int32_t kSyncMethodTab = 4;
constexpr int32_t kUsersTab = 5;
// The busy box shows this text after "MsgId: MSG_SYNC_IN_PROGRESS" and an empty line, so every use
// here puts that prefix in front before it compares. Apply, Import and the review's writes are all
// expected to refuse with this same text.
const char* const kBusyText =
    "A Sync or Batch update is currently being performed.\nPlease wait until this completes "
    "before applying the changes.";

// The helpers look at two sides: Shown, Checked, Text and Picture read the live controls, while
// Field reads the stored row. A test that changes a control and then checks Field therefore learns
// whether the value was really written, not just displayed.
class CompanyPageTest : public BatchTest {
 protected:
  // The cast is unchecked and relies on page 0 being the Company page. The page is fetched again
  // at each call, because ShowPage makes it anew: a reference kept from before a ShowPage must not
  // be used after it.
  AP_CompanyPage& Page() {
    return *static_cast<AP_CompanyPage*>(AP_AdminApp::MainWindow()->Tabs().PageAt(0));
  }
  // Shows the Company page afresh (it reads the companies when it is made).
  void ShowPage(int32_t subTab = kDetailsTab) {
    // Going by way of the Status page makes the selection of page 0 a real change of page even
    // when it is current already. Rows written straight into the database through m_admin need
    // this detour before the combo or the controls can show them.
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kStatusPageIndex);
    AP_AdminApp::MainWindow()->Tabs().SelectPage(0);
    SelectSubTab(subTab);
  }
  void SelectSubTab(int32_t index) { Page().SubTabs().SelectPage(index); }
  // FindControl may find nothing, and a control that is not there counts as not shown. The other
  // helpers go through Control instead, so they are for controls the test knows to exist.
  bool Shown(int32_t id) {
    const plat::HWND control = m_driver.FindControl(id);
    return control && plat::IsWindowVisible(control);
  }
  bool Checked(int32_t id) {
    return plat::SendMessage(m_driver.Control(id), plat::BM_GETCHECK, 0, 0) == plat::BST_CHECKED;
  }
  std::string Text(int32_t id) { return plat::GetWindowTextString(m_driver.Control(id)); }
  // STM_GETIMAGE gives back a bitmap handle, which says nothing by itself. It is turned into the
  // id of the resource it was loaded from, so that it can be compared with the AP_IDB_ constants.
  uint32_t Picture(int32_t id) {
    return plat::ImageResourceId(static_cast<plat::HBITMAP>(
        plat::SendMessage(m_driver.Control(id), plat::STM_GETIMAGE, plat::IMAGE_BITMAP, 0)));
  }
  std::string Field(int32_t tableId, int32_t recId, int32_t fieldId) {
    return m_admin.Row(tableId, recId).Text(fieldId);
  }
  // The row starts as method 1, resolution 2, frequency 2 and interval 21600. In the entries for
  // frequency 2 the item data are seconds of the day, so 21600 / 3600 = 6 stands for six in the
  // morning. Only the paths of the company file and the server database are stored: a test that
  // needs either file on disk has to write it.
  int32_t AddNamedCompany(const std::string& name, int32_t method = 1, int32_t resolution = 2) {
    const int32_t recId = m_admin.AddCompany(name, m_work.File(name + ".mrx"), method, resolution);
    m_admin.Set(700, recId, {{704, m_work.File(name + ".qbw")}, {711, "2"}, {712, "21600"}});
    return recId;
  }
};

// Runs the page twice in one program: first on a database without companies, then after two rows
// were added behind its back. The Add button has to be there from the start, since it is the way
// out of the empty state.
TEST_F(CompanyPageTest, WithoutACompanyTheSubPagesAndTheirButtonsAreHiddenAndTheComboListsTheCompanies) {
  Seen seen;
  Run(&seen, [&] {
    ShowPage();
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_COMPANY_COMBO)), std::vector<std::string>{});
    for (int32_t id : {AP_IDC_COMPANY_TABS, AP_IDC_COMPANY_APPLY, AP_IDC_COMPANY_CANCEL,
                       AP_IDC_COMPANY_REMOVE, AP_IDC_COMPANY_BATCH}) {
      EXPECT_FALSE(Shown(id)) << id;
    }
    EXPECT_TRUE(Shown(AP_IDC_COMPANY_ADD));

    const int32_t acme = AddNamedCompany("Acme");
    AddNamedCompany("Beta");
    // The two rows went into the database directly, so the page has to be made again before its
    // combo can list them.
    ShowPage();
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_COMPANY_COMBO)),
              (std::vector<std::string>{"Acme", "Beta"}));
    for (int32_t id : {AP_IDC_COMPANY_TABS, AP_IDC_COMPANY_APPLY, AP_IDC_COMPANY_CANCEL,
                       AP_IDC_COMPANY_REMOVE}) {
      EXPECT_TRUE(Shown(id)) << id;
    }
    // The batch button stays hidden with a company as well, which is why it is missing from the
    // second list of ids and checked by itself.
    EXPECT_FALSE(Shown(AP_IDC_COMPANY_BATCH));
    EXPECT_TRUE(plat::IsWindowEnabled(m_driver.Control(AP_IDC_COMPANY_DB_CHECK)));
    // With nothing chosen yet the first company of the list is the one selected, and the details
    // below belong to it. Choosing "Beta" must then replace them without an Apply or a question,
    // as nothing was changed.
    EXPECT_EQ(Page().SelectedCompanyRecId(), acme);
    EXPECT_EQ(Text(AP_IDC_DETAILS_PATH), m_work.File("Acme.qbw"));
    m_driver.Choose(AP_IDC_COMPANY_COMBO, "Beta");
    EXPECT_EQ(Text(AP_IDC_DETAILS_PATH), m_work.File("Beta.qbw"));
  });
}

// Calls AP_CompanyFileDialogStart directly, without running the program: the answer depends only
// on the QBRegKey setting, the "Path" value under that registry key and the qbw.ini beside the
// program. Each case takes one of these a step further, from no key at all to a DataFile entry.
TEST_F(CompanyPageTest, AddsFileDialogStartsWhereTheAccountingProgramLastOpenedACompany) {
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Books\\Program";
  const std::string program = m_work.File("Program") + "/";
  const struct {
    const char* what;
    // Used as a flag: any text that is not empty puts the real key into the QBRegKey setting. The
    // word "named" itself is never stored.
    const char* regKey;
    const char* path;  // null: no "Path" value
    const char* ini;   // null: no qbw.ini
    // The expected split of one path at its last slash, the slash staying with the folder.
    // "/data/Acme Ltd.qbw" gives "/data/" and "Acme Ltd.qbw". Without a usable DataFile the
    // program's own path is split the same way, into the Program folder and "QBW32.EXE".
    std::string folder;
    std::string fileName;
  } cases[] = {
      {"no key named", "", nullptr, nullptr, "", ""},
      {"no Path under the key", "named", nullptr, nullptr, "", ""},
      {"no qbw.ini", "named", "Program/QBW32.EXE", nullptr, program, "QBW32.EXE"},
      {"DataFile of PREFS", "named", "Program/QBW32.EXE",
       "[Other]\nDataFile=/elsewhere/Wrong.qbw\n[PREFS]\ndatafile = /data/Acme Ltd.qbw\n",
       "/data/", "Acme Ltd.qbw"},
      {"an empty DataFile", "named", "Program/QBW32.EXE", "[PREFS]\nDataFile=\n", program,
       "QBW32.EXE"},
  };
  // Only the folder is made, since qbw.ini must have a place to go. QBW32.EXE itself is never
  // written, so the result must not depend on the program being there.
  fs::create_directories(program);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Set({{"QBRegKey", *c.regKey ? key : ""}});
    plat::RegistryStore store = plat::RegistryStore::Desktop();
    // The registry value and the ini file outlive a turn of the loop, so both are removed before
    // the case sets its own. Otherwise the "no qbw.ini" case, for instance, could read a file left
    // by another one.
    store.DeleteValue(key, "Path");
    if (c.path) store.SetValue(key, "Path", plat::RegistryValue::String(m_work.File(c.path)));
    fs::remove(program + "qbw.ini");
    // In the PREFS case the section [Other] comes first with a DataFile of its own, so taking the
    // first entry of that name would give Wrong.qbw. The right entry is written "datafile = " to
    // show that case and the blanks around the sign do not matter.
    if (c.ini) std::ofstream(program + "qbw.ini") << c.ini;
    const AP_CompanyFileStart start = AP_CompanyFileDialogStart();
    EXPECT_EQ(std::string(start.folder.c_str()), c.folder);
    EXPECT_EQ(std::string(start.fileName.c_str()), c.fileName);
  }
}

// Changes two sub-pages and applies once. Resolution is changed on Sync Res, then method and
// frequency on Sync Method, and the one Apply must store both although only the second is in front
// when the button is tapped.
TEST_F(CompanyPageTest, ApplyWritesTheSubPagesAndLogsTheRowBeforeAndAfter) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddNamedCompany("Acme", 1, 2);
    ShowPage(kSyncResTab);
    EXPECT_TRUE(Checked(AP_IDC_RES_QUICKBOOKS));
    EXPECT_EQ(Picture(AP_IDC_RES_PICTURE), AP_IDB_RES_QUICKBOOKS);
    // Apply is enabled by a change and disabled again once the change is stored. It is checked at
    // three points: before the first tap, after it, and after Apply.
    EXPECT_FALSE(plat::IsWindowEnabled(m_driver.Control(AP_IDC_COMPANY_APPLY)));
    m_driver.Tap(AP_IDC_RES_MANUAL);
    EXPECT_EQ(Picture(AP_IDC_RES_PICTURE), AP_IDB_RES_MANUAL);
    EXPECT_EQ(Text(AP_IDC_RES_DESCRIPTION),
              "During a sync, conflicts can occur if the same information has been updated in "
              "QuickBooks and on the PDA. With this setting an entries are made in the conflicts "
              "list which are resolved manually.");
    EXPECT_TRUE(plat::IsWindowEnabled(m_driver.Control(AP_IDC_COMPANY_APPLY)));

    // Daily to Weekly: the interval falls back to "on Monday".
    SelectSubTab(kSyncMethodTab);
    EXPECT_TRUE(Checked(AP_IDC_METHOD_PDA));
    // The frequency belongs to the timer method, so it is disabled while the PDA radio is checked.
    // That is why the timer radio has to be tapped before a frequency can be chosen.
    EXPECT_FALSE(plat::IsWindowEnabled(m_driver.Control(AP_IDC_METHOD_FREQUENCY)));
    m_driver.Tap(AP_IDC_METHOD_TIMER);
    EXPECT_EQ(Picture(AP_IDC_METHOD_PICTURE), AP_IDB_METHOD_TIMER);
    ASSERT_TRUE(plat::IsWindowEnabled(m_driver.Control(AP_IDC_METHOD_FREQUENCY)));
    m_driver.Choose(AP_IDC_METHOD_FREQUENCY, "Weekly");
    // The stored interval 21600 matches no weekly entry, whose item data run from 0 to 6, so the
    // first entry is taken. Its data is 1, the value field 712 must hold after Apply.
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_METHOD_INTERVAL)).front(), "on Monday");

    // Started just before the tap, so that the lines counted below come from this Apply and not
    // from the start of the program.
    LogCapture log;
    m_driver.Tap(AP_IDC_COMPANY_APPLY);
    // From the row as it was added to the row as stored: 709 goes from 1 to 2 (timer), 710 from 2
    // to 4 (manual), 711 from 2 to 3 (weekly) and 712 from 21600 to 1 (Monday).
    EXPECT_EQ(Field(700, acme, 709), "2");
    EXPECT_EQ(Field(700, acme, 710), "4");
    EXPECT_EQ(Field(700, acme, 711), "3");
    EXPECT_EQ(Field(700, acme, 712), "1");
    EXPECT_TRUE(Logged(log, "Company 'Acme' - Updated"));
    const std::vector<std::string> lines = log.Lines();
    // Counts the lines that begin with the prefix and name the company somewhere. rfind with
    // position 0 can match only at the start of the line, so an "Old: " in the middle of another
    // message is not counted.
    auto starts = [&](const std::string& prefix) {
      return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind(prefix, 0) == 0 && line.find("Acme") != std::string::npos;
      });
    };
    EXPECT_EQ(starts("Old: "), 1);
    EXPECT_EQ(starts("New: "), 1);
    EXPECT_FALSE(plat::IsWindowEnabled(m_driver.Control(AP_IDC_COMPANY_APPLY)));
    // Acme was added with method 1 and has just become timer-initiated, so its entry must appear
    // in the schedule at once, without a restart of the program.
    ASSERT_EQ(App().Schedule().Count(), 1) << "the schedule is rebuilt";
  });
}

// There are two independent signs of being busy, and each must stop Apply by itself: the owner's
// name in the DbLock setting, and the work guard held inside this process. The loop sets one at a
// time and takes it back before the checks.
TEST_F(CompanyPageTest, ApplyIsRefusedWhileTheDatabasesAreOwnedOrADeviceSyncHoldsTheGuard) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddNamedCompany("Acme", 1, 2);
    for (bool device : {false, true}) {
      SCOPED_TRACE(device ? "a device's sync" : "the batch's mark");
      ShowPage(kSyncResTab);
      m_driver.Tap(AP_IDC_RES_PDA);
      if (device) {
        ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire(AP_kSyncServerProcess));
      } else {
        // The owner here is the administration program's own name, as its batch would leave it.
        // "None" is the value for a free database, restored below.
        Set({{"DbLock", "TovaloAdmin"}});
      }
      {
        MessageBoxScript boxes;
        boxes.Expect("Tovalo Admin Msg", std::string("MsgId: MSG_SYNC_IN_PROGRESS\n\n") + kBusyText,
                     plat::IDOK);
        m_driver.Tap(AP_IDC_COMPANY_APPLY);
      }
      if (device) {
        // The guard belongs to the whole process, not to the program under test. Left held it
        // would refuse the work of the next turn and of later tests.
        ProcessDbWorkGuard().Release();
      } else {
        Set({{"DbLock", "None"}});
      }
      // A refusal must lose nothing: the stored value stays 2, and Apply stays enabled because the
      // change still waits on the page. DiscardChanges then puts the stored value back into the
      // controls, so the next turn starts without a pending change.
      EXPECT_EQ(Field(700, acme, 710), "2");
      EXPECT_TRUE(plat::IsWindowEnabled(m_driver.Control(AP_IDC_COMPANY_APPLY)));
      Page().DiscardChanges();
      EXPECT_TRUE(Checked(AP_IDC_RES_QUICKBOOKS)) << "Cancel shows the stored value again";
    }
  });
}

TEST_F(CompanyPageTest, LeavingAChangedCompanyAsksWhetherToSaveIt) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddNamedCompany("Acme", 1, 2);
    AddNamedCompany("Beta", 1, 2);
    // No comes first, because it leaves Acme's stored 2 as it was for the second turn. The Yes
    // turn then writes 1, which would spoil the comparison for a No that followed.
    for (int32_t answer : {plat::IDNO, plat::IDYES}) {
      SCOPED_TRACE(answer == plat::IDYES ? "Yes" : "No");
      ShowPage(kSyncResTab);
      m_driver.Choose(AP_IDC_COMPANY_COMBO, "Acme");
      m_driver.Tap(AP_IDC_RES_PDA);
      {
        MessageBoxScript boxes;
        boxes.Expect("Tovalo Admin Msg",
                     "The current record has changed, do you wish to save the changes?", answer);
        // The choice of another company is what raises the question. It comes before the page
        // moves on, while the edited values of Acme can still be saved.
        m_driver.Choose(AP_IDC_COMPANY_COMBO, "Beta");
      }
      EXPECT_EQ(Field(700, acme, 710), answer == plat::IDYES ? "1" : "2");
      EXPECT_FALSE(Page().IsDataChanged());
      // Beta has resolution 2, whose radio is the QuickBooks one, while Acme's controls last
      // showed PDA. The check therefore proves that the controls were loaded again for Beta,
      // whichever answer was given.
      EXPECT_TRUE(Checked(AP_IDC_RES_QUICKBOOKS)) << "Beta is shown";
    }
  });
}

TEST_F(CompanyPageTest, TheIntervalEntriesFollowTheFrequency) {
  // The meaning of the item data depends on the frequency. For 1 it is seconds past the hour (50 *
  // 60 = 3000), for 2 seconds past midnight (1 pm is 13 * 3600 = 46800), for 3 the day of the week
  // with Sunday as 0. The week starts on Monday in the list, so there position and data differ:
  // Sunday comes last and carries 0.
  const struct {
    int32_t frequency;
    size_t count;
    std::vector<std::pair<std::string, int32_t>> some;  // (index) text and item data
  } cases[] = {
      {1, 6, {{"on the Hour", 0}, {"10 mins past", 600}, {"50 mins past", 3000}}},
      {2, 24, {{"00:00am", 0}, {"01:00am", 3600}, {"11:00am", 39600}, {"12:00pm", 43200},
               {"01:00pm", 46800}, {"11:00pm", 82800}}},
      {3, 7, {{"on Monday", 1}, {"on Saturday", 6}, {"on Sunday", 0}}},
      {9, 7, {{"on Monday", 1}}},  // another frequency keeps the entries
  };
  Seen seen;
  Run(&seen, [&] {
    AddNamedCompany("Acme", 2, 2);
    ShowPage(kSyncMethodTab);
    // Valid because ShowPage has just selected the Sync Method sub-page. FillIntervalCombo is
    // called directly, which also lets the table pass a frequency the combo does not offer.
    auto* method = static_cast<AP_CompanySyncMethodPage*>(Page().SubTabs().CurrentPage());
    const plat::HWND interval = m_driver.Control(AP_IDC_METHOD_INTERVAL);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.frequency);
      // The order of the cases counts: 9 fills nothing itself, so it is expected to find the seven
      // weekly entries that the case before it left.
      method->FillIntervalCombo(c.frequency);
      const std::vector<std::string> entries = ComboEntries(interval);
      ASSERT_EQ(entries.size(), c.count);
      for (const auto& [text, data] : c.some) {
        const auto at = std::find(entries.begin(), entries.end(), text);
        ASSERT_NE(at, entries.end()) << text;
        // The position found by text is used as the combo index, which ties each text to its own
        // item data. Comparing texts and data as two separate lists would not show a pair that had
        // been mixed up.
        EXPECT_EQ(plat::SendMessage(interval, plat::CB_GETITEMDATA,
                                    static_cast<plat::WPARAM>(at - entries.begin()), 0),
                  data)
            << text;
      }
      // After each fill the first entry is selected, also when the entries were kept.
      EXPECT_EQ(plat::SendMessage(interval, plat::CB_GETCURSEL, 0, 0), 0);
    }
  });
}

TEST_F(CompanyPageTest, DetailsShowsTheAddressOfTheCompanysServerDatabase) {
  // How far the way to the address gets: no path in the company's row, a path without a file, a
  // file whose only row is another company's, or a file with this company's row. Only the second
  // case has a message of its own, the first and third show nothing.
  enum class Server { kNoPath, kMissing, kNoRow, kRow };
  const struct {
    const char* what;
    Server server;
    tovalo::testing::FieldTexts address;
    // Each part goes on its own line, state and postcode share one, and absent parts take their
    // separators with them. With only 1716 set, "NSW, 2000" shrinks to "2000" without the comma,
    // but the line break after that line stays.
    std::string shown;
  } cases[] = {
      {"no path", Server::kNoPath, {}, ""},
      {"a missing file", Server::kMissing, {},
       "\r\nNo address details are available as the\r\nTovalo database server file does not "
       "exist."},
      {"no row", Server::kNoRow, {}, ""},
      {"a full row", Server::kRow,
       {{1711, "1 High St"}, {1714, "Sydney"}, {1715, "NSW"}, {1716, "2000"}, {1717, "Australia"}},
       "1 High St\r\nSydney\r\nNSW, 2000\r\nAustralia"},
      {"empty parts", Server::kRow, {{1716, "2000"}}, "2000\r\n"},
  };
  Seen seen;
  Run(&seen, [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // The index of the case, taken from its address in the array, makes the name unique: Co0,
      // Co1 and so on. The server database is named after the company, so no case finds the file
      // of another.
      const std::string name = std::string("Co") + std::to_string(static_cast<int>(&c - cases));
      const int32_t recId = AddNamedCompany(name);
      const std::string server = m_work.File(name + ".mrx");
      if (c.server == Server::kNoPath) m_admin.Set(700, recId, {{705, ""}});
      if (c.server == Server::kNoRow || c.server == Server::kRow) {
        // Creates the file as well as the row. The object lives only to the end of this block, so
        // the test has let go of the database before the page reads it.
        tovalo::testing::SyncTestDb data(SvrSchema, NX_Path(server.c_str()));
        tovalo::testing::FieldTexts row = c.address;
        // For the "no row" case the id is moved by 100, so table 1700 does hold a row but not one
        // for this company. The page must look the company up by its id and not take whatever row
        // is there.
        row.push_back({1701, std::to_string(c.server == Server::kRow ? recId : recId + 100)});
        data.Add(1700, row);
      }
      ShowPage();
      m_driver.Choose(AP_IDC_COMPANY_COMBO, name);
      EXPECT_EQ(Text(AP_IDC_DETAILS_ADDRESS), c.shown);
    }
  });
}

// Carl belongs to another company and must not appear, so two of the three users are expected.
// Anna has no time in field 318 and shows "never", Bert's time is shown as a date.
TEST_F(CompanyPageTest, UsersListsTheCompanysUsersWithTheirLastSync) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddNamedCompany("Acme");
    const int32_t other = AddNamedCompany("Other");
    AddUser(5, "Anna", acme);
    AddUser(6, "Bert", acme);
    AddUser(7, "Carl", other);
    const int32_t synced = 1100000000;
    m_admin.Set(300, 6, {{318, std::to_string(synced)}});
    ShowPage(kUsersTab);
    const plat::HWND list = m_driver.Control(AP_IDC_USERS_LIST);
    NX_ListCtrl reader(nullptr);
    // A second wrapper is put on the page's list just to read its cells. It is detached again at
    // the end, because the window belongs to the page and not to the wrapper.
    reader.SetWindow(list);
    ASSERT_EQ(reader.ItemCount(), 2);
    EXPECT_EQ(std::string(reader.GetItemText(0, 0).c_str()), "Anna");
    EXPECT_EQ(std::string(reader.GetItemText(0, 1).c_str()), "never");
    EXPECT_EQ(std::string(reader.GetItemText(1, 0).c_str()), "Bert");
    // The expected text is made with the same NX_Date format, not written out, so the test does
    // not depend on the time zone of the machine.
    EXPECT_EQ(std::string(reader.GetItemText(1, 1).c_str()),
              NX_Date(synced).Format("%a %d %b %Y, %H:%M:%S").c_str());
    reader.SetWindow(0);
  });
}

TEST_F(CompanyPageTest, CommitChangesRunsTheCompanysUpdateUnlessChangesOrAnotherOwnerStandInTheWay) {
  // Method and resolution are numbered separately, and a number without a name is logged as
  // "Unknown". The rows pair them so that both ranges are walked together, with 9, 0 and
  // resolution 3 as the nameless ones. Every row must also start a batch, whatever its method.
  const struct {
    int32_t method;
    int32_t resolution;
    const char* labels;
  } labels[] = {{0, 1, "Sync Method: None, Sync Resolution: PDA Wins"},
                {1, 2, "Sync Method: Roundtrip, Sync Resolution: Host Wins"},
                {2, 3, "Sync Method: Batch, Sync Resolution: Unknown"},
                {3, 4, "Sync Method: Manual, Sync Resolution: Manual"},
                {9, 0, "Sync Method: Unknown, Sync Resolution: Unknown"}};
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddNamedCompany("Acme", 2, 2);
    ShowPage(kSyncMethodTab);
    // Makes a change that is not applied. Commit runs on the stored settings, so it has to refuse
    // while the page shows something else.
    m_driver.Tap(AP_IDC_METHOD_MANUAL);
    {
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg", "You must apply any changes before running a sync.",
                   plat::IDOK);
      m_driver.Tap(AP_IDC_METHOD_COMMIT);
    }
    Page().DiscardChanges();
    // The owner's name is read from the setting and put into the message, which is why a program
    // that is not running can be named here.
    Set({{"DbLock", "TovaloPalmConduit"}});
    {
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg",
                   "It appears that an update is already being performed\nby the "
                   "'TovaloPalmConduit' program.\n\nStop and re-start of TovaloAdmin often "
                   "clears the\ndblock when 'TovaloPalmConduit' is not actually running...\n"
                   "else... please try again later.",
                   plat::IDOK);
      m_driver.Tap(AP_IDC_METHOD_COMMIT);
    }
    Set({{"DbLock", "None"}});
    // Neither refusal may have handed a step to the runner. Calls() gathers over the whole test,
    // so this empty list is also the starting point for the count at the end.
    EXPECT_TRUE(Calls().empty());

    // "Force full refresh" answered No clears the box and starts nothing.
    m_driver.Tap(AP_IDC_METHOD_FULL_REFRESH);
    {
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg", plat::IDNO);
      m_driver.Tap(AP_IDC_METHOD_COMMIT);
    }
    EXPECT_FALSE(Checked(AP_IDC_METHOD_FULL_REFRESH));
    EXPECT_TRUE(Calls().empty());

    for (const auto& c : labels) {
      SCOPED_TRACE(c.labels);
      m_admin.Set(700, acme, {{709, std::to_string(c.method)}, {710, std::to_string(c.resolution)}});
      // The row was changed directly in the database, so the page must be made again before Commit
      // reads the new method and resolution.
      ShowPage(kSyncMethodTab);
      LogCapture log;
      m_driver.Tap(AP_IDC_METHOD_COMMIT);
      EXPECT_TRUE(Logged(log, std::string("CommitChanges! pressed for company: 'Acme', ") + c.labels));
      EXPECT_EQ(AP_AdminApp::MainWindow()->Tabs().CurrentIndex(), AP_kStatusPageIndex);
      // The batch is run to its end before the next press. A press while it still ran would meet
      // busy databases and not start a batch of its own.
      TickUntilIdle();
    }
    // "Force full refresh" answered Yes removes the company's files first, keeping its row.
    std::ofstream(m_work.File("Acme.mrx")) << "server database";
    ShowPage(kSyncMethodTab);
    m_driver.Tap(AP_IDC_METHOD_FULL_REFRESH);
    {
      // Two boxes come in this order: the question about the full refresh, then the confirmation
      // of the files to delete. The third question of Remove, refresh only or the whole company,
      // is not asked, as the refresh has settled it.
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg", plat::IDYES);
      boxes.Expect("Marlix Tovalo", plat::IDOK);
      m_driver.Tap(AP_IDC_METHOD_COMMIT);
    }
    EXPECT_FALSE(fs::exists(m_work.File("Acme.mrx")));
    EXPECT_EQ(Field(700, acme, 701), std::to_string(acme));
    EXPECT_EQ(AP_AdminApp::MainWindow()->Tabs().CurrentIndex(), AP_kStatusPageIndex);
    TickUntilIdle();

    const std::vector<StepCall> calls = Calls();
    // Counts the calls of step 1 for this company with user 0, one for each batch. Five table rows
    // and the full refresh make 6; the two refused presses and the one answered No add nothing.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), StepCall{1, acme, 0}),
              static_cast<std::ptrdiff_t>(std::size(labels) + 1))
        << "each press ran the company's batch";
  });
}

TEST_F(CompanyPageTest, RemoveDeletesTheFilesAndRowsAsAnsweredAndKeepsOtherCompanies) {
  // Remove asks twice. Cancel at the first box ends it; after OK the second box decides, where Yes
  // deletes the data but keeps the company for a fresh read and No removes the company itself.
  enum class Answer { kRefreshOnly, kWhole, kCancel };
  const struct {
    const char* what;
    Answer answer;
  } cases[] = {{"refresh only (Yes)", Answer::kRefreshOnly},
               {"the whole company (No)", Answer::kWhole},
               {"Cancel at the first box", Answer::kCancel}};
  Seen seen;
  Run(&seen, [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string name = std::string("Co") + std::to_string(static_cast<int>(&c - cases));
      const int32_t company = AddNamedCompany(name);
      // A second company whose row, conflict and combo entry must survive each answer. Its name
      // begins with the removed one's, so the checks on the combo compare whole entries.
      const int32_t kept = AddNamedCompany(name + "Kept");
      // Given a value so that its clearing can be seen. After a refresh-only removal field 707
      // must be empty, which makes the next update read everything again.
      m_admin.Set(700, company, {{707, "1100000000"}});
      const std::string server = m_work.File(name + ".mrx");
      const std::string user = m_work.File(name + "User.mrx");
      const std::string companion = m_work.File(name + "User.snc");
      const int32_t userRecId = m_admin.AddUser(name + "User", user, company);
      // These fields get values that differ from what a removal leaves behind, so a reset can be
      // told from a field that was never set.
      m_admin.Set(300, userRecId, {{308, "9"}, {310, name}, {318, "1100000000"}});
      for (const std::string& file : {server, user, companion}) std::ofstream(file) << "x";
      // The journal's name is asked from NX_DbJournal and not spelled out here, so the test
      // follows a change of that naming.
      std::ofstream(NX_DbJournal::PathOf(NX_Path(user.c_str())).CStr()) << "journal";
      const int32_t mine = m_admin.Add(500, {{506, std::to_string(company)}});
      const int32_t others = m_admin.Add(500, {{506, std::to_string(kept)}});

      ShowPage();
      m_driver.Choose(AP_IDC_COMPANY_COMBO, name);
      LogCapture log;
      {
        MessageBoxScript boxes;
        // The box names the server and user databases and counts this company's conflicts: one,
        // although table 500 holds two rows. The companion file and the journal are not listed,
        // yet they go with the user database.
        boxes.Expect("Marlix Tovalo",
                     "You are about to delete the Tovalo files and records for\n'" + name +
                         "'\n\n" + server + "\n" + user +
                         "\nand 1 conflicts.\n\nPressing <OK> will delete these file(s)\n"
                         "Pressing <Cancel> will abort the deletion of these file(s)",
                     c.answer == Answer::kCancel ? plat::IDCANCEL : plat::IDOK);
        // The second question may come only after OK. Expecting it in the Cancel case as well
        // would leave a box in the script that never appears.
        if (c.answer != Answer::kCancel) {
          boxes.Expect("Tovalo Admin Msg",
                       c.answer == Answer::kRefreshOnly ? plat::IDYES : plat::IDNO);
        }
        m_driver.Tap(AP_IDC_COMPANY_REMOVE);
      }
      const bool removed = c.answer != Answer::kCancel;
      for (const std::string& file : {server, user, companion}) {
        EXPECT_EQ(fs::exists(file), !removed) << file;
      }
      EXPECT_EQ(fs::exists(NX_DbJournal::PathOf(NX_Path(user.c_str())).CStr()), !removed);
      // A row that still exists gives its own id in its first field, a deleted one does not. The
      // comparison is true when the conflict is gone, and that must agree with whether anything
      // was removed.
      EXPECT_EQ(m_admin.Row(500, mine).Text(501) != std::to_string(mine), removed)
          << ::testing::PrintToString(log.Lines());
      EXPECT_EQ(m_admin.Row(500, others).Text(501), std::to_string(others));
      const bool whole = c.answer == Answer::kWhole;
      // The company's row goes only with the answer No at the second box. After a refresh-only
      // removal it must still be there, as its settings are used for the next read.
      EXPECT_EQ(m_admin.Row(700, company).Text(701) != std::to_string(company), whole);
      if (c.answer == Answer::kRefreshOnly) {
        EXPECT_EQ(Field(700, company, 707), "") << "read again from the start";
      }
      // The user's row outlives even the whole company, but is cut loose from it: company and 308
      // become 0, path, 310 and last sync become empty. After a refresh-only removal all of these
      // keep their values, the last sync included.
      EXPECT_EQ(Field(300, userRecId, 307), whole ? "0" : std::to_string(company));
      EXPECT_EQ(Field(300, userRecId, 308), whole ? "0" : "9");
      EXPECT_EQ(Field(300, userRecId, 306), whole ? "" : user);
      EXPECT_EQ(Field(300, userRecId, 310), whole ? "" : name);
      EXPECT_EQ(Field(300, userRecId, 318).empty(), whole);
      // These marks are set on the user by both kinds of removal and stay 0 after Cancel, so they
      // follow the deletion of the data and not that of the company.
      for (int32_t mark : {350, 373, 382, 448, 357, 379, 388, 454}) {
        EXPECT_EQ(Field(300, userRecId, mark), removed ? "1" : "0") << mark;
      }
      const std::vector<std::string> entries = ComboEntries(m_driver.Control(AP_IDC_COMPANY_COMBO));
      EXPECT_EQ(std::find(entries.begin(), entries.end(), name) == entries.end(), whole);
      EXPECT_NE(std::find(entries.begin(), entries.end(), name + "Kept"), entries.end());
    }
  });
}

// A company removed takes its scheduled update with it; an update that comes due, or a batch
// that waits its turn, for a company that no longer exists is dropped with a log line and never
// runs.
TEST_F(CompanyPageTest, ARemovedCompanysUpdatesAreDroppedAndNeverRun) {
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddNamedCompany("Acme", 2);
    const int32_t bolt = AddNamedCompany("Bolt", 2);
    // Builds the schedule from the rows just added. Both companies have method 2, so each gets an
    // entry.
    App().CheckMissedBatch();
    ASSERT_EQ(App().Schedule().Count(), 2);
    ShowPage();
    m_driver.Choose(AP_IDC_COMPANY_COMBO, "Acme");
    {
      MessageBoxScript boxes;
      boxes.Expect("Marlix Tovalo", plat::IDOK);
      boxes.Expect("Tovalo Admin Msg", plat::IDNO);  // the whole company
      m_driver.Tap(AP_IDC_COMPANY_REMOVE);
    }
    // The removal through the page must take out the entry of Acme itself, not leave it to be
    // dropped when it comes due. Bolt's entry stays, and the Status page lists just that one.
    EXPECT_EQ(App().Schedule().Find(AP_kActionBatchUpdate, acme), nullptr);
    ASSERT_EQ(App().Schedule().Count(), 1);
    EXPECT_EQ(App().Schedule().At(0)->companyRecId, bolt);
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kStatusPageIndex);
    const plat::HWND list = m_driver.Control(AP_IDC_STATUS_EVENTS);
    ASSERT_EQ(admin_testing::ListRows(list), 1);
    EXPECT_EQ(admin_testing::ListCell(list, 0, 1), "Batch update for 'Bolt'");

    // Bolt's row goes behind the program's back: its update comes due and is dropped.
    m_admin.Delete(700, bolt);
    // Puts the driver's clock 5 seconds past the due time of the one entry left, so the next ticks
    // find it due. The company behind it is gone by then, which is noticed only at that moment.
    m_driver.Clock().SetLocalSeconds(App().Schedule().At(0)->due.Seconds() + 5);
    Tick();
    Tick();
    EXPECT_FALSE(App().StepThreadExists());
    EXPECT_EQ(App().Schedule().Count(), 0);
    EXPECT_TRUE(Logged(log, "Batch update of company " + std::to_string(bolt) +
                                " dropped: the company no longer exists."));

    // A batch waiting its turn for a company that goes meanwhile.
    const int32_t cobalt = AddNamedCompany("Cobalt");
    // With the guard held the batch cannot start, so StartBatch leaves it waiting and the pending
    // count becomes 1. This makes the gap in which the company can disappear.
    ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire(AP_kSyncServerProcess));
    App().StartBatch(cobalt);
    EXPECT_EQ(App().PendingBatchCount(), 1);
    m_admin.Delete(700, cobalt);
    // The release alone starts nothing; the waiting batch is taken up on the next tick. It then
    // has to look the company up again and drop the batch, so the count falls to 0 without a step
    // thread.
    ProcessDbWorkGuard().Release();
    Tick();
    EXPECT_FALSE(App().StepThreadExists());
    EXPECT_EQ(App().PendingBatchCount(), 0);
    EXPECT_TRUE(Logged(log, "Batch update of company " + std::to_string(cobalt) +
                                " dropped: the company no longer exists."));
  });
  // Checked after the program has ended, so it covers everything that ran: no step of any of the
  // three companies reached the runner.
  EXPECT_TRUE(Calls().empty());
}

TEST_F(CompanyPageTest, RemoveWaitsWhileTheDatabasesAreBusyAndRefusesADatabaseInUse) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddNamedCompany("Acme");
    const std::string server = m_work.File("Acme.mrx");
    {
      // A real database and not just any file, because it is opened as one further down. The block
      // ends before the removal, so the test itself does not keep it in use.
      tovalo::testing::SyncTestDb data(SvrSchema, NX_Path(server.c_str()));
      data.Add(1700, {{1701, std::to_string(acme)}});
    }
    ShowPage();
    ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire(AP_kSyncServerProcess));
    {
      MessageBoxScript boxes;
      // The busy check comes before the confirmation: Cancel at this box is the only answer
      // needed, and no list of files is shown.
      boxes.Expect("Databases In Use",
                   "Process TovaloAdmin Batch Process is seems to be accessing the databases.\n\n"
                   "Click OK if you wish to retry.",
                   plat::IDCANCEL);
      m_driver.Tap(AP_IDC_COMPANY_REMOVE);
    }
    ProcessDbWorkGuard().Release();
    EXPECT_TRUE(fs::exists(server));

    NX_Status status;
    // The open handle stands for someone using the server database. It is kept over the whole
    // Remove and given back only after the tap.
    NX_Ptr<NX_DbFile> open = OpenSharedDatabase(status, NX_Path(server.c_str()), false);
    ASSERT_TRUE(open) << status.Description().c_str();
    {
      MessageBoxScript boxes;
      boxes.Expect("Marlix Tovalo", plat::IDOK);
      boxes.Expect("Tovalo Admin Msg", plat::IDNO);
      // The file cannot be removed although both questions were answered. The removal must then
      // stop as a whole: the company's row stays although the whole company was to go, so no row
      // is lost while its file remains.
      boxes.Expect("Company Remove Failed",
                   "MsgId: MSG_FILE_DEL\n\nUnable to Remove(" + server + ")", plat::IDOK);
      m_driver.Tap(AP_IDC_COMPANY_REMOVE);
    }
    open = nullptr;
    EXPECT_TRUE(fs::exists(server));
    EXPECT_EQ(Field(700, acme, 701), std::to_string(acme)) << "the row stays";
  });
}

}  // namespace

// Add, against the simulated company: the file dialog answered with a company file made from a
// fixture.
class CompanyAddTest : public CompanyPageTest {
 protected:
  // The handler holds a pointer to this fixture and is set for the whole platform layer, so it
  // must be taken out before the fixture is gone.
  ~CompanyAddTest() override { plat::SetOpenFileHandler(nullptr); }
  // A company file of the UK fixture at that path (below the work folder).
  std::string CompanyFile(const std::string& relative) {
    const std::string path = m_work.File(relative);
    // The relative name may contain a folder such as "books", which has to exist before the
    // company file can be made in it.
    fs::create_directories(fs::path(path).parent_path());
    std::string error;
    EXPECT_TRUE(plat::qb::CreateCompanyFromFixture(
        std::string(PLAT_QB_FIXTURES) + "/company_uk.xml", path, &error))
        << error;
    return path;
  }
  // The dialog answers the path (empty: cancelled); the call is kept.
  void Answer(const std::string& path) {
    // The path is captured by value, since the handler runs later, when Add opens the dialog, and
    // the argument of this call is gone by then. The call is kept in m_call for checks on its
    // filters and flags.
    plat::SetOpenFileHandler([this, path](const plat::OpenFileCall& call) {
      m_call = call;
      return path;
    });
  }
  int32_t Companies() {
    int32_t count = 0;
    // Looks at ids 1 to 63 and counts a row when its first field holds its own id. Companies with
    // higher ids would not be counted, which is enough for the few a test adds.
    for (int32_t recId = 1; recId < 64; ++recId) {
      if (m_admin.Row(700, recId).Text(701) == std::to_string(recId)) ++count;
    }
    return count;
  }
  // The number stored for the next record, empty while none is stored. Tests compare it before and
  // after an Add to see whether an id was used.
  std::string NextRecId() { return m_admin.Row(100, 1).Text(103); }

  plat::qb::SimulatedQuickBooks m_quickBooks;
  // Must stay below m_quickBooks: members are made in the order of their declaration and destroyed
  // in reverse, so the simulation exists for as long as the factory refers to it.
  plat::qb::ScopedProcessorFactory m_processor{m_quickBooks};
  plat::OpenFileCall m_call;
};

TEST_F(CompanyAddTest, AddMakesTheCompanyAndItsServerDatabaseFromTheCompanyFile) {
  Seen seen;
  Run(&seen, [&] {
    const std::string file = CompanyFile("books/Thames.qbw");
    ShowPage();
    // Read before the tap, because Add uses the number up and the new company is looked up by it.
    const std::string before = NextRecId();
    Answer(file);
    LogCapture log;
    m_driver.Tap(AP_IDC_COMPANY_ADD);
    EXPECT_EQ(m_call.filters.size(), 1u);
    EXPECT_EQ(m_call.filters[0].description, "QuickBooks Files (*.QBW, *.QBA)");
    EXPECT_EQ(m_call.filters[0].pattern, "*.qbw; *.qba");
    EXPECT_EQ(m_call.flags, plat::OFN_HIDEREADONLY | plat::OFN_PATHMUSTEXIST | plat::OFN_FILEMUSTEXIST);

    // An empty field means that no number was stored yet; the new company is then expected to get
    // 2.
    const int32_t recId = std::stoi(before.empty() ? "2" : before);
    const tovalo::testing::DbRecord row = m_admin.Row(700, recId);
    ASSERT_EQ(row.Text(701), std::to_string(recId)) << ::testing::PrintToString(log.Lines());
    // The server database takes the base name of the company file but lies in the work folder, not
    // in "books" beside the company file. Two company files of the same name therefore want the
    // same database, which the next test relies on.
    const std::string server = m_work.File("Thames.mrx");
    EXPECT_EQ(row.Text(704), file);
    EXPECT_EQ(row.Text(705), server);
    EXPECT_EQ(row.Text(706), m_work.File("Thames.log"));
    // The settings of a new company: method 1, resolution 2, frequency 2 and interval 21600, the
    // same ones AddNamedCompany writes by hand. Field 707 below must be empty, as nothing has been
    // read yet.
    for (const auto& [field, value] : std::vector<std::pair<int32_t, std::string>>{
             {702, "0"}, {703, "0"}, {709, "1"}, {710, "2"}, {711, "2"}, {712, "21600"}, {713, "0"}}) {
      EXPECT_EQ(row.Text(field), value) << field;
    }
    EXPECT_EQ(row.Text(707), "");
    const std::string name = row.Text(708);
    // Only the beginning is compared, since the rest of the name comes from the fixture. The full
    // name read here is then what the server database and the combo must show too.
    EXPECT_EQ(name.rfind("Thames Cr", 0), 0u) << name;

    tovalo::testing::SyncTestDb data(SvrSchema, NX_Path(server.c_str()));
    EXPECT_EQ(data.Row(1700, recId).Text(1701), std::to_string(recId));
    EXPECT_EQ(data.Row(1700, recId).Text(1709), name);
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_COMPANY_COMBO)), std::vector<std::string>{name});
    // Add leaves the new company selected and brings out the controls that were hidden without
    // one, with no new ShowPage by the test.
    EXPECT_EQ(Page().SelectedCompanyRecId(), recId);
    for (int32_t id : {AP_IDC_COMPANY_TABS, AP_IDC_COMPANY_APPLY, AP_IDC_COMPANY_REMOVE}) {
      EXPECT_TRUE(Shown(id)) << id;
    }
    EXPECT_EQ(Text(AP_IDC_DETAILS_PATH), file);
  });
}

TEST_F(CompanyAddTest, AddRefusesAFileOrServerDatabaseTovaloAlreadyHasAndACancelledDialog) {
  Seen seen;
  Run(&seen, [&] {
    // The base names are chosen for the databases they lead to. Both Thames files want Thames.mrx,
    // and TovaloAdmin.qbw wants TovaloAdmin.mrx, which is the administration database the fixture
    // itself uses.
    const std::string first = CompanyFile("books/Thames.qbw");
    const std::string second = CompanyFile("elsewhere/Thames.qbw");
    const std::string admin = CompanyFile("books/TovaloAdmin.qbw");
    ShowPage();
    Answer(first);
    m_driver.Tap(AP_IDC_COMPANY_ADD);
    ASSERT_EQ(Companies(), 1);
    const struct {
      const char* what;
      std::string path;
      // An empty caption means that no box may appear, as for the cancelled dialog.
      std::string caption;
      std::string text;
    } cases[] = {
        {"the same company file", first, "Tovalo Admin",
         "A company with the path\n" + first + "\nAlready exists within Tovalo\n"},
        {"one of the same name in another folder", second, "Tovalo Admin",
         "A company with the server database\n" + m_work.File("Thames.mrx") +
             "\nalready exists within Tovalo.\nRename the company file before adding it."},
        {"named like the administration database", admin, "Tovalo Admin",
         "A company with the server database\n" + m_work.File("TovaloAdmin.mrx") +
             "\nalready exists within Tovalo.\nRename the company file before adding it."},
        {"the dialog cancelled", "", "", ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string next = NextRecId();
      Answer(c.path);
      {
        MessageBoxScript boxes;
        if (!c.caption.empty()) boxes.Expect(c.caption, c.text, plat::IDOK);
        m_driver.Tap(AP_IDC_COMPANY_ADD);
      }
      EXPECT_EQ(Companies(), 1);
      // The refusal has to come before an id is taken. Otherwise each refused file would leave a
      // gap in the numbers although no company was added.
      EXPECT_EQ(NextRecId(), next) << "no record id used";
      EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_COMPANY_COMBO)).size(), 1u);
    }
  });
}

TEST_F(CompanyAddTest, AServerDatabaseLeftByAnEarlierCompanyIsReplacedOnlyWhenTheUserSaysSo) {
  Seen seen;
  Run(&seen, [&] {
    const std::string file = CompanyFile("books/Thames.qbw");
    const std::string server = m_work.File("Thames.mrx");
    {
      tovalo::testing::SyncTestDb old(SvrSchema, NX_Path(server.c_str()));
      // A database with data, but no company in the administration database that uses it, which is
      // what an earlier company leaves behind. It is therefore a question for the user and not a
      // refusal as for a company still listed.
      old.Add(1700, {{1709, "Old Company"}});
    }
    ShowPage();
    const std::string question = "The Tovalo database file\n" + server +
                                 "\nalready exists.\n\nDelete it and read the company afresh "
                                 "from QuickBooks?";
    // No comes first and must leave the old file untouched, so that the Yes turn meets the same
    // question again.
    for (const int32_t answer : {plat::IDNO, plat::IDYES}) {
      SCOPED_TRACE(answer);
      Answer(file);
      {
        MessageBoxScript boxes;
        boxes.Expect("Tovalo Admin Msg", question, answer);
        m_driver.Tap(AP_IDC_COMPANY_ADD);
      }
      EXPECT_EQ(Companies(), answer == plat::IDYES ? 1 : 0);
      tovalo::testing::SyncTestDb data(SvrSchema, NX_Path(server.c_str()));
      std::vector<std::string> names;
      // Collects the names of all companies among the first 15 records. Exactly one is right for
      // both answers: after Yes a second name would mean that the new data was written into the
      // old file and not into a fresh one.
      for (int32_t recId = 1; recId < 16; ++recId) {
        const tovalo::testing::DbRecord row = data.Row(1700, recId);
        if (row.Text(1701) == std::to_string(recId)) names.push_back(row.Text(1709));
      }
      ASSERT_EQ(names.size(), 1u) << "one company's data";
      EXPECT_EQ(names[0] == "Old Company", answer == plat::IDNO);
    }
  });
}

TEST_F(CompanyAddTest, AccountingProgramFailuresAreRetriedOrEndTheAddAsTheUserAnswers) {
  const std::string file = "books/Thames.qbw";
  const struct {
    // The access error set for the session, and the text the box must show for it. Two different
    // errors share one text, that the file is not open. An error without a text of its own is
    // compared by caption only.
    int32_t hresult;
    std::string text;  // empty: the status description
  } cases[] = {
      {plat::qb::kQbOtherCompanyOpen,
       "The QuickBooks company file:\n'" + m_work.File(file) +
           "'\nis unable to be opened, at this time, by the Tovalo applications.\n\nThe reason "
           "that the QuickBooks file cannot be opened is that the QuickBooks application has a "
           "different company file open.\n\nPlease open the file\n'" +
           m_work.File(file) +
           "'\nin QuickBooks and click.\nYES to retry access to QuickBooks.\nNO  to skip this step."},
      {plat::qb::kQbDialogOpen,
       "TovaloAdmin is not able to access QuickBooks at this time as\nthere is a window or dialog "
       "box opened within QuickBooks.\nClose the dialog box within QuickBooks and click\nYES to "
       "retry access to QuickBooks.\nNO  to skip this step\n"},
      {plat::qb::kQbCompanyNotOpen,
       "Company file '" + m_work.File(file) +
           "' is not open in QuickBooks.\n\nPlease open the file in QuickBooks and click.\nYES to "
           "retry access to QuickBooks.\nNO  to skip this step."},
      {plat::qb::kQbCompanyNotAccessible,
       "Company file '" + m_work.File(file) +
           "' is not open in QuickBooks.\n\nPlease open the file in QuickBooks and click.\nYES to "
           "retry access to QuickBooks.\nNO  to skip this step."},
      {plat::qb::kQbBusy, ""},
  };
  Seen seen;
  Run(&seen, [&] {
    const std::string path = CompanyFile(file);
    ShowPage();
    // The number of companies that should exist at the moment. It goes to 1 after a Yes and back
    // to 0 when that company is removed, so each case begins without a company and without
    // Thames.mrx.
    int32_t added = 0;
    for (const auto& c : cases) {
      for (const int32_t answer : {plat::IDNO, plat::IDYES}) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.hresult << " answered " << answer);
        // Held open over the Add, so that the fault stays with the loaded company.
        std::string error;
        auto control = plat::qb::CompanyControl::Open(path, &error);
        ASSERT_TRUE(control) << error;
        // Only the first session fails. After Yes the retry therefore gets through and the company
        // is added; with a failure at each session the question would come back again and again.
        control->FailBeginSession(1, c.hresult, "Injected failure");
        Answer(path);
        {
          MessageBoxScript boxes;
          if (c.text.empty()) {
            boxes.Expect("QuickBooks Access Error", answer);
          } else {
            boxes.Expect("QuickBooks Access Error", c.text, answer);
          }
          // After No a second box reports the end of the Add. After Yes there is none, as the
          // retry succeeds.
          if (answer == plat::IDNO) boxes.Expect("Tovalo Admin Msg", plat::IDOK);
          m_driver.Tap(AP_IDC_COMPANY_ADD);
        }
        control.reset();
        if (answer == plat::IDYES) ++added;
        EXPECT_EQ(Companies(), added);
        // Giving up must not leave a half-made server database, which the next Add would take for
        // one left by an earlier company and ask about.
        EXPECT_EQ(fs::exists(m_work.File("Thames.mrx")), answer == plat::IDYES);
        if (answer == plat::IDYES) {
          // Removed again (whole) for the next case.
          MessageBoxScript boxes;
          boxes.Expect("Marlix Tovalo", plat::IDOK);
          boxes.Expect("Tovalo Admin Msg", plat::IDNO);
          m_driver.Tap(AP_IDC_COMPANY_REMOVE);
          --added;
          ASSERT_EQ(Companies(), 0);
        }
      }
    }
  });
}

// Two poor answers to the company query: none at all, and a company with an empty name. Both end
// with a company named after its file, but they differ in whether the server database gets a
// company row.
TEST_F(CompanyAddTest, ACompanyWithoutDataOrNameIsAddedUnderItsFileName) {
  const struct {
    const char* what;
    std::string answer;
    std::vector<std::pair<std::string, std::string>> boxes;  // caption, text (empty: any)
    bool row;
  } cases[] = {
      {"no company data",
       "<QBXML><QBXMLMsgsRs><CompanyQueryRs requestID=\"100\" statusCode=\"0\" "
       "statusSeverity=\"Info\" statusMessage=\"Status OK\"/></QBXMLMsgsRs></QBXML>",
       {{"Tovalo Admin Msg", "No Company data returned from QuickBooks."}},
       false},
      {"an empty company name",
       "<QBXML><QBXMLMsgsRs><CompanyQueryRs requestID=\"100\" statusCode=\"0\" "
       "statusSeverity=\"Info\" statusMessage=\"Status OK\"><CompanyRet><CompanyName></CompanyName>"
       "<LegalCompanyName>Legal</LegalCompanyName></CompanyRet></CompanyQueryRs></QBXMLMsgsRs>"
       "</QBXML>",
       {{"Tovalo Admin", ""}},
       true},
  };
  Seen seen;
  Run(&seen, [&] {
    ShowPage();
    int32_t count = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string name = std::string("Nameless") + std::to_string(count);
      // The content is never read as a company file, since the answers come from the script. The
      // file only has to exist under the name that becomes the company's.
      const std::string file = m_work.WriteFile(name + ".qbw", "company");
      plat::qb::ScriptedQuickBooks scripted;
      // Takes the place of the fixture's simulation for this turn. It is declared after the script
      // it refers to, so it is gone before the script is.
      plat::qb::ScopedProcessorFactory installed(scripted);
      // The versions answer stands for as many calls as are made, while the company answer is
      // queued and used once.
      scripted.SetStanding(plat::qb::ScriptedCall::kVersions,
                           plat::qb::ScriptedResult::Versions(std::vector<std::string>{"CA2.0"}));
      scripted.QueueResponse(c.answer);
      Answer(file);
      {
        MessageBoxScript boxes;
        for (const auto& [caption, text] : c.boxes) {
          if (text.empty()) {
            boxes.Expect(caption, plat::IDOK);
          } else {
            boxes.Expect(caption, text, plat::IDOK);
          }
        }
        m_driver.Tap(AP_IDC_COMPANY_ADD);
      }
      ++count;
      // The count rises with each case: even the answer without company data warns and then adds
      // the company, it does not refuse.
      ASSERT_EQ(Companies(), count);
      const int32_t recId = Page().SelectedCompanyRecId();
      EXPECT_EQ(Field(700, recId, 708), name);
      tovalo::testing::SyncTestDb data(SvrSchema, NX_Path(m_work.File(name + ".mrx").c_str()));
      // Without data there is nothing to make a company row from. With an empty name the row is
      // written and its name 1709 stays empty, although field 708 in the administration database
      // holds the file's name.
      EXPECT_EQ(data.Row(1700, recId).Text(1701) == std::to_string(recId), c.row);
      if (c.row) {
        EXPECT_EQ(data.Row(1700, recId).Text(1709), "");
      }
    }
  });
}

// Barcodes: the source bound to the company, and the import through the file dialog over a
// server database with three active items.
class CompanyBarcodesTest : public CompanyPageTest {
 protected:
  static constexpr int32_t kBarcodesTab = 1;
  // One line for each item type, with tabs between the columns. CUSTFLD1 and CUSTFLD2 are what the
  // page calls Field 1 and Field 2, and their values differ by the ending, so the bar code shows
  // which source was used. The second item is named by its full path, as in field 3511.
  static constexpr const char* kExport =
      "!INVITEM\tNAME\tREFNUM\tTIMESTAMP\tINVITEMTYPE\tDESC\tCUSTFLD1\tCUSTFLD2\n"
      "INVITEM\tWidget\t1\t0\tINVENTORY\tA widget\tW-1\tW-2\n"
      "INVITEM\tHardware:Bolt\t2\t0\tPART\tM6\tB-1\tB-2\n"
      "INVITEM\tFitting\t3\t0\tSERV\tFitting\tF-1\tF-2\n";

  ~CompanyBarcodesTest() override { plat::SetOpenFileHandler(nullptr); }
  // A company (method as given, source Field 2) whose server database holds the three items.
  int32_t AddCompanyWithItems(int32_t method) {
    const int32_t acme = AddNamedCompany("Acme", method);
    // The source is stored as the position in the source combo: 0 is the name or code, 2 is "Field
    // 2".
    m_admin.Set(700, acme, {{713, "2"}});
    tovalo::testing::SyncTestDb server(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str()));
    // The three kinds of item live in three tables, each with its bar code in a field of its own
    // (2909, 3509, 4909), so one import must find its way into all of them.
    m_widget = server.Add(2900, {{2911, "Widget"}, {2912, "1"}});
    m_bolt = server.Add(3500, {{3511, "Hardware:Bolt"}, {3512, "1"}});
    m_fitting = server.Add(4900, {{4911, "Fitting"}, {4912, "1"}});
    return acme;
  }
  // The dialog answers an export with that content; counts its calls.
  void AnswerExport(const std::string& content) {
    const std::string path = m_work.File("items.iif");
    // The stream is a temporary and is closed at the end of the statement, so the content is on
    // disk before the dialog can name the file. A second call overwrites the first export under
    // the same path.
    std::ofstream(path) << content;
    plat::SetOpenFileHandler([this, path](const plat::OpenFileCall& call) {
      m_call = call;
      ++m_dialogs;
      return path;
    });
  }
  std::vector<std::string> Barcodes() {
    // Opened for each call, so the codes are those stored at this moment and the test does not
    // hold the database while an import runs.
    tovalo::testing::SyncTestDb server(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str()));
    return {server.Row(2900, m_widget).Text(2909), server.Row(3500, m_bolt).Text(3509),
            server.Row(4900, m_fitting).Text(4909)};
  }

  int32_t m_widget = 0, m_bolt = 0, m_fitting = 0;
  int32_t m_dialogs = 0;
  plat::OpenFileCall m_call;
};

TEST_F(CompanyBarcodesTest, TheSourceIsTheCompanysAndImportWritesTheItemsBarCodes) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddCompanyWithItems(1);
    ShowPage(kBarcodesTab);
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_BARCODES_SOURCE)),
              (std::vector<std::string>{"Use Name/Code as Barcode", "Field 1", "Field 2", "Field 3",
                                        "Field 4", "Field 5"}));
    EXPECT_EQ(Text(AP_IDC_BARCODES_SOURCE), "Field 2");
    AnswerExport(kExport);

    // A changed source must be applied before an import.
    m_driver.Choose(AP_IDC_BARCODES_SOURCE, "Field 1");
    {
      // An import uses the stored source, so a source that was changed but not applied has to be
      // dealt with first. The refusal comes before the file dialog, which the count of 0 below
      // shows.
      MessageBoxScript boxes;
      boxes.Expect("Marlix Tovalo",
                   "You must complete the changes and press apply\nbefore Importing the barcodes",
                   plat::IDOK);
      m_driver.Tap(AP_IDC_BARCODES_IMPORT);
    }
    EXPECT_EQ(m_dialogs, 0);
    m_driver.Tap(AP_IDC_COMPANY_APPLY);
    EXPECT_EQ(Field(700, acme, 713), "1");

    LogCapture log;
    {
      MessageBoxScript boxes;
      boxes.Expect("Import Barcodes", "Barcode Import finished.\n\n3 items found\n3 items updated",
                   plat::IDOK);
      m_driver.Tap(AP_IDC_BARCODES_IMPORT);
    }
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_call.filters.size(), 2u);
    EXPECT_EQ(m_call.filters[0].pattern, "*.iif");
    // The values of the CUSTFLD1 column: the applied "Field 1" was used and not the "Field 2" that
    // the company started with.
    EXPECT_EQ(Barcodes(), (std::vector<std::string>{"W-1", "B-1", "F-1"}));
    EXPECT_TRUE(Logged(log, "Barcode import from file '" + m_work.File("items.iif") + "'"));
    // All three holds must be given back after the import: the owner's name in the setting, the
    // count of the lock in this process, and the work guard. One left over would refuse the next
    // update or sync.
    EXPECT_EQ(tovalo::testing::AdminSetting("DbLock"), "None");
    EXPECT_EQ(DbLock().HoldCount(), 0);
    EXPECT_TRUE(ProcessDbWorkGuard().Holder().IsEmpty());
    // Not timer-initiated: no batch is offered.
    EXPECT_TRUE(Calls().empty());
  });
}

TEST_F(CompanyBarcodesTest, ImportIsRefusedWhileOthersWorkAndABrokenFileKeepsTheRowsBeforeIt) {
  Seen seen;
  Run(&seen, [&] {
    AddCompanyWithItems(1);
    ShowPage(kBarcodesTab);
    AnswerExport(kExport);
    const std::string busy = std::string("MsgId: MSG_SYNC_IN_PROGRESS\n\n") + kBusyText;
    // Another program holds the databases: refused before the file dialog.
    {
      // The lock is taken in a process of its own, so this process sees a foreign owner and not a
      // hold of its own. Took() waits for nothing to chance: the tap comes only once the other
      // side has reported its hold.
      tovalo::testing::ForkedHolder conduit(
          [] {
            NX_Status status;
            return DbLockAcquire(status, "TovaloPalmConduit", false, false);
          },
          [] { DbLockRelease(); });
      ASSERT_TRUE(conduit.Took());
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg", busy, plat::IDOK);
      m_driver.Tap(AP_IDC_BARCODES_IMPORT);
    }
    EXPECT_EQ(m_dialogs, 0);
    // A device connects while the dialog stands open: refused after it.
    plat::SetOpenFileHandler([this](const plat::OpenFileCall&) {
      ++m_dialogs;
      // The guard is free while the dialog stands open, so a device can take it then. The import
      // therefore has to check again after the dialog, and that second check is what refuses here.
      EXPECT_TRUE(ProcessDbWorkGuard().TryAcquire(AP_kSyncServerProcess));
      return m_work.File("items.iif");
    });
    {
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg", busy, plat::IDOK);
      m_driver.Tap(AP_IDC_BARCODES_IMPORT);
    }
    ProcessDbWorkGuard().Release();
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(Barcodes(), (std::vector<std::string>{"", "", ""}));

    // A broken quote: its text shown, the rows before it written, everything given back.
    AnswerExport(
        "!INVITEM\tNAME\tREFNUM\tTIMESTAMP\tINVITEMTYPE\tDESC\tCUSTFLD1\tCUSTFLD2\n"
        "INVITEM\tWidget\t1\t0\tINVENTORY\tA widget\tW-1\tW-2\n"
        "INVITEM\tHard\"ware\t2\t0\tPART\tM6\tB-1\tB-2\n"
        "INVITEM\tFitting\t3\t0\tSERV\tFitting\tF-1\tF-2\n");
    {
      // The text comes from the reading of the file, so only the caption is compared.
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg", plat::IDOK);
      m_driver.Tap(AP_IDC_BARCODES_IMPORT);
    }
    // The source is Field 2 here, so Widget has W-2. The row with the stray quote stops the
    // import: Bolt gets nothing, and neither does Fitting, whose own row is in order but comes
    // after it. What was written before is kept, not rolled back.
    EXPECT_EQ(Barcodes(), (std::vector<std::string>{"W-2", "", ""}));
    EXPECT_EQ(tovalo::testing::AdminSetting("DbLock"), "None");
    EXPECT_EQ(DbLock().HoldCount(), 0);
    EXPECT_TRUE(ProcessDbWorkGuard().Holder().IsEmpty());
    // A cancelled dialog does nothing.
    plat::SetOpenFileHandler([](const plat::OpenFileCall&) { return std::string(); });
    {
      // A script that expects nothing: the cancelled dialog must end the import without a message.
      MessageBoxScript none;
      m_driver.Tap(AP_IDC_BARCODES_IMPORT);
    }
  });
}

TEST_F(CompanyBarcodesTest, ATimerCompanyIsOfferedItsBatchOnlyWhenItemsChanged) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddCompanyWithItems(2);
    ShowPage(kBarcodesTab);
    AnswerExport(kExport);
    {
      // The result comes first, then the offer. It is made because the company has method 2 and
      // items changed; answered No it starts nothing.
      MessageBoxScript boxes;
      boxes.Expect("Import Barcodes", plat::IDOK);
      boxes.Expect("Batch Update Required", plat::IDNO);
      m_driver.Tap(AP_IDC_BARCODES_IMPORT);
    }
    EXPECT_TRUE(Calls().empty());
    // Nothing changed the second time: no offer.
    {
      MessageBoxScript boxes;
      // The same export is read again. All three items are found, but their codes are equal to the
      // stored ones, so none counts as updated and there is nothing to offer a batch for.
      boxes.Expect("Import Barcodes", "Barcode Import finished.\n\n3 items found\n0 items updated",
                   plat::IDOK);
      m_driver.Tap(AP_IDC_BARCODES_IMPORT);
    }
    // Changed again, Yes: the batch runs and the Status page shows it.
    AnswerExport(std::string(kExport).replace(std::string(kExport).find("W-2"), 3, "W-9"));
    {
      MessageBoxScript boxes;
      boxes.Expect("Import Barcodes", plat::IDOK);
      boxes.Expect("Batch Update Required", plat::IDYES);
      m_driver.Tap(AP_IDC_BARCODES_IMPORT);
    }
    EXPECT_EQ(AP_AdminApp::MainWindow()->Tabs().CurrentIndex(), AP_kStatusPageIndex);
    TickUntilIdle();
    const std::vector<StepCall> calls = Calls();
    // Step 1 for the company with user 0 is the mark of its batch, as in the test of Commit
    // Changes.
    EXPECT_NE(std::find(calls.begin(), calls.end(), StepCall{1, acme, 0}), calls.end());
  });
}

// Items: the three default-item lists over the company's server database, bound to 715 to 717.
class CompanyItemsTest : public CompanyPageTest {
 protected:
  static constexpr int32_t kItemsTab = 2;
  // A company whose server database holds three active inventory items (one and two levels
  // deep) and an inactive one, one non-inventory item, and no service item.
  int32_t AddCompanyWithItems(const std::string& name, const std::string& inventory,
                              const std::string& nonInventory) {
    const int32_t recId = AddNamedCompany(name);
    // Inventory and non-inventory defaults are stored by the item's own id (2905, 3505), not by
    // its name. The third one, 717, is left unset.
    m_admin.Set(700, recId, {{715, inventory}, {716, nonInventory}});
    tovalo::testing::SyncTestDb server(SvrSchema, NX_Path(m_work.File(name + ".mrx").c_str()));
    // Small goes in before its parent Blue, so the order of the records is not the order the lists
    // must show. The ids begin with the company's name, which lets a test see when items of the
    // wrong company are used.
    server.Add(2900, {{2905, name + "-W"}, {2910, "Widget"}, {2911, "Widget"}, {2912, "1"}, {2915, "0"}});
    server.Add(2900, {{2905, name + "-S"}, {2910, "Small"}, {2911, "Widget:Blue:Small"},
                      {2912, "1"}, {2915, "2"}});
    server.Add(2900, {{2905, name + "-B"}, {2910, "Blue"}, {2911, "Widget:Blue"}, {2912, "1"}, {2915, "1"}});
    server.Add(2900, {{2905, name + "-X"}, {2910, "Old"}, {2911, "Old"}, {2912, "0"}});
    server.Add(3500, {{3505, name + "-N"}, {3510, "Bag"}, {3511, "Bag"}, {3512, "1"}, {3515, "0"}});
    return recId;
  }
};

TEST_F(CompanyItemsTest, TheListsShowTheItemsByLevelAndOnlyAUsersChoiceMarksAChange) {
  Seen seen;
  Run(&seen, [&] {
    // "Acme-B" is Blue, one level deep. "gone" is the id of no item, for the case that a stored
    // default has since disappeared.
    const int32_t acme = AddCompanyWithItems("Acme", "Acme-B", "gone");
    const int32_t beta = AddCompanyWithItems("Beta", "Beta-S", "Beta-N");
    ShowPage(kItemsTab);
    // Sorted by full name, which puts each item below its parent, and shown by short name with two
    // blanks for each level. The inactive item is left out.
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_ITEMS_INVENTORY)),
              (std::vector<std::string>{"Widget", "  Blue", "    Small"}));
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_ITEMS_NON_INVENTORY)),
              std::vector<std::string>{"Bag"});
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_ITEMS_SERVICE)), std::vector<std::string>{});
    EXPECT_EQ(Text(AP_IDC_ITEMS_INVENTORY), "  Blue");
    // A stored item that is gone: no selection.
    EXPECT_EQ(plat::SendMessage(m_driver.Control(AP_IDC_ITEMS_NON_INVENTORY), plat::CB_GETCURSEL,
                                0, 0),
              plat::CB_ERR);
    // Showing a company must not count as a change, even where the missing item makes the control
    // differ from what is stored.
    EXPECT_FALSE(Page().IsDataChanged());

    // The first entry after a stored later one is a change.
    m_driver.Choose(AP_IDC_ITEMS_INVENTORY, "Widget");
    EXPECT_TRUE(Page().IsDataChanged());
    m_driver.Tap(AP_IDC_COMPANY_APPLY);
    EXPECT_EQ(Field(700, acme, 715), "Acme-W");
    // Apply writes all three fields from the lists. The list without a selection gives an empty
    // value, so the id that led nowhere is cleared along the way.
    EXPECT_EQ(Field(700, acme, 716), "");
    EXPECT_EQ(Field(700, acme, 717), "");
    EXPECT_FALSE(Page().IsDataChanged());

    // Another company shows its own items and choices; applying keeps them.
    m_driver.Choose(AP_IDC_COMPANY_COMBO, "Beta");
    EXPECT_EQ(Text(AP_IDC_ITEMS_INVENTORY), "    Small");
    EXPECT_EQ(Text(AP_IDC_ITEMS_NON_INVENTORY), "Bag");
    EXPECT_FALSE(Page().IsDataChanged());
    m_driver.Choose(AP_IDC_ITEMS_INVENTORY, "  Blue");
    m_driver.Tap(AP_IDC_COMPANY_APPLY);
    EXPECT_EQ(Field(700, beta, 715), "Beta-B");
    // The non-inventory list was not touched, and applying the page must write back the same
    // choice.
    EXPECT_EQ(Field(700, beta, 716), "Beta-N");
  });
}

TEST_F(CompanyItemsTest, TheReviewOpensForTheCompanyShownAndSavesAnUncheckedItem) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddCompanyWithItems("Acme", "", "");
    const tovalo::testing::SyncTestDb server(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str()));
    // Widget was the first item added, so it is the first row. Its number links the count below to
    // the item.
    const int32_t widget = server.Rows(2900)[0].Number(2901);
    // Two accounts that differ in 1115. Only the one with 7 may be offered as the expense account
    // when the adjustment is sent.
    server.Add(1100, {{1105, "AC-7"}, {1109, "Stock Loss"}, {1115, "7"}});
    server.Add(1100, {{1105, "AC-1"}, {1109, "Bank"}, {1115, "1"}});
    const int32_t sheet = server.Add(7150, {{7163, "0"}});
    // A counted quantity of 5 for Widget, tied to its sheet by 7208. Rows that the review itself
    // saves are in the same table with 0 there, which is how they are told apart at the end.
    server.Add(7200, {{7208, std::to_string(sheet)}, {7211, std::to_string(widget)}, {7217, "5"}});
    ShowPage(kItemsTab);
    bool shown = false;
    // The steps are registered first and run when the tap on Review, at the end of the test, opens
    // the dialog. The flag shows afterwards that they ran at all.
    m_driver.OnDialog("Tovalo Inventory Adjustment Review", [&] {
      shown = true;
      const plat::HWND list = m_driver.Control(AP_IDC_INV_REVIEW_LIST);
      // Every item, the inactive one too, in full-name order, then the non-inventory item.
      ASSERT_EQ(admin_testing::ListRows(list), 5);
      EXPECT_EQ(admin_testing::ListCell(list, 1, 0), "Widget");
      EXPECT_EQ(admin_testing::ListCell(list, 1, 2), "5");
      EXPECT_EQ(admin_testing::ListCell(list, 4, 0), "Bag");
      auto checked = [&](int32_t row) {
        const auto state = plat::SendMessage(list, plat::LVM_GETITEMSTATE,
                                             static_cast<plat::WPARAM>(row),
                                             plat::LVIS_STATEIMAGEMASK);
        // The checkbox of a list row is its state image, kept in the bits from 12 up: 1 is
        // unchecked and 2 is checked. A state of 0x2000 shifted by 12 gives 2.
        return ((static_cast<uint32_t>(state) & plat::LVIS_STATEIMAGEMASK) >> 12) == 2;
      };
      // Row 0 is the inactive item without a count, row 1 is Widget. An item with a count starts
      // checked, one without starts unchecked.
      EXPECT_FALSE(checked(0));
      EXPECT_TRUE(checked(1));
      // Send to File: every item into the file chosen, which is kept for the next time.
      const std::string file = m_work.File("counts.txt");
      plat::OpenFileCall call;
      plat::SetOpenFileHandler([&](const plat::OpenFileCall& asked) {
        call = asked;
        return file;
      });
      m_driver.Tap(AP_IDC_INV_REVIEW_EXPORT);
      // Taken out here, because the handler refers to local variables of this block.
      plat::SetOpenFileHandler(nullptr);
      EXPECT_EQ(call.title, "Save Inventory Adjustments File");
      EXPECT_EQ(call.fileName, "InventoryAdjustment.txt");
      EXPECT_EQ(tovalo::testing::AdminSetting("InventoryAdjustmentPath"), file);
      std::ifstream written(file, std::ios::binary);
      const std::string content((std::istreambuf_iterator<char>(written)),
                                std::istreambuf_iterator<char>());
      // The file is read in binary so that the line ends are compared as written. The last three
      // columns are 0, the count 5 and 0.
      EXPECT_NE(content.find("\r\nWidget\t\t\t0\t5\t0\r\n"), std::string::npos) << content;

      plat::LVITEM item;
      // State image 1, the unchecked box. Widget was the only item checked, so none is left and
      // the export below has to refuse.
      item.state = 1u << 12;
      item.stateMask = plat::LVIS_STATEIMAGEMASK;
      plat::SendMessage(list, plat::LVM_SETITEMSTATE, 1, reinterpret_cast<plat::LPARAM>(&item));
      // Saves the review at this point, with Widget unchecked and no adjustment. The edits that
      // follow are never saved, so this is the state the last checks must find.
      m_driver.Tap(AP_IDC_INV_REVIEW_SAVE);
      {
        MessageBoxScript none;
        none.Expect("Tovalo Admin Msg",
                    "There are no Items selected.\n\nOnly Items that have been selected by\n"
                    "checking the checkbox at left of each\nlisted Item will be committed to\n"
                    "QuickBooks.",
                    plat::IDOK);
        m_driver.Tap(AP_IDC_INV_REVIEW_EXPORT);
      }
      // The row chosen takes a new adjustment and its flag back in the detail.
      m_driver.TapItem(AP_IDC_INV_REVIEW_LIST, 1, 0);
      bool detailShown = false;
      m_driver.OnDialog("Tovalo Inventory Adjustment Item Detail", [&] {
        detailShown = true;
        EXPECT_EQ(Text(AP_IDC_INV_ITEM_NAME), "Widget");
        EXPECT_EQ(Text(AP_IDC_INV_ITEM_TOTAL), "5");
        EXPECT_EQ(admin_testing::ListCell(m_driver.Control(AP_IDC_INV_ITEM_ENTRIES), 0, 2), "5");
        EXPECT_FALSE(Checked(AP_IDC_INV_ITEM_INCLUDE));
        // Added to the total of 5 this gives the new quantity 3, shown in the last column of the
        // list. The include box is tapped so that Widget can be sent.
        m_driver.Type(AP_IDC_INV_ITEM_ADJUSTMENT, "-2");
        m_driver.Tap(AP_IDC_INV_ITEM_INCLUDE);
        m_driver.Tap(plat::IDOK);
      });
      m_driver.Tap(AP_IDC_INV_REVIEW_DETAIL);
      EXPECT_TRUE(detailShown);
      EXPECT_EQ(admin_testing::ListCell(list, 1, 3), "-2");
      EXPECT_EQ(admin_testing::ListCell(list, 1, 4), "3");
      EXPECT_TRUE(checked(1));
      // Commit: the expense account chosen is stored at once; the new quantities are sent.
      plat::qb::ScriptedQuickBooks quickBooks;
      plat::qb::ScopedProcessorFactory installed(quickBooks);
      // The answer has to be queued before the send, which takes place inside the commit dialog.
      quickBooks.QueueResponse(
          "<QBXML><QBXMLMsgsRs><InventoryAdjustmentAddRs requestID=\"1234\" statusCode=\"0\"/>"
          "</QBXMLMsgsRs></QBXML>");
      bool commitShown = false;
      m_driver.OnDialog("Send Inventory Adjustment to QuickBooks", [&] {
        commitShown = true;
        EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_INV_COMMIT_ACCOUNT)),
                  std::vector<std::string>{"Stock Loss"});
        EXPECT_TRUE(Checked(AP_IDC_INV_COMMIT_DIFFERENCE));
        m_driver.Choose(AP_IDC_INV_COMMIT_ACCOUNT, "Stock Loss");
        // Checked while the dialog is still open: the account is stored by the choice itself and
        // not by the sending.
        EXPECT_EQ(Field(700, acme, 718), "AC-7");
        m_driver.Tap(AP_IDC_INV_COMMIT_NEW);
        EXPECT_FALSE(Checked(AP_IDC_INV_COMMIT_DIFFERENCE));
        MessageBoxScript done;
        done.Expect("Tovalo Admin Msg", plat::IDOK);
        m_driver.Tap(AP_IDC_INV_COMMIT_SEND);
      });
      m_driver.Tap(AP_IDC_INV_REVIEW_COMMIT);
      EXPECT_TRUE(commitShown);
      ASSERT_EQ(quickBooks.Requests().size(), 1u);
      // With "new quantity" chosen the request carries the resulting 3 and not the difference of
      // -2.
      EXPECT_NE(quickBooks.Requests()[0].find("<NewQuantity>3</NewQuantity>"), std::string::npos);
      EXPECT_NE(quickBooks.Requests()[0].find("<ListID>AC-7</ListID>"), std::string::npos);
      // Still changed as far as Close knows: asked, and No closes.
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg", "Save changes?", plat::IDNO);
      m_driver.Tap(AP_IDC_INV_REVIEW_CLOSE);
    });
    m_driver.Tap(AP_IDC_ITEMS_REVIEW);
    EXPECT_TRUE(shown);
    int32_t reviewRows = 0;
    for (const auto& row : server.Rows(7200)) {
      // Rows of a sheet are skipped, so only what the review saved is counted. One row for Widget
      // with flag 0 is the state at the time of Save, not the later edit.
      if (row.Number(7208) != 0) continue;
      ++reviewRows;
      EXPECT_EQ(row.Number(7211), widget);
      EXPECT_EQ(row.Number(7219), 0);
    }
    EXPECT_EQ(reviewRows, 1);
    EXPECT_EQ(Page().SelectedCompanyRecId(), acme);
  });
}

// The review dialog over a company whose one sheet counts 5 of Widget (row 1 of the list):
// activation, the adjustment's input filter, clearing, refusals while busy, and closing.
class InvReviewDialogTest : public CompanyItemsTest {
 protected:
  int32_t AddCountedCompany() {
    const int32_t acme = AddCompanyWithItems("Acme", "", "");
    // Built only now because the database lies at a path that depends on the work folder and the
    // company. It stays open for the whole test, so that rows can be read while the review is up.
    m_server.emplace(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str()));
    m_widget = m_server->Rows(2900)[0].Number(2901);
    m_server->Add(1100, {{1105, "AC-7"}, {1109, "Stock Loss"}, {1115, "7"}});
    // The expense account is stored from the start, so a test can go to Send without choosing one.
    m_admin.Set(700, acme, {{718, "AC-7"}});
    const int32_t sheet = m_server->Add(7150, {{7163, "0"}});
    m_server->Add(7200,
                  {{7208, std::to_string(sheet)}, {7211, std::to_string(m_widget)}, {7217, "5"}});
    ShowPage(kItemsTab);
    return acme;
  }
  // Opens the review of the company shown and runs the steps while it is up.
  void Review(const std::function<void()>& steps) {
    bool shown = false;
    // Registers the steps and then taps the button that opens the dialog. The steps have to end
    // with the dialog closed, as the tap comes back only after that.
    m_driver.OnDialog("Tovalo Inventory Adjustment Review", [&] {
      shown = true;
      steps();
    });
    m_driver.Tap(AP_IDC_ITEMS_REVIEW);
    EXPECT_TRUE(shown);
  }
  // The review rows: "item flag quantity" each.
  std::vector<std::string> ReviewRows() const {
    std::vector<std::string> rows;
    for (const auto& row : m_server->Rows(7200)) {
      if (row.Number(7208) != 0) continue;
      rows.push_back(std::to_string(row.Number(7211)) + " " + row.Text(7219) + " " +
                     row.Text(7217));
    }
    return rows;
  }
  // The columns used here are 0 for the name, 2 for the count, 3 for the adjustment and 4 for the
  // new quantity.
  std::string Cell(int32_t row, int32_t column) {
    return admin_testing::ListCell(m_driver.Control(AP_IDC_INV_REVIEW_LIST), row, column);
  }
  // Closes the review, not saving.
  void CloseUnsaved() {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Admin Msg", "Save changes?", plat::IDNO);
    m_driver.Tap(AP_IDC_INV_REVIEW_CLOSE);
  }

  const std::string m_busy = std::string("MsgId: MSG_SYNC_IN_PROGRESS\n\n") + kBusyText;
  // Empty until AddCountedCompany has run, so ReviewRows may be called only after it.
  std::optional<tovalo::testing::SyncTestDb> m_server;
  int32_t m_widget = 0;
};

TEST_F(InvReviewDialogTest, ADoubleClickedRowOpensItsDetailWhoseAdjustmentTakesOnlyNumbers) {
  Seen seen;
  Run(&seen, [&] {
    AddCountedCompany();
    Review([&] {
      bool detailShown = false;
      m_driver.OnDialog("Tovalo Inventory Adjustment Item Detail", [&] {
        detailShown = true;
        EXPECT_EQ(Text(AP_IDC_INV_ITEM_NAME), "Widget");
        const struct {
          const char* typed;
          const char* shown;
        } cases[] = {
            {"12.3456789", "12.34567"},  // at most five decimals
            {"1.2.3", "1.23"},           // one decimal point
            {"7a b,c+", "7"},            // nothing but digits, point and minus
            {"5-", "-5"},                // a minus typed anywhere leads
            {"-3-", "3"},                // and typed again takes it away
            {".5", ".5"},
        };
        for (const auto& c : cases) {
          // The field is emptied before each case, because typing adds to the text already there.
          plat::SetWindowText(m_driver.Control(AP_IDC_INV_ITEM_ADJUSTMENT), "");
          // Typed key by key, so the filter works on each character as it arrives. For "5-" the
          // minus comes when the field holds 5 and is moved to the front; for "-3-" the second
          // minus finds one there and removes it.
          m_driver.Type(AP_IDC_INV_ITEM_ADJUSTMENT, c.typed);
          EXPECT_EQ(Text(AP_IDC_INV_ITEM_ADJUSTMENT), c.shown) << c.typed;
        }
        plat::SetWindowText(m_driver.Control(AP_IDC_INV_ITEM_ADJUSTMENT), "");
        m_driver.Type(AP_IDC_INV_ITEM_ADJUSTMENT, "-1.25");
        m_driver.Tap(plat::IDOK);
      });
      // The row is not selected before: the double click chooses it.
      m_driver.DoubleTapItem(AP_IDC_INV_REVIEW_LIST, 1);
      EXPECT_TRUE(detailShown);
      EXPECT_EQ(Cell(1, 3), "-1.25");
      // The count 5 and the adjustment -1.25 give 3.75, so decimals are carried into the new
      // quantity.
      EXPECT_EQ(Cell(1, 4), "3.75");
      // Cancel in the detail changes nothing.
      m_driver.OnDialog("Tovalo Inventory Adjustment Item Detail", [&] {
        m_driver.Type(AP_IDC_INV_ITEM_ADJUSTMENT, "9");
        m_driver.Tap(plat::IDCANCEL);
      });
      m_driver.DoubleTapItem(AP_IDC_INV_REVIEW_LIST, 1);
      EXPECT_EQ(Cell(1, 3), "-1.25");
      CloseUnsaved();
    });
    // The accepted adjustment lived in the dialog only; closing with No must leave no review row
    // behind.
    EXPECT_TRUE(ReviewRows().empty());
  });
}

TEST_F(InvReviewDialogTest, BusyDatabasesRefuseEveryWriteAndClearAsksFirst) {
  Seen seen;
  Run(&seen, [&] {
    AddCountedCompany();
    // No answer is queued. The script is there to record requests, and the list of them must still
    // be empty after the refused Send.
    plat::qb::ScriptedQuickBooks quickBooks;
    plat::qb::ScopedProcessorFactory installed(quickBooks);
    Review([&] {
      // Unchecking Widget makes a change to save.
      m_driver.TapCheckBox(AP_IDC_INV_REVIEW_LIST, 1);
      // Checks the first row in exchange, so that an item is still included when Commit is tapped
      // and the refusal comes from the busy databases and not from an empty selection.
      m_driver.TapCheckBox(AP_IDC_INV_REVIEW_LIST, 0);
      ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire(AP_kSyncServerProcess));
      for (const int32_t button :
           {AP_IDC_INV_REVIEW_SAVE, AP_IDC_INV_REVIEW_CLEAR, AP_IDC_INV_REVIEW_COMMIT}) {
        SCOPED_TRACE(button);
        MessageBoxScript boxes;
        boxes.Expect("Tovalo Admin Msg", m_busy, plat::IDOK);
        m_driver.Tap(button);
      }
      // Busy from after the commit dialog opened: Send is refused, and the dialog stays.
      ProcessDbWorkGuard().Release();
      m_driver.OnDialog("Send Inventory Adjustment to QuickBooks", [&] {
        // Taken only once the commit dialog is up. The check made when it was opened has passed by
        // then, so Send needs one of its own. The guard is released before Cancel, so closing runs
        // undisturbed.
        ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire(AP_kSyncServerProcess));
        {
          MessageBoxScript boxes;
          boxes.Expect("Tovalo Admin Msg", m_busy, plat::IDOK);
          m_driver.Tap(AP_IDC_INV_COMMIT_SEND);
        }
        ProcessDbWorkGuard().Release();
        m_driver.Tap(AP_IDC_INV_COMMIT_CANCEL);
      });
      m_driver.Tap(AP_IDC_INV_REVIEW_COMMIT);
      EXPECT_TRUE(quickBooks.Requests().empty());
      // Nothing was written by any of the refused buttons: no review row, and the one count row is
      // still the only one in the table.
      EXPECT_TRUE(ReviewRows().empty());
      EXPECT_EQ(m_server->Rows(7200).size(), 1u);

      // Clear Count Data answered No keeps the counts and the list.
      {
        MessageBoxScript boxes;
        boxes.Expect("Tovalo Admin Msg",
                     "Proceed to remove the InventoryCount data from TovaloAdmin?", plat::IDNO);
        m_driver.Tap(AP_IDC_INV_REVIEW_CLEAR);
      }
      EXPECT_EQ(Cell(1, 2), "5");
      EXPECT_EQ(m_server->Rows(7200).size(), 1u);
      // Yes removes them, and the list shows the items without counts.
      {
        MessageBoxScript boxes;
        boxes.Expect("Tovalo Admin Msg", plat::IDYES);
        boxes.Expect("Tovalo Admin Msg", "Inventory adjustment data removed.", plat::IDOK);
        m_driver.Tap(AP_IDC_INV_REVIEW_CLEAR);
      }
      // Clearing removes the counts and the sheets but not the items: the list keeps its five
      // rows, and Widget's count falls from 5 to 0.
      EXPECT_EQ(admin_testing::ListRows(m_driver.Control(AP_IDC_INV_REVIEW_LIST)), 5);
      EXPECT_EQ(Cell(1, 0), "Widget");
      EXPECT_EQ(Cell(1, 2), "0");
      EXPECT_TRUE(m_server->Rows(7200).empty());
      EXPECT_TRUE(m_server->Rows(7150).empty());
      // The change made before stays a change of the reloaded set.
      CloseUnsaved();
    });
  });
}

TEST_F(InvReviewDialogTest, SaveChangesOnCloseKeepsTheDialogUnlessTheAnswerLetsItGo) {
  // The cases share one company, and the first three must leave no review row. The one that saves
  // comes last, since its row would stay for any case after it.
  const struct {
    const char* what;
    int32_t answer;
    bool busy;
    bool closes;
    bool saved;
  } cases[] = {
      {"Cancel", plat::IDCANCEL, false, false, false},
      {"Yes while busy", plat::IDYES, true, false, false},
      {"No", plat::IDNO, false, true, false},
      {"Yes", plat::IDYES, false, true, true},
  };
  Seen seen;
  Run(&seen, [&] {
    AddCountedCompany();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Review([&] {
        const plat::HWND list = m_driver.Control(AP_IDC_INV_REVIEW_LIST);
        m_driver.TapCheckBox(AP_IDC_INV_REVIEW_LIST, 1);
        m_driver.TapItem(AP_IDC_INV_REVIEW_LIST, 0);
        {
          MessageBoxScript boxes;
          boxes.Expect("Tovalo Admin Msg", "Save changes?", c.answer);
          if (c.busy) {
            // Busy before Close is tapped. The question still comes first, and only the saving
            // after Yes is refused, so the two boxes are expected in this order.
            ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire(AP_kSyncServerProcess));
            boxes.Expect("Tovalo Admin Msg", m_busy, plat::IDOK);
          }
          m_driver.Tap(AP_IDC_INV_REVIEW_CLOSE);
          if (c.busy) ProcessDbWorkGuard().Release();
        }
        // Item, flag and quantity of the saved row: Widget unchecked gives flag 0, and without an
        // adjustment the quantity is 0 as well.
        EXPECT_EQ(ReviewRows(), c.saved ? std::vector<std::string>{std::to_string(m_widget) + " 0 0"}
                                        : std::vector<std::string>{});
        // A dialog left open still works: View All unchecked leaves the included items, none.
        // (One that closed and stayed open would fail the driver's script.)
        if (!c.closes) {
          m_driver.Tap(AP_IDC_INV_REVIEW_ALL);
          EXPECT_EQ(admin_testing::ListRows(list), 0);
          // A case that kept the dialog open must still close it, or the tap in Review would not
          // come back and the next case could not open its own.
          CloseUnsaved();
        }
      });
    }
  });
}
