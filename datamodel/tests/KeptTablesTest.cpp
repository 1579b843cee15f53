// Tables a database keeps after their last record set let them go: the next open of the table
// uses the same table object and its indexes while the database stays open, and finds the
// records as the file holds them also after a rollback, a reload of the directory, another
// opener, or a second record set on the table; without another user of the database the table
// goes and the database closes as before.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbCheck.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_DbTableKept.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/Schemas.h"
#include "testing/DbTestSupport.h"

namespace {

using namespace tovalo::testing;

constexpr int32_t kCustomer = 1900;
constexpr int32_t kRecId = 1901;
constexpr int32_t kName = 1909;

class KeptTablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }

  void SetUp() override {
    m_path = m_folder.SystemPath("usr.mrx");
    m_customer = UsrSchema.FindTableById(kCustomer);
    ASSERT_NE(m_customer, nullptr);
  }

  // A record set on the customers in RecId order.
  std::unique_ptr<NX_Recordset> Open(NX_Status& status) {
    auto set = std::make_unique<NX_Recordset>(new NX_Filter(m_customer, kRecId));
    NX_DbDbTableCreate reference(m_path, true);
    EXPECT_TRUE(set->Open(status, reference)) << status.Description().c_str();
    return set;
  }

  void Add(NX_Status& status, NX_Recordset& set, int32_t recId, const char* name) {
    set.AddNew(status);
    set.FieldById(kRecId)->SetI32(recId);
    set.FieldById(kName)->SetString(name);
    EXPECT_TRUE(set.Update(status)) << status.Description().c_str();
  }

  // The RecIds the table holds, in order, through a new record set.
  std::vector<int32_t> RecIds() {
    NX_Status status;
    std::unique_ptr<NX_Recordset> set = Open(status);
    std::vector<int32_t> ids;
    const int32_t count = set->GetCount(status);
    for (int32_t position = 0; position < count && status.IsGood(); ++position) {
      set->MoveTo(status, position);
      ids.push_back(set->FieldI32(kRecId));
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return ids;
  }

  bool Holds(int32_t recId) {
    NX_Status status;
    std::unique_ptr<NX_Recordset> set = Open(status);
    NX_Record key(set->GetTable());
    NX_FieldValue* value = key.FieldById(kRecId, true);
    value->SetI32(recId);
    const bool found = set->Seek(status, value);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return found && set->FieldI32(kRecId) == recId;
  }

  // The customer table object the database keeps: in the open-table list without a database.
  NX_DbTable* Kept() const {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      auto* table = static_cast<NX_DbTable*>(list.GetAt(i));
      NX_DbFileTable* file = table->AsFileTable();
      if (table->GetSchemaTable() == m_customer && file && !file->Database()) return table;
    }
    return nullptr;
  }

  // Checks the customer table: its records against its indexes.
  void ExpectWhole() {
    NX_DbCheck check;
    NX_Status status;
    NX_DbDbTableCreate reference(m_customer, m_path, false);
    EXPECT_TRUE(check.CheckTable(status, *m_customer, reference)) << status.Description().c_str();
    EXPECT_EQ(check.ErrorCount(), 0);
  }

  DbTestFolder m_folder;
  NX_Path m_path;
  NX_SchemaTable* m_customer = nullptr;
};

TEST_F(KeptTablesTest, ATableLetGoIsOpenedAgainWhileItsDatabaseStaysOpen) {
  NX_Status status;
  NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, m_path, true);
  ASSERT_TRUE(db);
  NX_DbTable* first = nullptr;
  {
    std::unique_ptr<NX_Recordset> set = Open(status);
    first = set->GetTable();
    Add(status, *set, 7, "Seven");
    Add(status, *set, 3, "Three");
  }
  // Kept without a reference to the database, which the holder alone keeps open.
  EXPECT_EQ(Kept(), first);
  EXPECT_EQ(db->RefCount(), 1);
  {
    std::unique_ptr<NX_Recordset> set = Open(status);
    EXPECT_EQ(set->GetTable(), first);
    EXPECT_EQ(Kept(), nullptr);
    Add(status, *set, 5, "Five");
  }
  EXPECT_EQ(RecIds(), (std::vector<int32_t>{3, 5, 7}));
  EXPECT_TRUE(Holds(5));
  ExpectWhole();

  // The kept table goes with the database.
  db = nullptr;
  EXPECT_EQ(OpenDatabaseCount(), 0);
  EXPECT_EQ(Kept(), nullptr);
  EXPECT_EQ(RecIds(), (std::vector<int32_t>{3, 5, 7}));
}

TEST_F(KeptTablesTest, WithoutAnotherUserTheTableGoesAndTheDatabaseCloses) {
  NX_Status status;
  {
    std::unique_ptr<NX_Recordset> set = Open(status);
    Add(status, *set, 1, "One");
  }
  EXPECT_EQ(Kept(), nullptr);
  EXPECT_EQ(OpenDatabaseCount(), 0);
  // The file can be replaced now: nothing holds it.
  std::filesystem::remove(m_folder.HostPath("usr.mrx"));
  EXPECT_TRUE(RecIds().empty());
}

