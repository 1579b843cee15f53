// The print data source (AP_DataSource.h): the name tables of the layout language and the
// answers read from one transaction.
#include "printing/AP_DataSource.h"

#include <iterator>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_SchemaRows.h"
#include "datamodel/AP_Signature.h"
#include "datamodel/RecordsetHelpers.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/win/plat_bmp.h"
#include "platform/win/plat_gdi.h"

namespace {

// Schema ids of the tables read here. kCombinedTermsParent and kTermsType are fields of
// kCombinedTerms (1507 is 1500 + 7), and kDateDrivenTermsType is a value that kTermsType may hold,
// not an id.
constexpr int32_t kCompanyData = 1700;
constexpr int32_t kCreditMemo = 7300;
constexpr int32_t kCreditMemoLine = 7500;
constexpr int32_t kEstimate = 7700;
constexpr int32_t kEstimateLine = 7900;
constexpr int32_t kInvoice = 8100;
constexpr int32_t kInvoiceLine = 8300;
constexpr int32_t kPurchaseOrder = 8500;
constexpr int32_t kPurchaseOrderLine = 8700;
constexpr int32_t kStandardTerms = 6700;
constexpr int32_t kDateDrivenTerms = 2500;
constexpr int32_t kCombinedTerms = 1500;
constexpr int32_t kCombinedTermsParent = 1507;
constexpr int32_t kTermsType = 1508;
constexpr int32_t kDateDrivenTermsType = 22;
constexpr int32_t kSalesRep = 6100;
constexpr int32_t kShipMethod = 6500;
constexpr int32_t kCustomerMessage = 2100;
constexpr int32_t kPrintInfo = 480;

// In a line table: the header's RecId, the item type, the item's RecId, the rate-or-percent
// flag and the percentage.
constexpr int32_t kLineHeaderRef = 9;
constexpr int32_t kLineItemType = 8;
constexpr int32_t kLineItemRef = 11;
constexpr int32_t kLineRateOrPercent = 18;
constexpr int32_t kLinePercent = 20;

// A stored printer image: 260 bytes of the picture's source path, then the .bmp file.
constexpr int32_t kImagePathBytes = 260;

#ifdef NX_BUILD_PDA
// Both pictures ask for the same form, such as 05-Mar-2024; only the notation differs between the
// builds.
constexpr const char* kDatePicture = "dd-MMM-yyyy";
#else
constexpr const char* kDatePicture = "%d-%b-%Y";
#endif

struct TableName {
  const char* name;
  int32_t id;
};

// Tried in this order.
constexpr TableName kTables[] = {
    {"CompanyData", kCompanyData},
    {"Invoice", kInvoice},
    {"InvoiceLineItem", kInvoiceLine},
    {"Estimate", kEstimate},
    {"EstimateLineItem", kEstimateLine},
    {"CreditMemo", kCreditMemo},
    {"CreditMemoLineItem", kCreditMemoLine},
    {"PurchaseOrder", kPurchaseOrder},
    {"PurchaseOrderLineItem", kPurchaseOrderLine},
    {"Terms", kStandardTerms},
    {"Rep", kSalesRep},
    {"Via", kShipMethod},
};

// Returns 0 for a name that is not in the list. No table here has that id, so callers treat it as
// an unknown table.
int32_t TableIdForName(const NX_String& name) {
  for (const TableName& table : kTables) {
    if (name == table.name) return table.id;
  }
  return 0;
}

// Two names may share a number, as Tax1Total and SalesTaxTotal do, so a number does not lead back
// to a single name.
struct FieldName {
  const char* name;
  int32_t number;  // field id = table id + number
};

// An address block: Addr1, Addr2, Addr3 and City from the first number on, then the state
// under its three names, the postal code and the country.
#define AP_ADDRESS(prefix, first)                                                             \
  {prefix "_Addr1", (first)}, {prefix "_Addr2", (first) + 1}, {prefix "_Addr3", (first) + 2}, \
      {prefix "_City", (first) + 3}, {prefix "_State", (first) + 4},                          \
      {prefix "_County", (first) + 4}, {prefix "_Province", (first) + 4},                     \
      {prefix "_Postal", (first) + 5}, {                                                      \
    prefix "_Country", (first) + 6                                                            \
  }

// "Total" is missing on purpose of the lookup: PlainField catches that name and has InvoiceTotal
// add it up. An address name resolves by its block, so BillAddress_City is 20 + 3 = 23 and its
// field id is 8100 + 23 = 8123.
constexpr FieldName kInvoiceFields[] = {
    {"TxnNumber", 9},
    {"CustomerName", 12},
    {"JobName", 13},
    {"TxnDate", 18},
    {"RefNumber", 19},
    AP_ADDRESS("BillAddress", 20),
    AP_ADDRESS("ShipAddress", 27),
    {"IsPending", 34},
    {"IsFinanaceCharge", 35},
    {"PONumber", 36},
    {"DueDate", 37},
    {"TermsRef_RecId", 38},
    {"SalesRepRef_RecId", 40},
    {"FOB", 42},
    {"ShipDate", 43},
    {"ShipMethodRef_RecId", 44},
    {"Subtotal", 46},
    {"SalesTaxPercentage", 49},
    {"Tax1Total", 50},
    {"SalesTaxTotal", 50},
    {"Tax2Total", 51},
    {"AppliedAmount", 52},
    {"BalanceRemaining", 53},
    {"Memo", 54},
    {"IsToBePrinted", 57},
    {"SuggestedDiscountAmount", 60},
    {"SuggestedDiscountDate", 61},
    {"IsPrinted", 62},
    {"KeepOpen", 63},
    {"AmountIncludesVAT", 67},
    {"Signature", 68},
};

// The same name often has another number here than in the invoice (TxnDate is 16, not 18), so a
// number is useless without its table. Unlike the invoice, the estimate stores its total, in field
// 38.
constexpr FieldName kEstimateFields[] = {
    {"TxnNumber", 9},
    {"CustomerName", 12},
    {"JobName", 13},
    {"TxnDate", 16},
    {"RefNumber", 17},
    AP_ADDRESS("BillAddress", 18),
    {"PONumber", 25},
    {"TermsRef_RecId", 26},
    {"DueDate", 28},
    {"SalesRepRef_RecId", 29},
    {"FOB", 31},
    {"Subtotal", 32},
    {"SalesTaxPercentage", 35},
    {"Tax1Total", 36},
    {"SalesTaxTotal", 36},
    {"Tax2Total", 37},
    {"Total", 38},
    {"Memo", 39},
    {"IsToBePrinted", 42},
    {"IsPrinted", 45},
    {"KeepOpen", 46},
    {"AmountIncludesVAT", 50},
    {"Signature", 51},
};

constexpr FieldName kCreditMemoFields[] = {
    {"TxnNumber", 9},
    {"CustomerName", 13},
    {"JobName", 14},
    {"TxnDate", 19},
    {"RefNumber", 20},
    AP_ADDRESS("BillAddress", 21),
    AP_ADDRESS("ShipAddress", 28),
    {"IsPending", 35},
    {"PONumber", 36},
    {"TermsRef_RecId", 37},
    {"DueDate", 39},
    {"SalesRepRef_RecId", 40},
    {"FOB", 42},
    {"ShipDate", 43},
    {"ShipMethodRef_RecId", 44},
    {"Subtotal", 46},
    {"SalesTaxPercentage", 49},
    {"Tax1Total", 50},
    {"SalesTaxTotal", 50},
    {"Tax2Total", 51},
    {"Total", 52},
    {"Memo", 53},
    {"IsToBePrinted", 56},
    {"IsPrinted", 59},
    {"KeepOpen", 60},
    {"AmountIncludesVAT", 64},
};

// There is no sales rep reference in this list, so "PurchaseOrder.SalesRep.Initial" ends in
// ReferenceLookup as a field that cannot be found.
constexpr FieldName kPurchaseOrderFields[] = {
    {"TxnNumber", 9},
    {"VendorName", 10},
    {"TxnDate", 17},
    {"RefNumber", 18},
    AP_ADDRESS("Address", 19),
    AP_ADDRESS("ShipAddress", 26),
    {"TermsRef_RecId", 33},
    {"DueDate", 35},
    {"ShipMethodRef_RecId", 37},
    {"FOB", 39},
    {"Total", 40},
    {"Memo", 41},
    {"IsToBePrinted", 43},
    {"IsPrinted", 44},
    {"KeepOpen", 45},
    {"AmountIncludesVAT", 48},
};

// "Rate" of these lines is the percentage when the line's flag is set (GetField).
constexpr FieldName kSalesLineFields[] = {
    {"TxnLineID", 5}, {"LineNo", 7},         {"ItemType", 8},     {"Desc", 16},
    {"Quantity", 17}, {"RateOrPercent", 18}, {"Rate", 19},        {"RatePercent", 20},
    {"Amount", 21},   {"TotalAmount", 22},   {"ServiceDate", 23}, {"SalesTaxCodeRef_RecId", 24},
};

// Kept apart from the sales lines because the numbers clash: Amount is 23 here, and 23 is the
// ServiceDate of an invoice line.
constexpr FieldName kEstimateLineFields[] = {
    {"TxnLineID", 5}, {"LineNo", 7},
    {"ItemType", 8},  {"Desc", 16},
    {"Quantity", 17}, {"RateOrPercent", 18},
    {"Rate", 19},     {"RatePercent", 20},
    {"Amount", 23},   {"SalesTaxCodeRef_RecId", 24},
};

constexpr FieldName kPurchaseOrderLineFields[] = {
    {"TxnLineID", 5},      {"LineNo", 7}, {"ItemType", 8},     {"Desc", 16},   {"Quantity", 17},
    {"RateOrPercent", 18}, {"Rate", 19},  {"RatePercent", 20}, {"Amount", 23}, {"ServiceDate", 28},
};

// Each address block takes seven numbers, so the three blocks fill 11 to 17, 18 to 24 and 25 to
// 31, and Phone follows at 32. A new field must not fall inside a block.
constexpr FieldName kCompanyFields[] = {
    {"CompanyName", 9},
    {"LegalCompanyName", 10},
    AP_ADDRESS("Address", 11),
    AP_ADDRESS("LegalAddress", 18),
    AP_ADDRESS("CustAddress", 25),
    {"Phone", 32},
    {"Fax", 33},
    {"Email", 34},
    {"CompanyWebSite", 35},
    {"BusinessNumber", 36},
};

// ReferenceLookup uses this number for both kinds of terms, adding it to 6700 or to 2500.
constexpr FieldName kTermsFields[] = {{"Name", 9}};
constexpr FieldName kRepFields[] = {{"FullName", 10}, {"Initial", 9}};
constexpr FieldName kViaFields[] = {{"Name", 9}};

#undef AP_ADDRESS

// The number of a field name of a table of the layout language; 0 for none.
int32_t FieldNumber(int32_t tableId, const NX_String& name) {
  // A generic lambda, because the field arrays differ in length and therefore in type.
  auto find = [&name](const auto& fields) -> int32_t {
    for (const FieldName& field : fields) {
      if (name == field.name) return field.number;
    }
    return 0;
  };
  // kDateDrivenTerms has no case of its own, so a caller that wants its field names must ask with
  // kStandardTerms.
  switch (tableId) {
    case kInvoice:
      return find(kInvoiceFields);
    case kEstimate:
      return find(kEstimateFields);
    case kCreditMemo:
      return find(kCreditMemoFields);
    case kPurchaseOrder:
      return find(kPurchaseOrderFields);
    case kInvoiceLine:
    case kCreditMemoLine:
      return find(kSalesLineFields);
    case kEstimateLine:
      return find(kEstimateLineFields);
    case kPurchaseOrderLine:
      return find(kPurchaseOrderLineFields);
    case kCompanyData:
      return find(kCompanyFields);
    case kStandardTerms:
      return find(kTermsFields);
    case kSalesRep:
      return find(kRepFields);
    case kShipMethod:
      return find(kViaFields);
    default:
      return 0;
  }
}

// The transaction type a header or line table belongs to, with the refusal's text; 0 for the
// tables every layout may read.
struct TableType {
  int32_t tableId;
  int32_t txnTableId;
  // Holds exactly one %s, which CheckTableType replaces by hand.
  const char* refusal;
};

constexpr TableType kTableTypes[] = {
    {kInvoice, kInvoice, "Invoice field requested on a %s layout."},
    {kInvoiceLine, kInvoice, "Invoice line field requested on a %s layout."},
    {kEstimate, kEstimate, "Estimate field requested on a %s layout."},
    {kEstimateLine, kEstimate, "Estimate line field requested on a %s layout."},
    {kCreditMemo, kCreditMemo, "Credit Memo field requested on a %s layout."},
    {kCreditMemoLine, kCreditMemo, "Credit Memo line field requested on a %s layout."},
    {kPurchaseOrder, kPurchaseOrder, "Purchase Order field requested on a %s layout."},
    {kPurchaseOrderLine, kPurchaseOrder, "Purchase line field requested on a %s layout."},
};

const char* LayoutKind(int32_t txnTableId) {
  switch (txnTableId) {
    case kInvoice:
      return "Invoice";
    case kEstimate:
      return "Estimate";
    case kCreditMemo:
      return "Credit Memo";
    case kPurchaseOrder:
      return "Purchase Order";
    default:
      return "";
  }
}

bool IsHeaderTable(int32_t tableId) {
  return tableId == kInvoice || tableId == kEstimate || tableId == kCreditMemo ||
         tableId == kPurchaseOrder;
}

// The table of the terms a reference names (the RecId of a StandardTerms or DateDrivenTerms
// record): the TermsType of the CombinedTerms record that stands for them tells it. Terms no
// combined record stands for are looked for among the standard terms.
int32_t TermsTableFor(const NX_Schema& schema, const NX_Path& dbPath, int32_t recId) {
  // The status is local, so a failed search does not reach the caller; it only leads to the
  // standard terms.
  NX_Status status;
  NX_SchemaTable* combined = schema.FindTableById(kCombinedTerms);
  const NX_SchemaField* parent = combined ? combined->FindFieldById(kCombinedTermsParent) : nullptr;
  NX_Ptr<NX_Recordset> set =
      parent ? RS_RsForTable(status, dbPath, combined, parent->GetId()) : nullptr;
  if (!set || !RS_SeekNumber(status, *set, parent, recId)) return kStandardTerms;
  const NX_FieldValue* type = set->GetRecord()->FieldById(kTermsType, false);
  // A record whose type is 22 gives table 2500; another type, or a missing one, gives 6700.
  return type && type->GetI32() == kDateDrivenTermsType ? kDateDrivenTerms : kStandardTerms;
}

bool IsLineTable(int32_t tableId) {
  return tableId == kInvoiceLine || tableId == kEstimateLine || tableId == kCreditMemoLine ||
         tableId == kPurchaseOrderLine;
}

// The reference field of a lookup's second part ("Terms", "SalesRep", "Via"), with the table it
// refers to and the table whose field names the lookup field takes.
struct Reference {
  const char* part;
  // Looked up through FieldNumber for the header at hand, because the number differs by
  // transaction type: TermsRef_RecId is 38 in an invoice and 26 in an estimate.
  const char* fieldName;
  int32_t targetTableId;
};

constexpr Reference kReferences[] = {
    {"Terms", "TermsRef_RecId", kStandardTerms},
    {"SalesRep", "SalesRepRef_RecId", kSalesRep},
    {"Via", "ShipMethodRef_RecId", kShipMethod},
};

// The item tables by item type (1 to 11), with the numbers of "Name" and "Desc".
struct ItemTable {
  int32_t tableId;
  int32_t name;
  int32_t desc;
};

// The place in the list is the item type minus one. Type 3 is the third entry, table 3500, with
// its name in field 3510 and its description in 3527. Reordering the entries would send items to
// the wrong table.
constexpr ItemTable kItemTables[] = {
    {2900, 10, 20}, {3000, 10, 20}, {3500, 10, 27}, {4900, 10, 27}, {3100, 9, 10}, {3700, 9, 20},
    {3900, 9, 11},  {4100, 9, 11},  {4300, 9, 11},  {5300, 9, 11},  {5100, 9, 15},
};

// A purchase order has no customer message; the 0 makes CustomerMessage report a missing field.
int32_t CustomerMessageNumber(int32_t headerTableId) {
  switch (headerTableId) {
    case kEstimate:
      return 40;
    case kCreditMemo:
      return 54;
    case kInvoice:
      return 55;
    default:
      return 0;
  }
}

// Puts split parts back together with dots, taking no more than the array holds.
NX_String Joined(const NX_StringArray& parts, int32_t count) {
  NX_String joined;
  for (int32_t i = 0; i < count && i < parts.GetCount(); ++i) {
    if (i) joined += ".";
    joined += parts.GetAt(i);
  }
  return joined;
}

// The printed text of a value of a field of a table.
NX_String ValueText(const NX_FieldValue& value, int32_t tableId, int32_t fieldId) {
  // Dates are recognised by the schema's field type and are stored as a number; an unset date
  // prints as nothing.
  const NX_SchemaField* definition = value.Definition();
  if (definition && definition->GetType() == NX_FT_DATE) {
    const int32_t stored = value.GetI32();
    return NX_Date::IsUnset(stored) ? NX_String() : NX_Date(stored).Format(kDatePicture);
  }
  // The percent rule below needs the table as well as the number: field 20 of a line is the
  // percentage, but field 20 of an invoice header is the first address line.
  NX_String text = value.Text();
  // A percentage that is not set stays empty rather than printing a lone "%".
  if (IsLineTable(tableId) && fieldId == tableId + kLinePercent && !text.IsEmpty()) text += "%";
  return text;
}

// Clears the answer along with setting the error, so a failed call leaves no text from an earlier
// step.
void Fail(NX_Status& status, NX_String& text, const NX_String& description) {
  text = NX_String();
  status.SetDescription(description);
}

}  // namespace

