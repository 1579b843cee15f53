// A small conduit library for the host's tests: it records what the host passes it and what it
// did (to the file TOVALO_TEST_CONDUIT_RECORD names), asks a Yes/No question, and on Yes writes
// three invoices through a record set over MRX_Invoice; a failure goes to the HotSync log.
// OpenConduit answers TOVALO_TEST_CONDUIT_RESULT when it is set. Built without CfgConduit when
// TEST_CONDUIT_WITHOUT_CONFIG is defined.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "Conduit/ConduitMessages.h"
#include "Conduit/PalmOpeners.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/Schemas.h"
#include "platform/palm/palm_conduit_abi.h"
#include "platform/palm/syncmgr.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_msgbox.h"

namespace {

void Record(const std::string& line) {
  const char* path = std::getenv("TOVALO_TEST_CONDUIT_RECORD");
  if (!path || !*path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

std::string Field(const char* bytes, size_t size) {
  return std::string(bytes, strnlen(bytes, size));
}

// Three invoices through a record set over the Palm Invoice table.
bool WriteInvoices(NX_Status& status) {
  NX_SchemaTable* table = PdaSchema.FindTableById(8100);
  auto set = std::make_unique<NX_Recordset>(new NX_Filter(table, 8101));
  NX_TableCreate reference(nullptr, true);
  if (!set->Open(status, reference)) return false;
  const char* customers[] = {"Anna's Deli", "Baker & Sons", "Corner Shop"};
  for (int i = 0; i < 3 && status.IsGood(); ++i) {
    set->AddNew(status);
    set->FieldById(8101)->SetI32(i + 1);
    set->FieldById(8119)->SetString(("INV-" + std::to_string(i + 1)).c_str());
    set->FieldById(8112)->SetString(customers[i]);
    set->Update(status);
  }
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  set.reset();
  return status.IsGood();
}

}  // namespace

extern "C" {

uint32_t GetConduitVersion() {
  Record("version");
  return 0x0105;
}

int32_t GetConduitName(char* name, uint16_t* size) {
  const char text[] = "Tovalo Test Conduit";
  if (!name || !size || *size < sizeof text) return -1;
  std::memcpy(name, text, sizeof text);
  return 0;
}

int32_t GetConduitInfo(int32_t type, void* request, void* out, uint32_t* outSize) {
  if (type == kPalmConduitInfoName) {
    const auto* info = static_cast<const PalmConduitRequestInfo*>(request);
    Record("info 0 request " + std::to_string(info ? info->version : 0) + " " +
           std::to_string(info ? info->size : 0) + " out " +
           std::to_string(outSize ? *outSize : 0));
    const char text[] = "Tovalo Test Conduit";
    if (!out || !outSize || *outSize < sizeof text) return -1;
    std::memcpy(out, text, sizeof text);
    return 0;
  }
  Record("info " + std::to_string(type) + " out " + std::to_string(outSize ? *outSize : 0));
  if (!out || !outSize || *outSize < 4) return -1;
  const uint32_t value = type == kPalmConduitInfoFrameworkVersion ? 0x0200 : 1;
  std::memcpy(out, &value, 4);
  return 0;
}

int32_t OpenConduit(void* /*progress*/, PalmSyncProperties* properties) {
  static std::once_flag once;
  std::call_once(once, [] {
    plat::UseSafeMessageBoxDefaults();
    BuildSchemas(AP_ConduitOpeners());
    AP_ConduitAddMessageRows();
  });
  Record("open user " + Field(properties->userName, sizeof properties->userName));
  uint32_t conduit = 0;
  if (SyncRegisterConduit(&conduit) != SYNC_OK) return 1;
  std::unique_ptr<plat::DriverScript> script = plat::DriverScript::FromEnvironment(
      "TovaloTestConduit",
      [](const std::string& report) { LogPrintf("Driver script: %s", report.c_str()); });
  const int32_t answer =
      MsgBoxNoOwner("Write three invoices to the handheld?", "Tovalo HotSync Msg", NX_MB_YESNO);
  Record(std::string("box ") + (answer == NX_IDYES ? "yes" : "no"));
  NX_Status status;
  // Like the system's conduit, it adds a HotSync log entry only for a problem.
  if (answer == NX_IDYES && WriteInvoices(status)) {
    Record("wrote 3 invoices to MRX_Invoice");
  } else if (status.Failed()) {
    HsLogAddEntry(("Tovalo - failed: " + std::string(status.Description().c_str())).c_str(), -1, 1);
  } else {
    Record("nothing written");
  }
  const int32_t unregistered = SyncUnRegisterConduit(conduit);
  const char* result = std::getenv("TOVALO_TEST_CONDUIT_RESULT");
  if (result && *result) return std::atoi(result);
  return status.Failed() ? 1 : unregistered;
}

#ifndef TEST_CONDUIT_WITHOUT_CONFIG
int32_t CfgConduit(int32_t kind, PalmConfigInfo* info, uint32_t* /*size*/) {
  Record("config " + std::to_string(kind) + " user " +
         Field(info->userName, sizeof info->userName));
  return 0;
}
#endif

}  // extern "C"
