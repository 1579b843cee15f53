// The application's index classes on a real user Customer table: full-name order, records that
// leave and join the active-only indexes when their IsActive flag changes, and lookups whose
// prefix runs count active records only.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbMemoryBudget.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/AP_DbIndex.h"
#include "datamodel/Schemas.h"
#include "testing/DbTestSupport.h"
#include "testing/MessageBoxScript.h"

namespace {

using namespace tovalo::testing;

constexpr int32_t kCustomer = 1900;
constexpr int32_t kRecId = 1901;
constexpr int32_t kName = 1909;
constexpr int32_t kFullName = 1910;
constexpr int32_t kIsActive = 1911;
// Indexes of Customer: active names, active full names, and the lookups over them.
constexpr int32_t kNameIndex = 1909;
constexpr int32_t kFullNameIndex = 1910;
constexpr int32_t kNameLookup = 1970;
constexpr int32_t kFullNameLookup = 1969;

using NameList = std::vector<std::string>;

int32_t Sign(int32_t value) {
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(FullNameOrderTest, NamesComparePartByPart) {
  struct Case {
    const char* a;
    const char* b;
    int32_t order;  // sign of a against b
  };
  const Case cases[] = {
      {"Smith", "Smith:Job1", -1},
      {"Smith:Job1", "Smith:Job2", -1},
      {"Smith:Job2", "Smithers", -1},
      {"Smith", "Smithers", -1},
      // A colon ends a part, so a parent's jobs come before longer names.
      {"Smith:Job1", "Smith Bros", -1},
      {"Smith:Zed", "Smith0", -1},
      // Fewer parts first when the common parts are equal.
      {"A:B", "A:B:C", -1},
      // ASCII letters compare without regard to case; other bytes as they are.
      {"acme:B", "ACME:b", 0},
      {"a:b", "A:B", 0},
      {"\xC9", "\xE9", -1},
      // Empty parts count, and sort before any other part.
      {"A::B", "A:B", -1},
      {"", "A", -1},
      {"", ":", -1},
      {":", "::", -1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " against " + c.b);
    EXPECT_EQ(Sign(AP_CompareFullNames(c.a, c.b)), c.order);
    EXPECT_EQ(Sign(AP_CompareFullNames(c.b, c.a)), -c.order);
  }
}

class ActiveIndexesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }

  ActiveIndexesTest() : m_schemaTable(UsrSchema.FindTableById(kCustomer)) { Open("usr.mrx"); }

  ~ActiveIndexesTest() override {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    m_table = nullptr;
  }

