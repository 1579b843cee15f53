// The first full sync of a new user of a generated company, 50,000 records by default (four
// tenths customers, every tenth of them a job, two tenths inventory items, four tenths invoices
// of three lines), against the same records taken through expat and SQLite 3 in the same run.
//
//   Engine  one logon of a new device over loopback through the sync server's listener and
//           request handler, the company syncing on the device's initiative (SyncMethod 1): step
//           6 makes the data-extension definitions, step 1 reads the full query's answer (with
//           its debug copies) into a new server database, step 2 fills a new user database and
//           the user's transfer file goes to the device. The accounting program is a
//           processor replaying, in order, what the simulated company answered to the same
//           logon, recorded once before the timed runs, so the runs measure the engine alone.
//           Timed from the device's connect to the end of the server's connection.
//   SQLite  the same records in three stages, each in one transaction (SqliteFirstSync.h):
//           expat parses the same answer text into one database shaped as the server
//           database; every row is copied into a second one shaped as the user database with a
//           new id and its references translated by lookup; every row of the second is written
//           into a file under a 16-byte header, and loses its flag.
// Both sides run at two durabilities: the engine's journal flushed to the disk (its default)
// against SQLite's rollback journal with synchronous=FULL, and both without the flushes. SQLite
// gets the engine's memory budget as its page cache, as step 1 raises it for the answer's
// records. Each repetition starts from nothing and is a pair: the engine's run and SQLite's next
// to it, the side that goes first taking turns (SyncBenchSupport.h).
//
// Printed at the end: the ratio of wall time of every pair and their least, median and largest
// (target: the median pair, engine <= 2.5 x SQLite), the ratio of the medians of processor time,
// the median time of each stage on both sides, the median peak memory each side
// added (the engine's target: at most twice the answer's text), each run in the order it ran with
// its processor time in user and system mode, its page faults and the machine's speed just before
// and after it (a run slower by the machine did the same work: same faults, more processor time,
// slower probes; the cache probe shows other programs' work taking the shared cache), and apart,
// the time the simulated company took to produce the full query's answer. Pinned to one core
// (taskset -c N), both sides and all the engine's threads meet the same processor.
//
//   sync_first_sync_bench [--records=N] [--benchmark_repetitions=N]
//     (default 50,000 records and 5 repetitions; 200,000 and 500,000 run in minutes)
//   TOVALO_BENCH_LOG=1 also prints the engine's log lines of the last run with their times;
//   TOVALO_BENCH_MEMORY=1 prints the memory each engine run added by the end of each stage,
//   and with the log, the memory at each line. TOVALO_BENCH_KEEP=<folder> keeps the work folder
//   of the last engine run there (its databases and the file the device received), to compare
//   the results of two builds; TOVALO_BENCH_ANSWERS=<file> replays the recording kept in the file
//   (made there when it is missing), so two builds see the same answers.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Registry.h"
#include "bench/AnswerSupport.h"
#include "bench/SqliteFirstSync.h"
#include "bench/SyncBenchSupport.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/qb/plat_qb_sim.h"
#include "testing/TxnHarness.h"
#include "testing/sync/DeviceTestClient.h"
#include "testing/sync/SyncDbBuilders.h"
#include "testing/sync/TfrFileTesting.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using syncbench::EngineName;
using syncbench::Median;
using syncbench::Seconds;
using syncbench::SqliteName;

// The records of the generated company (--records=).
int32_t g_companyRecords = 50000;
constexpr const char* kCompanyFile = "BigCompany.qbsim";

