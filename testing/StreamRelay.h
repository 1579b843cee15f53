// A loopback forwarder between the two ends of one connection that delivers what the client
// sends in pieces, as a network does: it cuts the client's stream before chosen offsets and
// can hold a piece back for a while. Each piece reaches the server end only after the server
// end has read everything before it, so a read there begins exactly at a cut. What the server
// sends goes through unchanged.
//
// Typical use:
//   StreamRelay relay({{7130}, {7200, 1500}});  // a cut, and a cut held back 1.5 s
//   TxnLoopback link(folder.Path(""), relay.TakeEnds());
//   ... run the exchange; relay.ClientBytes() is the client's stream as it went ...
//
// Threads: one forwarding thread per direction, from construction until the object is
// destroyed (or either side closes). Destroy the relay before the ends it handed out: it
// watches the server end's unread bytes by its handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/TxnHarness.h"

namespace tovalo::testing {

class StreamRelay {
 public:
  struct Cut {
    int64_t offset;           // a piece of the client's stream starts here
    int32_t delayMillis = 0;  // held back this long once the bytes before it were read
  };

  explicit StreamRelay(std::vector<Cut> cuts = {});
  StreamRelay(const StreamRelay&) = delete;
  StreamRelay& operator=(const StreamRelay&) = delete;
  ~StreamRelay();

  // The client's and the server's end (once).
  SocketPair TakeEnds();
  // The client's stream as forwarded so far.
  std::string ClientBytes() const;

 private:
  void ForwardClient();
  void ForwardServer();
  // Waits until the server end has read every byte sent to it (at most a second).
  void WaitUntilRead();

  SocketPair m_ends;
  std::unique_ptr<NX_Socket> m_clientSide;  // the relay's end towards the client
  std::unique_ptr<NX_Socket> m_serverSide;  // the relay's end towards the server
  int32_t m_serverHandle = -1;
  std::vector<Cut> m_cuts;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::string m_clientBytes;
  std::thread m_clientThread;
  std::thread m_serverThread;
};

}  // namespace tovalo::testing
