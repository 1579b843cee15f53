// Reading QuickBooks: the full query that sync step 1 sends on every run, the company query of
// a newly added company and the query of one list object by its ListID; and the parse of their
// answers into records of the server schema, one bucket of records per table.
//
// The parse places each element of the answer through the qbXML message map (which element is a
// record of which table) and field map (where a field's value stands), one record element at a
// time as the text is read.
// Besides the fields it fills what the answer says only by its shape: a line's header key,
// EditSequence and line number, whether a rate, price or markup is a percentage, an item's
// purchase and sales tax codes, a transaction's customer and job names, and the values of the
// system's data extensions.
//
// Outside input: answers are checked as they are read; a wrong nesting or an answer the parse
// cannot place fails the status, never the program. Every walk over the tree is bounded.
//
// A value its field cannot hold (a number out of its range, before or after rounding, a date
// outside the 32-bit seconds, a flag or job status QuickBooks does not publish, text where a
// number belongs) is never stored as another value. In the full and company queries the record
// that holds it (a transaction with all its lines) is left out of the answer, named in one log
// and event line, and its key noted (LeftOut), so that the merge keeps the stored version as
// it is; the rest of the answer is read. The queries of single objects fail instead: their
// callers decide on the object as QuickBooks holds it. Decimals with more places than their
// field are rounded half away from zero, counted in one log line a read. An unknown account
// type is stored as OtherAsset (11) with its two log lines.
//
// Threads: a QbQueryResult belongs to the thread that fills it; its lookup caches are its own,
// so several threads (a device sync and a batch step) parse at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"
#include "sync/QBSession.h"
#include "sync/SyncWork.h"

// The owners of the system's two data extensions in QuickBooks.
constexpr char kQbUserNameOwner[] = "{29F0EB82-72AD-4871-B7F1-750E8150CC13}";
constexpr char kQbSignatureOwner[] = "{07CA1B42-A551-4992-A911-C43BAFE3A61D}";

// How many years after today the transaction queries end.
constexpr int32_t kQbQueryYearsAhead = 5;

// Records packed into bytes, in the order they were added: each value a record holds (and only
// those) by its field, so that a record read back holds exactly the values it held, in the same
// order. A packed record takes a small part of the memory of the record itself (no object a
// value, no heap text a value). Texts keep every character, NULs included.
class QbPackedRecords {
 public:
  void Add(NX_Record& record);
  size_t Count() const { return m_starts.size(); }
  // Record i as it was added.
  std::unique_ptr<NX_Record> Record(size_t i) const;
  // The value of the field that record i holds (a value of its own); null when it holds none.
  std::unique_ptr<NX_FieldValue> Value(size_t i, const NX_SchemaField* field) const;
  void Clear();

 private:
  // Where record i starts, and the index of each value's field among m_fields.
  const uint8_t* Start(size_t i) const;
  uint16_t FieldIndex(const NX_SchemaField* field);

  std::vector<const NX_SchemaField*> m_fields;
  std::vector<std::vector<uint8_t>> m_chunks;
  std::vector<uint64_t> m_starts;  // chunk << 32 | offset
};

// The records of one table, in the order the answer holds them: as records, or packed when the
// result keeps them so (KeepPacked).
struct QbTableBucket {
  NX_SchemaTable* table = nullptr;
  std::vector<std::unique_ptr<NX_Record>> records;
  QbPackedRecords packed;
  size_t Count() const { return records.size() + packed.Count(); }
};

// The stored code of an account type or job status text, searched by name over both lists
// (AccountsPayable 1 ... NonPosting 16; None 1 ... NotAwarded 6); an unknown text is logged and
// gives 11 (OtherAsset).
int32_t QbEnumCode(const char* text);
// The stored code of a job status text (None 1 ... NotAwarded 6); 0 for any other text.
int32_t QbJobStatusCode(const char* text);
// The job status text of a stored code 1 to 6; empty for any other code.
const char* QbJobStatusName(int32_t code);

