// The header, details, completion and ship-to pages of the credit memo, estimate, invoice and
// purchase order editors: one page class (AP_TxnFormPage) over a descriptor per page dialog.
//
// Each page attaches a control object to every control its editor binds (the class, tax, tax
// code, terms, sales rep, ship via and customer message combos as table lookups, the party
// combo as the plain combo the lookup binding fills) and to its labels, message display and
// buttons, lays them out by its layout rows, and applies the edit state: which controls may be
// changed and whether New and Save show, by the transaction's state, the user's permission mask
// of the type and whether the editor was opened for a fixed customer or vendor (the edit
// policy answers). Its commands go to the editor (AP_RunPageCommand); its own are the party
// picker (the header's party combo), the tax combos' reset of the tax state, the customer
// message display following its combo, and the ship-to pages' Clear, Default Addr. and Ship To.
//
// Threads: the user-interface thread only.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Resources.h"
#include "platform/win/plat_resources.h"

// The page factory of the header, details, completion and ship-to page dialogs (806-809, 811,
// 815, 817, 819-821, 823, 825, 826).
NX_FramePage* AP_MakeTxnFormPage(NX_FrameSet* frameSet, int32_t pageIndex);
// Whether a page dialog is one of those.
bool AP_IsTxnFormPage(uint16_t dialogId);
// Adds the page's own controls (labels, the estimate's customer combo, the message displays
// with their scroll bars, the ship-to buttons, the arrows drawn disabled) to the dialog's items,
// which hold the bound and command controls already.
void AP_AddTxnFormPageControls(uint16_t dialogId, std::vector<plat::DialogItemTemplate>& items);
// Adds those controls, the page's own commands and its layout rows to its screen entry.
void AP_AddTxnFormPageScreen(uint16_t dialogId, NX_ScreenInfo& screen);

#endif  // NX_BUILD_PDA
