// The administration program's application object in a work folder of its own: the paths and
// marks it writes at start, the window state it starts in, the server's settings completed and
// questioned at start, the owner of the databases' locks and the record sets of the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_SyncServer.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/DbLock.h"
#include "datamodel/DbPaths.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/Schemas.h"
#include "platform/net/plat_net.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_module.h"
#include "testing/ForkedHolder.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"
#include "testing/TempFolder.h"
#include "testing/TxnHarness.h"

namespace {

using tovalo::testing::ForkedHolder;
using tovalo::testing::LogCapture;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::TempFolder;

using Values = std::map<std::string, std::string>;

// This computer, as the tests give its interfaces: a loopback and 10.0.0.7.
std::vector<plat::InterfaceAddress> Interfaces() {
  plat::InterfaceAddress loopback;
  plat::InterfaceAddress network;
  plat::ParseDottedAddress("127.0.0.1", &loopback.address);
  plat::ParseDottedAddress("255.0.0.0", &loopback.mask);
  loopback.loopback = true;
  plat::ParseDottedAddress("10.0.0.7", &network.address);
  plat::ParseDottedAddress("255.255.255.0", &network.mask);
  return {loopback, network};
}

// The interface list is a member because it is handed over by pointer and has to live as long as
// the program may ask for it. The destructor first stops the server and waits for what is
// retiring, then takes the list and the work folder away, so no server still runs when they go.
class AdminAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
  AdminAppTest() : m_interfaces(Interfaces()) {
    plat::SetWorkFolder(m_work.Path());
    plat::SetInterfaceAddressesForTesting(&m_interfaces);
  }
  ~AdminAppTest() override {
    NX_Status status;
    ServerStop(status, false);
    ServerJoinRetiring();
    ServerClearEvents();
    plat::SetInterfaceAddressesForTesting(nullptr);
    plat::SetWorkFolder("");
  }

  // Writes the values into the settings of the current work folder, so SetWorkFolder has to come
  // before it. A failed ASSERT leaves this function only, not the test that called it.
  static void Set(const Values& values) {
    NX_Status status;
    for (const auto& [name, text] : values) {
      ASSERT_TRUE(AP_WriteSetting(status, AP_Setting{name.c_str(), ""}, text.c_str()))
          << status.Description().c_str();
    }
  }
  // The default cannot be mistaken for a stored value, so an absent setting is told apart from an
  // empty one.
  static std::string Get(const char* name) {
    NX_Status status;
    return AP_ReadSetting(status, AP_Setting{name, "(missing)"}).c_str();
  }

  TempFolder m_work;
  std::vector<plat::InterfaceAddress> m_interfaces;
};

const char* const kQuestion = "TovaloAdmin detects that the current HostLocalAddress";

