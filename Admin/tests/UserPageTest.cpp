// The User page through the driver, on a real administration database: the discovery of the
// device software's users (a table of scenarios over the fake libraries and the Linux
// ActiveSync stand-in), the user database's path (one per user, repaired at start where rows
// share one), Apply with its re-send marks and company assignment, the refusals while the databases are busy, "Refresh user data...", the list and
// the command line's user, and the settings tabs' bindings and dependent controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_UserPage.h"
#include "Admin/tests/BatchTesting.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_registry.h"
#include "platform/palm/plat_instaide.h"
#include "platform/rapi/plat_ceutil.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"
#include "testing/ProgramRun.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

namespace fs = std::filesystem;
using admin_testing::BatchTest;
using admin_testing::ComboEntries;
using admin_testing::CountLogged;
using admin_testing::Logged;
using admin_testing::Seen;
using tovalo::testing::FieldTexts;
using tovalo::testing::LogCapture;
using tovalo::testing::MessageBoxScript;

// Positions in the page's own tab control, not in the main window's. The tables below also use
// plain numbers there: 5 for credit memos, 6 for estimates and 7 for orders.
constexpr int32_t kSettingsTab = 0;
constexpr int32_t kCustomersTab = 1;
constexpr int32_t kItemsTab = 3;
constexpr int32_t kInvoiceTab = 4;
const char* const kBusyText =
    "A Sync or Batch update is currently being performed.\nPlease wait until this completes "
    "before applying the changes.";
const char* const kUnknownText =
    "User '%s' seems unknown to ActiveSync or HotSync.\nIs it ok for TovaloAdmin to remove this "
    "user?";

// The two characters of the placeholder are replaced directly instead of formatting the text, so a
// percent sign in a name would stay as it is.
std::string UnknownText(const std::string& name) {
  std::string text = kUnknownText;
  return text.replace(text.find("%s"), 2, name);
}

// The tests act as a user would through m_driver, or on the page object through Page(), and then
// read the stored rows back through m_admin. Users are rows of table 300: the name is in 305, the
// type in 317 (1 Palm, 2 CE), the removal mark in 313, the database path in 306 and the company in
// 307.
class UserPageTest : public BatchTest {
 protected:
  UserPageTest() {
    // The start's discovery finds no device software unless a test says otherwise.
    plat::SetPalmInstallAideLoader(plat::FakePalmInstallAide({}, plat::kErrorModNotFound));
    plat::SetActiveSyncServiceUtilLoader(plat::FakeActiveSyncServiceUtil({}, plat::kErrorModNotFound));
  }
  ~UserPageTest() override {
    plat::SetPalmInstallAideLoader(nullptr);
    plat::SetActiveSyncServiceUtilLoader(nullptr);
    plat::SetDeviceRoot("");
  }

  // The cast is unchecked and rests on the User page having index 1 in the main window. The window
  // has to exist, so the tests call this from inside the body they give to Run.
  AP_UserPage& Page() {
    return *static_cast<AP_UserPage*>(AP_AdminApp::MainWindow()->Tabs().PageAt(1));
  }
  // Shows the User page afresh on the tab.
  void ShowPage(int32_t tab = kSettingsTab) {
    // Going to the Status page first makes the selection of page 1 a real change. The tests write
    // rows straight into the database before they call this, and count on the page reading them
    // again.
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kStatusPageIndex);
    AP_AdminApp::MainWindow()->Tabs().SelectPage(1);
    Page().Tabs().SelectPage(tab);
  }
  // A control that is not found counts as not shown, so this can be asked about controls that may
  // be missing. Enabled, Checked and Text take the control without such a test.
  bool Shown(int32_t id) {
    const plat::HWND control = m_driver.FindControl(id);
    return control && plat::IsWindowVisible(control);
  }
  bool Enabled(int32_t id) { return plat::IsWindowEnabled(m_driver.Control(id)); }
  bool Checked(int32_t id) {
    return plat::SendMessage(m_driver.Control(id), plat::BM_GETCHECK, 0, 0) == plat::BST_CHECKED;
  }
  std::string Text(int32_t id) { return plat::GetWindowTextString(m_driver.Control(id)); }
  // Reads the stored row and not the page's controls, so it shows what Apply really wrote.
  std::string Field(int32_t recId, int32_t fieldId) { return m_admin.Row(300, recId).Text(fieldId); }
  int32_t Number(int32_t recId, int32_t fieldId) { return m_admin.Row(300, recId).Number(fieldId); }
  // A user row as discovery or the page leaves it.
  int32_t AddRow(const std::string& name, int32_t type, const FieldTexts& more = {}) {
    // The name goes into both 305 and 316. The caller's fields follow the defaults in the list, so
    // a field given again, such as 314, comes after its default.
    FieldTexts values = {{305, name}, {316, name}, {317, std::to_string(type)}, {314, "1"}};
    values.insert(values.end(), more.begin(), more.end());
    return m_admin.Add(300, values);
  }
  // The company's database path is in the work folder, and a user's database is placed beside it,
  // which is why the tests look for files such as Acme_Jo_CE.mrx there.
  int32_t AddNamedCompany(const std::string& name, int32_t method = 1) {
    return m_admin.AddCompany(name, m_work.File(name + ".mrx"), method, 2);
  }
  std::string MakeFile(const std::string& name) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. The content is no real database; the tests that use it look at whether
    // the file exists.
    std::ofstream(m_work.File(name)) << "user data";
    return m_work.File(name);
  }
};

// --- discovery ------------------------------------------------------------------------------

struct Row {
  // The default for the file lets the expected rows be written with name, type and mark alone.
  Row(std::string n, int32_t t, std::string m, std::string f = "")
      : name(std::move(n)), type(t), mark(std::move(m)), file(std::move(f)) {}
  std::string name;
  int32_t type = 0;
  std::string mark;
  std::string file;  // a file name in the work folder that exists; empty: no UserFilePath
};

// The answer given when discovery asks about removing the named user.
struct Answer {
  std::string name;
  int32_t answer;
};

// One refresh of the device users: what the two libraries report, the rows and files before it,
// the questions it asks, and the rows, files and log lines it leaves. Rows are compared by
// position, so the order in the after list matters.
struct Scenario {
  const char* what;
  std::optional<std::vector<std::string>> palm;  // none: the library does not load
  std::optional<std::vector<plat::FakeActiveSyncProfile>> ce;
  std::vector<Row> before;
  // The value "Leave" suppresses the question about unknown users. The scenario with "leave" still
  // expects the question, so upper and lower case are told apart.
  std::string inactiveUsers;
  std::vector<Answer> answers;
  std::vector<Row> after;  // name, type, mark
  // A file named by a row in the before list and not given here must still exist afterwards.
  std::vector<std::string> deleted;
  std::vector<std::string> logged;
};

