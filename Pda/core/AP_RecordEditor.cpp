/*
 * Runs the editors that show one record on several pages, steered by the tables of an
 * AP_RecordEditorKind. The frame set opens or starts the record, checks and writes it, and starts
 * transactions for it. Its pages wrap their dialog's bound controls, show what the user's rights
 * allow and turn taps into commands, most of which go back to the frame set. Both sides look up
 * texts, ids and fields in the same kind, and failures travel in a status that the page reports
 * once the command is done.
 */
#include "Pda/core/AP_RecordEditor.h"

#ifdef NX_BUILD_PDA

#include <string>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_RecordChecks.h"
#include "Pda/core/AP_UserConfig.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_window.h"

namespace {

// The country is not asked for here, so a code from either list passes whatever the address says.
bool IsStateOfUsOrCanada(const NX_String& state) {
  return state.IsEmpty() || IsValidStateCode(AP_COUNTRY_UNITED_STATES, state.c_str()) ||
         IsValidStateCode(AP_COUNTRY_CANADA, state.c_str());
}

}  // namespace

const AP_RecordPageInfo* AP_RecordEditorKind::PageOf(uint16_t dialogId) const {
  for (int32_t i = 0; i < pageCount; ++i) {
    if (pageInfo[i].dialogId == dialogId) return &pageInfo[i];
  }
  return nullptr;
}

const AP_RecordCreate* AP_RecordEditorKind::CreateOf(int command) const {
  for (int32_t i = 0; i < createCount; ++i) {
    if (creates[i].command == command) return &creates[i];
  }
  return nullptr;
}

NX_String AP_BoundText(NX_FrameSet& frameSet, int32_t ctrlId) {
  NX_String text;
  if (NX_FieldBinding* binding = frameSet.FindBinding(ctrlId)) binding->SaveAndGetText(text);
  return text;
}

// --- The frame set --------------------------------------------------------------------------

AP_TableFrameSet::AP_TableFrameSet(int32_t recIdField, int32_t syncFlagsField,
                                   const NX_BindingTableRow* bindings)
    : NX_FrameSet(false, false), m_bindings(bindings) {
  SetSyncFlagsField(syncFlagsField);
  SetRecIdField(recIdField);
}

NX_Schema* AP_TableFrameSet::GetSchema() { return &PdaSchema; }

int32_t AP_TableFrameSet::NewRecId() {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  // The answer is -1 when there is no Control record to take a number from.
  return control ? control->NextRecIdQuiet() : -1;
}

int32_t AP_TableFrameSet::WorkingInt(int32_t fieldId) {
  NX_FieldValue* value = FieldById(fieldId);
  return value ? value->GetI32() : 0;
}

// The kind is kept by reference, here and through its tables, so it must outlive the frame set.
AP_RecordFrameSet::AP_RecordFrameSet(const AP_RecordEditorKind& kind)
    : AP_TableFrameSet(kind.recIdField, kind.syncFlagsField, kind.bindings), m_kind(kind) {}

int32_t AP_RecordFrameSet::KindPermission() const {
  return AP_UserSetting(m_kind.permissionSetting);
}

void AP_RecordFrameSet::Open(NX_Status& status, int32_t recId) {
  auto* document = new NX_BoundRecordset(
      new NX_Filter(PdaSchema.FindTableById(m_kind.tableId), m_kind.recIdField));
  SetDocument(document);
  BuildPages(m_kind.pages, m_kind.bindings);
  // The pages are already built at this point, but a failed return leaves them unshown.
  if (!document->OpenDefault(status)) return;
  if (recId != 0) {
    if (!GoToRecord(status, recId)) return;
  } else if (!New(status)) {
    // New can fail with a clear status. The opener learns of a failure only from the status, so
    // one is made up here: the noun "customer" gives "A new customer could not be started."
    if (status.IsGood()) {
      status.SetDescription(
          ("A new " + std::string(m_kind.noun) + " could not be started.").c_str());
    }
    return;
  }
  ShowFirstPage();
}

bool AP_RecordFrameSet::New(NX_Status& status) {
  // Both are needed: a record that was started while the status holds a failure does not count as
  // started.
  return NX_FrameSet::New(status) && status.IsGood();
}

