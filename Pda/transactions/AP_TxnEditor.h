// The editor of one credit memo, estimate, invoice or purchase order: a transaction frame set
// over the transaction as one document of its header and its lines, told apart only by its
// descriptor (AP_TxnEditorInfo). It carries the record-level operations: open, new with the
// number of the type's series, save with its checks and the signature rule, the edit lock,
// delete, and the printed mark.
//
// Numbers. New takes the next number of the series; the first save of the new transaction
// keeps it (the series learns it from the number saved), and it is given back when the new
// transaction closes unchanged, is closed with "No", is deleted before it was written, or is
// replaced unchanged by another New.
//
// Writing. A transaction that carries neither SyncFlags bit 16 nor 32 (it came from the
// desktop), or that the edit check refuses (printed without the right to edit it after
// printing), is never written by Save, which then answers true: so it still prints. MarkPrinted
// writes through the document directly.
//
// Boxes: permission refusals are owned by the page shown, the others have no owner.
//
// Threads: the user-interface thread only.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "NX_Common_V1/NX_MasterDetailRecordset.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/transactions/AP_TxnEditorInfo.h"

class AP_TxnEditor : public AP_TxnFrameSet {
  NX_DECLARE_CLASS(AP_TxnEditor, AP_TxnFrameSet)

 public:
  explicit AP_TxnEditor(const AP_TxnEditorInfo& info);

  // Builds the document and the pages and opens the transaction: txnRecId 0 starts a new one
  // (for the party, unless -1, which then stays fixed) on the first page; any other opens that
  // transaction on its lines page. Failures go to the status.
  void OpenTxn(NX_Status& status, int32_t partyRecId, int32_t txnRecId) override;
  const NX_PageTableRow* GetPageTable() const;
  const NX_BindingTableRow* GetBindingTable() override;
  NX_Schema* GetSchema() override;
  // AP_ControlRecord's quiet NextRecId: -1 fails New without a report of its own.
  int32_t NewRecId() override;
  // Starts a new transaction (see above); false when refused, cancelled or failed.
  bool New(NX_Status& status) override;
  // Writes the transaction after its checks (see above). False with the status clear when a
  // check refused it (its box was shown) or the signature screen was opened instead.
  bool Save(NX_Status& status) override;
  // The checks before a save: the party chosen, some lines, the ship state code.
  bool Validate(NX_Status& status);
  // The closing question; false when the editor stays open.
  bool SaveChangesPrompt(NX_Status& status) override;
  // Whether the transaction may be changed, telling why not when asked.
  bool CanEdit(bool showMessage) override;
  // Whether the lines are locked (printed or not created on the device), telling the user.
  bool IsLocked();
  // The Delete command: refused for a printed or sent transaction, else asked, then the
  // transaction is deleted (a new one gives its number back) and the editor closes.
  void DeleteTransaction();
  // After a print: IsPrinted set and IsToBePrinted cleared on a device transaction.
  void MarkPrinted() override;
  // The Print command: saves, then opens the print configuration from the page shown.
  void PrintTransaction(NX_Status& status);
  // The Signature command (estimates and invoices): checks the transaction when it may be
  // changed, voids a signature older than the last change, and opens the signature screen.
  void CaptureSignature(NX_Status& status);
  // The Copy command: asks, saves, copies header and lines and shows the copy.
  void CopyTransaction();
  // The estimate's Estimate -> Invoice command: asks, saves and creates the invoice; the
  // estimate stays in the editor.
  void ConvertToInvoice();
  // Recomputes the lines and the header's totals: the tax and the total as money texts ("$ "
  // and two decimals). A failure is reported and the header keeps its totals.
  void UpdateTotals(NX_String& taxText, NX_String& totalText);
  // Reads the party (customer; vendor for purchase orders) and copies its defaults.
  void ApplyParty(int32_t partyRecId, bool workingOnly);
  // Copies the defaults of the party the set stands on into the header: the addresses, tax,
  // terms and sales rep (purchase orders: the vendor's address). workingOnly: a change the user
  // made; otherwise the stored values too, so a transaction just opened stays unchanged.
  void CopyPartyDefaults(NX_Recordset& party, bool workingOnly);
  // The estimate's customer before its save: a job name typed for a new estimate makes (or
  // finds) that job under the customer, and the estimate refers to it. False with the box shown
  // when the customer can have no more jobs; false with the status set on a failure.
  bool ResolveCustomerJob(NX_Status& status);
  // The estimate's customer (-1: none) and its full name.
  int32_t CustomerRecId() const { return m_customerRecId; }
  const NX_String& CustomerFullName() const { return m_customerFullName; }
  // The estimate's markup total as money text, set by UpdateTotals.
  const NX_String& MarkupText() const { return m_markupText; }

  // Whether the pages open editable for the permission mask, by the edit policy: the credit
  // memo's and the invoice's by the stored record, the estimate's and the purchase order's by
  // the record being edited.
  bool PagesEditable(int32_t mask);
  // The tax lookup state the tax and tax code combos reset: taxState -1 and its two words 0.
  void ResetTaxState();
  int32_t TaxState() const { return m_taxState; }

  const AP_TxnEditorInfo& Info() const { return m_info; }
  int32_t Permissions() const { return m_permissions; }
  bool FixedParty() const { return m_fixedParty; }
  NX_MasterDetailRecordset* Document() const;
  // The lines page's table position, kept across page switches: top row, first shown column,
  // current row, current column; all 0 when the editor opens.
  int32_t* TablePosition() { return m_tablePosition; }

 private:
  // The box of a permission refusal, owned by the page shown.
  int32_t AskOnPage(const char* text, const char* caption, int32_t kind);
  // The signature rule: true when the save may go on; otherwise the box was shown and the
  // signature screen opened.
  bool SignatureAllowsSave();
  // Opens the signature screen from the page shown (unless it has a child open).
  void OpenSignatureScreen();
  // CustomerName and JobName (VendorName) from the party's record.
  void FillPartyNames(NX_Status& status);
  // LineNo 1 to n in display order.
  void RenumberLines(NX_Status& status);
  // The stored value of a header field; the working one for a new transaction.
  NX_FieldValue* StoredValue(int32_t fieldId);
  int32_t StoredInt(int32_t fieldId);
  bool StoredBool(int32_t fieldId);

  const AP_TxnEditorInfo& m_info;
  // Before a copy: the create right of the mask (refused with the kind's name), the question,
  // and a save that must succeed. False when the copy should not go on.
  bool PrepareCopy(const char* question, const char* caption, int32_t mask,
                   const char* kindName);
  // After a copy: the first page shows the transaction.
  void ShowCopy();
  // The edit state of the header page again, when it is the page shown.
  void RefreshHeaderPage();

  int32_t m_permissions = 0;
  bool m_fixedParty = false;
  NX_String m_markupText;
  int32_t m_customerRecId = -1;
  NX_String m_customerFullName;
  // The estimate's customer was picked since it was opened or last saved.
  bool m_customerPicked = false;
  int32_t m_taxState = -1;
  int32_t m_taxWords[2] = {0, 0};
  int32_t m_tablePosition[4] = {0, 0, 0, 0};
};

// The editor of a type, for the list screens and the customer and vendor editors; null for the
// payment.
AP_TxnEditor* AP_NewTxnEditor(AP_TxnType type);
// At start-up: fills the editor slot (AP_MakeTxnEditor) and registers the editors' pages.
void AP_RegisterTxnEditors();

#endif  // NX_BUILD_PDA
