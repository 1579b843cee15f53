/*
 * Edits one inventory, non-inventory or service item in a frame set of three bound pages. Static
 * tables describe each editor's bindings, pages, pickers, edit rights and required accounts; they
 * are gathered once into an AP_ItemEditorInfo that the shared frame set and page classes read.
 * Open builds the pages and lookups and then starts a new item or loads a record, after which the
 * pages pass commands, picks and name changes to the frame set. A value can sit in a control, a
 * working field and a stored field, so code that changes one must bring the others along with
 * ReadControls or ShowRecord. Save checks and adjusts the working fields in a fixed order before
 * the base class writes them.
 */
#include "Pda/records/AP_ItemEditor.h"

#ifdef NX_BUILD_PDA

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_ComboBoxTableLookup.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_FullName.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_RecordChecks.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/records/AP_ItemRules.h"
#include "datamodel/Schemas.h"
#include "datamodel/UserPermissions.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_window.h"

namespace {

// Field offsets shared by the three item tables.
constexpr int32_t kRecId = 1;
// Holds bit flags; kCreatedOnHandheld is the one tested in this code.
constexpr int32_t kSyncFlags = 4;
constexpr int32_t kBarcode = 9;
constexpr int32_t kName = 10;
constexpr int32_t kFullName = 11;
constexpr int32_t kIsActive = 12;
constexpr int32_t kParent = 13;
// Set to the chosen parent's sublevel plus one by ParentChosen.
constexpr int32_t kSublevel = 15;
// The non-inventory and service tables (3500, 4900).
constexpr int32_t kTwoPages = 20;  // SalesOrAndPurchase
// The description of the one-page form; the two-page form uses kSalesDesc, and SwitchForm copies
// the text between them.
constexpr int32_t kDesc = 21;
// Nonzero means the item is priced by kPricePercent. The price edit is bound to kPrice, so Open
// and SaveChecked move the percent between the two fields.
constexpr int32_t kPercentFlag = 22;  // PriceOrPercent
constexpr int32_t kPrice = 23;
constexpr int32_t kPricePercent = 24;
constexpr int32_t kSalesDesc = 27;
// The inventory table's descriptions.
constexpr int32_t kInvSalesDesc = 2920;
// A full field id, like the sales description before it, not an offset: table 2900 plus 24.
constexpr int32_t kInvPurchaseDesc = 2924;

// A bit of the sync flags, not a field offset. Set, the item was made here and is fully editable;
// clear, it is treated as a desktop item with limited edits.
constexpr int32_t kCreatedOnHandheld = 16;

// The binder also serves as the control's kind: MakeControl compares these pointers to choose the
// wrapper class.
constexpr NX_BinderFunction kText = &MakeTextBinding;
constexpr NX_BinderFunction kCheck = &MakeCheckBoxBinding;
constexpr NX_BinderFunction kTax = &MakeComboLookupBinding;
constexpr NX_BinderFunction kLookup = &MakeLookupComboBinding;

// Each row holds dialog, control, field and binder. One field may appear on several pages: the
// name, 2910, is bound to 1002, 1234 and 1246. The NX_TABLE_END row stops the loops that walk the
// table.
const NX_BindingTableRow kInventoryBindings[] = {
    {781, 1002, 2910, kText},   {781, 1218, 2913, kLookup}, {781, 1003, 2920, kText},
    {781, 1005, 2921, kText},   {781, 1219, 2916, kTax},    {781, 1028, 2933, kText},
    {781, 1227, 2918, kTax},    {776, 1234, 2910, kText},   {776, 1232, 2924, kText},
    {776, 1236, 2925, kText},   {776, 1235, 2928, kLookup}, {776, 1237, 2932, kText},
    {777, 1246, 2910, kText},   {777, 1247, 2909, kText},   {777, 1250, 2922, kLookup},
    {777, 1248, 2926, kLookup}, {777, 1249, 2930, kLookup}, {NX_TABLE_END, 0, 0, nullptr}};

// Dialog 783 is the one-page form; 773 and 782 together are the two-page form. Each form has its
// own price and description fields, such as price 3523 on 783 and 3528 on 773.
const NX_BindingTableRow kNonInventoryBindings[] = {
    {783, 1254, 3510, kText},   {783, 1255, 3513, kLookup}, {783, 1256, 3521, kText},
    {783, 1257, 3523, kText},   {783, 1016, 3520, kCheck},  {783, 1017, 3522, kCheck},
    {783, 1258, 3516, kTax},    {783, 1253, 3525, kLookup}, {783, 1878, 3518, kTax},
    {773, 1264, 3510, kText},   {773, 1268, 3513, kLookup}, {773, 1262, 3520, kCheck},
    {773, 1269, 3527, kText},   {773, 1265, 3528, kText},   {773, 1267, 3516, kTax},
    {773, 1266, 3529, kLookup}, {782, 1283, 3510, kText},   {782, 1280, 3531, kText},
    {782, 1282, 3532, kText},   {782, 1261, 3533, kLookup}, {782, 1281, 3535, kLookup},
    {NX_TABLE_END, 0, 0, nullptr}};

// Binds the same field offsets as the non-inventory table, from base 4900: the name is 4910 here
// and 3510 there. MakeVariant and the offset constants rely on this.
const NX_BindingTableRow kServiceBindings[] = {
    {785, 1292, 4910, kText},   {785, 1293, 4913, kLookup}, {785, 1017, 4920, kCheck},
    {785, 1294, 4921, kText},   {785, 1016, 4922, kCheck},  {785, 1295, 4923, kText},
    {785, 1296, 4916, kTax},    {785, 1291, 4925, kLookup}, {785, 1880, 4918, kTax},
    {787, 1314, 4910, kText},   {787, 1310, 4913, kLookup}, {787, 1309, 4920, kCheck},
    {787, 1324, 4927, kText},   {787, 1325, 4928, kText},   {787, 1311, 4916, kTax},
    {787, 1326, 4929, kLookup}, {786, 1327, 4910, kText},   {786, 1308, 4931, kText},
    {786, 1313, 4932, kText},   {786, 1312, 4933, kLookup}, {786, 1323, 4935, kLookup},
    {NX_TABLE_END, 0, 0, nullptr}};

// The page of a dialog id: the page table row's factory is per dialog.
template <uint16_t DialogId>
NX_FramePage* MakeItemPage(NX_FrameSet* frameSet, int32_t) {
  // The cast holds because these page tables are used by AP_ItemFrameSet::Open alone, so the frame
  // set is an item editor.
  return new AP_ItemPage(DialogId, static_cast<AP_ItemFrameSet*>(frameSet));
}

const NX_PageTableRow kInventoryPages[] = {{781, &MakeItemPage<781>},
                                           {776, &MakeItemPage<776>},
                                           {777, &MakeItemPage<777>},
                                           {NX_TABLE_END, nullptr}};
// The order counts: the one-page form comes first and the two pages of the other form follow, and
// SwitchForm steps between the forms with NextPage and PrevPage.
const NX_PageTableRow kNonInventoryPages[] = {{783, &MakeItemPage<783>},
                                              {773, &MakeItemPage<773>},
                                              {782, &MakeItemPage<782>},
                                              {NX_TABLE_END, nullptr}};
const NX_PageTableRow kServicePages[] = {{785, &MakeItemPage<785>},
                                         {787, &MakeItemPage<787>},
                                         {786, &MakeItemPage<786>},
                                         {NX_TABLE_END, nullptr}};

using F = AP_ItemField;
using P = AP_ItemPick;

const char* const kIncomeRequired =
    "Income Account is required.  Please select an appropriate income account.";

// Describes the editor without variants: its variant box ids are 0 and its pages belong to no
// two-page form, so the form switching below never applies to it.
AP_ItemEditorInfo MakeInventory() {
  AP_ItemEditorInfo info;
  info.itemKind = 1;
  info.tableId = 2900;
  info.permissionField = UCFG_ITEM_PERMISSION;
  info.defaultAccountsField = UCFG_DEFAULT_INVENTORY_ITEM_ACCOUNTS;
  // Income, COGS and asset account, in the order in which ApplyDefaultAccounts takes the ids from
  // the user setting.
  info.defaultAccountFields = {2922, 2926, 2930};
  info.controlRecIdField = 122;
  info.bindings = kInventoryBindings;
  info.pageTable = kInventoryPages;
  // Save, Undo, New, Close, Home, next, previous.
  info.pages = {
      {781, 876, "Tovalo - Inventory Item", "Items", true,
       {1224, 1223, 1221, 1220, 1226, 1225, 0}, 1002, 1003, 1005, 0, false,
       {1218, 1028, 1219, 1227, 1016}},
      {776, 877, "Tovalo", "Item Details", false, {1228, 1239, 1229, 1227, 1238, 1231, 1230},
       1234, 1232, 1236, 0, false, {1235, 1237}},
      {777, 878, "Tovalo", "Item Details", false, {1242, 1241, 1243, 1240, 1251, 0, 1244}, 1246,
       0, 0, 0, false, {1250, 1248, 1249, 1247}},
  };
  // The third value is passed to the picker as the account type; the parent pickers do not use it.
  info.pickers = {{1218, P::kCheckedParent, 0}, {1235, P::kVendor, 0},
                  {1250, P::kAccount, 9},       {1248, P::kAccount, 4},
                  {1249, P::kAccount, 12}};
  info.taxCombos = {1219, 1227};
  // A control missing here counts as AP_ItemField::kOther in MayEdit.
  info.rights = {{1002, F::kNameOrDescription}, {1003, F::kNameOrDescription},
                 {1232, F::kNameOrDescription}, {1234, F::kNameOrDescription},
                 {1246, F::kNameOrDescription}, {1236, F::kPurchaseCost},
                 {1005, F::kSalesPrice}};
  // Control id, whether negatives are allowed, and the decimals; 1028 takes whole numbers.
  // MakeControl reads this list, which the other two editors leave empty.
  info.numberEdits = {{1005, true, 2}, {1236, true, 2}, {1237, true, 2}, {1028, true, 0}};
  // Checked in this order at a save, and the first account not chosen stops it. Inventory needs
  // this list alone, since it has no two-page form.
  info.requiredOnePage = {
      {1250, kIncomeRequired},
      {1248, "COGS Account is required.  Please select an appropriate COGS account."},
      {1249, "Asset Account is required.  Please select an appropriate asset account."}};
  return info;
}

// The non-inventory and service editors differ in their ids only.
struct VariantIds {
  // The struct is filled by position in MakeNonInventory and MakeService, so moving a member means
  // reordering both lists.
  int32_t kind, table, permission, accounts, control;
  uint16_t main, details, purchase;
  uint32_t menus[3];
  const char* title;
  const char* caption;
  // One id per AP_ItemCommand value: Save, Undo, New, Close, Home, next, previous. 0 means the
  // page has no such control.
  int32_t mainIds[7], detailIds[7], purchaseIds[7];
  // One id each for the main, details and purchase page.
  int32_t name[3], desc[3], price[3];
  // The check box that switches forms, on the main and the details page; the purchase page has
  // none.
  int32_t variantBox[2];
  std::vector<int32_t> locked[3];
  // The parent combos are those of the main and details page. The account belongs to the one-page
  // form; income, expense and vendor belong to the two-page form.
  int32_t parent[2], account, income, expense, vendor;
  std::vector<int32_t> tax;
  std::vector<AP_ItemFieldRight> rights;
  const NX_BindingTableRow* bindings;
  const NX_PageTableRow* pageTable;
};

// Turns the ids of one variant editor into the full description. What the two editors share, such
// as the picker kinds and the required accounts of each form, is written here once.
AP_ItemEditorInfo MakeVariant(const VariantIds& v) {
  AP_ItemEditorInfo info;
  info.itemKind = v.kind;
  info.tableId = v.table;
  info.permissionField = v.permission;
  info.defaultAccountsField = v.accounts;
  // The one-page form's account is the single default: 3500 + 25 gives 3525 and 4900 + 25 gives
  // 4925, the fields bound to the account combos.
  info.defaultAccountFields = {v.table + 25};
  info.controlRecIdField = v.control;
  info.bindings = v.bindings;
  info.pageTable = v.pageTable;
  // The command ids stay empty here and are copied in by the loop below. The main page is marked
  // as not two-page, the next two as two-page.
  AP_ItemPageInfo main{v.main,        v.menus[0],     v.title,         v.caption,      true,
                       {},            v.name[0],      v.desc[0],       v.price[0],     v.variantBox[0],
                       false,         v.locked[0]};
  AP_ItemPageInfo details{v.details,  v.menus[1],     "Tovalo",        nullptr,        false,
                          {},         v.name[1],      v.desc[1],       v.price[1],     v.variantBox[1],
                          true,       v.locked[1]};
  AP_ItemPageInfo purchase{v.purchase, v.menus[2],    "Tovalo",        nullptr,        false,
                           {},         v.name[2],     v.desc[2],       v.price[2],     0,
                           true,       v.locked[2]};
  for (int i = 0; i < kItemCommandCount; ++i) {
    main.ids[i] = v.mainIds[i];
    details.ids[i] = v.detailIds[i];
    purchase.ids[i] = v.purchaseIds[i];
  }
  info.pages = {main, details, purchase};
  // The main and details pages use different parent picks, yet Open and OpenPicker handle both
  // alike.
  info.pickers = {{v.parent[0], P::kCheckedParent, 0}, {v.parent[1], P::kParent, 0},
                  {v.account, P::kAccount, 0},         {v.income, P::kAccount, 9},
                  {v.expense, P::kAccount, 7},         {v.vendor, P::kVendor, 0}};
  info.taxCombos = v.tax;
  info.rights = v.rights;
  info.requiredOnePage = {
      {v.account, "An account is required.  Please select an appropriate account."}};
  // SaveChecked uses this list instead of the one above when the item's two-page flag is set.
  info.requiredTwoPage = {
      {v.income, kIncomeRequired},
      {v.expense, "Expense Account is required.  Please select an appropriate expense account."}};
  return info;
}

// The caption is null, so these pages get no second title.
AP_ItemEditorInfo MakeNonInventory() {
  return MakeVariant(
      {3, 3500, UCFG_ITEM_NON_INVENTORY_PERMISSION, UCFG_DEFAULT_NON_INVENTORY_ITEM_ACCOUNTS, 124,
       783, 773, 782, {879, 880, 881}, "Tovalo - Non Inventory Item", nullptr,
       {1286, 1287, 1285, 1288, 1260, 0, 0}, {1271, 1270, 1272, 1289, 1263, 1273, 0},
       {1276, 1277, 1275, 1278, 1284, 0, 1290}, {1254, 1264, 1283}, {1256, 1269, 1280},
       {1257, 1265, 1282}, {1016, 1262},
       {{1016, 1017, 1255, 1253, 1258, 1878, 1896}, {1268, 1266, 1262, 1267}, {1261, 1281}},
       {1255, 1268}, 1253, 1266, 1261, 1281, {1258, 1878, 1267},
       {{1254, F::kNameOrDescription}, {1256, F::kNameOrDescription},
        {1264, F::kNameOrDescription}, {1269, F::kNameOrDescription},
        {1280, F::kNameOrDescription}, {1283, F::kNameOrDescription},
        {1282, F::kPurchaseCost}, {1257, F::kSalesPrice}, {1265, F::kSalesPrice}},
       kNonInventoryBindings, kNonInventoryPages});
}

AP_ItemEditorInfo MakeService() {
  return MakeVariant(
      {4, 4900, UCFG_ITEM_SERVICE_PERMISSION, UCFG_DEFAULT_SERVICE_ITEM_ACCOUNTS, 123, 785, 787,
       786, {882, 883, 884}, "Tovalo - Service Item", "Service Item",
       {1299, 1298, 1300, 1297, 1301, 0, 0}, {1305, 1304, 1306, 1303, 1302, 1307, 0},
       {1320, 1321, 1319, 1322, 1330, 0, 1318}, {1292, 1314, 1327}, {1294, 1324, 1308},
       {1295, 1325, 1313}, {1017, 1309},
       {{1293, 1291, 1296, 1017, 1016, 1880, 1018}, {1326, 1310, 1309, 1311}, {1312, 1323}},
       {1293, 1310}, 1291, 1326, 1312, 1323, {1296, 1880, 1311},
       {{1292, F::kNameOrDescription}, {1294, F::kNameOrDescription},
        {1308, F::kNameOrDescription}, {1314, F::kNameOrDescription},
        {1324, F::kNameOrDescription}, {1327, F::kNameOrDescription},
        {1313, F::kPurchaseCost}, {1295, F::kSalesPrice}, {1325, F::kSalesPrice}},
       kServiceBindings, kServicePages});
}

// Built on the first call and kept until the program ends. Frame sets and pages hold pointers into
// it, so it must not be rebuilt or changed while an editor is open.
const AP_ItemEditorInfo& Inventory() {
  static const AP_ItemEditorInfo info = MakeInventory();
  return info;
}
const AP_ItemEditorInfo& NonInventory() {
  static const AP_ItemEditorInfo info = MakeNonInventory();
  return info;
}
const AP_ItemEditorInfo& Service() {
  static const AP_ItemEditorInfo info = MakeService();
  return info;
}

// The last row, with dialog 0, both ends the search and answers for an unknown dialog, with no
// extra controls.
constexpr AP_ItemPageExtras kExtras[] = {{781, 1222, 1125, 1219, 1227, 1876},
                                         {776, 1233, 0, 0, 0, 0},
                                         {777, 0, 1245, 0, 0, 0},
                                         {783, 1259, 0, 1258, 1878, 1877},
                                         {773, 1274, 1125, 0, 0, 0},
                                         {782, 1279, 1231, 0, 0, 0},
                                         {785, 1316, 0, 1296, 1880, 1879},
                                         {787, 1328, -1, 0, 0, 0},
                                         {786, 1329, 1317, 0, 0, 0},
                                         {0, 0, 0, 0, 0, 0}};

// Layout rows: the listed tops hold with the input panel shown or hidden (-1: the dialog's).
constexpr NX_LayoutRow Top(int32_t id, int32_t top) {
  // Gives the same rectangle to both input panel states, so the control does not move when the
  // panel opens.
  return {id, 1, {{-1, top, -1, -1}, {-1, top, -1, -1}}};
}
constexpr NX_LayoutRow kLayoutEnd = {NX_LAYOUT_END, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}};
// Controls with equal tops share a line: the two tax combos 1219 and 1227 and the label 1876 stand
// at 84. A top of -1 leaves the control where the dialog put it.
const NX_LayoutRow kLayout781[] = {Top(1002, 24),  Top(1005, 44), Top(1028, 64), Top(1219, 84),
                                   Top(1227, 84),  Top(1876, 84), Top(1218, 104),
                                   Top(1003, -1),  kLayoutEnd};
