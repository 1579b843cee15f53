// The Control record of every kind of database: created with a new database, then handing out
// consecutive record ids that survive closing the database.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbFile.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/Schemas.h"
#include "testing/DbTestSupport.h"
#include "testing/ForkedHolder.h"

namespace {

using namespace tovalo::testing;

struct Kind {
  const char* name;
  const NX_Schema& schema;
  const char* file;
};

std::vector<Kind> Kinds() {
  // The handheld opens its device database under one name whatever it is given.
  return {{"server", SvrSchema, "Company.mrx"},
          {"user", UsrSchema, "User.mrx"},
          {"device", PdaSchema, "Tovalo.mrx"}};
}

class ControlTableRsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }

  static int32_t Stored(ControlTableRs& set, int32_t fieldId) {
    NX_FieldValue* value = set.FieldById(fieldId);
    return value ? value->GetI32() : -1;
  }
};

TEST_F(ControlTableRsTest, NewDatabaseGetsItsControlRecordAndHandsOutIds) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    DbTestFolder folder;
    const NX_Path path = folder.SystemPath(kind.file);
    {
      ControlTableRs control(kind.schema);
      NX_Status status;
      ASSERT_TRUE(control.Open(status, path)) << status.Description().c_str();
      EXPECT_EQ(control.GetCount(status), 1);
      EXPECT_EQ(Stored(control, 101), 1);
      EXPECT_EQ(Stored(control, 103), 2);

      EXPECT_EQ(control.NextRecId(status), 2);
      EXPECT_EQ(Stored(control, 103), 3);
      EXPECT_EQ(control.NextRecId(status), 3);
      EXPECT_EQ(control.NextRecId(status), 4);
      EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    }
    // Opened again, the database keeps its one record and the counter goes on.
    ControlTableRs control(kind.schema);
    NX_Status status;
    ASSERT_TRUE(control.Open(status, path)) << status.Description().c_str();
    EXPECT_EQ(control.GetCount(status), 1);
    EXPECT_EQ(control.NextRecId(status), 5);
  }
}

TEST_F(ControlTableRsTest, TwoRecordSetsOnOneDatabaseNeverRepeatAnId) {
  DbTestFolder folder;
  const NX_Path path = folder.SystemPath("User.mrx");
  ControlTableRs first(UsrSchema);
  ControlTableRs second(UsrSchema);
  NX_Status status;
  ASSERT_TRUE(first.Open(status, path)) << status.Description().c_str();
  ASSERT_TRUE(second.Open(status, path)) << status.Description().c_str();
  std::vector<int32_t> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(first.NextRecId(status));
    ids.push_back(second.NextRecId(status));
  }
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4, 5, 6, 7}));
}

TEST_F(ControlTableRsTest, RunsHandOutTheIdsOneAtATimeWouldAndNeverAnIdTwice) {
  // A set in runs takes `taken` ids; another set takes one id after the set's `otherAfter`-th
  // (0: none). Then the runs end and a third set takes the next id.
  struct Case {
    int32_t run;
    int taken;
    int otherAfter;
    std::vector<int32_t> ids;  // the set's, then the other's (if any), then the third's
    int32_t storedInRun;       // the counter stored while the set's last run lasted
  };
  const Case cases[] = {
      {4, 3, 0, {2, 3, 4, 5}, 6},            // within one run: the rest given back
      {4, 4, 0, {2, 3, 4, 5, 6}, 6},         // a run used up exactly
      {4, 6, 0, {2, 3, 4, 5, 6, 7, 8}, 10},  // a second run
      {1, 3, 0, {2, 3, 4, 5}, 5},            // runs of one id
      {4, 3, 1, {2, 3, 4, 6, 7}, 7},         // the other takes 6: the set's rest (5) is lost
      {4, 6, 5, {2, 3, 4, 5, 6, 7, 10, 11}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "run " << c.run << ", " << c.taken << " ids, other after "
                                    << c.otherAfter);
    DbTestFolder folder;
    const NX_Path path = folder.SystemPath("User.mrx");
    ControlTableRs set(UsrSchema);
    ControlTableRs other(UsrSchema);
    NX_Status status;
    ASSERT_TRUE(set.Open(status, path)) << status.Description().c_str();
    ASSERT_TRUE(other.Open(status, path)) << status.Description().c_str();
    std::vector<int32_t> ids;
    std::vector<int32_t> others;
    set.BeginRuns(c.run);
    for (int i = 1; i <= c.taken; ++i) {
      ids.push_back(set.NextRecId(status));
      if (i == c.otherAfter) others.push_back(other.NextRecId(status));
    }
    other.Refresh(status);
    EXPECT_EQ(Stored(other, 103), c.storedInRun);
    EXPECT_TRUE(set.EndRuns(status));
    ids.insert(ids.end(), others.begin(), others.end());
    ControlTableRs third(UsrSchema);
    ASSERT_TRUE(third.Open(status, path)) << status.Description().c_str();
    ids.push_back(third.NextRecId(status));
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_EQ(ids, c.ids);
    // After the runs, one id at a time again.
    EXPECT_EQ(set.NextRecId(status), c.ids.back() + 1);
  }
}

