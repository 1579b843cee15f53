/*
 * Opens customer and vendor pickers and hands the chosen record to the caller's function. That
 * function waits in one shared slot while the picker is open, and CallPending, the callback given
 * to the picker, takes it out again. Opening goes through a replaceable function pointer.
 */
#include "Pda/core/AP_PartyPicker.h"

#ifdef NX_BUILD_PDA

#include <utility>

#include "Pda/core/AP_Pickers.h"

namespace {

// The choice of the picker open now: one picker at a time stands over the screens.
AP_PartyPicked& Pending() {
  static AP_PartyPicked pending;
  return pending;
}

void CallPending(void*, NX_Status& status, NX_Frame*, NX_Recordset& records) {
  const AP_PartyPicked picked = std::move(Pending());
  // Cleared before the call, because the function may open another picker and store its own choice
  // here.
  Pending() = nullptr;
  if (picked) picked(status, records);
}

bool OpenRegisteredPicker(AP_PartyKind kind, NX_Frame* over, int32_t preselected,
                          AP_PartyPicked picked) {
  NX_Frame* list = AP_MakePicker(
      kind == AP_PartyKind::Vendor ? AP_PickerKind::Vendor : AP_PickerKind::Customer, nullptr,
      &CallPending, preselected);
  if (!list) return false;
  Pending() = std::move(picked);
  over->OpenChild(list);
  return true;
}

AP_OpenPartyPickerFunction g_openPartyPicker = &OpenRegisteredPicker;

}  // namespace

void AP_SetOpenPartyPicker(AP_OpenPartyPickerFunction function) {
  g_openPartyPicker = function ? function : &OpenRegisteredPicker;
}

bool AP_OpenPartyPicker(AP_PartyKind kind, NX_Frame* over, int32_t preselected,
                        AP_PartyPicked picked) {
  return g_openPartyPicker(kind, over, preselected, std::move(picked));
}

#endif  // NX_BUILD_PDA
