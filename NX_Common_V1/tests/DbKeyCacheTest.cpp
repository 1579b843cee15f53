// Kept keys within a memory budget: the budget is never exceeded, what was used least recently
// goes first, whichever cache it belongs to, memory that must stay takes room from them, the
// window table outlives the blocks it was kept with, windows learn the stems that order names
// sharing their first characters, and the budget's default comes from the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_DbKeyCache.h"
#include "NX_Common_V1/NX_DbMemoryBudget.h"
#include "NX_Common_V1/NX_Record.h"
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

// The key bytes of an index whose first key is a text.
std::vector<uint8_t> TextKey(const std::string& text) {
  std::vector<uint8_t> bytes(text.size() + 1);
  NX_ByteWriter out(bytes.data(), bytes.size());
  out.Text(text.c_str(), text.size());
  return bytes;
}

void KeepText(NX_DbKeyCache& cache, int32_t slotId, const std::string& text) {
  const std::vector<uint8_t> key = TextKey(text);
  cache.Keep(slotId, 0, key.data(), static_cast<int32_t>(key.size()));
}

// Whether the slot's window decides against a text, with the order it answers.
bool Decides(NX_DbKeyCache& cache, const std::string& text, int32_t slotId, int32_t* order) {
  NX_DbKeyProbe probe;
  probe.Reset(text.c_str(), static_cast<int32_t>(text.size()));
  return cache.CompareWindow(probe, slotId, order);
}

