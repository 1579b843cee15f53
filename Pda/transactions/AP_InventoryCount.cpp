/*
 * Keeps one header record and the count lines linked to it, and does the keypad's arithmetic on
 * the current line. Open finds or creates the header and must succeed before lines are linked,
 * because NewLine writes m_headerRecId into each line it starts. CountItem then repeats one cycle:
 * save the current line, start the next, fill it from the item. Lines are started and saved
 * through the owner, while the header is written here through m_header. A false result with a
 * clear status means a refusal, a No or nothing to do; a real failure leaves its text in the
 * status.
 */
#include "Pda/transactions/AP_InventoryCount.h"

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/AP_UserConfig.h"
#include "datamodel/SyncFields.h"
#include "datamodel/UserPermissions.h"

namespace {

// The item fields a count line takes, by kind: inventory and non-inventory items.
struct CountedItemFields {
  ItemKind kind;
  int32_t recId;
  int32_t name;
  int32_t salesDesc;
  int32_t barcode;
  int32_t quantityOnHand;  // a text field; 0: counted against 0
};
// The rows are positional, in the order of the struct's members. CountItem reads field ids from
// here, so a kind without a row cannot be counted.
constexpr CountedItemFields kCountedItems[] = {
    {ItemKind::Item, 2901, 2910, 2920, 2909, 2933},
    {ItemKind::ItemNonInventory, 3501, 3510, 3527, 3509, 0},
};

const CountedItemFields* CountedFieldsOf(int32_t kind) {
  for (const CountedItemFields& fields : kCountedItems) {
    if (static_cast<int32_t>(fields.kind) == kind) return &fields;
  }
  return nullptr;
}

// The quantity's range: a whole part that the decimal value holds.
bool InQuantityRange(double value) {
  // Both limits are excluded: 2147483647.5 passes, 2147483648 does not. A NaN fails both
  // comparisons and is refused too.
  return value > -2147483648.0 && value < 2147483648.0;
}

double AddStep(double quantity, int32_t step) {
  return quantity + step;
}

// Shifts the number one decimal place and adds the digit: 12 and then 5 gives 125. It shares its
// signature with AddStep so that ChangeQuantity can take either.
double AppendDigit(double quantity, int32_t digit) {
  return quantity * 10 + digit;
}

}  // namespace

AP_InventoryCount::AP_InventoryCount(NX_BoundRecordset& lines, Owner& owner)
    : m_lines(lines), m_owner(owner) {}

AP_InventoryCount::~AP_InventoryCount() = default;

int32_t AP_InventoryCount::Ask(const char* text, const char* caption, int32_t kind) const {
  return ShowMessageBox(m_window, text, caption, kind);
}

// --- The header -------------------------------------------------------------------------------

bool AP_InventoryCount::Open(NX_Status& status) {
  // m_headerRecId has to be set on both paths below before the closing NewLine, which links the
  // first line to it. When several headers exist, the first in the record set is used.
  if (!OpenHeader(status)) return false;
  const int32_t count = m_header->GetCount(status);
  if (status.Failed()) return false;
  if (count == 0) {
    if (!CreateHeader(status)) return false;
  } else {
    m_header->MoveFirst(status);
    const NX_FieldValue* recId = m_header->FieldById(INV_HEADER_REC_ID);
    if (status.Failed()) return false;
    m_headerRecId = recId ? recId->GetI32() : -1;
  }
  return NewLine(status);
}

bool AP_InventoryCount::OpenHeader(NX_Status& status) {
  const NX_SchemaTable* lineTable = m_lines.GetSchemaTable();
  NX_Schema* schema = lineTable ? lineTable->GetSchema() : nullptr;
  NX_SchemaTable* table = schema ? schema->FindTableById(INV_HEADER_TABLE) : nullptr;
  // The null test on table also covers lineTable: without a line table there is no schema and so
  // no header table, and the GetId call is not reached.
  if (!table || lineTable->GetId() != INV_LINE_TABLE) {
    status.SetDescription("The inventory count's tables are not open.");
    return false;
  }
  m_header = std::make_unique<NX_Recordset>(new NX_Filter(table, INV_HEADER_REC_ID));
  if (!m_header->OpenDefault(status) && status.IsGood()) {
    status.SetDescription("The inventory count's header could not be opened.");
  }
  return status.IsGood();
}

