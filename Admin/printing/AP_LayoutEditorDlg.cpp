// The print layout editor and the name dialog it shares with the printer images.
#include "Admin/printing/AP_LayoutEditorDlg.h"

#include <algorithm>

#include "Admin/printing/AP_ImageMaintDlg.h"
#include "Admin/printing/AP_PrintLayoutStore.h"
#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Resources.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "printing/AP_DataSource.h"
#include "printing/AP_ReportEngine.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace {

using List = AP_PrintLayoutList;

// Runs the modal dialog in which the print layouts of one type are picked, edited as XML text,
// checked and stored, and the small dialog that asks for a new layout's name. m_current is the
// entry being edited and the edit box holds its text, which may differ from the stored one until
// it is saved. Picking another layout, New, Clone and Cancel first go through LeaveCurrent, which
// offers to save. Saving runs CheckLayout, which rewrites the text in the box before it is stored.
// Failures travel up in an NX_Status, which OnCommand logs and shows. The functions at the end
// register the dialog templates and list their controls.
constexpr int32_t kUnnumbered = -1;
constexpr const char* kDeleteCaption = "Delete Layout";
constexpr const char* kDefinitionError = "Error in Print Layout definition\n\n";

// Keeps the combo's change notification from running inside itself (filling the combo selects).
bool g_inComboChange = false;

// The failure the XML model reported on the thread, or the fallback text.
bool XmlFailed(NX_Status& status, const char* fallback) {
  if (!status.MergeThreadStatus()) status.SetDescription(fallback);
  // The answer is false in both cases, so a caller can fail with a single return statement.
  return false;
}

}  // namespace

void AP_MoveToParentCorner(plat::HWND dialog) {
  const plat::HWND parent = plat::GetParent(dialog);
  plat::RECT rect;
  if (parent && plat::GetWindowRect(parent, &rect)) {
    // SWP_NOSIZE makes the two zeros after the position count for nothing; without it the dialog
    // would shrink to no size. With no parent window the dialog stays where it was created.
    plat::SetWindowPos(dialog, 0, rect.left, rect.top, 0, 0,
                       plat::SWP_NOSIZE | plat::SWP_NOZORDER);
  }
}

// --- The name dialog -------------------------------------------------------------------------

AP_LayoutNameDlg::AP_LayoutNameDlg(const char* title)
    : NX_Frame(AP_IDD_LAYOUT_NAME, false, false), m_edit(this), m_caption(title) {}

// The template of this dialog has an empty caption, so the title given to the constructor is set
// here.
bool AP_LayoutNameDlg::Init() {
  AP_MoveToParentCorner(GetHwnd());
  plat::SetWindowText(GetHwnd(), m_caption.c_str());
  m_edit.Attach(GetControl(AP_IDC_LAYOUT_NAME));
  return NX_Frame::Init();
}

