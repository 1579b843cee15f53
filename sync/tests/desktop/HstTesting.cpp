/*
 * Builds the simulated company and the two databases that the step tests share, then runs step 1
 * or step 6 on them and reads the results back. Each run goes through one template, which copies
 * the shared parameters, wraps the step in a cache use and merges the two outcomes into one
 * status. The remaining methods look at what a run left behind, in the server tables or in the
 * company's own record of its traffic.
 */
#include "sync/tests/desktop/HstTesting.h"

#include "NX_Common_V1/NX_Db.h"
#include "datamodel/Schemas.h"
#include "sync/HstToSvr.h"
#include "sync/SvrToHst.h"

namespace hsttest {

HstTest::HstTest(const std::string& fixture)
    : m_company(fixture),
      m_adm(SvrSchema, m_folder.SystemPath("TovaloAdmin.mrx")),
      m_svr(SvrSchema, m_folder.SystemPath("Company.mrx")) {
  NX_Status status;
  m_admDb = OpenSharedDatabase(status, m_adm.Path(), true);
  m_svrDb = OpenSharedDatabase(status, m_svr.Path(), true);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  // The company goes in before the user, because its RecId is the value that ties the user to it
  // in field 307.
  m_companyRecId = m_adm.Add(700, {{704, m_company.Path()},
                                   {705, m_svr.Path().CStr()},
                                   {710, std::to_string(CF_QUICKBOOKS_WINS)},
                                   {713, "1"}});
  m_userRecId = m_adm.Add(300, {{305, "Anna"},
                                {307, std::to_string(m_companyRecId)},
                                {348, "100"},
                                {371, "100"},
                                {380, "100"},
                                {446, "100"}});
  m_params.admPath = m_adm.Path();
  m_params.svrPath = m_svr.Path();
  m_params.qbFilePath = NX_Path(m_company.Path().c_str());
  m_params.folder = m_folder.SystemPath("");
  m_params.companyRecId = m_companyRecId;
  // The company stays loaded, so its traffic record spans the test's runs.
  QB();
}

HstTest::~HstTest() = default;

namespace {

// The parameters come by value, so the resolution set for one run does not stay in the fixture's
// own. The after callback sees the step while it still exists.
template <class Step, class After>
void RunStep(NX_Status& status, SyncStepParams params, int32_t syncResolution, After after) {
  params.syncResolution = syncResolution;
  NX_DbCacheUse use(2);
  {
    // The inner block destroys the step before the cache use ends.
    Step step(SvrSchema);
    step.Run(status, params);
    after(step);
  }
  // A failure at the end of the cache use is reported only when the step succeeded; otherwise the
  // step's own error stands.
  NX_Status ended;
  use.End(ended);
  if (status.IsGood() && ended.Failed()) status = ended;
}

}  // namespace

void HstTest::Step1(NX_Status& status, int32_t syncResolution) {
  RunStep<HstToSvr>(status, m_params, syncResolution, [](HstToSvr&) {});
}

void HstTest::Step6(NX_Status& status, int32_t syncResolution) {
  RunStep<SvrToHst>(status, m_params, syncResolution,
                    [this](SvrToHst& step) { m_refused = step.Refused(); });
}

NX_Status HstTest::Step1(int32_t syncResolution) {
  NX_Status status;
  Step1(status, syncResolution);
  return status;
}

NX_Status HstTest::Step6(int32_t syncResolution) {
  NX_Status status;
  Step6(status, syncResolution);
  return status;
}

void HstTest::Step1Ok(int32_t syncResolution) {
  const NX_Status status = Step1(syncResolution);
  // The assertion leaves only this helper, so a test that must not go on has to check
  // HasFatalFailure itself.
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
}

void HstTest::Step6Ok(int32_t syncResolution) {
  const NX_Status status = Step6(syncResolution);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
}

std::string HstTest::Key(const std::string& kind, const std::string& name) {
  std::string key = QB().KeyOf(kind, name);
  // This failure is not fatal: the test goes on with an empty key.
  EXPECT_FALSE(key.empty()) << kind << " " << name;
  return key;
}

std::string HstTest::EditSequence(const std::string& key) {
  const std::string shown = QB().Show(key);
  const size_t begin = shown.find("<EditSequence>");
  if (begin == std::string::npos) return std::string();
  const size_t end = shown.find("</EditSequence>", begin);
  // The opening tag is 14 characters long. With the tag at 0 and the closing tag at 17, the value
  // is the 3 characters from 14.
  return shown.substr(begin + 14, end - begin - 14);
}

DbRow HstTest::Find(int32_t tableId, int32_t fieldId, const std::string& text) const {
  for (const DbRow& row : m_svr.Rows(tableId)) {
    if (row.Text(fieldId) == text) return row;
  }
  return DbRow();
}

std::map<int32_t, TableRows> HstTest::Snapshot() const {
  std::map<int32_t, TableRows> tables;
  NX_SchemaIterator<NX_SchemaTable> it;
  for (SvrSchema.GetTableIterator(it); it.Get(); it.Next()) {
    // A table without records still gets an entry, so two snapshots have the same keys.
    if (IsHstToSvrTable(it.Get()->GetId()))
      tables[it.Get()->GetId()] = m_svr.Rows(it.Get()->GetId());
  }
  return tables;
}

std::vector<std::string> HstTest::Requests() {
  std::vector<std::string> requests;
  for (const plat::qb::TrafficEntry& entry : QB().Traffic()) {
    requests.push_back(entry.request + " " + std::to_string(entry.statusCode));
  }
  // Clearing here makes the next call start with the requests that follow.
  QB().ClearTraffic();
  return requests;
}

}  // namespace hsttest
