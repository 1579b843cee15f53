#include "Pda/transactions/AP_TxnAddItem.h"

#include <optional>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/AP_RecordChecks.h"
#include "Pda/transactions/AP_TxnTotals.h"
#include "datamodel/SyncFields.h"

namespace {

constexpr int32_t kInvoice = 8100;
constexpr int32_t kEstimate = 7700;
constexpr int32_t kPurchaseOrder = 8500;
constexpr int32_t kItemGroupTable = 3100;

// ItemGroupLine, the members of an item group.
constexpr int32_t kGroupLineTable = 3300;
constexpr int32_t kGroupLineHeaderRef = 3305;
constexpr int32_t kGroupLineItemType = 3308;
constexpr int32_t kGroupLineItemRef = 3309;
constexpr int32_t kGroupLineQuantity = 3312;

constexpr int32_t Kind(ItemKind kind) {
  return static_cast<int32_t>(kind);
}

// --- The fill table ---------------------------------------------------------------------------

// What the lines of one class of transaction take from an item: field ids of the item's table,
// 0 where the line field is left alone.
struct FillCell {
  int32_t desc;        // Desc
  int32_t descOrName;  // the name, taken for Desc when desc's text is empty; 0: no fallback
  int32_t rate;        // Rate, unless a percentage line
  int32_t amount;      // Amount, unless a percentage line
  const char* amountText = nullptr;  // Amount as a text, when amount is 0
};

// One item table (or, for the tables with a sales-and-purchase flag, one state of the flag).
struct FillRow {
  int32_t itemTable;
  ItemKind kind;
  int32_t recId;
  int32_t salesAndPurchase;  // the flag choosing between the table's two rows; 0: none
  bool whenFlagSet;          // the state of that flag this row is for
  int32_t percentFlag;       // RateOrPercent takes this flag; 0: never a percentage line
  int32_t percent;           // RatePercent on a percentage line
  bool quantityOne;          // Quantity "1" unless a percentage line; otherwise the default
  bool taxed;                // SalesTaxCodeRef_RecId takes the tax code passed in
  FillCell sales;            // credit memos and invoices
  FillCell estimate;
  FillCell purchase;
};

// clang-format off
constexpr FillRow kFillTable[] = {
    // Inventory items and assemblies: sales descriptions and prices; estimates take the cost as
    // the rate; purchase orders the purchase description (no name) and the cost.
    {2900, ItemKind::Item, 2901, 0, false, 0, 0, true, true,
     {2920, 2910, 2921, 2921}, {2920, 2910, 2925, 2921}, {2924, 0, 2925, 2925}},
    {3000, ItemKind::ItemAssembly, 3001, 0, false, 0, 0, true, true,
     {3020, 3010, 3021, 3021}, {3020, 3010, 3025, 3021}, {3024, 0, 3025, 3025}},
    // Non-inventory, service and other-charge items: one price or percentage for every type...
    {3500, ItemKind::ItemNonInventory, 3501, 3520, false, 3522, 3524, true, true,
     {3521, 3510, 3523, 3523}, {3521, 3510, 3523, 3523}, {3521, 3510, 3523, 3523}},
    {4900, ItemKind::ItemService, 4901, 4920, false, 4922, 4924, true, true,
     {4921, 4910, 4923, 4923}, {4921, 4910, 4923, 4923}, {4921, 4910, 4923, 4923}},
    {3700, ItemKind::ItemOtherCharge, 3701, 3719, false, 3721, 3723, true, true,
     {3720, 3709, 3722, 3722}, {3720, 3709, 3722, 3722}, {3720, 3709, 3722, 3722}},
    // ...or, bought and sold, sales and purchase sides like an inventory item (no name).
    {3500, ItemKind::ItemNonInventory, 3501, 3520, true, 0, 0, true, true,
     {3527, 0, 3528, 3528}, {3527, 0, 3532, 3528}, {3531, 0, 3532, 3532}},
    {4900, ItemKind::ItemService, 4901, 4920, true, 0, 0, true, true,
     {4927, 0, 4928, 4928}, {4927, 0, 4932, 4928}, {4931, 0, 4932, 4932}},
    {3700, ItemKind::ItemOtherCharge, 3701, 3719, true, 0, 0, true, true,
     {3726, 0, 3727, 3727}, {3726, 0, 3731, 3727}, {3730, 0, 3731, 3731}},
    // Discounts: a rate or a percentage, no amount, no quantity.
    {5100, ItemKind::ItemDiscount, 5101, 0, false, 5119, 5120, false, true,
     {5115, 5109, 5118, 0}, {5115, 5109, 5118, 0}, {5115, 5109, 5118, 0}},
    // Subtotals and payments: a description only; a payment starts at no amount.
    {5300, ItemKind::ItemSubtotal, 5301, 0, false, 0, 0, false, false,
     {5311, 5309, 0, 0}, {5311, 5309, 0, 0}, {5311, 5309, 0, 0}},
    {3900, ItemKind::ItemPayment, 3901, 0, false, 0, 0, false, false,
     {3911, 3909, 0, 0, "0.00"}, {3911, 3909, 0, 0, "0.00"}, {3911, 3909, 0, 0, "0.00"}},
};
// clang-format on

bool FlagOf(NX_Recordset& item, int32_t fieldId) {
  const NX_FieldValue* value = fieldId != 0 ? item.FieldById(fieldId) : nullptr;
  return value && value->GetBool();
}

// The fill row for the item the set stands on; null for a table without one.
const FillRow* FindFillRow(int32_t itemTable, NX_Recordset& item) {
  for (const FillRow& row : kFillTable) {
    if (row.itemTable != itemTable) continue;
    if (row.salesAndPurchase == 0 || FlagOf(item, row.salesAndPurchase) == row.whenFlagSet) {
      return &row;
    }
  }
  return nullptr;
}

const FillCell& CellFor(const FillRow& row, int32_t headerTable) {
  if (headerTable == kEstimate) return row.estimate;
  if (headerTable == kPurchaseOrder) return row.purchase;
  return row.sales;
}

// The percentage flag of the price-or-percentage tables; 0 for any other table.
int32_t PercentFlagOf(int32_t itemTable) {
  for (const FillRow& row : kFillTable) {
    if (row.itemTable == itemTable && row.percentFlag != 0) return row.percentFlag;
  }
  return 0;
}

// --- The line's fields ------------------------------------------------------------------------

// Writes one transaction's line fields into rows of the row buffer. A field the line table
// lacks is passed over; a row that cannot be reached fails the status.
class LineWriter {
 public:
  LineWriter(NX_Status& status, const AP_TxnLineFields& fields, NX_RowBufferRecordset& lines,
             int32_t row)
      : m_status(status), m_fields(fields), m_lines(lines), m_row(row) {}

