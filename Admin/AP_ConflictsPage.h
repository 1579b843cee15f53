// AP_ConflictsPage: the main window's third tab. It walks through the conflict rows the
// synchronisation steps leave in the administration database when a company settles conflicts
// by hand, shows them in two sub-pages (Summary: a list; Detail: the versions side by side,
// field by field) and settles the current one:
//
//   step 6 (QuickBooks' and the server's version): PDA Wins gives the server record QuickBooks'
//     EditSequence, so the next update sends it again; QB Wins drops its device change mark.
//   step 4 (the user database's and the device's version): PDA Wins puts the device's version
//     into the user record with the device's change mark, so it travels on to the server and
//     QuickBooks; QB Wins only acknowledges (the device receives the user database's version).
//   step 2 (the server's and the user database's version): PDA Wins gives the user record the
//     server's EditSequence, so the device's edit goes to the server at the next sync; QB Wins
//     overwrites the user record from the server and marks it for the device.
//
// A settled conflict's row is deleted (Acknowledge); a resolution that fails keeps the row and
// shows why in a box. The actions are refused while other work runs on the databases, and each
// holds the work guard and the database lock for its writes.
//
// The page's window, controls and record sets exist only while its tab is selected; the
// sub-pages read the page's record sets and share the conflict set's cursor, which marks the
// current conflict. The page takes no lock for reading: the steps add rows from their threads
// and the page sees them through its open record set. Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Admin/AP_ConflictView.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_TabCtrl.h"

// Dialog 191, the page: its tab control of sub-pages and its buttons.
inline constexpr int32_t AP_IDC_CONFLICT_TABS = 1109;
inline constexpr int32_t AP_IDC_CONFLICT_PDA_WINS = 1129;
inline constexpr int32_t AP_IDC_CONFLICT_QB_WINS = 1130;
inline constexpr int32_t AP_IDC_CONFLICT_ACKNOWLEDGE = 1031;
inline constexpr int32_t AP_IDC_CONFLICT_NEXT = 1029;
inline constexpr int32_t AP_IDC_CONFLICT_BACK = 1026;
inline constexpr int32_t AP_IDC_CONFLICT_CLOSE = 1013;
inline constexpr int32_t AP_IDC_CONFLICT_EDIT_TAB = 1037;
// Dialog 192, the Summary tab's list; dialog 190, the Detail tab's texts and grid.
inline constexpr uint16_t AP_IDD_CONFLICT_LIST = 192;
inline constexpr int32_t AP_IDC_CONFLICT_LIST = 1038;
inline constexpr uint16_t AP_IDD_CONFLICT_DETAIL = 190;
inline constexpr int32_t AP_IDC_CONFLICT_DATE = 1111;
inline constexpr int32_t AP_IDC_CONFLICT_POSITION = 1110;
inline constexpr int32_t AP_IDC_CONFLICT_USER = 1112;
inline constexpr int32_t AP_IDC_CONFLICT_COMPANY = 1113;
inline constexpr int32_t AP_IDC_CONFLICT_DESC = 1114;
inline constexpr int32_t AP_IDC_CONFLICT_GRID = 1003;
// The page's index among the main window's tabs.
inline constexpr int32_t AP_kConflictsPageIndex = 2;

class AP_ConflictsPage;

// The Summary tab: one row per conflict (date, description, user, company, step, RecId, table).
class AP_ConflictListPage : public NX_TabCtrlPage {
  NX_DECLARE_CLASS(AP_ConflictListPage, NX_TabCtrlPage)

 public:
  AP_ConflictListPage(NX_Wnd* parent, AP_ConflictsPage* owner);
  ~AP_ConflictListPage() override;

  bool OnInitDialog() override;
  void Refresh() override;
  void DeInit() override;
  // A row chosen in the list becomes the current conflict.
  bool OnCommand(plat::WPARAM id) override;

  // Selects the row of the conflict set's position.
  void SelectCurrent();
  void OnSelect();
  // Adds the row of the conflict the set stands on.
  void AddRow(int32_t row, int32_t conflictRecId);

 private:
  AP_ConflictsPage* m_owner;
  NX_ListCtrl m_list;
  bool m_filling = false;
};

// The Detail tab: the current conflict's date, position, user, company and description, and
// its versions side by side.
class AP_ConflictDetailPage : public NX_TabCtrlPage {
  NX_DECLARE_CLASS(AP_ConflictDetailPage, NX_TabCtrlPage)

 public:
  AP_ConflictDetailPage(NX_Wnd* parent, AP_ConflictsPage* owner);
  ~AP_ConflictDetailPage() override;

  bool OnInitDialog() override;
  void Refresh() override;
  void DeInit() override;
  // Clicks in the grid change nothing.
  bool OnCommand(plat::WPARAM id) override;

