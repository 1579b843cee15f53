/*
 * Routes bar-code scans from a page to its editor and from there to the lines page, and holds the
 * slots through which other editors and the item creation are reached. OnScan either adds a found
 * item through AddToLines or records a newly created one as pending; AddPendingItem, run when a
 * page becomes active, finishes that second path. The pending kind and record id are the state the
 * two share, with kind 0 meaning that nothing waits.
 */
#include "Pda/core/AP_TxnFrameSet.h"

#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_UserConfig.h"

namespace {

AP_CreateNewItemFunction g_createNewItem = nullptr;
AP_NewTxnEditorFunction g_newTxnEditor = nullptr;
AP_NewPaymentEditorFunction g_newPaymentEditor = nullptr;

NX_String NotFoundText(const NX_String& text, bool offer) {
  NX_String message("The item number  '");
  message += text;
  message += offer ? "' does not exist!\n\nWould you like to add it?" : "' does not exist!";
  return message;
}

}  // namespace

void AP_SetCreateNewItem(AP_CreateNewItemFunction function) {
  g_createNewItem = function;
}

AP_NewItemChoice AP_CreateNewItem(NX_Frame* from, const NX_String& number) {
  return g_createNewItem ? g_createNewItem(from, number) : AP_NewItemChoice();
}

void AP_SetNewTxnEditor(AP_NewTxnEditorFunction function) {
  g_newTxnEditor = function;
}

AP_TxnFrameSet* AP_MakeTxnEditor(AP_TxnType type) {
  return g_newTxnEditor ? g_newTxnEditor(type) : nullptr;
}

void AP_SetNewPaymentEditor(AP_NewPaymentEditorFunction function) {
  g_newPaymentEditor = function;
}

AP_TxnFrameSet* AP_MakePaymentEditor(double presetAmount) {
  return g_newPaymentEditor ? g_newPaymentEditor(presetAmount) : nullptr;
}

// --- The editor -----------------------------------------------------------------------------

AP_TxnFrameSet::AP_TxnFrameSet(int32_t linesPage, bool closeOnOpenChild)
    : NX_FrameSet(closeOnOpenChild, true), m_linesPage(linesPage) {}

bool AP_TxnFrameSet::AddToLines(NX_Status& status, AP_ItemFinder& finder) {
  if (GetCurrentPageIndex() != m_linesPage || GetSubPageIndex() != 0) ShowPage(m_linesPage);
  // Read after ShowPage, since the switch changes the current page. The class test guards the cast
  // below.
  NX_FramePage* shown = CurrentPage();
  if (shown && shown->IsA(AP_TxnPage::ClassName())) {
    static_cast<AP_TxnPage*>(shown)->AddScannedItem(status, finder);
  }
  return status.IsGood();
}

void AP_TxnFrameSet::OnScan(const NX_String& text) {
  NX_Ptr<NX_FrameSet> hold(this);  // the page that took the scan may close
  // Cleared before the early returns, so even an empty scan drops a pending item.
  m_newItemKind = 0;
  m_newItemRecId = 0;
  NX_Status status;
  AP_ItemFinder finder;
  if (!finder.OpenDefault(status) || text.IsEmpty()) return;
  const bool found = finder.FindByBarcode(status, text);
  // Tested before the result is used, because a failed search must not be taken for an unknown bar
  // code.
  if (status.Failed()) {
    Ask(status.Description().c_str(), "Barcode Find Error", NX_MB_OK);
    return;
  }
  if (found) {
    if (!AddToLines(status, finder)) Ask(status.Description().c_str(), "Tovalo", NX_MB_OK);
    return;
  }
  // A nonzero UCFG_BARCODE withholds the offer whatever the masks say. While no settings accessor
  // is set it reads 0 and the masks, all 0 too, decide.
  if (AP_UserSetting(UCFG_BARCODE) != 0 || !AP_ScanMayOfferNewItem(AP_UserItemMasks())) {
    Ask(NotFoundText(text, false).c_str(), "Item Not Found", NX_MB_OK);
    return;
  }
  if (Ask(NotFoundText(text, true).c_str(), "Item Not Found", NX_MB_YESNO) != NX_IDYES) return;
  const AP_NewItemChoice choice = AP_CreateNewItem(CurrentPage(), text);
  // The item is not added yet, as its editor may still be open. With an answer of kind 3 and
  // record 57, it waits until the Control record's last item of kind 3 is 57.
  if (choice.kind != 0) {
    m_newItemKind = choice.kind;
    m_newItemRecId = choice.recId;
  }
}

bool AP_TxnFrameSet::AddPendingItem() {
  if (m_newItemKind == 0) return true;
  NX_Ptr<NX_FrameSet> hold(this);
  AP_ControlRecord* control = AP_ControlRecord::Current();
  const int32_t last = control ? control->GetLastItemRecId(m_newItemKind) : 0;
  // Not saved yet, or another item of the kind was shown instead: the item stays pending.
  if (last == 0 || last != m_newItemRecId) return true;
  // Cleared before the add: if showing the lines page activates a page and leads back here, kind 0
  // ends that inner call and the item is not added twice. A failed add is not tried again either.
  m_newItemKind = 0;
  m_newItemRecId = 0;
  NX_Status status;
  AP_ItemFinder finder;
  if (finder.OpenDefault(status) && !finder.FindRecId(status, last) && status.IsGood()) {
    return false;
  }
  if (status.IsGood()) AddToLines(status, finder);
  if (status.Failed()) {
    Ask(status.Description().c_str(), "Tovalo", NX_MB_OK);
    return false;
  }
  return true;
}

// --- Pages ----------------------------------------------------------------------------------

AP_TxnPage::AP_TxnPage(uint16_t dialogId, AP_TxnFrameSet* frameSet)
    : NX_FramePage(dialogId, frameSet, false, true) {}

AP_TxnFrameSet* AP_TxnPage::GetTxnFrameSet() const {
  // The cast holds because the constructor accepts no other kind of frame set.
  return static_cast<AP_TxnFrameSet*>(GetFrameSet());
}

bool AP_TxnPage::OnActivate() {
  // This page may be closed while the item is added: only the editor is used from here on.
  NX_Ptr<NX_FrameSet> editor(GetFrameSet());
  return static_cast<AP_TxnFrameSet*>(editor.Get())->AddPendingItem();
}

void AP_TxnPage::OnScan(const NX_String& text) {
  // Keeps the editor alive through the call, as in OnActivate; nothing of this page is used
  // afterwards.
  NX_Ptr<NX_FrameSet> editor(GetFrameSet());
  static_cast<AP_TxnFrameSet*>(editor.Get())->OnScan(text);
}