// Converts an answer element's text into the field's value when the text is in the form
// QuickBooks publishes for the field's type and the field can hold it: integers and decimals
// as digits with an optional sign (decimals with an optional point), dates as YYYY-MM-DD within
// the 32-bit seconds, booleans as true or false (or 1 and 0). Empty text gives no text, no
// decimal or no date; a number or a flag has no empty form. False otherwise (what the value
// then holds is not to be used). Texts and the other types are taken as they are. rounded, when
// given, tells whether a decimal had more places than the field and was rounded.
bool QbAnswerValue(NX_FieldValue& value, const NX_SchemaField& field, const NX_String& text,
                   bool* rounded = nullptr);

// A record the read left out: its table and QuickBooks key (ListID or TxnID; empty for the
// company record). The tables keyed by the same text are noted too: a transaction's lines (by
// their header's key) and the combined tables made from terms and sales-tax items.
struct QbLeftOut {
  int32_t tableId = 0;
  NX_String key;
};

// The full query: the company, the four transaction kinds from their start dates (with lines
// and, with qbXML 2.0, the data-extension owners) and every list the server database keeps.
// Each transaction query ends at the later of its start date and today plus
// kQbQueryYearsAhead years. The empty text when asking the session failed.
std::string BuildFullQuery(NX_Status& status, QBSession& session, const NX_Date& creditMemoFrom,
                           const NX_Date& estimateFrom, const NX_Date& invoiceFrom,
                           const NX_Date& purchaseOrderFrom);

class QbQueryResult : public NX_Object {
 public:
  QbQueryResult();
  ~QbQueryResult() override;

  // Builds, sends and parses the full query on the company file (a session of its own, mode
  // 2). Reports progress through the status; a stop ends it with "User aborts QuickBooks
  // query.". Debug copies: QB_QueryReq.xml, QB_QueryResp.xml.
  void RunFullQuery(NX_Status& status, const NX_Path& companyFile, const NX_Date& creditMemoFrom,
                    const NX_Date& estimateFrom, const NX_Date& invoiceFrom,
                    const NX_Date& purchaseOrderFrom);
  // Sends the company query on the company file and parses its answer.
  void RunCompanyQuery(NX_Status& status, const NX_Path& companyFile);
  // The list object of the table with that ListID, copied into the out record (a value for
  // every field of the table, the answer's where it has one). Debug copy:
  // QB_QuerySingleObject.xml.
  bool QuerySingleObject(NX_Status& status, QBSession& session, NX_SchemaTable& table,
                         const NX_String& listId, NX_Record& out);
  // The objects of the table that the table's query with those filter elements answers, in
  // the answer's order (a filter named "A/B" is element B inside element A). An answer that
  // found nothing (status 1, or 500 for a name it does not know) is no failure when
  // noneIsAnswer; every other status code but 0 fails the status. Null when none was
  // answered. Debug copy: QB_QuerySingleObject.xml.
  const QbTableBucket* QueryObjects(
      NX_Status& status, QBSession& session, NX_SchemaTable& table,
      const std::vector<std::pair<std::string, NX_String>>& filters, bool noneIsAnswer);

  // With keep set, the records of the full query's answer are packed as they are parsed
  // (into each bucket's packed records, its records left empty), for a reader that takes them
  // a table at a time: the answer's records are never all held as records at once.
  void KeepPacked(bool keep) { m_keepPacked = keep; }

  // The texts of the answer's list records that lost characters in their 8-bit stored form,
  // with the records' ListIDs.
  const std::vector<LossyText>& LossyTexts() const { return m_lossyTexts; }
  // The records left out of the full or company query's answer (see the header).
  const std::vector<QbLeftOut>& LeftOut() const { return m_leftOut; }