  // Line fields by their place after the line table's id.
  int32_t Field(int32_t n) const { return m_fields.lineTable + n; }

  // The row's value of the field for changing; null (status set or field missing) otherwise.
  NX_FieldValue* Value(int32_t fieldId) {
    if (fieldId == 0 || m_status.Failed()) return nullptr;
    const NX_SchemaTable* table = m_lines.GetSchemaTable();
    const NX_SchemaField* field = table ? table->FindFieldById(fieldId) : nullptr;
    return field ? m_lines.EditFieldAt(m_status, m_row, field) : nullptr;
  }
  void SetInt(int32_t fieldId, int32_t number) {
    if (NX_FieldValue* value = Value(fieldId)) value->SetI32(number);
  }
  void SetBool(int32_t fieldId, bool flag) {
    if (NX_FieldValue* value = Value(fieldId)) value->SetBool(flag);
  }
  void SetText(int32_t fieldId, const NX_String& text) {
    if (NX_FieldValue* value = Value(fieldId)) value->SetString(text);
  }
  void SetDefault(int32_t fieldId) {
    if (NX_FieldValue* value = Value(fieldId)) value->SetDefault();
  }
  // Value to value: a decimal keeps the line field's places.
  void Copy(int32_t fieldId, NX_Recordset& item, int32_t itemFieldId) {
    const NX_FieldValue* source = itemFieldId != 0 ? item.FieldById(itemFieldId) : nullptr;
    if (!source) return;
    if (NX_FieldValue* value = Value(fieldId)) value->Assign(*source);
  }
  // A decimal's value; none for NULL or a missing field.
  std::optional<double> Decimal(int32_t fieldId) {
    const NX_FieldValue* value = Value(fieldId);
    const NX_DecimalValue* decimal = value ? value->AsDecimal() : nullptr;
    if (!decimal || decimal->IsNull()) return std::nullopt;
    return decimal->GetDouble();
  }

