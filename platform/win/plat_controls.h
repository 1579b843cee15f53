// The standard controls of the window layer: button (push button, check box, radio button),
// edit, static, combo box and scroll bar. Their messages, styles and notification codes keep
// the numbers the system's code tests; each control keeps its state in its window record.
//
// Notifications reach the parent as WM_COMMAND (low word the control id, high word the code,
// lParam the control) in the order the standard controls send them:
// - button: BN_CLICKED after the check state changed (auto check boxes and radio buttons);
//   BN_SETFOCUS and BN_KILLFOCUS with BS_NOTIFY;
// - edit: EN_SETFOCUS, EN_KILLFOCUS; EN_UPDATE then EN_CHANGE for typed text, for
//   EM_REPLACESEL and for text set by the program on a single-line edit; EN_MAXTEXT when typed
//   text would pass the limit;
// - static with SS_NOTIFY: STN_CLICKED;
// - combo box: CBN_SETFOCUS, CBN_KILLFOCUS; a choice in the drop-down list: CBN_DROPDOWN, the
//   list part (id 1000) tells the combo box LBN_SELCHANGE, then CBN_SELENDOK, CBN_CLOSEUP,
//   CBN_SELCHANGE; a dismissed list: LBN_SELCANCEL from the list part, CBN_SELENDCANCEL,
//   CBN_CLOSEUP; typing into the edit part (id 1001) of a drop-down combo: CBN_EDITUPDATE,
//   CBN_EDITCHANGE. Selections made by the program send nothing.
// - list box with LBS_NOTIFY: LBN_SELCHANGE when the user's tap or arrow key changes the
//   selection, LBN_DBLCLK for a double tap; LBN_SETFOCUS and LBN_KILLFOCUS always.
// - scroll bar: none (the program moves it).
//
// A drop-down combo box (CBS_DROPDOWN) keeps no selection once its edit part is edited (typed
// into, or set by the program with WM_SETTEXT): CB_GETCURSEL answers CB_ERR until an item is
// chosen again, or the list is opened while the text equals an item's text (which then is
// the selection). The arrow keys move the selection of a closed combo box as a choice does
// (LBN_SELCHANGE from the list part, CBN_SELENDOK, CBN_SELCHANGE).
#pragma once

#include <cstdint>

#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_win_types.h"

