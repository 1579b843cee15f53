/*
 * Shows one company's inventory counts in a list where items can be ticked and edited, then saved,
 * exported, cleared or committed. The review dialog owns the item set; the item and commit dialogs
 * work on it by reference. Rows are only a view: each carries an index into the set, or -1, and
 * Fill rebuilds them after the items or the filter may have changed. Ticks live in the list until
 * OnCommand copies them into the items, which it does before acting on a command. Edits then stay
 * in memory until Save writes them under a work hold.
 */
#include "Admin/AP_InvAdjustReviewDlg.h"

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_InvAdjustCommitDlg.h"
#include "NX_Common_V1/NX_FileDialog.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Resources.h"
#include "datamodel/AP_RegistrySettings.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_window.h"
#include "sync/DbWorkGuard.h"

namespace {

constexpr const char* kCaptionMsg = "Tovalo Admin Msg";
constexpr const char* kPageHolder = "TovaloAdmin";
constexpr int32_t kHoldWaitMillis = 5000;
// Check boxes, whole rows and columns the user may move; a row is activated by a double click
// (or Enter), not by a click on a selected row, which only chooses it.
constexpr uint32_t kReviewListStyles =
    plat::LVS_EX_CHECKBOXES | plat::LVS_EX_FULLROWSELECT | plat::LVS_EX_HEADERDRAGDROP;

int32_t Box(plat::HWND owner, const NX_String& text, uint32_t kind) {
  return plat::MessageBox(owner, text.c_str(), kCaptionMsg, kind);
}

}  // namespace

AP_InvAdjustReviewDlg::AP_InvAdjustReviewDlg(int32_t companyRecId)
    : NX_Frame(AP_IDD_INV_REVIEW, false, false),
      m_companyRecId(companyRecId),
      m_list(this),
      m_all(this) {}

AP_InvAdjustReviewDlg::~AP_InvAdjustReviewDlg() = default;

bool AP_InvAdjustReviewDlg::Init() {
  m_list.Attach(GetControl(AP_IDC_INV_REVIEW_LIST));
  m_all.Attach(GetControl(AP_IDC_INV_REVIEW_ALL));
  // The first value is the mask and the second the new bits, so these three styles are switched on
  // and other extended styles stay as they are.
  plat::SendMessage(m_list.GetHwnd(), plat::LVM_SETEXTENDEDLISTVIEWSTYLE,
                    kReviewListStyles, kReviewListStyles);
  m_list.SetColumn(0, "Name", 290, plat::LVCFMT_LEFT);
  m_list.InsertColumn("QOH", 1, 50, plat::LVCFMT_RIGHT);
  m_list.InsertColumn("Pda Count", 2, 70, plat::LVCFMT_RIGHT);
  m_list.InsertColumn("Adjustment", 3, 70, plat::LVCFMT_RIGHT);
  m_list.InsertColumn("Difference", 4, 70, plat::LVCFMT_RIGHT);
  NX_Status status;
  // A failed load is shown but does not stop the dialog; Fill then lists whatever the set holds.
  if (!m_set.Load(status, m_companyRecId)) {
    LogPrintf("Inventory review: %s", status.Description().c_str());
    Box(GetHwnd(), status.Description(), plat::MB_OK);
  }
  // Must come before Fill, which reads this box to choose the rows.
  m_all.SetCheck(plat::BST_CHECKED);
  Fill();
  return true;
}

void AP_InvAdjustReviewDlg::Destroy() {
  m_list.Detach();
  m_all.Detach();
}

