#include "Pda/transactions/AP_TxnEditorTables.h"

#ifdef NX_BUILD_PDA

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"

namespace {

bool IsDateBinder(NX_BinderFunction binder);
bool IsCheckBoxBinder(NX_BinderFunction binder);
bool IsComboBinder(NX_BinderFunction binder);

// A plain transaction page over the dialog of its row: each control its editor's binding rows
// bind gets the control object of its kind, so the editor can bind it.
class PlainTxnPage : public AP_TxnPage {
 public:
  PlainTxnPage(uint16_t dialogId, AP_TxnFrameSet* frameSet) : AP_TxnPage(dialogId, frameSet) {}

  bool Init() override {
    const NX_BindingTableRow* row = GetFrameSet()->GetBindingTable();
    for (; row && row->dialogId != NX_TABLE_END; ++row) {
      if (row->dialogId != GetDialogId()) continue;
      const plat::HWND handle = GetControl(row->ctrlId);
      if (!handle) continue;  // the editor's attach reports it
      std::unique_ptr<NX_Wnd> control;
      if (IsDateBinder(row->binder)) {
        control = std::make_unique<NX_DateTimeCtrl>(this);
      } else if (IsCheckBoxBinder(row->binder)) {
        control = std::make_unique<NX_CheckBox>(this);
      } else if (IsComboBinder(row->binder)) {
        control = std::make_unique<NX_ComboBox>(this);
      } else {
        control = std::make_unique<NX_EditCtrl>(this);
      }
      control->Attach(handle);
      m_controls.push_back(std::move(control));
    }
    return AP_TxnPage::Init();
  }