const NX_LayoutRow kLayout776[] = {Top(1234, 24), Top(1236, 44), Top(1237, 64), Top(1235, -1),
                                   Top(1232, -1), kLayoutEnd};
const NX_LayoutRow kLayout777[] = {Top(1246, 24), Top(1247, 44), Top(1250, -1), Top(1248, -1),
                                   Top(1249, -1), kLayoutEnd};
const NX_LayoutRow kLayout783[] = {Top(1254, 24), Top(1257, 44), Top(1253, 64), Top(1258, 84),
                                   Top(1878, 84), Top(1877, 84), Top(1255, 104), Top(1016, -1),
                                   Top(1017, -1), Top(1256, -1), kLayoutEnd};
const NX_LayoutRow kLayout773[] = {Top(1264, 24), Top(1265, 44), Top(1266, 64), Top(1267, 84),
                                   Top(1268, 104), Top(1262, -1), Top(1269, -1), kLayoutEnd};
const NX_LayoutRow kLayout782[] = {Top(1283, 24), Top(1282, 44), Top(1261, 64), Top(1281, -1),
                                   Top(1280, -1), kLayoutEnd};
const NX_LayoutRow kLayout785[] = {Top(1292, 24), Top(1016, 44), Top(1295, 44), Top(1291, 64),
                                   Top(1296, 84), Top(1880, 84), Top(1879, 84), Top(1293, 104),
                                   Top(1017, -1), Top(1294, -1), kLayoutEnd};
