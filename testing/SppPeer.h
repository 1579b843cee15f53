// The block protocol seen from outside: blocks as they travel, the framing of a recorded
// stream, and OneBlockPeer, an independent peer written from the wire form alone that reads
// as the protocol's original reader does: it handles one block per read and clears the rest of
// the read (only the acknowledgement of its own DATA_END may share a read with what follows).
//
// OneBlockPeer serves: every packet it receives whole is answered with the packet its answer
// function gives. It polls every 10 ms, as the sync server does, on a thread of its own from
// construction until it is destroyed or the other side closes; read its results afterwards or
// through the locked accessors.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NX_Common_V1/NX_Socket.h"

namespace tovalo::testing {

// A block as it travels, CRC included.
std::string WireBlock(uint8_t type, uint8_t sequence, uint32_t length,
                      const std::string& payload = "", uint8_t flags = 0);

// Where the blocks of a stream of well-formed blocks start (a DATA block's length field counts
// its payload).
std::vector<int64_t> SppBlockStarts(const std::string& stream);

class OneBlockPeer {
 public:
  using Answer = std::function<std::string(const std::string& request)>;

  struct Options {
    int32_t blockSize = 50000;
    // The DATA_INIT of this many first requests is answered with a reset, not acknowledged.
    int32_t refuseRequests = 0;
  };

  // Serves over the stream (owned).
  OneBlockPeer(NX_Stream* stream, Options options, Answer answer);
  OneBlockPeer(const OneBlockPeer&) = delete;
  OneBlockPeer& operator=(const OneBlockPeer&) = delete;
  ~OneBlockPeer();

  // The packets received whole.
  std::vector<std::string> Requests() const;
  int32_t ResetsReceived() const;
  // Bytes cleared from reads behind the one block handled.
  int64_t BytesCleared() const;
  // Bytes taken from the stream so far.
  int64_t BytesRead() const;

 private:
  enum class State { kIdle, kSending, kReceiving };

  void Run();
  void Poll(NX_Status& status);
  // Handles one whole, valid block.
  void Handle(NX_Status& status, const std::string& block);
  void Send(NX_Status& status, std::string block);
  void SendNextData(NX_Status& status);
  void Reset(NX_Status& status);

  std::unique_ptr<NX_Stream> m_stream;
  Options m_options;
  Answer m_answer;
  State m_state = State::kIdle;
  std::string m_held;      // bytes of the current read
  std::string m_lastSent;  // for a resend request
  std::string m_incoming;  // the packet being received
  uint32_t m_expected = 0;
  std::string m_outgoing;  // the packet being sent
  size_t m_bytesSent = 0;
  uint8_t m_sequence = 0;
  int32_t m_refusalsLeft;

  mutable std::mutex m_mutex;
  std::vector<std::string> m_requests;
  int32_t m_resets = 0;
  int64_t m_cleared = 0;
  int64_t m_read = 0;

  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace tovalo::testing
