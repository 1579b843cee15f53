/*
 * Runs the modal dialog that sends a reviewed inventory count to QuickBooks as one adjustment, and
 * supplies its template and control list. Init fills the controls from the company's row and the
 * account table of its server database. After that OnCommand leads: a newly chosen account is
 * written to the company's row at once, while the date and the form stay in the controls until
 * Send reads them. Send hands them to CommitToQuickBooks on the borrowed item set; success ends
 * the dialog with 1, cancelling with 0.
 */
#include "Admin/AP_InvAdjustCommitDlg.h"

#include "Admin/AP_AdminApp.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Resources.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_window.h"
#include "sync/DbWorkGuard.h"

namespace {

constexpr const char* kCaptionMsg = "Tovalo Admin Msg";
constexpr const char* kPageHolder = "TovaloAdmin";
constexpr int32_t kHoldWaitMillis = 5000;
constexpr int32_t kAdjustmentAccount = 718;
constexpr int32_t kAccountTable = 1100;
constexpr int32_t kAccountRecId = 1101;
constexpr int32_t kAccountListId = 1105;
constexpr int32_t kAccountName = 1109;
constexpr int32_t kAccountType = 1115;
constexpr int32_t kExpense = 7;

// The table lookup runs only once the path is known, and a failed path or missing table gives
// null, so callers test the pointer before use.
NX_Ptr<NX_Recordset> Accounts(NX_Status& status, int32_t companyRecId) {
  const NX_Path serverDb = PTH_CompanyServerFilePath(status, companyRecId);
  NX_SchemaTable* table =
      status.IsGood() ? RS_SchemaTableForId(status, SvrSchema, kAccountTable) : nullptr;
  return table ? RS_RsForTable(status, serverDb, table, -1) : nullptr;
}

}  // namespace

// The set is kept by reference and must outlive the dialog; the review passes its own member.
AP_InvAdjustCommitDlg::AP_InvAdjustCommitDlg(AP_InvCountSet& set, int32_t companyRecId)
    : NX_Frame(AP_IDD_INV_COMMIT, false, false),
      m_set(set),
      m_companyRecId(companyRecId),
      m_date(this),
      m_difference(this),
      m_newQuantity(this),
      m_accounts(this),
      m_send(this) {}

AP_InvAdjustCommitDlg::~AP_InvAdjustCommitDlg() = default;

bool AP_InvAdjustCommitDlg::Init() {
  m_date.Attach(GetControl(AP_IDC_INV_COMMIT_DATE));
  m_difference.Attach(GetControl(AP_IDC_INV_COMMIT_DIFFERENCE));
  m_newQuantity.Attach(GetControl(AP_IDC_INV_COMMIT_NEW));
  m_accounts.Attach(GetControl(AP_IDC_INV_COMMIT_ACCOUNT));
  m_send.Attach(GetControl(AP_IDC_INV_COMMIT_SEND));
  m_date.SetDate(NX_Date().Seconds());
  m_difference.SetCheck(plat::BST_CHECKED);
  m_newQuantity.SetCheck(plat::BST_UNCHECKED);
  NX_Status status;
  NX_Ptr<NX_Recordset> company = RS_QBCompanyRsForRecId(status, m_companyRecId);
  // A failed read from here on still returns true: the dialog opens with the account list empty or
  // partly filled.
  if (!company) return true;
  // The company's row stores a ListID, so the match below compares ListIDs, while the combo box
  // entries carry record ids.
  const NX_String chosen = company->FieldText(kAdjustmentAccount);
  NX_Ptr<NX_Recordset> accounts = Accounts(status, m_companyRecId);
  if (!accounts) return true;
  const int32_t count = accounts->GetCount(status);
  for (int32_t position = 0; status.IsGood() && position < count; ++position) {
    accounts->MoveTo(status, position);
    if (status.Failed() || accounts->FieldI32(kAccountType) != kExpense) continue;
    m_accounts.AddItem(accounts->FieldText(kAccountName).c_str(),
                       accounts->FieldI32(kAccountRecId));
    // An empty stored id selects nothing; without this test it would match an account whose own
    // ListID is empty.
    if (!chosen.IsEmpty() && accounts->FieldText(kAccountListId) == chosen) {
      // The account just added is the last entry, as the combo box has no sorting style. If rows
      // 0, 2 and 5 are the expense accounts and row 5 is the stored one, the count is 3 and entry
      // 2 is selected.
      m_accounts.SetCurSel(m_accounts.GetCount() - 1);
    }
  }
  return true;
}

