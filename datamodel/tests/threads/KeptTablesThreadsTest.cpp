// Record sets opened and let go on one table by several threads at once while the database stays
// open, so that the table is kept, taken again and shared in turn: every record each thread adds
// is in the table, and its indexes agree with its records.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "NX_Common_V1/NX_DbCheck.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/Schemas.h"
#include "testing/DbTestSupport.h"

namespace {

using namespace tovalo::testing;

TEST(KeptTablesThreadsTest, ThreadsOpenAndLetGoOneTableInTurn) {
  BuildSchemas();
  DbTestFolder folder;
  const NX_Path path = folder.SystemPath("usr.mrx");
  NX_SchemaTable* customer = UsrSchema.FindTableById(1900);
  ASSERT_NE(customer, nullptr);
  NX_Status status;
  NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, path, true);
  ASSERT_TRUE(db) << status.Description().c_str();
  constexpr int kThreads = 4;
  constexpr int kRecordsPerThread = 40;
  std::vector<int> added(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRecordsPerThread; ++i) {
        NX_Status opened;
        auto set = std::make_unique<NX_Recordset>(new NX_Filter(customer, 1901));
        NX_DbDbTableCreate reference(path, true);
        if (!set->Open(opened, reference)) return;
        set->AddNew(opened);
        set->FieldById(1901)->SetI32(1000 * (t + 1) + i);
        set->FieldById(1909)->SetString("Name");
        if (!set->Update(opened)) return;
        ++added[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(added[t], kRecordsPerThread);

  NX_Recordset set(new NX_Filter(customer, 1901));
  NX_DbDbTableCreate reference(path, false);
  ASSERT_TRUE(set.Open(status, reference)) << status.Description().c_str();
  EXPECT_EQ(set.GetCount(status), kThreads * kRecordsPerThread);
  NX_DbCheck check;
  NX_DbDbTableCreate checked(customer, path, false);
  EXPECT_TRUE(check.CheckTable(status, *customer, checked)) << status.Description().c_str();
  EXPECT_EQ(check.ErrorCount(), 0);
}

}  // namespace
