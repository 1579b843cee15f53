// A field value typed as text (the database viewer's value edit): read strictly by the field's
// type, so that a text that is no value of the type is refused instead of being stored as 0 or
// cut short.
//
// What each type takes (blanks around the text are allowed):
//   text                       any text
//   one character (8-bit)      at most one character
//   whole numbers              an optional sign and decimal digits, within the type's range
//   double                     a decimal number ("1.5", "-2e3")
//   decimal                    a decimal number, or nothing (no value)
//   date, date and time        year-month-day ("2024-03-31"), or nothing (no date)
//   time                       hours:minutes from 0:00 to 23:59, or nothing
//   boolean                    1 or 0, true or false, yes or no (or their first letters)
//   blob                       nothing typed can be one
// Threads: any; the value belongs to the caller.
#pragma once

#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_String.h"

// Sets the value from the text when the text reads as a value of the value's type; otherwise
// leaves the value as it is, answers false and, when asked, names what the type takes
// ("a whole number from 0 to 255").
bool AP_SetFieldFromText(NX_FieldValue& value, const NX_String& text, NX_String* takes = nullptr);
