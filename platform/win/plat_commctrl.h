// The common controls of the window layer: list view (report mode) with its header, tab
// control, date picker, progress bar and up-down control. Messages, styles, structures and
// notification codes keep the numbers the system's code tests; texts are 8-bit, so the codes
// are those of the 8-bit interface (LVN_GETDISPINFO is -150).
//
// Notifications reach the parent as WM_NOTIFY (wParam the control id, lParam the NMHDR that
// starts the notification's structure). Sequences:
// - list view, a tap on an item: NM_SETFOCUS when the list had no focus; as the pen goes
//   down, for each item whose state changes (the old selection first, then the tapped item)
//   LVN_ITEMCHANGING (a non-zero answer keeps that item as it is) and LVN_ITEMCHANGED; as it
//   comes up NM_CLICK and, with LVS_EX_ONECLICKACTIVATE, LVN_ITEMACTIVATE, or with
//   LVS_EX_TWOCLICKACTIVATE, LVN_ITEMACTIVATE when the item was selected and focused already.
//   A tap on an item's check box (LVS_EX_CHECKBOXES) changes its check state image instead of
//   the selection. A double tap sends NM_DBLCLK, then LVN_ITEMACTIVATE when on an item. A tap
//   reaches an item only on its first column unless the list has LVS_EX_FULLROWSELECT, as
//   LVM_HITTEST finds it (LVM_SUBITEMHITTEST finds every column). State changes made by the
//   program (LVM_SETITEMSTATE) send the same ITEMCHANGING/ITEMCHANGED pairs. An owner-data
//   list (LVS_OWNERDATA) sends no LVN_ITEMCHANGING, and a change to all items (item -1) as
//   one LVN_ITEMCHANGED with item -1.
//   Keys: the arrows, Home, End, Page Up and Page Down move the focused and selected item as a
//   tap does (without NM_CLICK); Space changes the focused item's check box; Enter sends
//   NM_RETURN, then LVN_ITEMACTIVATE when an item has the focus (in a dialog, the dialog
//   manager takes Enter for the default button first).
//   The header: a tap on a column sends LVN_COLUMNCLICK from the list; a drag of a column's
//   right border (4 pixels either side) sends the header's HDN_BEGINTRACK (a non-zero answer
//   stops it), HDN_TRACK as it moves, HDN_ENDTRACK, HDN_ITEMCHANGING (non-zero keeps the
//   width) and HDN_ITEMCHANGED; with LVS_EX_HEADERDRAGDROP, dragging a column more than 4
//   pixels sends HDN_BEGINDRAG (non-zero stops it) and, where it is dropped, HDN_ENDDRAG with
//   the new place in pitem->iOrder (non-zero keeps the order), then the columns show in the
//   new order (LVM_GETCOLUMNORDERARRAY). Header notifications reach the list's parent with
//   the header (id 0) as sender. Callback texts are asked with LVN_GETDISPINFO when a text
//   is read and, as the list paints, for every cell in view (and no other).
// - tab control, a tap on a tab: TCN_SELCHANGING (a non-zero answer keeps the old tab), then
//   TCN_SELCHANGE.
// - date picker, a date set by the user: DTN_DATETIMECHANGE.
// - up-down, a tap on an arrow: UDN_DELTAPOS (a non-zero answer stops the change), then
//   WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with SB_THUMBPOSITION and SB_ENDSCROLL.
//
// Fixed metrics: list header 20 pixels high, rows 16; tabs 20 pixels high.
#pragma once

#include <cstdint>

#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_win_types.h"