bool AP_InventoryCount::CreateHeader(NX_Status& status) {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  // The id is taken before AddNew, so running out of ids leaves no pending header behind.
  const int32_t recId = control ? control->NextRecIdQuiet() : -1;
  if (recId < 0) {
    // Nothing may be stored under the id -1.
    status.SetDescription("Unable to take a new record id from the Control record.");
    return false;
  }
  m_header->AddNew(status);
  if (status.Failed()) return false;
  const AP_UserConfig* config = AP_UserConfig::Current();
  const struct {
    int32_t field;
    int32_t value;
  } values[] = {
      {INV_HEADER_REC_ID, recId},
      {INV_HEADER_TXN_DATE, NX_Date::NowSeconds()},
      {INV_HEADER_SYNC_FLAGS, SF_PDA_NEW},
      {INV_HEADER_USER, config ? config->GetInt(UCFG_REC_ID) : 0},
  };
  for (const auto& entry : values) {
    if (NX_FieldValue* value = m_header->FieldById(entry.field)) value->SetI32(entry.value);
  }
  if (!m_header->Update(status)) {
    if (status.IsGood()) status.SetDescription("The inventory count's header could not be saved.");
    // Cancelling gets its own status, so that its outcome cannot replace the reason why the save
    // failed.
    NX_Status ignored;
    m_header->CancelNew(ignored);
    return false;
  }
  // Set only once the record is stored; until then HeaderRecId() goes on answering the earlier
  // value.
  m_headerRecId = recId;
  return true;
}

bool AP_InventoryCount::StandOnHeader(NX_Status& status) {
  if (!m_header) {
    status.SetDescription("The inventory count is not open.");
    return false;
  }
  // Looks the header up by its id each time instead of trusting the record set's position, so
  // reads and writes of the date land on this count's header.
  if (!m_header->FindRecId(status, m_headerRecId) && status.IsGood()) {
    status.SetDescriptionF("The inventory count's header %d is gone.", m_headerRecId);
  }
  return status.IsGood();
}

int32_t AP_InventoryCount::TxnDate() {
  NX_Status status;
  if (!StandOnHeader(status)) return NX_Date::kNoDate;
  const NX_FieldValue* date = m_header->FieldById(INV_HEADER_TXN_DATE);
  return date ? date->GetI32() : NX_Date::kNoDate;
}

bool AP_InventoryCount::StoreTxnDate(NX_Status& status, int32_t date) {
  if (!StandOnHeader(status)) return false;
  NX_FieldValue* value = m_header->FieldById(INV_HEADER_TXN_DATE);
  if (value) value->SetI32(date);
  if (!m_header->Update(status) && status.IsGood()) {
    status.SetDescription("The inventory count's header could not be saved.");
  }
  return status.IsGood();
}

bool AP_InventoryCount::Close(NX_Status& status, int32_t txnDate) {
  // The current line is not saved here, so a screen that wants it kept calls SaveLine first. The
  // number of lines decides the header's fate: with one or more it gets the date, with none it
  // goes.
  const int32_t lines = m_lines.GetCount(status);
  if (status.Failed()) return false;
  if (lines > 0) return StoreTxnDate(status, txnDate);
  // An empty count can be closed without Open having run; the header set is then opened just to
  // delete what it holds.
  if (!m_header && !OpenHeader(status)) return false;
  m_header->DeleteAll(status);
  m_headerRecId = -1;
  return status.IsGood();
}

// --- Lines ------------------------------------------------------------------------------------

bool AP_InventoryCount::NewLine(NX_Status& status) {
  if (!m_owner.NewLine(status)) {
    if (status.IsGood()) status.SetDescription("No new count line could be started.");
    return false;
  }
  // In the pending record, so the link is the line's unchanged state.
  if (NX_FieldValue* link = m_lines.StoredFieldById(INV_LINE_HEADER_REF)) {
    link->SetI32(m_headerRecId);
  }
  m_lines.ShowRecord(true);
  return true;
}

