/*
 * Fills a recordset with the starting values of a user's configuration, addressing fields by
 * numeric id. UserConfigSetDefaults writes names, device type, prefixes and counters;
 * UserConfigSetDefaultPermissions writes the permission masks and flags. They touch separate
 * fields, so either may run first, and neither stores the record: that is left to the caller.
 */
#include "datamodel/UserConfigDefaults.h"

#include <initializer_list>

namespace {

void SetText(NX_Recordset& set, int32_t fieldId, const NX_String& text) {
  // A field the set does not hold is skipped silently, here and in the two helpers below.
  if (NX_FieldValue* value = set.FieldById(fieldId)) value->SetString(text);
}

void SetNumber(NX_Recordset& set, std::initializer_list<int32_t> fieldIds, int32_t number) {
  for (int32_t id : fieldIds) {
    if (NX_FieldValue* value = set.FieldById(id)) value->SetI32(number);
  }
}

void SetTrue(NX_Recordset& set, std::initializer_list<int32_t> fieldIds) {
  for (int32_t id : fieldIds) {
    if (NX_FieldValue* value = set.FieldById(id)) value->SetBool(true);
  }
}

// Only a to z change; other bytes pass through, whatever the locale.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

const char* PdaTypeName(int32_t pdaType) {
  switch (pdaType) {
    case UCFG_PDA_TYPE_PALM:
      return "Palm";
    case UCFG_PDA_TYPE_CE:
      return "CE";
    default:
      return "Unknown";
  }
}

// First letter plus the one after the first blank: "ann lee ray" gives "AL", "Ann" gives "A", an
// empty name an empty string.
NX_String UserInitials(const NX_String& userName) {
  const char* name = userName.c_str();
  if (!*name) return NX_String();
  char initials[3] = {AsciiUpper(name[0]), 0, 0};
  for (const char* p = name; *p; ++p) {
    if (*p == ' ') {
      // At a trailing blank p[1] is the terminator, so the result stays one letter.
      initials[1] = AsciiUpper(p[1]);
      break;
    }
  }
  return NX_String(initials);
}

void UserConfigSetDefaults(NX_Recordset& set, const NX_String& userName, int32_t pdaType) {
  SetText(set, 305, userName);
  SetText(set, 316, userName);
  SetNumber(set, {317}, pdaType);
  SetText(set, 313, "");
  // Active from the start: the sync server serves active users only.
  SetTrue(set, {314});
  SetText(set, 306, "");
  SetText(set, 309, "");
  SetNumber(set, {307, 308}, 0);
  const NX_String prefix = UserInitials(userName);
  for (int32_t id : {384, 375, 353, 450}) SetText(set, id, prefix);
  for (int32_t id : {346, 347}) SetText(set, id, "<all>");
  SetNumber(set, {381, 372, 349, 447}, 100);
  SetNumber(set, {380, 371, 348, 446}, 4);
  SetNumber(set, {465}, 0);
}

void UserConfigSetDefaultPermissions(NX_Recordset& set) {
  SetNumber(set, {343, 461}, 0x117);
  SetNumber(set, {383}, 0x217);
  // The two masks above are this one plus one higher bit each: 0x100 and 0x200.
  SetNumber(set, {352, 374, 449}, 0x17);
  SetNumber(set, {400, 404, 410, 406}, 0x55);
  SetNumber(set, {403, 407, 408, 409, 411}, 0x15);
  SetNumber(set, {341, 342, 344, 345, 370, 402, 415, 416, 417, 455, 456, 457, 458, 459, 460, 463, 464},
            0x17);
  SetTrue(set, {350, 373, 382, 448, 357, 379, 388, 454, 445, 441, 443, 420, 418, 421});
  SetNumber(set, {419}, 2);
}