const NX_LayoutRow kLayout787[] = {Top(1314, 24), Top(1325, 44), Top(1326, 64), Top(1311, 84),
                                   Top(1310, 104), Top(1309, -1), Top(1324, -1), kLayoutEnd};
const NX_LayoutRow kLayout786[] = {Top(1327, 24), Top(1313, 44), Top(1312, 64), Top(1323, -1),
                                   Top(1308, -1), kLayoutEnd};

// Gets the record id chosen in a lookup combo. A control without a binding gives 0, which
// SaveChecked takes as nothing chosen.
int32_t BoundKey(NX_FrameSet& frameSet, int32_t ctrlId) {
  NX_FieldBinding* binding = frameSet.FindBinding(ctrlId);
  return binding ? binding->SaveAndGetLong() : 0;
}

}  // namespace

// Returns a new, still empty editor for kind 1, 3 or 4 and null for other kinds. Open must be
// called before there is a document or a page.
NX_FrameSet* AP_NewItemEditor(int32_t itemKind) {
  switch (itemKind) {
    case 1:
      return new AP_InventoryItemFrameSet;
    case 3:
      return new AP_NonInventoryItemFrameSet;
    case 4:
      return new AP_ServiceItemFrameSet;
    default:
      return nullptr;
  }
}

// Returns null for a dialog the editor does not list. The AP_ItemPage constructor uses the result
// untested, so each dialog in a page table needs a row in pages.
const AP_ItemPageInfo* AP_ItemEditorInfo::PageOf(uint16_t dialogId) const {
  for (const AP_ItemPageInfo& page : pages) {
    if (page.dialogId == dialogId) return &page;
  }
  return nullptr;
}

