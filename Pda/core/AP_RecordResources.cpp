/*
 * Builds the dialogs, menus and bitmaps of the name lists and editor pages in code, and describes
 * the same dialogs as screens. One call to AP_AddRecordListResources makes a whole list from its
 * kind, while an editor page is put together by its caller, who appends a header and rows to one
 * vector of items. Dialog items and screen entries both take a bound control's class from
 * AP_BoundControlClass, so the two agree as long as they use the same binding table. Menu entries
 * reuse the ids of the pictures, so either one leads to the same command.
 */
#include "Pda/core/AP_RecordResources.h"

#ifdef NX_BUILD_PDA

#include <iterator>
#include <string>
#include <utility>

#include "NX_Common_V1/NX_Binding.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"

using plat::DialogItemTemplate;

DialogItemTemplate AP_DialogItem(const char* className, int32_t id, const char* text,
                                 uint32_t style, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                 bool hidden) {
  DialogItemTemplate item = NX_Control(className, id, text, style, x, y, cx, cy);
  item.hidden = hidden;
  return item;
}

// The height is fixed at 18. SS_NOTIFY is what makes a static control report taps to its parent;
// without it the picture is only drawn.
DialogItemTemplate AP_Picture(int32_t id, const char* text, int32_t x, int32_t y, int32_t cx,
                              bool tappable, bool hidden) {
  return AP_DialogItem(plat::kStaticClass, id, text,
                       plat::SS_CENTER | (tappable ? plat::SS_NOTIFY : 0U), x, y, cx, 18, hidden);
}

// --- The lists ------------------------------------------------------------------------------

void AP_AddRecordListResources(plat::HINSTANCE module, const AP_RecordListKind& kind,
                               const char* heading, bool gridHidden) {
  // The top strip fits the width of 240: New runs from 194 to 218 and Close from 220 to 238. New
  // starts hidden, and the list's Init shows it to a user who may create records.
  std::vector<DialogItemTemplate> items = {
      AP_DialogItem(plat::kStaticClass, AP_UNNUMBERED, heading, 0, 0, 0, 80, 20),
      AP_DialogItem(plat::kStaticClass, AP_UNNUMBERED, "Look For", 0, 82, 2, 40, 18),
      AP_DialogItem(plat::kEditClass, kind.searchId, "",
                    plat::WS_BORDER | plat::WS_TABSTOP | plat::ES_AUTOHSCROLL, 124, 2, 68, 18),
      AP_Picture(kind.newId, "New", 194, 2, 24, true, true),
      AP_Picture(kind.closeId, "X", 220, 2, 18, true, false),
      AP_DialogItem(plat::kListViewClass, kind.gridId, "", plat::LVS_REPORT | plat::WS_TABSTOP, 0,
                    24, AP_DIALOG_WIDTH, 237, gridHidden),
      AP_DialogItem(plat::kEditClass, kind.cellEditId, "", 0, 0, 0, 10, 10, true),
  };
  // Home has no bitmap of its own.
  const int32_t navigation[] = {kind.homeId, kind.leftId, kind.rightId, kind.upId, kind.downId};
  // The pictures stand 14 apart, at x 4, 18, 32, 46 and 60. AP_GRID_NAVIGATION_BITMAPS holds an
  // enabled and a disabled id for each arrow, so 2 * (i - 1) picks the enabled one: left (i = 1)
  // gets entry 0, which is 722, and up (i = 3) gets entry 4, which is 726. The order of navigation
  // has to match that array.
  for (int32_t i = 0; i < 5; ++i) {
    DialogItemTemplate picture =
        AP_DialogItem(plat::kStaticClass, navigation[i], "", plat::SS_BITMAP | plat::SS_NOTIFY,
                      4 + 14 * i, 250, 12, 12, true);
    picture.image = i == 0 ? 0 : AP_GRID_NAVIGATION_BITMAPS[2 * (i - 1)];
    items.push_back(picture);
  }
  plat::AddDialogResource(module, kind.dialogId,
                          NX_HandheldDialog(AP_DIALOG_WIDTH, AP_DIALOG_HEIGHT, std::move(items)));
  AP_AddGridNavigationBitmaps(module);
  AP_AddListMenuBar(module, kind.menuBarId, kind.newId, kind.closeId);
}

