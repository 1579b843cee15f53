// Arbitrary bytes applied as the incoming transfer file to a small device database. The merge may
// fail, but it never reads outside the file, it answers what its status says, and the database
// check finds the device database whole afterwards (every table the merge changed, and the end
// of the file).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/sync/AP_UsrToPdaTfr.h"
#include "platform/os/plat_folders.h"
#include "testing/fuzz/FuzzDatabases.h"
#include "testing/fuzz/FuzzFolder.h"
#include "testing/fuzz/FuzzTarget.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The device database, made once, kept open and put back to its first bytes from memory after
// each input that changed it.
struct Fixture {
  Fixture() : schema(AP_DefineDeviceSchema()) {
    plat::SetDeviceRoot(folder.Path());
    {
      tovalo::testing::SyncTestDb db(schema, PTH_PdaDbPath());
      db.Add(300, {{301, "1"}, {305, "Joe"}});
      db.Add(1900, {{1901, "10"}, {1909, "Ann"}});
      db.Add(1900, {{1901, "11"}, {1909, "Bob"}});
      db.Add(2300, {{2301, "1"}, {2309, "Retail"}});
      db.Add(8100, {{8101, "20"}, {8104, "16"}});
      db.Add(8300, {{8301, "21"}, {8309, "20"}});
    }
    std::filesystem::copy_file(folder.File("Tovalo.mrx"), folder.File("template.mrx"));
    device = std::make_unique<tovalo::testing::TemplateDatabase>(NX_Path("\\template.mrx"),
                                                                 schema);
  }

  tovalo::testing::FuzzFolder folder{"usr-to-pda-fuzz"};
  NX_Schema& schema;
  std::unique_ptr<tovalo::testing::TemplateDatabase> device;
};

const Fixture& TheFixture() {
  static const Fixture fixture;
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Fixture& fixture = TheFixture();
  // The database stays open from input to input, put back to the template's bytes when the
  // last input changed it, so that neither the input nor each table's open during the merge
  // reads the file's directory again.
  fixture.device->Reset(PTH_PdaDbPath());
  {
    std::ofstream out(fixture.folder.File("UsrToPdaTfr.tfr"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  {
    NX_DbCacheUse use(2);
    NX_Status status;
    AP_TfrFileReader reader(PTH_UsrToPdaTfrPath());
    Require(reader.Open(status));
    AP_UsrToPdaTfr transfer(fixture.schema, &reader);
    const bool applied = transfer.SyncUsrToPda(status);
    Require(applied == status.IsGood());
    NX_Status ending;
    use.End(ending);
  }
  fixture.device->RequireWholeChanges(PTH_PdaDbPath());
  return 0;
}
