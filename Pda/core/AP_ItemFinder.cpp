/*
 * Presents the item tables as one list, each in name order and laid end to end, or narrows it to
 * one selected table. While m_table is -1, m_row is the row in the whole list, with -1 before the
 * start and -2 past the end, and m_rowTable is the table it falls in. Otherwise moves and
 * positions go straight to the selected table's set. The getters pair that set with the kTables
 * entry of the same index, so both arrays must keep one order. OpenDefault comes first, as it
 * fills m_tables.
 */
#include "Pda/core/AP_ItemFinder.h"

#include "NX_Common_V1/NX_Filter.h"
#include "Pda/core/AP_ItemKind.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

namespace {

// The fields the getters read in one item table, in list order. A zero field is not in the
// table. Where a table has a sales-or-purchase flag, a set flag takes the sales description and
// price; a set price-or-percent flag shows the percent.
struct ItemTableFields {
  int32_t tableId;
  // Both the order of the opened set and the field SeekItem searches, so the two cannot differ.
  int32_t nameOrder;
  int32_t recId;
  int32_t name;
  int32_t barcode;
  int32_t fullName;  // the bar-code search's way back into the name order; 0: no bar codes
  int32_t salesFlag;
  int32_t description;
  int32_t salesDescription;
  int32_t price;
  int32_t salesPrice;
  int32_t percentFlag;
  int32_t percent;
  int32_t purchaseCost;
  int32_t quantity;
  int32_t sublevel;
};

// The order of the entries is also the order of the combined list. In table 3500, flag 3520
// chooses description 3527 and price 3528 when set, 3521 and 3523 when not; flag 3522 then decides
// whether percent 3524 replaces price 3523.
constexpr ItemTableFields kTables[AP_ITEM_TABLE_COUNT] = {
    {2900, 2911, 2901, 2910, 2909, 2911, 0, 2920, 0, 2921, 0, 0, 0, 2925, 2933, 2915},
    {3000, 3011, 3001, 3010, 3009, 3011, 0, 3020, 0, 3021, 0, 0, 0, 3025, 0, 3015},
    {3500, 3511, 3501, 3510, 3509, 3511, 3520, 3521, 3527, 3523, 3528, 3522, 3524, 3532, 0, 3515},
    {4900, 4911, 4901, 4910, 4909, 4911, 4920, 4921, 4927, 4923, 4928, 4922, 4924, 4932, 0, 4915},
    {3100, 3109, 3101, 3109, 0, 0, 0, 3110, 0, 3110, 0, 0, 0, 0, 0, 0},
    {3700, 3710, 3701, 3709, 0, 0, 3719, 3720, 3726, 3722, 3727, 3721, 3723, 3731, 0, 3714},
    {3900, 3909, 3901, 3909, 0, 0, 0, 3911, 0, 3911, 0, 0, 0, 0, 0, 0},
    {4100, 4109, 4101, 4109, 0, 0, 0, 4111, 0, 4111, 0, 0, 0, 0, 0, 0},
    {4300, 4309, 4301, 4309, 0, 0, 0, 4311, 0, 4311, 0, 0, 0, 0, 0, 0},
    {5300, 5309, 5301, 5309, 0, 0, 0, 5311, 0, 5311, 0, 0, 0, 0, 0, 0},
    {5100, 5110, 5101, 5109, 0, 0, 0, 5115, 0, 5115, 0, 0, 0, 0, 0, 5114},
};

// The bar-code search looks in the first four tables, in list order.
constexpr int32_t kBarcodeTables = 4;

const ItemTableFields* FieldsOf(int32_t tableId) {
  for (const ItemTableFields& fields : kTables) {
    if (fields.tableId == tableId) return &fields;
  }
  return nullptr;
}

// A table without the flag counts as having it unset, so its items take the plain description and
// price.
bool FlagOf(NX_Recordset& set, int32_t fieldId) {
  if (fieldId == 0) return false;
  const NX_FieldValue* value = set.FieldById(fieldId);
  return value && value->GetBool();
}

}  // namespace

