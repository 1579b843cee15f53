/*
 * Edits one credit memo, estimate, invoice or purchase order, taking the differences between types
 * from an info record of table, field and control ids. Opening builds a header-and-lines recordset
 * with its pages and bindings, then starts a new transaction or seeks a saved one. Header values
 * exist twice, as a stored and a working record: a new transaction's defaults go to the stored one
 * and are then shown, while later edits go to the working one. A save reads the controls,
 * validates, checks the signature, settles party and totals, renumbers the lines and then writes.
 * A transaction number is taken at the start and given back if the transaction is dropped unsaved.
 * Printing and copying go through a save first.
 */
#include "Pda/transactions/AP_TxnEditor.h"

#ifdef NX_BUILD_PDA

#include <array>
#include <cctype>
#include <cstdio>
#include <string>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_RecordCopy.h"
#include "Pda/transactions/AP_PaymentEditor.h"
#include "Pda/core/AP_RecordChecks.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/printing/AP_PrintConfigFrame.h"
#include "Pda/transactions/AP_SignatureFrame.h"
#include "Pda/transactions/AP_TxnCopy.h"
#include "Pda/transactions/AP_TxnEditorTables.h"
#include "Pda/transactions/AP_TxnNumbers.h"
#include "Pda/transactions/AP_TxnTotals.h"
#include "datamodel/Schemas.h"

namespace {

// The record id field of the customer table is the table id plus one (1900, 1901); the party
// lookups below compute the key that way instead of naming it.
constexpr int32_t kCustomerTable = 1900;
constexpr int32_t kCustomerRecId = 1901;
constexpr int32_t kCustomerSyncFlags = 1904;
constexpr int32_t kCustomerName = 1909;
constexpr int32_t kCustomerFullName = 1910;
constexpr int32_t kCustomerParent = 1912;
constexpr int32_t kCustomerSublevel = 1914;
constexpr int32_t kMaxSublevel = 4;   // a customer this deep takes no more jobs
constexpr uint16_t kEstimateJobCtrl = 1443;
constexpr int32_t kVendorName = 6909;
constexpr int32_t kCompanyTable = 1700;
constexpr int32_t kCompanyRecId = 1701;
constexpr int32_t kCompanyAddressFirst = 1711;  // Address_Addr1 .. Address_Country: 7 fields
constexpr int32_t kPurchaseOrderShipFirst = 8526;
constexpr int32_t kAddressFields = 7;

// What a transaction takes over from its party: runs of consecutive fields (the first source
// and destination field and the count) and single pairs. The invoice's ship address comes from
// the customer's bill address when the customer has no ship address.
struct FieldRun {
  int32_t from;
  int32_t to;
  // A count of 0 marks an unused entry, which the copying code passes over.
  int32_t count;
};
struct PartyDefaults {
  FieldRun runs[2];
  bool shipFromBillWhenEmpty;
};

// Field ranges are inclusive of the first id: the invoice's first run copies 1920..1926 to
// 8120..8126 and its second 1927..1933 to 8127..8133.
PartyDefaults DefaultsOf(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      // One run of 14 covers both address blocks of the customer, 1920..1933 into 7321..7334. As
      // no run starts at 1927 here, the ship address fallback cannot apply.
      return {{{1920, 7321, 14}, {0, 0, 0}}, false};
    case AP_TxnType::Estimate:
      return {{{1920, 7718, 7}, {0, 0, 0}}, false};
    case AP_TxnType::PurchaseOrder:
      return {{{6916, 8519, 7}, {0, 0, 0}}, false};
    default:
      return {{{1920, 8120, 7}, {1927, 8127, 7}}, true};
  }
}

// The tax code, sales tax item, terms and sales rep of the customer (1952, 1954, 1944, 1946)
// in the transaction's fields; none for purchase orders.
std::array<FieldRun, 4> CustomerPairsOf(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return {{{1952, 7357, 1}, {1954, 7347, 1}, {1944, 7337, 1}, {1946, 7340, 1}}};
    case AP_TxnType::Estimate:
      return {{{1952, 7743, 1}, {1954, 7733, 1}, {1944, 7726, 1}, {1946, 7729, 1}}};
    case AP_TxnType::Invoice:
      return {{{1952, 8158, 1}, {1954, 8147, 1}, {1944, 8138, 1}, {1946, 8140, 1}}};
    // The value-initialised array has a count of 0 in all four entries, so nothing is copied.
    default:
      return {};
  }
}

constexpr int32_t kCustomerShipAddr1 = 1927;
constexpr int32_t kCustomerBillAddr1 = 1920;

// The words of a type's boxes that do not follow its name.
struct BoxWords {
  const char* lockedName;       // in "This ... has been printed." and "... already been sent"
  const char* cannotDelete;     // caption of the refused delete
  const char* deleteQuestion;
};

BoxWords WordsOf(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return {"CreditMemo", "Cannot delete Credit Memo", "Do you want to delete this Credit Memo ?"};
    case AP_TxnType::Estimate:
      return {"Estimate", "Cannot delete this Estimate", "Do you want to delete this estimate ?"};
    case AP_TxnType::PurchaseOrder:
      return {"Purchase Order", "Cannot delete this P.O",
              "Do you want to delete this Purchase Order ?"};
    default:
      return {"Invoice", "Cannot delete this Invoice", "Do you want to delete this Invoice?"};
  }
}

