// The dialogs, menus and menu bars of the Vendors list, the vendor editor and the Accounts
// list, the account type names, and their registration with the handheld program: the
// screens, the main window's Vendors tile and the vendor and account picker slots.
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_RecordResources.h"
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

constexpr int32_t kUnnumbered = AP_UNNUMBERED;
constexpr int32_t kWidth = AP_DIALOG_WIDTH;

// A menu leaf: no flags and an empty popup. Callers pass the id of the matching button or picture,
// so menu and tap share one command.
plat::MenuItemTemplate Entry(const char* text, int32_t id) {
  return {text, static_cast<uint32_t>(id), 0, {}};
}

// --- The lists ------------------------------------------------------------------------------

void AddAccountListResources(plat::HINSTANCE module) {
  // The list ends at kWidth - 12, where the 12 wide scroll bar begins. LVS_OWNERDATA means that
  // the list view stores no rows and asks its owner for the texts it draws. The page pictures
  // start hidden and take no tap; at top 250 they lie over the list, which reaches down to 24 +
  // 237 = 261.
  std::vector<DialogItemTemplate> items = {
      AP_DialogItem(plat::kComboBoxClass, AP_IDC_ACCTLIST_TYPE, "",
                    plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST, 0, 2, 100, 120),
      AP_DialogItem(plat::kStaticClass, kUnnumbered, "Look For", 0, 102, 2, 40, 18),
      AP_DialogItem(plat::kEditClass, AP_IDC_ACCTLIST_SEARCH, "",
                    plat::WS_BORDER | plat::WS_TABSTOP | plat::ES_AUTOHSCROLL, 144, 2, 72, 18),
      AP_Picture(AP_IDC_ACCTLIST_CLOSE, "X", 220, 2, 18, true, false),
      AP_DialogItem(plat::kListViewClass, AP_IDC_ACCTLIST_LIST, "",
                    plat::LVS_REPORT | plat::LVS_OWNERDATA | plat::LVS_SINGLESEL |
                        plat::LVS_NOCOLUMNHEADER | plat::WS_TABSTOP,
                    0, 24, kWidth - 12, 237),
      AP_DialogItem(plat::kScrollBarClass, AP_IDC_ACCTLIST_SCROLL, "", plat::SBS_VERT, kWidth - 12,
                    24, 12, 237),
      AP_Picture(AP_IDC_ACCTLIST_PAGE_UP, "^", 200, 250, 18, false, true),
      AP_Picture(AP_IDC_ACCTLIST_PAGE_DOWN, "v", 220, 250, 18, false, true),
  };
  plat::AddDialogResource(module, AP_IDD_ACCOUNT_LIST,
                          NX_HandheldDialog(kWidth, AP_DIALOG_HEIGHT, std::move(items)));
  // Menu and menu bar share one id. The last number of a bar entry is the position of its popup in
  // the menu, here 0 for File.
  plat::AddMenuResource(module, AP_IDR_ACCOUNT_LIST_MENUBAR,
                        {{"File", 0, 0, {Entry("Close", AP_IDC_ACCTLIST_CLOSE)}}});
  plat::AddMenuBarResource(module, AP_IDR_ACCOUNT_LIST_MENUBAR, {{{0, 0, "File", 0}}});
  // One string holds all 16 names, each closed by a line break, the last one too. Without its
  // break a name would run into the next.
  plat::AddStringResource(module, AP_IDS_ACCOUNT_TYPES,
                          "AccountsPayable\nAccounts Receivable\nBank\nCOGS\nCredit Card\n"
                          "Equity\nExpense\nFixed Asset\nIncome\nLong Term Liability\n"
                          "Other Asset\nOther Current Asset\nOther Current Liability\n"
                          "Other Expense\nOther Income\nNon Posting\n");
}

// --- The editor's pages ---------------------------------------------------------------------