 private:
  std::vector<std::unique_ptr<NX_Wnd>> m_controls;
};

template <const NX_PageTableRow* (*Table)()>
NX_FramePage* MakePage(NX_FrameSet* frameSet, int32_t index) {
  return new PlainTxnPage(Table()[index].dialogId, static_cast<AP_TxnFrameSet*>(frameSet));
}

const NX_PageTableRow* CreditMemoPages();
const NX_PageTableRow* EstimatePages();
const NX_PageTableRow* InvoicePages();
const NX_PageTableRow* PurchaseOrderPages();
const NX_PageTableRow* PaymentPages();

const NX_PageTableRow kCreditMemoPages[] = {{823, &MakePage<CreditMemoPages>},
                                            {824, &MakePage<CreditMemoPages>},
                                            {825, &MakePage<CreditMemoPages>},
                                            {826, &MakePage<CreditMemoPages>},
                                            {NX_TABLE_END, nullptr}};
const NX_PageTableRow kEstimatePages[] = {{811, &MakePage<EstimatePages>},
                                          {814, &MakePage<EstimatePages>},
                                          {815, &MakePage<EstimatePages>},
                                          {NX_TABLE_END, nullptr}};
const NX_PageTableRow kInvoicePages[] = {
    {806, &MakePage<InvoicePages>}, {800, &MakePage<InvoicePages>},
    {807, &MakePage<InvoicePages>}, {808, &MakePage<InvoicePages>},
    {809, &MakePage<InvoicePages>}, {NX_TABLE_END, nullptr}};
const NX_PageTableRow kPurchaseOrderPages[] = {
    {817, &MakePage<PurchaseOrderPages>}, {818, &MakePage<PurchaseOrderPages>},
    {819, &MakePage<PurchaseOrderPages>}, {820, &MakePage<PurchaseOrderPages>},
    {821, &MakePage<PurchaseOrderPages>}, {NX_TABLE_END, nullptr}};
const NX_PageTableRow kPaymentPages[] = {
    {935, &MakePage<PaymentPages>}, {937, &MakePage<PaymentPages>}, {NX_TABLE_END, nullptr}};

const NX_PageTableRow* CreditMemoPages() { return kCreditMemoPages; }
const NX_PageTableRow* EstimatePages() { return kEstimatePages; }
const NX_PageTableRow* InvoicePages() { return kInvoicePages; }
const NX_PageTableRow* PurchaseOrderPages() { return kPurchaseOrderPages; }
const NX_PageTableRow* PaymentPages() { return kPaymentPages; }

constexpr NX_BinderFunction kLookupCombo = &MakeLookupComboBinding;
constexpr NX_BinderFunction kComboLookup = &MakeComboLookupBinding;
constexpr NX_BinderFunction kText = &MakeTextBinding;
constexpr NX_BinderFunction kDate = &MakeDateBinding;
constexpr NX_BinderFunction kCheckBox = &MakeCheckBoxBinding;
constexpr NX_BindingTableRow kEnd = {NX_TABLE_END, 0, 0, nullptr};

bool IsDateBinder(NX_BinderFunction binder) { return binder == kDate; }
bool IsCheckBoxBinder(NX_BinderFunction binder) { return binder == kCheckBox; }
bool IsComboBinder(NX_BinderFunction binder) {
  return binder == kLookupCombo || binder == kComboLookup;
}

const NX_BindingTableRow kCreditMemoBindings[] = {
    {823, 1694, 7311, kLookupCombo}, {823, 1695, 7320, kText},
    {823, 1696, 7315, kComboLookup}, {823, 1697, 7347, kComboLookup},
    {823, 1698, 7357, kComboLookup}, {824, 1729, 7319, kDate},
    {825, 1734, 7336, kText},        {825, 1735, 7337, kComboLookup},
    {825, 1736, 7340, kComboLookup}, {825, 1737, 7343, kDate},
    {825, 1738, 7344, kComboLookup}, {825, 1739, 7342, kText},
    {825, 1740, 7356, kCheckBox},    {825, 1741, 7360, kDate},
    {826, 1752, 7354, kComboLookup}, {826, 1755, 7353, kText},
    kEnd};

const NX_BindingTableRow kEstimateBindings[] = {
    {811, 1443, 7713, kText},        {811, 1526, 7717, kText},
    {811, 1527, 7714, kComboLookup}, {811, 1528, 7733, kComboLookup},
    {811, 1529, 7743, kComboLookup}, {814, 1541, 7716, kDate},
    {815, 1568, 7726, kComboLookup}, {815, 1569, 7729, kComboLookup},
    {815, 1570, 7740, kComboLookup}, {815, 1571, 7728, kDate},
    {815, 1572, 7742, kCheckBox},    {815, 1573, 7746, kDate},
    kEnd};

const NX_BindingTableRow kInvoiceBindings[] = {
    {806, 1428, 8110, kLookupCombo}, {806, 1429, 8119, kText},
    {806, 1430, 8114, kComboLookup}, {806, 1431, 8147, kComboLookup},
    {806, 1432, 8158, kComboLookup}, {800, 1443, 8118, kDate},
    {807, 1467, 8127, kText},        {807, 1468, 8128, kText},
    {807, 1469, 8129, kText},        {807, 1470, 8130, kText},
    {807, 1471, 8131, kText},        {807, 1472, 8132, kText},
    {807, 1473, 8133, kText},        {808, 1484, 8136, kText},
    {808, 1485, 8138, kComboLookup}, {808, 1486, 8140, kComboLookup},
    {808, 1487, 8143, kDate},        {808, 1488, 8144, kComboLookup},
    {808, 1489, 8142, kText},        {808, 1016, 8157, kCheckBox},
    {808, 1490, 8163, kDate},        {809, 1466, 8155, kComboLookup},
    {809, 1003, 8154, kText},        kEnd};

const NX_BindingTableRow kPurchaseOrderBindings[] = {
    {817, 1598, 8511, kLookupCombo}, {817, 1599, 8518, kText},
    {817, 1600, 8513, kComboLookup}, {818, 1607, 8517, kDate},
    {819, 1634, 8526, kText},        {819, 1635, 8527, kText},
    {819, 1636, 8528, kText},        {819, 1637, 8529, kText},
    {819, 1638, 8530, kText},        {819, 1639, 8531, kText},
    {819, 1640, 8532, kText},        {820, 1651, 8533, kComboLookup},
    {820, 1652, 8536, kDate},        {820, 1653, 8535, kDate},
    {820, 1654, 8537, kComboLookup}, {820, 1655, 8539, kText},
    {820, 1656, 8543, kCheckBox},    {820, 1657, 8545, kDate},
    {821, 1668, 8542, kText},        {821, 1670, 8541, kText},
    kEnd};

const NX_BindingTableRow kPaymentBindings[] = {
    {935, 1918, 8912, kDate},        {935, 1912, 8909, kLookupCombo},
    {935, 1916, 8915, kComboLookup}, {935, 1924, 8914, kText},
    {935, 1917, 8913, kText},        {937, 1002, 8919, kText},
    kEnd};

// The window class of a bound control, by its binder.
const char* BoundClass(NX_BinderFunction binder) {
  if (IsDateBinder(binder)) return plat::kDateTimeClass;
  if (IsCheckBoxBinder(binder)) return plat::kButtonClass;
  if (IsComboBinder(binder)) return plat::kComboBoxClass;
  return plat::kEditClass;
}

// The window class and style of a bound control, by its binder.
plat::DialogItemTemplate BoundControl(const NX_BindingTableRow& row, int32_t x, int32_t y) {
  uint32_t style = plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL;
  int32_t height = 12;
  if (IsDateBinder(row.binder)) {
    style = plat::WS_TABSTOP;
  } else if (IsCheckBoxBinder(row.binder)) {
    style = plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX;
  } else if (IsComboBinder(row.binder)) {
    style = plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST;
    height = 80;
  }
  return NX_ControlDlu(BoundClass(row.binder), row.ctrlId, "", style, x, y, 100, height);
}

void AddNothing(plat::HINSTANCE) {}

constexpr AP_TxnType kEditorTypes[] = {AP_TxnType::CreditMemo, AP_TxnType::Estimate,
                                       AP_TxnType::Invoice, AP_TxnType::PurchaseOrder};

}  // namespace