bool AP_LayoutNameDlg::OnCommand(plat::WPARAM id) {
  switch (plat::LOWORD(id)) {
    case plat::IDOK:
      // The name is taken before the edit control is detached and the dialog ends, because
      // NewLayout asks for it after DoModal has returned. It is passed on as typed, even when
      // empty; NewLayout does the checking.
      m_name = m_edit.GetText();
      m_edit.Detach();
      EndModal(0);
      return true;
    case plat::IDCANCEL:
      m_edit.Detach();
      // OK ends with 0 and Cancel with IDCANCEL, which is not 0; NewLayout tells the two apart by
      // that.
      EndModal(plat::IDCANCEL);
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

// --- The editor ------------------------------------------------------------------------------

AP_LayoutEditorDlg::AP_LayoutEditorDlg(const char* type)
    : NX_Frame(AP_IDD_LAYOUT_EDITOR, false, false), m_combo(this), m_edit(this),
      m_list(type, PTH_TovaloAdminDbPath()) {}

int32_t AP_LayoutEditorDlg::Box(const char* text, uint32_t flags, const char* caption) {
  return plat::MessageBox(GetHwnd(), text, caption, flags);
}

bool AP_LayoutEditorDlg::Init() {
  AP_MoveToParentCorner(GetHwnd());
  m_combo.Attach(GetControl(AP_IDC_LAYOUT_COMBO));
  m_edit.Attach(GetControl(AP_IDC_LAYOUT_TEXT));
  plat::SetWindowText(GetHwnd(), ("Printer Layout Edit - " + m_list.Type()).c_str());
  NX_Status status;
  if (m_list.Load(status)) {
    m_current = m_list.EntryAt(0);
    Fill(status);
  }
  // A list or text that can't be read is only reported; the dialog opens all the same.
  if (status.Failed()) Box(status.Description().c_str(), plat::MB_OK);
  return NX_Frame::Init();
}

// Rebuilds the combo from the list, selects m_current and puts its stored text in the box.
// Whatever was typed there is lost, so unsaved work has to be dealt with before this call, and a
// text meant to replace the stored one has to be set after it.
bool AP_LayoutEditorDlg::Fill(NX_Status& status) {
  // OnComboChange calls this with the guard already set. Restoring the old value instead of
  // clearing it keeps the guard up until that handler is done.
  const bool inside = g_inComboChange;
  g_inComboChange = true;
  m_combo.ResetContent();
  int32_t selected = -1;
  for (int32_t i = 0; i < m_list.Count(); ++i) {
    AP_PrintLayoutEntry* entry = m_list.EntryAt(i);
    // The item carries its entry's address, which OnComboChange casts back to find the layout
    // picked.
    m_combo.AddItem(entry->name.c_str(), reinterpret_cast<intptr_t>(entry));
    if (entry == m_current) selected = i;
  }
  m_combo.SetCurSel(selected);
  g_inComboChange = inside;
  NX_String text;
  // A recId of 0 marks an entry that was never stored, so there is no record to read and the box
  // is left empty.
  if (m_current && m_current->recId != 0) text = AP_ReadLayoutText(*m_current, status);
  m_edit.SetText(text.c_str());
  return status.IsGood();
}

// Compares the box with the stored text, read again at each call. An entry never stored counts as
// empty: a new layout with nothing typed is not modified, while a fresh clone with text is.
bool AP_LayoutEditorDlg::IsModified() {
  if (!m_current) return false;
  NX_Status status;
  const NX_String stored =
      m_current->recId == 0 ? NX_String() : AP_ReadLayoutText(*m_current, status);
  const NX_String shown = m_edit.GetText();
  // The lengths are compared first, so std::equal can't run past the end of the shown text.
  return stored.GetLength() != shown.GetLength() ||
         !std::equal(stored.c_str(), stored.c_str() + stored.GetLength(), shown.c_str());
}

// Must succeed before the editor turns to another layout or closes. On Yes the layout is saved,
// and a failed save answers false so that the caller stays on it. On No the typed changes are
// given up. True can leave m_current null, so a caller that goes on editing has to choose an
// entry.
bool AP_LayoutEditorDlg::LeaveCurrent(NX_Status& status) {
  if (!m_current) return true;
  if (IsModified() &&
      Box("Save Changes?", plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES) {
    return SaveCurrent(status);
  }
  if (m_current->recId == 0) {
    // Never stored: it leaves the list (and, at the next fill, the combo).
    const NX_String name = m_current->name;
    // The name is copied and m_current cleared before the delete, so that the editor doesn't keep
    // pointing at an entry that has left the list.
    m_current = nullptr;
    if (!m_list.DeleteLayout(status, name.c_str())) return false;
  }
  return true;
}

bool AP_LayoutEditorDlg::SaveCurrent(NX_Status& status) {
  if (!m_current) return true;
  // The check has to come first: it replaces the box's text with the checked and reformatted one,
  // and the next line reads the box again to store that form.
  if (!CheckLayout(status)) return false;
  return AP_SaveLayoutText(*m_current, status, m_edit.GetText().c_str());
}

// Asks for a name until it gets an unused one, then adds an entry holding the given text. Nothing
// is written to the database here; that waits for a save. Cancelling the name dialog is not a
// failure and leaves the list as it was.
bool AP_LayoutEditorDlg::NewLayout(NX_Status& status, const NX_String& text) {
  NX_String name;
  for (;;) {
    AP_LayoutNameDlg ask("New Print Layout Name");
    if (ask.DoModal(GetHwnd()) != 0) return true;
    name = ask.Name();
    if (name.GetLength() == 0) {
      Box("You need to provide a name for the new layout!", plat::MB_OK);
      continue;
    }
    bool taken = false;
    for (int32_t i = 0; i < m_list.Count() && !taken; ++i) {
      // Names that differ only in case clash: with "Invoice" in the list, "INVOICE" is refused.
      taken = m_list.EntryAt(i)->name.EqualsNoCase(name.c_str());
    }
    if (!taken) break;
    Box("That name already exists.", plat::MB_OK);
  }
  auto* entry = new AP_PrintLayoutEntry;
  entry->type = m_list.Type();
  entry->name = name;
  m_list.Add(entry);
  m_current = entry;
  Fill(status);
  // Set after Fill, which has just put the entry's own text in the box and would otherwise
  // overwrite this one.
  m_edit.SetText(text.c_str());
  return status.IsGood();
}

// Deletes the current layout after a confirmation and moves on to the first one in the list.
// Unsaved text is not offered for saving, as its layout is going away.
bool AP_LayoutEditorDlg::DeleteCurrent(NX_Status& status) {
  if (!m_current) return true;
  const NX_String name = m_combo.GetItemText(m_combo.GetCurSel());
  const NX_String question =
      FormatString("Are you sure you want to delete\n'%s' print layout?", name.c_str());
  if (Box(question.c_str(), plat::MB_YESNO | plat::MB_ICONQUESTION, kDeleteCaption) != plat::IDYES) {
    return true;
  }
  // A status of its own: the failure is shown here under the delete caption, and the caller's
  // status stays good so that OnCommand doesn't show it a second time.
  NX_Status deleting;
  if (!m_list.DeleteLayout(deleting, m_current->name.c_str())) {
    Box(deleting.Description().c_str(), plat::MB_OK, kDeleteCaption);
    return true;
  }
  m_current = m_list.EntryAt(0);
  return Fill(status);
}

// Takes the text through four steps, stopping at the first failure: parse it, try it in the report
// engine, look up its images, and write it back formatted. It works on the box alone and needs no
// current entry; only SaveCurrent stores the result.
bool AP_LayoutEditorDlg::CheckLayout(NX_Status& status) {
  NX_String text = m_edit.GetText();
  std::string bytes(text.c_str(), static_cast<size_t>(text.GetLength()));
  // The bytes 0x93 and 0x94 are the curly double quotes of Windows-1252, which XML doesn't accept
  // around attribute values. The cast matters where char is signed, since such a byte would then
  // be negative and never match.
  std::replace_if(
      bytes.begin(), bytes.end(),
      [](char c) { return static_cast<uint8_t>(c) == 0x93 || static_cast<uint8_t>(c) == 0x94; },
      '"');
  // The box gets the straight quotes at once, so they stay even if a later step fails.
  m_edit.SetText(bytes.c_str());

  Document layout;
  // XmlFailed reports what it finds on the thread, so an old failure there must be cleared before
  // parsing. When the caller passed the thread status itself it is left alone, as a reset would
  // wipe the caller's own result.
  if (&NX_Status::ThreadStatus() != &status) NX_Status::ThreadStatus().Reset();
  if (!AP_ParseLayout(layout, bytes.c_str(), static_cast<int32_t>(bytes.size()))) {
    return XmlFailed(status, "Unable to parse the print layout.");
  }
  {
    AP_DataSource source(PdaSchema, NX_Path(), AP_LayoutTableForType(m_list.Type().c_str()), -1,
                         AP_DataSourceForm::kLayoutCheck);
    NX_Status engine;
    // Constructing the engine is the whole test: nothing else is called on it, and its status
    // tells whether the layout is accepted. The separate status lets the message be put behind
    // kDefinitionError.
    AP_ReportEngine check(engine, layout, source, 1, nullptr, AP_ReportEngine::DefaultTracePath());
    if (engine.Failed()) {
      status.SetDescription((kDefinitionError + engine.Description()).c_str());
      return false;
    }
  }
  NX_Status images;
  if (!CheckImages(images, layout)) {
    status.SetDescription((kDefinitionError + images.Description()).c_str());
    return false;
  }
  NX_Buffer pretty;
  // Cleared again, so that a failure left on the thread by the steps above is not reported as one
  // of writing.
  NX_Status::ThreadStatus().Reset();
  if (!layout.Write(pretty, true)) return XmlFailed(status, "Unable to write the print layout.");
  m_edit.SetText(NX_String(pretty.Chars(), pretty.Length()).c_str());
  return true;
}

// Offers to add images that the layout names but the database lacks. Declining is allowed and the
// check still passes; false means only that the stored names could not be read. An Image element
// without a name is skipped.
bool AP_LayoutEditorDlg::CheckImages(NX_Status& status, const Document& layout) {
  std::vector<NX_String> stored;
  if (!AP_PrintInfoNames(status, false, stored)) return false;
  const Element* root = layout.Root();
  if (!root) return true;
  NX_TypedArray<Element*> images;
  root->FindAll("Image", images);
  for (int32_t i = 0; i < images.GetCount(); ++i) {
    const NX_String name = images.GetAt(i)->GetAttribute("Name");
    if (name.GetLength() == 0) continue;
    // A loop, not a single test: after the image dialog closes the names are read again, and the
    // question returns until the image is stored or the user declines.
    while (!AP_HasNameNoCase(stored, name.c_str())) {
      const NX_String question = FormatString(
          "The image named \"%s\" has not been added. Would you like to add it now?", name.c_str());
      if (Box(question.c_str(), plat::MB_YESNO | plat::MB_ICONQUESTION, "New Image") !=
          plat::IDYES) {
        break;
      }
      AP_ImageMaintDlg dialog(name.c_str());
      dialog.DoModal(GetHwnd());
      // AP_PrintInfoNames appends to the vector, so the old names have to go first.
      stored.clear();
      if (!AP_PrintInfoNames(status, false, stored)) return false;
    }
  }
  return true;
}

void AP_LayoutEditorDlg::OnComboChange(NX_Status& status) {
  if (g_inComboChange) return;
  g_inComboChange = true;
  auto* selected = reinterpret_cast<AP_PrintLayoutEntry*>(m_combo.GetSelectedData());
  // Picking the layout already being edited does nothing, so the typed text is kept.
  if (selected && selected != m_current) {
    if (LeaveCurrent(status)) {
      m_current = selected;
      Fill(status);
    } else {
      // The save failed: the layout being edited stays chosen, its text as typed.
      for (int32_t i = 0; i < m_combo.GetCount(); ++i) {
        if (m_combo.GetItemData(i) == reinterpret_cast<intptr_t>(m_current)) m_combo.SetCurSel(i);
      }
    }
  }
  g_inComboChange = false;
}

bool AP_LayoutEditorDlg::OnCommand(plat::WPARAM id) {
  // The low word of the command is the control's id and the high word its notification code. Of
  // the combo's notifications only a changed selection is handled here.
  const int32_t control = plat::LOWORD(id);
  NX_Status status;
  switch (control) {
    case AP_IDC_LAYOUT_COMBO:
      if (plat::HIWORD(id) != plat::CBN_SELCHANGE) return NX_Frame::OnCommand(id);
      OnComboChange(status);
      break;
    case AP_IDC_LAYOUT_SAVE:
      SaveCurrent(status);
      break;
    case AP_IDC_LAYOUT_CANCEL:
      // Cancel also offers to save first. If that save fails the dialog stays open with the text
      // as typed, and the failure is shown below.
      if (LeaveCurrent(status)) {
        m_combo.Detach();
        m_edit.Detach();
        EndModal(plat::IDCANCEL);
        return true;
      }
      break;
    case AP_IDC_LAYOUT_RESET:
      // Only the box changes; the stored layout keeps its text until a save.
      m_edit.SetText(AP_DefaultLayoutText(m_list.Type().c_str()).c_str());
      break;
    case AP_IDC_LAYOUT_CLONE:
    case AP_IDC_LAYOUT_NEW: {
      // A clone's text is taken before LeaveCurrent and NewLayout, which can both replace what the
      // box holds. New starts from an empty text.
      const NX_String text = control == AP_IDC_LAYOUT_CLONE ? m_edit.GetText() : NX_String();
      if (LeaveCurrent(status)) {
        // LeaveCurrent has dropped an entry that was never stored. Choosing the first one here
        // leaves the editor on a listed layout if the name dialog is then cancelled.
        if (!m_current) {
          m_current = m_list.EntryAt(0);
          Fill(status);
        }
        NewLayout(status, text);
      }
      break;
    }
    case AP_IDC_LAYOUT_CHECK:
      if (CheckLayout(status)) {
        LogPrintf("Print layout editor: %s of %s: Print layout validated ok.",
                  m_current ? m_current->name.c_str() : "(none)", m_list.Type().c_str());
        Box("Print layout validated ok.", plat::MB_OK);
      }
      break;
    case AP_IDC_LAYOUT_IMAGES: {
      AP_ImageMaintDlg dialog("");
      dialog.DoModal(GetHwnd());
      break;
    }
    case AP_IDC_LAYOUT_DELETE:
      DeleteCurrent(status);
      break;
    default:
      return NX_Frame::OnCommand(id);
  }
  // The one place where the handlers' failures are shown, so they only have to fail the status and
  // return.
  if (status.Failed()) {
    LogPrintf("Print layout editor: %s", status.Description().c_str());
    Box(status.Description().c_str(), plat::MB_OK);
  }
  return true;
}

// --- Names of the printer images --------------------------------------------------------------

bool AP_PrintInfoNames(NX_Status& status, bool allTypes, std::vector<NX_String>& names) {
  // Appends the names in the print info table to the vector: those of type "Image", or of all
  // types when allTypes is set. Without the table or its recordset it answers false.
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, List::kPrintInfoTable);
  NX_Ptr<NX_Recordset> set =
      table ? RS_RsForTable(status, PTH_TovaloAdminDbPath(), table, List::kRecIdField) : nullptr;
  if (!set) return false;
  for (set->MoveFirst(status); status.IsGood() && !set->IsEOF(); set->MoveNext(status)) {
    // Declared inside the loop, so a record without a type or name value gives an empty string and
    // not the one of the record before.
    NX_String type;
    NX_String name;
    if (NX_FieldValue* value = set->FieldById(List::kTypeField)) value->GetString(type);
    if (NX_FieldValue* value = set->FieldById(List::kNameField)) value->GetString(name);
    if (allTypes || type == "Image") names.push_back(name);
  }
  return status.IsGood();
}

bool AP_HasNameNoCase(const std::vector<NX_String>& names, const char* name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const NX_String& stored) { return stored.EqualsNoCase(name); });
}