// The scenarios share one run of the program and one database, so each pass first clears the user
// table and then sets its own rows, setting and libraries. The loaders are replaced while the
// program runs, and the refresh is called directly on the page.
TEST_F(UserPageTest, DiscoveryFollowsTheDeviceSoftwaresUsers) {
  // Longer than discovery stores: of these 300 characters the last scenario expects 259 to remain,
  // and of its 100-character Palm name 79.
  const std::string longName(300, 'n');
  const std::vector<Scenario> scenarios = {
      {"new names are added with defaults",
       std::vector<std::string>{"Jo Bloggs"},
       std::vector<plat::FakeActiveSyncProfile>{{1, true, "Ann Marie"}},
       {},
       "",
       {},
       {{"Jo Bloggs", 1, ""}, {"Ann Marie", 2, ""}},
       {},
       {"User 'Jo Bloggs' automatically added", "User 'Ann Marie' automatically added"}},
      {"a removed user is reactivated, not duplicated",
       std::vector<std::string>{"Jo"},
       std::vector<plat::FakeActiveSyncProfile>{},
       {{"Jo", 1, "Removed"}},
       "",
       {},
       {{"Jo", 1, ""}},
       {},
       {"User 'Jo' was previously removed, now active again", "There are no CE PDA users defined"}},
      {"one name from both sources gives one row",
       std::vector<std::string>{"Jo"},
       std::vector<plat::FakeActiveSyncProfile>{{7, true, "Jo"}},
       {},
       "",
       {},
       {{"Jo", 1, ""}},
       {},
       {}},
      {"unknown users: Yes on a middle row goes on with the next, Yes on the last ends",
       std::vector<std::string>{},
       std::vector<plat::FakeActiveSyncProfile>{{1, true, "A"}},
       {{"A", 2, "", "A.mrx"}, {"B", 2, "", "B.mrx"}, {"C", 2, "", "C.mrx"}},
       "",
       {{"B", plat::IDYES}, {"C", plat::IDYES}},
       {{"A", 2, ""}},
       {"B.mrx", "C.mrx"},
       {"Removing user 'B' as no longer needed.", "Removing user 'C' as no longer needed.",
        "There are no Palm PDA users defined"}},
      {"unknown users answered No stay",
       std::vector<std::string>{},
       std::vector<plat::FakeActiveSyncProfile>{},
       {{"A", 2, "", "A.mrx"}, {"B", 2, "", "B.mrx"}},
       "",
       {{"A", plat::IDNO}, {"B", plat::IDNO}},
       {{"A", 2, ""}, {"B", 2, ""}},
       {},
       {"User elects not to remove user 'A'.", "User elects not to remove user 'B'."}},
      {"No on a middle row and Yes on the last",
       std::vector<std::string>{"P"},
       std::vector<plat::FakeActiveSyncProfile>{},
       {{"P", 1, ""}, {"A", 1, "", "A.mrx"}, {"B", 1, "", "B.mrx"}},
       "",
       {{"A", plat::IDNO}, {"B", plat::IDYES}},
       {{"P", 1, ""}, {"A", 1, ""}},
       {"B.mrx"},
       {}},
      {"InactiveUsers Leave asks nothing",
       std::vector<std::string>{},
       std::vector<plat::FakeActiveSyncProfile>{},
       {{"A", 2, "", "A.mrx"}},
       "Leave",
       {},
       {{"A", 2, ""}},
       {},
       {}},
      {"a removed user without a file",
       std::vector<std::string>{},
       std::vector<plat::FakeActiveSyncProfile>{},
       {{"A", 2, ""}},
       "leave",
       {{"A", plat::IDYES}},
       {},
       {},
       {"Removing user 'A' as no longer needed."}},
      {"a user removed keeps the database file another user names too",
       std::vector<std::string>{},
       std::vector<plat::FakeActiveSyncProfile>{{1, true, "Joe*"}},
       {{"Joe?", 2, "", "Erable_Joe__CE.mrx"}, {"Joe*", 2, "", "Erable_Joe__CE.mrx"}},
       "",
       {{"Joe?", plat::IDYES}},
       {{"Joe*", 2, ""}},
       {},
       {"Removing user 'Joe?' as no longer needed.",
        "Erable_Joe__CE.mrx' is kept: another user's database is there too."}},
      {"a library that failed to load offers nobody for removal",
       std::nullopt,
       std::nullopt,
       {{"P", 1, "", "P.mrx"}, {"C", 2, "", "C.mrx"}},
       "",
       {},
       {{"P", 1, ""}, {"C", 2, ""}},
       {},
       {"Unable to load Palm helper dll Instaide.dll. Status 126",
        "Failed to load WinCE helper, CEUTIL.DLL", "There are no Palm PDA users defined",
        "There are no CE PDA users defined"}},
      {"profiles: -1 skipped, a key that does not open, no DisplayName, a name too long",
       std::vector<std::string>{std::string(100, 'p')},
       std::vector<plat::FakeActiveSyncProfile>{{0xFFFFFFFFu, true, "Skipped"},
                                                {2, false, "Closed"},
                                                {3, true, std::nullopt},
                                                {4, true, longName},
                                                {5, true, "Eve"}},
       {},
       "",
       {},
       {{std::string(79, 'p'), 1, ""}, {std::string(259, 'n'), 2, ""}, {"Eve", 2, ""}},
       {},
       {}},
  };
  Seen seen;
  Run(&seen, [&] {
    for (const Scenario& s : scenarios) {
      SCOPED_TRACE(s.what);
      // Removes what the previous scenario left, and what discovery added, by the record number in
      // 301.
      for (const auto& row : m_admin.Rows(300)) m_admin.Delete(300, row.Number(301));
      for (const Row& row : s.before) {
        // A row with a mark is stored as inactive, with 0 in 314. The check after the refresh
        // wants 1 in each remaining row, so a reactivated user must have had both fields changed.
        FieldTexts more = {{313, row.mark}, {314, row.mark.empty() ? "1" : "0"}};
        // Two rows may name the same file, as in the scenario with "Joe?" and "Joe*". The file is
        // then written twice and both rows hold the same path.
        if (!row.file.empty()) more.push_back({306, MakeFile(row.file)});
        AddRow(row.name, row.type, more);
      }
      Set({{"InactiveUsers", s.inactiveUsers}});
      // A missing list becomes a library that fails to load with status 126, the number in the
      // expected log line. An empty list is a library that loads and knows nobody. The difference
      // matters: in the second case the stored users are offered for removal, in the first they
      // are left alone.
      plat::SetPalmInstallAideLoader(
          s.palm ? plat::FakePalmInstallAide(*s.palm) : plat::FakePalmInstallAide({}, 126));
      plat::SetActiveSyncServiceUtilLoader(s.ce ? plat::FakeActiveSyncServiceUtil(*s.ce)
                                                : plat::FakeActiveSyncServiceUtil({}, 126));
      LogCapture log;
      {
        MessageBoxScript boxes;
        for (const Answer& answer : s.answers) {
          // The questions are expected in the order of the rows. For A, B and C with only A known
          // to the device software, B is asked about first and then C.
          boxes.Expect("Tovalo Admin Msg", UnknownText(answer.name), answer.answer);
        }
        // The refresh reports success even where both libraries failed to load; the scenarios see
        // that failure in the log.
        EXPECT_TRUE(Page().RefreshDeviceUsers());
      }
      std::vector<Row> after;
      for (const auto& row : m_admin.Rows(300)) {
        after.push_back({row.Text(305), row.Number(317), row.Text(313)});
        EXPECT_EQ(row.Text(314), "1") << row.Text(305) << " is active";
      }
      // A fatal check, because the loop below indexes both lists by the same number and would read
      // past the end of the shorter one.
      ASSERT_EQ(after.size(), s.after.size());
      for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, s.after[i].name);
        EXPECT_EQ(after[i].type, s.after[i].type) << after[i].name;
        EXPECT_EQ(after[i].mark, s.after[i].mark) << after[i].name;
      }
      for (const std::string& file : s.deleted) EXPECT_FALSE(fs::exists(m_work.File(file))) << file;
      for (const Row& row : s.before) {
        // Works out which files of the before list had to survive. In the shared-database scenario
        // the removed user's file is among them, because the other row still names it.
        const bool gone = std::find(s.deleted.begin(), s.deleted.end(), row.file) != s.deleted.end();
        if (!row.file.empty() && !gone) {
          EXPECT_TRUE(fs::exists(m_work.File(row.file))) << row.file;
        }
      }
      for (const std::string& line : s.logged) EXPECT_TRUE(Logged(log, line)) << line;
    }
    // A new user's defaults come with it (the prefix from the initials).
    const auto rows = m_admin.Rows(300);
    ASSERT_FALSE(rows.empty());
  });
}