const NX_PageTableRow* AP_TxnPageTable(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return kCreditMemoPages;
    case AP_TxnType::Estimate:
      return kEstimatePages;
    case AP_TxnType::Invoice:
      return kInvoicePages;
    case AP_TxnType::PurchaseOrder:
      return kPurchaseOrderPages;
    case AP_TxnType::Payment:
      return kPaymentPages;
  }
  return nullptr;
}

const NX_BindingTableRow* AP_TxnBindingTable(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return kCreditMemoBindings;
    case AP_TxnType::Estimate:
      return kEstimateBindings;
    case AP_TxnType::Invoice:
      return kInvoiceBindings;
    case AP_TxnType::PurchaseOrder:
      return kPurchaseOrderBindings;
    case AP_TxnType::Payment:
      return kPaymentBindings;
  }
  return nullptr;
}

AP_PartyLookup AP_TxnPartyLookup(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return {1694, 1900, 1901, 1909};
    case AP_TxnType::Invoice:
      return {1428, 1900, 1901, 1909};
    case AP_TxnType::Payment:
      return {1912, 1900, 1901, 1909};
    case AP_TxnType::PurchaseOrder:
      return {1598, 6900, 6901, 6909};
    case AP_TxnType::Estimate:
      break;
  }
  return {0, 0, 0, 0};
}

void AP_AddTxnEditorDialogs(plat::HINSTANCE module) {
  for (const AP_TxnType type : kEditorTypes) {
    // The bound controls of each page, one under the other in the rows' order.
    std::map<uint16_t, std::vector<plat::DialogItemTemplate>> controls;
    for (const NX_BindingTableRow* row = AP_TxnBindingTable(type); row->dialogId != NX_TABLE_END;
         ++row) {
      std::vector<plat::DialogItemTemplate>& items = controls[row->dialogId];
      items.push_back(BoundControl(*row, 50, 4 + 16 * static_cast<int32_t>(items.size())));
    }
    for (const NX_PageTableRow* page = AP_TxnPageTable(type); page->dialogId != NX_TABLE_END;
         ++page) {
      plat::AddDialogResource(module, page->dialogId,
                              NX_HandheldDialogDlu(160, 166, controls[page->dialogId]));
    }
  }
}

void AP_RegisterTxnEditorPages() {
  bool first = true;
  for (const AP_TxnType type : kEditorTypes) {
    for (const NX_PageTableRow* page = AP_TxnPageTable(type); page->dialogId != NX_TABLE_END;
         ++page) {
      NX_ScreenInfo screen;
      screen.name = "AP_TxnPage " + std::to_string(page->dialogId);
      screen.dialogId = page->dialogId;
      for (const NX_BindingTableRow* row = AP_TxnBindingTable(type);
           row->dialogId != NX_TABLE_END; ++row) {
        if (row->dialogId == page->dialogId) {
          screen.controls.push_back({row->ctrlId, BoundClass(row->binder)});
        }
      }
      // The dialogs of all pages come in one go.
      AP_AddScreen(first ? &AP_AddTxnEditorDialogs : &AddNothing, screen);
      first = false;
    }
  }
}

#endif  // NX_BUILD_PDA