namespace plat {

// Class names.
constexpr char kButtonClass[] = "Button";
constexpr char kEditClass[] = "Edit";
constexpr char kStaticClass[] = "Static";
constexpr char kComboBoxClass[] = "ComboBox";
constexpr char kComboListClass[] = "ComboLBox";
constexpr char kListBoxClass[] = "ListBox";
constexpr char kScrollBarClass[] = "ScrollBar";
constexpr char kDialogClass[] = "#32770";

// The standard command ids IDOK and IDCANCEL are those of the message boxes (plat_msgbox.h).

// Button styles, messages, states and notifications.
constexpr uint32_t BS_PUSHBUTTON = 0x0000;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
constexpr uint32_t BS_CHECKBOX = 0x0002;
constexpr uint32_t BS_AUTOCHECKBOX = 0x0003;
constexpr uint32_t BS_RADIOBUTTON = 0x0004;
constexpr uint32_t BS_3STATE = 0x0005;
constexpr uint32_t BS_AUTO3STATE = 0x0006;
constexpr uint32_t BS_GROUPBOX = 0x0007;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x0009;
constexpr uint32_t BS_OWNERDRAW = 0x000B;
constexpr uint32_t BS_TYPEMASK = 0x000F;
constexpr uint32_t BS_ICON = 0x0040;
constexpr uint32_t BS_BITMAP = 0x0080;
constexpr uint32_t BS_NOTIFY = 0x4000;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_GETIMAGE = 0x00F6;
constexpr UINT BM_SETIMAGE = 0x00F7;
constexpr LRESULT BST_UNCHECKED = 0x0000;
constexpr LRESULT BST_CHECKED = 0x0001;
constexpr LRESULT BST_INDETERMINATE = 0x0002;
constexpr LRESULT BST_PUSHED = 0x0004;
constexpr LRESULT BST_FOCUS = 0x0008;
constexpr uint16_t BN_CLICKED = 0;
constexpr uint16_t BN_SETFOCUS = 6;
constexpr uint16_t BN_KILLFOCUS = 7;

// Image kinds of BM_SETIMAGE and STM_SETIMAGE.
constexpr WPARAM IMAGE_BITMAP = 0;
constexpr WPARAM IMAGE_ICON = 1;

// Static styles, messages and notifications.
constexpr uint32_t SS_LEFT = 0x0000;
constexpr uint32_t SS_CENTER = 0x0001;
constexpr uint32_t SS_RIGHT = 0x0002;
constexpr uint32_t SS_ICON = 0x0003;
constexpr uint32_t SS_BITMAP = 0x000E;
constexpr uint32_t SS_TYPEMASK = 0x001F;
constexpr uint32_t SS_NOTIFY = 0x0100;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;
constexpr uint16_t STN_CLICKED = 0;

// Edit styles, messages and notifications.
constexpr uint32_t ES_LEFT = 0x0000;
constexpr uint32_t ES_CENTER = 0x0001;
constexpr uint32_t ES_RIGHT = 0x0002;
constexpr uint32_t ES_MULTILINE = 0x0004;
constexpr uint32_t ES_UPPERCASE = 0x0008;
constexpr uint32_t ES_LOWERCASE = 0x0010;
constexpr uint32_t ES_PASSWORD = 0x0020;
constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr uint32_t ES_READONLY = 0x0800;
constexpr uint32_t ES_WANTRETURN = 0x1000;
constexpr uint32_t ES_NUMBER = 0x2000;
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr uint16_t EN_SETFOCUS = 0x0100;
constexpr uint16_t EN_KILLFOCUS = 0x0200;
constexpr uint16_t EN_CHANGE = 0x0300;
constexpr uint16_t EN_UPDATE = 0x0400;
constexpr uint16_t EN_MAXTEXT = 0x0501;
// The limit of an edit that was never limited, and of EM_LIMITTEXT 0.
constexpr int32_t kEditDefaultLimit = 32767;
constexpr int32_t kEditMaximumLimit = 0x7FFFFFFE;

// Combo box styles, messages, answers and notifications.
constexpr uint32_t CBS_SIMPLE = 0x0001;
constexpr uint32_t CBS_DROPDOWN = 0x0002;
constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
constexpr uint32_t CBS_AUTOHSCROLL = 0x0040;
constexpr uint32_t CBS_SORT = 0x0100;
constexpr uint32_t CBS_HASSTRINGS = 0x0200;
constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
// Copies the whole item text and a zero: the buffer must hold CB_GETLBTEXTLEN + 1 characters.
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr LRESULT CB_ERR = -1;
constexpr uint16_t CBN_SELCHANGE = 1;
constexpr uint16_t CBN_DBLCLK = 2;
constexpr uint16_t CBN_SETFOCUS = 3;
constexpr uint16_t CBN_KILLFOCUS = 4;
constexpr uint16_t CBN_EDITCHANGE = 5;
constexpr uint16_t CBN_EDITUPDATE = 6;
constexpr uint16_t CBN_DROPDOWN = 7;
constexpr uint16_t CBN_CLOSEUP = 8;
constexpr uint16_t CBN_SELENDOK = 9;
constexpr uint16_t CBN_SELENDCANCEL = 10;
// The inner parts of a combo box.
constexpr int32_t kComboListId = 1000;
constexpr int32_t kComboEditId = 1001;

// List box styles, messages, answers and notifications (also what a combo box's list part
// tells the combo box). Items are 16 pixels high.
constexpr uint32_t LBS_NOTIFY = 0x0001;
constexpr uint32_t LBS_SORT = 0x0002;
constexpr uint32_t LBS_HASSTRINGS = 0x0040;
constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr uint32_t LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETCURSEL = 0x0188;
// Copies the whole item text and a zero: the buffer must hold LB_GETTEXTLEN + 1 characters.
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SELECTSTRING = 0x018C;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
constexpr LRESULT LB_ERR = -1;
constexpr uint16_t LBN_SELCHANGE = 1;
constexpr uint16_t LBN_DBLCLK = 2;
constexpr uint16_t LBN_SELCANCEL = 3;
constexpr uint16_t LBN_SETFOCUS = 4;
constexpr uint16_t LBN_KILLFOCUS = 5;
constexpr int32_t kListBoxItemHeight = 16;

// Scroll bar styles and messages.
constexpr uint32_t SBS_HORZ = 0x0000;
constexpr uint32_t SBS_VERT = 0x0001;
constexpr UINT SBM_SETPOS = 0x00E0;
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;
constexpr UINT SBM_GETRANGE = 0x00E3;
// Scroll codes of WM_HSCROLL and WM_VSCROLL.
constexpr uint16_t SB_LINEUP = 0;
constexpr uint16_t SB_LINEDOWN = 1;
constexpr uint16_t SB_THUMBPOSITION = 4;
constexpr uint16_t SB_ENDSCROLL = 8;

}  // namespace plat
