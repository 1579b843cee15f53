// The Company page's tool sub-pages: Barcodes (where the company keeps its items' bar codes, and
// their import from an item export).
#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_CompanyPage.h"
#include "Admin/AP_ImportBarcodes.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/DbLock.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_filedlg.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_window.h"
#include "sync/DbWorkGuard.h"

namespace {

constexpr int32_t kRecId = 701;
constexpr int32_t kServerFilePath = 705;
constexpr int32_t kSyncMethod = 709;
constexpr int32_t kBarcode = 713;
// The kSyncMethod value that the Sync Method page binds to its timer button.
constexpr int32_t kTimerInitiated = 2;

constexpr const char* kCaptionMsg = "Tovalo Admin Msg";
constexpr const char* kPageHolder = "TovaloAdmin";
constexpr const char* kImportProcess = "Tovalo Admin BarCode Import";
constexpr int32_t kHoldWaitMillis = 5000;

int32_t Box(const NX_String& text, const char* caption, uint32_t kind) {
  return plat::MessageBox(0, text.c_str(), caption, kind);
}

// A failed write is only logged: the callers are a constructor and a destructor, which have no
// result to return it in.
void WriteDbLock(const char* mark) {
  NX_Status status;
  if (!AP_WriteSetting(status, AP_Settings::kDbLock, mark)) {
    LogPrintf("*** Unable to write DbLock '%s': %s ***", mark, status.Description().c_str());
  }
}

// The database lock for the import, with DbLock naming this program, given up on every path.
class ImportLock {
 public:
  explicit ImportLock(NX_Status& status)
      : m_held(DbLockAcquire(status, kImportProcess, true, false)) {
    // DbLock is written only after the lock has been won, so a failed attempt does not overwrite
    // the name of the program that holds it. Users of the class must test Held() before they touch
    // the database.
    if (m_held) WriteDbLock(kPageHolder);
  }
  // A copy would release the same lock a second time, so copying is ruled out.
  ImportLock(const ImportLock&) = delete;
  ImportLock& operator=(const ImportLock&) = delete;
  ~ImportLock() {
    if (!m_held) return;
    DbLockRelease();
    WriteDbLock(AP_Settings::kDbLockNone);
  }
  bool Held() const { return m_held; }

 private:
  bool m_held;
};

}  // namespace

AP_CompanyBarcodesPage::AP_CompanyBarcodesPage(AP_CompanyPage* owner)
    : AP_CompanySubPage(owner, AP_IDD_COMPANY_BARCODES), m_source(this), m_import(this) {}

AP_CompanyBarcodesPage::~AP_CompanyBarcodesPage() {
  DeInit();
}

bool AP_CompanyBarcodesPage::OnInitDialog() {
  m_source.Attach(plat::GetDlgItem(GetHwnd(), AP_IDC_BARCODES_SOURCE));
  m_import.Attach(plat::GetDlgItem(GetHwnd(), AP_IDC_BARCODES_IMPORT));
  m_source.ResetContent();
  m_source.AddItem("Use Name/Code as Barcode", 0);
  for (int32_t field = 1; field <= 5; ++field) {
    // The data value is what kBarcode stores and what the import later receives as its source: 0
    // for the name or code, 1 to 5 for the numbered fields.
    m_source.AddItem(FormatString("Field %d", field).c_str(), field);
  }
  m_source.SetCurSel(0);
  // Testing for the recordset before creating the binding keeps Bind from deleting it while
  // m_binding still points to it.
  if (Companies()) {
    m_binding = new NX_ComboLookupBinding(Field(kBarcode));
    Bind(m_binding, m_source);
  }
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_CompanyBarcodesPage::Refresh() {
  if (!GetHwnd() || !Companies()) return;
  Companies()->ShowRecord(false);
}

void AP_CompanyBarcodesPage::DeInit() {
  if (m_binding) m_binding->Unbind();
  m_binding = nullptr;
  m_source.Detach();
  m_import.Detach();
}

bool AP_CompanyBarcodesPage::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  if (control == AP_IDC_BARCODES_SOURCE && plat::HIWORD(id) == plat::CBN_SELCHANGE) {
    MarkChanged();
  } else if (control == AP_IDC_BARCODES_IMPORT && plat::HIWORD(id) == plat::BN_CLICKED) {
    NX_Status status;
    // A false result is reported here, in the log and in a box, with the text taken from status.
    if (!OnImport(status)) {
      LogPrintf("%s", status.Description().c_str());
      Box(status.Description(), kCaptionMsg, plat::MB_OK);
    }
  }
  return NX_TabCtrlPage::OnCommand(id);
}