// Only stores its arguments. The recordsets are opened by Init, which the public questions call
// when they need data.
AP_DataSource::AP_DataSource(const NX_Schema& schema, const NX_Path& dbPath, int32_t txnTableId,
                             int32_t recId, AP_DataSourceForm form)
    : m_schema(schema), m_dbPath(dbPath), m_txnTableId(txnTableId), m_recId(recId), m_form(form) {}

// Releases the bitmaps handed out by GetImage and GetSignatureImage, so those handles must not be
// used once this object is gone.
AP_DataSource::~AP_DataSource() {
  DeInit();
}

// The 0 for an unknown type is what Init turns into its "is no transaction" error.
int32_t AP_DataSource::LineTableId() const {
  switch (m_txnTableId) {
    case kInvoice:
      return kInvoiceLine;
    case kEstimate:
      return kEstimateLine;
    case kCreditMemo:
      return kCreditMemoLine;
    case kPurchaseOrder:
      return kPurchaseOrderLine;
    default:
      return 0;
  }
}

bool AP_DataSource::Init(NX_Status& status) {
  // Repeated calls are cheap, so each question may call Init first. With nothing to open, the
  // result only tells whether the caller's status was good already.
  if (m_initialised || !HasTransaction()) return status.IsGood();
  // Filtered on one key field, ordered by the index of that field.
  auto openOn = [this, &status](int32_t tableId, int32_t keyFieldId) -> NX_Ptr<NX_Recordset> {
    NX_SchemaTable* table = RS_SchemaTableForId(status, m_schema, tableId);
    const NX_SchemaField* key = table ? table->FindFieldById(keyFieldId) : nullptr;
    if (!key) {
      // The table lookup may have set an error of its own, and that one is kept; a text is added
      // only if there is none.
      if (status.IsGood())
        status.SetDescriptionF("Table %ld has no field %ld.", static_cast<long>(tableId),
                               static_cast<long>(keyFieldId));
      return nullptr;
    }
    // The filter compares the key field with m_recId. For invoice 25 the header is opened on 8101
    // = 25 and the lines on 8309 = 25.
    NX_FieldValue* wanted = NX_Record::NewValue(key);
    wanted->SetI32(m_recId);
    NX_Ptr<NX_Recordset> set(
        new NX_Recordset(new NX_Filter(table, new NX_FilterWhereExact(wanted), keyFieldId)));
    NX_DbDbTableCreate reference(m_dbPath, true);
    // Open can refuse without marking the status, so both are tested, and a text is supplied if
    // the status is still good.
    if (!set->Open(status, reference) || status.Failed()) {
      if (status.IsGood()) status.SetDescriptionF("Unable to open table %s.", table->GetName());
      return nullptr;
    }
    return set;
  };

  NX_SchemaTable* company = RS_SchemaTableForId(status, m_schema, kCompanyData);
  NX_Ptr<NX_Recordset> companySet =
      company ? RS_RsForTable(status, m_dbPath, company, kCompanyData + 1) : nullptr;
  if (!companySet) return false;
  // The count itself is not used; the call matters for its status, which stops Init if the company
  // table cannot be counted.
  companySet->GetCount(status);
  if (status.Failed()) return false;
  const int32_t lineTableId = LineTableId();
  if (!lineTableId) {
    status.SetDescriptionF("Table %ld is no transaction.", static_cast<long>(m_txnTableId));
    return false;
  }
  NX_Ptr<NX_Recordset> header = openOn(m_txnTableId, m_txnTableId + 1);
  if (!header) return false;
  NX_Ptr<NX_Recordset> lines = openOn(lineTableId, lineTableId + kLineHeaderRef);
  if (!lines) return false;
  // The members are set only after all three sets have opened. A failed Init therefore leaves the
  // object as it was, and the next question tries again.
  m_company = companySet;
  m_header = header;
  m_lines = lines;
  m_initialised = true;
  return true;
}

