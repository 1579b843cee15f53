// Step 1's driver: the history settings, the full query, the walk over the tables and the
// company's LastReadDateTime.
#include "sync/HstToSvr.h"

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/RecordsetHelpers.h"
#include "platform/os/plat_process.h"
#include "sync/QbQuery.h"
#include "sync/SyncWork.h"
#include "sync/SyncHistory.h"

namespace {

constexpr int32_t kUserConfigTable = 300;
constexpr int32_t kUserName = 305;
constexpr int32_t kUserCompany = 307;
constexpr int32_t kQBCompanyTable = 700;
constexpr int32_t kLastReadDateTime = 707;
constexpr int32_t kCompanyBarcode = 713;

constexpr int32_t kCompanyData = 1700;
constexpr int32_t kCombinedTerms = 1500;
constexpr int32_t kDateDrivenTerms = 2500;
constexpr int32_t kStandardTerms = 6700;
constexpr int32_t kSalesTax = 4100;
constexpr int32_t kSalesTaxGroup = 4300;
constexpr int32_t kSalesTaxGroupLine = 4500;
constexpr int32_t kSalesTaxComb = 4700;

// The history fields of UserConfig, in the order of HistoryDates.
constexpr int32_t kHistoryFields[4] = {348, 371, 380, 446};

constexpr int32_t kStepTables[] = {
    1700, 1100, 1300, 1900, 2300, 2100, 4100, 4300, 4500, 4700, 3100, 3300, 3700,
    3900, 5300, 5100, 2900, 3000, 4900, 3500, 5500, 5900, 6100, 6300, 6500, 2500,
    6700, 1500, 6900, 7100, 8100, 8300, 7700, 7900, 8500, 8700, 7300, 7500,
};

const char kStopped[] = "Action stopped by user.";

int32_t NumberOf(NX_Record& record, int32_t fieldId) {
  const NX_FieldValue* value = record.FieldById(fieldId, false);
  return value ? value->GetI32() : 0;
}

// The record's value of the field of that name in the table; null when either lacks it.
const NX_FieldValue* ValueNamed(const NX_SchemaTable& table, NX_Record& record, const char* name) {
  const NX_SchemaField* field = table.FindFieldByName(name);
  return field ? record.FieldByDef(field, false) : nullptr;
}

// Sets the value of the combined table's field of that name from a source value.
void CopyNamed(const NX_SchemaTable& combined, NX_Record& to, const char* name,
               const NX_FieldValue* from) {
  const NX_SchemaField* field = combined.FindFieldByName(name);
  if (field && from) to.FieldByDef(field, true)->Assign(*from);
}

// The records of a source of a combined table: the bucket's, read back when packed (the
// sources are short lists), or an empty list.
class SourceRecords {
 public:
  SourceRecords(const QbQueryResult& result, int32_t tableId) {
    const QbTableBucket* bucket = result.FindBucket(tableId);
    if (bucket == nullptr) return;
    m_records = &bucket->records;
    if (bucket->packed.Count() == 0) return;
    for (size_t i = 0; i < bucket->packed.Count(); ++i) {
      m_unpacked.push_back(bucket->packed.Record(i));
    }
    m_records = &m_unpacked;
  }
  SourceRecords(const SourceRecords&) = delete;
  SourceRecords& operator=(const SourceRecords&) = delete;
  const QbRecords& operator*() const { return *m_records; }
  const QbRecords* operator->() const { return m_records; }

 private:
  QbRecords m_unpacked;
  const QbRecords* m_records = &m_unpacked;
};

// The tables whose records make the combined tables; kept until the end of the merge.
bool IsCombinedSource(int32_t tableId) {
  return tableId == kDateDrivenTerms || tableId == kStandardTerms || tableId == kSalesTax ||
         tableId == kSalesTaxGroup || tableId == kSalesTaxGroupLine;
}

}  // namespace

bool IsHstToSvrTable(int32_t tableId) {
  for (int32_t id : kStepTables) {
    if (id == tableId) return true;
  }
  return false;
}

HstToSvr::HstToSvr(const NX_Schema& schema) : m_schema(schema) {}

