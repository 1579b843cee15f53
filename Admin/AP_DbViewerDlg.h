// AP_DbViewerDlg: the administration program's database viewer, a maintenance window opened from
// the Help page. It shows any table of the administration database, of a company's server
// database or of a device user's database as a grid of records (one column per field), shows
// the record clicked field by field, and in its advanced mode changes a field, adds a record
// (a copy of the one shown, with a new RecId and fresh synchronisation fields) and deletes one.
// A change is written only when each typed value reads as its field's type (AP_FieldText.h) and
// the record's key of the table's first index (its RecId) is no other record's; otherwise the
// box names the field and nothing is written.
// For the four transaction headers it prints the transaction clicked through the desktop
// transaction printing.
//
// It works on the database files through two record sets of the current table: the list set
// fills the record list, the detail set holds the record shown and takes the changes. It takes
// no database lock for viewing and never reads or writes DbLock; its writes are refused while
// the program is busy (a batch, a step, a device connected, a check) and hold the work guard
// and the database lock while they write. A database file that does not exist is never made.
// Card numbers show only their last four digits, card expiry dates nothing, and neither can be
// edited here.
//
// The record list is a list view whose texts the viewer keeps (owner data): filling it reads
// the table once and costs the same for every row.
//
// Lifetime: a modeless frame that holds itself while its window is open; closing it (its Close
// button or the window's close box) destroys the window and the viewer.
//
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/win/plat_win_types.h"

inline constexpr uint16_t AP_IDD_DB_VIEWER = 134;

// The controls of dialog 134.
inline constexpr int32_t AP_IDC_VIEWER_TYPE = 1120;
inline constexpr int32_t AP_IDC_VIEWER_PATH = 1121;
inline constexpr int32_t AP_IDC_VIEWER_TABLE = 1127;
inline constexpr int32_t AP_IDC_VIEWER_SORT = 1123;
inline constexpr int32_t AP_IDC_VIEWER_TABLE_NAME = 1119;
inline constexpr int32_t AP_IDC_VIEWER_RECORDS = 1055;
inline constexpr int32_t AP_IDC_VIEWER_DETAILS = 1115;
inline constexpr int32_t AP_IDC_VIEWER_VALUE = 1117;
inline constexpr int32_t AP_IDC_VIEWER_SAVE = 1118;
inline constexpr int32_t AP_IDC_VIEWER_NEW = 1116;
inline constexpr int32_t AP_IDC_VIEWER_DELETE = 1017;
inline constexpr int32_t AP_IDC_VIEWER_ADVANCED = 1125;
inline constexpr int32_t AP_IDC_VIEWER_PRINT = 1166;
inline constexpr int32_t AP_IDC_VIEWER_CLOSE = 1;

inline constexpr const char* AP_kDbViewerTitle = "Tovalo Database Viewer";
inline constexpr const char* AP_kCaptionDbViewerMsg = "Tovalo DbViewer Msg";

// The database types in the order of the type list.
enum AP_DbViewerType : int32_t {
  AP_kViewerNoType = -1,
  AP_kViewerAdmin = 0,
  AP_kViewerServer = 1,
  AP_kViewerUser = 2,
};
extern const char* const DbViewerTypeNames[3];

// One entry of the Sort-by list: a field that keys an index of the table.
struct AP_DbViewerSortEntry {
  uint32_t position = 0;
  uint32_t fieldId = 0;
  NX_String fieldName;
};

class AP_DbViewerDlg : public NX_Frame {
  NX_DECLARE_CLASS(AP_DbViewerDlg, NX_Frame)

 public:
  explicit AP_DbViewerDlg(const NX_Path& adminDbPath);
  ~AP_DbViewerDlg() override;

  bool Init() override;
  bool OnCommand(plat::WPARAM id) override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // The operations behind the commands; each takes a status where it can fail.
  void LoadDatabaseType(NX_Status& status);
  NX_String ServerTitleForPath(NX_Status& status);
  NX_String UserTitleForPath(NX_Status& status);
  // The table name at the position of the Table list; a negative position refills the list.
  NX_String TableNameAt(NX_Status& status, int32_t position);
  void FillRecordList(NX_Status& status, bool rebuildSort);
  void ResetRecordsets();
  bool OpenTable(NX_Status& status, bool rebuildSort);
  NX_SchemaTable* CurrentSchemaTable(bool setSort);
  bool IsIndexedField(NX_Status& status, NX_SchemaTable* table, int32_t fieldId);
  int32_t SortFieldAt(int32_t position) const;
  void ShowRecord(NX_Status& status, int32_t row);
  void SelectField(NX_Status& status, int32_t row);
  void SaveChange(NX_Status& status);
  void MakeNewRecord(NX_Status& status);
  int32_t NextRecId(NX_Status& status);
  void DeleteRecord(NX_Status& status);
  void ShowAdvanced(bool show);
  void Print(NX_Status& status);

