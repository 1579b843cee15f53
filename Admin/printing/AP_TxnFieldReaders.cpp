// The field readers: the base opens and reads, each type is a table of how its fields are made.
#include <cmath>
#include <cstring>

#include "Admin/printing/AP_TxnFieldReader.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Record.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

// How one field's text is made.
struct AP_TxnFieldSpec {
  // GetField switches on these kinds. kNone comes first and is the default, so a table entry that
  // no one assigns gives the empty text.
  enum Kind : uint8_t {
    kNone,        // the empty text
    kHeader,      // a field of the transaction
    kLine,        // a field of the current line
    kDate,        // a date of the transaction in the type's format
    kLookup,      // the name of the record a reference of the transaction points to
    kQty,         // the line's quantity, "1" when it has none
    kSumTwo,      // the sum of up to three fields of the transaction, two decimals
    kUnitPrice,   // the line's amount divided by its quantity, two decimals
    kConstant,    // the text
  };
  Kind kind = kNone;
  // For kHeader, kLine, kDate and kQty this is the field read. For kLookup it is the transaction's
  // field that holds the record id of the referenced record.
  int32_t field = 0;  // kSumTwo: the first of the fields; kUnitPrice: the amount
  int32_t field2 = 0;  // kSumTwo: the second (0: none); kUnitPrice: the quantity
  int32_t field3 = 0;  // kSumTwo: the third (0: none)
  // kLookup: the referenced table, its key field, the key's index and the name field.
  int32_t table = 0;
  // Lookup passes this id to OpenSet twice, as the field to filter by and as the index, so the
  // field and its index must share one number.
  int32_t keyField = 0;
  int32_t textField = 0;
  // Not owned: the text must outlive the table, as a string literal does. It must be set for
  // kConstant.
  const char* text = nullptr;  // kConstant
};

// A type's header table, line table, line key field, field texts and date format.
struct AP_TxnTypeTables {
  // Load takes this number plus one as the table's key field and index, so 8100 is searched by
  // 8101. A new type's header table must follow the same numbering.
  int32_t headerTable;
  int32_t lineTable;
  // The field of a line that holds the record id of its transaction. It is also the id of the
  // index the lines are opened with.
  int32_t lineKeyField;
  const AP_TxnFieldSpec* fields;  // indexed by AP_TxnField, up to kCompanyName
  const char* dateFormat;
};

