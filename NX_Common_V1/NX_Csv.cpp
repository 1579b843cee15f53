/*
 * Cuts a line of text into fields in two ways: a plain cut at each separator, and a CSV reader
 * that understands quoted fields and reports misplaced quotes through a status. Both bound the
 * text with the same helper, then walk it once and append to the caller's array. What the array
 * held before stays, and empty text adds nothing.
 */
#include <cstring>

#include "NX_Common_V1/NX_StringArray.h"

namespace {

// The length of the text to read: up to length bytes or the first NUL.
int32_t TextExtent(const char* text, int32_t length) {
  if (text == nullptr || length == 0) return 0;
  if (length < 0) return static_cast<int32_t>(std::strlen(text));
  const void* nul = std::memchr(text, '\0', static_cast<size_t>(length));
  return nul ? static_cast<int32_t>(static_cast<const char*>(nul) - text) : length;
}

}  // namespace

void SplitText(const char* text, int32_t length, char separator, NX_StringArray& fields) {
  const int32_t end = TextExtent(text, length);
  int32_t start = 0;
  while (start < end) {
    const void* found = std::memchr(text + start, separator, static_cast<size_t>(end - start));
    int32_t stop = found ? static_cast<int32_t>(static_cast<const char*>(found) - text) : end;
    fields.Add(NX_String(text + start, stop - start));
    // A separator that ends the text starts no further field: "a;b;" gives two fields, while
    // "a;;b" gives three, the middle one empty.
    start = stop + 1;
  }
}

void CsvSplit(NX_Status& status, const char* text, int32_t length, char separator,
              NX_StringArray& fields) {
  const int32_t end = TextExtent(text, length);
  const char quote = '"';
  int32_t i = 0;
  while (i < end) {
    const int32_t fieldStart = i;
    NX_String field;
    if (text[i] == quote) {
      ++i;
      int32_t runStart = i;
      for (;;) {
        if (i >= end) {  // the text ends before the closing quote: the field is taken as read
          field += NX_String(text + runStart, i - runStart);
          break;
        }
        if (text[i] != quote) {
          ++i;
          continue;
        }
        // The field is gathered in runs between quotes: for "x""y" this adds x, the doubled quote
        // adds one quote, and the next run starts at y.
        field += NX_String(text + runStart, i - runStart);
        if (i + 1 < end && text[i + 1] == quote) {  // a doubled quote stands for one
          field += quote;
          i += 2;
          runStart = i;
          continue;
        }
        if (i + 1 >= end || text[i + 1] == separator) {  // the closing quote
          ++i;
          break;
        }
        // Fields read before the bad one stay in the array.
        status.SetDescription("Expected pair of '\"' chars in CSV field:  " +
                              NX_String(text + fieldStart, i + 1 - fieldStart));
        return;
      }
    } else {
      while (i < end && text[i] != separator) {
        if (text[i] == quote) {
          status.SetDescription("Unexpected '\"' character in CSV field:  " +
                                NX_String(text + fieldStart, i - fieldStart));
          return;
        }
        ++i;
      }
      field = NX_String(text + fieldStart, i - fieldStart);
    }
    fields.Add(field);
    ++i;  // past the separator (or the end)
  }
}
