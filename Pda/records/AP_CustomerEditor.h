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
#include <memory>
#include <set>
#include <vector>

#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Status.h"
#include "Pda/core/AP_EditPolicy.h"

// The page dialogs, in page order.
constexpr uint16_t AP_IDD_CUSTOMER_CONTACT = 736;
constexpr uint16_t AP_IDD_CUSTOMER_BILL = 754;
constexpr uint16_t AP_IDD_CUSTOMER_SHIP = 755;
constexpr uint16_t AP_IDD_CUSTOMER_SALE = 757;
constexpr uint16_t AP_IDD_CUSTOMER_JOB = 758;
constexpr uint16_t AP_IDD_CUSTOMER_NOTES = 753;
// The job status texts, one a line.
constexpr uint32_t AP_IDS_JOB_STATUS = 1001;

// The commands of the pages (each picture has the id of the menu item that does the same).
enum class AP_CustomerCommand : int32_t {
  Save,
  Undo,
  New,
  Close,
  Home,
  NextPage,
  PrevPage,
  Notes,
  CreateEstimate,
  CreateInvoice,
  CreateCreditMemo,
  NewJob,
  CopyBillAddress,
};
constexpr int kCustomerCommandCount = 13;

// One page: its dialog, menu bar, caption, the heading in its dialog, what its fields follow,
// the control that takes the focus, its command ids (0: the page has none) and the commands
// whose pictures do not react to taps (bits by command).
struct AP_CustomerPageInfo {
  uint16_t dialogId;
  uint32_t menuBarId;
  const char* caption;
  const char* heading;
  AP_RecordPage kind;
  int32_t focusId;
  uint16_t ids[kCustomerCommandCount];
  uint32_t tapless;
  uint16_t Id(AP_CustomerCommand command) const { return ids[static_cast<int>(command)]; }
};
// The pages in page order (six).
const AP_CustomerPageInfo* AP_CustomerPages();
constexpr int32_t kCustomerPageCount = 6;
const AP_CustomerPageInfo* AP_CustomerPageInfoOf(uint16_t dialogId);
// The editor's binding table (38 rows) and a page's layout rows.
const NX_BindingTableRow* AP_CustomerBindingTable();
const NX_LayoutRow* AP_CustomerPageLayout(uint16_t dialogId);

class AP_CustomerFrameSet : public NX_FrameSet {
  NX_DECLARE_CLASS(AP_CustomerFrameSet, NX_FrameSet)

 public:
  AP_CustomerFrameSet();

  // Builds the record set and the pages and shows the record (0: a new customer) on the first
  // page; a failure is in the status, and the opener then closes the pages (ClosePages).
  void Open(NX_Status& status, int32_t recId) override;
  const NX_BindingTableRow* GetBindingTable() override;
  static const NX_PageTableRow* GetPageTable();
  int32_t NewRecId() override;
  // NX_FrameSet::New; true when it started a record and the status is clear.
  bool New(NX_Status& status) override;
  // The save checks, then the write (see the header comment); true when saved. A refused
  // check told the user and answers false with the status clear.
  bool Save(NX_Status& status) override;
  NX_Schema* GetSchema() override;

  // Reads every bound control into the working record, sets its own full name and IsActive.
  // *descendantsStale: whether stored jobs below it need new full names once it is stored.
  bool PrepareSave(NX_Status& status, bool* descendantsStale);

  // Start a new transaction of that kind for the customer shown, after asking and saving.
  void CreateInvoice(NX_Status& status);
  void CreateEstimate(NX_Status& status);
  void CreateCreditMemo(NX_Status& status);

  // The user's CustomerPermission mask.
  static int32_t Permission();
  // The working record's number field (0 without a record).
  int32_t WorkingInt(int32_t fieldId);

 private:
  void CreateTxn(NX_Status& status, AP_TxnType type);
};

// The page base: the controls of the dialog wrapped, the commands of the page routed, the
// access state set in Init.
class AP_CustomerPage : public NX_FramePage {
  NX_DECLARE_CLASS(AP_CustomerPage, NX_FramePage)

 public:
  AP_CustomerPage(uint16_t dialogId, AP_CustomerFrameSet* frameSet);

  bool Init() override;
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  const NX_LayoutRow* GetLayoutTable() override;
  // The layout rows, then the controls the page hid stay hidden.
  void LayoutControls(int32_t width, int32_t height, int32_t placement) override;
  // Enables or disables the page's data controls (the window itself stays enabled).
  virtual void EnableFields(bool enable);

  AP_CustomerFrameSet* Editor() const;
  const AP_CustomerPageInfo& Info() const { return *m_info; }
  // The CustomerPermission read in Init.
  int32_t Permission() const { return m_permission; }
  // What the policy lets the page do with the record shown when Init ran.
  const AP_RecordPageAccess& Access() const { return m_access; }

 protected:
  // Page-specific set-up, before the access state.
  virtual void SetUp() {}
  // After the access state.
  virtual void AfterAccess() {}
  // The page's New command.
  virtual void NewRecord();
  // The page's own commands (New Job, Copy Bill Address); false for others.
  virtual bool OnPageCommand(AP_CustomerCommand command) { return false; }
  void ShowControl(int32_t id, bool show);
  void EnableControl(int32_t id, bool enable);
  void FocusControl(int32_t id);
  // The wrapper of a bound control; null when the page has none of that id.
  NX_Wnd* BoundControl(int32_t id) const;
  // The access state of the page (end of Init).
  void ApplyAccess();

  std::vector<std::unique_ptr<NX_Wnd>> m_controls;
  std::vector<int32_t> m_controlIds;

 private:
  std::set<int32_t> m_hidden;  // controls the page hid
  const AP_CustomerPageInfo* m_info;
  int32_t m_permission = 0;
  AP_RecordPageAccess m_access;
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
  bool OnPageCommand(AP_CustomerCommand command) override;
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
  bool OnPageCommand(AP_CustomerCommand command) override;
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
