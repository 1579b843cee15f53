// Hand-made stroke records and their texts for the signature tests, written byte by byte here
// so that the tests do not take the encoder's word for the format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/AP_Signature.h"

namespace signature_testing {

// A point as stored: x and the signed y byte (negative: a stroke starts there, -128 at y 0).
struct StoredPoint {
  uint8_t x;
  int8_t y;
};

inline std::vector<uint8_t> Record(char format, uint32_t time, const std::string& text,
                                   const std::vector<StoredPoint>& points) {
  std::vector<uint8_t> record = {'1', static_cast<uint8_t>(format), '1'};
  for (int shift = 24; shift >= 0; shift -= 8)
    record.push_back(static_cast<uint8_t>(time >> shift));
  record.insert(record.end(), text.begin(), text.end());
  record.push_back(0);
  const auto count = static_cast<uint32_t>(points.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    record.push_back(static_cast<uint8_t>(count >> shift));
  for (const StoredPoint& point : points) {
    record.push_back(point.x);
    record.push_back(static_cast<uint8_t>(point.y));
  }
  return record;
}

inline std::string TextOf(const std::vector<uint8_t>& bytes) {
  const int32_t size = UuEncode(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  UuEncode(bytes.data(), static_cast<int32_t>(bytes.size()), text.data());
  text.pop_back();  // the NUL
  return text;
}

// The bytes a text decodes to; empty for a malformed one.
inline std::vector<uint8_t> BytesOf(const std::string& text) {
  const int32_t size = UuDecode(text.c_str(), nullptr);
  if (size < 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  int32_t decoded = 0;
  if (UuDecode(text.c_str(), bytes.data(), &decoded) < 0) return {};
  bytes.resize(static_cast<size_t>(decoded));
  return bytes;
}

}  // namespace signature_testing