std::string Lower(const char* text) {
  std::string lower(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

int32_t Box(const std::string& text, const char* caption, int32_t kind) {
  return MsgBoxNoOwner(text.c_str(), caption, kind);
}

}  // namespace

// The base frame set gets its two field ids here, so they are in place before a document is
// opened.
AP_TxnEditor::AP_TxnEditor(const AP_TxnEditorInfo& info) : AP_TxnFrameSet(1, false), m_info(info) {
  SetSyncFlagsField(info.syncFlagsField);
  SetRecIdField(info.recIdField);
}

// Returns null for a type that has no info entry, so a caller has to check before using the
// result.
AP_TxnEditor* AP_NewTxnEditor(AP_TxnType type) {
  const AP_TxnEditorInfo* info = AP_TxnEditorInfoFor(type);
  return info ? new AP_TxnEditor(*info) : nullptr;
}

namespace {
// Payments have a frame set of their own; the other types share the table-driven editor and can
// come back as null.
AP_TxnFrameSet* MakeEditor(AP_TxnType type) {
  if (type == AP_TxnType::Payment) return new AP_PaymentFrameSet;
  return AP_NewTxnEditor(type);
}
// The payment an invoice's lines page receives, starting with the invoice's total.
AP_TxnFrameSet* MakePaymentEditor(double presetAmount) {
  // The amount is set before the caller receives the frame set, so it is already there when the
  // payment is opened.
  auto* payment = new AP_PaymentFrameSet;
  payment->SetPresetAmount(presetAmount);
  return payment;
}
}  // namespace

// Hands the two factories over as function pointers and registers the pages. Editors requested
// through those hooks depend on this having run first.
void AP_RegisterTxnEditors() {
  AP_SetNewTxnEditor(&MakeEditor);
  AP_SetNewPaymentEditor(&MakePaymentEditor);
  AP_RegisterTxnEditorPages();
  AP_RegisterPaymentPages();
}

// The cast is unchecked and holds because OpenTxn installs a master-detail recordset. Before that
// the result has no lines to work on, so callers test for a document first.
NX_MasterDetailRecordset* AP_TxnEditor::Document() const {
  return static_cast<NX_MasterDetailRecordset*>(GetDocument());
}

const NX_PageTableRow* AP_TxnEditor::GetPageTable() const { return AP_TxnPageTable(m_info.type); }

const NX_BindingTableRow* AP_TxnEditor::GetBindingTable() {
  return AP_TxnBindingTable(m_info.type);
}

NX_Schema* AP_TxnEditor::GetSchema() { return &PdaSchema; }

// Returns -1 when there is no current control record; a caller must treat a negative id as a
// failure and write no record under it.
int32_t AP_TxnEditor::NewRecId() {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  return control ? control->NextRecIdQuiet() : -1;
}

NX_FieldValue* AP_TxnEditor::StoredValue(int32_t fieldId) {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return nullptr;
  // A new transaction has nothing stored yet: the values New gave it live on in the working
  // record, while a write that failed leaves a blank pending record behind (which would read as
  // a transaction from the desktop, and the save retried would write nothing).
  return IsNew() ? document->FieldById(fieldId) : document->StoredFieldById(fieldId);
}

// A result of 0 can mean a stored zero, a missing field or no document at all; StoredBool folds
// the same cases into false.
int32_t AP_TxnEditor::StoredInt(int32_t fieldId) {
  NX_FieldValue* value = StoredValue(fieldId);
  return value ? value->GetI32() : 0;
}

bool AP_TxnEditor::StoredBool(int32_t fieldId) {
  NX_FieldValue* value = StoredValue(fieldId);
  return value && value->GetBool();
}

// The current page shows the box when there is one; before any page is up the box has no owner.
int32_t AP_TxnEditor::AskOnPage(const char* text, const char* caption, int32_t kind) {
  if (NX_FramePage* page = CurrentPage()) return page->MessageBox(text, caption, kind);
  return MsgBoxNoOwner(text, caption, kind);
}

// --- Opening --------------------------------------------------------------------------------

void AP_TxnEditor::OpenTxn(NX_Status& status, int32_t partyRecId, int32_t txnRecId) {
  // The permissions are read before anything else because New, called further down, refuses or
  // allows by this mask.
  m_permissions = AP_UserSetting(AP_TxnPermissionField(m_info.type));
  NX_SchemaTable* headerTable = PdaSchema.FindTableById(m_info.headerTable);
  NX_SchemaTable* linesTable = PdaSchema.FindTableById(m_info.linesTable);
  const NX_SchemaField* headerKey = PdaSchema.FindFieldById(m_info.recIdField);
  const NX_SchemaField* lineKey = PdaSchema.FindFieldById(m_info.linesHeaderRefField);
  // All four schema entries are checked before the document is made, so a failure here leaves the
  // editor without a document, a state the other methods test for.
  if (!headerTable || !linesTable || !headerKey || !lineKey) {
    status.SetDescriptionF("The tables of the %s are missing from the database.", m_info.name);
    return;
  }
  auto* document = new NX_MasterDetailRecordset;
  document->SetRecordsets(new NX_BoundRecordset(new NX_Filter(headerTable, m_info.recIdField)),
                          new NX_RowBufferRecordset(
                              new NX_Filter(linesTable, m_info.linesHeaderRefField)));
  // Ties each line to its header through the lines' reference field and the header's record id.
  document->AddLink(headerKey, lineKey);
  SetDocument(document);
  BuildPages(GetPageTable(), GetBindingTable());

  const AP_PartyLookup lookup = AP_TxnPartyLookup(m_info.type);
  // A control id of 0 means the type has no party lookup. The binding can be found only after
  // BuildPages has made it, hence the order.
  if (lookup.ctrlId != 0) {
    if (auto* binding = dynamic_cast<NX_LookupBinding*>(FindBinding(lookup.ctrlId))) {
      binding->SetLookup(status, PdaSchema.FindTableById(lookup.tableId),
                         PdaSchema.FindFieldById(lookup.keyField),
                         PdaSchema.FindFieldById(lookup.shownField), lookup.keyField);
      if (!AP_ReportStatus(status)) return;
    }
  }
  if (!document->OpenDefault(status) || status.Failed()) return;

  // A record id of 0 asks for a new transaction, and a party of -1 means none was chosen in
  // advance.
  if (txnRecId == 0) {
    if (!New(status)) {
      // Refused or failed: nothing else of this type is shown in its place.
      NX_Status closing;
      ClosePages(closing);
      return;
    }
    if (partyRecId != -1) {
      // The party is stored and shown before ApplyParty runs, because that reads the controls back
      // before it copies the party's defaults.
      if (NX_FieldValue* party = document->StoredFieldById(m_info.partyField)) {
        party->SetI32(partyRecId);
      }
      document->ShowRecord(true);
      ApplyParty(partyRecId, false);
      m_fixedParty = true;
    }
    ShowFirstPage();
    RefreshHeaderPage();
  } else if (GoToRecord(status, txnRecId)) {
    document->ShowRecord(true);
    // The estimate's customer has no lookup control to be read from, so its id and full name are
    // kept in members and must be loaded here for a later save.
    if (m_info.type == AP_TxnType::Estimate) {
      NX_FieldValue* party = FieldById(m_info.partyField);
      m_customerRecId = party ? party->GetI32() : -1;
      NX_Recordset customer;
      // The seek has its own status: a customer that cannot be found leaves the full name unset
      // but does not stop the estimate from opening.
      NX_Status seek;
      if (SeekRecord(seek, customer, kCustomerTable, kCustomerRecId, m_customerRecId)) {
        m_customerFullName = customer.FieldById(kCustomerFullName)->Text();
      }
    }
    // A saved transaction opens on page index 1, while a new one starts on the first page.
    ShowPage(1);
  }
}

// --- New ------------------------------------------------------------------------------------

bool AP_TxnEditor::New(NX_Status& status) {
  if (!GetDocument()) return false;
  // The refusal comes before any change, so the transaction on screen and its number stay as they
  // are. The status stays good too; the return value alone tells the caller.
  if (!AP_MayCreate(m_permissions)) {
    char text[96];
    std::snprintf(text, sizeof text, "You do not have permission to create a new %s.",
                  m_info.name);
    AskOnPage(text, "Tovalo Msg", NX_MB_OK);
    return false;
  }
  // An untouched new transaction is about to be replaced, so its number goes back first; otherwise
  // starting several in a row would use up a number each time. The test must precede the base
  // call, as it concerns the old record.
  if (IsNew() && !IsModified()) GiveBackTxnNumber(m_info.headerTable);
  if (!AP_TxnFrameSet::New(status)) return false;

  NX_BoundRecordset* document = GetDocument();
  // The remembered customer belongs to the previous transaction. Left in place, it would pass the
  // estimate's party check and be saved with the new one.
  m_customerRecId = -1;
  m_customerFullName = NX_String();
  m_customerPicked = false;
  // The defaults are written to the stored record and reach the controls through the ShowRecord
  // call at the end.
  if (NX_FieldValue* number = document->StoredFieldById(m_info.refNumberField)) {
    number->SetString(NextTxnNumber(m_info.headerTable));
  }
  if (NX_FieldValue* date = document->StoredFieldById(m_info.txnDateField)) {
    date->SetI32(static_cast<int32_t>(NX_Date::Today().Seconds()));
  }
  if (NX_FieldValue* toBePrinted = document->StoredFieldById(m_info.toBePrintedField)) {
    toBePrinted->SetBool(true);
  }
  // The list of totals fields ends at the first 0, so types with fewer totals leave the rest of
  // the array at zero.
  for (int32_t fieldId : m_info.totalsFields) {
    if (fieldId == 0) break;
    if (NX_FieldValue* total = document->StoredFieldById(fieldId)) total->FromString("0.00");
  }
  if (m_info.type == AP_TxnType::PurchaseOrder) {
    // The goods come to the company: its address is the ship address.
    NX_Recordset company(new NX_Filter(PdaSchema.FindTableById(kCompanyTable), kCompanyRecId));
    if (!company.OpenDefault(status) || status.Failed()) {
      if (status.IsGood()) status.SetDescription("The company's address could not be read.");
      GiveBackTxnNumber(m_info.headerTable);  // nothing was started under it
      return false;
    }
    // An empty company table is no error: the ship address just stays blank.
    if (!company.IsBOF() && !company.IsEOF()) {
      // Copies seven consecutive fields, 1711..1717 into 8526..8532, so both tables must keep
      // their address fields in the same order.
      for (int32_t i = 0; i < kAddressFields; ++i) {
        NX_FieldValue* from = company.FieldById(kCompanyAddressFirst + i);
        NX_FieldValue* to = document->StoredFieldById(kPurchaseOrderShipFirst + i);
        if (from && to) to->SetString(from->Text());
      }
    }
  }
  document->ShowRecord(true);
  if (status.Failed()) return false;
  ShowFirstPage();
  RefreshHeaderPage();
  return true;
}

// Does nothing unless the header page is the one on show. The class check guards the static cast,
// since the page at index 0 need not be an AP_TxnPage.
void AP_TxnEditor::RefreshHeaderPage() {
  if (GetCurrentPageIndex() != 0 || GetSubPageIndex() != 0) return;
  if (NX_FramePage* page = PageAt(0); page && page->IsA(AP_TxnPage::ClassName())) {
    static_cast<AP_TxnPage*>(page)->ApplyEditState();
  }
}

// Estimates and purchase orders are judged by the working record, the other types by the stored
// one. In both cases a missing value counts as flags 0 and not printed.
bool AP_TxnEditor::PagesEditable(int32_t mask) {
  if (!GetDocument()) return false;
  const bool working =
      m_info.type == AP_TxnType::Estimate || m_info.type == AP_TxnType::PurchaseOrder;
  NX_FieldValue* flags = working ? FieldById(m_info.syncFlagsField) : nullptr;
  NX_FieldValue* printed = working ? FieldById(m_info.printedField) : nullptr;
  return AP_TxnPagesEditable(m_info.type, mask,
                             working ? (flags ? flags->GetI32() : 0)
                                     : StoredInt(m_info.syncFlagsField),
                             working ? (printed && printed->GetBool())
                                     : StoredBool(m_info.printedField));
}

void AP_TxnEditor::ResetTaxState() {
  m_taxState = -1;
  m_taxWords[0] = 0;
  m_taxWords[1] = 0;
}

// --- Saving ---------------------------------------------------------------------------------

bool AP_TxnEditor::Validate(NX_Status& status) {
  // Each check that fails for the user's input shows its own box and returns false with a good
  // status, while a database error returns false with a failed status and no box. Callers
  // therefore have to look at both.
  const bool vendor = m_info.partyTable != 1900;
  int32_t party = 0;
  if (m_info.partyLookupCtrl != 0) {
    // The lookup's entry is read from the control itself. If the binding is missing, party stays 0
    // and the save is refused as if no name had been entered.
    if (NX_FieldBinding* binding = FindBinding(static_cast<int32_t>(m_info.partyLookupCtrl))) {
      party = binding->SaveAndGetLong();
    }
  } else {
    party = m_customerRecId;  // the estimate keeps its customer itself
  }
  // Both 0 and -1 stand for no party; -1 is what New gives the estimate's customer.
  if (party == 0 || party == -1) {
    Box(vendor ? "Vendor name is required.  Please enter a vendor name."
               : "Customer name is required.  Please enter a customer name.",
        "Name required", NX_MB_OK);
    return false;
  }
  const int32_t lines = Document()->Lines()->GetCount(status);
  if (status.Failed()) return false;
  if (lines <= 0) {
    Box("No " + Lower(m_info.name) +
            " line items exist.  The transaction cannot be saved.  You may delete the "
            "transaction or add some line items.",
        "No Line Items", NX_MB_OK);
    return false;
  }
  if (m_info.type == AP_TxnType::Estimate) {
    NX_String job;
    if (NX_FieldBinding* binding = FindBinding(kEstimateJobCtrl)) binding->SaveAndGetText(job);
    // The colon separates the levels of a customer's full name, such as "Shop:Kitchen". A job
    // called "Deck:2" would read as two levels once it is joined to its parent.
    if (job.Find(':')) {
      Box("Job name cannot contain a ':' character.  Please enter a valid job name.",
          "Invalid Character", NX_MB_OK);
      return false;
    }
  }
  // The state comes from the control if it is bound, else from the working record, so the check
  // works without the control. A ship state control of 0 skips it.
  if (m_info.shipStateCtrl != 0) {
    NX_String state;
    if (NX_FieldBinding* binding = FindBinding(m_info.shipStateCtrl)) {
      binding->SaveAndGetText(state);
    } else if (NX_FieldValue* value = FieldById(m_info.shipStateField)) {
      state = value->Text();
    }
    // 840 and 124 are the ISO 3166 numeric codes of the United States and Canada; the entry is
    // refused only if it fits neither. An empty state passes.
    if (!state.IsEmpty() && !IsValidStateCode(840, state.c_str()) &&
        !IsValidStateCode(124, state.c_str())) {
      Box("An invalid state has been entered.\n\nPlease enter a valid US or Canada state.",
          "Invalid State", NX_MB_OK);
      return false;
    }
  }
  if (m_info.type == AP_TxnType::Invoice) {
    NX_String tax;
    NX_String total;
    // Called for its side effect: it writes the balance into the fifth totals field, which is read
    // next. The two texts are not used.
    UpdateTotals(tax, total);
    NX_FieldValue* balance = FieldById(m_info.totalsFields[4]);
    // The balance adds the payments as signed values: subtotal 100, tax 5 and payments of -120
    // give -15 and are refused. A balance of exactly 0 passes.
    if (balance && balance->GetDouble() < 0) {
      Box("QuickBooks will not allow an Invoice\nwith a negative total to sync.\n\nChange Invoice "
          "or create a CreditMemo.",
          "Invoice Has Negative Total", NX_MB_OK);
      return false;
    }
  }
  return true;
}

void AP_TxnEditor::OpenSignatureScreen() {
  NX_FramePage* page = CurrentPage();
  // A page that already has a child frame gets no second one, so a repeated request is harmless.
  if (!page || page->GetChildFrame()) return;
  page->OpenChild(new AP_SignatureFrame(this, FieldById(m_info.signatureField)));
}

bool AP_TxnEditor::SignatureAllowsSave() {
  // Types without a signature field, and users whose settings do not ask for one, pass at once.
  if (m_info.signatureField == 0 || !AP_SignatureRequired(m_info.type, m_permissions)) return true;
  NX_FieldValue* signature = FieldById(m_info.signatureField);
  NX_FieldValue* stored = GetDocument()->StoredFieldById(m_info.signatureField);
  if (!signature) return true;
  const NX_String text = signature->Text();
  if (!text.IsEmpty()) {
    // A signature stands for the transaction as it was signed: edited since, it is void.
    const bool signatureChanged = !stored || stored->Text() != text;
    // A signature passes if nothing was edited, or if it differs from the stored one and so was
    // taken since the last save. Sign, save, change a line and save again: the text equals the
    // stored one and the record is modified, so a new signature is demanded.
    if (!IsModified() || signatureChanged) return true;
  }
  char message[80];
  std::snprintf(message, sizeof message, "A signature is required before saving this %s.",
                Lower(m_info.name).c_str());
  Box(message, "Tovalo Msg", NX_MB_OK);
  // Emptied before the screen opens, because the signature frame is given this same working field.
  if (!text.IsEmpty()) signature->SetString(NX_String());
  OpenSignatureScreen();
  // The save ends here and is not resumed by the signature screen opened above; it has to be asked
  // for again.
  return false;
}

// Copies the party's name into the header next to its id. A party that is not found leaves the
// names as they were, while an id of 0 clears the party name.
void AP_TxnEditor::FillPartyNames(NX_Status& status) {
  NX_FieldValue* partyName = FieldById(m_info.partyNameField);
  NX_FieldValue* partyValue = FieldById(m_info.partyField);
  if (!partyName || !partyValue) return;
  const int32_t party = partyValue->GetI32();
  if (party == 0) {
    partyName->SetString(NX_String());
    return;
  }
  NX_Recordset set;
  // The key is the party table's id plus one, for example 1901 for customers.
  if (!SeekRecord(status, set, m_info.partyTable, m_info.partyTable + 1, party)) return;
  if (m_info.partyTable != 1900) {
    if (NX_FieldValue* name = set.FieldById(kVendorName)) partyName->SetString(name->Text());
    return;
  }
  NX_FieldValue* fullValue = set.FieldById(kCustomerFullName);
  if (!fullValue) return;
  const NX_String full = fullValue->Text();
  int32_t colon = -1;
  // Splits at the first colon. For the full name "Shop:Kitchen:Tiles" the party name becomes
  // "Shop" and the job name is the record's own name, "Tiles"; the middle level appears in
  // neither. Without a colon the job name field is not touched.
  if (full.Find(':', 0, &colon)) {
    partyName->SetString(full.Left(colon));
    NX_FieldValue* jobName = m_info.jobNameField ? FieldById(m_info.jobNameField) : nullptr;
    NX_FieldValue* ownName = set.FieldById(kCustomerName);
    if (jobName && ownName) jobName->SetString(ownName->Text());
  } else {
    partyName->SetString(full);
  }
}

// Gives the lines the numbers 1 to count in row order, closing gaps. With lines numbered 1, 3, 4
// only the last two rows are edited, to 2 and 3. The loop stops at the first failed status, which
// the caller checks.
void AP_TxnEditor::RenumberLines(NX_Status& status) {
  NX_RowBufferRecordset* lines = Document()->Lines();
  const NX_SchemaField* lineNo = PdaSchema.FindFieldById(m_info.linesLineNoField);
  const int32_t count = lines->GetCount(status);
  for (int32_t row = 0; row < count && status.IsGood(); ++row) {
    NX_FieldValue* current = lines->FieldAt(status, row, lineNo);
    if (!current || current->GetI32() == row + 1) continue;  // an unchanged line stays so
    if (NX_FieldValue* value = lines->EditFieldAt(status, row, lineNo)) value->SetI32(row + 1);
  }
}

// Returns true both when the transaction was written and when it is one that is not to be written,
// so callers such as printing and copying go on in either case. False means that the user or an
// error stopped the save.
bool AP_TxnEditor::Save(NX_Status& status) {
  if (!GetDocument()) return false;
  NX_FieldValue* flags = FieldById(m_info.syncFlagsField);
  // From the desktop, or locked after printing: never written, and so it still prints.
  if (!flags || !AP_TxnSaveWrites(flags->GetI32()) || !CanEdit(false)) return true;
  // Has to come before validation and the signature check, which look at the working record as
  // well as at the controls.
  GetDocument()->ReadControls();  // what was typed so far counts
  if (!Validate(status) || status.Failed()) return false;
  if (!SignatureAllowsSave()) return false;
  if (m_info.type == AP_TxnType::Estimate) {
    // May write a new job to the customer table before the header is saved. If a later step fails
    // the job remains, and the next attempt picks it up.
    if (!ResolveCustomerJob(status)) return false;
  } else {
    FillPartyNames(status);
  }
  if (status.Failed()) return false;
  if (m_info.type != AP_TxnType::Invoice) {  // the invoice's checks have just done it
    NX_String tax;
    NX_String total;
    UpdateTotals(tax, total);
  }
  RenumberLines(status);
  if (status.Failed()) return false;
  // These values are taken before the base class saves, because afterwards the record no longer
  // needs to count as new.
  const bool wasNew = IsNew();
  NX_FieldValue* numberValue = FieldById(m_info.refNumberField);
  const NX_String number = numberValue ? numberValue->Text() : NX_String();
  NX_FieldValue* recIdValue = FieldById(m_info.recIdField);
  const int32_t recId = recIdValue ? recIdValue->GetI32() : 0;
  if (!AP_TxnFrameSet::Save(status)) return false;
  // The control record is given the id of the transaction just saved, in a field of its own for
  // each type's info entry.
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
    control->SetInt(m_info.controlRecIdField, recId);
  }
  // The number is recorded only once the write has succeeded, and only for a new transaction;
  // saving an old one must not move the numbering.
  if (wasNew) StoreTxnNumber(m_info.headerTable, number.c_str());
  // The pick is now in the saved header, so the next save takes the customer from there.
  m_customerPicked = false;
  return status.IsGood();
}

