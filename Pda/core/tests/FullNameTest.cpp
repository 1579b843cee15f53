// Full names of customers and items in the device database: a record's full name follows its
// name and its parent's full name, and every record below a renamed or moved record follows it.
// Parents that are missing, circles in the data and a record put below its own descendant end
// with a clear outcome and no endless walk.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "Pda/core/AP_FullName.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "testing/LogCapture.h"

namespace {

using tovalo::testing::DeviceScreenTest;
using tovalo::testing::LogCapture;

// The fields of a hierarchical table.
struct Hierarchy {
  const char* what;
  int32_t table;
  int32_t recId;
  int32_t parent;
  int32_t name;
  int32_t fullName;
  int32_t active;
};

const Hierarchy kHierarchies[] = {
    {"customers", 1900, 1901, 1912, 1909, 1910, 1911},
    {"items", 2900, 2901, 2913, 2910, 2911, 2912},
};

using Edit = std::function<void(NX_Recordset& document, const Hierarchy& h)>;

Edit Rename(const char* name) {
  return [name](NX_Recordset& document, const Hierarchy& h) {
    document.FieldById(h.name)->SetString(NX_String(name));
  };
}
Edit Move(int32_t parent) {
  return [parent](NX_Recordset& document, const Hierarchy& h) {
    document.FieldById(h.parent)->SetI32(parent);
  };
}
Edit Both(Edit first, Edit second) {
  return [first, second](NX_Recordset& document, const Hierarchy& h) {
    first(document, h);
    second(document, h);
  };
}

class FullNameTest : public DeviceScreenTest {
 protected:
  // Smith (1) with the job Old (2), whose jobs are A (3) and B (4); Jones (5) on its own.
  static void AddTree(const Hierarchy& h) {
    AddRecord(h, 1, "Smith", 0, "Smith");
    AddRecord(h, 2, "Old", 1, "Smith:Old");
    AddRecord(h, 3, "A", 2, "Smith:Old:A");
    AddRecord(h, 4, "B", 2, "Smith:Old:B");
    AddRecord(h, 5, "Jones", 0, "Jones");
  }

  static void AddRecord(const Hierarchy& h, int32_t recId, const char* name, int32_t parent,
                        const char* fullName) {
    Add(h.table, {{h.recId, recId},
                  {h.name, name},
                  {h.parent, parent},
                  {h.fullName, fullName},
                  {h.active, 1}});
  }

  // "id=full name" of every record, by record id.
  static std::string FullNames(const Hierarchy& h) {
    NX_Recordset set(new NX_Filter(Table(h.table), h.recId));
    NX_Status status;
    EXPECT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
    std::string names;
    for (; !set.IsBOF() && !set.IsEOF(); set.MoveNext(status)) {
      if (!names.empty()) names += " ";
      names += std::to_string(set.FieldById(h.recId)->GetI32()) + "=" +
               set.FieldById(h.fullName)->Text().c_str();
    }
    return names;
  }

  // Edits a stored record (or, for record id 0, a new record with the id 6) as an editor does:
  // the edit in the document, the full names, then the save when they succeeded.
  static bool Save(NX_Status& status, const Hierarchy& h, int32_t recId, const Edit& edit) {
    NX_BoundRecordset document;
    document.SetFilter(status, new NX_Filter(Table(h.table), h.recId));
    EXPECT_TRUE(document.OpenDefault(status)) << status.Description().c_str();
    if (recId == 0) {
      document.AddNew(status);
      document.FieldById(h.recId)->SetI32(6);
      document.FieldById(h.active)->SetI32(1);
    } else {
      EXPECT_TRUE(document.FindRecId(status, recId)) << recId;
    }
    edit(document, h);
    if (!AP_UpdateFullName(status, document, h.recId, h.parent, h.name, h.fullName)) return false;
    return document.Update(status);
  }
};

TEST_F(FullNameTest, ARenamedOrMovedRecordRenewsItsSubtree) {
  const struct {
    const char* what;
    int32_t recId;
    Edit edit;
    const char* fullNames;
  } cases[] = {
      {"rename a job", 2, Rename("New"), "1=Smith 2=Smith:New 3=Smith:New:A 4=Smith:New:B 5=Jones"},
      {"rename the top", 1, Rename("Smyth"),
       "1=Smyth 2=Smyth:Old 3=Smyth:Old:A 4=Smyth:Old:B 5=Jones"},
      {"move under another parent", 2, Move(5),
       "1=Smith 2=Jones:Old 3=Jones:Old:A 4=Jones:Old:B 5=Jones"},
      {"move to the top", 2, Move(0), "1=Smith 2=Old 3=Old:A 4=Old:B 5=Jones"},
      {"rename and move", 3, Both(Rename("Z"), Move(5)),
       "1=Smith 2=Smith:Old 3=Jones:Z 4=Smith:Old:B 5=Jones"},
      {"new top-level record", 0, Rename("Brown"),
       "1=Smith 2=Smith:Old 3=Smith:Old:A 4=Smith:Old:B 5=Jones 6=Brown"},
      {"new job", 0, Both(Rename("Kid"), Move(2)),
       "1=Smith 2=Smith:Old 3=Smith:Old:A 4=Smith:Old:B 5=Jones 6=Smith:Old:Kid"},
  };
  for (const Hierarchy& h : kHierarchies) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(h.what) + ": " + c.what);
      tovalo::testing::DbTestFolder folder;  // a fresh device database for each case
      NX_DbCacheUse use(0);                  // committed once, before the folder goes
      AddTree(h);
      NX_Status status;
      EXPECT_TRUE(Save(status, h, c.recId, c.edit)) << status.Description().c_str();
      EXPECT_EQ(FullNames(h), c.fullNames);
    }
  }
}