bool AP_RecordFrameSet::MayWrite() {
  // A new record passes without the change right, since NewRecord and NewHere ask for the create
  // right before they start one.
  return IsNew() || AP_MayChangeRecord(KindPermission(), WorkingInt(m_kind.syncFlagsField));
}

bool AP_RecordFrameSet::TakeName(NX_String& name) {
  name = AP_BoundText(*this, m_kind.nameCtrlId);
  // Trimming comes before the test for an empty name, so a name of blanks only is refused. The
  // trimmed text goes into the field even when a check below then refuses it.
  name.Trim();
  if (NX_FieldValue* value = FieldById(m_kind.nameField)) value->SetString(name);
  const std::string title = m_kind.title;
  const std::string noun = m_kind.noun;
  if (name.IsEmpty()) {
    const std::string text = title + " name is required.  Please enter a " + noun + " name.";
    MsgBoxNoOwner(text.c_str(), "Name required", NX_MB_OK);
    return false;
  }
  if (name.Find(':')) {
    const std::string text =
        title + " name cannot contain a ':' character.  Please enter a valid " + noun + " name.";
    MsgBoxNoOwner(text.c_str(), "Invalid Character", NX_MB_OK);
    return false;
  }
  return true;
}

bool AP_RecordFrameSet::CheckStates(std::initializer_list<int32_t> ctrlIds) {
  for (const int32_t ctrlId : ctrlIds) {
    // The first bad control ends the check, so the user sees one box however many states are
    // wrong.
    if (!IsStateOfUsOrCanada(AP_BoundText(*this, ctrlId))) {
      MsgBoxNoOwner(
          "An invalid state has been entered.\n\nPlease enter a valid US or Canada state.",
          "Invalid State", NX_MB_OK);
      return false;
    }
  }
  return true;
}

bool AP_RecordFrameSet::WriteRecord(NX_Status& status, int32_t recId) {
  NX_BusyNotice notice;
  notice.Show(("Saving " + std::string(m_kind.title) + "...").c_str());
  // The qualified call goes past any override of Save, so a kind's own Save can call this method
  // after its checks without calling itself.
  const bool saved = NX_FrameSet::Save(status);
  // Hidden before the result is looked at, so that a failed save does not leave the notice on the
  // screen.
  notice.Hide();
  if (!saved) return false;
  // Only a saved record becomes the one opened last. Without a Control record this step is skipped
  // and the save still counts.
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
    control->SetInt(m_kind.ctrlRecId, recId);
  }
  return true;
}

// The steps run from cheapest to most binding: the right, the question, the save, then the editor.
// The save must come before the transaction because the new transaction refers to this record by
// its id.
void AP_RecordFrameSet::CreateTxn(NX_Status& status, const AP_RecordCreate& create) {
  if (!AP_MayCreate(AP_UserSetting(AP_TxnPermissionField(create.type)))) {
    Ask(create.refusal, "Tovalo Msg", NX_MB_OK);
    return;
  }
  if (MsgBoxNoOwner(create.question, create.caption, NX_MB_YESNO) != NX_IDYES) return;
  // The save checks tell the user why a save is refused.
  if (!Save(status) || status.Failed()) return;
  NX_FramePage* page = CurrentPage();
  NX_Ptr<NX_FrameSet> editor(AP_MakeTxnEditor(create.type));
  if (!editor || !page) {
    status.SetDescription("The transaction editor is not available.");
    return;
  }
  // Read after the save, from the record as it now stands, and before the child editor opens.
  const int32_t party = WorkingInt(m_kind.recIdField);
  page->OpenChild(editor.Get());
  editor->OpenTxn(status, party, 0);
}

// --- The bound-control page -----------------------------------------------------------------

void AP_BoundPage::WrapBoundControls(const NX_BindingTableRow* bindings, MakeControl makeControl) {
  for (const NX_BindingTableRow* row = bindings; row->dialogId != NX_TABLE_END; ++row) {
    // The binding table covers all pages of the kind, so rows of other dialogs are passed over.
    if (row->dialogId != GetDialogId()) continue;
    const plat::HWND handle = GetControl(row->ctrlId);
    if (!handle) continue;  // the frame set's attach reports it
    std::unique_ptr<NX_Wnd> control = makeControl(this, *row);
    if (!control) control = std::make_unique<NX_EditCtrl>(this);
    control->Attach(handle);
    // Wrapper and id are added together, so the same index names the same control in both lists.
    // KeepControl adds wrappers without an id and must therefore run after this method, or
    // BoundControl would return the wrong wrapper.
    m_controls.push_back(std::move(control));
    m_controlIds.push_back(row->ctrlId);
  }
}