HstToSvr::~HstToSvr() = default;

void HstToSvr::Run(NX_Status& status, const SyncStepParams& params) {
  if (params.qbFilePath.IsEmpty() || !Begin(status, params)) return;
  const HistoryDates dates = ReadMaxHistory(status);
  if (status.Failed()) return;
  const bool barcodeFromName = BarcodeFromName(status);
  if (status.Failed()) return;

  if (!status.Progress("Querying QuickBooks for data changes.", 1, 100)) {
    status.SetDescription(kStopped);
    return;
  }
  QbQueryResult result;
  result.KeepPacked(true);
  result.RunFullQuery(status, m_params.qbFilePath, dates.creditMemo, dates.estimate, dates.invoice,
                      dates.purchaseOrder);
  if (status.Failed()) return;
  // The answer's text and the parse's work are freed: their pages go back before the merge.
  plat::ReturnFreedMemory();
  MergeTables(status, result, barcodeFromName);
  if (!CommitServer(status)) return;

  // LastReadDateTime follows the data it stands for.
  LogPrintf("Updating last sync date time.");
  UpdateLastReadDateTime(status);
  if (status.IsGood() && m_admDb->Commit(status, true)) {
    LogPrintf("Completed updating Svr from QuickBooks query result.");
  }
}

void HstToSvr::Merge(NX_Status& status, const SyncStepParams& params, QbQueryResult& result) {
  if (!Begin(status, params)) return;
  const bool barcodeFromName = BarcodeFromName(status);
  if (status.IsGood()) MergeTables(status, result, barcodeFromName);
  CommitServer(status);
}

bool HstToSvr::Begin(NX_Status& status, const SyncStepParams& params) {
  m_params = params;
  m_lookups.clear();
  // Both databases stay open for the run, so each table's record sets find them loaded and
  // the commits at the end reach the files the step wrote.
  m_svrDb = OpenSharedDatabase(status, m_params.svrPath, true);
  m_admDb = m_svrDb ? OpenSharedDatabase(status, m_params.admPath, true) : nullptr;
  if (!m_admDb) return false;
  m_control = std::make_unique<ControlTableRs>(m_schema);
  return m_control->Open(status, m_params.svrPath);
}

bool HstToSvr::CommitServer(NX_Status& status) {
  // Committed whatever happened: what was merged is sound, and the runner's end of its cache
  // use would write it anyway.
  m_lookups.clear();
  NX_Status committed;
  m_svrDb->Commit(committed, true);
  if (status.IsGood() && committed.Failed()) status = committed;
  return status.IsGood();
}

void HstToSvr::MergeTables(NX_Status& status, QbQueryResult& result, bool barcodeFromName) {
  // Every record of the answer is compared, by each index of its table, with the records
  // beside its place: for the run the server database keeps the keys of them all rather than
  // read records from the file again and again.
  size_t records = 0;
  for (const auto& bucket : result.Buckets()) records += bucket->Count();
  NX_DbBudgetRaise raise(m_svrDb->MemoryBudget(),
                         static_cast<int64_t>(records) * kHstToSvrKeptKeyBytes);
  int32_t count = 0;
  NX_SchemaIterator<NX_SchemaTable> it;
  for (m_schema.GetTableIterator(it); it.Get(); it.Next()) {
    if (IsHstToSvrTable(it.Get()->GetId())) ++count;
  }
  m_leftOut.clear();
  for (const QbLeftOut& leftOut : result.LeftOut()) {
    m_leftOut[leftOut.tableId].push_back(leftOut.key);
  }
  LogPrintf("Hst->Svr. Begin updating Svr from QuickBooks query result.");
  // The new records' ids in runs: one write of the Control record a run, not one a record.
  m_control->BeginRuns(kControlRecIdRun);
  MergeEachTable(status, result, barcodeFromName, count);
  NX_Status ended;
  if (!m_control->EndRuns(ended) && status.IsGood()) status = ended;
}

