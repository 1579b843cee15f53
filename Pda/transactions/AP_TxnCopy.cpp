#include "Pda/transactions/AP_TxnCopy.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_RecordCopy.h"
#include "Pda/transactions/AP_TxnNumbers.h"
#include "datamodel/RecordsetHelpers.h"

const AP_FieldMapRow AP_EstimateToInvoiceHeaderMap[] = {
    {7710, 8110},  // CustomerRef_RecId
    {7712, 8112},  // CustomerName
    {7713, 8113},  // JobName
    {7714, 8114},  // ClassRef_RecId
    {7716, 8118},  // TxnDate (replaced by today's date)
    {7718, 8120},  // BillAddress_Addr1
    {7719, 8121},  // BillAddress_Addr2
    {7720, 8122},  // BillAddress_Addr3
    {7721, 8123},  // BillAddress_City
    {7722, 8124},  // BillAddress_State
    {7723, 8125},  // BillAddress_Postal
    {7724, 8126},  // BillAddress_Country
    {7725, 8136},  // PONumber
    {7726, 8138},  // TermsRef_RecId
    {7729, 8140},  // SalesRepRef_RecId
    {7731, 8142},  // FOB
    {7732, 8146},  // Subtotal
    {7733, 8147},  // ItemSalesTaxRef_RecId
    {7735, 8149},  // SalesTaxPercentage
    {7736, 8150},  // Tax1Total
    {7737, 8151},  // Tax2Total
    {7739, 8154},  // Memo
    {7740, 8155},  // CustomerMsg_RecId
    {7742, 8157},  // IsToBePrinted (set for every new transaction)
    {7743, 8158},  // CustomerSalesTaxCodeRef_RecId
    {-1, -1},
};

const AP_FieldMapRow AP_EstimateToInvoiceLineMap[] = {
    {7911, 8311},  // ItemRef_RecId
    {7913, 8313},  // ItemGroupRef_RecId
    {7915, 8315},  // ItemGroupParent_RecId (pointed at the copied group line)
    {7907, 8307},  // LineNo
    {7908, 8308},  // ItemType
    {7916, 8316},  // Desc
    {7917, 8317},  // Quantity
    {7918, 8318},  // RateOrPercent
    {7919, 8319},  // Rate (the marked-up price unless a percentage or a subtotal)
    {7920, 8320},  // RatePercent
    {7923, 8321},  // Amount
    {7924, 8324},  // SalesTaxCodeRef_RecId
    {-1, -1},
};

