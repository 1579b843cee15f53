// Arbitrary packets handled by the sync request handler without a socket, against a small
// installation (a company, the user Joe with his database, the user Ann without company). The
// handler answers a request at most once, and writes files only where a device's sync may:
// the databases, Joe's transfer files, uploads and check report, the files of unknown users in
// the program folder, and the registry and lock the database lock keeps. Nothing it received
// for itself is left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "sync/SyncHost.h"
#include "sync/SyncRequestHandler.h"
#include "testing/fuzz/FuzzDatabases.h"
#include "testing/fuzz/FuzzFolder.h"
#include "testing/fuzz/FuzzPacket.h"
#include "testing/fuzz/FuzzTarget.h"
#include "testing/sync/RecordingSyncHost.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

using InputPacket = tovalo::testing::FuzzPacket;

// A worker without a connection: it counts the answers and drops them.
class CountingWorker : public NX_TxnWorker {
 public:
  int32_t SendPacket(NX_Status&, NX_TxnPktBuf* packet, bool ownsPacket, int32_t,
                     NX_TxnHandler*) override {
    ++answers;
    if (ownsPacket) delete packet;
    return TXWR_HANDLED;
  }
  int32_t answers = 0;
};

struct Fixture {
  Fixture() {
    std::filesystem::create_directories(folder.File("templates"));
    plat::SetWorkFolder(folder.Path());
    BuildSchemas();
    tovalo::testing::AdminDbBuilder admin(NX_Path(Path("templates/TovaloAdmin.mrx").c_str()));
    const int32_t company = admin.AddCompany("Acme", Path("Acme.mrx"));
    admin.AddUser("Joe", Path("Joe.mrx"), company);
    admin.AddUser("Ann", Path("Ann.mrx"), 0);
    tovalo::testing::UserDbBuilder user(NX_Path(Path("templates/Joe.mrx").c_str()));
    user.Add(300, {{304, "1"}, {305, "Joe"}});
    user.Add(1900, {{1904, "2"}, {1909, "Waiting"}});
    TfrStateServer synced;
    synced.FromString("900,PdaToUsrReceived,2,UsrToPdaPrepared");
    user.SetState(synced);
    NX_Status status;
    NX_Registry(PTH_kProductKey).SetString(status, "AdminDb", Path("TovaloAdmin.mrx").c_str());
    std::filesystem::path program(Path("Tovalo.exe"));
    std::ofstream(program) << "the handheld program";
    adminTemplate = std::make_unique<tovalo::testing::TemplateDatabase>(
        NX_Path(Path("templates/TovaloAdmin.mrx").c_str()), SvrSchema);
    joeTemplate = std::make_unique<tovalo::testing::TemplateDatabase>(
        NX_Path(Path("templates/Joe.mrx").c_str()), UsrSchema);
    // The templates live on in memory: the walk of the folder after each input passes no file
    // of theirs.
    std::filesystem::remove_all(Path("templates"));
  }
  std::string Path(const std::string& name) const { return folder.File(name); }

  tovalo::testing::FuzzFolder folder{"request-fuzz"};
  std::unique_ptr<tovalo::testing::TemplateDatabase> adminTemplate;
  std::unique_ptr<tovalo::testing::TemplateDatabase> joeTemplate;
};

const Fixture& TheFixture() {
  static const Fixture fixture;
  return fixture;
}

// The files below the folder (relative/name), with their sizes, added to files. A walk of its
// own: the paths of std::filesystem cost more than the rest of the walk.
TOVALO_FUZZ_UNTRACED void AddFiles(const std::string& folder, const std::string& below,
                                   std::map<std::string, uintmax_t>& files) {
  DIR* dir = opendir((below.empty() ? folder : folder + "/" + below).c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string relative = below.empty() ? name : below + "/" + name;
    // Folders below, not links to folders; a link to a file counts as the file.
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      AddFiles(folder, relative, files);
      continue;
    }
    if (S_ISLNK(info.st_mode) && fstatat(dirfd(dir), entry->d_name, &info, 0) != 0) continue;
    if (S_ISREG(info.st_mode)) files[relative] = static_cast<uintmax_t>(info.st_size);
  }
  closedir(dir);
}

// Every file below the folder, with its size.
std::map<std::string, uintmax_t> Files(const std::string& folder) {
  std::map<std::string, uintmax_t> files;
  AddFiles(folder, "", files);
  return files;
}

bool Framed(const std::string& name, const std::string& prefix, const std::string& suffix) {
  return name.size() > prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
         name.find('/') == std::string::npos;
}

bool MayWrite(const std::string& name) {
  static const std::set<std::string> exact = {"TovaloAdmin.mrx",
                                              "Joe.mrx",
                                              "Ann.mrx",
                                              "Joe_PdaToUsr.tfr",
                                              "Joe_UsrToPda.tfr",
                                              "Joe_Tovalo.log",
                                              "Joe_DbCheck.txt",
                                              "Ann_PdaToUsr.tfr",
                                              "Ann_Tovalo.log",
                                              "Ann_DbCheck.txt",
                                              "DummyTemp.tfr",
                                              "DummyTemp.log",
                                              "DummyDbCheck.log",
                                              "TovaloRegistry.dat",
                                              "TovaloSem_Database.lock"};
  return exact.count(name) == 1 || Framed(name, "Joe_PdaToUsr_", ".tfr") ||
         Framed(name, "TovaloDbCheckReport_Pda_", ".txt") || Framed(name, "", ".mrx-journal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Fixture& fixture = TheFixture();
  static tovalo::testing::QuietSyncHost host;
  // The folder as the last input left it: only the harness changes it between inputs, and only
  // in files any input may write (the databases put back, Ann's removed).
  static std::map<std::string, uintmax_t> before = Files(fixture.folder.Path());
  // Both databases stay open from input to input, put back to the template's bytes when the
  // last input changed them, so that each look-up in them does not read their directories
  // again and the tables the last input opened are taken up again rather than built anew (no
  // input puts another file in their places: the files a device sends go to its transfer
  // file, its log and its check report).
  fixture.adminTemplate->Reset(NX_Path(fixture.Path("TovaloAdmin.mrx").c_str()));
  fixture.joeTemplate->Reset(NX_Path(fixture.Path("Joe.mrx").c_str()));
  std::error_code ignored;
  std::filesystem::remove(fixture.Path("Ann.mrx"), ignored);
  {
    CountingWorker worker;
    auto* handler = new SyncRequestHandler(nullptr);
    worker.AddHandler(handler);
    InputPacket packet(data, size);
    NX_Status status;
    const int32_t result = handler->HandleEvent(status, &packet, false);
    Require(worker.answers <= 1);
    Require(result != TXWR_HANDLED || worker.answers == 1);
    Require(result != TXWR_ERROR || status.Failed());
  }
  auto after = Files(fixture.folder.Path());
  for (const auto& [name, size] : after) {
    auto it = before.find(name);
    if (it != before.end() && it->second == size) continue;
    Require(MayWrite(name));
  }
  before = std::move(after);
  return 0;
}
