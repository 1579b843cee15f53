// Dialogs of the window layer, built from templates written as C++ data (plat_resources.h):
// modeless (CreateDialogParam) and modal (DialogBoxParam), the default dialog procedure, the
// dialog manager's keys and the tab order.
//
// A dialog window is of class "#32770", whose procedure (DefDlgProc) asks the dialog procedure
// first and does the default handling when it answers 0. Creation sends WM_SETFONT (when the
// template names a font), creates the controls in template order, sends WM_INITDIALOG (wParam
// the first tab stop; a non-zero answer gives that control the focus) and shows the dialog
// when its style has WS_VISIBLE. A control that cannot be created fails the whole dialog.
//
// A modal dialog disables its owner, runs its own loop (the dialog manager's keys, then
// translation and dispatch) and, whenever that loop has nothing to do, asks the thread's idle
// hook, through which the test driver plays its script. EndDialog ends the loop; the owner is
// enabled again and the dialog destroyed before DialogBoxParam answers the result.
//
// Tab order: the controls in creation order, entering children that have
// WS_EX_CONTROLPARENT (nested dialogs created as children get it), keeping those that are
// visible, enabled and have WS_TABSTOP.
//
// All functions work on the calling thread's windows only.
#pragma once

#include <cstdint>

#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_win_types.h"

namespace plat {

HWND CreateDialogParam(HINSTANCE module, uint32_t templateId, HWND parent, DLGPROC procedure,
                       LPARAM initParam);
HWND CreateDialogIndirectParam(HINSTANCE module, const DialogTemplate& dialog, HWND parent,
                               DLGPROC procedure, LPARAM initParam);
// Answers the value given to EndDialog; -1 when the dialog cannot be created, IDCANCEL when
// the loop met WM_QUIT (which is posted again for the outer loop).
intptr_t DialogBoxParam(HINSTANCE module, uint32_t templateId, HWND parent, DLGPROC procedure,
                        LPARAM initParam);
intptr_t DialogBoxIndirectParam(HINSTANCE module, const DialogTemplate& dialog, HWND parent,
                                DLGPROC procedure, LPARAM initParam);
bool EndDialog(HWND dialog, intptr_t result);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The direct child with the id (0 when none).
HWND GetDlgItem(HWND dialog, int32_t id);
int32_t GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessage(HWND dialog, int32_t id, UINT message, WPARAM wParam, LPARAM lParam);
bool SetDlgItemText(HWND dialog, int32_t id, const char* text);
int32_t GetDlgItemText(HWND dialog, int32_t id, char* buffer, int32_t bufferSize);
bool CheckDlgButton(HWND dialog, int32_t id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int32_t id);
bool CheckRadioButton(HWND dialog, int32_t firstId, int32_t lastId, int32_t checkId);

// The next (or previous) tab stop after the control, wrapping; from the start (or the end)
// when the control is 0 or not in the dialog. Answers 0 when the dialog has no tab stop.
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous);
// The next (or previous) visible and enabled control of the control's group, wrapping: the
// group runs among its siblings from the nearest one that has WS_GROUP up to the next one.
// Answers the control itself when the group holds no other.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous);
// Handles the dialog manager's keys for messages of the dialog and its controls (Tab and
// Shift+Tab move the focus, Enter clicks the focused push button or the default button,
// Escape clicks IDCANCEL, the arrows move within a group of a control that does not want them
// and check an automatic radio button they reach) and translates and dispatches the others;
// answers false for a message of another window.
bool IsDialogMessage(HWND dialog, MSG* message);

}  // namespace plat
