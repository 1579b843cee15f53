// The vendor editor: one record of the device's Vendor table on four pages (contact details,
// address, account details and the notes, a sub-page), with the save checks (a name, no ':' in
// it, the 1099 details, a US or Canadian state code, a name unique among vendors) and the
// command that starts a purchase order for the vendor shown (through the transaction-editor
// slot, AP_MakeTxnEditor).
//
// Every permission question goes through the edit policy (AP_EditPolicy.h). The change right is
// enforced at the save as well: a stored vendor the user may not change is never written.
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
constexpr uint16_t AP_IDD_VENDOR_CONTACT = 790;
constexpr uint16_t AP_IDD_VENDOR_ADDRESS = 793;
constexpr uint16_t AP_IDD_VENDOR_ACCOUNT = 794;
constexpr uint16_t AP_IDD_VENDOR_NOTES = 795;

// The commands of the pages (each picture has the id of the menu item that does the same).
enum class AP_VendorCommand : int32_t {
  Save,
  Undo,
  New,
  Close,
  Home,
  NextPage,
  PrevPage,
  Notes,
  CreatePO,
};
constexpr int kVendorCommandCount = 9;

// One page: its dialog, menu bar, caption, the heading in its dialog, what its fields follow,
// the control that takes the focus, its command ids (0: the page has none) and the commands
// whose pictures do not react to taps (bits by command).
struct AP_VendorPageInfo {
  uint16_t dialogId;
  uint32_t menuBarId;
  const char* caption;
  const char* heading;
  AP_RecordPage kind;
  int32_t focusId;
  uint16_t ids[kVendorCommandCount];
  uint32_t tapless;
  uint16_t Id(AP_VendorCommand command) const { return ids[static_cast<int>(command)]; }
};
constexpr int32_t kVendorPageCount = 4;
// The pages in page order.
const AP_VendorPageInfo* AP_VendorPages();
const AP_VendorPageInfo* AP_VendorPageInfoOf(uint16_t dialogId);
// The editor's binding table (25 rows) and a page's layout rows.
const NX_BindingTableRow* AP_VendorBindingTable();
const NX_LayoutRow* AP_VendorPageLayout(uint16_t dialogId);

class AP_VendorFrameSet : public NX_FrameSet {
  NX_DECLARE_CLASS(AP_VendorFrameSet, NX_FrameSet)

 public:
  AP_VendorFrameSet();

  // Builds the record set and the pages and shows the record (0: a new vendor) on the first
  // page; a failure is in the status, and the opener then closes the pages (ClosePages).
  void Open(NX_Status& status, int32_t recId) override;
  const NX_BindingTableRow* GetBindingTable() override;
  static const NX_PageTableRow* GetPageTable();
  int32_t NewRecId() override;
  // NX_FrameSet::New; true when it started a record and the status is clear.
  bool New(NX_Status& status) override;
  // The save checks, then the write; true when saved. A refused check told the user and
  // answers false with the status clear.
  bool Save(NX_Status& status) override;
  NX_Schema* GetSchema() override;
  // The working record's IsActive set.
  void MarkActive();
  // Starts a new purchase order for the vendor shown, after asking and saving.
  void CreatePurchaseOrder(NX_Status& status);

  // The user's VendorPermission mask.
  static int32_t Permission();
  // The working record's number field (0 without a record).
  int32_t WorkingInt(int32_t fieldId);
};

// The page base: the controls of the dialog wrapped, the commands of the page routed, the
// access state set in Init.
class AP_VendorPage : public NX_FramePage {
  NX_DECLARE_CLASS(AP_VendorPage, NX_FramePage)

 public:
  AP_VendorPage(uint16_t dialogId, AP_VendorFrameSet* frameSet);

  bool Init() override;
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  const NX_LayoutRow* GetLayoutTable() override;
  // The layout rows, then the controls the page hid stay hidden.
  void LayoutControls(int32_t width, int32_t height, int32_t placement) override;
  // Enables or disables the page's data controls (the window itself stays enabled).
  virtual void EnableFields(bool enable);

  AP_VendorFrameSet* Editor() const;
  const AP_VendorPageInfo& Info() const { return *m_info; }
  int32_t Permission() const { return m_permission; }
  const AP_RecordPageAccess& Access() const { return m_access; }

 protected:
  // After the access state.
  virtual void AfterAccess() {}
  // The page's New command.
  virtual void NewRecord();
  void ShowControl(int32_t id, bool show);
  void EnableControl(int32_t id, bool enable);
  void FocusControl(int32_t id);

  std::vector<std::unique_ptr<NX_Wnd>> m_controls;
  std::vector<int32_t> m_controlIds;

 private:
  void ApplyAccess();

  std::set<int32_t> m_hidden;  // controls the page hid
  const AP_VendorPageInfo* m_info;
  int32_t m_permission = 0;
  AP_RecordPageAccess m_access;
};

class AP_VendorContactPage : public AP_VendorPage {
 public:
  explicit AP_VendorContactPage(AP_VendorFrameSet* frameSet)
      : AP_VendorPage(AP_IDD_VENDOR_CONTACT, frameSet) {}

 protected:
  void NewRecord() override;
};

class AP_VendorAddressPage : public AP_VendorPage {
 public:
  explicit AP_VendorAddressPage(AP_VendorFrameSet* frameSet)
      : AP_VendorPage(AP_IDD_VENDOR_ADDRESS, frameSet) {}
  bool Init() override;

 protected:
  void AfterAccess() override;
};

class AP_VendorAccountPage : public AP_VendorPage {
 public:
  explicit AP_VendorAccountPage(AP_VendorFrameSet* frameSet)
      : AP_VendorPage(AP_IDD_VENDOR_ACCOUNT, frameSet) {}
  void EnableFields(bool enable) override { EnableAccountFields(enable, true); }
  // The type and terms combos, the credit limit, the tax id and the 1099 box; with allFields
  // also the name on check, the account and the email (and the hidden ABN edit).
  void EnableAccountFields(bool enable, bool allFields);

 protected:
  void AfterAccess() override;
};

class AP_VendorNotesPage : public AP_VendorPage {
 public:
  explicit AP_VendorNotesPage(AP_VendorFrameSet* frameSet)
      : AP_VendorPage(AP_IDD_VENDOR_NOTES, frameSet) {}

 protected:
  void AfterAccess() override;
};

// Controls the pages use besides the bound ones.
constexpr int32_t AP_IDC_VEND_STATE_LABEL = 1815;
constexpr int32_t AP_IDC_VEND_ABN_LABEL = 1873;
constexpr int32_t AP_IDC_VEND_ABN = 1007;
constexpr int32_t AP_IDC_VEND_TAX_ID_LABEL = 1874;
constexpr int32_t AP_IDC_VEND_GREY_PREV_790 = 1350;
constexpr int32_t AP_IDC_VEND_GREY_NEXT_794 = 1384;
constexpr int32_t AP_IDC_VEND_HOME_795 = 1393;
constexpr int32_t AP_IDC_VEND_SCROLL_795 = 1397;

// Registers the Vendors list, the vendor editor and the Accounts list with the handheld
// program: their screens and resources, the main window's Vendors tile and the vendor and
// account picker slots.
void AP_RegisterVendorScreens();
// Adds the dialogs, menus, menu bars, strings and pictures of the lists and the editor.
void AP_AddVendorResources(plat::HINSTANCE module);

#endif  // NX_BUILD_PDA
