// Record sets over a table with indexes: navigation, seek, finding record ids, adding,
// changing and deleting records, with BOF and EOF as the cursor keeps them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/DbContactFixture.h"
#include "testing/LogCapture.h"

namespace {

using namespace tovalo::testing;
namespace ct = tovalo::testing::contact;

class RecordsetTest : public DbContactFixture {
 protected:
  // Five contacts: record ids 1 to 5, names running the other way (e to a).
  void AddFive() {
    NX_Ptr<NX_DbTable> table = OpenTable();
    const char* names[] = {"e", "d", "c", "b", "a"};
    for (int32_t i = 0; i < 5; ++i) Add(*table, i + 1, names[i], i % 2);
    Release(table);
  }

  static int32_t CurrentRecId(NX_Recordset& set) {
    NX_FieldValue* value = set.FieldById(ct::kRecId);
    return value ? value->GetI32() : 0;
  }

  // One step of a navigation script and what the set shows afterwards: 0 for the record id
  // means no current record.
  struct Step {
    const char* what;
    std::function<void(NX_Recordset&, NX_Status&)> action;
    bool bof;
    bool eof;
    int32_t position;
    int32_t recId;
  };

  void Run(NX_Recordset& set, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      NX_Status status;
      step.action(set, status);
      ASSERT_TRUE(status.IsGood()) << step.what << ": " << status.Description().c_str();
      EXPECT_EQ(set.IsBOF(), step.bof) << step.what;
      EXPECT_EQ(set.IsEOF(), step.eof) << step.what;
      EXPECT_EQ(set.GetPosition(), step.position) << step.what;
      EXPECT_EQ(CurrentRecId(set), step.recId) << step.what;
    }
  }

  NX_FieldValue* Key(NX_Record& record, int32_t fieldId) { return record.FieldById(fieldId, true); }
};

