// Fixed-width encodings of the database engine and the bounded readers and writers built on
// them.
//
// Byte order is always explicit: ...LE is least significant byte first, ...BE most significant
// first. Numbers are assembled byte by byte, never by copying memory, so the bytes are the same
// on every host. Which order a structure uses is the caller's rule: the slot file's words are
// little-endian; inside a record, 16-bit numbers are little-endian while 32-bit numbers, dates,
// decimals and blob lengths are big-endian and doubles are stored least significant byte first.
//
// NX_ByteReader never reads past the end of the range it was given: a read that does not fit
// fails, reads nothing and leaves the reader failed, so a sequence of reads can be checked once
// at its end. A text must find its NUL inside the range. NX_ByteWriter likewise never writes
// past its end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "NX_Common_V1/NX_String.h"

inline void PutU16LE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t GetU16LE(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void PutU32LE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t GetU32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutU32BE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint32_t GetU32BE(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void PutU64LE(uint8_t* p, uint64_t v) {
  PutU32LE(p, static_cast<uint32_t>(v));
  PutU32LE(p + 4, static_cast<uint32_t>(v >> 32));
}
inline uint64_t GetU64LE(const uint8_t* p) {
  return static_cast<uint64_t>(GetU32LE(p)) | (static_cast<uint64_t>(GetU32LE(p + 4)) << 32);
}
// An IEEE 754 binary64 value, least significant byte first.
inline void PutDoubleLE(uint8_t* p, double v) {
  PutU64LE(p, std::bit_cast<uint64_t>(v));
}
inline double GetDoubleLE(const uint8_t* p) {
  return std::bit_cast<double>(GetU64LE(p));
}

class NX_ByteReader {
 public:
  NX_ByteReader(const uint8_t* data, size_t size) : m_pos(data), m_end(data + size) {}

  bool Ok() const { return m_ok; }
  size_t Remaining() const { return static_cast<size_t>(m_end - m_pos); }
  const uint8_t* Position() const { return m_pos; }

  bool U8(uint8_t* value);
  bool U16LE(uint16_t* value);
  bool U32LE(uint32_t* value);
  bool U32BE(uint32_t* value);
  bool DoubleLE(double* value);
  // A NUL-ended text; the NUL must lie inside the range. The reader moves past the NUL.
  bool Text(NX_String* text);
  // The same, handing out the characters where they lie and their count.
  bool Text(const char** text, size_t* length);
  // Hands out the address of the next count bytes and moves past them.
  bool Bytes(size_t count, const uint8_t** bytes);
  bool Skip(size_t count) { return Bytes(count, nullptr); }

 private:
  bool Take(size_t count, const uint8_t** bytes);

  const uint8_t* m_pos;
  const uint8_t* m_end;
  bool m_ok = true;
};

class NX_ByteWriter {
 public:
  NX_ByteWriter(uint8_t* data, size_t size) : m_pos(data), m_end(data + size) {}

  bool Ok() const { return m_ok; }
  uint8_t* Position() const { return m_pos; }

  bool U8(uint8_t value);
  bool U16LE(uint16_t value);
  bool U32LE(uint32_t value);
  bool U32BE(uint32_t value);
  bool DoubleLE(double value);
  // The characters and one NUL.
  bool Text(const char* text, size_t length);
  bool Text(const NX_String& text) {
    return Text(text.c_str(), static_cast<size_t>(text.GetLength()));
  }
  bool Bytes(const void* bytes, size_t count);
  // count copies of one byte.
  bool Fill(uint8_t byte, size_t count);
  // The next count bytes, for the caller to write; null when they do not fit.
  uint8_t* Room(size_t count) { return Take(count); }

 private:
  uint8_t* Take(size_t count);

  uint8_t* m_pos;
  uint8_t* m_end;
  bool m_ok = true;
};
