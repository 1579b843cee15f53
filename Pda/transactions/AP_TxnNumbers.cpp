/*
 * Keeps the number series of the four numbered transaction kinds and deletes transactions from the
 * device tables. The series functions find the kind by its header table and then read or write its
 * prefix and counter in the current user's settings. NextTxnNumber moves the counter on,
 * GiveBackTxnNumber undoes that step, and StoreTxnNumber sets both settings from a number in use.
 * Deletion opens a filtered recordset on the header and then one on the lines, with the caller's
 * status carrying failures.
 */
#include "Pda/transactions/AP_TxnNumbers.h"

#include <cstdint>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_UserConfig.h"
#include "datamodel/RecordsetHelpers.h"

namespace {

// Each row ties a header table to its line table and its two settings. A header table without a
// row here has no series.
constexpr AP_TxnKind kTxnKinds[] = {
    {7300, 7500, UCFG_CREDIT_MEMO_PREFIX, UCFG_CREDIT_MEMO_NO},  // CreditMemo
    {7700, 7900, UCFG_ESTIMATE_PREFIX, UCFG_ESTIMATE_NO},        // Estimate
    {8100, 8300, UCFG_INVOICE_PREFIX, UCFG_INVOICE_NO},          // Invoice
    {8500, 8700, UCFG_PO_PREFIX, UCFG_PO_NO},                    // PurchaseOrder
};

// The most characters a prefix field holds; no limit when the schema does not tell.
int32_t PrefixLength(const AP_UserConfig& config, int32_t prefixField) {
  // A missing schema, table or field each ends in -1, which StoreTxnNumber reads as "do not cut".
  const NX_SchemaTable* table =
      config.Schema() ? config.Schema()->FindTableById(UCFG_TABLE) : nullptr;
  const NX_SchemaField* field = table ? table->FindFieldById(prefixField) : nullptr;
  return field ? field->GetLength() : -1;
}

}  // namespace

const AP_TxnKind* AP_FindTxnKind(int32_t headerTable) {
  for (const AP_TxnKind& kind : kTxnKinds) {
    if (kind.headerTable == headerTable) return &kind;
  }
  return nullptr;
}

NX_String NextTxnNumber(int32_t headerTable) {
  NX_String number;
  const AP_TxnKind* kind = AP_FindTxnKind(headerTable);
  AP_UserConfig* config = AP_UserConfig::Current();
  if (!kind || !config) return number;
  config->GetString(kind->prefixField, number);
  const int32_t counter = config->GetInt(kind->counterField);
  // The sum is made in unsigned arithmetic because signed overflow is undefined in C++. The number
  // below is built from the value read before this step: prefix "INV-" and counter 41 give
  // "INV-41" and leave 42 stored.
  config->SetInt(kind->counterField, static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u));
  NX_String digits;
  digits.Format("%ld", static_cast<long>(counter));
  number += digits;
  return number;
}

void GiveBackTxnNumber(int32_t headerTable) {
  const AP_TxnKind* kind = AP_FindTxnKind(headerTable);
  AP_UserConfig* config = AP_UserConfig::Current();
  if (!kind || !config) return;
  // The step back is blind: it must follow a NextTxnNumber of the same table with no other number
  // taken in between, or the counter falls onto a number already handed out.
  const int32_t counter = config->GetInt(kind->counterField);
  config->SetInt(kind->counterField, static_cast<int32_t>(static_cast<uint32_t>(counter) - 1u));
}

void StoreTxnNumber(int32_t headerTable, const char* number) {
  const AP_TxnKind* kind = AP_FindTxnKind(headerTable);
  AP_UserConfig* config = AP_UserConfig::Current();
  if (!kind || !config || !number || !*number) return;
  const NX_String text(number);
  // Walks back from the end over digits only. For "A12-34" it stops at 4, giving prefix "A12-",
  // value 34 and a stored counter of 35; a number of digits alone gives an empty prefix.
  int32_t firstDigit = text.GetLength();
  while (firstDigit > 0 && text[firstDigit - 1] >= '0' && text[firstDigit - 1] <= '9') {
    --firstDigit;
  }
  int64_t value = 0;
  for (int32_t at = firstDigit; at < text.GetLength(); ++at) {
    value = value * 10 + (text[at] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    // 2147483646 still passes and stores 2147483647. Returning before either setting is written
    // keeps prefix and counter a matching pair.
    if (value >= INT32_MAX) return;  // the next number would leave the counter's range
  }
  NX_String prefix = text.Left(firstDigit);
  const int32_t most = PrefixLength(*config, kind->prefixField);
  if (most >= 0 && prefix.GetLength() > most) prefix = prefix.Left(most);
  config->SetString(kind->prefixField, prefix.c_str());
  config->SetInt(kind->counterField, static_cast<int32_t>(value + 1));
}

bool DeleteTxn(NX_Status& status, int32_t headerRecId, int32_t headerTable, int32_t lineTable) {
  NX_BusyNotice busy;
  busy.Show("Deleting Transaction..");
  // The && keeps the lines untouched unless the header was deleted. When the lines fail
  // afterwards, the header is already gone and the answer is still false.
  const bool deleted = DeleteTxnHeader(status, headerRecId, headerTable) &&
                       DeleteTxnLines(status, headerRecId, lineTable);
  busy.Hide();
  return deleted;
}

bool DeleteTxnHeader(NX_Status& status, int32_t headerRecId, int32_t headerTable) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, AP_DefineDeviceSchema(), headerTable);
  if (!table) return false;
  NX_Recordset header(new NX_Filter(table, headerTable + 1));
  if (!header.OpenDefault(status)) return false;
  if (!header.FindRecId(status, headerRecId)) return false;
  return header.Delete(status);
}

bool DeleteTxnLines(NX_Status& status, int32_t headerRecId, int32_t lineTable) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, AP_DefineDeviceSchema(), lineTable);
  if (!table) return false;
  // The link is found by its place in the table's id range: line table 7500 has it at 7509.
  NX_SchemaField* link = table->FindFieldById(lineTable + 9);
  if (!link) {
    status.SetDescriptionF("Table %ld has no header link.", static_cast<long>(lineTable));
    return false;
  }
  NX_FieldValue* wanted = NX_Record::NewValue(link);
  wanted->SetI32(headerRecId);
  // The header link leads the index the lines are found by.
  NX_Recordset lines(new NX_Filter(table, new NX_FilterWhereExact(wanted), link->GetId()));
  if (!lines.OpenDefault(status)) return false;
  // Deletes from the front until the filtered set is empty, moving to the first record again on
  // each pass because the current one has just been deleted. A header without lines skips the
  // loop.
  while (lines.GetCount(status) > 0) {
    lines.MoveFirst(status);
    if (status.Failed() || !lines.Delete(status)) return false;
  }
  // The loop also ends if counting fails without a positive count, so the answer comes from the
  // status and not from having reached this point.
  return status.IsGood();
}
