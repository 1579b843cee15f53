// The Conflicts page: its record sets, its navigation and the resolutions.
#include "Admin/AP_ConflictsPage.h"

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_window.h"
#include "sync/Conflicts.h"
#include "sync/DbWorkGuard.h"
#include "sync/SvrToUsr.h"
#include "sync/desktop/TfrRecords.h"

using namespace conflict_field;

namespace {

// Ids 305 and 306 are read from m_users, 705 and 708 from m_companies. FieldText takes a bare id,
// so each must be used with its own record set.
constexpr int32_t kUserName = 305;
constexpr int32_t kUserFilePath = 306;
constexpr int32_t kServerFilePath = 705;
constexpr int32_t kCompanyName = 708;
// How long an action waits for other work on the databases before it is refused.
constexpr int32_t kActionWaitMillis = 5000;

// The span points at the field's bytes in the set's current record and copies nothing, so moving
// or deleting that record ends its use. A field the set does not have gives an absent version.
AP_ConflictBytes BytesOf(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  if (!value) return {};
  return {value->BlobBytes(), value->BlobLength()};
}

// The version decoded with the schema's table of the conflict; false with the status failed.
bool Decode(NX_Status& status, const NX_SchemaTable& table, const AP_ConflictBytes& bytes,
            NX_Record& record) {
  NX_ByteReader in(bytes.bytes, static_cast<size_t>(bytes.length));
  // Presence is tested before decoding, so an absent version fails with the same message as bytes
  // that do not decode.
  if (bytes.Present() && RecordDeserialize(table, record, in)) return true;
  status.SetDescriptionF("*** The conflict's version of '%s' cannot be read ***", table.GetName());
  return false;
}

}  // namespace

// Both sub-pages receive this page twice, as parent window and as owner; through the owner they
// reach the record sets and the shared cursor.
AP_ConflictsPage::AP_ConflictsPage(NX_Wnd* parent)
    : NX_TabCtrlPage(parent, AP_IDD_CONFLICTS_PAGE),
      m_tabs(this),
      m_listPage(this, this),
      m_detailPage(this, this),
      m_qbWins(this),
      m_pdaWins(this),
      m_acknowledge(this),
      m_close(this) {}

AP_ConflictsPage::~AP_ConflictsPage() {
  // Inside a destructor the call runs this class's DeInit, so the controls are detached and the
  // sets released even if the tab was still open.
  DeInit();
}

bool AP_ConflictsPage::OnInitDialog() {
  NX_Status status;
  AP_AdminApp* app = AP_AdminApp::Instance();
  // The three sets open as a chain: a failure leaves the later ones null, so testing m_companies
  // alone covers all of them. The status then still holds the text of the open that failed.
  m_conflicts = app->ConflictRs(status);
  m_users = m_conflicts ? app->UserConfigRs(status) : nullptr;
  m_companies = m_users ? app->QBCompanyRs(status) : nullptr;
  if (!m_companies) {
    LogPrintf("Conflicts page cannot open its records: %s", status.Description().c_str());
    // m_companies is already null here. Clearing the other two keeps the rule that the three sets
    // exist together or not at all, which ServerDbPath and UserDbPath rely on when they use theirs
    // without a null test.
    m_conflicts = nullptr;
    m_users = nullptr;
    return false;
  }
  const plat::HWND page = GetHwnd();
  m_qbWins.Attach(plat::GetDlgItem(page, AP_IDC_CONFLICT_QB_WINS));
  m_pdaWins.Attach(plat::GetDlgItem(page, AP_IDC_CONFLICT_PDA_WINS));
  m_acknowledge.Attach(plat::GetDlgItem(page, AP_IDC_CONFLICT_ACKNOWLEDGE));
  m_close.Attach(plat::GetDlgItem(page, AP_IDC_CONFLICT_CLOSE));
  m_tabs.Attach(plat::GetDlgItem(page, AP_IDC_CONFLICT_TABS));
  m_tabs.AddPage("Summary", 0, &m_listPage);
  m_tabs.AddPage("Detail", 1, &m_detailPage);
  // An empty set has no first row to move to, so the cursor is left alone.
  if (!m_conflicts->IsBOF() && !m_conflicts->IsEOF()) m_conflicts->MoveFirst(status);
  // Taken before the first sub-page is selected, so RememberedCount already answers for this
  // opening of the tab.
  m_count = CountNow();
  m_tabs.SelectPage(0);
  UpdateButtons();
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_ConflictsPage::Refresh() {
  if (!m_conflicts) return;
  if (CountNow() != m_count) RefreshSelected();
  UpdateButtons();
}

void AP_ConflictsPage::DeInit() {
  // The tab control is detached while the record sets still exist, because the sub-pages read
  // through them; afterwards Conflicts, Users and Companies answer null.
  m_tabs.Detach();
  m_qbWins.Detach();
  m_pdaWins.Detach();
  m_acknowledge.Detach();
  m_close.Detach();
  m_conflicts = nullptr;
  m_users = nullptr;
  m_companies = nullptr;
}

bool AP_ConflictsPage::OnCommand(plat::WPARAM id) {
  NX_Status status;
  // The low word of a WM_COMMAND WPARAM is the control's id; the high word carries the
  // notification code and is dropped here.
  switch (plat::LOWORD(id)) {
    case AP_IDC_CONFLICT_QB_WINS:
      QbWins(status);
      break;
    case AP_IDC_CONFLICT_PDA_WINS:
      PdaWins(status);
      break;
    case AP_IDC_CONFLICT_ACKNOWLEDGE:
      Acknowledge(status);
      break;
    case AP_IDC_CONFLICT_NEXT:
      Next(status);
      break;
    case AP_IDC_CONFLICT_BACK:
      Back(status);
      break;
    case AP_IDC_CONFLICT_CLOSE:
      if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) main->Close(0);
      break;
    default:
      break;
  }
  return NX_TabCtrlPage::OnCommand(id);
}