NX_Wnd* AP_BoundPage::BoundControl(int32_t id) const {
  for (size_t i = 0; i < m_controlIds.size(); ++i) {
    if (m_controlIds[i] == id) return m_controls[i].get();
  }
  return nullptr;
}

void AP_BoundPage::LayoutControls(int32_t width, int32_t height, int32_t placement) {
  // The base places the controls first; hiding comes after it so that a layout cannot bring a
  // hidden control back.
  NX_FramePage::LayoutControls(width, height, placement);
  for (const int32_t id : m_hidden) {
    if (const plat::HWND control = GetControl(id)) plat::ShowWindow(control, plat::SW_HIDE);
  }
}

void AP_BoundPage::ShowControl(int32_t id, bool show) {
  if (id == 0) return;
  // The choice is noted before the window is looked up, so later layouts follow it.
  if (show) {
    m_hidden.erase(id);
  } else {
    m_hidden.insert(id);
  }
  if (const plat::HWND control = GetControl(id)) {
    plat::ShowWindow(control, show ? plat::SW_SHOW : plat::SW_HIDE);
  }
}

void AP_BoundPage::EnableControl(int32_t id, bool enable) {
  if (const plat::HWND control = GetControl(id)) plat::EnableWindow(control, enable);
}

void AP_BoundPage::FocusControl(int32_t id) {
  if (const plat::HWND control = GetControl(id)) plat::SetFocus(control);
}

void AP_BoundPage::Destroy() {
  // Wrappers let go of their windows before they are freed, and the base takes the page down last.
  for (std::unique_ptr<NX_Wnd>& control : m_controls) control->Detach();
  m_controls.clear();
  m_controlIds.clear();
  NX_FramePage::Destroy();
}

void AP_BoundPage::EnableFields(bool enable) {
  for (const int32_t id : m_controlIds) EnableControl(id, enable);
}

// --- The pages ------------------------------------------------------------------------------

AP_RecordEditorPage::AP_RecordEditorPage(uint16_t dialogId, AP_RecordFrameSet* frameSet)
    : AP_BoundPage(dialogId, frameSet, false, false), m_info(frameSet->Kind().PageOf(dialogId)) {
  // The kind's pageInfo must have a row for this dialog, since the row PageOf returns is used at
  // once.
  SetMenuBarId(m_info->menuBarId);
  SetTitle("Tovalo");
  SetSecondTitle(m_info->caption);
}

AP_RecordFrameSet* AP_RecordEditorPage::RecordEditor() const {
  return static_cast<AP_RecordFrameSet*>(GetFrameSet());
}

const NX_LayoutRow* AP_RecordEditorPage::GetLayoutTable() {
  return RecordEditor()->Kind().layoutOf(GetDialogId());
}

bool AP_RecordEditorPage::Init() {
  const AP_RecordEditorKind& kind = RecordEditor()->Kind();
  // Wrapping comes first because SetUp may need the wrappers and ApplyAccess disables fields
  // through the ids gathered here. The permission must also be read before ApplyAccess, which
  // passes it to the policy.
  WrapBoundControls(kind.bindings, kind.makeControl);
  m_permission = RecordEditor()->KindPermission();
  SetUp();
  ApplyAccess();
  AfterAccess();
  return AP_BoundPage::Init();
}