bool AP_InventoryCount::SaveLine(NX_Status& status, const NX_String& quantityText) {
  const NX_FieldValue* item = m_lines.FieldById(INV_LINE_ITEM_REF);
  // Answers true, not false, so that CountItem can go on from an untouched line. A stored line is
  // saved even when it has no item.
  if (m_lines.IsNew() && (!item || item->GetI32() == 0)) return true;
  if (NX_FieldValue* quantity = m_lines.FieldById(INV_LINE_QUANTITY)) {
    // The field is written only when the page's text differs from its own, so an unedited quantity
    // is left as it is.
    if (quantity->Text() != quantityText) {
      quantity->SetString(quantityText.IsEmpty() ? NX_String("0") : quantityText);
    }
  }
  // Read before the save, so the id is that of the line being saved, wherever the record set
  // stands afterwards.
  const int32_t recId = m_lines.FieldI32(INV_LINE_REC_ID);
  if (!m_owner.SaveLine(status)) {
    if (status.IsGood()) status.SetDescription("The count line could not be saved.");
    return false;
  }
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
    control->SetInt(CTRL_STOCK_TAKE_REC_ID, recId);
  }
  return true;
}

bool AP_InventoryCount::CountItem(NX_Status& status, AP_ItemFinder& item,
                                  const NX_String& quantityText) {
  const int32_t kind = item.CurrentItemType();
  const CountedItemFields* fields = CountedFieldsOf(kind);
  // Checked before anything is saved or started, which is why a refused item leaves the current
  // line untouched. The status stays clear, as the box has already told the user.
  if (!fields) {
    Ask("You cannot count an item of that type.\nPlease select another item", "Invalid item type",
        NX_MB_OK);
    return false;
  }
  // The quantity text still belongs to the previous line, so that line is saved before the new one
  // becomes current. If NewLine then fails, the previous line stays saved.
  if (!SaveLine(status, quantityText) || !NewLine(status)) return false;

  const auto set = [this](int32_t fieldId) { return m_lines.FieldById(fieldId); };
  // Copies as text, so the two fields need not share a type; an item field that is not there
  // empties the line's field.
  const auto copyText = [&](int32_t lineField, int32_t itemField) {
    const NX_FieldValue* source = item.FieldById(itemField);
    if (NX_FieldValue* value = set(lineField))
      value->SetString(source ? source->Text() : NX_String());
  };
  if (NX_FieldValue* value = set(INV_LINE_ITEM_TYPE)) value->SetI32(kind);
  if (NX_FieldValue* value = set(INV_LINE_ITEM_REF)) {
    const NX_FieldValue* recId = item.FieldById(fields->recId);
    value->SetI32(recId ? recId->GetI32() : 0);
  }
  if (NX_FieldValue* value = set(INV_LINE_DATE_TIME)) value->SetI32(NX_Date::NowSeconds());
  copyText(INV_LINE_BARCODE, fields->barcode);
  copyText(INV_LINE_NAME, fields->name);
  copyText(INV_LINE_DESC, fields->salesDesc);
  // No earlier line of the same item is looked up: counting an item twice gives two lines, each
  // starting at 1.
  if (NX_FieldValue* value = set(INV_LINE_QUANTITY)) value->SetString("1");
  if (fields->quantityOnHand != 0) {
    copyText(INV_LINE_QUANTITY_ON_HAND, fields->quantityOnHand);
  } else if (NX_FieldValue* value = set(INV_LINE_QUANTITY_ON_HAND)) {
    value->SetString("0");
  }
  return true;
}

NX_String AP_InventoryCount::LineText(int32_t fieldId) {
  return m_lines.FieldText(fieldId);
}

// --- The keypad -------------------------------------------------------------------------------

NX_DecimalValue* AP_InventoryCount::Quantity() {
  NX_FieldValue* value = m_lines.FieldById(INV_LINE_QUANTITY);
  return value ? value->AsDecimal() : nullptr;
}

