// AP_CompanyPage: the main window's first tab, where companies are attached, configured and
// detached. A combo box chooses the company (one entry per QBCompany row: its name, its RecId as
// item data); a record set over QBCompany stands on it, and the sub-pages bind their controls to
// that set, so moving it shows the company everywhere and Apply reads every bound control back.
// The sub-tabs are Details, Barcodes, Items, Sync Res, Sync Method and Users.
//
// Writes refuse while another program or a batch owns the databases (IsSyncInProgress) and hold
// the pages' work hold (DbWorkHold) while they write. With no company the sub-tabs and Apply,
// Cancel and Remove are hidden.
//
// The sub-pages: AP_CompanyDetailsPage (the address from the company's server database and the
// company file), AP_CompanySyncMethodPage (method, timer settings, Commit Changes),
// AP_CompanySyncResPage (which side wins a conflict) and AP_CompanyUsersPage (the company's
// users). A change on a sub-page marks the Company page changed.
//
// Ownership: the main window owns the page; the page owns its record set (while its window
// exists) and its sub-pages. Threads: the user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_TabCtrl.h"

class AP_UserPage;

// Where Add's file dialog starts: the folder and file name of the company file the accounting
// program opened last ("DataFile" of section "PREFS" in "qbw.ini" of its program folder), else
// its program folder ("Path" of the registry key that the setting "QBRegKey" names). Both empty
// when the program's key or its "Path" cannot be read.
struct AP_CompanyFileStart {
  NX_String folder;
  NX_String fileName;
};
AP_CompanyFileStart AP_CompanyFileDialogStart();
// The accounting program's own path ("Path" of the registry key that the setting "QBRegKey"
// names); false when either cannot be read.
bool AP_QBProgramPath(NX_Path* path);

// What the database check of "Db Check..." found: whether it completed (its report written,
// every database read), its error count and whether the administration database had errors or
// the check stopped inside it.
struct AP_DbCheckResult {
  bool completed = false;
  int32_t errors = 0;
  bool adminDbDamaged = false;
};
// Runs the check (the caller holds the database lock); the status fails with what stopped it.
using AP_DbCheckRunner = std::function<AP_DbCheckResult(NX_Status&)>;
// Replaces the check (tests); an empty one brings back the validator (AP_DbValidator).
void AP_SetDbCheckRunner(AP_DbCheckRunner runner);

class AP_CompanyPage : public NX_TabCtrlPage {
  NX_DECLARE_CLASS(AP_CompanyPage, NX_TabCtrlPage)

 public:
  static constexpr int32_t kSubPageCount = 6;

  explicit AP_CompanyPage(NX_Wnd* parent);
  ~AP_CompanyPage() override;

  bool OnCommand(plat::WPARAM id) override;
  bool OnInitDialog() override;
  // The Users sub-page lists its users again while it shows.
  void Refresh() override;
  void DeInit() override;
  // Apply: the changes written and the schedule rebuilt, or the failure shown.
  void SaveChanges() override;
  // Cancel: the stored company shown again.
  void DiscardChanges() override;
  // Before another main page shows: the company left as ConfirmLeaveRecord decides.
  bool QuerySaveChanges() override;

