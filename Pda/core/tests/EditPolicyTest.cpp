// The edit policy, question by question. Each table's expected answers are written from the
// rules the screens follow (the transaction states of the editors, the lines pages' per-type
// editable test, the customer and vendor pages' access steps, the item editors' field rights),
// over the SyncFlags a record can carry (0 from the desktop, 2 changed for the device, 16
// created on the handheld, 32 changed on the handheld, 48 both) and over masks with and
// without the bit in question.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "testing/MessageBoxScript.h"
#include "testing/device/DeviceDbBuilder.h"

namespace {

using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceDbTest;
using tovalo::testing::Origin;

constexpr int32_t kFlags[] = {0, 2, 16, 32, 48};
constexpr AP_TxnType kNumbered[] = {AP_TxnType::CreditMemo, AP_TxnType::Estimate,
                                    AP_TxnType::Invoice, AP_TxnType::PurchaseOrder};

// Masks without and with "edit after printing" (0x0400), other bits mixed in.
const std::vector<int32_t> kWithoutEditPrinted = {0, 0x0001, 0x10201, ~0x0400};
const std::vector<int32_t> kWithEditPrinted = {0x0400, 0x0401, -1};

bool CreatedOnDevice(int32_t flags) {
  return flags == 16 || flags == 48;
}

// The editors' state table: created on the handheld and not printed, editable; printed, only
// with 0x0400; from the desktop or taken by it, never. The reason names what locks it.
TEST(EditPolicyTest, TheEditTestOfTheNumberedTypesFollowsTheTransactionStates) {
  struct Row {
    int32_t flags;
    bool printed;
    AP_TxnLock withoutBit;
    AP_TxnLock withBit;
  };
  const Row rows[] = {
      {0, false, AP_TxnLock::kSent, AP_TxnLock::kSent},
      {0, true, AP_TxnLock::kSent, AP_TxnLock::kSent},
      {2, false, AP_TxnLock::kSent, AP_TxnLock::kSent},
      {2, true, AP_TxnLock::kSent, AP_TxnLock::kSent},
      {16, false, AP_TxnLock::kNone, AP_TxnLock::kNone},
      {16, true, AP_TxnLock::kPrinted, AP_TxnLock::kNone},
      {32, false, AP_TxnLock::kSent, AP_TxnLock::kSent},
      {32, true, AP_TxnLock::kSent, AP_TxnLock::kSent},
      {48, false, AP_TxnLock::kNone, AP_TxnLock::kNone},
      {48, true, AP_TxnLock::kPrinted, AP_TxnLock::kNone},
  };
  for (AP_TxnType type : kNumbered) {
    for (const Row& row : rows) {
      for (const auto& [masks, expected] :
           {std::pair{kWithoutEditPrinted, row.withoutBit}, std::pair{kWithEditPrinted, row.withBit}}) {
        for (int32_t mask : masks) {
          SCOPED_TRACE(testing::Message() << "type " << static_cast<int32_t>(type) << " flags "
                                          << row.flags << " printed " << row.printed << " mask "
                                          << mask);
          EXPECT_EQ(AP_TxnEditLock(type, mask, row.flags, row.printed), expected);
          EXPECT_EQ(AP_CanEditTxn(type, mask, row.flags, row.printed), expected == AP_TxnLock::kNone);
        }
      }
    }
  }
}

// A payment has no printed state: created on the handheld, it may be changed and deleted
// whatever its mask; taken by the desktop, neither.
TEST(EditPolicyTest, APaymentIsEditableAndDeletableExactlyWhileCreatedOnTheDevice) {
  for (int32_t flags : kFlags) {
    for (int32_t mask : {0, 0x0001, -1}) {
      SCOPED_TRACE(testing::Message() << "flags " << flags << " mask " << mask);
      const bool device = CreatedOnDevice(flags);
      EXPECT_EQ(AP_CanEditTxn(AP_TxnType::Payment, mask, flags, false), device);
      EXPECT_EQ(AP_TxnEditLock(AP_TxnType::Payment, mask, flags, false),
                device ? AP_TxnLock::kNone : AP_TxnLock::kSent);
      EXPECT_EQ(AP_MayDeleteTxn(AP_TxnType::Payment, flags, false), device);
      EXPECT_EQ(AP_TxnPagesEditable(AP_TxnType::Payment, mask, flags, false), device);
    }
  }
}

// Delete and the lock test of the lines: only a transaction created on the handheld and not
// printed; 0x0400 plays no part (it is not even asked).
TEST(EditPolicyTest, DeleteAndTheLineLockIgnoreEditAfterPrinting) {
  struct Row {
    int32_t flags;
    bool printed;
    bool mayDelete;
  };
  const Row rows[] = {{0, false, false},  {0, true, false},  {2, false, false}, {2, true, false},
                      {16, false, true},  {16, true, false}, {32, false, false}, {32, true, false},
                      {48, false, true},  {48, true, false}};
  for (AP_TxnType type : kNumbered) {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "type " << static_cast<int32_t>(type) << " flags "
                                      << row.flags << " printed " << row.printed);
      EXPECT_EQ(AP_MayDeleteTxn(type, row.flags, row.printed), row.mayDelete);
      EXPECT_EQ(AP_IsTxnLocked(type, row.flags, row.printed), !row.mayDelete);
    }
  }
}

