/*
 * Writes test records into a device database by turning lists of field names and texts into rows.
 * The Add methods put their defaults first and the caller's values after them, then pass the list
 * to AddNamed, which supplies a missing RecId and SyncFlags, has Resolve turn names into field ids
 * and stores the row. No id counter is kept in memory: the next id is read from the file each
 * time. A parent must be added before its jobs or sub-items, because its name and level are read
 * back from its row.
 */
#include "testing/device/DeviceDbBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_Filter.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_DevicePaths.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "datamodel/UserPermissions.h"

namespace tovalo::testing {

namespace {

// The Control record of the builder's file, opened as the handheld opens its own.
class FileControlRecord : public AP_ControlRecord {
 public:
  FileControlRecord() { SetSchema(PdaSchema); }
};

// SetAllPermissions writes just these fields, so a further permission mask has to be listed here
// to be covered by it.
constexpr int32_t kPermissionFields[] = {
    UCFG_CUSTOMER_PERMISSION, UCFG_VENDOR_PERMISSION,
    UCFG_CREDIT_MEMO_PERMISSION, UCFG_ESTIMATE_PERMISSION,
    UCFG_INVOICE_PERMISSION, UCFG_PO_PERMISSION,
    UCFG_RECEIVE_PAYMENT_PERMISSION, UCFG_ITEM_PERMISSION,
    UCFG_ITEM_NON_INVENTORY_PERMISSION, UCFG_ITEM_SERVICE_PERMISSION,
};

// What differs between the transaction types. The header's table id is not here because AddTxn
// takes it from the AP_TxnType value itself; a lineTable of 0 means the type has no lines.
struct TxnTables {
  AP_TxnType type;
  int32_t lineTable;
  const char* partyField;
};
constexpr TxnTables kTxnTables[] = {
    {AP_TxnType::CreditMemo, 7500, "CustomerRef_RecId"},
    {AP_TxnType::Estimate, 7900, "CustomerRef_RecId"},
    {AP_TxnType::Invoice, 8300, "CustomerRef_RecId"},
    {AP_TxnType::PurchaseOrder, 8700, "VendorRef_RecId"},
    {AP_TxnType::Payment, 0, "CustomerRef_RecId"},
};

const TxnTables& TablesOf(AP_TxnType type) {
  for (const TxnTables& tables : kTxnTables) {
    if (tables.type == type) return tables;
  }
  return kTxnTables[0];
}

// Compares names exactly, including case: AddNamed sees a RecId or SyncFlags as given only under
// that spelling.
bool Holds(const NamedTexts& values, const char* name) {
  return std::any_of(values.begin(), values.end(),
                     [name](const auto& value) { return value.first == name; });
}

}  // namespace

DeviceDbBuilder::DeviceDbBuilder() : DeviceDbBuilder(PTH_PdaDbPath()) {}

DeviceDbBuilder::DeviceDbBuilder(NX_Path path) : SyncTestDb(PdaSchema, std::move(path)) {}

// The expectation records a failure but does not stop the test, so callers still have to handle a
// null table.
NX_SchemaTable* DeviceDbBuilder::TableOf(int32_t tableId) const {
  NX_SchemaTable* table = PdaSchema.FindTableById(tableId);
  EXPECT_NE(table, nullptr) << "the device schema has no table " << tableId;
  return table;
}

// Keeps the order of the values and any repeated name. An unknown name fails the test and is
// dropped, while the remaining fields are still resolved and written.
FieldTexts DeviceDbBuilder::Resolve(int32_t tableId, const NamedTexts& values) const {
  FieldTexts texts;
  NX_SchemaTable* table = TableOf(tableId);
  if (!table) return texts;
  for (const auto& [name, text] : values) {
    NX_SchemaField* field = table->FindFieldByName(name.c_str());
    EXPECT_NE(field, nullptr) << "table " << table->GetName() << " has no field " << name;
    if (field) texts.emplace_back(field->GetId(), text);
  }
  return texts;
}

// Only reads the next id and does not use it up; AddNamed advances it. Answers 0 when the record
// cannot be opened, after failing the test.
int32_t DeviceDbBuilder::EnsureControl() const {
  FileControlRecord control;
  NX_Recordset set;
  NX_Status status;
  NX_DbDbTableCreate reference(Path(), true);
  EXPECT_TRUE(control.Open(status, set, &reference)) << status.Description().c_str();
  const NX_FieldValue* next = status.IsGood() ? set.FieldById(CTRL_NEXT_REC_ID) : nullptr;
  return next ? next->GetI32() : 0;
}

// One above the highest desktop id in use, so gaps are not filled: rows 1, 2 and 7 give 8, and an
// empty table gives 1. The RecId field's id is the table id plus 1.
int32_t DeviceDbBuilder::NextDesktopId(int32_t tableId) const {
  int32_t highest = 0;
  for (const DbRecord& row : Rows(tableId)) {
    const int32_t recId = row.Number(tableId + 1);
    // Ids from the handheld's range are passed over; counting them would push the next desktop
    // record into that range.
    if (recId < CTRL_FIRST_DEVICE_REC_ID) highest = std::max(highest, recId);
  }
  return highest + 1;
}

int32_t DeviceDbBuilder::AddNamed(int32_t tableId, Origin origin, const NamedTexts& values) const {
  NamedTexts named = values;
  if (!Holds(values, "RecId")) {
    int32_t recId = NextDesktopId(tableId);
    if (origin == Origin::kDevice) {
      recId = EnsureControl();
      // Control is moved on before the record is added, so the next device record gets another id:
      // with 0x40000000 in Control, this record takes it and Control is left at 0x40000001. A
      // RecId given by the caller leaves Control as it is.
      Set(CTRL_TABLE, CTRL_RECORD_REC_ID, {{CTRL_NEXT_REC_ID, std::to_string(recId + 1)}});
    }
    named.emplace(named.begin(), "RecId", std::to_string(recId));
  }
  if (!Holds(values, "SyncFlags")) {
    named.emplace_back("SyncFlags", std::to_string(origin == Origin::kDevice ? SF_PDA_NEW : 0));
  }
  return Add(tableId, Resolve(tableId, named));
}

void DeviceDbBuilder::SetNamed(int32_t tableId, int32_t recId, const NamedTexts& values) const {
  Set(tableId, recId, Resolve(tableId, values));
}

// The row is looked up by RecId 1, so the first call has to store exactly that id for later calls
// to find it.
void DeviceDbBuilder::SetUserConfig(const FieldTexts& values) const {
  if (!Row(UCFG_TABLE, 1).Exists()) {
    FieldTexts first = {{UCFG_REC_ID, "1"}};
    first.insert(first.end(), values.begin(), values.end());
    Add(UCFG_TABLE, first);
    return;
  }
  Set(UCFG_TABLE, 1, values);
}

void DeviceDbBuilder::SetAllPermissions(int32_t mask) const {
  FieldTexts masks;
  for (int32_t field : kPermissionFields) masks.emplace_back(field, std::to_string(mask));
  SetUserConfig(masks);
}

int32_t DeviceDbBuilder::AddTaxCode(const std::string& name, const NamedTexts& extra) const {
  NamedTexts values = {{"Name", name}, {"IsActive", "1"}};
  values.insert(values.end(), extra.begin(), extra.end());
  return AddNamed(6300, Origin::kDesktop, values);
}

int32_t DeviceDbBuilder::AddAccount(const std::string& name, const NamedTexts& extra) const {
  NamedTexts values = {{"Name", name}, {"FullName", name}, {"IsActive", "1"}};
  values.insert(values.end(), extra.begin(), extra.end());
  return AddNamed(1100, Origin::kDesktop, values);
}

int32_t DeviceDbBuilder::AddPaymentMethod(const std::string& name) const {
  return AddNamed(5900, Origin::kDesktop, {{"Name", name}, {"IsActive", "1"}});
}

// Adds a new row at each call, with the next desktop id, rather than changing an earlier one.
int32_t DeviceDbBuilder::AddCompanyData(const NamedTexts& values) const {
  return AddNamed(1700, Origin::kDesktop, values);
}

int32_t DeviceDbBuilder::AddCustomer(const std::string& name, const NamedTexts& extra,
                                     Origin origin) const {
  NamedTexts values = {{"Name", name}, {"FullName", name}, {"IsActive", "1"}, {"Sublevel", "0"}};
  values.insert(values.end(), extra.begin(), extra.end());
  return AddNamed(1900, origin, values);
}

// A missing record or unknown table fails the test, but an unknown field just gives "", which
// AddJob and AddSubItem count as level 0.
std::string DeviceDbBuilder::TextOf(int32_t tableId, int32_t recId, const char* fieldName) const {
  NX_SchemaTable* table = TableOf(tableId);
  NX_SchemaField* field = table ? table->FindFieldByName(fieldName) : nullptr;
  if (!field) return "";
  const DbRecord row = Row(tableId, recId);
  EXPECT_TRUE(row.Exists()) << "table " << tableId << " has no record " << recId;
  return row.Exists() ? row.Text(field->GetId()) : "";
}

int32_t DeviceDbBuilder::AddJob(int32_t parentRecId, const std::string& name,
                                const NamedTexts& extra, Origin origin) const {
  const std::string parentName = TextOf(1900, parentRecId, "FullName");
  // The leading "0" keeps std::stoi from throwing on an empty text: "" becomes "0", and "2"
  // becomes "02", read as decimal 2. Under "Acme" at level 0, "Roof" is stored as "Acme:Roof" at
  // level 1, and "North" under that as "Acme:Roof:North" at level 2.
  const int32_t sublevel = std::stoi("0" + TextOf(1900, parentRecId, "Sublevel")) + 1;
  NamedTexts values = {{"Name", name},
                       {"FullName", parentName + ":" + name},
                       {"IsActive", "1"},
                       {"ParentRef_RecId", std::to_string(parentRecId)},
                       {"Sublevel", std::to_string(sublevel)}};
  values.insert(values.end(), extra.begin(), extra.end());
  return AddNamed(1900, origin, values);
}

int32_t DeviceDbBuilder::AddVendor(const std::string& name, const NamedTexts& extra,
                                   Origin origin) const {
  NamedTexts values = {{"Name", name}, {"IsActive", "1"}};
  values.insert(values.end(), extra.begin(), extra.end());
  return AddNamed(6900, origin, values);
}

int32_t DeviceDbBuilder::AddItem(ItemKind kind, const std::string& name, const NamedTexts& extra,
                                 Origin origin) const {
  const int32_t tableId = TableIdForItemKind(static_cast<int32_t>(kind));
  EXPECT_NE(tableId, 0) << "no item table for kind " << static_cast<int32_t>(kind);
  // A kind without a table skips the lookup, which would report a second failure for table 0, and
  // the method answers 0.
  NX_SchemaTable* table = tableId ? TableOf(tableId) : nullptr;
  if (!table) return 0;
  NamedTexts values = {{"Name", name}, {"IsActive", "1"}};
  // FullName and Sublevel are set only where the item table has them, since Resolve fails the test
  // on a name the table lacks.
  if (table->FindFieldByName("FullName")) values.emplace_back("FullName", name);
  if (table->FindFieldByName("Sublevel")) values.emplace_back("Sublevel", "0");
  values.insert(values.end(), extra.begin(), extra.end());
  return AddNamed(tableId, origin, values);
}

int32_t DeviceDbBuilder::AddSubItem(ItemKind kind, int32_t parentRecId, const std::string& name,
                                    const NamedTexts& extra, Origin origin) const {
  const int32_t tableId = TableIdForItemKind(static_cast<int32_t>(kind));
  const std::string parentName = TextOf(tableId, parentRecId, "FullName");
  const int32_t sublevel = std::stoi("0" + TextOf(tableId, parentRecId, "Sublevel")) + 1;
  // These go to AddItem as extra values, so they follow the top-level FullName and Sublevel it
  // puts in the same list. A table without these fields fails the test in Resolve.
  NamedTexts values = {{"FullName", parentName + ":" + name},
                       {"ParentRef_RecId", std::to_string(parentRecId)},
                       {"Sublevel", std::to_string(sublevel)}};
  values.insert(values.end(), extra.begin(), extra.end());
  return AddItem(kind, name, values, origin);
}

int32_t DeviceDbBuilder::AddItemGroup(const std::string& name,
                                      const std::vector<GroupMember>& members,
                                      const NamedTexts& extra) const {
  // The group comes first because each line stores its RecId. Line numbers restart at 1 for each
  // group, while the lines' own RecIds run on through the line table.
  const int32_t group = AddItem(ItemKind::ItemGroup, name, extra);
  int32_t lineNo = 0;
  for (const GroupMember& member : members) {
    AddNamed(3300, Origin::kDesktop,
             {{"HeaderRef_RecId", std::to_string(group)},
              {"LineNo", std::to_string(++lineNo)},
              {"ItemType", std::to_string(static_cast<int32_t>(member.kind))},
              {"ItemRef_RecId", std::to_string(member.itemRecId)},
              {"Quantity", member.quantity}});
  }
  return group;
}

int32_t DeviceDbBuilder::LineTable(AP_TxnType type) {
  return TablesOf(type).lineTable;
}

// Header and lines share the origin. On the device they draw ids from the one Control counter: a
// header at 0x40000000 with two lines uses up 0x40000000 to 0x40000002. On the desktop each table
// counts for itself.
int32_t DeviceDbBuilder::AddTxn(AP_TxnType type, Origin origin, int32_t partyRecId, bool printed,
                                const std::vector<NamedTexts>& lines,
                                const NamedTexts& header) const {
  const TxnTables& tables = TablesOf(type);
  const int32_t headerTable = static_cast<int32_t>(type);
  NamedTexts values = {{tables.partyField, std::to_string(partyRecId)}};
  if (type != AP_TxnType::Payment) values.emplace_back("IsPrinted", printed ? "1" : "0");
  values.insert(values.end(), header.begin(), header.end());
  const int32_t recId = AddNamed(headerTable, origin, values);
  // Lines passed for a payment fail the test, yet the header is already stored and its id is still
  // returned.
  EXPECT_TRUE(lines.empty() || tables.lineTable != 0) << "a payment has no lines";
  if (tables.lineTable == 0) return recId;
  int32_t lineNo = 0;
  for (const NamedTexts& line : lines) {
    NamedTexts lineValues = {{"HeaderRef_RecId", std::to_string(recId)},
                             {"LineNo", std::to_string(++lineNo)}};
    lineValues.insert(lineValues.end(), line.begin(), line.end());
    AddNamed(tables.lineTable, origin, lineValues);
  }
  return recId;
}

}  // namespace tovalo::testing