TEST_F(RecordsetTest, NavigationAndEditsInRecordIdOrder) {
  AddFive();
  auto set = OpenSet(ct::kRecId);
  NX_Record keys(set->GetTable());
  auto recIdKey = [&](int32_t recId) {
    Key(keys, ct::kRecId)->SetI32(recId);
    return Key(keys, ct::kRecId);
  };
  auto setName = [](NX_Recordset& s, const char* name) { s.FieldById(ct::kName)->SetString(name); };
  using S = NX_Recordset;
  using St = NX_Status;
  const std::vector<Step> steps = {
      {"open", [](S&, St&) {}, false, false, 0, 1},
      {"next", [](S& s, St& st) { s.MoveNext(st); }, false, false, 1, 2},
      {"last", [](S& s, St& st) { s.MoveLast(st); }, false, false, 4, 5},
      // Past the end: EOF, the last record stays loaded but is not current.
      {"next past the end", [](S& s, St& st) { s.MoveNext(st); }, false, true, 4, 0},
      // MovePrev does not reset EOF.
      {"prev after the end", [](S& s, St& st) { s.MovePrev(st); }, false, true, 3, 0},
      {"move to 2", [](S& s, St& st) { s.MoveTo(st, 2); }, false, false, 2, 3},
      {"prev", [](S& s, St& st) { s.MovePrev(st); }, false, false, 1, 2},
      {"prev to the first", [](S& s, St& st) { s.MovePrev(st); }, false, false, 0, 1},
      {"prev before the first", [](S& s, St& st) { s.MovePrev(st); }, true, false, 0, 0},
      {"next keeps BOF", [](S& s, St& st) { s.MoveNext(st); }, true, false, 1, 0},
      {"first", [](S& s, St& st) { s.MoveFirst(st); }, false, false, 0, 1},
      {"seek 4", [&](S& s, St& st) { EXPECT_TRUE(s.Seek(st, recIdKey(4))); }, false, false, 3, 4},
      {"seek a missing id", [&](S& s, St& st) { EXPECT_FALSE(s.Seek(st, recIdKey(9))); }, false,
       false, 3, 4},
      {"find record id 2", [](S& s, St& st) { EXPECT_TRUE(s.FindRecId(st, 2)); }, false, false, 1,
       2},
      {"find a missing record id", [](S& s, St& st) { EXPECT_FALSE(s.FindRecId(st, 42)); }, false,
       false, 1, 2},
      // A new record is current while pending and lands at its place in the index.
      {"add new",
       [&](S& s, St& st) {
         s.AddNew(st);
         EXPECT_TRUE(s.IsNew());
         s.FieldById(ct::kRecId)->SetI32(6);
         setName(s, "f");
         EXPECT_TRUE(s.Update(st));
         EXPECT_FALSE(s.IsNew());
       },
       false, false, 5, 6},
      {"cancel a new record",
       [](S& s, St& st) {
         s.AddNew(st);
         s.FieldById(ct::kRecId)->SetI32(7);
         s.CancelNew(st);
       },
       false, false, 5, 6},
      // A changed key moves the record, and the set with it.
      {"change the key",
       [](S& s, St& st) {
         s.FieldById(ct::kRecId)->SetI32(-1);
         EXPECT_TRUE(s.Update(st));
       },
       false, false, 0, -1},
      {"delete the first", [](S& s, St& st) { EXPECT_TRUE(s.Delete(st)); }, false, false, 0, 1},
      {"delete in the middle",
       [](S& s, St& st) {
         s.MoveTo(st, 3);
         EXPECT_TRUE(s.Delete(st));
       },
       false, false, 2, 3},
      {"count", [](S& s, St& st) { EXPECT_EQ(s.GetCount(st), 4); }, false, false, 2, 3},
      {"delete all",
       [](S& s, St& st) {
         EXPECT_TRUE(s.DeleteAll(st));
         EXPECT_EQ(s.GetCount(st), 0);
       },
       true, false, -1, 0},
      {"last of none", [](S& s, St& st) { s.MoveLast(st); }, false, true, -1, 0},
      {"first of none", [](S& s, St& st) { s.MoveFirst(st); }, true, false, -1, 0},
      {"delete all of none", [](S& s, St& st) { EXPECT_TRUE(s.DeleteAll(st)); }, true, false, -1,
       0},
  };
  Run(*set, steps);

  // What the set deleted is gone from the file.
  auto again = OpenSet(ct::kName);
  NX_Status status;
  EXPECT_EQ(again->GetCount(status), 0);
  EXPECT_EQ(again->FieldById(ct::kName), nullptr);
}

TEST_F(RecordsetTest, FindRecIdInAnotherOrderScansFromTheCurrentRecordAndWraps) {
  AddFive();
  auto set = OpenSet(ct::kName);  // a(5) b(4) c(3) d(2) e(1)
  using S = NX_Recordset;
  using St = NX_Status;
  Run(*set, {
                {"move to d", [](S& s, St& st) { s.MoveTo(st, 3); }, false, false, 3, 2},
                {"find 4 wraps", [](S& s, St& st) { EXPECT_TRUE(s.FindRecId(st, 4)); }, false,
                 false, 1, 4},
                {"find the current one", [](S& s, St& st) { EXPECT_TRUE(s.FindRecId(st, 4)); },
                 false, false, 1, 4},
                // A failed search goes back to where it began.
                {"find a missing id", [](S& s, St& st) { EXPECT_FALSE(s.FindRecId(st, 99)); },
                 false, false, 1, 4},
                // Begun on a new record: the new record is started again, without a position.
                {"find from a new record",
                 [](S& s, St& st) {
                   s.AddNew(st);
                   EXPECT_FALSE(s.FindRecId(st, 99));
                   EXPECT_TRUE(s.IsNew());
                 },
                 false, false, -1, 0},
                {"find from no position", [](S& s, St& st) { EXPECT_TRUE(s.FindRecId(st, 3)); },
                 false, false, 2, 3},
            });
}