TEST_F(UserPageTest, TheLinuxActiveSyncStandInListsTheDeviceRootsName) {
  const std::string root = m_work.File("device");
  const struct {
    const char* what;
    bool root;
    const char* name;  // null: no Ident\Name
    std::vector<std::string> users;
    bool loaded;
  } cases[] = {
      {"a device root with its name", true, "Anna", {"Anna"}, true},
      {"a device root without a name", true, nullptr, {}, true},
      {"no device root", false, nullptr, {}, false},
  };
  Seen seen;
  Run(&seen, [&] {
    plat::SetActiveSyncServiceUtilLoader(nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // The name set by the previous case lies under this root, so the folder is removed before
      // the next case. In the last case the root is still set, but its folder does not exist.
      fs::remove_all(root);
      plat::SetDeviceRoot(root);
      if (c.root) fs::create_directories(root);
      // The name is written through the device's registry store, so the root must be set before
      // this.
      if (c.name) {
        ASSERT_EQ(plat::RegistryStore::Device().SetValue("HKEY_LOCAL_MACHINE\\Ident", "Name",
                                                        plat::RegistryValue::String(c.name)),
                  plat::kErrorSuccess);
      }
      NX_Status status;
      NX_StringArray names;
      EXPECT_EQ(Page().GetActiveSyncUsers(status, names), c.loaded);
      std::vector<std::string> got;
      for (int32_t i = 0; i < names.GetCount(); ++i) got.push_back(names.GetAt(i).c_str());
      EXPECT_EQ(got, c.users);
    }
  });
}

// The Linux Palm stand-in over the simulated Palm stores the Palm application makes: not
// installed before a store exists (also with a folder that is no store), then the stores'
// HotSync users, found by discovery as Palm users; its install of a file fails.
TEST_F(UserPageTest, TheLinuxPalmStandInListsTheStoresHotSyncUsers) {
  const std::string root = m_work.File("palm");
  ASSERT_EQ(plat::PalmStoreRoot(), root);
  const auto users = [](plat::PalmInstallAide& library) {
    std::vector<std::string> names;
    for (int16_t i = 0; i < library.getUserCount(); ++i) {
      char name[plat::kPalmUserNameBytes] = {};
      // The length goes in as the size of the buffer and comes back as the length of the name. The
      // string is built from the returned length, so a length that also counted the end of the
      // text would make the comparison with the names fail.
      int16_t length = plat::kPalmUserNameBytes;
      EXPECT_EQ(library.getUser(i, name, &length), 0);
      names.emplace_back(name, static_cast<size_t>(length));
    }
    return names;
  };
  plat::SetPalmInstallAideLoader(nullptr);
  plat::PalmInstallAide library;
  int32_t error = 0;
  EXPECT_FALSE(plat::LoadPalmInstallAide(&library, &error)) << "no store root";
  EXPECT_EQ(error, plat::kErrorModNotFound);
  fs::create_directories(root + "/stray");
  // A link to a folder that is no store must not be taken for a store either.
  fs::create_symlink(root + "/stray", root + "/link");
  EXPECT_FALSE(plat::LoadPalmInstallAide(&library, &error)) << "a folder without a user name";
  EXPECT_EQ(error, plat::kErrorModNotFound);

  // The second name has slashes, dots and a letter outside ASCII. No folder can bear a name with a
  // slash, so getting it back unchanged shows that the list does not simply repeat the names of
  // the folders.
  const std::vector<std::string> names = {"Ann Palm", "Zoë/../Bo"};
  for (const std::string& name : names) {
    const auto made = tovalo::testing::RunProgram({TOVALO_PALM_APP, "create", root, name});
    ASSERT_EQ(made.status, 0) << made.output;
  }
  ASSERT_TRUE(plat::LoadPalmInstallAide(&library, &error));
  EXPECT_EQ(users(library), names);
  EXPECT_LT(library.installFile("Ann Palm", m_work.File("Tovalo.prc").c_str()), 0);

  Seen seen;
  Run(&seen, [&] {
    // The start has already had the chance to add these users, so the rows are removed first. What
    // is found afterwards was added by this refresh. The ActiveSync fake still fails to load, so
    // no CE rows join them.
    for (const auto& row : m_admin.Rows(300)) m_admin.Delete(300, row.Number(301));
    EXPECT_TRUE(Page().RefreshDeviceUsers());
    std::vector<std::pair<std::string, int32_t>> rows;
    for (const auto& row : m_admin.Rows(300)) rows.emplace_back(row.Text(305), row.Number(317));
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, int32_t>>{{"Ann Palm", 1}, {"Zoë/../Bo", 1}}));
  });
}

// The file name is the server database's name, the user's name and the kind of device, joined by
// underscores; type 0 gives "Unknown". Characters that could lead out of the folder are replaced
// one for one: the six characters before "etc" in "../../etc/x" become six underscores, after the
// one that joins the parts. The dots inside "J.R. Smith" stay. The program need not run for this.
TEST_F(UserPageTest, TheUserDatabaseLiesBesideTheServerDatabaseUnderASafeName) {
  const struct {
    const char* name;
    int32_t type;
    const char* file;
  } cases[] = {
      {"Jo", 2, "Acme_Jo_CE.mrx"},
      {"Ann Marie", 1, "Acme_Ann Marie_Palm.mrx"},
      {"Jo", 0, "Acme_Jo_Unknown.mrx"},
      {"../../etc/x", 2, "Acme_______etc_x_CE.mrx"},
      {"C:evil", 2, "Acme_C_evil_CE.mrx"},
      {".hidden", 1, "Acme__hidden_Palm.mrx"},
      {"a\tb|c", 2, "Acme_a_b_c_CE.mrx"},
      {"J.R. Smith", 2, "Acme_J.R. Smith_CE.mrx"},
  };
  for (const auto& c : cases) {
    const NX_Path path = AP_AdminApp::UserDbPath(c.name, NX_Path("/data/books/Acme.mrx"), c.type);
    EXPECT_EQ(std::string(path.CStr()), std::string("/data/books/") + c.file) << c.name;
  }
}

