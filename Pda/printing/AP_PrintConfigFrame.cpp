/*
 * Prints one transaction with a layout and copy count picked by the user. Init attaches the two
 * combo boxes and fills them from m_list, with each layout's RecId as item data. The Ok command
 * runs OnPrint, which calls Print and then deals with the outcome, and the screen closes whatever
 * that was. Print reports only through the NX_Status it is given, so saving the choice, showing
 * the box and marking the editor all happen in OnPrint. The two free functions at the end describe
 * the same controls to the platform and to the screen registry.
 */
#include "Pda/printing/AP_PrintConfigFrame.h"

#ifdef NX_BUILD_PDA

#include <cstdio>
#include <cstdlib>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Resources.h"
#include "NX_Common_V1/NX_Xml.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/printing/AP_PrintKit.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_controls.h"
#include "printing/AP_DataSource.h"
#include "printing/AP_ReportEngine.h"

namespace {

// The id of the static labels, which no code here looks up.
constexpr int32_t kUnnumbered = -1;
constexpr int32_t kMostCopies = 10;

}  // namespace

// Members are initialised in the order the class declares them, and m_list is built from
// m_layoutType, so that member must stay declared ahead of it. A null layoutType becomes an empty
// string.
AP_PrintConfigFrame::AP_PrintConfigFrame(NX_Schema* schema, const char* layoutType,
                                         int32_t recId, int32_t tableId, AP_TxnFrameSet* editor)
    : NX_Frame(AP_IDD_PRINT_CONFIG, false, false),
      m_layouts(this),
      m_copies(this),
      m_schema(schema),
      m_layoutType(layoutType ? layoutType : ""),
      m_recId(recId),
      m_tableId(tableId),
      m_editor(editor),
      m_list(std::make_unique<AP_PrintLayoutList>(m_layoutType, PTH_PdaDbPath())) {
  SetMenuBarId(AP_IDR_PRINT_CONFIG_MENUBAR);
  SetTitle("Print Configuration");
}

AP_PrintConfigFrame::~AP_PrintConfigFrame() = default;

// The 0 also tells callers that there is nothing to remember: Init then falls back to the first
// layout and OnPrint skips the save. The fields named here are read with GetInt and written with
// SetInt.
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

// A failed read skips the copies as well as the layouts, but the frame's own Init still runs and
// supplies the result.
bool AP_PrintConfigFrame::Init() {
  m_layouts.Attach(GetControl(AP_IDC_PRINT_LAYOUT));
  m_copies.Attach(GetControl(AP_IDC_PRINT_COPIES));
  NX_Status status;
  if (!LoadLayouts(status)) {
    MessageBox(status.Description().c_str(), "Tovalo Msg", NX_MB_OK);
  } else {
    const int32_t field = LastLayoutField(m_tableId);
    const AP_UserConfig* config = AP_UserConfig::Current();
    const int32_t remembered = config && field ? config->GetInt(field) : 0;
    // The fallback when no item carries the remembered RecId, for instance after that layout was
    // deleted. With RecIds 12, 15 and 20 in the list, a remembered 15 selects index 1 and a
    // remembered 99 leaves index 0. An empty list gives -1, which Print handles separately.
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
    // Index 0 is the entry "1", so a single copy is the default.
    m_copies.SetCurSel(0);
  }
  return NX_Frame::Init();
}

bool AP_PrintConfigFrame::LoadLayouts(NX_Status& status) {
  if (!m_list->Load(status)) return false;
  for (int32_t index = 0; index < m_list->Count(); ++index) {
    const AP_PrintLayoutEntry* entry = m_list->EntryAt(index);
    // The RecId goes in as item data because names may repeat. Print and OnPrint read it back by
    // the selected index.
    m_layouts.AddItem(entry->name.c_str(), entry->recId);
  }
  return true;
}

