// The Add and Mod requests of step 6: the request built from the record through the field map,
// its lines, the exchange and the answer.
#include "sync/QbTxnRequest.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Charset.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/Schemas.h"
#include "sync/CardNumberMask.h"
#include "sync/QbQuery.h"

namespace {

// Turns one record into a qbXML request, sends it through a QuickBooks session and stores what
// comes back in the request object. Send creates the document and hands its aggregate to
// BuildAggregate, which walks the table's mapped fields, picks those the record's SyncFlags call
// for and lets a Placer nest each one. For a header table, AddLines then reads the child records
// and calls BuildAggregate again for each of them. The response is matched by request id, and its
// status decides whether the key, times and EditSequence are taken over. Failures on this side go
// into status, while a refusal by QuickBooks is left in errorCode and statusMessage.
constexpr uint32_t kNewOnDevice = 0x10;
constexpr uint32_t kChangedOnDevice = 0x20;
constexpr uint32_t kFlag40 = 0x40;

constexpr int32_t kInvoiceLineAmount = 8321;
constexpr int32_t kInvoiceLineItemType = 8308;
// Not a field id like its neighbours but a value of field 8308, the item type of an invoice line.
constexpr int32_t kSubtotalLine = 10;
constexpr int32_t kEstimateLineTable = 7900;
constexpr int32_t kMarkupRateOrPercent = 7926;
constexpr int32_t kMarkupRate = 7927;
constexpr int32_t kMarkupRatePercent = 7928;

bool Same(const char* a, const char* b) {
  return std::strcmp(a, b) == 0;
}

bool IsSalesPurchase(const char* name) {
  return Same(name, "SalesAndPurchase") || Same(name, "SalesOrPurchase");
}

// The line table of a header whose requests carry lines; 0 for any other table.
int32_t LineTableOf(int32_t tableId) {
  switch (tableId) {
    case 7150:
      return 7200;
    case 7300:
      return 7500;
    case 7700:
      return 7900;
    case 8100:
      return 8300;
    case 8500:
      return 8700;
    default:
      return 0;
  }
}

// The field after which a header's lines follow.
bool StartsLines(int32_t tableId, const char* fieldName) {
  switch (tableId) {
    case 7150:
      return Same(fieldName, "AccountRef_ListId");
    case 7300:
    case 7700:
    case 8100:
      return Same(fieldName, "CustomerSalesTaxCodeRef_ListId");
    case 8500:
      return Same(fieldName, "IsToBePrinted");
    default:
      return false;
  }
}

// Whether a field goes into the request of a record with these SyncFlags.
bool IsWritten(uint32_t syncFlags, uint32_t mapFlags, bool isDefault) {
  // The whole value is compared, not single bits, so a combination such as 0x30 falls to the
  // default and lets every mapped field through.
  switch (syncFlags) {
    case kNewOnDevice:
      // Bit 0x01 sends the field even when it holds its default; bit 0x20 sends it only with
      // another value. A row with 0x20 and a default value stays out, one with 0x01 alone goes in,
      // and with both bits set the default still keeps it out.
      return (mapFlags & 0x21) != 0 && !((mapFlags & 0x20) != 0 && isDefault);
    case kChangedOnDevice:
      // The same scheme for a changed record, with 0x02 as the unconditional bit and 0x40 as the
      // one that drops defaults.
      return (mapFlags & 0x42) != 0 && !((mapFlags & 0x40) != 0 && isDefault);
    case kFlag40:
      return (mapFlags & 0x04) != 0;
    default:
      return true;
  }
}

int32_t IntValue(NX_Record& record, int32_t fieldId) {
  // A field the record does not hold reads as 0, so callers cannot tell it from a stored 0.
  NX_FieldValue* value = record.FieldById(fieldId, false);
  return value != nullptr ? value->GetI32() : 0;
}

bool BoolValue(NX_Record& record, int32_t fieldId) {
  NX_FieldValue* value = record.FieldById(fieldId, false);
  return value != nullptr && value->GetBool();
}

// Where the fields of one aggregate go while it is built (the group, outer and
// sales-and-purchase elements of the field-map rows seen so far).
class Placer {
 public:
  // The aggregate must outlive the Placer, because the destructor still asks the elements placed
  // in it for their parent.
  Placer(Element& aggregate, uint32_t syncFlags) : m_aggregate(aggregate), m_syncFlags(syncFlags) {}
  Placer(const Placer&) = delete;
  Placer& operator=(const Placer&) = delete;
  // Elements made for groups that never found a place in the request are freed.
  ~Placer() {
    // Collected first and deleted afterwards: deleting an element may take its children with it,
    // and a child can be in m_made too, so its Parent() must not be read once deletion has begun.
    std::vector<Element*> unplaced;
    for (Element* element : m_made) {
      if (element->Parent() == nullptr) unplaced.push_back(element);
    }
    for (Element* element : unplaced) delete element;
  }

