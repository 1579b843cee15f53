// The write-back journal replayed from arbitrary bytes against a small device store: the
// replay may refuse the journal, but never crashes, never reads past the file, and touches no
// Palm database but those of the tables its entries name.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Conduit/AP_PalmPdaToUsr.h"
#include "Conduit/NX_DbPalm.h"
#include "Conduit/PalmOpeners.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "datamodel/Schemas.h"
#include "platform/palm/plat_palm_host.h"
#include "platform/palm/syncmgr.h"
#include "testing/fuzz/FuzzFolder.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

std::string g_folder;

// Ends the device work before the folder goes.
void End() {
  plat::PalmEndDeviceWork();
}

// A database's records as the Sync Manager gives them (empty with a marker when missing).
std::vector<std::string> Contents(const NX_SchemaTable& table) {
  uint8_t handle = 0;
  if (SyncOpenDB(NX_PalmDatabaseName(table).c_str(), 0, &handle, SYNC_MODE_READ) != SYNC_OK) {
    return {"<none>"};
  }
  std::vector<std::string> records;
  uint16_t count = 0;
  SyncGetDBRecordCount(handle, &count);
  std::vector<uint8_t> buffer(65536);
  for (uint32_t i = 0; i < count; ++i) {
    SyncRecordBlock block{handle, 0, i, 0, buffer.data(), 65536, 0};
    if (SyncReadRecordByIndex(&block) != SYNC_OK) std::abort();
    records.push_back(std::to_string(block.recordId) + "/" + std::to_string(block.attributes) + "/" +
                      std::string(buffer.begin(), buffer.begin() + block.returnedSize));
  }
  SyncCloseDB(handle);
  return records;
}

// The small store: two tables with records, one of them marked.
void MakeStore() {
  for (NX_SchemaTable* t = PdaSchema.GetFirstTable(); t; t = t->GetNext()) {
    SyncDeleteDB(NX_PalmDatabaseName(*t).c_str(), 0);
  }
  for (int32_t tableId : {2100, 8100}) {
    NX_Status status;
    NX_PalmTable palm(PdaSchema.FindTableById(tableId));
    if (!palm.Open(status)) std::abort();
    for (int32_t recId = 1; recId <= 2; ++recId) {
      NX_Record record(palm.Table());
      record.FieldById(tableId + 1, true)->SetI32(recId);
      if (palm.InsertRecord(status, record, recId == 2) == 0) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    BuildSchemas(AP_ConduitOpeners());
    static const tovalo::testing::FuzzFolder folder("palm-writeback-fuzz");
    g_folder = folder.Path();
    const bool begun = plat::PalmBeginDeviceWork(g_folder + "/store", "Fuzz") == SYNC_OK;
    std::atexit(&End);
    return begun;
  }();
  if (!ready) std::abort();
  MakeStore();
  // The tables the entries name, walked as the replay walks them.
  std::set<int32_t> named;
  for (size_t at = 0; at + 16 <= size;) {
    named.insert(static_cast<int32_t>(GetU32BE(data + at + 8)));
    const uint64_t length = GetU32BE(data + at + 12);
    if (length > size - at - 16) break;
    at += 16 + static_cast<size_t>(length);
  }
  std::vector<std::vector<std::string>> before;
  for (NX_SchemaTable* t = PdaSchema.GetFirstTable(); t; t = t->GetNext()) {
    before.push_back(Contents(*t));
  }
  const std::string tfr = g_folder + "/HotSync_Fuzz_PdaToUsr.tfr";
  AP_PalmPdaToUsr upload(PdaSchema, NX_Path(tfr.c_str()));
  if (FILE* file = std::fopen(upload.JournalPath().CStr(), "wb")) {
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
  } else {
    std::abort();
  }
  NX_Status status;
  upload.WriteBack(status);
  size_t i = 0;
  for (NX_SchemaTable* t = PdaSchema.GetFirstTable(); t; t = t->GetNext(), ++i) {
    if (named.count(t->GetId()) == 0 && Contents(*t) != before[i]) std::abort();
  }
  return 0;
}
