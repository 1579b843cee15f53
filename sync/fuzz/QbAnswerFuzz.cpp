// Arbitrary answer texts from the request processor, read by every exchange that reads one: the
// full query, the company query, the query of one object and an Add request. Never a crash; an
// exchange that succeeds leaves records that belong to their tables, a single object with a
// value for every field, and a failed request changes nothing.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/qb/plat_qb_scripted.h"
#include "sync/QbQuery.h"
#include "sync/QbTxnRequest.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string& WorkFolder() {
  static std::string folder;
  return folder;
}

// The debug copies go to a folder of their own, made once and removed at the end.
void SetUp() {
  static const bool done = [] {
    BuildSchemas();
    std::string folder = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    folder += "/tovalo-qb-answer-fuzz-XXXXXX";
    std::vector<char> name(folder.begin(), folder.end());
    name.push_back('\0');
    Require(mkdtemp(name.data()) != nullptr);
    WorkFolder() = name.data();
    plat::SetWorkFolder(WorkFolder());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkFolder(), ignored);
    });
    return true;
  }();
  (void)done;
}

void RequireRecordsOfTheirTables(const QbQueryResult& result) {
  for (const auto& bucket : result.Buckets()) {
    Require(bucket->table != nullptr && bucket->table->QbxmlTable() != nullptr);
    for (const auto& record : bucket->records) {
      for (NX_FieldValue* value = record->GetFirstField(); value; value = value->GetNext()) {
        Require(value->Definition()->GetTable() == bucket->table);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUp();
  const std::string answer(reinterpret_cast<const char*>(data), size);
  plat::qb::ScriptedQuickBooks quickbooks;
  quickbooks.SetStanding(plat::qb::ScriptedCall::kVersions,
                         plat::qb::ScriptedResult::Versions(std::vector<std::string>{"CA2.0"}));
  quickbooks.SetStanding(plat::qb::ScriptedCall::kProcessRequest,
                         plat::qb::ScriptedResult::Response(answer));
  plat::qb::ScopedProcessorFactory installed(quickbooks);

  {
    QbQueryResult result;
    NX_Status status;
    result.RunFullQuery(status, "Company.QBW", NX_Date(0), NX_Date(0), NX_Date(0), NX_Date(0));
    RequireRecordsOfTheirTables(result);
    result.RunCompanyQuery(status, "Company.QBW");
    RequireRecordsOfTheirTables(result);
  }
  for (int32_t tableId : {1900, 2900}) {
    NX_SchemaTable& table = *SvrSchema.TableForId(tableId);
    QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
    QbQueryResult result;
    NX_Record record;
    NX_Status status;
    if (result.QuerySingleObject(status, session, table, "80000001-1", record)) {
      int32_t values = 0;
      for (NX_FieldValue* value = record.GetFirstField(); value; value = value->GetNext()) ++values;
      Require(status.IsGood() && values == table.FieldCount());
    }
  }
  {
    NX_SchemaTable& customers = *SvrSchema.TableForId(1900);
    NX_Record record;
    record.FieldByDef(customers.FindFieldByName("SyncFlags"), true)->SetI32(0x10);
    record.FieldByDef(customers.FindFieldByName("Name"), true)->SetString("Smith");
    QbTxnRequest request;
    request.op = NX_QBOP_ADD_RQ;
    request.requestId = 7;
    request.qbKey = "unchanged";
    QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
    NX_Status status;
    request.Send(status, session, "Company.mrx", customers, record);
    // A failed exchange changes nothing of the request.
    if (status.Failed()) Require(request.qbKey == "unchanged" && request.editSequence.IsEmpty());
  }
  NX_Status::ThreadStatus().Reset();
  return 0;
}
