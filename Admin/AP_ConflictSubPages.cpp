// The Conflicts page's Summary and Detail tabs.
#include "Admin/AP_ConflictsPage.h"

#include "NX_Common_V1/NX_Date.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_window.h"
#include "sync/Conflicts.h"

using namespace conflict_field;

namespace {

constexpr const char* kTimeFormat = "%a %d %b %Y, %H:%M:%S";

struct ListColumn {
  const char* title;
  int32_t width;
};
// The order fixes the column numbers that AddRow writes to, from Date as 0 to Table as 6, so the
// two must be changed together.
const ListColumn kListColumns[] = {{"Date", 40},    {"Description", 403}, {"User", 100},
                                   {"Company", 150}, {"Step", 50},         {"Record", 50},
                                   {"Table", 50}};

void SetExtendedStyle(plat::HWND list, uint32_t style) {
  plat::SendMessage(list, plat::LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
}

// True only when the set exists and has a current record. The pages test this before reading
// fields, so an absent or empty set simply gives an empty display.
bool StandsOnRecord(NX_Recordset* set) {
  return set && !set->IsBOF() && !set->IsEOF();
}

}  // namespace

// --- Summary ------------------------------------------------------------------------------

AP_ConflictListPage::AP_ConflictListPage(NX_Wnd* parent, AP_ConflictsPage* owner)
    : NX_TabCtrlPage(parent, AP_IDD_CONFLICT_LIST), m_owner(owner), m_list(this) {}

AP_ConflictListPage::~AP_ConflictListPage() {
  DeInit();
}

bool AP_ConflictListPage::OnInitDialog() {
  m_list.Attach(plat::GetDlgItem(GetHwnd(), AP_IDC_CONFLICT_LIST));
  m_list.SetColumn(0, kListColumns[0].title, kListColumns[0].width, plat::LVCFMT_LEFT);
  for (int32_t i = 1; i < static_cast<int32_t>(std::size(kListColumns)); ++i) {
    m_list.InsertColumn(kListColumns[i].title, i, kListColumns[i].width, plat::LVCFMT_LEFT);
  }
  SetExtendedStyle(m_list.GetHwnd(), plat::LVS_EX_FULLROWSELECT);
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_ConflictListPage::DeInit() {
  m_list.Detach();
}

bool AP_ConflictListPage::OnCommand(plat::WPARAM id) {
  // Changes the page makes to its own list can send notifications as well. While m_filling is set
  // they are ignored; otherwise refilling the list would move the conflict set under the loop that
  // reads it.
  if (plat::LOWORD(id) == AP_IDC_CONFLICT_LIST && !m_filling) OnSelect();
  return NX_TabCtrlPage::OnCommand(id);
}

// Rebuilds the list by walking the shared conflict set, so that row number and set position are
// the same; OnSelect relies on this. The position is saved first and restored afterwards, because
// the owner and the Detail tab read from the same current record.
void AP_ConflictListPage::Refresh() {
  if (!m_list.GetHwnd()) return;
  m_filling = true;
  m_list.DeleteAllItems();
  NX_Recordset* set = m_owner->Conflicts();
  if (StandsOnRecord(set)) {
    NX_Status status;
    const int32_t current = set->GetPosition();
    const int32_t count = set->GetCount(status);
    for (int32_t i = 0; i < count && status.IsGood(); ++i) {
      set->MoveTo(status, i);
      if (status.IsGood() && StandsOnRecord(set)) AddRow(i, m_owner->ConflictNumber(kRecId));
    }
    // A separate status lets the return to the old position start clean even if the walk ended on
    // an error.
    NX_Status back;
    set->MoveTo(back, current);
    m_list.SelectItem(current);
  }
  m_filling = false;
}

// Makes the list follow the set's current position, the opposite direction to OnSelect. The flag
// keeps the selection from coming back as a user's choice.
void AP_ConflictListPage::SelectCurrent() {
  NX_Recordset* set = m_owner->Conflicts();
  if (!m_list.GetHwnd() || !StandsOnRecord(set)) return;
  m_filling = true;
  m_list.SelectItem(set->GetPosition());
  m_filling = false;
}

void AP_ConflictListPage::OnSelect() {
  NX_Recordset* set = m_owner->Conflicts();
  const int32_t row = m_list.SelectedIndex();
  // A negative row means that nothing is selected, as can happen while a selection changes; the
  // set then keeps its position.
  if (!set || row < 0) return;
  NX_Status status;
  set->MoveTo(status, row);
  m_owner->UpdateButtons();
}

// Reads its texts through the owner from the set's current record, so the set must already stand
// on the record for this row.
void AP_ConflictListPage::AddRow(int32_t row, int32_t conflictRecId) {
  AP_ConflictsPage& page = *m_owner;
  const NX_String date = NX_Date(page.ConflictNumber(kDateTime)).Format(kTimeFormat);
  const int32_t index = m_list.InsertItem(date.c_str(), nullptr, 0);
  // If position 3 were skipped, for example, the record at position 4 would be inserted as row 3
  // and would keep its date only.
  if (index != row) return;  // the list and the set disagree: the row is left as it stands
  m_list.SetItemText(index, page.ConflictText(kDesc).c_str(), 1);
  m_list.SetItemText(index, page.UserName(page.ConflictNumber(kUserConfigRecId)).c_str(), 2);
  m_list.SetItemText(index, page.CompanyName(page.ConflictNumber(kCompanyRecId)).c_str(), 3);
  m_list.SetItemText(index, AP_ConflictStepName(page.ConflictNumber(kSyncStep)).c_str(), 4);
  m_list.SetItemText(index, FormatString("%d", static_cast<int>(conflictRecId)).c_str(), 5);
  m_list.SetItemText(index,
                     FormatString("%d", static_cast<int>(page.ConflictNumber(kTableId))).c_str(), 6);
}

// --- Detail -------------------------------------------------------------------------------

AP_ConflictDetailPage::AP_ConflictDetailPage(NX_Wnd* parent, AP_ConflictsPage* owner)
    : NX_TabCtrlPage(parent, AP_IDD_CONFLICT_DETAIL), m_owner(owner), m_grid(this) {}

AP_ConflictDetailPage::~AP_ConflictDetailPage() {
  DeInit();
}

bool AP_ConflictDetailPage::OnInitDialog() {
  m_grid.Attach(plat::GetDlgItem(GetHwnd(), AP_IDC_CONFLICT_GRID));
  m_grid.SetColumn(0, "Field", 120, plat::LVCFMT_LEFT);
  m_grid.InsertColumn("PDA", 1, 160, plat::LVCFMT_LEFT);
  m_grid.InsertColumn("QuickBooks", 2, 160, plat::LVCFMT_LEFT);
  // Counts the columns to the right of "Field". It must match the two inserted above, because the
  // Refresh below removes exactly this many before it adds the real ones.
  m_versionColumns = 2;
  SetExtendedStyle(m_grid.GetHwnd(), plat::LVS_EX_GRIDLINES | plat::LVS_EX_FULLROWSELECT);
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_ConflictDetailPage::DeInit() {
  m_grid.Detach();
}

bool AP_ConflictDetailPage::OnCommand(plat::WPARAM id) {
  return NX_TabCtrlPage::OnCommand(id);
}

void AP_ConflictDetailPage::SetTexts(const char* date, const char* position, const char* user,
                                     const char* company, const char* desc) {
  const plat::HWND page = GetHwnd();
  plat::SetWindowText(plat::GetDlgItem(page, AP_IDC_CONFLICT_DATE), date);
  plat::SetWindowText(plat::GetDlgItem(page, AP_IDC_CONFLICT_POSITION), position);
  plat::SetWindowText(plat::GetDlgItem(page, AP_IDC_CONFLICT_USER), user);
  plat::SetWindowText(plat::GetDlgItem(page, AP_IDC_CONFLICT_COMPANY), company);
  plat::SetWindowText(plat::GetDlgItem(page, AP_IDC_CONFLICT_DESC), desc);
}

// Rebuilds the whole tab for the current conflict. The number and titles of the version columns
// depend on the conflict, so they are removed and added again each time, while column 0 stays.
void AP_ConflictDetailPage::Refresh() {
  if (!m_grid.GetHwnd()) return;
  m_grid.DeleteAllItems();
  // Deletes from the right, so the remaining indexes stay valid: with two version columns, first 2
  // and then 1. The loop leaves the counter at 0, ready for the new columns.
  for (; m_versionColumns > 0; --m_versionColumns) m_grid.DeleteColumn(m_versionColumns);
  AP_ConflictsPage& page = *m_owner;
  NX_Recordset* set = page.Conflicts();
  if (!StandsOnRecord(set)) {
    SetTexts("", "", "", "", "");
    return;
  }
  NX_Status status;
  const NX_String date = NX_Date(page.ConflictNumber(kDateTime)).Format(kTimeFormat);
  // Positions count from zero, so one is added for display: position 0 in a set of three reads
  // "Conflict: 1 of 3".
  const NX_String position =
      FormatString("Conflict: %d of %d", static_cast<int>(set->GetPosition() + 1),
                   static_cast<int>(set->GetCount(status)));
  const NX_String userName = page.UserName(page.ConflictNumber(kUserConfigRecId));
  // With no user name the line is left blank instead of showing a bare "User: ".
  const NX_String user = userName.IsEmpty() ? NX_String() : FormatString("User: %s", userName.c_str());
  SetTexts(date.c_str(), position.c_str(), user.c_str(),
           page.CompanyName(page.ConflictNumber(kCompanyRecId)).c_str(),
           page.ConflictText(kDesc).c_str());

  AP_ConflictVersions versions;
  page.GetVersions(status, versions);
  const AP_ConflictGrid grid =
      AP_BuildConflictGrid(page.ConflictNumber(kTableId), page.ConflictNumber(kSyncStep), versions);
  // Rows must exist before the cells are set, so the fields are inserted first. Field ids and
  // names run in parallel, and the id is kept as the row's data.
  for (size_t row = 0; row < grid.fieldIds.size(); ++row) {
    m_grid.InsertItem(grid.fieldNames[row].c_str(), nullptr, grid.fieldIds[row]);
  }
  for (const AP_ConflictGrid::Column& column : grid.columns) {
    // The counter is raised first and then serves as the column index, so the first version goes
    // to column 1, beside the field names. Cell n of a column belongs to row n.
    ++m_versionColumns;
    m_grid.InsertColumn(column.title.c_str(), m_versionColumns, 153, plat::LVCFMT_LEFT);
    for (size_t row = 0; row < column.cells.size(); ++row) {
      m_grid.SetItemText(static_cast<int32_t>(row), column.cells[row].c_str(), m_versionColumns);
    }
  }
}