bool AP_InventoryCount::ChangeQuantity(NX_String& quantityText, double (*change)(double, int32_t),
                                       int32_t arg, bool keepSign) {
  // The result is worked out on a scratch value and reaches the line and the page's text only in
  // the last steps, so every refusal on the way leaves both unchanged.
  NX_DecimalValue* quantity = Quantity();
  if (!quantity) return false;
  NX_String text = quantityText.IsEmpty() ? NX_String("0") : quantityText;
  text.Trim();
  // The sign is kept aside, so a digit extends the number's magnitude.
  const bool negative = keepSign && !text.IsEmpty() && text[0] == '-';
  if (negative) text = text.MidFrom(1);

  // Built with the field's own definition and places, so a number the field cannot hold shows up
  // here as NULL.
  NX_DecimalValue scratch(quantity->Definition(), quantity->Places(), quantity->MinShown());
  scratch.SetString(text);
  if (!text.IsEmpty() && scratch.IsNull()) return false;  // the field's own text is out of range
  double result = change(scratch.GetDouble(), arg);
  if (negative) result = -result;
  if (!InQuantityRange(result)) return false;
  scratch.SetDouble(result);
  if (scratch.IsNull()) return false;
  quantity->Assign(scratch);
  // Taken back from the field, so the page shows the quantity as the line formats it, not as it
  // was typed.
  quantityText = quantity->Text();
  return true;
}

bool AP_InventoryCount::StepQuantity(int32_t step, NX_String& quantityText) {
  return ChangeQuantity(quantityText, AddStep, step, false);
}

bool AP_InventoryCount::TypeDigit(int32_t digit, NX_String& quantityText) {
  if (digit < 0 || digit > 9) return false;
  return ChangeQuantity(quantityText, AppendDigit, digit, true);
}

NX_String AP_InventoryCount::DifferenceText(const NX_FieldValue* quantity,
                                            const NX_FieldValue* onHand) {
  const NX_DecimalValue* counted = quantity ? quantity->AsDecimal() : nullptr;
  const NX_DecimalValue* held = onHand ? onHand->AsDecimal() : nullptr;
  if (!counted || !held || counted->IsNull() || held->IsNull()) return NX_String();
  const double difference = counted->GetDouble() - held->GetDouble();
  NX_String text = DecimalToString(difference, 5, 0);
  // The text is tested as well, because a tiny positive difference can come out as "0" and must
  // not read "+0". Counted 12 against 10 on hand gives "+2".
  if (difference > 0 && text != "0") return NX_String("+") + text;
  return text;
}

// --- Delete and clear -------------------------------------------------------------------------

bool AP_InventoryCount::DeleteLine(NX_Status& status) {
  // Three cases follow: a stored line is deleted after the question, a pending one is cancelled
  // without it, and a set standing on no record goes straight to the empty record.
  const bool saved = !m_lines.IsNew() && !m_lines.IsBOF() && !m_lines.IsEOF();
  if (saved) {
    if (Ask("Delete the current record?", "Delete", NX_MB_YESNO) != NX_IDYES) return false;
    if (!m_lines.Delete(status)) {
      if (status.IsGood()) status.SetDescription("The count line could not be deleted.");
      return false;
    }
  } else if (m_lines.IsNew()) {
    m_lines.CancelNew(status);
    if (status.Failed()) return false;
  }
  // An empty record without header link: counting the next item starts a proper line.
  m_lines.AddNew(status);
  // SaveLine passes over this empty record because it is new and has no item, so the next
  // CountItem moves on to a linked line.
  return status.IsGood();
}

bool AP_InventoryCount::ClearInventory(NX_Status& status) {
  const int32_t count = m_lines.GetCount(status);
  // With no lines there is no question and the status stays clear; only a failed count leaves an
  // error.
  if (status.Failed() || count == 0) return false;
  if (Ask("Clear all inventory data ?", "Clear Inventory", NX_MB_YESNO) != NX_IDYES) return false;
  // An unsaved line goes with the rest.
  if (m_lines.IsNew()) m_lines.CancelNew(status);
  if (status.Failed() || !m_lines.DeleteAll(status)) {
    if (status.IsGood()) status.SetDescription("The count lines could not be deleted.");
    return false;
  }
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
    // The remembered id would otherwise name a line that has just been deleted.
    control->SetInt(CTRL_STOCK_TAKE_REC_ID, 0);
  }
  // The header is kept, so the fresh line is linked to the same m_headerRecId as the lines before
  // it.
  return NewLine(status);
}