const AP_ItemPageExtras& AP_ItemPageExtrasOf(uint16_t dialogId) {
  const AP_ItemPageExtras* extras = kExtras;
  while (extras->dialogId != 0 && extras->dialogId != dialogId) ++extras;
  return *extras;
}

// Accepts the same kinds as AP_NewItemEditor; a new kind has to be added to both.
const AP_ItemEditorInfo* AP_ItemEditorInfoOf(int32_t itemKind) {
  switch (itemKind) {
    case 1:
      return &Inventory();
    case 3:
      return &NonInventory();
    case 4:
      return &Service();
    default:
      return nullptr;
  }
}

const NX_LayoutRow* AP_ItemPageLayout(uint16_t dialogId) {
  switch (dialogId) {
    case 781: return kLayout781;
    case 776: return kLayout776;
    case 777: return kLayout777;
    case 783: return kLayout783;
    case 773: return kLayout773;
    case 782: return kLayout782;
    case 785: return kLayout785;
    case 787: return kLayout787;
    case 786: return kLayout786;
    default: return nullptr;
  }
}

// --- The frame set --------------------------------------------------------------------------

AP_ItemFrameSet::AP_ItemFrameSet(const AP_ItemEditorInfo& info)
    : AP_TableFrameSet(info.Field(kRecId), info.Field(kSyncFlags), info.bindings), m_info(&info) {}

// The three classes add no behaviour here; each just picks its description.
AP_InventoryItemFrameSet::AP_InventoryItemFrameSet() : AP_ItemFrameSet(Inventory()) {}
AP_NonInventoryItemFrameSet::AP_NonInventoryItemFrameSet() : AP_ItemFrameSet(NonInventory()) {}
AP_ServiceItemFrameSet::AP_ServiceItemFrameSet() : AP_ItemFrameSet(Service()) {}

// Read from the user setting on each call, so it is not kept from the time the editor opened.
int32_t AP_ItemFrameSet::Permission() const { return AP_UserSetting(m_info->permissionField); }

// Translates the control into a kind of field and leaves the decision to AP_MayEditItemField,
// which weighs the user's permission and the item's sync flags. Control 1005, for instance, is
// asked about as a sales price.
bool AP_ItemFrameSet::MayEdit(int32_t ctrlId) {
  AP_ItemField field = AP_ItemField::kOther;
  for (const AP_ItemFieldRight& right : m_info->rights) {
    if (right.ctrlId == ctrlId) field = right.field;
  }
  return AP_MayEditItemField(field, Permission(), WorkingInt(m_info->Field(kSyncFlags)));
}

// Record id 0 starts a new item; another id loads that record. The order is document, pages,
// lookups, then data, and a failure on the way returns before a page is shown.
void AP_ItemFrameSet::Open(NX_Status& status, int32_t recId) {
  NX_SchemaTable* table = PdaSchema.FindTableById(m_info->tableId);
  auto* document = new NX_BoundRecordset(new NX_Filter(table, m_info->Field(kRecId)));
  SetDocument(document);
  // Must come before the lookups, which are set on the bindings of these pages.
  BuildPages(m_info->pageTable, m_info->bindings);
  const auto lookup = [&](int32_t ctrlId, int32_t tableId) {
    auto* binding = dynamic_cast<NX_LookupBinding*>(FindBinding(ctrlId));
    if (!binding) return;
    // Shows the name and keeps the record id: vendors use fields 6910 and 6901. Table 1100 has its
    // name at offset 9, so accounts use 1109 and 1101.
    binding->SetLookup(status, PdaSchema.FindTableById(tableId),
                       PdaSchema.FindFieldById(tableId + kRecId),
                       PdaSchema.FindFieldById(tableId + (tableId == 1100 ? 9 : kName)),
                       tableId + kRecId);
  };
  // The first failed lookup ends the loop, and its status is reported once after it.
  for (const AP_ItemPickerRow& row : m_info->pickers) {
    if (status.Failed()) break;
    switch (row.pick) {
      case AP_ItemPick::kCheckedParent:
      case AP_ItemPick::kParent:
        lookup(row.ctrlId, m_info->tableId);
        break;
      case AP_ItemPick::kVendor:
        lookup(row.ctrlId, 6900);
        break;
      case AP_ItemPick::kAccount:
        lookup(row.ctrlId, 1100);
        break;
    }
  }
  if (!AP_ReportStatus(status)) return;
  if (!document->OpenDefault(status)) return;
  if (recId == 0) {
    // New can return false with a good status; the text then tells the caller why no editor
    // appeared.
    if (!New(status) && status.IsGood()) status.SetDescription("A new item could not be started.");
    if (status.Failed()) return;
    ShowFirstPage();
    return;
  }
  if (!GoToRecord(status, recId) || status.Failed()) return;
  if (m_info->HasVariants()) {
    // A two-page item opens on its details page, skipping the one-page form.
    if (WorkingInt(m_info->Field(kTwoPages)) != 0) {
      ShowPage(1);
      return;
    }
    // The price edit is bound to kPrice, but the value of such an item is in kPricePercent. The
    // percent is written to both the working and the stored price, so the swap by itself leaves no
    // difference between them. SaveChecked moves it back before the write.
    if (WorkingInt(m_info->Field(kPercentFlag)) != 0) {
      // The price edit shows the percent.
      const NX_String percent = FieldById(m_info->Field(kPricePercent))->Text();
      FieldById(m_info->Field(kPrice))->SetString(percent);
      if (NX_FieldValue* stored = document->StoredFieldById(m_info->Field(kPrice))) {
        stored->SetString(percent);
      }
      document->ShowRecord(false);
    }
  }
  ShowFirstPage();
}