AP_ItemFinder::~AP_ItemFinder() = default;

int32_t AP_ItemFinder::NameOrderField(int32_t tableId) {
  const ItemTableFields* fields = FieldsOf(tableId);
  return fields ? fields->nameOrder : 0;
}

bool AP_ItemFinder::OpenDefault(NX_Status& status) {
  m_tables.clear();
  m_rowTable = -1;
  for (const ItemTableFields& fields : kTables) {
    NX_SchemaTable* table = RS_SchemaTableForId(status, PdaSchema, fields.tableId);
    if (!table) return false;
    // Appended in the order of kTables, which is what lets one index serve both.
    m_tables.push_back(std::make_unique<NX_Recordset>(new NX_Filter(table, fields.nameOrder)));
  }
  for (const std::unique_ptr<NX_Recordset>& set : m_tables) {
    if (!set->OpenDefault(status)) return false;
  }
  // Cleared before the move: with a table still selected, MoveFirst would move only that table and
  // leave m_row unset.
  m_table = -1;
  MoveFirst(status);
  return status.IsGood();
}

// --- Rows -----------------------------------------------------------------------------------

int32_t AP_ItemFinder::LocateRow(int32_t row, int32_t* localRow) const {
  if (row < 0) return -1;
  // With tables of 3, 0 and 5 rows, row 4 is not below 3 nor below 3 + 0, but is below 8, so it is
  // row 1 of the third table. An empty table never matches.
  int32_t before = 0;
  for (size_t index = 0; index < m_tables.size(); ++index) {
    // The method has no status to report into, so a failed count comes out as "no such row".
    NX_Status own;
    const int32_t count = m_tables[index]->GetCount(own);
    if (own.Failed()) return -1;
    if (row < before + count) {
      if (localRow) *localRow = row - before;
      return static_cast<int32_t>(index);
    }
    before += count;
  }
  return -1;
}

// A selected table gives its index even when its set stands before the start or past the end; in
// the combined list those places give -1.
int32_t AP_ItemFinder::CurrentIndex() const {
  if (m_table >= 0) return m_table;
  return m_row >= 0 ? m_rowTable : -1;
}

NX_Recordset* AP_ItemFinder::CurrentSet() const {
  const int32_t index = CurrentIndex();
  return index >= 0 && index < static_cast<int32_t>(m_tables.size()) ? m_tables[index].get()
                                                                     : nullptr;
}

NX_Recordset* AP_ItemFinder::TableAt(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(m_tables.size()) ? m_tables[index].get()
                                                                     : nullptr;
}

// Takes any number: a row past the last one becomes -2, and -1 or anything below -2 becomes -1. In
// a list of 10 rows, row 10 therefore stands past the end.
void AP_ItemFinder::StandOnRow(NX_Status& status, int32_t row) {
  int32_t local = 0;
  const int32_t index = row == -2 ? -1 : LocateRow(row, &local);
  if (index < 0) {
    m_row = row == -1 || row < -2 ? -1 : -2;
    m_rowTable = -1;
    return;
  }
  // Set before the table's own move, so if that move fails the finder already names the requested
  // row and only the status tells of it.
  m_row = row;
  m_rowTable = index;
  m_tables[index]->MoveTo(status, local);
}

bool AP_ItemFinder::IsBOF() const {
  if (m_table >= 0) return m_tables[m_table]->IsBOF();
  return m_row == -1;
}

bool AP_ItemFinder::IsEOF() const {
  if (m_table >= 0) return m_tables[m_table]->IsEOF();
  return m_row == -2;
}

int32_t AP_ItemFinder::GetCount(NX_Status& status) {
  if (m_table >= 0) return m_tables[m_table]->GetCount(status);
  int32_t total = 0;
  for (const std::unique_ptr<NX_Recordset>& set : m_tables) {
    total += set->GetCount(status);
    if (status.Failed()) return 0;
  }
  return total;
}

