/*
 * Reads and writes packed fields by moving a position across a buffer the caller owns. Each
 * fixed-width call goes through the Take of its class, which checks the range before it moves the
 * position, while the header's inline helpers handle byte order. A Take that does not fit clears
 * m_ok, and nothing here sets it again, so later calls on that object fail too. The reader's Text
 * is the exception: it searches for its NUL and moves the position itself.
 */
#include "NX_Common_V1/NX_DbCoding.h"

// Compares count with the bytes left instead of adding it to m_pos, so a huge count cannot run the
// pointer past the end. With 3 bytes left, Take(4) fails without moving and Take(3) leaves 0.
bool NX_ByteReader::Take(size_t count, const uint8_t** bytes) {
  if (!m_ok || count > Remaining()) {
    m_ok = false;
    return false;
  }
  if (bytes) *bytes = m_pos;
  m_pos += count;
  return true;
}

bool NX_ByteReader::U8(uint8_t* value) {
  const uint8_t* p;
  if (!Take(1, &p)) return false;
  *value = p[0];
  return true;
}

bool NX_ByteReader::U16LE(uint16_t* value) {
  const uint8_t* p;
  if (!Take(2, &p)) return false;
  *value = GetU16LE(p);
  return true;
}

bool NX_ByteReader::U32LE(uint32_t* value) {
  const uint8_t* p;
  if (!Take(4, &p)) return false;
  *value = GetU32LE(p);
  return true;
}

bool NX_ByteReader::U32BE(uint32_t* value) {
  const uint8_t* p;
  if (!Take(4, &p)) return false;
  *value = GetU32BE(p);
  return true;
}

bool NX_ByteReader::DoubleLE(double* value) {
  const uint8_t* p;
  if (!Take(8, &p)) return false;
  *value = GetDoubleLE(p);
  return true;
}

// A null text still checks for the NUL and moves past it.
bool NX_ByteReader::Text(NX_String* text) {
  const char* chars = nullptr;
  size_t length = 0;
  if (!Text(&chars, &length)) return false;
  if (text) text->AssignN(chars, static_cast<int32_t>(length));
  return true;
}

bool NX_ByteReader::Text(const char** text, size_t* length) {
  if (!m_ok) return false;
  const void* nul = std::memchr(m_pos, '\0', Remaining());
  if (nul == nullptr) {
    m_ok = false;
    return false;
  }
  *length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - m_pos);
  *text = reinterpret_cast<const char*>(m_pos);
  // The length leaves out the NUL but the move includes it: "AB" gives length 2 and moves 3 bytes.
  m_pos += *length + 1;
  return true;
}

bool NX_ByteReader::Bytes(size_t count, const uint8_t** bytes) {
  return Take(count, bytes);
}

uint8_t* NX_ByteWriter::Take(size_t count) {
  if (!m_ok || count > static_cast<size_t>(m_end - m_pos)) {
    m_ok = false;
    return nullptr;
  }
  uint8_t* p = m_pos;
  m_pos += count;
  return p;
}

bool NX_ByteWriter::U8(uint8_t value) {
  uint8_t* p = Take(1);
  if (p) p[0] = value;
  return p != nullptr;
}

bool NX_ByteWriter::U16LE(uint16_t value) {
  uint8_t* p = Take(2);
  if (p) PutU16LE(p, value);
  return p != nullptr;
}

bool NX_ByteWriter::U32LE(uint32_t value) {
  uint8_t* p = Take(4);
  if (p) PutU32LE(p, value);
  return p != nullptr;
}

bool NX_ByteWriter::U32BE(uint32_t value) {
  uint8_t* p = Take(4);
  if (p) PutU32BE(p, value);
  return p != nullptr;
}

bool NX_ByteWriter::DoubleLE(double value) {
  uint8_t* p = Take(8);
  if (p) PutDoubleLE(p, value);
  return p != nullptr;
}

bool NX_ByteWriter::Text(const char* text, size_t length) {
  // Characters and NUL are taken together, so a text that fits only without its NUL writes
  // nothing.
  uint8_t* p = Take(length + 1);
  if (!p) return false;
  if (length) std::memcpy(p, text, length);
  p[length] = 0;
  return true;
}

bool NX_ByteWriter::Bytes(const void* bytes, size_t count) {
  uint8_t* p = Take(count);
  if (!p) return false;
  if (count) std::memcpy(p, bytes, count);
  return true;
}

bool NX_ByteWriter::Fill(uint8_t byte, size_t count) {
  uint8_t* p = Take(count);
  if (!p) return false;
  if (count) std::memset(p, byte, count);
  return true;
}
