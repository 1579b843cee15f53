// Conversions between the system's stored 8-bit text (Windows-1252) and UTF-8, the encoding of
// text exchanged with other programs (XML). Every 8-bit byte has a UTF-8 form (the five bytes
// that Windows-1252 leaves undefined stand for the control characters of the same value), so
// 8-bit text survives the trip to UTF-8 and back unchanged; characters with no 8-bit form come
// back as '?', and so does every byte of a malformed UTF-8 sequence.
//
// Pure functions, safe on any thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_String.h"

// The Unicode character of a Windows-1252 byte.
char32_t Cp1252ToUnicode(unsigned char byte);
// The Windows-1252 byte of a Unicode character; '?' when it has none.
char UnicodeToCp1252(char32_t character);

// The number of UTF-8 bytes (1 to 3) of a Windows-1252 byte.
int32_t Cp1252Utf8Size(unsigned char byte);
// Writes the UTF-8 form of a Windows-1252 byte at out (room for 3 bytes) and answers its size.
int32_t Cp1252ToUtf8Bytes(unsigned char byte, char* out);

// Decodes length bytes of UTF-8 into Windows-1252 at out, which holds at least length bytes
// (the result is never longer), and answers the number of bytes written. out may equal text.
// When lost is given, it is set to true if a character became '?' (it has no 8-bit form, or
// its bytes were malformed), and left as it was otherwise.
int32_t Utf8ToCp1252(const char* text, int32_t length, char* out, bool* lost = nullptr);

// Whole-text forms (a length of -1 means up to the NUL).
NX_String Cp1252ToUtf8(const char* text, int32_t length = -1);
NX_String Utf8ToCp1252(const char* text, int32_t length = -1, bool* lost = nullptr);