// --- the page -------------------------------------------------------------------------------

TEST_F(UserPageTest, TheListShowsActiveUsersAndWithoutUsersHidesTheTabs) {
  Seen seen;
  Run(&seen, [&] {
    ShowPage();
    // The constructor's fakes keep the start's discovery from adding anyone, so the list is empty
    // here.
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_USER_COMBO)), std::vector<std::string>{});
    for (int32_t id : {AP_IDC_USER_TABS, AP_IDC_USER_APPLY, AP_IDC_USER_CANCEL}) {
      EXPECT_FALSE(Shown(id)) << id;
    }
    AddRow("Jo", 1);
    // This row keeps the default 1 in 314, so the mark in 313 is what keeps it off the list.
    AddRow("Gone", 2, {{313, "Removed"}});
    AddRow("Ann", 2);
    ShowPage();
    // The entries come in the order of the rows and not by name, with the kind of device added to
    // each name.
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_USER_COMBO)),
              (std::vector<std::string>{"Jo (Palm)", "Ann (CE)"}));
    for (int32_t id : {AP_IDC_USER_TABS, AP_IDC_USER_APPLY, AP_IDC_USER_CANCEL}) {
      EXPECT_TRUE(Shown(id)) << id;
    }
    EXPECT_TRUE(Enabled(AP_IDC_USER_INSTALL));
    // A freshly shown page has no changes, so there is nothing to apply yet.
    EXPECT_FALSE(Enabled(AP_IDC_USER_APPLY));
  });
}

TEST_F(UserPageTest, TheCommandLinesUserIsSelectedOnTheUserPage) {
  // The rows are added before the program starts, because the user named on the command line is
  // looked for while it is starting.
  AddRow("Jo", 1);
  AddRow("Ann", 2);
  AP_AdminApp app;
  int32_t tab = -1;
  std::string shown;
  // The window's state has to be read while the program runs, since Execute returns only after the
  // quit message posted here. The start values -1 and empty would show that this never ran.
  m_driver.OnDialog("", [&] {
    tab = AP_AdminApp::MainWindow()->Tabs().CurrentIndex();
    shown = plat::GetWindowTextString(m_driver.Control(AP_IDC_USER_COMBO));
    plat::PostQuitMessage(0);
  });
  app.Execute(Module(), 0, "Ann", plat::SW_SHOWNORMAL);
  EXPECT_EQ(tab, 1);
  EXPECT_EQ(shown, "Ann (CE)");
}

// Each case resets its field and the marks in the database, shows the page again, makes one edit
// and applies it. With the marks clear only the case's own mark may be set; with the marks set all
// must stay set, because an Apply must not drop a re-send that is still waiting.
TEST_F(UserPageTest, ApplyMarksWhatTheNextSyncSendsAgain) {
  // Field edited, its mark; each from the mark clear and set.
  const struct {
    const char* what;
    int32_t tab;
    int32_t edit;     // a control typed into; 0: the field set on the page's record
    int32_t field;
    const char* value;
    int32_t mark;
  } cases[] = {
      {"invoice prefix", kInvoiceTab, 1052, 384, "INV", 382},
      {"invoice number", kInvoiceTab, 1053, 381, "555", 382},
      {"credit memo prefix", 5, 1080, 353, "CR", 350},
      {"credit memo number", 5, 1081, 349, "77", 350},
      {"estimate prefix", 6, 1086, 375, "EST", 373},
      {"estimate number", 6, 1087, 372, "9", 373},
      {"order prefix", 7, 1092, 450, "PO", 448},
      {"order number", 7, 1093, 447, "12", 448},
      {"printer connection", kSettingsTab, 0, 440, "3", 441},
      {"printer speed", kSettingsTab, 0, 442, "2", 443},
      {"lines to skip", kSettingsTab, 0, 419, "5", 420},
  };
  const int32_t allMarks[] = {382, 350, 373, 448, 441, 443, 420};
  Seen seen;
  Run(&seen, [&] {
    const int32_t jo =
        AddRow("Jo", 1, {{384, "J"}, {381, "100"}, {383, "1"}, {352, "1"}, {374, "1"}, {449, "1"}});
    for (const auto& c : cases) {
      for (bool before : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (before ? ", mark set" : ", mark clear"));
        // None of the new values in the table is "1", so starting from it makes each edit a real
        // change.
        FieldTexts marks = {{c.field, "1"}};
        for (int32_t mark : allMarks) marks.push_back({mark, before ? "1" : "0"});
        m_admin.Set(300, jo, marks);
        ShowPage(c.tab);
        if (c.edit) {
          m_driver.Type(c.edit, c.value);
        } else {
          Page().Users()->FieldById(c.field)->FromString(c.value);
          // Setting the field on the record sends no notice from a control, so the page has to be
          // told that it changed; otherwise Apply would stay disabled.
          Page().SetDataChanged(true);
        }
        m_driver.Tap(AP_IDC_USER_APPLY);
        EXPECT_EQ(Field(jo, c.field), c.value);
        for (int32_t mark : allMarks) {
          // The condition before the question mark is the whole "or": with the marks set
          // beforehand 1 is expected for each, otherwise 1 for the case's own mark and 0 for the
          // other six.
          EXPECT_EQ(Number(jo, mark), before || mark == c.mark ? 1 : 0) << mark;
        }
      }
    }
    // Nothing changed marks nothing.
    m_admin.Set(300, jo, {{382, "0"}, {350, "0"}});
    ShowPage(kInvoiceTab);
    // Saving is called directly, because Apply is disabled while nothing has changed.
    Page().SaveChanges();
    EXPECT_EQ(Number(jo, 382), 0);
    EXPECT_EQ(Number(jo, 350), 0);
  });
}