namespace {

constexpr int32_t SF_PDA_NEW = 0x10;
constexpr int32_t kItemTypeSubtotal = 10;

// The fields a copy sets on a new header of a numbered transaction.
struct HeaderFields {
  int32_t table;
  int32_t syncFlags;
  int32_t refNumber;
  int32_t txnDate;
  int32_t isToBePrinted;
};
constexpr HeaderFields kHeaderFields[] = {
    {7300, 7304, 7320, 7319, 7356},
    {7700, 7704, 7717, 7716, 7742},
    {8100, 8104, 8119, 8118, 8157},
    {8500, 8504, 8518, 8517, 8543},
};

// Invoice fields of the balance a new invoice starts with.
constexpr int32_t kInvoiceTable = 8100;
constexpr int32_t kInvoiceSubtotal = 8146;
constexpr int32_t kInvoiceTax1Total = 8150;
constexpr int32_t kInvoiceTax2Total = 8151;
constexpr int32_t kInvoiceAppliedAmount = 8152;
constexpr int32_t kInvoiceBalanceRemaining = 8153;

// Estimate line fields of the marked-up price.
constexpr int32_t kEstimateLineTable = 7900;
constexpr int32_t kEstimateLineItemType = 7908;
constexpr int32_t kEstimateLineQuantity = 7917;
constexpr int32_t kEstimateLineRateOrPercent = 7918;
constexpr int32_t kEstimateLineAmount = 7923;
constexpr int32_t kInvoiceLineRate = 8319;

// Line fields by their place in every line table.
constexpr int32_t LineSyncFlags(int32_t lineTable) {
  return lineTable + 4;
}
constexpr int32_t LineGroupParent(int32_t lineTable) {
  return lineTable + 15;
}

bool SetI32(NX_Status& status, NX_Recordset& set, int32_t fieldId, int32_t value) {
  NX_FieldValue* field = set.FieldById(fieldId);
  if (!field) {
    status.SetDescriptionF("The record has no field %ld.", static_cast<long>(fieldId));
    return false;
  }
  field->SetI32(value);
  return true;
}

// The value's number; a decimal without value counts as the given number.
double NumberOr(const NX_FieldValue* value, double otherwise) {
  if (!value) return otherwise;
  const NX_DecimalValue* decimal = value->AsDecimal();
  if (decimal && decimal->IsNull()) return otherwise;
  return value->GetDouble();
}

// Copies the source's values into the destination's new record: by the map, or every field of
// the destination's table flagged for copying.
void CopyValues(NX_Recordset& source, NX_Recordset& dest, const AP_FieldMapRow* map) {
  if (map) {
    for (const AP_FieldMapRow* row = map; row->source != -1; ++row) {
      const NX_FieldValue* from = source.StoredFieldById(row->source);
      NX_FieldValue* to = dest.FieldById(row->destination);
      if (from && to) to->Assign(*from);
    }
    return;
  }
  AP_CopyFlaggedFields(source, dest);
}

// A new invoice has nothing paid on it: its balance is its whole total.
void StartUnpaid(NX_Recordset& invoice) {
  const double total = NumberOr(invoice.FieldById(kInvoiceSubtotal), 0) +
                       NumberOr(invoice.FieldById(kInvoiceTax1Total), 0) +
                       NumberOr(invoice.FieldById(kInvoiceTax2Total), 0);
  if (NX_FieldValue* applied = invoice.FieldById(kInvoiceAppliedAmount)) applied->SetDouble(0);
  if (NX_FieldValue* balance = invoice.FieldById(kInvoiceBalanceRemaining)) {
    balance->SetDouble(total);
  }
}

// The invoice line's rate from an estimate line: the marked-up price (amount per unit) unless
// the estimate line's rate is a percentage or the line is a subtotal.
void TakeMarkedUpRate(NX_Recordset& estimateLine, NX_Recordset& invoiceLine) {
  const NX_FieldValue* isPercent = estimateLine.StoredFieldById(kEstimateLineRateOrPercent);
  const NX_FieldValue* itemType = estimateLine.StoredFieldById(kEstimateLineItemType);
  if ((isPercent && isPercent->GetBool()) ||
      (itemType && itemType->GetI32() == kItemTypeSubtotal)) {
    return;
  }
  const double quantity = NumberOr(estimateLine.StoredFieldById(kEstimateLineQuantity), 1);
  const double amount = NumberOr(estimateLine.StoredFieldById(kEstimateLineAmount), 0);
  if (NX_FieldValue* rate = invoiceLine.FieldById(kInvoiceLineRate)) {
    rate->SetDouble(quantity == 0 ? 0 : amount / quantity);
  }
}

int32_t NextRecId(NX_Status& status) {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  if (!control) {
    status.SetDescription("No Control record is open.");
    return -1;
  }
  return control->NextRecId(status);
}

// Takes the source lines' record ids and gives each a new one, so that a group member can point
// at the copy of its group line whatever the order of the lines.
bool NewLineIds(NX_Status& status, NX_Recordset& lines, int32_t recIdField,
                std::unordered_map<int32_t, int32_t>& newIds) {
  for (lines.MoveFirst(status); status.IsGood() && !lines.IsBOF() && !lines.IsEOF();
       lines.MoveNext(status)) {
    const NX_FieldValue* recId = lines.StoredFieldById(recIdField);
    const int32_t newId = NextRecId(status);
    if (!recId || newId == -1) {
      if (status.IsGood()) status.SetDescription("A transaction line has no record id.");
      return false;
    }
    newIds[recId->GetI32()] = newId;
  }
  if (status.Failed()) return false;
  lines.MoveFirst(status);
  return status.IsGood();
}

// Deletes what a failed copy stored: the new header and its lines.
void RemoveFailedCopy(int32_t newRecId, int32_t headerTable, int32_t lineTable) {
  if (newRecId == -1) return;
  NX_Status ignored;
  DeleteTxnHeader(ignored, newRecId, headerTable);
  NX_Status linesStatus;
  DeleteTxnLines(linesStatus, newRecId, lineTable);
}

}  // namespace

