// The User page's eight settings tabs, and the dialogs of the page and its tabs.
#include <initializer_list>
#include <iterator>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_InstallDlg.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_AdminResources.h"
#include "Admin/AP_CompanyPage.h"
#include "Admin/AP_UserPage.h"
#include "Admin/printing/AP_LayoutEditorDlg.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Resources.h"
#include "datamodel/AP_PrintLayoutList.h"
#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace {

using plat::DialogItemTemplate;
using plat::DialogTemplate;

// Ids by which the schema and the record sets are addressed. AP_UserTab::Field() looks only in
// kUserTable, so the ids of the customer type, sales rep and company tables further down must not
// be passed to it.
constexpr int32_t kUserTable = 300;
constexpr int32_t kRecId = 301;
constexpr int32_t kCompanyRecId = 307;
constexpr int32_t kCustomerSalesRepFilter = 346;
constexpr int32_t kCustomerTypeFilter = 347;
constexpr int32_t kCustomerPermission = 343;
constexpr int32_t kVendorPermission = 461;
// Indexed by item kind in the same order as ItemRow::ids: inventory, non-inventory, service.
// Changing the order here without changing the ids would tie boxes to the permission field of
// another kind.
constexpr int32_t kItemPermissions[] = {400, 404, 410};
constexpr int32_t kCustomerTypeTable = 2300;
constexpr int32_t kCustomerTypeListId = 2305;
constexpr int32_t kCustomerTypeName = 2309;
constexpr int32_t kSalesRepTable = 6100;
constexpr int32_t kSalesRepListId = 6105;
constexpr int32_t kSalesRepFullName = 6110;
constexpr int32_t kQBRecId = 701;
constexpr int32_t kQBCompanyName = 708;
// The send-all bit the two radio buttons of a transaction tab share, and the prefix's room.
constexpr int32_t kSendAllBit = 0x20;
constexpr int32_t kPrefixChars = 4;
constexpr const char* kCaptionMsg = "Tovalo Admin Msg";

// The layout combos of the Settings tab: control, field, layout type, Edit... button.
struct LayoutCombo {
  int32_t combo;
  int32_t field;
  // The same string selects the list that fills the combo and the layouts that the editor opens,
  // so a change made in the editor shows up in this combo.
  const char* type;
  int32_t edit;
};
// The order is relied on elsewhere: m_layouts uses the same index, and SettingsTab() keeps its
// labels in a parallel array. A new row needs a label there and room in m_layouts.
constexpr LayoutCombo kLayoutCombos[] = {
    {AP_IDC_USER_LAYOUT_CREDIT_MEMO, 356, "CreditMemoPrintLayout", AP_IDC_USER_EDIT_CREDIT_MEMO},
    {AP_IDC_USER_LAYOUT_ESTIMATE, 378, "EstimatePrintLayout", AP_IDC_USER_EDIT_ESTIMATE},
    {AP_IDC_USER_LAYOUT_INVOICE, 387, "InvoicePrintLayout", AP_IDC_USER_EDIT_INVOICE},
    {AP_IDC_USER_LAYOUT_PURCHASE_ORDER, 453, "PurchaseOrderPrintLayout",
     AP_IDC_USER_EDIT_PURCHASE_ORDER}};

// The Items tab: rows are the bits, columns the item kinds (inventory, non-inventory, service).
struct ItemRow {
  // One bit tested in three different fields: the row gives the bit, and kItemPermissions gives
  // the field for the column.
  int32_t bit;
  int32_t ids[3];
  const char* group;
};
constexpr ItemRow kItemRows[] = {
    {0x01, {1104, 1105, 1106}, "Allow PDA to create new"},
    {0x40, {1041, 1043, 1045}, "Allow PDA to view cost price for"},
    {0x1000, {1107, 1108, 1109}, "Allow PDA to edit sales price"},
    {0x2000, {1110, 1111, 1112}, "Allow PDA to edit purchase price"},
    {0x4000, {1113, 1114, 1115}, "Allow PDA to edit descriptions (name, purchase and sales description)"}};
// Positions in kItemRows, not bits or control ids. They must be adjusted when rows are inserted or
// moved, or UpdatePurchasePriceBoxes() would couple the wrong rows.
constexpr size_t kViewCostRow = 1;
constexpr size_t kPurchasePriceRow = 3;

// The history ranges of the transaction tabs.
struct HistoryRange {
  const char* text;
  // The value attached to the combo item, which is what the lookup binding works with. It is not
  // the position: "All" is the tenth entry but has the value 100.
  int32_t value;
};
constexpr HistoryRange kHistoryRanges[] = {
    {"None", 0},           {"This week to today", 1},   {"Last week to today", 2},
    {"This month to today", 3}, {"Last month to today", 4}, {"This quarter to today", 5},
    {"Last quarter to today", 6}, {"This year to today", 7}, {"Last year to today", 8},
    {"All", 100}};

// A zero among the last two ids means that the tab has no such box. Invoices have both optional
// boxes, estimates have one, and credit memos and purchase orders have none. The tab, its template
// and its dialog info test for the zero.
const AP_TxnTabInfo kInvoice = {AP_IDD_USER_INVOICES, "invoices", 383, 1051, 1052, 384, 1053, 381,
                                1049, 380, 1077, 1078, 1035, 1152, 1153};
const AP_TxnTabInfo kCreditMemo = {AP_IDD_USER_CREDIT_MEMOS, "credit memos", 352, 1079, 1080, 353,
                                   1081, 349, 1082, 348, 1083, 1084, 1225, 0, 0};
const AP_TxnTabInfo kEstimate = {AP_IDD_USER_ESTIMATES, "estimates", 374, 1085, 1086, 375, 1087,
                                 372, 1088, 371, 1089, 1090, 1226, 0, 1186};
const AP_TxnTabInfo kPurchaseOrder = {AP_IDD_USER_PURCHASE_ORDERS, "purchase orders", 449, 1091,
                                      1092, 450, 1093, 447, 1094, 446, 1095, 1096, 1227, 0, 0};

// BN_CLICKED is 0, so any command whose high word is 0 passes this test. That is why the Customer
// tab checks for its two lists before it asks for a click.
bool Clicked(plat::WPARAM id) { return plat::HIWORD(id) == plat::BN_CLICKED; }