TEST_F(AdminAppTest, ServerSettingsAreCompletedAndQuestionedAtStart) {
  // Auto-start is on when the setting is absent, so the case with this port really starts a
  // server. A free port keeps it from colliding with another program.
  const std::string freePort = std::to_string(tovalo::testing::FreePort());
  const std::string invalid =
      "ServerStart() failed because registry entry 'Server_HostPort' contained invalid value ";
  const struct {
    const char* what;
    Values stored;
    int32_t answer;  // 0: no question
    Values expected;
    bool running;
    std::string failure;
    const char* logged;
  } cases[] = {
      {"fresh, auto-start off",
       {{"Server_AutoStart", "0"}},
       0,
       {{"Server_HostLocalAddr", "10.0.0.7"},
        {"Server_HostPort", "8327"},
        {"Server_AutoStart", "0"}},
       false,
       "",
       "No Server_HostPort in registry - setting to default (8327)."},
      {"fresh, a port given",
       {{"Server_HostPort", freePort}},
       0,
       {{"Server_HostLocalAddr", "10.0.0.7"},
        {"Server_HostPort", freePort},
        {"Server_AutoStart", "1"}},
       true,
       "",
       "No Server_AutoStart in registry - setting to default (1)."},
      {"a host name",
       {{"Server_HostLocalAddr", "tovalo-pc"}, {"Server_AutoStart", "0"}},
       0,
       {{"Server_HostLocalAddr", "tovalo-pc"}},
       false,
       "",
       "AutoStart server NOT enabled on app startup."},
      {"another address, Yes, remote the same",
       {{"Server_HostLocalAddr", "10.0.0.5"},
        {"Server_HostRemoteAddr", "10.0.0.5"},
        {"Server_AutoStart", "0"}},
       plat::IDYES,
       {{"Server_HostLocalAddr", "10.0.0.7"}, {"Server_HostRemoteAddr", "10.0.0.7"}},
       false,
       "",
       nullptr},
      {"another address, Yes, remote another",
       {{"Server_HostLocalAddr", "10.0.0.5"},
        {"Server_HostRemoteAddr", "203.0.113.9"},
        {"Server_AutoStart", "0"}},
       plat::IDYES,
       {{"Server_HostLocalAddr", "10.0.0.7"}, {"Server_HostRemoteAddr", "203.0.113.9"}},
       false,
       "",
       nullptr},
      {"another address, No",
       {{"Server_HostLocalAddr", "10.0.0.5"},
        {"Server_HostRemoteAddr", "10.0.0.5"},
        {"Server_AutoStart", "0"}},
       plat::IDNO,
       {{"Server_HostLocalAddr", "10.0.0.5"}, {"Server_HostRemoteAddr", "10.0.0.5"}},
       false,
       "",
       nullptr},
      {"port abc",
       {{"Server_HostPort", "abc"}},
       0,
       {{"Server_HostPort", "abc"}},
       false,
       invalid + "'abc'.",
       nullptr},
      {"port 0", {{"Server_HostPort", "0"}}, 0, {}, false, invalid + "'0'.", nullptr},
      {"port 70000",
       {{"Server_HostPort", "70000"}, {"Server_AutoStart", "1"}},
       0,
       {},
       false,
       invalid + "'70000'.",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder work;
    // A folder for each row, so the settings that one start fills in are not found by the next.
    plat::SetWorkFolder(work.Path());
    Set(c.stored);
    AP_AdminApp app;
    NX_Status status;
    // Created before the settings are loaded, as the lines looked for are written during that
    // call.
    LogCapture log;
    {
      MessageBoxScript boxes;
      // The answer has to be scripted before the call that asks. Rows with 0 script nothing, since
      // no question is expected there.
      if (c.answer != 0) boxes.Expect("Tovalo Admin Msg", c.answer);
      app.LoadServerSettings(status);
      if (c.answer != 0) {
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text.rfind(kQuestion, 0), 0u);
        EXPECT_NE(boxes.Calls()[0].text.find("    Server setting:   '10.0.0.5'\n"
                                             "    PC setting:            '10.0.0.7'\n"),
                  std::string::npos);
      }
    }
    // The status is filled by LoadServerSettings, so this must be compared before anything else
    // uses it. The stop at the end of the round has a status of its own.
    EXPECT_EQ(status.Description().c_str(), c.failure);
    for (const auto& [name, text] : c.expected) EXPECT_EQ(Get(name.c_str()), text) << name;
    EXPECT_EQ(ServerIsRunning(), c.running);
    const std::vector<std::string> lines = log.Lines();
    if (c.logged) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(c.logged) != std::string::npos;
      })) << c.logged;
    }
    NX_Status stop;
    // The row with a valid port leaves a server running; stopping it here lets the next row start
    // from none.
    ServerStop(stop, false);
  }
}

TEST_F(AdminAppTest, StartRegistersThePathsAndClearsMarksLeftBehind) {
  // The marks of the three programs named here are reset to None at start, whereas a mark with
  // another name is kept.
  const struct {
    const char* lock;
    const char* after;
  } locks[] = {{"TovaloDbViewer", "None"},
               {"TovaloAdmin", "None"},
               {"TovaloDbValidator", "None"},
               {"Other", "Other"}};
  for (const auto& l : locks) {
    SCOPED_TRACE(l.lock);
    Set({{"DbLock", l.lock}});
    AP_AdminApp app;
    NX_Status status;
    MessageBoxScript boxes;
    app.LoadSettings(status);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_EQ(Get("DbLock"), l.after);
    EXPECT_EQ(Get("AdminDb"), PTH_AdminFolder().JoinChars("TovaloAdmin.mrx").CStr());
    EXPECT_EQ(Get("AdminExe"), plat::ModuleFilePath(nullptr));
    EXPECT_STREQ(app.AdminDbPath().CStr(), PTH_TovaloAdminDbPath().CStr());
  }

  // The tray is chosen for Minimized and also for an empty value; a missing value opens the window
  // like Maximized. Absent and empty therefore must not be treated alike.
  const struct {
    const char* state;  // null: missing
    bool inTray;
  } states[] = {{nullptr, false}, {"Maximized", false}, {"", true}, {"Minimized", true}};
  for (const auto& s : states) {
    SCOPED_TRACE(s.state ? s.state : "(missing)");
    NX_Status status;
    // Removes what the round before stored. Without it the row with a null state would not be a
    // missing setting.
    AP_DeleteSetting(status, AP_Settings::kAdminWindowState);
    if (s.state) Set({{"AdminWindowState", s.state}});
    AP_AdminApp app;
    app.LoadSettings(status);
    EXPECT_EQ(app.StartInTray(), s.inTray);
  }
}