// The pages' editable test per type: the invoice's pages follow the edit test, so a printed
// invoice stays editable with 0x0400; the credit memo's, estimate's and purchase order's pages
// open a printed transaction read-only whatever the mask.
TEST(EditPolicyTest, OnlyTheInvoicePagesLetAPrintedTransactionBeEdited) {
  struct Row {
    AP_TxnType type;
    int32_t flags;
    bool printed;
    int32_t mask;
    bool editable;
  };
  const Row rows[] = {
      {AP_TxnType::Invoice, 16, false, 0, true},
      {AP_TxnType::Invoice, 16, true, 0, false},
      {AP_TxnType::Invoice, 16, true, 0x0400, true},
      {AP_TxnType::Invoice, 48, true, 0x0400, true},
      {AP_TxnType::Invoice, 32, false, 0x0400, false},
      {AP_TxnType::Invoice, 0, false, -1, false},
      {AP_TxnType::CreditMemo, 16, false, 0, true},
      {AP_TxnType::CreditMemo, 16, true, 0x0400, false},
      {AP_TxnType::CreditMemo, 2, false, -1, false},
      {AP_TxnType::Estimate, 48, false, 0, true},
      {AP_TxnType::Estimate, 48, true, -1, false},
      {AP_TxnType::Estimate, 32, false, -1, false},
      {AP_TxnType::PurchaseOrder, 16, false, 0, true},
      {AP_TxnType::PurchaseOrder, 16, true, 0x0401, false},
      {AP_TxnType::PurchaseOrder, 0, true, -1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "type " << static_cast<int32_t>(row.type) << " flags "
                                    << row.flags << " printed " << row.printed << " mask "
                                    << row.mask);
    EXPECT_EQ(AP_TxnPagesEditable(row.type, row.mask, row.flags, row.printed), row.editable);
  }
}

// The save guard, the signature rule and the rate box.
TEST(EditPolicyTest, SaveSignatureAndRateFollowTheirBitsPerType) {
  const bool writes[] = {false, false, true, true, true};  // kFlags' order
  for (size_t i = 0; i < std::size(kFlags); ++i) {
    EXPECT_EQ(AP_TxnSaveWrites(kFlags[i]), writes[i]) << "flags " << kFlags[i];
  }
  struct Row {
    AP_TxnType type;
    bool signatureWithBit;
    bool rateWithBit;
  };
  const Row rows[] = {{AP_TxnType::CreditMemo, false, true},
                      {AP_TxnType::Estimate, true, true},
                      {AP_TxnType::Invoice, true, true},
                      {AP_TxnType::PurchaseOrder, false, true},
                      {AP_TxnType::Payment, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "type " << static_cast<int32_t>(row.type));
    EXPECT_EQ(AP_SignatureRequired(row.type, 0x10000), row.signatureWithBit);
    EXPECT_FALSE(AP_SignatureRequired(row.type, ~0x10000));
    EXPECT_EQ(AP_MayChangeLineRate(row.type, 0x0200), row.rateWithBit);
    EXPECT_FALSE(AP_MayChangeLineRate(row.type, ~0x0200));
  }
}

// New and Save on the transaction pages: read-only, New with the create right; editable for a
// fixed party, Save alone; editable otherwise, both with the create right and neither without.
TEST(EditPolicyTest, TransactionPageButtons) {
  struct Row {
    bool editable;
    bool fixed;
    int32_t mask;
    bool showNew;
    bool showSave;
  };
  const Row rows[] = {
      {false, false, 0, false, false}, {false, false, 0x0001, true, false},
      {false, true, 0x0001, true, false}, {false, true, 0x0400, false, false},
      {true, false, 0x0001, true, true},  {true, false, ~0x0001, false, false},
      {true, true, 0, false, true},       {true, true, -1, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "editable " << row.editable << " fixed " << row.fixed
                                    << " mask " << row.mask);
    const AP_PageButtons buttons = AP_TxnPageButtons(row.editable, row.fixed, row.mask);
    EXPECT_EQ(buttons.showNew, row.showNew);
    EXPECT_EQ(buttons.showSave, row.showSave);
  }
}

