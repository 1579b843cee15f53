#include "Pda/core/AP_PartyPicker.h"

#ifdef NX_BUILD_PDA

#include <utility>

namespace {
AP_OpenPartyPickerFunction g_openPartyPicker = nullptr;
}  // namespace

void AP_SetOpenPartyPicker(AP_OpenPartyPickerFunction function) {
  g_openPartyPicker = function;
}

bool AP_OpenPartyPicker(AP_PartyKind kind, NX_Frame* over, int32_t preselected,
                        AP_PartyPicked picked) {
  return g_openPartyPicker && g_openPartyPicker(kind, over, preselected, std::move(picked));
}

#endif  // NX_BUILD_PDA
