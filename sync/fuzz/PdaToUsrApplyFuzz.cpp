// Arbitrary bytes applied as a device's transfer file to a small user database (the first byte
// chooses the conflict mode). The apply may fail, but it never reads outside the file, and the
// database check finds the user database and the administration database (where conflicts
// go) whole afterwards: every table the apply changed, and the end of each file.
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "sync/PdaToUsrTfr.h"
#include "sync/SyncHost.h"
#include "testing/fuzz/FuzzDatabases.h"
#include "testing/fuzz/FuzzFolder.h"
#include "testing/fuzz/FuzzTarget.h"
#include "testing/sync/RecordingSyncHost.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The input's transfer file, written straight through (a stream's buffer would be memory of
// its own for each input).
void WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Require(file >= 0);
  while (size > 0) {
    const ssize_t wrote = ::write(file, bytes, size);
    Require(wrote > 0);
    bytes += wrote;
    size -= static_cast<size_t>(wrote);
  }
  Require(::close(file) == 0);
}

// The fixture: a user database and an administration database made once, kept open and put
// back to their first bytes from memory after each input that changed them.
struct Fixture {
  Fixture() {
    plat::SetWorkFolder(folder.Path());
    BuildSchemas();
    tovalo::testing::UserDbBuilder user(NX_Path(Path("template-user.mrx").c_str()));
    user.Add(300, {{301, "2"}, {304, "0"}, {305, "Joe"}, {350, "1"}});
    user.Add(1900, {{1901, "10"}, {1904, "2"}, {1909, "Waiting"}});
    user.Add(1900, {{1901, "11"}, {1904, "16"}, {1909, "New here"}});
    user.Add(8100, {{8101, "20"}, {8104, "144"}, {8163, "2000000000"}});
    user.Add(8300, {{8301, "21"}, {8304, "144"}, {8309, "20"}, {8308, "1"}});
    user.Add(8100, {{8101, "22"}, {8104, "0"}});
    user.Add(600, {{601, "30"}, {605, "check line"}});
    tovalo::testing::AdminDbBuilder admin(NX_Path(Path("template-admin.mrx").c_str()));
    admin.AddCompany("Acme", "");
    userTemplate = std::make_unique<tovalo::testing::TemplateDatabase>(
        NX_Path(Path("template-user.mrx").c_str()), UsrSchema);
    adminTemplate = std::make_unique<tovalo::testing::TemplateDatabase>(
        NX_Path(Path("template-admin.mrx").c_str()), SvrSchema);
  }
  std::string Path(const std::string& name) const { return folder.File(name); }

  tovalo::testing::FuzzFolder folder{"apply-fuzz"};
  std::unique_ptr<tovalo::testing::TemplateDatabase> userTemplate;
  std::unique_ptr<tovalo::testing::TemplateDatabase> adminTemplate;
};

const Fixture& TheFixture() {
  static const Fixture fixture;
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Fixture& fixture = TheFixture();
  static tovalo::testing::QuietSyncHost host;
  const std::string user = fixture.Path("Joe.mrx");
  const std::string admin = fixture.Path("TovaloAdmin.mrx");
  const std::string file = fixture.Path("Joe_PdaToUsr.tfr");
  // Both databases stay open from input to input, put back to the template's bytes where the
  // last input changed them: opening them again for each input would read each file's
  // directory again, and each table's open during the apply would otherwise do it as well.
  fixture.userTemplate->Reset(NX_Path(user.c_str()));
  fixture.adminTemplate->Reset(NX_Path(admin.c_str()));
  WriteFile(file, data + 1, size - 1);
  const int32_t mode = data[0] % 3;
  {
    // Applied under a batch use, as the sync server applies a device's file: the changes stay
    // in the cache until the use ends and commits them, instead of each going through the
    // journal on its own.
    NX_DbCacheUse use(2);
    NX_Status status;
    PdaToUsrTfr transfer(SvrSchema, PdaSchema, UsrSchema, "Joe", NX_Path(file.c_str()),
                         NX_Path(user.c_str()), mode, NX_Path(admin.c_str()), 2, 2);
    const bool applied = transfer.SyncPdaToUsr(status);
    Require(applied == status.IsGood());
    NX_Status ending;
    Require(use.End(ending));
  }
  fixture.userTemplate->RequireWholeChanges(NX_Path(user.c_str()));
  fixture.adminTemplate->RequireWholeChanges(NX_Path(admin.c_str()));
  return 0;
}
