// Arbitrary answer texts to the inventory adjustment's commit, through the scripted request
// processor, over a company with two counted items. The commit may fail, but it never crashes,
// it succeeds only on an adjustment's answer with status 0, and it fails with a text.
#include <cstdlib>
#include <string>

#include "Admin/AP_InvCountSet.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/qb/plat_qb_scripted.h"
#include "testing/fuzz/FuzzFolder.h"
#include "testing/fuzz/FuzzTarget.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Fixture {
  Fixture() {
    plat::SetWorkFolder(folder.Path());
    BuildSchemas();
    tovalo::testing::AdminDbBuilder admin(NX_Path(folder.File("TovaloAdmin.mrx").c_str()));
    company = admin.AddCompany("Acme", folder.File("Acme.mrx"));
    admin.Set(700, company, {{704, folder.File("Acme.qbw")}, {718, "A-1"}});
    tovalo::testing::SyncTestDb server(SvrSchema, NX_Path(folder.File("Acme.mrx").c_str()));
    const int32_t widget = server.Add(2900, {{2905, "L-W"}, {2911, "Widget"}, {2933, "4"}});
    const int32_t bag = server.Add(3500, {{3505, "L-B"}, {3511, "Bag"}});
    const int32_t sheet = server.Add(7150, {{7163, "1"}});
    server.Add(7200, {{7208, std::to_string(sheet)}, {7211, std::to_string(widget)}, {7217, "3"}});
    server.Add(7200, {{7208, std::to_string(sheet)}, {7211, std::to_string(bag)}, {7217, "1.5"}});
    NX_Status status;
    Require(set.Load(status, company));
  }

  tovalo::testing::FuzzFolder folder{"inv-commit-fuzz"};
  int32_t company = 0;
  AP_InvCountSet set;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& fixture = TheFixture();
  plat::qb::ScriptedQuickBooks quickBooks;
  plat::qb::ScopedProcessorFactory installed(quickBooks);
  const std::string answer(reinterpret_cast<const char*>(data), size);
  quickBooks.QueueResponse(answer);
  NX_Status status;
  const bool committed = fixture.set.CommitToQuickBooks(status, fixture.company, size % 2 == 0,
                                                         NX_Date());
  Require(committed == status.IsGood());
  Require(committed || !status.Description().IsEmpty());
  if (committed) Require(answer.find("InventoryAdjustmentAddRs") != std::string::npos);
  return 0;
}
