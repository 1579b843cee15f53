/*
 * Goes through the text from mark to mark and has NX_MaskCardDigits mask the run after each in
 * place.
 */
#include "sync/CardNumberMask.h"

#include <cstring>
#include <string_view>

#include "NX_Common_V1/NX_DbCheck.h"

namespace {

bool EndsNumber(char c) {
  // Without the cast, bytes above 0x7F would count as blanks where char is signed.
  return static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '&' || c == '"' || c == '\'';
}

}  // namespace

void MaskCardNumbers(std::string& text) {
  const std::string_view mark(kCardNumberMark);
  size_t at = text.find(mark);
  while (at != std::string::npos) {
    size_t begin = at + mark.size();
    size_t end = begin;
    while (end < text.size() && !EndsNumber(text[end])) ++end;
    NX_MaskCardDigits(text.data() + begin, end - begin);
    at = text.find(mark, end);
  }
}