  // RecId from the Control record, SyncFlags and the header link: the fields every row gets.
  bool Identity(int32_t headerRecId) {
    AP_ControlRecord* control = AP_ControlRecord::Current();
    if (!control) {
      m_status.SetDescription("The Control record is not open.");
      return false;
    }
    const int32_t recId = control->NextRecId(m_status);
    if (recId < 0) {
      if (m_status.IsGood()) m_status.SetDescription("No record id could be taken.");
      return false;
    }
    SetInt(Field(1), recId);
    SetInt(Field(4), SF_PDA_NEW);
    SetInt(Field(9), headerRecId);
    return m_status.IsGood();
  }

 private:
  NX_Status& m_status;
  const AP_TxnLineFields& m_fields;
  NX_RowBufferRecordset& m_lines;
  int32_t m_row;
};

// The line fields of the type, checked against the line record set's table.
const AP_TxnLineFields* LineFieldsFor(NX_Status& status, int32_t headerTable,
                                      NX_RowBufferRecordset& lines) {
  const AP_TxnLineFields* fields = AP_FindTxnLineFields(headerTable);
  const NX_SchemaTable* table = lines.GetSchemaTable();
  if (!fields || !table || table->GetId() != fields->lineTable) {
    status.SetDescriptionF("Table %ld has no lines that items can be added to.",
                           static_cast<long>(headerTable));
    return nullptr;
  }
  return fields;
}

}  // namespace

bool ItemKindTables(int32_t kind, int32_t* tableId, int32_t* recIdField, int32_t* nameField) {
  *tableId = *recIdField = *nameField = 0;
  for (const ItemKindTablePair& pair : ItemKindTablePairs) {
    if (Kind(pair.kind) != kind) continue;
    *tableId = pair.tableId;
    *recIdField = pair.recIdField;
    *nameField = pair.nameField;
    return true;
  }
  return false;
}

int32_t AP_TxnRefusedItemKind(int32_t headerTable, int32_t itemTable, NX_Recordset& item) {
  const int32_t kind = ItemKindForTableId(itemTable);
  switch (static_cast<ItemKind>(kind)) {
    case ItemKind::ItemSalesTax:
    case ItemKind::ItemSalesTaxGroup:
      return kind;
    case ItemKind::ItemPayment:
      return headerTable == kInvoice ? 0 : kind;
    case ItemKind::ItemDiscount:
      return headerTable == kPurchaseOrder ? kind : 0;
    case ItemKind::ItemNonInventory:
    case ItemKind::ItemService:
    case ItemKind::ItemOtherCharge:
      return headerTable == kPurchaseOrder && FlagOf(item, PercentFlagOf(itemTable)) ? kind : 0;
    default:
      return 0;
  }
}