// With a table selected this is the row within that table, otherwise the row in the combined list,
// including its -1 and -2.
int32_t AP_ItemFinder::GetPosition() const {
  if (m_table >= 0) return m_tables[m_table]->GetPosition();
  return m_row;
}

void AP_ItemFinder::MoveFirst(NX_Status& status) {
  if (m_table >= 0) return m_tables[m_table]->MoveFirst(status);
  const int32_t count = GetCount(status);
  if (status.Failed()) return;
  // An empty list ends up before the start here but past the end in MoveLast, so IsBOF or IsEOF
  // alone does not show that there are no rows.
  StandOnRow(status, count > 0 ? 0 : -1);
}

void AP_ItemFinder::MoveLast(NX_Status& status) {
  if (m_table >= 0) return m_tables[m_table]->MoveLast(status);
  const int32_t count = GetCount(status);
  if (status.Failed()) return;
  StandOnRow(status, count > 0 ? count - 1 : -2);
}

void AP_ItemFinder::MoveNext(NX_Status& status) {
  if (m_table >= 0) return m_tables[m_table]->MoveNext(status);
  if (m_row == -2) return;  // past the end it stays
  const int32_t count = GetCount(status);
  if (status.Failed()) return;
  // From before the start, -1 + 1 gives the first row; from the last row the finder goes past the
  // end.
  StandOnRow(status, m_row + 1 < count ? m_row + 1 : -2);
}

void AP_ItemFinder::MovePrev(NX_Status& status) {
  if (m_table >= 0) return m_tables[m_table]->MovePrev(status);
  if (m_row == -1) return;  // before the start it stays
  // -2 is a mark and not a row number, so subtracting 1 from it would not reach the last row.
  if (m_row == -2) return MoveLast(status);
  // From row 0 this gives -1, the place before the start.
  StandOnRow(status, m_row - 1);
}

void AP_ItemFinder::MoveTo(NX_Status& status, int32_t row) {
  if (m_table >= 0) return m_tables[m_table]->MoveTo(status, row);
  StandOnRow(status, row);
}

// --- Selection ------------------------------------------------------------------------------

void AP_ItemFinder::SelectItemType(int32_t kind) {
  // Kind 0 goes back to the combined list; a kind without a table leaves the selection as it is.
  if (kind == 0) return SelectTable(-1);
  const int32_t tableId = TableIdForItemKind(kind);
  if (tableId == 0) return;
  for (size_t index = 0; index < m_tables.size(); ++index) {
    const NX_SchemaTable* table = m_tables[index]->GetSchemaTable();
    if (table && table->GetId() == tableId) return SelectTable(static_cast<int32_t>(index));
  }
}

void AP_ItemFinder::SelectTable(int32_t index) {
  // Selecting the table that is already selected keeps the current row; a real change moves to the
  // first row.
  if (index == m_table || index < -1 || index >= static_cast<int32_t>(m_tables.size())) return;
  m_table = index;
  NX_Status own;  // a failed move leaves the finder where the move stopped
  MoveFirst(own);
}

// --- Searches -------------------------------------------------------------------------------

bool AP_ItemFinder::SeekItem(NX_Status& status, int32_t index, const NX_String& name,
                             int32_t recId) {
  const ItemTableFields& fields = kTables[index];
  NX_Recordset& set = *m_tables[index];
  NX_SchemaField* nameField = set.GetSchemaTable()->FindFieldById(fields.nameOrder);
  if (!nameField || !RS_SeekText(status, set, nameField, name)) return false;
  // Items may share a name: the seek stands on the first of them, so step on to this one.
  while (status.IsGood() && !set.IsEOF() &&
         set.FieldText(fields.nameOrder).EqualsNoCase(name.c_str())) {
    if (set.FieldI32(fields.recId) == recId) return true;
    set.MoveNext(status);
  }
  // The run of equal names ended without the record. The status may still be clear, so callers
  // must test both.
  return false;
}

