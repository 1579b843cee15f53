// The conduit library as the HotSync Manager meets it: its five exports through dlopen, a
// register refused, the failing look-ups of a HotSync with their texts in the HotSync log, the
// box and the log, and the configuration entry's start of the administration program.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "Conduit/tests_library/LibraryTesting.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_registry.h"
#include "platform/palm/palm_conduit_abi.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

using conduitlibrary::LibraryWork;
using conduitlibrary::Outcome;
using conduitlibrary::RunProgram;
using tovalo::testing::AdminDbBuilder;

// Calls the exports directly in the test process, without a HotSync host. The library is loaded
// once for the suite and stays loaded, so function pointers taken from it remain valid in each
// test.
class ConduitLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves every function the library needs right here, so an unresolved one fails
    // the load with a dlerror text instead of stopping a later call. RTLD_LOCAL keeps the
    // library's symbols from serving other libraries.
    s_library = dlopen(TOVALO_CONDUIT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(s_library, nullptr) << dlerror();
  }
  template <typename Function>
  static Function Export(const char* name) {
    // The cast takes the caller's word for the signature, and dlsym gives null for a name that is
    // not exported, so callers assert the pointer before they call through it.
    return reinterpret_cast<Function>(dlsym(s_library, name));
  }
  // Static because SetUpTestSuite runs before any fixture object exists.
  static void* s_library;
};
void* ConduitLibrary::s_library = nullptr;

TEST_F(ConduitLibrary, GetConduitInfoAnswersEveryRequestAsTheHostExpects) {
  const auto info = Export<PalmGetConduitInfo>("GetConduitInfo");
  ASSERT_NE(info, nullptr);
  // The two bad requests each differ from the good one in a single field, so a 0x1075 answer can
  // be traced to that field alone.
  PalmConduitRequestInfo good{1, 80};
  PalmConduitRequestInfo badVersion{2, 80};
  PalmConduitRequestInfo badSize{1, 64};
  struct Case {
    const char* name;
    int32_t type;
    PalmConduitRequestInfo* request;
    bool nullOut;
    bool nullSize;
    uint32_t size;
    int32_t result;
    uint32_t value;  // the u32 written (types 1 and 2)
  };
  // The rows also fix the order of the checks: type 99 with a null size must answer 0x1077, not
  // the 0x1070 of an unknown type, so the size pointer is looked at first. Types 1 and 2 accept a
  // size of 4 and answer 0x1073 for 8.
  const Case cases[] = {
      {"null output", 0, &good, true, false, 80, 0x1071, 0},
      {"null size before the type", 99, nullptr, false, true, 0, 0x1077, 0},
      {"null size, type 2", 2, nullptr, false, true, 0, 0x1077, 0},
      {"name without request", 0, nullptr, false, false, 80, 0x1074, 0},
      {"name, good request", 0, &good, false, false, 80, 0, 0},
      {"name, other version", 0, &badVersion, false, false, 80, 0x1075, 0},
      {"name, other size", 0, &badSize, false, false, 80, 0x1075, 0},
      {"framework version", 1, nullptr, false, false, 4, 0, 0x500},
      {"framework version, size 8", 1, nullptr, false, false, 8, 0x1073, 0},
      {"default action", 2, nullptr, false, false, 4, 0, 0},
      {"default action, size 8", 2, nullptr, false, false, 8, 0x1073, 0},
      {"unknown type", 3, nullptr, false, false, 4, 0x1070, 0},
  };
  for (const Case& c : cases) {
    char out[80];
    // The fill makes an unwritten answer visible: the default action is expected to be 0, but an
    // untouched buffer would read 0x55555555.
    std::memset(out, 0x55, sizeof out);
    // A fresh copy for each call, since the library gets a pointer to it and the case itself is
    // const.
    uint32_t size = c.size;
    EXPECT_EQ(info(c.type, c.request, c.nullOut ? nullptr : out, c.nullSize ? nullptr : &size),
              c.result)
        << c.name;
    if (c.result == 0 && c.type == 0) {
      EXPECT_STREQ(out, "Tovalo") << c.name;
      // The name ends at byte 6, so the string comparison says nothing of the bytes behind it; the
      // last byte shows that the clearing went to the end.
      EXPECT_EQ(out[79], 0) << c.name << ": the whole buffer is cleared";
    } else if (c.result == 0) {
      uint32_t value = 0;
      // Copied rather than read through a cast pointer, because a char array need not be aligned
      // for a uint32_t.
      std::memcpy(&value, out, 4);
      EXPECT_EQ(value, c.value) << c.name;
    }
  }
}

