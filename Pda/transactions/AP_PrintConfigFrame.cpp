/*
 * Shows a dialog in which the user picks a print layout and a number of copies for one
 * transaction. Init fills both lists and preselects the layout remembered in the user
 * configuration. OK runs OnPrint, which logs the choice, calls MarkPrinted on the editor and
 * remembers the layout; the screen then closes. Cancel and Close skip all of that. The free
 * functions at the end add the dialog and menu bar to the module and register the screen.
 */
#include "Pda/transactions/AP_PrintConfigFrame.h"

#ifdef NX_BUILD_PDA

#include <cstdio>
#include <cstdlib>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_UserConfig.h"
#include "platform/win/plat_controls.h"

namespace {

constexpr int32_t kUnnumbered = -1;
constexpr int32_t kMostCopies = 10;

}  // namespace

// A null layout type is held as an empty text, which matches only PrintInfo rows whose type text
// is empty.
AP_PrintConfigFrame::AP_PrintConfigFrame(NX_Schema* schema, const char* layoutType,
                                         int32_t recId, int32_t tableId, AP_TxnFrameSet* editor)
    : NX_Frame(AP_IDD_PRINT_CONFIG, false, false),
      m_layouts(this),
      m_copies(this),
      m_schema(schema),
      m_layoutType(layoutType ? layoutType : ""),
      m_recId(recId),
      m_tableId(tableId),
      m_editor(editor) {
  SetMenuBarId(AP_IDR_PRINT_CONFIG_MENUBAR);
  SetTitle("Print Configuration");
}

AP_PrintConfigFrame::~AP_PrintConfigFrame() = default;

// Maps a transaction's table id to the user configuration field for its last layout: table 8100
// gives field 387. Init reads that field and OnPrint writes it; 0 means the table has none, and
// both test for it first.
int32_t AP_PrintConfigFrame::LastLayoutField(int32_t tableId) {
  switch (tableId) {
    case 7300:
      return 356;  // CreditMemoLayout
    case 7700:
      return 378;  // EstimateLayout
    case 8100:
      return 387;  // InvoiceLayout
    case 8500:
      return 453;  // PurchaseOrderLayout
    default:
      return 0;
  }
}

bool AP_PrintConfigFrame::Init() {
  m_layouts.Attach(GetControl(AP_IDC_PRINT_LAYOUT));
  m_copies.Attach(GetControl(AP_IDC_PRINT_COPIES));
  NX_Status status;
  // A failed load is reported but does not keep the screen from opening; the copies list then
  // stays empty.
  if (!LoadLayouts(status)) {
    MessageBox(status.Description().c_str(), "Tovalo Msg", NX_MB_OK);
  } else {
    const int32_t field = LastLayoutField(m_tableId);
    const AP_UserConfig* config = AP_UserConfig::Current();
    const int32_t remembered = config && field ? config->GetInt(field) : 0;
    // The first layout is the fallback, and -1 means no selection in an empty list. With record
    // ids 4, 9 and 12 and 9 remembered, the loop selects index 1; if 9 is gone, index 0 stays.
    int32_t selected = m_layouts.GetCount() > 0 ? 0 : -1;
    for (int32_t index = 0; index < m_layouts.GetCount(); ++index) {
      if (m_layouts.GetItemData(index) == remembered) selected = index;
    }
    m_layouts.SetCurSel(selected);
    for (int32_t copies = 1; copies <= kMostCopies; ++copies) {
      char text[16];
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(copies));
      m_copies.AddItem(text, copies);
    }
    m_copies.SetCurSel(0);
  }
  return NX_Frame::Init();
}

bool AP_PrintConfigFrame::LoadLayouts(NX_Status& status) {
  NX_SchemaTable* table = m_schema ? m_schema->FindTableById(AP_PRINT_INFO_TABLE) : nullptr;
  if (!table) {
    status.SetDescription("The print layouts cannot be read: the database has no PrintInfo table.");
    return false;
  }
  NX_Recordset layouts(new NX_Filter(table, AP_PRINT_INFO_REC_ID));
  if (!layouts.OpenDefault(status)) return false;
  // An empty table stands before its first record (BOF) and has no record to read.
  for (layouts.MoveFirst(status); status.IsGood() && !layouts.IsBOF() && !layouts.IsEOF();
       layouts.MoveNext(status)) {
    NX_Record* record = layouts.GetRecord();
    if (!record) break;
    const NX_FieldValue* type = record->FieldById(AP_PRINT_INFO_TYPE, true);
    if (!type || type->Text() != m_layoutType) continue;
    const NX_FieldValue* name = record->FieldById(AP_PRINT_INFO_NAME, true);
    const NX_FieldValue* recId = record->FieldById(AP_PRINT_INFO_REC_ID, true);
    // The record id goes along as item data, because Init compares it and OnPrint stores it, not
    // the name.
    m_layouts.AddItem(name ? name->Text().c_str() : "", recId ? recId->GetI32() : 0);
  }
  return status.IsGood();
}

