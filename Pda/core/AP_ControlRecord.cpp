/*
 * Opens, creates and advances the single Control record through short-lived record sets. Open is
 * the common path: it finds the table in the schema, opens it in the named or the default
 * database, and has AddCreationDefaults insert the record when the set is empty. NextRecId adds a
 * table lock and a fresh read to that path, because its read and its write belong together.
 * AP_FixNextRecId works on the current accessor, so SetCurrent and Init must have run before it.
 */
#include "Pda/core/AP_ControlRecord.h"

#include <atomic>
#include <cstdint>
#include <iterator>

#include "NX_Common_V1/NX_Filter.h"
#include "Pda/core/AP_ItemKind.h"

namespace {

std::atomic<AP_ControlRecord*> g_current{nullptr};

// The values a new Control record gets; every other field keeps its default (0, empty text,
// false).
struct CreationDefault {
  int32_t fieldId;
  int32_t value;
};
// The record's own id, 0x3FFFFFFF, lies one below the first id handed out, 0x40000000, so the two
// cannot collide.
constexpr CreationDefault kCreationDefaults[] = {
    {CTRL_REC_ID, CTRL_RECORD_REC_ID},
    {CTRL_NEXT_REC_ID, CTRL_FIRST_DEVICE_REC_ID},
    {167, 1},  // InvoiceCalc
    {168, 1},  // EstimateCalc
    {169, 1},  // CreditMemoCalc
    {170, 1},  // PurchaseOrderCalc
};

// The last-item field of each item kind, by ItemKind's number (0: no kind chosen).
constexpr int32_t kLastItemFields[] = {
    122,  // 0 no kind: Item_RecId
    122,  // 1 Item: Item_RecId
    171,  // 2 ItemAssembly: ItemAssembly_RecId
    124,  // 3 ItemNonInventory: ItemNonInventory_RecId
    123,  // 4 ItemService: ItemServiceRef_RecId
    128,  // 5 ItemGroup: ItemGroup_RecId
    129,  // 6 ItemOtherCharge: ItemOtherCharge_RecId
    134,  // 7 ItemPayment: Payment_RecId
    125,  // 8 ItemSalesTax: ItemSalesTax_RecId
    126,  // 9 ItemSalesTaxGroup: ItemSalesTaxGroup_RecId
    127,  // 10 ItemSubtotal: ItemSubtotal_RecId
    130,  // 11 ItemDiscount: Discount_RecId
};

// The array is indexed by kind number, so an entry left out would shift the later kinds onto a
// neighbour's field. The assert checks the count, 11 + 1, but not the order.
static_assert(std::size(kLastItemFields) == static_cast<size_t>(ItemKind::ItemDiscount) + 1,
              "one last-item field for each item kind");

bool AddCreationDefaults(NX_Status& status, NX_Recordset& set) {
  set.AddNew(status);
  if (status.Failed()) return false;
  for (const CreationDefault& row : kCreationDefaults) {
    NX_FieldValue* value = set.FieldById(row.fieldId);
    // A field the schema lacks is skipped, and the record is still created without that default.
    if (!value) continue;
    if (value->GetType() == NX_FT_BOOL) {
      value->SetBool(row.value != 0);
    } else {
      value->SetI32(row.value);
    }
  }
  if (!set.Update(status)) return false;
  // Open promises a set that stands on the record, so the insert is followed by a move to it.
  set.MoveFirst(status);
  return status.IsGood();
}

}  // namespace

AP_ControlRecord* AP_ControlRecord::Current() {
  return g_current.load();
}

// Only the pointer is exchanged; the accessor set before is not deleted here and remains its
// owner's to delete.
void AP_ControlRecord::SetCurrent(AP_ControlRecord* accessor) {
  g_current.store(accessor);
}

void AP_ControlRecord::Init(NX_Status&, const NX_Schema& schema) {
  SetSchema(schema);
  NX_Status ignored;
  NX_Recordset set;
  Open(ignored, set);
}

