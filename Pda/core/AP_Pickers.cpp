#include "Pda/core/AP_Pickers.h"

#ifdef NX_BUILD_PDA

#include <iterator>

namespace {

AP_NewPickerFunction g_pickers[4] = {nullptr, nullptr, nullptr, nullptr};

AP_NewPickerFunction* SlotOf(AP_PickerKind kind) {
  const auto index = static_cast<size_t>(kind);
  return index < std::size(g_pickers) ? &g_pickers[index] : nullptr;
}

}  // namespace

void AP_SetNewPicker(AP_PickerKind kind, AP_NewPickerFunction function) {
  if (AP_NewPickerFunction* slot = SlotOf(kind)) *slot = function;
}

NX_Frame* AP_MakePicker(AP_PickerKind kind, void* context, AP_PickCallback callback,
                        int32_t preselectedRecId) {
  AP_NewPickerFunction* slot = SlotOf(kind);
  return slot && *slot ? (*slot)(context, callback, preselectedRecId) : nullptr;
}

#endif  // NX_BUILD_PDA
