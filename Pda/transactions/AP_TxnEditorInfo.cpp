/*
 * Holds one constant row of settings per editor type and finds a row by type with a linear search,
 * so the shared editor reads its tables, fields and controls from data; the payment has no row and
 * gives null, which callers must test.
 */
#include "Pda/transactions/AP_TxnEditorInfo.h"

const std::array<AP_TxnEditorInfo, 4>& AP_TxnEditorInfos() {
  // Built on the first call and kept until the program ends, so references and pointers to a row
  // stay valid, as AP_TxnEditor needs for its m_info.
  static const std::array<AP_TxnEditorInfo, 4> infos = {{
      {AP_TxnType::CreditMemo, "Credit Memo", 7300, 7500, 7301, 7304, 7509, 7507, 7311, 1900,
       7313, 7314, 7320, 7319, 7356, 7359, 0, 113, 1694, 0, 0, "CreditMemoPrintLayout",
       {7346, 7350, 7351, 7352, 0}, {823, 824, 825, 826, 0}},
      {AP_TxnType::Estimate, "Estimate", 7700, 7900, 7701, 7704, 7909, 7907, 7710, 1900, 7712, 0,
       7717, 7716, 7742, 7745, 7751, 117, 0, 0, 0, "EstimatePrintLayout",
       {7732, 7736, 7737, 7738, 0}, {811, 814, 815, 0, 0}},
      {AP_TxnType::Invoice, "Invoice", 8100, 8300, 8101, 8104, 8309, 8307, 8110, 1900, 8112,
       8113, 8119, 8118, 8157, 8162, 8168, 131, 1428, 8131, 1471, "InvoicePrintLayout",
       {8146, 8150, 8151, 8152, 8153}, {806, 800, 807, 808, 809}},
      {AP_TxnType::PurchaseOrder, "Purchase Order", 8500, 8700, 8501, 8504, 8709, 8707, 8511,
       6900, 8510, 0, 8518, 8517, 8543, 8544, 0, 136, 1598, 8530, 1638,
       "PurchaseOrderPrintLayout", {8540, 0, 0, 0, 0}, {817, 818, 819, 820, 821}},
  }};
  return infos;
}

const AP_TxnEditorInfo* AP_TxnEditorInfoFor(AP_TxnType type) {
  for (const AP_TxnEditorInfo& info : AP_TxnEditorInfos()) {
    if (info.type == type) return &info;
  }
  return nullptr;
}
