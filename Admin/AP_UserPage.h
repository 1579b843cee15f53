// AP_UserPage: the main window's second tab, where the handheld users are configured. Users are
// not typed in: RefreshDeviceUsers takes them from the device software of this computer (the
// HotSync users of the Palm install helper and the partnerships of the ActiveSync service
// utility, platform/palm/plat_instaide.h and platform/rapi/plat_ceutil.h), creating each new
// one with the new-user defaults and offering to remove the users the software no longer knows.
//
// The page shows one user at a time: a combo box of the users (name and device type, RecId as
// item data; removed users are not listed), eight settings tabs bound to the user's UserConfig
// record through the page's record set, and Apply, Cancel, Close, "Refresh user data..." and
// "Upgrade/Install application to PDA..." (the install utility, AP_InstallDlg.h). Apply
// assigns the user to a company (creating the user's database beside the company's server
// database, AP_AdminApp::UserDbPath) and marks for the next sync what must be sent to the
// device again.
//
// Writes refuse while another program or a batch owns the databases and hold the pages' work
// hold (DbWorkHold) while they write. Every UserConfig field is addressed by its id.
//
// Ownership: the main window owns the page; the page owns its record set (while its window
// exists) and its tabs. Threads: the user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_StringArray.h"
#include "NX_Common_V1/NX_TabCtrl.h"
#include "datamodel/CustomerFilter.h"
#include "platform/win/plat_win_types.h"

// Dialogs: the page and its eight tabs, in tab order.
inline constexpr uint16_t AP_IDD_USER_SETTINGS = 152;
inline constexpr uint16_t AP_IDD_USER_CUSTOMERS = 153;
inline constexpr uint16_t AP_IDD_USER_VENDORS = 154;
inline constexpr uint16_t AP_IDD_USER_ITEMS = 155;
inline constexpr uint16_t AP_IDD_USER_INVOICES = 156;
inline constexpr uint16_t AP_IDD_USER_CREDIT_MEMOS = 157;
inline constexpr uint16_t AP_IDD_USER_ESTIMATES = 158;
inline constexpr uint16_t AP_IDD_USER_PURCHASE_ORDERS = 159;
// The page's controls.
inline constexpr int32_t AP_IDC_USER_COMBO = 1067;
inline constexpr int32_t AP_IDC_USER_TABS = 1057;
inline constexpr int32_t AP_IDC_USER_APPLY = 1;
inline constexpr int32_t AP_IDC_USER_CANCEL = 2;
inline constexpr int32_t AP_IDC_USER_CLOSE = 1028;
inline constexpr int32_t AP_IDC_USER_REFRESH = 1176;
inline constexpr int32_t AP_IDC_USER_INSTALL = 1154;
// Settings: the company combo, the four layout combos and their Edit... buttons.
inline constexpr int32_t AP_IDC_USER_COMPANY = 1076;
inline constexpr int32_t AP_IDC_USER_LAYOUT_CREDIT_MEMO = 1188;
inline constexpr int32_t AP_IDC_USER_LAYOUT_ESTIMATE = 1189;
inline constexpr int32_t AP_IDC_USER_LAYOUT_INVOICE = 1190;
inline constexpr int32_t AP_IDC_USER_LAYOUT_PURCHASE_ORDER = 1191;
inline constexpr int32_t AP_IDC_USER_EDIT_ESTIMATE = 1193;
inline constexpr int32_t AP_IDC_USER_EDIT_INVOICE = 1194;
inline constexpr int32_t AP_IDC_USER_EDIT_PURCHASE_ORDER = 1195;
inline constexpr int32_t AP_IDC_USER_EDIT_CREDIT_MEMO = 1196;
// Customer and Vendor: the three permission boxes; Customer: the two filter lists and their
// radio pairs.
inline constexpr int32_t AP_IDC_USER_EDIT_DETAILS = 1068;
inline constexpr int32_t AP_IDC_USER_CREATE_NEW = 1069;
inline constexpr int32_t AP_IDC_USER_VIEW_BALANCE = 1070;
inline constexpr int32_t AP_IDC_USER_SALES_REPS = 1137;
inline constexpr int32_t AP_IDC_USER_CUSTOMER_TYPES = 1139;
inline constexpr int32_t AP_IDC_USER_TYPES_ALL = 1141;
inline constexpr int32_t AP_IDC_USER_TYPES_FILTER = 1142;
inline constexpr int32_t AP_IDC_USER_REPS_ALL = 1143;
inline constexpr int32_t AP_IDC_USER_REPS_FILTER = 1144;

