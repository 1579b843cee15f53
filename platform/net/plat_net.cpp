/*
 * Wraps IPv4 TCP sockets, name lookup and interface listing in functions that return 0 or a kWsa
 * error code and hand results back through pointers. A failing system call leaves its cause in
 * errno, which LastError translates at once through SocketErrorFromErrno. A client creates a
 * socket and connects; on a non-blocking one it then waits for writability with SocketWait and
 * asks SocketConnectResult for the outcome. A server creates, binds, listens and accepts.
 * Addresses stay in network byte order throughout, while ports are in host order except the peer
 * port from SocketAccept.
 */
#include "platform/net/plat_net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

namespace {

// The protocols on these sockets exchange small blocks one at a time and wait for each answer:
// a small block goes out at once rather than waiting for more to join it.
void NoDelay(int fd) {
  // The result is not checked: without the option the socket still works, only with more delay.
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Must run directly after the failed call, before anything else can change errno.
int32_t LastError() {
  return SocketErrorFromErrno(errno);
}

// Lookup failures have their own code space, apart from errno. Only EAI_SYSTEM points back to
// errno, so this too must run right after getaddrinfo.
int32_t ResolveError(int code) {
  switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return kWsaHostNotFound;
    case EAI_AGAIN:
      return kWsaTryAgain;
    case EAI_MEMORY:
      return kWsaNoBuffers;
    case EAI_SYSTEM:
      return LastError();
    default:
      return kWsaNoRecovery;
  }
}

}  // namespace

// Zero maps to zero, which lets SocketConnectResult pass a socket's pending error straight
// through. An unlisted value becomes kWsaInvalidArgument, so a failure is never mistaken for
// success.
int32_t SocketErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case 0:
      return 0;
    case EINTR:
      return kWsaInterrupted;
    case EBADF:
      return kWsaBadHandle;
    case EACCES:
    case EPERM:
      return kWsaAccessDenied;
    case EFAULT:
      return kWsaFault;
    case EINVAL:
      return kWsaInvalidArgument;
    case EMFILE:
    case ENFILE:
      return kWsaTooManySockets;
#if EAGAIN != EWOULDBLOCK
    // Where the two constants are equal, a second case label with the same value would not
    // compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
    // A non-blocking connect that has only begun reports EINPROGRESS; callers see the same code as
    // for any call that would have to wait.
    case EINPROGRESS:
      return kWsaWouldBlock;
    case EALREADY:
      return kWsaAlready;
    case ENOTSOCK:
      return kWsaNotSocket;
    case EMSGSIZE:
      return kWsaMessageSize;
    case EAFNOSUPPORT:
      return kWsaAddressFamily;
    case EADDRINUSE:
      return kWsaAddressInUse;
    case EADDRNOTAVAIL:
      return kWsaAddressNotAvailable;
    case ENETDOWN:
    case ENONET:
      return kWsaNetDown;
    case ENETUNREACH:
      return kWsaNetUnreachable;
    case ECONNABORTED:
    case EPROTO:
      return kWsaConnAborted;  // a connection that failed before it was accepted
    case ENOPROTOOPT:
      return kWsaNoProtocolOption;
    case EOPNOTSUPP:
      return kWsaOpNotSupported;
    case ECONNRESET:
    case EPIPE:
      return kWsaConnReset;
    case ENOBUFS:
    case ENOMEM:
      return kWsaNoBuffers;
    case EISCONN:
      return kWsaIsConnected;
    case ENOTCONN:
      return kWsaNotConnected;
    case ESHUTDOWN:
      return kWsaShutdown;
    case ETIMEDOUT:
      return kWsaTimedOut;
    case ECONNREFUSED:
      return kWsaConnRefused;
    case EHOSTUNREACH:
    case EHOSTDOWN:
      return kWsaHostUnreachable;
    default:
      return kWsaInvalidArgument;
  }
}

// POSIX sockets need no set-up, so this and SocketCleanup succeed without keeping a count, and
// calls need not be paired.
int32_t SocketStartup(uint16_t) {
  return 0;
}
int32_t SocketCleanup() {
  return 0;
}

int32_t SocketCreate(SocketHandle* out, bool nonBlocking) {
  *out = kInvalidSocket;
  // Close-on-exec is set in the same call that makes the descriptor, so a program started by
  // another thread in between cannot inherit it.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return LastError();
  NoDelay(fd);
  *out = fd;
  return 0;
}