// Puts the user's default accounts into a new item. Without a user configuration the setting stays
// empty and is parsed as such.
void AP_ItemFrameSet::ApplyDefaultAccounts() {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return;
  NX_String setting;
  if (AP_UserConfig* config = AP_UserConfig::Current()) {
    config->GetString(m_info->defaultAccountsField, setting);
  }
  const std::vector<int32_t> ids = AP_DefaultItemAccounts(
      setting, static_cast<int32_t>(m_info->defaultAccountFields.size()));
  // The two lists are matched by index, so AP_DefaultItemAccounts must not return more ids than
  // the count it was given.
  for (size_t i = 0; i < ids.size(); ++i) {
    // Changes the stored fields alone; New calls ShowRecord afterwards to bring the values to the
    // page.
    if (NX_FieldValue* field = document->StoredFieldById(m_info->defaultAccountFields[i])) {
      field->SetI32(ids[i]);
    }
  }
}

// The default accounts go in after the base class has started the record and before it is shown,
// so they appear as the new item's first values.
bool AP_ItemFrameSet::New(NX_Status& status) {
  if (!NX_FrameSet::New(status) || status.Failed()) return false;
  ApplyDefaultAccounts();
  if (NX_BoundRecordset* document = GetDocument()) document->ShowRecord(true);
  return status.IsGood();
}

// Changes an item between its one-page and two-page form and moves to the matching page. The
// fields of the form left behind keep their values until SaveChecked clears them.
void AP_ItemFrameSet::SwitchForm(bool twoPages) {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return;
  if (NX_FieldValue* stored = document->StoredFieldById(m_info->Field(kTwoPages))) {
    stored->SetI32(twoPages ? 1 : 0);
  }
  // Takes in what the user has typed before fields are changed in code. The working flag is set
  // after this, so the value read from a check box cannot replace it.
  document->ReadControls();
  FieldById(m_info->Field(kTwoPages))->SetI32(twoPages ? 1 : 0);
  // Carries the description over to the new form: for table 3500, 3521 goes to 3527 when switching
  // to two pages and 3527 to 3521 on the way back.
  NX_FieldValue* from = FieldById(m_info->Field(twoPages ? kDesc : kSalesDesc));
  NX_FieldValue* to = FieldById(m_info->Field(twoPages ? kSalesDesc : kDesc));
  if (from && to) to->SetString(from->Text());
  document->ShowRecord(false);
  if (twoPages) {
    NextPage();
  } else {
    PrevPage();
  }
}

// Keeps the record in line with a two-page form page that stays open after New or Undo, when the
// flag in the record may no longer fit that page.
void AP_ItemFrameSet::KeepTwoPageForm() {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return;
  FieldById(m_info->Field(kTwoPages))->SetI32(1);
  if (NX_FieldValue* stored = document->StoredFieldById(m_info->Field(kTwoPages))) {
    stored->SetI32(1);
  }
  document->ShowRecord(true);
}

// Runs when the item picker returns a choice. The combo and the sublevel change only after the
// check allows the parent; a refusal shows its message and leaves both as they were.
void AP_ItemFrameSet::ParentChosen(NX_Frame* page, int32_t comboId, NX_Recordset& records) {
  auto* finder = dynamic_cast<AP_ItemFinder*>(&records);
  if (!finder) return;
  NX_Status status;
  // Compares this item's table and record id with those of the chosen item, and passes on the
  // chosen item's sublevel.
  const AP_ParentCheck check = AP_CheckItemParent(
      status, m_info->tableId, WorkingInt(m_info->Field(kRecId)), finder->CurrentTableId(),
      finder->CurrentRecId(), finder->CurrentSublevel());
  if (!AP_ReportStatus(status)) return;
  if (check != AP_ParentCheck::kAllowed) {
    const AP_ParentRefusal box =
        AP_ParentRefusalBox(check, m_info->itemKind, finder->CurrentName());
    // The inventory editor's box has no owner; the others' belong to the page.
    if (m_info->itemKind == 1 || !page) {
      MsgBoxNoOwner(box.text.c_str(), box.caption.c_str(), NX_MB_OK);
    } else {
      page->MessageBox(box.text.c_str(), box.caption.c_str(), NX_MB_OK);
    }
    return;
  }
  if (NX_FieldValue* sublevel = FieldById(m_info->Field(kSublevel))) {
    // A child stands one level below its parent: under a parent at sublevel 0 it gets 1.
    sublevel->SetI32(finder->CurrentSublevel() + 1);
  }
  if (auto* binding = dynamic_cast<NX_LookupBinding*>(FindBinding(comboId))) {
    binding->SelectFromRecord(finder);
  }
}

// Puts the percent back into the price edit after SaveChecked moved it out. The flag is cleared
// first, and without it the call does nothing, so Save can call this every time.
void AP_ItemFrameSet::RestorePercent() {
  if (!m_percentMoved) return;
  m_percentMoved = false;
  NX_BoundRecordset* document = GetDocument();
  const NX_String percent = FieldById(m_info->Field(kPricePercent))->Text();
  FieldById(m_info->Field(kPrice))->SetString(percent);
  if (NX_FieldValue* stored = document->StoredFieldById(m_info->Field(kPrice))) {
    stored->SetString(percent);
  }
  document->ShowRecord(false);
}

