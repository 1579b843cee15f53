/*
 * Decides what the user may see, create, change and delete from the values passed in: permission
 * masks, sync flags and the printed state. The permission field functions tell a caller which
 * setting holds the mask for a kind, and the other functions judge that mask. Nothing here keeps
 * state between calls, so they can be called in any order. Much of the outcome hangs on
 * AP_IsCreatedOnDevice, since a record that came from elsewhere is more tightly locked than one
 * made on the handheld.
 */
#include "Pda/core/AP_EditPolicy.h"

#include "Pda/core/AP_ItemKind.h"
#include "datamodel/SyncFields.h"
#include "datamodel/UserPermissions.h"

namespace {

// With several bits in the second argument, one of them is enough; AP_TxnSaveWrites relies on
// this.
bool Has(int32_t mask, int32_t bit) {
  return (mask & bit) != 0;
}

// The item kinds the handheld edits, each with its mask: the field and the member of the masks.
struct ItemMaskOfKind {
  ItemKind kind;
  int32_t field;
  int32_t AP_ItemMasks::*mask;
};
// A further editable kind needs a row here and a member in AP_ItemMasks. It must also be added to
// AP_MayCreateSomeItem, AP_ScanMayOfferNewItem and AP_ItemCostColumnShown, which name the members
// one by one.
constexpr ItemMaskOfKind kItemMasks[] = {
    {ItemKind::Item, UCFG_ITEM_PERMISSION, &AP_ItemMasks::inventory},
    {ItemKind::ItemNonInventory, UCFG_ITEM_NON_INVENTORY_PERMISSION, &AP_ItemMasks::nonInventory},
    {ItemKind::ItemService, UCFG_ITEM_SERVICE_PERMISSION, &AP_ItemMasks::service},
};

// The kind's row; null for a kind the handheld does not edit.
const ItemMaskOfKind* MaskOfKind(int32_t itemKind) {
  for (const ItemMaskOfKind& row : kItemMasks) {
    if (static_cast<int32_t>(row.kind) == itemKind) return &row;
  }
  return nullptr;
}

}  // namespace

// --- Kinds and their masks --------------------------------------------------------------------

int32_t AP_TxnPermissionField(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return UCFG_CREDIT_MEMO_PERMISSION;
    case AP_TxnType::Estimate:
      return UCFG_ESTIMATE_PERMISSION;
    case AP_TxnType::Invoice:
      return UCFG_INVOICE_PERMISSION;
    case AP_TxnType::PurchaseOrder:
      return UCFG_PO_PERMISSION;
    case AP_TxnType::Payment:
      return UCFG_RECEIVE_PAYMENT_PERMISSION;
  }
  return 0;
}

int32_t AP_RecordPermissionField(AP_RecordType type) {
  // A type other than Customer is treated as a vendor.
  return type == AP_RecordType::Customer ? UCFG_CUSTOMER_PERMISSION : UCFG_VENDOR_PERMISSION;
}

// The row's member pointer selects the mask, so ItemService reads service. A kind without a row
// gets 0, which grants nothing.
int32_t AP_ItemMasks::ForKind(int32_t itemKind) const {
  const ItemMaskOfKind* row = MaskOfKind(itemKind);
  return row ? this->*(row->mask) : 0;
}

int32_t AP_ItemPermissionField(int32_t itemKind) {
  const ItemMaskOfKind* row = MaskOfKind(itemKind);
  return row ? row->field : 0;
}

// --- Creating ---------------------------------------------------------------------------------

bool AP_MayCreate(int32_t mask) {
  return Has(mask, UCFG_PERM_CREATE);
}

bool AP_MayCreateItem(const AP_ItemMasks& masks, int32_t itemKind) {
  return MaskOfKind(itemKind) && AP_MayCreate(masks.ForKind(itemKind));
}

bool AP_MayCreateSomeItem(const AP_ItemMasks& masks) {
  return AP_MayCreate(masks.inventory) || AP_MayCreate(masks.nonInventory) ||
         AP_MayCreate(masks.service);
}

// Any bit in one of the masks is enough here, whereas AP_MayCreateSomeItem asks for the create
// bit.
bool AP_ScanMayOfferNewItem(const AP_ItemMasks& masks) {
  return masks.inventory != 0 || masks.nonInventory != 0 || masks.service != 0;
}

// --- Transactions -----------------------------------------------------------------------------

bool AP_IsCreatedOnDevice(int32_t syncFlags) {
  return Has(syncFlags, SF_PDA_NEW);
}

// The order decides the reason given: a transaction not created on the device is kSent whatever
// the mask holds, and a payment leaves before the printed test, so printing does not lock it.
AP_TxnLock AP_TxnEditLock(AP_TxnType type, int32_t mask, int32_t syncFlags, bool printed) {
  if (!AP_IsCreatedOnDevice(syncFlags)) return AP_TxnLock::kSent;
  if (type == AP_TxnType::Payment) return AP_TxnLock::kNone;
  if (printed && !Has(mask, UCFG_PERM_EDIT_PRINTED)) return AP_TxnLock::kPrinted;
  return AP_TxnLock::kNone;
}

bool AP_CanEditTxn(AP_TxnType type, int32_t mask, int32_t syncFlags, bool printed) {
  return AP_TxnEditLock(type, mask, syncFlags, printed) == AP_TxnLock::kNone;
}

// No mask is taken, so the permission to edit printed transactions does not help here. A printed
// invoice made on the device can be editable under AP_CanEditTxn and still not be deletable.
bool AP_IsTxnLocked(AP_TxnType type, int32_t syncFlags, bool printed) {
  if (type == AP_TxnType::Payment) return !AP_IsCreatedOnDevice(syncFlags);
  return !AP_IsCreatedOnDevice(syncFlags) || printed;
}