// The customer and vendor pages' access steps, on a record from the desktop and on one created
// on the handheld: no right, read-only and nothing offered; "change details" only, Save; "create"
// only, New, and Save only on a record created on the handheld; both, New and Save.
TEST(EditPolicyTest, CustomerAndVendorPagesFollowTheAccessSteps) {
  struct Row {
    int32_t mask;
    bool device;
    bool showNew;
    bool editable;  // Save shown, fields enabled
  };
  const Row rows[] = {
      {0, false, false, false},      {0, true, false, false},
      {0x0100, true, false, false},  {0x0002, false, false, true},
      {0x0002, true, false, true},   {0x0001, true, true, true},
      {0x0001, false, true, false},  {0x0101, false, true, false},
      {0x0003, false, true, true},   {0x0003, true, true, true},
  };
  for (const Row& row : rows) {
    for (int32_t flags : kFlags) {
      if (CreatedOnDevice(flags) != row.device) continue;
      SCOPED_TRACE(testing::Message() << "mask " << row.mask << " flags " << flags);
      EXPECT_EQ(AP_MayChangeRecord(row.mask, flags), row.editable);
      const AP_RecordPageAccess contact = AP_RecordAccess(AP_RecordPage::kContact, row.mask, flags);
      EXPECT_EQ(contact.showNew, row.showNew);
      EXPECT_EQ(contact.showSave, row.editable);
      EXPECT_EQ(contact.fieldsEnabled, row.editable);
      // Sale and account details: the permission fields as above, the others only on a record
      // created on the handheld; the job details wholly so; notes never.
      const AP_RecordPageAccess details = AP_RecordAccess(AP_RecordPage::kDetails, row.mask, flags);
      EXPECT_EQ(details.fieldsEnabled, row.editable);
      EXPECT_EQ(details.deviceFieldsEnabled, row.editable && row.device);
      EXPECT_EQ(details.showSave, row.editable);
      const AP_RecordPageAccess job = AP_RecordAccess(AP_RecordPage::kJobDetails, row.mask, flags);
      EXPECT_EQ(job.fieldsEnabled, row.editable && row.device);
      EXPECT_EQ(job.showNew, row.showNew);
      const AP_RecordPageAccess notes = AP_RecordAccess(AP_RecordPage::kNotes, row.mask, flags);
      EXPECT_FALSE(notes.fieldsEnabled || notes.deviceFieldsEnabled || notes.showSave ||
                   notes.showNew);
    }
  }
}

TEST(EditPolicyTest, NewJobAndBalances) {
  struct Row {
    int32_t mask;
    int32_t flags;
    AP_NewJobCheck check;
  };
  const Row rows[] = {{0, 0, AP_NewJobCheck::kNoPermission},
                      {0x0002, 0, AP_NewJobCheck::kNoPermission},
                      {0, 16, AP_NewJobCheck::kNoPermission},  // the right is asked first
                      {0x0001, 16, AP_NewJobCheck::kNotSynced},
                      {0x0001, 48, AP_NewJobCheck::kNotSynced},
                      {0x0001, 0, AP_NewJobCheck::kAllowed},
                      {0x0001, 32, AP_NewJobCheck::kAllowed}};
  for (const Row& row : rows) {
    EXPECT_EQ(AP_CheckNewJob(row.mask, row.flags), row.check)
        << "mask " << row.mask << " flags " << row.flags;
  }
  EXPECT_TRUE(AP_MaySeeBalance(0x0100));
  EXPECT_FALSE(AP_MaySeeBalance(~0x0100));
}

// The item editors' field rights: every field of an item created on the handheld; on one from
// the desktop names and descriptions with 0x4000, the purchase cost with 0x2000, the sales
// price with 0x1000 and nothing else.
TEST(EditPolicyTest, ItemFieldsFollowTheirBitsOnItemsFromTheDesktop) {
  constexpr AP_ItemField kFields[] = {AP_ItemField::kNameOrDescription,
                                      AP_ItemField::kPurchaseCost, AP_ItemField::kSalesPrice,
                                      AP_ItemField::kOther};
  struct Row {
    int32_t mask;
    bool fromDesktop[4];  // kFields' order
  };
  const Row rows[] = {
      {0, {false, false, false, false}},
      {0x4000, {true, false, false, false}},
      {0x2000, {false, true, false, false}},
      {0x1000, {false, false, true, false}},
      {0x7000, {true, true, true, false}},
      {~0x7000, {false, false, false, false}},
      {-1, {true, true, true, false}},
  };
  for (const Row& row : rows) {
    for (int32_t flags : kFlags) {
      for (size_t i = 0; i < std::size(kFields); ++i) {
        SCOPED_TRACE(testing::Message() << "mask " << row.mask << " flags " << flags << " field "
                                        << i);
        EXPECT_EQ(AP_MayEditItemField(kFields[i], row.mask, flags),
                  CreatedOnDevice(flags) || row.fromDesktop[i]);
      }
    }
  }
}