namespace plat {

constexpr char kListViewClass[] = "SysListView32";
constexpr char kHeaderClass[] = "SysHeader32";
constexpr char kTabControlClass[] = "SysTabControl32";
constexpr char kDateTimeClass[] = "SysDateTimePick32";
constexpr char kProgressClass[] = "msctls_progress32";
constexpr char kUpDownClass[] = "msctls_updown32";

constexpr int32_t kListHeaderHeight = 20;
constexpr int32_t kListRowHeight = 16;
constexpr int32_t kTabHeight = 20;

// Common notification codes.
constexpr int32_t NM_CLICK = -2;
constexpr int32_t NM_DBLCLK = -3;
constexpr int32_t NM_RETURN = -4;
constexpr int32_t NM_RCLICK = -5;
constexpr int32_t NM_SETFOCUS = -7;
constexpr int32_t NM_KILLFOCUS = -8;

// List view styles.
constexpr uint32_t LVS_ICON = 0x0000;
constexpr uint32_t LVS_REPORT = 0x0001;
constexpr uint32_t LVS_SMALLICON = 0x0002;
constexpr uint32_t LVS_LIST = 0x0003;
constexpr uint32_t LVS_TYPEMASK = 0x0003;
constexpr uint32_t LVS_SINGLESEL = 0x0004;
constexpr uint32_t LVS_SHOWSELALWAYS = 0x0008;
constexpr uint32_t LVS_SORTASCENDING = 0x0010;
constexpr uint32_t LVS_EDITLABELS = 0x0200;
constexpr uint32_t LVS_OWNERDATA = 0x1000;
constexpr uint32_t LVS_NOCOLUMNHEADER = 0x4000;
constexpr uint32_t LVS_EX_GRIDLINES = 0x0001;
constexpr uint32_t LVS_EX_CHECKBOXES = 0x0004;
constexpr uint32_t LVS_EX_HEADERDRAGDROP = 0x0010;
constexpr uint32_t LVS_EX_FULLROWSELECT = 0x0020;
constexpr uint32_t LVS_EX_ONECLICKACTIVATE = 0x0040;
constexpr uint32_t LVS_EX_TWOCLICKACTIVATE = 0x0080;

// List view messages.
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_GETITEM = LVM_FIRST + 5;
constexpr UINT LVM_SETITEM = LVM_FIRST + 6;
constexpr UINT LVM_INSERTITEM = LVM_FIRST + 7;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_GETSTRINGWIDTH = LVM_FIRST + 17;
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_SCROLL = LVM_FIRST + 20;
constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;
constexpr UINT LVM_EDITLABEL = LVM_FIRST + 23;
constexpr UINT LVM_GETCOLUMN = LVM_FIRST + 25;
constexpr UINT LVM_SETCOLUMN = LVM_FIRST + 26;
constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 27;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
constexpr UINT LVM_UPDATE = LVM_FIRST + 42;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 45;
constexpr UINT LVM_SETITEMTEXT = LVM_FIRST + 46;
constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;
constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;
constexpr UINT LVM_SETCOLUMNORDERARRAY = LVM_FIRST + 58;
constexpr UINT LVM_GETCOLUMNORDERARRAY = LVM_FIRST + 59;

// Item and column fields.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT index) {
  return index << 12;
}
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr UINT LVIR_BOUNDS = 0;
constexpr UINT LVIR_ICON = 1;
constexpr UINT LVIR_LABEL = 2;
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr int32_t LVCFMT_LEFT = 0;
constexpr int32_t LVCFMT_RIGHT = 1;
constexpr int32_t LVCFMT_CENTER = 2;
// The text of an item whose owner supplies it on request (LVN_GETDISPINFO).
inline char* const LPSTR_TEXTCALLBACK = reinterpret_cast<char*>(-1);

struct LVITEM {
  UINT mask = 0;
  int32_t iItem = 0;
  int32_t iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  char* pszText = nullptr;
  int32_t cchTextMax = 0;
  int32_t iImage = 0;
  LPARAM lParam = 0;
  int32_t iIndent = 0;
};

struct LVCOLUMN {
  UINT mask = 0;
  int32_t fmt = 0;
  int32_t cx = 0;
  char* pszText = nullptr;
  int32_t cchTextMax = 0;
  int32_t iSubItem = 0;
};

// Hit tests: the point (client coordinates) in, the flags, item and sub-item out.
struct LVHITTESTINFO {
  POINT pt;
  UINT flags = 0;
  int32_t iItem = -1;
  int32_t iSubItem = 0;
};
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
constexpr UINT LVHT_ABOVE = 0x0008;
constexpr UINT LVHT_BELOW = 0x0010;
constexpr UINT LVHT_TORIGHT = 0x0020;
constexpr UINT LVHT_TOLEFT = 0x0040;

// List view notifications.
constexpr int32_t LVN_FIRST = -100;
constexpr int32_t LVN_ITEMCHANGING = LVN_FIRST - 0;
constexpr int32_t LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr int32_t LVN_INSERTITEM = LVN_FIRST - 2;
constexpr int32_t LVN_DELETEITEM = LVN_FIRST - 3;
constexpr int32_t LVN_DELETEALLITEMS = LVN_FIRST - 4;
constexpr int32_t LVN_BEGINLABELEDIT = LVN_FIRST - 5;
constexpr int32_t LVN_ENDLABELEDIT = LVN_FIRST - 6;
constexpr int32_t LVN_COLUMNCLICK = LVN_FIRST - 8;
constexpr int32_t LVN_ITEMACTIVATE = LVN_FIRST - 14;
constexpr int32_t LVN_GETDISPINFO = LVN_FIRST - 50;

struct NMLISTVIEW {
  NMHDR hdr;
  int32_t iItem = -1;
  int32_t iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
};

