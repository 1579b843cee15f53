// tovalo_hotsync_host: loads a conduit library and calls its exports as the HotSync Manager
// would, over the device store of platform/palm.
//
//   tovalo_hotsync_host --user <name> --conduit <library> [--store <root>] [--runs <n>]
//                       [--config] [--fail-call <op>:<nth>:<code>] [--file-new-at <index>]
//                       [--pull-cable <nth>] [--register-result <code>]
//                       [--unregister-result <code>] [--pause-between <file>]
//                       [--trace-calls]
//   tovalo_hotsync_host --help
//
// The store root defaults to TOVALO_PALM_STORE, else the folder "palm" in the work folder. A
// run begins the HotSync, calls OpenConduit on this thread, ends the HotSync and prints the
// number of Sync calls the conduit made, those of each kind that it made (by the names of
// --fail-call, as "Sync calls by kind: open 3 write 120"), and the entries it added to the
// HotSync log. With --trace-calls it prints, before the counts, every call of the run in order
// ("Sync call trace of run 1: register open read-info ... unregister").
//
// The exit status comes from the last run: OpenConduit's result when it is not 0 (its low byte,
// 1 when that is 0); otherwise 1 when the run added an entry to the HotSync log, else 0. A
// conduit adds an entry to report a problem (the system's conduit adds one only for an error,
// and answers 0 even for a failed run, as the HotSync Manager expects), so a failed HotSync
// never ends with 0. --help prints the usage on standard output and ends with 0; a usage error
// prints it on standard error, and a usage error or a library that cannot be used ends with 2.
// With --pause-between, the host makes the (empty) file after each run but the last and waits,
// up to 60 seconds, until another program has removed it: a test changes the desktop's files
// between two HotSyncs of one load of the library.
// The host answers no message box: a conduit's boxes go to the driver scripts the environment
// names, and the environment is passed on unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/palm/palm_conduit_abi.h"
#include "platform/palm/plat_instaide.h"
#include "platform/palm/plat_palm_host.h"
#include "platform/palm/syncmgr.h"