bool AP_PrintConfigFrame::OnCommand(plat::WPARAM id) {
  switch (id) {
    case AP_IDC_PRINT_OK: {
      // Both buttons are disabled before the work starts, so a second tap cannot start it again
      // while OnPrint runs.
      plat::EnableWindow(GetControl(AP_IDC_PRINT_OK), false);
      plat::EnableWindow(GetControl(AP_IDC_PRINT_CANCEL), false);
      // Closing may release the last reference on the frame: keep it for the print.
      NX_Ptr<AP_PrintConfigFrame> hold(this);
      OnPrint();
      Close(0);
      return true;
    }
    case AP_IDC_PRINT_CANCEL:
    case AP_CMD_PRINT_CLOSE:
      Close(0);
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

void AP_PrintConfigFrame::OnPrint() {
  const int32_t selected = m_layouts.GetCurSel();
  const NX_String name = m_layouts.GetItemText(selected);
  // The entry's text is its number, so "3" gives 3; a text without digits gives 0.
  const long copies = std::strtol(m_copies.GetItemText(m_copies.GetCurSel()).c_str(), nullptr, 10);
  // A negative index means that no layout is selected, as when none matched the type. Nothing is
  // marked or remembered then, and OnCommand still closes the screen after the message.
  if (selected < 0) {
    NX_String text;
    text.Format("Print layout not found for name = '%s'.", name.c_str());
    LogPrintf("*** %s", text.c_str());
    MessageBox(text.c_str(), "Print Error", NX_MB_OK);
  } else {
    LogPrintf("Print: %s RecId %d of table %d with layout '%s', %ld copies", m_layoutType.c_str(),
              m_recId, m_tableId, name.c_str(), copies);
    if (m_editor) m_editor->MarkPrinted();
    const int32_t field = LastLayoutField(m_tableId);
    AP_UserConfig* config = AP_UserConfig::Current();
    if (config && field) config->SetInt(field, static_cast<int32_t>(m_layouts.GetItemData(selected)));
  }
}

void AP_AddPrintConfigResources(plat::HINSTANCE module) {
  // A drop-down list allows picking but no typing, so the copies stay within the entries Init
  // added.
  const uint32_t list = plat::CBS_DROPDOWNLIST | plat::WS_TABSTOP | plat::WS_VSCROLL;
  const uint32_t button = plat::BS_PUSHBUTTON | plat::WS_TABSTOP;
  plat::AddDialogResource(
      module, AP_IDD_PRINT_CONFIG,
      NX_HandheldDialogDlu(
          160, 166,
          {NX_ControlDlu(plat::kStaticClass, kUnnumbered, "Print Layout", 0, 6, 8, 60, 9),
           NX_ControlDlu(plat::kComboBoxClass, AP_IDC_PRINT_LAYOUT, "", list, 6, 18, 148, 80),
           NX_ControlDlu(plat::kStaticClass, kUnnumbered, "Number of Copies", 0, 6, 38, 70, 9),
           NX_ControlDlu(plat::kComboBoxClass, AP_IDC_PRINT_COPIES, "", list, 6, 48, 40, 80),
           NX_ControlDlu(plat::kButtonClass, AP_IDC_PRINT_OK, "Ok", button, 30, 76, 44, 14),
           NX_ControlDlu(plat::kButtonClass, AP_IDC_PRINT_CANCEL, "Cancel", button, 86, 76, 44,
                         14)}));
  plat::AddMenuBarResource(module, AP_IDR_PRINT_CONFIG_MENUBAR,
                           {{{static_cast<uint32_t>(AP_CMD_PRINT_CLOSE), 0, "Close", -1}}});
}

void AP_RegisterPrintConfigScreen() {
  // The control and command ids repeat those of the dialog and menu bar above, so a change there
  // has to be made here too.
  NX_ScreenInfo screen;
  screen.name = "AP_PrintConfigFrame";
  screen.dialogId = AP_IDD_PRINT_CONFIG;
  screen.menuBarId = AP_IDR_PRINT_CONFIG_MENUBAR;
  screen.controls = {{AP_IDC_PRINT_LAYOUT, plat::kComboBoxClass},
                     {AP_IDC_PRINT_COPIES, plat::kComboBoxClass},
                     {AP_IDC_PRINT_OK, plat::kButtonClass},
                     {AP_IDC_PRINT_CANCEL, plat::kButtonClass}};
  screen.commands = {AP_IDC_PRINT_OK, AP_IDC_PRINT_CANCEL, AP_CMD_PRINT_CLOSE};
  AP_AddScreen(&AP_AddPrintConfigResources, screen);
}

#endif  // NX_BUILD_PDA