// --- Templates -------------------------------------------------------------------------------

namespace {

plat::DialogItemTemplate Button(int32_t id, const char* caption, int32_t x, int32_t y,
                                int32_t width = 90) {
  return NX_Control(plat::kButtonClass, id, caption, plat::BS_PUSHBUTTON | plat::WS_TABSTOP, x, y,
                    width, 24);
}

plat::DialogItemTemplate Label(const char* caption, int32_t x, int32_t y, int32_t width) {
  // Labels share one id, as no code here looks them up.
  return NX_Control(plat::kStaticClass, kUnnumbered, caption, 0, x, y, width, 16);
}

plat::DialogTemplate Modal(const char* caption, int32_t width, int32_t height,
                           std::vector<plat::DialogItemTemplate> items) {
  plat::DialogTemplate dialog;
  dialog.caption = caption;
  dialog.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME;
  dialog.cx = width;
  dialog.cy = height;
  dialog.items = std::move(items);
  return dialog;
}

// A drop-down list takes no typed text, so a selection is one of the items added by the program.
constexpr uint32_t kDropList = plat::CBS_DROPDOWNLIST | plat::WS_VSCROLL | plat::WS_TABSTOP;

}  // namespace

// Registers the templates of the layout editor, the name dialog and the image maintenance dialog
// under their ids. A control added here also belongs in AP_AddLayoutEditorDialogInfo, unless it is
// a plain label.
void AP_AddLayoutEditorResources(plat::HINSTANCE module) {
  plat::AddDialogResource(
      module, AP_IDD_LAYOUT_EDITOR,
      Modal("Printer Layout Edit", 640, 470,
            {Label("Layouts", 10, 14, 60),
             NX_Control(plat::kComboBoxClass, AP_IDC_LAYOUT_COMBO, "", kDropList, 75, 10, 300, 24),
             NX_Control(plat::kEditClass, AP_IDC_LAYOUT_TEXT, "",
                        plat::ES_MULTILINE | plat::ES_WANTRETURN | plat::ES_AUTOVSCROLL |
                            plat::WS_VSCROLL | plat::WS_BORDER | plat::WS_TABSTOP,
                        10, 45, 620, 340),
             Button(AP_IDC_LAYOUT_SAVE, "Save", 10, 395, 70),
             Button(AP_IDC_LAYOUT_CANCEL, "Cancel", 88, 395, 70),
             Button(AP_IDC_LAYOUT_RESET, "Reset", 166, 395, 70),
             Button(AP_IDC_LAYOUT_CLONE, "Clone", 244, 395, 70),
             Button(AP_IDC_LAYOUT_NEW, "New", 322, 395, 70),
             Button(AP_IDC_LAYOUT_CHECK, "Check Layout", 400, 395, 90),
             Button(AP_IDC_LAYOUT_IMAGES, "Images...", 498, 395, 70),
             Button(AP_IDC_LAYOUT_DELETE, "Delete", 560, 430, 70)}));
  plat::AddDialogResource(
      module, AP_IDD_LAYOUT_NAME,
      Modal("", 300, 90,
            {NX_Control(plat::kEditClass, AP_IDC_LAYOUT_NAME, "",
                        plat::ES_AUTOHSCROLL | plat::WS_BORDER | plat::WS_TABSTOP, 10, 10, 280, 22),
             NX_Control(plat::kButtonClass, plat::IDOK, "OK",
                        plat::BS_DEFPUSHBUTTON | plat::WS_TABSTOP, 110, 50, 85, 24),
             Button(plat::IDCANCEL, "Cancel", 205, 50, 85)}));
  // The picture takes its size from AP_kImageShowWidth and AP_kImageShowHeight, but the controls
  // below it have fixed positions, so a taller picture means moving them too.
  plat::AddDialogResource(
      module, AP_IDD_IMAGE_MAINT,
      Modal("Printer Image Maintenance", 640, 460,
            {Label("Name", 10, 14, 50),
             NX_Control(plat::kComboBoxClass, AP_IDC_IMAGE_NAME, "", kDropList, 65, 10, 300, 24),
             Label("Path", 10, 44, 50),
             NX_Control(plat::kEditClass, AP_IDC_IMAGE_PATH, "",
                        plat::ES_AUTOHSCROLL | plat::ES_READONLY | plat::WS_BORDER, 65, 40, 460,
                        22),
             Button(AP_IDC_IMAGE_BROWSE, "Browse", 535, 39, 90),
             NX_Control(plat::kStaticClass, AP_IDC_IMAGE_PICTURE, "", plat::SS_BITMAP, 10, 72,
                        AP_kImageShowWidth, AP_kImageShowHeight),
             NX_Control(plat::kStaticClass, AP_IDC_IMAGE_SIZE, "Width=xxx, Height=yyy, Colours=zzz",
                        0, 10, 381, 400, 16),
             Button(AP_IDC_IMAGE_NEW, "New", 250, 420),
             Button(AP_IDC_IMAGE_DELETE, "Delete", 345, 420),
             NX_Control(plat::kButtonClass, AP_IDC_IMAGE_SAVE, "Save",
                        plat::BS_DEFPUSHBUTTON | plat::WS_TABSTOP, 440, 420, 90, 24),
             Button(AP_IDC_IMAGE_CANCEL, "Cancel", 535, 420)}));
}

