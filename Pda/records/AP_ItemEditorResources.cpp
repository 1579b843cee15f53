// The dialogs and menu bars of the three item editors' pages, and their registration as
// screens with the handheld program.
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/records/AP_ItemEditor.h"
#include "Pda/records/AP_ItemList.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"

namespace {

using plat::DialogItemTemplate;
using C = AP_ItemCommand;

constexpr int32_t kUnnumbered = -1;
constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 268;

DialogItemTemplate Item(const char* className, int32_t id, const char* text, uint32_t style,
                        int32_t x, int32_t y, int32_t cx, int32_t cy, bool hidden = false) {
  DialogItemTemplate item = NX_Control(className, id, text, style, x, y, cx, cy);
  item.hidden = hidden;
  return item;
}

DialogItemTemplate Picture(int32_t id, const char* text, int32_t x, int32_t y, int32_t cx,
                           bool hidden) {
  return Item(plat::kStaticClass, id, text, plat::SS_CENTER | plat::SS_NOTIFY, x, y, cx, 18,
              hidden);
}

const char* ClassOf(NX_BinderFunction binder) {
  if (binder == &MakeComboLookupBinding || binder == &MakeLookupComboBinding) {
    return plat::kComboBoxClass;
  }
  if (binder == &MakeCheckBoxBinding) return plat::kButtonClass;
  return plat::kEditClass;
}

// The label of a bound field.
const char* LabelOf(int32_t tableId, int32_t fieldId) {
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
  if (offset == 22) return ctrlId == 1017 ? "Percent" : "%";
  return ctrlId == 1016 || ctrlId == 1262 ? "Specific Job" : "SubContractor?";
}

void AddPage(plat::HINSTANCE module, const AP_ItemEditorInfo& editor, const AP_ItemPageInfo& info,
             int32_t index) {
  std::vector<DialogItemTemplate> items;
  items.push_back(Item(plat::kStaticClass, kUnnumbered, "Item Detail", 0, 0, 2, 96, 18));
  if (info.Id(C::PrevPage) != 0) {
    items.push_back(Picture(info.Id(C::PrevPage), "<", 100, 2, 18, false));
  }
  const int32_t pageCount = editor.HasVariants() ? (info.twoPageForm ? 2 : 1) : 3;
  const int32_t pageNumber = editor.HasVariants() ? (info.twoPageForm ? index : 1) : index + 1;
  const std::string of = std::to_string(pageNumber) + " OF " + std::to_string(pageCount);
  items.push_back(Item(plat::kStaticClass, kUnnumbered, of.c_str(), plat::SS_CENTER, 120, 2, 60,
                       18));
  if (info.Id(C::NextPage) != 0) {
    items.push_back(Picture(info.Id(C::NextPage), ">", 182, 2, 18, false));
  }
  items.push_back(Picture(info.Id(C::Close), "X", 220, 2, 18, false));
  int32_t top = 24;
  int32_t checkX = 4;
  for (const NX_BindingTableRow* row = editor.bindings; row->dialogId != NX_TABLE_END; ++row) {
    if (row->dialogId != info.dialogId) continue;
    const int32_t offset = row->fieldId - editor.tableId;
    const char* className = ClassOf(row->binder);
    if (className == plat::kButtonClass) {
      items.push_back(Item(className, row->ctrlId, CheckCaption(row->ctrlId, offset),
                           plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, checkX, 168, 110, 16));
      checkX += 116;
      continue;
    }
    const char* label = LabelOf(editor.tableId, row->fieldId);
    items.push_back(Item(plat::kStaticClass, kUnnumbered, label, 0, 4, top + 2, 72, 16));
    if (className == plat::kComboBoxClass) {
      items.push_back(Item(className, row->ctrlId, "",
                           plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST, 78, top,
                           158, 100));
    } else {
      items.push_back(Item(className, row->ctrlId, "",
                           plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL, 78, top,
                           158, 18));
    }
    top += 20;
  }
  // The controls the pages show or hide besides the bound ones.
  const auto check = [&](int32_t id, const char* text, bool hidden) {
    items.push_back(Item(plat::kButtonClass, id, text, plat::BS_AUTOCHECKBOX, 4, 186, 110, 16,
                         hidden));
  };
  switch (info.dialogId) {
    case 781:
      check(1016, "Amts Inc Tax", true);
      items.push_back(Item(plat::kStaticClass, 1876, "Purch.", 0, 4, 186, 40, 16, true));
      break;
    case 783:
      check(1896, "Amts Inc Tax", true);
      items.push_back(Item(plat::kStaticClass, 1877, "Purch.", 0, 120, 186, 40, 16, true));
      break;
    case 785:
      check(1018, "Amts Inc Tax", false);
      items.push_back(Item(plat::kStaticClass, 1879, "Purch.", 0, 120, 186, 40, 16, true));
      break;
    default:
      break;
  }
  items.push_back(Item(plat::kButtonClass, info.Id(C::Undo), "Undo",
                       plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 4, 204, 50, 18));
  items.push_back(Item(plat::kButtonClass, info.Id(C::Save), "Save",
                       plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 58, 204, 50, 18, true));
  items.push_back(Item(plat::kButtonClass, info.Id(C::New), "New",
                       plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 112, 204, 50, 18, true));
  items.push_back(Picture(info.Id(C::Home), "H", 200, 228, 36, false));
  plat::AddDialogResource(module, info.dialogId,
                          NX_HandheldDialog(kWidth, kHeight, std::move(items)));

  const auto entry = [&info](const char* text, C command) {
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

void AddNothing(plat::HINSTANCE) {}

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
          screen.controls.push_back({row->ctrlId, ClassOf(row->binder)});
        }
      }
      for (int c = 0; c < kItemCommandCount; ++c) {
        if (info.ids[c] == 0) continue;
        screen.commands.push_back(static_cast<uint32_t>(info.ids[c]));
        const auto command = static_cast<C>(c);
        const bool button = command == C::Save || command == C::New || command == C::Undo;
        screen.controls.push_back({info.ids[c], button ? plat::kButtonClass : plat::kStaticClass});
      }
      screen.layout = AP_ItemPageLayout(info.dialogId);
      AP_AddScreen(first ? &AP_AddItemEditorResources : &AddNothing, screen);
      first = false;
    }
  }
  AP_SetNewItemEditor(&AP_NewItemEditor);
}