const fs::path& Folder() {
  static const fs::path folder = syncbench::FreshStepFolder("tovalo-first-sync-bench");
  return folder;
}
fs::path EngineFolder() {
  return Folder() / "work" / "engine";
}
fs::path SqliteFolder() {
  return Folder() / "work" / "sqlite";
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- the accounting program's side of the logon, recorded once ----

struct Exchange {
  std::optional<std::string> response;
  double seconds = 0;  // the simulated company's time to answer
};

struct Recording {
  std::optional<std::vector<std::string>> versions;
  std::vector<Exchange> exchanges;
};

Recording& Recorded() {
  static Recording recording;
  return recording;
}

// The simulated company's processor with every answer and its time kept in the recording.
class RecordingProcessor final : public plat::qb::RequestProcessor {
 public:
  explicit RecordingProcessor(std::unique_ptr<plat::qb::RequestProcessor> inner)
      : m_inner(std::move(inner)) {}
  int32_t OpenConnection(const std::string& appId, const std::string& appName) override {
    return m_inner->OpenConnection(appId, appName);
  }
  int32_t BeginSession(const std::string& file, int32_t mode, std::string* ticket) override {
    return m_inner->BeginSession(file, mode, ticket);
  }
  int32_t QBXMLVersionsForSession(const std::string& ticket,
                                  std::optional<std::vector<std::string>>* versions) override {
    const int32_t result = m_inner->QBXMLVersionsForSession(ticket, versions);
    Recorded().versions = *versions;
    return result;
  }
  int32_t ProcessRequest(const std::string& ticket, const std::string& request,
                         std::optional<std::string>* response) override {
    const Clock::time_point start = Clock::now();
    const int32_t result = m_inner->ProcessRequest(ticket, request, response);
    Recorded().exchanges.push_back({*response, SecondsSince(start)});
    return result;
  }
  int32_t EndSession(const std::string& ticket) override { return m_inner->EndSession(ticket); }
  int32_t CloseConnection() override { return m_inner->CloseConnection(); }

 private:
  std::unique_ptr<plat::qb::RequestProcessor> m_inner;
};

class RecordingQuickBooks final : public plat::qb::ProcessorFactory {
 public:
  int32_t CreateProcessor(std::unique_ptr<plat::qb::RequestProcessor>* processor) override {
    std::unique_ptr<plat::qb::RequestProcessor> inner;
    const int32_t result = m_simulated.CreateProcessor(&inner);
    if (inner) *processor = std::make_unique<RecordingProcessor>(std::move(inner));
    return result;
  }

 private:
  plat::qb::SimulatedQuickBooks m_simulated;
};

// The full query's answer: the largest of the recording.
const Exchange& FullQuery() {
  const Exchange* largest = &Recorded().exchanges.front();
  for (const Exchange& exchange : Recorded().exchanges) {
    if (exchange.response && exchange.response->size() > largest->response->size()) {
      largest = &exchange;
    }
  }
  return *largest;
}

// ---- the log with times, for the engine's stages ----

struct TimedLine {
  Clock::time_point at;
  std::string text;
  // With TOVALO_BENCH_MEMORY=1 (else 0): the process's resident memory then, its high-water
  // mark, and what the allocator had handed out and not been given back; resident memory above
  // the last is freed memory the heap kept.
  double rssMiB = 0;
  double hwmMiB = 0;
  double allocatedMiB = 0;
};

// TOVALO_BENCH_MEMORY=1: each log line notes the memory then, and each run prints its stages'
// memory.
bool TraceMemory() {
  static const bool trace = std::getenv("TOVALO_BENCH_MEMORY") != nullptr;
  return trace;
}

struct TimedLog {
  std::mutex mutex;
  std::vector<TimedLine> lines;
};

TimedLog& Log() {
  static TimedLog log;
  return log;
}

class TimedLogWriter final : public NX_LogWriter {
 public:
  bool Open(NX_Status&) override { return true; }
  void Write(const char* text) override {
    TimedLine line{Clock::now(), text};
    if (TraceMemory()) {
      line.rssMiB = bench::StatusMiB("VmRSS:");
      line.hwmMiB = bench::StatusMiB("VmHWM:");
      const struct mallinfo2 info = mallinfo2();
      line.allocatedMiB = static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
    }
    std::lock_guard<std::mutex> lock(Log().mutex);
    Log().lines.push_back(std::move(line));
  }
};

// The engine's stages, each from the first log line that begins with its mark to the next
// stage's; the last ends with the logon.
struct Stage {
  const char* name;
  const char* mark;
};
constexpr Stage kEngineStages[] = {
    {"logon, checks, step 5", "SyncType is"},
    {"step 6 (definitions)", "Svr->Hst"},
    {"step 1 query and debug copies", "Max history settings"},
    {"step 1 parse", "Loading Xml response"},
    {"step 1 merge and commit", "Hst->Svr. Begin"},
    {"step 2", "Svr->Usr"},
    {"transfer file", "SyncUsrToPda()"},
    {"file sent, state kept", "Sending response file"},
};

std::vector<double> EngineStageSeconds(Clock::time_point end) {
  std::lock_guard<std::mutex> lock(Log().mutex);
  std::vector<std::optional<Clock::time_point>> starts;
  for (const Stage& stage : kEngineStages) {
    std::optional<Clock::time_point> start;
    for (const TimedLine& line : Log().lines) {
      if (line.text.rfind(stage.mark, 0) == 0) {
        start = line.at;
        break;
      }
    }
    starts.push_back(start);
  }
  std::vector<double> seconds(starts.size(), 0);
  for (size_t i = 0; i < starts.size(); ++i) {
    if (!starts[i]) continue;
    Clock::time_point next = end;
    for (size_t j = i + 1; j < starts.size(); ++j) {
      if (starts[j]) {
        next = *starts[j];
        break;
      }
    }
    seconds[i] = std::chrono::duration<double>(next - *starts[i]).count();
  }
  return seconds;
}

// With TOVALO_BENCH_MEMORY=1: the memory added at the end of each stage of the last run (at the
// next stage's first line), resident then / the peak by then, printed on one line.
void PrintStagePeaks(const char* side, double beforeMiB, double peakMiB) {
  if (!TraceMemory()) return;
  std::lock_guard<std::mutex> lock(Log().mutex);
  std::printf("%s, %.1f MiB before; added (resident / peak) by the end of:", side, beforeMiB);
  for (size_t i = 1; i < std::size(kEngineStages); ++i) {
    for (const TimedLine& line : Log().lines) {
      if (line.text.rfind(kEngineStages[i].mark, 0) == 0) {
        std::printf(" %s %.1f / %.1f;", kEngineStages[i - 1].name, line.rssMiB - beforeMiB,
                    line.hwmMiB - beforeMiB);
        break;
      }
    }
  }
  std::printf(" the logon: peak %.1f\n", peakMiB);
}

// ---- the runs ----

// The process's processor time in user and system mode and its page faults, to tell a run
// that did more work from one that did the same work more slowly.
struct Usage {
  double user = 0;
  double system = 0;
  int64_t faults = 0;
};

Usage UsageNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime),
          static_cast<int64_t>(usage.ru_minflt + usage.ru_majflt)};
}

