// The line editor of the credit memo, estimate, invoice and purchase order editors: one frame
// (AP_TxnLineFrame) over a descriptor row per type, opened by the lines page on one row of the
// editor's lines.
//
// It shows the line's description, quantity and rate (or percentage; a discount's rate edited
// as a positive number and stored negative), its tax code and the invoice's service date. OK
// writes the boxes into the row, unless the transaction may not be changed; Cancel writes
// nothing; Delete asks the page to remove the line. Each close tells the page first
// (AP_TxnLinesPage::OnLineEditorClosed).
//
// Threads: the user-interface thread only.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_EditPolicy.h"
#include "platform/win/plat_resources.h"

class AP_TxnLinesPage;
class AP_ComboBoxTwoFieldLookup;
struct AP_TxnLineFrameInfo;

class AP_TxnLineFrame : public NX_Frame {
  NX_DECLARE_CLASS(AP_TxnLineFrame, NX_Frame)

 public:
  // The editor of the page's row; editable: the transaction may be changed; permission: the
  // user's mask of the type.
  AP_TxnLineFrame(AP_TxnType type, AP_TxnLinesPage* page, int32_t row, bool editable,
                  int32_t permission);
  ~AP_TxnLineFrame() override;

  bool Init() override;
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  // A bar code read goes into the description in place of its selection.
  void OnScan(const NX_String& text) override;
  const NX_LayoutRow* GetLayoutTable() override;
  void LayoutControls(int32_t width, int32_t height, int32_t placement) override;

  // The tax rates label for the chosen tax code.
  void ShowTaxRates();
  // Whether the user may see the purchase cost of the line's item kind (1, 3, 4).
  bool MaySeeCost() const;

 private:
  NX_FieldValue* Field(const char* name, bool forChange);
  void Finish(int32_t result);
  void Ok();
  void ShowCost();
  bool HasMarkup() const;

  const AP_TxnLineFrameInfo& m_info;
  AP_TxnLinesPage* m_page;
  std::shared_ptr<const bool> m_pageAlive;
  int32_t m_row;
  bool m_editable;
  int32_t m_permission;
  int32_t m_kind = 0;
  bool m_percent = false;
  NX_EditCtrl m_desc;
  NX_NumberEditCtrl m_quantity;
  NX_NumberEditCtrl m_rate;
  NX_DateTimeCtrl m_date;
  NX_NumberEditCtrl m_cost;
  NX_NumberEditCtrl m_markup;  // the estimate's
  std::unique_ptr<AP_ComboBoxTwoFieldLookup> m_taxCode;
  std::vector<std::unique_ptr<NX_Wnd>> m_laidOut;  // OK, Cancel, Delete
};

// The dialogs of the four line editors and the purchase order's menu bar (908).
void AP_AddTxnLineFrameResources(plat::HINSTANCE module);
// The four editors' screen entries.
void AP_AddTxnLineFrameScreens(void (*add)(const NX_ScreenInfo& screen));

#endif  // NX_BUILD_PDA