// Serves the tables that Init opened: the company, this transaction's header and its lines. The
// terms, rep and via tables give null, since they are reached through a reference. The pointer
// stays owned by the member.
NX_Recordset* AP_DataSource::RecordsetFor(int32_t tableId) const {
  if (tableId == kCompanyData) return m_company.Get();
  if (tableId == m_txnTableId) return m_header.Get();
  if (tableId == LineTableId()) return m_lines.Get();
  return nullptr;
}

bool AP_DataSource::CheckTableType(NX_Status& status, int32_t tableId) {
  for (const TableType& type : kTableTypes) {
    // Tables not listed in kTableTypes, such as CompanyData, fall through the loop and are allowed
    // on any layout.
    if (type.tableId != tableId) continue;
    if (type.txnTableId == m_txnTableId) return true;
    // The refusal names the layout's kind: a text of the table, never a format of the layout.
    const NX_String text(type.refusal);
    // The text is cut at the %s and the two characters are skipped. A credit memo layout that asks
    // for an invoice field gets "Invoice field requested on a Credit Memo layout."
    int32_t at = 0;
    text.FindText("%s", 0, &at);
    status.SetDescription(text.Left(at) + LayoutKind(m_txnTableId) + text.MidFrom(at + 2));
    return false;
  }
  return true;
}