// Only shows pictures and disables fields. It does not hide or enable anything, so it builds on
// the state in which the dialog and SetUp leave the controls.
void AP_RecordEditorPage::ApplyAccess() {
  const AP_RecordPageInfo& info = Info();
  const AP_RecordEditorKind& kind = RecordEditor()->Kind();
  // The create pictures, each with its type's create right.
  for (int32_t i = 0; i < kind.createCount; ++i) {
    const AP_RecordCreate& create = kind.creates[i];
    const uint16_t id = info.ids[create.command];
    if (id != 0 && AP_MayCreate(AP_UserSetting(AP_TxnPermissionField(create.type)))) {
      ShowControl(id, true);
    }
  }
  m_access =
      AP_RecordAccess(info.kind, m_permission, RecordEditor()->WorkingInt(kind.syncFlagsField));
  // A notes page keeps its computed access for Access(), but its fields and its New and Save
  // pictures are left to the page itself.
  if (info.kind == AP_RecordPage::kNotes) return;
  if (!m_access.fieldsEnabled) EnableFields(false);
  if (m_access.showNew) {
    ShowControl(info.Id(AP_RecordCommand::New), true);
    // The companion is -1 for a kind without one, so it is tested before it serves as an index.
    if (kind.newCompanion >= 0 && info.ids[kind.newCompanion] != 0) {
      ShowControl(info.ids[kind.newCompanion], true);
    }
  }
  if (m_access.showSave) {
    ShowControl(info.Id(AP_RecordCommand::Save), true);
    // Focus goes to a field only when the user can type in it.
    if (m_access.fieldsEnabled) FocusControl(info.focusId);
  }
}

void AP_RecordEditorPage::NewRecord() {
  if (!AP_MayCreate(m_permission)) {
    const std::string text =
        "You do not have permission to create a new " + std::string(RecordEditor()->Kind().title);
    MessageBox(text.c_str(), "Tovalo Msg", NX_MB_OK);
    return;
  }
  // Holds the editor while its record and pages change under this page.
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  NX_Status status;
  RecordEditor()->New(status);
  AP_ReportStatus(status);
  RecordEditor()->ShowFirstPage();
}

void AP_RecordEditorPage::NewHere(const char* refusal, int32_t firstFocus, int32_t secondFocus) {
  if (!AP_MayCreate(m_permission)) {
    MessageBox(refusal, "Tovalo Msg", NX_MB_OK);
    return;
  }
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  NX_Status status;
  RecordEditor()->New(status);
  AP_ReportStatus(status);
  FocusControl(firstFocus);
  FocusControl(secondFocus);
  // The earlier record may have been read-only, with Save hidden and the fields disabled by
  // ApplyAccess. The user may edit the new one, so both are undone.
  ShowControl(Info().Id(AP_RecordCommand::Save), true);
  EnableFields(true);
}

// Turns a control or menu id into the kind's command by its position in the page's ids. Position
// 5, for instance, is NextPage, while 8 and above belong to the kind and are looked up with
// CreateOf. Ids that the page does not list go to the base.
bool AP_RecordEditorPage::OnCommand(plat::WPARAM id) {
  int found = -1;
  // An id of 0 marks a command the page lacks, so an incoming 0 must not match those entries.
  for (int i = 0; i < kRecordCommandMax && id != 0; ++i) {
    if (Info().ids[i] == id) found = i;
  }
  if (found < 0) return AP_BoundPage::OnCommand(id);
  // The page is asked first, even for the shared commands, so it can replace what Save or Close
  // does.
  if (OnPageCommand(found)) return true;
  // A command may close the editor and this page: keep both until it is done.
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  NX_Ptr<NX_Frame> self(this);
  AP_RecordFrameSet* editor = RecordEditor();
  NX_Status status;
  if (found >= kRecordCommandCount) {
    const AP_RecordCreate* create = editor->Kind().CreateOf(found);
    if (!create) return AP_BoundPage::OnCommand(id);
    editor->CreateTxn(status, *create);
    AP_ReportStatus(status);
    return true;
  }
  switch (static_cast<AP_RecordCommand>(found)) {
    case AP_RecordCommand::Save:
      editor->Save(status);
      break;
    case AP_RecordCommand::Undo:
      editor->Undo(true);
      break;
    case AP_RecordCommand::New:
      NewRecord();
      break;
    case AP_RecordCommand::Close:
      // Notes is a sub-page of the same record, so closing it goes back a page without asking
      // about changes; the other pages end the editing and do ask.
      if (Info().kind == AP_RecordPage::kNotes) {
        editor->PrevPage();
      } else {
        editor->SaveChangesPrompt(status);
      }
      break;
    case AP_RecordCommand::Home:
      editor->AskSaveChanges(status);
      break;
    case AP_RecordCommand::NextPage:
      editor->NextPage();
      break;
    case AP_RecordCommand::PrevPage:
      editor->PrevPage();
      break;
    case AP_RecordCommand::Notes:
      editor->ShowSubPage(editor->Kind().notesDialogId);
      break;
  }
  AP_ReportStatus(status);
  return true;
}

#endif  // NX_BUILD_PDA