bool FillTxnLine(NX_Status& status, int32_t headerTable, int32_t itemTable, int32_t headerRecId,
                 NX_Recordset& item, NX_RowBufferRecordset& lines, int32_t row, bool flag,
                 int32_t taxCodeRecId) {
  (void)flag;  // part of the lines pages' call; it changes nothing on the line
  const AP_TxnLineFields* fields = LineFieldsFor(status, headerTable, lines);
  if (!fields) return false;
  LineWriter line(status, *fields, lines, row);
  if (!line.Identity(headerRecId)) return false;
  const FillRow* fill = FindFillRow(itemTable, item);
  if (!fill) return status.IsGood();
  const FillCell& cell = CellFor(*fill, headerTable);

  line.SetInt(fields->itemType, Kind(fill->kind));
  line.SetInt(line.Field(11), item.FieldI32(fill->recId));
  NX_String desc = item.FieldText(cell.desc);
  if (desc.IsEmpty() && cell.descOrName != 0) desc = item.FieldText(cell.descOrName);
  line.SetText(line.Field(16), desc);

  const bool percentage = FlagOf(item, fill->percentFlag);
  if (fill->percentFlag != 0) line.SetBool(fields->rateOrPercent, percentage);
  if (percentage) {
    line.Copy(fields->ratePercent, item, fill->percent);
  } else {
    line.Copy(fields->rate, item, cell.rate);
    if (cell.amount != 0) line.Copy(fields->amount, item, cell.amount);
    if (cell.amountText) line.SetText(fields->amount, NX_String(cell.amountText));
  }
  if (fill->quantityOne && !percentage) {
    line.SetText(fields->quantity, NX_String("1"));
  } else {
    line.SetDefault(fields->quantity);
  }
  if (fill->taxed) line.SetInt(fields->salesTaxCode, taxCodeRecId);

  // Estimates carry the cost as the rate and the markup that turns it into the sales price.
  if (headerTable == kEstimate) {
    const std::optional<double> rate = line.Decimal(fields->rate);
    const std::optional<double> amount = line.Decimal(fields->amount);
    if (rate && amount && *rate != 0 && *amount != 0) {
      if (NX_FieldValue* markup = line.Value(fields->markupRatePercent)) {
        markup->SetDouble((*amount / *rate - 1) * 100);
      }
      line.SetBool(fields->markupRateOrPercent, true);
    }
  }
  return status.IsGood();
}

namespace {

// The rows one AddItemToTxn call inserted, from its row on; removed again unless the call
// succeeds.
class InsertedRows {
 public:
  InsertedRows(NX_RowBufferRecordset& lines, int32_t first) : m_lines(lines), m_first(first) {}

  int32_t Count() const { return m_count; }
  // A blank row after the ones inserted so far; its row number, or -1 with the status set.
  int32_t Insert(NX_Status& status) {
    const int32_t row = m_first + m_count;
    if (!m_lines.InsertRow(status, row)) {
      if (status.IsGood())
        status.SetDescriptionF("No line could be inserted at %ld.", static_cast<long>(row + 1));
      return -1;
    }
    ++m_count;
    return row;
  }
  // Removes the inserted rows, last first.
  void RemoveAll() {
    NX_Status ignored;
    for (; m_count > 0; --m_count) m_lines.DeleteRow(ignored, m_first + m_count - 1);
  }

 private:
  NX_RowBufferRecordset& m_lines;
  int32_t m_first;
  int32_t m_count = 0;
};

// One AddItemToTxn call for an item group.
class GroupAdder {
 public:
  GroupAdder(NX_Status& status, const AP_TxnLineFields& fields, int32_t headerTable,
             int32_t headerRecId, NX_RowBufferRecordset& lines, NX_Recordset& group,
             InsertedRows& rows, bool flag, int32_t taxCodeRecId)
      : m_status(status),
        m_fields(fields),
        m_headerTable(headerTable),
        m_headerRecId(headerRecId),
        m_lines(lines),
        m_group(group),
        m_rows(rows),
        m_flag(flag),
        m_taxCode(taxCodeRecId),
        m_schema(*lines.GetSchemaTable()->GetSchema()) {}

  // False with the status set on a failure, or clear with *refused set on a refusal.
  bool Add(int32_t* refused);

 private:
  bool OpenMembers();
  // The first member the transaction cannot take: its kind, 0 when it takes them all.
  int32_t RefusedMember();
  // Stands the set on the member's item; false when it is not there (a failure sets the
  // status), with *tableId 0 for a kind that has no item table.
  bool SeekItem(NX_Recordset& set, int32_t kind, int32_t itemRef, int32_t* tableId);
  bool AddGroupLine();
  bool AddMember();

