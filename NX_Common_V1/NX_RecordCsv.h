// CSV lines of records: a record written as one line of its values in the order of a list of
// field definitions, wherever a whole record is shown as text.
//
// A field that holds the double quote or the separator is quoted, its quotes doubled; any other
// field is written as it is. Lines are built in an NX_Buffer at a running position; the buffer
// grows as needed.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Record.h"

// Appends one field at the position and moves the position past it.
void CsvAppendField(const NX_String& field, char separator, NX_Buffer& buffer, int32_t& position);
// One line of the record over the definitions: the value's text, or the definition's default
// text when the record holds no value for it. The line ends with a NUL that the answered
// length does not count.
int32_t CsvFromFields(const std::vector<const NX_SchemaField*>& fields, NX_Record& record,
                      char separator, NX_Buffer& buffer);
// The same over every field of the schema table, in its field order.
int32_t CsvFromRecord(const NX_SchemaTable& table, NX_Record& record, char separator,
                      NX_Buffer& buffer);
