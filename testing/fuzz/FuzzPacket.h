// A Txn packet over a fuzz target's input bytes, typed by its first field as a received packet
// is (the text before the first '|' within the first 64 bytes; empty without one).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "NX_Common_V1/NX_Txn.h"

namespace tovalo::testing {

class FuzzPacket : public NX_TxnPktBuf {
 public:
  FuzzPacket(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  void FixedType(NX_String& out) override {
    const std::string text(reinterpret_cast<const char*>(m_data), std::min<size_t>(m_size, 64));
    const size_t end = text.find(kFieldSeparator);
    out = end == std::string::npos ? "" : text.substr(0, end).c_str();
  }
  int64_t Size() override { return static_cast<int64_t>(m_size); }
  int32_t Read(NX_Status&, int64_t offset, void* buffer, int32_t length) override {
    NX_TxnCopyOut state(offset, buffer, length);
    const char* bytes = reinterpret_cast<const char*>(m_data);
    TxnCopyOut(state, bytes, bytes + m_size);
    return state.Written();
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
};

}  // namespace tovalo::testing