namespace {

using Spec = AP_TxnFieldSpec;
using F = AP_TxnField;
// The company fields sit behind the fields of the types and are the same for every type, so a
// type's table stops before kCompanyName.
constexpr int32_t kFieldsPerType = static_cast<int32_t>(F::kCompanyName);

// The order must be that of AP_TxnField: AP_TxnFieldName uses the enum value as the position here,
// and AP_TxnFieldForName casts the position back to the enum. The spelling counts too, as names
// are compared with case ("TERM", not "Term").
const char* const kNames[] = {
    "AppliedAmount", "Amount", "BalRemaining", "BillTo1", "BillTo2", "BillTo3", "BillTo4",
    "BillTo5", "BillTo6", "BillTo7", "Date", "Desc", "FOB", "Memo", "Number", "PO", "Price",
    "Qty", "Rep", "Ship", "ShipTo1", "ShipTo2", "ShipTo3", "ShipTo4", "ShipTo5", "ShipTo6",
    "ShipTo7", "SubTotal", "Tax", "TERM", "Total", "Via", "CompanyName", "CompanyAddr1",
    "CompanyAddr2", "CompanyAddr3", "CompanyAddr4", "CompanyAddr5", "CompanyAddr6",
    "CompanyAddr7"};
// This catches a name added or removed on one side only. Two names swapped still pass it.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(F::kCount));

constexpr int32_t kCompanyTable = 1700;
// Used only as the index of the company table, which is opened without a filter.
constexpr int32_t kCompanyRecId = 1701;
constexpr int32_t kCompanyName = 1709;
// The first of seven address fields with consecutive ids; GetField counts up from it.
constexpr int32_t kCompanyAddr1 = 1711;

Spec Header(int32_t field) { return Spec{Spec::kHeader, field}; }
Spec Line(int32_t field) { return Spec{Spec::kLine, field}; }
Spec Date(int32_t field) { return Spec{Spec::kDate, field}; }
// The reference is a field of the transaction, not a record id; the id is read from it when the
// text is made.
Spec Lookup(int32_t reference, int32_t table, int32_t keyField, int32_t textField) {
  return Spec{Spec::kLookup, reference, 0, 0, table, keyField, textField};
}
Spec Memo(int32_t reference) { return Lookup(reference, 2100, 2101, 2109); }
Spec Rep(int32_t reference) { return Lookup(reference, 6100, 6101, 6109); }
// The key is 1507, not the table number plus one as in the other three lookups, so it cannot be
// worked out from the table.
Spec Terms(int32_t reference) { return Lookup(reference, 1500, 1507, 1509); }
Spec Via(int32_t reference) { return Lookup(reference, 6500, 6501, 6509); }

// A type's table: the fields of the type's layout names, every other one empty.
struct TypeFields {
  Spec fields[kFieldsPerType];
  // There is no range check, so only fields before kCompanyName may be used here.
  Spec& operator[](F field) { return fields[static_cast<int32_t>(field)]; }
};

// Seven address fields in a row.
void Address(TypeFields& type, F first, int32_t firstField) {
  for (int32_t i = 0; i < 7; ++i) {
    // Both sides must run without gaps: the seven enum values and the seven field ids. With
    // kBillTo1 and 8120, kBillTo7 gets 8126, and 8127 is already the first field of the ship-to
    // address.
    type[static_cast<F>(static_cast<int32_t>(first) + i)] = Header(firstField + i);
  }
}

// The invoice is the one type that fills every entry; the builders below leave some at kNone.
TypeFields InvoiceFields() {
  TypeFields t;
  t[F::kAppliedAmount] = Header(8152);
  t[F::kAmount] = Line(8321);
  t[F::kBalRemaining] = Header(8153);
  Address(t, F::kBillTo1, 8120);
  t[F::kDate] = Date(8118);
  t[F::kDesc] = Line(8316);
  t[F::kFOB] = Header(8142);
  t[F::kMemo] = Memo(8155);
  t[F::kNumber] = Header(8119);
  t[F::kPO] = Header(8136);
  t[F::kPrice] = Line(8319);
  t[F::kQty] = Spec{Spec::kQty, 8317};
  t[F::kRep] = Rep(8140);
  t[F::kShip] = Date(8143);
  Address(t, F::kShipTo1, 8127);
  // A sum with a single part. Unlike kHeader it formats the value with two decimals, and an unset
  // subtotal is printed as zero instead of as nothing.
  t[F::kSubTotal] = Spec{Spec::kSumTwo, 8146};
  t[F::kTax] = Header(8150);
  t[F::kTerm] = Terms(8138);
  // The subtotal and both taxes: an invoice with a second tax prints its true total.
  t[F::kTotal] = Spec{Spec::kSumTwo, 8146, 8150, 8151};
  t[F::kVia] = Via(8144);
  return t;
}

// An estimate has no entries for the ship-to address, FOB, Ship, Via, AppliedAmount or
// BalRemaining, so a layout that names them gets empty text.
TypeFields EstimateFields() {
  TypeFields t;
  t[F::kAmount] = Line(7923);
  Address(t, F::kBillTo1, 7718);
  t[F::kDate] = Date(7716);
  t[F::kDesc] = Line(7916);
  t[F::kMemo] = Memo(7740);
  t[F::kNumber] = Header(7717);
  t[F::kPO] = Header(7725);
  // The price is worked out from the amount and the quantity, in that order; the other types read
  // it from a field of the line.
  t[F::kPrice] = Spec{Spec::kUnitPrice, 7923, 7917};
  t[F::kQty] = Spec{Spec::kQty, 7917};
  t[F::kRep] = Rep(7729);
  t[F::kSubTotal] = Header(7732);
  t[F::kTax] = Header(7736);
  t[F::kTerm] = Terms(7726);
  t[F::kTotal] = Header(7738);
  return t;
}

TypeFields PurchaseOrderFields() {
  TypeFields t;
  t[F::kAmount] = Line(8723);
  Address(t, F::kBillTo1, 8519);
  t[F::kDate] = Date(8517);
  t[F::kDesc] = Line(8716);
  // The memo is text in the order itself, not a reference to a memo record as in the other types.
  t[F::kMemo] = Header(8542);
  t[F::kNumber] = Header(8518);
  t[F::kPO] = Header(8509);
  t[F::kPrice] = Line(8719);
  t[F::kQty] = Spec{Spec::kQty, 8717};
  Address(t, F::kShipTo1, 8526);
  // The members are set by position, so the zeros only fill the places up to text. A member added
  // to AP_TxnFieldSpec before text would shift this one.
  t[F::kTax] = Spec{Spec::kConstant, 0, 0, 0, 0, 0, 0, "0"};
  t[F::kTerm] = Terms(8533);
  t[F::kTotal] = Header(8540);
  return t;
}

TypeFields CreditMemoFields() {
  TypeFields t;
  t[F::kAmount] = Line(7521);
  Address(t, F::kBillTo1, 7321);
  t[F::kDate] = Date(7319);
  t[F::kDesc] = Line(7516);
  t[F::kMemo] = Memo(7354);
  t[F::kNumber] = Header(7320);
  t[F::kPO] = Header(7336);
  t[F::kPrice] = Line(7519);
  t[F::kQty] = Spec{Spec::kQty, 7517};
  t[F::kRep] = Rep(7340);
  Address(t, F::kShipTo1, 7328);
  t[F::kSubTotal] = Header(7346);
  t[F::kTax] = Header(7350);
  t[F::kTerm] = Terms(7337);
  t[F::kTotal] = Header(7352);
  return t;
}

// These tables are filled by running the builders at program start, so no static initialiser in
// another file may rely on them. The type tables below keep pointers into them.
const TypeFields kInvoice = InvoiceFields();
const TypeFields kEstimate = EstimateFields();
const TypeFields kPurchaseOrder = PurchaseOrderFields();
const TypeFields kCreditMemo = CreditMemoFields();

// The order is header table, line table, line key field, fields and date format. The invoice's
// dates have spaces, as in "05 Mar 2024", and the other types' have hyphens, as in "05-Mar-2024".
const AP_TxnTypeTables kInvoiceTables{8100, 8300, 8309, kInvoice.fields, "%d %b %Y"};
const AP_TxnTypeTables kEstimateTables{7700, 7900, 7909, kEstimate.fields, "%d-%b-%Y"};
const AP_TxnTypeTables kPurchaseOrderTables{8500, 8700, 8709, kPurchaseOrder.fields, "%d-%b-%Y"};
const AP_TxnTypeTables kCreditMemoTables{7300, 7500, 7509, kCreditMemo.fields, "%d-%b-%Y"};

// The value of a field of the set's current record; null when there is none.
NX_FieldValue* ValueOf(NX_Recordset* set, int32_t field) {
  // A set that was not opened, is empty or was moved past its records gives null here, so the
  // callers need no check of their own.
  if (!set || set->IsBOF() || set->IsEOF()) return nullptr;
  return set->FieldById(field);
}

NX_String TextOf(NX_Recordset* set, int32_t field) {
  NX_FieldValue* value = ValueOf(set, field);
  return value ? value->Text() : NX_String();
}

// The value as a number; false when it is not set.
bool NumberOf(NX_Recordset* set, int32_t field, double* number) {
  // On false the number is left as it was, so a caller must test the result before using it.
  NX_FieldValue* value = ValueOf(set, field);
  if (!value) return false;
  // Only a decimal value is asked whether it is null; a value of another type counts as set.
  if (const NX_DecimalValue* decimal = value->AsDecimal()) {
    if (decimal->IsNull()) return false;
  }
  *number = value->GetDouble();
  return true;
}

NX_String TwoDecimals(double value) {
  return DecimalToString(value, 2, 2);
}

}  // namespace