// Whether a table holds records, told by its database while it keeps the table: without an
// open, and only while the table is kept (an open or unkept table is not told, so the caller
// opens it).
TEST_F(KeptTablesTest, TheDatabaseTellsAKeptTableHoldsNoRecordsWithoutOpeningIt) {
  NX_Status status;
  NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, m_path, true);
  ASSERT_TRUE(db);
  EXPECT_FALSE(NX_DbFileTableKeptEmpty(*db, m_customer));  // never opened: not kept
  NX_DbTable* table = nullptr;
  {
    std::unique_ptr<NX_Recordset> set = Open(status);
    table = set->GetTable();
    EXPECT_FALSE(NX_DbFileTableKeptEmpty(*db, m_customer));  // open, not kept
  }
  EXPECT_TRUE(NX_DbFileTableKeptEmpty(*db, m_customer));
  // Still kept, and taken up by the next open.
  EXPECT_EQ(Kept(), table);
  {
    std::unique_ptr<NX_Recordset> set = Open(status);
    EXPECT_EQ(set->GetTable(), table);
    Add(status, *set, 4, "Four");
  }
  EXPECT_FALSE(NX_DbFileTableKeptEmpty(*db, m_customer));
  {
    std::unique_ptr<NX_Recordset> set = Open(status);
    set->Delete(status);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  }
  EXPECT_TRUE(NX_DbFileTableKeptEmpty(*db, m_customer));
  EXPECT_TRUE(RecIds().empty());
  ExpectWhole();
}

// Two record sets on one table: the table stays open while either does, and is kept when the
// second lets it go.
TEST_F(KeptTablesTest, TwoRecordSetsShareTheTableUntilTheLastLetsItGo) {
  NX_Status status;
  NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, m_path, true);
  ASSERT_TRUE(db);
  std::unique_ptr<NX_Recordset> one = Open(status);
  std::unique_ptr<NX_Recordset> two = Open(status);
  ASSERT_EQ(one->GetTable(), two->GetTable());
  Add(status, *one, 2, "Two");
  one.reset();
  EXPECT_EQ(Kept(), nullptr);
  Add(status, *two, 4, "Four");
  EXPECT_EQ(two->GetCount(status), 2);
  NX_DbTable* table = two->GetTable();
  two.reset();
  EXPECT_EQ(Kept(), table);
  EXPECT_EQ(RecIds(), (std::vector<int32_t>{2, 4}));
  ExpectWhole();
}

// What a kept table's indexes held is not taken for the file's when the file changed under
// them: a change rolled back, or the directory read again from other bytes.
TEST_F(KeptTablesTest, AKeptTableFindsTheRecordsAfterARollbackAndAReload) {
  NX_Status status;
  NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, m_path, true);
  ASSERT_TRUE(db);
  {
    std::unique_ptr<NX_Recordset> set = Open(status);
    Add(status, *set, 10, "Ten");
  }
  ASSERT_TRUE(db->Commit(status)) << status.Description().c_str();
  std::filesystem::copy_file(m_folder.HostPath("usr.mrx"), m_folder.HostPath("one.mrx"));

  // Records added under a cache use and dropped: the table was let go with them in its rows.
  {
    NX_DbCacheUse use(0);
    {
      std::unique_ptr<NX_Recordset> set = Open(status);
      Add(status, *set, 20, "Twenty");
      Add(status, *set, 15, "Fifteen");
      EXPECT_EQ(set->GetCount(status), 3);
    }
    ASSERT_NE(Kept(), nullptr);
    db->DropChanges();
    EXPECT_EQ(RecIds(), (std::vector<int32_t>{10}));
    EXPECT_FALSE(Holds(15));
    EXPECT_TRUE(use.End(status)) << status.Description().c_str();
  }
  ExpectWhole();

  // Records added and committed, then the file put back to one record and its directory read
  // again.
  {
    std::unique_ptr<NX_Recordset> set = Open(status);
    Add(status, *set, 30, "Thirty");
    Add(status, *set, 25, "Twenty-five");
  }
  EXPECT_TRUE(Holds(25));
  ASSERT_TRUE(db->Commit(status)) << status.Description().c_str();
  ASSERT_NE(Kept(), nullptr);
  std::filesystem::copy_file(m_folder.HostPath("one.mrx"), m_folder.HostPath("usr.mrx"),
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(db->Load(status)) << status.Description().c_str();
  EXPECT_EQ(RecIds(), (std::vector<int32_t>{10}));
  EXPECT_FALSE(Holds(25));
  EXPECT_TRUE(Holds(10));
  {
    std::unique_ptr<NX_Recordset> set = Open(status);
    Add(status, *set, 12, "Twelve");
  }
  EXPECT_EQ(RecIds(), (std::vector<int32_t>{10, 12}));
  ExpectWhole();
}

// Another opener of the table (the plain one, without indexes) while the database keeps it: the
// kept table goes, so the file's table never has two objects that each think they know it.
TEST_F(KeptTablesTest, AnotherOpenerOfTheTableDropsTheKeptOne) {
  NX_Status status;
  NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, m_path, true);
  ASSERT_TRUE(db);
  {
    std::unique_ptr<NX_Recordset> set = Open(status);
    Add(status, *set, 1, "One");
  }
  ASSERT_NE(Kept(), nullptr);
  {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    NX_DbDbTableCreate reference(m_customer, m_path, false);
    NX_Ptr<NX_DbTable> plain(NX_DbFileTableOpen(status, reference));
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_EQ(plain->Indexes().Count(), 0);
    EXPECT_EQ(Kept(), nullptr);
    NX_DbTable::LetGo(plain);
  }
  // The plain table is not kept: the next open makes the table with its indexes again.
  EXPECT_EQ(Kept(), nullptr);
  {
    std::unique_ptr<NX_Recordset> set = Open(status);
    EXPECT_EQ(set->GetTable()->Indexes().Count(), 11);
    Add(status, *set, 2, "Two");
  }
  EXPECT_EQ(RecIds(), (std::vector<int32_t>{1, 2}));
  ExpectWhole();
}

}  // namespace
