// The byte streams the Txn protocol runs on: NX_Stream (the endpoint the block protocol reads
// and writes) and NX_Socket (a TCP connection, client or accepted). The listener is
// NX_SocketServer (NX_SocketServer.h, desktop build).
//
// No read or write of an NX_Socket waits except for its bound: readers wait for bytes with an
// upper bound and never longer; a write hands over one whole protocol block and returns once all
// of it is sent, or fails once the peer has taken nothing for the write's stall limit. Nothing
// here retries or reconnects.
//
// An NX_Socket waits for bytes by receiving them: the wait is a receive bounded by the handle's
// receive time-out (the handle is made blocking at the first wait, and every other read and
// write is made not to wait), and what it takes is held for the next read. So a block that
// arrives costs one system call, not a wait and then a read. Failures go to the caller's status
// with the Winsock error number as the code; a closed peer is reported as "Other side
// disconnected." with code 0.
//
// Ownership and threads: an NX_Socket owns its handle and closes it when destroyed; it is used
// by one thread at a time. Another thread may shut its handle down, which ends a wait under way.
#pragma once

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

class NX_Stream {
 public:
  NX_Stream() = default;
  NX_Stream(const NX_Stream&) = delete;
  NX_Stream& operator=(const NX_Stream&) = delete;
  virtual ~NX_Stream() = default;

  // The system handle of the stream; 0 for a stream without one.
  virtual int32_t Handle() const { return 0; }
  virtual void SetName(const NX_String& name) { m_name = name; }
  virtual const NX_String& Name() const { return m_name; }

  // Bytes that can be read now, after waiting up to timeoutMillis for the first of them; 0
  // when none came within the wait (the status stays good) or the stream failed.
  virtual int32_t WaitAvailable(NX_Status& status, int32_t timeoutMillis) { return 0; }
  // WaitAvailable with the one-second wait of the protocol's readers.
  int32_t AvailableBytes(NX_Status& status) { return WaitAvailable(status, kReadWaitMillis); }
  // Reads up to length bytes that are available; 0 when there are none (after the wait of
  // AvailableBytes). The second argument is reserved and passed as 0.
  virtual int32_t Read(NX_Status& status, int32_t reserved, void* buffer, int32_t length) {
    return 0;
  }
  // Writes all length bytes and answers the count written (0 and a failed status on error).
  virtual int32_t Write(NX_Status& status, const void* buffer, int32_t length) { return 0; }

  // The forms the protocol's loops use once they have waited themselves: whether bytes (or the
  // peer's close) arrived within the wait, and a read of what is there without any wait (0 when
  // nothing is; a closed peer fails the status as Read does). The base answers them through
  // WaitAvailable and Read.
  virtual bool WaitReadable(NX_Status& status, int32_t timeoutMillis) {
    return WaitAvailable(status, timeoutMillis) > 0;
  }
  virtual int32_t ReadAvailable(NX_Status& status, void* buffer, int32_t length) {
    return Read(status, 0, buffer, length);
  }

  static constexpr int32_t kReadWaitMillis = 1000;

 private:
  NX_String m_name;
};

class NX_Socket : public NX_Stream {
 public:
  // An unconnected socket.
  NX_Socket() = default;
  // Wraps an accepted connection and owns its handle.
  explicit NX_Socket(int32_t acceptedHandle) : m_socket(acceptedHandle) {}
  // Shuts the connection down in both directions and closes it.
  ~NX_Socket() override;

  int32_t Handle() const override { return m_socket; }
  int32_t WaitAvailable(NX_Status& status, int32_t timeoutMillis) override;
  int32_t Read(NX_Status& status, int32_t reserved, void* buffer, int32_t length) override;
  int32_t Write(NX_Status& status, const void* buffer, int32_t length) override;
  bool WaitReadable(NX_Status& status, int32_t timeoutMillis) override;
  int32_t ReadAvailable(NX_Status& status, void* buffer, int32_t length) override;

  // Connects to a host (a dotted address, or a name that is looked up) and port, then makes
  // the socket non-blocking.
  void Connect(NX_Status& status, const NX_String& host, uint16_t port);

  bool IsConnected() const { return m_socket != -1; }
  const NX_String& Host() const { return m_host; }
  uint16_t Port() const { return m_port; }
  uint32_t BytesWritten() const { return m_bytesWritten; }
  uint32_t BytesRead() const { return m_bytesRead; }

  // How long a write may wait for the connection to take more bytes before it fails with
  // 10060 (time-out): a peer that stops reading must not hold the writer forever.
  void SetWriteStallMillis(int32_t millis) { m_writeStallMillis = millis; }

 protected:
  // Shuts the connection down and closes it; what a wait held goes with it.
  void CloseHandle();

  int32_t m_socket = -1;
  NX_String m_host;
  uint16_t m_port = 0;
  uint32_t m_bytesWritten = 0;
  uint32_t m_bytesRead = 0;
  int32_t m_writeStallMillis = 60000;

 private:
  // The wait of WaitReadable: receives into m_held for up to timeoutMillis. True when bytes,
  // the peer's close or a failure came (the last two are kept for the next read to report).
  bool ReceiveWithin(NX_Status& status, int32_t timeoutMillis);
  // Makes a receive on the handle wait up to timeoutMillis (-1: no bound); 0 or an error.
  int32_t PrepareWait(int32_t timeoutMillis);
  // Reports what a wait found instead of bytes (nothing when it found none); true if it did.
  bool ReportHeldEnd(NX_Status& status);
  int32_t HeldBytes() const { return m_heldEnd - m_heldStart; }

  static constexpr int32_t kHeldCapacity = 4096;
  static constexpr int32_t kModeUnknown = -2;     // the handle may be non-blocking
  static constexpr int32_t kTimeoutUnknown = -3;  // blocking, its time-out not known
  // The receive time-out the handle has (-1: none); kModeUnknown before the first wait.
  int32_t m_waitMillis = kModeUnknown;
  // Bytes a wait took, not yet read: m_held[m_heldStart, m_heldEnd). m_heldFull: the wait's
  // receive filled the buffer, so more may be waiting behind it.
  std::unique_ptr<char[]> m_held;
  int32_t m_heldStart = 0;
  int32_t m_heldEnd = 0;
  bool m_heldFull = false;
  // What a wait found instead of bytes: the peer's close, or a receive's error number.
  bool m_peerClosed = false;
  int32_t m_receiveError = 0;
};