bool AP_MayDeleteTxn(AP_TxnType type, int32_t syncFlags, bool printed) {
  return !AP_IsTxnLocked(type, syncFlags, printed);
}

// Only invoices and payments go through the mask. For the other types printing closes the pages,
// even with the bit for editing printed transactions set.
bool AP_TxnPagesEditable(AP_TxnType type, int32_t mask, int32_t syncFlags, bool printed) {
  if (type == AP_TxnType::Invoice || type == AP_TxnType::Payment) {
    return AP_CanEditTxn(type, mask, syncFlags, printed);
  }
  return !AP_IsTxnLocked(type, syncFlags, printed);
}

bool AP_TxnSaveWrites(int32_t syncFlags) {
  return Has(syncFlags, SF_PDA_NEW | SF_PDA_MOD);
}

bool AP_SignatureRequired(AP_TxnType type, int32_t mask) {
  return (type == AP_TxnType::Estimate || type == AP_TxnType::Invoice) &&
         Has(mask, UCFG_PERM_SIGNATURE_REQUIRED);
}

bool AP_MayChangeLineRate(AP_TxnType type, int32_t mask) {
  return type != AP_TxnType::Payment && Has(mask, UCFG_PERM_CHANGE_RATE);
}

// A page that is not editable can offer New but sets no Save. With a fixed party, Save is set
// without asking the mask; otherwise the create bit decides both buttons.
AP_PageButtons AP_TxnPageButtons(bool editable, bool fixedParty, int32_t mask) {
  AP_PageButtons buttons;
  if (!editable) {
    buttons.showNew = AP_MayCreate(mask);
  } else if (fixedParty) {
    buttons.showSave = true;
  } else {
    buttons.showNew = buttons.showSave = AP_MayCreate(mask);
  }
  return buttons;
}

// --- Customers and vendors --------------------------------------------------------------------

bool AP_MaySeeBalance(int32_t mask) {
  return Has(mask, UCFG_PERM_SEE_BALANCE);
}

bool AP_MayChangeRecord(int32_t mask, int32_t syncFlags) {
  return Has(mask, UCFG_PERM_CHANGE_DETAILS) ||
         (Has(mask, UCFG_PERM_CREATE) && AP_IsCreatedOnDevice(syncFlags));
}

AP_RecordPageAccess AP_RecordAccess(AP_RecordPage page, int32_t mask, int32_t syncFlags) {
  AP_RecordPageAccess access;
  // The notes page returns before the permissions are applied, so it keeps the default access; its
  // case in the switch below only completes the list.
  if (page == AP_RecordPage::kNotes) return access;
  // The permissions alone: New with "create"; the page editable, with Save, with "change
  // details", or with "create" on a record created on the handheld.
  const bool editable = AP_MayChangeRecord(mask, syncFlags);
  access.showNew = AP_MayCreate(mask);
  access.showSave = editable;
  // The fields only a record created on the handheld opens.
  const bool deviceFields = editable && AP_IsCreatedOnDevice(syncFlags);
  switch (page) {
    case AP_RecordPage::kContact:
      access.fieldsEnabled = editable;
      break;
    case AP_RecordPage::kDetails:
      access.fieldsEnabled = editable;
      access.deviceFieldsEnabled = deviceFields;
      break;
    case AP_RecordPage::kJobDetails:
      // On a record not created on the device, "change details" opens the contact fields and sets
      // Save, but the job fields stay closed.
      access.fieldsEnabled = access.deviceFieldsEnabled = deviceFields;
      break;
    case AP_RecordPage::kNotes:
      break;
  }
  return access;
}

// Permission is tested first, so a user without it gets kNoPermission even for a customer that is
// also not yet synced.
AP_NewJobCheck AP_CheckNewJob(int32_t customerMask, int32_t syncFlags) {
  if (!AP_MayCreate(customerMask)) return AP_NewJobCheck::kNoPermission;
  if (AP_IsCreatedOnDevice(syncFlags)) return AP_NewJobCheck::kNotSynced;
  return AP_NewJobCheck::kAllowed;
}

// --- Items ------------------------------------------------------------------------------------

bool AP_MaySeeItemCost(const AP_ItemMasks& masks, int32_t itemKind) {
  return MaskOfKind(itemKind) && Has(masks.ForKind(itemKind), UCFG_PERM_SEE_COST);
}

// Joining the masks shows the column as soon as one kind has the bit; AP_MaySeeItemCost answers
// for a single kind.
bool AP_ItemCostColumnShown(const AP_ItemMasks& masks) {
  return Has(masks.inventory | masks.nonInventory | masks.service, UCFG_PERM_SEE_COST);
}

bool AP_MayEditItemField(AP_ItemField field, int32_t mask, int32_t syncFlags) {
  // An item created on the device is open in full, kOther included, without asking the mask.
  if (AP_IsCreatedOnDevice(syncFlags)) return true;
  switch (field) {
    case AP_ItemField::kNameOrDescription:
      return Has(mask, UCFG_PERM_EDIT_NAMES);
    case AP_ItemField::kPurchaseCost:
      return Has(mask, UCFG_PERM_EDIT_PURCHASE_COST);
    case AP_ItemField::kSalesPrice:
      return Has(mask, UCFG_PERM_EDIT_SALES_PRICE);
    case AP_ItemField::kOther:
      return false;
  }
  return false;
}
