/*
 * Decodes one code point at a time: the lead byte gives the length and the top bits, and each
 * continuation byte adds six more. IsUtf8 repeats NextUtf8, whose every success moves forward, so
 * its loop ends.
 */
#include "platform/os/plat_utf8.h"

namespace plat {

bool NextUtf8(std::string_view text, size_t* at, char32_t* character) {
  const size_t start = *at;
  if (start >= text.size()) return false;
  const auto lead = static_cast<unsigned char>(text[start]);
  char32_t code = 0;
  size_t length = 0;
  if (lead < 0x80) {
    code = lead;
    length = 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    code = lead & 0x1Fu;
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    code = lead & 0x0Fu;
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    code = lead & 0x07u;
    length = 4;
  } else {
    // 0xC0 and 0xC1 land here too, as they could only start overlong forms.
    return false;
  }
  if (text.size() - start < length) return false;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[start + k]);
    if ((next & 0xC0u) != 0x80u) return false;
    // For E2 82 AC the code goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (next & 0x3Fu);
  }
  // The smallest code point of each length: anything below is an overlong form.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return false;
  }
  *character = code;
  *at = start + length;
  return true;
}

bool IsUtf8(std::string_view text) {
  char32_t character = 0;
  for (size_t at = 0; at < text.size();) {
    if (!NextUtf8(text, &at, &character)) return false;
  }
  return true;
}

}  // namespace plat