// Saves the item, then updates the records that depend on it. The result also covers the update of
// the sub-items, so false does not always mean that the item itself was not written.
bool AP_ItemFrameSet::Save(NX_Status& status) {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return false;
  NX_BusyNotice notice;
  bool descendantsStale = false;
  const bool saved = SaveChecked(status, &descendantsStale);
  notice.Hide();
  RestorePercent();  // on every path, so a retry never stores an empty percentage
  if (!saved) return false;
  const int32_t recId = WorkingInt(m_info->Field(kRecId));
  // A new name or parent changes the full names of the items below. They are rewritten only after
  // this item is saved, using its new full name and sublevel.
  if (descendantsStale) {
    AP_UpdateChildFullNames(status, PdaSchema.FindTableById(m_info->tableId),
                            m_info->Field(kRecId), m_info->Field(kParent), m_info->Field(kName),
                            m_info->Field(kFullName), recId,
                            FieldById(m_info->Field(kFullName))->Text(), m_info->Field(kSublevel),
                            WorkingInt(m_info->Field(kSublevel)));
  }
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
    // Remembers the saved item in the control record, in the same field that OpenPicker sets
    // before it opens the item list.
    control->SetInt(m_info->controlRecIdField, recId);
  }
  return status.IsGood();
}

// Runs the checks in order and writes the item at the end. A return of false may come with a good
// status, when the user has already been told the reason in a message box.
bool AP_ItemFrameSet::SaveChecked(NX_Status& status, bool* descendantsStale) {
  NX_BoundRecordset* document = GetDocument();
  const bool desktopItem = (WorkingInt(m_info->Field(kSyncFlags)) & kCreatedOnHandheld) == 0;
  document->ReadControls();
  if (desktopItem) {
    // Only the controls the field-edit check opens change an item from the desktop.
    for (const NX_BindingTableRow* row = m_info->bindings; row->dialogId != NX_TABLE_END; ++row) {
      // Other controls get their stored value back. A field bound on several pages is reset if
      // just one of its controls may not be edited, so the controls of one field need the same
      // right, as the three name edits have.
      if (MayEdit(row->ctrlId)) continue;
      NX_FieldValue* working = FieldById(row->fieldId);
      NX_FieldValue* stored = document->StoredFieldById(row->fieldId);
      if (working && stored) working->Assign(*stored);
    }
    document->ShowRecord(false);  // the write reads the controls again
  }
  const auto& pages = m_info->pages;
  // Read after ReadControls, so it reflects the form as it stands now.
  const bool twoPages = m_info->HasVariants() && WorkingInt(m_info->Field(kTwoPages)) != 0;
  // The inventory editor takes the name of its main page's edit; a name the field-edit check
  // keeps stays as stored.
  NX_String name = !m_info->HasVariants() && MayEdit(pages[0].nameId)
                       ? AP_BoundText(*this, pages[0].nameId)
                       : FieldById(m_info->Field(kName))->Text();
  // The trimmed name is written back before the checks, so a name of blanks counts as empty and
  // the full name is built from the trimmed text.
  name.Trim();
  FieldById(m_info->Field(kName))->SetString(name);
  if (name.IsEmpty()) {
    MsgBoxNoOwner("Item name is required.  Please enter an appropriate item name.",
                  "Name required", NX_MB_OK);
    return false;
  }
  if (name.Find(':')) {
    MsgBoxNoOwner("Item name cannot contain a ':' character.  Please enter a valid item name.",
                  "Invalid Character", NX_MB_OK);
    return false;
  }
  // Sets the working full name from the parent and the name and notes whether the sub-items need
  // new ones. It must run before the uniqueness check, which looks for this full name.
  if (!AP_SetOwnFullName(status, *document, m_info->Field(kRecId), m_info->Field(kParent),
                         m_info->Field(kName), m_info->Field(kFullName), descendantsStale) ||
      status.Failed()) {
    return false;
  }
  if (!CheckUniqueName(status, m_info->tableId, m_info->Field(kRecId),
                       WorkingInt(m_info->Field(kRecId)), m_info->Field(kFullName),
                       FieldById(m_info->Field(kFullName))->Text(), "item")) {
    return false;
  }
  // Stops at the first missing account. A two-page service item, for instance, is checked for its
  // income account (1326) and then its expense account (1312).
  for (const AP_ItemEditorInfo::Required& required :
       twoPages ? m_info->requiredTwoPage : m_info->requiredOnePage) {
    if (BoundKey(*this, required.ctrlId) != 0) continue;
    // The variant editors ask through the frame set, while the inventory editor's box has no
    // owner.
    if (m_info->HasVariants()) {
      Ask(required.text, "Account required", NX_MB_OK);
    } else {
      MsgBoxNoOwner(required.text, "Account required", NX_MB_OK);
    }
    return false;
  }
  if (m_info->HasVariants()) {
    // The other form's fields are cleared.
    const std::vector<int32_t> cleared =
        twoPages ? std::vector<int32_t>{kDesc, kPercentFlag, kPrice, kPricePercent, 25}
                 : std::vector<int32_t>{kSalesDesc, 28, 29, 31, 32, 33, 35};
    // The offsets are those bound on the other form's pages alone. Shared fields such as name,
    // parent and tax stay.
    for (const int32_t offset : cleared) {
      if (NX_FieldValue* field = FieldById(m_info->Field(offset))) field->SetDefault();
    }
    // Moves the percent typed in the price edit to its own field. With 15 typed and the percent
    // flag set, kPricePercent gets 15 and kPrice goes back to its default.
    if (!twoPages && WorkingInt(m_info->Field(kPercentFlag)) != 0) {
      NX_FieldValue* price = FieldById(m_info->Field(kPrice));
      FieldById(m_info->Field(kPricePercent))->SetString(price->Text());
      price->SetDefault();
      if (NX_FieldValue* stored = document->StoredFieldById(m_info->Field(kPrice))) {
        stored->SetDefault();
      }
      // The write reads the controls again, so an edit still showing the percent would put it back
      // as the price.
      if (NX_FramePage* page = CurrentPage()) page->SetControlText(pages[0].priceId, "");
      // Tells RestorePercent to show the percent again, whether the write succeeds or not.
      m_percentMoved = true;
    }
  } else if (!desktopItem && AP_UserSetting(UCFG_BARCODE) == 0) {
    // The name serves as the item number that scans look up.
    FieldById(m_info->Field(kBarcode))->SetString(name);
  }
  // A save makes the item active, whatever the flag was before.
  FieldById(m_info->Field(kIsActive))->SetI32(1);
  return NX_FrameSet::Save(status) && status.IsGood();
}

