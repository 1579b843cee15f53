// Kill tests of the database engine: a child process runs a seeded sequence of inserts,
// updates and deletes of the Contact table (every index kind) and is killed in the middle of
// its n-th write, a part of that write having reached the file. The file is then opened again:
// the database check must find no error, and the records must be those of the model at the
// last consistent point the child passed: never a mix of two.
//
// Each scenario is first run whole in this process, counting the writes at which each of its
// consistent points is complete; it is then killed at the writes KillPoints chooses (every
// write with scripts/kill-test).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbCheck.h"
#include "NX_Common_V1/NX_DbMemoryBudget.h"
#include "testing/DbContactFixture.h"
#include "testing/FaultyFiles.h"
#include "testing/MrxReader.h"

namespace {

using namespace tovalo::testing;
namespace ct = tovalo::testing::contact;

constexpr int kDefaultKills = 6;

struct Contact {
  std::string name;
  int32_t code = 0;
  bool active = false;
  std::string city;
  std::string notes;
  bool operator==(const Contact& other) const {
    return name == other.name && code == other.code && active == other.active &&
           city == other.city && notes == other.notes;
  }
};
using Model = std::map<int32_t, Contact>;  // by RecId

struct Step {
  enum Kind { kInsert, kUpdate, kDelete } kind;
  int32_t recId;
  Contact values;
};

// How a scenario groups its steps into changes: each step alone outside any use, each step
// under one mode-1 use, or batches of steps under mode-2 uses (their commits are the
// consistent points).
enum class Grouping { kNoUse, kMode1, kBatches };

struct Scenario {
  const char* name;
  Grouping grouping;
  std::vector<int> groups;  // steps per batch (kBatches); one entry, the step count, otherwise
  bool legacy;              // the file as the older program wrote it
  uint32_t seed;
  bool insertsOnly;
  int64_t budget = 0;  // the databases' memory budget; 0: the default
  // Updates change the notes only, which no index reads (the record is written, no index row).
  bool notesOnly = false;
  // Those updates write the notes alone (NX_DbTable::UpdateField): in place when their length
  // stays.
  bool fieldAlone = false;  // Killed at every write, not at KillPoints' choice.
  bool everyWrite = false;
};

const char* const kCities[] = {"Dayton", "Lima", "Xenia", "Ada"};

Contact RandomContact(std::mt19937& random, int32_t recId) {
  Contact contact;
  contact.name = std::string(1, static_cast<char>('A' + random() % 26)) + "name " +
                 std::to_string(recId) + std::string(random() % 30, 'x');
  contact.code = static_cast<int32_t>(random() % 7);
  contact.active = random() % 3 != 0;
  contact.city = kCities[random() % 4];
  return contact;
}

// The steps of a scenario from a start model, with the model after each step.
std::vector<Step> MakeSteps(const Scenario& scenario, Model model, std::vector<Model>& after) {
  std::mt19937 random(scenario.seed);
  int32_t nextRecId = model.empty() ? 1 : model.rbegin()->first + 1;
  int total = 0;
  for (int group : scenario.groups) total += group;
  std::vector<Step> steps;
  for (int i = 0; i < total; ++i) {
    const uint32_t dice = random() % 20;
    Step step{Step::kInsert, 0, {}};
    // Of the notes-only scenarios, most steps are updates.
    const uint32_t changes = scenario.notesOnly ? 6 : 12;
    if (!scenario.insertsOnly && !model.empty() && dice >= changes) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(random() % model.size()));
      step.recId = it->first;
      step.kind = dice >= 17 ? Step::kDelete : Step::kUpdate;
    } else {
      step.recId = nextRecId++;
    }
    if (scenario.notesOnly && step.kind == Step::kUpdate) {
      step.values = model[step.recId];
      // Of another length or of the same, so that the record moves or stays in place.
      step.values.notes = "note " + std::to_string(random() % 10) + std::string(random() % 3, 'n');
    } else {
      step.values = RandomContact(random, step.recId);
    }
    if (step.kind == Step::kDelete) {
      model.erase(step.recId);
    } else {
      model[step.recId] = step.values;
    }
    steps.push_back(step);
    after.push_back(model);
  }
  return steps;
}

class DbKillTest : public DbContactFixture {
 protected:
  std::string Host() const { return m_folder.HostPath("contacts.mrx"); }

  // The start of every run: some contacts, and a removed one, so the file has a free list.
  void BuildBase(bool legacy) {
    NX_Ptr<NX_DbTable> table = OpenTable();
    std::mt19937 random(99);
    for (int32_t recId = 1; recId <= 12; ++recId) {
      Contact contact = RandomContact(random, recId);
      Add(*table, recId, contact.name.c_str(), contact.code, contact.active, contact.city.c_str());
      m_base[recId] = contact;
    }
    NX_Status status;
    NX_Record gone(table.Get());
    ASSERT_TRUE(table->Read(status, Add(*table, 99, "Gone"), gone));
    ASSERT_TRUE(table->Remove(status, gone)) << status.Description().c_str();
    Release(table);
    if (legacy) {
      ASSERT_EQ(MakeLegacyMrx(Host()), "");
    }
    m_baseBytes = TempFolder::ReadFile(Host());
  }

