// The database viewer: database types, paths and tables, the record list, the record's
// details and the advanced commands.
#include "Admin/AP_DbViewerDlg.h"

#include <algorithm>
#include <cstring>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminResources.h"
#include "Admin/AP_FieldText.h"
#include "Admin/printing/AP_TxnPrinter.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbCheck.h"
#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Resources.h"
#include "NX_Common_V1/NX_SchemaRows.h"
#include "datamodel/AP_DbIndex.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"
#include "sync/DbWorkGuard.h"

// Lets the user pick a database type, a path, a table and a sort field, and shows the table's
// records for reading and editing. Each choice feeds the next one and ends in FillRecordList,
// which drops the open record sets and opens them again. Two sets run over the same table in the
// same order: the list set is read once into m_cells, while the detail set holds the record being
// shown, edited or newly made. Edits change that record in memory until SaveChange writes it under
// a DbWorkHold and refills the list. OnCommand starts these paths and shows the failure that its
// one status brings back.
const char* const DbViewerTypeNames[3] = {"Admin", "Server", "User"};

namespace {

constexpr int32_t kUnnumbered = -1;
// How long a write waits for other work to give the databases up.
constexpr int32_t kWriteWaitMillis = 2000;

// Tables of the administration database, and the tables the server type leaves out.
constexpr int32_t kAdminTables[] = {100, 300, 480, 700};
// Together with the other two lists this decides what is offered: table 700 appears for the
// administration type alone, 300 and 480 for administration and user, and 500 and 900 for none of
// the three.
constexpr int32_t kNotServerTables[] = {300, 480, 500, 700, 900};
constexpr int32_t kNotUserTables[] = {500, 700, 900};

// Fields of the type's tables the viewer reads by their ids.
constexpr int32_t kServerFilePath = 705;
// Like the path field 705, this is a field of table 700, whereas the 305 to 310 fields belong to
// table 300.
constexpr int32_t kCompanyName = 708;
constexpr int32_t kQBCompanyTable = 700;
constexpr int32_t kUserConfigTable = 300;
constexpr int32_t kUserName = 305;
constexpr int32_t kUserFilePath = 306;
constexpr int32_t kUserCompanyName = 310;

// SyncFlags of a record made on this side that no peer has seen yet.
constexpr int32_t kSyncFlagsNew = 16;

// The list is made on the first call, so it does not depend on the order in which static objects
// are initialised. Init adds a viewer and the destructor removes it.
std::vector<AP_DbViewerDlg*>& OpenViewers() {
  static std::vector<AP_DbViewerDlg*> viewers;
  return viewers;
}

// Cell returns a reference, so its out-of-range answer needs a string that outlives the call.
const NX_String& EmptyText() {
  static const NX_String empty;
  return empty;
}

// The array's length is deduced from the argument, so a table id can be added to a list without
// touching a count.
template <size_t N>
bool Contains(const int32_t (&ids)[N], int32_t id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// A record set over a table of a database, ordered by an index (the table's RecId index when
// orderBy is its RecId field), at its first record; null when the open failed.
NX_Ptr<NX_Recordset> OpenOrdered(NX_Status& status, const NX_Path& path, NX_SchemaTable* table,
                                 int32_t orderBy) {
  NX_Ptr<NX_Recordset> set(new NX_Recordset(new NX_Filter(table, orderBy)));
  NX_DbDbTableCreate reference(path, true);
  if (!set->Open(status, reference) || status.Failed()) {
    // An open can fail and leave the status good; only then is a general text filled in, so that a
    // more exact one from the open is kept.
    if (status.IsGood()) {
      status.SetDescriptionF("Unable to open table '%s' of '%s'.", table->GetName(), path.CStr());
    }
    return nullptr;
  }
  return set;
}

NX_String MissingFileText(const NX_String& path) {
  return FormatString("The database file '%s' does not exist.", path.c_str());
}

// The window title's suffix for the company (server) or user record the set stands on.
NX_String TitleSuffix(NX_Recordset& set, bool server) {
  // The set must stand on a record, since the names are read from its current fields.
  if (server) return " -- Viewing Server data for company " + set.FieldText(kCompanyName);
  return FormatString(" -- Viewing user %s's data for company %s", set.FieldText(kUserName).c_str(),
                      set.FieldText(kUserCompanyName).c_str());
}

}  // namespace

AP_DbViewerDlg::AP_DbViewerDlg(const NX_Path& adminDbPath)
    : NX_Frame(AP_IDD_DB_VIEWER, false, false),
      m_adminDbPath(adminDbPath),
      m_typeList(this),
      m_pathList(this),
      m_tableList(this),
      m_sortList(this),
      m_tableNameEdit(this),
      m_records(this),
      m_details(this),
      m_valueEdit(this),
      m_save(this),
      m_makeNew(this),
      m_delete(this),
      m_advancedButton(this),
      m_print(this),
      m_close(this) {
  SetTitle(AP_kDbViewerTitle);
  // The added styles let the user maximise and resize the window.
  SetFrameStyle(kDefaultFrameStyle | plat::WS_MAXIMIZEBOX | plat::WS_THICKFRAME);
}

// Removing the viewer from the list does no harm when Init never ran and it was not in there. The
// record sets are let go before the closing line is logged.
AP_DbViewerDlg::~AP_DbViewerDlg() {
  std::vector<AP_DbViewerDlg*>& viewers = OpenViewers();
  viewers.erase(std::remove(viewers.begin(), viewers.end(), this), viewers.end());
  m_listSet = nullptr;
  m_detailSet = nullptr;
  // DbLock belongs to the batches and the check: the viewer never marks it, so it leaves it.
  LogPrintf("DbViewer closes.");
}

int32_t AP_DbViewerDlg::OpenCount() {
  return static_cast<int32_t>(OpenViewers().size());
}

// The loop runs over a copy, because closing a viewer destroys it and its destructor erases it
// from the shared list, which would invalidate the iterators.
void AP_DbViewerDlg::CloseAll() {
  const std::vector<AP_DbViewerDlg*> viewers = OpenViewers();
  for (AP_DbViewerDlg* viewer : viewers) viewer->Close(0);
}

// The controls are attached first, as the steps after that add items, columns and styles to real
// windows. No database is opened here; that waits until the user picks a type.
bool AP_DbViewerDlg::Init() {
  OpenViewers().push_back(this);
  const auto attach = [this](NX_Wnd& control, int32_t id) { control.Attach(GetControl(id)); };
  attach(m_typeList, AP_IDC_VIEWER_TYPE);
  attach(m_pathList, AP_IDC_VIEWER_PATH);
  attach(m_tableList, AP_IDC_VIEWER_TABLE);
  attach(m_sortList, AP_IDC_VIEWER_SORT);
  attach(m_tableNameEdit, AP_IDC_VIEWER_TABLE_NAME);
  attach(m_records, AP_IDC_VIEWER_RECORDS);
  attach(m_details, AP_IDC_VIEWER_DETAILS);
  attach(m_valueEdit, AP_IDC_VIEWER_VALUE);
  attach(m_save, AP_IDC_VIEWER_SAVE);
  attach(m_makeNew, AP_IDC_VIEWER_NEW);
  attach(m_delete, AP_IDC_VIEWER_DELETE);
  attach(m_advancedButton, AP_IDC_VIEWER_ADVANCED);
  attach(m_print, AP_IDC_VIEWER_PRINT);
  attach(m_close, AP_IDC_VIEWER_CLOSE);
  // The order of the names matters: the position chosen in this list becomes m_type and is
  // compared with the AP_kViewer constants.
  for (const char* name : DbViewerTypeNames) m_typeList.AddItem(name, 0);
  m_details.SetColumn(0, "Field Name", 130, plat::LVCFMT_LEFT);
  m_details.InsertColumn("Field Value", 1, 210, plat::LVCFMT_LEFT);
  // The record list's columns come with its first record; its texts are the viewer's.
  m_records.DeleteColumn(0);
  // The callback receives this viewer as its context, and RecordText casts it back to reach the
  // stored cells.
  m_records.SetTextCallback(this, &AP_DbViewerDlg::RecordText);
  // The first argument is a mask and the second the new value, so just the full-row selection bit
  // changes and other extended styles stay as they are.
  plat::SendMessage(m_records.GetHwnd(), plat::LVM_SETEXTENDEDLISTVIEWSTYLE,
                    plat::LVS_EX_FULLROWSELECT, plat::LVS_EX_FULLROWSELECT);
  m_tableNameEdit.Show(false);
  ShowAdvanced(false);
  return NX_Frame::Init();
}

// Closing destroys the object, so the message is answered at once and no member or base class
// method is touched afterwards. The handle test leaves a WM_CLOSE for another window to the base
// class.
plat::LRESULT AP_DbViewerDlg::WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                                         plat::LPARAM lParam) {
  if (message == plat::WM_CLOSE && handle == GetHwnd()) {
    Close(0);  // the viewer is gone now
    return 0;
  }
  return NX_Frame::WindowProc(handle, message, wParam, lParam);
}