int32_t Sign(int32_t value) {
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// The texts cut to `length` characters (-1: whole) compared as the order says: plain, or as
// full names, part by part (split at colons, fewer parts first when the common ones are equal).
int32_t Truth(NX_DbTextOrder order, std::string a, std::string b, int32_t length = -1) {
  if (length >= 0) {
    a = a.substr(0, std::min(a.size(), static_cast<size_t>(length)));
    b = b.substr(0, std::min(b.size(), static_cast<size_t>(length)));
  }
  if (order == NX_DbTextOrder::kPlain) {
    return Sign(NX_CompareTextNoCase(a.c_str(), static_cast<int32_t>(a.size()), b.c_str(),
                                     static_cast<int32_t>(b.size())));
  }
  auto parts = [](const std::string& text) {
    std::vector<std::string> split(1);
    for (char c : text) {
      if (c == ':') {
        split.emplace_back();
      } else {
        split.back() += c;
      }
    }
    return split;
  };
  const std::vector<std::string> x = parts(Folded(a));
  const std::vector<std::string> y = parts(Folded(b));
  for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
    const int result = x[i].compare(y[i]);
    if (result != 0) return result < 0 ? -1 : 1;
  }
  return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

TEST(DbKeyCacheTest, WindowsOutliveTheirBlocksUntilForgotten) {
  NX_Ptr<NX_DbMemoryBudget> budget(new NX_DbMemoryBudget(6 * kBlock));
  NX_DbKeyCache cache;
  cache.SetPrefixed(true);
  cache.Bind(budget.Get());
  for (int32_t slotId = 1; slotId <= 20000; ++slotId) {
    KeepText(cache, slotId, "k" + std::to_string(slotId));
  }
  ASSERT_FALSE(Holds(cache, 5));
  int32_t order = 0;
  ASSERT_TRUE(Decides(cache, "k4", 5, &order));
  EXPECT_LT(order, 0);
  ASSERT_TRUE(Decides(cache, "k50", 5, &order));
  EXPECT_GT(order, 0);
  // Equal texts that end inside their windows are equal; equal windows of longer texts decide
  // nothing.
  ASSERT_TRUE(Decides(cache, "K5", 5, &order));
  EXPECT_EQ(order, 0);
  ASSERT_TRUE(Decides(cache, "K50", 50, &order));
  EXPECT_EQ(order, 0);
  KeepText(cache, 20001, "k200015");
  EXPECT_FALSE(Decides(cache, "K200015", 20001, &order));
  EXPECT_FALSE(Decides(cache, "K2000150", 20001, &order));
  ASSERT_TRUE(Decides(cache, "K200016", 20001, &order));
  EXPECT_GT(order, 0);
  cache.Forget(20001);
  cache.Forget(5);
  EXPECT_FALSE(Decides(cache, "k4", 5, &order));
  EXPECT_FALSE(Decides(cache, "k4", 20001, &order));

  // At the budget's edge the whole keys make room for the windows, and a window table too large
  // even so goes; the budget holds throughout. One block of budget holds the tables' first pages
  // (4,096 slot ids each, 16 KiB of slot table, 32 KiB of windows) but no block of keys beside
  // them, and two pages of windows without the slot table.
  NX_Ptr<NX_DbMemoryBudget> small(new NX_DbMemoryBudget(kBlock));
  NX_DbKeyCache tight;
  tight.SetPrefixed(true);
  tight.Bind(small.Get());
  KeepText(tight, 3, "k3");
  EXPECT_TRUE(Decides(tight, "k4", 3, &order));
  EXPECT_FALSE(Holds(tight, 3));
  KeepText(tight, 5000, "k5000");  // a second page of windows, for the slot table's room
  EXPECT_LE(small->Used(), small->Limit());
  EXPECT_TRUE(Decides(tight, "k4", 3, &order));
  EXPECT_TRUE(Decides(tight, "k4", 5000, &order));
  KeepText(tight, 9000, "k9000");  // a third does not fit
  EXPECT_LE(small->Used(), small->Limit());
  EXPECT_FALSE(Decides(tight, "k4", 3, &order));
  EXPECT_FALSE(Decides(tight, "k4", 9000, &order));
  tight.Clear();
  EXPECT_EQ(small->Used(), 0);
}

// Names that share their first characters, in every letter case, some ending inside what they
// share, some full names of parts: in both orders of texts each window that decides orders as
// the texts compare (equal ones included), and so does each comparison of first characters (a
// like index's); once ties have taught the cache its stems, almost every comparison is decided
// by the windows. Texts holding a character that reads as the end of a window (NUL, and the
// colon's place in full names) keep no window and decide nothing.
TEST(DbKeyCacheTest, LearntStemsOrderSharedPrefixNamesAsTextsCompare) {
  const char* stems[] = {"Customer 0", "CUSTOMER 00", "Cust",   "INV-2024-",
                         "INV-2025-",  "Smith:Job",   "smith:", ""};
  for (const NX_DbTextOrder textOrder : {NX_DbTextOrder::kPlain, NX_DbTextOrder::kFullNames}) {
    SCOPED_TRACE(textOrder == NX_DbTextOrder::kPlain ? "plain" : "full names");
    std::mt19937 random(5);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < 600; ++i) {
      std::string text = stems[random() % 8];
      const auto digits = static_cast<int32_t>(random() % 8);
      for (int32_t d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
      if (random() % 5 == 0) text += random() % 2 ? "a" : "A";
      if (random() % 9 == 0) text += random() % 2 ? ":" : " ";
      if (random() % 100 == 0) text += random() % 2 ? std::string(1, '\0') : std::string("\x01");
      texts.push_back(text);
    }
    NX_Ptr<NX_DbMemoryBudget> budget(new NX_DbMemoryBudget(64 * kBlock));
    NX_DbKeyCache cache;
    cache.SetPrefixed(true, textOrder);
    cache.Bind(budget.Get());
    for (size_t i = 0; i < texts.size(); ++i) {
      KeepText(cache, static_cast<int32_t>(i) + 1, texts[i]);
    }
    auto windowless = [&](const std::string& text) {
      return text.find('\0') != std::string::npos ||
             (textOrder == NX_DbTextOrder::kFullNames && text.find('\x01') != std::string::npos);
    };
    int32_t decided[2] = {0, 0};  // before the stems are learnt, after
    int32_t equal = 0;
    int32_t prefixes = 0;
    int32_t prefixesDecided = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
      for (size_t a = 0; a < texts.size(); a += 3) {
        NX_DbKeyProbe probe;
        probe.Reset(texts[a].c_str(), static_cast<int32_t>(texts[a].size()), textOrder);
        for (size_t b = 0; b < texts.size(); ++b) {
          const auto slotId = static_cast<int32_t>(b) + 1;
          // Key bytes hold a text up to its first NUL.
          const std::string stored = texts[b].substr(0, texts[b].find('\0'));
          const int32_t truth = Truth(textOrder, texts[a], stored);
          int32_t order = 0;
          if (cache.CompareWindow(probe, slotId, &order)) {
            ASSERT_FALSE(windowless(texts[a]) || windowless(stored));
            ASSERT_EQ(Sign(order), truth) << texts[a] << " against " << stored;
            ++decided[pass];
            equal += order == 0;
          } else {
            const std::vector<uint8_t> key = TextKey(texts[b]);
            cache.NoteTie(probe, slotId, key.data(), static_cast<int32_t>(key.size()));
          }
          if (pass == 0 || b % 7 != 0) continue;
          // The first characters, as the levels of a lookup compare them.
          for (int32_t length = 1; length <= 9; ++length) {
            ++prefixes;
            if (!cache.ComparePrefix(probe, slotId, length, &order)) continue;
            ++prefixesDecided;
            ASSERT_FALSE(windowless(texts[a]) || windowless(stored));
            ASSERT_EQ(Sign(order), Truth(textOrder, texts[a], stored, length))
                << texts[a] << " against " << stored << " in " << length;
          }
        }
      }
    }
    EXPECT_GT(cache.StemCount(), 1);
    EXPECT_LE(cache.StemCount(), NX_DbKeyCache::kMaxStems);
    const int32_t comparisons = 200 * 600;
    // Texts that differ only past a window's end, and the windowless ones, are all that is left.
    EXPECT_GT(decided[1], comparisons * 95 / 100) << decided[0];
    EXPECT_GT(decided[1], decided[0]);
    EXPECT_GT(equal, 200);
    // Seven characters and more after every stem: the first seven always decide.
    EXPECT_GT(prefixesDecided, prefixes * 93 / 100);
    // A cache emptied forgets its stems.
    cache.Clear();
    EXPECT_EQ(cache.StemCount(), 1);
    KeepText(cache, 1, texts[0]);
    EXPECT_EQ(cache.StemOf(1), 0);
  }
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
