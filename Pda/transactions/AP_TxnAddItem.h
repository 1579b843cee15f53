// Adding an item to the lines of a credit memo, estimate, invoice or purchase order: the new line
// (or, for an item group, the group line and one line per member) is put into the editor's row
// buffer and filled from the item for the transaction's type. Sales transactions take sales
// descriptions and prices, purchase orders purchase descriptions and costs, estimates the cost as
// the rate and the sales price as the amount, from which the markup follows. The line amounts
// are recomputed afterwards by CalcTxnTotals.
//
// What each line field takes from each item table and type is one table of data in the .cpp
// (the fill table), read by FillTxnLine.
//
// AddItemToTxn is all or nothing: the new rows go in before a line they replace, and the
// replaced line is deleted only after the last new row was filled (the row buffer cannot bring
// a deleted stored line back). A refusal or failure removes every row the call inserted. No row
// is ever left with the record id -1.
//
// Item tables are read through the schema of the line record set's table, so the lines and
// their items come from one database.
//
// Threads: the user-interface thread, with the editor's document.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_RowBufferRecordset.h"
#include "NX_Common_V1/NX_Status.h"

// LineInsertMode: how the lines page wants the item placed (1 to 3), and what was done (4, 5).
constexpr int32_t LIM_ADD_LINE = 1;
constexpr int32_t LIM_INSERT_LINE = 2;
constexpr int32_t LIM_REPLACE_ITEM = 3;  // any mode other than 1 and 2 replaces
constexpr int32_t LIM_LINE_ADDED = 4;
constexpr int32_t LIM_ITEM_REPLACED = 5;

// The item table of the kind (1 to 11) with its RecId and Name fields. A kind outside 1 to 11
// answers false and sets the three outputs to 0.
bool ItemKindTables(int32_t kind, int32_t* tableId, int32_t* recIdField, int32_t* nameField);

// The kind of item that the transaction (by header table) cannot take, 0 when it takes the item
// the record set stands on: sales tax items and sales tax groups on every type, item groups as
// members of a group, payments on all but invoices, and on purchase orders also discounts and
// non-inventory, service and other-charge items priced by percentage. An item table that is
// no item table answers 0.
int32_t AP_TxnRefusedItemKind(int32_t headerTable, int32_t itemTable, NX_Recordset& item);

// Fills the row of the lines from the item the record set stands on: a record id of its own
// (from the Control record), SyncFlags SF_PDA_NEW and the header link on every row, then what
// the fill table gives for the item table and the type (header table), the tax code on taxed
// rows of taxed types, and on estimates the markup that turns the rate into the amount. An item
// table without a row in the fill table gets only the first three. The flag is not used. False
// with the status set when no record id could be taken or a row field could not be written.
bool FillTxnLine(NX_Status& status, int32_t headerTable, int32_t itemTable, int32_t headerRecId,
                 NX_Recordset& item, NX_RowBufferRecordset& lines, int32_t row, bool flag,
                 int32_t taxCodeRecId);

// Puts the item the record set stands on into the lines at the row: modes 1 and 2 insert a line
// there (mode becomes 4), any other mode replaces the row's line (mode 5). An item group (item
// table 3100) becomes its group line and one line per member, put in place of the row's line
// or inserted (mode 4 either way); a member without an item (kind 12) gets only its identity
// and kind, a member whose item is not found is left out with a "***" log line, and on sales
// transactions a member whose line reads quantity "1" takes the group's quantity. The line
// count grows by the number of rows added (less the replaced one).
//
// A refusal answers false with the status clear and *refusedKind (when given) set: the item or
// a group member is of a kind the type cannot take (AP_TxnRefusedItemKind), or the group has no
// members (kind 5). A failure (no record id, an item table that cannot be opened) answers false
// with the status set. Either way the lines, the mode and the count are as they were. The flag
// is passed to FillTxnLine; the tax code is the one taxed lines take.
bool AddItemToTxn(NX_Status& status, int32_t headerTable, int32_t itemTable, int32_t headerRecId,
                  int32_t& mode, int32_t row, NX_RowBufferRecordset& lines, NX_Recordset& item,
                  int32_t& lineCount, bool flag, int32_t taxCodeRecId,
                  int32_t* refusedKind = nullptr);