// The low word holds the control's id and the high word its notification code. The branches report
// through one local status, which is shown in a message box at the end, so the methods called from
// here need not show errors themselves.
bool AP_DbViewerDlg::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  const int32_t code = plat::HIWORD(id);
  const bool selected = code == plat::CBN_SELCHANGE;
  const bool clicked = code == plat::BN_CLICKED;
  NX_Status status;
  switch (control) {
    case AP_IDC_VIEWER_TYPE:
      if (selected) {
        const int32_t type = m_typeList.GetCurSel();
        // Choosing the current type again does nothing, which keeps the table, the sort order and
        // a record in progress. A negative position means that nothing is selected.
        if (type >= 0 && type != m_type) {
          m_type = type;
          LoadDatabaseType(status);
        }
      }
      break;
    case AP_IDC_VIEWER_PATH:
      // The administration type has a single path, so a change in this list matters for the other
      // two types alone.
      if (selected && (m_type == AP_kViewerServer || m_type == AP_kViewerUser)) {
        const NX_String path = m_pathList.GetItemText(m_pathList.GetCurSel());
        if (path != m_path) {
          // The path is stored before the title is made, because TitleForPath looks for the record
          // whose path equals m_path.
          m_path = path;
          m_titleSuffix =
              m_type == AP_kViewerServer ? ServerTitleForPath(status) : UserTitleForPath(status);
          plat::SetWindowText(GetHwnd(), (NX_String(AP_kDbViewerTitle) + m_titleSuffix).c_str());
          // The call with -1 rebuilds the table list, and the next one reads from it, so the order
          // cannot be swapped. Position 1 is the second table offered; with fewer than two tables
          // the name comes back empty.
          TableNameAt(status, -1);
          m_tableName = TableNameAt(status, 1);
          m_tableList.SetCurSel(1);
          m_tableNameEdit.SetText(m_tableName.c_str());
          FillRecordList(status, true);
        }
      }
      break;
    case AP_IDC_VIEWER_TABLE:
      if (selected) {
        const NX_String name = TableNameAt(status, m_tableList.GetCurSel());
        if (!name.IsEmpty() && name != m_tableName) {
          m_tableName = name;
          m_tableNameEdit.SetText(name.c_str());
          FillRecordList(status, true);
        }
      }
      break;
    case AP_IDC_VIEWER_SORT:
      if (selected) {
        const int32_t field = SortFieldAt(m_sortList.GetCurSel());
        if (field > 0 && field != m_sortFieldId) {
          m_sortFieldId = field;
          // Passing false keeps the sort field just chosen; true would put it back to the table's
          // RecId field.
          FillRecordList(status, false);
        }
      }
      break;
    case AP_IDC_VIEWER_RECORDS:
      if (clicked) {
        ShowRecord(status, m_records.SelectedIndex());
        // ShowRecord has dropped the field being edited, so the text that belonged to it is
        // cleared too.
        m_valueEdit.SetText("");
      }
      break;
    case AP_IDC_VIEWER_DETAILS:
      if (clicked && m_details.SelectedIndex() >= 0) SelectField(status, m_details.SelectedIndex());
      break;
    case AP_IDC_VIEWER_SAVE:
      if (clicked) SaveChange(status);
      break;
    case AP_IDC_VIEWER_NEW:
      if (clicked) MakeNewRecord(status);
      break;
    case AP_IDC_VIEWER_DELETE:
      if (clicked) DeleteRecord(status);
      break;
    case AP_IDC_VIEWER_ADVANCED:
      if (clicked) {
        m_advanced = !m_advanced;
        ShowAdvanced(m_advanced);
      }
      break;
    case AP_IDC_VIEWER_PRINT:
      if (clicked) Print(status);
      break;
    case AP_IDC_VIEWER_CLOSE:
      if (clicked) {
        Close(0);  // the viewer is gone now
        // Returning here skips the error report below, which would use the destroyed window.
        return true;
      }
      break;
    default:
      return NX_Frame::OnCommand(id);
  }
  if (status.Failed()) {
    LogPrintf("DbViewer: %s", status.Description().c_str());
    MessageBox(status.Description().c_str(), AP_kCaptionDbViewerMsg, NX_MB_OK);
  }
  return true;
}

