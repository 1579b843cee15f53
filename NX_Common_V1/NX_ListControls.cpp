// Combo box and list view objects.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_StringArray.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"

using namespace plat;

namespace {

// The most characters GetItemText reads out of the list view when no callback supplies the text.
constexpr int32_t kListTextMax = 256;

}  // namespace

// --- Combo box ------------------------------------------------------------------------------

intptr_t NX_ComboBox::AddItem(const char* text, intptr_t data) {
  // The control answers with the position it chose, which in a sorted box need not be the end, and
  // the data is attached there. The caller gets the answer of CB_SETITEMDATA, not that position.
  LRESULT index =
      SendMessage(GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : ""));
  return SendMessage(GetHwnd(), CB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

int32_t NX_ComboBox::InsertEntry(int32_t index, const char* text, intptr_t data) {
  // An index of -1 appends. The cast through intptr_t keeps the -1 intact at the full width of
  // WPARAM.
  auto inserted = static_cast<int32_t>(
      SendMessage(GetHwnd(), CB_INSERTSTRING, static_cast<WPARAM>(static_cast<intptr_t>(index)),
                  reinterpret_cast<LPARAM>(text ? text : "")));
  // Every negative answer is turned into CB_ERR, so callers have one failure value to test for,
  // and no data is set.
  if (inserted < 0) return static_cast<int32_t>(CB_ERR);
  SendMessage(GetHwnd(), CB_SETITEMDATA, static_cast<WPARAM>(inserted), data);
  return inserted;
}

int32_t NX_ComboBox::InsertItem(int32_t index, const char* text, intptr_t data) {
  const int32_t inserted = InsertEntry(index, text, data);
  // Only an entry that lands at position 0 with data 0 is treated this way. If the box holds just
  // "A", inserting "B" at 0 gives two entries; "A", now at 1, is deleted and "B" is selected. With
  // more entries in the box none is deleted, and the new one is only selected.
  if (inserted == 0 && data == 0) {
    // The shown entry of a box that shows one: the previous one goes.
    if (GetCount() == 2) DeleteItem(1);
    SetCurSel(0);
  }
  return inserted;
}

namespace {

// The number that ends "text:7" after its last colon; false when the line has none.
bool TrailingNumber(const std::string& line, size_t* colon, intptr_t* number) {
  *colon = line.rfind(':');
  // The colon position has been written even when the answer is false, so callers may use it only
  // after true. The number is left untouched on false.
  if (*colon == std::string::npos) return false;
  const char* digits = line.c_str() + *colon + 1;
  const char* first = (*digits == '-' || *digits == '+') ? digits + 1 : digits;
  // strtoll would skip blanks and accept an empty text as 0. Asking for a digit right after the
  // optional sign turns down "text:" and "text: 7".
  if (!std::isdigit(static_cast<unsigned char>(*first))) return false;
  char* stop = nullptr;
  errno = 0;
  long long value = std::strtoll(digits, &stop, 10);
  // The number must reach the end of the line and fit 32 bits: "text:7x" fails and stays plain
  // text. "10:30" passes, so such a line becomes the text "10" with the data 30.
  if (*stop != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
  *number = static_cast<intptr_t>(value);
  return true;
}

}  // namespace

// Fills the box from one string resource with an entry per line, and returns how many went in, 0
// when there is no such string. Entries already in the box are not cleared first.
int32_t NX_ComboBox::LoadStringTable(uint32_t stringId) {
  std::string table;
  if (!FindStringResource(Instance(), stringId, &table)) return 0;
  NX_StringArray lines;
  SplitText(table.c_str(), static_cast<int32_t>(table.size()), '\n', lines);
  int32_t added = 0;
  for (int32_t i = 0; i < lines.GetCount(); ++i) {
    std::string line = lines.GetAt(i).c_str();
    // The text is split at line feeds, so lines that ended in CR LF still carry the CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The default is the line's number counted from 1, and TrailingNumber replaces it only when it
    // succeeds. The lines "Red", "Green:7", "Blue" get the data 1, 7 and 3.
    intptr_t data = i + 1;
    size_t colon = 0;
    if (TrailingNumber(line, &colon, &data)) line.erase(colon);
    // Because this goes through InsertItem, a first line such as "None:0" in an empty box also
    // becomes the selection.
    if (InsertItem(-1, line.c_str(), data) >= 0) ++added;
  }
  return added;
}

void NX_ComboBox::SetEntryCount(int32_t count) {
  // The old entries go first, so a count of 0 or less leaves the box empty. Without a callback the
  // new entries have empty texts, and each one's data is its index.
  ResetContent();
  for (int32_t i = 0; i < count; ++i) {
    NX_String text;
    if (m_callback) m_callback(m_callbackContext, text, this, i, 0);
    // Entry 0 has data 0 but is no shown entry: the list comes without a selection.
    InsertEntry(-1, text.c_str(), i);
  }
}

void NX_ComboBox::DeleteItem(int32_t index) {
  SendMessage(GetHwnd(), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void NX_ComboBox::ResetContent() {
  SendMessage(GetHwnd(), CB_RESETCONTENT, 0, 0);
}

int32_t NX_ComboBox::GetCount() {
  return static_cast<int32_t>(SendMessage(GetHwnd(), CB_GETCOUNT, 0, 0));
}

int32_t NX_ComboBox::GetCurSel() {
  return static_cast<int32_t>(SendMessage(GetHwnd(), CB_GETCURSEL, 0, 0));
}

void NX_ComboBox::SetCurSel(int32_t index) {
  SendMessage(GetHwnd(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

intptr_t NX_ComboBox::GetItemData(int32_t index) {
  return SendMessage(GetHwnd(), CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

intptr_t NX_ComboBox::GetSelectedData() {
  // With nothing selected, GetCurSel gives CB_ERR, and asking for the data of that index gives
  // CB_ERR again. Data of -1 stored in an entry could not be told from this.
  return GetItemData(GetCurSel());
}

NX_String NX_ComboBox::GetItemText(int32_t index) {
  // The control copies the whole item text: the buffer takes its length first.
  LRESULT length = SendMessage(GetHwnd(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return NX_String();
  // The length the control reports does not count the terminating zero, hence the extra byte.
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  LRESULT copied = SendMessage(GetHwnd(), CB_GETLBTEXT, static_cast<WPARAM>(index),
                               reinterpret_cast<LPARAM>(buffer.data()));
  if (copied < 0) return NX_String();
  return NX_String(buffer.data(), static_cast<int32_t>(std::min<LRESULT>(copied, length)));
}

void NX_ComboBox::SetTextCallback(void* context, NX_TextCallback callback) {
  m_callbackContext = context;
  m_callback = callback;
  // Both members are set before this point because the callback runs at once on the handheld
  // profile. Item and column -1 mark a call whose text is thrown away, so a callback must not use
  // them as an index.
  if (m_callback && NX_Frame::IsHandheldProfile()) {
    NX_String ignored;
    m_callback(m_callbackContext, ignored, this, -1, -1);
  }
}

void NX_ComboBox::Invalidate(bool erase) {
  // The callback hears of the redraw before it is requested, again with -1 for item and column.
  if (m_callback) {
    NX_String ignored;
    m_callback(m_callbackContext, ignored, this, -1, -1);
  }
  NX_Wnd::Invalidate(erase);
}

LRESULT NX_ComboBox::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!GetHwnd()) return 0;
  if (message != WM_COMMAND) return NX_Wnd::WindowProc(handle, message, wParam, lParam);
  // The high word of wParam is the notification code, the low word the id of the control that sent
  // it.
  const uint16_t code = HIWORD(wParam);
  if (code == LBN_SELCHANGE || code == LBN_SELCANCEL) {
    if (LOWORD(wParam) != kComboListId) return NX_Wnd::WindowProc(handle, message, wParam, lParam);
    // The list part's notification, told to the parents as the combo box's own command; the
    // combo box's procedure then gets the message as it came.
    std::shared_ptr<const bool> alive = LifeToken();
    // Only the id in the low word changes, to the combo box's own; the code stays the same.
    WPARAM reissued = MAKEWPARAM(static_cast<uint32_t>(GetCtrlId()), code);
    LRESULT result = NX_Wnd::WindowProc(handle, message, reissued, lParam);
    // Handlers run by the call above may destroy this object. The token is held locally and tested
    // first, because GetHwnd may only be called while the object still exists.
    if (*alive && handle == GetHwnd()) CallSavedProc(handle, message, wParam, lParam);
    return result;
  }
  // Other commands go straight to the saved procedure and are answered with 1; the base class does
  // not see them.
  if (handle == GetHwnd()) CallSavedProc(handle, message, wParam, lParam);
  return 1;
}

// --- List view ------------------------------------------------------------------------------

void NX_ListCtrl::Attach(HWND handle) {
  // The handle must be set first, as InsertColumn sends its message to it.
  SetHandle(handle);
  // The list has a column from the start, so items can be added without further setup. Callers
  // with columns of their own must reckon with this one at index 0: change it with SetColumn or
  // delete it.
  InsertColumn("", 0, 1600, LVCFMT_LEFT);
}

void NX_ListCtrl::SetTextCallback(void* context, NX_TextCallback callback) {
  m_callbackContext = context;
  m_callback = callback;
}

void NX_ListCtrl::InsertColumn(const char* title, int32_t index, int32_t width, int32_t format) {
  // The local copy keeps the title's characters in place while the control reads them through
  // pszText.
  NX_String text = title;
  LVCOLUMN column;
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = format;
  column.cx = width;
  column.pszText = const_cast<char*>(text.c_str());
  column.iSubItem = index;
  SendMessage(GetHwnd(), LVM_INSERTCOLUMN, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&column));
}

void NX_ListCtrl::SetColumn(int32_t index, const char* title, int32_t width, int32_t format) {
  NX_String text = title;
  LVCOLUMN column;
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = format;
  column.cx = width;
  column.pszText = const_cast<char*>(text.c_str());
  SendMessage(GetHwnd(), LVM_SETCOLUMN, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&column));
}

void NX_ListCtrl::DeleteColumn(int32_t index) {
  SendMessage(GetHwnd(), LVM_DELETECOLUMN, static_cast<WPARAM>(index), 0);
}

int32_t NX_ListCtrl::GetColumnWidth(int32_t index) {
  return static_cast<int32_t>(
      SendMessage(GetHwnd(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index), 0));
}

void NX_ListCtrl::SetColumnWidth(int32_t index, int32_t width) {
  SendMessage(GetHwnd(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index),
              static_cast<LPARAM>(width));
}

void NX_ListCtrl::SetItemCount(int32_t count) {
  SendMessage(GetHwnd(), LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
}

int32_t NX_ListCtrl::GetTopIndex() {
  return static_cast<int32_t>(SendMessage(GetHwnd(), LVM_GETTOPINDEX, 0, 0));
}

int32_t NX_ListCtrl::GetCountPerPage() {
  return static_cast<int32_t>(SendMessage(GetHwnd(), LVM_GETCOUNTPERPAGE, 0, 0));
}

bool NX_ListCtrl::GetItemRect(int32_t item, RECT* rect, uint32_t code) {
  if (!rect) return false;
  // The message uses the rectangle both ways: left carries in which part of the item is wanted,
  // and the answer overwrites it.
  rect->left = static_cast<int32_t>(code);
  return SendMessage(GetHwnd(), LVM_GETITEMRECT, static_cast<WPARAM>(item),
                     reinterpret_cast<LPARAM>(rect)) != 0;
}

bool NX_ListCtrl::GetSubItemRect(int32_t item, int32_t column, RECT* rect, uint32_t code) {
  if (!rect) return false;
  // As in GetItemRect, the request travels in the rectangle: top names the column and left the
  // wanted part.
  rect->top = column;
  rect->left = static_cast<int32_t>(code);
  return SendMessage(GetHwnd(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(item),
                     reinterpret_cast<LPARAM>(rect)) != 0;
}

void NX_ListCtrl::AddItem(const char* text, intptr_t data) {
  LVITEM item;
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // The current count as the index asks for a place after the last item.
  item.iItem = ItemCount();
  item.pszText = const_cast<char*>(text);
  item.lParam = data;
  SendMessage(GetHwnd(), LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
}

int32_t NX_ListCtrl::InsertItem(const char* text, int32_t* index, intptr_t data) {
  LVITEM item;
  // With data 0 the data field is not sent at all; ItemData reads 0 for such an item.
  item.mask = LVIF_TEXT | (data != 0 ? LVIF_PARAM : 0);
  item.iItem = ItemCount();
  item.pszText = const_cast<char*>(text);
  item.lParam = data;
  auto inserted = static_cast<int32_t>(
      SendMessage(GetHwnd(), LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
  // The control's answer is both returned and stored through index when given, and is -1 on
  // failure.
  if (index) *index = inserted;
  return inserted;
}

void NX_ListCtrl::SetItemText(int32_t item, const char* text, int32_t column) {
  LVITEM cell;
  cell.mask = LVIF_TEXT;
  cell.iItem = item;
  cell.iSubItem = column;
  cell.pszText = const_cast<char*>(text);
  SendMessage(GetHwnd(), LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&cell));
}

void NX_ListCtrl::SetSubItemText(int32_t item, int32_t column, const char* text) {
  // LVM_SETITEMTEXT takes the item from wParam, so the structure needs only column and text,
  // unlike the LVM_SETITEM used in SetItemText.
  LVITEM cell;
  cell.iSubItem = column;
  cell.pszText = const_cast<char*>(text);
  SendMessage(GetHwnd(), LVM_SETITEMTEXT, static_cast<WPARAM>(item),
              reinterpret_cast<LPARAM>(&cell));
}

int32_t NX_ListCtrl::ItemCount() {
  return static_cast<int32_t>(SendMessage(GetHwnd(), LVM_GETITEMCOUNT, 0, 0));
}

intptr_t NX_ListCtrl::ItemData(int32_t index) {
  LVITEM item;
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // A failed read gives 0, the same as an item whose data is 0.
  if (!SendMessage(GetHwnd(), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item))) return 0;
  return item.lParam;
}

int32_t NX_ListCtrl::SelectedIndex() {
  if (ItemCount() == 0) return -1;
  // Starting at -1 makes the search include item 0. With several items selected the first one is
  // returned, with none -1.
  return static_cast<int32_t>(
      SendMessage(GetHwnd(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

intptr_t NX_ListCtrl::SelectedData() {
  int32_t index = SelectedIndex();
  return index >= 0 ? ItemData(index) : 0;
}

void NX_ListCtrl::DeleteAllItems() {
  SendMessage(GetHwnd(), LVM_DELETEALLITEMS, 0, 0);
}

void NX_ListCtrl::SelectItem(int32_t index) {
  LVITEM item;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  // The mask limits the change to these two bits, so a check mark set by SetCheck survives. Other
  // selected items are not deselected here.
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessage(GetHwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&item));
}

void NX_ListCtrl::EditSelectedLabel() {
  SendMessage(GetHwnd(), LVM_EDITLABEL, static_cast<WPARAM>(SelectedIndex()), 0);
  NX_Wnd::SetFocus();
}

void NX_ListCtrl::SetCheck(int32_t index, bool checked) {
  LVITEM item;
  // The check mark is a state image, 1 for clear and 2 for checked, held from bit 12 upwards:
  // checked gives 2 << 12 = 0x2000. GetCheck shifts the same bits back down.
  item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  item.stateMask = LVIS_STATEIMAGEMASK;
  SendMessage(GetHwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&item));
}

bool NX_ListCtrl::GetCheck(int32_t index) {
  auto state = static_cast<UINT>(
      SendMessage(GetHwnd(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_STATEIMAGEMASK));
  return (state & LVIS_STATEIMAGEMASK) >> 12 != 1;
}

NX_String NX_ListCtrl::GetItemText(int32_t item, int32_t column) {
  // A callback takes precedence over any text stored in the control, and its text is not cut to
  // kListTextMax.
  if (m_callback) {
    NX_String text;
    m_callback(m_callbackContext, text, this, item, column);
    return text;
  }
  char buffer[kListTextMax + 1] = {};
  LVITEM cell;
  cell.iSubItem = column;
  cell.pszText = buffer;
  cell.cchTextMax = sizeof(buffer);
  SendMessage(GetHwnd(), LVM_GETITEMTEXT, static_cast<WPARAM>(item),
              reinterpret_cast<LPARAM>(&cell));
  return NX_String(buffer);
}

void NX_ListCtrl::Invalidate(bool erase) {
  if (m_callback) {
    NX_String ignored;
    m_callback(m_callbackContext, ignored, this, -1, -1);
  }
  NX_Wnd::Invalidate(erase);
}

LRESULT NX_ListCtrl::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && lParam) {
    auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
    if (info->hdr.code == LVN_GETDISPINFO) {
      // The callback is asked only when the control wants text; requests for other parts of an
      // item leave the structure as it came.
      if (m_callback && (info->item.mask & LVIF_TEXT)) {
        // The control reads the text through pszText after this procedure returns, so it must live
        // in a member, not a local. It is emptied first so that a callback that writes nothing
        // does not show the previous cell's text. Each request overwrites the last one.
        m_textBuffer.Empty();
        m_callback(m_callbackContext, m_textBuffer, this, info->item.iItem, info->item.iSubItem);
        info->item.pszText = const_cast<char*>(m_textBuffer.c_str());
        info->item.cchTextMax = m_textBuffer.GetLength();
      }
      // The request counts as handled even without a callback and does not reach the base class.
      return 1;
    }
  }
  return NX_Wnd::WindowProc(handle, message, wParam, lParam);
}