TEST_F(ControlTableRsTest, InterleavedRunsAndGiveBacksNeverHandOutAnIdTwice) {
  // Three record sets on one database, each in and out of runs of 1 to 5 ids, take ids and end
  // their runs in a random order, so runs are given back while others' runs lie beyond, behind
  // or are themselves given back. No id is handed out twice, and the counter left at the end
  // lies beyond every id handed out.
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    DbTestFolder folder;
    const NX_Path path = folder.SystemPath("User.mrx");
    NX_Status status;
    std::vector<std::unique_ptr<ControlTableRs>> sets;
    std::vector<bool> inRuns(3, false);
    for (size_t i = 0; i < inRuns.size(); ++i) {
      sets.push_back(std::make_unique<ControlTableRs>(UsrSchema));
      ASSERT_TRUE(sets.back()->Open(status, path)) << status.Description().c_str();
    }
    std::set<int32_t> handed;
    for (int step = 0; step < 300; ++step) {
      const size_t who = random() % sets.size();
      ControlTableRs& set = *sets[who];
      if (random() % 4 == 0) {
        if (inRuns[who]) {
          ASSERT_TRUE(set.EndRuns(status)) << status.Description().c_str();
        } else {
          set.BeginRuns(static_cast<int32_t>(1 + random() % 5));
        }
        inRuns[who] = !inRuns[who];
        continue;
      }
      const int32_t id = set.NextRecId(status);
      ASSERT_GT(id, 1) << status.Description().c_str();
      ASSERT_TRUE(handed.insert(id).second) << "id " << id << " handed out twice, step " << step;
    }
    for (const std::unique_ptr<ControlTableRs>& set : sets) {
      ASSERT_TRUE(set->EndRuns(status)) << status.Description().c_str();
    }
    ControlTableRs last(UsrSchema);
    ASSERT_TRUE(last.Open(status, path)) << status.Description().c_str();
    EXPECT_GT(last.NextRecId(status), *handed.rbegin());
  }
}

TEST_F(ControlTableRsTest, AnotherProgramTakingIdsDuringARunGetsNoneOfItsIds) {
  // This program takes a run of 8 ids and hands out 3; another program (a child process), in
  // its turn of the database lock, takes ids of its own, one at a time or in runs it ends.
  // This program then reloads its databases, as every holder does after another program held
  // the lock, hands out 2 more ids of its run and ends the runs; a third set takes one id.
  struct Case {
    int32_t childRun;  // 0: one id at a time
    int childTakes;
    std::vector<int32_t> ids;  // this program's, the child's, then the third set's
  };
  const Case cases[] = {
      {0, 2, {2, 3, 4, 5, 6, 10, 11, 12}},  // the counter moved on: this run's rest is lost
      {4, 1, {2, 3, 4, 5, 6, 10, 11}},      // the child gave back 11..13
      {4, 0, {2, 3, 4, 5, 6, 7}},           // the child took a run and gave all of it back
      {2, 3, {2, 3, 4, 5, 6, 10, 11, 12, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "child's run " << c.childRun << ", " << c.childTakes
                                    << " ids");
    DbTestFolder folder;
    const NX_Path path = folder.SystemPath("User.mrx");
    const std::string childIds = folder.HostPath("child-ids.txt");
    NX_Status status;
    ControlTableRs set(UsrSchema);
    ASSERT_TRUE(set.Open(status, path)) << status.Description().c_str();
    set.BeginRuns(8);
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(set.NextRecId(status));
    // What this program wrote is on the disk before it lets the lock go.
    ASSERT_TRUE(CommitAllDatabases(status)) << status.Description().c_str();
    ForkedHolder other(
        [&] {
          // A program of its own: it reads the files as they are on the disk.
          NX_Status taking;
          if (!ReloadAllDatabases(taking)) return false;
          ControlTableRs mine(UsrSchema);
          if (!mine.Open(taking, path)) return false;
          mine.BeginRuns(c.childRun);
          std::ostringstream text;
          for (int i = 0; i < c.childTakes; ++i) text << mine.NextRecId(taking) << ' ';
          if (!mine.EndRuns(taking) || !CommitAllDatabases(taking)) return false;
          folder.Folder().WriteFile("child-ids.txt", text.str());
          return taking.IsGood();
        },
        [] {});
    ASSERT_TRUE(other.Took());
    other.Release();
    ASSERT_TRUE(ReloadAllDatabases(status)) << status.Description().c_str();
    for (int i = 0; i < 2; ++i) ids.push_back(set.NextRecId(status));
    ASSERT_TRUE(set.EndRuns(status)) << status.Description().c_str();
    std::istringstream text(TempFolder::ReadFile(childIds));
    for (int32_t id = 0; text >> id;) ids.push_back(id);
    ControlTableRs third(UsrSchema);
    ASSERT_TRUE(third.Open(status, path)) << status.Description().c_str();
    ids.push_back(third.NextRecId(status));
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(ControlTableRsTest, FailuresAnswerMinusOne) {
  ControlTableRs control(UsrSchema);
  NX_Status status;
  EXPECT_EQ(control.NextRecId(status), -1);
  EXPECT_TRUE(status.Failed());

  // A database in a folder that does not exist cannot be created.
  DbTestFolder folder;
  status.Reset();
  EXPECT_FALSE(control.Open(status, folder.SystemPath("missing\\User.mrx")));
  EXPECT_TRUE(status.Failed());
  status.Reset();
  EXPECT_EQ(control.NextRecId(status), -1);
  EXPECT_TRUE(status.Failed());
}

}  // namespace
