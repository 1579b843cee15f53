// The receive-payment editor over a device database made with the builder, driven through its
// pages: opened for a fixed customer with a preset amount, the checks before a save, the
// method rule, the card number's masking and the expiry round trip, delete, a payment from the
// desktop, and no card number in the log or a status text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_PartyPicker.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/transactions/AP_PaymentEditor.h"
#include "platform/os/plat_clock.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_window.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceScreenTest;
using tovalo::testing::LogCapture;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::Origin;

// The fixture registers a dialog under this id before it creates the main screen.
constexpr uint16_t kMainDialog = 9500;
constexpr int32_t kCreate = 0x0001;
// The four groups of digits differ from each other, so a search for one group shows which part of
// the number has leaked.
constexpr char kCard[] = "4111222233334444";

// The parent on which the editor's pages are opened as a child. It stays open by itself, so the
// tests can close one editor and open the next on the same screen.
class MainScreen : public NX_Frame {
 public:
  MainScreen() : NX_Frame(kMainDialog, false, false) {}
  bool StayOpen() override { return true; }
};

// The customer the stand-in picker chooses.
int32_t g_pickedCustomer = 0;

// Stands in for the real picker without any screen: it finds the customer and calls back before
// returning. The recordset is local, so the callback must take what it needs during the call. When
// the customer is not found it answers false and does not call back.
bool PickCustomer(AP_PartyKind, NX_Frame*, int32_t, AP_PartyPicked picked) {
  NX_Recordset customers(new NX_Filter(PdaSchema.FindTableById(1900), 1901));
  NX_Status status;
  if (!customers.OpenDefault(status) || !customers.FindRecId(status, g_pickedCustomer)) {
    return false;
  }
  picked(status, customers);
  return true;
}

class PaymentEditorTest : public DeviceScreenTest {
 protected:
  // The order matters: the dialog resources and the current control record and configuration are
  // in place before the main screen is created, and the customer exists before a job is added
  // under it.
  PaymentEditorTest() {
    AddDialogResource(Module(), kMainDialog, NX_HandheldDialog(240, 268, {}));
    AP_AddPaymentResources(Module());
    NX_Status status;
    m_control.Init(status, PdaSchema);
    AP_ControlRecord::SetCurrent(&m_control);
    m_db.SetAllPermissions(kCreate);
    m_config.Init(PdaSchema);
    AP_UserConfig::SetCurrent(&m_config);
    m_acme = m_db.AddCustomer("Acme");
    m_kitchen = m_db.AddJob(m_acme, "Kitchen");
    // The list mixes methods that take a card with methods that do not, including both spellings
    // of cheque, a lower-case name, and one that contains the word card but takes none.
    for (const char* method : {"VISA", "Cheque", "Check", "cash", "Barter card"}) {
      m_db.AddPaymentMethod(method);
    }
    AP_SetOpenPartyPicker(&PickCustomer);
    m_main = new MainScreen;
    // The frame can be gone before the fixture is, so a bare pointer is not enough. The token
    // tells the destructor whether the pointer may still be used.
    m_mainAlive = m_main->LifeToken();
    m_main->Create(true);
  }
  // Takes things down from the inside out: the editor's pages, the editor, the main screen, and
  // only then the hooks. The members are destroyed after this body, so the screens must be gone
  // and the hooks cleared while the records they point to still exist.
  ~PaymentEditorTest() override {
    NX_Status status;
    if (EditorOpen()) m_editor->ClosePages(status);
    m_editor = nullptr;
    if (m_mainAlive && *m_mainAlive) m_main->Close(0);
    AP_SetOpenPartyPicker(nullptr);
    AP_UserConfig::SetCurrent(nullptr);
    AP_ControlRecord::SetCurrent(nullptr);
  }

