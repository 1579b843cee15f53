// The dialogs of the Conflicts page (191) and its Summary (192) and Detail (190) tabs.
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminResources.h"
#include "Admin/AP_ConflictsPage.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_Resources.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"

namespace {

using plat::DialogItemTemplate;
using plat::DialogTemplate;

// Builds the page's dialog and its two tab dialogs as templates in memory and registers them under
// the ids by which they are later created. Each builder returns a finished template, and
// AP_AddConflictsResources hands the three to the platform layer. AP_AddConflictsDialogInfo
// separately lists control ids with their window classes, so an id or class changed in a builder
// has to be changed there too.
constexpr int32_t kUnnumbered = -1;
// The page fills the main window's tab; a tab page sits at (10, 30) of the page, inside the
// page's tab control.
constexpr int32_t kPageWidth = 620;
// The lowest row of buttons starts at 405 and is 24 high, so it ends at 429 and fits within this
// height.
constexpr int32_t kPageHeight = 440;
// From x 10 a tab page reaches 610, inside the tab control, which spans 4 to 616.
constexpr int32_t kSubWidth = 600;
// From y 30 a tab page reaches 360; the tab control ends at 370, so the page stays clear of its
// lower edge.
constexpr int32_t kSubHeight = 330;
constexpr uint32_t kButton = plat::BS_PUSHBUTTON | plat::WS_TABSTOP;

// The coordinates are relative to the page; Back to Acknowledge share the row at 380, with Close
// below them at 405.
DialogTemplate ConflictsPage() {
  DialogItemTemplate editTab =
      NX_Control(plat::kButtonClass, AP_IDC_CONFLICT_EDIT_TAB, "Edit Tab", kButton, 10, 405, 80, 24);
  // The flag belongs to the template item, so this button is built by itself and hidden before it
  // joins the list of controls.
  editTab.hidden = true;
  return AP_ChildDialog(kPageWidth, kPageHeight,
               {NX_Control(plat::kTabControlClass, AP_IDC_CONFLICT_TABS, "", plat::WS_TABSTOP, 4,
                           4, 612, 366),
                NX_Control(plat::kButtonClass, AP_IDC_CONFLICT_BACK, "Back", kButton, 10, 380, 80, 24),
                NX_Control(plat::kButtonClass, AP_IDC_CONFLICT_NEXT, "Next", kButton, 95, 380, 80, 24),
                NX_Control(plat::kButtonClass, AP_IDC_CONFLICT_PDA_WINS, "PDA Wins", kButton, 200,
                           380, 90, 24),
                NX_Control(plat::kButtonClass, AP_IDC_CONFLICT_QB_WINS, "QB Wins", kButton, 295, 380,
                           90, 24),
                NX_Control(plat::kButtonClass, AP_IDC_CONFLICT_ACKNOWLEDGE, "Acknowledge", kButton,
                           390, 380, 100, 24),
                NX_Control(plat::kButtonClass, AP_IDC_CONFLICT_CLOSE, "Close", kButton, 520, 405,
                           90, 24),
                editTab});
}

// The list covers the whole tab page. LVS_SHOWSELALWAYS keeps the selected row marked when the
// focus moves to a button.
DialogTemplate ListTab() {
  return AP_ChildDialog(kSubWidth, kSubHeight,
               {NX_Control(plat::kListViewClass, AP_IDC_CONFLICT_LIST, "",
                           plat::LVS_REPORT | plat::LVS_SHOWSELALWAYS | plat::WS_TABSTOP, 0, 0,
                           kSubWidth, kSubHeight)});
}

// The captions carry no id of their own, while the texts filled in at run time do. The doubled
// ampersand shows as one, since a static control takes a single one as a mnemonic mark. The grid
// starts at 78, below the description that ends at 72, and takes the remaining 252.
DialogTemplate DetailTab() {
  return AP_ChildDialog(
      kSubWidth, kSubHeight,
      {NX_Control(plat::kStaticClass, kUnnumbered, "Date && Time:", 0, 0, 0, 80, 16),
       NX_Control(plat::kStaticClass, AP_IDC_CONFLICT_DATE, "", 0, 85, 0, 250, 16),
       NX_Control(plat::kStaticClass, AP_IDC_CONFLICT_POSITION, "", 0, 440, 0, 160, 16),
       NX_Control(plat::kStaticClass, kUnnumbered, "Company:", 0, 0, 20, 80, 16),
       NX_Control(plat::kStaticClass, AP_IDC_CONFLICT_COMPANY, "", 0, 85, 20, 250, 16),
       NX_Control(plat::kStaticClass, AP_IDC_CONFLICT_USER, "", 0, 340, 20, 260, 16),
       NX_Control(plat::kStaticClass, kUnnumbered, "Description:", 0, 0, 40, 80, 16),
       NX_Control(plat::kStaticClass, AP_IDC_CONFLICT_DESC, "", 0, 85, 40, 515, 32),
       NX_Control(plat::kListViewClass, AP_IDC_CONFLICT_GRID, "",
                  plat::LVS_REPORT | plat::WS_TABSTOP, 0, 78, kSubWidth, kSubHeight - 78)});
}

}  // namespace

void AP_AddConflictsResources(plat::HINSTANCE module) {
  plat::AddDialogResource(module, AP_IDD_CONFLICTS_PAGE, ConflictsPage());
  plat::AddDialogResource(module, AP_IDD_CONFLICT_LIST, ListTab());
  plat::AddDialogResource(module, AP_IDD_CONFLICT_DETAIL, DetailTab());
}

// The page's own entry must already be in the list, because it is filled in here and not added;
// without it the page's controls go undescribed. The two tab pages are appended.
void AP_AddConflictsDialogInfo(std::vector<NX_DialogInfo>& list) {
  for (NX_DialogInfo& info : list) {
    if (info.dialogId != AP_IDD_CONFLICTS_PAGE) continue;
    info.controls = {{AP_IDC_CONFLICT_TABS, plat::kTabControlClass},
                     {AP_IDC_CONFLICT_PDA_WINS, plat::kButtonClass},
                     {AP_IDC_CONFLICT_QB_WINS, plat::kButtonClass},
                     {AP_IDC_CONFLICT_ACKNOWLEDGE, plat::kButtonClass},
                     {AP_IDC_CONFLICT_NEXT, plat::kButtonClass},
                     {AP_IDC_CONFLICT_BACK, plat::kButtonClass},
                     {AP_IDC_CONFLICT_CLOSE, plat::kButtonClass}};
  }
  // The additions come after the loop has ended, as push_back may move the vector's elements and
  // would invalidate the loop's iterators.
  NX_DialogInfo summary;
  summary.name = "AP_ConflictListPage";
  summary.dialogId = AP_IDD_CONFLICT_LIST;
  summary.controls = {{AP_IDC_CONFLICT_LIST, plat::kListViewClass}};
  list.push_back(summary);
  NX_DialogInfo detail;
  detail.name = "AP_ConflictDetailPage";
  detail.dialogId = AP_IDD_CONFLICT_DETAIL;
  detail.controls = {{AP_IDC_CONFLICT_DATE, plat::kStaticClass},
                     {AP_IDC_CONFLICT_POSITION, plat::kStaticClass},
                     {AP_IDC_CONFLICT_USER, plat::kStaticClass},
                     {AP_IDC_CONFLICT_COMPANY, plat::kStaticClass},
                     {AP_IDC_CONFLICT_DESC, plat::kStaticClass},
                     {AP_IDC_CONFLICT_GRID, plat::kListViewClass}};
  list.push_back(detail);
}
