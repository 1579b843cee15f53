// The edit policy of the handheld: every answer to "may this user do this with this record or
// transaction", given as pure functions of the kind of record or transaction, the user's
// permission mask for that kind (UserConfig, datamodel/UserPermissions.h), the record's
// SyncFlags and IsPrinted and, where it matters, whether the editor was opened for a fixed
// customer or vendor. Screens read the masks and the record and ask here; they never test mask
// bits themselves.
//
// A record or transaction created on the handheld carries SyncFlags bit 16 until the desktop has
// taken it; everything else came from the desktop and is read-only on the handheld except for
// what the masks open. The transaction rules keep the editors' own differences: the invoice's
// pages honour "edit after printing" (0x0400) while the other three types open a printed
// transaction read-only and their lock test ignores that bit; a printed transaction is never
// deleted; a payment has no printed state and only bit 16 decides.
//
// Nothing here reads a database or shows a box: the screens tell the user, with the texts of
// their own, what an answer refused.
#pragma once

#include <cstdint>

// --- Kinds and their masks --------------------------------------------------------------------

// The transaction types, numbered by their header tables.
enum class AP_TxnType : int32_t {
  CreditMemo = 7300,
  Estimate = 7700,
  Invoice = 8100,
  PurchaseOrder = 8500,
  Payment = 8900,  // ReceivePayment
};
// The UserConfig field of the type's permission mask.
int32_t AP_TxnPermissionField(AP_TxnType type);

// The records with a permission mask of their own besides the items.
enum class AP_RecordType : int32_t { Customer, Vendor };
int32_t AP_RecordPermissionField(AP_RecordType type);

// The three item masks (inventory, non-inventory, service items), as the item screens and the
// bar-code lookup read them together.
struct AP_ItemMasks {
  int32_t inventory = 0;
  int32_t nonInventory = 0;
  int32_t service = 0;

  // The mask of an item kind (ItemKind's numbers: 1, 3, 4); 0 for every other kind.
  int32_t ForKind(int32_t itemKind) const;
};
// The UserConfig field of an item kind's mask (1, 3, 4); 0 for every other kind.
int32_t AP_ItemPermissionField(int32_t itemKind);

// --- Creating ---------------------------------------------------------------------------------

// New records or transactions of the mask's kind (customers and jobs, vendors, the four
// transaction types, received payments, items of the mask's kind).
bool AP_MayCreate(int32_t mask);
// A new item of the kind (1, 3 or 4; no other kind is ever created on the handheld).
bool AP_MayCreateItem(const AP_ItemMasks& masks, int32_t itemKind);
// Some kind of item may be created: the items list offers New.
bool AP_MayCreateSomeItem(const AP_ItemMasks& masks);
// The bar-code lookup's offer to create an item for an unknown code: any of the three masks is
// not 0 (the kind chosen afterwards is checked by the item creation).
bool AP_ScanMayOfferNewItem(const AP_ItemMasks& masks);

// --- Transactions -----------------------------------------------------------------------------

// Created on the handheld and not yet taken by the desktop (SyncFlags bit 16).
bool AP_IsCreatedOnDevice(int32_t syncFlags);