TEST_F(ConduitLibrary, TheNameFitsTheBufferAndTheVersionIs0x101) {
  const auto name = Export<PalmGetConduitName>("GetConduitName");
  const auto version = Export<PalmGetConduitVersion>("GetConduitVersion");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 0x101u);
  for (const auto& [size, expected] :
       std::vector<std::pair<uint16_t, std::string>>{{0, ""}, {4, "Tov"}, {80, "Tovalo"}}) {
    // One byte more than the largest size tried, so that even for 80 there is a guard byte to
    // inspect at index 80.
    char buffer[81];
    std::memset(buffer, 'x', sizeof buffer);
    uint16_t given = size;
    EXPECT_EQ(name(buffer, &given), 0);
    if (size == 0) {
      EXPECT_EQ(buffer[0], 'x') << "nothing is written for a size of 0";
      // With nothing written the buffer has no terminator, so it must not reach the std::string
      // built below.
      continue;
    }
    EXPECT_EQ(std::string(buffer), expected) << "size " << size;
    // Starts at the terminator and runs to the end of the given size: byte 3 alone for size 4,
    // bytes 6 to 79 for size 80.
    for (uint16_t i = static_cast<uint16_t>(expected.size()); i < size; ++i) {
      EXPECT_EQ(buffer[i], 0) << "size " << size << " byte " << i;
    }
    EXPECT_EQ(buffer[size], 'x') << "nothing past the buffer";
  }
}

TEST_F(ConduitLibrary, TheDynamicSymbolTableExportsExactlyTheFiveFunctions) {
  // Lists only symbols the library itself defines, leaving out those it imports, which nm would
  // print without an address and so upset the reading in threes below.
  const Outcome nm = RunProgram({"/usr/bin/nm", "-D", "--defined-only", TOVALO_CONDUIT_LIBRARY});
  ASSERT_EQ(nm.status, 0) << nm.output;
  std::set<std::string> exported;
  std::istringstream lines(nm.output);
  std::string address, kind, symbol;
  while (lines >> address >> kind >> symbol) {
    // Capital letters mark global symbols: code, data, zero-initialised data, weak ones and
    // read-only data. Comparing whole sets then fails for an extra export as well as for a missing
    // one.
    if (kind == "T" || kind == "D" || kind == "B" || kind == "W" || kind == "V" || kind == "R") {
      exported.insert(symbol);
    }
  }
  EXPECT_EQ(exported, (std::set<std::string>{"CfgConduit", "GetConduitInfo", "GetConduitName",
                                             "GetConduitVersion", "OpenConduit"}));
}