std::vector<AP_PageRow> RowsOf(uint16_t dialogId) {
  // A row is caption, caption id, edit id and top. A caption gets an id where a page works on it
  // at run time: the address page sets the state caption, the account page shows the tax id
  // caption.
  switch (dialogId) {
    case AP_IDD_VENDOR_CONTACT:
      // The tops step by 20 here and on the address page, and from the second row on they repeat
      // the tops in the page's layout rows, so a moved row has to change in both places.
      return {{"Vendor Name:", kUnnumbered, 1002, 24}, {"Co. Name:", kUnnumbered, 1003, 44},
              {"First Name:", kUnnumbered, 1360, 64},  {"Last Name:", kUnnumbered, 1359, 84},
              {"Contact:", kUnnumbered, 1358, 104},    {"Phone:", kUnnumbered, 1357, 124},
              {"Fax:", kUnnumbered, 1356, 144},        {"Alt Phone:", kUnnumbered, 1355, 164}};
    case AP_IDD_VENDOR_ADDRESS:
      return {
          {"Company:", kUnnumbered, 1362, 24},    {"Addr1:", kUnnumbered, 1363, 44},
          {"Addr2:", kUnnumbered, 1364, 64},      {"Addr3:", kUnnumbered, 1365, 84},
          {"City:", kUnnumbered, 1366, 104},      {"State:", AP_IDC_VEND_STATE_LABEL, 1367, 124},
          {"Post Code:", kUnnumbered, 1368, 144}, {"Country:", kUnnumbered, 1369, 164}};
    case AP_IDD_VENDOR_ACCOUNT:
      return {{"Vend. Type:", kUnnumbered, 1399, 22},
              {"Terms:", kUnnumbered, 1400, 40},
              {"Credit Limit:", kUnnumbered, 1006, 76},
              {"Check Name:", kUnnumbered, 1381, 94},
              {"Account:", kUnnumbered, 1382, 112},
              {"Tax Id:", AP_IDC_VEND_TAX_ID_LABEL, 1383, 130},
              {"Email:", kUnnumbered, 1391, 148}};
    default:
      return {};
  }
}

const char* CommandText(C command) {
  // Indexed by the command number, so the order must follow AP_VendorCommand, from Save at 0 to
  // CreatePO at 8. With the size fixed, a forgotten text would leave a null pointer and still
  // build.
  static const char* const kTexts[kVendorCommandCount] = {"Save", "Undo", "New",   "X", "H",
                                                          ">",    "<",    "Notes", "PO"};
  return kTexts[static_cast<int>(command)];
}

void AddPageDialog(plat::HINSTANCE module, const AP_VendorPageInfo& info, int32_t index) {
  const bool notes = info.dialogId == AP_IDD_VENDOR_NOTES;
  // The notes page has CreatePO's bit in its mask, so 256 & 256 is not 0 and this is false. The
  // other pages have mask 0 and get true.
  const bool tappablePO = (info.tapless & (1U << static_cast<int>(C::CreatePO))) == 0;
  std::vector<DialogItemTemplate> items;
  if (notes) {
    items.push_back(AP_DialogItem(plat::kEditClass, 1398, "",
                                  plat::WS_BORDER | plat::WS_VSCROLL | plat::ES_MULTILINE, 0, 0,
                                  kWidth - 12, 237));
    items.push_back(AP_DialogItem(plat::kScrollBarClass, AP_IDC_VEND_SCROLL_795, "", plat::SBS_VERT,
                                  kWidth - 12, 0, 12, 237));
    // Save starts visible and Undo hidden, but AP_VendorNotesPage hides both once its access state
    // is known.
    items.push_back(AP_DialogItem(plat::kButtonClass, info.Id(C::Save), "Save",
                                  plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 120, 244, 40, 18));
    items.push_back(AP_DialogItem(plat::kButtonClass, info.Id(C::Undo), "Undo",
                                  plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 162, 244, 40, 18, true));
  } else {
    // Three pages get this header, with indexes 0 to 2; the notes page at index 3 takes the other
    // branch. The grey ids belong to the two ends of the row, where the page info has no previous
    // (790) or no next (794) command.
    AP_AddPageHeader(items, info, "Vendor Detail", index, 3, AP_IDC_VEND_GREY_PREV_790,
                     AP_IDC_VEND_GREY_NEXT_794);
    for (const AP_PageRow& row : RowsOf(info.dialogId)) {
      AP_AddPageRow(items, AP_VendorEditorKind(), info.dialogId, row);
    }
    if (info.dialogId == AP_IDD_VENDOR_ACCOUNT) {
      // The 1099 box, and the ABN row on its line that nothing shows.
      items.push_back(AP_DialogItem(plat::kButtonClass, 1016, "Vendor 1099",
                                    plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, 4, 58, 100, 16));
      // Both ABN items start hidden, and kLayout794 keeps them so. The 1099 box ends at 4 + 100 =
      // 104, clear of this caption at 110.
      items.push_back(AP_DialogItem(plat::kStaticClass, AP_IDC_VEND_ABN_LABEL, "ABN:", 0, 110, 58,
                                    30, 16, true));
      items.push_back(AP_DialogItem(plat::kEditClass, AP_IDC_VEND_ABN, "",
                                    plat::WS_BORDER | plat::ES_AUTOHSCROLL, 142, 58, 94, 16, true));
    }
    // The foot panel: the heading, the text buttons (New and Save hidden until the access
    // state).
    items.push_back(
        AP_DialogItem(plat::kStaticClass, kUnnumbered, info.heading, 0, 4, 188, 232, 14));
    items.push_back(AP_DialogItem(plat::kButtonClass, info.Id(C::Undo), "Undo",
                                  plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 4, 204, 50, 18));
    items.push_back(AP_DialogItem(plat::kButtonClass, info.Id(C::Save), "Save",
                                  plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 58, 204, 50, 18, true));
    items.push_back(AP_DialogItem(plat::kButtonClass, info.Id(C::New), "New",
                                  plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 112, 204, 50, 18, true));
  }
  // The row of pictures.
  const int32_t pictureTop = notes ? 244 : 228;
  int32_t x = 2;
  const auto add = [&](int32_t id, C command, bool hidden, bool tap) {
    items.push_back(AP_Picture(id, CommandText(command), x, pictureTop, 36, tap, hidden));
    // Pictures are 36 wide and 38 apart, so the order of the calls sets the places 2, 40 and 78. A
    // hidden picture takes up its place too. On the notes page the last one ends at 78 + 36 = 114,
    // just left of Save at 120.
    x += 38;
  };
  if (notes) {
    add(info.Id(C::Close), C::Close, false, true);
    add(info.Id(C::CreatePO), C::CreatePO, true, false);
    // The page info has 0 for Home on the notes page, so the picture takes an id of its own.
    add(AP_IDC_VEND_HOME_795, C::Home, true, true);
  } else {
    add(info.Id(C::Notes), C::Notes, false, true);
    add(info.Id(C::CreatePO), C::CreatePO, false, tappablePO);
    add(info.Id(C::Home), C::Home, false, true);
  }
  plat::AddDialogResource(module, info.dialogId,
                          NX_HandheldDialog(kWidth, AP_DIALOG_HEIGHT, std::move(items)));
}