// Turns a field name into a full field id, or 0 with the status set. The layout's type is checked
// first, so a field of the wrong transaction is refused by its kind and not reported as an unknown
// name.
int32_t AP_DataSource::CheckLayoutType(NX_Status& status, int32_t tableId,
                                       const NX_String& fieldName) {
  if (!CheckTableType(status, tableId)) return 0;
  const int32_t number = FieldNumber(tableId, fieldName);
  const NX_SchemaTable* table = m_schema.FindTableById(tableId);
  // The name must be known to the tables above and the field must exist in the schema in use; one
  // without the other is not enough.
  if (!number || !table || !table->FindFieldById(tableId + number)) {
    status.SetDescriptionF("Failed to find Field '%s'", fieldName.c_str());
    return 0;
  }
  return tableId + number;
}

// A missing set, a set standing before its first or after its last record, and an unknown field
// all end in the same error. Callers need to test only the returned pointer.
NX_FieldValue* AP_DataSource::CurrentValue(NX_Status& status, NX_Recordset* set, int32_t fieldId) {
  NX_FieldValue* value = set && !set->IsBOF() && !set->IsEOF() ? set->FieldById(fieldId) : nullptr;
  if (!value) status.SetDescription("Could not get field");
  return value;
}

// The shape of the source picks the path: "Invoice.Terms.Name" goes to ReferenceLookup,
// "InvoiceLineItem.Item.Desc" to ItemLookup, "Invoice.CustomerMessage" to CustomerMessage and
// "Invoice.TxnDate" to PlainField. Line fields are read from the line the set currently stands on.
bool AP_DataSource::GetField(NX_String& text, NX_Status& status, const char* source) {
  text = NX_String();
  if (!Init(status)) return false;
  NX_StringArray parts;
  CsvSplit(status, source ? source : "", -1, '.', parts);
  if (status.Failed()) return false;
  // Trimming lets a layout write spaces around the dots.
  for (int32_t i = 0; i < parts.GetCount(); ++i) parts.GetAt(i).Trim();
  if (parts.GetCount() < 2) {
    status.SetDescription("No field requested.");
    return false;
  }
  if (parts.GetCount() == 3) {
    return parts.GetAt(1) == "Item" ? ItemLookup(text, status, parts)
                                    : ReferenceLookup(text, status, parts);
  }
  // Must come before PlainField, because the name is in none of the field tables and its stored
  // value is a reference to follow.
  if (parts.GetAt(1) == "CustomerMessage") return CustomerMessage(text, status, parts.GetAt(0));
  return PlainField(text, status, parts.GetAt(0), parts.GetAt(1));
}

