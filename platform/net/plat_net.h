// TCP sockets over BSD sockets, reporting failures with the Winsock error numbers the system
// was written against (callers compare them by value: 10035 would block, 10054 reset, ...).
//
// Every call returns 0 on success or such an error number; results come back through out
// parameters. Sockets are IPv4 stream sockets. They block until SetNonBlocking switches them;
// an accepted socket is non-blocking from the start, as a socket accepted from a non-blocking
// listener is on the original platform. Sends never raise SIGPIPE; a send to a closed
// connection fails with kWsaConnReset instead. Listeners reuse their address, so a server
// restarts at once on its port.
//
// Addresses are IPv4 numbers in network byte order (as they travel); ports are given and
// returned in host order unless a name says otherwise.
//
// Thread safety: the functions keep no state; one socket is used by one thread at a time,
// except that Close may end a blocking accept or poll of another thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

using SocketHandle = int32_t;
constexpr SocketHandle kInvalidSocket = -1;

enum SocketError : int32_t {
  kWsaInterrupted = 10004,
  kWsaBadHandle = 10009,
  kWsaAccessDenied = 10013,
  kWsaFault = 10014,
  kWsaInvalidArgument = 10022,
  kWsaTooManySockets = 10024,
  kWsaWouldBlock = 10035,
  kWsaInProgress = 10036,
  kWsaAlready = 10037,
  kWsaNotSocket = 10038,
  kWsaMessageSize = 10040,
  kWsaNoProtocolOption = 10042,
  kWsaOpNotSupported = 10045,
  kWsaAddressFamily = 10047,
  kWsaAddressInUse = 10048,
  kWsaAddressNotAvailable = 10049,
  kWsaNetDown = 10050,
  kWsaNetUnreachable = 10051,
  kWsaConnAborted = 10053,
  kWsaConnReset = 10054,
  kWsaNoBuffers = 10055,
  kWsaIsConnected = 10056,
  kWsaNotConnected = 10057,
  kWsaShutdown = 10058,
  kWsaTimedOut = 10060,
  kWsaConnRefused = 10061,
  kWsaHostUnreachable = 10065,
  kWsaHostNotFound = 11001,
  kWsaTryAgain = 11002,
  kWsaNoRecovery = 11003,
  kWsaNoData = 11004,
};

// The error number for an errno value of a socket call.
int32_t SocketErrorFromErrno(int errnoValue);

// Start-up and clean-up of the sockets library: nothing to do here; they answer 0.
int32_t SocketStartup(uint16_t requestedVersion);
int32_t SocketCleanup();

// A new TCP/IPv4 stream socket (closed on exec, TCP_NODELAY set), blocking unless asked
// otherwise.
int32_t SocketCreate(SocketHandle* out, bool nonBlocking = false);
// Closes the handle; a handle of -1 is ignored.
int32_t SocketClose(SocketHandle socket);
// how: 0 receive, 1 send, 2 both.
int32_t SocketShutdown(SocketHandle socket, int how);
int32_t SocketSetNonBlocking(SocketHandle socket, bool nonBlocking);
// The longest a receive on a blocking socket waits for its first byte before it answers
// kWsaWouldBlock; -1: no limit (the system's start value).
int32_t SocketSetReceiveTimeout(SocketHandle socket, int32_t millis);

// A dotted address text ("127.0.0.1", also the short forms "127.1" the C library accepts).
bool ParseDottedAddress(const char* text, uint32_t* address);
std::string DottedAddressText(uint32_t address);
// The first IPv4 address of a host name (kWsaHostNotFound and its siblings on failure).
int32_t ResolveHostName(const char* name, uint32_t* address);

// An IPv4 network: an address and its mask, both in network byte order.
struct Subnet {
  uint32_t address = 0;
  uint32_t mask = 0;
};
// The networks of this host's IPv4 interfaces that are up (loopback included).
int32_t LocalSubnets(std::vector<Subnet>* subnets);

// An IPv4 address of an interface that is up: the address and its mask in network byte order,
// and whether the interface is a loopback interface.
struct InterfaceAddress {
  uint32_t address = 0;
  uint32_t mask = 0;
  bool loopback = false;
};
// The addresses of this host's IPv4 interfaces that are up, in the system's order (loopback
// included, marked). LocalSubnets gives their networks.
int32_t InterfaceAddresses(std::vector<InterfaceAddress>* addresses);
// Tests give the list InterfaceAddresses (and so LocalSubnets) answers; null goes back to the
// system's. Not for concurrent use with the readers.
void SetInterfaceAddressesForTesting(const std::vector<InterfaceAddress>* addresses);
// This host's name; kWsaNoData when the system gives none.
int32_t LocalHostName(std::string* name);

// Connects to an address and port. A blocking socket waits for the connection; a non-blocking
// one answers kWsaWouldBlock while the connection is under way (see SocketConnectResult).
int32_t SocketConnect(SocketHandle socket, uint32_t address, uint16_t port);
// The outcome of a connection that was under way once the socket is writable.
int32_t SocketConnectResult(SocketHandle socket);

// Binds to the port on every local address (0: a free port), with address reuse.
int32_t SocketBindAny(SocketHandle socket, uint16_t port);
// backlog -1: the largest the system allows.
int32_t SocketListen(SocketHandle socket, int32_t backlog);
// The port the socket is bound to (after binding to 0, the one the system chose).
int32_t SocketLocalPort(SocketHandle socket, uint16_t* port);
// Takes a waiting connection: a non-blocking socket, the peer's address and the peer's port in
// network byte order. kWsaWouldBlock when none is waiting on a non-blocking listener. The
// socket takes TCP_NODELAY from a listener made by SocketCreate.
int32_t SocketAccept(SocketHandle listener, SocketHandle* accepted, uint32_t* peerAddress,
                     uint16_t* peerPortNetworkOrder);

// Readiness: waits up to timeoutMillis (-1: no limit) for the socket to become readable
// (a closed or failed connection counts as readable) and/or writable.
constexpr int32_t kWaitReadable = 1;
constexpr int32_t kWaitWritable = 2;
// ready receives the subset of `what` that is ready (0 after a time-out); broken, when given,
// whether the connection failed or was closed (which makes it ready too).
int32_t SocketWait(SocketHandle socket, int32_t what, int32_t timeoutMillis, int32_t* ready,
                   bool* broken = nullptr);

// Bytes that can be read without waiting.
int32_t SocketBytesAvailable(SocketHandle socket, uint32_t* count);
// Receives up to length bytes; *received 0 means the peer closed the connection. dontWait: as on
// a non-blocking socket, whatever the socket's mode (kWsaWouldBlock when nothing is there).
int32_t SocketReceive(SocketHandle socket, void* buffer, int32_t length, int32_t* received,
                      bool dontWait = false);
// Sends up to length bytes (a non-blocking socket, or a send with dontWait, may take fewer).
int32_t SocketSend(SocketHandle socket, const void* buffer, int32_t length, int32_t* sent,
                   bool dontWait = false);

}  // namespace plat
