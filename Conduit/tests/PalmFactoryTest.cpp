// The Palm table factory: every device-format table opens as a Palm table with the indexes of
// the device file openers, one object per open table, and the failures of the open.
#include <typeinfo>

#include "Conduit/tests/ConduitTestSupport.h"
#include "datamodel/TableRegistries.h"
#include "testing/DbTestSupport.h"

namespace {

using namespace conduittest;

class PalmFactoryTest : public PalmTest {};

// The indexes of a table as "kind id" words.
std::string IndexList(NX_DbTable& table) {
  std::string out;
  for (int32_t i = 0; i < table.Indexes().Count(); ++i) {
    NX_DbIndex* index = table.Indexes().GetAt(i);
    out += std::string(typeid(*index).name()) + " " + std::to_string(index->GetId()) + ";";
  }
  return out;
}

TEST_F(PalmFactoryTest, EveryDeviceTableOpensAsAPalmTableWithTheDeviceIndexes) {
  tovalo::testing::DbTestFolder mrx;
  int32_t tables = 0;
  for (const NX_SchemaTableRow& row : PdaTableRegistry) {
    if (NX_IsEndRow(row)) break;
    ++tables;
    NX_SchemaTable* schemaTable = Pda(row.id);
    ASSERT_NE(schemaTable, nullptr);
    ASSERT_EQ(schemaTable->GetOpener(), &AP_OpenPalmTable) << row.name;
    NX_Status status;
    NX_Ptr<NX_DbTable> palm = Open(status, row.id);
    ASSERT_TRUE(status.IsGood()) << row.name << ": " << status.Description().c_str();
    ASSERT_TRUE(palm->IsA(NX_DbPalmConduit::ClassName()));
    EXPECT_EQ(Palm(palm)->DatabaseName(), NX_String("MRX_") + row.name);
    EXPECT_EQ(Palm(palm)->Creator(), 0x5A727634u);
    // The same indexes as the device file opener gives the table in a .mrx file.
    NX_Ptr<NX_DbTable> file;
    {
      NX_PtrArray& list = NX_DbTable::OpenTableList();
      NX_AutoLock lock(list.GetLock());
      const NX_DbDbTableCreate reference(schemaTable, mrx.SystemPath("device.mrx"), true);
      file = AP_FindOpener(AP_DesktopDeviceOpeners, row.id)(status, reference);
    }
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_EQ(IndexList(*palm), IndexList(*file)) << row.name;
    EXPECT_EQ(Ids(Palm(palm)->Handle()).size(), static_cast<size_t>(palm->IndexRowCount()));
    Release(file);
    Release(palm);
  }
  EXPECT_EQ(tables, 47);
  EXPECT_EQ(AP_PalmDeviceOpeners.size(), 47u);
}

TEST_F(PalmFactoryTest, AnOpenTableIsAnsweredAgainWithoutOpeningItsDatabase) {
  NX_Status status;
  NX_Ptr<NX_DbTable> first = Open(status, 8100);
  const uint32_t opens =
      plat::PalmCallCount(plat::PalmOp::kOpenDb) + plat::PalmCallCount(plat::PalmOp::kCreateDb);
  NX_Ptr<NX_DbTable> second = Open(status, 8100);
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(
      plat::PalmCallCount(plat::PalmOp::kOpenDb) + plat::PalmCallCount(plat::PalmOp::kCreateDb),
      opens);
  // A second table while the first lives: the Sync Manager's one open database.
  NX_Ptr<NX_DbTable> other = Open(status, 100);
  EXPECT_EQ(status.Description(),
            NX_String("SYNCERR_TOO_MANY_OPEN_FILES returned from ::SyncOpenDB(MRX_Control).\n"
                      "Only one db may be open at a time."));
  Release(other);
  Release(second);
  Release(first);
}

TEST_F(PalmFactoryTest, AClosedTableIsNeverAnsweredAgain) {
  NX_Status status;
  NX_Ptr<NX_DbTable> missing = Open(status, 2900, false);
  EXPECT_EQ(status.Description().Left(29), NX_String("Failed to open PDA database '"));
  EXPECT_EQ(Palm(missing)->Handle(), 0);
  status.Reset();
  // While the closed one is still held, the next open builds a fresh table over a new database.
  NX_Ptr<NX_DbTable> fresh = Open(status, 2900, true);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_NE(fresh.Get(), missing.Get());
  EXPECT_NE(Palm(fresh)->Handle(), 0);
  Release(missing);
  Release(fresh);
  Again();
  EXPECT_FALSE(FileBytes(DatabaseFile("MRX_Item")).empty());
}

}  // namespace