void HstToSvr::MergeEachTable(NX_Status& status, QbQueryResult& result, bool barcodeFromName,
                              int32_t count) {
  int32_t done = 0;
  NX_SchemaIterator<NX_SchemaTable> it;
  for (m_schema.GetTableIterator(it); it.Get() && status.IsGood(); it.Next()) {
    NX_SchemaTable& table = *it.Get();
    const int32_t tableId = table.GetId();
    if (!IsHstToSvrTable(tableId)) continue;
    // The company's record left out: the stored one stays (nothing stands in for it).
    if (tableId == kCompanyData && m_leftOut.count(tableId) > 0) continue;
    const NX_String text =
        FormatString("Writing QuickBooks '%s' records into Tovalo.", table.GetName());
    if (!status.Progress(text.c_str(), ++done, count)) {
      status.SetDescription(kStopped);
      return;
    }
    QbRecords combined;
    QbRecords* records = &combined;
    QbTableBucket* bucket = nullptr;
    if (tableId == kCombinedTerms) {
      BuildCombinedTable(table, combined, kDateDrivenTerms,
                         *SourceRecords(result, kDateDrivenTerms), nullptr, nullptr);
      BuildCombinedTable(table, combined, kStandardTerms, *SourceRecords(result, kStandardTerms),
                         nullptr, nullptr);
    } else if (tableId == kSalesTaxComb) {
      const SourceRecords taxItems(result, kSalesTax);
      const SourceRecords lines(result, kSalesTaxGroupLine);
      BuildCombinedTable(table, combined, kSalesTax, *taxItems, nullptr, nullptr);
      BuildCombinedTable(table, combined, kSalesTaxGroup, *SourceRecords(result, kSalesTaxGroup),
                         lines.operator->(), taxItems.operator->());
    } else if ((bucket = result.FindBucket(tableId)) != nullptr) {
      records = &bucket->records;
    }
    if (bucket != nullptr && bucket->packed.Count() > 0) {
      // A table at a time: its packed records are read as the merge comes to them, and go
      // with the table unless a combined table still needs them.
      WriteTable(status, table, bucket->packed, barcodeFromName);
      if (!IsCombinedSource(tableId)) bucket->packed.Clear();
    } else {
      WriteTable(status, table, *records, barcodeFromName);
    }
  }
  // The texts the 8-bit form could not hold, which step 6 must not send back; those of the
  // records left out stay as the stored versions have them.
  if (status.IsGood()) {
    std::vector<std::pair<int32_t, NX_String>> kept;
    for (const QbLeftOut& leftOut : result.LeftOut()) {
      kept.emplace_back(leftOut.tableId, leftOut.key);
    }
    SyncWorkReplaceLossyTexts(status, m_params.svrPath, result.LossyTexts(), kept);
  }
  // What the tables' merges freed goes back rather than stay with the process for the rest of
  // the run. Not after each table: the next one would fault the same pages in again (a table's
  // merge reuses what the one before freed; the peak stays the same).
  plat::ReturnFreedMemory();
}

HstToSvr::HistoryDates HstToSvr::ReadMaxHistory(NX_Status& status) {
  int32_t codes[4] = {HISTORY_NONE, HISTORY_NONE, HISTORY_NONE, HISTORY_NONE};
  NX_String users[4];
  NX_Ptr<NX_Recordset> set = RS_RsForTable(
      status, m_params.admPath, RS_SchemaTableForId(status, m_schema, kUserConfigTable), -1);
  for (; set && status.IsGood() && !set->IsBOF() && !set->IsEOF(); set->MoveNext(status)) {
    NX_Record& user = *set->GetRecord();
    if (NumberOf(user, kUserCompany) != m_params.companyRecId) continue;
    for (int kind = 0; kind < 4; ++kind) {
      const int32_t code = NumberOf(user, kHistoryFields[kind]);
      if (code <= codes[kind]) continue;
      codes[kind] = code;
      const NX_FieldValue* name = user.FieldById(kUserName, false);
      users[kind] = name ? name->Text() : NX_String();
    }
  }
  if (status.Failed()) return {};
  LogPrintf(
      "Max history settings: CreditMemo='%s' User='%s', Estimate='%s' User='%s', "
      "Invoice='%s' User='%s', PurchaseOrder='%s' User='%s'",
      MaxHistoryName(codes[0]), users[0].c_str(), MaxHistoryName(codes[1]), users[1].c_str(),
      MaxHistoryName(codes[2]), users[2].c_str(), MaxHistoryName(codes[3]), users[3].c_str());
  return {NX_Date(MaxHistoryStartDate(codes[0])), NX_Date(MaxHistoryStartDate(codes[1])),
          NX_Date(MaxHistoryStartDate(codes[2])), NX_Date(MaxHistoryStartDate(codes[3]))};
}

