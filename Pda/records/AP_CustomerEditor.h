// The customer editor: one record of the device's Customer table (customers and jobs alike) on
// six pages (contact details, bill address, ship address, sale details, job details and the
// notes, a sub-page), with the save checks (a name, no ':' in it, US or Canadian state codes, a
// unique full name), new jobs under a customer down to the deepest sub-level, and the commands
// that start an invoice, estimate or credit memo for the customer shown (through the
// transaction-editor slot, AP_MakeTxnEditor).
//
// Every permission question goes through the edit policy (AP_EditPolicy.h): what a page shows
// and opens, New, New Job, the create commands and the balance. The change right is enforced
// at the save as well: a customer the user may not change is never written.
//
// A renamed customer's jobs get their new full names only once the customer itself was
// stored, so a refused or failed save leaves every descendant as it was.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "Pda/core/AP_RecordEditor.h"

// The page dialogs, in page order.
constexpr uint16_t AP_IDD_CUSTOMER_CONTACT = 736;
constexpr uint16_t AP_IDD_CUSTOMER_BILL = 754;
constexpr uint16_t AP_IDD_CUSTOMER_SHIP = 755;
constexpr uint16_t AP_IDD_CUSTOMER_SALE = 757;
constexpr uint16_t AP_IDD_CUSTOMER_JOB = 758;
constexpr uint16_t AP_IDD_CUSTOMER_NOTES = 753;
// The job status texts, one a line.
constexpr uint32_t AP_IDS_JOB_STATUS = 1001;

// The commands of the pages: the shared ones (AP_RecordCommand), then the customer's own.
enum class AP_CustomerCommand : int32_t {
  AP_RECORD_COMMANDS,
  CreateEstimate,
  CreateInvoice,
  CreateCreditMemo,
  NewJob,
  CopyBillAddress,
};
constexpr int kCustomerCommandCount = 13;
static_assert(static_cast<int>(AP_CustomerCommand::CopyBillAddress) + 1 == kCustomerCommandCount &&
              kCustomerCommandCount <= kRecordCommandMax);

using AP_CustomerPageInfo = AP_RecordPageInfo;
// The pages in page order (six).
const AP_CustomerPageInfo* AP_CustomerPages();
constexpr int32_t kCustomerPageCount = 6;
const AP_CustomerPageInfo* AP_CustomerPageInfoOf(uint16_t dialogId);
// The editor's binding table (38 rows) and a page's layout rows.
const NX_BindingTableRow* AP_CustomerBindingTable();
const NX_LayoutRow* AP_CustomerPageLayout(uint16_t dialogId);
// What the customer editor is made of.
const AP_RecordEditorKind& AP_CustomerEditorKind();

class AP_CustomerFrameSet : public AP_RecordFrameSet {
  NX_DECLARE_CLASS(AP_CustomerFrameSet, AP_RecordFrameSet)

 public:
  AP_CustomerFrameSet();

  static const NX_PageTableRow* GetPageTable();
  // The save checks, then the write (see the header comment); true when saved. A refused
  // check told the user and answers false with the status clear.
  bool Save(NX_Status& status) override;

  // Reads every bound control into the working record, sets its own full name and IsActive.
  // *descendantsStale: whether stored jobs below it need new full names once it is stored.
  bool PrepareSave(NX_Status& status, bool* descendantsStale);

  // The user's CustomerPermission mask.
  static int32_t Permission();
};

// The page base of the customer editor (AP_RecordEditorPage).
class AP_CustomerPage : public AP_RecordEditorPage {
  NX_DECLARE_CLASS(AP_CustomerPage, AP_RecordEditorPage)

 public:
  AP_CustomerPage(uint16_t dialogId, AP_CustomerFrameSet* frameSet)
      : AP_RecordEditorPage(dialogId, frameSet) {}
  AP_CustomerFrameSet* Editor() const;
};

class AP_CustomerContactPage : public AP_CustomerPage {
 public:
  explicit AP_CustomerContactPage(AP_CustomerFrameSet* frameSet)
      : AP_CustomerPage(AP_IDD_CUSTOMER_CONTACT, frameSet) {}
  void EnableFields(bool enable) override;
  // New Job: a job under the customer shown, with the customer's copied fields; it is written
  // at its first save. False when refused or failed (the user was told).
  bool CreateJob();

 protected:
  void NewRecord() override;
  bool OnPageCommand(int command) override;
};

class AP_CustomerBillAddressPage : public AP_CustomerPage {
 public:
  explicit AP_CustomerBillAddressPage(AP_CustomerFrameSet* frameSet)
      : AP_CustomerPage(AP_IDD_CUSTOMER_BILL, frameSet) {}

 protected:
  void SetUp() override;
};

class AP_CustomerShipAddressPage : public AP_CustomerPage {
 public:
  explicit AP_CustomerShipAddressPage(AP_CustomerFrameSet* frameSet)
      : AP_CustomerPage(AP_IDD_CUSTOMER_SHIP, frameSet) {}
  // Puts the bill address into the ship edits (not the shared company); nothing is saved.
  // Only on an editable page.
  void CopyBillAddress();

 protected:
  void SetUp() override;
  bool OnPageCommand(int command) override;
};

class AP_CustomerSaleDetailsPage : public AP_CustomerPage {
 public:
  explicit AP_CustomerSaleDetailsPage(AP_CustomerFrameSet* frameSet)
      : AP_CustomerPage(AP_IDD_CUSTOMER_SALE, frameSet) {}
  void EnableFields(bool enable) override;

 protected:
  void SetUp() override;
  void AfterAccess() override;
};

class AP_CustomerJobPage : public AP_CustomerPage {
 public:
  explicit AP_CustomerJobPage(AP_CustomerFrameSet* frameSet)
      : AP_CustomerPage(AP_IDD_CUSTOMER_JOB, frameSet) {}

 protected:
  void SetUp() override;
  void AfterAccess() override;
};

class AP_CustomerNotesPage : public AP_CustomerPage {
 public:
  explicit AP_CustomerNotesPage(AP_CustomerFrameSet* frameSet)
      : AP_CustomerPage(AP_IDD_CUSTOMER_NOTES, frameSet) {}

 protected:
  void AfterAccess() override { EnableFields(false); }  // notes are shown, not edited
};

// Controls the pages use besides the bound ones.
constexpr int32_t AP_IDC_CUST_STATE_LABEL_BILL = 1806;
constexpr int32_t AP_IDC_CUST_STATE_LABEL_SHIP = 1808;
constexpr int32_t AP_IDC_CUST_TAX_ITEM_LABEL = 1807;
constexpr int32_t AP_IDC_CUST_BALANCE_LABEL = 1809;
constexpr int32_t AP_IDC_CUST_HOME_736 = 1110;
constexpr int32_t AP_IDC_CUST_GREY_ARROW_736 = 1125;
constexpr int32_t AP_IDC_CUST_GREY_ARROW_758 = 1203;
constexpr int32_t AP_IDC_CUST_NOTES_758 = 1201;
constexpr int32_t AP_IDC_CUST_SCROLL_757 = 1190;
constexpr int32_t AP_IDC_CUST_SCROLL_758 = 1192;
constexpr int32_t AP_IDC_CUST_SCROLL_753 = 1131;

// Registers the list and the editor with the handheld program: their screens and resources,
// the main window's Customers tile and the customer picker slot.
void AP_RegisterCustomerScreens();
// Adds the dialogs, menus, menu bars, strings and pictures of the list and the editor.
void AP_AddCustomerResources(plat::HINSTANCE module);

#endif  // NX_BUILD_PDA
