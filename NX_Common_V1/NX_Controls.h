// Window objects of the standard controls of the library's dialogs: push button, check box,
// edit box (plain and numeric), combo box, list view, static picture and date-time picker; and
// the handheld's small controls: pop-up menu, progress bar, scroll bar, push button and label.
//
// A control object is made with its parent window object (usually the dialog's frame or page)
// and bound to the control's window with Attach once the dialog exists; from then on the
// control's messages and notifications reach the object first and then its parents (NX_Wnd's
// routing). The list view is the exception: its object only stores the handle, and its
// notifications reach it through its parent's routing.
//
// Ownership: a control object never owns or destroys its control window, which belongs to its
// dialog; destroying the object gives the window its own procedure back. Texts handed to a
// list view by a text callback live in the list object until the next request.
//
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_WString.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "platform/win/plat_win_types.h"

// The texts of a combo box's or list view's items, supplied by the program (the owner, whose
// context comes first): fills `text` for the item and column of the control (a combo box's
// entries have column 0). A call with item -1 and column -1 tells the owner that the control
// was invalidated: on the desktop it drops the texts it keeps; a handheld combo box's owner
// answers it by setting the entry count (NX_ComboBox::SetEntryCount).
using NX_TextCallback = void (*)(void* context, NX_String& text, NX_Wnd* control, int32_t item,
                                 int32_t column);

class NX_Button : public NX_Wnd {
  NX_DECLARE_CLASS(NX_Button, NX_Wnd)

 public:
  explicit NX_Button(NX_Wnd* parent) : NX_Wnd(parent, false) {}

  // A click reaches the button's own OnCommand, then its parents, then (for the button's own
  // messages) the saved procedure; WasClicked is true meanwhile. A handler may delete the
  // button object.
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;
  bool WasClicked() const { return m_clicked; }

 private:
  bool m_clicked = false;
};

class NX_CheckBox : public NX_Wnd {
  NX_DECLARE_CLASS(NX_CheckBox, NX_Wnd)

 public:
  explicit NX_CheckBox(NX_Wnd* parent) : NX_Wnd(parent, false) {}

  bool IsChecked();
  void SetCheck(int32_t state);
};

class NX_EditCtrl : public NX_Wnd {
  NX_DECLARE_CLASS(NX_EditCtrl, NX_Wnd)

 public:
  explicit NX_EditCtrl(NX_Wnd* parent) : NX_Wnd(parent, false) {}

  using NX_Wnd::GetText;
  using NX_Wnd::SetText;
  // Sets the text with every lone line feed made a carriage return and line feed.
  void SetText(const char* text) override;
  NX_String GetText() override;
  // Messages of other handles are answered 0. Every typed character is also told to the
  // parent's OnCommand with the edit's control id.
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;
};

// An edit box that takes numbers only: digits, one point with at most `decimals` digits after
// it (no point when decimals is below 1), and, when negatives are allowed, one minus sign.
// Typing a minus sign toggles the leading minus. It answers to the class name of the edit box.
class NX_NumberEditCtrl : public NX_EditCtrl {
 public:
  NX_NumberEditCtrl(NX_Wnd* parent, bool negativesAllowed, int32_t decimals)
      : NX_EditCtrl(parent), m_negativesAllowed(negativesAllowed), m_decimals(decimals) {}

  using NX_EditCtrl::SetText;
  // Sets the text only when it is a valid number; otherwise the box keeps its text.
  void SetText(const char* text) override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;
  // The empty text is valid; the position of the minus sign is not tested.
  bool IsValidNumber(const char* text) const;

 private:
  plat::LRESULT FilterCharacter(plat::HWND handle, plat::WPARAM wParam, plat::LPARAM lParam);

  bool m_negativesAllowed;
  int32_t m_decimals;
};

class NX_ComboBox : public NX_Wnd {
  NX_DECLARE_CLASS(NX_ComboBox, NX_Wnd)

 public:
  explicit NX_ComboBox(NX_Wnd* parent) : NX_Wnd(parent, false) {}

  // Tells the text callback to drop its texts, then invalidates.
  void Invalidate(bool erase) override;
  // A selection change or focus from the combo's list part is told to the parents as the
  // combo box's own command.
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;
  // Selects the item (-1 clears the selection).
  virtual void SetCurSel(int32_t index);

