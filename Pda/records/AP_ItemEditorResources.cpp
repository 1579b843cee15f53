// The dialogs and menu bars of the three item editors' pages, and their registration as
// screens with the handheld program.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_RecordResources.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/records/AP_ItemEditor.h"
#include "Pda/records/AP_ItemList.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"

namespace {

using plat::DialogItemTemplate;
using C = AP_ItemCommand;

// The label of a bound field.
const char* LabelOf(int32_t tableId, int32_t fieldId) {
  // Labels go by the offset in the item table, the reverse of AP_ItemEditorInfo::Field. Table 2900
  // numbers some of its fields differently, so its own list is tried first: field 2921 has offset
  // 21 and gives "Price:", while offset 21 in another table gives "Desc:".
  const int32_t offset = fieldId - tableId;
  if (tableId == 2900) {
    switch (offset) {
      case 9: return "Bar Code:";
      case 20: case 24: return "Desc:";
      case 21: return "Price:";
      case 22: return "Income:";
      case 25: return "Cost:";
      case 26: return "COGS:";
      case 28: return "Pref. Vendor:";
      case 30: return "Asset:";
      case 32: return "Reorder Pt:";
      case 33: return "On Hand:";
      // Offsets not listed here go on to the shared list below, which is how table 2900 gets
      // "Name:" for offset 10. A new field of this table whose offset means something else there
      // needs its own case here.
      default: break;
    }
  }
  switch (offset) {
    case 10: return "Name:";
    case 13: return "Sub Item of:";
    case 16: return "Tax:";
    case 18: return "Purch. Tax:";
    case 21: case 27: case 31: return "Desc:";
    case 23: case 28: return "Price:";
    case 25: return "Account:";
    case 29: return "Income:";
    case 32: return "Cost:";
    case 33: return "Expense:";
    case 35: return "Pref. Vendor:";
    default: return "";
  }
}

// The check boxes' captions.
const char* CheckCaption(int32_t ctrlId, int32_t offset) {
  // Offset 22 is tested first, so the control id then only picks the wording. Control 1016 gives
  // "%" with offset 22 but "Specific Job" with another offset.
  if (offset == 22) return ctrlId == 1017 ? "Percent" : "%";
  return ctrlId == 1016 || ctrlId == 1262 ? "Specific Job" : "SubContractor?";
}

// The top a page's layout gives a control, -1 when it keeps the dialog's.
int32_t LayoutTop(uint16_t dialogId, int32_t ctrlId) {
  for (const NX_LayoutRow* row = AP_ItemPageLayout(dialogId); row->controlId != NX_LAYOUT_END;
       ++row) {
    if (row->controlId == ctrlId) return row->placement[0].top;
  }
  // Callers test for a negative top, so a control placed at 0 still counts as placed.
  return -1;
}

// Builds one page's dialog, menu and menu bar from the editor's tables. `index` is the page's
// zero-based place in `editor.pages`, and the page number in the header depends on it.
void AddPage(plat::HINSTANCE module, const AP_ItemEditorInfo& editor, const AP_ItemPageInfo& info,
             int32_t index) {
  const AP_ItemPageExtras& extras = AP_ItemPageExtrasOf(info.dialogId);
  std::vector<DialogItemTemplate> items;
  // The header strip; the greyed arrow stands where a page of several has no arrow.
  const int32_t prevId = info.Id(C::PrevPage);
  const int32_t nextId = info.Id(C::NextPage);
  // A page with no arrow at all gets no greyed image either; otherwise the page's own value goes
  // through, -1 included.
  const int32_t greyed = (prevId != 0 || nextId != 0) ? extras.greyedArrow : 0;
  const int32_t pageCount = editor.HasVariants() ? (info.twoPageForm ? 2 : 1) : 3;
  // For the two-page form the index serves unchanged as the page number, which relies on the
  // one-page form standing first in `pages`: indexes 1 and 2 become pages 1 and 2. The inventory
  // pages count from index 0, hence the + 1.
  const int32_t pageNumber = editor.HasVariants() ? (info.twoPageForm ? index : 1) : index + 1;
  AP_AddPageHeader(items, "Item Detail", prevId, nextId, info.Id(C::Close), pageNumber, pageCount,
                   greyed, greyed);

  // The rows: the controls the layout places at their tops, the others below them in table
  // order, the check boxes last.
  int32_t next = 24;
  for (const NX_LayoutRow* row = AP_ItemPageLayout(info.dialogId); row->controlId != NX_LAYOUT_END;
       ++row) {
    // Free rows start below the lowest placed control, whatever the order of the layout rows: a
    // lowest top of 84 gives 104. With an empty layout they start at 24.
    next = std::max(next, row->placement[0].top + 20);
  }
  // Unplaced check boxes wait here because their row is known only after the other controls have
  // used up theirs.
  std::vector<const NX_BindingTableRow*> checks;
  for (const NX_BindingTableRow* row = editor.bindings; row->dialogId != NX_TABLE_END; ++row) {
    // The binding table covers all pages of the editor, so rows of the other dialogs are passed
    // over.
    if (row->dialogId != info.dialogId) continue;
    const char* className = AP_BoundControlClass(row->binder);
    // Compared by text: each source has its own copy of the class names.
    const std::string_view classText = className;
    int32_t top = LayoutTop(info.dialogId, row->ctrlId);
    if (classText == plat::kButtonClass) {
      if (top < 0) {
        checks.push_back(row);
      } else {  // the service page's "%" beside the price
        items.push_back(AP_DialogItem(className, row->ctrlId, CheckCaption(row->ctrlId, 22),
                             plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, 200, top, 36, 18));
      }
      continue;
    }
    const bool description = row->ctrlId == info.descId;
    if (top < 0) {
      top = next;
      // A description edit is 38 high and takes two rows: with `next` at 64 it stands at 64 and
      // the following control at 104.
      next += description ? 40 : 20;
    }
    int32_t x = 78;
    int32_t cx = 158;
    if (row->ctrlId == extras.purchaseTax) {
      // The purchase tax shares a row with the sales tax. Its label starts hidden and has an id so
      // that the page can reach it. The combo ends at 168 + 68 = 236, the same right edge as a
      // full-width control (78 + 158).
      items.push_back(
          AP_DialogItem(plat::kStaticClass, extras.purchaseLabel, "Purch.", 0, 128, top + 2, 38, 16, true));
      x = 168;
      cx = 68;
    } else {
      items.push_back(AP_DialogItem(plat::kStaticClass, AP_UNNUMBERED, LabelOf(editor.tableId, row->fieldId),
                           0, 4, top + 2, 72, 16));
      // The service page's "%" box shares the price's row.
      if (row->ctrlId == info.priceId && LayoutTop(info.dialogId, 1016) == top) cx = 118;
    }
    if (classText == plat::kComboBoxClass) {
      // The height of 100 includes the drop-down list; the closed combo takes only its own row.
      items.push_back(AP_DialogItem(className, row->ctrlId, "",
                           plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST, x, top, cx,
                           100));
    } else if (description) {
      items.push_back(
          AP_DialogItem(className, row->ctrlId, "",
               plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_MULTILINE | plat::ES_AUTOVSCROLL, x,
               top, cx - 12, 38));
      // The scroll bar fills the 12 units taken off the edit: the edit ends at 224 and the bar
      // runs from there to 236.
      items.push_back(AP_DialogItem(plat::kScrollBarClass, extras.scrollBar, "", plat::SBS_VERT, x + cx - 12,
                           top, 12, 38));
    } else {
      items.push_back(AP_DialogItem(className, row->ctrlId, "",
                           plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL, x, top, cx,
                           18));
    }
  }
  int32_t checkX = 4;
  for (const NX_BindingTableRow* row : checks) {
    items.push_back(AP_DialogItem(plat::kButtonClass, row->ctrlId,
                         CheckCaption(row->ctrlId, row->fieldId - editor.tableId),
                         plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, checkX, next, 110, 16));
    // The boxes stand side by side, the first at 4 and the second at 120. A third would start at
    // 236, where the edits end.
    checkX += 116;
  }
  if (!checks.empty()) next += 20;
  // The "Amts Inc Tax" box, which the pages show or hide.
  const auto amounts = [&](int32_t id, bool hidden) {
    items.push_back(AP_DialogItem(plat::kButtonClass, id, "Amts Inc Tax", plat::BS_AUTOCHECKBOX, 4, next,
                         110, 16, hidden));
  };
  // The box has a different id on each of these pages, and on 785 it is visible from the start. It
  // takes the row left free after the check boxes, so this must follow the last change to `next`.
  switch (info.dialogId) {
    case 781:
      amounts(1016, true);
      break;
    case 783:
      amounts(1896, true);
      break;
    case 785:
      amounts(1018, false);
      break;
    default:
      break;
  }
  // The command row is fixed at 228, so the rows above must end before it. Save and New start
  // hidden, Undo visible. The ids are used without a test for 0, so each page's table must supply
  // them.
  items.push_back(AP_DialogItem(plat::kButtonClass, info.Id(C::Undo), "Undo",
                       plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 4, 228, 50, 18));
  items.push_back(AP_DialogItem(plat::kButtonClass, info.Id(C::Save), "Save",
                       plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 58, 228, 50, 18, true));
  items.push_back(AP_DialogItem(plat::kButtonClass, info.Id(C::New), "New",
                       plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 112, 228, 50, 18, true));
  items.push_back(AP_Picture(info.Id(C::Home), "H", 200, 228, 36, true, false));
  plat::AddDialogResource(module, info.dialogId,
                          NX_HandheldDialog(AP_DIALOG_WIDTH, AP_DIALOG_HEIGHT, std::move(items)));

  const auto entry = [&info](const char* text, C command) {
    // Menu entries carry the same ids as the page's buttons, so a command arrives under one id
    // whichever way the user gives it.
    return plat::MenuItemTemplate{text, static_cast<uint32_t>(info.Id(command)), 0, {}};
  };
  plat::AddMenuResource(module, info.menuBarId,
                        {{"File",
                          0,
                          0,
                          {entry("Save", C::Save), entry("Undo", C::Undo), entry("New", C::New),
                           entry("Close", C::Close)}}});
  plat::AddMenuBarResource(module, info.menuBarId, {{{0, 0, "File", 0}}});
}

// Stands in as the resource function for the screens after the first.
void AddNothing(plat::HINSTANCE) {}

// Both loops below dereference AP_ItemEditorInfoOf without a null test, so only kinds it describes
// may be listed here.
constexpr int32_t kKinds[] = {1, 3, 4};

}  // namespace