bool AP_CopyHeader(NX_Status& status, NX_Recordset& source, int32_t destTable,
                   int32_t destRecIdField, int32_t& newRecId, const AP_FieldMapRow* map,
                   NX_String& number) {
  newRecId = -1;
  NX_SchemaTable* table = RS_SchemaTableForId(status, AP_DefineDeviceSchema(), destTable);
  if (!table) return false;
  NX_Recordset dest(new NX_Filter(table, destRecIdField));
  if (!dest.OpenDefault(status)) {
    AP_ReportStatus(status);
    return false;
  }
  dest.AddNew(status);
  if (status.Failed()) return false;
  CopyValues(source, dest, map);
  newRecId = NextRecId(status);
  if (newRecId == -1 || !SetI32(status, dest, destRecIdField, newRecId)) return false;
  number = NextTxnNumber(destTable);
  for (const HeaderFields& header : kHeaderFields) {
    if (header.table != destTable) continue;
    if (!SetI32(status, dest, header.syncFlags, SF_PDA_NEW)) return false;
    if (NX_FieldValue* ref = dest.FieldById(header.refNumber)) ref->SetString(number);
    if (NX_FieldValue* date = dest.FieldById(header.txnDate)) {
      date->SetI32(NX_Date::Today().Seconds());
    }
    if (NX_FieldValue* print = dest.FieldById(header.isToBePrinted)) print->SetBool(true);
  }
  if (destTable == kInvoiceTable) StartUnpaid(dest);
  return dest.Update(status);
}

bool AP_CopyLines(NX_Status& status, int32_t sourceHeaderRecId, int32_t sourceLineTable,
                  int32_t sourceOrderField, int32_t sourceLinkField, int32_t destLineTable,
                  int32_t destOrderField, int32_t destLinkField, int32_t newHeaderRecId,
                  const AP_FieldMapRow* map) {
  NX_SchemaTable* sourceTable =
      RS_SchemaTableForId(status, AP_DefineDeviceSchema(), sourceLineTable);
  NX_SchemaTable* destTable =
      sourceTable ? RS_SchemaTableForId(status, AP_DefineDeviceSchema(), destLineTable) : nullptr;
  if (!destTable) return false;
  NX_SchemaField* link = sourceTable->FindFieldById(sourceLinkField);
  if (!link) {
    status.SetDescriptionF("Table %ld has no field %ld.", static_cast<long>(sourceLineTable),
                           static_cast<long>(sourceLinkField));
    return false;
  }
  NX_FieldValue* wanted = NX_Record::NewValue(link);
  wanted->SetI32(sourceHeaderRecId);
  NX_Recordset source(
      new NX_Filter(sourceTable, new NX_FilterWhereExact(wanted), sourceOrderField));
  if (!source.OpenDefault(status)) {
    AP_ReportStatus(status);
    return false;
  }
  if (source.IsBOF() || source.IsEOF()) return true;
  NX_Recordset dest(new NX_Filter(destTable, destOrderField));
  if (!dest.OpenDefault(status)) {
    AP_ReportStatus(status);
    return false;
  }

  std::unordered_map<int32_t, int32_t> newIds;
  if (!NewLineIds(status, source, sourceLineTable + 1, newIds)) return false;
  const bool pricedFromEstimate = map && sourceLineTable == kEstimateLineTable;
  for (; !source.IsBOF() && !source.IsEOF(); source.MoveNext(status)) {
    dest.AddNew(status);
    if (status.Failed()) return false;
    const int32_t newId = newIds[source.StoredFieldById(sourceLineTable + 1)->GetI32()];
    if (!SetI32(status, dest, destLineTable + 1, newId) ||
        !SetI32(status, dest, LineSyncFlags(destLineTable), SF_PDA_NEW) ||
        !SetI32(status, dest, destLinkField, newHeaderRecId)) {
      return false;
    }
    CopyValues(source, dest, map);
    if (NX_FieldValue* parent = dest.FieldById(LineGroupParent(destLineTable))) {
      const auto copied = newIds.find(parent->GetI32());
      parent->SetI32(copied == newIds.end() ? 0 : copied->second);
    }
    if (pricedFromEstimate) TakeMarkedUpRate(source, dest);
    if (!dest.Update(status)) return false;
  }
  return status.IsGood();
}

