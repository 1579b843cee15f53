// SyncHost: what the sync engine asks of the program that hosts its server connections, and
// nothing more: the event history that the user watches, the number of conversations under
// way (a device is served only while its own is the one under way), and the guard of the room
// the connections' received files take on the disk.
//
// The engine reaches its host through CurrentSyncHost only. The administration program's sync
// server sets itself as the default host when it starts (Admin/AP_SyncServer.h); a test sets a
// host of its own for a scope (ScopedSyncHost), which takes precedence. Before either, a
// stand-in logs the events and counts no connection.
//
// Thread safety: any thread may ask for the current host and use it (a host is safe for
// concurrent use and lives as long as it is set). Setting hosts is done while no connection
// runs.
#pragma once

#if defined(NX_BUILD_PDA)
#error "SyncHost.h belongs to the desktop build"
#endif

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_SpoolGuard.h"
#include "NX_Common_V1/NX_String.h"

class SyncHost {
 public:
  virtual ~SyncHost() = default;

  // Adds a line to the event history (and writes it to the log). The text is data, never a
  // format.
  virtual void AddEvent(const NX_String& text) = 0;
  // The number of server connections whose conversation is under way now: a whole request
  // arrived and its answer has not yet been taken (TxnServer::IsConversing). A connection
  // still sending its request, or quiet after its answer, does not count.
  virtual int32_t ActiveConnections() = 0;
  // The guard every connection's large packets take their room in (null: no bound).
  virtual std::shared_ptr<NX_SpoolGuard> SpoolGuard() { return nullptr; }
};

SyncHost& CurrentSyncHost();
// The program's host (null: none). Answers the previous one.
SyncHost* SetDefaultSyncHost(SyncHost* host);

// Sets a host over the default for the lifetime of a scope.
class ScopedSyncHost {
 public:
  explicit ScopedSyncHost(SyncHost& host);
  ScopedSyncHost(const ScopedSyncHost&) = delete;
  ScopedSyncHost& operator=(const ScopedSyncHost&) = delete;
  ~ScopedSyncHost();

 private:
  SyncHost* m_previous;
};