  // The arguments choose the mode: (-1, 0) is a new payment with a free customer, (customer, 0) a
  // new one fixed to that customer, and (-1, id) opens a stored payment. Calling it again replaces
  // the editor, so tests close the old pages first.
  AP_PaymentFrameSet* Open(int32_t customer, int32_t recId, double preset = 0) {
    m_editor = new AP_PaymentFrameSet;
    // Has to be set before OpenTxn, which builds the new payment.
    m_editor->SetPresetAmount(preset);
    NX_Status status;
    m_editor->OpenTxn(status, customer, recId);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    // Without a current page nothing has been opened, and there is no child to show.
    if (m_editor->CurrentPage()) m_main->OpenChild(m_editor.Get());
    m_driver.PumpUntilIdle();
    return m_editor.Get();
  }
  // The pointer alone says nothing, because the editor object stays held after its pages have
  // closed. The current page decides.
  bool EditorOpen() const { return m_editor && m_editor->CurrentPage() != nullptr; }
  // Checks the class name before casting, and answers null when another page, such as the memo, is
  // showing.
  AP_PaymentDetailsPage* Details() {
    NX_FramePage* page = m_editor->CurrentPage();
    return page && page->IsA(AP_PaymentDetailsPage::ClassName())
               ? static_cast<AP_PaymentDetailsPage*>(page)
               : nullptr;
  }
  // A payment stored on the device (or taken by the desktop).
  int32_t AddPayment(Origin origin, const std::vector<std::pair<std::string, std::string>>& extra) {
    return m_db.AddTxn(AP_TxnType::Payment, origin, m_acme, false, {}, extra);
  }
  // Needs an open page; tests that may have closed the editor check EditorOpen first.
  HWND Ctrl(int32_t id) { return m_editor->CurrentPage()->GetControl(id); }
  std::string Text(int32_t id) {
    char text[256] = {};
    GetWindowText(Ctrl(id), text, sizeof text);
    return text;
  }
  bool Enabled(int32_t id) { return IsWindowEnabled(Ctrl(id)); }
  bool Shown(int32_t id) { return IsWindowVisible(Ctrl(id)); }
  // Reads the database and not the editor's fields. A row that does not exist reads as "missing".
  std::string StoredText(int32_t recId, int32_t fieldId) { return Stored(8900, recId, fieldId); }
  // The control record keeps the id of the payment saved last. Tests that must see whether a save
  // happened set it to 0 beforehand.
  int32_t SavedRecId() { return m_control.GetInt(173); }
  // Calls the editor directly instead of tapping the button, which also works on a page where the
  // button is hidden.
  bool Save() {
    NX_Status status;
    const bool saved = m_editor->Save(status);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return saved;
  }
  // A new payment for Acme, paid by VISA, of the amount.
  void FillNew(const char* amount) {
    Open(-1, 0);
    g_pickedCustomer = m_acme;
    m_driver.Tap(AP_IDC_PAY_CUSTOMER);
    m_driver.Choose(AP_IDC_PAY_METHOD, "VISA");
    // An empty string leaves the amount field as it was opened. The pointer must not be null.
    if (*amount) m_driver.Type(AP_IDC_PAY_AMOUNT, amount);
  }

  DeviceDbBuilder m_db;
  AP_ControlRecord m_control;
  AP_UserConfig m_config;
  int32_t m_acme = 0, m_kitchen = 0;
  MainScreen* m_main = nullptr;
  std::shared_ptr<const bool> m_mainAlive;
  // Declared last, so it would be destroyed before the records it works with, though the
  // destructor already lets go of it.
  NX_Ptr<AP_PaymentFrameSet> m_editor;
};

