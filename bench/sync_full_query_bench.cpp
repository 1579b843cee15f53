// The full query of step 1 (QbQueryResult::RunFullQuery) over the recorded answer of a generated
// company of 50,000 records (four tenths customers, every tenth of them a job, two tenths
// inventory items, four tenths invoices of three lines), against expat alone with empty handlers
// over the same answer text, in the same run. The answer is recorded once from the simulated
// company and then served by the scripted processor, so the run measures the engine alone:
// building the request, both debug copies (each answer parsed, pretty-printed and written into
// the work folder), the parse of the answer into a document and the walk into records.
//
// The two run in pairs, one of each next to each other, the one that goes first taking turns
// (BenchSupport.h), after a run of each to warm up. Target: RunFullQuery takes at most 8 times
// expat's time, the median of the pairs. Printed at the end: the ratio of every pair, the peak
// memory of one RunFullQuery and the split of its time.
#include <expat.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Xml.h"
#include "bench/AnswerSupport.h"
#include "bench/BenchSupport.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/qb/plat_qb_scripted.h"
#include "platform/qb/plat_qb_sim.h"
#include "sync/QbQuery.h"

namespace {

constexpr int32_t kRecords = 50000;
constexpr int kRounds = 7;

const std::string& Folder() {
  static const std::string folder = [] {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("sync_full_query_bench-" + std::to_string(static_cast<long>(::getpid()))))
                           .string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// The full query's answer of the generated company, as the simulated company gives it.
const std::string& RecordedAnswer() {
  static const std::string answer = [] {
    BuildSchemas();
    const std::string company = Folder() + "/company.qbsim";
    std::string error;
    if (!bench::GenerateAnswerCompany(company, kRecords, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return std::string();
    }
    plat::qb::SimulatedQuickBooks quickbooks;
    plat::qb::ScopedProcessorFactory installed(quickbooks);
    QBSession session(kQbAppId, kQbAppName, 2, NX_Path(company.c_str()));
    NX_Status status;
    const std::string request =
        BuildFullQuery(status, session, NX_Date(0), NX_Date(0), NX_Date(0), NX_Date(0));
    std::string text = session.ProcessRequest(status, request);
    if (status.Failed()) std::fprintf(stderr, "%s\n", status.Description().c_str());
    return text;
  }();
  return answer;
}

// The scripted processor serving the recorded answer, and the work folder of the debug copies.
class RecordedQuickBooks {
 public:
  RecordedQuickBooks() : m_installed(m_quickbooks) {
    m_quickbooks.SetStanding(plat::qb::ScriptedCall::kVersions,
                             plat::qb::ScriptedResult::Versions(std::vector<std::string>{"CA2.0"}));
    m_quickbooks.SetStanding(plat::qb::ScriptedCall::kProcessRequest,
                             plat::qb::ScriptedResult::Response(RecordedAnswer()));
    plat::SetWorkFolder(Folder() + "/work");
  }

 private:
  plat::qb::ScriptedQuickBooks m_quickbooks;
  plat::qb::ScopedProcessorFactory m_installed;
};

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void XMLCALL EmptyStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL EmptyEnd(void*, const XML_Char*) {}
void XMLCALL EmptyText(void*, const XML_Char*, int) {}

bool ExpatAlone(const std::string& text) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetElementHandler(parser, EmptyStart, EmptyEnd);
  XML_SetCharacterDataHandler(parser, EmptyText);
  return bench::ParseInPieces(parser, text);
}

// One RunFullQuery of the recorded answer; the program stops when it fails.
void RunFullQuery() {
  QbQueryResult result;
  NX_Status status;
  result.RunFullQuery(status, "Company.QBW", NX_Date(0), NX_Date(0), NX_Date(0), NX_Date(0));
  if (status.Failed()) {
    std::fprintf(stderr, "%s\n", status.Description().c_str());
    std::exit(1);
  }
}

void Expat() {
  if (!ExpatAlone(RecordedAnswer())) {
    std::fprintf(stderr, "expat refused the answer\n");
    std::exit(1);
  }
}

// The process's peak resident size in KiB ("VmHWM"); writing 5 to clear_refs starts it afresh.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The best of a few runs of a part of the full query.
double BestOf(const std::function<void()>& work) {
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    const double seconds = Seconds(work);
    best = best == 0 || seconds < best ? seconds : best;
  }
  return best;
}

void PrintSplitAndMemory() {
  RecordedQuickBooks quickbooks;
  const std::string& answer = RecordedAnswer();
  const NX_Path dump = QbDumpPath("QB_QueryResp.xml");

  const double dumpAnswer = BestOf([&] { DumpQbXml(answer, dump); });
  const double parse = BestOf([&] {
    Document document;
    document.Parse(answer.data(), static_cast<int32_t>(answer.size()));
  });
  Document document;
  document.Parse(answer.data(), static_cast<int32_t>(answer.size()));
  const double walk = BestOf([&] {
    QbQueryResult result;
    NX_Status status;
    result.WalkResponse(status, *document.Root());
  });
  document.SetRoot(nullptr);

  // What earlier runs left to the allocator goes back first, so the peak is this run's.
  malloc_trim(0);
  const long before = ResidentKiB();
  ResetPeak();
  {
    QbQueryResult result;
    NX_Status status;
    result.RunFullQuery(status, "Company.QBW", NX_Date(0), NX_Date(0), NX_Date(0), NX_Date(0));
  }
  const long peak = PeakKiB();

  // Pairs of one of each, one after the other, so that both meet the same load.
  bench::PairedRuns pairs;
  for (int round = 0; round < kRounds; ++round) {
    bench::RunPair(
        pairs, [] { return Seconds(RunFullQuery); }, [] { return Seconds(Expat); });
  }

  std::printf("\nfull query of %ld records, answer %.1f MiB\n", static_cast<long>(kRecords),
              static_cast<double>(answer.size()) / (1 << 20));
  std::printf("  medians: expat alone %.1f ms, RunFullQuery %.1f ms\n",
              pairs.MedianReference() * 1000, pairs.MedianSystem() * 1000);
  pairs.Print("  RunFullQuery / expat alone", 8);
  std::printf(
      "  split (best of 5 each): debug copy of the answer %.1f ms, parse into a document "
      "%.1f ms, walk into records and free them %.1f ms\n",
      dumpAnswer * 1000, parse * 1000, walk * 1000);
  std::printf(
      "  peak resident memory of one RunFullQuery: %.1f MiB, %.1f MiB above the %.1f MiB "
      "before (the recorded answer and the program)\n",
      static_cast<double>(peak) / 1024, static_cast<double>(peak - before) / 1024,
      static_cast<double>(before) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: sync_full_query_bench\n");
    return 2;
  }
  if (RecordedAnswer().empty()) return 1;
  {
    RecordedQuickBooks quickbooks;
    // Both warm: the first runs grow the heap and fill the caches.
    RunFullQuery();
    Expat();
  }
  PrintSplitAndMemory();
  plat::SetWorkFolder("");
  std::filesystem::remove_all(Folder());
  return 0;
}