  void RestoreBase() {
    std::filesystem::remove(Host() + "-journal");
    m_folder.Folder().WriteFile("contacts.mrx", m_baseBytes);
  }

  static bool Apply(NX_Recordset& set, const Step& step, bool fieldAlone) {
    NX_Status status;
    if (step.kind == Step::kInsert) {
      set.AddNew(status);
      set.FieldById(ct::kRecId)->SetI32(step.recId);
    } else if (!set.FindRecId(status, step.recId)) {
      return false;
    }
    if (step.kind == Step::kDelete) return set.Delete(status);
    if (fieldAlone && step.kind == Step::kUpdate) {
      const NX_SchemaField* notes = set.GetTable()->GetSchemaTable()->FindFieldById(ct::kNotes);
      NX_FieldValue value(notes);
      value.SetString(step.values.notes.c_str());
      return set.GetTable()->UpdateField(status, NX_DbTable::UniqueIdOf(*set.GetRecord()), *notes,
                                         value) &&
             status.IsGood();
    }
    set.FieldById(ct::kName)->SetString(step.values.name.c_str());
    set.FieldById(ct::kCode)->SetI32(step.values.code);
    set.FieldById(ct::kActive)->SetBool(step.values.active);
    set.FieldById(ct::kCity)->SetString(step.values.city.c_str());
    set.FieldById(ct::kNotes)->SetString(step.values.notes.c_str());
    return set.Update(status) && status.IsGood();
  }

  // Runs the steps as the scenario groups them; after each consistent point, notes the writes
  // counted so far. False when a step fails.
  bool Run(const Scenario& scenario, const std::vector<Step>& steps, const FaultyFiles* counter,
           std::vector<int>* points) {
    NX_Status status;
    std::optional<NX_DbCacheUse> session;
    if (scenario.grouping == Grouping::kMode1) session.emplace(1);
    std::unique_ptr<NX_Recordset> set = OpenSet(nullptr, ct::kRecId, status);
    if (status.Failed()) return false;
    size_t next = 0;
    for (int group : scenario.groups) {
      std::optional<NX_DbCacheUse> batch;
      if (scenario.grouping == Grouping::kBatches) batch.emplace(2);
      for (int i = 0; i < group; ++i, ++next) {
        if (!Apply(*set, steps[next], scenario.fieldAlone)) return false;
        if (points && scenario.grouping != Grouping::kBatches) points->push_back(counter->Writes());
      }
      if (batch && !batch->End(status)) return false;
      if (points && scenario.grouping == Grouping::kBatches) points->push_back(counter->Writes());
    }
    set.reset();
    return !session || session->End(status);
  }

  // The records of the file as it opens now.
  Model ReadBack() {
    Model model;
    NX_Ptr<NX_DbTable> table = OpenTable();
    if (!table) return model;
    NX_Status status;
    const int32_t slots = table->RecordCount(status);
    for (int32_t position = table->IndexRowCount(); position < slots; ++position) {
      NX_Record record(table.Get());
      if (!table->ReadAt(status, position, record)) {
        ADD_FAILURE() << status.Description().c_str();
        break;
      }
      Contact& contact = model[record.FieldById(ct::kRecId, true)->GetI32()];
      contact.name = record.FieldById(ct::kName, true)->Text().c_str();
      contact.code = record.FieldById(ct::kCode, true)->GetI32();
      contact.active = record.FieldById(ct::kActive, true)->GetBool();
      contact.city = record.FieldById(ct::kCity, true)->Text().c_str();
      contact.notes = record.FieldById(ct::kNotes, true)->Text().c_str();
    }
    Release(table);
    return model;
  }

