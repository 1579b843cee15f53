// The dialogs, menus and menu bars of the Customers list and the customer editor, the job
// status texts, and their registration with the handheld program: the screens, the main
// window's Customers tile and the customer picker slot.
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/records/AP_CustomerEditor.h"
#include "Pda/records/AP_CustomerList.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"

namespace {

using plat::DialogItemTemplate;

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

// --- The list -------------------------------------------------------------------------------

void AddListResources(plat::HINSTANCE module) {
  std::vector<DialogItemTemplate> items = {
      Item(plat::kStaticClass, kUnnumbered, "Customer List", 0, 0, 0, 80, 20),
      Item(plat::kStaticClass, kUnnumbered, "Look For", 0, 82, 2, 40, 18),
      Item(plat::kEditClass, AP_IDC_CUSTLIST_SEARCH, "",
           plat::WS_BORDER | plat::WS_TABSTOP | plat::ES_AUTOHSCROLL, 124, 2, 68, 18),
      Picture(AP_IDC_CUSTLIST_NEW, "New", 194, 2, 24, true, true),
      Picture(AP_IDC_CUSTLIST_CLOSE, "X", 220, 2, 18, true, false),
      Item(plat::kListViewClass, AP_IDC_CUSTLIST_GRID, "", plat::LVS_REPORT | plat::WS_TABSTOP, 0,
           24, kWidth, 237),
      Item(plat::kEditClass, AP_IDC_CUSTLIST_CELL_EDIT, "", 0, 0, 0, 10, 10, true),
  };
  const int32_t navigation[] = {AP_IDC_CUSTLIST_HOME, AP_IDC_CUSTLIST_LEFT, AP_IDC_CUSTLIST_RIGHT,
                                AP_IDC_CUSTLIST_UP, AP_IDC_CUSTLIST_DOWN};
  for (int32_t i = 0; i < 5; ++i) {
    DialogItemTemplate picture =
        Item(plat::kStaticClass, navigation[i], "", plat::SS_BITMAP | plat::SS_NOTIFY, 4 + 14 * i,
             250, 12, 12, true);
    picture.image = i == 0 ? 0 : kNavigationBitmaps[2 * (i - 1)];
    items.push_back(picture);
  }
  plat::AddDialogResource(module, AP_IDD_CUSTOMER_LIST,
                          NX_HandheldDialog(kWidth, kHeight, std::move(items)));
  for (const uint32_t bitmap : kNavigationBitmaps) {
    int32_t width = 0, height = 0;
    if (!plat::FindBitmapResource(module, bitmap, &width, &height)) {
      plat::AddBitmapResource(module, bitmap, 12, 12);
    }
  }
  plat::AddMenuResource(module, AP_IDR_CUSTOMER_LIST_MENUBAR,
                        {{"File",
                          0,
                          0,
                          {{"New", static_cast<uint32_t>(AP_IDC_CUSTLIST_NEW), 0, {}},
                           {"Close", static_cast<uint32_t>(AP_IDC_CUSTLIST_CLOSE), 0, {}}}}});
  plat::AddMenuBarResource(module, AP_IDR_CUSTOMER_LIST_MENUBAR, {{{0, 0, "File", 0}}});
}

// --- The editor's pages ---------------------------------------------------------------------

// A labelled row of a page: the label (its id, or unnumbered) and the control's top.
struct Row {
  const char* label;
  int32_t labelId;
  int32_t ctrlId;
  int32_t top;
};

std::vector<Row> RowsOf(uint16_t dialogId) {
  switch (dialogId) {
    case AP_IDD_CUSTOMER_CONTACT:
      return {{nullptr, 0, 1114, 24},         {"First Name:", kUnnumbered, 1115, 64},
              {"Last Name:", kUnnumbered, 1116, 84}, {"Contact:", kUnnumbered, 1117, 104},
              {"Phone:", kUnnumbered, 1118, 124},    {"Fax:", kUnnumbered, 1119, 144},
              {"Alt Phone:", kUnnumbered, 1120, 164}};
    case AP_IDD_CUSTOMER_BILL:
    case AP_IDD_CUSTOMER_SHIP: {
      const bool bill = dialogId == AP_IDD_CUSTOMER_BILL;
      const int32_t ids[] = {bill ? 1137 : 1173, bill ? 1127 : 1166, bill ? 1138 : 1167,
                             bill ? 1139 : 1168, bill ? 1140 : 1169, bill ? 1141 : 1170,
                             bill ? 1142 : 1171, bill ? 1143 : 1172};
      const char* labels[] = {"Company:", "Addr1:", "Addr2:",     "Addr3:",
                              "City:",    "State:", "Post Code:", "Country:"};
      std::vector<Row> rows;
      for (int32_t i = 0; i < 8; ++i) {
        const int32_t labelId =
            i == 5 ? (bill ? AP_IDC_CUST_STATE_LABEL_BILL : AP_IDC_CUST_STATE_LABEL_SHIP)
                   : kUnnumbered;
        rows.push_back({labels[i], labelId, ids[i], 24 + 20 * i});
      }
      return rows;
    }
    case AP_IDD_CUSTOMER_SALE:
      return {{"Cust. Type:", kUnnumbered, 1175, 24},
              {"Terms:", kUnnumbered, 1176, 44},
              {"Tax Code:", kUnnumbered, 1178, 64},
              {"Tax Item:", AP_IDC_CUST_TAX_ITEM_LABEL, 1179, 84},
              {"Resale No:", kUnnumbered, 1002, 104},
              {"Credit Limit:", kUnnumbered, 1003, 124},
              {"Balance:", AP_IDC_CUST_BALANCE_LABEL, 1005, 144},
              {"Email:", kUnnumbered, 1028, 164}};
    case AP_IDD_CUSTOMER_JOB:
      return {{"Job Status:", kUnnumbered, 1191, 24}, {"Job Type:", kUnnumbered, 1178, 44},
              {"Start Date:", kUnnumbered, 1002, 64}, {"Proj End:", kUnnumbered, 1003, 84},
              {"End Date:", kUnnumbered, 1004, 104},  {"Description:", kUnnumbered, 1005, 124}};
    default:
      return {};
  }
}

// The binder of a page's bound control.
NX_BinderFunction BinderOf(uint16_t dialogId, int32_t ctrlId) {
  for (const NX_BindingTableRow* row = AP_CustomerBindingTable();
       row->dialogId != NX_TABLE_END; ++row) {
    if (row->dialogId == dialogId && row->ctrlId == ctrlId) return row->binder;
  }
  return nullptr;
}

const char* ClassOf(NX_BinderFunction binder) {
  if (binder == &MakeDateBinding) return plat::kDateTimeClass;
  if (binder == &MakeComboLookupBinding) return plat::kComboBoxClass;
  return plat::kEditClass;
}

DialogItemTemplate BoundItem(uint16_t dialogId, int32_t ctrlId, int32_t x, int32_t y, int32_t cx,
                             int32_t cy) {
  const char* className = ClassOf(BinderOf(dialogId, ctrlId));
  uint32_t style = plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL;
  if (className == plat::kDateTimeClass) style = plat::WS_TABSTOP;
  if (className == plat::kComboBoxClass) {
    style = plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST;
    cy = 100;
  }
  return Item(className, ctrlId, "", style, x, y, cx, cy);
}

const char* CommandText(AP_CustomerCommand command) {
  static const char* const kTexts[kCustomerCommandCount] = {
      "Save",  "Undo",  "New", "X",  "H",   ">",        "<",
      "Notes", "Est",   "Inv", "CM", "Job", "Copy Bill"};
  return kTexts[static_cast<int>(command)];
}

void AddPageDialog(plat::HINSTANCE module, const AP_CustomerPageInfo& info, int32_t index) {
  using C = AP_CustomerCommand;
  const bool notes = info.dialogId == AP_IDD_CUSTOMER_NOTES;
  const bool contact = info.dialogId == AP_IDD_CUSTOMER_CONTACT;
  const auto tappable = [&info](C command) {
    return (info.tapless & (1U << static_cast<int>(command))) == 0;
  };
  std::vector<DialogItemTemplate> items;
  if (notes) {
    items.push_back(Item(plat::kEditClass, 1002, "",
                         plat::WS_BORDER | plat::WS_VSCROLL | plat::ES_MULTILINE, 0, 0, kWidth,
                         237));
  } else {
    // The header strip: title, arrows round the page number, close.
    items.push_back(Item(plat::kStaticClass, kUnnumbered, "Customer Detail", 0, 0, 2, 96, 18));
    if (info.Id(C::PrevPage) != 0) {
      items.push_back(Picture(info.Id(C::PrevPage), "<", 100, 2, 18, true, false));
    } else {
      items.push_back(Picture(AP_IDC_CUST_GREY_ARROW_736, "", 100, 2, 18, false, false));
    }
    const std::string pageNumber = std::to_string(index + 1) + " OF 5";
    items.push_back(Item(plat::kStaticClass, kUnnumbered, pageNumber.c_str(), plat::SS_CENTER, 120,
                         2, 60, 18));
    if (info.Id(C::NextPage) != 0) {
      items.push_back(Picture(info.Id(C::NextPage), ">", 182, 2, 18, true, false));
    } else {
      items.push_back(Picture(AP_IDC_CUST_GREY_ARROW_758, "", 182, 2, 18, false, false));
    }
    items.push_back(Picture(info.Id(C::Close), "X", 220, 2, 18, true, false));
    for (const Row& row : RowsOf(info.dialogId)) {
      if (row.label) {
        items.push_back(Item(plat::kStaticClass, row.labelId, row.label, 0, 4, row.top + 2, 72, 16));
        items.push_back(BoundItem(info.dialogId, row.ctrlId, 78, row.top, 158, 18));
      } else {
        items.push_back(BoundItem(info.dialogId, row.ctrlId, 4, row.top, 232, 18));
      }
    }
    // The foot panel: the heading, the text buttons (hidden until the access state).
    items.push_back(Item(plat::kStaticClass, kUnnumbered, info.heading, 0, 4, 188, 232, 14));
    items.push_back(Item(plat::kButtonClass, info.Id(C::Save), "Save",
                         plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 4, 204, 50, 18, true));
    items.push_back(Item(plat::kButtonClass, info.Id(C::New), "New",
                         plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 58, 204, 50, 18, true));
  }
  // The row of pictures.
  const int32_t pictureTop = notes ? 244 : 228;
  int32_t x = 2;
  const auto add = [&](int32_t id, C command, bool hidden, bool tap) {
    items.push_back(Picture(id, CommandText(command), x, pictureTop, 36, tap, hidden));
    x += 38;
  };
  if (notes) add(info.Id(C::Close), C::Close, false, true);
  if (info.Id(C::Notes) != 0) add(info.Id(C::Notes), C::Notes, contact, true);
  if (info.dialogId == AP_IDD_CUSTOMER_JOB) add(AP_IDC_CUST_NOTES_758, C::Notes, false, true);
  if (contact) add(info.Id(C::NewJob), C::NewJob, true, true);
  for (const C command : {C::CreateEstimate, C::CreateInvoice, C::CreateCreditMemo}) {
    add(info.Id(command), command, contact, tappable(command));
  }
  if (contact) {
    add(AP_IDC_CUST_HOME_736, C::Home, true, true);
  } else {
    add(info.Id(C::Home), C::Home, false, true);
  }
  if (info.Id(C::CopyBillAddress) != 0) {
    add(info.Id(C::CopyBillAddress), C::CopyBillAddress, false, true);
  }
  plat::AddDialogResource(module, info.dialogId,
                          NX_HandheldDialog(kWidth, kHeight, std::move(items)));
}

void AddPageMenuBar(plat::HINSTANCE module, const AP_CustomerPageInfo& info) {
  using C = AP_CustomerCommand;
  const auto entry = [&info](const char* text, C command) {
    return plat::MenuItemTemplate{text, info.Id(command), 0, {}};
  };
  const uint16_t dialog = info.dialogId;
  plat::MenuTemplate menu;
  if (dialog == AP_IDD_CUSTOMER_NOTES) {
    menu.push_back({"File",
                    0,
                    0,
                    {entry("Close", C::Close), entry("Create Credit Memo", C::CreateCreditMemo),
                     entry("Create Invoice", C::CreateInvoice),
                     entry("Create Estimate", C::CreateEstimate)}});
    plat::AddMenuResource(module, info.menuBarId, std::move(menu));
    plat::AddMenuBarResource(module, info.menuBarId, {{{0, 0, "File", 0}}});
    return;
  }
  plat::MenuItemTemplate file{"File", 0, 0,
                              {entry("Save", C::Save), entry("Undo", C::Undo),
                               entry("New", C::New), entry("Close", C::Close)}};
  if (dialog != AP_IDD_CUSTOMER_SHIP && dialog != AP_IDD_CUSTOMER_JOB) {
    file.popup.push_back(entry("Notes...", C::Notes));
  }
  plat::MenuItemTemplate action{"Action", 0, 0,
                                {entry("Create Credit Memo", C::CreateCreditMemo),
                                 entry("Create Invoice", C::CreateInvoice),
                                 entry("Create Estimate", C::CreateEstimate)}};
  if (dialog == AP_IDD_CUSTOMER_CONTACT) action.popup.push_back(entry("New Job", C::NewJob));
  if (dialog != AP_IDD_CUSTOMER_JOB) action.popup.push_back(entry("Notes", C::Notes));
  menu.push_back(std::move(file));
  menu.push_back(std::move(action));
  plat::AddMenuResource(module, info.menuBarId, std::move(menu));
  plat::AddMenuBarResource(module, info.menuBarId, {{{0, 0, "File", 0}, {0, 0, "Action", 1}}});
}

void OpenCustomers(AP_MainFrame& frame) { frame.OpenScreen(new AP_CustomerListFrame); }

void AddNothing(plat::HINSTANCE) {}

}  // namespace

