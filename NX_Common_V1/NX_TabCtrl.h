// Tab pages and the tab control of the desktop build (the administration program's main
// window is a set of pages behind a tab control).
//
// NX_TabCtrlPage is a page: a modeless child dialog made from its dialog resource whenever its
// tab is selected and destroyed when another tab is selected, so a page fills its controls in
// OnInitDialog and tears them down in DeInit each time. Its data-changed flag enables the
// page's Save and Cancel buttons (controls 1 and 2) and, when the user leaves a changed page,
// makes it ask whether to save.
//
// NX_TabCtrl wraps the tab control; each tab carries its page object and selecting a tab
// swaps the pages. A Cancel to the save question keeps the old tab.
//
// Ownership: pages belong to the window that owns the tab control; neither the tab control nor
// a page owns the other. A page's dialog knows its page only while the page object lives.
//
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Wnd.h"

class NX_TabCtrlPage : public NX_Wnd {
  NX_DECLARE_CLASS(NX_TabCtrlPage, NX_Wnd)

 public:
  NX_TabCtrlPage(NX_Wnd* parent, uint16_t dialogId);
  ~NX_TabCtrlPage() override;

  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // Enables or disables the Save and Cancel buttons by the data-changed flag; pages fill
  // their controls and call the base. Answers true.
  virtual bool OnInitDialog();
  // Shows the page's data again; nothing in the base.
  virtual void Refresh();
  // Tears down the page's controls before its window goes; nothing in the base.
  virtual void DeInit();
  // Clears the data-changed flag; pages store their data and call the base.
  virtual void SaveChanges();
  // Clears the data-changed flag; pages reload their data and call the base.
  virtual void DiscardChanges();
  // Asks whether to save a changed page (Yes saves, No discards); answers true to cancel
  // leaving the page.
  virtual bool QuerySaveChanges();
  // The user just left the page; nothing in the base.
  virtual void OnPageLeft();

  // Creates the page's dialog in its parent window, unless it exists; answers false when it
  // cannot be made.
  bool Create();
  // Stores the flag and enables the Save and Cancel buttons accordingly.
  void SetDataChanged(bool changed);
  bool IsDataChanged() const { return m_dataChanged; }
  uint16_t GetDialogId() const { return m_dialogId; }

  static intptr_t DialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam,
                             plat::LPARAM lParam);

 private:
  void EnableSaveButtons();

  uint16_t m_dialogId;
  bool m_dataChanged = false;
};

class NX_TabCtrl : public NX_Wnd {
  NX_DECLARE_CLASS(NX_TabCtrl, NX_Wnd)

 public:
  explicit NX_TabCtrl(NX_Wnd* parent) : NX_Wnd(parent, false) {}

  // Hides the current page, then forgets the tab control.
  void Detach() override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // Inserts a tab with the title that carries the page.
  void AddPage(const char* title, int32_t index, NX_TabCtrlPage* page);
  int32_t CurSel();
  // The page of the tab; null when there is no such tab.
  NX_TabCtrlPage* PageAt(int32_t index);
  NX_TabCtrlPage* CurrentPage();
  // The index of the page shown, -1 when none.
  int32_t CurrentIndex() const { return m_current; }
  // Hides the page shown, selects the tab and shows its page; nothing for the page shown.
  void SelectPage(int32_t index);
  void ShowPage(int32_t index);
  void HidePage(int32_t index);

 private:
  int32_t m_current = -1;
};
