// The index model (testing/DbIndexModel.h) over a table in a .mrx file. Between stretches the
// file is closed and opened again: the first of every four stretches runs outside any cache use
// (every change written at once), the others inside one, whose end writes the changes, the
// third with a memory budget too small for the keys, which are then dropped and read again.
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
    NX_DbMemoryBudget::SetDefaultLimit(next == 2 ? 256 * 1024 : m_defaultBudget);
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

}  // namespace