// One user goes through a first assignment, a change answered No twice and the same change
// answered Yes. The choice of Beta is made once and stays pending through both refusals, so the
// last Apply depends on the page having kept it.
TEST_F(UserPageTest, AssigningACompanyCreatesTheUsersDatabase) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddNamedCompany("Acme");
    const int32_t beta = AddNamedCompany("Beta");
    // The values in 412, 413 and 414 are there so that the change of company at the end has
    // something to empty.
    const int32_t jo = AddRow("Jo", 2, {{412, "1,2,3"}, {413, "4"}, {414, "5"}});
    const std::string acmeFile = m_work.File("Acme_Jo_CE.mrx");
    const std::string betaFile = m_work.File("Beta_Jo_CE.mrx");

    // The first assignment.
    ShowPage(kSettingsTab);
    EXPECT_EQ(ComboEntries(m_driver.Control(AP_IDC_USER_COMPANY)),
              (std::vector<std::string>{"Acme", "Beta"}));
    // A result of -1 means that no entry is selected: the user has no company yet and the page
    // does not propose one.
    EXPECT_EQ(plat::SendMessage(m_driver.Control(AP_IDC_USER_COMPANY), plat::CB_GETCURSEL, 0, 0), -1);
    LogCapture log;
    m_driver.Choose(AP_IDC_USER_COMPANY, "Acme");
    EXPECT_TRUE(Enabled(AP_IDC_USER_APPLY));
    m_driver.Tap(AP_IDC_USER_APPLY);
    EXPECT_EQ(Number(jo, 307), acme);
    // The first assignment also records the company in 308. The later change to Beta leaves that
    // value at Acme.
    EXPECT_EQ(Number(jo, 308), acme);
    EXPECT_EQ(Field(jo, 309), "");
    EXPECT_EQ(Field(jo, 306), acmeFile);
    EXPECT_EQ(Field(jo, 310), "Acme");
    EXPECT_TRUE(fs::exists(acmeFile));
    EXPECT_TRUE(Logged(log, "User 'Jo' updated - assigned to company 'Acme'"));
    EXPECT_FALSE(Enabled(AP_IDC_USER_APPLY));

    // A change of company, answered No: nothing written, the page still changed.
    const char* warning =
        "Warning!  You have changed the company associated with a user.\nAny data on the PDA "
        "related to the old company will be removed\nduring the next sync process.  If you need "
        "to save some data that\nexists currently on the PDA then click NO below, re-cradle your "
        "PDA,\nand sync data to QuickBooks.\n\nRemove previous company data from PDA on next sync?";
    m_driver.Choose(AP_IDC_USER_COMPANY, "Beta");
    {
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin", warning, plat::IDNO);
      m_driver.Tap(AP_IDC_USER_APPLY);
    }
    EXPECT_EQ(Number(jo, 307), acme);
    EXPECT_TRUE(fs::exists(acmeFile));
    EXPECT_FALSE(fs::exists(betaFile));
    EXPECT_TRUE(Enabled(AP_IDC_USER_APPLY)) << "the edits stay for another Apply";
    // Leaving the page asks; No to the warning keeps the page, its edits and Apply.
    {
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg",
                   "The current record has changed, do you wish to save the changes?", plat::IDYES);
      boxes.Expect("Tovalo Admin", warning, plat::IDNO);
      // Yes to saving leads to the same warning as Apply, and No there stops the saving and with
      // it the change of page. Both boxes are therefore expected, in this order.
      m_driver.SelectTab(AP_IDC_MAIN_TABS, AP_kStatusPageIndex);
    }
    EXPECT_EQ(AP_AdminApp::MainWindow()->Tabs().CurrentIndex(), 1);
    EXPECT_TRUE(Enabled(AP_IDC_USER_APPLY));
    EXPECT_EQ(Number(jo, 307), acme);

    // Yes: the old file goes, the default item accounts are emptied; 308 and 309 stay.
    {
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin", warning, plat::IDYES);
      m_driver.Tap(AP_IDC_USER_APPLY);
    }
    EXPECT_EQ(Number(jo, 307), beta);
    EXPECT_EQ(Number(jo, 308), acme);
    EXPECT_EQ(Field(jo, 306), betaFile);
    EXPECT_EQ(Field(jo, 310), "Beta");
    EXPECT_FALSE(fs::exists(acmeFile));
    EXPECT_TRUE(fs::exists(betaFile));
    for (int32_t field : {412, 413, 414}) EXPECT_EQ(Field(jo, field), "") << field;
  });
}

// Names a file name cannot tell apart ("Joe?" and "Joe*" both make "Joe_", and "JOE/" differs
// only in case, which the file system ignores) each get a database of their own; an Apply that
// changes neither company nor name keeps the user's path.
TEST_F(UserPageTest, UsersWhoseNamesMakeOnePathGetDatabasesOfTheirOwn) {
  Seen seen;
  Run(&seen, [&] {
    AddNamedCompany("Erable");
    const struct {
      const char* entry;
      int32_t recId;
      const char* file;
    } users[] = {{"Joe? (CE)", AddRow("Joe?", 2), "Erable_Joe__CE.mrx"},
                 {"Joe* (CE)", AddRow("Joe*", 2), "Erable_Joe__CE_2.mrx"},
                 {"JOE/ (CE)", AddRow("JOE/", 2), "Erable_JOE__CE_3.mrx"}};
    const auto choose = [&](const char* entry, int32_t tab) {
      ShowPage(tab);
      m_driver.Choose(AP_IDC_USER_COMBO, entry);
    };
    for (const auto& user : users) {
      choose(user.entry, kSettingsTab);
      m_driver.Choose(AP_IDC_USER_COMPANY, "Erable");
      m_driver.Tap(AP_IDC_USER_APPLY);
    }
    for (const auto& user : users) {
      SCOPED_TRACE(user.entry);
      EXPECT_EQ(Field(user.recId, 306), m_work.File(user.file));
      EXPECT_TRUE(fs::exists(m_work.File(user.file)));
    }
    // A second pass, made when all three paths are in use. Working the path out again would find
    // the user's own path taken and move the user to another number, so an unrelated change must
    // leave 306 as it was.
    for (const auto& user : users) {
      SCOPED_TRACE(user.entry);
      choose(user.entry, kSettingsTab);
      Page().Users()->FieldById(442)->FromString("2");
      Page().SetDataChanged(true);
      m_driver.Tap(AP_IDC_USER_APPLY);
      EXPECT_EQ(Number(user.recId, 442), 2);
      EXPECT_EQ(Field(user.recId, 306), m_work.File(user.file));
    }
  });
}

