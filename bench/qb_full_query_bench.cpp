// The simulated company answering the full query (as the synchronisation engine sends it) for
// generated companies of 10,000 and 50,000 records (four tenths customers, every tenth of them a
// job, two tenths inventory items, four tenths invoices of three lines), through the request
// processor, in the same run. The larger company holds five times the data; the target is at
// most 7.5 times the time (nothing quadratic). The ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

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

// Per company size: the best and the mean time of one full query.
struct Times {
  double best = 0;
  double mean = 0;
};

std::map<int64_t, Times>& Seconds() {
  static std::map<int64_t, Times> seconds;
  return seconds;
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

void FullQuery(benchmark::State& state) {
  const int64_t records = state.range(0);
  const std::string path = Company(records);
  SimulatedQuickBooks quickbooks;
  ScopedProcessorFactory installed(quickbooks);
  std::unique_ptr<RequestProcessor> processor;
  CreateProcessor(&processor);
  processor->OpenConnection("Marlix", "TovaloAdmin");
  std::string ticket;
  if (processor->BeginSession(path, kQbModeDoNotCare, &ticket) != kQbOk) {
    state.SkipWithError("the company did not open");
    return;
  }
  const std::string request = qbtest::FullQuery(
      "<?xml version=\"1.0\"?><?qbxml version=\"CA2.0\"?>", true, "1990-01-01", "2031-12-14");
  double best = 0;
  double total = 0;
  int64_t runs = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::optional<std::string> response;
    if (processor->ProcessRequest(ticket, request, &response) != kQbOk || !response) {
      state.SkipWithError("the full query failed");
      break;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = best == 0 || seconds < best ? seconds : best;
    total += seconds;
    ++runs;
    bytes = response->size();
    state.SetIterationTime(seconds);
  }
  Seconds()[records] = {best, runs > 0 ? total / static_cast<double>(runs) : 0};
  state.counters["answer_MiB"] = static_cast<double>(bytes) / (1 << 20);
  processor->EndSession(ticket);
  processor->CloseConnection();
}

BENCHMARK(FullQuery)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Times small = Seconds()[10000];
  const Times large = Seconds()[50000];
  if (small.best > 0 && large.best > 0) {
    std::printf("\nfull query of 10,000 and 50,000 records (target: ratio <= 7.5)\n");
    std::printf("  mean %7.1f ms %7.1f ms  ratio %.2f\n", small.mean * 1000, large.mean * 1000,
                large.mean / small.mean);
    std::printf("  best %7.1f ms %7.1f ms  ratio %.2f\n", small.best * 1000, large.best * 1000,
                large.best / small.best);
  }
  std::filesystem::remove_all(Folder());
  return 0;
}
