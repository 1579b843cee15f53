// The simulated company answering the full query (as the synchronisation engine sends it) for
// generated companies of 10,000 and 50,000 records (four tenths customers, every tenth of them a
// job, two tenths inventory items, four tenths invoices of three lines), through the request
// processor, in the same run. The two run in pairs, one query of each next to each other, the
// one that goes first taking turns (BenchSupport.h). The larger company holds five times the
// data; the target is at most 7.5 times the time (nothing quadratic), the median of the pairs.
// The ratio of every pair is printed at the end.
//
//   qb_full_query_bench [--pairs=N]   (default 9)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/qb/plat_qb.h"
#include "platform/qb/plat_qb_sim.h"
#include "platform/qb/tests/QbFullQuery.h"

namespace {

using namespace plat::qb;

const std::string& Folder() {
  static const std::string folder = [] {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("qb_full_query_bench-" + std::to_string(static_cast<long>(::getpid()))))
                           .string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

std::string Company(int64_t records) {
  std::string path = Folder() + "/company_" + std::to_string(records) + ".qbsim";
  if (!std::filesystem::exists(path)) {
    GeneratedCompany plan;
    plan.edition = Edition::kCA;
    plan.customers = static_cast<int32_t>(records * 4 / 10);
    plan.items = static_cast<int32_t>(records * 2 / 10);
    plan.invoices = static_cast<int32_t>(records * 4 / 10);
    plan.linesPerInvoice = 3;
    std::string error;
    if (!GenerateCompanyFile(plan, path, &error)) std::fprintf(stderr, "%s\n", error.c_str());
  }
  return path;
}

// A company open in the simulated accounting program through the request processor, and the
// full query for it.
class Session {
 public:
  explicit Session(int64_t records) : m_installed(m_quickbooks) {
    CreateProcessor(&m_processor);
    m_processor->OpenConnection("Marlix", "TovaloAdmin");
    if (m_processor->BeginSession(Company(records), kQbModeDoNotCare, &m_ticket) != kQbOk) {
      std::fprintf(stderr, "the company of %lld records did not open\n",
                   static_cast<long long>(records));
      std::exit(1);
    }
  }
  ~Session() {
    m_processor->EndSession(m_ticket);
    m_processor->CloseConnection();
  }
  // The seconds one full query takes.
  double Query() {
    static const std::string request = qbtest::FullQuery(
        "<?xml version=\"1.0\"?><?qbxml version=\"CA2.0\"?>", true, "1990-01-01", "2031-12-14");
    std::optional<std::string> response;
    const double seconds = bench::SecondsOf([&] {
      if (m_processor->ProcessRequest(m_ticket, request, &response) != kQbOk || !response) {
        std::fprintf(stderr, "the full query failed\n");
        std::exit(1);
      }
    });
    m_answerBytes = response->size();
    return seconds;
  }
  size_t AnswerBytes() const { return m_answerBytes; }

 private:
  SimulatedQuickBooks m_quickbooks;
  ScopedProcessorFactory m_installed;
  std::unique_ptr<RequestProcessor> m_processor;
  std::string m_ticket;
  size_t m_answerBytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int pairs = 9;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--pairs=", 0) == 0 && std::atoi(arg.c_str() + 8) > 0) {
      pairs = std::atoi(arg.c_str() + 8);
    } else {
      std::fprintf(stderr, "usage: qb_full_query_bench [--pairs=N]   (default 9)\n");
      return 2;
    }
  }
  Session large(50000);
  Session small(10000);
  bench::PairedRuns runs;
  for (int i = 0; i < pairs; ++i) {
    bench::RunPair(
        runs, [&] { return large.Query(); }, [&] { return small.Query(); });
  }
  std::printf(
      "full query of 50,000 and 10,000 records: answers %.1f and %.1f MiB, medians %.1f "
      "and %.1f ms\n",
      static_cast<double>(large.AnswerBytes()) / (1 << 20),
      static_cast<double>(small.AnswerBytes()) / (1 << 20), runs.MedianSystem() * 1000,
      runs.MedianReference() * 1000);
  runs.Print("  50,000 / 10,000", 7.5);
  std::filesystem::remove_all(Folder());
  return 0;
}