bool AP_TxnEditor::SaveChangesPrompt(NX_Status& status) {
  // Holds a reference until the function returns, since closing the pages can release the frame
  // set while this method is still running.
  NX_Ptr<NX_FrameSet> hold(this);
  // Read before the question, because a successful save can change the answer.
  const bool isNew = IsNew();
  if (IsModified()) {
    const int32_t answer =
        MsgBoxNoOwner("Do you want to save changes?", "Save Changes", NX_MB_YESNOCANCEL);
    if (answer == NX_IDYES) {
      // A save that is refused or fails leaves the pages open, so the entries are not lost.
      if (!Save(status) || status.Failed()) return false;
    } else if (answer == NX_IDNO) {
      // Only an unsaved transaction returns its number; one already saved goes on using it.
      if (isNew) GiveBackTxnNumber(m_info.headerTable);
    } else {
      // Cancel keeps the editor open with its changes and its number.
      return false;
    }
  } else if (isNew) {
    GiveBackTxnNumber(m_info.headerTable);
  }
  return ClosePages(status);
}

// --- The edit lock, delete and print --------------------------------------------------------

bool AP_TxnEditor::CanEdit(bool showMessage) {
  if (!GetDocument()) return false;
  // The lock goes by the stored flags and printed mark, so a change still pending in the working
  // record does not lock or unlock the transaction. The user's permissions count as well.
  const AP_TxnLock lock = AP_TxnEditLock(m_info.type, m_permissions,
                                         StoredInt(m_info.syncFlagsField),
                                         StoredBool(m_info.printedField));
  if (lock == AP_TxnLock::kNone) return true;
  if (showMessage) {
    const char* name = WordsOf(m_info.type).lockedName;
    char text[96];
    if (lock == AP_TxnLock::kPrinted) {
      std::snprintf(text, sizeof text, "This %s has been printed.", name);
    } else {
      std::snprintf(text, sizeof text, "This %s has already been sent to QuickBooks.", name);
    }
    AskOnPage(text, "Editing/Printing not allowed", NX_MB_OK);
  }
  return false;
}

