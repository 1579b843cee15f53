/*
 * Keeps one picker factory per kind and creates pickers from them. Registration fills a slot, and
 * the AP_MakePicker functions look the slot up and call whichever form of factory it holds.
 * Without a factory they answer null, so registration has to come first.
 */
#include "Pda/core/AP_Pickers.h"

#ifdef NX_BUILD_PDA

#include <iterator>

namespace {

// A slot holds a plain factory, one that takes the narrowing kind, or (items) one that takes
// the preselected item's kind as well.
struct Slot {
  AP_NewPickerFunction plain = nullptr;
  AP_NewKindPickerFunction narrowing = nullptr;
  AP_NewItemPickerFunction item = nullptr;
};
Slot g_pickers[4];

// Null for a kind beyond the four slots; setters then do nothing.
Slot* SlotOf(AP_PickerKind kind) {
  const auto index = static_cast<size_t>(kind);
  return index < std::size(g_pickers) ? &g_pickers[index] : nullptr;
}

}  // namespace

void AP_SetNewPicker(AP_PickerKind kind, AP_NewPickerFunction function) {
  // Assigning the whole slot drops a factory of another form, so the last registration wins.
  if (Slot* slot = SlotOf(kind)) *slot = {function, nullptr, nullptr};
}

void AP_SetNewKindPicker(AP_PickerKind kind, AP_NewKindPickerFunction function) {
  if (Slot* slot = SlotOf(kind)) *slot = {nullptr, function, nullptr};
}

void AP_SetNewItemPicker(AP_NewItemPickerFunction function) {
  *SlotOf(AP_PickerKind::Item) = {nullptr, nullptr, function};
}

NX_Frame* AP_MakePicker(AP_PickerKind kind, void* context, AP_PickCallback callback,
                        int32_t preselectedRecId, int32_t subKind) {
  Slot* slot = SlotOf(kind);
  if (!slot) return nullptr;
  // The item factory takes the kind before the record id, unlike the narrowing one; 0 is passed as
  // the preselected item's kind.
  if (slot->item) return slot->item(context, callback, subKind, 0, preselectedRecId);
  if (slot->narrowing) return slot->narrowing(context, callback, preselectedRecId, subKind);
  // A plain factory cannot narrow, so subKind is dropped.
  return slot->plain ? slot->plain(context, callback, preselectedRecId) : nullptr;
}

NX_Frame* AP_MakePicker(AP_PickerKind kind, void* context, AP_PickCallback callback,
                        int32_t preselectedRecId) {
  return AP_MakePicker(kind, context, callback, preselectedRecId, 0);
}

NX_Frame* AP_MakeItemPicker(void* context, AP_PickCallback callback, int32_t listKind,
                            int32_t preselectedKind, int32_t preselectedRecId) {
  const Slot& slot = *SlotOf(AP_PickerKind::Item);
  if (slot.item) return slot.item(context, callback, listKind, preselectedKind, preselectedRecId);
  // Without an item factory the preselected kind is lost: list kind 2, preselected kind 3 and id
  // 17 reach a narrowing factory as id 17 and kind 2.
  return AP_MakePicker(AP_PickerKind::Item, context, callback, preselectedRecId, listKind);
}

#endif  // NX_BUILD_PDA
