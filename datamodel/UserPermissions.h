// The user's settings record (UserConfig, table 300) as both ends read it: the ids of the fields
// the handheld uses, and the bits of the permission masks.
//
// The administration program sets the masks per user and synchronisation brings them to the
// device, which only reads them. The bit values are shared by both ends and by every stored
// user database: they never change. Each mask is a 32-bit integer of independent bits; a clear
// bit withholds the right. Which bit applies to which mask is told at each bit.
#pragma once

#include <cstdint>

// --- UserConfig fields ------------------------------------------------------------------------

constexpr int32_t UCFG_TABLE = 300;
constexpr int32_t UCFG_REC_ID = 301;
constexpr int32_t UCFG_COMPANY_NAME = 310;
constexpr int32_t UCFG_LAST_SYNC_DATE_TIME = 319;  // a date-time, read as text

// Permission masks, one per kind of record or transaction.
constexpr int32_t UCFG_CUSTOMER_PERMISSION = 343;  // customers and jobs
constexpr int32_t UCFG_CREDIT_MEMO_PERMISSION = 352;
constexpr int32_t UCFG_ESTIMATE_PERMISSION = 374;
constexpr int32_t UCFG_INVOICE_PERMISSION = 383;
constexpr int32_t UCFG_ITEM_PERMISSION = 400;  // inventory items
constexpr int32_t UCFG_ITEM_NON_INVENTORY_PERMISSION = 404;
constexpr int32_t UCFG_ITEM_SERVICE_PERMISSION = 410;
constexpr int32_t UCFG_PO_PERMISSION = 449;
constexpr int32_t UCFG_RECEIVE_PAYMENT_PERMISSION = 455;
constexpr int32_t UCFG_VENDOR_PERMISSION = 461;

// Number series of the numbered transactions: the prefix (text 5) and the next number.
constexpr int32_t UCFG_CREDIT_MEMO_NO = 349;
constexpr int32_t UCFG_CREDIT_MEMO_PREFIX = 353;
constexpr int32_t UCFG_ESTIMATE_NO = 372;
constexpr int32_t UCFG_ESTIMATE_PREFIX = 375;
constexpr int32_t UCFG_INVOICE_NO = 381;
constexpr int32_t UCFG_INVOICE_PREFIX = 384;
constexpr int32_t UCFG_PO_NO = 447;
constexpr int32_t UCFG_PO_PREFIX = 450;

// The print layout chosen per transaction type.
constexpr int32_t UCFG_CREDIT_MEMO_LAYOUT = 356;
constexpr int32_t UCFG_ESTIMATE_LAYOUT = 378;
constexpr int32_t UCFG_INVOICE_LAYOUT = 387;
constexpr int32_t UCFG_PURCHASE_ORDER_LAYOUT = 453;

// The accounts a new item of the kind starts with (record ids, comma-separated: income, COGS,
// asset for inventory items; one account for the other two kinds).
constexpr int32_t UCFG_DEFAULT_INVENTORY_ITEM_ACCOUNTS = 412;
constexpr int32_t UCFG_DEFAULT_NON_INVENTORY_ITEM_ACCOUNTS = 413;
constexpr int32_t UCFG_DEFAULT_SERVICE_ITEM_ACCOUNTS = 414;

// The bar-code behaviour: 0 lets a scan of an unknown code offer to create the item and makes a
// new item's name its bar code; 1 does neither.
constexpr int32_t UCFG_BARCODE = 465;

// --- Permission mask bits ---------------------------------------------------------------------

// Create records or transactions of the mask's kind (customers: also jobs; the item masks: items
// of their kind; the payments mask: received payments).
constexpr int32_t UCFG_PERM_CREATE = 0x0001;
// Change the details of existing customers or vendors.
constexpr int32_t UCFG_PERM_CHANGE_DETAILS = 0x0002;
// Item masks: the desktop sends the user the items of the kind.
constexpr int32_t UCFG_PERM_SEND_ITEM_KIND = 0x0004;
// Transaction masks: the desktop sends the whole transaction history (clear: only transactions
// whose number carries the user's prefix). The handheld does not test it.
constexpr int32_t UCFG_PERM_SEND_ALL_HISTORY = 0x0020;
// Item masks: see the purchase cost of items of the kind.
constexpr int32_t UCFG_PERM_SEE_COST = 0x0040;
// Customer and vendor masks: see balances.
constexpr int32_t UCFG_PERM_SEE_BALANCE = 0x0100;
// Transaction masks: change the selling price (rate) of lines.
constexpr int32_t UCFG_PERM_CHANGE_RATE = 0x0200;
// Transaction masks: edit a transaction after it was printed.
constexpr int32_t UCFG_PERM_EDIT_PRINTED = 0x0400;
// Item masks: change the sales price, the purchase cost, and the names and descriptions of items
// that came from the desktop.
constexpr int32_t UCFG_PERM_EDIT_SALES_PRICE = 0x1000;
constexpr int32_t UCFG_PERM_EDIT_PURCHASE_COST = 0x2000;
constexpr int32_t UCFG_PERM_EDIT_NAMES = 0x4000;
// Estimate and invoice masks: a signature is required before the transaction is saved.
constexpr int32_t UCFG_PERM_SIGNATURE_REQUIRED = 0x10000;