// Unlike CanEdit this takes no account of permissions and shows its box whenever it finds a lock.
// Without a document it answers true, so nothing is edited.
bool AP_TxnEditor::IsLocked() {
  if (!GetDocument()) return true;
  if (!AP_IsTxnLocked(m_info.type, StoredInt(m_info.syncFlagsField),
                      StoredBool(m_info.printedField))) {
    return false;
  }
  Box(std::string("This ") + m_info.name +
          " has been printed or has already been sent to QuickBooks.",
      "Editing not allowed", NX_MB_OK);
  return true;
}

void AP_TxnEditor::DeleteTransaction() {
  if (!GetDocument()) return;
  const BoxWords words = WordsOf(m_info.type);
  // The lock is tested before the question, so the user is not asked to confirm a delete that
  // would then be refused.
  if (!AP_MayDeleteTxn(m_info.type, StoredInt(m_info.syncFlagsField),
                       StoredBool(m_info.printedField))) {
    Box(std::string("This ") + m_info.name +
            " has been printed or has already been sent to QuickBooks.",
        words.cannotDelete, NX_MB_OK);
    return;
  }
  const std::string caption = std::string("Delete ") + m_info.name;
  if (Box(words.deleteQuestion, caption.c_str(), NX_MB_YESNO) != NX_IDYES) return;
  // Keeps the frame set alive while its pages close at the end.
  NX_Ptr<NX_FrameSet> hold(this);
  NX_Status status;
  if (IsNew()) {
    // A new transaction has no rows in the tables yet, so dropping it takes no more than returning
    // its number.
    GiveBackTxnNumber(m_info.headerTable);
  } else {
    NX_FieldValue* recId = FieldById(m_info.recIdField);
    // Header and lines are deleted together by the header's record id.
    DeleteTxn(status, recId ? recId->GetI32() : 0, m_info.headerTable, m_info.linesTable);
    AP_ReportStatus(status);
  }
  // The pages close even after a failed delete, which has been reported by then; the result of the
  // closing itself is not looked at.
  NX_Status closing;
  ClosePages(closing);
}