void AddPageMenuBar(plat::HINSTANCE module, const AP_VendorPageInfo& info) {
  // The ids come from the page, so one text sends a different command on each page: Save is 1352
  // on 790 and 1387 on 794.
  const auto entry = [&info](const char* text, C command) { return Entry(text, info.Id(command)); };
  plat::MenuItemTemplate file{"File", 0, 0, {entry("Save", C::Save), entry("Undo", C::Undo)}};
  // An id of 0 means that the page has no such command. The notes page therefore gets no New entry
  // and, further down, no Notes entry.
  if (info.Id(C::New) != 0) file.popup.push_back(entry("New", C::New));
  file.popup.push_back(entry("Close", C::Close));
  plat::MenuItemTemplate action{"Action", 0, 0, {entry("Create PO", C::CreatePO)}};
  if (info.Id(C::Notes) != 0) action.popup.push_back(entry("Notes", C::Notes));
  plat::AddMenuResource(module, info.menuBarId, {std::move(file), std::move(action)});
  plat::AddMenuBarResource(module, info.menuBarId, {{{0, 0, "File", 0}, {0, 0, "Action", 1}}});
}

void OpenVendors(AP_MainFrame& frame) { frame.OpenScreen(new AP_VendorListFrame); }

// Given to the screens whose resources AP_AddVendorResources already adds with the Vendors list;
// passing that function again would add the same dialogs twice.
void AddNothing(plat::HINSTANCE) {}

}  // namespace

void AP_AddVendorResources(plat::HINSTANCE module) {
  AP_AddRecordListResources(module, AP_VendorListKind(), "Vendor List", true);
  AddAccountListResources(module);
  // i also goes into the page header as the page's index, so the loop has to follow page order.
  for (int32_t i = 0; i < kVendorPageCount; ++i) {
    AddPageDialog(module, AP_VendorPages()[i], i);
    AddPageMenuBar(module, AP_VendorPages()[i]);
  }
}

void AP_RegisterVendorScreens() {
  // This one registration carries the resources of the Vendors list, the Accounts list and the
  // four editor pages.
  AP_AddScreen(&AP_AddVendorResources,
               AP_RecordListScreen(AP_VendorListKind(), "AP_VendorListFrame"));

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
      "AP_VendorContactPage", "AP_VendorAddressPage", "AP_VendorAccountPage", "AP_VendorNotesPage"};
  for (int32_t i = 0; i < kVendorPageCount; ++i) {
    // kPageNames runs parallel to AP_VendorPages, so a page that moves has to move in both.
    AP_AddScreen(&AddNothing, AP_RecordPageScreen(AP_VendorEditorKind(), AP_VendorPages()[i],
                                                  kPageNames[i], kVendorCommandCount, true));
  }
  // The tile command and the two picker slots let other screens open these lists without naming
  // their classes.
  AP_AddMainCommand(AP_CMD_VENDORS, &OpenVendors);
  AP_SetNewPicker(AP_PickerKind::Vendor, &AP_NewVendorPicker);
  AP_SetNewKindPicker(AP_PickerKind::Account, &AP_NewAccountPicker);
}
