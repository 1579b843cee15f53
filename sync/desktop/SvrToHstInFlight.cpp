// Step 6's Adds in flight: the mark committed before a record's Add is sent, and what a later
// run does when it finds a record still marked (the answer was lost, say to a crash): it asks
// QuickBooks for the object and takes over one that this Add made, rather than make it twice.
//
// The rule: an object is taken over when its identity matches the mark (a list record's full
// name; a transaction's RefNumber, customer or vendor, date and, when the record holds one,
// total) and QuickBooks created it no earlier than the mark was written, less a small
// allowance for the two clocks (QuickBooks runs on the same desktop). An object that existed
// before the Add was sent is never taken over.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NX_Common_V1/NX_Log.h"
#include "datamodel/RecordsetHelpers.h"
#include "platform/os/plat_clock.h"
#include "sync/QbQuery.h"
#include "sync/SvrToHst.h"
#include "sync/SyncHost.h"

namespace {

// How deep a list's parents may nest (QuickBooks allows five levels below the top).
constexpr int32_t kMaxParentDepth = 8;

bool IsListTable(int32_t tableId) {
  return tableId == 6900 || tableId == 2900 || tableId == 3500 || tableId == 4900 ||
         tableId == 1900;
}

const NX_FieldValue* ValueOf(NX_Record& record, const NX_SchemaTable& table, const char* name) {
  const NX_SchemaField* field = table.FindFieldByName(name);
  return field ? record.FieldByDef(field, false) : nullptr;
}

NX_String TextOf(NX_Record& record, const NX_SchemaTable& table, const char* name) {
  const NX_FieldValue* value = ValueOf(record, table, name);
  return value ? value->Text() : NX_String();
}

int32_t NumberOf(NX_Record& record, const NX_SchemaTable& table, const char* name) {
  const NX_FieldValue* value = ValueOf(record, table, name);
  return value ? value->GetI32() : 0;
}

// The transaction's customer or vendor key field.
const char* EntityKeyField(const NX_SchemaTable& table) {
  return table.FindFieldByName("VendorRef_ListId") ? "VendorRef_ListId" : "CustomerRef_ListId";
}

// The transaction's total as the record holds it; "" when it holds none.
NX_String TotalOf(NX_Record& record, const NX_SchemaTable& table) {
  const NX_FieldValue* total = ValueOf(record, table, "TotalAmount");
  if (total == nullptr) total = ValueOf(record, table, "Subtotal");
  if (total == nullptr || total->IsDefault()) return NX_String();
  NX_String text;
  total->ToString(text);
  return text;
}

}  // namespace

bool QbTimeToUtcSeconds(const char* text, int64_t* utcSeconds) {
  // "2026-03-14T09:30:00-05:00": the local time and its offset from UTC.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, zoneHours = 0,
      zoneMinutes = 0;
  char sign = 0;
  int used = 0;
  if (text == nullptr ||
      std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &sign, &zoneHours, &zoneMinutes, &used) != 9 ||
      text[used] != '\0' || (sign != '+' && sign != '-') || month < 1 || month > 12 || day < 1 ||
      day > 31 || hour > 23 || minute > 59 || second > 60 || zoneHours > 14 || zoneMinutes > 59) {
    return false;
  }
  // Days from the civil date (proleptic Gregorian), then the offset taken off.
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const int64_t days = era * 146097 + dayOfEra - 719468;
  const int64_t offset = (zoneHours * 3600 + zoneMinutes * 60) * (sign == '-' ? -1 : 1);
  *utcSeconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
  return true;
}

bool AddInFlightMatches(const AddInFlight& mark, const NX_SchemaTable& table, NX_Record& object) {
  int64_t created = 0;
  if (!QbTimeToUtcSeconds(TextOf(object, table, "TimeCreated").c_str(), &created) ||
      created < mark.sentUtc - SvrToHst::kClockAllowance) {
    return false;
  }
  if (IsListTable(table.GetId())) {
    return !mark.fullName.IsEmpty() && TextOf(object, table, "FullName") == mark.fullName;
  }
  return TextOf(object, table, "RefNumber") == mark.refNumber &&
         TextOf(object, table, EntityKeyField(table)) == mark.entityKey &&
         !mark.entityKey.IsEmpty() && NumberOf(object, table, "TxnDate") == mark.txnDate &&
         (mark.total.IsEmpty() || TotalOf(object, table) == mark.total);
}