// ---- types, paths and tables ----

const NX_Schema& AP_DbViewerDlg::TypeSchema() const {
  // The administration and server types share one schema and differ in the tables they offer.
  return m_type == AP_kViewerUser ? UsrSchema : SvrSchema;
}

// The tables keep the order in which the schema iterates them, and that order becomes the order of
// the table list.
std::vector<NX_SchemaTable*> AP_DbViewerDlg::TypeTables() const {
  std::vector<NX_SchemaTable*> tables;
  NX_SchemaIterator<NX_SchemaTable> it;
  TypeSchema().GetTableIterator(it);
  for (; it.Get(); it.Next()) {
    const int32_t id = it.Get()->GetId();
    const bool offered = m_type == AP_kViewerAdmin    ? Contains(kAdminTables, id)
                         : m_type == AP_kViewerServer ? !Contains(kNotServerTables, id)
                                                      : !Contains(kNotUserTables, id);
    if (offered) tables.push_back(it.Get());
  }
  return tables;
}

// Fills the path list for the chosen type, then goes on to the first path, its tables and its
// records. The administration type has its own database as the single path, while the others read
// their paths from a table of the administration database.
void AP_DbViewerDlg::LoadDatabaseType(NX_Status& status) {
  m_pathList.ResetContent();
  m_titleSuffix.Empty();
  if (m_type == AP_kViewerAdmin) {
    m_pathList.AddItem(m_adminDbPath.CStr(), 0);
    m_titleSuffix = " -- Viewing Admin database";
  } else {
    // The file is checked before it is opened, since opening a missing one would create an empty
    // database.
    if (!DbFileExists(m_adminDbPath)) {
      status.SetDescription(MissingFileText(m_adminDbPath.CStr()));
      return;
    }
    const bool server = m_type == AP_kViewerServer;
    NX_SchemaTable* table = SvrSchema.TableForId(server ? kQBCompanyTable : kUserConfigTable);
    // A table's RecId field has the table's id plus one, so table 700 is ordered by field 701 and
    // table 300 by field 301.
    NX_Ptr<NX_Recordset> set =
        table ? OpenOrdered(status, m_adminDbPath, table, table->GetId() + 1) : nullptr;
    if (!set) {
      if (status.IsGood()) status.SetDescription("The administration database has no such table.");
      return;
    }
    for (bool first = true; !set->IsEOF() && !set->IsBOF() && status.IsGood(); first = false) {
      m_pathList.AddItem(set->FieldText(server ? kServerFilePath : kUserFilePath).c_str(), 0);
      // The suffix comes from the first record because the first path is the one selected below.
      if (first) m_titleSuffix = TitleSuffix(*set, server);
      set->MoveNext(status);
    }
    if (status.Failed()) return;
  }
  plat::SetWindowText(GetHwnd(), (NX_String(AP_kDbViewerTitle) + m_titleSuffix).c_str());
  m_pathList.SetCurSel(0);
  m_path = m_pathList.GetItemText(0);
  TableNameAt(status, -1);
  m_tableName = TableNameAt(status, 1);
  m_tableList.SetCurSel(1);
  m_tableNameEdit.SetText(m_tableName.c_str());
  FillRecordList(status, true);
}

// Gives an empty suffix when the current type is not the server type; UserTitleForPath does the
// same for the user type.
NX_String AP_DbViewerDlg::ServerTitleForPath(NX_Status& status) {
  return m_type == AP_kViewerServer ? TitleForPath(status, true) : NX_String();
}

NX_String AP_DbViewerDlg::UserTitleForPath(NX_Status& status) {
  return m_type == AP_kViewerUser ? TitleForPath(status, false) : NX_String();
}

// Walks the company or user table until a record's path equals m_path, so the first match wins
// when several records share a path. A missing administration database or an unknown path gives an
// empty suffix and no error.
NX_String AP_DbViewerDlg::TitleForPath(NX_Status& status, bool server) {
  if (!DbFileExists(m_adminDbPath)) return NX_String();
  NX_SchemaTable* table = SvrSchema.TableForId(server ? kQBCompanyTable : kUserConfigTable);
  NX_Status local;
  NX_Ptr<NX_Recordset> set =
      table ? OpenOrdered(local, m_adminDbPath, table, table->GetId() + 1) : nullptr;
  for (; set && !set->IsEOF() && !set->IsBOF() && local.IsGood(); set->MoveNext(local)) {
    if (set->FieldText(server ? kServerFilePath : kUserFilePath) == m_path) {
      return TitleSuffix(*set, server);
    }
  }
  // The walk uses its own status, and the caller's is overwritten only by a failure.
  if (local.Failed()) status = local;
  return NX_String();
}