// Uses its own status, so a failing count does not disturb the caller's. Without an open set the
// count is 0.
int32_t AP_ConflictsPage::CountNow() {
  NX_Status status;
  return m_conflicts ? m_conflicts->GetCount(status) : 0;
}

int32_t AP_ConflictsPage::GetVersions(NX_Status&, AP_ConflictVersions& versions) {
  // Cleared first, so a caller that gets 0 because there is no current row also sees four absent
  // versions, not those of an earlier row.
  versions = {};
  if (!m_conflicts || m_conflicts->IsBOF() || m_conflicts->IsEOF()) return 0;
  versions.hst = BytesOf(*m_conflicts, kHstRecord);
  versions.svr = BytesOf(*m_conflicts, kSvrRecord);
  versions.usr = BytesOf(*m_conflicts, kUsrRecord);
  versions.pda = BytesOf(*m_conflicts, kPdaRecord);
  return versions.Count();
}

void AP_ConflictsPage::UpdateButtons() {
  if (!GetHwnd()) return;
  NX_Status status;
  AP_ConflictVersions versions;
  // Read afresh from the current row at each call, so this must run after whatever moves the
  // cursor or deletes a row, as Step and Acknowledge do.
  const int32_t count = GetVersions(status, versions);
  const bool resolvable =
      count == 2 && AP_ConflictTableKnown(ConflictNumber(kTableId), versions);
  plat::EnableWindow(m_qbWins.GetHwnd(), resolvable);
  plat::EnableWindow(m_pdaWins.GetHwnd(), resolvable);
  plat::EnableWindow(m_acknowledge.GetHwnd(), count == 1 || count == 2);
}

void AP_ConflictsPage::Step(NX_Status& status, bool forward) {
  // Moving on from a set that already stands past its end in that direction is skipped; the
  // buttons are still updated below.
  if (m_count != 0 && m_conflicts && !(forward ? m_conflicts->IsEOF() : m_conflicts->IsBOF())) {
    if (forward) {
      m_conflicts->MoveNext(status);
      // Next on the last row runs onto EOF and is brought back, so it stays on that row. Back does
      // the same at the first row with BOF. Without this there would be no current conflict to
      // show or settle.
      if (m_conflicts->IsEOF()) m_conflicts->MoveLast(status);
    } else {
      m_conflicts->MovePrev(status);
      if (m_conflicts->IsBOF()) m_conflicts->MoveFirst(status);
    }
    // The list only has to move its selection, since its rows are unchanged, while the detail tab
    // must rebuild its texts and grid for the new row. The sub-page not selected is left alone.
    if (m_tabs.CurrentIndex() == 0) m_listPage.SelectCurrent();
    if (m_tabs.CurrentIndex() == 1) m_detailPage.Refresh();
  }
  UpdateButtons();
}

void AP_ConflictsPage::Next(NX_Status& status) {
  Step(status, true);
}

void AP_ConflictsPage::Back(NX_Status& status) {
  Step(status, false);
}