  // Lets the table go and opens the Customer table of another file.
  void Open(const char* file) {
    NX_Status status;
    m_file = file;
    NX_DbDbTableCreate reference(m_schemaTable, m_folder.SystemPath(file), true);
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    m_table = nullptr;
    m_table = m_schemaTable->GetOpener()(status, reference);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  // Inserts a customer with that name and full name; answers its slot id.
  int32_t Add(const char* name, bool active = true, const char* fullName = nullptr) {
    NX_Status status;
    NX_Record record(m_table.Get());
    record.FieldById(kRecId, true)->SetI32(++m_recId);
    record.FieldById(kName, true)->SetString(name);
    record.FieldById(kFullName, true)->SetString(fullName ? fullName : name);
    record.FieldById(kIsActive, true)->SetBool(active);
    EXPECT_TRUE(m_table->Insert(status, record)) << status.Description().c_str();
    return NX_DbTable::UniqueIdOf(record);
  }

  // Stores new values of a stored customer (only the fields given change).
  void Change(int32_t slotId, bool active, const char* name = nullptr) {
    NX_Status status;
    NX_Record record(m_table.Get());
    ASSERT_TRUE(m_table->Read(status, slotId, record));
    record.FieldById(kIsActive, true)->SetBool(active);
    if (name) {
      record.FieldById(kName, true)->SetString(name);
      record.FieldById(kFullName, true)->SetString(name);
    }
    EXPECT_TRUE(m_table->Update(status, record)) << status.Description().c_str();
  }

  // The names of the records an index holds, in its order.
  std::vector<std::string> Names(int32_t indexId, int32_t fieldId) {
    std::vector<std::string> names;
    NX_DbIndex* index = m_table->FindIndex(indexId);
    NX_Status status;
    const int32_t count = index->GetCount(status);
    for (int32_t i = 0; i < count; ++i) {
      NX_Record record(m_table.Get());
      EXPECT_TRUE(m_table->Read(status, index->SlotIdAt(status, i), record));
      names.emplace_back(record.FieldById(fieldId, true)->Text().c_str());
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return names;
  }

  // Records in the prefix's run of a lookup, at the level of the prefix's length.
  int32_t CountForPrefix(int32_t lookupId, const char* prefix) {
    auto* lookup = static_cast<NX_DbIndexLookup*>(m_table->FindIndex(lookupId));
    const auto length = static_cast<int32_t>(std::string(prefix).size());
    NX_DbIndexLike* level = lookup->SubIndex(std::min(length, lookup->SubIndexCount()) - 1);
    NX_Status status;
    int32_t hint = -1;
    const int32_t count = level->CountForPrefix(status, prefix, &hint);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return count;
  }

  // The full names a record set finds through a lookup for a prefix, in order.
  std::vector<std::string> Lookup(int32_t lookupId, int32_t fieldId, const char* prefix) {
    NX_FieldValue* condition = NX_Record::NewValue(m_schemaTable->FindFieldById(fieldId));
    condition->SetString(prefix);
    NX_Recordset set(new NX_Filter(m_schemaTable, new NX_FilterWhereExact(condition), lookupId));
    NX_Status status;
    NX_DbDbTableCreate reference(m_schemaTable, m_folder.SystemPath(m_file.c_str()), true);
    EXPECT_TRUE(set.Open(status, reference)) << status.Description().c_str();
    std::vector<std::string> names;
    for (; !set.IsEOF() && status.IsGood(); set.MoveNext(status)) {
      names.emplace_back(set.FieldById(kFullName)->Text().c_str());
    }
    return names;
  }

  // The slot ids an index holds, in its order.
  std::vector<int32_t> SlotIds(int32_t indexId) {
    std::vector<int32_t> slotIds;
    NX_DbIndex* index = m_table->FindIndex(indexId);
    NX_Status status;
    const int32_t count = index->GetCount(status);
    for (int32_t i = 0; i < count; ++i) slotIds.push_back(index->SlotIdAt(status, i));
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return slotIds;
  }

  DbTestFolder m_folder;
  NX_SchemaTable* m_schemaTable;
  NX_Ptr<NX_DbTable> m_table;
  std::string m_file;
  int32_t m_recId = 0;
};

TEST_F(ActiveIndexesTest, FullNameIndexKeepsParentsBeforeTheirJobsAndFindsAnyCase) {
  for (const char* name :
       {"Smithers", "smith:Job2", "Smith Bros", "Smith", "SMITH:job1", "A:B", "A::B", "Adams"}) {
    Add(name);
  }
  EXPECT_EQ(Names(kFullNameIndex, kFullName),
            (NameList{"A::B", "A:B", "Adams", "Smith", "SMITH:job1", "smith:Job2", "Smith Bros",
                      "Smithers"}));

  NX_Status status;
  std::unique_ptr<NX_FieldValue> key(NX_Record::NewValue(m_schemaTable->FindFieldById(kFullName)));
  key->SetString("smith:JOB1");
  int32_t position = -1;
  int32_t slotId = -1;
  ASSERT_TRUE(m_table->FindIndex(kFullNameIndex)
                  ->Find(status, &position, &slotId, key.get(), nullptr, nullptr));
  EXPECT_EQ(position, 4);
  key->SetString("Smith:Job3");
  EXPECT_FALSE(m_table->FindIndex(kFullNameIndex)
                   ->Find(status, &position, &slotId, key.get(), nullptr, nullptr));
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
}

// A probed record that cannot be read compares equal, and the failure stays in the status.
TEST_F(ActiveIndexesTest, FullNameComparisonWithAnUnreadableRecordIsEqualAndFailsTheStatus) {
  Add("Smith");
  MessageBoxScript boxes;
  boxes.Expect("Fatal Error", plat::IDOK);
  NX_Status status;
  NX_Record key(m_table.Get());
  key.FieldById(kFullName, true)->SetString("Zed");
  NX_Record probe(m_table.Get());
  NX_DbIndexSearch search(status);
  search.key = &key;
  search.probe = &probe;
  EXPECT_EQ(m_table->FindIndex(kFullNameIndex)->CompareKeys(search, 9999), 0);
  EXPECT_TRUE(status.Failed());
}

TEST_F(ActiveIndexesTest, RecordsLeaveAndJoinTheActiveIndexesWhenTheirFlagChanges) {
  Add("Alpha");
  const int32_t bravo = Add("Bravo", false);
  const int32_t charlie = Add("Charlie");
  NX_Status status;
  EXPECT_EQ(m_table->FindIndex(kRecId)->GetCount(status), 3);
  EXPECT_EQ(m_table->FindIndex(kNameIndex)->PositionOfSlotId(status, bravo), -1);
  EXPECT_EQ(Names(kNameIndex, kName), (NameList{"Alpha", "Charlie"}));
  EXPECT_EQ(Names(kFullNameIndex, kFullName), (NameList{"Alpha", "Charlie"}));
  EXPECT_EQ(CountForPrefix(kNameLookup, "B"), 0);

  // Made active: at its sorted place in every active index.
  Change(bravo, true);
  EXPECT_EQ(m_table->FindIndex(kNameIndex)->PositionOfSlotId(status, bravo), 1);
  EXPECT_EQ(Names(kNameIndex, kName), (NameList{"Alpha", "Bravo", "Charlie"}));
  EXPECT_EQ(Names(kFullNameIndex, kFullName), (NameList{"Alpha", "Bravo", "Charlie"}));
  EXPECT_EQ(CountForPrefix(kNameLookup, "B"), 1);
  EXPECT_EQ(CountForPrefix(kFullNameLookup, "Br"), 1);

  // Made inactive and renamed at once: gone from them all.
  Change(charlie, false, "Abbot");
  EXPECT_EQ(Names(kNameIndex, kName), (NameList{"Alpha", "Bravo"}));
  EXPECT_EQ(Names(kFullNameIndex, kFullName), (NameList{"Alpha", "Bravo"}));
  EXPECT_EQ(CountForPrefix(kNameLookup, "C"), 0);
  EXPECT_EQ(CountForPrefix(kNameLookup, "A"), 1);

  // Renamed while inactive, then made active: placed by its new name.
  Change(charlie, false, "Bert");
  Change(charlie, true);
  EXPECT_EQ(Names(kNameIndex, kName), (NameList{"Alpha", "Bert", "Bravo"}));
  EXPECT_EQ(Names(kFullNameIndex, kFullName), (NameList{"Alpha", "Bert", "Bravo"}));
  EXPECT_EQ(CountForPrefix(kNameLookup, "B"), 2);
  EXPECT_EQ(Names(kRecId, kName), (NameList{"Alpha", "Bravo", "Bert"}));
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
}

TEST_F(ActiveIndexesTest, LookupRunsCountActiveRecordsOnly) {
  for (const char* name : {"Abcde", "ABCxy", "Bcd", "Abz"}) Add(name);
  const int32_t old = Add("Abc-old", false);
  struct Case {
    const char* prefix;
    int32_t count;
  };
  const Case cases[] = {{"a", 3},    {"ab", 3}, {"abc", 2}, {"ABCX", 1},
                        {"abc-", 0}, {"b", 1},  {"z", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(CountForPrefix(kNameLookup, c.prefix), c.count);
  }
  EXPECT_EQ(Lookup(kNameLookup, kName, "abc"), (NameList{"Abcde", "ABCxy"}));

  Change(old, true);
  EXPECT_EQ(CountForPrefix(kNameLookup, "abc"), 3);
  EXPECT_EQ(CountForPrefix(kNameLookup, "abc-"), 1);
  EXPECT_EQ(Lookup(kNameLookup, kName, "abc"), (NameList{"Abc-old", "Abcde", "ABCxy"}));
}

// A new record starts a run or joins one by the names its neighbours have now: a renamed
// neighbour compares by its new name at every level, in both kinds of lookup.
TEST_F(ActiveIndexesTest, LookupRunsFollowTheNewNamesOfRenamedNeighbours) {
  const int32_t renamed = Add("Abc");
  Add("Bcd");
  Change(renamed, true, "Bca");
  // Before the renamed record in both orders: against Bca it starts runs of its own.
  Add("Abd");
  Add("Bcb");
  struct Case {
    const char* prefix;
    int32_t count;
  };
  const Case cases[] = {{"a", 1}, {"ab", 1}, {"abc", 0}, {"abd", 1},
                        {"b", 3}, {"bc", 3}, {"bca", 1}, {"bcb", 1}};
  for (const int32_t lookupId : {kNameLookup, kFullNameLookup}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.prefix);
      EXPECT_EQ(CountForPrefix(lookupId, c.prefix), c.count);
    }
  }
  EXPECT_EQ(Lookup(kNameLookup, kName, "bc"), (NameList{"Bca", "Bcb", "Bcd"}));
  EXPECT_EQ(Lookup(kFullNameLookup, kFullName, "a"), (NameList{"Abd"}));
}

// The lookup over full names searches its runs in full-name order, where a job's colon sorts
// before a blank or a digit: a prefix that stops at either finds its names.
TEST_F(ActiveIndexesTest, FullNameLookupFindsPrefixesOnBothSidesOfAColon) {
  for (const char* name :
       {"Smith", "Smith:Job1", "Smith:Job2", "Smith Bros", "Smith2", "Smithers"}) {
    Add(name);
  }
  struct Case {
    const char* prefix;
    int32_t count;
  };
  const Case cases[] = {{"smith", 6},  {"Smith:", 2}, {"Smith ", 1},
                        {"Smith2", 1}, {"Smithe", 1}, {"Smith-", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(CountForPrefix(kFullNameLookup, c.prefix), c.count);
  }
  EXPECT_EQ(Lookup(kFullNameLookup, kFullName, "Smith B"), (NameList{"Smith Bros"}));
  EXPECT_EQ(Lookup(kFullNameLookup, kFullName, "smith:j"), (NameList{"Smith:Job1", "Smith:Job2"}));
  EXPECT_EQ(Lookup(kFullNameLookup, kFullName, "Smith2"), (NameList{"Smith2"}));
}

// Full names that share long stems ("Customer 000123", jobs after a colon, every letter case),
// inserted in a random order, renamed and made inactive now and then, at budgets from one that
// keeps every key down to one too small for even the windows of the kept keys: the full-name
// index, the lookups over it and over the names, and its searches answer as a model does.
TEST_F(ActiveIndexesTest, IndexesOfNamesWithSharedStemsFollowAModelAtEveryBudget) {
  struct RestoreBudget {
    int64_t limit;
    ~RestoreBudget() { NX_DbMemoryBudget::SetDefaultLimit(limit); }
  } restore{NX_DbMemoryBudget::DefaultLimit()};
  auto changeCase = [](std::string& text, bool upper) {
    for (char& c : text) {
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  };
  const char* stems[] = {
      "Customer 000", "CUSTOMER 0", "Customer 0001", "Smith:Job", "smith:", "Smith", "Cu", ""};
  struct Entry {
    std::string name;
    bool active = false;
  };
  const int64_t budgets[] = {16 * 1024 * 1024, 160 * 1024, 64 * 1024, 8 * 1024};
  for (const int64_t budget : budgets) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    NX_DbMemoryBudget::SetDefaultLimit(budget);
    Open(("stems-" + std::to_string(budget) + ".mrx").c_str());
    std::mt19937 random(11);
    auto randomName = [&] {
      std::string name = stems[random() % 8];
      const auto digits = 1 + static_cast<int32_t>(random() % 6);
      for (int32_t d = 0; d < digits; ++d) name += static_cast<char>('0' + random() % 4);
      if (random() % 4 == 0) name += random() % 2 ? ":Job" : ":";
      if (random() % 6 == 0) name += random() % 2 ? "b" : "B";
      return name;
    };
    std::vector<Entry> model;  // by slot id
    std::vector<int32_t> slots;
    for (int32_t i = 0; i < 800; ++i) {
      const std::string name = randomName();
      const bool active = random() % 5 != 0;
      const int32_t slotId = Add(name.c_str(), active);
      if (static_cast<size_t>(slotId) >= model.size()) model.resize(slotId + 1);
      model[static_cast<size_t>(slotId)] = {name, active};
      slots.push_back(slotId);
      if (i % 7 == 0) {
        // A rename or a change of the flag of one stored before.
        const int32_t changed = slots[random() % slots.size()];
        Entry& entry = model[static_cast<size_t>(changed)];
        entry.active = random() % 3 != 0;
        if (random() % 2) entry.name = randomName();
        ASSERT_NO_FATAL_FAILURE(Change(changed, entry.active, entry.name.c_str()));
      }
    }
    // The index order: full names, then slot ids.
    std::vector<int32_t> active;
    for (const int32_t slotId : slots) {
      if (model[static_cast<size_t>(slotId)].active) active.push_back(slotId);
    }
    std::vector<int32_t> expected = active;
    std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
      const int32_t order = AP_CompareFullNames(model[static_cast<size_t>(a)].name.c_str(),
                                                model[static_cast<size_t>(b)].name.c_str());
      return order != 0 ? order < 0 : a < b;
    });
    ASSERT_EQ(SlotIds(kFullNameIndex), expected);
    // Prefixes of every length of the lookups' levels, from names held and not.
    for (int32_t i = 0; i < 40; ++i) {
      std::string prefix =
          i % 3 ? model[static_cast<size_t>(slots[random() % slots.size()])].name : randomName();
      prefix.resize(std::min<size_t>(prefix.size(), 1 + random() % 8));
      if (random() % 2) changeCase(prefix, true);
      const auto level = static_cast<int32_t>(std::min<size_t>(prefix.size(), 6));
      const std::string cut = prefix.substr(0, static_cast<size_t>(level));
      int32_t fullNames = 0;
      int32_t names = 0;
      for (const int32_t slotId : active) {
        const std::string& name = model[static_cast<size_t>(slotId)].name;
        const std::string head = name.substr(0, std::min<size_t>(name.size(), level));
        fullNames += AP_CompareFullNames(cut.c_str(), head.c_str()) == 0;
        names += NX_CompareTextNoCase(cut.c_str(), static_cast<int32_t>(cut.size()), head.c_str(),
                                      static_cast<int32_t>(head.size())) == 0;
      }
      SCOPED_TRACE("prefix '" + prefix + "'");
      EXPECT_EQ(CountForPrefix(kFullNameLookup, prefix.c_str()), fullNames);
      EXPECT_EQ(CountForPrefix(kNameLookup, prefix.c_str()), names);
      // The full-name index finds the first of equal names, in any letter case.
      std::string sought = randomName();
      if (i % 2) sought = model[static_cast<size_t>(active[random() % active.size()])].name;
      changeCase(sought, false);
      const auto first = std::find_if(expected.begin(), expected.end(), [&](int32_t slotId) {
        return AP_CompareFullNames(model[static_cast<size_t>(slotId)].name.c_str(),
                                   sought.c_str()) == 0;
      });
      NX_Status status;
      std::unique_ptr<NX_FieldValue> key(
          NX_Record::NewValue(m_schemaTable->FindFieldById(kFullName)));
      key->SetString(sought.c_str());
      int32_t position = -1;
      int32_t slotId = -1;
      const bool found = m_table->FindIndex(kFullNameIndex)
                             ->Find(status, &position, &slotId, key.get(), nullptr, nullptr);
      ASSERT_EQ(found, first != expected.end()) << sought;
      if (found) {
        EXPECT_EQ(position, first - expected.begin()) << sought;
      }
      EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    }
  }
}

}  // namespace
