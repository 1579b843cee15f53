// Support of the conduit's tests: schemas with the conduit's openers, a HotSync over a fresh
// device store, and short forms for Palm tables and records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Conduit/ConduitMessages.h"
#include "Conduit/NX_DbPalm.h"
#include "Conduit/PalmOpeners.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "datamodel/Schemas.h"
#include "platform/palm/plat_palm_host.h"
#include "platform/palm/syncmgr.h"
#include "platform/palm/tests/PalmTestSupport.h"
#include "testing/TempFolder.h"

namespace conduittest {

// A HotSync of user "Ann" over a fresh store for each test, the conduit's schemas and rows.
class PalmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildSchemas(AP_ConduitOpeners());
    AP_ConduitAddMessageRows();
  }
  void SetUp() override {
    plat::PalmResetAll();
    plat::PalmSetClock(1700000000);
    ASSERT_EQ(plat::PalmBeginHotSync(m_store.Path(), "Ann"), SYNC_OK);
  }
  void TearDown() override { plat::PalmEndHotSync(); }

  std::string Folder() const { return plat::PalmUserFolder(m_store.Path(), "Ann"); }
  std::string DatabaseFile(const char* name) const { return Folder() + "/" + name + ".pdb"; }
  // Ends the HotSync (folding every change into the PDB files) and begins the next.
  void Again() {
    ASSERT_EQ(plat::PalmEndHotSync(), SYNC_OK);
    ASSERT_EQ(plat::PalmBeginHotSync(m_store.Path(), "Ann"), SYNC_OK);
  }

  static NX_SchemaTable* Pda(int32_t tableId) { return PdaSchema.FindTableById(tableId); }
  // Opens a device table through its schema table's opener.
  static NX_Ptr<NX_DbTable> Open(NX_Status& status, int32_t tableId, bool create = true) {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    const NX_TableCreate reference(Pda(tableId), create);
    return NX_Ptr<NX_DbTable>(Pda(tableId)->GetOpener()(status, reference));
  }
  static void Release(NX_Ptr<NX_DbTable>& table) {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    table = nullptr;
  }
  static NX_DbPalmConduit* Palm(const NX_Ptr<NX_DbTable>& table) {
    return static_cast<NX_DbPalmConduit*>(table.Get());
  }
  // An Invoice record.
  static void SetInvoice(NX_Record& record, int32_t recId, const char* ref, const char* customer,
                         int32_t customerRecId = 1, const char* job = "") {
    NX_SchemaTable* table = Pda(8100);
    record.FieldByDef(table->FindFieldById(8101), true)->SetI32(recId);
    record.FieldByDef(table->FindFieldById(8119), true)->SetString(ref);
    record.FieldByDef(table->FindFieldById(8112), true)->SetString(customer);
    record.FieldByDef(table->FindFieldById(8113), true)->SetString(job);
    record.FieldByDef(table->FindFieldById(8110), true)->SetI32(customerRecId);
  }
  // The record ids of the open database in index order.
  static std::vector<uint32_t> Ids(uint8_t handle) { return palmtest::Ids(handle); }
  static std::vector<uint8_t> FileBytes(const std::string& path) {
    const std::string text = tovalo::testing::TempFolder::ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
  }

  tovalo::testing::TempFolder m_store;
};

}  // namespace conduittest
