// The party pickers: the customers list and the vendors list in their picker form, opened over
// a screen by the screens that let the user choose a customer or a vendor (the transaction
// editors' pages). The lists register their picker factories at start-up (AP_Pickers.h), so the
// screens that open them and the lists need no includes of each other.
//
// A picker opens over the given frame, which stays open below it, with the row of the
// preselected record id chosen (-1: the record opened last in the list; an id no row has: the
// first row). When the user chooses a row, the picker calls `picked` with a status and its
// record set standing on the chosen record, then closes; when the user leaves it otherwise,
// `picked` is never called.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <functional>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"

enum class AP_PartyKind : uint8_t { Customer, Vendor };

using AP_PartyPicked = std::function<void(NX_Status& status, NX_Recordset& chosen)>;
// Opens the picker of the kind; false when it could not be opened.
using AP_OpenPartyPickerFunction = bool (*)(AP_PartyKind kind, NX_Frame* over,
                                            int32_t preselected, AP_PartyPicked picked);

// Replaces how pickers are opened (a test's stand-in); null opens them again through the
// factories the lists registered (AP_MakePicker).
void AP_SetOpenPartyPicker(AP_OpenPartyPickerFunction function);
// Opens the picker of the kind; false (nothing opened) while no list of the kind is registered.
bool AP_OpenPartyPicker(AP_PartyKind kind, NX_Frame* over, int32_t preselected,
                        AP_PartyPicked picked);

#endif  // NX_BUILD_PDA
