// The page and binding tables of the five transaction editors (credit memo, estimate, invoice,
// purchase order, receive payment), as NX_FrameSet::BuildPages reads them: the pages in page
// order, and one row per bound control, the rows of a page together and in tab order (the focus
// movement walks them, not the control ids). The pages are plain transaction pages over their
// dialogs until the page classes replace the factories.
//
// The party lookups: the lookup-combo row of each editor gets the customers (vendors for the
// purchase order) by RecId, showing their Name; the estimate keeps its customer itself.
//
// Threads: constant data; the dialogs are added to a module at start-up.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "NX_Common_V1/NX_FrameSet.h"
#include "Pda/core/AP_EditPolicy.h"
#include "platform/win/plat_win_types.h"

// The tables of a type (the payment's too); both end with NX_TABLE_END.
const NX_PageTableRow* AP_TxnPageTable(AP_TxnType type);
const NX_BindingTableRow* AP_TxnBindingTable(AP_TxnType type);

// The party lookup of a type: the control bound to it and the looked-up table with its key and
// shown fields; a control of 0 for the estimate.
struct AP_PartyLookup {
  uint16_t ctrlId;
  int32_t tableId;
  int32_t keyField;
  int32_t shownField;
};
AP_PartyLookup AP_TxnPartyLookup(AP_TxnType type);

// The page dialogs of the credit memo, estimate, invoice and purchase order editors with the
// controls their binding rows bind (the pages add their other controls).
void AP_AddTxnEditorDialogs(plat::HINSTANCE module);
// Registers those pages as handheld screens (their dialogs with them), so the resource check
// covers them.
void AP_RegisterTxnEditorPages();

#endif  // NX_BUILD_PDA