// Undoes the attaching in Init. It runs before EndModal, and the controls must not be read after
// it.
void AP_InvAdjustCommitDlg::Destroy() {
  m_date.Detach();
  m_difference.Detach();
  m_newQuantity.Detach();
  m_accounts.Detach();
  m_send.Detach();
}

bool AP_InvAdjustCommitDlg::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  switch (control) {
    case AP_IDC_INV_COMMIT_DIFFERENCE:
    case AP_IDC_INV_COMMIT_NEW:
      // Plain BS_RADIOBUTTON buttons do not change state on a click, so both are set here, which
      // keeps exactly one checked. Clicking the checked one again changes nothing.
      m_difference.SetCheck(control == AP_IDC_INV_COMMIT_DIFFERENCE ? plat::BST_CHECKED
                                                                    : plat::BST_UNCHECKED);
      m_newQuantity.SetCheck(control == AP_IDC_INV_COMMIT_NEW ? plat::BST_CHECKED
                                                              : plat::BST_UNCHECKED);
      return true;
    case AP_IDC_INV_COMMIT_ACCOUNT:
      // Other notifications of the combo box, such as its list opening, end here without a write.
      if (plat::HIWORD(id) == plat::CBN_SELCHANGE) StoreAccount();
      return true;
    case AP_IDC_INV_COMMIT_SEND:
      Send();
      return true;
    case AP_IDC_INV_COMMIT_CANCEL:
    // Windows sends IDCANCEL for Esc and the close box, while the Cancel button has its own id, 8,
    // so both need a case.
    case plat::IDCANCEL:
      Destroy();
      EndModal(0);
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

// Works in two steps: the selected entry's record id is looked up in the account table to get the
// ListID, then that id is written to the company's row under the work hold.
void AP_InvAdjustCommitDlg::StoreAccount() {
  const int32_t selected = m_accounts.GetCurSel();
  if (selected < 0) return;
  NX_Status status;
  NX_String listId;
  if (NX_Ptr<NX_Recordset> accounts = Accounts(status, m_companyRecId)) {
    if (accounts->FindRecId(status, static_cast<int32_t>(m_accounts.GetItemData(selected)))) {
      listId = accounts->FieldText(kAccountListId);
    }
  }
  if (status.IsGood() && !AP_AdminApp::Instance()->IsBusy(status)) {
    // The hold ends with this block, before the message box below waits for the user. The
    // recordset, declared after it, is released first.
    DbWorkHold hold(status, kPageHolder, kHoldWaitMillis);
    NX_Ptr<NX_Recordset> company =
        hold.Held() ? RS_QBCompanyRsForRecId(status, m_companyRecId) : nullptr;
    if (company) {
      company->FieldById(kAdjustmentAccount)->SetString(listId);
      company->Update(status);
    }
  }
  if (status.Failed()) {
    LogPrintf("Adjustment account not stored: %s", status.Description().c_str());
    plat::MessageBox(GetHwnd(), status.Description().c_str(), kCaptionMsg, plat::MB_OK);
  }
}

void AP_InvAdjustCommitDlg::Send() {
  // Disabled first, so a second click cannot start another commit; a failure enables it again and
  // success closes the dialog.
  m_send.Enable(false);
  LogPrintf("User requests commit InventoryAdjustment to QuickBooks.");
  // The busy test short-circuits, so a busy application means a message and no commit, and the
  // user has to press the button again. The expense account is not an argument, because
  // StoreAccount wrote it when it was chosen.
  NX_Status status;
  // A batch or a device may be using the company file: the commit waits for them to end.
  if (AP_AdminApp::Instance()->IsBusy(status) ||
      !m_set.CommitToQuickBooks(status, m_companyRecId, m_newQuantity.IsChecked(),
                                NX_Date(m_date.GetDate()))) {
    LogPrintf("%s", status.Description().c_str());
    plat::MessageBox(GetHwnd(), status.Description().c_str(), kCaptionMsg, plat::MB_OK);
    m_send.Enable(true);
    return;
  }
  plat::MessageBox(
      GetHwnd(),
      "InventoryCount data has been successfully committed\nto QuickBooks.\n\nNOTE: Because "
      "ItemAdjustment transactions are date\nsensitive we are unable to automatically update "
      "the\ndisplayed Inventory quantity on hand values.\n\nThe InventoryCount list screen "
      "quantities may *not*\nnow be current with the quantity on hand values in\nQuickBooks.\n\n"
      "To update Inventory quantity on hand values to\nthose in QuickBooks use the utility:\n\n"
      "TovaloAdmin->Company->SyncMethod->CommitChanges\n\nThen re-open the InventoryCount "
      "review screen.",
      kCaptionMsg, plat::MB_OK);
  // Closing comes last, since the message box above uses this window as its owner.
  Destroy();
  EndModal(1);
}

void AP_AddInvAdjustCommitResources(plat::HINSTANCE module) {
  const auto text = [](const char* caption, int32_t y, int32_t height = 20) {
    return NX_Control(plat::kStaticClass, -1, caption, 0, 10, y, 430, height);
  };
  plat::DialogTemplate dialog;
  dialog.caption = "Send Inventory Adjustment to QuickBooks";
  dialog.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME;
  dialog.cx = 450;
  dialog.cy = 380;
  dialog.items = {
      text("QuickBooks must be open in single-user mode, and its own inventory adjustment form "
           "must be closed. A message tells whether the adjustment was sent. The count data "
           "stays here until \"Clear Count Data\" is used.",
           10, 60),
      NX_Control(plat::kDateTimeClass, AP_IDC_INV_COMMIT_DATE, "", plat::WS_TABSTOP, 10, 80, 150,
                 24),
      text("The date selected will be the date of the adjustment within QuickBooks.", 110),
      NX_Control(plat::kButtonClass, AP_IDC_INV_COMMIT_DIFFERENCE, "Quantity Difference",
                 plat::BS_RADIOBUTTON | plat::WS_TABSTOP, 10, 140, 200, 20),
      NX_Control(plat::kButtonClass, AP_IDC_INV_COMMIT_NEW, "New Quantity",
                 plat::BS_RADIOBUTTON | plat::WS_TABSTOP, 220, 140, 200, 20),
      text("Adjustment Expense Account", 175),
      NX_Control(plat::kComboBoxClass, AP_IDC_INV_COMMIT_ACCOUNT, "",
                 plat::CBS_DROPDOWN | plat::WS_VSCROLL | plat::WS_TABSTOP, 10, 200, 300, 24),
      NX_Control(plat::kButtonClass, AP_IDC_INV_COMMIT_SEND, "Commit Changes",
                 plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 240, 340, 110, 24),
      NX_Control(plat::kButtonClass, AP_IDC_INV_COMMIT_CANCEL, "Cancel",
                 plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 360, 340, 80, 24),
  };
  plat::AddDialogResource(module, AP_IDD_INV_COMMIT, dialog);
}

void AP_AddInvAdjustCommitDialogInfo(std::vector<NX_DialogInfo>& list) {
  NX_DialogInfo info;
  info.name = "AP_InvAdjustCommitDlg";
  info.dialogId = AP_IDD_INV_COMMIT;
  // These pairs repeat the ids and classes of the template, without the static texts (id -1), so a
  // changed id or class must be changed in both places.
  info.controls = {{AP_IDC_INV_COMMIT_DATE, plat::kDateTimeClass},
                   {AP_IDC_INV_COMMIT_DIFFERENCE, plat::kButtonClass},
                   {AP_IDC_INV_COMMIT_NEW, plat::kButtonClass},
                   {AP_IDC_INV_COMMIT_ACCOUNT, plat::kComboBoxClass},
                   {AP_IDC_INV_COMMIT_SEND, plat::kButtonClass},
                   {AP_IDC_INV_COMMIT_CANCEL, plat::kButtonClass}};
  list.push_back(info);
}