  // The bucket of a table; null when the answer held no record of it.
  QbTableBucket* FindBucket(int32_t tableId) const;
  // The buckets in the order their tables were first met.
  const std::vector<std::unique_ptr<QbTableBucket>>& Buckets() const { return m_buckets; }
  void Clear();

  // Parses an answer: each element that a query-response row of the message map names is
  // checked for its status and its children become records; other elements are descended. A
  // record with a value its field cannot hold fails the status (the single-object queries).
  void WalkResponse(NX_Status& status, const Element& element);
  // Parses one record element of the table (row: the message-map row that named it; its
  // further names must stand down the element's first-child chain).
  void ParseRecord(NX_Status& status, const Element& element, NX_QbxmlSchemaTable& table,
                   int32_t row, int32_t nameCount);

 private:
  struct Lookups;
  struct TableLookups;
  class AnswerWatcher;

  void ParseRecordAt(NX_Status& status, const Element& element, NX_QbxmlSchemaTable& table,
                     int32_t row, int32_t nameCount, int32_t depth);
  void ParseChild(NX_Status& status, const Element& child, TableLookups& table, NX_Record& record,
                  int32_t depth);
  void ParseLine(NX_Status& status, const Element& child, int32_t lineTableId, int32_t depth);
  void ParseGrandchildren(NX_Status& status, const Element& child, TableLookups& table,
                          NX_Record& record);
  void FinishRecord(TableLookups& table);
  // Whether the element is a line of a record of the table; sets the line mode.
  bool ClassifyLineElement(int32_t tableId, const NX_String& name, int32_t* lineTableId);
  void SetFieldFromElement(const Element& element, NX_SchemaField& field, NX_Record& record);
  // After a record element at the top of its response: when one of its values (its lines'
  // included) could not be held, its records are taken out of their buckets and it is noted
  // and reported.
  void SettleRecord(TableLookups& table, NX_Record& record);
  // Fails the status when the walk met records it could not read (the single-object queries).
  void FailUnreadable(NX_Status& status) const;
  // The count of rounded decimals, logged once, and reset.
  void LogRounded();
  void SplitCustomerJob(TableLookups& table, NX_Record& record, const Element& element);
  // Parses an answer text into records (the status tells a parse failure): each record element
  // becomes a record as soon as its end tag is read and is then dropped from the tree, so the
  // answer's tree is never held whole.
  void ParseAnswer(NX_Status& status, const std::string& answer);
  // Packs the records of every bucket (KeepPacked), once a record element is parsed whole.
  void PackRecords();
  QbTableBucket& BucketFor(TableLookups& table);

  std::vector<std::unique_ptr<QbTableBucket>> m_buckets;
  std::unique_ptr<Lookups> m_lookups;
  std::vector<LossyText> m_lossyTexts;
  bool m_keepPacked = false;
  // Whether a record with a value that cannot be held is left out (the full and company
  // queries) rather than failing the read.
  bool m_leaveOut = false;
  std::vector<QbLeftOut> m_leftOut;
  // The records left out or not read, and the line that names the first.
  int32_t m_unreadable = 0;
  NX_String m_firstUnreadable;
  // Decimals rounded to their field's places in this read.
  int32_t m_rounded = 0;
  // The record element at the top being parsed: the buckets its records went into (one entry
  // a record, in order), the lossy texts noted before it, and its first value that cannot be
  // held (element and text).
  std::vector<QbTableBucket*> m_made;
  size_t m_lossyBefore = 0;
  bool m_fault = false;
  NX_String m_faultElement;
  NX_String m_faultText;

  // The parse state while an answer is walked.
  NX_String m_headerKey;
  NX_String m_headerEditSequence;
  const char* m_rateFlag = "2";
  const char* m_priceFlag = "2";
  const char* m_salesPurchaseFlag = "2";
  const char* m_markupFlag = "2";
  int32_t m_lineMode = 0;
  NX_Record* m_current = nullptr;
  TableLookups* m_currentTable = nullptr;
  int32_t m_lineNo = 1;
};