// This has two uses: a negative position rebuilds m_tables and the combo box together and returns
// nothing, and any other position looks up a name. Because both are filled in one loop, a position
// in the combo box is also an index into m_tables.
NX_String AP_DbViewerDlg::TableNameAt(NX_Status&, int32_t position) {
  if (position < 0) {
    m_tables = TypeTables();
    m_tableList.ResetContent();
    for (NX_SchemaTable* table : m_tables) m_tableList.AddItem(table->GetName(), table->GetId());
    return NX_String();
  }
  // Negative values have been dealt with above, so the cast to an unsigned type cannot wrap.
  if (static_cast<size_t>(position) >= m_tables.size()) return NX_String();
  return m_tables[static_cast<size_t>(position)]->GetName();
}

// ---- the record list ----

void AP_DbViewerDlg::ResetRecordsets() {
  // OpenTable sets this flag even when one of the two opens fails, so a half-opened table is
  // cleared here as well.
  if (m_tableOpened) {
    m_listSet = nullptr;
    m_detailSet = nullptr;
    m_records.SetItemCount(0);
    m_details.DeleteAllItems();
    // Deleting a column shifts the others to the left, so column 0 is removed again and again
    // until the count is used up.
    while (m_listColumns > 0) {
      m_records.DeleteColumn(0);
      --m_listColumns;
    }
    m_cells.clear();
    m_rowCount = 0;
    m_columnCount = 0;
    m_tableOpened = false;
  }
  // The edit state is dropped even when no table was open, since its row and field belong to the
  // details shown before.
  m_editField.Empty();
  m_editRow = -1;
}

// With setSort the order goes back to the new table's RecId field; otherwise the field the user
// chose stays.
NX_SchemaTable* AP_DbViewerDlg::CurrentSchemaTable(bool setSort) {
  NX_SchemaTable* table = TypeSchema().TableForName(m_tableName.c_str());
  if (table && setSort) m_sortFieldId = table->GetId() + 1;
  return table;
}

// The list set must already be open on this table, because the indexes are read from the open
// table. Any other table gets false.
bool AP_DbViewerDlg::IsIndexedField(NX_Status&, NX_SchemaTable* table, int32_t fieldId) {
  NX_DbTable* open = m_listSet ? m_listSet->GetTable() : nullptr;
  if (!open || open->GetSchemaTable() != table) return false;
  NX_DbIndexColl& indexes = open->Indexes();
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    // Sorting takes an index that holds every record in the order of its first key field (its
    // id is that field's): lookups and the active-only indexes, which leave records out, are
    // not offered.
    const auto* index = dynamic_cast<const NX_DbIndexSingle*>(indexes.GetAt(i));
    if (!index || dynamic_cast<const AP_DbIndexActiveOnly*>(index)) continue;
    const NX_SchemaField* key = index->KeyField(0);
    // Both conditions must hold. Field 701 qualifies through an index with id 701 whose first key
    // is field 701; a field that is merely the second key of an index does not.
    if (key && key->GetId() == fieldId && index->GetId() == fieldId) return true;
  }
  return false;
}

// Returns 0 for a position without an entry, which the caller rejects by its test for a field
// above zero.
int32_t AP_DbViewerDlg::SortFieldAt(int32_t position) const {
  for (const AP_DbViewerSortEntry& entry : m_sortEntries) {
    if (static_cast<int32_t>(entry.position) == position)
      return static_cast<int32_t>(entry.fieldId);
  }
  return 0;
}

// Opens the two record sets and collects the table's fields, and on request rebuilds the sort
// list. A false result may leave one set open, so the caller clears both.
bool AP_DbViewerDlg::OpenTable(NX_Status& status, bool rebuildSort) {
  m_schemaTable = CurrentSchemaTable(rebuildSort);
  if (!m_schemaTable) return false;
  const NX_Path path(m_path.c_str());
  if (!DbFileExists(path)) {
    // Opening would make an empty database, which the other pages then take for a real one.
    status.SetDescription(MissingFileText(m_path));
    return false;
  }
  // A failed open is written to the log and not to the caller's status, so it leads to an empty
  // list without a message box. A missing file, by contrast, is reported.
  NX_Status open;
  m_listSet = OpenOrdered(open, path, m_schemaTable, m_sortFieldId);
  // The second set uses the same table and sort field, so a position means the same record in
  // both, while edits and new records stay out of the list set.
  m_detailSet = m_listSet ? OpenOrdered(open, path, m_schemaTable, m_sortFieldId) : nullptr;
  m_tableOpened = true;
  if (!m_listSet || !m_detailSet) {
    LogPrintf("DbViewer: %s", open.Description().c_str());
    return false;
  }
  m_fields.clear();
  for (NX_SchemaField* field = m_schemaTable->GetFirstField(); field; field = field->GetNext()) {
    m_fields.push_back(field);
  }
  m_fieldCount = static_cast<int32_t>(m_fields.size());
  if (rebuildSort) {
    m_sortEntries.clear();
    m_sortList.ResetContent();
    for (NX_SchemaField* field : m_fields) {
      if (!IsIndexedField(open, m_schemaTable, field->GetId())) continue;
      AP_DbViewerSortEntry entry;
      // The position is the number of entries so far. Fields without a usable index are skipped
      // before this, so the first entry gets 0, the next 1, matching the combo box.
      entry.position = static_cast<uint32_t>(m_sortEntries.size());
      entry.fieldId = static_cast<uint32_t>(field->GetId());
      entry.fieldName = field->GetName();
      m_sortList.AddItem(field->GetName(), field->GetId());
      m_sortEntries.push_back(entry);
    }
    m_sortList.SetCurSel(0);
  }
  return true;
}