Usage UsageSince(const Usage& start) {
  const Usage now = UsageNow();
  return {now.user - start.user, now.system - start.system, now.faults - start.faults};
}

// The machine's speed around a run: the same fixed work timed just before and just after it, a
// chain of multiplications (the processor) and walks of dependent reads through two tables made
// once before the runs: 4 MiB (the shared cache, which other programs' work can take) and 64 MiB
// (the memory, past the caches and the address translation's reach). A run slowed by the machine
// comes with slow probes; a run that did more work does not.
struct Probe {
  double computeMs = 0;
  double cacheMs = 0;
  double memoryMs = 0;
};

// One cycle through every slot of a table of the given size, in a random order (Sattolo's
// shuffle).
std::vector<uint32_t> ReadCycle(size_t bytes) {
  std::vector<uint32_t> slots(bytes / sizeof(uint32_t));
  for (uint32_t i = 0; i < slots.size(); ++i) slots[i] = i;
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t i = slots.size() - 1; i > 0; --i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::swap(slots[i], slots[state % i]);
  }
  return slots;
}

// The milliseconds of the given number of dependent reads through the table.
double WalkMs(const std::vector<uint32_t>& table, int reads) {
  const Clock::time_point start = Clock::now();
  uint32_t at = 0;
  for (int i = 0; i < reads; ++i) at = table[at];
  benchmark::DoNotOptimize(at);
  return SecondsSince(start) * 1000;
}

