// A sync server for the tests of sync clients, that answers from a script: it listens on a
// loopback port (127.0.0.1 only), accepts one client at a time, runs a server worker over the
// block protocol on a thread of its own, records every packet it receives whole (requests with
// their fields and attached files), and answers each request with the next step of the script:
//   - a prepared MRX_LOGON_RESP (fields, attachments from files), optionally cut off after some
//     of its bytes went out, by a close or a TCP reset;
//   - an MRX_PING_RESP;
//   - a protocol reset: the server's next block (the acknowledgement of the client's next
//     request) goes out damaged, so the client's block protocol resets and presents "TxnReset";
//   - a TCP reset (a close with SO_LINGER 0), a close, or silence.
// A request with no step left is answered with silence.
//
// Files: the server keeps received attachments and its buffer file in a temporary folder of
// its own, which it names to the system as drive S: ("S:\") while it lives, so it lies outside
// the device root in the handheld build.
//
// Threads: the script and the records are locked; add steps and read records from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sync/TfrState.h"
#include "testing/TempFolder.h"

namespace tovalo::testing {

struct ScriptStep {
  enum class Kind { kLogonResponse, kPingResponse, kProtocolReset, kTcpReset, kClose, kSilence };
  Kind kind = Kind::kSilence;

  // kLogonResponse
  std::string serverMessage;
  int32_t serverTime = 0;
  bool resetPdaData = false;
  TfrStateServer serverState;
  // (host path of the file, wire name)
  std::vector<std::pair<std::string, std::string>> files;
  // Only so many bytes of the answer go out (-1: all), then the connection ends, by a TCP reset
  // when resetOnCut.
  int64_t cutAfterBytes = -1;
  bool resetOnCut = false;

  // kPingResponse
  std::string pingText;

  static ScriptStep Logon(const TfrStateServer& state, int32_t serverTime = 0);
  static ScriptStep Of(Kind kind);
};

struct RecordedPacket {
  int32_t connection = 0;  // counted from 0
  std::string type;        // the packet's type ("MRX_LOGON_REQ", "TxnReset", ...)
  // MRX_LOGON_REQ
  std::string pdaName;
  std::string deviceType;
  TfrStateClient state;
  std::vector<std::string> fileNames;           // wire names in order
  std::map<std::string, std::string> fileBytes;  // wire name: content (the last of a name)
};

class ScriptedSyncServer {
 public:
  ScriptedSyncServer();
  ScriptedSyncServer(const ScriptedSyncServer&) = delete;
  ScriptedSyncServer& operator=(const ScriptedSyncServer&) = delete;
  // Stops the server and joins its thread.
  ~ScriptedSyncServer();

  uint16_t Port() const { return m_port; }
  void Add(ScriptStep step);
  std::vector<RecordedPacket> Packets() const;
  // The recorded MRX_LOGON_REQ and MRX_PING_REQ packets.
  std::vector<RecordedPacket> Requests() const;
  // Connections accepted so far.
  int32_t Connections() const { return m_connections.load(); }
  // Steps not used yet.
  size_t StepsLeft() const;
  // Whether the server's side of the current connection has ended (after a close, a reset or
  // the client going away).
  bool WaitConnectionEnded(int32_t connection, int32_t timeoutMillis) const;

 private:
  void Run();
  void Serve(int socket, int32_t connection);

  TempFolder m_folder;
  int m_listener = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int32_t> m_connections{0};
  std::atomic<int32_t> m_ended{0};
  mutable std::mutex m_mutex;  // guards m_script and m_packets
  std::deque<ScriptStep> m_script;
  std::vector<RecordedPacket> m_packets;
  std::thread m_thread;
};

}  // namespace tovalo::testing