bool AP_PrintConfigFrame::OnCommand(plat::WPARAM id) {
  switch (id) {
    case AP_IDC_PRINT_OK: {
      // The print blocks the screen: nothing scanned or tapped meanwhile reaches the editor.
      ScannerDisable(true, true);
      plat::EnableWindow(GetControl(AP_IDC_PRINT_OK), false);
      plat::EnableWindow(GetControl(AP_IDC_PRINT_CANCEL), false);
      // Closing may release the last reference on the frame: keep it for the print.
      NX_Ptr<AP_PrintConfigFrame> hold(this);
      OnPrint();
      // Runs after a failed print too, since OnPrint has already shown the error. That is why the
      // buttons are not enabled again.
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

void AP_PrintConfigFrame::Print(NX_Status& status, int32_t selected, int32_t copies) {
  Document layout;
  if (selected < 0) {
    // Only an empty list has nothing selected: finding by the empty name reports it.
    if (!m_list->FindByName(status, m_layouts.GetItemText(selected).c_str(), layout)) return;
  } else {
    // Rebuilt from the combo box, whose item data identifies the layout even when another has the
    // same text.
    AP_PrintLayoutEntry entry;
    entry.recId = static_cast<int32_t>(m_layouts.GetItemData(selected));
    entry.type = m_layoutType;
    entry.name = m_layouts.GetItemText(selected);
    if (!m_list->LoadLayout(entry, status, layout)) return;
  }
  // The data source and the engine end here, before any box: the bitmaps go with them.
  AP_DataSource data(m_schema ? *m_schema : PdaSchema, PTH_PdaDbPath(), m_tableId, m_recId,
                     AP_DataSourceForm::kDevice);
  // Declared before the engine, which receives its address: locals are destroyed in reverse order,
  // so the kit outlives the engine.
  AP_PrintKit kit;
  // Constructing the engine does the whole print. Nothing more is called on it, and the outcome is
  // read from status.
  AP_ReportEngine engine(status, layout, data, copies, &kit, AP_ReportEngine::DefaultTracePath());
}

void AP_PrintConfigFrame::OnPrint() {
  const int32_t selected = m_layouts.GetCurSel();
  // The copies' text is read by its leading digits; the list offers 1 to 10.
  const long copies = std::strtol(m_copies.GetItemText(m_copies.GetCurSel()).c_str(), nullptr, 10);
  NX_Status status;
  // Text without leading digits makes strtol return 0, which is raised to 1 here; "3" passes as 3.
  Print(status, selected, copies < 1 ? 1 : static_cast<int32_t>(copies));

  const int32_t field = LastLayoutField(m_tableId);
  AP_UserConfig* config = AP_UserConfig::Current();
  // Comes before the status check so that a failed print is remembered too. With a selection of -1
  // there is no item data to save.
  if (selected >= 0 && config && field)
    config->SetInt(field, static_cast<int32_t>(m_layouts.GetItemData(selected)));

  if (status.Failed()) {
    LogPrintf("*** Print of %s RecId %d failed: %s", m_layoutType.c_str(), m_recId,
              status.Description().c_str());
    MessageBox(status.Description().c_str(), "Print Error", NX_MB_OK);
    return;
  }
  LogPrintf("Printed %s RecId %d of table %d with layout '%s', %ld copies", m_layoutType.c_str(),
            m_recId, m_tableId, m_layouts.GetItemText(selected).c_str(), copies);
  if (m_editor) m_editor->MarkPrinted();
}

void AP_AddPrintConfigResources(plat::HINSTANCE module) {
  // There is no sort style, so entries keep the order in which they are added. Init relies on this
  // when it takes index 0 as the first layout and as one copy.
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
  plat::AddMenuResource(
      module, AP_IDR_PRINT_CONFIG_MENUBAR,
      {{"File", 0, 0, {{"Close", static_cast<uint32_t>(AP_CMD_PRINT_CLOSE), 0, {}}}}});
  plat::AddMenuBarResource(module, AP_IDR_PRINT_CONFIG_MENUBAR, {{{0, 0, "File", 0}}});
}

// The ids repeat those in AP_AddPrintConfigResources and OnCommand, so a control or command added
// there belongs here as well.
void AP_RegisterPrintConfigScreen() {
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