  NX_Status& m_status;
  const AP_TxnLineFields& m_fields;
  const int32_t m_headerTable;
  const int32_t m_headerRecId;
  NX_RowBufferRecordset& m_lines;
  NX_Recordset& m_group;
  InsertedRows& m_rows;
  const bool m_flag;
  const int32_t m_taxCode;
  const NX_Schema& m_schema;
  std::unique_ptr<NX_Recordset> m_members;
};

bool GroupAdder::Add(int32_t* refused) {
  if (!OpenMembers()) return false;
  const int32_t count = m_members->GetCount(m_status);
  if (m_status.Failed()) return false;
  // A group without members adds nothing the transaction could use.
  *refused = count > 0 ? RefusedMember() : Kind(ItemKind::ItemGroup);
  if (*refused != 0 || m_status.Failed()) return false;
  if (!AddGroupLine()) return false;
  for (int32_t i = 0; i < count; ++i) {
    m_members->MoveTo(m_status, i);
    if (m_status.Failed() || !AddMember()) return false;
  }
  return true;
}

bool GroupAdder::OpenMembers() {
  NX_SchemaTable* table = m_schema.FindTableById(kGroupLineTable);
  const NX_SchemaField* headerRef = table ? table->FindFieldById(kGroupLineHeaderRef) : nullptr;
  if (!headerRef) {
    m_status.SetDescription("The item group lines are not in the schema.");
    return false;
  }
  NX_FieldValue* wanted = NX_Record::NewValue(headerRef);
  wanted->SetI32(m_group.FieldI32(3101));
  m_members = std::make_unique<NX_Recordset>(
      new NX_Filter(table, new NX_FilterWhereExact(wanted), kGroupLineHeaderRef));
  if (!m_members->OpenDefault(m_status) && m_status.IsGood()) {
    m_status.SetDescription("The item group lines could not be opened.");
  }
  return m_status.IsGood();
}

int32_t GroupAdder::RefusedMember() {
  NX_Recordset none;
  for (m_members->MoveFirst(m_status); m_status.IsGood() && !m_members->IsEOF();
       m_members->MoveNext(m_status)) {
    const int32_t kind = m_members->FieldI32(kGroupLineItemType);
    int32_t tableId = 0, recIdField = 0, nameField = 0;
    if (!ItemKindTables(kind, &tableId, &recIdField, &nameField)) continue;
    // A group in a group would be a line of no kind.
    if (kind == Kind(ItemKind::ItemGroup)) return kind;
    // Only the percentage items need their record: the other refusals go by the table.
    NX_Recordset itemSet;
    NX_Recordset* item = &none;
    if (m_headerTable == kPurchaseOrder && PercentFlagOf(tableId) != 0) {
      if (!SeekItem(itemSet, kind, m_members->FieldI32(kGroupLineItemRef), &tableId)) {
        if (m_status.Failed()) return 0;
        continue;  // left out when the lines are added
      }
      item = &itemSet;
    }
    if (const int32_t refused = AP_TxnRefusedItemKind(m_headerTable, tableId, *item)) {
      return refused;
    }
  }
  return 0;
}

bool GroupAdder::SeekItem(NX_Recordset& set, int32_t kind, int32_t itemRef, int32_t* tableId) {
  int32_t recIdField = 0, nameField = 0;
  if (!ItemKindTables(kind, tableId, &recIdField, &nameField)) return false;
  return SeekRecord(m_status, set, m_schema, *tableId, recIdField, itemRef);
}

bool GroupAdder::AddGroupLine() {
  const int32_t row = m_rows.Insert(m_status);
  if (row < 0) return false;
  LineWriter line(m_status, m_fields, m_lines, row);
  if (!line.Identity(m_headerRecId)) return false;
  line.SetInt(m_fields.itemType, Kind(ItemKind::ItemGroup));
  line.SetInt(line.Field(13), m_group.FieldI32(3101));
  line.SetText(line.Field(16), m_group.FieldText(3109));
  line.SetDefault(m_fields.quantity);
  return m_status.IsGood();
}

bool GroupAdder::AddMember() {
  const int32_t kind = m_members->FieldI32(kGroupLineItemType);
  if (kind == Kind(ItemKind::GroupMemberWithoutItem)) {
    const int32_t row = m_rows.Insert(m_status);
    if (row < 0) return false;
    LineWriter line(m_status, m_fields, m_lines, row);
    if (!line.Identity(m_headerRecId)) return false;
    line.SetInt(m_fields.itemType, kind);
    return m_status.IsGood();
  }
  const int32_t itemRef = m_members->FieldI32(kGroupLineItemRef);
  NX_Recordset item;
  int32_t tableId = 0;
  if (!SeekItem(item, kind, itemRef, &tableId)) {
    if (m_status.Failed()) return false;
    // An empty line would travel to the desktop as a line of no item.
    LogPrintf(
        "*** Item group '%s': its member of kind %ld and item %ld was not found and is "
        "left out.",
        m_group.FieldText(3109).c_str(), static_cast<long>(kind), static_cast<long>(itemRef));
    return true;
  }
  const int32_t row = m_rows.Insert(m_status);
  if (row < 0) return false;
  if (!FillTxnLine(m_status, m_headerTable, tableId, m_headerRecId, item, m_lines, row, m_flag,
                   m_taxCode)) {
    return false;
  }
  if (m_headerTable == kPurchaseOrder) return true;
  LineWriter line(m_status, m_fields, m_lines, row);
  NX_FieldValue* quantity = line.Value(m_fields.quantity);
  const NX_FieldValue* groupQuantity = m_members->FieldById(kGroupLineQuantity);
  if (quantity && groupQuantity && quantity->Text() == "1") quantity->Assign(*groupQuantity);
  return m_status.IsGood();
}

}  // namespace