// The device type and name of a user of the device software.
struct AP_DeviceUser {
  NX_String name;
  int32_t pdaType = 0;
};

class AP_UserPage : public NX_TabCtrlPage {
  NX_DECLARE_CLASS(AP_UserPage, NX_TabCtrlPage)

 public:
  static constexpr int32_t kTabCount = 8;

  explicit AP_UserPage(NX_Wnd* parent);
  ~AP_UserPage() override;

  bool OnCommand(plat::WPARAM id) override;
  bool OnInitDialog() override;
  // A sync may have rewritten the layouts and next numbers: with one of the tabs that show
  // them selected and no unapplied edits, the record is read again.
  void Refresh() override;
  void DeInit() override;
  // Apply: the record written, or the failure shown.
  void SaveChanges() override;
  // Cancel: the stored record shown again (the customer filter too).
  void DiscardChanges() override;
  bool QuerySaveChanges() override;

  // Writes the selected user's record from all tabs; false with the status set (nothing
  // written) on a failure. Answering No to the company-change warning writes nothing and
  // leaves the page changed (true, *kept set).
  bool Apply(NX_Status& status, bool* kept = nullptr);
  // Asks whether to save a changed record; false when saving failed or the company change was
  // answered No (the edits then stay).
  bool PromptSaveChanges();
  void OnUserSelected();
  // True, with ERR_SYNC_IN_PROGRESS in the status, while anybody owns the databases.
  bool SyncInProgress(NX_Status& status);
  // Creates the user database at the path (its tables made).
  bool CreateUserDatabase(NX_Status& status, const NX_Path& path);
  void LogRecord(NX_Status& status, const char* prefix, NX_Record& record);
  // "Refresh user data...": deletes the user's database and marks what the device must get
  // again; a timer-initiated company's batch is queued to rebuild it.
  void ForceDataRefresh();
  // "Upgrade/Install application to PDA...": offers to save a changed record, then opens the
  // install utility for the selected user (by RecId).
  void InstallToDevice();
  void ShowUserControls();
  void HideUserControls();
  // Remembers the position of the first user of that name (case-sensitive) for the page's
  // next showing; false when there is none.
  bool PreselectUser(const NX_String& name);

  // ---- device user discovery ----
  // The whole discovery; false only when the users cannot be opened (shown in a box).
  bool RefreshDeviceUsers();
  // The HotSync users; false (status set, logged) when the library could not be loaded.
  bool GetHotSyncUsers(NX_Status& status, NX_StringArray& names);
  // The ActiveSync partnerships' names; false when the library or an entry point is missing.
  bool GetActiveSyncUsers(NX_Status& status, NX_StringArray& names);
  void AddDeviceUsers(const NX_StringArray& names, NX_Recordset& users, int32_t pdaType);
  void RemoveUnknownUsers(const NX_StringArray& names, NX_Recordset& users, int32_t pdaType);
  bool FindUserByName(NX_Status& status, NX_Recordset& users, const NX_String& name);
  bool AddUser(NX_Status& status, NX_Recordset& users, const NX_String& name, int32_t pdaType);

  // The record set the tabs bind to; null while the page has no window.
  NX_BoundRecordset* Users() { return m_users.get(); }
  NX_TabCtrl& Tabs() { return m_tabs; }
  int32_t RememberedUser() const { return m_selectedIndex; }
  // The RecId of the user chosen in the combo; 0 when none is.
  int32_t SelectedUserRecId();