  // Adds an item with its data; answers the result of storing the data (CB_ERR on failure).
  intptr_t AddItem(const char* text, intptr_t data);
  // Inserts an item at the index (-1: at the end) with its data; answers its index (CB_ERR on
  // failure). A text put first with data 0 is the box's shown entry: it is selected, and it
  // replaces the entry that was first when the box then holds one or two entries.
  int32_t InsertItem(int32_t index, const char* text, intptr_t data);
  // Adds the lines of a string resource of the library's instance, one entry per line (lines
  // end with a line feed): "text" has its 1-based line number as data, "text:7" the number
  // after its last colon. Answers the entries added (0 when there is no such resource).
  int32_t LoadStringTable(uint32_t stringId);
  void DeleteItem(int32_t index);
  void ResetContent();
  int32_t GetCount();
  // -1 when nothing is selected.
  int32_t GetCurSel();
  intptr_t GetItemData(int32_t index);
  intptr_t GetSelectedData();
  // The whole text of the item; empty for an index that names no item.
  NX_String GetItemText(int32_t index);
  // Installs the owner's entry-text callback. In the handheld profile it is called at once with
  // item -1, on which the owner sets the entry count.
  void SetTextCallback(void* context, NX_TextCallback callback);
  // Empties the box and adds `count` entries: entry i shows the callback's text for item i and
  // has i as data. Nothing is selected afterwards.
  void SetEntryCount(int32_t count);

 private:
  // Inserts an item with its data, nothing more; answers its index (CB_ERR on failure).
  int32_t InsertEntry(int32_t index, const char* text, intptr_t data);

  void* m_callbackContext = nullptr;
  NX_TextCallback m_callback = nullptr;
};

class NX_ListCtrl : public NX_Wnd {
  NX_DECLARE_CLASS(NX_ListCtrl, NX_Wnd)

 public:
  explicit NX_ListCtrl(NX_Wnd* parent) : NX_Wnd(parent, false) {}

  // Binds the list view without subclassing it and gives it one left-aligned column 0 (width
  // 1600, no title).
  void Attach(plat::HWND handle) override;
  // Binds the handle only.
  void SetWindow(plat::HWND handle) { SetHandle(handle); }
  // The list's Refresh: tells the text callback to drop its texts, then invalidates.
  void Invalidate(bool erase) override;
  void Refresh(bool erase) { Invalidate(erase); }
  // Answers LVN_GETDISPINFO from the text callback.
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // Item texts may be LPSTR_TEXTCALLBACK: the text callback supplies them when they are shown.
  void InsertColumn(const char* title, int32_t index, int32_t width, int32_t format);
  // Sets a column's title, width and format (LVCFMT_LEFT or LVCFMT_RIGHT).
  void SetColumn(int32_t index, const char* title, int32_t width, int32_t format);
  void DeleteColumn(int32_t index);
  int32_t GetColumnWidth(int32_t index);
  void SetColumnWidth(int32_t index, int32_t width);
  // The number of items of a list whose owner keeps the data (LVS_OWNERDATA); every cell's text
  // then comes from the text callback.
  void SetItemCount(int32_t count);
  // The first item in view, and how many items fit in view whole.
  int32_t GetTopIndex();
  int32_t GetCountPerPage();
  // An item's rectangle (LVIR_BOUNDS, LVIR_LABEL, ...) and a cell's, in the list's client
  // coordinates; false for an item or column that is not there.
  bool GetItemRect(int32_t item, plat::RECT* rect, uint32_t code);
  bool GetSubItemRect(int32_t item, int32_t column, plat::RECT* rect, uint32_t code);
  // Appends an item with its text and data.
  void AddItem(const char* text, intptr_t data);
  // Appends an item with its text and, when data is not 0, its data; answers the new index
  // (also in *index when given).
  int32_t InsertItem(const char* text, int32_t* index, intptr_t data);
  void SetItemText(int32_t item, const char* text, int32_t column);
  void SetSubItemText(int32_t item, int32_t column, const char* text);
  int32_t ItemCount();
  intptr_t ItemData(int32_t index);
  // The first selected item; -1 when the list is empty or nothing is selected.
  int32_t SelectedIndex();
  intptr_t SelectedData();
  void DeleteAllItems();
  void SelectItem(int32_t index);
  void EditSelectedLabel();
  void SetCheck(int32_t index, bool checked);
  // True unless the item's check box state image is "unchecked".
  bool GetCheck(int32_t index);
  // From the text callback when one is set, else from the control (up to 256 characters).
  NX_String GetItemText(int32_t item, int32_t column);
  void SetTextCallback(void* context, NX_TextCallback callback);

 private:
  NX_String m_textBuffer;
  void* m_callbackContext = nullptr;
  NX_TextCallback m_callback = nullptr;
};

class NX_Static : public NX_Wnd {
  NX_DECLARE_CLASS(NX_Static, NX_Wnd)

 public:
  explicit NX_Static(NX_Wnd* parent) : NX_Wnd(parent, false) {}

