// The receive-payment editor: one ReceivePayment record (customer, date, method, amount,
// reference, card number and expiry, memo) on two pages, details and memo. It has no lines, no
// number series, no printing, no copy and no signature. A payment may be changed and deleted
// while its stored SyncFlags has bit 16 (made on the handheld, not yet taken by the desktop).
//
// The card number is kept as it was typed (without blanks) and shown masked; this code never
// writes it to a log line, a status or a box text, and the page clears its copies after use.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "platform/win/plat_win_types.h"

// The pages' dialogs and menu bars.
constexpr uint16_t AP_IDD_PAYMENT_DETAILS = 935;
constexpr uint32_t AP_IDR_PAYMENT_DETAILS_MENUBAR = 936;
constexpr uint16_t AP_IDD_PAYMENT_MEMO = 937;
constexpr uint32_t AP_IDR_PAYMENT_MEMO_MENUBAR = 938;
// Details page controls and commands.
constexpr int32_t AP_IDC_PAY_DATE = 1918;
constexpr int32_t AP_IDC_PAY_CUSTOMER = 1912;
constexpr int32_t AP_IDC_PAY_METHOD = 1916;
constexpr int32_t AP_IDC_PAY_AMOUNT = 1924;
constexpr int32_t AP_IDC_PAY_REFERENCE = 1917;
constexpr int32_t AP_IDC_PAY_REFERENCE_LABEL = 1944;
constexpr int32_t AP_IDC_PAY_CARD = 1919;
constexpr int32_t AP_IDC_PAY_MONTH = 1941;
constexpr int32_t AP_IDC_PAY_YEAR = 1942;
constexpr int32_t AP_IDC_PAY_NEW = 40123;
constexpr int32_t AP_IDC_PAY_SAVE = 40121;
constexpr int32_t AP_IDC_PAY_UNDO = 40122;
constexpr int32_t AP_IDC_PAY_DELETE = 40120;
constexpr int32_t AP_IDC_PAY_CLOSE = 1913;
constexpr int32_t AP_IDC_PAY_NEXT = 1915;
// Memo page controls and commands.
constexpr int32_t AP_IDC_PAYMEMO_MEMO = 1002;
constexpr int32_t AP_IDC_PAYMEMO_CLOSE = 1924;
constexpr int32_t AP_IDC_PAYMEMO_PREV = 1925;
constexpr int32_t AP_IDC_PAYMEMO_UNDO = 1927;
constexpr int32_t AP_IDC_PAYMEMO_SAVE = 1928;
constexpr int32_t AP_IDC_PAYMEMO_NEW = 1929;
constexpr int32_t AP_IDC_PAYMEMO_DELETE = 1930;

// The expiry value a customer selection clears (an old placeholder date).
constexpr int32_t AP_PAYMENT_PLACEHOLDER_EXPIRY = 2085805696;  // 0x7C52DE80

// A card number as the page shows it: longer than four characters, 'x' for each but the last
// four; four or fewer shown as they are.
std::string AP_MaskedCardNumber(const std::string& number);
// A typed card number as it is kept: every blank removed, at most 127 characters.
std::string AP_TypedCardNumber(const std::string& text);
// The expiry date stored for a month (1..12) and a year: the last day of that month (leap
// years counted), in stored seconds; 0 when the month or the year is missing.
int32_t AP_CardExpiryDate(int32_t month, int32_t year);
// The years the expiry combo lists for the current year: one before it to fifteen after.
std::vector<int32_t> AP_CardExpiryYears(int32_t currentYear);
// Whether the method (its name) takes no card: cash, cheques and barter, in any letter case.
bool AP_MethodTakesNoCard(const std::string& methodName);

class AP_PaymentFrameSet : public AP_TxnFrameSet {
  NX_DECLARE_CLASS(AP_PaymentFrameSet, AP_TxnFrameSet)

 public:
  AP_PaymentFrameSet();

  // The amount a payment for a fixed customer starts with (an invoice's total).
  void SetPresetAmount(double amount) { m_presetAmount = amount; }
  // customerRecId -1: none (the customer is picked); paymentRecId 0: a new payment.
  void OpenTxn(NX_Status& status, int32_t customerRecId, int32_t paymentRecId) override;
  const NX_BindingTableRow* GetBindingTable() override;
  NX_Schema* GetSchema() override;
  int32_t NewRecId() override;
  bool New(NX_Status& status) override;
  bool Save(NX_Status& status) override;
  bool Validate(NX_Status& status);
  bool SaveChangesPrompt(NX_Status& status) override;
  // True while the stored SyncFlags has bit 16; never a box.
  bool CanEdit(bool showMessage) override;
  void DeleteTransaction();
  void ApplyCustomer(int32_t customerRecId, bool workingOnly);
  void CopyCustomerDefaults(NX_Recordset& customer, bool workingOnly);

  int32_t Permissions() const { return m_permissions; }
  bool FixedParty() const { return m_fixedParty; }

 private:
  int32_t Ask(const char* text, const char* caption, int32_t kind);
  int32_t StoredSyncFlags();
  // The details page refreshes its controls after New; another page shows the first page.
  void RefreshDetails();

  int32_t m_permissions = 0;
  bool m_fixedParty = false;
  double m_presetAmount = 0;
};

// The pages, as the payment's page table makes them.
NX_FramePage* AP_MakePaymentPage(NX_FrameSet* frameSet, int32_t pageIndex);

class AP_PaymentPage : public AP_TxnPage {
  NX_DECLARE_CLASS(AP_PaymentPage, AP_TxnPage)

 public:
  AP_PaymentPage(uint16_t dialogId, AP_PaymentFrameSet* editor);
  ~AP_PaymentPage() override;
  void Destroy() override;
  AP_PaymentFrameSet* Editor() const;

 protected:
  NX_Wnd* Keep(int32_t ctrlId, std::unique_ptr<NX_Wnd> control);
  void DetachControls();
  void ShowControl(int32_t ctrlId, bool show);
  void EnableControl(int32_t ctrlId, bool enable);
  // Runs the editor's command and shows a failed status.
  void Report(const NX_Status& status);

  std::vector<std::unique_ptr<NX_Wnd>> m_controls;
};

class AP_PaymentDetailsPage : public AP_PaymentPage {
  NX_DECLARE_CLASS(AP_PaymentDetailsPage, AP_PaymentPage)

 public:
  explicit AP_PaymentDetailsPage(AP_PaymentFrameSet* editor);
  ~AP_PaymentDetailsPage() override;
  bool Init() override;
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  // Adds no item made after a scan.
  bool OnActivate() override { return true; }

  // Enables and shows the controls by the payment's state and the user's rights, then shows
  // the card number and the expiry date.
  void RefreshControls();
  // Takes the typed card number and the chosen expiry back into the working record (while the
  // payment may be changed).
  void TakeCardBack();

 private:
  void ApplyMethodRule();
  void ShowCardNumber();
  void ShowExpiry();
  void OpenCustomerPicker();
  void ClearShownCard();

  std::string m_cardShown;  // the text last put into the card number edit
};

class AP_PaymentMemoPage : public AP_PaymentPage {
  NX_DECLARE_CLASS(AP_PaymentMemoPage, AP_PaymentPage)

 public:
  explicit AP_PaymentMemoPage(AP_PaymentFrameSet* editor);
  bool Init() override;
  bool OnCommand(plat::WPARAM id) override;
};

// The pages' dialogs and menu bars.
void AP_AddPaymentResources(plat::HINSTANCE module);
// Registers the two pages as handheld screens.
void AP_RegisterPaymentPages();

#endif  // NX_BUILD_PDA
