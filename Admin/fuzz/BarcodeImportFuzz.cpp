// Arbitrary bytes read as an item export by the bar-code import (the first byte chooses the
// bar-code source) over a small server database. The import may fail, but it never reads
// outside a row, and the database check finds every table it changed, and the end of the file,
// whole afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Admin/AP_ImportBarcodes.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "testing/fuzz/FuzzDatabases.h"
#include "testing/fuzz/FuzzFolder.h"
#include "testing/fuzz/FuzzTarget.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The fixture: a server database with an active item of each kind the import writes, and one
// inactive item, made once and copied for each input.
struct Fixture {
  Fixture() {
    plat::SetWorkFolder(folder.Path());
    BuildSchemas();
    tovalo::testing::SyncTestDb server(SvrSchema, NX_Path(Path("template-server.mrx").c_str()));
    server.Add(2900, {{2911, "Widget"}, {2912, "1"}, {2909, "W"}});
    server.Add(2900, {{2911, "Old"}, {2912, "0"}});
    server.Add(3500, {{3511, "Hardware:Bolt"}, {3512, "1"}});
    server.Add(4900, {{4911, "A:B:C"}, {4912, "1"}});
    serverTemplate = std::make_unique<tovalo::testing::TemplateDatabase>(
        NX_Path(Path("template-server.mrx").c_str()), SvrSchema);
  }
  std::string Path(const std::string& name) const { return folder.File(name); }

  tovalo::testing::FuzzFolder folder{"barcode-fuzz"};
  std::unique_ptr<tovalo::testing::TemplateDatabase> serverTemplate;
};

const Fixture& TheFixture() {
  static const Fixture fixture;
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Fixture& fixture = TheFixture();
  const std::string server = fixture.Path("Acme.mrx");
  const std::string file = fixture.Path("items.iif");
  std::filesystem::copy_file(fixture.serverTemplate->Path(), server,
                             std::filesystem::copy_options::overwrite_existing);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  {
    NX_Status opening;
    const NX_Ptr<NX_DbFile> db = OpenSharedDatabase(opening, NX_Path(server.c_str()), false);
    Require(db.Get() != nullptr);
    {
      NX_Status status;
      ImportBarcodes reader;
      Require(reader.Open(status, NX_Path(file.c_str())));
      reader.SetBarcodeSource(data[0] % 7 - 1);  // -1 (not set) to 5
      reader.SetServerDbPath(NX_Path(server.c_str()));
      NX_DbCacheUse cacheUse(2);
      const bool read = reader.ReadAll(status);
      Require(read == status.IsGood());
      Require(reader.ItemsUpdated() <= reader.ItemsFound());
    }
    fixture.serverTemplate->RequireWholeChanges(NX_Path(server.c_str()));
  }
  return 0;
}