void AP_ConflictsPage::RefreshSelected() {
  if (m_tabs.CurrentIndex() == 0) m_listPage.Refresh();
  if (m_tabs.CurrentIndex() == 1) m_detailPage.Refresh();
}

bool AP_ConflictsPage::RefuseWhileBusy(NX_Status& status) {
  // IsBusy fills the status that is then shown, so a caller that gets true returns without a
  // message of its own.
  if (!AP_AdminApp::Instance()->IsBusy(status)) return false;
  ShowFailure(status);
  return true;
}

void AP_ConflictsPage::ShowFailure(const NX_Status& status) {
  LogPrintf("Conflict not settled: %s", status.Description().c_str());
  MessageBox(status.Description().c_str(), AP_kCaptionAdminMsg, NX_MB_OK);
}

void AP_ConflictsPage::Acknowledge(NX_Status& status) {
  if (m_count == 0 || !m_conflicts || m_conflicts->IsBOF() || m_conflicts->IsEOF()) return;
  if (RefuseWhileBusy(status)) return;
  // The hold lasts until the function returns, so it covers the delete, the new count and the
  // cursor move.
  DbWorkHold hold(status, AP_kLockAdmin, kActionWaitMillis);
  if (!hold.Held()) {
    ShowFailure(status);
    return;
  }
  // Read before the delete, while the cursor still stands on the row. Deleting at position 3 moves
  // to 2; deleting at position 0 moves to 0, the row that followed. When no rows remain there is
  // no move.
  const int32_t position = m_conflicts->GetPosition();
  if (!m_conflicts->Delete(status) || status.Failed()) {
    ShowFailure(status);
    return;
  }
  m_count = CountNow();
  if (m_count > 0) m_conflicts->MoveTo(status, position > 0 ? position - 1 : 0);
  RefreshSelected();
  UpdateButtons();
}

void AP_ConflictsPage::PdaWins(NX_Status& status) {
  Resolve(status, Choice::kPda);
}

void AP_ConflictsPage::QbWins(NX_Status& status) {
  Resolve(status, Choice::kQb);
}

void AP_ConflictsPage::Resolve(NX_Status& status, Choice choice) {
  if (m_count == 0) return;
  AP_ConflictVersions versions;
  // The spans in versions point into the conflict row, so nothing may move m_conflicts until the
  // change is made. The path lookups below move the user and company sets instead.
  if (GetVersions(status, versions) != 2) return;
  // The pair of versions decides the step, not the row's step field. With exactly two present at
  // most one of these is true, so their order does not matter. A pair such as hst and usr matches
  // none and changes nothing.
  const bool step6 = versions.hst.Present() && versions.svr.Present();
  const bool step4 = versions.usr.Present() && versions.pda.Present();
  const bool step2 = versions.svr.Present() && versions.usr.Present();
  if (!step6 && !step4 && !step2) return;
  if (RefuseWhileBusy(status)) return;
  bool settled = false;
  {
    // The inner block ends this hold before Acknowledge runs, which makes its own busy check and
    // takes its own hold.
    DbWorkHold hold(status, AP_kLockAdmin, kActionWaitMillis);
    if (!hold.Held()) {
      ShowFailure(status);
      return;
    }
    const bool pda = choice == Choice::kPda;
    if (step6) {
      settled = pda ? TakeQuickBooksEditSequence(status, versions.hst, versions.svr)
                    : DropServerChange(status, versions.svr);
    } else if (step4) {
      // QB Wins has nothing to write here, so it counts as settled at once and goes on to delete
      // the row.
      settled = pda ? KeepDeviceVersion(status, versions.usr, versions.pda) : true;
    } else {
      settled = pda ? TakeServerEditSequence(status, versions.usr)
                    : OverwriteFromServer(status, versions.usr);
    }
  }
  if (!settled) {
    // Some failures return false without a text in the status; this gives the message box
    // something to say.
    if (status.IsGood()) status.SetDescription("The conflict could not be settled.");
    ShowFailure(status);
    return;
  }
  Acknowledge(status);
}

int32_t AP_ConflictsPage::ConflictNumber(int32_t fieldId) {
  return m_conflicts ? m_conflicts->FieldI32(fieldId) : 0;
}

NX_String AP_ConflictsPage::ConflictText(int32_t fieldId) {
  return m_conflicts ? m_conflicts->FieldText(fieldId) : NX_String();
}