// A list item's check box.
bool ItemChecked(NX_ListCtrl& list, int32_t item) {
  const auto state = plat::SendMessage(list.GetHwnd(), plat::LVM_GETITEMSTATE,
                                       static_cast<plat::WPARAM>(item), plat::LVIS_STATEIMAGEMASK);
  // A list view keeps the check box as a state image index in bits 12 to 15: 1 is unchecked and 2
  // is checked. A state of 0x2000 shifted right by 12 gives 2, so the item is checked.
  return ((static_cast<uint32_t>(state) & plat::LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void CheckItem(NX_ListCtrl& list, int32_t item, bool checked) {
  plat::LVITEM state;
  // The mask limits the change to the state image bits, so the item's selection and focus stay as
  // they are.
  state.stateMask = plat::LVIS_STATEIMAGEMASK;
  state.state = plat::INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  // The list view reports this change to its parent just as it reports a click by the user.
  // Callers that fill a list therefore have to hold m_loading above zero.
  plat::SendMessage(list.GetHwnd(), plat::LVM_SETITEMSTATE, static_cast<plat::WPARAM>(item),
                    reinterpret_cast<plat::LPARAM>(&state));
}

}  // namespace

// The tables are local to this file but have static storage, so the references handed out here
// stay valid for as long as the program runs.
const AP_TxnTabInfo& AP_InvoiceTabInfo() { return kInvoice; }
const AP_TxnTabInfo& AP_CreditMemoTabInfo() { return kCreditMemo; }
const AP_TxnTabInfo& AP_EstimateTabInfo() { return kEstimate; }
const AP_TxnTabInfo& AP_PurchaseOrderTabInfo() { return kPurchaseOrder; }

// --- Common ---------------------------------------------------------------------------------

AP_UserTab::AP_UserTab(AP_UserPage* owner, uint16_t dialogId)
    : NX_TabCtrlPage(&owner->Tabs(), dialogId), m_owner(owner) {}

// The bindings must let go of the control wrappers before m_controls is destroyed. DeInit()
// empties both vectors, so it does no harm if it has already run.
AP_UserTab::~AP_UserTab() {
  DeInit();
}

const NX_SchemaField* AP_UserTab::Field(int32_t fieldId) {
  return SvrSchema.FindTableById(kUserTable)->FindFieldById(fieldId);
}

// Takes over the binding in either case: it goes to the record set when there is one and is
// deleted otherwise. m_bindings holds plain pointers for later use and owns nothing. Callers must
// not touch the binding after the call.
void AP_UserTab::Bind(NX_FieldBinding* binding, NX_Wnd& control) {
  if (NX_BoundRecordset* users = Users()) {
    users->AddBinding(binding);
    binding->Bind(&control);
    m_bindings.push_back(binding);
  } else {
    // With no record set there is no owner for the binding. It is not noted in m_bindings either,
    // so that list stays empty and AP_UserTxnTab::OnCommand() ignores the commands of such a tab.
    delete binding;
  }
}

// Shows the working record in the bound controls and then brings the rest of the tab in line.
// UpdateDependents() comes second because states such as the enabled number fields are worked out
// from the check boxes. Before the window exists, or without a record set, the call does nothing.
void AP_UserTab::Refresh() {
  if (!GetHwnd() || !Users()) return;
  Users()->ShowRecord(false);
  UpdateDependents();
}

void AP_UserTab::DeInit() {
  // The bindings belong to the page's record set; they are gone when it is.
  if (Users()) {
    // Unbinding has to come before the wrappers are destroyed below, since each binding was given
    // a pointer to its control. Without a record set the pointers in m_bindings must not be
    // followed, only dropped.
    for (NX_FieldBinding* binding : m_bindings) binding->Unbind();
  }
  m_bindings.clear();
  for (auto& control : m_controls) control->Detach();
  m_controls.clear();
}

// Makes, attaches and keeps a control wrapper of the tab.
template <typename Control>
Control* MakeControl(NX_TabCtrlPage* tab, std::vector<std::unique_ptr<NX_Wnd>>& controls,
                     int32_t id) {
  // The tab's window must exist, because the control is looked up by id among its children. That
  // is why the calls are made from OnInitDialog() and not from the constructors.
  auto control = std::make_unique<Control>(tab);
  control->Attach(plat::GetDlgItem(tab->GetHwnd(), id));
  // Taken before the move, which leaves the unique_ptr empty. The vector owns the wrapper, and the
  // returned pointer is good until DeInit() clears that vector.
  Control* made = control.get();
  controls.push_back(std::move(control));
  return made;
}

// Binds three check boxes to separate bits of one permission field. A value of 0x101, for example,
// checks "create new" (0x01) and "view balance" (0x100) and leaves "edit details" (0x02) clear.
// The Customer and Vendor tabs share the control ids, which works because each looks them up in
// its own window.
void AP_UserTab::BindPermissionBoxes(int32_t fieldId) {
  const struct {
    int32_t id;
    int32_t bit;
  } boxes[] = {{AP_IDC_USER_EDIT_DETAILS, 0x02}, {AP_IDC_USER_CREATE_NEW, 0x01},
               {AP_IDC_USER_VIEW_BALANCE, 0x100}};
  for (const auto& box : boxes) {
    Bind(new NX_CheckBitBinding(Field(fieldId), box.bit),
         *MakeControl<NX_CheckBox>(this, m_controls, box.id));
  }
}

// --- Settings -------------------------------------------------------------------------------

AP_UserSettingsTab::AP_UserSettingsTab(AP_UserPage* owner) : AP_UserTab(owner, AP_IDD_USER_SETTINGS) {}

// The wrappers are made first because both fill methods write through m_company and m_layouts. The
// combos are filled before they are bound, so that the lookup has items to choose from. If either
// fill fails, the message is shown and none of the combos is tied to the record.
bool AP_UserSettingsTab::OnInitDialog() {
  m_company = MakeControl<NX_ComboBox>(this, m_controls, AP_IDC_USER_COMPANY);
  for (size_t i = 0; i < std::size(kLayoutCombos); ++i) {
    m_layouts[i] = MakeControl<NX_ComboBox>(this, m_controls, kLayoutCombos[i].combo);
  }
  NX_Status status;
  if (!FillCompanies(status) || !FillLayoutCombos(status)) {
    plat::MessageBox(GetHwnd(), status.Description().c_str(), kCaptionMsg, plat::MB_OK);
  } else {
    Bind(new NX_ComboLookupBinding(Field(kCompanyRecId)), *m_company);
    for (size_t i = 0; i < std::size(kLayoutCombos); ++i) {
      Bind(new NX_ComboLookupBinding(Field(kLayoutCombos[i].field)), *m_layouts[i]);
    }
  }
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

// Each item shows the company name and carries the company's record id, the value the lookup
// binding matches with the user's company field. Returns false with the reason in status; names
// added before a failing move stay in the combo.
bool AP_UserSettingsTab::FillCompanies(NX_Status& status) {
  m_company->ResetContent();
  NX_Ptr<NX_Recordset> companies = AP_AdminApp::Instance()->QBCompanyRs(status);
  if (!companies) return false;
  // Every move can fail, so status is tested before IsEOF() and once more after the loop, where a
  // good status means the end was reached.
  for (companies->MoveFirst(status); status.IsGood() && !companies->IsEOF();
       companies->MoveNext(status)) {
    m_company->AddItem(companies->FieldText(kQBCompanyName).c_str(), companies->FieldI32(kQBRecId));
  }
  return status.IsGood();
}

// Fills the combos one after another and stops at the first list that fails to load. That combo is
// then left empty, and those after it keep their former items.
bool AP_UserSettingsTab::FillLayoutCombos(NX_Status& status) {
  for (size_t i = 0; i < std::size(kLayoutCombos); ++i) {
    m_layouts[i]->ResetContent();
    AP_PrintLayoutList list(kLayoutCombos[i].type, PTH_TovaloAdminDbPath());
    if (!list.Load(status)) return false;
    for (int32_t entry = 0; entry < list.Count(); ++entry) {
      const AP_PrintLayoutEntry* layout = list.EntryAt(entry);
      m_layouts[i]->AddItem(layout->name.c_str(), layout->recId);
    }
  }
  return true;
}

bool AP_UserSettingsTab::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  // The range test counts on the layout combo ids lying together between credit memo and purchase
  // order. An id outside that range would change its selection without marking the record as
  // changed.
  if (plat::HIWORD(id) == plat::CBN_SELCHANGE &&
      (control == AP_IDC_USER_COMPANY || (control >= AP_IDC_USER_LAYOUT_CREDIT_MEMO &&
                                          control <= AP_IDC_USER_LAYOUT_PURCHASE_ORDER))) {
    MarkChanged();
  }
  for (const LayoutCombo& layout : kLayoutCombos) {
    if (control != layout.edit || !Clicked(id)) continue;
    // The editor may add, rename or delete layouts: each combo is filled again and shows the
    // layout the working record holds (nothing when it is gone).
    AP_LayoutEditorDlg editor(layout.type);
    // The result of the dialog is not used, because layouts may have been changed however it was
    // closed. The combos are refilled in any case.
    editor.DoModal(GetHwnd());
    NX_Status status;
    if (!FillLayoutCombos(status)) {
      plat::MessageBox(GetHwnd(), status.Description().c_str(), kCaptionMsg, plat::MB_OK);
    }
    // Refilling emptied the combos and with them their selections, so the record has to be shown
    // again. This path returns at once and does not reach the base class.
    Refresh();
    return true;
  }
  return NX_TabCtrlPage::OnCommand(id);
}

// --- Customer -------------------------------------------------------------------------------

AP_UserCustomersTab::AP_UserCustomersTab(AP_UserPage* owner)
    : AP_UserTab(owner, AP_IDD_USER_CUSTOMERS) {}

bool AP_UserCustomersTab::OnInitDialog() {
  BindPermissionBoxes(kCustomerPermission);
  for (int32_t id : {AP_IDC_USER_REPS_ALL, AP_IDC_USER_REPS_FILTER, AP_IDC_USER_TYPES_ALL,
                     AP_IDC_USER_TYPES_FILTER}) {
    // These radio buttons get no binding. The filters are text fields that StoreFilter() writes,
    // and LoadFilterLists() sets the buttons from m_filter.
    MakeControl<NX_CheckBox>(this, m_controls, id);
  }
  m_reps = MakeControl<NX_ListCtrl>(this, m_controls, AP_IDC_USER_SALES_REPS);
  m_types = MakeControl<NX_ListCtrl>(this, m_controls, AP_IDC_USER_CUSTOMER_TYPES);
  for (NX_ListCtrl* list : {m_reps, m_types}) {
    // The first argument is the mask and the second the new style, so only the check box style is
    // touched and other extended styles are kept.
    plat::SendMessage(list->GetHwnd(), plat::LVM_SETEXTENDEDLISTVIEWSTYLE, plat::LVS_EX_CHECKBOXES,
                      plat::LVS_EX_CHECKBOXES);
    // In report view a list shows no items until it has a column, so the single column is set
    // before any rows are loaded.
    list->SetColumn(0, list == m_reps ? "SalesRep" : "CustomerType", 100, plat::LVCFMT_LEFT);
  }
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

// Rebuilds both lists from m_filter and from the tables of the user's company. Inserting and
// checking items raises the same notices as a click, so m_loading stays above zero meanwhile:
// OnCommand() then leaves the filter alone, and a nested call returns at once.
void AP_UserCustomersTab::LoadFilterLists() {
  NX_BoundRecordset* users = Users();
  if (m_loading > 0 || !users || !m_reps || !m_types) return;
  ++m_loading;
  NX_Record* stored = users->StoredRecord();
  const NX_FieldValue* recIdValue = users->StoredFieldById(kRecId);
  const int32_t recId = recIdValue ? recIdValue->GetI32() : 0;
  // The filter is read from the stored record only when another user is shown. Reloading it for
  // the same user would throw away choices already made in the lists but not yet applied.
  if (stored && recId != m_loadedFor) {
    m_filter.Load(*stored, false);
    m_loadedFor = recId;
  }
  const NX_FieldValue* companyValue = users->StoredFieldById(kCompanyRecId);
  // Zero stands for no company. Both lists are then left empty, and the lists and their radio
  // buttons are disabled, since the names come from the company's tables.
  const int32_t company = companyValue && stored ? companyValue->GetI32() : 0;
  // The key arrays run parallel to the list items: key n belongs to item n. They have to be
  // emptied together with the lists, as ReadList() pairs the two by position.
  m_repKeys.RemoveAll();
  m_typeKeys.RemoveAll();
  // One entry holds what differs between sales reps and customer types, so that a single loop
  // handles both. The filter and the keys are references, so the loop changes the members
  // themselves.
  struct Pair {
    NX_ListCtrl* list;
    NameListFilter& filter;
    int32_t all;
    int32_t filtered;
    NX_StringArray& keys;
    int32_t table;
    int32_t keyField;
    int32_t nameField;
  } pairs[] = {{m_reps, m_filter.SalesRepFilter(), AP_IDC_USER_REPS_ALL, AP_IDC_USER_REPS_FILTER,
                m_repKeys, kSalesRepTable, kSalesRepListId, kSalesRepFullName},
               {m_types, m_filter.CustomerTypeFilter(), AP_IDC_USER_TYPES_ALL,
                AP_IDC_USER_TYPES_FILTER, m_typeKeys, kCustomerTypeTable, kCustomerTypeListId,
                kCustomerTypeName}};
  for (Pair& pair : pairs) {
    pair.list->DeleteAllItems();
    // A list can be used only when there is a company and the filter is not "all". With "All"
    // chosen the names are still loaded, but they cannot be checked.
    pair.list->Enable(company != 0 && !pair.filter.IsAll());
    for (int32_t id : {pair.all, pair.filtered}) {
      const plat::HWND radio = plat::GetDlgItem(GetHwnd(), id);
      plat::EnableWindow(radio, company != 0);
      // True for exactly one of the two buttons. With IsAll() false, the "All" button gives true
      // == false and is cleared, while the "Filter" button gives false == false and is checked.
      const bool checked = (id == pair.all) == pair.filter.IsAll();
      plat::SendMessage(radio, plat::BM_SETCHECK, checked ? plat::BST_CHECKED : plat::BST_UNCHECKED, 0);
    }
    if (company == 0) continue;
    NX_Status status;
    NX_Ptr<NX_Recordset> rows = AP_AdminApp::Instance()->CompanyTableRs(status, company, pair.table);
    for (; rows && status.IsGood() && !rows->IsEOF(); rows->MoveNext(status)) {
      const NX_String key = rows->FieldText(pair.keyField);
      int32_t item = -1;
      pair.list->InsertItem(rows->FieldText(pair.nameField).c_str(), &item, 0);
      pair.keys.Add(key);
      // The filter is compared by list id, not by the name on display, so two entries with the
      // same name are still told apart.
      if (item >= 0) CheckItem(*pair.list, item, pair.filter.Contains(key.c_str()));
    }
    if (status.Failed()) {
      LogPrintf("*** %s ***", status.Description().c_str());
      plat::MessageBox(GetHwnd(), status.Description().c_str(), kCaptionMsg, plat::MB_OK);
    }
  }
  --m_loading;
}

// Builds one filter anew from the check boxes instead of tracking single changes. With three rows
// of which the first and the third are checked, the filter ends up with the keys at positions 0
// and 2. The list must be completely loaded, or the missing rows would count as unchecked.
void AP_UserCustomersTab::ReadList(int32_t listId) {
  const bool reps = listId == AP_IDC_USER_SALES_REPS;
  NX_ListCtrl& list = reps ? *m_reps : *m_types;
  NameListFilter& filter = reps ? m_filter.SalesRepFilter() : m_filter.CustomerTypeFilter();
  const NX_StringArray& keys = reps ? m_repKeys : m_typeKeys;
  filter.SetAll(false);
  filter.Clear();
  for (int32_t item = 0; item < keys.GetCount(); ++item) {
    if (ItemChecked(list, item)) filter.Add(keys.GetAt(item).c_str());
  }
  // Add clears "all": a list with nothing checked is "<blank>".
  filter.SetAll(false);
  MarkChanged();
}

// Copies both filters into the given record, but only if it is the user for whom m_filter was
// loaded. Without this test one user's filters could land in another user's record. Returns false
// and writes nothing when no filter was loaded or the ids differ.
bool AP_UserCustomersTab::StoreFilter(NX_Recordset& users) {
  if (m_loadedFor == 0 || m_loadedFor != users.FieldI32(kRecId)) return false;
  users.FieldById(kCustomerSalesRepFilter)->SetString(m_filter.SalesRepFilter().Format());
  users.FieldById(kCustomerTypeFilter)->SetString(m_filter.CustomerTypeFilter().Format());
  return true;
}

bool AP_UserCustomersTab::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  // A list's item changed its selection or its check box (the page's dialog tells it so).
  if ((control == AP_IDC_USER_SALES_REPS || control == AP_IDC_USER_CUSTOMER_TYPES) &&
      plat::HIWORD(id) == 0 && m_loading == 0 && m_reps && m_types) {
    // Reached only when m_loading is zero. During a load the list is half filled, and reading it
    // then would replace the filter with an incomplete one.
    ReadList(control);
  } else if (Clicked(id) && m_loading == 0) {
    switch (control) {
      case AP_IDC_USER_REPS_ALL:
      case AP_IDC_USER_REPS_FILTER:
      case AP_IDC_USER_TYPES_ALL:
      case AP_IDC_USER_TYPES_FILTER: {
        const bool reps = control == AP_IDC_USER_REPS_ALL || control == AP_IDC_USER_REPS_FILTER;
        NameListFilter& filter = reps ? m_filter.SalesRepFilter() : m_filter.CustomerTypeFilter();
        const bool all = control == AP_IDC_USER_REPS_ALL || control == AP_IDC_USER_TYPES_ALL;
        // Either button starts the filter afresh: "All" drops the single names, and "Filter"
        // begins with nothing checked. Clear() comes first so that SetAll() has the last word on
        // the mode.
        filter.Clear();
        filter.SetAll(all);
        MarkChanged();
        // The record is shown again so that the list's enabled state and check marks can follow
        // the new mode.
        Refresh();
        break;
      }
      case AP_IDC_USER_EDIT_DETAILS:
      case AP_IDC_USER_CREATE_NEW:
      case AP_IDC_USER_VIEW_BALANCE:
        MarkChanged();
        break;
      default:
        break;
    }
  }
  return NX_TabCtrlPage::OnCommand(id);
}

// --- Vendor ---------------------------------------------------------------------------------

AP_UserVendorsTab::AP_UserVendorsTab(AP_UserPage* owner) : AP_UserTab(owner, AP_IDD_USER_VENDORS) {}

bool AP_UserVendorsTab::OnInitDialog() {
  BindPermissionBoxes(kVendorPermission);
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

// The tab's only buttons are the three permission boxes, so a click needs no test of its control
// id.
bool AP_UserVendorsTab::OnCommand(plat::WPARAM id) {
  if (Clicked(id)) MarkChanged();
  return NX_TabCtrlPage::OnCommand(id);
}

// --- Items ----------------------------------------------------------------------------------

AP_UserItemsTab::AP_UserItemsTab(AP_UserPage* owner) : AP_UserTab(owner, AP_IDD_USER_ITEMS) {}

// Makes a grid of boxes in which the row chooses the bit and the column the field. The box for
// viewing the cost price of non-inventory items is control 1043, bound to bit 0x40 of field 404.
bool AP_UserItemsTab::OnInitDialog() {
  for (const ItemRow& row : kItemRows) {
    for (size_t kind = 0; kind < 3; ++kind) {
      Bind(new NX_CheckBitBinding(Field(kItemPermissions[kind]), row.bit),
           *MakeControl<NX_CheckBox>(this, m_controls, row.ids[kind]));
    }
  }
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

// Editing the purchase price depends on seeing the cost price, separately for each item kind. When
// box 1041 is cleared, box 1110 is unchecked and disabled; checking 1041 again enables 1110 but
// does not restore its mark.
void AP_UserItemsTab::UpdatePurchasePriceBoxes() {
  for (size_t kind = 0; kind < 3; ++kind) {
    const plat::HWND view = plat::GetDlgItem(GetHwnd(), kItemRows[kViewCostRow].ids[kind]);
    const plat::HWND purchase = plat::GetDlgItem(GetHwnd(), kItemRows[kPurchasePriceRow].ids[kind]);
    const bool viewCost = plat::SendMessage(view, plat::BM_GETCHECK, 0, 0) == plat::BST_CHECKED;
    plat::EnableWindow(purchase, viewCost);
    // BM_SETCHECK sends no click notice, so this does not lead back into OnCommand().
    if (!viewCost) plat::SendMessage(purchase, plat::BM_SETCHECK, plat::BST_UNCHECKED, 0);
  }
}

bool AP_UserItemsTab::OnCommand(plat::WPARAM id) {
  if (Clicked(id)) {
    MarkChanged();
    // Runs for a click on any box instead of picking out the cost price row. It works only from
    // the present check marks, so repeating it changes nothing further.
    UpdatePurchasePriceBoxes();
  }
  return NX_TabCtrlPage::OnCommand(id);
}

// --- Transactions ---------------------------------------------------------------------------

AP_UserTxnTab::AP_UserTxnTab(AP_UserPage* owner, const AP_TxnTabInfo& info)
    : AP_UserTab(owner, info.dialogId), m_info(info) {}

// Binds one transaction type's controls as m_info describes them. Several boxes share the
// permission field: 0x21, for example, means that creating is allowed (0x01) and that everything
// is sent (0x20).
bool AP_UserTxnTab::OnInitDialog() {
  const NX_SchemaField* permission = Field(m_info.permissionField);
  Bind(new NX_CheckBitBinding(permission, 0x01),
       *MakeControl<NX_CheckBox>(this, m_controls, m_info.createBox));
  NX_EditCtrl* prefix = MakeControl<NX_EditCtrl>(this, m_controls, m_info.prefixEdit);
  // The limit holds for what the user types. Text set by the program, such as a prefix from the
  // record, is not cut by it.
  plat::SendMessage(prefix->GetHwnd(), plat::EM_LIMITTEXT, kPrefixChars, 0);
  Bind(new NX_TextBinding(Field(m_info.prefixField)), *prefix);
  Bind(new NX_TextBinding(Field(m_info.numberField)),
       *MakeControl<NX_EditCtrl>(this, m_controls, m_info.numberEdit));
  NX_ComboBox* history = MakeControl<NX_ComboBox>(this, m_controls, m_info.historyCombo);
  history->ResetContent();
  for (const HistoryRange& range : kHistoryRanges) history->AddItem(range.text, range.value);
  Bind(new NX_ComboLookupBinding(Field(m_info.historyField)), *history);
  // Both radio buttons work on the same bit, this one clearing it and the next one setting it.
  // They need different modes because two independent bit bindings would each write their own idea
  // of the bit.
  Bind(new NX_CheckFlagBinding(permission, kSendAllBit, NX_CheckFlagBinding::kClearWhenChecked),
       *MakeControl<NX_CheckBox>(this, m_controls, m_info.prefixRadio));
  Bind(new NX_CheckFlagBinding(permission, kSendAllBit, NX_CheckFlagBinding::kSetOnly),
       *MakeControl<NX_CheckBox>(this, m_controls, m_info.sendAllRadio));
  Bind(new NX_CheckBitBinding(permission, 0x200),
       *MakeControl<NX_CheckBox>(this, m_controls, m_info.sellingPriceBox));
  // A zero id means that the template was built without this box, so there is no control to
  // attach.
  if (m_info.editPrintedBox) {
    Bind(new NX_CheckBitBinding(permission, 0x400),
         *MakeControl<NX_CheckBox>(this, m_controls, m_info.editPrintedBox));
  }
  if (m_info.signatureBox) {
    Bind(new NX_CheckBitBinding(permission, 0x10000),
         *MakeControl<NX_CheckBox>(this, m_controls, m_info.signatureBox));
  }
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

// Prefix, next number and the edit-after-printing box matter only when the user may create
// transactions. The state is read from the check box itself, so a click takes effect before
// anything is stored.
void AP_UserTxnTab::EnableNumberFields() {
  const plat::HWND page = GetHwnd();
  const bool create =
      plat::SendMessage(plat::GetDlgItem(page, m_info.createBox), plat::BM_GETCHECK, 0, 0) ==
      plat::BST_CHECKED;
  plat::EnableWindow(plat::GetDlgItem(page, m_info.prefixEdit), create);
  plat::EnableWindow(plat::GetDlgItem(page, m_info.numberEdit), create);
  if (m_info.editPrintedBox) plat::EnableWindow(plat::GetDlgItem(page, m_info.editPrintedBox), create);
}

// The template leaves this caption empty; its text is put together here from the edit control.
// With the prefix AB the invoices tab reads: Send invoices with prefix "AB" to PDA. An empty
// prefix is shown as a single space between the quotes.
void AP_UserTxnTab::UpdatePrefixCaption() {
  const plat::HWND page = GetHwnd();
  const std::string prefix = plat::GetWindowTextString(plat::GetDlgItem(page, m_info.prefixEdit));
  const NX_String caption = FormatString("Send %s with prefix \"%s\" to PDA", m_info.captionKind,
                                         prefix.empty() ? " " : prefix.c_str());
  plat::SetWindowText(plat::GetDlgItem(page, m_info.prefixRadio), caption.c_str());
}

bool AP_UserTxnTab::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  NX_BoundRecordset* users = Users();
  // Text changes can arrive while the dialog is still being set up. Until a binding exists there
  // is nothing to save them to, so they only go on to the base class.
  if (users && !m_bindings.empty()) {
    if (Clicked(id)) {
      if (control == m_info.createBox) {
        MarkChanged();
        EnableNumberFields();
      } else if (control == m_info.prefixRadio || control == m_info.sendAllRadio ||
                 control == m_info.sellingPriceBox || control == m_info.editPrintedBox ||
                 control == m_info.signatureBox) {
        MarkChanged();
      }
    } else if (plat::HIWORD(id) == plat::EN_CHANGE &&
               (control == m_info.prefixEdit || control == m_info.numberEdit)) {
      const int32_t field = control == m_info.prefixEdit ? m_info.prefixField : m_info.numberField;
      // The edit's text is saved to the working record at once, because the question below whether
      // the field has changed can only be answered from there.
      for (NX_FieldBinding* binding : m_bindings) {
        if (binding->GetCtrlId() == control) binding->Save();
      }
      // An edit control also sends EN_CHANGE when the program sets its text, as happens when a
      // record is shown. Asking the record set whether the field differs keeps that from counting
      // as a change by the user.
      if (users->IsFieldIdChanged(field)) MarkChanged();
      if (control == m_info.prefixEdit) UpdatePrefixCaption();
    } else if (plat::HIWORD(id) == plat::CBN_SELCHANGE && control == m_info.historyCombo) {
      MarkChanged();
    }
  }
  return NX_TabCtrlPage::OnCommand(id);
}

// --- Dialogs --------------------------------------------------------------------------------

namespace {

// The usual id for labels and group boxes, which are never looked up.
constexpr int32_t kUnnumbered = -1;
constexpr int32_t kPageWidth = 620;
constexpr int32_t kPageHeight = 440;
constexpr int32_t kTabWidth = 580;
constexpr int32_t kTabHeight = 300;
constexpr uint32_t kCheck = plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP;
constexpr uint32_t kRadio = plat::BS_AUTORADIOBUTTON | plat::WS_TABSTOP;
constexpr uint32_t kDropList = plat::CBS_DROPDOWNLIST | plat::WS_TABSTOP;

DialogItemTemplate Button(int32_t id, const char* caption, int32_t x, int32_t y, int32_t width) {
  return NX_Control(plat::kButtonClass, id, caption, plat::BS_PUSHBUTTON | plat::WS_TABSTOP, x, y,
                    width, 24);
}

DialogItemTemplate Group(const char* caption, int32_t x, int32_t y, int32_t width, int32_t height) {
  return NX_Control(plat::kButtonClass, kUnnumbered, caption, plat::BS_GROUPBOX, x, y, width, height);
}

DialogItemTemplate Label(const char* caption, int32_t x, int32_t y, int32_t width) {
  return NX_Control(plat::kStaticClass, kUnnumbered, caption, 0, x, y, width, 16);
}

DialogTemplate UserPage() {
  return AP_ChildDialog(
      kPageWidth, kPageHeight,
      {Label("User Name:", 10, 14, 70),
       NX_Control(plat::kComboBoxClass, AP_IDC_USER_COMBO, "", kDropList, 85, 10, 300, 24),
       NX_Control(plat::kTabControlClass, AP_IDC_USER_TABS, "", plat::WS_TABSTOP, 10, 40, 600, 350),
       Button(AP_IDC_USER_REFRESH, "Refresh user data...", 10, 400, 140),
       Button(AP_IDC_USER_INSTALL, "Upgrade/Install application to PDA...", 155, 400, 160),
       Button(AP_IDC_USER_APPLY, "Apply", 320, 400, 90),
       Button(AP_IDC_USER_CANCEL, "Cancel", 420, 400, 90),
       Button(AP_IDC_USER_CLOSE, "Close", 520, 400, 90)});
}

DialogTemplate SettingsTab() {
  std::vector<DialogItemTemplate> items = {
      Group("Settings", 10, 10, 560, 60), Label("Company", 20, 34, 80),
      NX_Control(plat::kComboBoxClass, AP_IDC_USER_COMPANY, "", kDropList, 110, 30, 300, 24),
      Group("Printer Layout", 10, 80, 560, 150)};
  // Must stay in the order of kLayoutCombos, since the loop takes label and combo by the same
  // index. Rows are 30 apart: the invoice row, index 2, has its combo at y 160 and its label 4
  // lower, in line with the combo's text.
  const char* const labels[] = {"Credit Memo", "Estimate", "Invoice", "Purchase Order"};
  for (size_t i = 0; i < std::size(kLayoutCombos); ++i) {
    const int32_t y = 100 + static_cast<int32_t>(i) * 30;
    items.push_back(Label(labels[i], 20, y + 4, 90));
    items.push_back(NX_Control(plat::kComboBoxClass, kLayoutCombos[i].combo, "", kDropList, 110, y,
                               300, 24));
    items.push_back(Button(kLayoutCombos[i].edit, "Edit...", 420, y, 70));
  }
  return AP_ChildDialog(kTabWidth, kTabHeight, std::move(items));
}

// The caption forms the plural by adding an "s", so kind has to be a noun for which that works,
// such as "customer".
std::vector<DialogItemTemplate> PermissionBoxes(const char* kind) {
  return {NX_Control(plat::kButtonClass, AP_IDC_USER_EDIT_DETAILS,
                     (std::string("Allow edit of ") + kind + " details on PDA").c_str(), kCheck, 10,
                     10, 300, 20),
          NX_Control(plat::kButtonClass, AP_IDC_USER_CREATE_NEW,
                     (std::string("Allow creation of new ") + kind + "s on PDA").c_str(), kCheck,
                     10, 35, 300, 20),
          NX_Control(plat::kButtonClass, AP_IDC_USER_VIEW_BALANCE,
                     (std::string("View ") + kind + " balance on PDA").c_str(), kCheck, 10, 60, 300,
                     20)};
}

DialogTemplate CustomersTab() {
  std::vector<DialogItemTemplate> items = PermissionBoxes("customer");
  const uint32_t list = plat::LVS_REPORT | plat::LVS_SHOWSELALWAYS | plat::WS_TABSTOP;
  items.push_back(Group("Sales Reps", 10, 90, 275, 180));
  items.push_back(NX_Control(plat::kButtonClass, AP_IDC_USER_REPS_ALL, "All", kRadio | plat::WS_GROUP,
                             20, 110, 60, 20));
  items.push_back(
      NX_Control(plat::kButtonClass, AP_IDC_USER_REPS_FILTER, "Filter", kRadio, 90, 110, 60, 20));
  items.push_back(NX_Control(plat::kListViewClass, AP_IDC_USER_SALES_REPS, "", list, 20, 135, 255, 125));
  items.push_back(Group("Customer Types", 295, 90, 275, 180));
  // WS_GROUP starts a new radio group. Without it these two buttons would belong to the sales rep
  // group, and choosing one here would clear the choice made there.
  items.push_back(NX_Control(plat::kButtonClass, AP_IDC_USER_TYPES_ALL, "All", kRadio | plat::WS_GROUP,
                             305, 110, 60, 20));
  items.push_back(
      NX_Control(plat::kButtonClass, AP_IDC_USER_TYPES_FILTER, "Filter", kRadio, 375, 110, 60, 20));
  items.push_back(
      NX_Control(plat::kListViewClass, AP_IDC_USER_CUSTOMER_TYPES, "", list, 305, 135, 255, 125));
  items.push_back(NX_Control(plat::kStaticClass, kUnnumbered,
                             "Note: If you do not see a Sales Rep or Customer Type listed you may "
                             "need to synchronize with QuickBooks.",
                             0, 10, 275, 560, 20));
  return AP_ChildDialog(kTabWidth, kTabHeight, std::move(items));
}

DialogTemplate ItemsTab() {
  std::vector<DialogItemTemplate> items;
  const char* const kinds[] = {"Inventory Items", "Non Inventory Items", "Service Items"};
  for (size_t row = 0; row < std::size(kItemRows); ++row) {
    // Rows are 55 apart and 50 high, so the fifth one runs from 230 to 280 and still fits the
    // tab's height of 300. A sixth row would not.
    const int32_t y = 10 + static_cast<int32_t>(row) * 55;
    items.push_back(Group(kItemRows[row].group, 10, y, 560, 50));
    for (size_t kind = 0; kind < 3; ++kind) {
      items.push_back(NX_Control(plat::kButtonClass, kItemRows[row].ids[kind], kinds[kind], kCheck,
                                 20 + static_cast<int32_t>(kind) * 180, y + 20, 170, 20));
    }
  }
  return AP_ChildDialog(kTabWidth, kTabHeight, std::move(items));
}

// Lays out a transaction tab from the same AP_TxnTabInfo that AP_UserTxnTab later uses to find its
// controls, so the ids agree. WS_GROUP on the prefix radio opens the pair's group, and on the
// selling price box it ends it.
DialogTemplate TxnTab(const AP_TxnTabInfo& info, const char* createCaption, const char* prefixLabel,
                      const char* numberLabel, const char* historyGroup, const char* sendAll) {
  std::vector<DialogItemTemplate> items = {
      NX_Control(plat::kButtonClass, info.createBox, createCaption, kCheck, 10, 10, 300, 20),
      Label(prefixLabel, 30, 38, 120),
      NX_Control(plat::kEditClass, info.prefixEdit, "", plat::WS_TABSTOP, 160, 35, 60, 22),
      Label(numberLabel, 30, 66, 120),
      NX_Control(plat::kEditClass, info.numberEdit, "", plat::ES_NUMBER | plat::WS_TABSTOP, 160, 63,
                 100, 22),
      Group(historyGroup, 10, 95, 560, 110),
      NX_Control(plat::kComboBoxClass, info.historyCombo, "", kDropList, 20, 115, 250, 24),
      NX_Control(plat::kButtonClass, info.prefixRadio, "", kRadio | plat::WS_GROUP, 20, 145, 400, 20),
      NX_Control(plat::kButtonClass, info.sendAllRadio, sendAll, kRadio, 20, 170, 400, 20),
      NX_Control(plat::kButtonClass, info.sellingPriceBox, "Allow user to change selling price?",
                 kCheck | plat::WS_GROUP, 10, 215, 300, 20)};
  if (info.editPrintedBox) {
    items.push_back(NX_Control(plat::kButtonClass, info.editPrintedBox,
                               "Allow edit of invoices after printing", kCheck, 10, 240, 300, 20));
  }
  if (info.signatureBox) {
    items.push_back(NX_Control(plat::kButtonClass, info.signatureBox, "Require Signature", kCheck,
                               10, 265, 300, 20));
  }
  return AP_ChildDialog(kTabWidth, kTabHeight, std::move(items));
}

// Describes a transaction tab by control id and window class. The list has to match what TxnTab()
// creates, which is why optional boxes with a zero id are left out here too.
void AddTxnInfo(std::vector<NX_DialogInfo>& list, const char* name, const AP_TxnTabInfo& info) {
  NX_DialogInfo tab;
  tab.name = name;
  tab.dialogId = info.dialogId;
  for (int32_t id : {info.createBox, info.prefixRadio, info.sendAllRadio, info.sellingPriceBox,
                     info.editPrintedBox, info.signatureBox}) {
    if (id) tab.controls.push_back({id, plat::kButtonClass});
  }
  tab.controls.push_back({info.prefixEdit, plat::kEditClass});
  tab.controls.push_back({info.numberEdit, plat::kEditClass});
  tab.controls.push_back({info.historyCombo, plat::kComboBoxClass});
  list.push_back(tab);
}

}  // namespace

// Registers each template under the id that the matching tab passes to its base class. This has to
// be done before the page or a tab is opened, as the dialogs are created from these templates.
void AP_AddUserPageResources(plat::HINSTANCE module) {
  plat::AddDialogResource(module, AP_IDD_USER_PAGE, UserPage());
  AP_AddInstallDlgResources(module);
  plat::AddDialogResource(module, AP_IDD_USER_SETTINGS, SettingsTab());
  plat::AddDialogResource(module, AP_IDD_USER_CUSTOMERS, CustomersTab());
  DialogTemplate vendors = AP_ChildDialog(kTabWidth, kTabHeight, PermissionBoxes("vendor"));
  plat::AddDialogResource(module, AP_IDD_USER_VENDORS, vendors);
  plat::AddDialogResource(module, AP_IDD_USER_ITEMS, ItemsTab());
  plat::AddDialogResource(module, AP_IDD_USER_INVOICES,
                          TxnTab(kInvoice, "Create new invoices on PDA", "Invoice Prefix",
                                 "Next Invoice No.", "Invoice History (sent to PDA)",
                                 "Send all invoices to PDA"));
  plat::AddDialogResource(module, AP_IDD_USER_CREDIT_MEMOS,
                          TxnTab(kCreditMemo, "Create new credit memos on PDA",
                                 "Credit Memo Prefix", "Next Credit Memo No.",
                                 "Credit Memo History (sent to PDA)", "Send all credit memos to PDA"));
  plat::AddDialogResource(module, AP_IDD_USER_ESTIMATES,
                          TxnTab(kEstimate, "Create new estimates on PDA", "Estimate Prefix",
                                 "Next Estimate No.", "Estimate History (sent to PDA)",
                                 "Send all estimates to PDA"));
  plat::AddDialogResource(module, AP_IDD_USER_PURCHASE_ORDERS,
                          TxnTab(kPurchaseOrder, "Create new purchase orders on PDA",
                                 "Order Prefix", "Next Order No.",
                                 "Purchase Order History (sent to PDA)", "Send all orders to PDA"));
  // The print layout editor the Settings tab opens, with its name and image dialogs.
  AP_AddLayoutEditorResources(module);
}

void AP_AddUserPageDialogInfo(std::vector<NX_DialogInfo>& list) {
  AP_AddLayoutEditorDialogInfo(list);
  for (NX_DialogInfo& info : list) {
    // The page's own entry must already be in the list, since this loop only fills it in and adds
    // none. The tabs, by contrast, get new entries below.
    if (info.dialogId != AP_IDD_USER_PAGE) continue;
    // The assignment replaces whatever controls the entry had; the page's buttons are then
    // appended to it.
    info.controls = {{AP_IDC_USER_COMBO, plat::kComboBoxClass},
                     {AP_IDC_USER_TABS, plat::kTabControlClass}};
    for (int32_t id : {AP_IDC_USER_APPLY, AP_IDC_USER_CANCEL, AP_IDC_USER_CLOSE,
                       AP_IDC_USER_REFRESH, AP_IDC_USER_INSTALL}) {
      info.controls.push_back({id, plat::kButtonClass});
    }
  }
  AP_AddInstallDlgDialogInfo(list);
  NX_DialogInfo settings;
  settings.name = "AP_UserSettingsTab";
  settings.dialogId = AP_IDD_USER_SETTINGS;
  settings.controls = {{AP_IDC_USER_COMPANY, plat::kComboBoxClass}};
  for (const LayoutCombo& combo : kLayoutCombos) {
    settings.controls.push_back({combo.combo, plat::kComboBoxClass});
    settings.controls.push_back({combo.edit, plat::kButtonClass});
  }
  list.push_back(settings);
  NX_DialogInfo customers;
  customers.name = "AP_UserCustomersTab";
  customers.dialogId = AP_IDD_USER_CUSTOMERS;
  // The ids must agree with CustomersTab(). Radio buttons and check boxes are both windows of the
  // button class, so they can share one loop.
  for (int32_t id : {AP_IDC_USER_EDIT_DETAILS, AP_IDC_USER_CREATE_NEW, AP_IDC_USER_VIEW_BALANCE,
                     AP_IDC_USER_REPS_ALL, AP_IDC_USER_REPS_FILTER, AP_IDC_USER_TYPES_ALL,
                     AP_IDC_USER_TYPES_FILTER}) {
    customers.controls.push_back({id, plat::kButtonClass});
  }
  customers.controls.push_back({AP_IDC_USER_SALES_REPS, plat::kListViewClass});
  customers.controls.push_back({AP_IDC_USER_CUSTOMER_TYPES, plat::kListViewClass});
  list.push_back(customers);
  NX_DialogInfo vendors;
  vendors.name = "AP_UserVendorsTab";
  vendors.dialogId = AP_IDD_USER_VENDORS;
  for (int32_t id : {AP_IDC_USER_EDIT_DETAILS, AP_IDC_USER_CREATE_NEW, AP_IDC_USER_VIEW_BALANCE}) {
    vendors.controls.push_back({id, plat::kButtonClass});
  }
  list.push_back(vendors);
  NX_DialogInfo items;
  items.name = "AP_UserItemsTab";
  items.dialogId = AP_IDD_USER_ITEMS;
  for (const ItemRow& row : kItemRows) {
    for (int32_t id : row.ids) items.controls.push_back({id, plat::kButtonClass});
  }
  list.push_back(items);
  // Four entries with different names, although the single class AP_UserTxnTab serves these tabs.
  // The info table passed in decides which controls are listed.
  AddTxnInfo(list, "AP_UserInvoicesTab", kInvoice);
  AddTxnInfo(list, "AP_UserCreditMemosTab", kCreditMemo);
  AddTxnInfo(list, "AP_UserEstimatesTab", kEstimate);
  AddTxnInfo(list, "AP_UserPurchaseOrdersTab", kPurchaseOrder);
}