TEST_F(FullNameTest, AnUnchangedRecordLeavesTheFullNamesAlone) {
  const Hierarchy& h = kHierarchies[0];
  AddRecord(h, 1, "Smith", 0, "Smith");
  AddRecord(h, 2, "Old", 1, "Stale:Old");
  NX_Status status;
  EXPECT_TRUE(Save(status, h, 1, Rename("Smith")));
  EXPECT_EQ(FullNames(h), "1=Smith 2=Stale:Old");
  EXPECT_TRUE(Save(status, h, 1, Rename("Smyth")));
  EXPECT_EQ(FullNames(h), "1=Smyth 2=Smyth:Old");
}

TEST_F(FullNameTest, AParentThatIsNotThereCountsAsNone) {
  const Hierarchy& h = kHierarchies[0];
  AddTree(h);
  LogCapture log;
  NX_Status status;
  EXPECT_TRUE(Save(status, h, 0, Both(Rename("Orphan"), Move(99))));
  EXPECT_TRUE(Save(status, h, 2, Move(98))) << status.Description().c_str();
  EXPECT_EQ(FullNames(h), "1=Smith 2=Old 3=Old:A 4=Old:B 5=Jones 6=Orphan");
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0].rfind("***", 0), 0u) << log.Lines()[0];
}

TEST_F(FullNameTest, ARecordCannotStandBelowItself) {
  for (const Hierarchy& h : kHierarchies) {
    SCOPED_TRACE(h.what);
    tovalo::testing::DbTestFolder folder;
    NX_DbCacheUse use(0);
    AddTree(h);
    const std::string before = FullNames(h);
    // Its own parent, or one of its descendants: refused before anything is written.
    for (int32_t parent : {2, 3, 4}) {
      NX_Status status;
      EXPECT_FALSE(Save(status, h, 2, Move(parent))) << parent;
      EXPECT_TRUE(status.Failed());
      EXPECT_EQ(FullNames(h), before);
      EXPECT_EQ(Stored(h.table, 2, h.parent), "1");
    }
    // A new record (id 6) that names itself as parent is refused too.
    NX_Status status;
    EXPECT_FALSE(Save(status, h, 0, Both(Rename("Self"), Move(6))));
    EXPECT_TRUE(status.Failed());
    EXPECT_EQ(FullNames(h), before);
  }
}

TEST_F(FullNameTest, DamagedParentReferencesEndTheWalk) {
  const Hierarchy& h = kHierarchies[0];
  NX_DbCacheUse use(0);  // one commit at the end keeps the deep walk quick
  // 7 and 8 name each other as parent; 10 to 140 form a chain deeper than a full name can go.
  AddRecord(h, 7, "Loop", 8, "Loop");
  AddRecord(h, 8, "Back", 7, "Loop:Back");
  for (int32_t recId = 10; recId <= 140; ++recId) {
    AddRecord(h, recId, "x", recId == 10 ? 0 : recId - 1, "");
  }

  NX_Status renamed;
  EXPECT_FALSE(Save(renamed, h, 7, Rename("Ring")));
  EXPECT_TRUE(renamed.Failed());
  EXPECT_EQ(Stored(h.table, 7, h.name), "Loop");

  NX_Status walked;
  EXPECT_FALSE(AP_UpdateChildFullNames(walked, Table(h.table), h.recId, h.parent, h.name,
                                       h.fullName, 8, NX_String("Back")));
  EXPECT_TRUE(walked.Failed());

  NX_Status deep;
  EXPECT_FALSE(AP_UpdateChildFullNames(deep, Table(h.table), h.recId, h.parent, h.name, h.fullName,
                                       10, NX_String("x")));
  EXPECT_TRUE(deep.Failed());

  // A walk within the limit renews every level.
  NX_Status shallow;
  EXPECT_TRUE(AP_UpdateChildFullNames(shallow, Table(h.table), h.recId, h.parent, h.name,
                                      h.fullName, 137, NX_String("y")))
      << shallow.Description().c_str();
  EXPECT_EQ(Stored(h.table, 140, h.fullName), "y:x:x:x");
}

TEST_F(FullNameTest, TheWalkGivesSubLevelsWhenAskedFor) {
  const Hierarchy& h = kHierarchies[1];
  constexpr int32_t kSublevel = 2915;
  // 2 under 1 under nothing, 3 under 2; their stored sub-levels are stale.
  AddRecord(h, 1, "Top", 0, "Top");
  AddRecord(h, 2, "Mid", 1, "Top:Mid");
  AddRecord(h, 3, "Low", 2, "Top:Mid:Low");
  NX_Status status;
  // 1 now stands at sub-level 2 under "A:B".
  ASSERT_TRUE(AP_UpdateChildFullNames(status, Table(h.table), h.recId, h.parent, h.name,
                                      h.fullName, 1, NX_String("A:B:Top"), kSublevel, 2))
      << status.Description().c_str();
  EXPECT_EQ(Stored(h.table, 2, h.fullName), "A:B:Top:Mid");
  EXPECT_EQ(Stored(h.table, 2, kSublevel), "3");
  EXPECT_EQ(Stored(h.table, 3, h.fullName), "A:B:Top:Mid:Low");
  EXPECT_EQ(Stored(h.table, 3, kSublevel), "4");
  // Without the field the sub-levels stay as they are.
  ASSERT_TRUE(AP_UpdateChildFullNames(status, Table(h.table), h.recId, h.parent, h.name,
                                      h.fullName, 1, NX_String("Top")));
  EXPECT_EQ(Stored(h.table, 3, h.fullName), "Top:Mid:Low");
  EXPECT_EQ(Stored(h.table, 3, kSublevel), "4");
}

}  // namespace
