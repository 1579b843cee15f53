// Device databases for the tests of the handheld's screens and services: the records of the
// handheld's own domain (Control and UserConfig, lists, customers with jobs, vendors, items of
// every kind, transactions with their lines) written through record sets into a device database
// file, as synchronisation or the handheld itself leaves them.
//
// Values are given by field name (NamedTexts) and looked up on the table written, so one line of
// values serves the four transaction types' tables, whose field ids differ. A text is stored by
// the field's type (StoreFieldText). An unknown name or table, or a failing write, fails the
// test.
//
// Where a record comes from decides its RecId and SyncFlags unless the values set them:
// - Origin::kDesktop: SyncFlags 0 and the next id below the handheld's range (1 up, per table);
// - Origin::kDevice: SyncFlags 16 and the id the Control record hands out (0x40000000 up), as a
//   record created on the handheld; the Control record is created with the handheld's creation
//   defaults when the database has none.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_ItemKind.h"
#include "testing/sync/SyncDbBuilders.h"

namespace tovalo::testing {

using NamedTexts = std::vector<std::pair<std::string, std::string>>;

enum class Origin { kDesktop, kDevice };

// A member of an item group: an item of a kind, or (kind 12, GroupMemberWithoutItem) a line
// without an item.
struct GroupMember {
  ItemKind kind;
  int32_t itemRecId;
  std::string quantity;
};

class DeviceDbBuilder : public SyncTestDb {
 public:
  // The device database "\Tovalo.mrx" of the current device root.
  DeviceDbBuilder();
  explicit DeviceDbBuilder(NX_Path path);

  // Adds a record of the table; answers its RecId.
  int32_t AddNamed(int32_t tableId, Origin origin, const NamedTexts& values) const;
  // Changes fields of the record with that RecId.
  void SetNamed(int32_t tableId, int32_t recId, const NamedTexts& values) const;

  // The Control record, created with the handheld's creation defaults when missing; answers the
  // next record id it hands out.
  int32_t EnsureControl() const;
  // The one UserConfig record (RecId 1), created at the first call; later calls change it.
  // Field ids as datamodel/UserPermissions.h names them.
  void SetUserConfig(const FieldTexts& values) const;
  // Every permission mask of the user (customers, vendors, the transaction types, payments and
  // the three item kinds) set to the mask.
  void SetAllPermissions(int32_t mask) const;

  // Lists. Active unless the extra values say otherwise.
  int32_t AddTaxCode(const std::string& name, const NamedTexts& extra = {}) const;
  int32_t AddAccount(const std::string& name, const NamedTexts& extra = {}) const;
  int32_t AddPaymentMethod(const std::string& name) const;
  // The CompanyData record (the company's own address for purchase orders).
  int32_t AddCompanyData(const NamedTexts& values) const;

  // A customer at the top level (FullName = Name), and a job under a customer or job (FullName
  // "parent:name", ParentRef_RecId, Sublevel one deeper).
  int32_t AddCustomer(const std::string& name, const NamedTexts& extra = {},
                      Origin origin = Origin::kDesktop) const;
  int32_t AddJob(int32_t parentRecId, const std::string& name, const NamedTexts& extra = {},
                 Origin origin = Origin::kDesktop) const;
  int32_t AddVendor(const std::string& name, const NamedTexts& extra = {},
                    Origin origin = Origin::kDesktop) const;

  // An item of a kind with a table (1 to 11) at the top level, and a sub-item under an item of
  // the same kind. Pass {"IsActive", "0"} for an inactive item, {"Barcode", ...} for a bar code.
  int32_t AddItem(ItemKind kind, const std::string& name, const NamedTexts& extra = {},
                  Origin origin = Origin::kDesktop) const;
  int32_t AddSubItem(ItemKind kind, int32_t parentRecId, const std::string& name,
                     const NamedTexts& extra = {}, Origin origin = Origin::kDesktop) const;
  // An item group with its member lines (ItemGroupLine, numbered 1 up).
  int32_t AddItemGroup(const std::string& name, const std::vector<GroupMember>& members,
                       const NamedTexts& extra = {}) const;

  // A transaction of a type for a customer (purchase orders: a vendor; 0 for none): its header
  // (printed or not; a payment has no printed state) and one line record per entry of lines,
  // each given its HeaderRef_RecId and LineNo (1 up) besides its values. Lines of a payment
  // fail the test.
  int32_t AddTxn(AP_TxnType type, Origin origin, int32_t partyRecId, bool printed,
                 const std::vector<NamedTexts>& lines = {}, const NamedTexts& header = {}) const;
  // The line table of a transaction type (0 for payments).
  static int32_t LineTable(AP_TxnType type);

 private:
  NX_SchemaTable* TableOf(int32_t tableId) const;
  int32_t NextDesktopId(int32_t tableId) const;
  FieldTexts Resolve(int32_t tableId, const NamedTexts& values) const;
  // The field text of a record, "" when absent.
  std::string TextOf(int32_t tableId, int32_t recId, const char* fieldName) const;
};

}  // namespace tovalo::testing