// HotSyncs of a work folder whose administration database the test writes.
class ConduitRunChecks : public LibraryWork {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
  // The work folder is a setting of the whole process, so it is set for each test and taken back
  // in TearDown, lest a later fixture inherit a folder that is gone.
  void SetUp() override { plat::SetWorkFolder(m_work.Path()); }
  void TearDown() override { plat::SetWorkFolder(""); }
  static void SetRegistry(const char* name, const std::string& value) {
    NX_Status status;
    EXPECT_TRUE(NX_Registry(PTH_kProductKey).SetString(status, name, value.c_str()))
        << status.Description().c_str();
  }
  std::string AdminDb() const { return m_work.File("TovaloAdmin.mrx"); }
  // The line a box leaves in the log (its line feeds shown as "\n").
  static std::string BoxLine(const std::string& text) {
    std::string shown;
    for (char c : text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    return "Message box 'Tovalo HotSync Msg' answered 1: " + shown;
  }
};

TEST_F(ConduitRunChecks, ARegisterTheStandInRefusesEndsTheRunWithItsCodeAndNoLogLine) {
  const Outcome run = HotSync("Ann", {"--register-result", "5"});
  EXPECT_NE(run.output.find("OpenConduit answered 5"), std::string::npos) << run.output;
  // Here the host's status is the conduit's own code; in the look-up test below the conduit
  // answers 0 and the status is 1.
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(ConduitLog(), "");
}

// Each case lets the look-ups get a little further before one fails: registry value, file, user
// row, company number, user file path, company row. The same text must then appear in the HotSync
// log and, as a message box line, in the conduit's log.
TEST_F(ConduitRunChecks, EveryFailingLookUpIsReportedInTheHotSyncLogTheBoxAndTheLog) {
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo";
  const std::string head = "Unable to launch file 'TovaloAdmin.mrx' (Company and User setup)";
  enum class Setup { kNotString, kMissing, kEmpty, kMissingFile, kNoUsers, kOtherUser,
                     kNoCompany, kNoPath, kCompanyGone };
  struct Case {
    const char* name;
    Setup setup;
    std::string text;
  };
  // The two cases that share this beginning end differently ('Tovalo Admin' against
  // 'TovaloAdmin'), which tells an empty user table from one without a matching row.
  const std::string notKnown = "User 'Ann' is not known to 'Tovalo Admin'\nUsers are added to "
                               "'Tovalo' via the administration utility.\n\nYou can launch ";
  const std::vector<Case> cases = {
      {"AdminDb not a string", Setup::kNotString,
       head + "\nbecause a file path is missing from the registry.\n\nPath to "
              "'TovaloAdmin.mrx' was expected in registry entry:\n    " + key + "\\AdminDb"},
      {"AdminDb missing", Setup::kMissing,
       head + ".\n\nThe path to 'TovaloAdmin.mrx' is obtained from registry entry:\n   " + key +
           "\n\nThe registry entry did not contain a file path."},
      {"AdminDb empty", Setup::kEmpty,
       head + ".\n\nThe path to 'TovaloAdmin.mrx' is obtained from registry entry:\n   " + key +
           "\n\nThe registry entry did not contain a file path."},
      {"AdminDb names a missing file", Setup::kMissingFile,
       head + "\nbecause the file is not in the expected location.\n\nThe path to "
              "'TovaloAdmin.mrx' is obtained from registry entry:\n   " + key +
           "\n\nThe path returned from the registry entry was:\n   " + "/nowhere/TovaloAdmin.mrx" +
           "\n\nA new file can be created by starting TovaloAdmin from StartMenu.\nYou will then "
           "need to re-add companies and users etc."},
      {"no users", Setup::kNoUsers, notKnown + "the 'Tovalo Admin' utility from your Start Menu."},
      {"no row for the name", Setup::kOtherUser,
       notKnown + "'TovaloAdmin' utility from your Start Menu."},
      {"company 0", Setup::kNoCompany,
       "User 'Ann' is not associated with a company.\n\nUser setup is done within the "
       "'TovaloAdmin' utility in\nthe User, Settings section.\n\nPlease fix and re-run HotSync."},
      {"empty UserFilePath", Setup::kNoPath, "No UsrDb path set for User 'Ann'"},
      {"company row missing", Setup::kCompanyGone, "RecId(77) not found in QBCompany table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts without the registry, database and log of the one before; otherwise an old
    // AdminDb value or an old box line could decide the result. A file that does not exist yet is
    // no error here.
    std::remove(m_work.File("TovaloRegistry.dat").c_str());
    std::remove(AdminDb().c_str());
    std::remove(m_work.File("TovaloPalmConduit.log").c_str());
    switch (c.setup) {
      case Setup::kNotString:
        // Four bytes stored as a DWORD: the value is present and well formed, and only its type is
        // wrong.
        ASSERT_EQ(plat::RegistryStore::Desktop().SetValue(
                      key, "AdminDb", plat::RegistryValue{plat::kRegDword, "abcd"}),
                  0);
        break;
      case Setup::kMissing:
        // Another value is written so that the registry is not empty and only AdminDb is lacking.
        SetRegistry("Server_HostPort", "1");
        break;
      case Setup::kEmpty:
        SetRegistry("AdminDb", "");
        break;
      case Setup::kMissingFile:
        SetRegistry("AdminDb", "/nowhere/TovaloAdmin.mrx");
        break;
      default: {
        SetRegistry("AdminDb", AdminDb());
        // The builder lives only in this block, so it is destroyed before the HotSync starts in
        // the host.
        const AdminDbBuilder admin{NX_Path(AdminDb().c_str())};
        const int32_t company = admin.AddCompany("Co", m_work.File("Co.mrx"));
        if (c.setup == Setup::kNoUsers) {
          const int32_t user = admin.AddUser("Bo", m_work.File("Bo.mrx"), company);
          // Adding a user and deleting it again leaves the user table without rows while the
          // company stays.
          admin.Delete(300, user);
        } else if (c.setup == Setup::kOtherUser) {
          // Its UserName is the HotSync name, but its PdaUserName is not.
          admin.AddUser("Ann", m_work.File("Ann.mrx"), company, true, std::string("Ann P"));
        } else if (c.setup == Setup::kNoCompany) {
          admin.AddUser("Ann", m_work.File("Ann.mrx"), 0);
        } else if (c.setup == Setup::kNoPath) {
          // The company is a real one, so the look-up passes that check and fails at the path.
          admin.AddUser("Ann", "", company);
        } else {
          // The fresh database holds a single company, added above, and 77 is not its number; the
          // expected text quotes it as RecId(77).
          admin.AddUser("Ann", m_work.File("Ann.mrx"), 77);
        }
      }
    }
    const Outcome run = HotSync("Ann");
    // Searching for one joined string proves that the conduit answered 0 and that the text is the
    // first entry of the HotSync log, with nothing in front of it.
    EXPECT_NE(run.output.find("Run 1: OpenConduit answered 0\nHotSync log:\n  " + c.text + "\n"),
              std::string::npos)
        << run.output;
    // The conduit answers 0; the host's status tells of the error entry.
    EXPECT_EQ(run.status, 1);
    const std::string log = ConduitLog();
    EXPECT_NE(log.find(BoxLine(c.text)), std::string::npos) << log;
    // No administration program runs in this test, so the attempt to reach it fails; this line and
    // the next show that a failed look-up still goes through the closing steps.
    EXPECT_NE(log.find("Unable to KickAdmin()... TovaloAdmin probably not running."),
              std::string::npos);
    EXPECT_NE(log.find("SyncUnRegisterConduit() successful - sync end."), std::string::npos);
  }
}

TEST_F(ConduitRunChecks, TheConfigurationEntryStartsTheAdministrationProgramWithTheUserName) {
  // A small program that records its arguments and working folder.
  const std::string folder = m_work.File("admin program");
  ASSERT_EQ(RunProgram({"/bin/mkdir", "-p", folder}).status, 0);
  const std::string program = folder + "/TovaloAdmin";
  const std::string record = m_work.File("started.txt");
  // The script writes the argument count, its own path, each argument on a line and last its
  // working folder, all into one file.
  std::ofstream(program) << "#!/bin/sh\n{ printf '%s\\n' \"$#\" \"$0\" \"$@\"; pwd; } > '" + record +
                                "'\n";
  // A file made by ofstream has no execute permission, so the script could not be started without
  // this.
  ASSERT_EQ(RunProgram({"/bin/chmod", "700", program}).status, 0);
  SetRegistry("AdminExe", program);
  // Spaces, an apostrophe and double quotes would break careless quoting; the name must arrive
  // unchanged as one argument, hence the count of 1 expected below.
  const std::string user = "Jo O'Neil \"x\"";
  const Outcome run = HotSync(user, {"--config"});
  EXPECT_NE(run.output.find("CfgConduit answered 0"), std::string::npos) << run.output;
  std::string started;
  // The started program may still be at work when the host returns, so its record is polled, for
  // at most 100 times 50 ms, or 5 seconds. While the record is empty, rfind gives npos and the
  // search from there finds nothing, which keeps the loop going.
  for (int i = 0; i < 100 && started.find('\n', started.rfind(folder)) == std::string::npos; ++i) {
    usleep(50000);
    started = Read("started.txt");
  }
  // The last line shows that the program was started with its own folder as the working folder.
  EXPECT_EQ(started, "1\n" + program + "\n" + user + "\n" + folder + "\n");

  // The texts when the program cannot be started; nothing runs.
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo\\AdminExe";
  const std::string missing =
      "Unable to launch 'TovaloAdmin.exe' because 'TovaloAdmin.exe' is not in expected "
      "location.\n\nThe path to 'TovaloAdmin.exe' was obtained from registry entry:\n    " + key +
      "\n\nThe path returned from the registry entry was:\n   ";
  // When dword is set, value is not used: the loop stores a DWORD under AdminExe instead. Each
  // case overwrites that entry, so the registry needs no reset between them.
  struct Case {
    const char* name;
    bool dword;
    std::string value;
    std::string text;
  };
  // An empty entry gives the shared text with no path after it, and a folder is reported just like
  // a missing file although the path exists.
  const std::vector<Case> cases = {
      {"not a string", true, "",
       "Unable to launch 'TovaloAdmin.exe' because path to exe is missing from registry.\n\nPath "
       "to 'TovaloAdmin.exe' was expected in registry entry:\n    " + key},
      {"empty", false, "", missing},
      {"missing file", false, m_work.File("gone/TovaloAdmin"), missing + m_work.File("gone/TovaloAdmin")},
      {"a folder", false, folder, missing + folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the record of the successful start, so that whatever is found there later can only
    // come from a start in this case.
    std::remove(record.c_str());
    if (c.dword) {
      ASSERT_EQ(plat::RegistryStore::Desktop().SetValue(
                    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo", "AdminExe",
                    plat::RegistryValue{plat::kRegDword, "abcd"}),
                0);
    } else {
      SetRegistry("AdminExe", c.value);
    }
    std::remove(m_work.File("TovaloPalmConduit.log").c_str());
    const Outcome failed = HotSync("Ann", {"--config"});
    // The configuration entry answers 0 even when it could start nothing; only the message box
    // tells of the failure.
    EXPECT_NE(failed.output.find("CfgConduit answered 0"), std::string::npos) << failed.output;
    std::string shown;
    for (char ch : c.text) shown += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    EXPECT_NE(ConduitLog().find("Message box 'Tovalo Conduit' answered 1: " + shown),
              std::string::npos)
        << ConduitLog();
    // Gives a program started by mistake 100 ms to write its record before the check that there is
    // none.
    usleep(100000);
    EXPECT_EQ(Read("started.txt"), "");
  }
}

}  // namespace
