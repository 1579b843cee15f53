// The dialogs, menus and menu bars of the Vendors list, the vendor editor and the Accounts
// list, the account type names, and their registration with the handheld program: the
// screens, the main window's Vendors tile and the vendor and account picker slots.
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/records/AP_AccountList.h"
#include "Pda/records/AP_VendorEditor.h"
#include "Pda/records/AP_VendorList.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"

namespace {

using plat::DialogItemTemplate;
using C = AP_VendorCommand;

constexpr int32_t kUnnumbered = -1;
constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 268;
// The navigation pictures of the grid, enabled and disabled.
constexpr uint32_t kNavigationBitmaps[] = {722, 728, 723, 729, 726, 735, 727, 734};

DialogItemTemplate Item(const char* className, int32_t id, const char* text, uint32_t style,
                        int32_t x, int32_t y, int32_t cx, int32_t cy, bool hidden = false) {
  DialogItemTemplate item = NX_Control(className, id, text, style, x, y, cx, cy);
  item.hidden = hidden;
  return item;
}

// A picture that answers taps with its command (a text stands for its bitmap).
DialogItemTemplate Picture(int32_t id, const char* text, int32_t x, int32_t y, int32_t cx,
                           bool tappable, bool hidden) {
  return Item(plat::kStaticClass, id, text,
              plat::SS_CENTER | (tappable ? plat::SS_NOTIFY : 0U), x, y, cx, 18, hidden);
}

plat::MenuItemTemplate Entry(const char* text, int32_t id) {
  return {text, static_cast<uint32_t>(id), 0, {}};
}

// --- The lists ------------------------------------------------------------------------------

void AddVendorListResources(plat::HINSTANCE module) {
  std::vector<DialogItemTemplate> items = {
      Item(plat::kStaticClass, kUnnumbered, "Vendor List", 0, 0, 0, 80, 20),
      Item(plat::kStaticClass, kUnnumbered, "Look For", 0, 82, 2, 40, 18),
      Item(plat::kEditClass, AP_IDC_VENDLIST_SEARCH, "",
           plat::WS_BORDER | plat::WS_TABSTOP | plat::ES_AUTOHSCROLL, 124, 2, 68, 18),
      Picture(AP_IDC_VENDLIST_NEW, "New", 194, 2, 24, true, true),
      Picture(AP_IDC_VENDLIST_CLOSE, "X", 220, 2, 18, true, false),
      Item(plat::kListViewClass, AP_IDC_VENDLIST_GRID, "", plat::LVS_REPORT | plat::WS_TABSTOP, 0,
           24, kWidth, 237, true),
      Item(plat::kEditClass, AP_IDC_VENDLIST_CELL_EDIT, "", 0, 0, 0, 10, 10, true),
  };
  const int32_t navigation[] = {AP_IDC_VENDLIST_HOME, AP_IDC_VENDLIST_LEFT, AP_IDC_VENDLIST_RIGHT,
                                AP_IDC_VENDLIST_UP, AP_IDC_VENDLIST_DOWN};
  for (int32_t i = 0; i < 5; ++i) {
    DialogItemTemplate picture =
        Item(plat::kStaticClass, navigation[i], "", plat::SS_BITMAP | plat::SS_NOTIFY, 4 + 14 * i,
             250, 12, 12, true);
    picture.image = i == 0 ? 0 : kNavigationBitmaps[2 * (i - 1)];
    items.push_back(picture);
  }
  plat::AddDialogResource(module, AP_IDD_VENDOR_LIST,
                          NX_HandheldDialog(kWidth, kHeight, std::move(items)));
  for (const uint32_t bitmap : kNavigationBitmaps) {
    int32_t width = 0, height = 0;
    if (!plat::FindBitmapResource(module, bitmap, &width, &height)) {
      plat::AddBitmapResource(module, bitmap, 12, 12);
    }
  }
  plat::AddMenuResource(module, AP_IDR_VENDOR_LIST_MENUBAR,
                        {{"File",
                          0,
                          0,
                          {Entry("New", AP_IDC_VENDLIST_NEW),
                           Entry("Close", AP_IDC_VENDLIST_CLOSE)}}});
  plat::AddMenuBarResource(module, AP_IDR_VENDOR_LIST_MENUBAR, {{{0, 0, "File", 0}}});
}

void AddAccountListResources(plat::HINSTANCE module) {
  std::vector<DialogItemTemplate> items = {
      Item(plat::kComboBoxClass, AP_IDC_ACCTLIST_TYPE, "",
           plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST, 0, 2, 100, 120),
      Item(plat::kStaticClass, kUnnumbered, "Look For", 0, 102, 2, 40, 18),
      Item(plat::kEditClass, AP_IDC_ACCTLIST_SEARCH, "",
           plat::WS_BORDER | plat::WS_TABSTOP | plat::ES_AUTOHSCROLL, 144, 2, 72, 18),
      Picture(AP_IDC_ACCTLIST_CLOSE, "X", 220, 2, 18, true, false),
      Item(plat::kListViewClass, AP_IDC_ACCTLIST_LIST, "",
           plat::LVS_REPORT | plat::LVS_OWNERDATA | plat::LVS_SINGLESEL |
               plat::LVS_NOCOLUMNHEADER | plat::WS_TABSTOP,
           0, 24, kWidth - 12, 237),
      Item(plat::kScrollBarClass, AP_IDC_ACCTLIST_SCROLL, "", plat::SBS_VERT, kWidth - 12, 24, 12,
           237),
      Picture(AP_IDC_ACCTLIST_PAGE_UP, "^", 200, 250, 18, false, true),
      Picture(AP_IDC_ACCTLIST_PAGE_DOWN, "v", 220, 250, 18, false, true),
  };
  plat::AddDialogResource(module, AP_IDD_ACCOUNT_LIST,
                          NX_HandheldDialog(kWidth, kHeight, std::move(items)));
  plat::AddMenuResource(module, AP_IDR_ACCOUNT_LIST_MENUBAR,
                        {{"File", 0, 0, {Entry("Close", AP_IDC_ACCTLIST_CLOSE)}}});
  plat::AddMenuBarResource(module, AP_IDR_ACCOUNT_LIST_MENUBAR, {{{0, 0, "File", 0}}});
  plat::AddStringResource(module, AP_IDS_ACCOUNT_TYPES,
                          "AccountsPayable\nAccounts Receivable\nBank\nCOGS\nCredit Card\n"
                          "Equity\nExpense\nFixed Asset\nIncome\nLong Term Liability\n"
                          "Other Asset\nOther Current Asset\nOther Current Liability\n"
                          "Other Expense\nOther Income\nNon Posting\n");
}

// --- The editor's pages ---------------------------------------------------------------------

// A labelled row of a page: the label (its id, or unnumbered), the control and its top.
struct Row {
  const char* label;
  int32_t labelId;
  int32_t ctrlId;
  int32_t top;
  bool hidden;
};

std::vector<Row> RowsOf(uint16_t dialogId) {
  switch (dialogId) {
    case AP_IDD_VENDOR_CONTACT:
      return {{"Vendor Name:", kUnnumbered, 1002, 24, false},
              {"Co. Name:", kUnnumbered, 1003, 44, false},
              {"First Name:", kUnnumbered, 1360, 64, false},
              {"Last Name:", kUnnumbered, 1359, 84, false},
              {"Contact:", kUnnumbered, 1358, 104, false},
              {"Phone:", kUnnumbered, 1357, 124, false},
              {"Fax:", kUnnumbered, 1356, 144, false},
              {"Alt Phone:", kUnnumbered, 1355, 164, false}};
    case AP_IDD_VENDOR_ADDRESS:
      return {{"Company:", kUnnumbered, 1362, 24, false},
              {"Addr1:", kUnnumbered, 1363, 44, false},
              {"Addr2:", kUnnumbered, 1364, 64, false},
              {"Addr3:", kUnnumbered, 1365, 84, false},
              {"City:", kUnnumbered, 1366, 104, false},
              {"State:", AP_IDC_VEND_STATE_LABEL, 1367, 124, false},
              {"Post Code:", kUnnumbered, 1368, 144, false},
              {"Country:", kUnnumbered, 1369, 164, false}};
    case AP_IDD_VENDOR_ACCOUNT:
      return {{"Vend. Type:", kUnnumbered, 1399, 22, false},
              {"Terms:", kUnnumbered, 1400, 40, false},
              {"Credit Limit:", kUnnumbered, 1006, 76, false},
              {"Check Name:", kUnnumbered, 1381, 94, false},
              {"Account:", kUnnumbered, 1382, 112, false},
              {"Tax Id:", AP_IDC_VEND_TAX_ID_LABEL, 1383, 130, false},
              {"Email:", kUnnumbered, 1391, 148, false}};
    default:
      return {};
  }
}

// The binder of a page's bound control.
NX_BinderFunction BinderOf(uint16_t dialogId, int32_t ctrlId) {
  for (const NX_BindingTableRow* row = AP_VendorBindingTable(); row->dialogId != NX_TABLE_END;
       ++row) {
    if (row->dialogId == dialogId && row->ctrlId == ctrlId) return row->binder;
  }
  return nullptr;
}

const char* ClassOf(NX_BinderFunction binder) {
  if (binder == &MakeComboLookupBinding) return plat::kComboBoxClass;
  if (binder == &MakeCheckBoxBinding) return plat::kButtonClass;
  return plat::kEditClass;
}

DialogItemTemplate BoundItem(uint16_t dialogId, int32_t ctrlId, int32_t x, int32_t y, int32_t cx,
                             int32_t cy) {
  const char* className = ClassOf(BinderOf(dialogId, ctrlId));
  uint32_t style = plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL;
  if (className == plat::kComboBoxClass) {
    style = plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST;
    cy = 100;
  }
  return Item(className, ctrlId, "", style, x, y, cx, cy);
}

const char* CommandText(C command) {
  static const char* const kTexts[kVendorCommandCount] = {"Save", "Undo",  "New", "X", "H",
                                                          ">",    "<",     "Notes", "PO"};
  return kTexts[static_cast<int>(command)];
}

void AddPageDialog(plat::HINSTANCE module, const AP_VendorPageInfo& info, int32_t index) {
  const bool notes = info.dialogId == AP_IDD_VENDOR_NOTES;
  const bool tappablePO = (info.tapless & (1U << static_cast<int>(C::CreatePO))) == 0;
  std::vector<DialogItemTemplate> items;
  if (notes) {
    items.push_back(Item(plat::kEditClass, 1398, "",
                         plat::WS_BORDER | plat::WS_VSCROLL | plat::ES_MULTILINE, 0, 0,
                         kWidth - 12, 237));
    items.push_back(Item(plat::kScrollBarClass, AP_IDC_VEND_SCROLL_795, "", plat::SBS_VERT,
                         kWidth - 12, 0, 12, 237));
    items.push_back(Item(plat::kButtonClass, info.Id(C::Save), "Save",
                         plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 120, 244, 40, 18));
    items.push_back(Item(plat::kButtonClass, info.Id(C::Undo), "Undo",
                         plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 162, 244, 40, 18, true));
  } else {
    // The header strip: title, arrows round the page number, close.
    items.push_back(Item(plat::kStaticClass, kUnnumbered, "Vendor Detail", 0, 0, 2, 96, 18));
    if (info.Id(C::PrevPage) != 0) {
      items.push_back(Picture(info.Id(C::PrevPage), "<", 100, 2, 18, true, false));
    } else {
      items.push_back(Picture(AP_IDC_VEND_GREY_PREV_790, "", 100, 2, 18, false, false));
    }
    const std::string pageNumber = std::to_string(index + 1) + " OF 3";
    items.push_back(Item(plat::kStaticClass, kUnnumbered, pageNumber.c_str(), plat::SS_CENTER, 120,
                         2, 60, 18));
    if (info.Id(C::NextPage) != 0) {
      items.push_back(Picture(info.Id(C::NextPage), ">", 182, 2, 18, true, false));
    } else {
      items.push_back(Picture(AP_IDC_VEND_GREY_NEXT_794, "", 182, 2, 18, false, false));
    }
    items.push_back(Picture(info.Id(C::Close), "X", 220, 2, 18, true, false));
    for (const Row& row : RowsOf(info.dialogId)) {
      items.push_back(Item(plat::kStaticClass, row.labelId, row.label, 0, 4, row.top + 2, 72, 16));
      items.push_back(BoundItem(info.dialogId, row.ctrlId, 78, row.top, 158, 18));
    }
    if (info.dialogId == AP_IDD_VENDOR_ACCOUNT) {
      // The 1099 box, and the ABN row on its line that nothing shows.
      items.push_back(Item(plat::kButtonClass, 1016, "Vendor 1099",
                           plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, 4, 58, 100, 16));
      items.push_back(
          Item(plat::kStaticClass, AP_IDC_VEND_ABN_LABEL, "ABN:", 0, 110, 58, 30, 16, true));
      items.push_back(Item(plat::kEditClass, AP_IDC_VEND_ABN, "",
                           plat::WS_BORDER | plat::ES_AUTOHSCROLL, 142, 58, 94, 16, true));
    }
    // The foot panel: the heading, the text buttons (New and Save hidden until the access
    // state).
    items.push_back(Item(plat::kStaticClass, kUnnumbered, info.heading, 0, 4, 188, 232, 14));
    items.push_back(Item(plat::kButtonClass, info.Id(C::Undo), "Undo",
                         plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 4, 204, 50, 18));
    items.push_back(Item(plat::kButtonClass, info.Id(C::Save), "Save",
                         plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 58, 204, 50, 18, true));
    items.push_back(Item(plat::kButtonClass, info.Id(C::New), "New",
                         plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 112, 204, 50, 18, true));
  }
  // The row of pictures.
  const int32_t pictureTop = notes ? 244 : 228;
  int32_t x = 2;
  const auto add = [&](int32_t id, C command, bool hidden, bool tap) {
    items.push_back(Picture(id, CommandText(command), x, pictureTop, 36, tap, hidden));
    x += 38;
  };
  if (notes) {
    add(info.Id(C::Close), C::Close, false, true);
    add(info.Id(C::CreatePO), C::CreatePO, true, false);
    add(AP_IDC_VEND_HOME_795, C::Home, true, true);
  } else {
    add(info.Id(C::Notes), C::Notes, false, true);
    add(info.Id(C::CreatePO), C::CreatePO, false, tappablePO);
    add(info.Id(C::Home), C::Home, false, true);
  }
  plat::AddDialogResource(module, info.dialogId,
                          NX_HandheldDialog(kWidth, kHeight, std::move(items)));
}

void AddPageMenuBar(plat::HINSTANCE module, const AP_VendorPageInfo& info) {
  const auto entry = [&info](const char* text, C command) {
    return Entry(text, info.Id(command));
  };
  plat::MenuItemTemplate file{"File", 0, 0, {entry("Save", C::Save), entry("Undo", C::Undo)}};
  if (info.Id(C::New) != 0) file.popup.push_back(entry("New", C::New));
  file.popup.push_back(entry("Close", C::Close));
  plat::MenuItemTemplate action{"Action", 0, 0, {entry("Create PO", C::CreatePO)}};
  if (info.Id(C::Notes) != 0) action.popup.push_back(entry("Notes", C::Notes));
  plat::AddMenuResource(module, info.menuBarId, {std::move(file), std::move(action)});
  plat::AddMenuBarResource(module, info.menuBarId, {{{0, 0, "File", 0}, {0, 0, "Action", 1}}});
}

void OpenVendors(AP_MainFrame& frame) { frame.OpenScreen(new AP_VendorListFrame); }

void AddNothing(plat::HINSTANCE) {}

}  // namespace