 private:
  void SetTexts(const char* date, const char* position, const char* user, const char* company,
                const char* desc);

  AP_ConflictsPage* m_owner;
  NX_ListCtrl m_grid;
  int32_t m_versionColumns = 0;
};

class AP_ConflictsPage : public NX_TabCtrlPage {
  NX_DECLARE_CLASS(AP_ConflictsPage, NX_TabCtrlPage)

 public:
  explicit AP_ConflictsPage(NX_Wnd* parent);
  ~AP_ConflictsPage() override;

  // Opens the record sets (false, with nothing attached, when one cannot be opened), adds the
  // sub-pages and stands on the first conflict.
  bool OnInitDialog() override;
  // Reloads the selected sub-page when the number of conflicts changed.
  void Refresh() override;
  void DeInit() override;
  bool OnCommand(plat::WPARAM id) override;

  // The current conflict's stored versions (pointing into the conflict set's record, valid
  // while it stands there); answers how many are present, 0 without a current conflict.
  int32_t GetVersions(NX_Status& status, AP_ConflictVersions& versions);
  // PDA Wins and QB Wins with exactly two versions of a table every version's schema knows;
  // Acknowledge with one or two.
  void UpdateButtons();
  void Next(NX_Status& status);
  void Back(NX_Status& status);
  // Deletes the current conflict's row; the page then stands on the previous row (the new first
  // when the first went). Refused while other work runs (shown in a box).
  void Acknowledge(NX_Status& status);
  void PdaWins(NX_Status& status);
  void QbWins(NX_Status& status);

  // The changes to the target databases; each answers whether it was made, else the status
  // says why.
  bool TakeQuickBooksEditSequence(NX_Status& status, const AP_ConflictBytes& hst,
                                  const AP_ConflictBytes& svr);
  bool DropServerChange(NX_Status& status, const AP_ConflictBytes& svr);
  bool KeepDeviceVersion(NX_Status& status, const AP_ConflictBytes& usr,
                         const AP_ConflictBytes& pda);
  // Step 2: the user record takes the server record's EditSequence, or is overwritten from it.
  bool TakeServerEditSequence(NX_Status& status, const AP_ConflictBytes& usr);
  bool OverwriteFromServer(NX_Status& status, const AP_ConflictBytes& usr);

  static NX_String StepName(int32_t step) { return AP_ConflictStepName(step); }
  static bool IsConflictFieldShown(int32_t tableId, int32_t fieldId) {
    return AP_IsConflictFieldShown(tableId, fieldId);
  }

  // The sub-pages' access to the page's record sets (null while the tab is not selected).
  NX_Recordset* Conflicts() { return m_conflicts.Get(); }
  NX_Recordset* Users() { return m_users.Get(); }
  NX_Recordset* Companies() { return m_companies.Get(); }
  // The conflict's field as a number, 0 when it holds none.
  int32_t ConflictNumber(int32_t fieldId);
  NX_String ConflictText(int32_t fieldId);
  // The name of the user and of the company the current conflict names; empty when gone.
  NX_String UserName(int32_t userRecId);
  NX_String CompanyName(int32_t companyRecId);
  int32_t RememberedCount() const { return m_count; }
  NX_TabCtrl& SubTabs() { return m_tabs; }

 private:
  enum class Choice { kPda, kQb };
  // PDA Wins and QB Wins: the change by the versions present, then Acknowledge.
  void Resolve(NX_Status& status, Choice choice);
  // Refuses while other work runs; shows the status's text.
  bool RefuseWhileBusy(NX_Status& status);
  void ShowFailure(const NX_Status& status);
  // The path of the company's server database and of the user's database (a miss fails).
  NX_String ServerDbPath(NX_Status& status);
  NX_String UserDbPath(NX_Status& status);
  // Moves the set by the move and keeps it on a record; updates what shows the position.
  void Step(NX_Status& status, bool forward);
  void RefreshSelected();
  int32_t CountNow();

  NX_TabCtrl m_tabs;
  AP_ConflictListPage m_listPage;
  AP_ConflictDetailPage m_detailPage;
  NX_Button m_qbWins;
  NX_Button m_pdaWins;
  NX_Button m_acknowledge;
  NX_Button m_close;
  NX_Ptr<NX_Recordset> m_conflicts;
  NX_Ptr<NX_Recordset> m_users;
  NX_Ptr<NX_Recordset> m_companies;
  int32_t m_count = 0;
};

// The dialogs of the page and its sub-pages, and their part of the dialog check.
void AP_AddConflictsResources(plat::HINSTANCE module);
void AP_AddConflictsDialogInfo(std::vector<NX_DialogInfo>& list);