  plat::HBITMAP GetBitmap();
  // Answers the previous bitmap.
  plat::HBITMAP SetBitmap(plat::HBITMAP bitmap);
};

// The picker's own messages go straight to its own procedure (NX_Wnd::SubclassProc); what
// reaches the object through routing is handled as by an edit box.
class NX_DateTimeCtrl : public NX_Wnd {
  NX_DECLARE_CLASS(NX_DateTimeCtrl, NX_Wnd)

 public:
  explicit NX_DateTimeCtrl(NX_Wnd* parent) : NX_Wnd(parent, false) {}

  using NX_Wnd::GetText;
  NX_String GetText() override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // The picker of the handle shows the date (seconds; an unset date shows none).
  static void ShowDate(plat::HWND picker, int32_t seconds);
  // The picker's date in seconds, 0 when it shows none; false when it answered neither.
  static bool ReadDate(plat::HWND picker, int32_t* seconds);
  void SetDate(int32_t seconds) { ShowDate(GetHwnd(), seconds); }
  // 0 when the picker shows no date or cannot be read.
  int32_t GetDate() {
    int32_t seconds = 0;
    return ReadDate(GetHwnd(), &seconds) ? seconds : 0;
  }
};

// --- Small controls of the handheld's screens ------------------------------------------------

// A pop-up menu for choosing from a short list at a tapped point. It is attached to a dialog
// control only for its place; it has no window of its own, so Detach does nothing. Items are
// UTF-16 texts with one pointer-sized value each.
class NX_PopupMenu : public NX_Wnd {
  NX_DECLARE_CLASS(NX_PopupMenu, NX_Wnd)

 public:
  explicit NX_PopupMenu(NX_Wnd* parent) : NX_Wnd(parent, false) {}

  void Detach() override {}
  // Shows the items (the first highlighted) at the point, in screen coordinates, owned by the
  // parent's window, and answers the index of the item chosen; -1 when none was.
  virtual int32_t Track(plat::POINT point);
  virtual void AddItem(const NX_WString& text, intptr_t data);
  // 0 and the empty text for an index that names no item.
  virtual intptr_t ItemData(int32_t index);
  virtual NX_String ItemText(int32_t index);
  int32_t ItemCount() const { return static_cast<int32_t>(m_texts.size()); }

 private:
  std::vector<NX_WString> m_texts;
  std::vector<intptr_t> m_data;
};

// A progress bar that keeps its position at the same fraction of its range when the range
// changes. The object knows the bar's range and position; the bar hears every change in an
// order that never puts its position outside its range.
class NX_ProgressCtrl : public NX_Wnd {
  NX_DECLARE_CLASS(NX_ProgressCtrl, NX_Wnd)

 public:
  explicit NX_ProgressCtrl(NX_Wnd* parent) : NX_Wnd(parent, false) {}

  // Binds the bar without subclassing it; the step becomes 1.
  void Attach(plat::HWND handle) override;
  void Detach() override { SetHandle(0); }

  // A maximum of 0 becomes 1; then nothing happens when both equal the current ones, and a
  // maximum below the minimum is logged and refused. Otherwise the position keeps its
  // fraction of the range (truncated).
  void SetRange(int32_t minimum, int32_t maximum);
  void SetMax(int32_t maximum) { SetRange(m_minimum, maximum); }
  // A position beyond the maximum is logged and not shown.
  void SetProgress(int32_t position);
  // At least 1.
  void SetStep(int32_t step);

  int32_t GetPosition() const { return m_position; }
  int32_t GetMinimum() const { return m_minimum; }
  int32_t GetMaximum() const { return m_maximum; }
  int32_t GetStep() const { return m_step; }

 private:
  int32_t m_position = 0;
  int32_t m_maximum = 0;
  int32_t m_minimum = 0;
  int32_t m_step = 0;
};

// Window objects of a scroll bar, a push button and a text label: they add nothing to NX_Wnd
// but their class names.
class NX_ScrollBar : public NX_Wnd {
  NX_DECLARE_CLASS(NX_ScrollBar, NX_Wnd)

 public:
  explicit NX_ScrollBar(NX_Wnd* parent) : NX_Wnd(parent, false) {}
};

class NX_PushButton : public NX_Wnd {
  NX_DECLARE_CLASS(NX_PushButton, NX_Wnd)

 public:
  explicit NX_PushButton(NX_Wnd* parent) : NX_Wnd(parent, false) {}
};

class NX_Label : public NX_Wnd {
  NX_DECLARE_CLASS(NX_Label, NX_Wnd)

 public:
  explicit NX_Label(NX_Wnd* parent) : NX_Wnd(parent, false) {}
};
