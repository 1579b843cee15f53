// A client-road HotSync uploading the Palm's marked records to the sync server on loopback,
// against a Pocket PC uploading a device file of the same records to the same server, in the
// same run. 5,000 records by default: two fifths new customers, the rest invoices of two lines
// (one invoice and its lines are three records), made by the simulated Palm application.
//
//   HotSync     the HotSync host loads the conduit library and runs one HotSync of the Palm
//               user: the lock, the backup of the admin folder, the transfer state on the Palm,
//               the upload built from the marked records, the logon over TCP, the answer parked
//               on the Palm. Timed from the host's start to its end.
//   Pocket PC   the device test client program logs on as the Pocket PC user of the same company
//               and sends the file the conduit built (a device's transfer file of the same
//               records), taking the answer into its folder. Timed from its start to its end.
// Both sides talk to one running tovalo_sync_host and start from the same saved work folder; the
// company's sync method is set so that the server applies the upload and answers without the
// accounting program (its round trip would be the same on both sides and drown the ratio). Each
// repetition is a pair of the two sides, the one that goes first taking turns (BenchSupport.h).
//
// Printed at the end: the median of each side, the ratio of every pair with their least, median
// and largest (target: the median pair, HotSync <= 2 x Pocket PC), and where the HotSync's time
// goes: the same HotSync with nothing marked on the Palm (the fixed part: program start, library
// load, backup, state, logon) and the rest, which the records cost. The HotSync with nothing
// marked runs in pairs too, beside cp copying the same admin folder (what its backup copies and
// more): the goal is the median pair's HotSync at most 0.25 s above the copy.
//
//   hotsync_bench [--records=N] [--repetitions=N]   (defaults 5000 and 5)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "testing/ProgramRun.h"
#include "testing/TxnHarness.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

namespace fs = std::filesystem;
using tovalo::testing::Outcome;
using tovalo::testing::RunProgram;

constexpr const char* kPalmUser = "Ann Palm";
constexpr const char* kDeviceUser = "Anna";

