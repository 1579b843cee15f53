#include "NX_Common_V1/NX_Socket.h"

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

void NX_Socket::CloseHandle() {
  if (m_socket == -1) return;
  plat::SocketShutdown(m_socket, 2);
  plat::SocketClose(m_socket);
  m_socket = -1;
}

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

int32_t NX_Socket::WaitAvailable(NX_Status& status, int32_t timeoutMillis) {
  if (!NX_Socket::WaitReadable(status, timeoutMillis)) return 0;
  uint32_t count = 0;
  const int32_t error = plat::SocketBytesAvailable(m_socket, &count);
  if (error != 0) {
    status.SetDescriptionF("TCP/IP Error %d, ioctlsocket Error (AvailableBytes)", error);
    status.SetCode(error);
    return 0;
  }
  if (count == 0) {
    Disconnected(status);
    return 0;
  }
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

int32_t NX_Socket::Read(NX_Status& status, int32_t reserved, void* buffer, int32_t length) {
  if (length <= 0 || AvailableBytes(status) == 0) return 0;
  return ReadAvailable(status, buffer, length);
}

bool NX_Socket::WaitReadable(NX_Status& status, int32_t timeoutMillis) {
  int32_t ready = 0;
  int32_t error = m_socket == -1
                      ? plat::kWsaNotSocket
                      : plat::SocketWait(m_socket, plat::kWaitReadable, timeoutMillis, &ready);
  if (error != 0) {
    status.SetDescriptionF("TCP/IP Error %d, Select Error (AvailableBytes)", error);
    status.SetCode(error);
    return false;
  }
  return ready != 0;
}

int32_t NX_Socket::ReadAvailable(NX_Status& status, void* buffer, int32_t length) {
  if (length <= 0) return 0;
  int32_t received = 0;
  int32_t error = m_socket == -1 ? plat::kWsaNotSocket
                                 : plat::SocketReceive(m_socket, buffer, length, &received);
  if (error == plat::kWsaWouldBlock) return 0;
  if (error != 0) {
    status.SetDescriptionF("TCP/IP Error %d, Socket error or socket disconnected on Read()", error);
    status.SetCode(error);
    return 0;
  }
  if (received == 0) {
    Disconnected(status);
    return 0;
  }
  m_bytesRead += static_cast<uint32_t>(received);
  return received;
}

int32_t NX_Socket::Write(NX_Status& status, const void* buffer, int32_t length) {
  const char* bytes = static_cast<const char*>(buffer);
  int32_t written = 0;
  int64_t lastProgress = plat::RealMonotonicMillis();
  while (written < length) {
    int32_t sent = 0;
    int32_t error = m_socket == -1
                        ? plat::kWsaNotSocket
                        : plat::SocketSend(m_socket, bytes + written, length - written, &sent);
    if (error == 0) {
      written += sent;
      lastProgress = plat::RealMonotonicMillis();
      continue;
    }
    if (error == plat::kWsaWouldBlock) {
      // The connection's buffer is full: wait until it takes more, within the stall limit.
      int64_t left = lastProgress + m_writeStallMillis - plat::RealMonotonicMillis();
      int32_t ready = 0;
      error = left <= 0 ? plat::kWsaTimedOut
                        : plat::SocketWait(m_socket, plat::kWaitWritable,
                                           static_cast<int32_t>(left), &ready);
      if (error == 0) continue;
    }
    status.SetDescriptionF("TCP/IP Error %d, Socket error or socket disconnected on Write()",
                           error);
    status.SetCode(error);
    m_bytesWritten += static_cast<uint32_t>(written);
    return 0;
  }
  m_bytesWritten += static_cast<uint32_t>(written);
  return written;
}