// Applies only to transactions made on the device; those from the desktop are left unmarked. The
// two flags change together and are written at once, without the checks that Save makes.
void AP_TxnEditor::MarkPrinted() {
  NX_BoundRecordset* document = GetDocument();
  if (!document || !AP_IsCreatedOnDevice(StoredInt(m_info.syncFlagsField))) return;
  if (NX_FieldValue* printed = FieldById(m_info.printedField)) printed->SetBool(true);
  if (NX_FieldValue* toBePrinted = FieldById(m_info.toBePrintedField)) toBePrinted->SetBool(false);
  NX_Status status;
  // An update can fail without setting an error, so the status gets a text for the log and the
  // message.
  if (!document->Update(status) && status.IsGood()) {
    status.SetDescription("The printed mark could not be saved.");
  }
  if (status.Failed()) {
    LogPrintf("*** %s %d: printed mark not saved: %s\n", m_info.name,
              StoredInt(m_info.recIdField), status.Description().c_str());
    AP_ReportStatus(status);
  }
  document->ShowRecord(true);
}

// --- Party defaults -------------------------------------------------------------------------

void AP_TxnEditor::ApplyParty(int32_t partyRecId, bool workingOnly) {
  // Seeks the party in its own table by the key at table id plus one. If it is not found, the
  // transaction keeps its values and no message appears.
  NX_Recordset party(new NX_Filter(PdaSchema.FindTableById(m_info.partyTable),
                                   m_info.partyTable + 1));
  NX_Status status;
  if (!party.OpenDefault(status) || !AP_ReportStatus(status)) return;
  const bool found = party.FindRecId(status, partyRecId);
  if (!AP_ReportStatus(status) || !found) return;
  CopyPartyDefaults(party, workingOnly);
}