// Both the record list and the details take their texts from here, and StoreEditedField compares
// against them, so the same value must give the same text everywhere. The card test comes first,
// so a card number is masked whatever its type.
NX_String AP_DbViewerDlg::ValueText(const NX_FieldValue* value) {
  if (!value) return NX_String();
  const NX_SchemaField* field = value->Definition();
  const int32_t id = field ? field->GetId() : -1;
  if (NX_IsCardField(id)) return NX_MaskedCardText(id, value->Text());
  if (value->GetType() == NX_FT_DATE) {
    const int32_t seconds = value->GetI32();
    // An unset date becomes an empty text and not a day computed from its stored number.
    return NX_Date::IsUnset(seconds) ? NX_String() : NX_Date(seconds).Format("%Y-%m-%d");
  }
  return value->Text();
}

// Everything from the previous table is cleared before the new one is opened, so old rows are not
// mixed with new columns. With an empty path or a failed open the list stays empty.
void AP_DbViewerDlg::FillRecordList(NX_Status& status, bool rebuildSort) {
  ResetRecordsets();
  m_path = m_pathList.GetItemText(m_pathList.GetCurSel());
  if (m_path.IsEmpty()) return;
  if (!OpenTable(status, rebuildSort)) {
    // Both sets are dropped after a failure, because the other methods take a null set as the sign
    // that there is nothing to work on.
    m_listSet = nullptr;
    m_detailSet = nullptr;
    return;
  }
  // One pass over the list set: every row's texts are kept, the list view asks for those it
  // shows.
  NX_Status walk;
  // The walk has its own status: if it fails midway, the failure is logged and the rows read up to
  // then are still shown.
  m_listSet->MoveFirst(walk);
  while (walk.IsGood() && !m_listSet->IsEOF() && !m_listSet->IsBOF()) {
    NX_Record* record = m_listSet->GetRecord();
    if (!record) break;
    // The columns are made when the first record arrives, so an empty table has none. A column
    // gets 10 units for each character of its name: a six-letter name gives 60.
    if (m_rowCount == 0) {
      for (int32_t column = 0; column < m_fieldCount; ++column) {
        const char* name = m_fields[static_cast<size_t>(column)]->GetName();
        m_records.InsertColumn(name, column, 10 * static_cast<int32_t>(std::strlen(name)),
                               plat::LVCFMT_LEFT);
      }
      m_listColumns = m_fieldCount;
      m_columnCount = m_fieldCount;
      m_cells.reserve(static_cast<size_t>(m_fieldCount) * 64);
    }
    // A row adds one text per field, even when a value is absent and the text is empty. Cell
    // depends on this, as it computes a text's place from the row and column.
    for (NX_SchemaField* field : m_fields)
      m_cells.push_back(ValueText(record->FieldByDef(field, false)));
    ++m_rowCount;
    m_listSet->MoveNext(walk);
  }
  if (walk.Failed()) LogPrintf("DbViewer: %s", walk.Description().c_str());
  // The list view holds no texts itself; it is told the count and then asks through RecordText.
  m_records.SetItemCount(m_rowCount);
  m_records.Invalidate(true);
  if (m_rowCount > 0) SelectRecordRow(0);
}

// The texts lie row after row in one vector. With 10 columns, row 2 and column 3 give 2 * 10 + 3,
// so element 23. The reference stays good until m_cells is next changed.
const NX_String& AP_DbViewerDlg::Cell(int32_t row, int32_t column) const {
  if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columnCount) return EmptyText();
  return m_cells[static_cast<size_t>(row) * static_cast<size_t>(m_columnCount) +
                 static_cast<size_t>(column)];
}

void AP_DbViewerDlg::RecordText(void* context, NX_String& text, NX_Wnd*, int32_t item,
                                int32_t column) {
  if (item < 0) return;  // the list was invalidated: the texts stay the viewer's
  text = static_cast<AP_DbViewerDlg*>(context)->Cell(item, column);
}

// A row outside the list is ignored, so callers may pass -1 or a position that no longer exists
// after a refill.
void AP_DbViewerDlg::SelectRecordRow(int32_t row) {
  if (row >= 0 && row < m_rowCount) m_records.SelectItem(row);
}

// ---- one record ----

void AP_DbViewerDlg::ShowDetails() {
  // The rows follow the order of m_fields, with the name in column 0 and the text in column 1;
  // SelectField reads both back from there.
  m_details.DeleteAllItems();
  NX_Record* record = m_detailSet ? m_detailSet->GetRecord() : nullptr;
  if (!record) return;
  for (NX_SchemaField* field : m_fields) {
    const int32_t row = m_details.InsertItem(field->GetName(), nullptr, 0);
    m_details.SetItemText(row, ValueText(record->FieldByDef(field, false)).c_str(), 1);
  }
}

// Brings both sets to the clicked row and shows the record. An edit not yet stored and a new
// record not yet saved are given up at this point.
void AP_DbViewerDlg::ShowRecord(NX_Status& status, int32_t row) {
  if (row < 0 || !m_listSet || !m_detailSet) return;
  m_details.DeleteAllItems();
  m_editField.Empty();
  m_editRow = -1;
  // A pending new record must be cancelled before the detail set can move to a stored one.
  if (m_detailSet->IsNew()) m_detailSet->CancelNew(status);
  // The rows were read in the order of the list set, so the row number serves as the position in
  // both sets.
  m_listSet->MoveTo(status, row);
  m_detailSet->MoveTo(status, row);
  if (status.Failed() || m_listSet->IsEOF() || m_detailSet->IsEOF()) return;
  ShowDetails();
}

