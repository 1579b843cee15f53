// A Palm table opened over arbitrary device bytes: the input gives the MRX_Control database's
// application-info block, its two index records and one data record, each but the last led by
// a big-endian 16-bit length. The database is written through the Sync Manager stand-in, the
// table opened without create, and its first index walked: every record it names is read. A
// damaged database is refused; nothing reads out of bounds.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Conduit/NX_DbPalm.h"
#include "Conduit/PalmOpeners.h"
#include "datamodel/Schemas.h"
#include "platform/palm/plat_palm_host.h"
#include "platform/palm/syncmgr.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

// The next part of the input: a 16-bit length and that many bytes (the rest when last).
std::vector<uint8_t> Part(const uint8_t*& data, size_t& size, bool last) {
  size_t length = size;
  if (!last) {
    if (size < 2) return {};
    length = std::min<size_t>((size_t{data[0]} << 8) | data[1], size - 2);
    data += 2;
    size -= 2;
  }
  std::vector<uint8_t> part(data, data + length);
  data += length;
  size -= length;
  return part;
}

// The store folder, removed with its files when the process ends.
std::string g_store;

void RemoveTree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") RemoveTree(path + "/" + name);
    }
    closedir(dir);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void EndStore() {
  plat::PalmEndDeviceWork();
  RemoveTree(g_store);
}

bool Write(uint8_t handle, std::vector<uint8_t> bytes) {
  SyncRecordBlock block{handle, 0, 0, 0, bytes.data(), static_cast<uint32_t>(bytes.size()), 0};
  return SyncWriteRec(&block) == SYNC_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    BuildSchemas(AP_ConduitOpeners());
    char folder[] = "/tmp/tovalo-palm-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    g_store = folder;
    const bool begun = plat::PalmBeginDeviceWork(folder, "Fuzz") == SYNC_OK;
    std::atexit(&EndStore);
    return begun;
  }();
  if (!ready) std::abort();
  const std::vector<uint8_t> appInfo = Part(data, size, false);
  const std::vector<uint8_t> first = Part(data, size, false);
  const std::vector<uint8_t> second = Part(data, size, false);
  const std::vector<uint8_t> record = Part(data, size, true);
  SyncDeleteDB("MRX_Control", 0);
  SyncCreateBlock create{NX_PALM_CREATOR, 0, 0, "MRX_Control", 0, 0};
  uint8_t handle = 0;
  if (SyncCreateDB(&create, &handle) != SYNC_OK) std::abort();
  const bool written = Write(handle, first) && Write(handle, second) && Write(handle, record) &&
                       SyncWriteDBAppInfoBlock(handle, appInfo.data(),
                                               static_cast<uint32_t>(appInfo.size())) == SYNC_OK;
  SyncCloseDB(handle);
  if (!written) return 0;

  NX_SchemaTable* schemaTable = PdaSchema.FindTableById(100);
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  NX_Status status;
  const NX_TableCreate reference(schemaTable, false);
  NX_Ptr<NX_DbTable> table(AP_OpenPalmTable(status, reference));
  if (status.IsGood()) {
    NX_DbIndex* index = table->Indexes().GetAt(0);
    const int32_t count = index->GetCount(status);
    for (int32_t i = 0; i < count && status.IsGood(); ++i) {
      const int32_t slotId = index->SlotIdAt(status, i);
      NX_Record read(table.Get());
      if (status.IsGood()) table->Read(status, slotId, read);
    }
  }
  // A failure leaves the table closed.
  if (status.Failed() && static_cast<NX_DbPalmConduit*>(table.Get())->Handle() != 0) std::abort();
  return 0;
}
