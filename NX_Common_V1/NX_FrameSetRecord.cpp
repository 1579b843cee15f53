// Frame sets: the bindings of the pages, the record flows (New, Save, Undo, the closing
// prompt) and the focus movement along the binding rows.
#include <algorithm>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Defs.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_window.h"

#ifdef NX_BUILD_PDA

namespace {

// The most characters an edit control bound to a text field takes.
constexpr int32_t kMaxEditText = 4095;

constexpr const char* kSaveChangesCaption = "Save Changes";
constexpr const char* kSaveChangesText = "Do you want to save changes?";

}  // namespace

// --- Bindings -------------------------------------------------------------------------------

void NX_FrameSet::BuildPages(const NX_PageTableRow* pages, const NX_BindingTableRow* bindings) {
  for (const NX_PageTableRow* row = pages; row && row->dialogId != NX_TABLE_END; ++row) {
    m_pages.push_back(PageEntry{row->dialogId, nullptr, row->factory});
  }
  NX_Schema* schema = GetSchema();
  // Consecutive rows mostly name fields of one table: that table is searched first.
  NX_SchemaTable* lastTable = nullptr;
  for (const NX_BindingTableRow* row = bindings; row && row->dialogId != NX_TABLE_END; ++row) {
    // A hit in the last table wins over the search of the whole schema, so the result relies on
    // field ids that do not repeat between tables.
    NX_SchemaField* field = lastTable ? lastTable->FindFieldById(row->fieldId) : nullptr;
    if (!field && schema) {
      field = schema->FindFieldById(row->fieldId);
      if (field) lastTable = field->GetTable();
    }
    // A row without a field, a binder or a document is logged and left out; the rows after it are
    // still bound.
    if (!NX_VERIFY(field != nullptr && row->binder != nullptr && m_document != nullptr)) {
      LogPrintf("*** NX_FrameSet::BuildPages - no field %d for control %u of page %u",
                static_cast<int>(row->fieldId), row->ctrlId, row->dialogId);
      continue;
    }
    // The binder may answer null, in which case the row adds nothing to the document.
    if (NX_FieldBinding* binding = row->binder(field, row->dialogId, row->ctrlId)) {
      m_document->AddBinding(binding);
    }
  }
}

// Joins the page's controls to the document's bindings, matched by dialog id and then control id.
// The page must have its controls by now, as each one is looked up through its window handle.
// OnAttached runs last, once every binding has had its turn, even when some controls were missing.
void NX_FrameSet::AttachPage(NX_FramePage* page) {
  if (!m_document || !page) return;
  const uint16_t dialogId = page->GetDialogId();
  for (int32_t index = 0; index < m_document->BindingCount(); ++index) {
    NX_FieldBinding* binding = m_document->BindingAt(index);
    if (binding->GetDialogId() != dialogId) continue;
    const plat::HWND handle = page->GetControl(binding->GetCtrlId());
    NX_Wnd* control = handle ? NX_Wnd::FromHandle(handle) : nullptr;
    if (!NX_VERIFY(control != nullptr)) {
      LogPrintf("*** NX_FrameSet::AttachPage - page %u has no control %u", dialogId,
                binding->GetCtrlId());
      continue;
    }
    const NX_SchemaField* field = binding->GetFieldDef();
    if (control->IsA("NX_EditCtrl") && field && field->GetType() == NX_FT_TEXT) {
      // A field of length 50 gives a limit of 50, one of length 10000 gives 4095, and a negative
      // length is sent as 0.
      const int32_t limit = std::min(field->GetLength(), kMaxEditText);
      plat::SendMessage(control->GetHwnd(), plat::EM_LIMITTEXT,
                        static_cast<plat::WPARAM>(std::max(limit, 0)), 0);
    }
    binding->Bind(control);
  }
  page->OnAttached();
}

// Undoes AttachPage for the bindings of this dialog id. They stay in the document, so a page with
// the same id can be attached again later.
void NX_FrameSet::DetachPage(NX_FramePage* page) {
  if (!m_document || !page) return;
  const uint16_t dialogId = page->GetDialogId();
  for (int32_t index = 0; index < m_document->BindingCount(); ++index) {
    NX_FieldBinding* binding = m_document->BindingAt(index);
    if (binding->GetDialogId() == dialogId) binding->Unbind();
  }
}

NX_FieldBinding* NX_FrameSet::FindBinding(int32_t ctrlId) const {
  return m_document ? m_document->FindBinding(ctrlId) : nullptr;
}

NX_FieldValue* NX_FrameSet::FieldByDef(const NX_SchemaField* field) {
  return m_document ? m_document->FieldByDef(field) : nullptr;
}

NX_FieldValue* NX_FrameSet::FieldById(int32_t fieldId) {
  return m_document ? m_document->FieldById(fieldId) : nullptr;
}

// --- The record -----------------------------------------------------------------------------

int32_t NX_FrameSet::Ask(const char* text, const char* caption, int32_t kind) {
  // The message box belongs to the current page when there is one, otherwise to the frame set
  // itself.
  NX_Wnd* owner = CurrentPage();
  return (owner ? owner : this)->MessageBox(text, caption, kind);
}

bool NX_FrameSet::IsModified() {
  return m_document && m_document->IsChanged();
}

bool NX_FrameSet::IsNew() {
  return m_document && m_document->IsNew();
}

// Answers whether the caller may go on: true when nothing has changed, when the save succeeded or
// when the user chose No.
bool NX_FrameSet::SaveIfAsked(NX_Status& status) {
  if (!IsModified()) return true;
  switch (Ask(kSaveChangesText, kSaveChangesCaption, NX_MB_YESNOCANCEL)) {
    case NX_IDYES:
      return Save(status) && status.IsGood();
    case NX_IDNO:
      return true;  // the changes are dropped
    default:
      // Cancel and any other answer stop the caller without writing to the status. False with a
      // good status therefore means that the user backed out, not that something failed.
      return false;
  }
}

