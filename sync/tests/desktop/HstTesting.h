// Support for the tests of the steps with QuickBooks (1 and 6): a simulated company made from a
// fixture, the administration database with the company and one user, the company's server
// database, and runs of the steps as the step threads run them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Status.h"
#include "platform/qb/tests/QbTestSupport.h"
#include "sync/SyncStep.h"
#include "sync/tests/desktop/QbTesting.h"
#include "testing/DbFixture.h"
#include "testing/DbTestSupport.h"

namespace hsttest {

using tovalo::testing::DbRow;
using tovalo::testing::FieldTexts;
using tovalo::testing::TestDb;

// A table's records, each as its field values, in RecId order.
using TableRows = std::vector<DbRow>;

// A status that answers "stop" to the progress report of that text.
class StoppingStatus : public NX_Status {
 public:
  explicit StoppingStatus(std::string stopAt) : m_stopAt(std::move(stopAt)) {}
  bool Progress(const char* text, int32_t step, int32_t total) override {
    reports.emplace_back(text);
    return m_stopAt != text;
  }
  std::vector<std::string> reports;

 private:
  std::string m_stopAt;
};

// The fixture's parts are public, so that the tables of cases can reach them.
class HstTest : public synctest::QbTest {
 public:
  // The Canadian fixture company; one user (Anna) whose history settings ask for everything.
  explicit HstTest(const std::string& fixture = "company_ca.xml");
  ~HstTest() override;

  // Runs step 1 or step 6 under a mode-2 cache use, as the step threads do.
  NX_Status Step1(int32_t syncResolution = CF_QUICKBOOKS_WINS);
  NX_Status Step6(int32_t syncResolution = CF_QUICKBOOKS_WINS);
  // The same with a status of the caller's (one that answers progress reports).
  void Step1(NX_Status& status, int32_t syncResolution);
  void Step6(NX_Status& status, int32_t syncResolution);
  void Step1Ok(int32_t syncResolution = CF_QUICKBOOKS_WINS);
  void Step6Ok(int32_t syncResolution = CF_QUICKBOOKS_WINS);
  // The parameters the runs use; a test may change them first.
  SyncStepParams& Params() { return m_params; }
  // The records QuickBooks refused in the last step 6.
  int32_t Refused() const { return m_refused; }

  plat::qb::CompanyControl& QB() { return m_company.Control(); }
  // The company's key of an object of a kind ("Customer") by its full name.
  std::string Key(const std::string& kind, const std::string& name);
  std::string EditSequence(const std::string& key);

  // The server record of a table whose text field holds the text (the first one); empty when
  // none does.
  DbRow Find(int32_t tableId, int32_t fieldId, const std::string& text) const;
  // The server record that mirrors a company object (by ListID or TxnID, field T + 5).
  DbRow Mirror(int32_t tableId, const std::string& key) const {
    return Find(tableId, tableId + 5, key);
  }
  // Every record of every table step 1 writes.
  std::map<int32_t, TableRows> Snapshot() const;
  // The requests the company received since the last call, each as its name and the status
  // code of its answer ("CustomerAddRq 0").
  std::vector<std::string> Requests();

  using QbTest::Logged;
  using QbTest::LogLines;
  using QbTest::WorkFile;
  void ClearLog() { m_log.Clear(); }
  void Advance(int64_t millis) { m_clock.Advance(millis); }

  qbtest::SimCompany m_company;
  tovalo::testing::DbTestFolder m_folder;
  TestDb m_adm;
  TestDb m_svr;
  NX_Ptr<NX_DbFile> m_admDb;
  NX_Ptr<NX_DbFile> m_svrDb;
  int32_t m_companyRecId = 0;
  int32_t m_userRecId = 0;
  SyncStepParams m_params;
  int32_t m_refused = 0;
};

}  // namespace hsttest