Probe ProbeMachine() {
  static const std::vector<uint32_t> cache = ReadCycle(4u << 20);
  static const std::vector<uint32_t> memory = ReadCycle(64u << 20);
  Probe probe;
  const Clock::time_point start = Clock::now();
  uint64_t product = 1;
  for (int i = 0; i < 50'000'000; ++i) {
    product = product * 6364136223846793005u + 1442695040888963407u;
  }
  benchmark::DoNotOptimize(product);
  probe.computeMs = SecondsSince(start) * 1000;
  WalkMs(cache, 1 << 20);  // the table into the cache
  probe.cacheMs = WalkMs(cache, 4'000'000);
  probe.memoryMs = WalkMs(memory, 1'000'000);
  return probe;
}

struct Run {
  double wall = 0;
  double cpu = 0;
  Usage usage;
  Probe before;
  Probe after;
  double peakMiB = 0;
  std::vector<double> stages;
  int64_t records = 0;
};

std::map<std::string, std::vector<Run>>& Runs() {
  static std::map<std::string, std::vector<Run>> runs;
  return runs;
}

// The runs in the order they ran: each side's name and its run's place among that side's.
std::vector<std::pair<std::string, size_t>>& RunOrder() {
  static std::vector<std::pair<std::string, size_t>> order;
  return order;
}

void KeepRun(const std::string& side, const Run& run) {
  Runs()[side].push_back(run);
  RunOrder().emplace_back(side, Runs()[side].size() - 1);
}

uint16_t g_port = 0;

// A fresh work folder with the administration database and the registry values the
// administration program writes; the server started on it.
void SetUpEngineFolder() {
  fs::remove_all(EngineFolder());
  fs::create_directories(EngineFolder());
  const fs::path folder = EngineFolder();
  plat::SetWorkFolder(folder.string());
  NX_Status status;
  const NX_Registry registry(AP_kProductKey);
  const std::string admin = (folder / "TovaloAdmin.mrx").string();
  if (!registry.SetString(status, "AdminDb", admin.c_str()) ||
      !registry.SetString(status, "Server_HostPort", std::to_string(g_port).c_str())) {
    syncbench::Fail("registry", status);
  }
  tovalo::testing::AdminDbBuilder(NX_Path(admin.c_str()))
      .AddDeviceSyncedUser("Big Company", (folder / "BigCompany.mrx").string(),
                           (Folder() / "base" / kCompanyFile).string(), "Joe",
                           (folder / "Joe.mrx").string());
  std::FILE* program = std::fopen((folder / "Tovalo.exe").c_str(), "wb");
  if (program) std::fclose(program);
  fs::create_directories(folder / "device");
}

// The device waits for as long as a large company takes.
tovalo::testing::DeviceLogonOptions LogonOptions() {
  tovalo::testing::DeviceLogonOptions options;
  options.timeoutMillis = 30 * 60 * 1000;
  return options;
}

// The records of the transfer file the device received.
int64_t ReceivedRecords(const tovalo::testing::DeviceTestClient& device) {
  const tovalo::testing::TfrContents contents = tovalo::testing::ReadUsrToPda(
      tovalo::testing::FileBytes(device.ReceivedPath("UsrToPda.tfr")), PdaSchema);
  return contents.ok ? static_cast<int64_t>(contents.records.size()) : -1;
}