TEST_F(PaymentEditorTest, OpenedForAnInvoicesCustomerItIsFixedPresetAndStoresTheNameBeforeTheColon) {
  Open(m_kitchen, 0, 101.25);
  ASSERT_NE(Details(), nullptr);
  // A customer given at opening cannot be changed, and the button for starting another payment is
  // hidden.
  EXPECT_FALSE(Enabled(AP_IDC_PAY_CUSTOMER));
  EXPECT_FALSE(Shown(AP_IDC_PAY_NEW));
  EXPECT_TRUE(Shown(AP_IDC_PAY_SAVE));
  EXPECT_EQ(Text(AP_IDC_PAY_AMOUNT), "101.25");
  EXPECT_EQ(Text(AP_IDC_PAY_REFERENCE_LABEL), "Ref/Cheque#:");
  m_driver.Choose(AP_IDC_PAY_METHOD, "Cheque");
  m_driver.Tap(AP_IDC_PAY_SAVE);
  const int32_t recId = SavedRecId();
  ASSERT_NE(recId, 0);
  // The reference keeps the job's own id, while the stored name is only the parent's, "Acme".
  EXPECT_EQ(StoredText(recId, 8909), std::to_string(m_kitchen));
  EXPECT_EQ(StoredText(recId, 8911), "Acme");
  EXPECT_EQ(StoredText(recId, 8914), "101.25");
  EXPECT_EQ(StoredText(recId, 8920), "1");
  // No month or year was chosen, so the expiry is stored as 0.
  EXPECT_EQ(StoredText(recId, 8918), "0");
}

