// tovalo_sync_host: the sync server without the administration program's screens. Usage text
// below (kUsage). At start it does what the administration program does at every start: it
// builds the schemas and writes the registry value AdminDb (TovaloAdmin.mrx in the work folder,
// TOVALO_HOME); it installs the simulated company as the request processor (there is no
// accounting program on Linux), starts the server from the work folder's registry (a missing
// Server_HostPort gets the program's default, 8327) and serves until SIGINT or SIGTERM, then
// stops the server without asking and waits for every connection.
//
// Nobody sees its message boxes: each is answered with the choice that changes and deletes
// nothing, and logged. The server's stop question asks whether to keep it running while devices
// are attached, so Yes answers it.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Admin/AP_SyncServer.h"
#include "Admin/AP_Unattended.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_stop_signal.h"
#include "platform/os/plat_usage.h"
#include "platform/qb/plat_qb_sim.h"
#include "platform/win/plat_msgbox.h"

namespace {

constexpr const char* kDefaultPort = "8327";

constexpr const char* kUsage =
    "usage: tovalo_sync_host\n"
    "\n"
    "Serves devices' syncs over TCP until SIGINT or SIGTERM.\n"
    "\n"
    "  TOVALO_HOME   the work folder (default $XDG_DATA_HOME/tovalo, ~/.local/share/tovalo):\n"
    "                registry, log, databases\n"
    "\n"
    "At start it writes the registry value AdminDb as the administration program does:\n"
    "TovaloAdmin.mrx in the work folder. It listens on the port of the registry value\n"
    "Server_HostPort (8327 when missing, and then stored). QuickBooks is simulated: the\n"
    "company files the administration database names are files of the simulated company\n"
    "(see qbsim). Events go to the work folder's log.\n"
    "\n"
    "  TOVALO_KILL_AFTER_QB_REQUEST=KIND[:N]   for crash tests: the host kills itself\n"
    "      (SIGKILL) right after the simulated company has applied and journaled its N-th\n"
    "      (default first) request of that kind (CustomerAddRq, ...), before it reads the\n"
    "      answer.\n"
    "\n"
    "Exit status: 0 stopped by a signal, 1 could not serve (the reason on standard error and\n"
    "in the log), 2 usage.\n";

bool WriteDefaultPort(NX_Status& status) {
  const NX_Registry registry(AP_kProductKey);
  if (!registry.GetString(status, "Server_HostPort", "").IsEmpty() || status.Failed()) {
    return status.IsGood();
  }
  LogPrintf("Server_HostPort is not set; the server uses port %s", kDefaultPort);
  return registry.SetString(status, "Server_HostPort", kDefaultPort);
}

// The administration program stores where its database is at every start.
bool WriteAdminDb(NX_Status& status) {
  const NX_Path adminDb = PTH_AdminFolder().JoinChars("TovaloAdmin.mrx");
  LogPrintf("AdminDb is '%s'", adminDb.CStr());
  return NX_Registry(AP_kProductKey).SetString(status, "AdminDb", adminDb.CStr());
}

int Fail(const NX_Status& status) {
  LogPrintf("*** %s ***", status.Description().c_str());
  std::fprintf(stderr, "tovalo_sync_host: %s\n", status.Description().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return plat::AnswerUsage(kUsage, plat::AsksForUsage(argc, argv));
  // Before any thread starts, so that every thread leaves the stop signals to the wait below.
  if (plat::TakeStopSignals() != 0) {
    std::fprintf(stderr, "tovalo_sync_host: the stop signals cannot be taken over\n");
    return 1;
  }
  NX_Status status;
  if (!LogStart(status, nullptr)) return Fail(status);
  AP_AnswerUnattendedBoxes();
  BuildSchemas();
  plat::qb::SimulatedQuickBooks quickBooks;
  AP_InstallKillHook(quickBooks);
  plat::qb::ScopedProcessorFactory processor(quickBooks);
  if (!WriteAdminDb(status) || !WriteDefaultPort(status) || !ServerStart(status)) {
    return Fail(status);
  }
  ServerAddEvent("Server started ok.");

  const int32_t signal = plat::WaitForStopSignal();
  LogPrintf("Stop signal %d received; the server stops.", static_cast<int>(signal));
  ServerStop(status, false);
  ServerJoinRetiring();
  if (status.Failed()) return Fail(status);
  LogPrintf("Application ends normally.");
  return 0;
}
