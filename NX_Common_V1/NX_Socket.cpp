/*
 * Carries a TCP byte stream whose timed waits are themselves receives into a held buffer. Waiting
 * fills that buffer or records the peer's close or an error; reading drains the held bytes first,
 * then reports the recorded end or receives straight into the caller's memory. The held range, the
 * recorded end and the handle's current time-out are shared by these steps, and closing the handle
 * resets them together. Writing is separate: it sends without blocking and waits for writability
 * only when the connection takes no more.
 */
#include "NX_Common_V1/NX_Socket.h"

#include <algorithm>
#include <cstring>

#include "platform/net/plat_net.h"
#include "platform/os/plat_clock.h"

namespace {

constexpr uint16_t kSocketsVersion = 0x0202;

void Disconnected(NX_Status& status) {
  status.SetDescription("Other side disconnected.");
  status.SetCode(0);
}

}  // namespace

NX_Socket::~NX_Socket() {
  CloseHandle();
}

// The wait state is cleared even when no handle is open, so a later connection can't inherit held
// bytes, an old error or a time-out set on another handle. The buffer itself stays allocated for
// reuse.
void NX_Socket::CloseHandle() {
  m_waitMillis = kModeUnknown;
  m_heldStart = m_heldEnd = 0;
  m_heldFull = false;
  m_peerClosed = false;
  m_receiveError = 0;
  if (m_socket == -1) return;
  plat::SocketShutdown(m_socket, 2);
  plat::SocketClose(m_socket);
  m_socket = -1;
}

// Any earlier connection is dropped first, and each failure after the socket is created closes it
// again, so IsConnected is true only after full success.
void NX_Socket::Connect(NX_Status& status, const NX_String& host, uint16_t port) {
  m_host = host;
  m_port = port;
  CloseHandle();
  plat::SocketStartup(kSocketsVersion);
  int32_t error = plat::SocketCreate(&m_socket);
  if (error != 0) {
    status.SetDescriptionF("Could not open the socket.  Err = %d", error);
    status.SetCode(error);
    return;
  }
  uint32_t address = 0;
  // Text that converts to 0 is looked up as a name; anything else must parse as a dotted address.
  if (StringToLong(host) == 0) {
    error = plat::ResolveHostName(host.c_str(), &address);
    if (error != 0) {
      status.SetDescriptionF("Unable to GetHostByName(%s).  Err = %ld", host.c_str(),
                             static_cast<long>(error));
      status.SetCode(error);
      CloseHandle();
      return;
    }
  } else if (!plat::ParseDottedAddress(host.c_str(), &address)) {
    error = plat::kWsaAddressNotAvailable;
  }
  // Skipped after a failed parse, so that error shares the report below.
  if (error == 0) error = plat::SocketConnect(m_socket, address, port);
  if (error != 0) {
    status.SetDescriptionF("Unable to connect to the socket.  Err = %ld", static_cast<long>(error));
    status.SetCode(error);
    CloseHandle();
    return;
  }
  error = plat::SocketSetNonBlocking(m_socket, true);
  if (error != 0) {
    status.SetDescriptionF("Unable to set non blocking socket mode.  Err = %ld",
                           static_cast<long>(error));
    status.SetCode(error);
    CloseHandle();
  }
}

