/*
 * Runs the page on which a company's three default items are chosen. OnInitDialog attaches the
 * combos, fills them through LoadCombos and makes one binding per row of kLists; Refresh then has
 * the record set show its values. The arrays m_combos, m_texts, m_seen and m_bindings share the
 * row index of kLists. OnCommand marks a change when a selection differs from m_seen, and DeInit
 * undoes what OnInitDialog attached.
 */
#include "Admin/AP_CompanyItemsPage.h"

#include <string>

#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminResources.h"
#include "Admin/AP_InvAdjustReviewDlg.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Resources.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_window.h"

namespace {

constexpr const char* kCaptionMsg = "Tovalo Admin Msg";
constexpr int32_t kSubPageWidth = 580;
constexpr int32_t kSubPageHeight = 300;
constexpr int32_t kRecId = 701;

}  // namespace

// Rows follow the member order of ItemList: the first ties the inventory combo to company field
// 715, table 2900, full name field 2911, name field 2910 and ListID field 2905. A further row
// needs the member arrays and the constructor's combo list widened too.
const std::array<AP_CompanyItemsPage::ItemList, 3> AP_CompanyItemsPage::kLists = {{
    {AP_IDC_ITEMS_INVENTORY, 715, 2900, 2911, 2910, 2905},
    {AP_IDC_ITEMS_NON_INVENTORY, 716, 3500, 3511, 3510, 3505},
    {AP_IDC_ITEMS_SERVICE, 717, 4900, 4911, 4910, 4905},
}};

AP_CompanyItemsPage::AP_CompanyItemsPage(AP_CompanyPage* owner)
    : AP_CompanySubPage(owner, AP_IDD_COMPANY_ITEMS),
      m_combos{NX_ComboBox(this), NX_ComboBox(this), NX_ComboBox(this)},
      m_review(this) {}

AP_CompanyItemsPage::~AP_CompanyItemsPage() {
  DeInit();
}

bool AP_CompanyItemsPage::OnInitDialog() {
  for (size_t i = 0; i < kLists.size(); ++i) {
    m_combos[i].Attach(plat::GetDlgItem(GetHwnd(), kLists[i].controlId));
  }
  m_review.Attach(plat::GetDlgItem(GetHwnd(), AP_IDC_ITEMS_REVIEW));
  NX_Status status;
  if (!LoadCombos(status)) {
    plat::MessageBox(GetHwnd(), status.Description().c_str(), kCaptionMsg, plat::MB_OK);
  }
  if (Companies()) {
    for (size_t i = 0; i < kLists.size(); ++i) {
      // The binding refers to m_texts[i] itself, so LoadCombos can clear and refill that vector
      // without a new binding.
      m_bindings[i] = new AP_ComboBinding(Field(kLists[i].companyField), m_texts[i]);
      Bind(m_bindings[i], m_combos[i]);
    }
  }
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_CompanyItemsPage::Refresh() {
  if (!GetHwnd() || !Companies()) return;
  // Another company chosen while the page shows: its own items, or Apply would store the
  // empty text for choices the old lists cannot show.
  if (m_loadedCompany != Owner()->SelectedCompanyRecId()) {
    NX_Status status;
    if (!LoadCombos(status)) {
      plat::MessageBox(GetHwnd(), status.Description().c_str(), kCaptionMsg, plat::MB_OK);
    }
  }
  // The lists must be filled before this, since a binding can only select an entry that exists.
  // The selections are remembered afterwards, so that m_seen holds what the record shows and not
  // the first entry that LoadItemCombo selects.
  Companies()->ShowRecord(false);
  RememberSelections();
}

// Bindings are unbound but not deleted, because the Company page's record set owns them. Nulling
// the pointers lets a second call, such as the destructor's, skip them.
void AP_CompanyItemsPage::DeInit() {
  for (NX_FieldBinding*& binding : m_bindings) {
    if (binding) binding->Unbind();
    binding = nullptr;
  }
  for (NX_ComboBox& combo : m_combos) combo.Detach();
  m_review.Detach();
  m_loadedCompany = 0;
}

void AP_CompanyItemsPage::RememberSelections() {
  for (size_t i = 0; i < kLists.size(); ++i) m_seen[i] = m_combos[i].GetCurSel();
}

bool AP_CompanyItemsPage::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  if (control == AP_IDC_ITEMS_REVIEW && plat::HIWORD(id) == plat::BN_CLICKED && Companies()) {
    AP_InvAdjustReviewDlg review(Companies()->FieldI32(kRecId));
    review.DoModal(GetHwnd());
  }
  for (size_t i = 0; i < kLists.size(); ++i) {
    if (control != kLists[i].controlId || plat::HIWORD(id) != plat::CBN_SELCHANGE) continue;
    const int32_t selected = m_combos[i].GetCurSel();
    // With 4 in m_seen, a message that finds entry 4 still selected marks nothing, while entry 6
    // marks the change and becomes the new value to compare with.
    if (selected != m_seen[i]) {
      m_seen[i] = selected;
      MarkChanged();
    }
  }
  return NX_TabCtrlPage::OnCommand(id);
}

