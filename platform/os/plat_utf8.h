// UTF-8 text read a character at a time and checked as it is read: a byte that starts no
// sequence, a missing or stray continuation byte, an overlong form, a surrogate and a code point
// beyond U+10FFFF are no UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace plat {

// Reads the character at *at into *character and moves *at past it; false, with nothing
// moved, when the bytes there are no UTF-8 (or *at is at the end).
bool NextUtf8(std::string_view text, size_t* at, char32_t* character);
// Whether the whole text is UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace plat