  // Nests one value as outer/parent/leaf below the aggregate, reusing elements of earlier calls,
  // so rows must arrive in field-map order. Rows P/A and P/B in succession give one P holding A
  // and B. After a row O/P/A, a row with parent O and leaf B puts B directly into the existing O.
  void Place(const NX_QbxmlSchemaField& field, const NX_String& text) {
    const char* parent = field.QbxmlParentName();
    const char* leaf = field.QbxmlLeafName();
    const char* outer = field.QbxmlOuterName();
    if (*parent == '\0') {
      // A direct element carries its leaf name when the row gives one, else the field's name.
      m_aggregate.AddChild(new Element(*leaf != '\0' ? leaf : field.GetName(), text));
      // Returns without touching m_previousParent, so a direct element between two rows of the
      // same parent does not split their group.
      return;
    }
    // Two TaxCodeRef rows in succession are two separate elements, not two leaves of one, so the
    // second must not join the group of the first.
    const bool taxCodePair = Same(parent, "TaxCodeRef") && m_previousParent == "TaxCodeRef";
    if (m_group != nullptr && !taxCodePair &&
        (m_previousParent == parent || m_previousOuter == parent)) {
      // This row's parent is the outer element of an earlier row, so the leaf belongs beside that
      // row's group rather than inside it.
      if (m_previousOuter == parent) m_group = m_outer;
    } else {
      m_group = Make(parent);
      if (IsSalesPurchase(parent)) {
        // Remembered so that later rows naming a sales-and-purchase element as their outer are
        // nested in this one instead of a second.
        m_salesPurchase = m_group;
        if (m_syncFlags == kChangedOnDevice) m_group->SetName(NX_String(parent) + "Mod");
      }
    }
    m_group->AddChild(new Element(leaf, text));

    if (*outer == '\0') {
      // A second group of the same name is not attached and is freed by the destructor; TaxCodeRef
      // is exempt because it may repeat.
      if (Same(parent, "TaxCodeRef") || m_aggregate.Find(m_group->Name().c_str()) == nullptr) {
        Adopt(m_aggregate, m_group);
      }
    } else {
      if (IsSalesPurchase(outer)) {
        if (m_salesPurchase == nullptr) {
          m_salesPurchase = Make(outer);
          Adopt(m_aggregate, m_salesPurchase);
        }
        m_outer = m_salesPurchase;
      } else if (m_previousOuter != outer || m_outer == nullptr) {
        m_outer = Make(outer);
        Adopt(m_aggregate, m_outer);
      }
      // A group already found under the outer element was attached by an earlier row, and its new
      // leaf has gone in with it.
      if (m_outer->Find(m_group->Name().c_str()) == nullptr) {
        Adopt(*m_outer, m_group);
        m_previousOuter = outer;
      }
    }
    m_previousParent = parent;
  }

 private:
  Element* Make(const char* name) {
    m_made.push_back(new Element(name));
    return m_made.back();
  }

  // Appends an element that belongs nowhere yet (never one already in the tree).
  static void Adopt(Element& into, Element* element) {
    if (element->Parent() == nullptr && element != &into) into.AddChild(element);
  }