bool AP_CompanyItemsPage::LoadCombos(NX_Status& status) {
  for (size_t i = 0; i < kLists.size(); ++i) {
    // Combo and texts are emptied together, because the item data of an old entry would otherwise
    // index a different text.
    m_combos[i].ResetContent();
    m_texts[i].clear();
  }
  // Set before the reading starts, so after a failure Refresh does not read again until another
  // company is selected. With no company selected the lists stay empty, which counts as success.
  m_loadedCompany = Owner()->SelectedCompanyRecId();
  if (m_loadedCompany == 0) return true;
  const NX_Path serverDb = PTH_CompanyServerFilePath(status, m_loadedCompany);
  bool loaded = status.IsGood();
  for (size_t i = 0; loaded && i < kLists.size(); ++i) {
    const ItemList& list = kLists[i];
    loaded = LoadItemCombo(status, m_combos[i], m_texts[i], list.tableId, list.fullNameField,
                           list.nameField, list.listIdField, serverDb);
  }
  if (!loaded) {
    LogPrintf("Failed to LoadCombo boxes: '%s'", status.Description().c_str());
  }
  return loaded;
}

bool AP_CompanyItemsPage::LoadItemCombo(NX_Status& status, NX_ComboBox& combo,
                                        AP_ComboTexts& texts, int32_t tableId, int32_t orderField,
                                        int32_t nameField, int32_t listIdField,
                                        const NX_Path& serverDb) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, tableId);
  if (!table) return false;
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, serverDb, table, orderField);
  if (!set) return false;
  const NX_SchemaField* sublevel = table->FindFieldByName("Sublevel");
  // The index on the full name holds the active items only.
  const int32_t count = set->GetCount(status);
  for (int32_t position = 0; status.IsGood() && position < count; ++position) {
    set->MoveTo(status, position);
    if (status.Failed()) break;
    const NX_FieldValue* level = sublevel ? set->FieldByDef(sublevel) : nullptr;
    const int32_t depth = level ? level->GetI32() : 0;
    // A Sublevel of 2 gives four blanks; 0, a negative value or a table without that field gives
    // none.
    std::string text(static_cast<size_t>(depth > 0 ? depth * 2 : 0), ' ');
    text += set->FieldText(nameField).c_str();
    // The ListID goes in first, so size() - 1 is its index: 0 for the first item, 1 for the
    // second.
    texts.push_back(set->FieldText(listIdField));
    combo.AddItem(text.c_str(), static_cast<intptr_t>(texts.size() - 1));
    }
  if (status.Failed()) return false;
  // Only a starting selection; showing the company's record replaces it with the stored choice.
  if (combo.GetCount() > 0) combo.SetCurSel(0);
  return true;
}

void AP_AddCompanyItemsResources(plat::HINSTANCE module) {
  // Group boxes and labels carry the id -1, since no code looks them up.
  auto group = [](const char* caption, int32_t x, int32_t y, int32_t width, int32_t height) {
    return NX_Control(plat::kButtonClass, -1, caption, plat::BS_GROUPBOX, x, y, width, height);
  };
  auto label = [](const char* caption, int32_t x, int32_t y, int32_t width, int32_t height) {
    return NX_Control(plat::kStaticClass, -1, caption, 0, x, y, width, height);
  };
  auto list = [](int32_t id, int32_t y) {
    return NX_Control(plat::kComboBoxClass, id, "",
                      plat::CBS_DROPDOWNLIST | plat::WS_VSCROLL | plat::WS_TABSTOP, 160, y, 390,
                      24);
  };
  plat::AddDialogResource(
      module, AP_IDD_COMPANY_ITEMS,
      AP_ChildDialog(
          kSubPageWidth, kSubPageHeight,
          {group("Default Account Items", 10, 10, 560, 150),
           label("The asset, sales and expense accounts of these items are used when a new item "
                 "is created on the PDA.",
                 20, 28, 540, 32),
           label("Inventory Item", 20, 66, 130, 20), list(AP_IDC_ITEMS_INVENTORY, 62),
           label("Non Inverntory Item", 20, 96, 130, 20), list(AP_IDC_ITEMS_NON_INVENTORY, 92),
           label("Service Item", 20, 126, 130, 20), list(AP_IDC_ITEMS_SERVICE, 122),
           group("Inventory Adjustment", 10, 170, 560, 120),
           label("Inventory adjustment (inventory count) transactions made on the PDAs are not "
                 "committed to QuickBooks automatically. The review utility compares the counts "
                 "from all PDAs with the quantity on hand in QuickBooks and commits the selected "
                 "items.",
                 20, 190, 540, 60),
           NX_Control(plat::kButtonClass, AP_IDC_ITEMS_REVIEW, "Inventory Adjustment Utility...",
                      plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 20, 255, 220, 24)}));
  AP_AddInvAdjustReviewResources(module);
}

void AP_AddCompanyItemsDialogInfo(std::vector<NX_DialogInfo>& list) {
  NX_DialogInfo items;
  items.name = "AP_CompanyItemsPage";
  items.dialogId = AP_IDD_COMPANY_ITEMS;
  // These ids and classes must agree with the dialog resource above and with the controls that
  // OnInitDialog attaches.
  for (int32_t control : {AP_IDC_ITEMS_INVENTORY, AP_IDC_ITEMS_NON_INVENTORY,
                                          AP_IDC_ITEMS_SERVICE}) {
    items.controls.push_back({control, plat::kComboBoxClass});
  }
  items.controls.push_back({AP_IDC_ITEMS_REVIEW, plat::kButtonClass});
  list.push_back(items);
  AP_AddInvAdjustReviewDialogInfo(list);
}