// One first logon; the processor given answers the accounting program's calls.
Run EngineLogon(plat::qb::ProcessorFactory& processor, bool flush, std::string* error) {
  SetUpEngineFolder();
  plat::qb::ScopedProcessorFactory installed(processor);
  NX_Status status;
  if (!ServerStart(status)) syncbench::Fail("server", status);
  tovalo::testing::DeviceTestClient device((EngineFolder() / "device").string(), "Joe");
  {
    std::lock_guard<std::mutex> lock(Log().mutex);
    Log().lines.clear();
  }
  NX_DbFile::SetFlushToDisk(flush);
  const Probe probeBefore = ProbeMachine();
  bench::ResetPeakMemory();
  const double before = bench::StatusMiB("VmRSS:");
  const double cpu = bench::ProcessCpuSeconds();
  const Usage usage = UsageNow();
  const Clock::time_point start = Clock::now();
  const tovalo::testing::DeviceLogonReport report =
      device.Logon("127.0.0.1", g_port, LogonOptions());
  while (ServerRunningConnections() != 0)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  Run run;
  run.wall = SecondsSince(start);
  run.cpu = bench::ProcessCpuSeconds() - cpu;
  run.usage = UsageSince(usage);
  run.peakMiB = bench::StatusMiB("VmHWM:") - before;
  run.stages = EngineStageSeconds(Clock::now());
  run.before = probeBefore;
  run.after = ProbeMachine();
  PrintStagePeaks(flush ? "engine (flushed)" : "engine (no flushes)", before, run.peakMiB);
  NX_DbFile::SetFlushToDisk(true);
  ServerStop(status, false);
  ServerJoinRetiring();
  if (!report.Completed()) {
    *error = "the logon did not complete: " + report.error;
  } else if (!report.Last().serverMessage.empty()) {
    *error = "the server answered: " + report.Last().serverMessage;
  }
  run.records = ReceivedRecords(device);
  if (const char* keep = std::getenv("TOVALO_BENCH_KEEP")) {
    std::error_code ignored;
    fs::remove_all(keep, ignored);
    fs::copy(EngineFolder(), keep, fs::copy_options::recursive, ignored);
  }
  return run;
}

