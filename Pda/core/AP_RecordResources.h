// The resource pieces of the handheld's name lists and name-record editors (AP_RecordList.h,
// AP_RecordEditor.h): dialog items and tappable pictures, the list dialog with its menu bar,
// the header strip of an editor page, the bound controls of a page, and the screens the
// program registers for a list and a page.
//
// Threads: start-up (resources are added before any window is made).
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_RecordEditor.h"
#include "Pda/core/AP_RecordList.h"
#include "platform/win/plat_resources.h"

// The handheld's dialog size and the id of a control nothing refers to.
constexpr int32_t AP_DIALOG_WIDTH = 240;
constexpr int32_t AP_DIALOG_HEIGHT = 268;
constexpr int32_t AP_UNNUMBERED = -1;
// The navigation pictures of a grid, enabled and disabled.
constexpr uint32_t AP_GRID_NAVIGATION_BITMAPS[] = {722, 728, 723, 729, 726, 735, 727, 734};

plat::DialogItemTemplate AP_DialogItem(const char* className, int32_t id, const char* text,
                                       uint32_t style, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                       bool hidden = false);
// A picture that answers taps with its command when tappable (a text stands for its bitmap).
plat::DialogItemTemplate AP_Picture(int32_t id, const char* text, int32_t x, int32_t y, int32_t cx,
                                    bool tappable, bool hidden);

// The grid navigation bitmaps, each added unless the module has it.
void AP_AddGridNavigationBitmaps(plat::HINSTANCE module);
// A list's File menu bar with New and Close.
void AP_AddListMenuBar(plat::HINSTANCE module, uint32_t menuBarId, int32_t newId, int32_t closeId);
// A name list's dialog (its heading, "Look For" and the search edit, New hidden, Close, the
// grid, hidden until shown when gridHidden, the cell edit, the hidden navigation pictures), the
// navigation bitmaps and the File menu bar with New and Close.
void AP_AddRecordListResources(plat::HINSTANCE module, const AP_RecordListKind& kind,
                               const char* heading, bool gridHidden);
// The screen of a name list (named by its class).
NX_ScreenInfo AP_RecordListScreen(const AP_RecordListKind& kind, const char* name);

// The window class of a bound control by its binder (a lookup of either kind is a combo box).
const char* AP_BoundControlClass(NX_BinderFunction binder);
// A page's bound control of the class its binding asks for (a combo drops down 100 high).
plat::DialogItemTemplate AP_BoundItem(const AP_RecordEditorKind& kind, uint16_t dialogId,
                                      int32_t ctrlId, int32_t x, int32_t y, int32_t cx, int32_t cy);
// An editor page's header strip: the title, the previous-page arrow prevId (where the page has
// none a grey picture greyPrevId, or nothing for 0) round the page number "number OF total",
// the next-page arrow (likewise) and Close.
void AP_AddPageHeader(std::vector<plat::DialogItemTemplate>& items, const char* title,
                      int32_t prevId, int32_t nextId, int32_t closeId, int32_t number,
                      int32_t total, int32_t greyPrevId, int32_t greyNextId);
// The same for a name-record page, the index-th (from 0) of total.
void AP_AddPageHeader(std::vector<plat::DialogItemTemplate>& items, const AP_RecordPageInfo& info,
                      const char* title, int32_t index, int32_t total, int32_t greyPrevId,
                      int32_t greyNextId);
// A labelled row of an editor page: the label (its id, or AP_UNNUMBERED) left of the bound
// control and the row's top; without a label the control takes the row's width.
struct AP_PageRow {
  const char* label;
  int32_t labelId;
  int32_t ctrlId;
  int32_t top;
};
void AP_AddPageRow(std::vector<plat::DialogItemTemplate>& items, const AP_RecordEditorKind& kind,
                   uint16_t dialogId, const AP_PageRow& row);
// The screen of an editor page (named by its class): the bound controls, every command of the
// kind's commandCount with its picture or, for Save, New and (with undoButton) Undo, its
// button; without undoButton Undo has no control of its own (the menu carries it).
NX_ScreenInfo AP_RecordPageScreen(const AP_RecordEditorKind& kind, const AP_RecordPageInfo& info,
                                  const char* name, int commandCount, bool undoButton);

#endif  // NX_BUILD_PDA