// Why a transaction may not be changed, for the editor's message.
enum class AP_TxnLock : int32_t {
  kNone,     // it may be changed
  kPrinted,  // printed on the handheld, and the mask does not allow editing it after printing
  kSent,     // it came from the desktop or the desktop has taken it
};
// The editors' edit test (CanEdit): a transaction created on the handheld may be changed while
// it is not printed, and once printed only with "edit after printing"; a payment while it was
// created on the handheld.
AP_TxnLock AP_TxnEditLock(AP_TxnType type, int32_t mask, int32_t syncFlags, bool printed);
bool AP_CanEditTxn(AP_TxnType type, int32_t mask, int32_t syncFlags, bool printed);
// The lock test of the credit memo, estimate and purchase order lines (IsLocked): locked unless
// created on the handheld and not printed; "edit after printing" is not consulted.
bool AP_IsTxnLocked(AP_TxnType type, int32_t syncFlags, bool printed);
// Delete: created on the handheld and not printed; "edit after printing" never allows it.
bool AP_MayDeleteTxn(AP_TxnType type, int32_t syncFlags, bool printed);
// Whether the header, lines, detail and completion pages open editable: the invoice's (and the
// payment's) by the edit test, the other three types' only while created on the handheld and
// not printed.
bool AP_TxnPagesEditable(AP_TxnType type, int32_t mask, int32_t syncFlags, bool printed);
// The save guard of the editors: a transaction that carries neither bit 16 nor bit 32 is never
// written (its save succeeds without writing).
bool AP_TxnSaveWrites(int32_t syncFlags);
// Estimates and invoices whose mask asks for it are saved only with a signature.
bool AP_SignatureRequired(AP_TxnType type, int32_t mask);
// The line editors' rate box: the selling price of lines may be changed.
bool AP_MayChangeLineRate(AP_TxnType type, int32_t mask);

// The New and Save buttons of a page.
struct AP_PageButtons {
  bool showNew = false;
  bool showSave = false;
};
// A transaction page's buttons: editable and opened for a fixed party, Save; editable
// otherwise, New and Save with the create right (neither without it); read-only, New with the
// create right. The payment's details page asks with editable true.
AP_PageButtons AP_TxnPageButtons(bool editable, bool fixedParty, int32_t mask);

// --- Customers and vendors --------------------------------------------------------------------

// The balances of customers or vendors are shown.
bool AP_MaySeeBalance(int32_t mask);
// The record may be changed at all: with "change details", or with "create" while the record
// was created on the handheld (which a new record is).
bool AP_MayChangeRecord(int32_t mask, int32_t syncFlags);

// The pages of the customer and vendor editors, by what their fields follow.
enum class AP_RecordPage : int32_t {
  kContact,  // contact details; also the address pages: every field follows the permissions
  kDetails,  // customer sale details, vendor account details: some fields follow the
             // permissions, the others may be changed only on a record created on the handheld
  kJobDetails,  // customer job details: only on a customer created on the handheld
  kNotes,       // notes are shown, never edited
};
struct AP_RecordPageAccess {
  bool showNew = false;   // New (and New Job on the customer's contact page)
  bool showSave = false;  // Save; the page then moves the focus to its first field
  bool fieldsEnabled = false;        // the fields that follow the permissions
  bool deviceFieldsEnabled = false;  // the fields only a record created on the handheld opens
};
AP_RecordPageAccess AP_RecordAccess(AP_RecordPage page, int32_t mask, int32_t syncFlags);

// New Job on the customer editor, in the order it is refused.
enum class AP_NewJobCheck : int32_t {
  kAllowed,
  kNoPermission,  // the customers mask lacks "create"
  kNotSynced,     // the customer was created on the handheld and the desktop has not taken it
};
AP_NewJobCheck AP_CheckNewJob(int32_t customerMask, int32_t syncFlags);

// --- Items ------------------------------------------------------------------------------------

// The purchase cost of an item of the kind is shown: kinds 1, 3 and 4 by "see cost" of their
// mask; no other kind ever.
bool AP_MaySeeItemCost(const AP_ItemMasks& masks, int32_t itemKind);
// The items list's Cost column: some mask has "see cost".
bool AP_ItemCostColumnShown(const AP_ItemMasks& masks);

// The fields of the item editors, by the right that opens them on an item from the desktop.
enum class AP_ItemField : int32_t {
  kNameOrDescription,  // name, purchase and sales descriptions
  kPurchaseCost,
  kSalesPrice,
  kOther,  // every other field: never, on an item from the desktop
};
// The item editors' field-edit check: every field of an item created on the handheld; on an item
// from the desktop only the fields whose bit the kind's mask holds.
bool AP_MayEditItemField(AP_ItemField field, int32_t mask, int32_t syncFlags);
