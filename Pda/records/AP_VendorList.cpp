/*
 * Describes the Vendors list as data for the shared list frame. One constant kind names the
 * controls, the table, the search index, the cell text function and the editor to open. Both
 * constructors, the filter and the picker factory work from that kind, so browsing and picking
 * show the same columns and search alike.
 */
#include "Pda/records/AP_VendorList.h"

#ifdef NX_BUILD_PDA

#include "Pda/core/AP_EditPolicy.h"
#include "Pda/records/AP_VendorEditor.h"
#include "datamodel/UserPermissions.h"

namespace {

constexpr int32_t kName = 6909;
constexpr int32_t kBalance = 6941;

NX_String CellText(NX_Recordset& records, bool nameColumn, int32_t permission) {
  // The name is shown to everyone who gets the list; any other column counts as the balance and
  // becomes "N/A" without the right to see it, before the field is read.
  if (!nameColumn && !AP_MaySeeBalance(permission)) return NX_String("N/A");
  return records.FieldText(nameColumn ? kName : kBalance);
}

// Sorted and searched by the name (6909) through its like index.
const AP_RecordListKind kKind = {
    .dialogId = AP_IDD_VENDOR_LIST,
    .menuBarId = AP_IDR_VENDOR_LIST_MENUBAR,
    .title = "Vendors",
    .searchId = AP_IDC_VENDLIST_SEARCH,
    .gridId = AP_IDC_VENDLIST_GRID,
    .cellEditId = AP_IDC_VENDLIST_CELL_EDIT,
    .newId = AP_IDC_VENDLIST_NEW,
    .closeId = AP_IDC_VENDLIST_CLOSE,
    .homeId = AP_IDC_VENDLIST_HOME,
    .leftId = AP_IDC_VENDLIST_LEFT,
    .rightId = AP_IDC_VENDLIST_RIGHT,
    .upId = AP_IDC_VENDLIST_UP,
    .downId = AP_IDC_VENDLIST_DOWN,
    .tableId = 6900,
    .recIdField = 6901,
    .searchField = 6909,
    .searchLikeIndex = 6947,
    .ctrlRecId = CTRL_VENDOR_REC_ID,
    .ctrlFirstColumn = CTRL_VENDOR_COLUMN,
    .ctrlWidths = CTRL_VEND_LIST_COLUMN_WIDTHS,
    .permissionSetting = UCFG_VENDOR_PERMISSION,
    .noCreateText = "You do not have permission to create new Vendors",
    .cellText = &CellText,
    .newEditor = [] { return static_cast<NX_FrameSet*>(new AP_VendorFrameSet); },
    .layout = AP_RecordListGridLayout(AP_IDC_VENDLIST_GRID),
};

}  // namespace

AP_VendorListFrame::AP_VendorListFrame() : AP_RecordListFrame(kKind) {}

AP_VendorListFrame::AP_VendorListFrame(void* context, AP_PickCallback callback,
                                       int32_t preselectedRecId)
    : AP_RecordListFrame(kKind, context, callback, preselectedRecId) {}

const AP_RecordListKind& AP_VendorListKind() { return kKind; }

// The pointer goes into kKind's own storage, which lives as long as the program, so callers must
// not free it.
const NX_LayoutRow* AP_VendorListLayout() { return kKind.layout.data(); }

NX_Filter* AP_VendorListFilter(const char* searchText) {
  return AP_RecordListFilter(kKind, searchText);
}

NX_Frame* AP_NewVendorPicker(void* context, AP_PickCallback callback, int32_t preselectedRecId) {
  return new AP_VendorListFrame(context, callback, preselectedRecId);
}

#endif  // NX_BUILD_PDA
