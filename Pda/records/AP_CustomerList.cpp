/*
 * Describes the customer list to the shared record list: one AP_RecordListKind names the controls,
 * the table, the search index and the control record fields, and both constructors pass it to the
 * base. The base gets its cell texts through the cellText callback and its editor through
 * newEditor. The same frame serves as a plain list and, with a callback, as the customer picker.
 */
#include "Pda/records/AP_CustomerList.h"

#ifdef NX_BUILD_PDA

#include <algorithm>
#include <string>

#include "Pda/records/AP_CustomerEditor.h"
#include "datamodel/UserPermissions.h"

namespace {

constexpr int32_t kSublevel = 1914;
constexpr int32_t kName = 1909;
constexpr int32_t kBalance = 1948;
constexpr int32_t kTotalBalance = 1951;

// Fits AP_CustomerCellText to the callback's signature; the last argument is not needed.
NX_String CellText(NX_Recordset& records, bool nameColumn, int32_t) {
  return AP_CustomerCellText(records, nameColumn);
}

// Sorted and searched by the full name (1910) through its like index.
const AP_RecordListKind kKind = {
    .dialogId = AP_IDD_CUSTOMER_LIST,
    .menuBarId = AP_IDR_CUSTOMER_LIST_MENUBAR,
    .title = "Customers",
    .searchId = AP_IDC_CUSTLIST_SEARCH,
    .gridId = AP_IDC_CUSTLIST_GRID,
    .cellEditId = AP_IDC_CUSTLIST_CELL_EDIT,
    .newId = AP_IDC_CUSTLIST_NEW,
    .closeId = AP_IDC_CUSTLIST_CLOSE,
    .homeId = AP_IDC_CUSTLIST_HOME,
    .leftId = AP_IDC_CUSTLIST_LEFT,
    .rightId = AP_IDC_CUSTLIST_RIGHT,
    .upId = AP_IDC_CUSTLIST_UP,
    .downId = AP_IDC_CUSTLIST_DOWN,
    .tableId = 1900,
    .recIdField = 1901,
    .searchField = 1910,
    .searchLikeIndex = 1969,
    .ctrlRecId = CTRL_CUSTOMER_REC_ID,
    .ctrlFirstColumn = CTRL_CUSTOMER_COLUMN,
    .ctrlWidths = CTRL_CUST_LIST_COLUMN_WIDTHS,
    .permissionSetting = UCFG_CUSTOMER_PERMISSION,
    .noCreateText = "You do not have permission to create a new Customer",
    .cellText = &CellText,
    .newEditor = [] { return static_cast<NX_FrameSet*>(new AP_CustomerFrameSet); },
    .layout = AP_RecordListGridLayout(AP_IDC_CUSTLIST_GRID),
};

}  // namespace

AP_CustomerListFrame::AP_CustomerListFrame() : AP_RecordListFrame(kKind) {}

AP_CustomerListFrame::AP_CustomerListFrame(void* context, AP_PickCallback callback,
                                           int32_t preselectedRecId)
    : AP_RecordListFrame(kKind, context, callback, preselectedRecId) {}

const AP_RecordListKind& AP_CustomerListKind() { return kKind; }

const NX_LayoutRow* AP_CustomerListLayout() { return kKind.layout.data(); }

NX_Filter* AP_CustomerListFilter(const char* searchText) {
  return AP_RecordListFilter(kKind, searchText);
}

NX_String AP_CustomerCellText(NX_Recordset& records, bool nameColumn) {
  const int32_t level = records.FieldI32(kSublevel);
  // A record at level 0 shows kTotalBalance, one at any other level kBalance.
  const NX_FieldValue* value = records.FieldById(nameColumn   ? kName
                                                 : level == 0 ? kTotalBalance
                                                              : kBalance);
  NX_String text;
  if (nameColumn) {
    // Sub-levels beyond the deepest a full name can have are indented as that one.
    const int32_t indent = std::clamp(level, 0, 128);
    // Two blanks per level, so level 3 gives six. The clamp also turns a negative level into 0,
    // which would otherwise become a huge length in the cast to size_t.
    text = NX_String(std::string(2 * static_cast<size_t>(indent), ' ').c_str());
  }
  // Without a value the cell keeps just its indent, or stays empty in the balance column.
  if (value) text += value->Text();
  return text;
}

NX_Frame* AP_NewCustomerPicker(void* context, AP_PickCallback callback, int32_t preselectedRecId) {
  return new AP_CustomerListFrame(context, callback, preselectedRecId);
}

#endif  // NX_BUILD_PDA