[[noreturn]] void Fail(const std::string& what, const std::string& detail = "") {
  std::fprintf(stderr, "hotsync_bench: %s\n%s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The processor time (user, system) of the children waited for so far.
std::pair<double, double> ChildrenCpu() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Wall time and the program's own processor time.
struct Timing {
  double wall = 0;
  double user = 0;
  double system = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class Bench {
 public:
  Bench(int records) : m_records(records) {
    m_folder = fs::temp_directory_path() / ("tovalo-hotsync-bench-" + std::to_string(getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(Work());
    m_port = tovalo::testing::FreePort();
  }
  ~Bench() {
    StopServer();
    fs::remove_all(m_folder);
  }

  // The installation, the Pocket PC's and the Palm's first syncs, then the Palm's work; saved
  // before the work (nothing marked) and after it.
  void Prepare() {
    const std::string company = (Work() / "DemoCompany.qbsim").string();
    Check(RunProgram({TOVALO_QBSIM, "create", TOVALO_COMPANY_FIXTURE, company}), "qbsim create");
    Check(RunProgram({TOVALO_DEMO_SETUP, "install", "--company", company, "--port",
                      std::to_string(m_port), "--user", kDeviceUser, "--palm-user", kPalmUser},
                     Environment()),
          "the set-up");
    Check(App({"create"}), "tovalo_palm_app create");
    fs::create_directories(Work() / "scripts");
    std::ofstream(Work() / "scripts" / "TovaloPalmConduit.1.script") << "answer Marlix Tovalo|yes\n";
    const Outcome first = HotSync();
    if (!Completed(first)) Fail("the Palm's first HotSync", first.output);
    StartServer();
    Check(DeviceLogon(""), "the Pocket PC's first sync");
    StopServer();
    Check(App({"run"}), "tovalo_palm_app run");

    // From here on the server applies uploads without the accounting program.
    plat::SetWorkFolder(Work().string());
    const tovalo::testing::AdminDbBuilder admin(NX_Path((Work() / "TovaloAdmin.mrx").c_str()));
    for (const tovalo::testing::DbRecord& row : admin.Rows(700)) {
      admin.Set(700, row.Number(701), {{709, "0"}});
    }
    plat::SetWorkFolder("");
    Save("unmarked");

    const fs::path script = m_folder / "work.txt";
    {
      std::ofstream out(script);
      const int invoices = m_records * 3 / 5 / 3;
      const int customers = m_records - invoices * 3;
      for (int c = 0; c < customers; ++c) out << "customer Bench Customer " << c << "\n";
      for (int i = 0; i < invoices; ++i) {
        out << "invoice BENCH-" << i << " / Bench Customer " << i % customers << "\n"
            << "line 2 350 Grinder / Grinder\n"
            << "line 1 80 Installation / Installation Service\n";
      }
    }
    Check(App({"work", script.string()}), "tovalo_palm_app work");
    Save("marked");
  }

  // One HotSync from the saved folder; the seconds it took. The first keeps the upload it built.
  Timing TimeHotSync(const char* saved) {
    Restore(saved);
    StartServer();
    const auto cpu = ChildrenCpu();
    const auto began = std::chrono::steady_clock::now();
    const Outcome run = HotSync();
    const Timing timing = Measured(began, cpu);
    StopServer();
    if (!Completed(run)) Fail("a HotSync did not complete", run.output + Conduitlog());
    if (!Has(Conduitlog(), "HotSync takes the client road")) Fail("not the client road", Conduitlog());
    const fs::path built = Work() / (std::string("HotSync_") + kPalmUser + "_PdaToUsr.tfr");
    if (std::string(saved) == "marked" && !fs::exists(Upload())) fs::copy_file(built, Upload());
    return timing;
  }

  // The Pocket PC's logon sending the upload the HotSync built; the seconds it took.
  Timing TimeDevice() {
    Restore("marked");
    StartServer();
    const auto cpu = ChildrenCpu();
    const auto began = std::chrono::steady_clock::now();
    const Outcome logon = DeviceLogon(Upload().string());
    const Timing timing = Measured(began, cpu);
    StopServer();
    Check(logon, "the Pocket PC's logon");
    const std::string log = ReadFile(Work() / "tovalo_sync_host.log");
    if (!Has(log, "Pda data received for 'Invoice'.")) Fail("the server applied no invoice", log);
    return timing;
  }

  // The admin folder of a HotSync with nothing marked copied by cp, as the backup copies it;
  // the seconds it took.
  Timing TimeCopy() {
    Restore("unmarked");
    const fs::path copy = m_folder / "copy";
    fs::remove_all(copy);
    const auto cpu = ChildrenCpu();
    const auto began = std::chrono::steady_clock::now();
    const Outcome copied = RunProgram({"/bin/cp", "-r", Work().string(), copy.string()});
    const Timing timing = Measured(began, cpu);
    Check(copied, "cp of the admin folder");
    fs::remove_all(copy);
    return timing;
  }

  uintmax_t UploadBytes() const { return fs::file_size(Upload()); }

 private:
  fs::path Work() const { return m_folder / "work"; }
  fs::path Upload() const { return m_folder / "upload.tfr"; }
  std::string Conduitlog() const { return ReadFile(Work() / "TovaloPalmConduit.log"); }

  std::vector<std::string> Environment() const {
    return {"TOVALO_HOME=" + Work().string(),
            "TOVALO_DRIVER_SCRIPTS=" + (Work() / "scripts").string()};
  }
  Outcome App(const std::vector<std::string>& command) {
    std::vector<std::string> args = {TOVALO_PALM_APP, command[0], (Work() / "palm").string(),
                                     kPalmUser};
    args.insert(args.end(), command.begin() + 1, command.end());
    return RunProgram(args, Environment());
  }
  Outcome HotSync() {
    fs::remove(Work() / "TovaloPalmConduit.log");
    return RunProgram({TOVALO_HOTSYNC_HOST, "--user", kPalmUser, "--conduit",
                       TOVALO_CONDUIT_LIBRARY, "--store", (Work() / "palm").string()},
                      Environment());
  }
  Outcome DeviceLogon(const std::string& upload) {
    std::vector<std::string> args = {TOVALO_DEVICE_CLIENT, "--port", std::to_string(m_port),
                                     "--name", kDeviceUser, "--folder",
                                     (Work() / "device").string()};
    if (!upload.empty()) {
      args.push_back("--pdatousr");
      args.push_back(upload);
    }
    fs::create_directories(Work() / "device");
    return RunProgram(args, Environment());
  }
  static bool Completed(const Outcome& run) {
    const std::string tail = "OpenConduit answered 0\nHotSync log:\n";
    const size_t log = run.output.find(tail);
    return log != std::string::npos && run.output.size() == log + tail.size();
  }
  static void Check(const Outcome& outcome, const std::string& what) {
    if (outcome.status != 0) Fail(what + " failed", outcome.output);
  }
  // Since the start: the wall time, and the processor time of the program run meanwhile (the
  // server is not waited for until it stops, so its time is not counted).
  static Timing Measured(std::chrono::steady_clock::time_point began,
                         std::pair<double, double> cpuBefore) {
    Timing timing;
    timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const auto cpu = ChildrenCpu();
    timing.user = cpu.first - cpuBefore.first;
    timing.system = cpu.second - cpuBefore.second;
    return timing;
  }

  void StartServer() {
    std::vector<std::string> settings = Environment();
    std::vector<char*> envp = tovalo::testing::EnvironmentWith(settings);
    const std::string output = (m_folder / "sync_host.out").string();
    fs::remove(Work() / "tovalo_sync_host.log");
    m_server = fork();
    if (m_server == 0) {
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(out, 1);
      dup2(out, 2);
      char* const argv[] = {const_cast<char*>(TOVALO_SYNC_HOST), nullptr};
      execve(TOVALO_SYNC_HOST, argv, envp.data());
      _exit(127);
    }
    for (int i = 0; i < 400; ++i) {
      if (Has(ReadFile(Work() / "tovalo_sync_host.log"), "Server started ok.")) return;
      usleep(25000);
    }
    Fail("the sync server did not start", ReadFile(output));
  }
  void StopServer() {
    if (m_server <= 0) return;
    kill(m_server, SIGTERM);
    waitpid(m_server, nullptr, 0);
    m_server = 0;
  }
  void Save(const char* name) {
    fs::remove_all(m_folder / name);
    fs::copy(Work(), m_folder / name, fs::copy_options::recursive);
  }
  void Restore(const char* name) {
    fs::remove_all(Work());
    fs::copy(m_folder / name, Work(), fs::copy_options::recursive);
  }

  int m_records;
  fs::path m_folder;
  uint16_t m_port = 0;
  pid_t m_server = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int records = 5000;
  int repetitions = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--records=", 0) == 0) {
      records = std::atoi(arg.c_str() + 10);
    } else if (arg.rfind("--repetitions=", 0) == 0) {
      repetitions = std::atoi(arg.c_str() + 14);
    } else {
      std::fprintf(stderr, "usage: hotsync_bench [--records=N] [--repetitions=N]\n");
      return 2;
    }
  }
  if (records < 10 || repetitions < 1) return 2;
  BuildSchemas();
  Bench bench(records);
  std::printf("Preparing: the company, the Pocket PC and the Palm synced, %d records of Palm work\n",
              records);
  bench.Prepare();
  std::vector<Timing> hotsync;
  std::vector<Timing> device;
  std::vector<Timing> unmarked;
  std::vector<Timing> copies;
  // Two comparisons in pairs: the HotSync against the Pocket PC's upload, and the HotSync with
  // nothing marked against cp of its admin folder; the side that goes first takes turns.
  bench::PairedRuns uploads;
  bench::PairedRuns fixed;
  for (int r = 0; r < repetitions; ++r) {
    bench::RunPair(
        uploads,
        [&] {
          hotsync.push_back(bench.TimeHotSync("marked"));
          return hotsync.back().wall;
        },
        [&] {
          device.push_back(bench.TimeDevice());
          return device.back().wall;
        });
    bench::RunPair(
        fixed,
        [&] {
          unmarked.push_back(bench.TimeHotSync("unmarked"));
          return unmarked.back().wall;
        },
        [&] {
          copies.push_back(bench.TimeCopy());
          return copies.back().wall;
        });
    std::printf(
        "repetition %d: HotSync %.3f s, Pocket PC %.3f s, HotSync with nothing marked "
        "%.3f s, cp of its admin folder %.3f s\n",
        r + 1, hotsync.back().wall, device.back().wall, unmarked.back().wall, copies.back().wall);
  }
  const auto median = [](const std::vector<Timing>& timings, double Timing::*part) {
    std::vector<double> values;
    for (const Timing& timing : timings) values.push_back(timing.*part);
    return Median(values);
  };
  const auto row = [&median](const char* name, const std::vector<Timing>& timings) {
    std::printf("  %-30s %8.3f s   user %6.3f s   system %6.3f s\n", name,
                median(timings, &Timing::wall), median(timings, &Timing::user),
                median(timings, &Timing::system));
  };
  std::printf("\n%d records, upload %ju bytes; medians of %d repetitions (wall, and the program's "
              "own processor time)\n",
              records, static_cast<uintmax_t>(bench.UploadBytes()), repetitions);
  row("HotSync (client road)", hotsync);
  row("Pocket PC (device client)", device);
  uploads.Print("  HotSync / Pocket PC", 2);
  std::printf("Where the HotSync's time goes:\n");
  row("fixed part (nothing marked)", unmarked);
  std::printf("  the records                    %8.3f s\n",
              median(hotsync, &Timing::wall) - median(unmarked, &Timing::wall));
  row("cp of the admin folder", copies);
  // The fixed part's goal is a time above the copy's: each pair's difference.
  std::vector<double> above;
  for (size_t i = 0; i < unmarked.size() && i < copies.size(); ++i) {
    above.push_back(unmarked[i].wall - copies[i].wall);
  }
  std::printf("  nothing marked - cp, each pair:");
  for (double seconds : above) std::printf(" %.3f", seconds);
  std::sort(above.begin(), above.end());
  const double middle = bench::PairedRuns::MedianOf(above);
  std::printf(" s; min %.3f, median %.3f, max %.3f s (goal: median <= 0.25 s, %s)\n", above.front(),
              middle, above.back(), middle <= 0.25 ? "met" : "NOT met");
  return 0;
}