// Another process that holds the database lock under a name.
class LockHolder : public ForkedHolder {
 public:
  // The first function runs in the other process to take the lock, the second to release it.
  // Taking it counts as a success only when the call returns true and its status is good.
  explicit LockHolder(const char* name)
      : ForkedHolder(
            [name] {
              NX_Status status;
              return DbLockAcquire(status, name, false, false) && status.IsGood();
            },
            [] { DbLockRelease(); }) {}
};

TEST_F(AdminAppTest, TheLockOwnerIsTheMarkOrTheHolderOfTheLock) {
  enum class Lock { kFreeStaleName, kHeldHere, kHeldElsewhere };
  // The mark in the settings comes first: unless it is None, it names the owner whatever the state
  // of the lock. With None, the name kept with the lock counts, but only while somebody really
  // holds it.
  const struct {
    const char* mark;
    Lock lock;
    const char* owner;
  } cases[] = {
      {"TovaloAdmin", Lock::kFreeStaleName, "TovaloAdmin"},
      {"TovaloAdmin", Lock::kHeldHere, "TovaloAdmin"},
      {"TovaloAdmin", Lock::kHeldElsewhere, "TovaloAdmin"},
      {"None", Lock::kFreeStaleName, "None"},
      {"None", Lock::kHeldHere, "TovaloAdmin Initialize"},
      {"None", Lock::kHeldElsewhere, "TovaloDbViewer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mark) + " " + std::to_string(static_cast<int>(c.lock)));
    Set({{"DbLock", c.mark}});
    AP_AdminApp app;
    NX_Status status;
    if (c.lock == Lock::kFreeStaleName) {
      // A holder that died left its name.
      ASSERT_TRUE(DbLockWriteProcess(status, "Crashed"));
      EXPECT_EQ(app.DbLockOwner(), c.owner);
    } else if (c.lock == Lock::kHeldHere) {
      ASSERT_TRUE(DbLockAcquire(status, "TovaloAdmin Initialize", false, false));
      EXPECT_EQ(app.DbLockOwner(), c.owner);
      DbLockRelease();
    } else {
      LockHolder holder("TovaloDbViewer");
      // The other process must have the lock before the owner is asked for, otherwise the answer
      // would be that of a free lock.
      ASSERT_TRUE(holder.Took());
      EXPECT_EQ(app.DbLockOwner(), c.owner);
      holder.Release();
    }
  }
}

TEST_F(AdminAppTest, RecordSetsOfThePages) {
  AP_AdminApp app;
  NX_Status status;
  // The users' table is never created by looking at it.
  EXPECT_FALSE(app.UserConfigRs(status));
  EXPECT_TRUE(status.Failed());
  EXPECT_FALSE(DbFileExists(PTH_TovaloAdminDbPath()));

  // A status for each group of calls, so that the failure expected in one does not carry over into
  // the checks of the next.
  NX_Status missing;
  EXPECT_FALSE(app.CompanyTableRs(missing, 42, 1700));
  EXPECT_TRUE(missing.Failed());

  const NX_Path server(m_work.File("Company.mrx").c_str());
  NX_Status unknown;
  // No company has the id 77, so the call fails with the message text; the id 0 opens its record
  // set below on the same path.
  EXPECT_FALSE(app.CompanyDataRs(unknown, server, 77));
  // The message row's text under the table's header line.
  EXPECT_STREQ(unknown.Description().c_str(),
               "MsgId: MSG_QB_COMPANY_REC\n\nThe company record was not found in TovaloAdmin.mrx.");
  NX_Status opened;
  EXPECT_TRUE(app.CompanyDataRs(opened, server, 0)) << opened.Description().c_str();
  EXPECT_TRUE(app.QBCompanyRs(opened)) << opened.Description().c_str();
  EXPECT_TRUE(app.ConflictRs(opened)) << opened.Description().c_str();
  EXPECT_EQ(AP_AdminApp::VersionText(), "5.0.003.0");
  EXPECT_FALSE(AP_AdminApp::BuildDateText().IsEmpty());
}

}  // namespace