TEST_F(PaymentEditorTest, TheChecksBeforeASaveRefuseWithTheirBoxesAndZeroSaves) {
  struct Case {
    bool customer;
    bool method;
    const char* amount;
    const char* caption;  // null: saved
    const char* text;
  };
  // An empty amount and an amount of zero are different cases: the first is refused, while "0.00"
  // is saved. Each refused row breaks exactly one rule, so the box that appears belongs to that
  // rule.
  const Case cases[] = {
      {true, true, "", "Amount Required", "Please enter an amount"},
      {true, true, "-1.00", "Invalid Amount",
       "QuickBooks will not allow a Payment with a negative total to sync."},
      {false, true, "5.00", "Name required",
       "Customer name is required.  Please select a customer name."},
      {true, false, "5.00", "Method required",
       "A Payment Method is required.  Please select a payment method."},
      {true, true, "0.00", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    // Cleared for each row, so the id left by an earlier save cannot pass for a save in this one.
    m_control.SetInt(173, 0);
    Open(-1, 0);
    g_pickedCustomer = m_acme;
    if (c.customer) m_driver.Tap(AP_IDC_PAY_CUSTOMER);
    if (c.method) m_driver.Choose(AP_IDC_PAY_METHOD, "VISA");
    if (*c.amount) m_driver.Type(AP_IDC_PAY_AMOUNT, c.amount);
    {
      MessageBoxScript boxes;
      // The row that saves adds no expected box, so its save must go through without one.
      if (c.caption) boxes.Expect(c.caption, c.text, IDOK);
      m_driver.Tap(AP_IDC_PAY_SAVE);
    }
    if (c.caption) {
      EXPECT_EQ(SavedRecId(), 0);
    } else {
      ASSERT_NE(SavedRecId(), 0);
      EXPECT_EQ(StoredText(SavedRecId(), 8914), "0.00");
    }
    NX_Status status;
    // Closes the pages so that the next row starts from a new payment and not from this row's
    // entries.
    m_editor->ClosePages(status);
  }
}

TEST_F(PaymentEditorTest, TheMethodRuleDisablesTheCardForCashChequesAndBarterAndReadOnlyPayments) {
  // VISA comes last on purpose for the check: the card fields are disabled by then, so the row
  // also proves that changing the method enables them again.
  const struct {
    const char* method;
    bool card;
  } cases[] = {{"Cheque", false}, {"Check", false}, {"cash", false}, {"Barter card", false},
               {"VISA", true}};
  Open(-1, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    m_driver.Choose(AP_IDC_PAY_METHOD, c.method);
    for (const int32_t id : {AP_IDC_PAY_CARD, AP_IDC_PAY_MONTH, AP_IDC_PAY_YEAR}) {
      EXPECT_EQ(Enabled(id), c.card) << id;
    }
  }
  // The rule ignores case and finds the word inside a longer name.
  EXPECT_TRUE(AP_MethodTakesNoCard("PETTY CASH"));
  EXPECT_FALSE(AP_MethodTakesNoCard("Mastercard"));
  // From the desktop: nothing may be changed, whatever the method.
  NX_Status status;
  m_editor->ClosePages(status);
  // This payment names a method too, so disabled fields here come from its origin and not from a
  // missing method.
  const int32_t desktop = AddPayment(Origin::kDesktop, {{"PaymentMethodRef_RecId", "1"}});
  Open(-1, desktop);
  for (const int32_t id : {AP_IDC_PAY_DATE, AP_IDC_PAY_CUSTOMER, AP_IDC_PAY_METHOD,
                           AP_IDC_PAY_AMOUNT, AP_IDC_PAY_REFERENCE, AP_IDC_PAY_CARD,
                           AP_IDC_PAY_MONTH, AP_IDC_PAY_YEAR}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
}

TEST_F(PaymentEditorTest, TheCardNumberShowsMaskedAndIsWrittenBackOnlyWhenChanged) {
  // All but the last four characters become x, one for one: "12345" has one character to hide and
  // gives "x2345". Four characters or fewer are shown unchanged.
  const struct {
    const char* number;
    const char* shown;
  } masks[] = {{kCard, "xxxxxxxxxxxx4444"}, {"12345", "x2345"}, {"1234", "1234"}, {"", ""}};
  for (const auto& m : masks) EXPECT_EQ(AP_MaskedCardNumber(m.number), m.shown) << m.number;
  EXPECT_EQ(AP_TypedCardNumber("4111 2222 3333 4444"), kCard);
  // 140 nines and a 1 make 141 digits once the space is dropped; the result is cut to 127.
  EXPECT_EQ(AP_TypedCardNumber(std::string(140, '9') + " 1").size(), 127u);

  const int32_t recId = AddPayment(Origin::kDevice, {{"CreditCardNumber", kCard},
                                                     {"PaymentMethodRef_RecId", "1"},
                                                     {"TotalAmount", "5.00"}});
  Open(-1, recId);
  EXPECT_EQ(Text(AP_IDC_PAY_CARD), "xxxxxxxxxxxx4444");
  // Saved without touching the card field, which holds the masked text. Writing that text back
  // would destroy the stored number, so the next check expects it whole.
  m_driver.Tap(AP_IDC_PAY_SAVE);
  EXPECT_EQ(StoredText(recId, 8917), kCard);  // untouched: kept whole
  m_driver.Type(AP_IDC_PAY_CARD, "5500 0000 0000 0004");
  m_driver.Tap(AP_IDC_PAY_SAVE);
  EXPECT_EQ(StoredText(recId, 8917), "5500000000000004");
  // After the save the field shows the mask of the new number, not the digits just typed.
  EXPECT_EQ(Text(AP_IDC_PAY_CARD), "xxxxxxxxxxxx0004");
}

TEST_F(PaymentEditorTest, TheExpiryRoundTripsAsTheLastDayOfItsMonth) {
  // The year list follows the device's clock: mid-2024.
  m_driver.Clock().SetLocalSeconds(1717243200);
  // The list runs from the year before the current one to fifteen years after it: for 2024, 2023
  // to 2039.
  EXPECT_EQ(AP_CardExpiryYears(2024).front(), 2023);
  EXPECT_EQ(AP_CardExpiryYears(2024).back(), 2039);
  // February tests the leap year, ending on the 29th in 2024 and on the 28th in 2025. With only a
  // month or only a year chosen there is no date, and 0 is stored.
  const struct {
    int32_t month;
    int32_t year;
    const char* date;  // the stored date, year-month-day; null: 0
  } cases[] = {{2, 2024, "2024-02-29"}, {2, 2025, "2025-02-28"}, {12, 2030, "2030-12-31"},
               {0, 2025, nullptr},      {2, 0, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year * 100 + c.month);
    FillNew("1.00");
    // The month list counts from 0, so February, month 2, is index 1.
    if (c.month) m_driver.ChooseIndex(AP_IDC_PAY_MONTH, c.month - 1);
    if (c.year) m_driver.Choose(AP_IDC_PAY_YEAR, std::to_string(c.year));
    m_driver.Tap(AP_IDC_PAY_SAVE);
    const int32_t recId = SavedRecId();
    ASSERT_NE(recId, 0);
    const int32_t stored = std::stoi(StoredText(recId, 8918));
    if (!c.date) {
      EXPECT_EQ(stored, 0);
    } else {
      NX_Date expected;
      ASSERT_TRUE(expected.ParseDate(c.date));
      EXPECT_EQ(stored, expected.Seconds());
    }
    NX_Status status;
    m_editor->ClosePages(status);
    m_driver.PumpUntilIdle();
    if (c.date) {
      // Shown again by value.
      Open(-1, recId);
      char month[8] = {};
      GetWindowText(Ctrl(AP_IDC_PAY_MONTH), month, sizeof month);
      char year[8] = {};
      GetWindowText(Ctrl(AP_IDC_PAY_YEAR), year, sizeof year);
      // Compared as a number, so the check holds whether the list shows the month with or without
      // a leading zero.
      EXPECT_EQ(std::stoi(month), c.month);
      EXPECT_EQ(std::string(year), std::to_string(c.year));
      m_editor->ClosePages(status);
      m_driver.PumpUntilIdle();
    }
  }
  // A year outside the list shows no selection.
  NX_Date old;
  ASSERT_TRUE(old.ParseDate("2010-05-31"));
  const int32_t recId = AddPayment(Origin::kDevice, {{"ExpirationDate", std::to_string(old.Seconds())}});
  Open(-1, recId);
  // CB_GETCURSEL answers -1 when nothing is selected. The month is still shown: May is index 5 - 1
  // = 4.
  EXPECT_EQ(SendMessage(Ctrl(AP_IDC_PAY_YEAR), CB_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(SendMessage(Ctrl(AP_IDC_PAY_MONTH), CB_GETCURSEL, 0, 0), 4);
}

TEST_F(PaymentEditorTest, ACustomerSelectionClearsThePlaceholderExpiry) {
  const int32_t recId = AddPayment(
      Origin::kDevice, {{"ExpirationDate", std::to_string(AP_PAYMENT_PLACEHOLDER_EXPIRY)}});
  Open(-1, recId);
  // Opening alone leaves the placeholder in the field; choosing a customer is what clears it.
  EXPECT_EQ(m_editor->FieldById(8918)->GetI32(), AP_PAYMENT_PLACEHOLDER_EXPIRY);
  g_pickedCustomer = m_kitchen;
  m_driver.Tap(AP_IDC_PAY_CUSTOMER);
  EXPECT_EQ(m_editor->FieldById(8918)->GetI32(), 0);
  EXPECT_EQ(m_editor->FieldById(8909)->GetI32(), m_kitchen);
}

TEST_F(PaymentEditorTest, DeleteClosesANewPaymentAsksForASavedOneAndRefusesADesktopOne) {
  // A new payment has no stored row, so Delete simply closes the editor.
  Open(-1, 0);
  {
    MessageBoxScript boxes;  // no box
    m_driver.Tap(AP_IDC_PAY_DELETE);
  }
  EXPECT_FALSE(EditorOpen());
  const int32_t saved = AddPayment(Origin::kDevice, {});
  Open(-1, saved);
  {
    MessageBoxScript boxes;
    boxes.Expect("Delete Payment", "Do you want to delete this Payment?", IDNO);
    m_driver.Tap(AP_IDC_PAY_DELETE);
  }
  // Answering No leaves the editor open on the same payment.
  EXPECT_TRUE(EditorOpen());
  {
    MessageBoxScript boxes;
    boxes.Expect("Delete Payment", "Do you want to delete this Payment?", IDYES);
    m_driver.Tap(AP_IDC_PAY_DELETE);
  }
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(StoredText(saved, 8901), "missing");
  const int32_t desktop = AddPayment(Origin::kDesktop, {{"Memo", "from the office"}});
  Open(-1, desktop);
  EXPECT_FALSE(Enabled(AP_IDC_PAY_AMOUNT));
  {
    MessageBoxScript boxes;
    boxes.Expect("Cannot delete this Payment", "This Payment has been sent to QuickBooks.", IDOK);
    m_driver.Tap(AP_IDC_PAY_DELETE);
  }
  // The row still exists after the refusal, and the editor is still open, so the test can go on to
  // the memo page.
  EXPECT_EQ(StoredText(desktop, 8901), std::to_string(desktop));
  m_driver.Tap(AP_IDC_PAY_NEXT);
  ASSERT_EQ(m_editor->CurrentPage()->GetDialogId(), AP_IDD_PAYMENT_MEMO);
  EXPECT_FALSE(Enabled(AP_IDC_PAYMEMO_MEMO));
  EXPECT_FALSE(Shown(AP_IDC_PAYMEMO_SAVE));
  // Its save writes nothing.
  m_editor->FieldById(8919)->FromString("changed");
  // The memo control is disabled, so the field was changed directly. Save still answers true for a
  // desktop payment, and only the stored memo shows that nothing was written.
  EXPECT_TRUE(Save());
  EXPECT_EQ(StoredText(desktop, 8919), "from the office");
}

TEST_F(PaymentEditorTest, AfterASaveTheLogAndTheStatusHoldNoMoreThanTheLastFourDigits) {
  // Created before the payment is filled in, so that the lines logged while typing and saving are
  // caught as well.
  LogCapture log;
  FillNew("7.00");
  m_driver.Type(AP_IDC_PAY_CARD, "4111 2222 3333 4444");
  m_driver.Tap(AP_IDC_PAY_SAVE);
  ASSERT_NE(SavedRecId(), 0);
  // The full number is stored, so its absence from the texts below is not because it was never
  // entered.
  EXPECT_EQ(StoredText(SavedRecId(), 8917), kCard);
  std::string all = m_driver.Dump();
  for (const std::string& line : log.Lines()) all += line + "\n";
  for (const char* part : {"4111", "2222", "3333", "41112222"}) {
    EXPECT_EQ(all.find(part), std::string::npos) << part << "\n" << all;
  }
  // Guards the search itself: if the collected text were empty, the checks above would pass
  // without proving anything. The last four digits must be found in it.
  EXPECT_NE(all.find("4444"), std::string::npos);
}

TEST_F(PaymentEditorTest, WithoutARecordIdNewFailsAndNothingIsWritten) {
  const int32_t recId = AddPayment(Origin::kDevice, {{"TotalAmount", "3.00"}});
  Open(-1, recId);
  // Used up only now, with a stored payment already open, so that the failure happens at New.
  m_control.SetInt(CTRL_NEXT_REC_ID, INT32_MAX);
  {
    MessageBoxScript boxes;
    boxes.Expect("", NX_FrameSet::kNoRecIdText, IDOK);
    m_driver.Tap(AP_IDC_PAY_NEW);
  }
  // The failed New leaves the editor on the payment it was showing, and no row is written under
  // the id -1.
  EXPECT_FALSE(m_editor->IsNew());
  EXPECT_EQ(m_editor->FieldById(8901)->GetI32(), recId);
  EXPECT_EQ(StoredText(-1, 8901), "missing");
}

TEST_F(PaymentEditorTest, AnEmptyMemoRaisesTheInputPanelAndClosingLowersIt) {
  // SipGetInfo needs the structure's size filled in before the call. If the call fails, the panel
  // counts as down.
  const auto panelUp = [] {
    SIPINFO info;
    info.cbSize = sizeof info;
    return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON) != 0;
  };
  Open(-1, 0);
  m_driver.Tap(AP_IDC_PAY_NEXT);
  ASSERT_EQ(m_editor->CurrentPage()->GetDialogId(), AP_IDD_PAYMENT_MEMO);
  EXPECT_TRUE(panelUp());
  // The panel types into the control that has the focus, so the memo must have it when the panel
  // comes up.
  EXPECT_EQ(GetFocus(), Ctrl(AP_IDC_PAYMEMO_MEMO));
  m_driver.Tap(AP_IDC_PAYMEMO_CLOSE);
  EXPECT_FALSE(EditorOpen());
  // The panel belongs to the whole device and not to the page, so it would stay up over other
  // screens if closing did not lower it.
  EXPECT_FALSE(panelUp());
}

}  // namespace