bool AP_DbViewerDlg::StoreEditedField(NX_Status& status) {
  // Moves the typed text into the record in memory and does not write to the database. True means
  // that the caller may go on, also when there was nothing to store; false means that the text
  // does not fit the field.
  const NX_SchemaField* field =
      m_schemaTable ? m_schemaTable->FindFieldByName(m_editField.c_str()) : nullptr;
  NX_Record* record = m_detailSet ? m_detailSet->GetRecord() : nullptr;
  // The screen shows card fields masked, so they are passed over here as well as in SelectField.
  if (!field || !record || NX_IsCardField(field->GetId())) return true;
  NX_FieldValue* value = record->FieldByDef(field, true);
  if (!value) return true;
  const NX_String typed = m_valueEdit.GetText();
  // The text shown, left as it was, changes nothing (a date and time shows more than it reads).
  if (typed == ValueText(value)) return true;
  NX_String takes;
  if (!AP_SetFieldFromText(*value, typed, &takes)) {
    status.SetDescriptionF("Field %s takes %s; '%s' is not one.\n\nThe change is not saved.",
                           field->GetName(), takes.c_str(), typed.c_str());
    return false;
  }
  // The row is filled from the value and not from the typed text, so it shows how the input was
  // understood.
  if (m_editRow >= 0) m_details.SetItemText(m_editRow, ValueText(value).c_str(), 1);
  return true;
}

bool AP_DbViewerDlg::RefuseDuplicateKey(NX_Status& status) {
  // True means that the change must not go on: either another record has the same keys, or the
  // check itself failed. In both cases the status says why.
  NX_DbTable* table = m_detailSet->GetTable();
  NX_Record* record = m_detailSet->GetRecord();
  const auto* index = table && table->Indexes().Count() > 0
                          ? dynamic_cast<const NX_DbIndexSingle*>(table->Indexes().GetAt(0))
                          : nullptr;
  if (!index || !record) return false;
  // The table's first index holds each key once: the record's keys must be no other record's.
  std::vector<const NX_FieldValue*> keys;
  for (int32_t i = 0; i < index->KeyCount(); ++i) {
    keys.push_back(record->FieldByDef(index->KeyField(i), true));
  }
  // Seek takes three keys, so an index with fewer fills up the rest with null.
  keys.resize(3, nullptr);
  NX_Status probeStatus;
  // The search runs on a set of its own, so the detail set keeps its place and its unsaved values.
  NX_Ptr<NX_Recordset> probe =
      OpenOrdered(probeStatus, NX_Path(m_path.c_str()), m_schemaTable, index->GetId());
  if (!probe) {
    status = probeStatus;
    return true;
  }
  // A stored record will find itself under its own keys and has to be skipped. A new one has no id
  // yet and gets -1.
  const int32_t own = m_detailSet->IsNew() ? -1 : NX_DbTable::UniqueIdOf(*record);
  bool found = probe->Seek(probeStatus, keys[0], keys[1], keys[2]);
  // Records with equal keys lie next to each other in the index, so the walk stops at the first
  // one that differs. Suppose record 12 is saved with key 5: the seek meets 12 itself and passes
  // over it, and if the next key is 6 the change is accepted, but a second 5 is refused.
  for (; found && probeStatus.IsGood() && !probe->IsEOF(); probe->MoveNext(probeStatus)) {
    NX_Record* other = probe->GetRecord();
    for (int32_t i = 0; found && i < index->KeyCount(); ++i) {
      const NX_FieldValue* value = other->FieldByDef(index->KeyField(i), false);
      found = value && value->Compare(*keys[static_cast<size_t>(i)]) == 0;
    }
    if (!found) break;
    if (NX_DbTable::UniqueIdOf(*other) == own) continue;
    NX_String values;
    for (int32_t i = 0; i < index->KeyCount(); ++i) {
      if (i > 0) values += ", ";
      values += FormatString("%s %s", index->KeyField(i)->GetName(),
                             keys[static_cast<size_t>(i)]->Text().c_str());
    }
    status.SetDescriptionF(
        "%s is another record's already: table %s holds each once.\n\nThe change is not saved.",
        values.c_str(), m_schemaTable->GetName());
    return true;
  }
  // A search that broke off proves nothing about duplicates, so the change is refused.
  if (probeStatus.Failed()) {
    status = probeStatus;
    return true;
  }
  return false;
}

// Leaving one field for another stores the first one's text in the record, so several fields can
// be changed before a single save.
void AP_DbViewerDlg::SelectField(NX_Status& status, int32_t row) {
  if (row < 0) return;
  // A value that does not read keeps the field in the edit, to be mended.
  if (m_editRow >= 0 && !StoreEditedField(status)) return;
  const NX_String name = m_details.GetItemText(row, 0);
  const NX_SchemaField* field =
      m_schemaTable ? m_schemaTable->FindFieldByName(name.c_str()) : nullptr;
  if (field && NX_IsCardField(field->GetId())) {
    // A masked text must never be written over the stored number.
    m_editField.Empty();
    m_editRow = -1;
    m_valueEdit.SetText("");
    status.SetDescription("Card fields cannot be edited here.");
    return;
  }
  // The row and the name are kept together: the name finds the field when the text is stored, and
  // the row says which line of the details to update.
  m_editRow = row;
  m_editField = name;
  m_valueEdit.SetText(m_details.GetItemText(row, 1).c_str());
}

// Asked before a hold is requested, so work already known to be going on refuses the change at
// once. Without an application object nothing counts as busy.
bool AP_DbViewerDlg::RefuseWhileBusy(NX_Status& status) {
  AP_AdminApp* app = AP_AdminApp::Instance();
  if (!app || !app->IsBusy(status)) return false;
  LogPrintf("DbViewer: a change refused while the databases are busy.");
  return true;
}

