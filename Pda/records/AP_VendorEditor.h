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

#include "Pda/core/AP_RecordEditor.h"

// The page dialogs, in page order.
constexpr uint16_t AP_IDD_VENDOR_CONTACT = 790;
constexpr uint16_t AP_IDD_VENDOR_ADDRESS = 793;
constexpr uint16_t AP_IDD_VENDOR_ACCOUNT = 794;
constexpr uint16_t AP_IDD_VENDOR_NOTES = 795;

// The commands of the pages: the shared ones (AP_RecordCommand), then Create PO.
enum class AP_VendorCommand : int32_t {
  AP_RECORD_COMMANDS,
  CreatePO,
};
constexpr int kVendorCommandCount = 9;
static_assert(static_cast<int>(AP_VendorCommand::CreatePO) + 1 == kVendorCommandCount &&
              kVendorCommandCount <= kRecordCommandMax);

using AP_VendorPageInfo = AP_RecordPageInfo;
constexpr int32_t kVendorPageCount = 4;
// The pages in page order.
const AP_VendorPageInfo* AP_VendorPages();
const AP_VendorPageInfo* AP_VendorPageInfoOf(uint16_t dialogId);
// The editor's binding table (25 rows) and a page's layout rows.
const NX_BindingTableRow* AP_VendorBindingTable();
const NX_LayoutRow* AP_VendorPageLayout(uint16_t dialogId);
// What the vendor editor is made of.
const AP_RecordEditorKind& AP_VendorEditorKind();

class AP_VendorFrameSet : public AP_RecordFrameSet {
  NX_DECLARE_CLASS(AP_VendorFrameSet, AP_RecordFrameSet)

 public:
  AP_VendorFrameSet();

  static const NX_PageTableRow* GetPageTable();
  // The save checks, then the write; true when saved. A refused check told the user and
  // answers false with the status clear.
  bool Save(NX_Status& status) override;

  // The user's VendorPermission mask.
  static int32_t Permission();
};

// The page base of the vendor editor (AP_RecordEditorPage).
class AP_VendorPage : public AP_RecordEditorPage {
  NX_DECLARE_CLASS(AP_VendorPage, AP_RecordEditorPage)

 public:
  AP_VendorPage(uint16_t dialogId, AP_VendorFrameSet* frameSet)
      : AP_RecordEditorPage(dialogId, frameSet) {}
  AP_VendorFrameSet* Editor() const;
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

 protected:
  void SetUp() override;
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
