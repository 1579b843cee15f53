// A peer that speaks the block protocol by hand over a client socket, for tests that hold a
// server connection in a chosen state: connected and quiet, a packet announced and partly sent,
// bytes trickling in. It answers nothing on its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "NX_Common_V1/NX_PktRw.h"
#include "sync/TcpClientConnection.h"
#include "testing/SppPeer.h"

namespace load_testing {

class RawSppPeer {
 public:
  explicit RawSppPeer(uint16_t port) {
    NX_Status status;
    m_socket.Connect(status, "127.0.0.1", port);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  bool Send(const std::string& bytes) {
    NX_Status status;
    m_socket.Write(status, bytes.data(), static_cast<int32_t>(bytes.size()));
    return status.IsGood();
  }
  // Announces a packet; the type of the server's answer (0: none came).
  uint8_t Announce(uint32_t total) {
    Send(tovalo::testing::WireBlock(SPP_BLOCK_DATA_INIT, 0, total));
    return AnswerType();
  }
  // The next data block of a packet, of `bytes` payload bytes; the type of the answer.
  uint8_t SendData(uint32_t bytes) {
    Send(DataBlock(bytes));
    return AnswerType();
  }
  std::string DataBlock(uint32_t bytes) {
    return tovalo::testing::WireBlock(SPP_BLOCK_DATA, m_sequence++, bytes,
                                      std::string(bytes, 'd'));
  }

  // The type of the next block the server sends; 0 when the connection closed or nothing came
  // within the wait.
  uint8_t AnswerType(int32_t waitMillis = 20000) {
    std::string header;
    if (!ReadBytes(header, kSppHeaderSize, waitMillis)) return 0;
    const auto type = static_cast<uint8_t>(header[13]);
    if (type == SPP_BLOCK_DATA) {
      const uint32_t length = (uint32_t{static_cast<uint8_t>(header[4])} << 24) |
                              (uint32_t{static_cast<uint8_t>(header[5])} << 16) |
                              (uint32_t{static_cast<uint8_t>(header[6])} << 8) |
                              uint32_t{static_cast<uint8_t>(header[7])};
      std::string payload;
      if (!ReadBytes(payload, static_cast<int32_t>(length), waitMillis)) return 0;
    }
    return type;
  }
  // Whether the server closed the connection within the wait (what it sends meanwhile is
  // dropped).
  bool Closed(int32_t waitMillis = 20000) {
    const auto until = Clock::now() + std::chrono::milliseconds(waitMillis);
    char buffer[4096];
    while (Clock::now() < until) {
      NX_Status status;
      if (m_socket.WaitReadable(status, 50)) m_socket.ReadAvailable(status, buffer, sizeof buffer);
      if (status.Failed()) return true;
    }
    return false;
  }

 private:
  using Clock = std::chrono::steady_clock;

  bool ReadBytes(std::string& out, int32_t count, int32_t waitMillis) {
    const auto until = Clock::now() + std::chrono::milliseconds(waitMillis);
    out.clear();
    while (static_cast<int32_t>(out.size()) < count && Clock::now() < until) {
      NX_Status status;
      if (!m_socket.WaitReadable(status, 50)) {
        if (status.Failed()) return false;
        continue;
      }
      char buffer[4096];
      const int32_t room = std::min<int32_t>(count - static_cast<int32_t>(out.size()), 4096);
      const int32_t got = m_socket.ReadAvailable(status, buffer, room);
      if (status.Failed()) return false;
      out.append(buffer, static_cast<size_t>(got > 0 ? got : 0));
    }
    return static_cast<int32_t>(out.size()) == count;
  }

  TcpClientConnection m_socket;
  uint8_t m_sequence = 0;
};

}  // namespace load_testing