  // Add: a company file chosen in the file dialog becomes a company, its data read from the
  // accounting program into a new server database named after the file; refused when the file
  // or that server database already belongs to Tovalo.
  void AddCompany();
  // "Db Check...": checks every database under the page hold and the database lock (DbLock
  // "TovaloDbValidator" meanwhile) and offers the rebuild when errors were found or the check
  // could not finish (its reason before the question, 0 errors in it). Refused while anybody
  // works on the databases or a batch waits its turn.
  void OnDbCheck();
  // Deletes the company and user databases (with their ".snc" companions) and, unless the
  // administration database is damaged, the conflicts; the caller holds the page hold.
  bool RemoveDataFiles(NX_Status& status, bool adminDbDamaged);
  // Remove: CompanyRemove, a failure logged and shown.
  void OnRemove();
  // Deletes the company's server and user databases and its conflicts and marks its users'
  // numbering and layouts to be sent again; unless only the files are to be refreshed (asked
  // when not given), also detaches its users and deletes its row.
  bool CompanyRemove(NX_Status& status, bool refreshOnly);
  bool OnCompanySelected();
  // Asks whether to save a changed company; false when saving failed.
  bool ConfirmLeaveRecord();
  // Writes the bound controls into the company's row, logging the row before and after.
  bool ApplyChanges(NX_Status& status);
  // Whether some company has exactly that company file.
  bool CompanyFileKnown(const NX_Path& path);
  // Asks whether to try the accounting program again after the failure in the status (a text
  // for each failure a user can mend there); answers IDYES or IDNO.
  int32_t QBAccessErrorPrompt(NX_Status& status, const NX_Path& companyFile);
  // Reads the company of the record the set stands on from its company file into a new
  // CompanyData row of its server database (RecId that of the company) and takes the company's
  // name from it; a failure to reach the accounting program is retried while the user says so.
  // No company data answered is no failure (no row then).
  bool ReadCompanyFromQuickBooks(NX_Status& status, NX_Recordset& companies);
  void ShowCompanyControls();
  void HideCompanyControls();
  // One log line: the prefix and the record's values as comma-separated text.
  void LogRecord(NX_Status& status, const NX_SchemaTable& table, NX_Record& record,
                 const char* prefix);
  // True, with ERR_SYNC_IN_PROGRESS in the status, while anybody owns the databases.
  bool IsSyncInProgress(NX_Status& status);
  // The RecId of the company chosen in the combo; 0 when none is.
  int32_t SelectedCompanyRecId();

  // The company record set the sub-pages bind to; null while the page has no window.
  NX_BoundRecordset* Companies() { return m_companies.get(); }
  NX_TabCtrl& SubTabs() { return m_tabs; }

 private:
  // The main window's User page; null without one.
  AP_UserPage* UserPage();
  // The sub-page shown refreshes itself.
  void RefreshSubPage();
  // Moves the record set back to the remembered company.
  void ReturnToSelected();
  // Writes the company's row, logging it before and after; the caller holds the page hold.
  bool WriteCompany(NX_Status& status);
  // Whether the server database path is the administration database's or another company's.
  bool ServerFileTaken(const NX_Path& serverFile);

  int32_t m_selectedIndex = 0;
  int32_t m_selectedTab = 0;
  std::unique_ptr<NX_BoundRecordset> m_companies;
  NX_TabCtrl m_tabs;
  NX_ComboBox m_combo;
  NX_Button m_apply;
  NX_Button m_cancel;
  NX_Button m_close;
  NX_Button m_add;
  NX_Button m_remove;
  NX_Button m_batch;
  std::array<std::unique_ptr<NX_TabCtrlPage>, kSubPageCount> m_pages;
};

// A sub-page of the Company page: its window lives in the sub-tab control; it reaches the
// company record set through its owner.
class AP_CompanySubPage : public NX_TabCtrlPage {
  NX_DECLARE_CLASS(AP_CompanySubPage, NX_TabCtrlPage)

 public:
  AP_CompanySubPage(AP_CompanyPage* owner, uint16_t dialogId);

 protected:
  NX_BoundRecordset* Companies() { return m_owner->Companies(); }
  // The field of QBCompany with that id.
  static const NX_SchemaField* Field(int32_t fieldId);
  // Adds a binding to the company record set and binds it to the control.
  void Bind(NX_FieldBinding* binding, NX_Wnd& control);
  // Marks the Company page changed.
  void MarkChanged() { m_owner->SetDataChanged(true); }
  AP_CompanyPage* Owner() { return m_owner; }

 private:
  AP_CompanyPage* m_owner;
};

class AP_CompanyDetailsPage : public AP_CompanySubPage {
  NX_DECLARE_CLASS(AP_CompanyDetailsPage, AP_CompanySubPage)

