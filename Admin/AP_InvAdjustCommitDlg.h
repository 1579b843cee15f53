// AP_InvAdjustCommitDlg: sends the review's included items to the company file as one
// inventory adjustment (AP_InvCountSet::CommitToQuickBooks), a modal dialog of the review. The
// date (today on opening), the form (quantity difference or new quantity) and the expense
// account (QBCompany 718, written at once when another is chosen) are chosen here.
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Admin/AP_InvCountSet.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_Frame.h"
#include "platform/win/plat_resources.h"

inline constexpr uint16_t AP_IDD_INV_COMMIT = 212;
inline constexpr int32_t AP_IDC_INV_COMMIT_DATE = 1210;
inline constexpr int32_t AP_IDC_INV_COMMIT_DIFFERENCE = 1186;
inline constexpr int32_t AP_IDC_INV_COMMIT_NEW = 1215;
inline constexpr int32_t AP_IDC_INV_COMMIT_ACCOUNT = 1193;
inline constexpr int32_t AP_IDC_INV_COMMIT_SEND = 1182;
inline constexpr int32_t AP_IDC_INV_COMMIT_CANCEL = 8;

class AP_InvAdjustCommitDlg : public NX_Frame {
  NX_DECLARE_CLASS(AP_InvAdjustCommitDlg, NX_Frame)

 public:
  AP_InvAdjustCommitDlg(AP_InvCountSet& set, int32_t companyRecId);
  ~AP_InvAdjustCommitDlg() override;

  bool Init() override;
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;

 private:
  // Writes the chosen account's ListID into the company's row.
  void StoreAccount();
  void Send();

  AP_InvCountSet& m_set;
  int32_t m_companyRecId;
  NX_DateTimeCtrl m_date;
  NX_CheckBox m_difference;
  NX_CheckBox m_newQuantity;
  NX_ComboBox m_accounts;
  NX_Button m_send;
};

void AP_AddInvAdjustCommitResources(plat::HINSTANCE module);
void AP_AddInvAdjustCommitDialogInfo(std::vector<NX_DialogInfo>& list);