bool AP_DataSource::PlainField(NX_String& text, NX_Status& status, const NX_String& tableName,
                               const NX_String& fieldName) {
  const int32_t tableId = TableIdForName(tableName);
  if (!tableId || !m_schema.FindTableById(tableId)) {
    status.SetDescriptionF("Failed to find Table '%s'", tableName.c_str());
    return false;
  }
  // The invoice has no total field in its list, so this test must come before CheckLayoutType,
  // which would refuse the name. On a layout of another type InvoiceTotal finds no invoice
  // recordset and fails.
  if (tableId == kInvoice && fieldName == "Total") {
    return HasTransaction() ? InvoiceTotal(text, status) : true;
  }
  int32_t fieldId = CheckLayoutType(status, tableId, fieldName);
  if (!fieldId) return false;
  // Without a transaction the checks above are the whole answer: true with an empty text.
  if (!HasTransaction()) return true;
  NX_Recordset* set = RecordsetFor(tableId);
  // Reached by names such as "Terms.Name", which are valid but have no recordset of their own
  // here.
  if (!set) {
    status.SetDescriptionF("Failed to find recordset for table: %s", tableName.c_str());
    return false;
  }
  // One layout name stands for two stored fields. For an invoice line the flag is 8318: if it is
  // set, the field changes from 8319 to 8320, and ValueText then adds the percent sign. fieldId
  // must change before the value is read.
  if ((tableId == kInvoiceLine || tableId == kCreditMemoLine) && fieldName == "Rate") {
    NX_FieldValue* flag = CurrentValue(status, set, tableId + kLineRateOrPercent);
    if (!flag) return false;
    if (flag->GetBool()) fieldId = tableId + kLinePercent;
  }
  NX_FieldValue* value = CurrentValue(status, set, fieldId);
  if (!value) return false;
  text = ValueText(*value, tableId, fieldId);
  return true;
}

