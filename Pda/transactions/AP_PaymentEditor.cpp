/*
 * Edits one customer payment on a details page and a memo page that share the frame set's
 * document. OpenTxn builds the document and pages, then starts a new payment or goes to a stored
 * one; Validate and Save check and write it. Bound controls are read and filled through the
 * document, but the card number and expiry are moved by hand: RefreshControls shows them, and
 * TakeCardBack must run before a command that saves, closes or changes page. Bit 16 of the stored
 * sync flags decides whether the payment can be edited or deleted. The last part builds both
 * dialogs and registers them.
 */
#include "Pda/transactions/AP_PaymentEditor.h"

#ifdef NX_BUILD_PDA

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_ComboBoxTableLookup.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_PartyPicker.h"
#include "Pda/core/AP_RecordChecks.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/transactions/AP_TxnEditorTables.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"

namespace {

constexpr int32_t kPaymentTable = 8900;
constexpr int32_t kRecId = 8901;
constexpr int32_t kSyncFlags = 8904;
constexpr int32_t kCustomerRef = 8909;
constexpr int32_t kCustomerName = 8911;
constexpr int32_t kTxnDate = 8912;
constexpr int32_t kTotalAmount = 8914;
constexpr int32_t kMethodRef = 8915;
constexpr int32_t kCardNumber = 8917;
constexpr int32_t kExpiry = 8918;
constexpr int32_t kMemo = 8919;
constexpr int32_t kAutoApply = 8920;
constexpr int32_t kCustomerTable = 1900;
constexpr int32_t kCustomerRecId = 1901;
constexpr int32_t kCustomerShown = 1909;
constexpr int32_t kCustomerFullName = 1910;
constexpr int32_t kMethodTable = 5900;
constexpr int32_t kMethodName = 5909;
constexpr int32_t kControlPaymentRecId = 173;
constexpr int32_t kPermissionField = 455;
// Longest card text AP_TypedCardNumber keeps, in characters.
constexpr size_t kCardLimit = 127;

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, as it indexes the table without a test; AP_CardExpiryDate checks it
// first.
int32_t DaysInMonth(int32_t month, int32_t year) {
  static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// tm_year counts from 1900, so the offset is added back.
int32_t CurrentYear() { return NX_Date::Today().GetTm().tm_year + 1900; }

}  // namespace

// Keeps the length and the last four characters: "12345678" becomes "xxxx5678". Four characters or
// fewer come back as they are. TakeCardBack compares the field with this text, so a change to the
// mask changes what counts as an edit.
std::string AP_MaskedCardNumber(const std::string& number) {
  if (number.size() <= 4) return number;
  return std::string(number.size() - 4, 'x') + number.substr(number.size() - 4);
}

// Drops spaces and keeps other separators, so "1234 5678" becomes "12345678" but "1234-5678" stays
// as typed. Characters beyond kCardLimit are cut off.
std::string AP_TypedCardNumber(const std::string& text) {
  std::string kept;
  for (const char c : text) {
    if (c != ' ' && kept.size() < kCardLimit) kept.push_back(c);
  }
  return kept;
}

// A card is taken as valid to the end of its month: month 2 of 2024 gives the text "2024-2-29"
// with a two-digit month, that is 2024-02-29. Returns 0, the value for no expiry, when month or
// year is out of range or the text cannot be parsed.
int32_t AP_CardExpiryDate(int32_t month, int32_t year) {
  if (month < 1 || month > 12 || year <= 0) return 0;
  char text[32];
  std::snprintf(text, sizeof text, "%d-%02d-%d", year, month, DaysInMonth(month, year));
  NX_Date date;
  return date.ParseDate(text) ? date.Seconds() : 0;
}

// Runs from last year to 15 years ahead, 17 entries in all: for 2024 it is 2023 to 2039. Last year
// is there so that a recently expired card can still be shown.
std::vector<int32_t> AP_CardExpiryYears(int32_t currentYear) {
  std::vector<int32_t> years;
  for (int32_t year = currentYear - 1; year <= currentYear + 15; ++year) years.push_back(year);
  return years;
}

// Looks for the words anywhere in the name and without regard to case, so "Cash on delivery" and
// "E-Check" both match. Both "check" and "cheque" are needed, since neither contains the other.
bool AP_MethodTakesNoCard(const std::string& methodName) {
  std::string lower(methodName);
  // tolower is undefined for negative values, which a plain char can have for non-ASCII letters;
  // hence the cast to unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"cash", "check", "cheque", "barter"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// --- The editor -----------------------------------------------------------------------------

AP_PaymentFrameSet::AP_PaymentFrameSet() : AP_TxnFrameSet(1, false) {
  SetSyncFlagsField(kSyncFlags);
  SetRecIdField(kRecId);
}

const NX_BindingTableRow* AP_PaymentFrameSet::GetBindingTable() {
  return AP_TxnBindingTable(AP_TxnType::Payment);
}

NX_Schema* AP_PaymentFrameSet::GetSchema() { return &PdaSchema; }

// Without a control record there is no id to give; -1 then makes the base start no record.
int32_t AP_PaymentFrameSet::NewRecId() {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  return control ? control->NextRecIdQuiet() : -1;
}

// A message needs an owner window if there is one; before the first page is shown, as when New
// fails inside OpenTxn, the box goes up without an owner.
int32_t AP_PaymentFrameSet::Ask(const char* text, const char* caption, int32_t kind) {
  if (NX_FramePage* page = CurrentPage()) return page->MessageBox(text, caption, kind);
  return MsgBoxNoOwner(text, caption, kind);
}

// For a stored payment the flags come from the stored record and not from the working copy, so
// unsaved changes do not affect CanEdit or DeleteTransaction. 0 without a document or field means
// not editable.
int32_t AP_PaymentFrameSet::StoredSyncFlags() {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return 0;
  // A new payment has nothing stored yet: its flags live in the working record.
  NX_FieldValue* flags =
      IsNew() ? document->FieldById(kSyncFlags) : document->StoredFieldById(kSyncFlags);
  return flags ? flags->GetI32() : 0;
}

// paymentRecId 0 asks for a new payment, and customerRecId -1 then means that no customer is
// given. For a stored payment customerRecId is not used.
void AP_PaymentFrameSet::OpenTxn(NX_Status& status, int32_t customerRecId,
                                 int32_t paymentRecId) {
  // Must be read before New, which checks it.
  m_permissions = AP_UserSetting(kPermissionField);
  NX_SchemaTable* table = PdaSchema.FindTableById(kPaymentTable);
  if (!table) {
    status.SetDescription("The payments table is missing from the database.");
    return;
  }
  auto* document = new NX_BoundRecordset(new NX_Filter(table, kRecId));
  SetDocument(document);
  // The binding looked up next exists only after the pages and bindings have been built.
  BuildPages(AP_TxnPageTable(AP_TxnType::Payment), GetBindingTable());
  if (auto* binding = dynamic_cast<NX_LookupBinding*>(FindBinding(AP_IDC_PAY_CUSTOMER))) {
    // Connects the customer box to the customers table: the record id is the key, and the field
    // kCustomerShown is what the user sees.
    binding->SetLookup(status, PdaSchema.FindTableById(kCustomerTable),
                       PdaSchema.FindFieldById(kCustomerRecId),
                       PdaSchema.FindFieldById(kCustomerShown), kCustomerRecId);
    if (!AP_ReportStatus(status)) return;
  }
  if (!document->OpenDefault(status) || status.Failed()) return;
  if (paymentRecId == 0) {
    if (!New(status)) {
      // A separate status for closing keeps the reason New failed in status.
      NX_Status closing;
      ClosePages(closing);
      return;
    }
    if (customerRecId != -1) {
      if (NX_FieldValue* customer = document->StoredFieldById(kCustomerRef)) {
        // Written to the stored field first; ShowRecord(true) then brings it into the working
        // record. The preset amount is set in the working record itself, so it has to come after
        // that call or it would be overwritten.
        customer->SetI32(customerRecId);
      }
      document->ShowRecord(true);
      ApplyCustomer(customerRecId, false);
      // From here on the customer is fixed: RefreshControls disables the customer box and hides
      // New, and the picker no longer opens.
      m_fixedParty = true;
      if (NX_FieldValue* amount = FieldById(kTotalAmount)) amount->SetDouble(m_presetAmount);
      document->ShowRecord(false);  // the controls show the preset amount
    }
    ShowFirstPage();
    // The details page refreshes itself in Init, and this repeats it for the page now shown, with
    // the payment's final values in place.
    RefreshDetails();
  } else if (GoToRecord(status, paymentRecId) && status.IsGood()) {
    document->ShowRecord(true);
    ShowFirstPage();
  }
}

// Fills the defaults of a new payment: today's date, no expiry and automatic apply. They go into
// the stored fields, and ShowRecord(true) copies them to the working record and the controls.
bool AP_PaymentFrameSet::New(NX_Status& status) {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return false;
  if (!AP_MayCreate(m_permissions)) {
    Ask("You do not have permission to create a new Payment.", "Tovalo Msg", NX_MB_OK);
    return false;
  }
  // A record id of -1 starts nothing (the base writes no record under it).
  if (!AP_TxnFrameSet::New(status) || status.Failed()) return false;
  if (NX_FieldValue* date = document->StoredFieldById(kTxnDate)) {
    date->SetI32(static_cast<int32_t>(NX_Date::Today().Seconds()));
  }
  // 0 is the same "no expiry" that AP_CardExpiryDate returns, so month and year come up empty.
  if (NX_FieldValue* expiry = document->StoredFieldById(kExpiry)) expiry->SetI32(0);
  if (NX_FieldValue* autoApply = document->StoredFieldById(kAutoApply)) autoApply->SetBool(true);
  document->ShowRecord(true);
  if (status.Failed()) return false;
  RefreshDetails();
  return true;
}

// Called after New. If the memo page or no page is up, the editor goes to the first page, whose
// Init does the same refresh.
void AP_PaymentFrameSet::RefreshDetails() {
  NX_FramePage* page = CurrentPage();
  if (page && page->IsA(AP_PaymentDetailsPage::ClassName())) {
    static_cast<AP_PaymentDetailsPage*>(page)->RefreshControls();
  } else {
    ShowFirstPage();
  }
}

// Stops at the first rule that is not met and tells the user itself. status stays good in that
// case, so callers must look at the return value as well.
bool AP_PaymentFrameSet::Validate(NX_Status& status) {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return false;
  // Brings what is typed in the bound controls into the working record, so the tests below see the
  // current input.
  document->ReadControls();
  NX_FieldValue* customer = FieldById(kCustomerRef);
  if (!customer || customer->GetI32() == 0) {
    Ask("Customer name is required.  Please select a customer name.", "Name required",
        NX_MB_OK);
    return false;
  }
  NX_FieldValue* method = FieldById(kMethodRef);
  if (!method || method->GetI32() == 0) {
    Ask("A Payment Method is required.  Please select a payment method.", "Method required",
        NX_MB_OK);
    return false;
  }
  NX_FieldValue* amount = FieldById(kTotalAmount);
  const NX_DecimalValue* decimal = amount ? amount->AsDecimal() : nullptr;
  // An empty amount and an amount of zero are different: a null decimal is refused here, while 0
  // passes this test and the next one.
  if (!amount || (decimal && decimal->IsNull())) {
    Ask("Please enter an amount", "Amount Required", NX_MB_OK);
    return false;
  }
  if (amount->GetDouble() < 0) {
    Ask("QuickBooks will not allow a Payment with a negative total to sync.", "Invalid Amount",
        NX_MB_OK);
    return false;
  }
  return status.IsGood();
}

// Returns true without writing when the payment is not open to changes, so that SaveChangesPrompt
// can go on and close. Otherwise it validates, completes the record and lets the base write it.
bool AP_PaymentFrameSet::Save(NX_Status& status) {
  if (!GetDocument()) return false;
  NX_FieldValue* flags = FieldById(kSyncFlags);
  // From the desktop: nothing is written.
  if (!flags || (flags->GetI32() & (16 | 32)) == 0 || !CanEdit(false)) return true;
  if (!Validate(status) || status.Failed()) return false;
  NX_String name;
  NX_FieldValue* customer = FieldById(kCustomerRef);
  const int32_t customerRecId = customer ? customer->GetI32() : 0;
  if (customerRecId != 0) {
    NX_Recordset set;
    // The customer search has its own status, so a customer that is not found leaves the name
    // empty but does not stop the save.
    NX_Status seek;
    if (SeekRecord(seek, set, kCustomerTable, kCustomerRecId, customerRecId)) {
      const std::string full = set.FieldById(kCustomerFullName)->Text().c_str();
      // A full name can hold levels divided by colons, and the part before the first one is kept:
      // "Smith:Kitchen" gives "Smith". Without a colon find returns npos and substr keeps the
      // whole name.
      name = NX_String(full.substr(0, full.find(':')).c_str());
    }
  }
  if (NX_FieldValue* autoApply = FieldById(kAutoApply)) autoApply->SetBool(true);
  if (NX_FieldValue* customerName = FieldById(kCustomerName)) customerName->SetString(name);
  NX_FieldValue* recIdValue = FieldById(kRecId);
  // Taken before the base saves, so the id noted below belongs to this payment whatever record the
  // document stands on afterwards.
  const int32_t recId = recIdValue ? recIdValue->GetI32() : 0;
  if (!AP_TxnFrameSet::Save(status)) return false;
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
    // The last saved payment is remembered after the write has succeeded, not before.
    control->SetInt(kControlPaymentRecId, recId);
  }
  return status.IsGood();
}

// Yes saves and closes, No closes without saving, and another answer keeps the editor open. hold
// keeps the frame set referenced while its pages are closed.
bool AP_PaymentFrameSet::SaveChangesPrompt(NX_Status& status) {
  NX_Ptr<NX_FrameSet> hold(this);
  if (IsModified()) {
    const int32_t answer =
        MsgBoxNoOwner("Do you want to save changes?", "Save Changes", NX_MB_YESNOCANCEL);
    if (answer == NX_IDYES) {
      // A payment that fails Validate ends here, so the user returns to the open page and can
      // correct it.
      if (!Save(status) || status.Failed()) return false;
    } else if (answer != NX_IDNO) {
      return false;
    }
  }
  return ClosePages(status);
}

// The argument has no effect; this override shows no message.
bool AP_PaymentFrameSet::CanEdit(bool) { return (StoredSyncFlags() & 16) != 0; }

// A new payment is closed without a question, as nothing has been stored. A stored one needs bit
// 16 in its flags and a Yes from the user.
void AP_PaymentFrameSet::DeleteTransaction() {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return;
  NX_Ptr<NX_FrameSet> hold(this);
  NX_Status status;
  if (IsNew()) {
    ClosePages(status);
    return;
  }
  if ((StoredSyncFlags() & 16) == 0) {
    Ask("This Payment has been sent to QuickBooks.", "Cannot delete this Payment", NX_MB_OK);
    return;
  }
  if (Ask("Do you want to delete this Payment?", "Delete Payment", NX_MB_YESNO) != NX_IDYES) {
    return;
  }
  document->Delete(status);
  // A failed delete is reported before the pages go; closing then uses its own status.
  AP_ReportStatus(status);
  NX_Status closing;
  ClosePages(closing);
}

void AP_PaymentFrameSet::ApplyCustomer(int32_t customerRecId, bool workingOnly) {
  // The filter is on the record id, the field FindRecId searches by.
  NX_Recordset customer(new NX_Filter(PdaSchema.FindTableById(kCustomerTable), kCustomerRecId));
  NX_Status status;
  if (!customer.OpenDefault(status) || !AP_ReportStatus(status)) return;
  const bool found = customer.FindRecId(status, customerRecId);
  // A customer that is not found leaves the payment as it was, with no message.
  if (!AP_ReportStatus(status) || !found) return;
  CopyCustomerDefaults(customer, workingOnly);
}

void AP_PaymentFrameSet::CopyCustomerDefaults(NX_Recordset&, bool) {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return;
  // The controls are read first; without this ShowRecord(false) would put the older values of the
  // working record over what the user has typed.
  document->ReadControls();
  NX_FieldValue* expiry = FieldById(kExpiry);
  // The marker date AP_PAYMENT_PLACEHOLDER_EXPIRY is turned into 0, so that ShowExpiry leaves
  // month and year empty.
  if (expiry && expiry->GetI32() == AP_PAYMENT_PLACEHOLDER_EXPIRY) expiry->SetI32(0);
  document->ShowRecord(false);
}

// --- The pages ------------------------------------------------------------------------------

AP_PaymentPage::AP_PaymentPage(uint16_t dialogId, AP_PaymentFrameSet* editor)
    : AP_TxnPage(dialogId, editor) {
  SetMenuBarId(dialogId == AP_IDD_PAYMENT_DETAILS ? AP_IDR_PAYMENT_DETAILS_MENUBAR
                                                  : AP_IDR_PAYMENT_MEMO_MENUBAR);
  SetTitle("Tovalo");
  SetSecondTitle("Payment");
}

// Also covers a page destroyed without a call to Destroy. After one, m_controls is empty and this
// does nothing.
AP_PaymentPage::~AP_PaymentPage() { DetachControls(); }

void AP_PaymentPage::Destroy() {
  DetachControls();
  AP_TxnPage::Destroy();
}

// Returns null when the page has no frame set or one of another class. The callers test for this
// before they use it.
AP_PaymentFrameSet* AP_PaymentPage::Editor() const {
  NX_FrameSet* frameSet = GetFrameSet();
  return frameSet && frameSet->IsA(AP_PaymentFrameSet::ClassName())
             ? static_cast<AP_PaymentFrameSet*>(frameSet)
             : nullptr;
}

// Ties a wrapper object to a control of the dialog and keeps ownership of it. If the dialog lacks
// the control, the wrapper is destroyed and null comes back. The returned pointer is good until
// DetachControls runs.
NX_Wnd* AP_PaymentPage::Keep(int32_t ctrlId, std::unique_ptr<NX_Wnd> control) {
  const plat::HWND handle = GetControl(ctrlId);
  if (!handle) return nullptr;
  control->Attach(handle);
  m_controls.push_back(std::move(control));
  return m_controls.back().get();
}

// Wrappers are detached before they are destroyed, so the object lets go of a window that belongs
// to the dialog. Running it twice does nothing the second time.
void AP_PaymentPage::DetachControls() {
  for (const std::unique_ptr<NX_Wnd>& control : m_controls) {
    if (control->GetHwnd()) control->Detach();
  }
  m_controls.clear();
}

// A control that is not in the dialog is passed over, as in EnableControl.
void AP_PaymentPage::ShowControl(int32_t ctrlId, bool show) {
  if (const plat::HWND handle = GetControl(ctrlId)) {
    plat::ShowWindow(handle, show ? plat::SW_SHOW : plat::SW_HIDE);
  }
}

void AP_PaymentPage::EnableControl(int32_t ctrlId, bool enable) {
  if (const plat::HWND handle = GetControl(ctrlId)) plat::EnableWindow(handle, enable);
}

void AP_PaymentPage::Report(const NX_Status& status) { AP_ReportStatus(status); }

namespace {

// Inputs that RefreshControls enables or disables together. Buttons are left out, since they are
// shown or hidden instead.
constexpr int32_t kDetailInputs[] = {AP_IDC_PAY_DATE,      AP_IDC_PAY_CUSTOMER, AP_IDC_PAY_METHOD,
                                     AP_IDC_PAY_AMOUNT,    AP_IDC_PAY_REFERENCE, AP_IDC_PAY_CARD,
                                     AP_IDC_PAY_MONTH,     AP_IDC_PAY_YEAR};

std::string WindowText(plat::HWND handle) {
  // The buffer starts zeroed, so a null handle gives an empty string. Text beyond 255 characters
  // is cut.
  char text[256] = {};
  if (handle) plat::GetWindowText(handle, text, sizeof text);
  return text;
}

NX_FramePage* MakePage(NX_FrameSet* frameSet, int32_t pageIndex) {
  auto* editor = frameSet && frameSet->IsA(AP_PaymentFrameSet::ClassName())
                     ? static_cast<AP_PaymentFrameSet*>(frameSet)
                     : nullptr;
  if (!editor) return nullptr;
  // Index 0 is the details page and every other index gives the memo page.
  if (pageIndex == 0) return new AP_PaymentDetailsPage(editor);
  return new AP_PaymentMemoPage(editor);
}

}  // namespace

NX_FramePage* AP_MakePaymentPage(NX_FrameSet* frameSet, int32_t pageIndex) {
  return MakePage(frameSet, pageIndex);
}

AP_PaymentDetailsPage::AP_PaymentDetailsPage(AP_PaymentFrameSet* editor)
    : AP_PaymentPage(AP_IDD_PAYMENT_DETAILS, editor) {}

AP_PaymentDetailsPage::~AP_PaymentDetailsPage() { ClearShownCard(); }

// The characters are overwritten first, because clear() sets the length to 0 but leaves the old
// text in the buffer.
void AP_PaymentDetailsPage::ClearShownCard() {
  std::fill(m_cardShown.begin(), m_cardShown.end(), '\0');
  m_cardShown.clear();
}

// Rebuilds the wrappers from the binding table, adds those for controls that have no binding, and
// fills the month and year lists before the values are shown. DetachControls comes first so that a
// second Init does not keep two wrappers for one control.
bool AP_PaymentDetailsPage::Init() {
  DetachControls();
  const NX_BindingTableRow* row = AP_TxnBindingTable(AP_TxnType::Payment);
  for (; row->dialogId != NX_TABLE_END; ++row) {
    if (row->dialogId != AP_IDD_PAYMENT_DETAILS) continue;
    // Customer and method need their own kinds of combo box: the customer is chosen in a picker,
    // the method from a table. Other bound controls get the wrapper that fits their binder.
    if (row->ctrlId == AP_IDC_PAY_CUSTOMER) {
      Keep(row->ctrlId, std::make_unique<NX_ComboBox>(this));
    } else if (row->ctrlId == AP_IDC_PAY_METHOD) {
      Keep(row->ctrlId, std::make_unique<NX_ComboBoxTableLookup>(
                            this, PdaSchema.FindTableById(kMethodTable), kMethodName,
                            kMethodName));
    } else {
      Keep(row->ctrlId, AP_MakeBoundControl(this, row->binder));
    }
  }
  Keep(AP_IDC_PAY_CARD, std::make_unique<NX_EditCtrl>(this));
  auto* month = static_cast<NX_ComboBox*>(Keep(AP_IDC_PAY_MONTH, std::make_unique<NX_ComboBox>(this)));
  auto* year = static_cast<NX_ComboBox*>(Keep(AP_IDC_PAY_YEAR, std::make_unique<NX_ComboBox>(this)));
  Keep(AP_IDC_PAY_REFERENCE_LABEL, std::make_unique<NX_Static>(this));
  Keep(AP_IDC_PAY_NEW, std::make_unique<NX_Button>(this));
  Keep(AP_IDC_PAY_SAVE, std::make_unique<NX_Button>(this));
  if (month) {
    // Months go in by order, so the list index is the month less one; ShowExpiry relies on that.
    // The item data is the month itself, which TakeCardBack reads.
    for (int32_t m = 1; m <= 12; ++m) {
      char text[12];
      std::snprintf(text, sizeof text, "%02d", m);
      month->AddItem(text, m);
    }
  }
  if (year) {
    for (const int32_t y : AP_CardExpiryYears(CurrentYear())) {
      // The item data is the year less 2000, so 2027 is kept as 27. ShowExpiry and TakeCardBack
      // use the same offset.
      year->AddItem(std::to_string(y).c_str(), y - 2000);
    }
  }
  const bool result = AP_PaymentPage::Init();
  RefreshControls();
  // Has to follow RefreshControls, which enables the card, month and year fields along with the
  // other inputs and would undo the rule.
  ApplyMethodRule();
  if (const plat::HWND label = GetControl(AP_IDC_PAY_REFERENCE_LABEL)) {
    plat::SetWindowText(label, "Ref/Cheque#:");
  }
  return result;
}

void AP_PaymentDetailsPage::Destroy() {
  ClearShownCard();
  AP_PaymentPage::Destroy();
}

// Puts the state of the page in line with the editor: inputs by CanEdit, buttons by permission,
// and the card and expiry from the working record.
void AP_PaymentDetailsPage::RefreshControls() {
  AP_PaymentFrameSet* editor = Editor();
  if (!editor || !GetHwnd()) return;
  const int32_t mask = AP_UserSetting(kPermissionField);
  const bool editable = editor->CanEdit(false);
  for (const int32_t id : kDetailInputs) EnableControl(id, editable);
  if (!editor->FixedParty()) {
    ShowControl(AP_IDC_PAY_NEW, AP_MayCreate(mask));
    ShowControl(AP_IDC_PAY_SAVE, AP_MayCreate(mask));
  } else {
    // After the loop above, which may just have enabled the customer box. With a fixed customer,
    // Save is shown whatever the permission says and New is hidden.
    EnableControl(AP_IDC_PAY_CUSTOMER, false);
    ShowControl(AP_IDC_PAY_NEW, false);
    ShowControl(AP_IDC_PAY_SAVE, true);
  }
  ShowCardNumber();
  ShowExpiry();
}

// Card number and expiry are closed for methods such as cash and for a payment that cannot be
// edited. With no method selected on an editable payment they stay open.
void AP_PaymentDetailsPage::ApplyMethodRule() {
  AP_PaymentFrameSet* editor = Editor();
  if (!editor) return;
  bool noCard = !editor->CanEdit(false);
  if (!noCard) {
    if (auto* method = dynamic_cast<NX_ComboBox*>(NX_Wnd::FromHandle(GetControl(AP_IDC_PAY_METHOD)))) {
      const int32_t selected = method->GetCurSel();
      noCard = selected >= 0 && AP_MethodTakesNoCard(method->GetItemText(selected).c_str());
    }
  }
  for (const int32_t id : {AP_IDC_PAY_CARD, AP_IDC_PAY_MONTH, AP_IDC_PAY_YEAR}) {
    EnableControl(id, !noCard);
  }
}

// The page keeps the masked text it puts in the field, and TakeCardBack later compares against it.
void AP_PaymentDetailsPage::ShowCardNumber() {
  AP_PaymentFrameSet* editor = Editor();
  NX_FieldValue* card = editor ? editor->FieldById(kCardNumber) : nullptr;
  std::string number = card ? card->Text().c_str() : "";
  ClearShownCard();
  m_cardShown = AP_MaskedCardNumber(number);
  // The full number was needed for masking alone, so the local copy is overwritten as soon as that
  // is done.
  std::fill(number.begin(), number.end(), '\0');
  if (const plat::HWND edit = GetControl(AP_IDC_PAY_CARD)) {
    plat::SetWindowText(edit, m_cardShown.c_str());
  }
}

void AP_PaymentDetailsPage::ShowExpiry() {
  AP_PaymentFrameSet* editor = Editor();
  NX_FieldValue* expiry = editor ? editor->FieldById(kExpiry) : nullptr;
  auto* month = dynamic_cast<NX_ComboBox*>(NX_Wnd::FromHandle(GetControl(AP_IDC_PAY_MONTH)));
  auto* year = dynamic_cast<NX_ComboBox*>(NX_Wnd::FromHandle(GetControl(AP_IDC_PAY_YEAR)));
  if (!month || !year) return;
  // Both lists are cleared first, so an unset date leaves them empty instead of showing the
  // previous payment's expiry.
  month->SetCurSel(-1);
  year->SetCurSel(-1);
  const int32_t seconds = expiry ? expiry->GetI32() : 0;
  if (NX_Date::IsUnset(seconds)) return;
  const std::tm time = NX_Date(seconds).GetTm();
  // tm_mon runs from 0 to 11 and matches the index of the list: June is 5, the entry "06".
  month->SetCurSel(time.tm_mon);
  // For 2027 tm_year is 127, and 127 + 1900 - 2000 = 27, the item data Init gave that year. A year
  // outside the list selects nothing.
  const intptr_t data = time.tm_year + 1900 - 2000;
  for (int32_t i = 0; i < year->GetCount(); ++i) {
    if (year->GetItemData(i) == data) year->SetCurSel(i);
  }
}

// Moves the card number and expiry from the controls to the working record. Does nothing when the
// payment cannot be edited or the window is gone.
void AP_PaymentDetailsPage::TakeCardBack() {
  AP_PaymentFrameSet* editor = Editor();
  if (!editor || !editor->CanEdit(false) || !GetHwnd()) return;
  std::string typed = AP_TypedCardNumber(WindowText(GetControl(AP_IDC_PAY_CARD)));
  // Text equal to the mask means the user left the field alone. Storing it would replace
  // "12345678" by "xxxx5678", so the record is written only after a change.
  if (typed != m_cardShown) {
    if (NX_FieldValue* card = editor->FieldById(kCardNumber)) {
      card->SetString(NX_String(typed.c_str()));
    }
  }
  std::fill(typed.begin(), typed.end(), '\0');
  auto* month = dynamic_cast<NX_ComboBox*>(NX_Wnd::FromHandle(GetControl(AP_IDC_PAY_MONTH)));
  auto* year = dynamic_cast<NX_ComboBox*>(NX_Wnd::FromHandle(GetControl(AP_IDC_PAY_YEAR)));
  int32_t date = 0;
  // Both month and year must be chosen. With one of them empty the date stays 0 and the record
  // holds no expiry.
  if (month && year && month->GetCurSel() >= 0 && year->GetCurSel() >= 0) {
    // Item data 2 and 28 give February 2028, stored as the 29th of that month.
    date = AP_CardExpiryDate(static_cast<int32_t>(month->GetSelectedData()),
                             static_cast<int32_t>(year->GetSelectedData()) + 2000);
  }
  if (NX_FieldValue* expiry = editor->FieldById(kExpiry)) expiry->SetI32(date);
}

void AP_PaymentDetailsPage::OpenCustomerPicker() {
  AP_PaymentFrameSet* editor = Editor();
  if (!editor) return;
  NX_FieldValue* customer = editor->FieldById(kCustomerRef);
  // A customer reference of 0 means none chosen and is passed to the picker as -1.
  const int32_t preselected = customer && customer->GetI32() != 0 ? customer->GetI32() : -1;
  // The picker can answer after this page has been destroyed. The token is shared with the
  // callback, which must test it before it touches this.
  std::shared_ptr<const bool> alive = LifeToken();
  AP_OpenPartyPicker(AP_PartyKind::Customer, this, preselected,
                     [this, alive](NX_Status&, NX_Recordset& chosen) {
                       if (!*alive) return;
                       AP_PaymentFrameSet* owner = Editor();
                       if (!owner) return;
                       owner->CopyCustomerDefaults(chosen, true);
                       if (auto* binding = dynamic_cast<NX_LookupBinding*>(
                               owner->FindBinding(AP_IDC_PAY_CUSTOMER))) {
                         binding->SelectFromRecord(&chosen);
                       }
                       // Month and year are not among the bound controls, so a changed expiry has
                       // to be shown separately.
                       ShowExpiry();
                     });
}

bool AP_PaymentDetailsPage::OnCommand(plat::WPARAM id) {
  // The low half of the parameter is the control id and the high half the notification code. A
  // code of 0 stands for a menu choice or a click.
  const auto ctrlId = static_cast<int32_t>(id & 0xFFFF);
  const auto code = static_cast<uint16_t>((id >> 16) & 0xFFFF);
  // The page and its editor live on while a command closes them.
  NX_Ptr<NX_Frame> self(this);
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  AP_PaymentFrameSet* editor = Editor();
  if (!editor) return AP_PaymentPage::OnCommand(id);
  NX_Status status;
  if (ctrlId == AP_IDC_PAY_CUSTOMER) {
    if (code == plat::CBN_SETFOCUS || code == plat::CBN_DROPDOWN) {
      // The box's own list is closed and the focus moved to the amount, because the customer is
      // chosen in the picker. If the focus stayed here, it could return when the picker closes and
      // open it again.
      plat::SendMessage(GetControl(ctrlId), plat::CB_SHOWDROPDOWN, 0, 0);
      if (const plat::HWND amount = GetControl(AP_IDC_PAY_AMOUNT)) plat::SetFocus(amount);
      if (editor->CanEdit(false) && !editor->FixedParty()) OpenCustomerPicker();
      return true;
    }
    return AP_PaymentPage::OnCommand(id);
  }
  if (ctrlId == AP_IDC_PAY_METHOD) {
    // Runs on each notification of the method box, so the card fields follow the selection at
    // once; the base then handles the notification itself.
    ApplyMethodRule();
    return AP_PaymentPage::OnCommand(id);
  }
  // Notifications from the other controls go to the base, so the commands below act on clicks and
  // menu choices alone.
  if (code != 0) return AP_PaymentPage::OnCommand(id);
  switch (ctrlId) {
    case AP_IDC_PAY_CLOSE:
      // The card and expiry have to be in the working record before SaveChangesPrompt asks whether
      // anything was modified.
      TakeCardBack();
      plat::SHSipPreference(GetHwnd(), plat::SIP_DOWN);
      editor->SaveChangesPrompt(status);
      Report(status);
      return true;
    case AP_IDC_PAY_UNDO:
      editor->Undo(true);
      return true;
    case AP_IDC_PAY_SAVE:
      TakeCardBack();
      editor->Save(status);
      Report(status);
      // The window is tested again after the save. The refresh replaces a newly typed card number
      // by its masked form.
      if (GetHwnd()) RefreshControls();
      return true;
    case AP_IDC_PAY_NEW:
      TakeCardBack();
      editor->New(status);
      Report(status);
      return true;
    case AP_IDC_PAY_NEXT:
      // The page is left next, and with it the controls that hold the card and expiry.
      TakeCardBack();
      editor->NextPage();
      return true;
    case AP_IDC_PAY_DELETE:
      // No TakeCardBack here, since the record is about to be deleted.
      editor->DeleteTransaction();
      return true;
    default:
      return AP_PaymentPage::OnCommand(id);
  }
}

AP_PaymentMemoPage::AP_PaymentMemoPage(AP_PaymentFrameSet* editor)
    : AP_PaymentPage(AP_IDD_PAYMENT_MEMO, editor) {}

// The New and Save buttons start hidden in the dialog, so the three cases below name just what
// becomes visible: New for a payment that cannot be edited, New and Save for an open one, Save
// alone when the customer is fixed.
bool AP_PaymentMemoPage::Init() {
  DetachControls();
  Keep(AP_IDC_PAYMEMO_MEMO, std::make_unique<NX_EditCtrl>(this));
  Keep(AP_IDC_PAYMEMO_NEW, std::make_unique<NX_Button>(this));
  Keep(AP_IDC_PAYMEMO_SAVE, std::make_unique<NX_Button>(this));
  const bool result = AP_PaymentPage::Init();
  if (AP_PaymentFrameSet* owner = Editor()) {
    const bool create = AP_MayCreate(AP_UserSetting(kPermissionField));
    if (!owner->CanEdit(false)) {
      EnableControl(AP_IDC_PAYMEMO_MEMO, false);
      ShowControl(AP_IDC_PAYMEMO_NEW, create);
    } else if (!owner->FixedParty()) {
      ShowControl(AP_IDC_PAYMEMO_NEW, create);
      ShowControl(AP_IDC_PAYMEMO_SAVE, create);
    } else {
      ShowControl(AP_IDC_PAYMEMO_SAVE, true);
    }
  }
  // An empty memo is typed at once: the input panel comes up.
  AP_PaymentFrameSet* editor = Editor();
  NX_FieldValue* memoText = editor ? editor->FieldById(kMemo) : nullptr;
  if (!memoText || memoText->Text().IsEmpty()) plat::SHSipPreference(GetHwnd(), plat::SIP_UP);
  if (const plat::HWND memo = GetControl(AP_IDC_PAYMEMO_MEMO)) plat::SetFocus(memo);
  return result;
}

// Works like the details page's handler, but without TakeCardBack, as the card fields are not on
// this page and were stored before it was opened.
bool AP_PaymentMemoPage::OnCommand(plat::WPARAM id) {
  const auto ctrlId = static_cast<int32_t>(id & 0xFFFF);
  const auto code = static_cast<uint16_t>((id >> 16) & 0xFFFF);
  AP_PaymentFrameSet* editor = Editor();
  if (!editor || code != 0) return AP_PaymentPage::OnCommand(id);
  NX_Ptr<NX_Frame> self(this);
  NX_Ptr<NX_FrameSet> hold(editor);
  NX_Status status;
  switch (ctrlId) {
    case AP_IDC_PAYMEMO_CLOSE:
      // The input panel, which Init may have raised, is lowered before the page can close.
      plat::SHSipPreference(GetHwnd(), plat::SIP_DOWN);
      editor->SaveChangesPrompt(status);
      Report(status);
      return true;
    case AP_IDC_PAYMEMO_UNDO:
      editor->Undo(true);
      return true;
    case AP_IDC_PAYMEMO_SAVE:
      editor->Save(status);
      Report(status);
      return true;
    case AP_IDC_PAYMEMO_NEW:
      editor->New(status);
      Report(status);
      return true;
    case AP_IDC_PAYMEMO_PREV:
      editor->PrevPage();
      return true;
    case AP_IDC_PAYMEMO_DELETE:
      editor->DeleteTransaction();
      return true;
    default:
      return AP_PaymentPage::OnCommand(id);
  }
}

// --- Resources ------------------------------------------------------------------------------

namespace {

using plat::DialogItemTemplate;

// A static control sends clicks to its parent only with SS_NOTIFY. The click arrives with code 0,
// so the page treats it like a button.
DialogItemTemplate Picture(int32_t id, const char* text, int32_t x, int32_t y) {
  return NX_ControlDlu(plat::kStaticClass, id, text, plat::SS_CENTER | plat::SS_NOTIFY, x, y, 18,
                       10);
}

DialogItemTemplate Button(int32_t id, const char* text, int32_t x, int32_t y) {
  DialogItemTemplate item =
      NX_ControlDlu(plat::kButtonClass, id, text, plat::WS_TABSTOP, x, y, 36, 12);
  // Hidden until a page decides to show it, from the permission and the fixed customer.
  item.hidden = true;
  return item;
}

// The height of 80 includes the opened list, as is usual for combo boxes in Windows dialogs.
DialogItemTemplate Combo(int32_t id, int32_t x, int32_t y, int32_t cx) {
  return NX_ControlDlu(plat::kComboBoxClass, id, "",
                       plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST, x, y, cx,
                       80);
}

struct MenuEntry {
  const char* text;
  int32_t id;
};

// Puts the entries in one popup named File and adds a bar with a single button that opens popup 0.
// Menu and bar share the id; the entries carry the page's command ids, so its OnCommand handles
// them.
void AddMenuBar(plat::HINSTANCE module, uint32_t menuBarId, std::initializer_list<MenuEntry> items) {
  std::vector<plat::MenuItemTemplate> file;
  for (const MenuEntry& item : items) {
    file.push_back({item.text, static_cast<uint32_t>(item.id), 0, {}});
  }
  plat::MenuTemplate menu;
  menu.push_back({"File", 0, 0, std::move(file)});
  plat::AddMenuResource(module, menuBarId, std::move(menu));
  plat::AddMenuBarResource(module, menuBarId, {{{0, 0, "File", 0}}});
}

// Used for the memo page, whose dialog and menu are added by AP_AddPaymentResources together with
// those of the details page.
void AddNothing(plat::HINSTANCE) {}

}  // namespace

// Lays out the details dialog from the same binding table that Init reads, so a bound control has
// both its template and its wrapper from one row.
void AP_AddPaymentResources(plat::HINSTANCE module) {
  std::vector<DialogItemTemplate> details;
  const char* labels[] = {"Date:", "Customer:", "Method:", "Amount:", nullptr};
  int32_t y = 4;
  for (const NX_BindingTableRow* row = AP_TxnBindingTable(AP_TxnType::Payment);
       row->dialogId != NX_TABLE_END; ++row) {
    if (row->dialogId != AP_IDD_PAYMENT_DETAILS) continue;
    // Each row adds two items, a caption and a control, so half the size is the number of the row.
    // For the third row the size is 4, which gives index 2, "Method:".
    const size_t index = details.size() / 2;
    // The captions go by position and must follow the order of the details rows in the binding
    // table. From the fifth row on the caption is the reference label, which Init fills with its
    // text.
    const char* label = index < 4 ? labels[index] : nullptr;
    if (label) {
      details.push_back(NX_ControlDlu(plat::kStaticClass, -1, label, 0, 4, y, 44, 12));
    } else {
      details.push_back(NX_ControlDlu(plat::kStaticClass, AP_IDC_PAY_REFERENCE_LABEL, "", 0, 4,
                                      y, 44, 12));
    }
    details.push_back(AP_BoundControlTemplate(*row, 50, y));
    y += 16;
  }
  details.push_back(NX_ControlDlu(plat::kStaticClass, -1, "Card #:", 0, 4, y, 44, 12));
  details.push_back(NX_ControlDlu(plat::kEditClass, AP_IDC_PAY_CARD, "",
                                  plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL, 50,
                                  y, 100, 12));
  // y carries on from the last bound row, so the card and expiry rows move down when the table
  // gains a row.
  y += 16;
  details.push_back(NX_ControlDlu(plat::kStaticClass, -1, "Expires:", 0, 4, y, 44, 12));
  details.push_back(Combo(AP_IDC_PAY_MONTH, 50, y, 40));
  details.push_back(Combo(AP_IDC_PAY_YEAR, 94, y, 56));
  details.push_back(Button(AP_IDC_PAY_NEW, "New", 4, 140));
  details.push_back(Button(AP_IDC_PAY_SAVE, "Save", 44, 140));
  details.push_back(Button(AP_IDC_PAY_UNDO, "Undo", 84, 140));
  // Undo is not shown or hidden by the pages, so it has to be visible from the start. This must
  // stay directly after the line that adds it.
  details.back().hidden = false;
  details.push_back(Picture(AP_IDC_PAY_CLOSE, "X", 4, 154));
  details.push_back(Picture(AP_IDC_PAY_NEXT, ">", 26, 154));
  details.push_back(Picture(AP_IDC_PAY_DELETE, "Delete", 48, 154));
  plat::AddDialogResource(module, AP_IDD_PAYMENT_DETAILS,
                          NX_HandheldDialogDlu(160, 166, std::move(details)));
  AddMenuBar(module, AP_IDR_PAYMENT_DETAILS_MENUBAR,
             {{"New", AP_IDC_PAY_NEW}, {"Save", AP_IDC_PAY_SAVE}, {"Undo", AP_IDC_PAY_UNDO},
              {"Delete", AP_IDC_PAY_DELETE}, {"Close", AP_IDC_PAY_CLOSE}});

  std::vector<DialogItemTemplate> memo = {
      NX_ControlDlu(plat::kEditClass, AP_IDC_PAYMEMO_MEMO, "",
                    plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_MULTILINE | plat::ES_AUTOVSCROLL,
                    4, 4, 152, 120),
      Button(AP_IDC_PAYMEMO_NEW, "New", 4, 140),
      Button(AP_IDC_PAYMEMO_SAVE, "Save", 44, 140),
      Button(AP_IDC_PAYMEMO_UNDO, "Undo", 84, 140),
      Picture(AP_IDC_PAYMEMO_CLOSE, "X", 4, 154),
      Picture(AP_IDC_PAYMEMO_PREV, "<", 26, 154),
      Picture(AP_IDC_PAYMEMO_DELETE, "Delete", 48, 154),
  };
  // Index 3 is the Undo button; an item put in before it shifts the index.
  memo[3].hidden = false;
  plat::AddDialogResource(module, AP_IDD_PAYMENT_MEMO,
                          NX_HandheldDialogDlu(160, 166, std::move(memo)));
  AddMenuBar(module, AP_IDR_PAYMENT_MEMO_MENUBAR,
             {{"New", AP_IDC_PAYMEMO_NEW}, {"Save", AP_IDC_PAYMEMO_SAVE},
              {"Undo", AP_IDC_PAYMEMO_UNDO}, {"Delete", AP_IDC_PAYMEMO_DELETE},
              {"Close", AP_IDC_PAYMEMO_CLOSE}});
}

// The ids in controls and commands are those the dialogs and menus were built with, so a control
// added to a dialog needs its entry here as well.
void AP_RegisterPaymentPages() {
  NX_ScreenInfo details;
  details.name = "AP_PaymentDetailsPage";
  details.dialogId = AP_IDD_PAYMENT_DETAILS;
  details.menuBarId = AP_IDR_PAYMENT_DETAILS_MENUBAR;
  details.controls = {{AP_IDC_PAY_DATE, plat::kDateTimeClass},
                      {AP_IDC_PAY_CUSTOMER, plat::kComboBoxClass},
                      {AP_IDC_PAY_METHOD, plat::kComboBoxClass},
                      {AP_IDC_PAY_AMOUNT, plat::kEditClass},
                      {AP_IDC_PAY_REFERENCE, plat::kEditClass},
                      {AP_IDC_PAY_REFERENCE_LABEL, plat::kStaticClass},
                      {AP_IDC_PAY_CARD, plat::kEditClass},
                      {AP_IDC_PAY_MONTH, plat::kComboBoxClass},
                      {AP_IDC_PAY_YEAR, plat::kComboBoxClass},
                      {AP_IDC_PAY_NEW, plat::kButtonClass},
                      {AP_IDC_PAY_SAVE, plat::kButtonClass},
                      {AP_IDC_PAY_UNDO, plat::kButtonClass},
                      {AP_IDC_PAY_CLOSE, plat::kStaticClass},
                      {AP_IDC_PAY_NEXT, plat::kStaticClass},
                      {AP_IDC_PAY_DELETE, plat::kStaticClass}};
  details.commands = {AP_IDC_PAY_NEW,   AP_IDC_PAY_SAVE, AP_IDC_PAY_UNDO,
                      AP_IDC_PAY_CLOSE, AP_IDC_PAY_NEXT, AP_IDC_PAY_DELETE};
  AP_AddScreen(&AP_AddPaymentResources, details);
  NX_ScreenInfo memo;
  memo.name = "AP_PaymentMemoPage";
  memo.dialogId = AP_IDD_PAYMENT_MEMO;
  memo.menuBarId = AP_IDR_PAYMENT_MEMO_MENUBAR;
  memo.controls = {{AP_IDC_PAYMEMO_MEMO, plat::kEditClass},  {AP_IDC_PAYMEMO_NEW, plat::kButtonClass},
                   {AP_IDC_PAYMEMO_SAVE, plat::kButtonClass}, {AP_IDC_PAYMEMO_UNDO, plat::kButtonClass},
                   {AP_IDC_PAYMEMO_CLOSE, plat::kStaticClass}, {AP_IDC_PAYMEMO_PREV, plat::kStaticClass},
                   {AP_IDC_PAYMEMO_DELETE, plat::kStaticClass}};
  memo.commands = {AP_IDC_PAYMEMO_NEW,   AP_IDC_PAYMEMO_SAVE, AP_IDC_PAYMEMO_UNDO,
                   AP_IDC_PAYMEMO_CLOSE, AP_IDC_PAYMEMO_PREV, AP_IDC_PAYMEMO_DELETE};
  // Registered as a screen of its own, with its own dialog and menu bar but no resources left to
  // add.
  AP_AddScreen(&AddNothing, memo);
}

#endif  // NX_BUILD_PDA
