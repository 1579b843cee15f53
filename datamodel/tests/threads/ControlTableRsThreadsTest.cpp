// Record ids taken from one database's Control record by several threads at once, each with
// its own record set: every id is handed out once.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "datamodel/ControlTableRs.h"
#include "datamodel/Schemas.h"
#include "testing/DbTestSupport.h"

namespace {

using namespace tovalo::testing;

TEST(ControlTableRsThreadsTest, ThreadsTakeDistinctIds) {
  BuildSchemas();
  DbTestFolder folder;
  const NX_Path path = folder.SystemPath("Company.mrx");
  constexpr int kThreads = 4;
  constexpr int kIdsPerThread = 50;
  {
    // The Control record exists before the threads start.
    ControlTableRs control(SvrSchema);
    NX_Status status;
    ASSERT_TRUE(control.Open(status, path)) << status.Description().c_str();
  }
  std::vector<std::vector<int32_t>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ControlTableRs control(SvrSchema);
      NX_Status status;
      if (!control.Open(status, path)) return;
      for (int i = 0; i < kIdsPerThread && status.IsGood(); ++i) {
        taken[t].push_back(control.NextRecId(status));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<int32_t> all;
  for (const std::vector<int32_t>& ids : taken) {
    EXPECT_EQ(ids.size(), static_cast<size_t>(kIdsPerThread));
    all.insert(all.end(), ids.begin(), ids.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<int32_t> expected(kThreads * kIdsPerThread);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int32_t>(i) + 2;
  EXPECT_EQ(all, expected);
}

}  // namespace