// Copies addresses, terms and the like from the party's current record. With workingOnly set the
// stored record keeps its old values; otherwise both records receive the copy, as a new
// transaction needs.
void AP_TxnEditor::CopyPartyDefaults(NX_Recordset& party, bool workingOnly) {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return;
  document->ReadControls();  // what was typed so far stays
  // A field missing from either side is skipped, so one absent column does not stop the rest of
  // the copy.
  auto copy = [&](int32_t from, int32_t to) {
    NX_FieldValue* source = party.FieldById(from);
    if (!source) return;
    if (!workingOnly) {
      if (NX_FieldValue* stored = document->StoredFieldById(to)) stored->Assign(*source);
    }
    if (NX_FieldValue* working = document->FieldById(to)) working->Assign(*source);
  };
  const PartyDefaults defaults = DefaultsOf(m_info.type);
  for (const FieldRun& run : defaults.runs) {
    int32_t from = run.from;
    if (defaults.shipFromBillWhenEmpty && from == kCustomerShipAddr1) {
      NX_FieldValue* ship = party.FieldById(kCustomerShipAddr1);
      // Only the first address field decides. If it is empty the source moves from 1927 to 1920,
      // so the invoice's 8127..8133 are filled from 1920..1926; both blocks hold seven fields in
      // the same order.
      if (!ship || ship->Text().IsEmpty()) from = kCustomerBillAddr1;
    }
    for (int32_t i = 0; i < run.count; ++i) copy(from + i, run.to + i);
  }
  for (const FieldRun& pair : CustomerPairsOf(m_info.type)) {
    if (pair.count != 0) copy(pair.from, pair.to);
  }
  // The estimate has to remember its customer itself, for validation and for building the job's
  // full name.
  if (m_info.type == AP_TxnType::Estimate) {
    NX_FieldValue* recId = party.FieldById(kCustomerRecId);
    NX_FieldValue* fullName = party.FieldById(kCustomerFullName);
    m_customerRecId = recId ? recId->GetI32() : -1;
    m_customerFullName = fullName ? fullName->Text() : NX_String();
    // Only a customer applied to the working record alone counts as picked. The defaults given
    // while a new estimate is opened do not, as it is new and uses the remembered customer anyway.
    m_customerPicked = workingOnly;
  }
  document->ShowRecord(false);
}