// A database whose rows already share a user database (written before paths were kept apart):
// at start the row with the lower RecId keeps the file; the other gets a path nobody has (a
// file left behind without a row counts as taken) and is marked for a full refresh.
TEST_F(UserPageTest, UsersSharingADatabaseAreGivenTheirOwnAtStart) {
  const int32_t erable = AddNamedCompany("Erable");
  const std::string shared = MakeFile("Erable_Joe__CE.mrx");
  MakeFile("Erable_Joe__CE_2.mrx");
  // The marks start at 0, so a 1 afterwards can only come from the repair. The same eight fields
  // are set when a user's data is refreshed by hand.
  const FieldTexts unmarked = {{350, "0"}, {373, "0"}, {382, "0"}, {448, "0"},
                               {357, "0"}, {379, "0"}, {388, "0"}, {454, "0"}};
  FieldTexts sharing = {{306, shared}, {307, std::to_string(erable)}};
  sharing.insert(sharing.end(), unmarked.begin(), unmarked.end());
  // This row is added first and so has the lower record number, which decides who keeps the file.
  const int32_t keeper = AddRow("Joe?", 2, sharing);
  const int32_t moved = AddRow("Joe*", 2, sharing);
  const int32_t ann = AddRow("Ann", 2, {{306, m_work.File("Erable_JOE__CE_3.mrx")}});
  LogCapture log;
  Seen seen;
  // No body is given: the start of the program alone has to make the repair.
  Run(&seen);
  ASSERT_TRUE(seen.loop);
  EXPECT_EQ(Field(keeper, 306), shared);
  EXPECT_EQ(Field(moved, 306), m_work.File("Erable_Joe__CE_4.mrx"));
  EXPECT_EQ(Field(ann, 306), m_work.File("Erable_JOE__CE_3.mrx"));
  for (const auto& [mark, text] : unmarked) {
    EXPECT_EQ(Number(keeper, mark), 0) << mark;
    EXPECT_EQ(Number(moved, mark), 1) << mark;
  }
  EXPECT_TRUE(fs::exists(shared));
  EXPECT_FALSE(fs::exists(m_work.File("Erable_Joe__CE_4.mrx"))) << "made by the next sync";
  EXPECT_EQ(CountLogged(log, "Users 'Joe?' (RecId " + std::to_string(keeper) + ") and 'Joe*' (RecId " +
                                 std::to_string(moved) + ") shared the user database '" + shared +
                                 "': 'Joe?' keeps it, 'Joe*' gets '" +
                                 m_work.File("Erable_Joe__CE_4.mrx") +
                                 "' and a full refresh at its next sync."),
            1);
  // Repaired once: the next start finds nothing to move.
  LogCapture again;
  // The second start runs on the database as the first one left it, and the line is looked for in
  // a capture made after the first start.
  Run(&seen);
  EXPECT_EQ(CountLogged(again, "shared the user database"), 0);
  EXPECT_EQ(Field(moved, 306), m_work.File("Erable_Joe__CE_4.mrx"));
}

// Apply and the refresh must both look at the lock before they change anything. After a refused
// Apply the edit is still on the page, and Cancel then goes back to the stored value.
TEST_F(UserPageTest, WritesAreRefusedWhileTheDatabasesAreBusy) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddNamedCompany("Acme");
    // The 1 in 383 enables the prefix box that is typed into below.
    const int32_t jo = AddRow("Jo", 2, {{306, MakeFile("Jo.mrx")}, {307, std::to_string(acme)}, {383, "1"}});
    ShowPage(kInvoiceTab);
    m_driver.Type(1052, "ZZ");
    // Any holder's name in this setting makes the databases busy for the page, even the program's
    // own; "None" at the end frees them.
    Set({{"DbLock", "TovaloAdmin"}});
    {
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg", std::string("MsgId: MSG_SYNC_IN_PROGRESS\n\n") + kBusyText,
                   plat::IDOK);
      m_driver.Tap(AP_IDC_USER_APPLY);
    }
    EXPECT_NE(Field(jo, 384), "ZZ");
    EXPECT_TRUE(Enabled(AP_IDC_USER_APPLY));
    m_driver.Tap(AP_IDC_USER_CANCEL);
    EXPECT_NE(Text(1052), "ZZ");
    {
      MessageBoxScript boxes;
      // The question whether to refresh comes first and the refusal after the Yes. The file must
      // still be there then, so the lock has to be looked at before the deletion.
      boxes.Expect("Tovalo Admin Msg", plat::IDYES);
      boxes.Expect("Tovalo Admin Msg", std::string("MsgId: MSG_SYNC_IN_PROGRESS\n\n") + kBusyText,
                   plat::IDOK);
      m_driver.Tap(AP_IDC_USER_REFRESH);
    }
    EXPECT_TRUE(fs::exists(m_work.File("Jo.mrx")));
    Set({{"DbLock", "None"}});
  });
}

// Three users show the three outcomes: without a company nothing is done, with a PDA-initiated
// company the file goes and the marks are set, and with a timer-initiated one a batch run follows
// as well.
TEST_F(UserPageTest, RefreshUserDataDeletesTheUsersDatabaseAndRebuildsIt) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t pda = AddNamedCompany("Pda", 1);
    const int32_t timed = AddCompany("Timed", 2, 1, 600);
    const int32_t loner = AddRow("Loner", 2);
    const int32_t jo = AddRow("Jo", 2, {{306, MakeFile("Jo.mrx")}, {307, std::to_string(pda)}});
    const int32_t ann = AddRow("Ann", 2, {{306, MakeFile("Ann.mrx")}, {307, std::to_string(timed)}});
    (void)loner;
    auto choose = [&](const char* entry) {
      ShowPage();
      m_driver.Choose(AP_IDC_USER_COMBO, entry);
    };
    {
      SCOPED_TRACE("not attached");
      choose("Loner (CE)");
      MessageBoxScript boxes;
      // Without a company there is no question first, just this notice.
      boxes.Expect("Tovalo Admin Msg",
                   "User 'Loner' is *not* attached to a company\nso this utility will have no effect.",
                   plat::IDOK);
      m_driver.Tap(AP_IDC_USER_REFRESH);
    }
    {
      SCOPED_TRACE("PDA initiated");
      choose("Jo (CE)");
      LogCapture log;
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg", plat::IDYES);
      m_driver.Tap(AP_IDC_USER_REFRESH);
      EXPECT_FALSE(fs::exists(m_work.File("Jo.mrx")));
      for (int32_t mark : {350, 373, 382, 448, 357, 379, 388, 454}) EXPECT_EQ(Number(jo, mark), 1);
      EXPECT_TRUE(Logged(log, "SyncMethod is PdaInitiated so batch run not performed."));
      // A batch may be waiting or already running on its thread, so both are added up; 0 means
      // that none was started.
      EXPECT_EQ(App().PendingBatchCount() + (App().StepThreadExists() ? 1 : 0), 0);
    }
    {
      SCOPED_TRACE("timer initiated");
      // Puts the timed company's next update into the schedule. The check for one entry makes the
      // later check for none meaningful.
      App().CheckMissedBatch();
      ASSERT_EQ(App().Schedule().Count(), 1);
      choose("Ann (CE)");
      LogCapture log;
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg", plat::IDYES);
      m_driver.Tap(AP_IDC_USER_REFRESH);
      EXPECT_FALSE(fs::exists(m_work.File("Ann.mrx")));
      EXPECT_EQ(Number(ann, 382), 1);
      EXPECT_TRUE(Logged(log, "Doing batch run to refresh data."));
      EXPECT_EQ(App().Schedule().Count(), 0) << "the scheduled update is cancelled";
      // By now the batch may already have been started or may still be waiting, and either is
      // right.
      EXPECT_TRUE(App().StepThreadExists() || App().PendingBatchCount() == 1);
      EXPECT_EQ(AP_AdminApp::MainWindow()->Tabs().CurrentIndex(), AP_kStatusPageIndex);
      // Lets the batch finish before the body returns, so its thread does not outlive what the
      // test has set up.
      TickUntilIdle();
    }
  });
}

// --- the tabs -------------------------------------------------------------------------------