// Each list calls this for its module, so a bitmap that is already there is kept and not added
// twice. The size of 12 by 12 is that of the navigation pictures.
void AP_AddGridNavigationBitmaps(plat::HINSTANCE module) {
  for (const uint32_t bitmap : AP_GRID_NAVIGATION_BITMAPS) {
    int32_t width = 0, height = 0;
    if (!plat::FindBitmapResource(module, bitmap, &width, &height)) {
      plat::AddBitmapResource(module, bitmap, 12, 12);
    }
  }
}

// The menu and the menu bar are two resources under one id. New and Close carry the ids of the
// list's pictures, so AP_RecordListFrame::OnCommand handles both sources in the same branch.
void AP_AddListMenuBar(plat::HINSTANCE module, uint32_t menuBarId, int32_t newId,
                       int32_t closeId) {
  plat::AddMenuResource(module, menuBarId,
                        {{"File",
                          0,
                          0,
                          {{"New", static_cast<uint32_t>(newId), 0, {}},
                           {"Close", static_cast<uint32_t>(closeId), 0, {}}}}});
  plat::AddMenuBarResource(module, menuBarId, {{{0, 0, "File", 0}}});
}

NX_ScreenInfo AP_RecordListScreen(const AP_RecordListKind& kind, const char* name) {
  NX_ScreenInfo list;
  list.name = name;
  list.dialogId = kind.dialogId;
  list.menuBarId = kind.menuBarId;
  // Home is in the dialog but not listed here; the list does not pass it to the grid's Setup
  // either.
  list.controls = {{kind.searchId, plat::kEditClass},   {kind.gridId, plat::kListViewClass},
                   {kind.cellEditId, plat::kEditClass}, {kind.newId, plat::kStaticClass},
                   {kind.closeId, plat::kStaticClass},  {kind.leftId, plat::kStaticClass},
                   {kind.rightId, plat::kStaticClass},  {kind.upId, plat::kStaticClass},
                   {kind.downId, plat::kStaticClass}};
  // These are the three ids that AP_RecordListFrame::OnCommand handles itself; the search edit is
  // among them because typing in it arrives as a command.
  list.commands = {static_cast<uint32_t>(kind.searchId), static_cast<uint32_t>(kind.newId),
                   static_cast<uint32_t>(kind.closeId)};
  // The rows lie inside the kind, so the kind has to live as long as the screen's layout is used.
  list.layout = kind.layout.data();
  list.bitmaps.assign(std::begin(AP_GRID_NAVIGATION_BITMAPS), std::end(AP_GRID_NAVIGATION_BITMAPS));
  return list;
}

// --- The editors' pages ---------------------------------------------------------------------

const char* AP_BoundControlClass(NX_BinderFunction binder) {
  if (binder == &MakeDateBinding) return plat::kDateTimeClass;
  if (binder == &MakeComboLookupBinding || binder == &MakeLookupComboBinding) {
    return plat::kComboBoxClass;
  }
  if (binder == &MakeCheckBoxBinding) return plat::kButtonClass;
  return plat::kEditClass;
}

DialogItemTemplate AP_BoundItem(const AP_RecordEditorKind& kind, uint16_t dialogId, int32_t ctrlId,
                                int32_t x, int32_t y, int32_t cx, int32_t cy) {
  NX_BinderFunction binder = nullptr;
  // The table holds the bindings of several pages, so the dialog and the control must both match.
  // The scan relies on the closing NX_TABLE_END row; a control without a binding leaves the binder
  // null and becomes an edit.
  for (const NX_BindingTableRow* row = kind.bindings; row->dialogId != NX_TABLE_END; ++row) {
    if (row->dialogId == dialogId && row->ctrlId == ctrlId) {
      binder = row->binder;
      break;
    }
  }
  const char* className = AP_BoundControlClass(binder);
  uint32_t style = plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL;
  // This compares pointers, not text, which works because AP_BoundControlClass returns these same
  // constants.
  if (className == plat::kDateTimeClass) style = plat::WS_TABSTOP;
  if (className == plat::kComboBoxClass) {
    style = plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST;
    // A combo box's height includes its dropped list, so the caller's value is replaced: a row
    // that passes 18 gets 100.
    cy = 100;
  }
  return AP_DialogItem(className, ctrlId, "", style, x, y, cx, cy);
}

