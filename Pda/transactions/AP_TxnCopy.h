// Copies of a transaction on the device: Copy makes a new transaction of the same kind from the
// one on screen, Estimate to Invoice makes a new invoice from an estimate through fixed field
// maps. A copy is stored at once as a transaction new on the device (SyncFlags SF_PDA_NEW on
// the header and every line), with a record id of its own for every record, the next number of
// its series and today's date; the source is not changed.
//
// A copy is all or nothing as far as the database lets it be: when a step fails, the header and
// the lines stored so far are deleted again (they are new on the device and were never sent),
// and "Copy Failed !" is shown. The number taken stays taken.
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// One pair of a field map: the source field's value goes into the destination field. A map is
// a list of pairs ended by a source field id of -1.
struct AP_FieldMapRow {
  int32_t source;
  int32_t destination;
};

extern const AP_FieldMapRow AP_EstimateToInvoiceHeaderMap[];
extern const AP_FieldMapRow AP_EstimateToInvoiceLineMap[];

// Copies the header the source set stands on into a new record of the destination table: by
// the map, or without one every field flagged for copying (source and destination are then the
// same table). Sets the new record id, and for the numbered transactions SyncFlags, the next
// number, today's date and the print request. False, with the status set, on a failure; a
// failure to open the destination is also shown (AP_ReportStatus).
bool AP_CopyHeader(NX_Status& status, NX_Recordset& source, int32_t destTable,
                   int32_t destRecIdField, int32_t& newRecId, const AP_FieldMapRow* map,
                   NX_String& number);
// Copies every line of the source header into new lines of the new header, by the map or by the
// copy flag. Each line gets a record id of its own, SyncFlags SF_PDA_NEW and the new header
// link; a line standing in an item group points at the copy of its group line. Estimate lines
// copied by a map carry the marked-up price as the invoice line's rate.
bool AP_CopyLines(NX_Status& status, int32_t sourceHeaderRecId, int32_t sourceLineTable,
                  int32_t sourceOrderField, int32_t sourceLinkField, int32_t destLineTable,
                  int32_t destOrderField, int32_t destLinkField, int32_t newHeaderRecId,
                  const AP_FieldMapRow* map);

// Copy: answers the new header's record id (-1 when the copy failed) and moves the document to
// the copy after success.
int32_t AP_CopyTxn(int32_t headerTable, int32_t headerRecIdField, int32_t sourceLinkField,
                   int32_t lineTable, int32_t lineLinkField, NX_Recordset& document);
// Estimate to Invoice: answers the new invoice's record id (-1 when the copy failed); the
// document stays on the estimate.
int32_t AP_CopyEstimateToInvoice(NX_Recordset& document, int32_t estimateTable,
                                 int32_t estimateRecIdField, int32_t estimateLineTable,
                                 int32_t estimateLineRecIdField, int32_t estimateLineLinkField,
                                 int32_t invoiceTable, int32_t invoiceRecIdField,
                                 int32_t invoiceLineTable, int32_t invoiceLineRecIdField,
                                 int32_t invoiceLineLinkField, const AP_FieldMapRow* headerMap,
                                 const AP_FieldMapRow* lineMap);

// Hooks around a copy for the transaction editors; they do nothing.
void AP_TxnCopyBegin();
void AP_TxnCopyEnd();
