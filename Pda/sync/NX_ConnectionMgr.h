// NX_ConnectionMgr: a dial-up (or wireless) connection to a destination through the device's
// connection manager (platform/ce/plat_connmgr.h). It checks whether a connection to the
// destination's network exists already, makes one on a thread of its own, reports every status
// change of that connection to its owner through a callback, and hangs up on request.
//
// Reports: "Connected" (0x10), "Disconnected" (any status with bit 0x20), "WaitingForConnection"
// (bit 0x40), otherwise "Status = %d"; the manager's own failures and the hang-up are reported
// as status 32 with their texts. The connected flag is true only for the first "Connected" of a
// connection thread, and for Dialup while a thread runs already.
//
// Threads: the owner's thread calls every member; the callback runs on the connection thread
// (status changes) or on the caller's thread (Dialup while connected, Hangup). Hangup (and the
// destructor) stop the thread through its stop event and join it.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_thread.h"

class NX_ConnectionMgr;

// owner, manager, status code, status text, connected.
using NX_ConnectionCallback = void (*)(void* owner, NX_ConnectionMgr* manager, uint32_t code,
                                       const char* text, bool connected);

class NX_ConnectionMgr {
 public:
  // The status code of the manager's own reports.
  static constexpr uint32_t kOwnReport = 32;
  // How long IsConnected waits for the check's answer (real time).
  static constexpr uint32_t kCheckMillis = 400;
  static constexpr uint32_t kMaxLatencyMillis = 4000;

  NX_ConnectionMgr(const char* destination, void* owner, NX_ConnectionCallback callback,
                   uint32_t connectionFlags = 0, uint32_t mapIndex = 0);
  // Hangs up, then closes the stop event.
  ~NX_ConnectionMgr();
  NX_ConnectionMgr(const NX_ConnectionMgr&) = delete;
  NX_ConnectionMgr& operator=(const NX_ConnectionMgr&) = delete;

  // Whether a connection to the destination exists now; a failing call sets the status and
  // answers false, and so does a check that gets no answer in kCheckMillis.
  bool IsConnected(NX_Status& status);
  // Starts the connection thread; while one runs, reports "Connected" with the connected flag at
  // once. False with the status set when the thread cannot be started.
  bool Dialup(NX_Status& status);
  // While the thread runs: reports "Hanging up", stops and joins it, reports "Hungup". Without
  // one it reports nothing.
  void Hangup();
  // Logs the status and tells the callback; a text of null names the code.
  void ReportStatus(uint32_t code, bool connected, const char* text = nullptr);

  const NX_String& Destination() const { return m_destination; }
  // Whether the connection thread runs (it ends by itself once a connection it saw up drops).
  bool ThreadRunning() const { return m_thread.Exists() && !m_thread.HasEnded(); }

 private:
  uint32_t RunThread();
  // Logs a failure of the connection thread and reports it.
  void ThreadFailed(const NX_String& text);

  NX_String m_destination;
  void* m_owner;
  NX_ConnectionCallback m_callback;
  uint32_t m_connectionFlags;
  uint32_t m_mapIndex;
  plat::Handle m_stopEvent;
  plat::Thread m_thread;
};