  // What the viewer shows (tests and the driver read the controls too).
  int32_t Type() const { return m_type; }
  const NX_String& CurrentPath() const { return m_path; }
  const NX_String& CurrentTable() const { return m_tableName; }
  int32_t SortField() const { return m_sortFieldId; }
  const std::vector<AP_DbViewerSortEntry>& SortEntries() const { return m_sortEntries; }
  int32_t RowCount() const { return m_rowCount; }
  int32_t ColumnCount() const { return m_columnCount; }
  // The text of a cell of the record list.
  const NX_String& Cell(int32_t row, int32_t column) const;
  bool Advanced() const { return m_advanced; }
  NX_Recordset* ListSet() const { return m_listSet.Get(); }
  NX_Recordset* DetailSet() const { return m_detailSet.Get(); }

  // The viewers whose windows are open; CloseAll closes them (the program's end).
  static int32_t OpenCount();
  static void CloseAll();

 private:
  const NX_Schema& TypeSchema() const;
  // The title suffix of the company (server) or user whose file is the current path; empty
  // when none has it.
  NX_String TitleForPath(NX_Status& status, bool server);
  // The tables the type offers, in schema order.
  std::vector<NX_SchemaTable*> TypeTables() const;
  // A record list cell's or a detail's text of a value: dates "%Y-%m-%d", card data masked.
  static NX_String ValueText(const NX_FieldValue* value);
  // Refills the details list from the detail set's current record.
  void ShowDetails();
  // Sets the edited field of the detail set's record from the value edit; false, the record
  // unchanged and the status naming the field, when the text is no value of the field's type.
  bool StoreEditedField(NX_Status& status);
  // True, with the status failed, when the detail set's record would give a key of the table's
  // first index (its RecId) that another record has, or that cannot be checked.
  bool RefuseDuplicateKey(NX_Status& status);
  // Writes are refused while the program is busy.
  bool RefuseWhileBusy(NX_Status& status);
  void SelectRecordRow(int32_t row);
  static void RecordText(void* context, NX_String& text, NX_Wnd* control, int32_t item,
                         int32_t column);

  NX_Path m_adminDbPath;
  int32_t m_type = AP_kViewerNoType;
  NX_String m_titleSuffix;
  NX_String m_path;
  NX_String m_tableName;
  std::vector<NX_SchemaTable*> m_tables;  // the Table list's tables
  std::vector<NX_SchemaField*> m_fields;  // the current table's fields in field order
  NX_SchemaTable* m_schemaTable = nullptr;
  int32_t m_sortFieldId = 0;
  int32_t m_fieldCount = 0;
  NX_String m_editField;
  int32_t m_editRow = -1;
  bool m_advanced = false;
  bool m_tableOpened = false;
  NX_Ptr<NX_Recordset> m_listSet;
  NX_Ptr<NX_Recordset> m_detailSet;
  std::vector<AP_DbViewerSortEntry> m_sortEntries;
  // The record list's texts, row by row, and its shape.
  std::vector<NX_String> m_cells;
  int32_t m_rowCount = 0;
  int32_t m_columnCount = 0;
  int32_t m_listColumns = 0;  // columns the list view holds

  NX_ComboBox m_typeList;
  NX_ComboBox m_pathList;
  NX_ComboBox m_tableList;
  NX_ComboBox m_sortList;
  NX_EditCtrl m_tableNameEdit;
  NX_ListCtrl m_records;
  NX_ListCtrl m_details;
  NX_EditCtrl m_valueEdit;
  NX_Button m_save;
  NX_Button m_makeNew;
  NX_Button m_delete;
  NX_Button m_advancedButton;
  NX_Button m_print;
  NX_Button m_close;
};

// The viewer's dialog and its part of the dialog check.
void AP_AddDbViewerResources(plat::HINSTANCE module);
void AP_AddDbViewerDialogInfo(std::vector<NX_DialogInfo>& list);
