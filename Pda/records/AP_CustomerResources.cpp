// The dialogs, menus and menu bars of the Customers list and the customer editor, the job
// status texts, and their registration with the handheld program: the screens, the main
// window's Customers tile and the customer picker slot.
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_RecordResources.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/records/AP_CustomerEditor.h"
#include "Pda/records/AP_CustomerList.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"

namespace {

using plat::DialogItemTemplate;

// Used for labels without an id of their own; the State, Tax Item and Balance labels carry a named
// id instead.
constexpr int32_t kUnnumbered = AP_UNNUMBERED;

// --- The editor's pages ---------------------------------------------------------------------

std::vector<AP_PageRow> RowsOf(uint16_t dialogId) {
  // Gives the label and edit rows of a page as label text, label id, control id and top. A dialog
  // without rows, such as Notes, gets an empty list.
  switch (dialogId) {
    case AP_IDD_CUSTOMER_CONTACT:
      // The row at top 24 comes without a label: its text is null and its label id is 0, not
      // kUnnumbered.
      return {{nullptr, 0, 1114, 24},
              {"First Name:", kUnnumbered, 1115, 64},
              {"Last Name:", kUnnumbered, 1116, 84},
              {"Contact:", kUnnumbered, 1117, 104},
              {"Phone:", kUnnumbered, 1118, 124},
              {"Fax:", kUnnumbered, 1119, 144},
              {"Alt Phone:", kUnnumbered, 1120, 164}};
    case AP_IDD_CUSTOMER_BILL:
    case AP_IDD_CUSTOMER_SHIP: {
      // Both address pages share the eight labels and tops, so the flag picks nothing but ids.
      const bool bill = dialogId == AP_IDD_CUSTOMER_BILL;
      const int32_t ids[] = {bill ? 1137 : 1173, bill ? 1127 : 1166, bill ? 1138 : 1167,
                             bill ? 1139 : 1168, bill ? 1140 : 1169, bill ? 1141 : 1170,
                             bill ? 1142 : 1171, bill ? 1143 : 1172};
      const char* labels[] = {
          "Company:", "Addr1:", "Addr2:", "Addr3:", "City:", "State:", "Post Code:", "Country:"};
      std::vector<AP_PageRow> rows;
      for (int32_t i = 0; i < 8; ++i) {
        // State (index 5) is the one address row whose label has its own id, a different one on
        // each page.
        const int32_t labelId =
            i == 5 ? (bill ? AP_IDC_CUST_STATE_LABEL_BILL : AP_IDC_CUST_STATE_LABEL_SHIP)
                   : kUnnumbered;
        // Rows stand 20 apart from 24 down, the same grid as the other pages: Company at 24, State
        // (i = 5) at 124, Country (i = 7) at 164.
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

// The command's enum value is the index here, so the texts must keep the order of
// AP_CustomerCommand. If the count grows without a new text, the last entries are null.
const char* CommandText(AP_CustomerCommand command) {
  static const char* const kTexts[kCustomerCommandCount] = {
      "Save", "Undo", "New", "X", "H", ">", "<", "Notes", "Est", "Inv", "CM", "Job", "Copy Bill"};
  return kTexts[static_cast<int>(command)];
}

// Collects the page's items from top to bottom and registers them under the page's dialog id.
// Notes is one large edit with pictures under it; the other pages get a header, rows, a foot panel
// and then the pictures.
void AddPageDialog(plat::HINSTANCE module, const AP_CustomerPageInfo& info, int32_t index) {
  using C = AP_CustomerCommand;
  const bool notes = info.dialogId == AP_IDD_CUSTOMER_NOTES;
  const bool contact = info.dialogId == AP_IDD_CUSTOMER_CONTACT;
  // In the tapless mask, bit n stands for the command with enum value n, and a set bit means the
  // picture takes no tap. The command at value 8, for instance, is tested with 0x100.
  const auto tappable = [&info](C command) {
    return (info.tapless & (1U << static_cast<int>(command))) == 0;
  };
  std::vector<DialogItemTemplate> items;
  if (notes) {
    items.push_back(AP_DialogItem(plat::kEditClass, 1002, "",
                                  plat::WS_BORDER | plat::WS_VSCROLL | plat::ES_MULTILINE, 0, 0,
                                  AP_DIALOG_WIDTH, 237));
  } else {
    AP_AddPageHeader(items, info, "Customer Detail", index, 5, AP_IDC_CUST_GREY_ARROW_736,
                     AP_IDC_CUST_GREY_ARROW_758);
    for (const AP_PageRow& row : RowsOf(info.dialogId)) {
      AP_AddPageRow(items, AP_CustomerEditorKind(), info.dialogId, row);
    }
    // The foot panel: the heading, the text buttons (hidden until the access state).
    items.push_back(
        AP_DialogItem(plat::kStaticClass, kUnnumbered, info.heading, 0, 4, 188, 232, 14));
    items.push_back(AP_DialogItem(plat::kButtonClass, info.Id(C::Save), "Save",
                                  plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 4, 204, 50, 18, true));
    items.push_back(AP_DialogItem(plat::kButtonClass, info.Id(C::New), "New",
                                  plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 58, 204, 50, 18, true));
  }
  // The row of pictures.
  const int32_t pictureTop = notes ? 244 : 228;
  int32_t x = 2;
  // x moves on only when a picture is added, so a command the page lacks leaves no gap: the
  // pictures land at 2, 40, 78 and so on.
  const auto add = [&](int32_t id, C command, bool hidden, bool tap) {
    items.push_back(AP_Picture(id, CommandText(command), x, pictureTop, 36, tap, hidden));
    x += 38;
  };
  if (notes) add(info.Id(C::Close), C::Close, false, true);
  // An id of 0 means the page has no such command. On the contact page the picture starts hidden.
  if (info.Id(C::Notes) != 0) add(info.Id(C::Notes), C::Notes, contact, true);
  // The job page adds its Notes picture under a fixed id, apart from the id in the page table.
  if (info.dialogId == AP_IDD_CUSTOMER_JOB) add(AP_IDC_CUST_NOTES_758, C::Notes, false, true);
  if (contact) add(info.Id(C::NewJob), C::NewJob, true, true);
  // These three are added without a test for id 0, so each page's table row needs ids for them.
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
                          NX_HandheldDialog(AP_DIALOG_WIDTH, AP_DIALOG_HEIGHT, std::move(items)));
}

// Registers a menu and its menu bar under the same id. The entries take their ids from the page
// table, so a menu choice sends the same command id as the page's own control for it.
void AddPageMenuBar(plat::HINSTANCE module, const AP_CustomerPageInfo& info) {
  using C = AP_CustomerCommand;
  const auto entry = [&info](const char* text, C command) {
    return plat::MenuItemTemplate{text, info.Id(command), 0, {}};
  };
  const uint16_t dialog = info.dialogId;
  plat::MenuTemplate menu;
  // The Notes page has no Save, Undo or New; its single File menu holds Close and the create
  // commands.
  if (dialog == AP_IDD_CUSTOMER_NOTES) {
    menu.push_back(
        {"File",
         0,
         0,
         {entry("Close", C::Close), entry("Create Credit Memo", C::CreateCreditMemo),
          entry("Create Invoice", C::CreateInvoice), entry("Create Estimate", C::CreateEstimate)}});
    plat::AddMenuResource(module, info.menuBarId, std::move(menu));
    plat::AddMenuBarResource(module, info.menuBarId, {{{0, 0, "File", 0}}});
    return;
  }
  plat::MenuItemTemplate file{"File",
                              0,
                              0,
                              {entry("Save", C::Save), entry("Undo", C::Undo), entry("New", C::New),
                               entry("Close", C::Close)}};
  // Ship offers Notes under Action alone, and Job in neither menu.
  if (dialog != AP_IDD_CUSTOMER_SHIP && dialog != AP_IDD_CUSTOMER_JOB) {
    file.popup.push_back(entry("Notes...", C::Notes));
  }
  plat::MenuItemTemplate action{
      "Action",
      0,
      0,
      {entry("Create Credit Memo", C::CreateCreditMemo), entry("Create Invoice", C::CreateInvoice),
       entry("Create Estimate", C::CreateEstimate)}};
  if (dialog == AP_IDD_CUSTOMER_CONTACT) action.popup.push_back(entry("New Job", C::NewJob));
  if (dialog != AP_IDD_CUSTOMER_JOB) action.popup.push_back(entry("Notes", C::Notes));
  menu.push_back(std::move(file));
  menu.push_back(std::move(action));
  plat::AddMenuResource(module, info.menuBarId, std::move(menu));
  // The last number of each bar button matches the order in which the popups were pushed: File 0,
  // Action 1.
  plat::AddMenuBarResource(module, info.menuBarId, {{{0, 0, "File", 0}, {0, 0, "Action", 1}}});
}

void OpenCustomers(AP_MainFrame& frame) { frame.OpenScreen(new AP_CustomerListFrame); }

// Stands in as the resource function of the page screens, whose resources AP_AddCustomerResources
// already adds along with the list.
void AddNothing(plat::HINSTANCE) {}

}  // namespace

void AP_AddCustomerResources(plat::HINSTANCE module) {
  AP_AddRecordListResources(module, AP_CustomerListKind(), "Customer List", false);
  // The index goes into the page header, so the table's order is also the order shown there.
  for (int32_t i = 0; i < kCustomerPageCount; ++i) {
    AddPageDialog(module, AP_CustomerPages()[i], i);
    AddPageMenuBar(module, AP_CustomerPages()[i]);
  }
  // One string holds the six status texts, each ended by a line break, the last one included.
  plat::AddStringResource(module, AP_IDS_JOB_STATUS,
                          "None\nPending\nAwarded\nIn Progress\nClosed\nNot Awarded\n");
}

void AP_RegisterCustomerScreens() {
  AP_AddScreen(&AP_AddCustomerResources,
               AP_RecordListScreen(AP_CustomerListKind(), "AP_CustomerListFrame"));
  // The names are matched to AP_CustomerPages by index; reordering one list means reordering the
  // other.
  static const char* const kPageNames[kCustomerPageCount] = {
      "AP_CustomerContactPage",     "AP_CustomerBillAddressPage", "AP_CustomerShipAddressPage",
      "AP_CustomerSaleDetailsPage", "AP_CustomerJobPage",         "AP_CustomerNotesPage"};
  for (int32_t i = 0; i < kCustomerPageCount; ++i) {
    const AP_CustomerPageInfo& info = AP_CustomerPages()[i];
    NX_ScreenInfo screen = AP_RecordPageScreen(AP_CustomerEditorKind(), info, kPageNames[i],
                                               kCustomerCommandCount, false);
    // Job is the one page that declares a string resource, the status texts.
    if (info.dialogId == AP_IDD_CUSTOMER_JOB) screen.strings = {AP_IDS_JOB_STATUS};
    AP_AddScreen(&AddNothing, screen);
  }
  AP_AddMainCommand(AP_CMD_CUSTOMERS, &OpenCustomers);
  AP_SetNewPicker(AP_PickerKind::Customer, &AP_NewCustomerPicker);
}