// Deleting the rows also discards their ticks, so TakeChecks has to run first; OnCommand sees to
// that for the actions that lead here.
void AP_InvAdjustReviewDlg::Fill() {
  m_list.DeleteAllItems();
  const bool all = m_all.IsChecked();
  int32_t rememberedRow = -1;
  const auto& items = m_set.Items();
  for (size_t i = 0; i < items.size(); ++i) {
    const AP_InvCountItem& item = *items[i];
    if (!all && item.include != 1) continue;
    int32_t row = -1;
    // The data is the item's place in the whole set, not its row number. With the filter on and
    // only items 1 and 3 included, rows 0 and 1 carry 1 and 3.
    m_list.InsertItem(item.fullName.c_str(), &row, static_cast<intptr_t>(i));
    m_list.SetCheck(row, item.include != 0);
    // Subitem numbers stay fixed when the user drags the column headers, because dragging changes
    // only the display order.
    m_list.SetSubItemText(row, 1, AP_QuantityText(item.quantityOnHand).c_str());
    m_list.SetSubItemText(row, 2, AP_QuantityText(item.TotalCount()).c_str());
    m_list.SetSubItemText(row, 3, AP_QuantityText(item.reviewAdjustment).c_str());
    m_list.SetSubItemText(row, 4, AP_QuantityText(item.Difference()).c_str());
    if (static_cast<int32_t>(i) == m_remembered) rememberedRow = row;
  }
  // These rows appear whatever the filter says. Their -1 makes TakeChecks pass them by and Detail
  // treat a selected one as no selection.
  for (const AP_InvCountOrphan& orphan : m_set.Orphans()) {
    int32_t row = -1;
    m_list.InsertItem(orphan.Text().c_str(), &row, -1);
    m_list.SetSubItemText(row, 2, AP_QuantityText(orphan.quantity).c_str());
  }
  // An item the filter leaves out has no row to select, so it is forgotten.
  if (rememberedRow < 0) m_remembered = -1;
  m_list.SelectItem(rememberedRow);
}

void AP_InvAdjustReviewDlg::TakeChecks() {
  const auto& items = m_set.Items();
  const int32_t rows = m_list.ItemCount();
  for (int32_t row = 0; row < rows; ++row) {
    const intptr_t index = m_list.ItemData(row);
    // Items hidden by the filter have no row here and keep their flags.
    if (index < 0 || static_cast<size_t>(index) >= items.size()) continue;
    AP_InvCountItem& item = *items[static_cast<size_t>(index)];
    const bool checked = m_list.GetCheck(row);
    // Comparing first means that a command without a changed tick leaves the set unmodified, and
    // closing asks no question.
    if (checked != (item.include != 0)) {
      item.include = checked ? 1 : 0;
      m_set.SetModified();
    }
  }
}