bool HstToSvr::BarcodeFromName(NX_Status& status) {
  NX_Ptr<NX_Recordset> company = RS_RsForTableOrderByRecId(
      status, m_params.admPath, RS_SchemaTableForId(status, m_schema, kQBCompanyTable),
      m_params.companyRecId);
  return company && status.IsGood() && NumberOf(*company->GetRecord(), kCompanyBarcode) == 0;
}

void HstToSvr::BuildCombinedTable(NX_SchemaTable& combined, QbRecords& out, int32_t sourceTableId,
                                  const QbRecords& source, const QbRecords* taxLines,
                                  const QbRecords* taxItems) const {
  const NX_SchemaTable* sourceTable = m_schema.FindTableById(sourceTableId);
  if (!sourceTable) return;
  const NX_SchemaTable* lineTable = m_schema.FindTableById(kSalesTaxGroupLine);
  const NX_SchemaTable* taxTable = m_schema.FindTableById(kSalesTax);
  for (const std::unique_ptr<NX_Record>& from : source) {
    auto record = std::make_unique<NX_Record>();
    for (const char* name : {"ListID", "EditSequence", "Name", "IsActive"}) {
      CopyNamed(combined, *record, name, ValueNamed(*sourceTable, *from, name));
    }
    if (combined.GetId() == kCombinedTerms) {
      const int32_t type = sourceTableId == kStandardTerms ? 21 : 22;
      record->FieldByDef(combined.FindFieldByName("TermsType"), true)->SetI32(type);
    } else if (sourceTableId == kSalesTax) {
      record->FieldByDef(combined.FindFieldByName("ItemSalesTaxType"), true)->SetI32(8);
      CopyNamed(combined, *record, "TaxRate", ValueNamed(*sourceTable, *from, "TaxRate"));
    } else if (taxLines && taxItems && lineTable && taxTable) {
      // A group's rate: the sum of the rates of the tax items its lines name.
      record->FieldByDef(combined.FindFieldByName("ItemSalesTaxType"), true)->SetI32(9);
      const NX_FieldValue* groupKey = ValueNamed(*sourceTable, *from, "ListID");
      double rate = 0;
      for (const std::unique_ptr<NX_Record>& line : *taxLines) {
        const NX_FieldValue* header = ValueNamed(*lineTable, *line, "HeaderRef_ListId");
        const NX_FieldValue* item = ValueNamed(*lineTable, *line, "ItemSalesTaxRef_ListId");
        if (!groupKey || !header || !item || header->Compare(*groupKey) != 0) continue;
        for (const std::unique_ptr<NX_Record>& tax : *taxItems) {
          const NX_FieldValue* key = ValueNamed(*taxTable, *tax, "ListID");
          if (!key || key->Compare(*item) != 0) continue;
          const NX_FieldValue* taxRate = ValueNamed(*taxTable, *tax, "TaxRate");
          if (taxRate) rate += taxRate->GetDouble();
          break;
        }
      }
      record->FieldByDef(combined.FindFieldByName("TaxRate"), true)->SetDouble(rate);
    }
    out.push_back(std::move(record));
  }
}

void HstToSvr::UpdateLastReadDateTime(NX_Status& status) {
  NX_Ptr<NX_Recordset> company = RS_RsForTableOrderByRecId(
      status, m_params.admPath, RS_SchemaTableForId(status, m_schema, kQBCompanyTable),
      m_params.companyRecId);
  if (!company) return;
  company->GetRecord()->FieldById(kLastReadDateTime, true)->SetI32(NX_Date::NowSeconds());
  company->Update(status);
}