 private:
  void RefreshTab();
  // Writes the record under the page hold; the caller checked the lock.
  bool WriteUser(NX_Status& status, bool* kept);

  int32_t m_selectedIndex = 0;
  int32_t m_selectedTab = 0;
  // The last save prompt's Apply kept the edits (No to the company change).
  bool m_keptByNo = false;
  std::unique_ptr<NX_BoundRecordset> m_users;
  NX_ComboBox m_combo;
  NX_TabCtrl m_tabs;
  NX_Button m_apply;
  NX_Button m_cancel;
  NX_Button m_close;
  NX_Button m_install;
  std::array<std::unique_ptr<NX_TabCtrlPage>, kTabCount> m_pages;
};

// A settings tab: its window lives in the User page's tab control; it binds its controls to
// the page's record set and marks the page changed.
class AP_UserTab : public NX_TabCtrlPage {
  NX_DECLARE_CLASS(AP_UserTab, NX_TabCtrlPage)

 public:
  AP_UserTab(AP_UserPage* owner, uint16_t dialogId);
  ~AP_UserTab() override;

  // Shows the record in every binding of the set and the dependent controls.
  void Refresh() override;
  // Unbinds (storing the controls into the working record) and detaches the controls.
  void DeInit() override;

 protected:
  // Adds a binding on the UserConfig field to the set and binds it to the control.
  void Bind(NX_FieldBinding* binding, NX_Wnd& control);
  static const NX_SchemaField* Field(int32_t fieldId);
  // The customer and vendor tabs' boxes: edit details, create new, view balance.
  void BindPermissionBoxes(int32_t fieldId);
  void MarkChanged() { m_owner->SetDataChanged(true); }
  // The controls that depend on others; nothing here.
  virtual void UpdateDependents() {}
  AP_UserPage* Owner() { return m_owner; }
  NX_BoundRecordset* Users() { return m_owner->Users(); }

  std::vector<std::unique_ptr<NX_Wnd>> m_controls;
  std::vector<NX_FieldBinding*> m_bindings;

 private:
  AP_UserPage* m_owner;
};

class AP_UserSettingsTab : public AP_UserTab {
  NX_DECLARE_CLASS(AP_UserSettingsTab, AP_UserTab)

 public:
  explicit AP_UserSettingsTab(AP_UserPage* owner);
  bool OnCommand(plat::WPARAM id) override;
  bool OnInitDialog() override;
  // One item per company (CompanyName, RecId), no item for none.
  bool FillCompanies(NX_Status& status);
  // One item per layout of each type (name, PrintInfo RecId).
  bool FillLayoutCombos(NX_Status& status);

 private:
  NX_ComboBox* m_company = nullptr;
  std::array<NX_ComboBox*, 4> m_layouts{};
};

class AP_UserCustomersTab : public AP_UserTab {
  NX_DECLARE_CLASS(AP_UserCustomersTab, AP_UserTab)

 public:
  explicit AP_UserCustomersTab(AP_UserPage* owner);
  bool OnCommand(plat::WPARAM id) override;
  bool OnInitDialog() override;
  // The two lists and radio pairs from the filter (loaded from the stored record when it is
  // another user's) and the company's sales reps and customer types.
  void LoadFilterLists();
  // Writes the filter into 346 and 347 of the working record, when it was loaded for that
  // record; false otherwise (the stored values stay).
  bool StoreFilter(NX_Recordset& users);
  // The stored record was read again: the filter follows it at the next load.
  void ForgetFilter() { m_loadedFor = 0; }
  const CustomerFilter& Filter() const { return m_filter; }

 protected:
  void UpdateDependents() override { LoadFilterLists(); }

 private:
  // The filter of one list from its checked items.
  void ReadList(int32_t listId);

