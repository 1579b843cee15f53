/*
 * Joins two loopback connections into one, with the relay holding the inner end of each.
 * ForwardClient records the client's bytes and passes them on in pieces that stop at the cuts,
 * calling WaitUntilRead before it goes past one; ForwardServer copies the other direction as it
 * comes. Both threads wait in short steps so that they notice m_stop, and each shuts down sending
 * on its outgoing side when it ends.
 */
#include "testing/StreamRelay.h"

#include <algorithm>

#include "platform/net/plat_net.h"
#include "platform/os/plat_clock.h"

namespace tovalo::testing {

namespace {

constexpr int32_t kPollMillis = 5;
constexpr int32_t kBufferBytes = 65536;

}  // namespace

StreamRelay::StreamRelay(std::vector<Cut> cuts) : m_cuts(std::move(cuts)) {
  // ForwardClient walks the cuts once with a rising index and relies on this order.
  std::sort(m_cuts.begin(), m_cuts.end(),
            [](const Cut& a, const Cut& b) { return a.offset < b.offset; });
  SocketPair towardsClient = ConnectLoopback();
  SocketPair towardsServer = ConnectLoopback();
  m_ends.client = std::move(towardsClient.client);
  m_clientSide = std::move(towardsClient.server);
  m_serverSide = std::move(towardsServer.client);
  m_ends.server = std::move(towardsServer.server);
  if (!m_ends.client || !m_ends.server) return;
  // Kept apart because TakeEnds moves the socket out of m_ends while WaitUntilRead still needs its
  // handle.
  m_serverHandle = m_ends.server->Handle();
  m_clientThread = std::thread([this] { ForwardClient(); });
  m_serverThread = std::thread([this] { ForwardServer(); });
}

StreamRelay::~StreamRelay() {
  m_stop.store(true);
  if (m_clientThread.joinable()) m_clientThread.join();
  if (m_serverThread.joinable()) m_serverThread.join();
}

SocketPair StreamRelay::TakeEnds() {
  return std::move(m_ends);
}

std::string StreamRelay::ClientBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_clientBytes;
}

void StreamRelay::WaitUntilRead() {
  // The server's loop usually takes the bytes at once: look again at once for a moment, then
  // every millisecond.
  int64_t start = plat::RealMonotonicMillis();
  uint32_t unread = 0;
  // A failed query also ends the wait, so a closed server end does not hold up the forwarding.
  while (plat::SocketBytesAvailable(m_serverHandle, &unread) == 0 && unread > 0 && !m_stop.load()) {
    int64_t waited = plat::RealMonotonicMillis() - start;
    if (waited >= 1000) break;
    if (waited < 2) {
      std::this_thread::yield();
    } else {
      plat::RealSleepMillis(1);
    }
  }
}

void StreamRelay::ForwardClient() {
  std::vector<char> buffer(kBufferBytes);
  NX_Status status;
  size_t nextCut = 0;
  int64_t offset = 0;
  while (!m_stop.load()) {
    if (!m_clientSide->WaitReadable(status, kPollMillis)) {
      if (status.Failed()) break;
      continue;
    }
    int32_t count = m_clientSide->ReadAvailable(status, buffer.data(), kBufferBytes);
    if (status.Failed()) break;  // the client closed its end
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_clientBytes.append(buffer.data(), static_cast<size_t>(count));
    }
    for (int32_t done = 0; done < count && status.IsGood();) {
      // Cuts at the same offset are each waited for, so their delays add up.
      for (; nextCut < m_cuts.size() && m_cuts[nextCut].offset <= offset; ++nextCut) {
        if (m_cuts[nextCut].offset < offset) continue;
        WaitUntilRead();
        plat::RealSleepMillis(m_cuts[nextCut].delayMillis);
      }
      int64_t piece = count - done;
      // Ends the piece at the next cut. With cuts at 7130 and 7200, a first read of 8000 bytes
      // goes out as 7130, 70 and 800.
      if (nextCut < m_cuts.size()) piece = std::min(piece, m_cuts[nextCut].offset - offset);
      m_serverSide->Write(status, buffer.data() + done, static_cast<int32_t>(piece));
      done += static_cast<int32_t>(piece);
      offset += piece;
    }
  }
  plat::SocketShutdown(m_serverSide->Handle(), 1);  // the server sees the client's close
}

void StreamRelay::ForwardServer() {
  std::vector<char> buffer(kBufferBytes);
  NX_Status status;
  while (!m_stop.load()) {
    if (!m_serverSide->WaitReadable(status, kPollMillis)) {
      if (status.Failed()) break;
      continue;
    }
    int32_t count = m_serverSide->ReadAvailable(status, buffer.data(), kBufferBytes);
    if (status.Failed()) break;
    m_clientSide->Write(status, buffer.data(), count);
  }
  plat::SocketShutdown(m_clientSide->Handle(), 1);
}

}  // namespace tovalo::testing
