// The host the sync engine reports to.
#include "sync/SyncHost.h"

#include <atomic>

#include "NX_Common_V1/NX_Log.h"

namespace {

// Before a program sets its host: events go to the log, and no connection is counted.
class LogOnlyHost : public SyncHost {
 public:
  void AddEvent(const NX_String& text) override { LogPrintf("%s", text.c_str()); }
  int32_t ActiveConnections() override { return 0; }
};

std::atomic<SyncHost*> g_scoped{nullptr};
std::atomic<SyncHost*> g_default{nullptr};

}  // namespace

SyncHost& CurrentSyncHost() {
  static LogOnlyHost logOnly;
  if (SyncHost* host = g_scoped.load()) return *host;
  if (SyncHost* host = g_default.load()) return *host;
  return logOnly;
}

SyncHost* SetDefaultSyncHost(SyncHost* host) {
  return g_default.exchange(host);
}

ScopedSyncHost::ScopedSyncHost(SyncHost& host) : m_previous(g_scoped.exchange(&host)) {}

ScopedSyncHost::~ScopedSyncHost() {
  g_scoped.store(m_previous);
}
