// The Control record of every kind of database: created with a new database, then handing out
// consecutive record ids that survive closing the database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/ControlTableRs.h"
#include "datamodel/Schemas.h"
#include "testing/DbTestSupport.h"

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