  Element& m_aggregate;
  uint32_t m_syncFlags;
  Element* m_group = nullptr;
  Element* m_outer = nullptr;
  Element* m_salesPurchase = nullptr;
  NX_String m_previousParent;
  NX_String m_previousOuter;
  // Every element from Make, placed or not. Leaves are not listed, as they are given a parent at
  // once.
  std::vector<Element*> m_made;
};

// The value's text in a request: dates as "%Y-%m-%d", the rest as the value shows itself.
NX_String RequestText(const NX_FieldValue& value) {
  if (value.GetType() == NX_FT_DATE) return NX_Date(value.GetI32()).Format("%Y-%m-%d");
  NX_String text;
  value.ToString(text);
  return text;
}

// The mapped field of that name, when its row puts it under TaxCodeRef.
const NX_QbxmlSchemaField* TaxCodeField(NX_SchemaTable& table, const char* name) {
  auto* field = static_cast<NX_QbxmlSchemaField*>(table.FindFieldByName(name));
  return field != nullptr && field->FieldMapRow() != nullptr &&
                 Same(field->QbxmlParentName(), "TaxCodeRef")
             ? field
             : nullptr;
}

std::string LoggedText(const std::string& utf8) {
  std::string masked = utf8;
  // Masking works on a copy, so the request and response themselves keep their text.
  MaskCardNumbers(masked);
  return Utf8ToCp1252(masked.c_str(), static_cast<int32_t>(masked.size())).c_str();
}

}  // namespace

// Fills parent from one record, header or line alike, judging each by its own SyncFlags. Flags
// outside the three known values are logged but do not stop the build.
void QbTxnRequest::BuildAggregate(NX_Status& status, const NX_Path& svrDbPath, Element& parent,
                                  NX_SchemaTable& table, NX_Record& record) {
  NX_SchemaField* recIdField = table.FindFieldByName("RecId");
  NX_SchemaField* syncField = table.FindFieldByName("SyncFlags");
  const int32_t recId = recIdField != nullptr ? IntValue(record, recIdField->GetId()) : 0;
  const uint32_t syncFlags =
      static_cast<uint32_t>(syncField != nullptr ? IntValue(record, syncField->GetId()) : 0);
  if (!NX_VERIFY(syncFlags == kNewOnDevice || syncFlags == kChangedOnDevice ||
                 syncFlags == kFlag40)) {
    LogPrintf("*** QbTxnRequest for <%s> RecId(%ld) has SyncFlags 0x%lx ***", table.GetName(),
              static_cast<long>(recId), static_cast<unsigned long>(syncFlags));
  }

  // An item's tax codes go out as a pair, the purchase code first (see the header).
  const NX_QbxmlSchemaField* salesTaxCode = TaxCodeField(table, "SalesTaxCodeRef_ListId");
  const NX_QbxmlSchemaField* purchaseTaxCode = TaxCodeField(table, "PurchaseTaxCodeRef_ListId");
  const bool taxCodePair = salesTaxCode != nullptr && purchaseTaxCode != nullptr;
  bool taxCodesDone = false;

  Placer placer(parent, syncFlags);
  bool hasLines = false;
  bool hasIncludeVat = false;
  bool includeVat = false;

  // The text a field is written with; false when the field stays out of the request.
  auto textOf = [&](const NX_QbxmlSchemaField& field, NX_String& text) {
    NX_FieldValue* value = record.FieldByDef(&field, false);
    std::unique_ptr<NX_FieldValue> absent;
    if (value == nullptr) {
      absent.reset(NX_Record::NewValue(&field));
      value = absent.get();
    }
    if (Same(field.GetName(), "JobStatus")) {
      text = QbJobStatusName(value->GetI32());
      // A status without a name is left out whatever the map flags say.
      if (text.IsEmpty()) return false;
    } else {
      text = RequestText(*value);
    }
    return IsWritten(syncFlags, field.QbxmlFlags(), value->IsDefault());
  };

  NX_SchemaIterator<NX_SchemaField> it;
  for (table.GetFieldIterator(it); it.Get(); it.Next()) {
    auto& field = *static_cast<NX_QbxmlSchemaField*>(it.Get());
    const char* name = field.GetName();
    // The test for a map row must come before the calls below that read the field's qbXML names
    // and flags.
    if (Same(name, "RecId") || Same(name, "KeepOpen") || field.FieldMapRow() == nullptr) continue;
    const int32_t fieldId = field.GetId();
    if (std::find(leftOut.begin(), leftOut.end(), fieldId) != leftOut.end()) continue;
    // A subtotal line, item type 10, goes out without its amount.
    if (fieldId == kInvoiceLineAmount && IntValue(record, kInvoiceLineItemType) == kSubtotalLine) {
      continue;
    }
    if (Same(name, "AmountIncludesVAT")) {
      // Held back because it has to follow the lines, which are added after this loop. Without
      // lines it is not written.
      hasIncludeVat = true;
      includeVat = BoolValue(record, fieldId);
      continue;
    }
    if (table.GetId() == kEstimateLineTable) {
      // Exactly one of the two markup fields can go out: with 7926 true, 7927 is skipped and 7928
      // kept, and the other way round when it is false.
      const bool percent = BoolValue(record, kMarkupRateOrPercent);
      if ((fieldId == kMarkupRate && percent) || (fieldId == kMarkupRatePercent && !percent)) {
        continue;
      }
    }
    // Set when the field is reached, even if its flags then keep it out of the request. A field
    // listed in leftOut never gets here, so leaving out this one also drops the lines.
    if (StartsLines(table.GetId(), name)) hasLines = true;

    NX_String text;
    if (taxCodePair && (&field == salesTaxCode || &field == purchaseTaxCode)) {
      // Whichever of the two codes comes first in the table writes both, and the other is then
      // skipped.
      if (taxCodesDone) continue;
      taxCodesDone = true;
      // No empty purchase code: a lone TaxCodeRef is the sales code.
      if (textOf(*purchaseTaxCode, text) && !text.IsEmpty()) placer.Place(*purchaseTaxCode, text);
      if (textOf(*salesTaxCode, text)) placer.Place(*salesTaxCode, text);
      continue;
    }
    if (textOf(field, text)) placer.Place(field, text);
  }

  const int32_t lineTable = LineTableOf(table.GetId());
  // LineTableOf gives 0 for the line tables themselves, so the recursion through AddLines ends
  // after one level.
  if (hasLines && lineTable != 0) {
    AddLines(status, svrDbPath, parent, lineTable, recId);
    if (status.IsGood() && hasIncludeVat) {
      parent.AddChild(new Element("AmountIncludesVAT", includeVat ? "1" : "0"));
    }
  }
}

