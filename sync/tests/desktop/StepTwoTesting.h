// Support for the tests of step 2: the three databases of a company with one device user in a
// fresh folder, a virtual clock, and a run of the step as the step threads run it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Status.h"
#include "platform/os/plat_clock.h"
#include "sync/SyncStep.h"
#include "testing/DbFixture.h"
#include "testing/DbTestSupport.h"

namespace tovalo::testing {

// Field ids of the tables the tests fill.
namespace fid {
// UserConfig
constexpr int32_t kUserName = 305;
constexpr int32_t kUserSyncFlags = 304;
constexpr int32_t kCompany = 307;
constexpr int32_t kLastSync = 318;
constexpr int32_t kCustomerPermission = 343;
constexpr int32_t kSalesRepFilter = 346;
constexpr int32_t kCustomerTypeFilter = 347;
constexpr int32_t kInvoiceHistory = 380;
constexpr int32_t kInvoicePermission = 383;
constexpr int32_t kInvoicePrefix = 384;
constexpr int32_t kInvoiceNo = 381;
constexpr int32_t kInvoiceNoChanged = 382;
constexpr int32_t kItemPermission = 400;
constexpr int32_t kNonInventoryPermission = 404;
constexpr int32_t kServicePermission = 410;
constexpr int32_t kVendorPermission = 461;
constexpr int32_t kBarcode = 465;
// Customer
constexpr int32_t kCustomerFlags = 1904;
constexpr int32_t kCustomerEditSequence = 1908;
constexpr int32_t kCustomerName = 1909;
constexpr int32_t kCustomerParent = 1912;
constexpr int32_t kCustomerType = 1943;
constexpr int32_t kCustomerSalesRep = 1947;
constexpr int32_t kBalance = 1948;
constexpr int32_t kTotalBalance = 1951;
constexpr int32_t kCreditLimit = 1958;
// Invoice and its lines
constexpr int32_t kInvoiceFlags = 8104;
constexpr int32_t kInvoiceEditSequence = 8108;
constexpr int32_t kInvoiceCustomer = 8110;
constexpr int32_t kInvoiceDate = 8118;
constexpr int32_t kInvoiceNumber = 8119;
constexpr int32_t kInvoiceKeepOpen = 8163;
constexpr int32_t kLineFlags = 8304;
constexpr int32_t kLineItemType = 8308;
constexpr int32_t kLineHeader = 8309;
constexpr int32_t kLineItem = 8311;
}  // namespace fid

// The fixture's parts are public so that a test can build several worlds of its own.
class StepTwoTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();

  // Wednesday 11 February 2004, 10:00; a company (Barcode 1) whose user may receive everything:
  // all customers, every transaction of every kind, every item kind, balances and costs.
  StepTwoTest();

  // The parameters of a step's run for the user.
  SyncStepParams Params(int32_t syncResolution = CF_QUICKBOOKS_WINS) const;
  // Runs step 2 for the user under a mode-2 cache use, as the step threads do.
  NX_Status Run(int32_t syncResolution = CF_QUICKBOOKS_WINS);
  // Runs it and expects success.
  void RunOk(int32_t syncResolution = CF_QUICKBOOKS_WINS);

  // The user's copy of a server record (found by its Svr_RecId, field T + 3).
  DbRow Copy(int32_t tableId, int32_t svrRecId) const {
    return m_usr.RowWhere(tableId, tableId + 3, svrRecId);
  }
  // A user record standing for the device's own work: RecId from the user database.
  int32_t AddDeviceRecord(int32_t tableId, FieldTexts values);
  // Changes the user's settings in the administration database.
  void SetUser(const FieldTexts& values) { m_adm.Set(300, m_userRecId, values); }
  // The settings record in the user database.
  DbRow UserCopy() const;
  // A first sync of the settings alone (the company has no records yet), taken by the
  // device: the user's copy of UserConfig then records the settings as applied.
  void SettingsApplied() {
    RunOk();
    DeviceTakesTransfer();
  }
  // The transfer a device makes after a sync: records marked 0x04 leave the user database,
  // the others lose 0x01 and 0x02.
  void DeviceTakesTransfer();

  // Adds a server customer; answers its RecId.
  int32_t AddCustomer(const std::string& name, const FieldTexts& more = {});
  // Adds a server invoice of the customer dated "yyyy-mm-dd"; answers its RecId.
  int32_t AddInvoice(int32_t customer, const std::string& number, const std::string& date,
                     const FieldTexts& more = {});
  int32_t AddInvoiceLine(int32_t invoice, const FieldTexts& more = {});

  DbTestFolder m_folder;
  // The three databases stay open between the test's own reads and writes.
  NX_Ptr<NX_DbFile> m_admDb;
  NX_Ptr<NX_DbFile> m_svrDb;
  NX_Ptr<NX_DbFile> m_usrDb;
  plat::VirtualClock m_clock;
  plat::ScopedClock m_useClock{m_clock};
  TestDb m_adm;
  TestDb m_svr;
  TestDb m_usr;
  int32_t m_companyRecId = 0;
  int32_t m_userRecId = 0;
  int32_t m_sequence = 0;
};

}  // namespace tovalo::testing