void AP_AddVendorResources(plat::HINSTANCE module) {
  AddVendorListResources(module);
  AddAccountListResources(module);
  for (int32_t i = 0; i < kVendorPageCount; ++i) {
    AddPageDialog(module, AP_VendorPages()[i], i);
    AddPageMenuBar(module, AP_VendorPages()[i]);
  }
}

void AP_RegisterVendorScreens() {
  NX_ScreenInfo list;
  list.name = "AP_VendorListFrame";
  list.dialogId = AP_IDD_VENDOR_LIST;
  list.menuBarId = AP_IDR_VENDOR_LIST_MENUBAR;
  list.controls = {{AP_IDC_VENDLIST_SEARCH, plat::kEditClass},
                   {AP_IDC_VENDLIST_GRID, plat::kListViewClass},
                   {AP_IDC_VENDLIST_CELL_EDIT, plat::kEditClass},
                   {AP_IDC_VENDLIST_NEW, plat::kStaticClass},
                   {AP_IDC_VENDLIST_CLOSE, plat::kStaticClass},
                   {AP_IDC_VENDLIST_LEFT, plat::kStaticClass},
                   {AP_IDC_VENDLIST_RIGHT, plat::kStaticClass},
                   {AP_IDC_VENDLIST_UP, plat::kStaticClass},
                   {AP_IDC_VENDLIST_DOWN, plat::kStaticClass}};
  list.commands = {AP_IDC_VENDLIST_SEARCH, AP_IDC_VENDLIST_NEW, AP_IDC_VENDLIST_CLOSE};
  list.layout = AP_VendorListLayout();
  list.bitmaps.assign(std::begin(kNavigationBitmaps), std::end(kNavigationBitmaps));
  AP_AddScreen(&AP_AddVendorResources, list);

  NX_ScreenInfo accounts;
  accounts.name = "AP_AccountListFrame";
  accounts.dialogId = AP_IDD_ACCOUNT_LIST;
  accounts.menuBarId = AP_IDR_ACCOUNT_LIST_MENUBAR;
  accounts.controls = {{AP_IDC_ACCTLIST_TYPE, plat::kComboBoxClass},
                       {AP_IDC_ACCTLIST_SEARCH, plat::kEditClass},
                       {AP_IDC_ACCTLIST_LIST, plat::kListViewClass},
                       {AP_IDC_ACCTLIST_CLOSE, plat::kStaticClass}};
  accounts.commands = {AP_IDC_ACCTLIST_CLOSE, AP_IDC_ACCTLIST_LIST, AP_IDC_ACCTLIST_TYPE};
  accounts.layout = AP_AccountListLayout();
  accounts.strings = {AP_IDS_ACCOUNT_TYPES};
  AP_AddScreen(&AddNothing, accounts);

  static const char* const kPageNames[kVendorPageCount] = {
      "AP_VendorContactPage", "AP_VendorAddressPage", "AP_VendorAccountPage",
      "AP_VendorNotesPage"};
  for (int32_t i = 0; i < kVendorPageCount; ++i) {
    const AP_VendorPageInfo& info = AP_VendorPages()[i];
    NX_ScreenInfo screen;
    screen.name = kPageNames[i];
    screen.dialogId = info.dialogId;
    screen.menuBarId = info.menuBarId;
    for (const NX_BindingTableRow* row = AP_VendorBindingTable(); row->dialogId != NX_TABLE_END;
         ++row) {
      if (row->dialogId == info.dialogId) {
        screen.controls.push_back({row->ctrlId, ClassOf(row->binder)});
      }
    }
    for (int c = 0; c < kVendorCommandCount; ++c) {
      if (info.ids[c] == 0) continue;
      screen.commands.push_back(info.ids[c]);
      const auto command = static_cast<C>(c);
      const bool button = command == C::Save || command == C::New || command == C::Undo;
      screen.controls.push_back({info.ids[c], button ? plat::kButtonClass : plat::kStaticClass});
    }
    screen.layout = AP_VendorPageLayout(info.dialogId);
    AP_AddScreen(&AddNothing, screen);
  }
  AP_AddMainCommand(AP_CMD_VENDORS, &OpenVendors);
  AP_SetNewPicker(AP_PickerKind::Vendor, &AP_NewVendorPicker);
  AP_SetNewKindPicker(AP_PickerKind::Account, &AP_NewAccountPicker);
}