// Lists the ids and window classes of the controls in the three dialogs. They have to match the
// templates above; the labels are left out because they have no id of their own.
void AP_AddLayoutEditorDialogInfo(std::vector<NX_DialogInfo>& list) {
  NX_DialogInfo editor;
  editor.name = "AP_LayoutEditorDlg";
  editor.dialogId = AP_IDD_LAYOUT_EDITOR;
  editor.controls = {{AP_IDC_LAYOUT_COMBO, plat::kComboBoxClass},
                     {AP_IDC_LAYOUT_TEXT, plat::kEditClass}};
  for (int32_t id : {AP_IDC_LAYOUT_SAVE, AP_IDC_LAYOUT_CANCEL, AP_IDC_LAYOUT_RESET,
                     AP_IDC_LAYOUT_CLONE, AP_IDC_LAYOUT_NEW, AP_IDC_LAYOUT_CHECK,
                     AP_IDC_LAYOUT_IMAGES, AP_IDC_LAYOUT_DELETE}) {
    editor.controls.push_back({id, plat::kButtonClass});
  }
  list.push_back(editor);
  NX_DialogInfo name;
  name.name = "AP_LayoutNameDlg";
  name.dialogId = AP_IDD_LAYOUT_NAME;
  name.controls = {{AP_IDC_LAYOUT_NAME, plat::kEditClass},
                   {plat::IDOK, plat::kButtonClass},
                   {plat::IDCANCEL, plat::kButtonClass}};
  list.push_back(name);
  NX_DialogInfo images;
  images.name = "AP_ImageMaintDlg";
  images.dialogId = AP_IDD_IMAGE_MAINT;
  images.controls = {{AP_IDC_IMAGE_NAME, plat::kComboBoxClass},
                     {AP_IDC_IMAGE_PATH, plat::kEditClass},
                     {AP_IDC_IMAGE_PICTURE, plat::kStaticClass},
                     {AP_IDC_IMAGE_SIZE, plat::kStaticClass}};
  for (int32_t id : {AP_IDC_IMAGE_BROWSE, AP_IDC_IMAGE_NEW, AP_IDC_IMAGE_DELETE,
                     AP_IDC_IMAGE_SAVE, AP_IDC_IMAGE_CANCEL}) {
    images.controls.push_back({id, plat::kButtonClass});
  }
  list.push_back(images);
}