NX_String AP_ConflictsPage::UserName(int32_t userRecId) {
  NX_Status status;
  // The lookup's status stays local: a user that cannot be found shows as an empty name and does
  // not fail the caller. CompanyName works the same way.
  if (!m_users || !m_users->FindRecId(status, userRecId) || status.Failed()) return {};
  return m_users->FieldText(kUserName);
}

NX_String AP_ConflictsPage::CompanyName(int32_t companyRecId) {
  NX_Status status;
  if (!m_companies || !m_companies->FindRecId(status, companyRecId) || status.Failed()) return {};
  return m_companies->FieldText(kCompanyName);
}

NX_String AP_ConflictsPage::ServerDbPath(NX_Status& status) {
  const int32_t company = ConflictNumber(kCompanyRecId);
  if (!m_companies->FindRecId(status, company) || status.Failed()) {
    // A lookup that answers false with a good status means there is no such row, so the text is
    // set here, which also turns the status to failed for callers that test it. A database error
    // keeps its own text.
    if (status.IsGood()) {
      status.SetDescriptionF("The conflict's company (RecId %d) no longer exists.",
                             static_cast<int>(company));
    }
    return {};
  }
  return m_companies->FieldText(kServerFilePath);
}

NX_String AP_ConflictsPage::UserDbPath(NX_Status& status) {
  const int32_t user = ConflictNumber(kUserConfigRecId);
  if (!m_users->FindRecId(status, user) || status.Failed()) {
    if (status.IsGood()) {
      status.SetDescriptionF("The conflict's user (RecId %d) no longer exists.",
                             static_cast<int>(user));
    }
    return {};
  }
  return m_users->FieldText(kUserFilePath);
}

bool AP_ConflictsPage::TakeQuickBooksEditSequence(NX_Status& status, const AP_ConflictBytes& hst,
                                                  const AP_ConflictBytes& svr) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, ConflictNumber(kTableId));
  NX_Record qb;
  NX_Record server;
  // Both versions belong to the server schema, so one table decodes both. The server's version
  // supplies the RecId of the row to change, QuickBooks' version the new EditSequence.
  if (!table || !Decode(status, *table, hst, qb) || !Decode(status, *table, svr, server)) {
    return false;
  }
  const NX_SchemaField* editSequence = table->FindFieldByName("EditSequence");
  if (!editSequence) {
    status.SetDescriptionF("*** '%s' records carry no EditSequence ***", table->GetName());
    return false;
  }
  const NX_String path = ServerDbPath(status);
  if (status.Failed()) return false;
  NX_Ptr<NX_Recordset> set =
      RS_RsForTableOrderByRecId(status, NX_Path(path.c_str()), table, RecordRecId(server));
  if (!set) return false;
  // Only this field changes in the live row; its other values stay as they are now, not as they
  // were when the conflict was stored. QuickBooks refuses a modification whose EditSequence is not
  // its current one: if the row holds 15 and QuickBooks' version 20, the row gets 20.
  set->FieldByDef(editSequence)->SetString(RecordEditSequence(qb).c_str());
  return set->Update(status);
}

bool AP_ConflictsPage::DropServerChange(NX_Status& status, const AP_ConflictBytes& svr) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, ConflictNumber(kTableId));
  NX_Record server;
  if (!table || !Decode(status, *table, svr, server)) return false;
  const NX_String path = ServerDbPath(status);
  if (status.Failed()) return false;
  NX_Ptr<NX_Recordset> set =
      RS_RsForTableOrderByRecId(status, NX_Path(path.c_str()), table, RecordRecId(server));
  if (!set) return false;
  // The second argument names the marks to set, the third those to clear: nothing is set and
  // SF_PDA_MOD is removed from the live record. The stored version only served to find it.
  ChangeSyncFlags(*set->GetRecord(), 0, SF_PDA_MOD);
  return set->Update(status);
}