namespace {

struct Options {
  std::string store;
  std::string user;
  std::string conduit;
  int runs = 1;
  bool config = false;
  bool traceCalls = false;
  std::string pauseFile;
};

constexpr const char* kUsage =
    "usage: tovalo_hotsync_host --user <name> --conduit <library> [--store <root>]\n"
    "       [--runs <n>] [--config] [--fail-call <op>:<nth>:<code>]\n"
    "       [--file-new-at <index>] [--pull-cable <nth>] [--register-result <code>]\n"
    "       [--unregister-result <code>] [--pause-between <file>] [--trace-calls]\n"
    "       tovalo_hotsync_host --help\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "tovalo_hotsync_host: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

// The options that take a value.
bool TakesValue(const std::string& option) {
  for (const char* known :
       {"--store", "--user", "--conduit", "--runs", "--fail-call", "--file-new-at", "--pull-cable",
        "--register-result", "--unregister-result", "--pause-between"}) {
    if (option == known) return true;
  }
  return false;
}

bool Number(const char* text, long* value) {
  char* end = nullptr;
  *value = std::strtol(text, &end, 0);
  return end && end != text && *end == 0;
}

const std::map<std::string, plat::PalmOp>& OperationNames() {
  static const std::map<std::string, plat::PalmOp> names = {
      {"register", plat::PalmOp::kRegister},
      {"unregister", plat::PalmOp::kUnregister},
      {"open", plat::PalmOp::kOpenDb},
      {"create", plat::PalmOp::kCreateDb},
      {"close", plat::PalmOp::kCloseDb},
      {"delete-db", plat::PalmOp::kDeleteDb},
      {"write", plat::PalmOp::kWriteRec},
      {"delete", plat::PalmOp::kDeleteRec},
      {"read-id", plat::PalmOp::kReadById},
      {"read-index", plat::PalmOp::kReadByIndex},
      {"read-modified", plat::PalmOp::kReadNextModified},
      {"reset", plat::PalmOp::kResetIndex},
      {"count", plat::PalmOp::kRecordCount},
      {"read-info", plat::PalmOp::kReadAppInfo},
      {"write-info", plat::PalmOp::kWriteAppInfo},
      {"remote", plat::PalmOp::kCallRemote},
      {"yield", plat::PalmOp::kYield},
      {"log", plat::PalmOp::kLogEntry},
  };
  return names;
}

std::string OperationName(plat::PalmOp op) {
  for (const auto& [name, known] : OperationNames()) {
    if (known == op) return name;
  }
  return "?";
}

// Sets a fault from "<op>:<nth>:<code>".
bool FailCall(const std::string& text) {
  const size_t first = text.find(':');
  const size_t second = text.find(':', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  const auto op = OperationNames().find(text.substr(0, first));
  long nth = 0;
  long code = 0;
  if (op == OperationNames().end() ||
      !Number(text.substr(first + 1, second - first - 1).c_str(), &nth) ||
      !Number(text.substr(second + 1).c_str(), &code) || nth <= 0) {
    return false;
  }
  plat::PalmFailCall(op->second, static_cast<uint32_t>(nth), static_cast<int32_t>(code));
  return true;
}

template <typename Function>
Function Export(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (!symbol) {
    std::fprintf(stderr, "tovalo_hotsync_host: the conduit library has no export '%s'\n", name);
    std::exit(2);
  }
  return reinterpret_cast<Function>(symbol);
}

// Makes the file and waits until it is gone; false (with a line) when it cannot be made or
// stays for 60 seconds.
bool Pause(const std::string& file) {
  const int made = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made < 0) {
    std::fprintf(stderr, "tovalo_hotsync_host: cannot make %s\n", file.c_str());
    return false;
  }
  close(made);
  for (int i = 0; i < 3000; ++i) {
    if (access(file.c_str(), F_OK) != 0) return true;
    usleep(20000);
  }
  std::fprintf(stderr, "tovalo_hotsync_host: %s was not removed within 60 seconds\n",
               file.c_str());
  return false;
}

int ExitStatus(int32_t result, bool logged = false) {
  if (result == 0) return logged ? 1 : 0;
  const int low = static_cast<int>(static_cast<uint32_t>(result) & 0xFF);
  return low != 0 ? low : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long number = 0;
    if (option == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == "--config") {
      options.config = true;
      continue;
    }
    if (option == "--trace-calls") {
      options.traceCalls = true;
      continue;
    }
    if (!TakesValue(option)) return Usage(("unknown option " + option).c_str());
    if (!value) return Usage(("option " + option + " needs a value").c_str());
    ++i;
    if (option == "--store") {
      options.store = value;
    } else if (option == "--user") {
      options.user = value;
    } else if (option == "--conduit") {
      options.conduit = value;
    } else if (option == "--runs" && Number(value, &number) && number > 0 && number < 1000) {
      options.runs = static_cast<int>(number);
    } else if (option == "--fail-call" && FailCall(value)) {
    } else if (option == "--file-new-at" && Number(value, &number)) {
      plat::PalmFileNewRecordsAt(static_cast<int32_t>(number));
    } else if (option == "--pull-cable" && Number(value, &number) && number > 0) {
      plat::PalmPullCableAt(static_cast<uint32_t>(number));
    } else if (option == "--register-result" && Number(value, &number)) {
      plat::PalmSetRegisterResult(static_cast<int32_t>(number));
    } else if (option == "--unregister-result" && Number(value, &number)) {
      plat::PalmSetUnregisterResult(static_cast<int32_t>(number));
    } else if (option == "--pause-between" && *value) {
      options.pauseFile = value;
    } else {
      return Usage(("bad option or value: " + option + " " + value).c_str());
    }
  }
  if (options.user.empty() || options.conduit.empty())
    return Usage("--user and --conduit are needed");
  if (options.user.size() >= kPalmUserNameSize) {
    return Usage("the user name does not fit the 64-byte field of the sync properties");
  }
  // The default store lies in the work folder, which asking for it makes: only a command line
  // that holds may make it.
  if (options.store.empty()) options.store = plat::PalmStoreRoot();
  void* library = dlopen(options.conduit.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "tovalo_hotsync_host: cannot load %s: %s\n", options.conduit.c_str(),
                 dlerror());
    return 2;
  }
  const auto getVersion = Export<PalmGetConduitVersion>(library, "GetConduitVersion");
  Export<PalmGetConduitName>(library, "GetConduitName");
  const auto getInfo = Export<PalmGetConduitInfo>(library, "GetConduitInfo");
  const auto openConduit = Export<PalmOpenConduit>(library, "OpenConduit");
  const auto cfgConduit = Export<PalmCfgConduit>(library, "CfgConduit");

  // What the HotSync Manager asks before a HotSync.
  PalmConduitRequestInfo request{1, 80};
  char name[80] = {};
  uint32_t size = sizeof name;
  getInfo(kPalmConduitInfoName, &request, name, &size);
  name[sizeof name - 1] = 0;
  uint32_t framework = 0;
  uint32_t action = 0;
  size = 4;
  getInfo(kPalmConduitInfoFrameworkVersion, nullptr, &framework, &size);
  size = 4;
  getInfo(kPalmConduitInfoDefaultAction, nullptr, &action, &size);
  const uint32_t version = getVersion();
  std::printf("Conduit: %s\nVersion: 0x%x\nFramework version: 0x%x\nDefault action: %u\n", name,
              version, framework, action);

  if (options.config) {
    PalmConfigInfo info{};
    info.size = sizeof info;
    std::memcpy(info.userName, options.user.c_str(), options.user.size() + 1);
    uint32_t infoSize = sizeof info;
    const int32_t result = cfgConduit(0, &info, &infoSize);
    std::printf("CfgConduit answered %d\n", result);
    return ExitStatus(result);
  }
  int32_t result = 0;
  bool logged = false;
  for (int run = 1; run <= options.runs; ++run) {
    const int32_t begun = plat::PalmBeginHotSync(options.store, options.user);
    if (begun != SYNC_OK) {
      std::fprintf(stderr, "tovalo_hotsync_host: the HotSync of '%s' could not begin (0x%x)\n",
                   options.user.c_str(), static_cast<unsigned>(begun));
      return 2;
    }
    PalmSyncProperties properties{};
    std::memcpy(properties.userName, options.user.c_str(), options.user.size() + 1);
    result = openConduit(nullptr, &properties);
    uint32_t calls = 0;
    std::string byKind;
    for (const auto& [kind, op] : OperationNames()) {
      const uint32_t count = plat::PalmCallCount(op);
      calls += count;
      if (count > 0) byKind += " " + kind + " " + std::to_string(count);
    }
    std::string trace;
    if (options.traceCalls) {
      for (const plat::PalmOp op : plat::PalmCallTrace()) trace += " " + OperationName(op);
    }
    const int32_t ended = plat::PalmEndHotSync();
    if (options.traceCalls) std::printf("Sync call trace of run %d:%s\n", run, trace.c_str());
    std::printf("Sync calls of run %d: %u\nSync calls by kind:%s\nRun %d: OpenConduit answered "
                "%d\nHotSync log:\n",
                run, calls, byKind.c_str(), run, result);
    const std::vector<plat::PalmLogEntry> entries = plat::PalmLogEntries();
    for (const plat::PalmLogEntry& entry : entries) std::printf("  %s\n", entry.text.c_str());
    logged = !entries.empty();
    if (ended != SYNC_OK) {
      std::fprintf(stderr, "tovalo_hotsync_host: ending the HotSync failed (0x%x)\n",
                   static_cast<unsigned>(ended));
    }
    std::fflush(stdout);
    if (!options.pauseFile.empty() && run < options.runs && !Pause(options.pauseFile)) return 2;
  }
  return ExitStatus(result, logged);
}