bool AP_ControlRecord::Open(NX_Status& status, NX_Recordset& set, NX_TableCreate* reference) const {
  NX_SchemaTable* table = Schema() ? Schema()->FindTableById(CTRL_TABLE) : nullptr;
  if (!table) {
    status.SetDescription("The schema has no Control table.");
    return false;
  }
  set.AttachFilter(new NX_Filter(table, CTRL_REC_ID));
  if (!(reference ? set.Open(status, *reference) : set.OpenDefault(status))) return false;
  if (!set.IsBOF() && !set.IsEOF()) return true;
  return AddCreationDefaults(status, set);
}

int32_t AP_ControlRecord::NextRecId(NX_Status& status) {
  NX_Recordset set;
  if (!Open(status, set)) return -1;
  // Read and advanced under the table's lock, so no two takers get one id.
  NX_DbTableLock lock(*set.GetTable());
  // Open read the record before the lock was held, and another taker may have advanced it since.
  set.Refresh(status);
  NX_FieldValue* next = status.IsGood() ? set.FieldById(CTRL_NEXT_REC_ID) : nullptr;
  if (!next) {
    if (status.IsGood()) status.SetDescription("The Control record has no NextRecId.");
    return -1;
  }
  const int32_t recId = next->GetI32();
  // The id after the highest one would wrap to a negative id.
  if (recId < 0 || recId == INT32_MAX) {
    // A stored 0x7FFFFFFE is still handed out and leaves 0x7FFFFFFF behind, which the next call
    // refuses here.
    status.SetDescriptionF("No record id is left (NextRecId is %d).", recId);
    return -1;
  }
  next->SetI32(recId + 1);
  // An id whose successor was not stored must not be given out, since the next taker would read
  // the same number.
  if (!set.Update(status)) return -1;
  return recId;
}

int32_t AP_ControlRecord::NextRecIdQuiet() {
  NX_Status ignored;
  return NextRecId(ignored);
}

int32_t AP_ControlRecord::LastItemRecIdField(int32_t itemKind) {
  if (itemKind < 0 || itemKind >= static_cast<int32_t>(std::size(kLastItemFields))) return 0;
  return kLastItemFields[itemKind];
}

int32_t AP_ControlRecord::GetLastItemRecId(int32_t itemKind) const {
  const int32_t field = LastItemRecIdField(itemKind);
  return field != 0 ? GetInt(field) : 0;
}

// Filter 0 is caught here because GetLastItemRecId(0) would read field 122, the one of kind 1.
int32_t AP_ControlRecord::GetLastItemRecIdForFilter() const {
  const int32_t filter = GetItemFilter();
  return filter == 0 ? 0 : GetLastItemRecId(filter);
}

void AP_FixNextRecId(NX_Status& status) {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  if (!control || !control->Schema()) {
    status.SetDescription("The Control record is not open.");
    return;
  }
  int64_t next = control->GetInt(CTRL_NEXT_REC_ID);
  NX_SchemaIterator<NX_SchemaTable> tables;
  for (control->Schema()->GetTableIterator(tables); tables.Get(); tables.Next()) {
    NX_SchemaTable* table = tables.Get();
    // The first field of each table is taken as its record id; ordering the set by it lets
    // MoveLast reach the highest id.
    NX_SchemaField* recIdField = table->GetFirstField();
    if (!recIdField) continue;
    NX_Recordset set(new NX_Filter(table, recIdField->GetId()));
    if (!set.OpenDefault(status)) return;
    if (set.IsBOF() || set.IsEOF()) continue;
    set.MoveLast(status);
    if (status.Failed()) return;
    const NX_FieldValue* value = set.FieldByDef(recIdField);
    const int64_t highest = value ? value->GetI32() : 0;
    // An equal id must raise the number too: with next at 0x40000000 and a highest id of
    // 0x40000005, 0x40000006 is stored, and a later table ending at 0x40000003 changes nothing.
    if (highest < next) continue;
    if (highest == INT32_MAX) {
      status.SetDescriptionF("No record id is left above %d in table '%s'.", INT32_MAX,
                             table->GetName());
      return;
    }
    next = highest + 1;
    if (!control->WriteInt(status, CTRL_NEXT_REC_ID, static_cast<int32_t>(next))) return;
  }
}