  void KillThroughout(const Scenario& scenario) {
    const int64_t defaultBudget = NX_DbMemoryBudget::DefaultLimit();
    struct Budget {
      int64_t restore;
      ~Budget() { NX_DbMemoryBudget::SetDefaultLimit(restore); }
    } budget{defaultBudget};
    if (scenario.budget > 0) NX_DbMemoryBudget::SetDefaultLimit(scenario.budget);
    BuildBase(scenario.legacy);
    if (HasFatalFailure()) return;
    std::vector<Model> after;
    const std::vector<Step> steps = MakeSteps(scenario, m_base, after);
    // The whole run, here: the writes at which each consistent point is complete.
    std::vector<int> points;
    {
      FaultyFiles counter(m_folder.Folder().Path());
      ASSERT_TRUE(Run(scenario, steps, &counter, &points));
    }
    std::vector<Model> states{m_base};
    size_t step = 0;
    for (int group : scenario.groups) {
      for (int i = 0; i < group; ++i, ++step) {
        if (scenario.grouping != Grouping::kBatches) states.push_back(after[step]);
      }
      if (scenario.grouping == Grouping::kBatches) states.push_back(after[step - 1]);
    }
    ASSERT_EQ(states.size(), points.size() + 1);
    ASSERT_EQ(ReadBack(), states.back());
    ASSERT_EQ(CheckDatabaseFile(m_folder, m_rows.Schema(), m_path), 0);

    const int total = points.back();
    std::vector<int> kills = KillPoints(total, kDefaultKills);
    if (scenario.everyWrite) {
      kills.clear();
      for (int write = 1; write <= total; ++write) kills.push_back(write);
    }
    ASSERT_FALSE(kills.empty());
    for (int write : kills) {
      SCOPED_TRACE(std::string(scenario.name) + ", killed in write " + std::to_string(write) +
                   " of " + std::to_string(total));
      RestoreBase();
      ASSERT_TRUE(RunKilledAtWrite(m_folder.Folder().Path(), write,
                                   scenario.seed + static_cast<uint32_t>(write),
                                   [&] { return Run(scenario, steps, nullptr, nullptr); }));
      // The state of the last consistent point complete before that write.
      size_t last = 0;
      while (last < points.size() && points[last] < write) ++last;
      std::string report;
      EXPECT_EQ(CheckDatabaseFile(m_folder, m_rows.Schema(), m_path, &report), 0) << report;
      EXPECT_FALSE(std::filesystem::exists(Host() + "-journal"));
      const Model found = ReadBack();
      // Killed in the write that commits a point (its journal's header made inert): the point
      // is there or not, as much of that write reached the disk.
      const bool committing = last < points.size() && points[last] == write;
      EXPECT_TRUE(found == states[last] || (committing && found == states[last + 1]))
          << "records: " << found.size()
          << ", at the last consistent point: " << states[last].size();
      if (HasFailure()) return;
    }
  }

  Model m_base;
  std::string m_baseBytes;
};

TEST_F(DbKillTest, ChangesOutsideAnyUse) {
  KillThroughout({"no use", Grouping::kNoUse, {40}, false, 17, false});
}

TEST_F(DbKillTest, ChangesUnderAMode1Use) {
  KillThroughout({"mode 1", Grouping::kMode1, {30}, false, 23, false});
}

// The long batch outgrows the slot cache: slots it evicts are written before its commit.
TEST_F(DbKillTest, BatchesUnderMode2UsesThatEvictSlots) {
  KillThroughout({"mode 2", Grouping::kBatches, {10, 560, 10}, false, 31, false});
}

// Batches whose changed slots outgrow the cache's share of a small budget: they are written
// together before the commit, in order of offset, neighbours in one write over the bytes between
// them; the commit writes the rest the same way.
TEST_F(DbKillTest, BatchesThatWriteChangedSlotsInRanges) {
  KillThroughout({"ranges", Grouping::kBatches, {150, 150}, false, 53, false, 48 * 1024});
}

// Updates of the notes alone write the records and no index row, in place or moved.
TEST_F(DbKillTest, UpdatesOfAFieldNoIndexReadsOutsideAnyUse) {
  Scenario scenario{"notes, no use", Grouping::kNoUse, {40}, false, 61, false};
  scenario.notesOnly = true;
  KillThroughout(scenario);
}

TEST_F(DbKillTest, UpdatesOfAFieldNoIndexReadsInBatches) {
  Scenario scenario{"notes, batches", Grouping::kBatches, {30, 30}, false, 67, false};
  scenario.notesOnly = true;
  KillThroughout(scenario);
}

// The same updates with the notes written alone.
TEST_F(DbKillTest, UpdatesOfAFieldWrittenAloneOutsideAnyUse) {
  Scenario scenario{"notes alone, no use", Grouping::kNoUse, {40}, false, 61, false};
  scenario.notesOnly = scenario.fieldAlone = true;
  KillThroughout(scenario);
}

TEST_F(DbKillTest, UpdatesOfAFieldWrittenAloneInBatches) {
  Scenario scenario{"notes alone, batches", Grouping::kBatches, {30, 30}, false, 67, false};
  scenario.notesOnly = scenario.fieldAlone = true;
  KillThroughout(scenario);
}

// Three changes one after another, killed at every write: each writes its journal over the one
// the change before left inert, a shorter journal over a longer one's records. A kept journal
// never rolls back a change that was committed.
TEST_F(DbKillTest, ConsecutiveChangesOverTheKeptJournal) {
  Scenario scenario{"kept journal", Grouping::kNoUse, {3}, false, 71, false};
  scenario.everyWrite = true;
  KillThroughout(scenario);
}

// Table slots without their version text grow when first written, and move.
TEST_F(DbKillTest, InsertsIntoALegacyFile) {
  KillThroughout({"legacy", Grouping::kNoUse, {40}, true, 41, true});
}

}  // namespace
