// Window objects of the standard controls of the library's dialogs: push button, check box,
// edit box (plain and numeric), combo box, list view, static picture and date-time picker.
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

#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "platform/win/plat_win_types.h"

// The texts of a combo box's or list view's items, supplied by the program: fills `text` for
// the item and column of the control. A call with item -1 and column -1 asks the callback to
// drop the texts it keeps.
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
  void DeleteItem(int32_t index);
  void ResetContent();
  int32_t GetCount();
  // -1 when nothing is selected.
  int32_t GetCurSel();
  intptr_t GetItemData(int32_t index);
  intptr_t GetSelectedData();
  // The whole text of the item; empty for an index that names no item.
  NX_String GetItemText(int32_t index);
  void SetTextCallback(void* context, NX_TextCallback callback);

 private:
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
  void DeleteColumn(int32_t index);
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

  NX_String GetText() override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;
};