TEST_F(UserPageTest, EveryPermissionBoxChangesOnlyItsBits) {
  // One check box: the tab it is on, its control, and the field and bits it changes. Tabs 1 and 2
  // use the same control numbers for different fields, so the tab has to be shown before the
  // control is looked up.
  struct Box {
    int32_t tab;
    int32_t id;
    int32_t field;
    int32_t mask;
  };
  std::vector<Box> boxes = {
      {1, 1068, 343, 0x02},    {1, 1069, 343, 0x01},    {1, 1070, 343, 0x100},
      {2, 1068, 461, 0x02},    {2, 1069, 461, 0x01},    {2, 1070, 461, 0x100},
      {4, 1051, 383, 0x01},    {4, 1035, 383, 0x200},   {4, 1152, 383, 0x400},
      {4, 1153, 383, 0x10000}, {5, 1079, 352, 0x01},    {5, 1225, 352, 0x200},
      {6, 1085, 374, 0x01},    {6, 1226, 374, 0x200},   {6, 1186, 374, 0x10000},
      {7, 1091, 449, 0x01},    {7, 1227, 449, 0x200}};
  // The five rows are permissions and the three columns are kinds of items. A permission has the
  // same bit in each column but its own field: 1041, 1043 and 1045 all stand for 0x40, in 400, 404
  // and 410.
  const int32_t itemIds[5][3] = {{1104, 1105, 1106}, {1041, 1043, 1045}, {1107, 1108, 1109},
                                 {1110, 1111, 1112}, {1113, 1114, 1115}};
  const int32_t itemBits[5] = {0x01, 0x40, 0x1000, 0x2000, 0x4000};
  const int32_t itemFields[3] = {400, 404, 410};
  for (int32_t row = 0; row < 5; ++row) {
    for (int32_t kind = 0; kind < 3; ++kind) {
      boxes.push_back({kItemsTab, itemIds[row][kind], itemFields[kind], itemBits[row]});
    }
  }
  // Unrelated bits, and what lets every box be used (create on, view cost on).
  const int32_t base = static_cast<int32_t>(0x80000000u | 0x0C | 0x800 | 0x01 | 0x40);
  Seen seen;
  Run(&seen, [&] {
    const int32_t jo = AddRow("Jo", 1);
    for (const Box& box : boxes) {
      for (bool from : {false, true}) {
        SCOPED_TRACE(std::to_string(box.id) + (from ? " on to off" : " off to on"));
        // The box's own bits are forced to the starting state even where the base contains them:
        // for mask 0x01 the start from off is 0x8000084C.
        const int32_t start = from ? (base | box.mask) : (base & ~box.mask);
        m_admin.Set(300, jo, {{box.field, std::to_string(start)}});
        ShowPage(box.tab);
        EXPECT_EQ(Checked(box.id), from);
        m_driver.Tap(box.id);
        ASSERT_TRUE(Enabled(AP_IDC_USER_APPLY));
        m_driver.Tap(AP_IDC_USER_APPLY);
        EXPECT_EQ(Number(jo, box.field), from ? (start & ~box.mask) : (start | box.mask));
      }
    }
    // The radio pair of a transaction tab shares bit 0x20.
    m_admin.Set(300, jo, {{383, std::to_string(base)}});
    ShowPage(kInvoiceTab);
    EXPECT_TRUE(Checked(1077));
    m_driver.Tap(1078);
    m_driver.Tap(AP_IDC_USER_APPLY);
    EXPECT_EQ(Number(jo, 383), base | 0x20);
    ShowPage(kInvoiceTab);
    EXPECT_TRUE(Checked(1078));
    m_driver.Tap(1077);
    m_driver.Tap(AP_IDC_USER_APPLY);
    EXPECT_EQ(Number(jo, 383), base);
  });
}

// The checks look at the controls right after a key or a tap, before anything is applied, since
// the page must keep them in step while the user is still editing.
TEST_F(UserPageTest, DependentControlsFollowTheirBoxesAndThePrefix) {
  Seen seen;
  Run(&seen, [&] {
    // 64 is the view-cost bit 0x40 alone, and 8256 adds the purchase-price bit 0x2000 to it. So
    // all three purchase-price boxes start enabled, but just those of 404 and 410 are checked.
    AddRow("Jo", 1, {{383, "1"}, {384, "J"}, {400, "64"}, {404, "8256"}, {410, "8256"}});
    ShowPage(kInvoiceTab);
    EXPECT_EQ(Text(1077), "Send invoices with prefix \"J\" to PDA");
    m_driver.Type(1052, "INVOICE");
    EXPECT_EQ(Text(1052), "INVO") << "four characters at most";
    EXPECT_EQ(Text(1077), "Send invoices with prefix \"INVO\" to PDA");
    m_driver.Type(1052, "");
    m_driver.Key(plat::VK_BACK);
    // An empty prefix is shown as one space between the quotes.
    EXPECT_EQ(Text(1077), "Send invoices with prefix \" \" to PDA");
    for (int32_t id : {1052, 1053, 1152}) EXPECT_TRUE(Enabled(id)) << id;
    // Box 1051 is the create bit 0x01 of 383; unchecking it must disable the boxes that matter
    // only for new invoices.
    m_driver.Tap(1051);
    for (int32_t id : {1052, 1053, 1152}) EXPECT_FALSE(Enabled(id)) << id;
    // Drops the edits, because ShowPage leaves the page and a changed record would bring up the
    // question about saving.
    m_driver.Tap(AP_IDC_USER_CANCEL);

    ShowPage(5);
    EXPECT_EQ(Text(1083), "Send credit memos with prefix \" \" to PDA");
    // Jo's row was given no create bit for credit memos in 352, so their prefix box is disabled.
    EXPECT_FALSE(Enabled(1080));

    // Unchecking the service items' view-cost box unchecks and disables their purchase-price
    // box only.
    ShowPage(kItemsTab);
    EXPECT_TRUE(Enabled(1110));
    EXPECT_TRUE(Checked(1111));
    EXPECT_TRUE(Checked(1112));
    // Box 1045 belongs to field 410, and so does 1112. Box 1111 belongs to 404 and must keep its
    // check.
    m_driver.Tap(1045);
    EXPECT_FALSE(Enabled(1112));
    EXPECT_FALSE(Checked(1112));
    EXPECT_TRUE(Enabled(1111));
    EXPECT_TRUE(Checked(1111));
  });
}

