// The Accounts list: the accounts of the device in one column of names, indented two blanks
// per level of the account tree, narrowed to one account type through a combo box ("All" and
// the sixteen types). The item editors open it as a picker for an item's income, cost, asset or
// expense account through the picker slot (AP_Pickers.h): they pass the type the field wants
// and the account chosen so far, and get the account the user taps.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_Pickers.h"

// Dialog, menu bar, controls and the type names of the list.
constexpr uint16_t AP_IDD_ACCOUNT_LIST = 788;
constexpr uint32_t AP_IDR_ACCOUNT_LIST_MENUBAR = 888;
constexpr uint32_t AP_IDS_ACCOUNT_TYPES = 40011;
constexpr int32_t AP_IDC_ACCTLIST_LIST = 1025;
constexpr int32_t AP_IDC_ACCTLIST_PAGE_UP = 1107;
constexpr int32_t AP_IDC_ACCTLIST_PAGE_DOWN = 1108;
constexpr int32_t AP_IDC_ACCTLIST_TYPE = 1331;
constexpr int32_t AP_IDC_ACCTLIST_SCROLL = 1332;
constexpr int32_t AP_IDC_ACCTLIST_SEARCH = 1333;
constexpr int32_t AP_IDC_ACCTLIST_CLOSE = 1334;
// Control record fields of the list.
constexpr int32_t CTRL_ACCOUNT_REC_ID = 105;
constexpr int32_t CTRL_ACCOUNT_FILTER = 106;

class AP_AccountListFrame : public NX_Frame {
 public:
  // accountType: the type to show (0: all); preselectedRecId -1 for none. Without a callback
  // the list only remembers the tapped account and starts on the type chosen last.
  AP_AccountListFrame(void* context, AP_PickCallback callback, int32_t preselectedRecId,
                      int32_t accountType);
  ~AP_AccountListFrame() override;

  bool Init() override;
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  // Selects the preselected account, else the one remembered (also run by Init); answers
  // false so the activation goes on as usual.
  bool OnActivate() override;
  const NX_LayoutRow* GetLayoutTable() override;

  // The list view's text callback: the name indented by its level; item -1 sets the count.
  static void ItemText(void* context, NX_String& text, NX_Wnd* control, int32_t item,
                       int32_t column);

  NX_ListCtrl& List() { return m_list; }
  NX_ComboBox& TypeCombo() { return m_type; }
  NX_Recordset& Records() { return m_records; }
  int32_t AccountType() const { return m_accountType; }

 private:
  // Filters the records to the type shown (all ordered by full name for 0) and opens them.
  bool Refilter(NX_Status& status);
  void OnItemTapped();
  void OnTypeChanged();

  NX_ListCtrl m_list;
  NX_ComboBox m_type;
  NX_EditCtrl m_search;
  NX_Recordset m_records;
  void* m_context = nullptr;
  AP_PickCallback m_callback = nullptr;
  int32_t m_preselected = -1;
  int32_t m_accountType = 0;
};

// The list's layout rows.
const NX_LayoutRow* AP_AccountListLayout();

// The picker slot's factory for accounts.
NX_Frame* AP_NewAccountPicker(void* context, AP_PickCallback callback, int32_t preselectedRecId,
                              int32_t accountType);

#endif  // NX_BUILD_PDA