// Runs the whole import, from choosing the file to offering a batch. True also covers the quiet
// endings, such as no company, unapplied edits or a cancelled file dialog; false means that status
// holds an error for OnCommand to show.
bool AP_CompanyBarcodesPage::OnImport(NX_Status& status) {
  NX_BoundRecordset* companies = Companies();
  if (!companies) return true;
  // The barcode source is read from the record, not from the combo, so an unapplied choice would
  // be ignored by the import.
  if (Owner()->IsDataChanged()) {
    Box("You must complete the changes and press apply\nbefore Importing the barcodes",
        "Marlix Tovalo", plat::MB_OK);
    return true;
  }
  AP_AdminApp* app = AP_AdminApp::Instance();
  if (app->IsBusy(status)) return false;

  NX_Path program;
  const NX_String folder = AP_QBProgramPath(&program) ? program.Folder() : NX_String();
  const NX_Path serverDb(companies->FieldText(kServerFilePath));
  const int32_t source = companies->FieldI32(kBarcode);
  plat::OpenFileCall call;
  // The call keeps only a pointer into folder, so that string must live until the dialog has
  // returned. When the QuickBooks program is not found, the folder is empty.
  call.initialFolder = folder.c_str();
  call.filters = {{"QuickBooks Export Files (*.IIF)", "*.iif"}, {"All Files (*.*)", "*.*"}};
  call.filterIndex = 1;
  call.flags = plat::OFN_HIDEREADONLY | plat::OFN_PATHMUSTEXIST | plat::OFN_FILEMUSTEXIST;
  const std::string chosen = plat::OpenFileDialog(call);
  if (chosen.empty()) return true;

  LogPrintf("Barcode import from file '%s'", chosen.c_str());
  ImportBarcodes reader;
  if (!reader.Open(status, NX_Path(chosen.c_str()))) return false;
  reader.SetBarcodeSource(source);
  reader.SetServerDbPath(serverDb);
  // The file dialog may have stood open while other work began.
  if (app->IsBusy(status)) return false;
  {
    // Held for the reading only: the boxes below are shown with everything given back.
    DbWorkHold hold(status, kPageHolder, kHoldWaitMillis);
    // Objects in this block are destroyed in reverse order: the cache use first, then the lock,
    // then the hold. The writes are therefore finished before other programs can get in.
    if (!hold.Held()) return false;
    ImportLock lock(status);
    if (!lock.Held()) return false;
    // The batch mode: every item written reaches the file in one commit at the end, also the
    // items before a line that ended the file; a failed commit fails the import.
    NX_DbCacheUse cacheUse(2);
    reader.ReadAll(status);
    NX_Status commit;
    // End stands on the left so that it runs even when reading failed. A commit error is copied
    // only if status is still good, so the first error is the one reported.
    if (!cacheUse.End(commit) && status.IsGood()) status = commit;
  }
  reader.Close();
  if (status.Failed()) return false;

  const NX_String summary =
      FormatString("Barcode Import finished.\n\n%d items found\n%d items updated",
                   reader.ItemsFound(), reader.ItemsUpdated());
  LogPrintf("%s", summary.c_str());
  Box(summary, "Import Barcodes", plat::MB_OK);
  // The question comes last in the condition, so it is asked only for a timer company with at
  // least one updated item. An import that found 40 items and updated none ends with the summary.
  if (companies->FieldI32(kSyncMethod) == kTimerInitiated && reader.ItemsUpdated() > 0 &&
      Box("This company is set to run in timer mode.\nIn order to complete the barcode "
          "processing,\nthe batch must be run and then a Hot Sync\nneeds to be performed\n\n"
          "Would you like to run the batch update now?",
          "Batch Update Required", plat::MB_YESNO) == plat::IDYES) {
    LogPrintf("Barcode import - running batch update after barcode import.");
    const int32_t companyRecId = companies->FieldI32(kRecId);
    app->CancelScheduledUpdate(companyRecId);
    app->StartBatch(companyRecId);
    if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) {
      main->Tabs().SelectPage(AP_kStatusPageIndex);
    }
    LogPrintf("Barcode import - completed batch update after barcode import.");
  }
  return true;
}