bool NX_FrameSet::New(NX_Status& status) {
  if (!NX_VERIFY(m_document != nullptr)) return false;
  // The old record is settled before AddNew. A refusal here leaves it in place with its changes.
  if (!SaveIfAsked(status) || status.Failed()) return false;
  m_document->AddNew(status);
  if (status.Failed()) return false;
  const int32_t recId = NewRecId();
  if (recId < 0) {
    // Nothing may ever be stored under the id -1.
    NX_Status cancel;
    // The cancel gets a status of its own, so its outcome does not mix with the one the caller
    // sees, which is given the text about the missing id.
    m_document->CancelNew(cancel);
    status.SetDescription(kNoRecIdText);
    return false;
  }
  // Set in the cursor's pending record, where the pages read them.
  NX_FieldValue* recIdValue = m_document->StoredFieldById(m_recIdField);
  NX_FieldValue* flagsValue = m_document->StoredFieldById(m_syncFlagsField);
  if (NX_VERIFY(recIdValue != nullptr)) recIdValue->SetI32(recId);
  // Save looks for this mark and leaves it alone, so a new record still counts as new after later
  // edits.
  if (NX_VERIFY(flagsValue != nullptr)) flagsValue->SetI32(SF_PDA_NEW);
  return status.IsGood();
}

bool NX_FrameSet::GoToRecord(NX_Status& status, int32_t recId) {
  if (!NX_VERIFY(m_document != nullptr)) return false;
  const bool found = m_document->FindRecId(status, recId);
  // Editing whatever record the search stopped at would change the wrong record.
  if (!found && status.IsGood()) status.SetDescriptionF("Record %d was not found.", recId);
  return status.IsGood();
}

bool NX_FrameSet::Save(NX_Status& status) {
  // This also covers a missing document, since IsModified is false without one; the lines below
  // can use m_document unchecked.
  if (!IsModified()) return true;
  NX_FieldValue* flags = m_document->FieldById(m_syncFlagsField);
  // Only a record with neither mark becomes SF_PDA_MOD. The mark is set before Update so that it
  // is part of what Update handles.
  if (flags && (flags->GetI32() & (SF_PDA_NEW | SF_PDA_MOD)) == 0) flags->SetI32(SF_PDA_MOD);
  if (!m_document->Update(status) && status.IsGood()) {
    status.SetDescription("The record could not be saved.");
  }
  return status.IsGood();
}

// Answers false only when there are changes and the user does not confirm losing them. With
// nothing to undo the answer is true, and showNoChanges decides whether the user is told so.
bool NX_FrameSet::Undo(bool showNoChanges) {
  if (IsModified()) {
    if (Ask("Undo and lose all current changes since your last save?", "Undo Changes",
            NX_MB_YESNOCANCEL) != NX_IDYES) {
      return false;
    }
    m_document->ShowRecord(true);  // a fresh working record: the stored values again
    return true;
  }
  if (showNoChanges) {
    Ask("No changes have been made since the last save.", "No Changes", NX_MB_OK);
  }
  return true;
}

bool NX_FrameSet::SaveChangesPrompt(NX_Status& status) {
  // The pages are closed only after the changes are settled: a Cancel or a failed save leaves them
  // open.
  return SaveIfAsked(status) && ClosePages(status);
}

// --- Focus ----------------------------------------------------------------------------------

void NX_FrameSet::MoveFocus(int32_t direction) {
  const NX_BindingTableRow* table = GetBindingTable();
  NX_FramePage* page = CurrentPage();
  const plat::HWND focus = plat::GetFocus();
  // Focus moves only from a control inside the current page; with the focus elsewhere the call
  // does nothing.
  if (!table || !page || !focus || !plat::IsChild(page->GetHwnd(), focus)) return;
  const int32_t focusId = plat::GetDlgCtrlID(focus);
  // The page's rows form one block of the table.
  const uint16_t dialogId = page->GetDialogId();
  int32_t first = -1;
  int32_t last = -1;
  int32_t at = -1;
  for (int32_t row = 0; table[row].dialogId != NX_TABLE_END; ++row) {
    if (table[row].dialogId != dialogId) {
      // The first row of another page after the block ends the search, so rows of this page
      // further down would not be seen.
      if (first >= 0) break;
      continue;
    }
    if (first < 0) first = row;
    last = row;
    if (table[row].ctrlId == focusId) at = row;
  }
  // The focused control has no row in the block, so there is no place to start from.
  if (at < 0) return;
  // Walks the block round to the next edit control; other controls are passed over.
  const int32_t count = last - first + 1;
  // Going back is done as count - 1 steps forward, which keeps the remainder from turning
  // negative. In a block of rows 4 to 7 with the focus at row 4, going back gives 4 + (0 + 3) % 4
  // = 7, the last row.
  const int32_t step = direction == NX_FOCUS_NEXT ? 1 : count - 1;
  // The walk ends when it is back at the starting row, so a page with no other edit control keeps
  // its focus. A block of one row ends at once, since any step modulo 1 is 0.
  for (int32_t row = first + (at - first + step) % count; row != at;
       row = first + (row - first + step) % count) {
    const plat::HWND handle = page->GetControl(table[row].ctrlId);
    NX_Wnd* control = handle ? NX_Wnd::FromHandle(handle) : nullptr;
    if (control && control->IsA("NX_EditCtrl")) {
      control->SetFocus();
      return;
    }
  }
}

#endif  // NX_BUILD_PDA
