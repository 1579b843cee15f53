// Opens arbitrary bytes as a database file: the directory is read and checked, every record
// slot of every table is read and decoded, and a record is inserted and removed again, so the
// placement of slots runs over whatever free list the bytes hold. Nothing may crash, read or
// write outside memory, or hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/fuzz/FuzzSchema.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

std::string FuzzFilePath() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/tovalo-fuzz-" +
           std::to_string(getpid()) + ".mrx";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzFilePath();
  {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  NX_Status status;
  NX_DbDbTableCreate reference(&tovalo::fuzz::FuzzTable(), NX_Path(path.c_str()), false);
  {
    NX_PtrArray& tables = NX_DbTable::OpenTableList();
    NX_AutoLock lock(tables.GetLock());
    NX_Ptr<NX_DbTable> table(NX_DbFileTableOpen(status, reference));
    if (table && status.IsGood()) {
      NX_DbFile* db = table->AsFileTable()->Database();
      // Every slot of every table.
      for (const NX_Ptr<NX_DbTableSlot>& slot : db->Header()->TableSlots()) {
        for (int32_t i = 0; i < slot->SlotCount(); ++i) {
          NX_Status read;
          db->RecordReadAt(read, slot.Get(), i);
        }
      }
      // Records of the table, and a change.
      const int32_t count = table->RecordCount(status);
      for (int32_t i = 0; i < count && table->AsFileTable()->Database(); ++i) {
        NX_Status read;
        NX_Record record(table.Get());
        table->ReadAt(read, i, record);
      }
      if (table->AsFileTable()->Database()) {
        NX_Record record(table.Get());
        record.FieldById(2, true)->SetString("fuzz");
        NX_Status change;
        if (table->Insert(change, record)) table->Remove(change, record);
      }
    }
  }
  std::remove(path.c_str());
  return 0;
}
