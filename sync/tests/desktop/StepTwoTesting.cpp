/*
 * Sets up one company with one device user in three database files and runs RunSvrToUsr over them.
 * The constructor writes the company and the user to the administration database; the Add helpers
 * then fill the server database, and a run brings its changes to the user database, where a test
 * reads them. DeviceTakesTransfer clears the change flags there, so that a further run starts as
 * it would after a finished sync. The helpers for customers, invoices and lines draw their
 * sequence numbers from one counter.
 */
#include "sync/tests/desktop/StepTwoTesting.h"

#include "NX_Common_V1/NX_Db.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "sync/SvrToUsr.h"
#include "testing/TimeZone.h"

namespace tovalo::testing {

// The databases are created from these schemas, so they must be built before the first fixture
// object; gtest calls this once per suite, ahead of it.
void StepTwoTest::SetUpTestSuite() {
  BuildSchemas();
}

StepTwoTest::StepTwoTest()
    : m_adm(SvrSchema, m_folder.SystemPath("TovaloAdmin.mrx")),
      m_svr(SvrSchema, m_folder.SystemPath("Company.mrx")),
      m_usr(UsrSchema, m_folder.SystemPath("Anna.mrx")) {
  NX_Status status;
  m_admDb = OpenSharedDatabase(status, m_adm.Path(), true);
  m_svrDb = OpenSharedDatabase(status, m_svr.Path(), true);
  m_usrDb = OpenSharedDatabase(status, m_usr.Path(), true);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  m_clock.SetLocalSeconds(LocalSeconds(2004, 2, 11, 10, 0, 0));
  // The company comes first because its new RecId is written into the user's record, kCompany,
  // below.
  m_companyRecId = m_adm.Add(700, {{705, m_svr.Path().CStr()}, {713, "1"}});
  m_userRecId = m_adm.Add(300, {{fid::kUserName, "Anna"},
                                {306, m_usr.Path().CStr()},
                                {fid::kCompany, std::to_string(m_companyRecId)},
                                {316, "Anna"},
                                {fid::kCustomerPermission, "256"},
                                {fid::kSalesRepFilter, "<all>"},
                                {fid::kCustomerTypeFilter, "<all>"},
                                {348, "100"},
                                {352, "32"},
                                {371, "100"},
                                {374, "32"},
                                {fid::kInvoiceHistory, "100"},
                                {fid::kInvoicePermission, "32"},
                                {446, "100"},
                                {449, "32"},
                                {fid::kItemPermission, "68"},
                                {fid::kNonInventoryPermission, "68"},
                                {fid::kServicePermission, "68"},
                                {fid::kVendorPermission, "256"}});
}

SyncStepParams StepTwoTest::Params(int32_t syncResolution) const {
  SyncStepParams params;
  params.admPath = m_adm.Path();
  params.svrPath = m_svr.Path();
  params.usrPath = m_usr.Path();
  params.syncResolution = syncResolution;
  params.userRecId = m_userRecId;
  return params;
}

NX_Status StepTwoTest::Run(int32_t syncResolution) {
  NX_Status status;
  RunSvrToUsr(status, Params(syncResolution));
  return status;
}

void StepTwoTest::RunOk(int32_t syncResolution) {
  const NX_Status status = Run(syncResolution);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
}

int32_t StepTwoTest::AddDeviceRecord(int32_t tableId, FieldTexts values) {
  // Svr_RecId 0 marks a record that has no server counterpart yet. The vector is the method's own
  // copy, so the caller's values stay as they were.
  values.push_back({tableId + 3, "0"});
  return m_usr.Add(tableId, values);
}

DbRow StepTwoTest::UserCopy() const {
  const std::vector<DbRow> rows = m_usr.Rows(300);
  return rows.empty() ? DbRow() : rows.front();
}

void StepTwoTest::DeviceTakesTransfer() {
  NX_SchemaIterator<NX_SchemaTable> it;
  for (UsrSchema.GetTableIterator(it); it.Get(); it.Next()) {
    NX_SchemaTable* table = it.Get();
    const NX_SchemaField* flagsField = table->FindFieldByName("SyncFlags");
    if (!flagsField || table->GetId() == 100 || table->GetId() == 600) continue;
    NX_Status status;
    NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_usr.Path(), table, -1);
    ASSERT_TRUE(set) << status.Description().c_str();
    while (status.IsGood() && !set->IsBOF() && !set->IsEOF()) {
      NX_FieldValue* flags = set->GetRecord()->FieldByDef(flagsField, true);
      if ((flags->GetI32() & HST_DEL) != 0) {
        // The next record moves into the deleted one's place, so the loop returns to the same
        // position; MoveNext would skip one. With three records, deleting position 1 leaves two,
        // and position 1 is the former 2; deleting the last gives a position equal to the count,
        // and the walk ends.
        const int32_t position = set->GetPosition();
        ASSERT_TRUE(set->Delete(status)) << status.Description().c_str();
        if (position >= set->GetCount(status)) break;
        set->MoveTo(status, position);
        continue;
      }
      // Bits of the device's own changes, such as SF_PDA_MOD, stay set, so that work is still
      // waiting for the server.
      flags->SetI32(flags->GetI32() & ~(SF_HST_NEW | SF_HST_MOD));
      ASSERT_TRUE(set->Update(status)) << status.Description().c_str();
      set->MoveNext(status);
    }
    // The loop also ends on a failed move, which shows up only here.
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  }
}

int32_t StepTwoTest::AddCustomer(const std::string& name, const FieldTexts& more) {
  // The key in 1905 is made from the name, so two customers of a test need different names.
  FieldTexts values = {{fid::kCustomerName, name},
                       {1905, "C-" + name},
                       {fid::kCustomerEditSequence, std::to_string(++m_sequence)}};
  values.insert(values.end(), more.begin(), more.end());
  return m_svr.Add(1900, values);
}

int32_t StepTwoTest::AddInvoice(int32_t customer, const std::string& number,
                                const std::string& date, const FieldTexts& more) {
  FieldTexts values = {{fid::kInvoiceCustomer, std::to_string(customer)},
                       {fid::kInvoiceNumber, number},
                       {fid::kInvoiceDate, date},
                       {8105, "T-" + number},
                       {fid::kInvoiceEditSequence, std::to_string(++m_sequence)}};
  values.insert(values.end(), more.begin(), more.end());
  return m_svr.Add(8100, values);
}

int32_t StepTwoTest::AddInvoiceLine(int32_t invoice, const FieldTexts& more) {
  // The line takes its own number from the shared counter: after a first customer (1) and invoice
  // (2), the first line gets 3.
  FieldTexts values = {{fid::kLineHeader, std::to_string(invoice)},
                       {8306, std::to_string(++m_sequence)},
                       {fid::kLineItemType, "12"}};
  values.insert(values.end(), more.begin(), more.end());
  return m_svr.Add(8300, values);
}

}  // namespace tovalo::testing
