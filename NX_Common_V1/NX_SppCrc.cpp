// The block checksum: CRC-16 with polynomial 0x1021, initial value 0, no reflection, no final
// XOR. Every byte of every block passes through it twice (sender and receiver), so it has two
// forms that give the same result:
//   - tables, eight bytes at a time (any processor, and short inputs);
//   - on x86 processors with carry-less multiplication, 64 bytes at a time by folding.
//
// Folding. Read the message as a polynomial over GF(2), first byte highest, most significant bit
// first; the CRC is M(x)·x^16 mod P(x). A 128-bit value A with A ≡ M (mod P) stands for the
// message read so far. Appending 128 more bits D gives M·x^128 + D; with A = H·x^64 + L that is
// congruent to H·(x^192 mod P) + L·(x^128 mod P) + D, two carry-less products of a 64-bit half
// with a 16-bit constant, and again a value below 128 bits. Four such values side by side fold
// 512 bits at a time (constants x^576, x^512), and are then folded into one. At the end
// A·x^16 mod P is the CRC of A's own 16 bytes, which the tables compute; bytes left over
// continue from there. A starting value c of the register is the same as c added to the first
// two message bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "NX_Common_V1/NX_PktRw.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NX_SPP_CRC_FOLDING 1
#endif

namespace {

constexpr uint32_t kPolynomial = 0x1021;

// Table k holds the CRC of each byte followed by k zero bytes, so eight bytes are folded in
// at once (the result is the same as one byte at a time).
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ kPolynomial)
                           : static_cast<uint16_t>(crc << 1);
    }
    tables[0][i] = crc;
  }
  for (size_t k = 1; k < 8; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint16_t previous = tables[k - 1][i];
      tables[k][i] = static_cast<uint16_t>((previous << 8) ^ tables[0][previous >> 8]);
    }
  }
  return tables;
}

constexpr CrcTables kCrc = MakeCrcTables();

uint16_t CrcByTables(const uint8_t* bytes, size_t length, uint16_t crc) {
  for (; length >= 8; length -= 8, bytes += 8) {
    crc = static_cast<uint16_t>(kCrc[7][bytes[0] ^ (crc >> 8)] ^ kCrc[6][bytes[1] ^ (crc & 0xFF)] ^
                                kCrc[5][bytes[2]] ^ kCrc[4][bytes[3]] ^ kCrc[3][bytes[4]] ^
                                kCrc[2][bytes[5]] ^ kCrc[1][bytes[6]] ^ kCrc[0][bytes[7]]);
  }
  for (; length > 0; --length, ++bytes) {
    crc = static_cast<uint16_t>((crc << 8) ^ kCrc[0][((crc >> 8) ^ *bytes) & 0xFF]);
  }
  return crc;
}

#ifdef NX_SPP_CRC_FOLDING

// x^n mod P.
constexpr uint64_t PowerOfX(int n) {
  uint32_t value = 1;
  for (int i = 0; i < n; ++i) {
    value <<= 1;
    if (value & 0x10000) value ^= 0x10000 | kPolynomial;
  }
  return value;
}

// Inputs shorter than this go through the tables.
constexpr size_t kFoldMinimum = 128;

#define NX_SPP_FOLD_TARGET __attribute__((target("pclmul,ssse3")))

// 16 message bytes as a value whose highest byte is the first message byte.
NX_SPP_FOLD_TARGET inline __m128i LoadReversed(const uint8_t* at) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), reverse);
}

NX_SPP_FOLD_TARGET inline __m128i Fold(__m128i value, __m128i constants, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
  __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

NX_SPP_FOLD_TARGET uint16_t CrcByFolding(const uint8_t* bytes, size_t length, uint16_t crc) {
  // Low lane multiplies the low half, high lane the high half.
  const __m128i by128 =
      _mm_set_epi64x(static_cast<long long>(PowerOfX(192)), static_cast<long long>(PowerOfX(128)));
  const __m128i by512 =
      _mm_set_epi64x(static_cast<long long>(PowerOfX(576)), static_cast<long long>(PowerOfX(512)));

  __m128i a0 = _mm_xor_si128(LoadReversed(bytes),
                             _mm_set_epi16(static_cast<short>(crc), 0, 0, 0, 0, 0, 0, 0));
  __m128i a1 = LoadReversed(bytes + 16);
  __m128i a2 = LoadReversed(bytes + 32);
  __m128i a3 = LoadReversed(bytes + 48);
  bytes += 64;
  length -= 64;
  for (; length >= 64; length -= 64, bytes += 64) {
    a0 = Fold(a0, by512, LoadReversed(bytes));
    a1 = Fold(a1, by512, LoadReversed(bytes + 16));
    a2 = Fold(a2, by512, LoadReversed(bytes + 32));
    a3 = Fold(a3, by512, LoadReversed(bytes + 48));
  }
  __m128i value = Fold(Fold(Fold(a0, by128, a1), by128, a2), by128, a3);
  for (; length >= 16; length -= 16, bytes += 16) value = Fold(value, by128, LoadReversed(bytes));

  // The value's 16 bytes, highest first.
  uint8_t folded[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), value);
  std::reverse(folded, folded + 16);
  crc = CrcByTables(folded, sizeof folded, 0);
  return CrcByTables(bytes, length, crc);
}

bool CanFold() {
  static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
  return supported;
}

#endif  // NX_SPP_CRC_FOLDING

}  // namespace

uint16_t SppCrc16(const void* data, size_t length, uint16_t crc) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
#ifdef NX_SPP_CRC_FOLDING
  if (length >= kFoldMinimum && CanFold()) return CrcByFolding(bytes, length, crc);
#endif
  return CrcByTables(bytes, length, crc);
}
