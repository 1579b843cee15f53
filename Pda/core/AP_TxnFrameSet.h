// The base of the transaction editors (AP_TxnFrameSet) and of their pages (AP_TxnPage): every
// page takes bar-code scans, and a scan adds the item with that bar code to the transaction's
// lines.
//
// A scan (AP_TxnFrameSet::OnScan) looks the text up among all active items (AP_ItemFinder). A
// known item is handed to the lines page's AddScannedItem, the lines page shown first. An
// unknown bar code can become a new item on the spot when the user's settings allow it: the
// item creation (AP_CreateNewItem) answers the kind chosen and the record id that the new
// item's editor took, and the editor remembers both; when a page of the editor becomes active
// again and the Control record's last item of that kind is that very record, the saved item is
// added to the lines. The next scan forgets a pending item.
//
// Scanned text is data: it is a lookup key and part of box texts, never a format.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "Pda/core/AP_EditPolicy.h"

class AP_ItemFinder;

// What the item creation answers: the kind of the new item (1 inventory, 3 non-inventory,
// 4 service; 0 when the user chose none or may not create it) and the record id that the new
// item's editor took for it (0 when no editor was opened).
struct AP_NewItemChoice {
  int32_t kind = 0;
  int32_t recId = 0;
};
// The item creation, started from a screen with the new item's number.
using AP_CreateNewItemFunction = AP_NewItemChoice (*)(NX_Frame* from, const NX_String& number);
// Fills the item creation's slot (null empties it); an empty slot answers no kind.
void AP_SetCreateNewItem(AP_CreateNewItemFunction function);
AP_NewItemChoice AP_CreateNewItem(NX_Frame* from, const NX_String& number);

class AP_TxnFrameSet;

// Makes the editor of a transaction type (credit memo, estimate, invoice, purchase order) for
// the screens that open one (list screens, customer and vendor editors), so they need not know
// the editors; filled at start-up. Null for a type without an editor, or while the slot is
// empty.
using AP_NewTxnEditorFunction = AP_TxnFrameSet* (*)(AP_TxnType type);
void AP_SetNewTxnEditor(AP_NewTxnEditorFunction function);
AP_TxnFrameSet* AP_MakeTxnEditor(AP_TxnType type);

// Makes the payment editor for a new payment that proposes the amount, for the invoice's
// Receive Payment, so the lines page need not know the payment editor; filled at start-up.
// Null while the slot is empty.
using AP_NewPaymentEditorFunction = AP_TxnFrameSet* (*)(double presetAmount);
void AP_SetNewPaymentEditor(AP_NewPaymentEditorFunction function);
AP_TxnFrameSet* AP_MakePaymentEditor(double presetAmount);

class AP_TxnFrameSet : public NX_FrameSet {
  NX_DECLARE_CLASS(AP_TxnFrameSet, NX_FrameSet)

 public:
  // linesPage: the index in the page table of the page that lists the lines.
  AP_TxnFrameSet(int32_t linesPage, bool closeOnOpenChild);

  // Handles one scan (see above).
  void OnScan(const NX_String& text) override;
  // Whether the transaction may be changed, telling the user why not when asked; each editor
  // decides.
  virtual bool CanEdit(bool showMessage) { return false; }
  // The transaction was printed; the editors mark it.
  virtual void MarkPrinted() {}

  // A page became active again: adds the pending new item once it was saved. False when the
  // pending item cannot be found or added (the reason was shown).
  bool AddPendingItem();

  int32_t GetLinesPage() const { return m_linesPage; }
  int32_t PendingItemKind() const { return m_newItemKind; }
  int32_t PendingItemRecId() const { return m_newItemRecId; }

 private:
  // Shows the lines page and hands it the finder's item; false with the status set when the
  // page would not take it.
  bool AddToLines(NX_Status& status, AP_ItemFinder& finder);

  int32_t m_linesPage;
  int32_t m_newItemKind = 0;   // 0: no new item pending
  int32_t m_newItemRecId = 0;  // the pending item's record id
};

class AP_TxnPage : public NX_FramePage {
  NX_DECLARE_CLASS(AP_TxnPage, NX_FramePage)

 public:
  AP_TxnPage(uint16_t dialogId, AP_TxnFrameSet* frameSet);

  // The pending new item is added (AP_TxnFrameSet::AddPendingItem); true unless that failed.
  bool OnActivate() override;
  // Hands the text to the editor's OnScan.
  void OnScan(const NX_String& text) override;
  // Appends the finder's current item to the transaction; the lines pages do. Empty here.
  virtual void AddScannedItem(NX_Status& status, AP_ItemFinder& finder) {}
  // Shows, enables and focuses the page's controls by the transaction's state and the user's
  // rights; the editors call it on the page shown after New, a copy and Estimate -> Invoice.
  // Empty here.
  virtual void ApplyEditState() {}

  AP_TxnFrameSet* GetTxnFrameSet() const;
};

#endif  // NX_BUILD_PDA