// Stores the field still in the edit, checks the keys, writes the record and then reads the list
// again. A new record has no place in the set yet, so the end tests apply to stored records alone.
void AP_DbViewerDlg::SaveChange(NX_Status& status) {
  if (!m_detailSet || !m_detailSet->GetRecord() ||
      (!m_detailSet->IsNew() && (m_detailSet->IsEOF() || m_detailSet->IsBOF()))) {
    return;
  }
  if (RefuseWhileBusy(status)) return;
  // Declared outside the block because the hold ends with the block, before the list is refilled,
  // while the position is still needed afterwards.
  int32_t position = -1;
  {
    DbWorkHold hold(status, AP_kLockViewer, kWriteWaitMillis);
    if (!hold.Held()) return;
    // The typed text goes into the record first; otherwise the duplicate check would look at the
    // old key.
    if (!StoreEditedField(status) || RefuseDuplicateKey(status)) {
      LogPrintf("DbViewer: a change of %s refused: %s", m_tableName.c_str(),
                status.Description().c_str());
      return;
    }
    if (!m_detailSet->Update(status) || status.Failed()) {
      if (status.IsGood()) status.SetDescription("The record could not be written.");
      return;
    }
    // Read now, because FillRecordList drops the detail set.
    position = m_detailSet->GetPosition();
    LogPrintf("DbViewer: a record of %s saved.", m_tableName.c_str());
  }
  FillRecordList(status, false);
  SelectRecordRow(position);
}

// Returns 0 for any failure, and the status tells the caller the reason.
int32_t AP_DbViewerDlg::NextRecId(NX_Status& status) {
  ControlTableRs control(TypeSchema());
  if (!control.Open(status, NX_Path(m_path.c_str()))) {
    if (status.IsGood()) status.SetDescription("The Control record cannot be opened.");
    return 0;
  }
  const int32_t recId = control.NextRecId(status);
  return status.IsGood() && recId > 0 ? recId : 0;
}

// Prepares a copy of the model in the detail set with fresh identifying values and shows it.
// Nothing is added to the table until SaveChange runs, and clicking another row discards the copy.
void AP_DbViewerDlg::MakeNewRecord(NX_Status& status) {
  if (!m_listSet || !m_detailSet || !m_schemaTable) return;
  if (RefuseWhileBusy(status)) return;
  DbWorkHold hold(status, AP_kLockViewer, kWriteWaitMillis);
  if (!hold.Held()) return;
  // The record last shown (the list set stands on it after a click) is the model.
  NX_Record* model = m_rowCount > 0 && !m_listSet->IsEOF() && !m_listSet->IsBOF()
                         ? m_listSet->GetRecord()
                         : nullptr;
  // The model belongs to the list set, so cancelling and adding in the detail set leaves its
  // values in place for the copy.
  if (m_detailSet->IsNew()) m_detailSet->CancelNew(status);
  m_detailSet->AddNew(status);
  if (status.Failed()) return;
  // This copies the model's RecId and sync fields too; the steps below must come afterwards to
  // replace them.
  for (NX_SchemaField* field : m_fields) {
    NX_FieldValue* value = m_detailSet->FieldByDef(field);
    const NX_FieldValue* from = model ? model->FieldByDef(field, false) : nullptr;
    if (value && from) value->Assign(*from);
  }
  // Sets a field to the given number, or to its default when the pointer is null. A table without
  // such a field is passed over, so the same calls serve tables of different shape.
  const auto set = [this](const char* name, const int32_t* number) {
    const NX_SchemaField* field = m_schemaTable->FindFieldByName(name);
    NX_FieldValue* value = field ? m_detailSet->FieldByDef(field) : nullptr;
    if (!value) return;
    if (number) {
      value->SetI32(*number);
    } else {
      value->SetDefault();
    }
  };
  if (m_type == AP_kViewerServer || m_type == AP_kViewerUser) {
    set("SyncFlags", &kSyncFlagsNew);
    set("EditSequence", nullptr);
  }
  if (m_type == AP_kViewerServer) {
    set(m_schemaTable->FindFieldByName("ListID") ? "ListID" : "TxnID", nullptr);
    set("TimeCreated", nullptr);
    set("TimeModified", nullptr);
  }
  // A failure leaves RecId 0 in the pending record and is shown.
  NX_Status idStatus;
  const int32_t recId = NextRecId(idStatus);
  if (NX_FieldValue* value = m_detailSet->FieldById(m_schemaTable->GetId() + 1)) {
    value->SetI32(recId);
  }
  if (idStatus.Failed()) status = idStatus;
  // Without this, the next save would write the text left in the edit into the new record.
  m_editField.Empty();
  m_editRow = -1;
  ShowDetails();
}

void AP_DbViewerDlg::DeleteRecord(NX_Status& status) {
  // A new record that was not saved has nothing stored to delete, so it counts as no selection
  // here.
  if (!m_detailSet || m_detailSet->IsNew() || m_detailSet->IsBOF() || m_detailSet->IsEOF()) {
    status.SetDescription("Unable to delete as there is no record selected");
    return;
  }
  if (RefuseWhileBusy(status)) return;
  int32_t position = -1;
  {
    DbWorkHold hold(status, AP_kLockViewer, kWriteWaitMillis);
    if (!hold.Held()) return;
    // Taken before the deletion, while the set still stands on the record.
    position = m_detailSet->GetPosition();
    if (!m_detailSet->Delete(status) || status.Failed()) {
      if (status.IsGood()) status.SetDescription("The record could not be deleted.");
      return;
    }
    LogPrintf("DbViewer: a record of %s deleted.", m_tableName.c_str());
  }
  FillRecordList(status, false);
  // The row that moved up into the gap is selected. After deleting position 4 of five rows, four
  // remain and min(4, 3) selects the last; after deleting the only row the result is -1, which
  // selects nothing.
  SelectRecordRow(std::min(position, m_rowCount - 1));
}