// A value outside the enum gives the empty string, not null, so the result can be used as text
// without a check.
const char* AP_TxnFieldName(AP_TxnField field) {
  const int32_t index = static_cast<int32_t>(field);
  return index >= 0 && index < static_cast<int32_t>(F::kCount) ? kNames[index] : "";
}

// The field is written only when a name matches. GetSource tests the result before it reads its
// uninitialised variable.
bool AP_TxnFieldForName(const char* name, AP_TxnField* field) {
  if (!name) return false;
  for (int32_t i = 0; i < static_cast<int32_t>(F::kCount); ++i) {
    if (std::strcmp(kNames[i], name) == 0) {
      *field = static_cast<F>(i);
      return true;
    }
  }
  return false;
}

// A reader made without a type serves the company fields: with no type set, Load opens just the
// company table and GetField leaves the other fields empty.
AP_TxnFieldReader::AP_TxnFieldReader(const NX_Schema* schema, const NX_Path& dbPath)
    : m_schema(schema ? schema : &PdaSchema), m_dbPath(dbPath) {}

// The type is kept as a pointer, so it must outlive the reader, as the constants above do. No
// table is opened until Load.
AP_TxnFieldReader::AP_TxnFieldReader(const NX_Schema* schema, const NX_Path& dbPath,
                                     int32_t recId, const AP_TxnTypeTables* type)
    : m_schema(schema ? schema : &PdaSchema), m_dbPath(dbPath), m_recId(recId), m_type(type) {}

AP_TxnFieldReader::~AP_TxnFieldReader() = default;

