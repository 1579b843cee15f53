// The simulated company's files: fixtures of every edition, a reload that gives back what was
// saved, damaged files refused with a text that says what is wrong, and the journal across
// crashes: a change answered before the process is killed is there after the reload, one whose
// write was cut is not, and a journal a completed fold left behind is dropped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/os/plat_file.h"
#include "platform/qb/plat_qb_file.h"
#include "platform/qb/tests/QbTestSupport.h"
#include "testing/FaultyFiles.h"
#include "testing/ProgramRun.h"

namespace {

using namespace plat::qb;
using qbtest::Answer;
using tovalo::testing::TempFolder;

// Every object of a company as its text, in entry order.
std::string Snapshot(const std::string& path) {
  std::string error;
  std::unique_ptr<CompanyControl> control = CompanyControl::Open(path, &error);
  EXPECT_NE(control, nullptr) << error;
  if (!control) return std::string();
  std::string text;
  for (const ObjectSummary& object : control->List("")) text += control->Show(object.key) + "\n";
  return text;
}

std::string ReadFile(const std::string& path) {
  return TempFolder::ReadFile(path);
}

// Runs the body in a child process, which ends without closing anything (as a killed process
// does, for the files it leaves); answers the child's exit status.
template <class Body>
int InChild(Body body) {
  pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Sends one request on a fresh session of the company in this process.
std::optional<std::string> Send(const std::string& path, const std::string& requests,
                                int32_t* hresult = nullptr) {
  std::unique_ptr<RequestProcessor> processor;
  CreateProcessor(&processor);
  processor->OpenConnection("Marlix", "TovaloAdmin");
  std::string ticket;
  processor->BeginSession(path, kQbModeDoNotCare, &ticket);
  std::optional<std::string> response;
  int32_t result =
      processor->ProcessRequest(ticket, qbtest::Request(qbtest::kHeaderCA, requests), &response);
  if (hresult != nullptr) *hresult = result;
  processor->EndSession(ticket);
  processor->CloseConnection();
  return response;
}

std::string AddCustomer(const std::string& name) {
  return "<CustomerAddRq><CustomerAdd><Name>" + name + "</Name></CustomerAdd></CustomerAddRq>";
}

TEST(CompanyFileTest, FixturesOfEveryEditionLoadAndAReloadGivesBackWhatWasSaved) {
  for (const char* fixture :
       {"company_us.xml", "company_ca.xml", "company_oz.xml", "company_uk.xml"}) {
    qbtest::SimCompany company(fixture);
    ASSERT_GE(company.Control().List("").size(), 45u) << fixture;
    company.CloseControl();
    std::string saved = ReadFile(company.Path());
    std::unique_ptr<CompanyData> data;
    uint64_t generation = 0;
    std::string error;
    ASSERT_TRUE(ReadCompanyText(saved, &data, &generation, &error)) << fixture << ": " << error;
    EXPECT_EQ(CompanyFileText(*data, generation), saved) << fixture;
    struct stat info {};
    ASSERT_EQ(stat(company.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

TEST(CompanyFileTest, ChangesMadeThroughRequestsAndControlSurviveTheFold) {
  qbtest::SimCompany company;
  std::string error;
  {
    CompanyControl& control = company.Control();
    ASSERT_FALSE(control.Add("<VendorRet><Name>Nordic</Name></VendorRet>", &error).empty())
        << error;
    ASSERT_TRUE(control.EditSilently(control.KeyOf("ItemInventory", "Grinder"), "QuantityOnHand",
                                     "3", &error));
    ASSERT_TRUE(control.Delete(control.KeyOf("Customer", "Closed Account"), &error));
    control.SetVersions(std::vector<std::string>{"CA2.0", "2.0"});
  }
  Answer added(company.Ask(AddCustomer("Journaled")));
  ASSERT_EQ(added.Status(0), 0);
  // The journal and the traffic record hold the company's data: private to their owner.
  for (const char* file : {".journal", ".traffic"}) {
    struct stat info {};
    ASSERT_EQ(stat((company.Path() + file).c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
  }
  std::string before = Snapshot(company.Path());
  company.Close();
  company.CloseControl();
  std::ifstream journal(company.Path() + ".journal");
  EXPECT_FALSE(journal.good());  // folded into the file when the last hold ended
  EXPECT_EQ(Snapshot(company.Path()), before);
  std::unique_ptr<CompanyControl> control = CompanyControl::Open(company.Path(), &error);
  std::unique_ptr<RequestProcessor> processor;
  CreateProcessor(&processor);
  processor->OpenConnection("a", "b");
  std::string ticket;
  processor->BeginSession(company.Path(), kQbModeDoNotCare, &ticket);
  std::optional<std::vector<std::string>> versions;
  processor->QBXMLVersionsForSession(ticket, &versions);
  EXPECT_EQ(versions, (std::vector<std::string>{"CA2.0", "2.0"}));
  processor->EndSession(ticket);
}

// An edit by hand (qbsim edit, qbsim silent) of a value the loader would refuse is refused with
// the element named, and the company file reads back as it was: before, each was stored and
// left the company unreadable (or, for a boolean, stored as false).
TEST(CompanyFileTest, HandEditsTheLoaderWouldRefuseAreRefusedAndTheFileStaysReadable) {
  qbtest::SimCompany company;
  const std::string customer = company.Control().KeyOf("Customer", "Euro Shop €");
  ASSERT_FALSE(customer.empty());
  company.CloseControl();
  const std::string before = Snapshot(company.Path());
  const struct {
    const char* path;
    const char* value;
    bool silent;
  } kEdits[] = {
      {"Balance", "abc", true},
      {"CreditLimit", "x1", false},
      {"JobStartDate", "2026-13-45", false},
      {"Phone", "555-\x01-0199", false},
      {"Phone", "555-\xff", false},
      {"IsActive", "maybe", false},
  };
  for (const auto& edit : kEdits) {
    SCOPED_TRACE(std::string(edit.path) + " " + edit.value);
    std::string error;
    {
      std::unique_ptr<CompanyControl> control = CompanyControl::Open(company.Path(), &error);
      ASSERT_NE(control, nullptr) << error;
      const bool edited = edit.silent
                              ? control->EditSilently(customer, edit.path, edit.value, &error)
                              : control->EditExternally(customer, edit.path, edit.value, &error);
      EXPECT_FALSE(edited);
      EXPECT_NE(error.find(std::string("CustomerRet/") + edit.path), std::string::npos) << error;
    }
    EXPECT_TRUE(Snapshot(company.Path()) == before) << "the company changed or cannot be read";
  }

  // The command line says so and ends with its "refused" status.
  const tovalo::testing::Outcome refused =
      tovalo::testing::RunProgram({QBSIM_PROGRAM, "edit", company.Path(), "Customer=Euro Shop €",
                                   "JobStartDate", "2026-13-45"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("qbsim: The value \"2026-13-45\" of CustomerRet/JobStartDate"),
            std::string::npos)
      << refused.output;
  EXPECT_TRUE(Snapshot(company.Path()) == before) << "the company changed or cannot be read";
}

TEST(CompanyFileTest, DamagedFilesAreRefusedWithTheirReason) {
  qbtest::SimCompany company;
  company.CloseControl();
  const std::string good = ReadFile(company.Path());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  std::string firstKey = company.Control().List("")[0].key;
  std::string secondKey = company.Control().List("")[1].key;
  company.CloseControl();
  struct Case {
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "not well-formed"},
      {good.substr(0, good.size() / 2), "not well-formed"},
      {"<?xml version=\"1.0\"?><Other/>", "root"},
      {replaced("Format=\"1\"", "Format=\"2\""), "format"},
      {replaced("Generation=\"1\"", "Generation=\"x\""), "generation"},
      {replaced("<Edition>CA</Edition>", "<Edition>FR</Edition>"), "edition"},
      {replaced("<NextKey>", "<NextKey>99999999999999999999"), "NextKey"},
      {replaced("<ListID>" + secondKey, "<ListID>" + firstKey), "stands twice"},
      {replaced("<ListID>" + firstKey, "<ListID>lower-case"), "form"},
      {replaced("<AccountRet>", "<WidgetRet><Name>x</Name></WidgetRet><AccountRet>"), "WidgetRet"},
      {replaced("<AccountType>Income</AccountType>", "<AccountType>Spending</AccountType>"),
       "AccountType"},
      {replaced("</Objects>", "</Objects><DataExtValues TxnID=\"1-1\"/>"), "1-1"},
      {replaced("<Objects>", "<Mystery/><Objects>"), "Mystery"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(plat::ReplaceFileContent(company.Path(), plat::PathSpace::kDesktop, c.text), 0);
    std::string error;
    EXPECT_EQ(CompanyControl::Open(company.Path(), &error), nullptr) << c.reason;
    EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.reason << ": " << error;
  }
}

TEST(CompanyFileTest, AChangeAnsweredBeforeTheProcessIsKilledIsThereAfterTheReload) {
  qbtest::SimCompany company;
  company.CloseControl();
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SimulatedQuickBooks quickbooks;
    ScopedProcessorFactory installed(quickbooks);
    std::unique_ptr<RequestProcessor> processor;
    CreateProcessor(&processor);
    processor->OpenConnection("Marlix", "TovaloAdmin");
    std::string ticket;
    processor->BeginSession(company.Path(), kQbModeDoNotCare, &ticket);
    std::optional<std::string> response;
    processor->ProcessRequest(ticket, qbtest::Request(qbtest::kHeaderCA, AddCustomer("Survivor")),
                              &response);
    std::string key = qbtest::At(Answer(response.value_or("")).Rets(0).at(0), "ListID");
    if (write(pipes[1], key.data(), key.size()) != static_cast<ssize_t>(key.size())) _exit(2);
    pause();  // killed while its session is open: no EndSession, no fold
    _exit(0);
  }
  char buffer[64] = {};
  ssize_t count = read(pipes[0], buffer, sizeof buffer);
  ASSERT_GT(count, 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(pipes[0]);
  close(pipes[1]);
  std::string error;
  std::unique_ptr<CompanyControl> control = CompanyControl::Open(company.Path(), &error);
  ASSERT_NE(control, nullptr) << error;
  EXPECT_EQ(control->KeyOf("Customer", "Survivor"),
            std::string(buffer, static_cast<size_t>(count)));
}

// A fault that ends the process at a chosen write of a file, before it is made: the state a
// crash between two writes leaves.
class CrashAtWrite : public plat::FileFaults {
 public:
  CrashAtWrite(std::string pathPart, int at) : m_pathPart(std::move(pathPart)), m_at(at) {}
  size_t AllowRead(const std::string&, size_t size) override { return size; }
  size_t AllowWrite(const std::string& hostPath, size_t size) override {
    if (hostPath.find(m_pathPart) != std::string::npos && ++m_writes == m_at) _exit(0);
    return size;
  }

 private:
  std::string m_pathPart;
  int m_at;
  int m_writes = 0;
};

TEST(CompanyFileTest, AProcessEndedAtAnyWriteLeavesEveryAnsweredChangeAndNothingElse) {
  // The child adds customers one request each, then folds; it is ended before its n-th write to
  // the journal or to the company file. Every customer it was answered for must be there.
  for (const char* file : {".journal", ".qbsim.tmp"}) {
    for (int at = 1; at <= 4; ++at) {
      qbtest::SimCompany company;
      company.CloseControl();
      std::string answered = company.Path() + ".answered";
      InChild([&] {
        SimulatedQuickBooks quickbooks;
        ScopedProcessorFactory installed(quickbooks);
        CrashAtWrite crash(file, at);
        plat::SetFileFaults(&crash);
        std::string error;
        std::unique_ptr<CompanyControl> control = CompanyControl::Open(company.Path(), &error);
        for (int i = 1; i <= 3; ++i) {
          std::optional<std::string> response =
              Send(company.Path(), AddCustomer("Added " + std::to_string(i)));
          if (response && Answer(*response).Status(0) == 0) {
            std::ofstream(answered, std::ios::app) << i << "\n";
          }
        }
        control.reset();  // the fold: the company file's write
      });
      std::string error;
      std::unique_ptr<CompanyControl> control = CompanyControl::Open(company.Path(), &error);
      ASSERT_NE(control, nullptr) << file << " " << at << ": " << error;
      std::string list = ReadFile(answered);
      for (int i = 1; i <= 3; ++i) {
        bool wasAnswered = list.find(std::to_string(i) + "\n") != std::string::npos;
        EXPECT_EQ(!control->KeyOf("Customer", "Added " + std::to_string(i)).empty(), wasAnswered)
            << file << " write " << at << " customer " << i;
      }
    }
  }
}

TEST(CompanyFileTest, AJournalWriteThatFailsMakesNoChangeAndATornRecordIsLeftOut) {
  qbtest::SimCompany company;
  company.Control();
  {
    tovalo::testing::FaultyFiles faults(".journal");
    faults.FailWrite(1);
    int32_t hresult = 0;
    EXPECT_FALSE(Send(company.Path(), AddCustomer("Lost"), &hresult));
    EXPECT_EQ(hresult, kQbFail);
  }
  EXPECT_TRUE(company.Control().KeyOf("Customer", "Lost").empty());
  EXPECT_EQ(Answer(Send(company.Path(), AddCustomer("Kept")).value_or("")).Status(0), 0);
  company.CloseControl();

  // A journal whose last record was cut short: the records before it count.
  std::string error;
  {
    std::unique_ptr<CompanyControl> control = CompanyControl::Open(company.Path(), &error);
    Send(company.Path(), AddCustomer("Whole"));
    Send(company.Path(), AddCustomer("Torn"));
    std::string journal = ReadFile(company.Path() + ".journal");
    std::string copy = company.Path() + ".journal.copy";
    std::ofstream(copy, std::ios::binary) << journal.substr(0, journal.size() - 40);
    // The fold at the end of this scope removes the journal; the cut copy takes its place.
    control.reset();
    std::string folded = ReadFile(company.Path());
    ASSERT_EQ(rename(copy.c_str(), (company.Path() + ".journal").c_str()), 0);
    // The journal belongs to the generation before the fold: it is dropped as a whole.
    std::unique_ptr<CompanyControl> again = CompanyControl::Open(company.Path(), &error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_FALSE(again->KeyOf("Customer", "Torn").empty());  // from the folded file
  }
  // Now a cut journal of the file's own generation.
  std::string original = ReadFile(company.Path());
  {
    std::unique_ptr<CompanyControl> control = CompanyControl::Open(company.Path(), &error);
    Send(company.Path(), AddCustomer("Whole2"));
    Send(company.Path(), AddCustomer("Torn2"));
    std::string journal = ReadFile(company.Path() + ".journal");
    std::ofstream(company.Path() + ".journal.copy", std::ios::binary)
        << journal.substr(0, journal.size() - 40);
    control.reset();
  }
  ASSERT_EQ(plat::ReplaceFileContent(company.Path(), plat::PathSpace::kDesktop, original), 0);
  ASSERT_EQ(
      rename((company.Path() + ".journal.copy").c_str(), (company.Path() + ".journal").c_str()), 0);
  std::unique_ptr<CompanyControl> control = CompanyControl::Open(company.Path(), &error);
  ASSERT_NE(control, nullptr) << error;
  EXPECT_FALSE(control->KeyOf("Customer", "Whole2").empty());
  EXPECT_TRUE(control->KeyOf("Customer", "Torn2").empty());
}

}  // namespace
