// What a new handheld user's settings record (UserConfig, table 300) holds before anybody edits
// it: the names and device type, no company and no database file, number prefixes from the
// user's initials, first numbers, history ranges, customer filters, and permissions that let
// the salesperson work at once. Also the device type names that the user list and the user
// database file names use.
//
// Both setters write the working values of the record set's current (new) record; neither
// writes the record. Fields are addressed by id (several UserConfig fields share a name).
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_String.h"

// Device types (PdaType, field 317).
inline constexpr int32_t UCFG_PDA_TYPE_PALM = 1;
inline constexpr int32_t UCFG_PDA_TYPE_CE = 2;

// "Palm" for 1, "CE" for 2, "Unknown" for any other type.
const char* PdaTypeName(int32_t pdaType);

// The number prefix made from a user name: its first character and the character after its
// first blank, upper-cased (ASCII letters only); empty for an empty name.
NX_String UserInitials(const NX_String& userName);

// Identity, file, company, prefix, number, history and filter fields; the user is active.
void UserConfigSetDefaults(NX_Recordset& set, const NX_String& userName, int32_t pdaType);
// Permissions, the marks that send numbers, layouts and print settings at the first sync, and
// the print settings.
void UserConfigSetDefaultPermissions(NX_Recordset& set);