// Opens the records whose key field equals the key, or the whole table when keyField is 0. The
// caller gets a set only when it opened and the status is good, otherwise null.
NX_Ptr<NX_Recordset> AP_TxnFieldReader::OpenSet(NX_Status& status, int32_t tableId,
                                                int32_t keyField, int32_t key, int32_t indexId) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, *m_schema, tableId);
  if (!table) return nullptr;
  NX_FilterWhere* where = nullptr;
  if (keyField) {
    const NX_SchemaField* field = table->FindFieldById(keyField);
    if (!field) {
      status.SetDescriptionF("Field %ld not found in table '%s'.", static_cast<long>(keyField),
                             table->GetName());
      return nullptr;
    }
    // The condition goes into the exact filter, that into NX_Filter and that into the recordset;
    // the pointer to the set is the one handle kept here.
    NX_FieldValue* condition = NX_Record::NewValue(field);
    condition->SetI32(key);
    where = new NX_FilterWhereExact(condition);
  }
  NX_Ptr<NX_Recordset> set(new NX_Recordset(new NX_Filter(table, where, indexId)));
  bool opened = false;
  // An empty path means the default database, any other the file it names.
  if (m_dbPath.IsEmpty()) {
    opened = set->OpenDefault(status);
  } else {
    NX_DbDbTableCreate reference(table, m_dbPath, true);
    opened = set->Open(status, reference);
  }
  if (!opened || status.Failed()) {
    // A text the failed open has already set is kept, as it says more than this general one.
    if (status.IsGood()) status.SetDescriptionF("Unable to open table '%s'.", table->GetName());
    return nullptr;
  }
  return set;
}

// Must succeed before fields are read. It opens the transaction, then its lines, then the company,
// and stops at the first failure.
bool AP_TxnFieldReader::Load(NX_Status& status) {
  if (status.Failed()) return false;
  if (m_type) {
    // One number serves as key field and index: 8101 for table 8100.
    const int32_t key = m_type->headerTable + 1;
    m_header = OpenSet(status, m_type->headerTable, key, m_recId, key);
    if (!m_header) return false;
    // A missing transaction opens as an empty set without an error, so it is turned into a failure
    // here. An empty set of lines is accepted.
    if (m_header->IsBOF() || m_header->IsEOF()) {
      NX_SchemaTable* table = m_schema->FindTableById(m_type->headerTable);
      status.SetDescriptionF("Transaction %ld not found in table '%s'.",
                             static_cast<long>(m_recId), table ? table->GetName() : "");
      return false;
    }
    m_lines = OpenSet(status, m_type->lineTable, m_type->lineKeyField, m_recId,
                      m_type->lineKeyField);
    if (!m_lines) return false;
  }
  // Key field 0 means no filter; the company texts come from the record the set stands on after
  // opening.
  m_company = OpenSet(status, kCompanyTable, 0, 0, kCompanyRecId);
  return m_company.Get() != nullptr;
}

int32_t AP_TxnFieldReader::GetLineCount(NX_Status& status) {
  if (status.Failed() || !m_lines) return 0;
  const int32_t count = m_lines->GetCount(status);
  // A failed or negative count becomes 0, so a loop over the lines simply does not run.
  return status.IsGood() && count > 0 ? count : 0;
}

// kLine, kQty and kUnitPrice read the current record of the lines, so the line must be selected
// before its fields are asked for.
void AP_TxnFieldReader::SelectLine(NX_Status& status, int32_t index) {
  if (status.Failed() || !m_lines) return;
  m_lines->MoveTo(status, index);
}

NX_String& AP_TxnFieldReader::GetSource(NX_String& out, NX_Status& status, const char* source) {
  AP_TxnField field;
  // An unknown name gives empty text and leaves the status alone, so it does not stop the
  // printing.
  if (!AP_TxnFieldForName(source, &field)) return out = NX_String();
  return GetField(out, status, field);
}