void AP_AddPageHeader(std::vector<DialogItemTemplate>& items, const char* title, int32_t prevId,
                      int32_t nextId, int32_t closeId, int32_t number, int32_t total,
                      int32_t greyPrevId, int32_t greyNextId) {
  // A nonzero id wins and gives a tappable arrow; otherwise a nonzero greyId gives a picture that
  // ignores taps, and with both 0 the place stays empty. The other items do not move, since each x
  // is fixed.
  const auto arrow = [&items](int32_t id, const char* text, int32_t x, int32_t greyId) {
    if (id != 0) {
      items.push_back(AP_Picture(id, text, x, 2, 18, true, false));
    } else if (greyId != 0) {
      items.push_back(AP_Picture(greyId, "", x, 2, 18, false, false));
    }
  };
  // The strip from left to right: title 0 to 96, previous arrow 100 to 118, page number 120 to
  // 180, next arrow 182 to 200, Close 220 to 238.
  items.push_back(AP_DialogItem(plat::kStaticClass, AP_UNNUMBERED, title, 0, 0, 2, 96, 18));
  arrow(prevId, "<", 100, greyPrevId);
  const std::string pageNumber = std::to_string(number) + " OF " + std::to_string(total);
  items.push_back(AP_DialogItem(plat::kStaticClass, AP_UNNUMBERED, pageNumber.c_str(),
                                plat::SS_CENTER, 120, 2, 60, 18));
  arrow(nextId, ">", 182, greyNextId);
  items.push_back(AP_Picture(closeId, "X", 220, 2, 18, true, false));
}

void AP_AddPageHeader(std::vector<DialogItemTemplate>& items, const AP_RecordPageInfo& info,
                      const char* title, int32_t index, int32_t total, int32_t greyPrevId,
                      int32_t greyNextId) {
  using C = AP_RecordCommand;
  // The index counts from 0 and the text from 1, so index 0 with a total of 3 reads "1 OF 3". An
  // arrow whose command id is 0 falls back to its grey picture.
  AP_AddPageHeader(items, title, info.Id(C::PrevPage), info.Id(C::NextPage), info.Id(C::Close),
                   index + 1, total, greyPrevId, greyNextId);
}

void AP_AddPageRow(std::vector<DialogItemTemplate>& items, const AP_RecordEditorKind& kind,
                   uint16_t dialogId, const AP_PageRow& row) {
  // The labelId is ignored when there is no label. Both forms end at x 236: 4 + 232 without a
  // label, 78 + 158 with one.
  if (!row.label) {
    items.push_back(AP_BoundItem(kind, dialogId, row.ctrlId, 4, row.top, 232, 18));
    return;
  }
  // The label starts 2 lower and is 2 shorter than the control, so their lower edges meet: with
  // top 40 the label covers 42 to 58 and the control 40 to 58.
  items.push_back(
      AP_DialogItem(plat::kStaticClass, row.labelId, row.label, 0, 4, row.top + 2, 72, 16));
  items.push_back(AP_BoundItem(kind, dialogId, row.ctrlId, 78, row.top, 158, 18));
}

NX_ScreenInfo AP_RecordPageScreen(const AP_RecordEditorKind& kind, const AP_RecordPageInfo& info,
                                  const char* name, int commandCount, bool undoButton) {
  using C = AP_RecordCommand;
  NX_ScreenInfo screen;
  screen.name = name;
  screen.dialogId = info.dialogId;
  screen.menuBarId = info.menuBarId;
  // One table serves all pages of the kind, so only the rows of this page's dialog become
  // controls.
  for (const NX_BindingTableRow* row = kind.bindings; row->dialogId != NX_TABLE_END; ++row) {
    if (row->dialogId == info.dialogId) {
      screen.controls.push_back({row->ctrlId, AP_BoundControlClass(row->binder)});
    }
  }
  // The loop indexes info.ids by command, so commandCount must not exceed the number of ids there.
  // An id of 0 means the page lacks that command.
  for (int c = 0; c < commandCount; ++c) {
    if (info.ids[c] == 0) continue;
    // The command is added before the Undo test below, so Undo still works from the menu on a page
    // that has no button for it.
    screen.commands.push_back(info.ids[c]);
    const bool undo = c == static_cast<int>(C::Undo);
    if (undo && !undoButton) continue;
    const bool button = c == static_cast<int>(C::Save) || c == static_cast<int>(C::New) || undo;
    screen.controls.push_back({info.ids[c], button ? plat::kButtonClass : plat::kStaticClass});
  }
  // Asked of the kind by dialog id, since the pages of one kind can have different layouts.
  screen.layout = kind.layoutOf(info.dialogId);
  return screen;
}

#endif  // NX_BUILD_PDA