// --- The pages ------------------------------------------------------------------------------

AP_ItemPage::AP_ItemPage(uint16_t dialogId, AP_ItemFrameSet* frameSet)
    : AP_BoundPage(dialogId, frameSet, false, frameSet->Info().PageOf(dialogId)->scanner),
      m_info(frameSet->Info().PageOf(dialogId)) {
  // The page takes its menu bar and titles from its row in the editor's description; a null
  // caption leaves the second title unset.
  SetMenuBarId(m_info->menuBarId);
  SetTitle(m_info->title);
  if (m_info->caption) SetSecondTitle(m_info->caption);
}

// The constructor accepts only an AP_ItemFrameSet, so the cast holds.
AP_ItemFrameSet* AP_ItemPage::Editor() const {
  return static_cast<AP_ItemFrameSet*>(GetFrameSet());
}

const NX_LayoutRow* AP_ItemPage::GetLayoutTable() { return AP_ItemPageLayout(GetDialogId()); }

std::unique_ptr<NX_Wnd> AP_ItemPage::MakeControl(NX_FramePage* page,
                                                 const NX_BindingTableRow& row) {
  // The binder decides the class, and text edits listed in numberEdits become number edits. A
  // plain text edit gives null.
  if (row.binder == kCheck) return std::make_unique<NX_Button>(page);
  // Tax combos get their table here, while the other lookup combos get theirs from Open.
  if (row.binder == kTax) {
    return std::make_unique<NX_ComboBoxTableLookup>(page, PdaSchema.FindTableById(6300), 6309,
                                                    6309);
  }
  if (row.binder == kLookup) return std::make_unique<NX_ComboBox>(page);
  for (const AP_ItemNumberEdit& edit : static_cast<AP_ItemPage*>(page)->Editor()->Info().numberEdits) {
    if (edit.ctrlId == row.ctrlId) {
      return std::make_unique<NX_NumberEditCtrl>(page, edit.negatives, edit.decimals);
    }
  }
  return nullptr;
}

// Wraps the bound controls first, then sets what is visible and editable, and leaves the rest to
// the base class at the end.
bool AP_ItemPage::Init() {
  WrapBoundControls(Editor()->Info().bindings, &MakeControl);
  const AP_ItemPageExtras& extras = AP_ItemPageExtrasOf(GetDialogId());
  if (const plat::HWND handle = extras.scrollBar ? GetControl(extras.scrollBar) : plat::HWND{}) {
    auto bar = std::make_unique<NX_ScrollBar>(this);
    bar->Attach(handle);
    // The page takes over the scroll bar object, which would otherwise be destroyed at the end of
    // this block.
    KeepControl(std::move(bar));
  }
  // The main pages: the sales-tax combo narrowed, the purchase tax beside it with its label.
  if (NX_Wnd* salesTax =
          extras.salesTax ? NX_Wnd::FromHandle(GetControl(extras.salesTax)) : nullptr) {
    salesTax->Move(-1, -1, kItemSalesTaxWidth, -1);
  }
  ShowControl(extras.purchaseTax, true);
  ShowControl(extras.purchaseLabel, true);
  // The "Amts Inc Tax" box shows on the service page only; the non-inventory percent box stays
  // hidden.
  ShowControl(1896, false);
  // Field 2933 is shown in 1028 but cannot be typed in; ApplyAccess does not enable it again.
  if (GetDialogId() == 781) {
    ShowControl(1016, false);
    EnableControl(1028, false);
  }
  if (GetDialogId() == 783) ShowControl(1017, false);
  ApplyAccess();
  return AP_BoundPage::Init();
}

// Sets the buttons and edits from the user's permission and the item's origin. An item made on the
// handheld gets Save and the focus in its name, and nothing is locked.
void AP_ItemPage::ApplyAccess() {
  AP_ItemFrameSet* editor = Editor();
  const AP_ItemPageInfo& info = Info();
  // Bit 0x0001 of the permission allows new items.
  ShowControl(info.Id(AP_ItemCommand::New), (editor->Permission() & 0x0001) != 0);
  const int32_t syncFlags = editor->WorkingInt(editor->Info().Field(kSyncFlags));
  if ((syncFlags & kCreatedOnHandheld) != 0) {
    ShowControl(info.Id(AP_ItemCommand::Save), true);
    FocusControl(info.nameId);
    return;
  }
  // On a desktop item these controls are locked whatever the permission; name, description and
  // price are decided one by one below.
  for (const int32_t id : info.lockedForDesktop) EnableControl(id, false);
  bool any = false;
  for (const int32_t id : {info.nameId, info.descId, info.priceId}) {
    // Pages without such an edit have id 0, as dialog 777 has for description and price.
    if (id == 0) continue;
    const bool allowed = editor->MayEdit(id);
    EnableControl(id, allowed);
    any = any || allowed;
  }
  // Save appears when at least one of the three edits is open. If only the price may change, Save
  // shows while name and description stay disabled.
  ShowControl(info.Id(AP_ItemCommand::Save), any);
}

void AP_ItemPage::OnScan(const NX_String& text) {
  // A scan fills the name edit only where the name may change.
  if (!Editor()->MayEdit(Info().nameId)) return;
  SetControlText(Info().nameId, text.c_str());
}

// Starts a new item from whichever page is open, then settles which form and page it begins on.
// The one-page form of a variant item simply stays open.
void AP_ItemPage::NewRecord() {
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  AP_ItemFrameSet* editor = Editor();
  NX_Status status;
  const bool started = editor->New(status);
  if (started) {
    // The previous item may have been a desktop item with locked fields and no Save button; a new
    // one has neither limit.
    EnableFields(true);
    ShowControl(Info().Id(AP_ItemCommand::Save), true);
  }
  AP_ReportStatus(status);
  if (!started) return;
  if (Info().twoPageForm) {
    // A new item begun on a two-page form page keeps that form. The purchase page, known by its
    // missing variant box, then steps back to the details page.
    editor->KeepTwoPageForm();
    if (Info().variantBox == 0) editor->PrevPage();  // the purchase page: back to the first
  } else if (GetDialogId() == 781) {
    FocusControl(Info().nameId);
  } else if (!editor->Info().HasVariants()) {
    // Reached from the second and third inventory pages, since the name is entered on the first.
    editor->ShowFirstPage();
  }
}