// Adds the subtotal (8146) and both taxes (8150 and 8151). The applied amount is not taken off, so
// this is the full total and not the balance.
bool AP_DataSource::InvoiceTotal(NX_String& text, NX_Status& status) {
  const NX_SchemaTable* table = m_schema.FindTableById(kInvoice);
  const int32_t tax1 = kInvoice + 50;
  const int32_t subtotal = kInvoice + 46;
  const int32_t tax2 = kInvoice + 51;
  if (!table->FindFieldById(tax1) || !table->FindFieldById(subtotal)) {
    status.SetDescription("Failed to find fields to calculate total");
    return false;
  }
  NX_Recordset* set = RecordsetFor(kInvoice);
  if (!set) {
    status.SetDescription("Failed to find recordset for table: Invoice");
    return false;
  }
  if (!table->FindFieldById(tax2)) {
    status.SetDescription("Failed to find fields to calculate total");
    return false;
  }
  double total = 0;
  for (const int32_t fieldId : {subtotal, tax1, tax2}) {
    NX_FieldValue* value = CurrentValue(status, set, fieldId);
    if (!value) return false;
    // Values left at their default add nothing: a subtotal of 100 with a first tax of 5 and no
    // second tax gives 105.
    if (!value->IsDefault()) total += value->GetDouble();
  }
  text = DecimalToString(total, 2, 2);
  return true;
}

// Follows a reference from the header to another table. "Invoice.Terms.Name" reads the RecId in
// field 8138, finds the terms record with that RecId and prints its field 9.
bool AP_DataSource::ReferenceLookup(NX_String& text, NX_Status& status,
                                    const NX_StringArray& parts) {
  const NX_String path = Joined(parts, 3);
  const int32_t tableId = TableIdForName(parts.GetAt(0));
  if (!tableId || !m_schema.FindTableById(tableId)) {
    status.SetDescriptionF("Failed to find Table '%s'", parts.GetAt(0).c_str());
    return false;
  }
  const Reference* reference = nullptr;
  for (const Reference& candidate : kReferences) {
    if (parts.GetAt(1) == candidate.part) reference = &candidate;
  }
  // Only headers carry these references, so line tables and the company are refused here.
  if (!IsHeaderTable(tableId)) {
    status.SetDescriptionF("Failed to find field '%s'", path.c_str());
    return false;
  }
  if (!CheckTableType(status, tableId)) return false;
  // An unknown middle part leaves reference null, which gives number 0 and the same error as a
  // header without that reference field.
  const int32_t number = reference ? FieldNumber(tableId, reference->fieldName) : 0;
  const NX_SchemaTable* table = m_schema.FindTableById(tableId);
  if (!number || !table->FindFieldById(tableId + number)) {
    status.SetDescriptionF("Failed to find field '%s'", path.c_str());
    return false;
  }
  // With no record to follow, the path itself is the text, whereas PlainField leaves the text
  // empty.
  if (!HasTransaction()) {
    text = path;
    return true;
  }
  NX_FieldValue* value = CurrentValue(status, RecordsetFor(tableId), tableId + number);
  if (!value) return false;
  const int32_t recId = value->GetI32();
  // A RecId of 0 means that nothing was chosen: the call succeeds and prints nothing.
  if (recId == 0) return true;
  // Only invoices follow the reference further. For the other types an unset reference has already
  // returned above, and a set one is an error.
  if (tableId != kInvoice) {
    status.SetDescription("Lookup Field not defined");
    return false;
  }
  // Terms are standard or date-driven ones; both name their fields alike.
  const int32_t targetId = reference->targetTableId == kStandardTerms
                               ? TermsTableFor(m_schema, m_dbPath, recId)
                               : reference->targetTableId;
  // A separate status is used so that the caller sees the one fixed text below and not the
  // helper's own.
  NX_Status ignored;
  NX_SchemaTable* target = RS_SchemaTableForId(ignored, m_schema, targetId);
  if (!target) {
    status.SetDescription("SchemaTable Not found");
    return false;
  }
  // The name is looked up under the standard terms, but the number is added to the table that was
  // really found: Name of date-driven terms is 2500 + 9 = 2509.
  const int32_t lookupNumber = FieldNumber(reference->targetTableId, parts.GetAt(2));
  const int32_t lookupId = targetId + lookupNumber;
  if (!lookupNumber || !target->FindFieldById(lookupId)) {
    status.SetDescriptionF("Failed to find field '%s'", parts.GetAt(2).c_str());
    return false;
  }
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_dbPath, target, -1);
  if (!set) return false;
  // The record may be absent without an error in the status, so the result and the status are both
  // tested.
  if (!set->FindRecId(status, recId) || status.Failed()) {
    Fail(status, text, "Could not find record");
    return false;
  }
  NX_FieldValue* found = CurrentValue(status, set.Get(), lookupId);
  if (!found) return false;
  text = ValueText(*found, targetId, lookupId);
  return true;
}

