// Kept keys within a memory budget: the budget is never exceeded, what was used least recently
// goes first, whichever cache it belongs to, memory that must stay takes room from them, the prefix
// table outlives the blocks it was kept with, and the budget's default comes from the registry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_DbKeyCache.h"
#include "NX_Common_V1/NX_DbMemoryBudget.h"
#include "NX_Common_V1/NX_Registry.h"
#include "platform/os/plat_folders.h"
#include "testing/TempFolder.h"

namespace {

constexpr int32_t kBlock = NX_DbKeyCache::kBlockSize;

// The key bytes kept for a slot: its id in words, 32 bytes in all.
std::vector<uint8_t> KeyOf(int32_t slotId) {
  std::vector<uint8_t> bytes(32);
  for (size_t i = 0; i < bytes.size(); i += 4)
    PutU32LE(bytes.data() + i, static_cast<uint32_t>(slotId));
  return bytes;
}

void Keep(NX_DbKeyCache& cache, int32_t slotId) {
  const std::vector<uint8_t> key = KeyOf(slotId);
  cache.Keep(slotId, static_cast<uint64_t>(slotId) << 8, key.data(),
             static_cast<int32_t>(key.size()));
}

// Whether the cache finds the slot's own key.
bool Holds(NX_DbKeyCache& cache, int32_t slotId) {
  NX_DbKeyCache::Keys keys;
  return cache.Find(slotId, &keys) &&
         std::vector<uint8_t>(keys.bytes, keys.bytes + keys.length) == KeyOf(slotId) &&
         keys.prefix == static_cast<uint64_t>(slotId) << 8;
}

TEST(DbKeyCacheTest, KeysStayWithinTheBudgetAndTheLeastUsedGoFirst) {
  NX_Ptr<NX_DbMemoryBudget> budget(new NX_DbMemoryBudget(16 * kBlock));
  NX_DbKeyCache cache;
  cache.Bind(budget.Get());
  // The table of slot ids reaches the last one from the start.
  Keep(cache, 40000);
  // A key used now and then stays while thousands of others come and go.
  const int32_t used = 7;
  for (int32_t slotId = 1; slotId <= 40000; ++slotId) {
    Keep(cache, slotId);
    ASSERT_LE(budget->Used(), budget->Limit()) << "slot " << slotId;
    if (slotId % 500 == 0) {
      ASSERT_TRUE(Holds(cache, used)) << "slot " << slotId;
    }
  }
  EXPECT_TRUE(Holds(cache, 40000));
  EXPECT_TRUE(Holds(cache, 38000));
  EXPECT_FALSE(Holds(cache, 20));
  EXPECT_FALSE(Holds(cache, 20000));
  // Forgotten, and kept again with another key.
  cache.Forget(40000);
  EXPECT_FALSE(Holds(cache, 40000));
  cache.Clear();
  EXPECT_EQ(budget->Used(), 0);
  EXPECT_FALSE(Holds(cache, 39999));
}

// A batch raises the budget across its boundary for its own run: the keys it keeps stay, and when
// it ends the budget drops what it used least recently down to the old limit.
TEST(DbKeyCacheTest, ARaisedBudgetKeepsABatchsKeysAndGivesThemBackAtItsEnd) {
  NX_Ptr<NX_DbMemoryBudget> budget(new NX_DbMemoryBudget(6 * kBlock));
  NX_DbKeyCache cache;
  cache.Bind(budget.Get());
  {
    NX_DbBudgetRaise raise(budget.Get(), 40 * kBlock);
    EXPECT_EQ(budget->Limit(), 40 * kBlock);
    for (int32_t slotId = 1; slotId <= 20000; ++slotId) Keep(cache, slotId);
    EXPECT_GT(budget->Used(), 6 * kBlock);
    EXPECT_TRUE(Holds(cache, 1));
    EXPECT_TRUE(Holds(cache, 10000));
    {
      // A lower raise inside it changes nothing.
      NX_DbBudgetRaise inner(budget.Get(), 3 * kBlock);
      EXPECT_EQ(budget->Limit(), 40 * kBlock);
    }
    EXPECT_EQ(budget->Limit(), 40 * kBlock);
  }
  EXPECT_EQ(budget->Limit(), 6 * kBlock);
  EXPECT_LE(budget->Used(), budget->Limit());
  EXPECT_TRUE(Holds(cache, 20000));
  EXPECT_FALSE(Holds(cache, 2));
  cache.Clear();
  EXPECT_EQ(budget->Used(), 0);
}

TEST(DbKeyCacheTest, CachesOfOneDatabaseShareItsBudget) {
  NX_Ptr<NX_DbMemoryBudget> budget(new NX_DbMemoryBudget(6 * kBlock));
  NX_DbKeyCache first;
  NX_DbKeyCache second;
  first.Bind(budget.Get());
  second.Bind(budget.Get());
  for (int32_t slotId = 1; slotId <= 3000; ++slotId) Keep(first, slotId);
  EXPECT_TRUE(Holds(first, 1));
  // The second cache takes what the first used least recently, never more than the budget.
  for (int32_t slotId = 1; slotId <= 6000; ++slotId) {
    Keep(second, slotId);
    ASSERT_LE(budget->Used(), budget->Limit());
  }
  EXPECT_FALSE(Holds(first, 1));
  EXPECT_TRUE(Holds(second, 6000));
  const int64_t before = budget->Used();
  second.Clear();
  EXPECT_LT(budget->Used(), before);
  {
    // A cache that goes gives its memory back.
    NX_DbKeyCache third;
    third.Bind(budget.Get());
    Keep(third, 1);
  }
  first.Clear();
  EXPECT_EQ(budget->Used(), 0);
}

// Memory that must stay (the slot cache's) is held in the same
// budget: kept keys make room for it, the least used first, down to half of the budget, which
// they always keep; held memory is taken even beyond the limit.
TEST(DbKeyCacheTest, MemoryThatMustStayTakesRoomFromKeptKeys) {
  NX_Ptr<NX_DbMemoryBudget> budget(new NX_DbMemoryBudget(8 * kBlock));
  NX_DbKeyCache cache;
  cache.Bind(budget.Get());
  int32_t last = 0;
  while (budget->Used() + kBlock / 2 <= budget->Limit()) Keep(cache, ++last);
  {
    NX_DbHeldMemory held;
    held.Bind(budget.Get());
    held.Set(3 * kBlock);
    EXPECT_LE(budget->Used(), budget->Limit());
    EXPECT_FALSE(Holds(cache, 1));
    EXPECT_TRUE(Holds(cache, last));
    // Beyond the budget: the keys keep half of it and go on taking new keys within it.
    held.Set(12 * kBlock);
    EXPECT_EQ(budget->Held(), 12 * kBlock);
    EXPECT_LE(budget->Used() - budget->Held(), budget->Limit() / 2);
    for (int32_t slotId = last + 1; slotId <= last + 10000; ++slotId) {
      Keep(cache, slotId);
      ASSERT_LE(budget->Used() - budget->Held(), budget->Limit() / 2) << slotId;
    }
    EXPECT_TRUE(Holds(cache, last + 10000));
    EXPECT_FALSE(Holds(cache, last));
  }
  // What was held is given back when its owner goes.
  EXPECT_EQ(budget->Held(), 0);
  cache.Clear();
  EXPECT_EQ(budget->Used(), 0);
}

TEST(DbKeyCacheTest, PrefixesOutliveTheirBlocksUntilForgotten) {
  NX_Ptr<NX_DbMemoryBudget> budget(new NX_DbMemoryBudget(6 * kBlock));
  NX_DbKeyCache cache;
  cache.SetPrefixed(true);
  cache.Bind(budget.Get());
  for (int32_t slotId = 1; slotId <= 20000; ++slotId) Keep(cache, slotId);
  uint64_t prefix = 0;
  ASSERT_FALSE(Holds(cache, 5));
  ASSERT_TRUE(cache.FindPrefix(5, &prefix));
  EXPECT_EQ(prefix, uint64_t{5} << 8);
  cache.Forget(5);
  EXPECT_FALSE(cache.FindPrefix(5, &prefix));
  EXPECT_FALSE(cache.FindPrefix(20001, &prefix));

  // A prefix table too large for the budget goes, and the budget holds: one block holds the
  // tables' first pages (4,096 slot ids each) but not a block of keys beside them.
  NX_Ptr<NX_DbMemoryBudget> small(new NX_DbMemoryBudget(kBlock));
  NX_DbKeyCache tight;
  tight.SetPrefixed(true);
  tight.Bind(small.Get());
  Keep(tight, 3);
  EXPECT_TRUE(tight.FindPrefix(3, &prefix));
  EXPECT_FALSE(Holds(tight, 3));
  Keep(tight, 20000);  // a second page of prefixes does not fit
  EXPECT_LE(small->Used(), small->Limit());
  EXPECT_FALSE(tight.FindPrefix(3, &prefix));
  tight.Clear();
  EXPECT_EQ(small->Used(), 0);
}

TEST(DbKeyCacheTest, TheDefaultBudgetComesFromTheRegistry) {
  tovalo::testing::TempFolder work;
  tovalo::testing::TempFolder device;
  plat::SetWorkFolder(work.Path());
  plat::SetDeviceRoot(device.Path());
  const int64_t before = NX_DbMemoryBudget::DefaultLimit();
  NX_DbMemoryBudget::SetDefaultLimit(-1);
  EXPECT_EQ(NX_DbMemoryBudget::DefaultLimit(), 16 * 1024 * 1024);
  NX_Status status;
  ASSERT_TRUE(NX_Registry(NX_REGISTRY_PRODUCT_KEY).SetString(status, "DbMemoryBudgetKB", "2048"));
  NX_DbMemoryBudget::SetDefaultLimit(-1);
  EXPECT_EQ(NX_DbMemoryBudget::DefaultLimit(), 2048 * 1024);
  NX_DbMemoryBudget::SetDefaultLimit(before);
  plat::SetWorkFolder("");
  plat::SetDeviceRoot("");
}

}  // namespace