// A filter is stored as "<all>", "<blank>" or the chosen keys joined by semicolons. The test
// follows both filters from the stored text to the radio buttons and lists, and through Apply back
// to the text.
TEST_F(UserPageTest, TheCustomerFilterListsTheCompanysRepsAndTypes) {
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddNamedCompany("Acme");
    // The lists are filled from the company's own server database, so one is made at the path that
    // AddNamedCompany recorded.
    const tovalo::testing::SyncTestDb server(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str()));
    server.Add(2300, {{2305, "T1"}, {2309, "Retail"}});
    server.Add(2300, {{2305, "T2"}, {2309, "Wholesale"}});
    server.Add(2300, {{2305, "T3"}, {2309, "Export"}});
    server.Add(6100, {{6105, "R1"}, {6110, "Rep One"}});
    const std::string company = std::to_string(acme);
    const int32_t jo = AddRow("Jo", 2, {{307, company}, {346, "<all>"}, {347, "T1;T3"}});
    const int32_t ann = AddRow("Ann", 2, {{307, company}, {346, "R1"}, {347, "T2"}});
    const int32_t loner = AddRow("Loner", 2, {{346, "<all>"}, {347, "<all>"}});
    auto itemChecked = [&](int32_t list, int32_t item) {
      const auto state = plat::SendMessage(m_driver.Control(list), plat::LVM_GETITEMSTATE,
                                           static_cast<plat::WPARAM>(item), plat::LVIS_STATEIMAGEMASK);
      // A list view keeps its check box as a state image number in bits 12 to 15, where 1 is
      // unchecked and 2 is checked. A state of 0x2000 shifted down by 12 gives 2.
      return ((static_cast<uint32_t>(state) & plat::LVIS_STATEIMAGEMASK) >> 12) == 2;
    };
    auto rows = [&](int32_t list) { return admin_testing::ListRows(m_driver.Control(list)); };

    ShowPage(kCustomersTab);
    ASSERT_EQ(rows(AP_IDC_USER_CUSTOMER_TYPES), 3);
    // The rows keep the order in which they were added; sorted by name, the second would be
    // "Retail".
    EXPECT_EQ(admin_testing::ListCell(m_driver.Control(AP_IDC_USER_CUSTOMER_TYPES), 1, 0), "Wholesale");
    EXPECT_TRUE(itemChecked(AP_IDC_USER_CUSTOMER_TYPES, 0));
    EXPECT_FALSE(itemChecked(AP_IDC_USER_CUSTOMER_TYPES, 1));
    EXPECT_TRUE(itemChecked(AP_IDC_USER_CUSTOMER_TYPES, 2));
    EXPECT_TRUE(Checked(AP_IDC_USER_TYPES_FILTER));
    EXPECT_TRUE(Enabled(AP_IDC_USER_CUSTOMER_TYPES));
    EXPECT_TRUE(Checked(AP_IDC_USER_REPS_ALL));
    EXPECT_FALSE(Enabled(AP_IDC_USER_SALES_REPS));
    // With "<all>" the list is disabled but its entries are shown checked.
    EXPECT_TRUE(itemChecked(AP_IDC_USER_SALES_REPS, 0));

    // Filter with one rep checked; the types back to all.
    m_driver.Tap(AP_IDC_USER_REPS_FILTER);
    EXPECT_TRUE(Enabled(AP_IDC_USER_SALES_REPS));
    // Changing from all to a filter clears the checks, so the user picks from an empty selection.
    EXPECT_FALSE(itemChecked(AP_IDC_USER_SALES_REPS, 0));
    m_driver.TapCheckBox(AP_IDC_USER_SALES_REPS, 0);
    m_driver.Tap(AP_IDC_USER_TYPES_ALL);
    m_driver.Tap(AP_IDC_USER_APPLY);
    EXPECT_EQ(Field(jo, 346), "R1");
    EXPECT_EQ(Field(jo, 347), "<all>");

    // Filter with nothing checked is "<blank>"; Cancel drops an unapplied change.
    m_driver.Tap(AP_IDC_USER_TYPES_FILTER);
    m_driver.Tap(AP_IDC_USER_CANCEL);
    EXPECT_TRUE(Checked(AP_IDC_USER_TYPES_ALL)) << "Cancel shows the stored filter";
    // The filter is chosen again because Cancel dropped it; this time it is applied with no type
    // checked.
    m_driver.Tap(AP_IDC_USER_TYPES_FILTER);
    m_driver.Tap(AP_IDC_USER_APPLY);
    EXPECT_EQ(Field(jo, 347), "<blank>");

    // Ann's filter stays hers when she is applied without the Customer tab having shown her.
    ShowPage(kSettingsTab);
    m_driver.Choose(AP_IDC_USER_COMBO, "Ann (CE)");
    // Marks the page as changed without an edit, so that Apply writes Ann's record. The lists were
    // last filled for Jo, and saving them here would give Ann his filter.
    Page().SetDataChanged(true);
    m_driver.Tap(AP_IDC_USER_APPLY);
    EXPECT_EQ(Field(ann, 346), "R1");
    EXPECT_EQ(Field(ann, 347), "T2");

    // Without a company: empty, disabled lists and radio buttons.
    m_driver.Choose(AP_IDC_USER_COMBO, "Loner (CE)");
    Page().Tabs().SelectPage(kCustomersTab);
    EXPECT_EQ(rows(AP_IDC_USER_CUSTOMER_TYPES), 0);
    EXPECT_EQ(rows(AP_IDC_USER_SALES_REPS), 0);
    for (int32_t id : {AP_IDC_USER_SALES_REPS, AP_IDC_USER_CUSTOMER_TYPES, AP_IDC_USER_REPS_ALL,
                       AP_IDC_USER_REPS_FILTER, AP_IDC_USER_TYPES_ALL, AP_IDC_USER_TYPES_FILTER}) {
      EXPECT_FALSE(Enabled(id)) << id;
    }
    (void)loner;
  });
}

// The user's row holds the record number of a layout in 387, and that number stays behind when the
// layout is deleted. The combo must then select nothing, and not some other layout.
TEST_F(UserPageTest, TheLayoutCombosShowTheUsersLayoutsAndNothingForOneDeleted) {
  Seen seen;
  Run(&seen, [&] {
    int32_t invoiceLayout = 0;
    std::string invoiceName;
    for (const auto& row : m_admin.Rows(480)) {
      // Takes the first invoice layout in the database, with its record number from 481 and its
      // name from 485. The program's own layouts are used, so no number or name is fixed here.
      if (row.Text(486) == "InvoicePrintLayout" && invoiceLayout == 0) {
        invoiceLayout = row.Number(481);
        invoiceName = row.Text(485);
      }
    }
    // Without a layout the rest of the test would prove nothing, so it ends here in that case.
    ASSERT_NE(invoiceLayout, 0);
    AddRow("Jo", 2, {{387, std::to_string(invoiceLayout)}});
    ShowPage(kSettingsTab);
    EXPECT_EQ(Text(AP_IDC_USER_LAYOUT_INVOICE), invoiceName);
    for (int32_t id : {AP_IDC_USER_EDIT_CREDIT_MEMO, AP_IDC_USER_EDIT_ESTIMATE,
                       AP_IDC_USER_EDIT_INVOICE, AP_IDC_USER_EDIT_PURCHASE_ORDER}) {
      EXPECT_TRUE(Enabled(id));
    }
    m_admin.Delete(480, invoiceLayout);
    // The deletion went straight to the database, so the page has to be shown again to read the
    // layouts anew.
    ShowPage(kSettingsTab);
    EXPECT_EQ(plat::SendMessage(m_driver.Control(AP_IDC_USER_LAYOUT_INVOICE), plat::CB_GETCURSEL, 0, 0),
              -1);
    const auto entries = ComboEntries(m_driver.Control(AP_IDC_USER_LAYOUT_INVOICE));
    EXPECT_EQ(std::count(entries.begin(), entries.end(), invoiceName), 0);
  });
}

}  // namespace