NX_String SvrToHst::FullNameOf(NX_Status& status, const NX_SchemaTable& table,
                               NX_Record& record) {
  NX_String name = TextOf(record, table, "Name");
  int32_t parent = NumberOf(record, table, "ParentRef_RecId");
  NX_SchemaTable* schemaTable = m_schema.FindTableById(table.GetId());
  for (int32_t depth = 0; parent != 0 && schemaTable && depth < kMaxParentDepth; ++depth) {
    NX_Ptr<NX_Recordset> set =
        RS_RsForTableOrderByRecId(status, m_params.svrPath, schemaTable, parent);
    if (!set || set->IsEOF() || set->IsBOF()) return name;
    NX_Record& above = *set->GetRecord();
    // A parent QuickBooks knows carries its full name; a new one is named by its own parents.
    const NX_String full = TextOf(above, table, "FullName");
    if (!full.IsEmpty()) return full + ":" + name;
    name = TextOf(above, table, "Name") + ":" + name;
    parent = NumberOf(above, table, "ParentRef_RecId");
  }
  return name;
}

void SvrToHst::MarkAddInFlight(NX_Status& status, const NX_SchemaTable& table,
                               NX_Record& record) {
  AddInFlight mark;
  mark.tableId = table.GetId();
  mark.recId = RecordRecId(record);
  mark.sentUtc = plat::NowUtcMillis() / 1000;
  if (IsListTable(mark.tableId)) {
    mark.fullName = FullNameOf(status, table, record);
    if (status.Failed()) return;
  } else {
    mark.refNumber = TextOf(record, table, "RefNumber");
    mark.entityKey = TextOf(record, table, EntityKeyField(table));
    mark.txnDate = NumberOf(record, table, "TxnDate");
    mark.total = TotalOf(record, table);
  }
  SyncWorkSetAddInFlight(status, m_params.svrPath, mark);
  if (status.IsGood()) CommitServer(status);
}

bool SvrToHst::AdoptAddInFlight(NX_Status& status, QBSession& session, NX_SchemaTable& table,
                                NX_Recordset& set, const AddInFlight& mark) {
  NX_Record& record = *set.GetRecord();
  const int32_t recId = RecordRecId(record);
  const bool list = IsListTable(table.GetId());
  std::vector<std::pair<std::string, NX_String>> filters;
  if (list) {
    if (mark.fullName.IsEmpty()) return false;
    filters.emplace_back("FullName", mark.fullName);
  } else if (!mark.refNumber.IsEmpty()) {
    filters.emplace_back("RefNumber", mark.refNumber);
  } else {
    // No number to ask by: the transactions of its date.
    const NX_String day = NX_Date(mark.txnDate).Format("%Y-%m-%d");
    filters.emplace_back("TxnDateRangeFilter/FromTxnDate", day);
    filters.emplace_back("TxnDateRangeFilter/ToTxnDate", day);
  }
  LogPrintf("Svr->Hst <%s> RecId(%d) was sent to QuickBooks by a run that did not store the "
            "answer; asking QuickBooks for it.",
            table.GetName(), static_cast<int>(recId));
  QbQueryResult query;
  const QbTableBucket* found = query.QueryObjects(status, session, table, filters, true);
  if (status.Failed() || found == nullptr) return false;
  for (const std::unique_ptr<NX_Record>& object : found->records) {
    if (!AddInFlightMatches(mark, table, *object)) continue;
    QbAnswer answer;
    answer.key = GetQbKey(table, *object);
    answer.editSequence = TextOf(*object, table, "EditSequence");
    answer.timeCreated = TextOf(*object, table, "TimeCreated");
    answer.timeModified = TextOf(*object, table, "TimeModified");
    if (list) answer.name = TextOf(*object, table, "Name");
    answer.adopted = true;
    // The name or number the user knows the record by; a payment without one, by its date.
    const NX_String shown = list                        ? mark.fullName
                            : !mark.refNumber.IsEmpty() ? mark.refNumber
                                                        : NX_Date(mark.txnDate).FormatDate();
    LogPrintf("Svr->Hst <%s> RecId(%d) is in QuickBooks as ListID/TxnID(%s), created %s: taken "
              "over, not sent again.",
              table.GetName(), static_cast<int>(recId), answer.key.c_str(),
              answer.timeCreated.c_str());
    CurrentSyncHost().AddEvent(FormatString(
        "%s '%s' was already in QuickBooks from an interrupted sync; it was not sent again.",
        table.GetName(), shown.c_str()));
    Accepted(status, session, table, set, true, answer);
    return true;
  }
  LogPrintf("Svr->Hst <%s> RecId(%d) is not in QuickBooks; it is sent again.", table.GetName(),
            static_cast<int>(recId));
  return false;
}
