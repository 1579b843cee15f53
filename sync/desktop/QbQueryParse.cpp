// The parse of QuickBooks answers into server-schema records: the walk over the answer, one
// record per record element, its children placed through the field map, lines numbered below
// their header, and the values the answer gives only by its shape.
//
// Lookups (a message name's table, an element name's field, a field-map path's field) are
// cached per QbQueryResult, so a thread's parse never waits for another's.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "sync/QbQuery.h"
#include "sync/SyncHost.h"

namespace {

// Records nest at most this deep below the record an answer lists (a header, a line group, a
// line, with room to spare); deeper nesting is refused rather than followed.
constexpr int32_t kMaxRecordDepth = 4;

// The line table of the sales tax groups (4300). Its records come from ItemSalesTaxRef elements,
// whose ListID names the tax item and not the line, so ParseChild sends it to the field below.
constexpr int32_t kItemSalesTaxGroupLine = 4500;
constexpr int32_t kItemSalesTaxRefListId = 4510;

// Codes repeat between the two halves of the table: 3 is both Bank and Awarded. A search by code
// therefore has to start at the right half.
struct EnumRow {
  int32_t code;
  const char* name;
};

// Account types and job states as stored: one table, searched by name from the top.
constexpr EnumRow kEnumRows[] = {
    {1, "AccountsPayable"},
    {2, "AccountsReceivable"},
    {3, "Bank"},
    {4, "CostOfGoodsSold"},
    {5, "CreditCard"},
    {6, "Equity"},
    {7, "Expense"},
    {8, "FixedAsset"},
    {9, "Income"},
    {10, "LongTermLiability"},
    {11, "OtherAsset"},
    {12, "OtherCurrentAsset"},
    {13, "OtherCurrentLiability"},
    {14, "OtherExpense"},
    {15, "OtherIncome"},
    {16, "NonPosting"},
    {1, "None"},
    {2, "Pending"},
    {3, "Awarded"},
    {4, "InProgress"},
    {5, "Closed"},
    {6, "NotAwarded"},
};
// The index of the "None" row, after the 16 account types. A row added or removed above it must
// change this number.
constexpr int32_t kFirstJobStatusRow = 16;
// The code of the OtherAsset row.
constexpr int32_t kUnknownEnumCode = 11;

// The line elements: which child of a record of a table is a record of which line table, and
// the line mode after it.
struct LineRow {
  int32_t tableId;
  const char* element;
  int32_t lineTableId;
  // The line mode after the element: 0 plain, 1 a group begins, -1 the first line of a group
  // (2 when the mode was 1, else 0).
  int32_t mode;
};

// Rows of one table that lead to the same line table must stay next to each other: SettleRecord
// skips a repeated line table only when it directly follows its twin.
constexpr LineRow kLineRows[] = {
    {3100, "ItemGroupLine", 3300, 0},
    {4300, "ItemSalesTaxRef", 4500, 0},
    {8100, "InvoiceLineGroupRet", 8300, 1},
    {8100, "InvoiceLineRet", 8300, 0},
    {8300, "InvoiceLineRet", 8300, -1},
    {7700, "EstimateLineGroupRet", 7900, 1},
    {7700, "EstimateLineRet", 7900, 0},
    {7900, "EstimateLineRet", 7900, -1},
    {8500, "PurchaseOrderLineGroupRet", 8700, 1},
    {8500, "PurchaseOrderLineRet", 8700, 0},
    {8700, "PurchaseOrderLineRet", 8700, -1},
    {7300, "CreditMemoLineGroupRet", 7500, 1},
    {7300, "CreditMemoLineRet", 7500, 0},
    {7500, "CreditMemoLineRet", 7500, -1},
};

bool IsOneOf(int32_t id, std::initializer_list<int32_t> ids) {
  for (int32_t each : ids) {
    if (each == id) return true;
  }
  return false;
}

// The headers whose records number their lines from 1.
bool NumbersLines(int32_t tableId) {
  // The transaction line tables are absent, so lines nested in a group go on with the count of
  // their header instead of starting again at 1.
  return IsOneOf(tableId, {8100, 7700, 8500, 7300, 3100, 4300});
}

// The item tables whose two TaxCodeRef elements are the purchase and the sales tax code.
bool HasTaxCodePair(int32_t tableId) {
  return IsOneOf(tableId, {2900, 3000, 3500, 5100, 3700, 4900});
}

// The item tables for which FinishRecord stores the price, sales-or-purchase and discount flags.
bool HasPriceFlags(int32_t tableId) {
  return IsOneOf(tableId, {4900, 3500, 3700, 5100});
}

// Fields the engine keeps for itself (record ids and flags of the server database): an answer
// that names one is not believed.
bool IsEngineField(const char* name) {
  // The suffix must have something before it: "Customer_RecId" is an engine field, a bare "_RecId"
  // is not.
  const size_t length = std::strlen(name);
  constexpr std::string_view kRecIdSuffix = "_RecId";
  return std::strcmp(name, "RecId") == 0 || std::strcmp(name, "SyncFlags") == 0 ||
         (length > kRecIdSuffix.size() &&
          std::string_view(name + length - kRecIdSuffix.size()) == kRecIdSuffix);
}

// The tables made from the records of a table (CombinedTerms from the terms, ItemSalesTaxComb
// from the sales-tax items and groups), keyed by the same ListID.
int32_t CombinedTableOf(int32_t tableId) {
  // SettleRecord uses this to report a left-out record under the combined table too; 0 means there
  // is none.
  if (tableId == 6700 || tableId == 2500) return 1500;
  if (tableId == 4100 || tableId == 4300) return 4700;
  return 0;
}

// Whether a decimal's text has more significant places than the field keeps.
bool HasPlacesBeyond(const char* text, int32_t places) {
  const char* point = std::strchr(text, '.');
  if (point == nullptr) return false;
  // Counted from the point, so point[digits] is the last digit and trailing zeros fall away:
  // "1.2300" has 2 significant places and fits a field of 2, "1.235" has 3 and does not. Negative
  // places count as 0.
  size_t digits = std::strlen(point + 1);
  while (digits > 0 && point[digits] == '0') --digits;
  return digits > static_cast<size_t>(places < 0 ? 0 : places);
}

bool NameIs(const Element& element, const char* name) {
  return std::strcmp(element.Name().c_str(), name) == 0;
}

// Goes through text so that the field converts the number to its own type.
void SetNumber(NX_FieldValue& value, int32_t number) {
  value.FromString(LongToString(number).c_str());
}

// An optional sign, then digits, with at most one point among or after them (pointOk).
bool IsNumberText(const char* text, bool pointOk) {
  // At least one digit is required, so "-" and "." are refused, while "5." and ".5" pass with
  // pointOk. Blanks, thousands separators and exponents such as "1e5" are refused as well.
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  bool point = false;
  for (; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') {
      digits = true;
    } else if (*p == '.' && pointOk && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

bool IsDateText(const char* text) {
  // The length is tested first, so the fixed positions read here and below lie inside the text.
  if (std::strlen(text) != 10 || text[4] != '-' || text[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  // A day the calendar has: the date reads back as it was written.
  NX_Date date;
  return date.ParseDate(text) && date.Format("%Y-%m-%d") == text;
}

// FitsInteger treats a type it has no case for as NX_FT_U32, so a type added here needs its own
// case there.
bool IsIntegerType(uint32_t type) {
  return type == NX_FT_I8 || type == NX_FT_U8 || type == NX_FT_I16 || type == NX_FT_U16 ||
         type == NX_FT_I32 || type == NX_FT_U32;
}

bool FitsInteger(const char* text, uint32_t type) {
  // strtoll reports overflow only through errno and leaves it alone on success, so an old value
  // must be cleared first. The end pointer catches text left over after the digits.
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return false;
  // The number is parsed in 64 bits and then held against the range of the field: "300" fits
  // NX_FT_I16 but not NX_FT_U8, and "-1" fits no unsigned type.
  switch (type) {
    case NX_FT_I8:
      return number >= INT8_MIN && number <= INT8_MAX;
    case NX_FT_U8:
      return number >= 0 && number <= UINT8_MAX;
    case NX_FT_I16:
      return number >= INT16_MIN && number <= INT16_MAX;
    case NX_FT_U16:
      return number >= 0 && number <= UINT16_MAX;
    case NX_FT_I32:
      return number >= INT32_MIN && number <= INT32_MAX;
    default:
      return number >= 0 && number <= UINT32_MAX;
  }
}

// The transparent hash, with std::equal_to<>, lets the maps be searched by string_view, so finding
// a cached name needs no std::string to be built.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

using FieldMap = std::unordered_map<std::string, NX_SchemaField*, StringHash, std::equal_to<>>;

}  // namespace

// What the parse asks of one table, found once.
struct QbQueryResult::TableLookups {
  // A name the table lacks leaves its pointer null, which is how one set of members serves tables
  // of every kind. Code that uses these pointers must test them first.
  explicit TableLookups(NX_QbxmlSchemaTable& schemaTable)
      : table(schemaTable), id(schemaTable.GetId()) {
    headerRef = Named("HeaderRef_ListId");
    editSequence = Named("EditSequence");
    lineNo = Named("LineNo");
    rateOrPercent = Named("RateOrPercent");
    signature = Named("Signature");
    userName = Named("UserName");
    salesTaxCode = Named("SalesTaxCodeRef_ListId");
    purchaseTaxCode = Named("PurchaseTaxCodeRef_ListId");
    customerName = Named("CustomerName");
    jobName = Named("JobName");
    priceOrPercent = Named("PriceOrPercent");
    salesOrAndPurchase = Named("SalesOrAndPurchase");
    discountRateOrPercent = Named("DiscountRateOrPercent");
    // The markup flag has a field in these two line tables only; elsewhere the pointer stays null
    // and FinishRecord stores no markup flag.
    if (id == 7900) markup = table.FindFieldById(7926);
    if (id == 8700) markup = table.FindFieldById(8718);
    if (id == kItemSalesTaxGroupLine) itemSalesTaxRef = table.FindFieldById(kItemSalesTaxRefListId);
  }

  NX_SchemaField* Named(const char* name) const { return table.FindFieldByName(name); }

  // The field an element of that name fills: the table's field of the same name, else the
  // field whose map row names the element as a direct leaf.
  NX_SchemaField* FieldFor(const NX_String& name) {
    // Misses are cached as null too, so an element name the table does not know costs the schema
    // search only once.
    auto found = byName.find(std::string_view(name.c_str(), name.GetLength()));
    if (found != byName.end()) return found->second;
    NX_SchemaField* field = table.FindFieldByName(name.c_str());
    if (field == nullptr && !name.IsEmpty()) field = table.FieldForQbxmlPath("", name.c_str());
    // An engine field counts as not found: the element then takes the path of any unmapped child
    // in ParseChild and cannot overwrite the field.
    if (field != nullptr && IsEngineField(field->GetName())) field = nullptr;
    byName.emplace(name.c_str(), field);
    return field;
  }

  // The field whose field-map row names the path (outer empty: a parent and leaf only).
  NX_SchemaField* FieldForPath(const char* outer, const char* parent, const char* leaf) {
    // The slashes keep the parts apart, as an XML name cannot contain one: CustomerRef with ListID
    // and no outer gives "/CustomerRef/ListID". The key is a member so that its memory is reused
    // from call to call.
    key.assign(outer).append(1, '/').append(parent).append(1, '/').append(leaf);
    auto found = byPath.find(key);
    if (found != byPath.end()) return found->second;
    NX_SchemaField* field = *outer == '\0' ? table.FieldForQbxmlPath(parent, leaf)
                                           : table.FieldForQbxmlPath3(outer, parent, leaf);
    if (field != nullptr && IsEngineField(field->GetName())) field = nullptr;
    byPath.emplace(key, field);
    return field;
  }

  NX_QbxmlSchemaTable& table;
  int32_t id;
  NX_SchemaField* headerRef = nullptr;
  NX_SchemaField* editSequence = nullptr;
  NX_SchemaField* lineNo = nullptr;
  NX_SchemaField* rateOrPercent = nullptr;
  NX_SchemaField* signature = nullptr;
  NX_SchemaField* userName = nullptr;
  NX_SchemaField* salesTaxCode = nullptr;
  NX_SchemaField* purchaseTaxCode = nullptr;
  NX_SchemaField* customerName = nullptr;
  NX_SchemaField* jobName = nullptr;
  NX_SchemaField* priceOrPercent = nullptr;
  NX_SchemaField* salesOrAndPurchase = nullptr;
  NX_SchemaField* discountRateOrPercent = nullptr;
  NX_SchemaField* markup = nullptr;
  NX_SchemaField* itemSalesTaxRef = nullptr;
  FieldMap byName;
  FieldMap byPath;
  std::string key;
  // Points into m_buckets, so Clear must reset it when it destroys the buckets; BucketFor sets it
  // again.
  QbTableBucket* bucket = nullptr;
};

// These caches depend on the schema and not on an answer, so Clear keeps them and later queries
// profit from them.
struct QbQueryResult::Lookups {
  // A null table means that the element name belongs to no response, so a walk looks further
  // inside the element.
  struct Message {
    NX_QbxmlSchemaTable* table = nullptr;
    int32_t row = -1;
  };

  // Each entry is allocated on its own because callers hold the reference while nested lines add
  // further tables: the map may rehash, the entry does not move.
  TableLookups& For(NX_QbxmlSchemaTable& table) {
    std::unique_ptr<TableLookups>& slot = tables[&table];
    if (!slot) slot = std::make_unique<TableLookups>(table);
    return *slot;
  }

  // The table and row of the first message-map row whose first name is the element's name.
  Message ForMessage(const NX_String& name) {
    // The result is stored whether or not a table was found, since most of the time saved is on
    // names that repeat in the answer.
    auto found = messages.find(std::string_view(name.c_str(), name.GetLength()));
    if (found != messages.end()) return found->second;
    Message message;
    NX_SchemaTable* table = SvrSchema.TableForMessageName(name.c_str());
    if (table != nullptr && table->QbxmlTable() != nullptr) {
      message.table = table->QbxmlTable();
      message.row = message.table->FindMessageRow(name.c_str());
    }
    messages.emplace(name.c_str(), message);
    return message;
  }

  std::unordered_map<const NX_SchemaTable*, std::unique_ptr<TableLookups>> tables;
  std::unordered_map<std::string, Message, StringHash, std::equal_to<>> messages;
};

// Returns false when the field cannot hold the text. The value may already have been changed by
// then, as with a decimal that turns out null, so a caller must not use it after a refusal. Types
// without a check of their own take the text as it is.
bool QbAnswerValue(NX_FieldValue& value, const NX_SchemaField& field, const NX_String& text,
                   bool* rounded) {
  if (rounded != nullptr) *rounded = false;
  const char* t = text.c_str();
  const uint32_t type = field.GetType();
  if (text.IsEmpty()) {
    // A text, a decimal and a date have a value for none; a number or a flag has none.
    if (IsIntegerType(type) || type == NX_FT_DOUBLE || type == NX_FT_BOOL) return false;
    value.FromString(t);
    return true;
  }
  if (IsIntegerType(type) && (!IsNumberText(t, false) || !FitsInteger(t, type))) return false;
  switch (type) {
    case NX_FT_DOUBLE:
      if (!IsNumberText(t, true)) return false;
      break;
    case NX_FT_DECIMAL: {
      if (!IsNumberText(t, true)) return false;
      value.FromString(t);
      // A decimal keeps 32 bits of whole units; one beyond them, before or after the rounding
      // to its places, does not fit.
      const NX_DecimalValue* decimal = value.AsDecimal();
      // A value that gives no decimal to look at is accepted without a rounding test.
      if (decimal == nullptr) return true;
      if (decimal->IsNull()) return false;
      // With 2 places "1.005" is accepted and reported as rounded, while "1.500" loses nothing and
      // is not.
      if (rounded != nullptr) *rounded = HasPlacesBeyond(t, decimal->Places());
      return true;
    }
    case NX_FT_DATE:
      if (!IsDateText(t)) return false;
      break;
    case NX_FT_BOOL:
      // The comparison is exact, so "True" or "yes" is refused rather than read as false.
      if (text != "true" && text != "false" && text != "1" && text != "0") return false;
      value.SetBool(text == "true" || text == "1");
      return true;
    default:
      break;
  }
  value.FromString(t);
  return true;
}

// Has no failure result: an unknown or null name is logged and stored as OtherAsset, so it does
// not cost the account record. QbJobStatusCode differs, returning 0 for an unknown name.
int32_t QbEnumCode(const char* text) {
  for (const EnumRow& row : kEnumRows) {
    if (std::strcmp(row.name, text != nullptr ? text : "") == 0) return row.code;
  }
  LogPrintf("*** Unknown AccountType '%s' ***", text != nullptr ? text : "");
  LogPrintf("*** Proceeding to set to 'OtherAsset' ***");
  return kUnknownEnumCode;
}

// Starts below the account types, so only job states are matched: "Awarded" gives 3 and "Bank"
// gives 0. SetFieldFromElement takes 0 as a value the field cannot hold.
int32_t QbJobStatusCode(const char* text) {
  for (int32_t i = kFirstJobStatusRow; i < static_cast<int32_t>(std::size(kEnumRows)); ++i) {
    if (std::strcmp(kEnumRows[i].name, text != nullptr ? text : "") == 0) return kEnumRows[i].code;
  }
  return 0;
}

// The reverse of QbJobStatusCode. Starting at the first job state is essential here, because code
// 3 would otherwise find Bank before Awarded. An unknown code gives an empty text, not null.
const char* QbJobStatusName(int32_t code) {
  for (int32_t i = kFirstJobStatusRow; i < static_cast<int32_t>(std::size(kEnumRows)); ++i) {
    if (kEnumRows[i].code == code) return kEnumRows[i].name;
  }
  return "";
}

QbQueryResult::QbQueryResult() : m_lookups(std::make_unique<Lookups>()) {}

// Defined here because destroying the unique_ptr needs the full definition of Lookups, which
// exists only in this file.
QbQueryResult::~QbQueryResult() = default;

// Null means that no record of the table has been started since the last Clear. The pointer stays
// owned by m_buckets.
QbTableBucket* QbQueryResult::FindBucket(int32_t tableId) const {
  for (const std::unique_ptr<QbTableBucket>& bucket : m_buckets) {
    if (bucket->table->GetId() == tableId) return bucket.get();
  }
  return nullptr;
}

// Also puts the object back into the strict mode, where an unreadable record is an error;
// ParseAnswer switches to leaving records out afterwards. m_keepPacked is not touched.
void QbQueryResult::Clear() {
  m_buckets.clear();
  m_lossyTexts.clear();
  m_leaveOut = false;
  m_leftOut.clear();
  m_unreadable = 0;
  m_firstUnreadable = NX_String();
  m_rounded = 0;
  m_made.clear();
  m_fault = false;
  // The lookups outlive the buckets just destroyed, so their cached pointers must not survive.
  for (auto& [table, lookups] : m_lookups->tables) lookups->bucket = nullptr;
  m_current = nullptr;
  m_currentTable = nullptr;
  m_lineMode = 0;
}

// Makes the bucket at the table's first record, so buckets stand in the order in which their
// tables first appear. Each is allocated separately, and the pointers in the lookups and in m_made
// stay valid as the list grows.
QbTableBucket& QbQueryResult::BucketFor(TableLookups& table) {
  if (table.bucket == nullptr) {
    QbTableBucket* bucket = FindBucket(table.id);
    if (bucket == nullptr) {
      m_buckets.push_back(std::make_unique<QbTableBucket>());
      bucket = m_buckets.back().get();
      bucket->table = &table.table;
    }
    table.bucket = bucket;
  }
  return *table.bucket;
}

void QbQueryResult::WalkResponse(NX_Status& status, const Element& element) {
  // Depth first over the tree without recursion; the subtree of an element that names a table
  // is its records and is not descended further.
  const Element* e = &element;
  while (e != nullptr) {
    Lookups::Message message = m_lookups->ForMessage(e->Name());
    bool descend = message.table == nullptr;
    if (!descend) {
      // The response's own status is checked before its children are read, so an error answer is
      // reported as such and not as a bad record.
      QBSession::CheckResponseStatus(status, *e);
      if (status.Failed()) return;
      int32_t count = message.table->MessageNameCount(message.row);
      for (const Element* child = e->FirstChild(); child != nullptr; child = child->NextSibling()) {
        // Each child starts as a record at depth 0; a child with an unexpected name fails the walk
        // there.
        ParseRecordAt(status, *child, *message.table, message.row, count, 0);
        if (status.Failed()) return;
      }
    }
    if (descend && e->FirstChild() != nullptr) {
      e = e->FirstChild();
      continue;
    }
    while (e != &element && e->NextSibling() == nullptr) e = e->Parent();
    // The climb stops at the element the walk began with, so its siblings and parents are not
    // visited.
    e = e != &element ? e->NextSibling() : nullptr;
  }
  // In strict mode the walk runs to its end before the first unreadable value becomes the failure.
  // When records are left out, SettleRecord has already reported them.
  if (!m_leaveOut) FailUnreadable(status);
}

// The answer's parse as it goes: an element that names a table (a query's response, outside
// any other response) has its status checked, and each of its children is parsed into a record
// at its end tag and dropped, as WalkResponse does over a whole tree.
class QbQueryResult::AnswerWatcher final : public NX_XmlParseWatcher {
 public:
  AnswerWatcher(QbQueryResult& result, NX_Status& status) : m_result(result), m_status(status) {}

  Next Started(Element& element, int32_t depth) override {
    // Names inside a response are not looked up, so an element of a record that shares its name
    // with a message cannot begin a second response.
    if (m_responseDepth > 0) return Next::kGoOn;
    const Lookups::Message message = m_result.m_lookups->ForMessage(element.Name());
    if (message.table != nullptr) {
      m_response = message;
      m_responseDepth = depth;
      m_checked = false;
    }
    return Next::kGoOn;
  }

  Next Ended(Element& element, int32_t depth) override {
    // With a response at depth 3 its records end at depth 4. Elements that end deeper belong to a
    // record still being read and must stay in the tree until that record is parsed.
    if (m_responseDepth == 0 || depth > m_responseDepth + 1) return Next::kGoOn;
    if (depth == m_responseDepth) {
      // The response itself ends. One without records has not been checked yet, so its status is
      // looked at here.
      m_responseDepth = 0;
      return Checked(element) ? Next::kGoOn : Next::kStop;
    }
    // A record element, complete.
    if (!Checked(*element.Parent())) return Next::kStop;
    m_result.ParseRecordAt(m_status, element, *m_response.table, m_response.row,
                           m_response.table->MessageNameCount(m_response.row), 0);
    if (m_status.Failed()) return Next::kStop;
    // Packing after each record keeps the unpacked records in memory down to those of one answer
    // record and its lines.
    if (m_result.m_keepPacked) m_result.PackRecords();
    // The record's elements are no longer needed, so the tree does not grow with the length of the
    // answer.
    return Next::kDrop;
  }

 private:
  // The response's status, checked once, before its first record is parsed.
  bool Checked(const Element& response) {
    // Marked before the check, so it runs once per response. The return value looks at the status
    // as a whole, and a failure from an earlier step stops the parse as well.
    if (!m_checked) {
      m_checked = true;
      QBSession::CheckResponseStatus(m_status, response);
    }
    return m_status.IsGood();
  }

  QbQueryResult& m_result;
  NX_Status& m_status;
  Lookups::Message m_response;
  int32_t m_responseDepth = 0;  // 0: outside any response
  bool m_checked = false;
};

void QbQueryResult::ParseAnswer(NX_Status& status, const std::string& answer) {
  // The parser takes a 32-bit length.
  if (answer.size() > static_cast<size_t>(INT32_MAX)) {
    status.SetDescription("*** The QuickBooks response is too large to be read ***");
    return;
  }
  Clear();
  // Must follow Clear, which turns it off.
  m_leaveOut = true;
  AnswerWatcher watcher(*this, status);
  Document document;
  if (!document.Parse(answer.data(), static_cast<int32_t>(answer.size()), &watcher)) {
    // The most specific error wins: one the watcher set when it stopped the parse, then the
    // parser's own from the thread status, and the general text only when neither gave any.
    if (status.IsGood()) status.MergeThreadStatus();
    if (status.IsGood()) status.SetDescription("*** The QuickBooks response could not be read ***");
  } else if (document.Root() != nullptr) {
    // The watcher checks only elements that name a table; this covers the root, also in an answer
    // that held none.
    QBSession::CheckResponseStatus(status, *document.Root());
  }
  // Runs ahead of the clearing below, which would set the count to 0 unlogged.
  LogRounded();
  // A failed answer leaves no records.
  if (status.Failed()) Clear();
}

// May run only when a record at the top is complete and settled: SettleRecord takes refused
// records off the end of the bucket's record list, and packed ones are no longer there.
void QbQueryResult::PackRecords() {
  // The parse state points at no record past its record element.
  m_current = nullptr;
  for (const std::unique_ptr<QbTableBucket>& bucket : m_buckets) {
    for (const std::unique_ptr<NX_Record>& record : bucket->records) bucket->packed.Add(*record);
    bucket->records.clear();
  }
}

void QbQueryResult::ParseRecord(NX_Status& status, const Element& element,
                                NX_QbxmlSchemaTable& table, int32_t row, int32_t nameCount) {
  ParseRecordAt(status, element, table, row, nameCount, 0);
}

// Parses an element into a new record at the end of its table's bucket. Its lines come back here
// through ParseChild and ParseLine with a greater depth, each into a record of its own.
void QbQueryResult::ParseRecordAt(NX_Status& status, const Element& element,
                                  NX_QbxmlSchemaTable& table, int32_t row, int32_t nameCount,
                                  int32_t depth) {
  // Depths 0 to 4 pass. The limit also bounds the recursion, so an answer cannot exhaust the stack
  // by its nesting.
  if (depth > kMaxRecordDepth) {
    status.SetDescriptionF("*** The QuickBooks answer nests <%s> records too deeply ***",
                           table.GetName());
    return;
  }
  const Element* record = &element;
  // The row's names from 1 on are the path to the record: name 1 must be the element itself, and
  // each further one the first child of the element before. With a count of 2 only the element's
  // own name is compared; with 1 nothing is.
  for (int32_t i = 1; i < nameCount; ++i) {
    if (i > 1) record = record->FirstChild();
    const char* expected = table.MessageName(row, i);
    if (record == nullptr || !NameIs(*record, expected)) {
      NX_String text;
      MessageTextFormat(text, "ERR_XML_BAD_TAG",
                        {{"expect", expected}, {"got", record ? record->Name().c_str() : ""}});
      status.SetMessage(text, "ERR_XML_BAD_TAG");
      return;
    }
  }

  TableLookups& lookups = m_lookups->For(table);
  QbTableBucket& bucket = BucketFor(lookups);
  // Notes the state that SettleRecord goes back to if the record is refused. Only the top does so:
  // nested lines add to the same list, and a bad value in a line takes the whole transaction with
  // it.
  if (depth == 0) {
    m_made.clear();
    m_lossyBefore = m_lossyTexts.size();
    m_fault = false;
  }
  bucket.records.push_back(std::make_unique<NX_Record>());
  m_made.push_back(&bucket);
  NX_Record& parsed = *bucket.records.back();
  // A nested line moves m_current to its own record and nothing moves it back, which is why
  // ParseChild is handed its record as a parameter.
  m_current = &parsed;
  m_currentTable = &lookups;
  // "2" stands for not said, "1" for a percentage and "0" for an amount; in the sales flag "1" is
  // SalesAndPurchase and "0" SalesOrPurchase. Lines reset them too, and ParseLine reads the rate
  // flag as its line left it.
  m_rateFlag = m_priceFlag = m_salesPurchaseFlag = m_markupFlag = "2";
  if (NumbersLines(lookups.id)) m_lineNo = 1;

  for (const Element* child = record->FirstChild(); child != nullptr;
       child = child->NextSibling()) {
    ParseChild(status, *child, lookups, parsed, depth);
    if (status.Failed()) return;
  }
  FinishRecord(lookups);
  // Nested records leave their fault standing, to be dealt with once the header and all its lines
  // are read.
  if (depth == 0) SettleRecord(lookups, parsed);
}

// Tries the possible homes of a child in order, and the first that fits ends the search: a field
// of the table, a data extension, a line, a tax code reference, and last the elements below it.
void QbQueryResult::ParseChild(NX_Status& status, const Element& child, TableLookups& table,
                               NX_Record& record, int32_t depth) {
  const NX_String& name = child.Name();
  NX_SchemaField* field = table.id == kItemSalesTaxGroupLine && NameIs(child, "ListID")
                              ? table.itemSalesTaxRef
                              : table.FieldFor(name);
  if (field != nullptr) {
    SetFieldFromElement(child, *field, record);
    // Leaves before the header key is noted: the ListID here is the tax item's, and storing it
    // would make later lines of the group point to the wrong header.
    if (table.id == kItemSalesTaxGroupLine) return;
    if (NameIs(child, "ListID") || NameIs(child, "TxnID")) {
      // The key and edit sequence are kept for the lines, which receive them in ParseLine as they
      // come. This relies on the header's own elements standing before its lines in the answer.
      m_headerKey = child.Text();
    } else if (NameIs(child, "EditSequence")) {
      m_headerEditSequence = child.Text();
    } else if (NameIs(child, "MarkupRatePercent")) {
      // The answer tells an amount from a percentage only by which element it uses, so the
      // element's name sets the flag that is stored next to the number.
      m_markupFlag = "1";
    } else if (NameIs(child, "MarkupRate")) {
      m_markupFlag = "0";
    } else if (NameIs(child, "RatePercent") || NameIs(child, "DiscountRatePercent")) {
      m_rateFlag = "1";
    } else if (NameIs(child, "Rate") || NameIs(child, "DiscountRate")) {
      m_rateFlag = "0";
    }
    return;
  }

  if (NameIs(child, "DataExtRet")) {
    // Owner and value are both collected before anything is stored, so their order in the element
    // does not matter. Extensions of other owners are dropped.
    NX_String owner;
    NX_String value;
    for (const Element* part = child.FirstChild(); part != nullptr; part = part->NextSibling()) {
      if (NameIs(*part, "OwnerID")) owner = part->Text();
      if (NameIs(*part, "DataExtValue")) value = part->Text();
    }
    NX_SchemaField* target = owner.Equals(kQbSignatureOwner)  ? table.signature
                             : owner.Equals(kQbUserNameOwner) ? table.userName
                                                              : nullptr;
    if (target != nullptr) record.FieldByDef(target, true)->SetString(value);
    return;
  }

  int32_t lineTableId = 0;
  // The call does more than ask: on a match it also moves m_lineMode on, so it must be made once
  // per line element.
  if (ClassifyLineElement(table.id, name, &lineTableId)) {
    ParseLine(status, child, lineTableId, depth);
    return;
  }

  if (NameIs(child, "TaxCodeRef") && HasTaxCodePair(table.id)) {
    // Both references have the same name and only their position tells them apart: the one
    // directly followed by another is the purchase code, the last or only one is the sales code.
    const Element* next = child.NextSibling();
    NX_SchemaField* code =
        next != nullptr && NameIs(*next, "TaxCodeRef") ? table.purchaseTaxCode : table.salesTaxCode;
    for (const Element* part = child.FirstChild(); part != nullptr; part = part->NextSibling()) {
      if (NameIs(*part, "ListID")) {
        if (code != nullptr) SetFieldFromElement(*part, *code, record);
        break;
      }
    }
    return;
  }

  ParseGrandchildren(status, child, table, record);
}

// Looks up child and grandchild as a two-part path first, and goes one level deeper only for a
// grandchild that fills no field itself.
void QbQueryResult::ParseGrandchildren(NX_Status& status, const Element& child, TableLookups& table,
                                       NX_Record& record) {
  const bool salesAndPurchase = NameIs(child, "SalesAndPurchase");
  const bool salesOrPurchase = NameIs(child, "SalesOrPurchase");
  const bool customerRef = NameIs(child, "CustomerRef");
  for (const Element* grandchild = child.FirstChild(); grandchild != nullptr;
       grandchild = grandchild->NextSibling()) {
    if (NameIs(*grandchild, "Price")) m_priceFlag = "0";
    if (NameIs(*grandchild, "PricePercent")) m_priceFlag = "1";
    // Inside SalesAndPurchase the price flag goes back to not said, so FinishRecord stores no
    // PriceOrPercent for such an item.
    if (salesAndPurchase) {
      m_salesPurchaseFlag = "1";
      m_priceFlag = "2";
    } else if (salesOrPurchase) {
      m_salesPurchaseFlag = "0";
    }
    NX_SchemaField* field =
        table.FieldForPath("", child.Name().c_str(), grandchild->Name().c_str());
    if (field != nullptr) {
      SetFieldFromElement(*grandchild, *field, record);
      continue;
    }
    // Reached only where the field map has no field for CustomerRef and FullName; a mapped name is
    // stored whole and not split.
    if (customerRef && NameIs(*grandchild, "FullName")) {
      SplitCustomerJob(table, record, *grandchild);
      if (status.Failed()) return;
    }
    for (const Element* leaf = grandchild->FirstChild(); leaf != nullptr;
         leaf = leaf->NextSibling()) {
      NX_SchemaField* deep = table.FieldForPath(child.Name().c_str(), grandchild->Name().c_str(),
                                                leaf->Name().c_str());
      if (deep != nullptr) SetFieldFromElement(*leaf, *deep, record);
    }
  }
}

bool QbQueryResult::ClassifyLineElement(int32_t tableId, const NX_String& name,
                                        int32_t* lineTableId) {
  for (const LineRow& row : kLineRows) {
    if (row.tableId != tableId || std::strcmp(row.element, name.c_str()) != 0) continue;
    *lineTableId = row.lineTableId;
    // For an invoice, InvoiceLineGroupRet sets 1, the first InvoiceLineRet inside it makes that 2
    // and the second makes it 0. An InvoiceLineRet directly below the header sets 0.
    if (row.mode >= 0) {
      m_lineMode = row.mode;
    } else {
      m_lineMode = m_lineMode == 1 ? 2 : 0;
    }
    return true;
  }
  return false;
}

void QbQueryResult::ParseLine(NX_Status& status, const Element& child, int32_t lineTableId,
                              int32_t depth) {
  // The first line of a group completes the group's own record first.
  if (m_lineMode == 2 && m_current != nullptr && m_currentTable != nullptr) {
    // m_current is still the group's record here. It has to be completed now, because parsing the
    // line moves m_current away; it also gives the group a lower number than its lines.
    TableLookups& group = *m_currentTable;
    if (group.headerRef) m_current->FieldByDef(group.headerRef, true)->SetString(m_headerKey);
    if (group.editSequence) {
      m_current->FieldByDef(group.editSequence, true)->SetString(m_headerEditSequence);
    }
    if (group.lineNo) SetNumber(*m_current->FieldByDef(group.lineNo, true), m_lineNo++);
  }

  NX_SchemaTable* schemaTable = SvrSchema.TableForId(lineTableId);
  NX_QbxmlSchemaTable* lineTable = schemaTable ? schemaTable->QbxmlTable() : nullptr;
  int32_t row = lineTable ? lineTable->FindMessageRow(child.Name().c_str()) : -1;
  // Covers a line table that is not in the schema, has no qbXML mapping or has no row for the
  // element. The answer fails rather than losing lines silently.
  if (row < 0) {
    status.SetDescriptionF("*** No qbXML message row names <%s> of table %ld ***",
                           child.Name().c_str(), static_cast<long>(lineTableId));
    return;
  }
  ParseRecordAt(status, child, *lineTable, row, lineTable->MessageNameCount(row), depth + 1);
  if (status.Failed() || m_current == nullptr) return;

  TableLookups& line = m_lookups->For(*lineTable);
  // The record parsed last: the line itself, or a group without lines, which is completed here
  // because no first line did it.
  NX_Record& last = *m_current;
  if (line.headerRef) last.FieldByDef(line.headerRef, true)->SetString(m_headerKey);
  // A line that gave no rate keeps the field out of its record, instead of a 0 that would claim an
  // amount.
  if (line.rateOrPercent && std::strcmp(m_rateFlag, "2") != 0) {
    last.FieldByDef(line.rateOrPercent, true)->FromString(m_rateFlag);
  }
  if (line.editSequence) last.FieldByDef(line.editSequence, true)->SetString(m_headerEditSequence);
  // Two plain lines below a header get 1 and 2. A table without a LineNo field uses up no number.
  if (line.lineNo) SetNumber(*last.FieldByDef(line.lineNo, true), m_lineNo++);
}

// Stores what the record's element names said about its numbers, after the last child, when the
// flags are final.
void QbQueryResult::FinishRecord(TableLookups& table) {
  if (m_current == nullptr) return;
  auto flag = [this](NX_SchemaField* field, const char* value) {
    // A flag still at "2" makes no field, so not said stays distinct from a stored 0.
    if (field != nullptr && std::strcmp(value, "2") != 0) {
      m_current->FieldByDef(field, true)->FromString(value);
    }
  };
  if (HasPriceFlags(table.id)) {
    flag(table.priceOrPercent, m_priceFlag);
    flag(table.salesOrAndPurchase, m_salesPurchaseFlag);
    flag(table.discountRateOrPercent, m_rateFlag);
  }
  flag(table.markup, m_markupFlag);
}

void QbQueryResult::SetFieldFromElement(const Element& element, NX_SchemaField& field,
                                        NX_Record& record) {
  NX_FieldValue* value = record.FieldByDef(&field, true);
  const int32_t tableId = field.GetTable() ? field.GetTable()->GetId() : 0;
  bool held = true;
  bool rounded = false;
  // These two fields hold codes, not the names QuickBooks sends. The table is tested with the
  // name, so a field of the same name elsewhere is read as ordinary text or number.
  if (tableId == 1100 && std::strcmp(field.GetName(), "AccountType") == 0) {
    value->SetI32(QbEnumCode(element.Text().c_str()));
  } else if (tableId == 1900 && std::strcmp(field.GetName(), "JobStatus") == 0) {
    const int32_t code = QbJobStatusCode(element.Text().c_str());
    value->SetI32(code);
    held = code != 0;
  } else {
    held = QbAnswerValue(*value, field, element.Text(), &rounded);
  }
  if (!held) {
    // The record is not stored with another value than QuickBooks said: the first such value
    // of the record at the top is kept to name it.
    if (!m_fault) {
      m_fault = true;
      m_faultElement = element.Name();
      m_faultText = element.Text();
    }
    // The status stays good, so the rest of the record is still read: SettleRecord needs its name
    // and key, which may come after the bad value.
    return;
  }
  if (rounded) ++m_rounded;
  // A list record's text that lost characters is remembered with its ListID, which QuickBooks
  // answers first.
  if (element.TextLost() && field.GetType() == NX_FT_TEXT && field.GetTable() != nullptr) {
    const NX_SchemaField* listId = field.GetTable()->FindFieldByName("ListID");
    // Looked up without making the field, so the test adds no empty ListID to the record. Without
    // a key the loss could not be tied to an object, and it is not noted.
    const NX_FieldValue* key = listId ? record.FieldByDef(listId, false) : nullptr;
    if (key != nullptr && !key->Text().IsEmpty()) {
      m_lossyTexts.push_back({field.GetTable()->GetId(), key->Text(), field.GetId(), value->Text()});
    }
  }
}

// Does nothing for a record whose values all fitted. Otherwise it words the message, removes the
// record with its lines and, when records may be left out, notes which ones are missing from the
// result.
void QbQueryResult::SettleRecord(TableLookups& table, NX_Record& record) {
  if (!m_fault) return;
  m_fault = false;
  auto text = [&](const char* name) {
    const NX_SchemaField* field = table.table.FindFieldByName(name);
    const NX_FieldValue* value = field ? record.FieldByDef(field, false) : nullptr;
    return value ? value->Text() : NX_String();
  };
  // Table 1700 gets an empty key, transaction headers are known by TxnID and other tables by
  // ListID.
  const NX_String key = table.id == 1700                                          ? NX_String()
                        : TableKind::ForTableId(table.id) == TableKind::TxnHeader ? text("TxnID")
                                                                                  : text("ListID");
  // The record as the user knows it.
  NX_String shown;
  for (const char* name : {"FullName", "Name", "RefNumber", "CompanyName"}) {
    if (shown.IsEmpty()) shown = text(name);
  }
  if (shown.IsEmpty()) shown = key;
  const NX_String line = FormatString(
      "*** <%s> '%s' element <%s> holds '%s', which the field cannot hold; the record %s ***",
      table.table.GetName(), shown.c_str(), m_faultElement.c_str(), m_faultText.c_str(),
      m_leaveOut ? "is left out of this read" : "cannot be read");
  // Only the first message is kept, as the one FailUnreadable reports; the later ones are just
  // counted.
  if (m_firstUnreadable.IsEmpty()) m_firstUnreadable = line;
  ++m_unreadable;

  // Its records, the last ones of their buckets, go; and what was noted of them.
  for (auto bucket = m_made.rbegin(); bucket != m_made.rend(); ++bucket) {
    (*bucket)->records.pop_back();
  }
  // Each entry stood for one record: an invoice with two lines lists 8100, 8300, 8300, and the
  // loop took two records from the line bucket and one from the header's. The record passed in no
  // longer exists from here on, so key and message had to be taken before.
  m_made.clear();
  m_lossyTexts.resize(m_lossyBefore);
  m_current = nullptr;
  m_currentTable = nullptr;
  // In strict mode nothing is announced here; WalkResponse turns the kept message into the
  // failure.
  if (!m_leaveOut) return;

  CurrentSyncHost().AddEvent(line);
  m_leftOut.push_back({table.id, key});
  // The record would also have fed the combined table, so it is missing there under the same key.
  if (const int32_t combined = CombinedTableOf(table.id)) m_leftOut.push_back({combined, key});
  int32_t lineTable = 0;
  // The line tables are noted under the header's key. The invoice has two rows for table 8300, and
  // remembering the last table added makes them one entry.
  for (const LineRow& row : kLineRows) {
    if (row.tableId != table.id || row.lineTableId == lineTable) continue;
    lineTable = row.lineTableId;
    m_leftOut.push_back({lineTable, key});
  }
}

void QbQueryResult::FailUnreadable(NX_Status& status) const {
  // A failure that is already set keeps its own text.
  if (m_unreadable == 0 || status.Failed()) return;
  status.SetDescription(m_firstUnreadable);
}

void QbQueryResult::LogRounded() {
  if (m_rounded > 0) {
    LogPrintf("%d value(s) had more decimals than their fields hold and were rounded",
              static_cast<int>(m_rounded));
  }
  // Reset so that the next answer's count starts from 0.
  m_rounded = 0;
}

// QuickBooks joins a customer and its jobs with colons. "Main:Kitchen:Tiles" gives CustomerName
// "Main" and JobName "Tiles", the levels between being left out; "Main" alone gives the customer
// and no job field.
void QbQueryResult::SplitCustomerJob(TableLookups& table, NX_Record& record,
                                     const Element& element) {
  if (!IsOneOf(table.id, {8100, 7700, 8700, 7300})) return;
  const NX_String& text = element.Text();
  if (text.IsEmpty()) return;
  int32_t first = 0;
  const bool hasJob = text.Find(':', 0, &first);
  if (table.customerName != nullptr) {
    record.FieldByDef(table.customerName, true)
        ->SetString(hasJob ? NX_String(text.c_str(), first) : text);
  }
  int32_t last = 0;
  // Searches back from the end, so with several colons the job is the part after the last one.
  if (hasJob && table.jobName != nullptr && text.ReverseFind(':', -1, &last)) {
    record.FieldByDef(table.jobName, true)->SetString(NX_String(text.c_str() + last + 1));
  }
}