int32_t SocketClose(SocketHandle socket) {
  if (socket == kInvalidSocket) return 0;
  // The descriptor is released even when close reports an error (EINTR included).
  return ::close(socket) == 0 ? 0 : LastError();
}

// 0 ends receiving, 1 ends sending, and any other value ends both.
int32_t SocketShutdown(SocketHandle socket, int how) {
  int mode = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(socket, mode) == 0 ? 0 : LastError();
}

int32_t SocketSetNonBlocking(SocketHandle socket, bool nonBlocking) {
  int on = nonBlocking ? 1 : 0;
  return ::ioctl(socket, FIONBIO, &on) == 0 ? 0 : LastError();
}

// 1500 becomes 1 s and 500000 µs, a negative value removes the limit, and 0 becomes the shortest
// limit there is. A blocking receive that runs out of time fails with EAGAIN, so the caller sees
// kWsaWouldBlock.
int32_t SocketSetReceiveTimeout(SocketHandle socket, int32_t millis) {
  timeval limit{};
  if (millis > 0) {
    limit.tv_sec = millis / 1000;
    limit.tv_usec = (millis % 1000) * 1000;
  } else if (millis == 0) {
    limit.tv_usec = 1;  // a zero time-val means no limit
  }
  return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 ? 0 : LastError();
}

// inet_aton also takes short forms: "10.1" is 10.0.0.1. On failure the address is left unchanged.
bool ParseDottedAddress(const char* text, uint32_t* address) {
  in_addr parsed{};
  if (text == nullptr || ::inet_aton(text, &parsed) == 0) return false;
  *address = parsed.s_addr;
  return true;
}

std::string DottedAddressText(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr value{};
  value.s_addr = address;
  ::inet_ntop(AF_INET, &value, text, sizeof text);
  return text;
}

// Takes the first IPv4 address of the answer; the address is written only on success.
int32_t ResolveHostName(const char* name, uint32_t* address) {
  if (name == nullptr || *name == '\0') return kWsaHostNotFound;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int code = ::getaddrinfo(name, nullptr, &hints, &found);
  if (code != 0) return ResolveError(code);
  int32_t result = kWsaNoData;
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
      *address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
      result = 0;
      break;
    }
  }
  ::freeaddrinfo(found);
  return result;
}

namespace {

// Borrowed, not owned: the vector must outlive its use, until null is set and the real interfaces
// are read again.
const std::vector<InterfaceAddress>* g_testAddresses = nullptr;

}  // namespace

void SetInterfaceAddressesForTesting(const std::vector<InterfaceAddress>* addresses) {
  g_testAddresses = addresses;
}

int32_t InterfaceAddresses(std::vector<InterfaceAddress>* addresses) {
  addresses->clear();
  if (g_testAddresses != nullptr) {
    *addresses = *g_testAddresses;
    return 0;
  }
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return LastError();
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface may have no address at all, so the null checks must come before the family is
    // read.
    if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr ||
        entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0) {
      continue;
    }
    InterfaceAddress address;
    address.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
    address.mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
    address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    addresses->push_back(address);
  }
  ::freeifaddrs(list);
  return 0;
}

int32_t LocalSubnets(std::vector<Subnet>* subnets) {
  subnets->clear();
  std::vector<InterfaceAddress> addresses;
  const int32_t error = InterfaceAddresses(&addresses);
  if (error != 0) return error;
  for (const InterfaceAddress& address : addresses) {
    subnets->push_back(Subnet{address.address & address.mask, address.mask});
  }
  return 0;
}

int32_t LocalHostName(std::string* name) {
  name->clear();
  char buffer[256] = {};
  // The last byte stays 0, so a name cut short is still terminated.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return LastError();
  *name = buffer;
  return name->empty() ? kWsaNoData : 0;
}

int32_t SocketConnect(SocketHandle socket, uint32_t address, uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = address;
  // Each path through the body returns, so connect is called once; a repeat after an interruption
  // would report a connection already in progress. On a non-blocking socket the usual return is
  // kWsaWouldBlock.
  while (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    if (errno == EINTR) {
      // The connection goes on in the background; wait for its outcome as a blocking
      // connect would.
      int32_t ready = 0;
      int32_t error = SocketWait(socket, kWaitWritable, -1, &ready);
      return error != 0 ? error : SocketConnectResult(socket);
    }
    return LastError();
  }
  return 0;
}

// Reading SO_ERROR also clears it, so the outcome can be fetched once. An unfinished connect reads
// as 0 too, so wait for writability first.
int32_t SocketConnectResult(SocketHandle socket) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return LastError();
  return SocketErrorFromErrno(error);
}

