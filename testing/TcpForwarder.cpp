// The loopback forwarder (one client, one target, a poll loop over both) and the loopback peer.
#include "testing/TcpForwarder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace tovalo::testing {

namespace {

// Caps each poll in Run, so that m_stop and m_closeClient are noticed within about 10 ms even when
// no bytes flow.
constexpr int kPollMillis = 10;

// A socket on 127.0.0.1: bound to a free port and listening, or connected to the port.
int LoopbackSocket(uint16_t connectPort, uint16_t* boundPort) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 selects listening: bind picks a free port and getsockname reads it back into boundPort,
  // which a connecting call leaves untouched.
  if (connectPort != 0) {
    address.sin_port = htons(connectPort);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
  } else if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0 &&
             getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    *boundPort = ntohs(address.sin_port);
    return fd;
  }
  close(fd);
  return -1;
}

// Moves what the source holds to the destination (none when dest < 0); false once the source
// ended or failed.
bool Pass(int source, int dest, int64_t* passedOrHeld) {
  char buffer[65536];
  const ssize_t got = recv(source, buffer, sizeof buffer, 0);
  // 0 is the sender's orderly end and a negative result an error; both end the forwarding.
  if (got <= 0) return false;
  *passedOrHeld += got;
  // send may take only part: of 1000 bytes it may accept 600, and the next round sends the other
  // 400 from buffer + 600. With dest -1 the loop is skipped, so the bytes are counted and dropped.
  // MSG_NOSIGNAL turns a closed destination into an error instead of a SIGPIPE that would end the
  // test program.
  for (ssize_t sent = 0; dest >= 0 && sent < got;) {
    const ssize_t now = send(dest, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
    if (now <= 0) return false;
    sent += now;
  }
  return true;
}

}  // namespace

TcpForwarder::TcpForwarder(uint16_t targetPort) : m_targetPort(targetPort) {
  m_listener = LoopbackSocket(0, &m_port);
  if (m_listener < 0) {
    ADD_FAILURE() << "the forwarder cannot listen on loopback";
    return;
  }
  // Started last: Run uses m_listener, and Port() is already valid when the constructor returns. A
  // client may connect before Run accepts, as the kernel queues it.
  m_thread = std::thread([this] { Run(); });
}

TcpForwarder::~TcpForwarder() {
  // The order matters: Run may still be polling m_listener, so the thread must be stopped and
  // joined before the descriptor is closed.
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
  if (m_listener >= 0) close(m_listener);
}

bool TcpForwarder::WaitHeld(int32_t timeoutMillis) const {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  while (m_held.load() == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void TcpForwarder::Run() {
  int client = -1;
  while (!m_stop.load() && client < 0) {
    pollfd waiting{m_listener, POLLIN, 0};
    if (poll(&waiting, 1, kPollMillis) > 0) client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  if (client < 0) return;
  uint16_t unused = 0;
  int target = LoopbackSocket(m_targetPort, &unused);
  int64_t passed = 0;
  // When the target could not be reached, target is -1, the loop is skipped and the client is
  // closed at once.
  while (!m_stop.load() && !m_closeClient.load() && target >= 0) {
    pollfd both[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
    if (poll(both, 2, kPollMillis) <= 0) continue;
    // poll reports POLLHUP and POLLERR unasked; passing them to Pass lets recv deliver remaining
    // bytes before it reports the end.
    if ((both[0].revents & (POLLIN | POLLHUP | POLLERR)) && !Pass(client, target, &passed)) break;
    if (both[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (m_hold.load()) {
        int64_t held = 0;
        const bool open = Pass(target, -1, &held);
        m_held.fetch_add(held);
        if (!open) {
          // The target went away; the client's side stays open until it is closed.
          close(target);
          // Marks the target as closed, so the close after the loop is skipped and the outer loop
          // ends.
          target = -1;
          while (!m_stop.load() && !m_closeClient.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMillis));
          }
        }
      } else if (!Pass(target, client, &passed)) {
        break;
      }
    }
  }
  if (target >= 0) close(target);
  close(client);
}

LoopbackPeer::LoopbackPeer(std::string answer, int32_t pauseMillis)
    : m_answer(std::move(answer)), m_pauseMillis(pauseMillis) {
  m_listener = LoopbackSocket(0, &m_port);
  if (m_listener < 0) {
    ADD_FAILURE() << "the peer cannot listen on loopback";
    return;
  }
  m_thread = std::thread([this] { Serve(); });
}

LoopbackPeer::~LoopbackPeer() {
  // Serve has no stop flag: the join waits until it returns by itself, which takes up to 60
  // seconds if nobody connects.
  if (m_thread.joinable()) m_thread.join();
  if (m_listener >= 0) close(m_listener);
}

int64_t LoopbackPeer::Received() {
  // The join makes the plain m_received safe to read here; a second call finds nothing to join and
  // returns the same count.
  if (m_thread.joinable()) m_thread.join();
  return m_received;
}

void LoopbackPeer::Serve() {
  pollfd waiting{m_listener, POLLIN, 0};
  if (poll(&waiting, 1, 60000) != 1) return;
  const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  char buffer[4096];
  pollfd reading{client, POLLIN, 0};
  // With a pause of 200, bytes arriving 150 ms apart are read as one request, while 200 ms of
  // silence ends it. An end or error from recv also leaves the loop, and the answer is still
  // tried.
  while (poll(&reading, 1, m_pauseMillis) == 1) {
    const ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    m_received += got;
  }
  if (!m_answer.empty() &&
      send(client, m_answer.data(), m_answer.size(), MSG_NOSIGNAL) != ssize_t(m_answer.size())) {
    ADD_FAILURE() << "the peer's answer did not go out";
  }
  close(client);
}

}  // namespace tovalo::testing