  NX_ListCtrl* m_reps = nullptr;
  NX_ListCtrl* m_types = nullptr;
  NX_StringArray m_repKeys;
  NX_StringArray m_typeKeys;
  CustomerFilter m_filter;
  int32_t m_loadedFor = 0;
  int32_t m_loading = 0;
};

class AP_UserVendorsTab : public AP_UserTab {
  NX_DECLARE_CLASS(AP_UserVendorsTab, AP_UserTab)

 public:
  explicit AP_UserVendorsTab(AP_UserPage* owner);
  bool OnCommand(plat::WPARAM id) override;
  bool OnInitDialog() override;
};

class AP_UserItemsTab : public AP_UserTab {
  NX_DECLARE_CLASS(AP_UserItemsTab, AP_UserTab)

 public:
  explicit AP_UserItemsTab(AP_UserPage* owner);
  bool OnCommand(plat::WPARAM id) override;
  bool OnInitDialog() override;
  // Each kind's edit-purchase-price box only while its view-cost-price box is checked.
  void UpdatePurchasePriceBoxes();

 protected:
  void UpdateDependents() override { UpdatePurchasePriceBoxes(); }
};

// The ids and fields of one transaction tab.
struct AP_TxnTabInfo {
  uint16_t dialogId;
  const char* captionKind;  // "invoices", ...
  int32_t permissionField;
  int32_t createBox;
  int32_t prefixEdit;
  int32_t prefixField;
  int32_t numberEdit;
  int32_t numberField;
  int32_t historyCombo;
  int32_t historyField;
  int32_t prefixRadio;
  int32_t sendAllRadio;
  int32_t sellingPriceBox;
  int32_t editPrintedBox;  // 0: none on the tab
  int32_t signatureBox;    // 0: none on the tab
};
const AP_TxnTabInfo& AP_InvoiceTabInfo();
const AP_TxnTabInfo& AP_CreditMemoTabInfo();
const AP_TxnTabInfo& AP_EstimateTabInfo();
const AP_TxnTabInfo& AP_PurchaseOrderTabInfo();

class AP_UserTxnTab : public AP_UserTab {
  NX_DECLARE_CLASS(AP_UserTxnTab, AP_UserTab)

 public:
  AP_UserTxnTab(AP_UserPage* owner, const AP_TxnTabInfo& info);
  bool OnCommand(plat::WPARAM id) override;
  bool OnInitDialog() override;
  // The prefix and number edits (and "Allow edit of invoices after printing") only while the
  // create box is checked.
  void EnableNumberFields();
  // "Send <kind> with prefix "<prefix>" to PDA".
  void UpdatePrefixCaption();
  const AP_TxnTabInfo& Info() const { return m_info; }

 protected:
  void UpdateDependents() override {
    EnableNumberFields();
    UpdatePrefixCaption();
  }

 private:
  const AP_TxnTabInfo& m_info;
};

class AP_UserInvoicesTab : public AP_UserTxnTab {
 public:
  explicit AP_UserInvoicesTab(AP_UserPage* owner) : AP_UserTxnTab(owner, AP_InvoiceTabInfo()) {}
};
class AP_UserCreditMemosTab : public AP_UserTxnTab {
 public:
  explicit AP_UserCreditMemosTab(AP_UserPage* owner) : AP_UserTxnTab(owner, AP_CreditMemoTabInfo()) {}
};
class AP_UserEstimatesTab : public AP_UserTxnTab {
 public:
  explicit AP_UserEstimatesTab(AP_UserPage* owner) : AP_UserTxnTab(owner, AP_EstimateTabInfo()) {}
};
class AP_UserPurchaseOrdersTab : public AP_UserTxnTab {
 public:
  explicit AP_UserPurchaseOrdersTab(AP_UserPage* owner)
      : AP_UserTxnTab(owner, AP_PurchaseOrderTabInfo()) {}
};

// The dialogs of the page and its tabs, and their entries for the dialog check.
void AP_AddUserPageResources(plat::HINSTANCE module);
void AP_AddUserPageDialogInfo(std::vector<NX_DialogInfo>& list);