bool AddItemToTxn(NX_Status& status, int32_t headerTable, int32_t itemTable, int32_t headerRecId,
                  int32_t& mode, int32_t row, NX_RowBufferRecordset& lines, NX_Recordset& item,
                  int32_t& lineCount, bool flag, int32_t taxCodeRecId, int32_t* refusedKind) {
  int32_t refused = 0;
  if (refusedKind) *refusedKind = 0;
  const AP_TxnLineFields* fields = LineFieldsFor(status, headerTable, lines);
  if (!fields) return false;
  const bool insert = mode == LIM_ADD_LINE || mode == LIM_INSERT_LINE;
  const int32_t rowCount = lines.GetCount(status);
  if (status.Failed()) return false;
  if (row < 0 || row > rowCount || (!insert && row == rowCount)) {
    status.SetDescriptionF("There is no line %ld to %s.", static_cast<long>(row + 1),
                           insert ? "insert before" : "replace");
    return false;
  }
  refused = AP_TxnRefusedItemKind(headerTable, itemTable, item);
  InsertedRows rows(lines, row);
  bool done = refused == 0;
  if (done && itemTable == kItemGroupTable) {
    GroupAdder group(status, *fields, headerTable, headerRecId, lines, item, rows, flag,
                     taxCodeRecId);
    done = group.Add(&refused);
  } else if (done) {
    const int32_t added = rows.Insert(status);
    done = added >= 0 && FillTxnLine(status, headerTable, itemTable, headerRecId, item, lines,
                                     added, flag, taxCodeRecId);
  }
  // The replaced line goes only once everything it is replaced by is in place.
  if (done && !insert && !lines.DeleteRow(status, row + rows.Count())) {
    if (status.IsGood())
      status.SetDescriptionF("Line %ld could not be replaced.", static_cast<long>(row + 1));
    done = false;
  }
  if (!done) {
    rows.RemoveAll();
    if (refusedKind && status.IsGood()) *refusedKind = refused;
    return false;
  }
  lineCount += rows.Count() - (insert ? 0 : 1);
  mode = insert || itemTable == kItemGroupTable ? LIM_LINE_ADDED : LIM_ITEM_REPLACED;
  return true;
}