// Address reuse lets a restarted server bind its port while old connections linger in TIME_WAIT.
// Port 0 lets the system choose; SocketLocalPort then tells which.
int32_t SocketBindAny(SocketHandle socket, uint16_t port) {
  int on = 1;
  if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return LastError();
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    return LastError();
  }
  return 0;
}

int32_t SocketListen(SocketHandle socket, int32_t backlog) {
  // A negative backlog asks for the system's largest queue.
  return ::listen(socket, backlog < 0 ? SOMAXCONN : backlog) == 0 ? 0 : LastError();
}

int32_t SocketLocalPort(SocketHandle socket, uint16_t* port) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return LastError();
  }
  *port = ntohs(local.sin_port);
  return 0;
}

// The accepted socket is non-blocking whatever the listener's mode. On failure the handle is
// kInvalidSocket and the peer outputs are left unwritten.
int32_t SocketAccept(SocketHandle listener, SocketHandle* accepted, uint32_t* peerAddress,
                     uint16_t* peerPortNetworkOrder) {
  *accepted = kInvalidSocket;
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length,
                     SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return LastError();
  // TCP_NODELAY comes from the listener, as every socket made here has it.
  *accepted = fd;
  *peerAddress = peer.sin_addr.s_addr;
  *peerPortNetworkOrder = peer.sin_port;
  return 0;
}

// Running out of time is no error: the result is 0 and ready stays 0. A signal ends the wait with
// kWsaInterrupted instead of restarting it, so the caller decides how much time is left.
int32_t SocketWait(SocketHandle socket, int32_t what, int32_t timeoutMillis, int32_t* ready,
                   bool* broken) {
  *ready = 0;
  if (broken != nullptr) *broken = false;
  pollfd entry{};
  entry.fd = socket;
  if (what & kWaitReadable) entry.events |= POLLIN;
  if (what & kWaitWritable) entry.events |= POLLOUT;
  int count = ::poll(&entry, 1, timeoutMillis < 0 ? -1 : timeoutMillis);
  if (count < 0) return LastError();
  if (count == 0) return 0;
  if (entry.revents & POLLNVAL) return kWsaNotSocket;
  // A closed or failed connection wakes both kinds of waiter: the next call reports it.
  const bool failed = (entry.revents & (POLLERR | POLLHUP)) != 0;
  if (broken != nullptr) *broken = failed;
  // Only the kinds asked for are reported: on a reset connection, a wait for reading gives
  // kWaitReadable alone, with broken set.
  if ((what & kWaitReadable) && (failed || (entry.revents & POLLIN))) *ready |= kWaitReadable;
  if ((what & kWaitWritable) && (failed || (entry.revents & POLLOUT))) *ready |= kWaitWritable;
  return 0;
}

// A count of 0 does not tell a quiet connection from one the peer has closed; a receive does.
int32_t SocketBytesAvailable(SocketHandle socket, uint32_t* count) {
  int value = 0;
  if (::ioctl(socket, FIONREAD, &value) != 0) return LastError();
  *count = value < 0 ? 0 : static_cast<uint32_t>(value);
  return 0;
}

// For a length above 0, success with 0 bytes received means that the peer has finished sending.
// Interrupted calls are repeated, so kWsaInterrupted does not come from here.
int32_t SocketReceive(SocketHandle socket, void* buffer, int32_t length, int32_t* received,
                      bool dontWait) {
  *received = 0;
  if (length < 0) return kWsaInvalidArgument;
  ssize_t count;
  do {
    count = ::recv(socket, buffer, static_cast<size_t>(length), dontWait ? MSG_DONTWAIT : 0);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return LastError();
  *received = static_cast<int32_t>(count);
  return 0;
}

// May take fewer bytes than offered: if 600 of 1000 went out, the caller must send the other 400.
int32_t SocketSend(SocketHandle socket, const void* buffer, int32_t length, int32_t* sent,
                   bool dontWait) {
  *sent = 0;
  if (length < 0) return kWsaInvalidArgument;
  ssize_t count;
  do {
    // Without MSG_NOSIGNAL, sending on a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default; with it the call fails with EPIPE, reported as kWsaConnReset.
    count = ::send(socket, buffer, static_cast<size_t>(length),
                   MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0));
  } while (count < 0 && errno == EINTR);
  if (count < 0) return LastError();
  *sent = static_cast<int32_t>(count);
  return 0;
}

}  // namespace plat
