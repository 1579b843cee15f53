// What tells the four transaction editors apart (credit memo, estimate, invoice, purchase
// order): one descriptor per type with its tables, the header and line fields the editors'
// record-level operations use, the Control record field of its last record, the party lookup,
// the shipping state check, the print layout type and its pages. The editors share one
// implementation over these rows. Field ids are the table id plus a small number; 0 marks a
// field or control the type does not have.
//
// Threads: constant data.
#pragma once

#include <array>
#include <cstdint>

#include "Pda/core/AP_EditPolicy.h"

struct AP_TxnEditorInfo {
  AP_TxnType type;
  const char* name;  // "Credit Memo", "Estimate", "Invoice", "Purchase Order"
  int32_t headerTable;
  int32_t linesTable;
  int32_t recIdField;
  int32_t syncFlagsField;
  int32_t linesHeaderRefField;  // the lines' HeaderRef_RecId
  int32_t linesLineNoField;     // the lines' LineNo, 1 to n at every save
  int32_t partyField;           // CustomerRef_RecId (purchase orders: VendorRef_RecId)
  int32_t partyTable;           // Customer 1900 (purchase orders: Vendor 6900)
  int32_t partyNameField;       // CustomerName (VendorName), filled at save
  int32_t jobNameField;         // JobName filled at save; 0 for the estimate, whose JobName is
                                // typed in a control, and the purchase order
  int32_t refNumberField;
  int32_t txnDateField;
  int32_t toBePrintedField;
  int32_t printedField;
  int32_t signatureField;       // 0: no signature
  int32_t controlRecIdField;    // the Control record's last record of the type, set at save
  int32_t partyLookupCtrl;      // the control bound to the party lookup; 0: none
  int32_t shipStateField;       // tested at save; 0: none
  int32_t shipStateCtrl;
  const char* layoutType;       // the print layouts of the type
  std::array<int32_t, 5> totalsFields;  // written by the totals, 0 after the last
  std::array<uint16_t, 5> pages;        // dialog ids in page order, 0 after the last
};

// The four descriptors, in the order credit memo, estimate, invoice, purchase order.
const std::array<AP_TxnEditorInfo, 4>& AP_TxnEditorInfos();
// The descriptor of a type; null for the payment, which has an editor of its own.
const AP_TxnEditorInfo* AP_TxnEditorInfoFor(AP_TxnType type);