// --- The estimate's customer and job ----------------------------------------------------------

bool AP_TxnEditor::ResolveCustomerJob(NX_Status& status) {
  // Decides which customer record the estimate refers to: the customer itself or, for a new
  // estimate with a job name, the job below it, which is created if needed.
  NX_String job;
  if (NX_FieldBinding* binding = FindBinding(kEstimateJobCtrl)) binding->SaveAndGetText(job);
  NX_FieldValue* partyValue = FieldById(m_info.partyField);
  // A saved estimate keeps the customer or job it refers to unless another customer was
  // picked: a save retried after its header was written finds its new job there.
  int32_t customer =
      !IsNew() && !m_customerPicked && partyValue ? partyValue->GetI32() : m_customerRecId;
  // Only a new estimate can create a job; changing the job name of a saved one does not add a
  // customer record.
  if (IsNew() && !job.IsEmpty()) {
    NX_Recordset parent;
    // A parent that is simply not found lets the save go on with the customer's own id; only a
    // database error ends it.
    if (!SeekRecord(status, parent, kCustomerTable, kCustomerRecId, m_customerRecId)) {
      if (status.Failed()) return false;
    } else {
      NX_FieldValue* parentName = parent.FieldById(kCustomerName);
      // The new job would lie one level below its parent: a parent at 3 may take a job at 4, a
      // parent at 4 is refused.
      if (parent.FieldById(kCustomerSublevel)->GetI32() >= kMaxSublevel) {
        Box(std::string("No more Jobs may be added to ") +
                (parentName ? parentName->Text().c_str() : "") +
                ".  Maximum sublevel has been reached.",
            "No More Jobs", NX_MB_OK);
        return false;
      }
      const NX_String fullName = m_customerFullName + ":" + job;
      // A job of that name under this customer is used: a save retried after a failure makes
      // no second one.
      int32_t found = -1;
      NX_Recordset customers(new NX_Filter(PdaSchema.FindTableById(kCustomerTable),
                                           kCustomerRecId));
      if (!customers.OpenDefault(status)) return false;
      for (customers.MoveFirst(status);
           status.IsGood() && !customers.IsBOF() && !customers.IsEOF();
           customers.MoveNext(status)) {
        // Both the parent's id and the full name have to match, the name without regard to case:
        // "Shop:kitchen" finds "Shop:Kitchen".
        if (customers.FieldById(kCustomerParent)->GetI32() == m_customerRecId &&
            customers.FieldById(kCustomerFullName)->Text().EqualsNoCase(fullName.c_str())) {
          found = customers.FieldById(kCustomerRecId)->GetI32();
          break;
        }
      }
      if (status.Failed()) return false;
      if (found < 0) {
        // The id is obtained before AddNew, so running out of ids leaves no pending row behind.
        const int32_t recId = NewRecId();
        if (recId < 0) {
          status.SetDescription(kNoRecIdText);
          return false;
        }
        customers.AddNew(status);
        if (status.Failed()) return false;
        // The parent's flagged fields are copied first and the job's own values written after, so
        // the id, names, parent and level below are sure to be the job's.
        AP_CopyFlaggedFields(parent, customers);
        customers.FieldById(kCustomerRecId)->SetI32(recId);
        // Marks the job as made on the device, so that it is not taken for a record from the
        // desktop.
        customers.FieldById(kCustomerSyncFlags)->SetI32(SF_PDA_NEW);
        customers.FieldById(kCustomerName)->SetString(job);
        customers.FieldById(kCustomerFullName)->SetString(fullName);
        customers.FieldById(kCustomerParent)->SetI32(m_customerRecId);
        customers.FieldById(kCustomerSublevel)
            ->SetI32(parent.FieldById(kCustomerSublevel)->GetI32() + 1);
        if (!customers.Update(status)) {
          if (status.IsGood()) status.SetDescription("The new job could not be saved.");
          return false;
        }
        found = recId;
      }
      customer = found;
    }
  }
  // Puts the result into the working header, which the base class writes later in the same save.
  if (partyValue) partyValue->SetI32(customer);
  if (NX_FieldValue* name = FieldById(m_info.partyNameField)) {
    int32_t colon = -1;
    // The party name is the part before the first colon, so "Shop:Kitchen" is shown as "Shop"; a
    // name without a colon is used whole.
    name->SetString(m_customerFullName.Find(':', 0, &colon) ? m_customerFullName.Left(colon)
                                                            : m_customerFullName);
  }
  return status.IsGood();
}

// --- Totals ---------------------------------------------------------------------------------

