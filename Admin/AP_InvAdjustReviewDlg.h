// AP_InvAdjustReviewDlg: the inventory count review of one company, a modal dialog opened from
// the Items sub-page. One row per item of the set (AP_InvCountSet): its full name, quantity on
// hand, total count, review adjustment and difference; the row's check box is the item's
// include flag, and "View All Items" unchecked shows only the included items. Counts of items
// that are gone follow the items as rows of their own text, without a check box's meaning.
// Send to File writes every item to a file chosen in the file dialog; Save stores the review; Clear Count Data deletes the company's counts (asked first); Close
// asks to save a changed review. A row's data is the index of its item in the set (-1 for an
// orphan's row), never a pointer.
//
// Writes are refused while AP_AdminApp::IsBusy holds (its text shown) and hold the page
// actions' work hold. Threads: the user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Admin/AP_InvCountSet.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_Frame.h"
#include "platform/win/plat_resources.h"

inline constexpr uint16_t AP_IDD_INV_REVIEW = 210;
inline constexpr int32_t AP_IDC_INV_REVIEW_LIST = 1201;
inline constexpr int32_t AP_IDC_INV_REVIEW_ALL = 1202;
inline constexpr int32_t AP_IDC_INV_REVIEW_CLEAR = 1193;
inline constexpr int32_t AP_IDC_INV_REVIEW_EXPORT = 1194;
inline constexpr int32_t AP_IDC_INV_REVIEW_SAVE = 1195;
inline constexpr int32_t AP_IDC_INV_REVIEW_CLOSE = 8;
inline constexpr int32_t AP_IDC_INV_REVIEW_DETAIL = 1182;
inline constexpr int32_t AP_IDC_INV_REVIEW_COMMIT = 1216;

// Dialog 211: one item's counts, its review adjustment and its include flag.
inline constexpr uint16_t AP_IDD_INV_ITEM = 211;
inline constexpr int32_t AP_IDC_INV_ITEM_NAME = 1214;
inline constexpr int32_t AP_IDC_INV_ITEM_DESCRIPTION = 1183;
inline constexpr int32_t AP_IDC_INV_ITEM_ON_HAND = 1184;
inline constexpr int32_t AP_IDC_INV_ITEM_TOTAL = 1185;
inline constexpr int32_t AP_IDC_INV_ITEM_DIFFERENCE = 1187;
inline constexpr int32_t AP_IDC_INV_ITEM_ADJUSTMENT = 1186;
inline constexpr int32_t AP_IDC_INV_ITEM_INCLUDE = 1206;
inline constexpr int32_t AP_IDC_INV_ITEM_ENTRIES = 1199;

// The item detail: OK takes a changed adjustment and include flag into the item and marks the
// set modified; Cancel changes nothing.
class AP_InvAdjustItemDlg : public NX_Frame {
  NX_DECLARE_CLASS(AP_InvAdjustItemDlg, NX_Frame)

 public:
  AP_InvAdjustItemDlg(AP_InvCountItem& item, AP_InvCountSet& set);
  ~AP_InvAdjustItemDlg() override;

  bool Init() override;
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;

 private:
  AP_InvCountItem& m_item;
  AP_InvCountSet& m_set;
  // Digits, one decimal point with at most 5 decimals, a leading minus sign.
  NX_NumberEditCtrl m_adjustment;
  NX_CheckBox m_include;
  NX_ListCtrl m_entries;
};

class AP_InvAdjustReviewDlg : public NX_Frame {
  NX_DECLARE_CLASS(AP_InvAdjustReviewDlg, NX_Frame)

 public:
  explicit AP_InvAdjustReviewDlg(int32_t companyRecId);
  ~AP_InvAdjustReviewDlg() override;

  // Sets up the list, loads the set (a failure shown) and fills the list.
  bool Init() override;
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  // A row activated (double click, or Enter on it) opens the item detail of that row.
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;
  // Empties and fills the list; the remembered item selected again while it is shown.
  void Fill();
  // The rows' check boxes taken into the items' include flags.
  void TakeChecks();
  AP_InvCountSet& Set() { return m_set; }

 private:
  // The item detail of the selected row; without one, the reason shown.
  void Detail();
  bool Save();
  // Asks for the file (starting at InventoryAdjustmentPath, which keeps the choice) and writes
  // every item into it; a failure is shown.
  void SendToFile();
  // False, with the reason shown, while no item is included.
  bool AnyIncluded();
  void Clear();
  // Closes unless the user cancels or a wanted save fails.
  void OnClose();
  // False (the reason shown) while the databases are busy.
  bool Writable();

  int32_t m_companyRecId;
  AP_InvCountSet m_set;
  NX_ListCtrl m_list;
  NX_CheckBox m_all;
  // The index of the remembered item; -1 for none.
  int32_t m_remembered = -1;
};

void AP_AddInvAdjustReviewResources(plat::HINSTANCE module);
void AP_AddInvAdjustReviewDialogInfo(std::vector<NX_DialogInfo>& list);