// Appends one element per record of the line table whose HeaderRef_RecId equals headerRecId.
void QbTxnRequest::AddLines(NX_Status& status, const NX_Path& svrDbPath, Element& parent,
                            int32_t lineTableId, int32_t headerRecId) {
  NX_SchemaTable* table = SvrSchema.TableForId(lineTableId);
  NX_QbxmlSchemaTable* mapped = table != nullptr ? table->QbxmlTable() : nullptr;
  NX_SchemaField* headerField =
      table != nullptr ? table->FindFieldByName("HeaderRef_RecId") : nullptr;
  const char* elementName = "";
  // Lines take the element name of the Add request, whatever operation the header is sent with.
  if (mapped != nullptr) mapped->MessageNamesForId(NX_QBOP_ADD_RQ, &elementName);
  if (headerField == nullptr || *elementName == '\0') {
    status.SetDescriptionF("*** QbTxnRequest cannot send the lines of table %ld ***",
                           static_cast<long>(lineTableId));
    return;
  }
  NX_FieldValue* condition = NX_Record::NewValue(headerField);
  condition->SetI32(headerRecId);
  NX_Ptr<NX_Recordset> lines(new NX_Recordset(
      new NX_Filter(table, new NX_FilterWhereExact(condition), headerField->GetId())));
  NX_DbDbTableCreate reference(svrDbPath, true);
  if (!lines->Open(status, reference)) {
    // Open can fail without an error in status; a description is set then, so that the caller does
    // not send a header without its lines.
    if (status.IsGood()) {
      status.SetDescriptionF("*** QbTxnRequest unable to open '%s' table ***", table->GetName());
    }
    return;
  }
  while (!lines->IsEOF()) {
    NX_Record* line = lines->GetRecord();
    if (line == nullptr) break;
    Element* element = new Element(elementName);
    // Attached before it is filled, so an early return below leaves it in the document's tree
    // instead of leaking it.
    parent.AddChild(element);
    BuildAggregate(status, svrDbPath, *element, *table, *line);
    if (status.Failed()) return;
    lines->MoveNext(status);
    if (status.Failed()) return;
  }
}