void AP_ItemPage::Undo() {
  AP_ItemFrameSet* editor = Editor();
  // On the details page the undone record may carry the one-page flag while the page still shows
  // the two-page form, so the flag is set again.
  if (editor->Undo(true) && Info().twoPageForm && Info().variantBox != 0) {
    editor->KeepTwoPageForm();
  }
}

// Takes over the typed name and lets the description follow it until the user has written a
// different one.
void AP_ItemPage::NameChanged() {
  AP_ItemFrameSet* editor = Editor();
  const AP_ItemEditorInfo& info = editor->Info();
  NX_FieldValue* name = editor->FieldById(info.Field(kName));
  if (!name) return;
  const NX_String old = name->Text();
  const NX_String now = GetControlText(Info().nameId);
  // OnCommand calls this for several notifications of the edit, many of them without a new text.
  if (now == old) return;
  name->SetString(now);
  // With the old name "Bol" and the new one "Bolt", a description "Bol" or an empty one becomes
  // "Bolt", while "Steel bolt" stays.
  const auto follows = [&old](const NX_String& text) { return text.IsEmpty() || text == old; };
  if (Info().descId != 0 && follows(GetControlText(Info().descId))) {
    SetControlText(Info().descId, now.c_str());
  }
  if (info.itemKind != 1) return;
  // The inventory pages keep the other page's description with the name too.
  const int32_t other = GetDialogId() == 781 ? kInvPurchaseDesc
                        : GetDialogId() == 776 ? kInvSalesDesc
                                               : 0;
  // This description has its edit on another page, so the working field is read and set instead of
  // a control.
  if (NX_FieldValue* desc = other ? editor->FieldById(other) : nullptr; desc && follows(desc->Text())) {
    desc->SetString(now);
  }
}

// Opens the list a combo chooses from, with its current record preselected. A control without a
// lookup binding opens nothing.
void AP_ItemPage::OpenPicker(const AP_ItemPickerRow& row) {
  AP_ItemFrameSet* editor = Editor();
  auto* binding = dynamic_cast<NX_LookupBinding*>(editor->FindBinding(row.ctrlId));
  if (!binding) return;
  const int32_t current = binding->SaveAndGetLong();
  NX_Frame* picker = nullptr;
  switch (row.pick) {
    case AP_ItemPick::kCheckedParent:
    case AP_ItemPick::kParent: {
      if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
        // With no parent chosen, the control record keeps the item it already remembers.
        if (current != 0) control->SetInt(editor->Info().controlRecIdField, current);
        control->SetItemFilter(editor->Info().itemKind);
      }
      // The callback gets just the page as its context, so the combo to fill is kept in the page
      // until the choice comes back.
      m_pickedCombo = row.ctrlId;
      const int32_t kind = editor->Info().itemKind;
      picker = AP_MakeItemPicker(
          this,
          [](void* context, NX_Status&, NX_Frame*, NX_Recordset& records) {
            auto* page = static_cast<AP_ItemPage*>(context);
            // Parents go through the frame set because they must be checked and also set the
            // sublevel.
            page->Editor()->ParentChosen(page, page->m_pickedCombo, records);
          },
          kind, kind, current);
      break;
    }
    case AP_ItemPick::kVendor:
    case AP_ItemPick::kAccount:
      picker = AP_MakePicker(
          row.pick == AP_ItemPick::kVendor ? AP_PickerKind::Vendor : AP_PickerKind::Account,
          binding,
          [](void* context, NX_Status&, NX_Frame*, NX_Recordset& records) {
            // A vendor or account needs no check, so the binding is the context and takes the
            // record directly.
            static_cast<NX_LookupBinding*>(context)->SelectFromRecord(&records);
          },
          current, row.accountType);
      break;
  }
  if (picker) OpenChild(picker);
}

bool AP_ItemPage::OnCommand(plat::WPARAM id) {
  // The low word is the control or menu id, the high word the notification code.
  const int32_t ctrlId = static_cast<int32_t>(plat::LOWORD(id));
  const int32_t code = static_cast<int32_t>(plat::HIWORD(id));
  const AP_ItemPageInfo& info = Info();
  // Keep the editor and this page while a command may close them.
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  NX_Ptr<NX_Frame> self(this);
  AP_ItemFrameSet* editor = Editor();
  for (const AP_ItemPickerRow& row : editor->Info().pickers) {
    // The picker list covers the combos of all the editor's pages, hence the test that this page
    // has the control. Dropping the combo down opens the picker, and the message goes no further.
    if (row.ctrlId == ctrlId && GetControl(ctrlId) && code == plat::CBN_DROPDOWN) {
      OpenPicker(row);
      return true;
    }
  }
  // Pages without the box have id 0, which the second test keeps from matching a message with
  // control id 0.
  if (ctrlId == info.variantBox && ctrlId != 0 && code == plat::BN_CLICKED) {
    editor->SwitchForm(!info.twoPageForm);
    return true;
  }
  // Name and description handling does not return, so these messages still reach the base class
  // below.
  if (ctrlId == info.nameId && info.descId != 0 && !info.twoPageForm &&
      code != plat::EN_SETFOCUS) {
    NameChanged();
  } else if (ctrlId == info.descId && code == plat::EN_SETFOCUS && !info.twoPageForm &&
             GetControlText(info.descId).IsEmpty()) {
    // Entering an empty description fills it with the name; from then on it follows the name, as
    // the two are equal.
    SetControlText(info.descId, GetControlText(info.nameId).c_str());
  }
  int found = -1;
  // Commands a page lacks have id 0 in its list, so a control id of 0 must not be searched for.
  for (int i = 0; i < kItemCommandCount && ctrlId != 0; ++i) {
    if (info.ids[i] == ctrlId) found = i;
  }
  if (found < 0) return AP_BoundPage::OnCommand(id);
  NX_Status status;
  // The position in ids is the enum value, which is why the id lists must keep the order of
  // AP_ItemCommand.
  switch (static_cast<AP_ItemCommand>(found)) {
    case AP_ItemCommand::Save:
      editor->Save(status);
      break;
    case AP_ItemCommand::Undo:
      Undo();
      break;
    case AP_ItemCommand::New:
      NewRecord();
      break;
    case AP_ItemCommand::Close:
      editor->SaveChangesPrompt(status);
      break;
    case AP_ItemCommand::Home:
      editor->AskSaveChanges(status);
      break;
    case AP_ItemCommand::NextPage:
      editor->NextPage();
      break;
    case AP_ItemCommand::PrevPage:
      editor->PrevPage();
      break;
  }
  // One report serves the commands that fill this status; NewRecord uses and reports its own, and
  // leaves this one untouched.
  AP_ReportStatus(status);
  return true;
}

#endif  // NX_BUILD_PDA
