// The index model (testing/DbIndexModel.h) over a Palm table: the same random changes, rows
// and record sets as over a .mrx file, with fewer steps. Between stretches the HotSync ends
// (folding every change into the PDB file), palmstore checks the store, and the next HotSync
// opens the table again.
#include <memory>

#include "Conduit/NX_DbPalm.h"
#include "platform/palm/plat_palm_host.h"
#include "platform/palm/syncmgr.h"
#include "testing/DbIndexModel.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

NX_DbTable* OpenPalmContact(NX_Status& status, const NX_TableCreate& reference) {
  const NX_DbPalmTableCreate palm(reference.GetSchemaTable(), reference.GetCreate(),
                                  NX_PALM_CREATOR, "MRX_Contact");
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(palm)) return open.Get();
  auto* table = new NX_DbPalmConduit();
  table->SetSchemaTable(reference.GetSchemaTable());
  tovalo::testing::AddContactIndexes(table);
  table->Open(status, palm);
  return table;
}

class PalmIndexModelTest : public tovalo::testing::model::IndexModelFixture {
 protected:
  PalmIndexModelTest() : IndexModelFixture(&OpenPalmContact) {}

  void SetUp() override {
    plat::PalmResetAll();
    ASSERT_EQ(plat::PalmBeginHotSync(m_store.Path(), "Ann"), SYNC_OK);
  }
  void TearDown() override { plat::PalmEndHotSync(); }

  std::unique_ptr<NX_TableCreate> Reference() const override {
    return std::make_unique<NX_TableCreate>(m_schemaTable, true);
  }
  void ReleaseForReopen(int32_t step) override {
    Release(m_table);
    ASSERT_EQ(plat::PalmEndHotSync(), SYNC_OK);
    const std::vector<std::string> problems =
        palmstore::CheckFolder(plat::PalmUserFolder(m_store.Path(), "Ann"));
    ASSERT_TRUE(problems.empty()) << "at step " << step << ": " << problems[0];
    ASSERT_EQ(plat::PalmBeginHotSync(m_store.Path(), "Ann"), SYNC_OK);
  }

  tovalo::testing::TempFolder m_store;
};

TEST_F(PalmIndexModelTest, EveryRowFollowsAPalmTableThroughRandomChanges) {
  RunModel(600, 200);
}

}  // namespace
