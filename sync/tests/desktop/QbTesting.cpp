/*
 * Prepares the surroundings the QuickBooks tests run in and puts a recording layer between the
 * engine and another processor factory. A processor created through Interposer passes its calls to
 * the inner one, while the count, the recorded texts and the planned failure live in the
 * Interposer, so numbering runs on across processors and sessions. The remaining functions compare
 * a text with its golden file and build answers for tests that need no company.
 */
#include "sync/tests/desktop/QbTesting.h"

#include <cstdlib>
#include <fstream>
#include <optional>

#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"

namespace synctest {

// Runs once before the suite's first test, because the tests take their tables from the schemas
// built here.
void QbTest::SetUpTestSuite() {
  BuildSchemas();
}

QbTest::QbTest() {
  // The members are built before this body runs, so the time zone is already fixed at UTC when the
  // local time is worked out.
  m_clock.SetLocalSeconds(
      tovalo::testing::LocalSeconds(kTodayYear, kTodayMonth, kTodayDay, 10, 30, 0));
  plat::SetWorkFolder(m_work.Path());
}

QbTest::~QbTest() {
  // Runs before m_work is destroyed, so the setting does not outlast the folder it names.
  plat::SetWorkFolder("");
}

std::string QbTest::WorkFile(const std::string& name) const {
  return tovalo::testing::TempFolder::ReadFile(m_work.File(name));
}

// Looks at each line by itself: a text that spans two logged lines is not found.
bool QbTest::Logged(const std::string& text) const {
  for (const std::string& line : m_log.Lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Being a map, it is iterated in alphabetical order of the names and not in the order written
// here.
const std::map<std::string, int32_t> kKindTables = {
    {"Account", 1100},
    {"Class", 1300},
    {"JobType", 5500},
    {"PaymentMethod", 5900},
    {"SalesRep", 6100},
    {"TaxCode", 6300},
    {"ShipMethod", 6500},
    {"StandardTerms", 6700},
    {"DateDrivenTerms", 2500},
    {"CustomerType", 2300},
    {"CustomerMsg", 2100},
    {"Customer", 1900},
    {"Vendor", 6900},
    {"ItemDiscount", 5100},
    {"ItemOtherCharge", 3700},
    {"ItemPayment", 3900},
    {"ItemSubtotal", 5300},
    {"ItemGroup", 3100},
    {"ItemInventory", 2900},
    {"ItemService", 4900},
    {"ItemNonInventory", 3500},
    {"VendorType", 7100},
    {"ItemInventoryAssembly", 3000},
    {"Invoice", 8100},
    {"Estimate", 7700},
    {"CreditMemo", 7300},
    {"PurchaseOrder", 8500},
};

// Holds a reference to its Interposer, which must therefore outlive every processor it created.
class Interposer::Processor final : public plat::qb::RequestProcessor {
 public:
  Processor(Interposer& owner, std::unique_ptr<plat::qb::RequestProcessor> inner)
      : m_owner(owner), m_inner(std::move(inner)) {}

  int32_t OpenConnection(const std::string& appId, const std::string& appName) override {
    return m_inner->OpenConnection(appId, appName);
  }
  int32_t BeginSession(const std::string& file, int32_t mode, std::string* ticket) override {
    return m_inner->BeginSession(file, mode, ticket);
  }
  int32_t QBXMLVersionsForSession(const std::string& ticket,
                                  std::optional<std::vector<std::string>>* versions) override {
    return m_inner->QBXMLVersionsForSession(ticket, versions);
  }
  int32_t ProcessRequest(const std::string& ticket, const std::string& request,
                         std::optional<std::string>* response) override {
    // Counted and recorded before anything can fail, so a request that is made to fail also has
    // its number and its text. Counting starts at 1, so the initial -1 in m_failAt and m_exitAfter
    // never matches.
    const int32_t n = ++m_owner.m_count;
    m_owner.m_requests.push_back(request);
    if (n == m_owner.m_failAt) {
      // The inner processor is not called, so the company stays unchanged and the response
      // untouched.
      plat::qb::SetErrorDescription("The connection to QuickBooks was lost.");
      return m_owner.m_hresult;
    }
    const int32_t hresult = m_inner->ProcessRequest(ticket, request, response);
    // The company has handled the request by now. _Exit runs no destructors or exit handlers, as
    // in a crash.
    if (n == m_owner.m_exitAfter) std::_Exit(9);
    // Kept only if there is an answer, so Answers can be shorter than Requests and their positions
    // need not match.
    if (*response) m_owner.m_answers.push_back(**response);
    return hresult;
  }
  int32_t EndSession(const std::string& ticket) override { return m_inner->EndSession(ticket); }
  int32_t CloseConnection() override { return m_inner->CloseConnection(); }

 private:
  Interposer& m_owner;
  std::unique_ptr<plat::qb::RequestProcessor> m_inner;
};

Interposer::Interposer(plat::qb::ProcessorFactory& inner) : m_inner(inner), m_installed(*this) {}

Interposer::~Interposer() = default;

int32_t Interposer::CreateProcessor(std::unique_ptr<plat::qb::RequestProcessor>* processor) {
  std::unique_ptr<plat::qb::RequestProcessor> inner;
  const int32_t hresult = m_inner.CreateProcessor(&inner);
  // Without an inner processor the caller's pointer stays as it was, and the inner HRESULT tells
  // why.
  if (inner) *processor = std::make_unique<Processor>(*this, std::move(inner));
  return hresult;
}

void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(SYNC_GOLDEN) + "/" + name;
  if (const char* update = std::getenv("TOVALO_UPDATE_GOLDEN"); update && *update == '1') {
    // The temporary stream is closed at the end of this statement, so the comparison below, which
    // runs in this case too, reads the new content. Binary mode keeps the line ends as they are.
    std::ofstream(path, std::ios::binary) << text;
  }
  EXPECT_EQ(text, tovalo::testing::TempFolder::ReadFile(path)) << "golden file " << name;
}

std::string AnswerText(const std::string& messages) {
  return "<?xml version=\"1.0\" ?><QBXML><QBXMLMsgsRs>" + messages + "</QBXMLMsgsRs></QBXML>";
}

// Codes 0 and 1 count as Info and higher ones as Error, so 3100 gives Error. Message and content
// go in unescaped, so the caller must pass valid XML.
std::string RsText(const std::string& name, const std::string& requestId, int statusCode,
                   const std::string& content, const std::string& message) {
  return "<" + name + " requestID=\"" + requestId + "\" statusCode=\"" +
         std::to_string(statusCode) + "\" statusSeverity=\"" +
         (statusCode <= 1 ? "Info" : "Error") + "\" statusMessage=\"" + message + "\">" + content +
         "</" + name + ">";
}

}  // namespace synctest
