// The record pickers: the list screens that a transaction page opens to let the user choose a
// customer, a vendor or an item, and the Accounts list that an item page opens to choose an
// account. The lists live in a library above the pages' reach, so each list registers a
// factory here at start-up and the pages make the picker through it; neither library includes
// the other.
//
// Threads: the user-interface thread; the slots are filled at start-up.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"

// What a picker hands back when a row is tapped: the opener's context, the status, the list
// frame and the list's record set standing on the chosen record. The list closes after the
// call. The items list hands over its item finder (an AP_ItemFinder) standing on the item.
using AP_PickCallback = void (*)(void* context, NX_Status& status, NX_Frame* list,
                                 NX_Recordset& records);

enum class AP_PickerKind : int32_t { Customer, Vendor, Account, Item };

// Makes a picker list (not yet shown; the opener makes it its child with OpenChild) that
// calls back with the context and shows the record with the preselected id first (-1: the one
// opened last).
using AP_NewPickerFunction = NX_Frame* (*)(void* context, AP_PickCallback callback,
                                          int32_t preselectedRecId);
// The same with a narrowing kind: for accounts the account type the field wants (0: all).
using AP_NewKindPickerFunction = NX_Frame* (*)(void* context, AP_PickCallback callback,
                                              int32_t preselectedRecId, int32_t subKind);
// Fills the slot of a kind (null empties it).
void AP_SetNewPicker(AP_PickerKind kind, AP_NewPickerFunction function);
// The picker of the kind; null while its slot is empty.
NX_Frame* AP_MakePicker(AP_PickerKind kind, void* context, AP_PickCallback callback,
                        int32_t preselectedRecId);
// The same for a slot filled with a narrowing kind's factory; a plain factory ignores subKind,
// and AP_MakePicker of a narrowing slot passes 0.
void AP_SetNewKindPicker(AP_PickerKind kind, AP_NewKindPickerFunction function);
NX_Frame* AP_MakePicker(AP_PickerKind kind, void* context, AP_PickCallback callback,
                        int32_t preselectedRecId, int32_t subKind);

// The item picker. Record ids are counted per item table, so the item to preselect is named by
// its kind and its record id (id -1: the item of the list's kind opened last; kind 0: the
// list's kind). The list shows the items of listKind: -1 the kind shown last, 0 all kinds.
using AP_NewItemPickerFunction = NX_Frame* (*)(void* context, AP_PickCallback callback,
                                               int32_t listKind, int32_t preselectedKind,
                                               int32_t preselectedRecId);
// Fills the Item slot with it (AP_MakePicker on that slot passes its narrowing kind as the list
// kind and no preselected kind).
void AP_SetNewItemPicker(AP_NewItemPickerFunction function);
// The item picker; a plain factory in the Item slot gets the record id, a narrowing one the
// list kind as well. Null while the slot is empty.
NX_Frame* AP_MakeItemPicker(void* context, AP_PickCallback callback, int32_t listKind,
                            int32_t preselectedKind, int32_t preselectedRecId);

#endif  // NX_BUILD_PDA