namespace {

// What one kind of copy reads and writes, and how it is told.
struct CopyJob {
  const char* busyText;
  const char* caption;
  const char* doneText;  // followed by the new number
  int32_t sourceRecIdField;
  int32_t sourceLineTable;
  int32_t sourceLinkField;  // also the order of the source lines
  int32_t destTable;
  int32_t destRecIdField;
  int32_t destLineTable;
  int32_t destLineOrderField;
  int32_t destLinkField;
  const AP_FieldMapRow* headerMap;
  const AP_FieldMapRow* lineMap;
};

// Copies the header the document stands on and its lines; a failure deletes what was stored.
// Answers the new header's record id, or -1.
int32_t RunCopy(const CopyJob& job, NX_Recordset& document) {
  NX_BusyNotice busy;
  busy.Show(job.busyText);
  NX_Status status;
  const NX_FieldValue* sourceId = document.StoredFieldById(job.sourceRecIdField);
  int32_t newRecId = -1;
  NX_String number;
  bool copied = sourceId != nullptr;
  copied = copied && AP_CopyHeader(status, document, job.destTable, job.destRecIdField, newRecId,
                                   job.headerMap, number);
  // The lines are found through the index their header link leads, in line order.
  copied = copied && AP_CopyLines(status, sourceId->GetI32(), job.sourceLineTable,
                                  job.sourceLinkField, job.sourceLinkField, job.destLineTable,
                                  job.destLineOrderField, job.destLinkField, newRecId, job.lineMap);
  busy.Hide();
  if (!copied) {
    RemoveFailedCopy(newRecId, job.destTable, job.destLineTable);
    MsgBoxNoOwner("Copy Failed !", job.caption, NX_MB_OK);
    return -1;
  }
  const NX_String text = NX_String(job.doneText) + number;
  MsgBoxNoOwner(text.c_str(), job.caption, NX_MB_OK);
  return newRecId;
}

}  // namespace

int32_t AP_CopyTxn(int32_t headerTable, int32_t headerRecIdField, int32_t sourceLinkField,
                   int32_t lineTable, int32_t lineLinkField, NX_Recordset& document) {
  const CopyJob job = {"Copying Transaction...",
                       "Copy Transaction",
                       "Copy Completed !  New Transaction Number is ",
                       headerRecIdField,
                       lineTable,
                       sourceLinkField,
                       headerTable,
                       headerRecIdField,
                       lineTable,
                       lineLinkField,
                       lineLinkField,
                       nullptr,
                       nullptr};
  const int32_t newRecId = RunCopy(job, document);
  if (newRecId != -1) {
    NX_Status moveStatus;
    document.FindRecId(moveStatus, newRecId);
  }
  return newRecId;
}

int32_t AP_CopyEstimateToInvoice(NX_Recordset& document, int32_t estimateTable,
                                 int32_t estimateRecIdField, int32_t estimateLineTable,
                                 int32_t estimateLineRecIdField, int32_t estimateLineLinkField,
                                 int32_t invoiceTable, int32_t invoiceRecIdField,
                                 int32_t invoiceLineTable, int32_t invoiceLineRecIdField,
                                 int32_t invoiceLineLinkField, const AP_FieldMapRow* headerMap,
                                 const AP_FieldMapRow* lineMap) {
  const CopyJob job = {"Estimate to Invoice...",
                       "Copy Estimate",
                       "Estimate copied to Invoice !  New transaction number is ",
                       estimateRecIdField,
                       estimateLineTable,
                       estimateLineLinkField,
                       invoiceTable,
                       invoiceRecIdField,
                       invoiceLineTable,
                       invoiceLineRecIdField,
                       invoiceLineLinkField,
                       headerMap,
                       lineMap};
  return RunCopy(job, document);
}

void AP_TxnCopyBegin() {}
void AP_TxnCopyEnd() {}