// The header stores the RecId of a message record. For an invoice it is in field 8155, and the
// printed text is field 2109 of the message table.
bool AP_DataSource::CustomerMessage(NX_String& text, NX_Status& status,
                                    const NX_String& tableName) {
  const int32_t tableId = TableIdForName(tableName);
  const int32_t number = CustomerMessageNumber(tableId);
  // The schema is asked only if the table has a message number at all, so unknown tables and
  // purchase orders end in the same error.
  const NX_SchemaTable* table = number ? m_schema.FindTableById(tableId) : nullptr;
  if (!table || !table->FindFieldById(tableId + number)) {
    status.SetDescription("Failed to find Field 'CustomerMessage'");
    return false;
  }
  if (!CheckTableType(status, tableId)) return false;
  if (!HasTransaction()) {
    text = tableName + ".CustomerMessage";
    return true;
  }
  NX_FieldValue* value = CurrentValue(status, RecordsetFor(tableId), tableId + number);
  if (!value) return false;
  const int32_t recId = value->GetI32();
  if (recId == 0) return true;
  NX_SchemaTable* messages = RS_SchemaTableForId(status, m_schema, kCustomerMessage);
  // No separate search follows: RecId goes into the opening call, and CurrentValue reports an
  // error if the set then stands on no record.
  NX_Ptr<NX_Recordset> set =
      messages ? RS_RsForTableOrderByRecId(status, m_dbPath, messages, recId) : nullptr;
  if (!set) return false;
  NX_FieldValue* message = CurrentValue(status, set.Get(), kCustomerMessage + 9);
  if (!message) return false;
  text = ValueText(*message, kCustomerMessage, kCustomerMessage + 9);
  return true;
}

// The table to read depends on the line itself. For an invoice line of item type 3 that refers to
// item 12, "InvoiceLineItem.Item.Desc" reads field 3527 of record 12 in table 3500.
bool AP_DataSource::ItemLookup(NX_String& text, NX_Status& status, const NX_StringArray& parts) {
  const int32_t tableId = TableIdForName(parts.GetAt(0));
  if (!IsLineTable(tableId) || !m_schema.FindTableById(tableId)) {
    status.SetDescriptionF("Could not find lookup field for %s.%s.%s", parts.GetAt(0).c_str(),
                           parts.GetAt(1).c_str(), parts.GetAt(2).c_str());
    return false;
  }
  if (!CheckTableType(status, tableId)) return false;
  const NX_String& fieldName = parts.GetAt(2);
  const bool name = fieldName == "Name";
  if (!name && fieldName != "Desc") {
    status.SetDescriptionF("Could not find lookup field for %s", fieldName.c_str());
    return false;
  }
  if (!HasTransaction()) {
    text = Joined(parts, 3);
    return true;
  }
  NX_Recordset* lines = RecordsetFor(tableId);
  // Both values come from the current line, so GetLineField must have moved the set to the wanted
  // one first.
  NX_FieldValue* itemRef = CurrentValue(status, lines, tableId + kLineItemRef);
  NX_FieldValue* itemType =
      itemRef ? CurrentValue(status, lines, tableId + kLineItemType) : nullptr;
  if (!itemType) return false;
  const int32_t recId = itemRef->GetI32();
  // A line without an item is no error and prints nothing. This is tested before the type, so the
  // type of such a line does not matter.
  if (recId == 0) return true;
  const int32_t type = itemType->GetI32();
  // Keeps the index below inside kItemTables; the limit follows the length of the list.
  if (type < 1 || type > static_cast<int32_t>(std::size(kItemTables))) {
    status.SetDescriptionF("Could not find lookup field for %s", fieldName.c_str());
    return false;
  }
  const ItemTable& item = kItemTables[type - 1];
  const int32_t fieldId = item.tableId + (name ? item.name : item.desc);
  NX_SchemaTable* itemTable = RS_SchemaTableForId(status, m_schema, item.tableId);
  if (!itemTable) return false;
  if (!itemTable->FindFieldById(fieldId)) {
    status.SetDescriptionF("Could not find lookup field for %s", fieldName.c_str());
    return false;
  }
  NX_Ptr<NX_Recordset> set = RS_RsForTableOrderByRecId(status, m_dbPath, itemTable, recId);
  if (!set) return false;
  NX_FieldValue* value = CurrentValue(status, set.Get(), fieldId);
  if (!value) return false;
  text = ValueText(*value, item.tableId, fieldId);
  return true;
}

// Moves the shared line set to the index and then answers like GetField. The set stays on that
// line afterwards, so a later GetField of a line field reads the same line.
bool AP_DataSource::GetLineField(NX_String& text, NX_Status& status, const char* source,
                                 int32_t index) {
  text = NX_String();
  // Without a transaction there are no lines to count, so the index is ignored and only the source
  // is checked.
  if (!HasTransaction()) return GetField(text, status, source);
  // Needed before m_lines is touched, as the set does not exist until Init has run. The second
  // Init inside GetField returns at once.
  if (!Init(status)) return false;
  const int32_t count = m_lines->GetCount(status);
  if (status.Failed()) return false;
  if (count <= 0) {
    status.SetDescription("No TxnLine records");
    return false;
  }
  // Valid indexes run from 0 to count - 1, so with 3 lines index 3 is refused before the set is
  // moved.
  if (index < 0 || index >= count) {
    status.SetDescription("Record index out of range");
    return false;
  }
  m_lines->MoveTo(status, index);
  if (status.Failed()) return false;
  return GetField(text, status, source);
}