// The qualified call keeps to this class's own wait even if a derived class overrides
// WaitReadable.
int32_t NX_Socket::WaitAvailable(NX_Status& status, int32_t timeoutMillis) {
  if (!NX_Socket::WaitReadable(status, timeoutMillis)) return 0;
  uint32_t count = 0;
  if (!m_peerClosed && m_receiveError == 0) {
    const int32_t error = plat::SocketBytesAvailable(m_socket, &count);
    if (error != 0) {
      status.SetDescriptionF("TCP/IP Error %d, ioctlsocket Error (AvailableBytes)", error);
      status.SetCode(error);
      return 0;
    }
  }
  // The wait has already moved bytes out of the system's queue: 4096 held and 1000 still queued
  // make 5096.
  count += static_cast<uint32_t>(HeldBytes());
  if (count == 0) {
    // The peer closed, or the connection failed: what the next read reports stays for it.
    Disconnected(status);
    return 0;
  }
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

int32_t NX_Socket::Read(NX_Status& status, int32_t reserved, void* buffer, int32_t length) {
  // The length is tested first, so an empty read never waits.
  if (length <= 0 || AvailableBytes(status) == 0) return 0;
  return ReadAvailable(status, buffer, length);
}

bool NX_Socket::WaitReadable(NX_Status& status, int32_t timeoutMillis) {
  // Receiving again while bytes are held would overwrite them, since ReceiveWithin fills the
  // buffer from its start.
  if (HeldBytes() > 0 || m_peerClosed || m_receiveError != 0) return true;
  return ReceiveWithin(status, timeoutMillis);
}

int32_t NX_Socket::PrepareWait(int32_t timeoutMillis) {
  // All negative waits become -1; otherwise -2 or -3 would match the marker values of m_waitMillis
  // and be taken for a time-out already set.
  if (timeoutMillis < 0) timeoutMillis = -1;
  // Repeated waits of the same length cost no extra system call.
  if (m_waitMillis == timeoutMillis) return 0;
  // Only an unknown mode needs the switch to blocking; kTimeoutUnknown records that it has already
  // been made.
  if (m_waitMillis == kModeUnknown) {
    const int32_t error = plat::SocketSetNonBlocking(m_socket, false);
    if (error != 0) return error;
  }
  const int32_t error = plat::SocketSetReceiveTimeout(m_socket, timeoutMillis);
  // A failure leaves the time-out unknown, so the next wait sets it again.
  m_waitMillis = error == 0 ? timeoutMillis : kTimeoutUnknown;
  return error;
}

bool NX_Socket::ReceiveWithin(NX_Status& status, int32_t timeoutMillis) {
  int32_t error = m_socket == -1 ? plat::kWsaNotSocket : 0;
  // A wait of 0 only looks; any other waits in the receive itself.
  if (error == 0 && timeoutMillis != 0) error = PrepareWait(timeoutMillis);
  if (error != 0) {
    status.SetDescriptionF("TCP/IP Error %d, Select Error (AvailableBytes)", error);
    status.SetCode(error);
    return false;
  }
  // Allocated at the first receive and left uninitialised, as only the range up to m_heldEnd is
  // ever read.
  if (!m_held) m_held = std::make_unique_for_overwrite<char[]>(kHeldCapacity);
  int32_t received = 0;
  error = plat::SocketReceive(m_socket, m_held.get(), kHeldCapacity, &received, timeoutMillis == 0);
  // Nothing came within the wait (or a signal cut it short): the caller waits again.
  if (error == plat::kWsaWouldBlock || error == plat::kWsaInterrupted) return false;
  // The status stays untouched here: true sends the caller on to a read, which reports the error.
  if (error != 0) {
    m_receiveError = error;
  } else if (received == 0) {
    m_peerClosed = true;
  } else {
    m_heldStart = 0;
    m_heldEnd = received;
    m_heldFull = received == kHeldCapacity;
  }
  return true;
}

// The recorded end is not cleared, so later reads report it again until the handle is closed.
bool NX_Socket::ReportHeldEnd(NX_Status& status) {
  if (m_receiveError != 0) {
    status.SetDescriptionF("TCP/IP Error %d, Socket error or socket disconnected on Read()",
                           m_receiveError);
    status.SetCode(m_receiveError);
    return true;
  }
  if (m_peerClosed) {
    Disconnected(status);
    return true;
  }
  return false;
}

// With 4096 bytes held from a full receive and a length of 10000, this copies the 4096, then asks
// the system for up to 5904 more right behind them.
int32_t NX_Socket::ReadAvailable(NX_Status& status, void* buffer, int32_t length) {
  if (length <= 0) return 0;
  char* target = static_cast<char*>(buffer);
  int32_t taken = 0;
  if (HeldBytes() > 0) {
    taken = std::min(length, HeldBytes());
    std::memcpy(target, m_held.get() + m_heldStart, static_cast<size_t>(taken));
    m_heldStart += taken;
    m_bytesRead += static_cast<uint32_t>(taken);
    // A wait whose receive did not fill the buffer took all there was then.
    if (taken == length || HeldBytes() > 0 || !m_heldFull) return taken;
  } else if (ReportHeldEnd(status)) {
    return 0;
  }
  int32_t received = 0;
  int32_t error = m_socket == -1 ? plat::kWsaNotSocket
                                 : plat::SocketReceive(m_socket, target + taken, length - taken,
                                                       &received, true);
  // Nothing more is queued, which is no failure: the answer is what was held, possibly 0, with the
  // status unchanged.
  if (error == plat::kWsaWouldBlock) return taken;
  if (taken > 0) {
    // The bytes go up now; the end that came behind them is reported by the next read.
    if (error != 0) {
      m_receiveError = error;
    } else if (received == 0) {
      m_peerClosed = true;
    }
  } else if (error != 0) {
    status.SetDescriptionF("TCP/IP Error %d, Socket error or socket disconnected on Read()", error);
    status.SetCode(error);
    return 0;
  } else if (received == 0) {
    Disconnected(status);
    return 0;
  }
  m_bytesRead += static_cast<uint32_t>(received);
  return taken + received;
}

int32_t NX_Socket::Write(NX_Status& status, const void* buffer, int32_t length) {
  const char* bytes = static_cast<const char*>(buffer);
  int32_t written = 0;
  // Restarted after each successful send, so the limit bounds the time without progress, not the
  // whole write.
  int64_t lastProgress = plat::RealMonotonicMillis();
  while (written < length) {
    int32_t sent = 0;
    int32_t error =
        m_socket == -1 ? plat::kWsaNotSocket
                       : plat::SocketSend(m_socket, bytes + written, length - written, &sent, true);
    if (error == 0) {
      written += sent;
      lastProgress = plat::RealMonotonicMillis();
      continue;
    }
    if (error == plat::kWsaWouldBlock) {
      // The connection's buffer is full: wait until it takes more, within the stall limit.
      int64_t left = lastProgress + m_writeStallMillis - plat::RealMonotonicMillis();
      int32_t ready = 0;
      // With a limit of 60000 and the last progress 10000 ms ago, the wait is at most 50000 ms.
      error = left <= 0 ? plat::kWsaTimedOut
                        : plat::SocketWait(m_socket, plat::kWaitWritable,
                                           static_cast<int32_t>(left), &ready);
      // Writable again, so the loop retries the send from the first unsent byte.
      if (error == 0) continue;
    }
    status.SetDescriptionF("TCP/IP Error %d, Socket error or socket disconnected on Write()",
                           error);
    status.SetCode(error);
    // Bytes sent before the failure still count in the total, though the call answers 0.
    m_bytesWritten += static_cast<uint32_t>(written);
    return 0;
  }
  m_bytesWritten += static_cast<uint32_t>(written);
  return written;
}