bool AP_ConflictsPage::KeepDeviceVersion(NX_Status& status, const AP_ConflictBytes& usr,
                                         const AP_ConflictBytes& pda) {
  const int32_t tableId = ConflictNumber(kTableId);
  NX_SchemaTable* usrTable = RS_SchemaTableForId(status, UsrSchema, tableId);
  // The device table is looked up only once the user table is found, so testing pdaTable below
  // covers both.
  NX_SchemaTable* pdaTable = usrTable ? RS_SchemaTableForId(status, PdaSchema, tableId) : nullptr;
  NX_Record user;
  NX_Record device;
  if (!pdaTable || !Decode(status, *usrTable, usr, user) ||
      !Decode(status, *pdaTable, pda, device)) {
    return false;
  }
  const NX_String path = UserDbPath(status);
  if (status.Failed()) return false;
  NX_Ptr<NX_Recordset> set =
      RS_RsForTableOrderByRecId(status, NX_Path(path.c_str()), usrTable, RecordRecId(user));
  if (!set) return false;
  // The device's values as the transfer applies them when the device wins; the record keeps
  // its RecId and its marks, less the server's pending change, plus the device's.
  NX_Record& record = *set->GetRecord();
  // Saved before the copy, which may overwrite both fields with the device's values. Without the
  // restore the row could take a foreign RecId or lose its other marks.
  const int32_t recId = RecordRecId(record);
  const int32_t flags = RecordSyncFlags(record);
  tfr::FieldCopier(*pdaTable, *usrTable).Copy(device, record);
  if (const NX_SchemaField* field = usrTable->FindFieldByName("RecId")) {
    record.FieldByDef(field, true)->SetI32(recId);
  }
  if (const NX_SchemaField* field = usrTable->FindFieldByName("SyncFlags")) {
    record.FieldByDef(field, true)->SetI32(flags);
  }
  // Must follow the restore of SyncFlags, which would otherwise undo it. A row that carried
  // SF_HST_MOD ends without it and with SF_PDA_MOD.
  ChangeSyncFlags(record, SF_PDA_MOD, SF_HST_MOD);
  return set->Update(status);
}

bool AP_ConflictsPage::TakeServerEditSequence(NX_Status& status, const AP_ConflictBytes& usr) {
  const int32_t tableId = ConflictNumber(kTableId);
  NX_SchemaTable* svrTable = RS_SchemaTableForId(status, SvrSchema, tableId);
  NX_SchemaTable* usrTable = svrTable ? RS_SchemaTableForId(status, UsrSchema, tableId) : nullptr;
  NX_Record user;
  if (!usrTable || !Decode(status, *usrTable, usr, user)) return false;
  const NX_SchemaField* svrRecId = usrTable->FindFieldByName("Svr_RecId");
  const NX_SchemaField* editSequence = usrTable->FindFieldByName("EditSequence");
  if (!svrRecId || !editSequence) {
    status.SetDescriptionF("*** '%s' records carry no server copy ***", usrTable->GetName());
    return false;
  }
  const NX_String svrPath = ServerDbPath(status);
  // The second lookup runs only if the first succeeded, so the text of the first failure is the
  // one shown.
  const NX_String usrPath = status.IsGood() ? UserDbPath(status) : NX_String();
  if (status.Failed()) return false;
  NX_Ptr<NX_Recordset> usrSet =
      RS_RsForTableOrderByRecId(status, NX_Path(usrPath.c_str()), usrTable, RecordRecId(user));
  if (!usrSet) return false;
  // The link to the server row is read from the live user record, not from the stored version. A
  // missing value looks for RecId 0.
  const NX_FieldValue* serverId = usrSet->FieldByDef(svrRecId);
  NX_Ptr<NX_Recordset> svrSet = RS_RsForTableOrderByRecId(
      status, NX_Path(svrPath.c_str()), svrTable, serverId ? serverId->GetI32() : 0);
  if (!svrSet) return false;
  usrSet->FieldByDef(editSequence)->SetString(RecordEditSequence(*svrSet->GetRecord()).c_str());
  return usrSet->Update(status);
}

bool AP_ConflictsPage::OverwriteFromServer(NX_Status& status, const AP_ConflictBytes& usr) {
  const int32_t tableId = ConflictNumber(kTableId);
  NX_SchemaTable* usrTable = RS_SchemaTableForId(status, UsrSchema, tableId);
  NX_Record user;
  if (!usrTable || !Decode(status, *usrTable, usr, user)) return false;
  SyncStepParams params;
  params.admPath = PTH_TovaloAdminDbPath();
  // Each path is checked before the next lookup, so a missing company or user stops here, before
  // the step can run with an empty path.
  params.svrPath = NX_Path(ServerDbPath(status).c_str());
  if (status.Failed()) return false;
  params.usrPath = NX_Path(UserDbPath(status).c_str());
  if (status.Failed()) return false;
  params.userRecId = ConflictNumber(kUserConfigRecId);
  params.companyRecId = ConflictNumber(kCompanyRecId);
  // The overwrite is left to the synchronisation step's own class, which is told the table and the
  // user record's RecId. The stored user version serves only to supply that RecId.
  SvrToUsr step(SvrSchema, UsrSchema);
  return step.OverwriteUserCopy(status, params, tableId, RecordRecId(user));
}
