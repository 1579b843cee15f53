// NX_StringArray, a list of NX_String values, and the two splitters of delimited text: a plain
// one and a CSV reader with quoting.
#pragma once

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

class NX_StringArray : public NX_TypedArray<NX_String> {};

// Appends one string per run of text between separators (no quoting). A length of -1 means up
// to the NUL; a null or empty text adds nothing; a separator at the very end adds no empty
// string after it.
void SplitText(const char* text, int32_t length, char separator, NX_StringArray& fields);

// Splits one CSV line into fields appended to the array. A field that begins with a double
// quote is quoted: it may hold the separator, and two quotes inside it stand for one. A quote
// inside an unquoted field, or a lone one inside a quoted field, fails the status; the fields
// read before stay in the array.
void CsvSplit(NX_Status& status, const char* text, int32_t length, char separator,
              NX_StringArray& fields);
