// Two threads running the full query at once against one simulated company, as a device sync
// and a batch step do: each reads the whole company, with its own lookups and debug copies.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/qb/tests/QbTestSupport.h"
#include "sync/QbQuery.h"
#include "testing/TempFolder.h"

namespace {

std::map<int32_t, size_t> Counts(const QbQueryResult& result) {
  std::map<int32_t, size_t> counts;
  for (const auto& bucket : result.Buckets())
    counts[bucket->table->GetId()] = bucket->records.size();
  return counts;
}

TEST(QbParseThreadsTest, TwoThreadsReadOneCompanyAtOnce) {
  BuildSchemas();
  tovalo::testing::TempFolder work;
  plat::SetWorkFolder(work.Path());
  qbtest::SimCompany company("company_ca.xml");
  const NX_Path file(company.Path().c_str());

  QbQueryResult alone;
  NX_Status status;
  alone.RunFullQuery(status, file, NX_Date(0), NX_Date(0), NX_Date(0), NX_Date(0));
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  const std::map<int32_t, size_t> expected = Counts(alone);

  constexpr int kRuns = 4;
  std::map<int32_t, size_t> seen[2];
  std::string failures[2];
  auto worker = [&](int thread) {
    for (int run = 0; run < kRuns; ++run) {
      QbQueryResult result;
      NX_Status own;
      result.RunFullQuery(own, file, NX_Date(0), NX_Date(0), NX_Date(0), NX_Date(0));
      if (own.Failed()) failures[thread] = own.Description().c_str();
      seen[thread] = Counts(result);
    }
  };
  std::thread first(worker, 0);
  std::thread second(worker, 1);
  first.join();
  second.join();
  for (int thread = 0; thread < 2; ++thread) {
    EXPECT_EQ(failures[thread], "");
    EXPECT_EQ(seen[thread], expected);
  }
  plat::SetWorkFolder("");
}

}  // namespace