// Callers must check both status and errorCode: the result fields are filled only when status is
// good and errorCode is 0.
void QbTxnRequest::Send(NX_Status& status, QBSession& session, const NX_Path& svrDbPath,
                        NX_SchemaTable& table, NX_Record& record) {
  NX_QbxmlSchemaTable* mapped = table.QbxmlTable();
  const char* aggregateName = "";
  const char* requestName =
      mapped != nullptr ? mapped->MessageNamesForId(static_cast<uint32_t>(op), &aggregateName) : "";
  if (*requestName == '\0' || *aggregateName == '\0') {
    status.SetDescriptionF("*** Table <%s> has no qbXML request for operation %ld ***",
                           table.GetName(), static_cast<long>(op));
    return;
  }

  Document document;
  Element* aggregate = new Element(aggregateName);
  NewQbRequest(document, "continueOnError", requestName, requestId)->AddChild(aggregate);
  BuildAggregate(status, svrDbPath, *aggregate, table, record);
  if (status.Failed()) return;

  NX_Buffer body(0);
  if (!document.Write(body, true)) {
    status.MergeThreadStatus();
    return;
  }
  NX_String header = session.ChooseHeader(status);
  if (status.Failed()) return;
  std::string request(header.c_str());
  request += "\n";
  // The length is passed explicitly, since the buffer is bytes and not a terminated string.
  request.append(reinterpret_cast<const char*>(body.Data()), static_cast<size_t>(body.Length()));
  // Written before the exchange, so the request can still be inspected when ProcessRequest fails.
  DumpQbXml(request, QbDumpPath("QB_TxnReq.xml"));

  std::string response = session.ProcessRequest(status, request);
  if (status.Failed()) return;
  DumpQbXml(response, QbDumpPath("QB_TxnResp.xml"));
  // Parse takes an int32_t length, so a larger response is refused before the cast could change
  // its size.
  if (response.size() > static_cast<size_t>(INT32_MAX) ||
      !document.Parse(response.data(), static_cast<int32_t>(response.size()))) {
    status.MergeThreadStatus();
    if (status.IsGood()) status.SetDescription("*** The QuickBooks response could not be read ***");
    return;
  }

  // The answer is recognised by the same requestId that was put into the request above.
  const Element* answer =
      document.FindByAttributeValue("requestID", LongToString(requestId).c_str());
  if (answer == nullptr) {
    status.SetDescription("*** Failed to find 'statusCode' attribute in QuickBooks response ***");
    return;
  }
  errorCode = QBSession::GetStatusCode(status, *answer);
  if (status.Failed()) return;

  // A warning that comes with the object is a success: the object exists in QuickBooks, and
  // sending the request again would make it twice.
  const Element* returned = answer->FirstChild();
  // A warning without a returned object stays an error, because nothing shows that the object was
  // stored.
  if (errorCode != 0 && returned != nullptr && answer->GetAttribute("statusSeverity") == "Warn") {
    LogPrintf("TxnRequest <%s> accepted by QuickBooks with a warning: statusCode(%d) %s",
              requestName, static_cast<int>(errorCode),
              answer->GetAttribute("statusMessage").c_str());
    errorCode = 0;
  }
  if (errorCode != 0) {
    statusMessage = QBSession::GetStatusMessage(status, *answer);
    // The full texts are logged, with card numbers masked, only if the status message could be
    // read.
    if (status.IsGood()) {
      LogPrintf("TxnRequest failed on send to QuickBooks.");
      LogText(LoggedText(request).c_str());
      LogText(LoggedText(response).c_str());
    }
    return;
  }

  // The returned object's first four children: its key, TimeCreated, TimeModified and
  // EditSequence, in the order QuickBooks answers them.
  const Element* parts[4] = {};
  const Element* part = returned != nullptr ? returned->FirstChild() : nullptr;
  for (const Element*& each : parts) {
    each = part;
    if (part != nullptr) part = part->NextSibling();
  }
  // The slots fill in order, so a fourth child proves the first three. An object with three
  // children leaves parts[3] null and ends here, before any result field is changed.
  if (parts[3] == nullptr) {
    status.SetDescriptionF(
        "*** QuickBooks answered <%s> without the object's key, times and EditSequence ***",
        requestName);
    return;
  }
  qbKey = parts[0]->Text();
  timeCreated = parts[1]->Text();
  timeModified = parts[2]->Text();
  editSequence = parts[3]->Text();
}