bool AP_ItemFinder::FindRecIdInTable(NX_Status& status, int32_t index, int32_t recId) {
  const ItemTableFields& fields = kTables[index];
  // The finder's own sets are in name order, so a second set ordered by record id supplies the
  // name to seek. The finder's set is not moved unless the id exists.
  NX_Recordset byRecId(new NX_Filter(m_tables[index]->GetSchemaTable(), fields.recId));
  if (!byRecId.OpenDefault(status) || !byRecId.FindRecId(status, recId) || status.Failed()) {
    return false;
  }
  return SeekItem(status, index, byRecId.FieldText(fields.nameOrder), recId);
}

bool AP_ItemFinder::StandOnRecId(NX_Status& status, int32_t index, int32_t recId) {
  // A selected table confines the search: a record of another table is not found, and the
  // selection stays.
  if (m_table >= 0) return index == m_table && FindRecIdInTable(status, index, recId);
  if (!FindRecIdInTable(status, index, recId)) return false;
  // The reverse of LocateRow: with tables of 3, 0 and 5 rows, position 1 in the third table is row
  // 3 + 0 + 1 = 4.
  int32_t before = 0;
  for (int32_t at = 0; at < index; ++at) {
    before += m_tables[static_cast<size_t>(at)]->GetCount(status);
    if (status.Failed()) return false;
  }
  // Assigned directly, without StandOnRow, because the table's set already stands on the record.
  m_row = before + m_tables[static_cast<size_t>(index)]->GetPosition();
  m_rowTable = index;
  return true;
}

bool AP_ItemFinder::FindRecId(NX_Status& status, int32_t recId) {
  if (m_tables.empty()) return false;
  if (m_table >= 0) return StandOnRecId(status, m_table, recId);
  // The tables are tried in list order, so if two of them hold the same id the earlier one wins;
  // FindItem takes the kind to tell them apart.
  for (int32_t index = 0; index < static_cast<int32_t>(m_tables.size()); ++index) {
    if (StandOnRecId(status, index, recId)) return true;
    // Not found with a clear status goes on to the next table; a failure ends the search.
    if (status.Failed()) return false;
  }
  return false;
}

bool AP_ItemFinder::FindItem(NX_Status& status, int32_t kind, int32_t recId) {
  const int32_t tableId = TableIdForItemKind(kind);
  // A kind without a table gives id 0 and the loop is not entered.
  for (size_t index = 0; index < m_tables.size() && tableId != 0; ++index) {
    if (kTables[index].tableId == tableId) {
      return StandOnRecId(status, static_cast<int32_t>(index), recId);
    }
  }
  return false;
}

bool AP_ItemFinder::FindBarcodeInTable(NX_Status& status, const NX_String& text, int32_t index,
                                       int32_t barcodeField) {
  NX_SchemaTable* table = m_tables[index]->GetSchemaTable();
  NX_SchemaField* field = table->FindFieldById(barcodeField);
  if (!field) return false;
  NX_Recordset byBarcode(new NX_Filter(table, barcodeField));
  if (!byBarcode.OpenDefault(status) || byBarcode.IsBOF() || byBarcode.IsEOF()) return false;
  if (!RS_SeekText(status, byBarcode, field, text)) return false;
  const ItemTableFields& fields = kTables[index];
  // The bar-code set is only a way to the item: its full name and record id lead to the same item
  // in the finder's name-ordered set.
  if (!SeekItem(status, index, byBarcode.FieldText(fields.fullName),
                byBarcode.FieldI32(fields.recId))) {
    return false;
  }
  // Assigned directly, since SelectTable would move to the first row and lose the item just found.
  // The finder stays narrowed to this table afterwards.
  m_table = index;
  return true;
}