void AP_TxnEditor::UpdateTotals(NX_String& taxText, NX_String& totalText) {
  // Recomputes the totals from the lines and writes them to the working header, returning tax and
  // total as display texts. On failure the error is reported here, and texts and fields keep their
  // former values.
  AP_TxnTotals totals;
  NX_Status status;
  if (!CalcTxnTotals(status, m_info.headerTable, *Document()->Lines(), totals)) {
    if (status.IsGood()) status.SetDescription("The totals could not be computed.");
    AP_ReportStatus(status);
    return;
  }
  auto money = [](double value) { return NX_String("$ ") + DecimalToString(value, 2, 2); };
  taxText = money(totals.tax1 + totals.tax2);
  totalText = money(totals.total);
  auto set = [this](int32_t fieldId, double value) {
    // A field id of 0 means that the type has no such total, and it is skipped.
    if (NX_FieldValue* field = fieldId ? FieldById(fieldId) : nullptr) {
      field->FromString(DecimalToString(value, 2, 2).c_str());
    }
  };
  // Payments are added with their sign: 100 + 8 + 2 with payments of -30 gives 80.
  const double sum = totals.payments + totals.subtotal + totals.tax1 + totals.tax2;
  const auto& fields = m_info.totalsFields;
  switch (m_info.type) {
    case AP_TxnType::PurchaseOrder:
      set(fields[0], sum);
      // The purchase order keeps a single total in its first field, so it must not reach the
      // shared assignments below, which would overwrite it with the subtotal.
      return;
    case AP_TxnType::Invoice:
      set(fields[3], totals.payments);
      set(fields[4], sum);
      break;
    case AP_TxnType::Estimate:
      // The out parameters carry only tax and total, so the markup text goes into a member.
      m_markupText = money(totals.markup);
      set(fields[3], totals.subtotal + totals.tax1 + totals.tax2 - totals.payments);
      break;
    default:
      set(fields[3], sum);
      break;
  }
  set(fields[0], totals.subtotal);
  set(fields[1], totals.tax1);
  set(fields[2], totals.tax2);
}

// --- Print, signature and copies ------------------------------------------------------------

void AP_TxnEditor::PrintTransaction(NX_Status& status) {
  // The print frame gets no more than the record id and reads the tables, so everything has to be
  // saved first. A locked transaction passes, since Save returns true without writing it.
  if (!Save(status) || status.Failed()) return;
  NX_FramePage* page = CurrentPage();
  NX_FieldValue* recId = FieldById(m_info.recIdField);
  if (!page || !recId) return;
  page->OpenChild(new AP_PrintConfigFrame(&PdaSchema, m_info.layoutType, recId->GetI32(),
                                          m_info.headerTable, this));
}

void AP_TxnEditor::CaptureSignature(NX_Status& status) {
  if (m_info.signatureField == 0) return;
  // Checks the transaction before it is signed, so that a signature is not asked for on one that
  // could not be saved. A locked transaction skips the checks, as it will not be written.
  if (CanEdit(false) && (!Validate(status) || status.Failed())) return;
  if (IsModified()) {
    // A signature always follows the last change.
    if (NX_FieldValue* signature = FieldById(m_info.signatureField)) {
      signature->SetString(NX_String());
    }
  }
  OpenSignatureScreen();
}

// Common start of copying and converting: permission for the type to be created, a yes from the
// user, then a save, so that the copy is made from up-to-date records. A locked transaction can
// still be copied, because Save returns true for it.
bool AP_TxnEditor::PrepareCopy(const char* question, const char* caption, int32_t mask,
                               const char* kindName) {
  if (!AP_MayCreate(mask)) {
    Box(std::string("You do not have permission to create a new ") + kindName + ".", "Tovalo Msg",
        NX_MB_OK);
    return false;
  }
  if (Box(question, caption, NX_MB_YESNO) != NX_IDYES) return false;
  NX_Status status;
  const bool saved = Save(status);
  AP_ReportStatus(status);
  return saved && status.IsGood();
}

void AP_TxnEditor::ShowCopy() {
  // If the first page is already on show it is attached again instead of being opened, which
  // refills its controls from the document.
  if (GetCurrentPageIndex() == 0 && GetSubPageIndex() == 0 && PageAt(0)) {
    AttachPage(PageAt(0));  // the controls show the transaction again
  } else {
    ShowFirstPage();
  }
  RefreshHeaderPage();
}

void AP_TxnEditor::CopyTransaction() {
  const std::string question = std::string("Do you want to copy this ") + m_info.name + "?";
  const std::string caption = std::string("Copy ") + m_info.name;
  if (!PrepareCopy(question.c_str(), caption.c_str(), m_permissions, m_info.name)) return;
  NX_Ptr<NX_FrameSet> hold(this);
  // Begin and End bracket the whole copy; the path without a new record also runs through the End
  // call below.
  AP_TxnCopyBegin();
  const int32_t newRecId =
      AP_CopyTxn(m_info.headerTable, m_info.recIdField, m_info.linesHeaderRefField,
                 m_info.linesTable, m_info.linesHeaderRefField, *GetDocument());
  // A negative id means that no copy was made, and the editor stays on the original.
  if (newRecId >= 0) {
    NX_Status status;
    // Moves the editor from the original to the copy, so later edits and saves apply to the new
    // transaction.
    GetDocument()->FindRecId(status, newRecId);
    GetDocument()->ShowRecord(true);
    GetDocument()->Update(status);
    AP_ReportStatus(status);
    ShowCopy();
  }
  AP_TxnCopyEnd();
}

void AP_TxnEditor::ConvertToInvoice() {
  if (m_info.type != AP_TxnType::Estimate) return;
  // Dereferenced without a test, so the invoice type must keep its info entry.
  const AP_TxnEditorInfo& invoice = *AP_TxnEditorInfoFor(AP_TxnType::Invoice);
  // Uses the invoice's own permission setting rather than the mask of this editor, which belongs
  // to estimates.
  if (!PrepareCopy("Do you want to turn this Estimate into an Invoice?", "Copy Est. to Inv.",
                   AP_UserSetting(AP_TxnPermissionField(AP_TxnType::Invoice)), invoice.name)) {
    return;
  }
  AP_TxnCopyBegin();
  // Passes the key of each lines table as table id plus one, so both tables must keep their record
  // id in the first field. The two maps say which estimate fields go to which invoice fields.
  AP_CopyEstimateToInvoice(*GetDocument(), m_info.headerTable, m_info.recIdField,
                           m_info.linesTable, m_info.linesTable + 1, m_info.linesHeaderRefField,
                           invoice.headerTable, invoice.recIdField, invoice.linesTable,
                           invoice.linesTable + 1, invoice.linesHeaderRefField,
                           AP_EstimateToInvoiceHeaderMap, AP_EstimateToInvoiceLineMap);
  ShowCopy();
  AP_TxnCopyEnd();
}

#endif  // NX_BUILD_PDA