void AP_AddItemEditorResources(plat::HINSTANCE module) {
  for (const int32_t kind : kKinds) {
    const AP_ItemEditorInfo& editor = *AP_ItemEditorInfoOf(kind);
    for (size_t i = 0; i < editor.pages.size(); ++i) {
      AddPage(module, editor, editor.pages[i], static_cast<int32_t>(i));
    }
  }
}

void AP_RegisterItemEditors() {
  // Declared outside both loops, so one screen among all three editors carries
  // AP_AddItemEditorResources. That function adds the pages of all the editors in one call.
  bool first = true;
  for (const int32_t kind : kKinds) {
    const AP_ItemEditorInfo& editor = *AP_ItemEditorInfoOf(kind);
    for (const AP_ItemPageInfo& info : editor.pages) {
      NX_ScreenInfo screen;
      screen.name = "AP_ItemPage " + std::to_string(info.dialogId);
      screen.dialogId = info.dialogId;
      screen.menuBarId = info.menuBarId;
      for (const NX_BindingTableRow* row = editor.bindings; row->dialogId != NX_TABLE_END;
           ++row) {
        if (row->dialogId == info.dialogId) {
          // The class comes from the binder, as in AddPage, so the registered control matches the
          // one in the dialog.
          screen.controls.push_back({row->ctrlId, AP_BoundControlClass(row->binder)});
        }
      }
      for (int c = 0; c < kItemCommandCount; ++c) {
        // A 0 means the page lacks the command, such as an arrow with no page to lead to, and must
        // not be registered as a control.
        if (info.ids[c] == 0) continue;
        screen.commands.push_back(static_cast<uint32_t>(info.ids[c]));
        const auto command = static_cast<C>(c);
        const bool button = command == C::Save || command == C::New || command == C::Undo;
        // The classes must agree with AddPage, which makes Save, New and Undo as push buttons; the
        // other commands are registered as static controls.
        screen.controls.push_back({info.ids[c], button ? plat::kButtonClass : plat::kStaticClass});
      }
      const AP_ItemPageExtras& extras = AP_ItemPageExtrasOf(info.dialogId);
      if (extras.scrollBar != 0) {
        screen.controls.push_back({extras.scrollBar, plat::kScrollBarClass});
      }
      // Leaves out both 0 (no image) and -1 (an image without an id), since neither names a
      // control.
      if (extras.greyedArrow > 0) {
        screen.controls.push_back({extras.greyedArrow, plat::kStaticClass});
      }
      screen.layout = AP_ItemPageLayout(info.dialogId);
      AP_AddScreen(first ? &AP_AddItemEditorResources : &AddNothing, screen);
      first = false;
    }
  }
  // Hands over only the function; no editor is created until it is called with an item kind.
  AP_SetNewItemEditor(&AP_NewItemEditor);
}
