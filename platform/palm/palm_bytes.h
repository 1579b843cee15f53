// Big- and little-endian words of the stand-in's files and calls.
#pragma once

#include <cstdint>
#include <vector>

namespace plat::palm {

inline void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint16_t GetBE16(const uint8_t* p) {
  // The bytes widen to int before the shift, so the high byte is not lost; the largest result,
  // 0xFFFF, still fits.
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t GetBE32(const uint8_t* p) {
  // Each byte is widened to uint32_t first, because shifting a byte of 0x80 or more by 24 would
  // overflow a signed int.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint32_t GetLE32(const uint8_t* p) {
  // The bytes 01 02 03 04 give 0x04030201 here and 0x01020304 in GetBE32.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline void AppendBE32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  PutBE32(b, v);
  out.insert(out.end(), b, b + 4);
}

}  // namespace plat::palm