void AP_AddCustomerResources(plat::HINSTANCE module) {
  AddListResources(module);
  for (int32_t i = 0; i < kCustomerPageCount; ++i) {
    AddPageDialog(module, AP_CustomerPages()[i], i);
    AddPageMenuBar(module, AP_CustomerPages()[i]);
  }
  plat::AddStringResource(module, AP_IDS_JOB_STATUS,
                          "None\nPending\nAwarded\nIn Progress\nClosed\nNot Awarded\n");
}

void AP_RegisterCustomerScreens() {
  NX_ScreenInfo list;
  list.name = "AP_CustomerListFrame";
  list.dialogId = AP_IDD_CUSTOMER_LIST;
  list.menuBarId = AP_IDR_CUSTOMER_LIST_MENUBAR;
  list.controls = {{AP_IDC_CUSTLIST_SEARCH, plat::kEditClass},
                   {AP_IDC_CUSTLIST_GRID, plat::kListViewClass},
                   {AP_IDC_CUSTLIST_CELL_EDIT, plat::kEditClass},
                   {AP_IDC_CUSTLIST_NEW, plat::kStaticClass},
                   {AP_IDC_CUSTLIST_CLOSE, plat::kStaticClass},
                   {AP_IDC_CUSTLIST_LEFT, plat::kStaticClass},
                   {AP_IDC_CUSTLIST_RIGHT, plat::kStaticClass},
                   {AP_IDC_CUSTLIST_UP, plat::kStaticClass},
                   {AP_IDC_CUSTLIST_DOWN, plat::kStaticClass}};
  list.commands = {AP_IDC_CUSTLIST_SEARCH, AP_IDC_CUSTLIST_NEW, AP_IDC_CUSTLIST_CLOSE};
  list.layout = AP_CustomerListLayout();
  list.bitmaps.assign(std::begin(kNavigationBitmaps), std::end(kNavigationBitmaps));
  AP_AddScreen(&AP_AddCustomerResources, list);

  static const char* const kPageNames[kCustomerPageCount] = {
      "AP_CustomerContactPage",     "AP_CustomerBillAddressPage", "AP_CustomerShipAddressPage",
      "AP_CustomerSaleDetailsPage", "AP_CustomerJobPage",         "AP_CustomerNotesPage"};
  const NX_BindingTableRow* bindings = AP_CustomerBindingTable();
  for (int32_t i = 0; i < kCustomerPageCount; ++i) {
    const AP_CustomerPageInfo& info = AP_CustomerPages()[i];
    NX_ScreenInfo screen;
    screen.name = kPageNames[i];
    screen.dialogId = info.dialogId;
    screen.menuBarId = info.menuBarId;
    for (const NX_BindingTableRow* row = bindings; row->dialogId != NX_TABLE_END; ++row) {
      if (row->dialogId == info.dialogId) {
        screen.controls.push_back({row->ctrlId, ClassOf(row->binder)});
      }
    }
    for (int c = 0; c < kCustomerCommandCount; ++c) {
      if (info.ids[c] == 0) continue;
      screen.commands.push_back(info.ids[c]);
      const auto command = static_cast<AP_CustomerCommand>(c);
      const bool button = command == AP_CustomerCommand::Save || command == AP_CustomerCommand::New;
      // Undo has no control of its own: the menu carries it.
      if (command == AP_CustomerCommand::Undo) continue;
      screen.controls.push_back({info.ids[c], button ? plat::kButtonClass : plat::kStaticClass});
    }
    screen.layout = AP_CustomerPageLayout(info.dialogId);
    if (info.dialogId == AP_IDD_CUSTOMER_JOB) screen.strings = {AP_IDS_JOB_STATUS};
    AP_AddScreen(&AddNothing, screen);
  }
  AP_AddMainCommand(AP_CMD_CUSTOMERS, &OpenCustomers);
  AP_SetNewPicker(AP_PickerKind::Customer, &AP_NewCustomerPicker);
}
