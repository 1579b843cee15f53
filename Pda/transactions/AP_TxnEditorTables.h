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
#include <memory>

#include "NX_Common_V1/NX_FrameSet.h"
#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "platform/win/plat_resources.h"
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

// The commands of a page: what a command control or menu item of the page asks of its editor.
enum class AP_TxnCommand : uint8_t {
  New, Save, Undo, Close, PrevPage, NextPage, Print, Copy, Delete, Home, Signature, ToInvoice,
};
inline constexpr int kTxnCommandCount = 12;

// The command ids of one page (credit memo, estimate, invoice and purchase order pages), by
// AP_TxnCommand; 0 where the page has no such command. The buttons (New, Save, Undo) and the
// pictures (the rest but Signature, which only the menu carries) stand in the dialog; the File
// menu of the page's menu bar carries them all, the Action menu "Estimate -> Invoice". hidden
// and tapless are masks over AP_TxnCommand: controls the dialog hides, pictures drawn that do
// not respond to taps (their command comes from the menu).
struct AP_TxnPageCommands {
  uint16_t dialogId;
  uint16_t menuBarId;
  const char* title;  // the page's second frame title
  uint16_t ids[kTxnCommandCount];
  uint16_t hidden;
  uint16_t tapless;

  uint16_t Id(AP_TxnCommand command) const { return ids[static_cast<int>(command)]; }
};
// The row of a page dialog; null for another dialog (the payment's pages have none yet).
const AP_TxnPageCommands* AP_TxnPageCommandsOf(uint16_t dialogId);

// The dialog template of a bound control at (x, y) in dialog units: a date picker that can show
// no date, a check box, a drop-down list or an edit box, by its binder.
plat::DialogItemTemplate AP_BoundControlTemplate(const NX_BindingTableRow& row, int32_t x,
                                                 int32_t y);
// The control object of a bound control, by its binder: a date picker, check box, combo box
// or edit box.
std::unique_ptr<NX_Wnd> AP_MakeBoundControl(NX_Wnd* parent, NX_BinderFunction binder);
// Runs the command of the page's row that the id (a tap or a menu item) names on the page's
// editor, showing a failed status; false when the id is none of the row's commands.
bool AP_RunPageCommand(AP_TxnPage& page, const AP_TxnPageCommands* commands, plat::WPARAM id);

// The page dialogs of the credit memo, estimate, invoice and purchase order editors with the
// controls their binding rows bind and their command controls, and their menu bars (the pages
// add their other controls).
void AP_AddTxnEditorDialogs(plat::HINSTANCE module);
// Registers those pages as handheld screens (their dialogs with them), so the resource check
// covers them.
void AP_RegisterTxnEditorPages();

#endif  // NX_BUILD_PDA