// The recording: one logon against the simulated company on the generated company file.
void Record() {
  const fs::path company = Folder() / "base" / kCompanyFile;
  std::string error;
  if (!bench::GenerateAnswerCompany(company.string(), g_companyRecords, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  RecordingQuickBooks recorder;
  SetUpEngineFolder();
  plat::qb::ScopedProcessorFactory installed(recorder);
  NX_Status status;
  if (!ServerStart(status)) syncbench::Fail("server", status);
  tovalo::testing::DeviceTestClient device((EngineFolder() / "device").string(), "Joe");
  const tovalo::testing::DeviceLogonReport report =
      device.Logon("127.0.0.1", g_port, LogonOptions());
  while (ServerRunningConnections() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ServerStop(status, false);
  ServerJoinRetiring();
  if (!report.Completed() || !report.Last().serverMessage.empty() || Recorded().exchanges.empty()) {
    std::fprintf(stderr, "the recorded logon failed: %s%s\n", report.error.c_str(),
                 report.answers.empty() ? "" : report.Last().serverMessage.c_str());
    std::exit(1);
  }
}

// The recording in a file: each text as its length (8 bytes, -1: none) and its bytes.
void PutText(std::FILE* file, const std::optional<std::string>& text) {
  const int64_t length = text ? static_cast<int64_t>(text->size()) : -1;
  std::fwrite(&length, sizeof length, 1, file);
  if (text) std::fwrite(text->data(), 1, text->size(), file);
}

bool GetText(std::FILE* file, std::optional<std::string>* text) {
  int64_t length = 0;
  if (std::fread(&length, sizeof length, 1, file) != 1) return false;
  text->reset();
  if (length < 0) return true;
  std::string bytes(static_cast<size_t>(length), '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
  *text = std::move(bytes);
  return true;
}

void SaveRecording(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return;
  const Recording& recording = Recorded();
  const int64_t versions = recording.versions ? static_cast<int64_t>(recording.versions->size()) : -1;
  std::fwrite(&versions, sizeof versions, 1, file);
  for (int64_t i = 0; i < versions; ++i) PutText(file, (*recording.versions)[static_cast<size_t>(i)]);
  for (const Exchange& exchange : recording.exchanges) PutText(file, exchange.response);
  std::fclose(file);
}

bool LoadRecording(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  Recording& recording = Recorded();
  int64_t versions = 0;
  bool ok = std::fread(&versions, sizeof versions, 1, file) == 1;
  if (ok && versions >= 0) recording.versions.emplace();
  for (int64_t i = 0; ok && i < versions; ++i) {
    std::optional<std::string> version;
    ok = GetText(file, &version) && version;
    if (ok) recording.versions->push_back(*version);
  }
  for (std::optional<std::string> response; ok && GetText(file, &response);) {
    recording.exchanges.push_back({response, 0});
  }
  std::fclose(file);
  return ok && !recording.exchanges.empty();
}

// The recording served in order. Each answer is a new copy of the recorded text made in the
// call, as the accounting program hands over a new text: the run's memory counts it, and nothing
// made before the run is freed during it (a copy made before and freed during the run would
// take its size off the memory the run added).
class ReplayQuickBooks final : public plat::qb::ProcessorFactory {
 public:
  int32_t CreateProcessor(std::unique_ptr<plat::qb::RequestProcessor>* processor) override {
    *processor = std::make_unique<Processor>(*this);
    return plat::qb::kQbOk;
  }

 private:
  class Processor final : public plat::qb::RequestProcessor {
   public:
    explicit Processor(ReplayQuickBooks& replay) : m_replay(replay) {}
    int32_t OpenConnection(const std::string&, const std::string&) override {
      return plat::qb::kQbOk;
    }
    int32_t BeginSession(const std::string&, int32_t, std::string* ticket) override {
      *ticket = "{replay-ticket}";
      return plat::qb::kQbOk;
    }
    int32_t QBXMLVersionsForSession(const std::string&,
                                    std::optional<std::vector<std::string>>* versions) override {
      *versions = Recorded().versions;
      return plat::qb::kQbOk;
    }
    int32_t ProcessRequest(const std::string&, const std::string&,
                           std::optional<std::string>* response) override {
      std::lock_guard<std::mutex> lock(m_replay.m_mutex);
      if (m_replay.m_next >= Recorded().exchanges.size()) {
        plat::qb::SetErrorDescription("The recording holds no answer for this request.");
        return plat::qb::kQbFail;
      }
      *response = Recorded().exchanges[m_replay.m_next++].response;
      return plat::qb::kQbOk;
    }
    int32_t EndSession(const std::string&) override { return plat::qb::kQbOk; }
    int32_t CloseConnection() override { return plat::qb::kQbOk; }

   private:
    ReplayQuickBooks& m_replay;
  };

  std::mutex m_mutex;
  size_t m_next = 0;  // the next exchange to answer
};

int64_t g_records = -1;

void Engine(syncbench::SideRun& state, bool flush) {
  for (auto _ : state) {
    ReplayQuickBooks replay;
    std::string error;
    const Run run = EngineLogon(replay, flush, &error);
    state.SetIterationTime(run.wall);
    Seconds()[EngineName(flush)].push_back(run.wall);
    KeepRun(EngineName(flush), run);
    state.counters["records"] = static_cast<double>(run.records);
    if (!error.empty()) state.SkipWithError(error.c_str());
    if (g_records < 0) g_records = run.records;
    if (run.records != g_records || run.records <= 0) {
      state.SkipWithError("the device received another number of records");
    }
  }
}

constexpr const char* kSqliteStages[] = {"parse into the server tables",
                                         "copy into the user tables", "file of the rows"};

void Sqlite(syncbench::SideRun& state, bool flush) {
  const std::string& answer = *FullQuery().response;
  for (auto _ : state) {
    fs::remove_all(SqliteFolder());
    fs::create_directories(SqliteFolder());
    const Probe probeBefore = ProbeMachine();
    bench::ResetPeakMemory();
    const double before = bench::StatusMiB("VmRSS:");
    const double cpu = bench::ProcessCpuSeconds();
    const Usage usage = UsageNow();
    Run run;
    Clock::time_point start = Clock::now();
    const int64_t parsed =
        firstsync::ParseIntoSqlite(SqliteFolder() / "server.sqlite", answer, flush);
    run.stages.push_back(SecondsSince(start));
    start = Clock::now();
    const int64_t copied = firstsync::CopyForUser(SqliteFolder() / "server.sqlite",
                                                  SqliteFolder() / "user.sqlite", flush);
    run.stages.push_back(SecondsSince(start));
    start = Clock::now();
    run.records =
        firstsync::WriteRowFile(SqliteFolder() / "user.sqlite", SqliteFolder() / "rows.bin", flush);
    run.stages.push_back(SecondsSince(start));
    run.cpu = bench::ProcessCpuSeconds() - cpu;
    run.usage = UsageSince(usage);
    run.peakMiB = bench::StatusMiB("VmHWM:") - before;
    run.before = probeBefore;
    run.after = ProbeMachine();
    for (double stage : run.stages) run.wall += stage;
    state.SetIterationTime(run.wall);
    Seconds()[SqliteName(flush)].push_back(run.wall);
    KeepRun(SqliteName(flush), run);
    state.counters["parsed"] = static_cast<double>(parsed);
    state.counters["copied"] = static_cast<double>(copied);
    state.counters["written"] = static_cast<double>(run.records);
    if (parsed <= 0 || copied <= 0 || run.records <= 0) state.SkipWithError("SQLite lost rows");
  }
}

// The median of one figure over a side's runs.
template <class Figure>
double MedianOf(const std::string& side, Figure figure) {
  std::vector<double> values;
  for (const Run& run : Runs()[side]) values.push_back(figure(run));
  return Median(values);
}

void PrintFigures() {
  const Exchange& query = FullQuery();
  std::printf(
      "\nfirst sync of a new user: %ld records generated, answer %.1f MiB; the device "
      "received %lld records, SQLite wrote %lld rows\n",
      static_cast<long>(g_companyRecords), static_cast<double>(query.response->size()) / (1 << 20),
      static_cast<long long>(g_records),
      static_cast<long long>(
          MedianOf(SqliteName(true), [](const Run& r) { return static_cast<double>(r.records); })));
  for (const bool flush : {true, false}) {
    const std::string engine = EngineName(flush);
    const std::string sqlite = SqliteName(flush);
    const double engineWall = MedianOf(engine, [](const Run& r) { return r.wall; });
    const double sqliteWall = MedianOf(sqlite, [](const Run& r) { return r.wall; });
    const double engineCpu = MedianOf(engine, [](const Run& r) { return r.cpu; });
    const double sqliteCpu = MedianOf(sqlite, [](const Run& r) { return r.cpu; });
    std::printf("\n%s against %s (medians of %zu and %zu runs):\n", engine.c_str(), sqlite.c_str(),
                Runs()[engine].size(), Runs()[sqlite].size());
    std::printf("  wall %.0f ms against %.0f ms, medians\n", engineWall * 1000, sqliteWall * 1000);
    bench::Pairs()[syncbench::PairsName("FirstSync", flush)].Print("  wall, engine / SQLite", 2.5);
    std::printf("  processor %.0f ms against %.0f ms: ratio of the medians %.2f\n",
                engineCpu * 1000, sqliteCpu * 1000, sqliteCpu > 0 ? engineCpu / sqliteCpu : 0.0);
    const double enginePeak = MedianOf(engine, [](const Run& r) { return r.peakMiB; });
    const double answerMiB = static_cast<double>(query.response->size()) / (1 << 20);
    std::printf(
        "  peak memory added: engine %.1f MiB (%.2f x the answer's text, target <= 2), SQLite "
        "%.1f MiB (cache_size %lld KiB)\n",
        enginePeak, answerMiB > 0 ? enginePeak / answerMiB : 0.0,
        MedianOf(sqlite, [](const Run& r) { return r.peakMiB; }),
        static_cast<long long>(
            std::max(NX_DbMemoryBudget::DefaultLimit(), firstsync::RaisedBudgetBytes()) / 1024));
    std::printf("  engine stages:\n");
    for (size_t i = 0; i < std::size(kEngineStages); ++i) {
      std::printf("    %-32s %8.1f ms\n", kEngineStages[i].name,
                  MedianOf(engine, [i](const Run& r) { return r.stages[i]; }) * 1000);
    }
    std::printf("  SQLite stages:\n");
    for (size_t i = 0; i < std::size(kSqliteStages); ++i) {
      std::printf("    %-32s %8.1f ms\n", kSqliteStages[i],
                  MedianOf(sqlite, [i](const Run& r) { return r.stages[i]; }) * 1000);
    }
  }
  // A side's slow run beside the other side's runs before and after it shows whether the
  // machine slowed both or the one did more.
  std::printf(
      "\neach run in the order it ran: wall, processor in user / system mode, page faults; the "
      "probes before / after it: processor, cache, memory\n");
  for (const auto& [side, index] : RunOrder()) {
    const Run& run = Runs()[side][index];
    std::printf(
        "  %-36s %9.0f ms %9.0f / %7.0f ms %9lld   %4.0f / %4.0f %4.0f / %4.0f %4.0f / %4.0f ms\n",
        side.c_str(), run.wall * 1000, run.usage.user * 1000, run.usage.system * 1000,
        static_cast<long long>(run.usage.faults), run.before.computeMs, run.after.computeMs,
        run.before.cacheMs, run.after.cacheMs, run.before.memoryMs, run.after.memoryMs);
  }
  double others = 0;
  for (const Exchange& exchange : Recorded().exchanges) others += exchange.seconds;
  std::printf(
      "\napart: the simulated company took %.0f ms to produce the full query's answer, %.0f ms "
      "for the logon's other %zu requests\n",
      query.seconds * 1000, (others - query.seconds) * 1000, Recorded().exchanges.size() - 1);
  if (std::getenv("TOVALO_BENCH_LOG")) {
    std::lock_guard<std::mutex> lock(Log().mutex);
    const Clock::time_point first = Log().lines.empty() ? Clock::now() : Log().lines[0].at;
    for (const TimedLine& line : Log().lines) {
      std::printf("%9.1f  ", std::chrono::duration<double>(line.at - first).count() * 1000);
      if (TraceMemory()) {
        std::printf("rss %7.1f  peak %7.1f  allocated %7.1f  ", line.rssMiB, line.hwmMiB,
                    line.allocatedMiB);
      }
      std::printf("%s\n", line.text.c_str());
    }
  }
}

// Takes --records= out of the arguments; false when its value is no positive number.
bool TakeRecords(int* argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--records=", 0) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    char* end = nullptr;
    const long records = std::strtol(argument.c_str() + 10, &end, 10);
    if (*end != '\0' || records <= 0 || records > 10000000) return false;
    g_companyRecords = static_cast<int32_t>(records);
  }
  *argc = kept;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!TakeRecords(&argc, argv)) {
    std::fprintf(stderr, "usage: sync_first_sync_bench [--records=N] [benchmark flags]\n");
    return 2;
  }
  BuildSchemas();
  NX_Status status;
  LogSetWriter(status, new TimedLogWriter);
  g_port = tovalo::testing::FreePort();
  const char* answers = std::getenv("TOVALO_BENCH_ANSWERS");
  if (!answers || !LoadRecording(answers)) {
    Record();
    if (answers) SaveRecording(answers);
  }
  // SQLite's page cache: as much as the engine keeps for step 1's merge of the answer's records
  // (each record element's two tags end with "Ret>").
  const std::string& answer = *FullQuery().response;
  int64_t tags = 0;
  for (size_t at = answer.find("Ret>"); at != std::string::npos; at = answer.find("Ret>", at + 4)) {
    ++tags;
  }
  firstsync::RaisedBudgetBytes() = tags / 2 * kHstToSvrKeptKeyBytes;
  syncbench::RunSides(argc, argv, "FirstSync", 5, Engine, Sqlite);
  PrintFigures();
  LogSetWriter(status, nullptr);
  plat::SetWorkFolder("");
  fs::remove_all(Folder());
  return 0;
}