// Changes the visibility of the editing controls and the button's caption, and leaves m_advanced
// to the caller. The casts give the list one common pointer type.
void AP_DbViewerDlg::ShowAdvanced(bool show) {
  for (NX_Wnd* control : {static_cast<NX_Wnd*>(&m_valueEdit), static_cast<NX_Wnd*>(&m_makeNew),
                          static_cast<NX_Wnd*>(&m_delete), static_cast<NX_Wnd*>(&m_save)}) {
    control->Show(show);
  }
  m_advancedButton.SetText(show ? "Hide Advanced" : "Advanced...");
}

void AP_DbViewerDlg::Print(NX_Status& status) {
  // The record printed is the one the list set stands on, so a new record pending in the detail
  // set is not printed.
  if (!m_listSet || !m_schemaTable || m_listSet->IsEOF() || m_listSet->IsBOF()) return;
  const int32_t tableId = m_schemaTable->GetId();
  // A table for which no transaction word exists is not printable, and the command ends without a
  // message.
  if (!AP_TxnTypeWord(tableId)) return;
  const NX_FieldValue* recId = m_listSet->FieldById(tableId + 1);
  if (!recId) return;
  AP_PrintTransaction(status, tableId, recId->GetI32(), &TypeSchema(), NX_Path(m_path.c_str()));
}

// ---- the dialog ----

void AP_AddDbViewerResources(plat::HINSTANCE module) {
  // A caption is 16 high and a combo box 24, so the captions are placed 4 lower to line up with
  // the middle: 14 + 8 and 10 + 12 both give 22.
  const auto text = [](const char* caption, int32_t x, int32_t y, int32_t width) {
    return NX_Control(plat::kStaticClass, kUnnumbered, caption, 0, x, y, width, 16);
  };
  const auto combo = [](int32_t id, int32_t x, int32_t y, int32_t width) {
    return NX_Control(plat::kComboBoxClass, id, "", plat::CBS_DROPDOWNLIST | plat::WS_TABSTOP, x, y,
                      width, 24);
  };
  const auto button = [](int32_t id, const char* caption, int32_t x, int32_t y, int32_t width) {
    return NX_Control(plat::kButtonClass, id, caption, plat::BS_PUSHBUTTON | plat::WS_TABSTOP, x, y,
                      width, 24);
  };
  // Both lists share these styles, and single selection suits code that works with one selected
  // row. The record list adds LVS_OWNERDATA, without which the view would expect to store the
  // texts itself.
  constexpr uint32_t kList = plat::LVS_REPORT | plat::LVS_SINGLESEL | plat::LVS_SHOWSELALWAYS |
                             plat::WS_BORDER | plat::WS_TABSTOP;
  plat::AddDialogResource(
      module, AP_IDD_DB_VIEWER,
      AP_ChildDialog(
          900, 620,
          {text("Database Type:", 10, 14, 100), combo(AP_IDC_VIEWER_TYPE, 115, 10, 120),
           text("Database Pathname:", 250, 14, 130), combo(AP_IDC_VIEWER_PATH, 385, 10, 505),
           text("Table:", 10, 46, 100), combo(AP_IDC_VIEWER_TABLE, 115, 42, 200),
           text("Sort by:", 330, 46, 60), combo(AP_IDC_VIEWER_SORT, 395, 42, 200),
           NX_Control(plat::kEditClass, AP_IDC_VIEWER_TABLE_NAME, "", plat::ES_READONLY, 610, 42,
                      150, 24),
           NX_Control(plat::kListViewClass, AP_IDC_VIEWER_RECORDS, "", kList | plat::LVS_OWNERDATA,
                      10, 76, 880, 300),
           text("Record details:", 10, 386, 150),
           NX_Control(plat::kListViewClass, AP_IDC_VIEWER_DETAILS, "", kList, 10, 406, 360, 200),
           NX_Control(plat::kEditClass, AP_IDC_VIEWER_VALUE, "",
                      plat::ES_AUTOHSCROLL | plat::WS_BORDER | plat::WS_TABSTOP, 385, 406, 380, 24),
           button(AP_IDC_VIEWER_SAVE, "Save Change", 385, 440, 120),
           button(AP_IDC_VIEWER_NEW, "Make New Record", 515, 440, 120),
           button(AP_IDC_VIEWER_DELETE, "Delete Record", 645, 440, 120),
           button(AP_IDC_VIEWER_ADVANCED, "Advanced...", 385, 582, 120),
           button(AP_IDC_VIEWER_PRINT, "Print...", 515, 582, 120),
           button(AP_IDC_VIEWER_CLOSE, "Close", 790, 582, 100)}));
}

// Describes the same controls as the template above, grouped by window class. A control added to
// the template with an id needs its entry here too, under the matching class.
void AP_AddDbViewerDialogInfo(std::vector<NX_DialogInfo>& list) {
  NX_DialogInfo viewer;
  viewer.name = "AP_DbViewerDlg";
  viewer.dialogId = AP_IDD_DB_VIEWER;
  for (int32_t id :
       {AP_IDC_VIEWER_TYPE, AP_IDC_VIEWER_PATH, AP_IDC_VIEWER_TABLE, AP_IDC_VIEWER_SORT}) {
    viewer.controls.push_back({id, plat::kComboBoxClass});
  }
  viewer.controls.push_back({AP_IDC_VIEWER_TABLE_NAME, plat::kEditClass});
  viewer.controls.push_back({AP_IDC_VIEWER_VALUE, plat::kEditClass});
  viewer.controls.push_back({AP_IDC_VIEWER_RECORDS, plat::kListViewClass});
  viewer.controls.push_back({AP_IDC_VIEWER_DETAILS, plat::kListViewClass});
  for (int32_t id : {AP_IDC_VIEWER_SAVE, AP_IDC_VIEWER_NEW, AP_IDC_VIEWER_DELETE,
                     AP_IDC_VIEWER_ADVANCED, AP_IDC_VIEWER_PRINT, AP_IDC_VIEWER_CLOSE}) {
    viewer.controls.push_back({id, plat::kButtonClass});
  }
  list.push_back(viewer);
}