int32_t AP_DataSource::GetLineCount(NX_Status& status) {
  // One line is reported when there is no transaction, so a caller that loops over the lines still
  // makes one pass.
  if (!HasTransaction()) return 1;
  if (!Init(status)) return 0;
  const int32_t count = m_lines->GetCount(status);
  // After a failure the count is not used; the caller must look at the status to tell this 0 from
  // a transaction without lines.
  return status.Failed() ? 0 : count;
}

// Records the handle for DeInit to delete. This object stays the owner, so callers may draw with
// the bitmap but must not delete it.
plat::HBITMAP AP_DataSource::Keep(plat::HBITMAP bitmap) {
  m_handles.push_back(bitmap);
  LogPrintf("AP_DataSource::Obtained Image Handle 0x%08x", static_cast<unsigned>(bitmap));
  return bitmap;
}

// Reads the signature text through PlainField, decodes it and draws it into a bitmap. A result of
// 0 is not by itself an error: an empty signature or one that does not decode returns 0 and leaves
// the status alone.
plat::HBITMAP AP_DataSource::GetSignatureImage(NX_Status& status, const char* source) {
  if (m_form == AP_DataSourceForm::kLayoutCheck || !HasTransaction() || !Init(status)) return 0;
  // Only the invoice and estimate lists have a Signature field.
  if (m_txnTableId != kInvoice && m_txnTableId != kEstimate) {
    status.SetDescription("No signature field for txn type");
    return 0;
  }
  NX_StringArray parts;
  CsvSplit(status, source ? source : "", -1, '.', parts);
  if (status.Failed()) return 0;
  for (int32_t i = 0; i < parts.GetCount(); ++i) parts.GetAt(i).Trim();
  if (parts.GetCount() < 2) {
    status.SetDescription("No field requested.");
    return 0;
  }
  NX_String text;
  // The line goes straight to PlainField, because a signature is a field of the record itself and
  // never sits behind a reference.
  if (!PlainField(text, status, parts.GetAt(0), parts.GetAt(1)) || text.IsEmpty()) return 0;
  AP_Signature signature;
  if (!signature.Decode(text.c_str())) return 0;
  const plat::HBITMAP bitmap = signature.CreateBitmap();
  return bitmap ? Keep(bitmap) : 0;
}

// Finds a stored picture by name and loads it through a temporary file, since the loader used here
// takes a path. An unknown name returns 0 without an error.
plat::HBITMAP AP_DataSource::GetImage(NX_Status& status, const char* name) {
  if (m_form == AP_DataSourceForm::kLayoutCheck || !Init(status)) return 0;
  NX_SchemaTable* table = RS_SchemaTableForId(status, m_schema, kPrintInfo);
  NX_Ptr<NX_Recordset> set =
      table ? RS_RsForTable(status, m_dbPath, table, kPrintInfo + 1) : nullptr;
  if (!set) return 0;
  NX_FieldValue* blob = nullptr;
  // Walks the whole table until the first match; names are compared without regard to case. The
  // loop also ends if a move fails, and the status is tested after it.
  for (set->MoveFirst(status); status.IsGood() && !set->IsEOF(); set->MoveNext(status)) {
    NX_FieldValue* type = set->FieldById(kPrintInfo + 6);
    NX_FieldValue* imageName = set->FieldById(kPrintInfo + 5);
    if (type && imageName && type->Text() == "Image" &&
        imageName->Text().EqualsNoCase(name ? name : "")) {
      blob = set->FieldById(kPrintInfo + 7);
      break;
    }
  }
  // The length test must come before the subtraction below: a blob shorter than 260 bytes would
  // give a negative size, which turns huge as size_t. A blob of 1260 bytes leaves 1000 for the
  // picture.
  if (status.Failed() || !blob || blob->BlobLength() < kImagePathBytes) return 0;

  const NX_Path path = TempFilePath("Tov");
  if (path.IsEmpty()) return 0;
  plat::HBITMAP bitmap = 0;
  {
    plat::File file;
    const size_t size = static_cast<size_t>(blob->BlobLength() - kImagePathBytes);
    int32_t error = file.Open(path.CStr(), kNX_PathSpace, "w+b");
    // A short write counts as a failure even if the file reports no error; a general I/O error
    // then stands in.
    if (!error && file.Write(blob->BlobBytes() + kImagePathBytes, size) != size) {
      error = file.LastError() ? file.LastError() : plat::kErrorIoDevice;
    }
    if (!error) error = file.Flush();
    // Flushed and closed before loading, so the loader finds the complete file and no handle of
    // ours is open when it is deleted.
    file.Close();
    if (!error) {
      bitmap = plat::SHLoadDIBitmap(path.CStr(), kNX_PathSpace);
      if (!bitmap) error = plat::GetLastError();
    }
    if (!bitmap) LogPrintf("Unable to load image from file %s, error %d", path.CStr(), error);
  }
  // Runs whether or not the picture loaded, so no temporary file stays behind.
  plat::DeleteFile(path.CStr(), kNX_PathSpace);
  return bitmap ? Keep(bitmap) : 0;
}

// Deletes the bitmaps only; the recordsets stay open. A handle that cannot be deleted is reported,
// and the loop goes on with the rest.
void AP_DataSource::DeInit() {
  for (const plat::HBITMAP handle : m_handles) {
    if (!plat::DeleteObject(handle)) {
      const NX_String text =
          FormatString("Unable to release ImageHandle, Error %d", plat::GetLastError());
      MsgBoxNoOwner(text.c_str(), "AP_DataSource::DeInit()", NX_MB_OK);
    }
  }
  // Emptying the list lets DeInit be called by hand and again by the destructor without deleting a
  // handle twice.
  m_handles.clear();
}