 public:
  explicit AP_CompanyDetailsPage(AP_CompanyPage* owner);
  ~AP_CompanyDetailsPage() override;

  bool OnInitDialog() override;
  void Refresh() override;
  void DeInit() override;
  // The address of the company's CompanyData row in its server database.
  void ShowAddress();

 private:
  NX_EditCtrl m_address;
  NX_EditCtrl m_path;
  NX_FieldBinding* m_pathBinding = nullptr;
};

class AP_CompanySyncMethodPage : public AP_CompanySubPage {
  NX_DECLARE_CLASS(AP_CompanySyncMethodPage, AP_CompanySubPage)

 public:
  explicit AP_CompanySyncMethodPage(AP_CompanyPage* owner);
  ~AP_CompanySyncMethodPage() override;

  bool OnCommand(plat::WPARAM id) override;
  bool OnInitDialog() override;
  void Refresh() override;
  void DeInit() override;
  // The timer's combos enabled with Timer Initiated; the method's picture and description.
  void UpdateMethodControls();
  // The interval entries of the frequency (1 hourly, 2 daily, 3 weekly), the first selected;
  // another frequency keeps the entries.
  void FillIntervalCombo(int32_t frequency);
  // Runs the company's update now (the files removed first with "Force full refresh").
  void CommitChanges();

 private:
  NX_CheckBox m_pda;
  NX_CheckBox m_timer;
  NX_CheckBox m_manual;
  NX_ComboBox m_frequency;
  NX_ComboBox m_interval;
  NX_Button m_commit;
  NX_CheckBox m_fullRefresh;
  NX_Static m_picture;
  NX_Static m_description;
  std::array<NX_FieldBinding*, 5> m_bindings{};
};

class AP_CompanySyncResPage : public AP_CompanySubPage {
  NX_DECLARE_CLASS(AP_CompanySyncResPage, AP_CompanySubPage)

 public:
  explicit AP_CompanySyncResPage(AP_CompanyPage* owner);
  ~AP_CompanySyncResPage() override;

  bool OnCommand(plat::WPARAM id) override;
  bool OnInitDialog() override;
  void Refresh() override;
  void DeInit() override;
  // The resolution's picture and description.
  void UpdateDescription();

 private:
  NX_CheckBox m_quickBooks;
  NX_CheckBox m_pda;
  NX_CheckBox m_manual;
  NX_Static m_picture;
  NX_Static m_description;
  std::array<NX_FieldBinding*, 3> m_bindings{};
};

class AP_CompanyUsersPage : public AP_CompanySubPage {
  NX_DECLARE_CLASS(AP_CompanyUsersPage, AP_CompanySubPage)

 public:
  explicit AP_CompanyUsersPage(AP_CompanyPage* owner);
  ~AP_CompanyUsersPage() override;

  bool OnInitDialog() override;
  void Refresh() override;
  void DeInit() override;
  // Every user of the company, in RecId order, with the time of its last sync.
  void FillUsers(int32_t companyRecId);

 private:
  NX_ListCtrl m_users;
};

// Barcodes: where the company keeps its items' bar codes (QBCompany 713: the item's name, or one
// of its five custom fields) and the import of them from an item list the accounting program
// exported (ImportBarcodes) into the company's server database.
class AP_CompanyBarcodesPage : public AP_CompanySubPage {
  NX_DECLARE_CLASS(AP_CompanyBarcodesPage, AP_CompanySubPage)

 public:
  explicit AP_CompanyBarcodesPage(AP_CompanyPage* owner);
  ~AP_CompanyBarcodesPage() override;

  bool OnCommand(plat::WPARAM id) override;
  bool OnInitDialog() override;
  void Refresh() override;
  void DeInit() override;
  // Asks for the export file and imports it under the database lock; refused (the reason in
  // the status or shown) while the page holds unapplied changes or anybody else works on the
  // databases. A cancelled file dialog is no failure.
  bool OnImport(NX_Status& status);

 private:
  NX_ComboBox m_source;
  NX_Button m_import;
  NX_FieldBinding* m_binding = nullptr;
};