// Creating and costs per item kind: only the three kinds the handheld edits have masks; every
// other kind is never created and never shows a cost. The scan's offer asks only that some mask
// is not 0.
TEST(EditPolicyTest, ItemKindsCreateAndShowCostsByTheirOwnMask) {
  AP_ItemMasks masks;
  masks.inventory = 0x0040;
  masks.nonInventory = 0x0001;
  masks.service = 0x0041;
  struct Row {
    int32_t kind;
    bool create;
    bool cost;
    int32_t field;
  };
  const Row rows[] = {{1, false, true, 400},   {2, false, false, 0}, {3, true, false, 404},
                      {4, true, true, 410},    {5, false, false, 0}, {6, false, false, 0},
                      {11, false, false, 0},   {12, false, false, 0}, {0, false, false, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << row.kind);
    EXPECT_EQ(AP_MayCreateItem(masks, row.kind), row.create);
    EXPECT_EQ(AP_MaySeeItemCost(masks, row.kind), row.cost);
    EXPECT_EQ(AP_ItemPermissionField(row.kind), row.field);
  }
  EXPECT_TRUE(AP_MayCreateSomeItem(masks));
  EXPECT_TRUE(AP_ItemCostColumnShown(masks));
  EXPECT_TRUE(AP_ScanMayOfferNewItem(masks));

  const AP_ItemMasks costOnly{0x0040, 0, 0};
  EXPECT_FALSE(AP_MayCreateSomeItem(costOnly));
  EXPECT_TRUE(AP_ScanMayOfferNewItem(costOnly));  // any mask not 0 offers
  const AP_ItemMasks createOnly{0, 0, 0x0001};
  EXPECT_FALSE(AP_ItemCostColumnShown(createOnly));
  EXPECT_FALSE(AP_ScanMayOfferNewItem(AP_ItemMasks{}));
  EXPECT_FALSE(AP_MayCreateSomeItem(AP_ItemMasks{}));
}

// The masks live in UserConfig under the fields each type names; a screen reads its type's
// mask and the transaction's state from the database and asks. Transactions built as
// synchronisation and the handheld leave them.
class EditPolicyDbTest : public DeviceDbTest {};

TEST_F(EditPolicyDbTest, ScreensReadTheirMaskAndTheRecordAndAsk) {
  DeviceDbBuilder db;
  db.SetUserConfig({{UCFG_INVOICE_PERMISSION, "1025"},  // create, edit after printing
                    {UCFG_CREDIT_MEMO_PERMISSION, "1025"},
                    {UCFG_ESTIMATE_PERMISSION, "65537"},  // create, signature
                    {UCFG_PO_PERMISSION, "0"},
                    {UCFG_RECEIVE_PAYMENT_PERMISSION, "1"}});
  tovalo::testing::MessageBoxScript noBoxes;
  AP_UserConfig config;
  config.Init(m_schema);
  const int32_t customer = db.AddCustomer("Acme");
  struct Case {
    AP_TxnType type;
    Origin origin;
    bool printed;
    bool canEdit;
    bool mayDelete;
    bool pagesEditable;
  };
  const Case cases[] = {
      {AP_TxnType::Invoice, Origin::kDevice, true, true, false, true},
      {AP_TxnType::CreditMemo, Origin::kDevice, true, true, false, false},
      {AP_TxnType::Estimate, Origin::kDevice, false, true, true, true},
      {AP_TxnType::PurchaseOrder, Origin::kDesktop, false, false, false, false},
      {AP_TxnType::Payment, Origin::kDevice, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << static_cast<int32_t>(c.type));
    const int32_t header = static_cast<int32_t>(c.type);
    const int32_t recId = db.AddTxn(c.type, c.origin, customer, c.printed);
    const tovalo::testing::DbRecord stored = db.Row(header, recId);
    NX_SchemaTable* table = m_schema.FindTableById(header);
    const int32_t flags = stored.Number(table->FindFieldByName("SyncFlags")->GetId());
    const NX_SchemaField* printedField = table->FindFieldByName("IsPrinted");
    const bool printed = printedField && stored.Number(printedField->GetId()) != 0;
    const int32_t mask = config.GetInt(AP_TxnPermissionField(c.type));
    EXPECT_EQ(AP_CanEditTxn(c.type, mask, flags, printed), c.canEdit);
    EXPECT_EQ(AP_MayDeleteTxn(c.type, flags, printed), c.mayDelete);
    EXPECT_EQ(AP_TxnPagesEditable(c.type, mask, flags, printed), c.pagesEditable);
  }
  EXPECT_TRUE(AP_SignatureRequired(AP_TxnType::Estimate, config.GetInt(UCFG_ESTIMATE_PERMISSION)));
  EXPECT_FALSE(AP_MayCreate(config.GetInt(AP_TxnPermissionField(AP_TxnType::PurchaseOrder))));
}

}  // namespace
