// The engine over both storages: one record-set scenario over the Invoice table gives the same
// records in the same order in a .mrx file and on the handheld, and the Palm database stays
// sound after it.
#include <memory>

#include "Conduit/tests/ConduitTestSupport.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/SchemaTables.h"
#include "testing/DbTestSupport.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using namespace conduittest;

// The device Invoice definition with the desktop's device file opener: the same fields and
// indexes, kept in a .mrx file.
class MrxInvoiceDefinition {
 public:
  // The table number and name match the device's, but the opener comes from the desktop list, and
  // that is what puts the records in a .mrx file.
  MrxInvoiceDefinition() : m_row{8100, "Invoice", AP_FindOpener(AP_DesktopDeviceOpeners, 8100)} {
    // The dictionary covers many tables and ends with a marker row, so it is walked to the end and
    // only rows of table 8100 are taken.
    for (const NX_SchemaFieldRow* row = PdaFieldDictionary; !NX_IsEndRow(*row); ++row) {
      if (row->tableId == 8100) m_table.AddField(new NX_SchemaFieldDef(row));
    }
  }
  NX_SchemaTable* Table() { return &m_table; }

 private:
  NX_SchemaTableRow m_row;
  // Keeps the address of m_row, so m_row must be declared first and the object must not be copied
  // or moved.
  NX_SchemaTableDef m_table{&m_row};
};

using ReferenceMaker = std::function<std::unique_ptr<NX_TableCreate>()>;

// Runs the scenario and answers what it saw, a line per step.
std::vector<std::string> Scenario(NX_SchemaTable* table, const ReferenceMaker& reference) {
  std::vector<std::string> seen;
  auto open = [&](int32_t orderBy, NX_FilterWhere* where = nullptr) {
    auto set = std::make_unique<NX_Recordset>(new NX_Filter(table, where, orderBy));
    NX_Status status;
    // Each opening gets a create object of its own, which lives until the lambda returns.
    std::unique_ptr<NX_TableCreate> ref = reference();
    EXPECT_TRUE(set->Open(status, *ref)) << status.Description().c_str();
    return set;
  };
  auto walk = [&](NX_Recordset& set, const std::string& what) {
    NX_Status status;
    std::string line = what + ":";
    // A failed move also ends the loop; the check after it tells an error from a true end.
    for (set.MoveFirst(status); !set.IsEOF() && status.IsGood(); set.MoveNext(status)) {
      line += " " + std::to_string(set.FieldById(8101)->GetI32());
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    seen.push_back(line);
  };
  auto set = open(8101);
  NX_Status status;
  struct Row {
    int32_t recId;
    const char* ref;
    const char* customer;
    const char* job;
    int32_t customerRecId;
  };
  // RecIds are out of order, R-3 occurs twice, "adams" and "Adams" differ only in case, and two
  // jobs are empty. Both storages must agree on ties, case and empty keys.
  const Row rows[] = {{7, "R-7", "Mason", "Roof", 2},  {3, "R-3", "adams", "", 1},
                      {9, "A-1", "Mason", "Deck", 2},  {1, "R-1", "Zed", "Shed", 3},
                      {5, "R-3", "Adams", "Porch", 1}, {4, "B-2", "Mason", "", 2}};
  for (const Row& r : rows) {
    set->AddNew(status);
    set->FieldById(8101)->SetI32(r.recId);
    set->FieldById(8119)->SetString(r.ref);
    set->FieldById(8112)->SetString(r.customer);
    set->FieldById(8113)->SetString(r.job);
    set->FieldById(8110)->SetI32(r.customerRecId);
    EXPECT_TRUE(set->Update(status)) << status.Description().c_str();
  }
  // The rows leave 8146 and 8118 unset, so these orders test how records without a value of their
  // own are arranged.
  const int32_t orders[] = {8101, 8119, 8110, 8112, 8113, 8146, 8118};
  for (int32_t order : orders) {
    auto byIndex = open(order);
    walk(*byIndex, "order " + std::to_string(order));
  }
  NX_FieldValue* customer = NX_Record::NewValue(table->FindFieldById(8110));
  customer->SetI32(2);
  // The value goes to the filter and is not deleted here, unlike the seek key below. Records 7, 9
  // and 4 have customer 2.
  auto filtered = open(8110, new NX_FilterWhereExact(customer));
  walk(*filtered, "customer 2");
  auto byRef = open(8119);
  NX_FieldValue* key = NX_Record::NewValue(table->FindFieldById(8119));
  key->SetString("R-3");
  // Two records carry R-3, so the line also records which of them the seek stops on.
  const bool found = byRef->Seek(status, key);
  delete key;
  seen.push_back("seek R-3: " + std::to_string(found) + " " +
                 std::to_string(byRef->FieldById(8101)->GetI32()));
  seen.push_back("find 4: " + std::to_string(set->FindRecId(status, 4)) + " " +
                 std::to_string(set->GetPosition()));
  // An update that moves the record in the name index.
  auto byName = open(8112);
  EXPECT_TRUE(byName->FindRecId(status, 3));
  // Record 3 moves from "adams" to a place between Mason and Zed.
  byName->FieldById(8112)->SetString("Young");
  EXPECT_TRUE(byName->Update(status)) << status.Description().c_str();
  walk(*byName, "after update");
  EXPECT_TRUE(byName->FindRecId(status, 9));
  EXPECT_TRUE(byName->Delete(status)) << status.Description().c_str();
  // Where the set stands after a deletion is part of the comparison.
  seen.push_back("after delete stands on " + std::to_string(byName->FieldById(8101)->GetI32()));
  walk(*byName, "after delete");
  auto byJob = open(8113);
  walk(*byJob, "jobs");
  EXPECT_TRUE(set->DeleteAll(status)) << status.Description().c_str();
  set->Refresh(status);
  seen.push_back("after delete all: " + std::to_string(set->GetCount(status)));
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  // Released by hand while the lock is held: at the return the lock would go first, being declared
  // last, and the sets would close without it.
  set.reset();
  byName.reset();
  byJob.reset();
  byRef.reset();
  filtered.reset();
  return seen;
}

class PalmRecordsetTest : public PalmTest {};

TEST_F(PalmRecordsetTest, ARecordSetScenarioSeesTheSameRecordsOverBothStorages) {
  tovalo::testing::DbTestFolder folder;
  MrxInvoiceDefinition mrx;
  const NX_Path path = folder.SystemPath("invoice.mrx");
  const std::vector<std::string> inFile = Scenario(
      mrx.Table(), [&] { return std::make_unique<NX_DbDbTableCreate>(nullptr, path, true); });
  const std::vector<std::string> onPalm =
      Scenario(Pda(8100), [] { return std::make_unique<NX_TableCreate>(nullptr, true); });
  EXPECT_EQ(onPalm, inFile);
  // Guards the access to the first line below; a full run gives fifteen lines.
  ASSERT_GE(inFile.size(), 12u);
  // One line is checked against a fixed answer, since both storages could otherwise agree on the
  // same wrong order.
  EXPECT_EQ(inFile[0], "order 8101: 1 3 4 5 7 9");
  Again();
  const std::vector<std::string> problems = palmstore::CheckFolder(Folder());
  // The first problem is read only if the check fails, so an empty list is not indexed.
  EXPECT_TRUE(problems.empty()) << problems[0];
}

}  // namespace