struct NMITEMACTIVATE {
  NMHDR hdr;
  int32_t iItem = -1;
  int32_t iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
  UINT uKeyFlags = 0;
};

struct NMLVDISPINFO {
  NMHDR hdr;
  LVITEM item;
};

// Header messages, items and notifications.
constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;
constexpr UINT HDM_ORDERTOINDEX = HDM_FIRST + 15;
constexpr UINT HDM_GETORDERARRAY = HDM_FIRST + 17;
constexpr UINT HDM_SETORDERARRAY = HDM_FIRST + 18;
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_ORDER = 0x0080;
struct HDITEM {
  UINT mask = 0;
  int32_t cxy = 0;
  char* pszText = nullptr;
  uintptr_t hbm = 0;
  int32_t cchTextMax = 0;
  int32_t fmt = 0;
  LPARAM lParam = 0;
  int32_t iImage = 0;
  int32_t iOrder = 0;
};
struct NMHEADER {
  NMHDR hdr;
  int32_t iItem = 0;
  int32_t iButton = 0;
  HDITEM* pitem = nullptr;
};
constexpr int32_t HDN_FIRST = -300;
constexpr int32_t HDN_ITEMCHANGING = HDN_FIRST - 0;
constexpr int32_t HDN_ITEMCHANGED = HDN_FIRST - 1;
constexpr int32_t HDN_ITEMCLICK = HDN_FIRST - 2;
constexpr int32_t HDN_BEGINTRACK = HDN_FIRST - 6;
constexpr int32_t HDN_ENDTRACK = HDN_FIRST - 7;
constexpr int32_t HDN_TRACK = HDN_FIRST - 8;
constexpr int32_t HDN_BEGINDRAG = HDN_FIRST - 10;
constexpr int32_t HDN_ENDDRAG = HDN_FIRST - 11;

// Tab control.
constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_GETITEM = TCM_FIRST + 5;
constexpr UINT TCM_SETITEM = TCM_FIRST + 6;
constexpr UINT TCM_INSERTITEM = TCM_FIRST + 7;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_PARAM = 0x0008;
struct TCITEM {
  UINT mask = 0;
  UINT dwState = 0;
  UINT dwStateMask = 0;
  char* pszText = nullptr;
  int32_t cchTextMax = 0;
  int32_t iImage = 0;
  LPARAM lParam = 0;
};
constexpr int32_t TCN_FIRST = -550;
constexpr int32_t TCN_SELCHANGE = TCN_FIRST - 1;
constexpr int32_t TCN_SELCHANGING = TCN_FIRST - 2;

// Date picker.
struct SYSTEMTIME {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};
constexpr uint32_t DTS_UPDOWN = 0x0001;
constexpr uint32_t DTS_SHOWNONE = 0x0002;
constexpr uint32_t DTS_SHORTDATEFORMAT = 0x0000;
constexpr uint32_t DTS_LONGDATEFORMAT = 0x0004;
constexpr uint32_t DTS_TIMEFORMAT = 0x0009;
constexpr UINT DTM_FIRST = 0x1000;
constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1;
constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2;
constexpr LRESULT GDT_ERROR = -1;
constexpr LRESULT GDT_VALID = 0;
constexpr LRESULT GDT_NONE = 1;
constexpr int32_t DTN_FIRST = -760;
constexpr int32_t DTN_DATETIMECHANGE = DTN_FIRST + 1;
struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  uint32_t dwFlags = 0;  // GDT_VALID or GDT_NONE
  SYSTEMTIME st;
};

// Progress bar.
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
struct PBRANGE {
  int32_t iLow = 0;
  int32_t iHigh = 0;
};

// Up-down control.
constexpr uint32_t UDS_WRAP = 0x0001;
constexpr uint32_t UDS_SETBUDDYINT = 0x0002;
constexpr uint32_t UDS_ALIGNRIGHT = 0x0004;
constexpr uint32_t UDS_HORZ = 0x0040;
constexpr uint32_t UDS_NOTHOUSANDS = 0x0080;
constexpr UINT UDM_SETRANGE = WM_USER + 101;
constexpr UINT UDM_GETRANGE = WM_USER + 102;
constexpr UINT UDM_SETPOS = WM_USER + 103;
constexpr UINT UDM_GETPOS = WM_USER + 104;
constexpr UINT UDM_SETBUDDY = WM_USER + 105;
constexpr UINT UDM_GETBUDDY = WM_USER + 106;
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114;
constexpr int32_t UDN_FIRST = -721;
constexpr int32_t UDN_DELTAPOS = UDN_FIRST - 1;
struct NMUPDOWN {
  NMHDR hdr;
  int32_t iPos = 0;
  int32_t iDelta = 0;
};

}  // namespace plat