NX_String& AP_TxnFieldReader::GetField(NX_String& out, NX_Status& status, AP_TxnField field) {
  out = NX_String();
  if (status.Failed()) return out;
  const int32_t index = static_cast<int32_t>(field);
  // The company fields are answered before the type is looked at, so a reader without a type can
  // give them too.
  if (field >= F::kCompanyName && field < F::kCount) {
    const int32_t offset = index - static_cast<int32_t>(F::kCompanyName);
    // CompanyName has offset 0 and reads 1709; CompanyAddr2 has offset 2 and reads 1711 + 2 - 1 =
    // 1712.
    return out = TextOf(m_company.Get(), offset == 0 ? kCompanyName : kCompanyAddr1 + offset - 1);
  }
  if (!m_type || index < 0 || index >= kFieldsPerType) return out;
  const Spec& spec = m_type->fields[index];
  NX_Recordset* header = m_header.Get();
  NX_Recordset* line = m_lines.Get();
  double a = 0;
  double b = 0;
  switch (spec.kind) {
    case Spec::kNone:
      break;
    case Spec::kHeader:
      out = TextOf(header, spec.field);
      break;
    case Spec::kLine:
      out = TextOf(line, spec.field);
      break;
    case Spec::kDate: {
      NX_FieldValue* value = ValueOf(header, spec.field);
      // A date that was never set prints nothing, not the first day of 1970; one before 1970
      // (negative seconds) prints as the date it is.
      if (value && !NX_Date::IsUnset(value->GetI32())) {
        out = NX_Date(value->GetI32()).Format(m_type->dateFormat);
      }
      break;
    }
    case Spec::kLookup:
      return Lookup(out, status, spec);
    case Spec::kQty:
      out = TextOf(line, spec.field);
      // The field is also empty when there is no current line, so "1" is the answer then too.
      if (out.IsEmpty()) out = "1";
      break;
    case Spec::kSumTwo: {
      double sum = 0;
      for (int32_t part : {spec.field, spec.field2, spec.field3}) {
        // Id 0 marks an unused part, and an unset field adds nothing: 100, 10 and an unset third
        // field give 110 with two decimals.
        if (part && NumberOf(header, part, &a)) sum += a;
      }
      out = TwoDecimals(sum);
      break;
    }
    case Spec::kUnitPrice: {
      // A line without an amount, or with an amount of zero, prints no price.
      if (!NumberOf(line, spec.field, &a) || a == 0) break;
      // A missing quantity counts as 1, in step with the "1" that kQty prints. A stored zero
      // leaves the price empty, as it cannot divide; 30 for 4 gives 7.50.
      if (!NumberOf(line, spec.field2, &b)) b = 1;
      if (b != 0) out = TwoDecimals(a / b);
      break;
    }
    case Spec::kConstant:
      out = spec.text;
      break;
  }
  return out;
}

NX_String& AP_TxnFieldReader::Lookup(NX_String& out, NX_Status& status, const Spec& spec) {
  NX_FieldValue* reference = ValueOf(m_header.Get(), spec.field);
  const int32_t recId = reference ? reference->GetI32() : 0;
  // Record id 0 or an unset reference means that nothing is referenced, so no table is opened and
  // the text stays empty.
  if (recId == 0) return out;
  // The table is opened anew on each call. A failed open fails the status, while a reference to a
  // record that does not exist just gives empty text.
  NX_Ptr<NX_Recordset> set = OpenSet(status, spec.table, spec.keyField, recId, spec.keyField);
  if (set) out = TextOf(set.Get(), spec.textField);
  return out;
}

AP_InvoiceFieldReader::AP_InvoiceFieldReader(int32_t recId, const NX_Schema* schema,
                                             const NX_Path& dbPath)
    : AP_TxnFieldReader(schema, dbPath, recId, &kInvoiceTables) {}

AP_EstimateFieldReader::AP_EstimateFieldReader(int32_t recId, const NX_Schema* schema,
                                               const NX_Path& dbPath)
    : AP_TxnFieldReader(schema, dbPath, recId, &kEstimateTables) {}

AP_PurchaseOrderFieldReader::AP_PurchaseOrderFieldReader(int32_t recId, const NX_Schema* schema,
                                                         const NX_Path& dbPath)
    : AP_TxnFieldReader(schema, dbPath, recId, &kPurchaseOrderTables) {}

AP_CreditMemoFieldReader::AP_CreditMemoFieldReader(int32_t recId, const NX_Schema* schema,
                                                   const NX_Path& dbPath)
    : AP_TxnFieldReader(schema, dbPath, recId, &kCreditMemoTables) {}

AP_TxnFieldReader* AP_NewTxnFieldReader(int32_t tableId, int32_t recId, const NX_Schema* schema,
                                        const NX_Path& dbPath) {
  // These are the header tables of the type constants above. The reader comes back not yet loaded,
  // and the caller holds it by AddRef and Release; any other table gives null.
  switch (tableId) {
    case 8100: return new AP_InvoiceFieldReader(recId, schema, dbPath);
    case 7700: return new AP_EstimateFieldReader(recId, schema, dbPath);
    case 8500: return new AP_PurchaseOrderFieldReader(recId, schema, dbPath);
    case 7300: return new AP_CreditMemoFieldReader(recId, schema, dbPath);
    default: return nullptr;
  }
}