TEST_F(RecordsetTest, ASeekWithTheFirstOfTwoKeysStandsOnTheFirstMatch) {
  NX_Ptr<NX_DbTable> table = OpenTable();
  Add(*table, 1, "p", 5, true, "Oslo");
  Add(*table, 2, "q", 2, true, "oslo");
  Add(*table, 3, "r", 9, true, "Bergen");
  Add(*table, 4, "s", 1, true, "OSLO");
  auto set = OpenSet(ct::kCity);  // City, then Code
  NX_Record keys(table.Get());
  Key(keys, ct::kCity)->SetString("oslo");
  Key(keys, ct::kCode)->SetI32(5);
  NX_Status status;
  EXPECT_TRUE(set->Seek(status, Key(keys, ct::kCity)));
  EXPECT_EQ(CurrentRecId(*set), 4);  // Oslo with the smallest code
  EXPECT_TRUE(set->Seek(status, Key(keys, ct::kCity), Key(keys, ct::kCode)));
  EXPECT_EQ(CurrentRecId(*set), 1);
  Key(keys, ct::kCity)->SetString("Trondheim");
  EXPECT_FALSE(set->Seek(status, Key(keys, ct::kCity)));
  EXPECT_EQ(CurrentRecId(*set), 1);
  Release(table);
}

TEST_F(RecordsetTest, AnEmptySetHasNoValuesAndNothingToDelete) {
  auto set = OpenSet(ct::kRecId);
  NX_Status status;
  EXPECT_TRUE(set->IsBOF());
  EXPECT_EQ(set->GetPosition(), -1);
  EXPECT_EQ(set->FieldById(ct::kName), nullptr);
  EXPECT_EQ(set->GetRecord(), nullptr);
  // Deleting without a current record fails and deletes nothing.
  EXPECT_FALSE(set->Delete(status));
  EXPECT_STREQ(status.Description().c_str(),
               "NX_DbCursor::Delete() failed as there is no current record.");
  // A pending new record has values on demand, and is not deleted either.
  status.Reset();
  set->AddNew(status);
  ASSERT_NE(set->FieldById(ct::kName), nullptr);
  EXPECT_FALSE(set->Delete(status));
}

TEST_F(RecordsetTest, OpeningTwiceReplacesTheCursorAndKeepsOneTableReference) {
  AddFive();
  NX_Status status;
  NX_Recordset set(new NX_Filter(m_schemaTable, ct::kRecId));
  NX_DbDbTableCreate reference(m_schemaTable, m_path, true);
  ASSERT_TRUE(set.Open(status, reference));
  set.MoveLast(status);
  NX_DbTable* table = set.GetTable();
  const int32_t references = table->RefCount();
  ASSERT_TRUE(set.Open(status, reference));
  EXPECT_EQ(set.GetTable(), table);
  EXPECT_EQ(table->RefCount(), references);
  EXPECT_EQ(set.GetPosition(), 0);  // the new cursor stands on the first record
}

TEST_F(RecordsetTest, AFilterWithoutOrderIsServedByTheFirstIndex) {
  AddFive();
  NX_Status status;
  auto set = OpenSet(nullptr, -1, status);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(set->GetFilter()->OrderById(), ct::kRecId);
  EXPECT_EQ(CurrentRecId(*set), 1);
  // With a WHERE part as well.
  auto filtered = OpenSet(WhereNumber(ct::kRecId, 3), -1, status);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(filtered->GetCount(status), 1);
  EXPECT_EQ(CurrentRecId(*filtered), 3);
}

TEST_F(RecordsetTest, AnIndexThatNoTableHasFailsTheOpen) {
  LogCapture log;
  NX_Status status;
  auto set = OpenSet(nullptr, 4242, status);
  const std::string text =
      "*** An attempt to access database 'Contact' failed because index '4242' was not "
      "available.  Please report the circumstances of this error to Support ***";
  EXPECT_EQ(status.Description().c_str(), text);
  EXPECT_EQ(set->GetCursor(), nullptr);
  EXPECT_TRUE(set->IsBOF());
  bool logged = false;
  for (const std::string& line : log.Lines())
    logged = logged || line.find(text) != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