bool AP_InvAdjustReviewDlg::OnCommand(plat::WPARAM id) {
  // Selection and ticks are read before the switch because the actions look at the set, not the
  // list, and Fill deletes the rows. Otherwise a box ticked just before Close would not count as a
  // change.
  const intptr_t selected = m_list.SelectedIndex() >= 0 ? m_list.SelectedData() : -1;
  m_remembered = static_cast<int32_t>(selected);
  TakeChecks();
  switch (plat::LOWORD(id)) {
    case AP_IDC_INV_REVIEW_ALL:
      // The box is a BS_AUTOCHECKBOX and has already toggled when its command arrives, so Fill
      // reads the new state.
      Fill();
      return true;
    case AP_IDC_INV_REVIEW_DETAIL:
      Detail();
      return true;
    case AP_IDC_INV_REVIEW_COMMIT:
      // Each test shows its own message; with this order a busy application is reported first, and
      // at most one message appears.
      if (Writable() && AnyIncluded()) {
        // The review is not reloaded: a commit writes nothing to the databases.
        AP_InvAdjustCommitDlg commit(m_set, m_companyRecId);
        commit.DoModal(GetHwnd());
      }
      return true;
    case AP_IDC_INV_REVIEW_EXPORT:
      // There is no busy test here: the export works from the set already loaded.
      if (AnyIncluded()) SendToFile();
      return true;
    case AP_IDC_INV_REVIEW_SAVE:
      // The result can be dropped because Save shows its own failures; OnClose uses it to decide
      // whether to stay open.
      if (m_set.IsModified()) Save();
      return true;
    case AP_IDC_INV_REVIEW_CLEAR:
      Clear();
      return true;
    case AP_IDC_INV_REVIEW_CLOSE:
    case plat::IDCANCEL:
      OnClose();
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

plat::LRESULT AP_InvAdjustReviewDlg::WindowProc(plat::HWND handle, plat::UINT message,
                                                plat::WPARAM wParam, plat::LPARAM lParam) {
  // The handle test skips notifications that arrive while the list is not attached, before Init or
  // after Destroy.
  if (message == plat::WM_NOTIFY && lParam && m_list.GetHwnd()) {
    // Notification structures share only their leading header, so iItem is read only after the
    // code and the sender have matched.
    const auto* activate = reinterpret_cast<const plat::NMITEMACTIVATE*>(lParam);
    if (activate->hdr.code == plat::LVN_ITEMACTIVATE &&
        activate->hdr.hwndFrom == m_list.GetHwnd() && activate->iItem >= 0) {
      // The detail of the row activated, even when the click did not select it first.
      m_list.SelectItem(activate->iItem);
      // OnCommand takes the item from the selection, which is why the row is selected first.
      // Calling Detail directly would skip that and also lose fresh ticks when Fill rebuilds the
      // list.
      OnCommand(AP_IDC_INV_REVIEW_DETAIL);
      return 1;
    }
  }
  return NX_Frame::WindowProc(handle, message, wParam, lParam);
}

// This tests the moment and locks nothing, so Save and Clear still take a work hold afterwards.
bool AP_InvAdjustReviewDlg::Writable() {
  NX_Status status;
  if (!AP_AdminApp::Instance()->IsBusy(status)) return true;
  Box(GetHwnd(), status.Description(), plat::MB_OK);
  return false;
}

bool AP_InvAdjustReviewDlg::Save() {
  if (!Writable()) return false;
  NX_Status status;
  DbWorkHold hold(status, kPageHolder, kHoldWaitMillis);
  // SaveReview runs only with the hold in hand; either failure leads to the same log line and
  // message.
  if (hold.Held() && m_set.SaveReview(status, m_companyRecId)) return true;
  LogPrintf("Inventory review not saved: %s", status.Description().c_str());
  Box(GetHwnd(), status.Description(), plat::MB_OK);
  return false;
}

void AP_InvAdjustReviewDlg::Detail() {
  const auto& items = m_set.Items();
  if (m_remembered < 0 || static_cast<size_t>(m_remembered) >= items.size()) {
    Box(GetHwnd(), "To edit an Item; first select\nan Item from the list.", plat::MB_OK);
    return;
  }
  // The dialog edits the set's own item, not a copy, so the set must not be reloaded while it is
  // open.
  AP_InvAdjustItemDlg detail(*items[static_cast<size_t>(m_remembered)], m_set);
  detail.DoModal(GetHwnd());
  // Runs after Cancel too, as the result is not looked at. With the filter on, an item just
  // excluded loses its row.
  Fill();
}

bool AP_InvAdjustReviewDlg::AnyIncluded() {
  // Reads the flags, which OnCommand has just brought in line with the ticks, and stops at the
  // first included item. An empty set gets the message as well.
  for (const auto& item : m_set.Items()) {
    if (item->include == 1) return true;
  }
  Box(GetHwnd(),
      "There are no Items selected.\n\nOnly Items that have been selected by\nchecking the "
      "checkbox at left of each\nlisted Item will be committed to\nQuickBooks.",
      plat::MB_OK);
  return false;
}

void AP_InvAdjustReviewDlg::SendToFile() {
  NX_Status status;
  const NX_Path start(AP_InventoryAdjustmentPath(status));
  // The file dialog takes folder and name separately, so the name is put together again from its
  // two parts: "Counts" and ".txt" give "Counts.txt".
  NX_String name = start.FileName();
  name += start.Extension();
  const NX_Path chosen =
      FileOpenDialog(status, GetHwnd(), "Save Inventory Adjustments File", NX_Path(start.Folder()),
                     "All Files (*.*)\0*.*\0", NX_Path(name));
  // A good status with an empty path means that nothing was chosen, which needs no message. A
  // failed status passes the tests below and reaches the log line and the message.
  if (status.IsGood() && chosen.IsEmpty()) return;
  if (status.IsGood()) {
    // Stored before the export, so the choice is kept even if writing the file fails. If the
    // setting itself cannot be stored, the second status test stops the export.
    AP_WriteSetting(status, AP_Settings::kInventoryAdjustmentPath, chosen.CStr());
    LogPrintf("User requests send InventoryAdjustment to File '%s'", chosen.CStr());
  }
  if (status.IsGood() && m_set.ExportToFile(status, chosen)) return;
  LogPrintf("Inventory adjustment file not written: %s", status.Description().c_str());
  Box(GetHwnd(), status.Description(), plat::MB_OK);
}

void AP_InvAdjustReviewDlg::Clear() {
  if (!Writable()) return;
  NX_Status status;
  {
    // The braces end the hold before the reload below and any message it shows.
    DbWorkHold hold(status, kPageHolder, kHoldWaitMillis);
    if (!hold.Held() || !m_set.ClearCounts(status, m_companyRecId)) {
      // A false result with a good status ends here silently, with the list unchanged.
      if (status.Failed()) Box(GetHwnd(), status.Description(), plat::MB_OK);
      return;
    }
  }
  if (!m_set.Load(status, m_companyRecId)) Box(GetHwnd(), status.Description(), plat::MB_OK);
  // Needed even after a failed load: old rows would carry indexes that may no longer fit the
  // items.
  Fill();
}

// The question covers ticks as well, since OnCommand has already taken them. No drops the changes,
// Cancel keeps the dialog open, and Yes closes it only if Save succeeds.
void AP_InvAdjustReviewDlg::OnClose() {
  if (m_set.IsModified()) {
    const int32_t answer = Box(GetHwnd(), "Save changes?", plat::MB_YESNOCANCEL);
    if (answer == plat::IDCANCEL) return;
    if (answer == plat::IDYES && !Save()) return;
  }
  Destroy();
  EndModal(0);
}

// Both references belong to the review: the item receives the edits, and the set is told that
// something changed.
AP_InvAdjustItemDlg::AP_InvAdjustItemDlg(AP_InvCountItem& item, AP_InvCountSet& set)
    : NX_Frame(AP_IDD_INV_ITEM, false, false),
      m_item(item),
      m_set(set),
      m_adjustment(this, true, 5),
      m_include(this),
      m_entries(this) {}

AP_InvAdjustItemDlg::~AP_InvAdjustItemDlg() = default;

bool AP_InvAdjustItemDlg::Init() {
  // The read-only fields are written once by id and need no member. Total and difference therefore
  // keep their opening values while an adjustment is typed; the review's list shows the new ones
  // after OK.
  const auto show = [this](int32_t id, const NX_String& text) {
    plat::SetWindowText(GetControl(id), text.c_str());
  };
  show(AP_IDC_INV_ITEM_NAME, m_item.name);
  show(AP_IDC_INV_ITEM_DESCRIPTION, m_item.description);
  show(AP_IDC_INV_ITEM_ON_HAND, AP_QuantityText(m_item.quantityOnHand));
  show(AP_IDC_INV_ITEM_TOTAL, AP_QuantityText(m_item.TotalCount()));
  show(AP_IDC_INV_ITEM_DIFFERENCE, AP_QuantityText(m_item.Difference()));
  m_adjustment.Attach(GetControl(AP_IDC_INV_ITEM_ADJUSTMENT));
  m_adjustment.SetText(AP_QuantityText(m_item.reviewAdjustment).c_str());
  m_include.Attach(GetControl(AP_IDC_INV_ITEM_INCLUDE));
  m_include.SetCheck(m_item.include != 0 ? plat::BST_CHECKED : plat::BST_UNCHECKED);
  m_entries.Attach(GetControl(AP_IDC_INV_ITEM_ENTRIES));
  m_entries.SetColumn(0, "Date", 100, plat::LVCFMT_LEFT);
  m_entries.InsertColumn("User", 1, 100, plat::LVCFMT_LEFT);
  m_entries.InsertColumn("Count", 2, 100, plat::LVCFMT_RIGHT);
  for (const auto& entry : m_item.entries) {
    int32_t row = -1;
    m_entries.InsertItem(NX_Date(entry->dateTime).Format("%a %d %b %Y").c_str(), &row, 0);
    // An entry without a sheet gets an empty user name instead of a null dereference.
    m_entries.SetSubItemText(row, 1, entry->sheet ? entry->sheet->userName.c_str() : "");
    m_entries.SetSubItemText(row, 2, AP_QuantityText(entry->quantity).c_str());
  }
  return true;
}

void AP_InvAdjustItemDlg::Destroy() {
  m_adjustment.Detach();
  m_include.Detach();
  m_entries.Detach();
}

bool AP_InvAdjustItemDlg::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  // Only OK reads the controls, and it must do so before Destroy detaches them below. The values
  // go into the item in memory, not to the database.
  if (control == plat::IDOK) {
    const double adjustment = StringToDouble(m_adjustment.GetText());
    // Equal values are not stored, so they do not mark the set as modified.
    if (adjustment != m_item.reviewAdjustment) {
      m_item.reviewAdjustment = adjustment;
      m_set.SetModified();
    }
    const bool include = m_include.IsChecked();
    if (include != (m_item.include != 0)) {
      m_item.include = include ? 1 : 0;
      m_set.SetModified();
    }
  }
  if (control == plat::IDOK || control == plat::IDCANCEL) {
    Destroy();
    EndModal(control);
    return true;
  }
  return NX_Frame::OnCommand(id);
}

void AP_AddInvAdjustReviewResources(plat::HINSTANCE module) {
  const auto button = [](int32_t id, const char* caption, int32_t x, int32_t y) {
    return NX_Control(plat::kButtonClass, id, caption, plat::BS_PUSHBUTTON | plat::WS_TABSTOP, x,
                      y, 150, 24);
  };
  plat::DialogTemplate dialog;
  dialog.caption = "Tovalo Inventory Adjustment Review";
  dialog.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME;
  dialog.cx = 760;
  dialog.cy = 420;
  // LVS_SHOWSELALWAYS keeps the chosen row visible when the focus moves to a button such as
  // View/Edit Count Detail, which acts on that row.
  dialog.items = {
      NX_Control(plat::kListViewClass, AP_IDC_INV_REVIEW_LIST, "",
                 plat::LVS_REPORT | plat::LVS_SHOWSELALWAYS | plat::WS_TABSTOP, 10, 10, 570, 400),
      NX_Control(plat::kButtonClass, AP_IDC_INV_REVIEW_ALL, "View All Items",
                 plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, 595, 10, 150, 20),
      button(AP_IDC_INV_REVIEW_DETAIL, "View/Edit Count Detail...", 595, 180),
      button(AP_IDC_INV_REVIEW_COMMIT, "Commit to QuickBooks...", 595, 220),
      button(AP_IDC_INV_REVIEW_EXPORT, "Send to File...", 595, 260),
      button(AP_IDC_INV_REVIEW_CLEAR, "Clear Count Data...", 595, 300),
      button(AP_IDC_INV_REVIEW_SAVE, "Save", 595, 340),
      button(AP_IDC_INV_REVIEW_CLOSE, "Close", 595, 380),
  };
  plat::AddDialogResource(module, AP_IDD_INV_REVIEW, dialog);

  // Labels sit 3 lower than their fields to line up with the text inside: for y = 70 the field
  // starts at 70 and the label at 73. They end at x = 150, 10 before the fields.
  const auto label = [](const char* caption, int32_t y) {
    return NX_Control(plat::kStaticClass, -1, caption, 0, 10, y + 3, 140, 20);
  };
  const auto field = [](int32_t id, int32_t y, uint32_t style) {
    return NX_Control(plat::kEditClass, id, "", style | plat::WS_TABSTOP, 160, y, 270, 24);
  };
  plat::DialogTemplate item;
  item.caption = "Tovalo Inventory Adjustment Item Detail";
  item.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME;
  item.cx = 450;
  item.cy = 470;
  item.items = {
      label("Item Name/Code", 10), field(AP_IDC_INV_ITEM_NAME, 10, plat::ES_READONLY),
      label("Item Description", 40), field(AP_IDC_INV_ITEM_DESCRIPTION, 40, plat::ES_READONLY),
      label("QOH in QuickBooks", 70), field(AP_IDC_INV_ITEM_ON_HAND, 70, plat::ES_READONLY),
      label("Total PDA Count", 100), field(AP_IDC_INV_ITEM_TOTAL, 100, plat::ES_READONLY),
      label("Review Adjustment", 130), field(AP_IDC_INV_ITEM_ADJUSTMENT, 130, plat::ES_AUTOHSCROLL),
      label("Difference", 160), field(AP_IDC_INV_ITEM_DIFFERENCE, 160, plat::ES_READONLY),
      NX_Control(plat::kButtonClass, AP_IDC_INV_ITEM_INCLUDE, "Include Item",
                 plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, 160, 190, 200, 20),
      NX_Control(plat::kStaticClass, -1,
                 "The adjustment committed is the total PDA count plus the review adjustment, "
                 "sent as \"New Quantity\" or \"Quantity Difference\".",
                 0, 10, 215, 430, 36),
      NX_Control(plat::kListViewClass, AP_IDC_INV_ITEM_ENTRIES, "",
                 plat::LVS_REPORT | plat::LVS_SHOWSELALWAYS | plat::WS_TABSTOP, 10, 255, 430, 170),
      NX_Control(plat::kButtonClass, plat::IDOK, "OK", plat::BS_DEFPUSHBUTTON | plat::WS_TABSTOP,
                 260, 435, 85, 24),
      NX_Control(plat::kButtonClass, plat::IDCANCEL, "Cancel",
                 plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 355, 435, 85, 24),
  };
  plat::AddDialogResource(module, AP_IDD_INV_ITEM, item);
  // Adds the commit dialog's template as well, so one call covers the three dialogs.
  AP_AddInvAdjustCommitResources(module);
}

void AP_AddInvAdjustReviewDialogInfo(std::vector<NX_DialogInfo>& list) {
  NX_DialogInfo info;
  info.name = "AP_InvAdjustReviewDlg";
  info.dialogId = AP_IDD_INV_REVIEW;
  info.controls = {{AP_IDC_INV_REVIEW_LIST, plat::kListViewClass},
                   {AP_IDC_INV_REVIEW_ALL, plat::kButtonClass},
                   {AP_IDC_INV_REVIEW_DETAIL, plat::kButtonClass},
                   {AP_IDC_INV_REVIEW_COMMIT, plat::kButtonClass},
                   {AP_IDC_INV_REVIEW_EXPORT, plat::kButtonClass},
                   {AP_IDC_INV_REVIEW_CLEAR, plat::kButtonClass},
                   {AP_IDC_INV_REVIEW_SAVE, plat::kButtonClass},
                   {AP_IDC_INV_REVIEW_CLOSE, plat::kButtonClass}};
  list.push_back(info);
  NX_DialogInfo item;
  item.name = "AP_InvAdjustItemDlg";
  item.dialogId = AP_IDD_INV_ITEM;
  // These six controls share the edit class, so a loop adds them; ids and classes must match the
  // template above. OK and Cancel are not listed.
  for (int32_t id : {AP_IDC_INV_ITEM_NAME, AP_IDC_INV_ITEM_DESCRIPTION, AP_IDC_INV_ITEM_ON_HAND,
                     AP_IDC_INV_ITEM_TOTAL, AP_IDC_INV_ITEM_DIFFERENCE, AP_IDC_INV_ITEM_ADJUSTMENT}) {
    item.controls.push_back({id, plat::kEditClass});
  }
  item.controls.push_back({AP_IDC_INV_ITEM_INCLUDE, plat::kButtonClass});
  item.controls.push_back({AP_IDC_INV_ITEM_ENTRIES, plat::kListViewClass});
  list.push_back(item);
  // Adds the commit dialog's entry last, so the list gains three entries from one call.
  AP_AddInvAdjustCommitDialogInfo(list);
}
