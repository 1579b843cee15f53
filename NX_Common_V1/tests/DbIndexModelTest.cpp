// The index model (testing/DbIndexModel.h) over a table in a .mrx file. Between stretches the
// file is closed and opened again: the first of every four stretches runs outside any cache use
// (every change written at once), the others inside one, whose end writes the changes, the
// third with a memory budget too small for the keys, which are then dropped and read again.
// Names are short random texts, or begin with long stems that many share.
#include <memory>

#include "testing/DbIndexModel.h"

namespace {

class DbIndexModelTest : public tovalo::testing::model::IndexModelFixture {
 protected:
  static constexpr int32_t kStretch = 400;

  void ReleaseForReopen(int32_t step) override {
    m_use.reset();
    Release(m_table);
    ASSERT_EQ(OpenDatabaseCount(), 0);
    const int32_t next = (step / kStretch) % 4;
    int64_t budget = next == 2 ? 256 * 1024 : m_defaultBudget;
    // With shared stems two stretches run at the edges of the kept windows: the table of windows
    // fits when the whole keys and their slot table make room for it (56 KiB), or not at all
    // (24 KiB), so that every comparison reads the record.
    if (m_sharedStems && next == 1) budget = 56 * 1024;
    if (m_sharedStems && next == 3) budget = 24 * 1024;
    NX_DbMemoryBudget::SetDefaultLimit(budget);
    if (next != 0) m_use = std::make_unique<NX_DbCacheUse>(0);
  }
  void Finish() override {
    m_use.reset();
    Release(m_table);
  }

  std::unique_ptr<NX_DbCacheUse> m_use;
};

TEST_F(DbIndexModelTest, EveryRowFollowsTheTableThroughRandomChanges) {
  RunModel(2800, kStretch);
}

// Names that share long stems: comparisons go through the windows after learnt stems, with the
// keys dropped and read again in the stretches with small budgets.
TEST_F(DbIndexModelTest, NamesWithSharedStemsFollowTheTable) {
  m_sharedStems = true;
  RunModel(2800, kStretch);
}

}  // namespace