bool AP_ItemFinder::FindByBarcode(NX_Status& status, const NX_String& text) {
  if (static_cast<int32_t>(m_tables.size()) < kBarcodeTables) return false;
  // Searches all the bar-code tables whatever table is selected; the selection changes only when
  // the code is found.
  for (int32_t index = 0; index < kBarcodeTables && status.IsGood(); ++index) {
    if (FindBarcodeInTable(status, text, index, kTables[index].barcode)) return true;
  }
  return false;
}

// --- The current row ------------------------------------------------------------------------

NX_FieldValue* AP_ItemFinder::FieldById(int32_t fieldId) {
  NX_Recordset* set = CurrentSet();
  return set ? set->FieldById(fieldId) : nullptr;
}

NX_FieldValue* AP_ItemFinder::FieldByDef(const NX_SchemaField* field) {
  NX_Recordset* set = CurrentSet();
  return set ? set->FieldByDef(field) : nullptr;
}

NX_Record* AP_ItemFinder::GetRecord() {
  NX_Recordset* set = CurrentSet();
  return set ? set->GetRecord() : nullptr;
}

int32_t AP_ItemFinder::CurrentTableId() const {
  const int32_t index = CurrentIndex();
  return index >= 0 ? kTables[index].tableId : 0;
}

int32_t AP_ItemFinder::CurrentItemType() const {
  return ItemKindForTableId(CurrentTableId());
}

int32_t AP_ItemFinder::CurrentRecId() const {
  NX_Recordset* set = CurrentSet();
  // A set that is not null guarantees that CurrentIndex is a valid index into kTables; the other
  // getters rely on this too.
  return set ? set->FieldI32(kTables[CurrentIndex()].recId) : 0;
}

NX_String AP_ItemFinder::CurrentName() const {
  NX_Recordset* set = CurrentSet();
  return set ? set->FieldText(kTables[CurrentIndex()].name) : NX_String();
}

NX_String AP_ItemFinder::CurrentBarcode() const {
  NX_Recordset* set = CurrentSet();
  return set ? set->FieldText(kTables[CurrentIndex()].barcode) : NX_String();
}

NX_String AP_ItemFinder::CurrentDescription() const {
  NX_Recordset* set = CurrentSet();
  if (!set) return NX_String();
  const ItemTableFields& fields = kTables[CurrentIndex()];
  return set->FieldText(FlagOf(*set, fields.salesFlag) ? fields.salesDescription
                                                       : fields.description);
}

NX_String AP_ItemFinder::CurrentPriceText() const {
  NX_Recordset* set = CurrentSet();
  if (!set) return NX_String();
  const ItemTableFields& fields = kTables[CurrentIndex()];
  // The sales flag is tested first, so an item with both flags set shows its sales price and not
  // the percent.
  if (FlagOf(*set, fields.salesFlag)) return set->FieldText(fields.salesPrice);
  if (!FlagOf(*set, fields.percentFlag)) return set->FieldText(fields.price);
  NX_String text = set->FieldText(fields.percent);
  // An empty percent shows as "0.0%"; a field text of "5" shows as "5%".
  if (text.IsEmpty()) text = "0.0";
  text += "%";
  return text;
}

// The user's right to see the cost is not tested here; AP_MaySeeItemCost answers that for the
// screens.
NX_String AP_ItemFinder::CurrentPurchaseCost() const {
  NX_Recordset* set = CurrentSet();
  return set ? set->FieldText(kTables[CurrentIndex()].purchaseCost) : NX_String();
}

NX_String AP_ItemFinder::CurrentQuantityOnHand() const {
  NX_Recordset* set = CurrentSet();
  return set ? set->FieldText(kTables[CurrentIndex()].quantity) : NX_String();
}

// Gives 0 when the finder stands on no row.
int32_t AP_ItemFinder::CurrentSublevel() const {
  NX_Recordset* set = CurrentSet();
  return set ? set->FieldI32(kTables[CurrentIndex()].sublevel) : 0;
}
