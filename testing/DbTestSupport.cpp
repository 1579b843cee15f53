/*
 * Supplies database tests with a folder, access to stored index rows and checks on the resulting
 * files. Row edits follow one path: read the row, decode it through a view, let a callback change
 * the entries, then encode and write it back. TestSlotIndex inserts and removes through that path
 * and caches no entries, so the stored row is its single source for lookups.
 */
#include "testing/DbTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "NX_Common_V1/NX_DbCheck.h"
#include "platform/os/plat_folders.h"

namespace tovalo::testing {

DbTestFolder::DbTestFolder() {
#ifdef NX_BUILD_PDA
  plat::SetDeviceRoot(m_folder.Path());
#endif
}

DbTestFolder::~DbTestFolder() {
#ifdef NX_BUILD_PDA
  plat::SetDeviceRoot("");
#endif
}

NX_Path DbTestFolder::SystemPath(const std::string& name) const {
#ifdef NX_BUILD_PDA
  // The leading backslash roots the name at the device root set by the constructor: "a.db" becomes
  // "\a.db".
  return NX_Path(("\\" + name).c_str());
#else
  return NX_Path(m_folder.File(name).c_str());
#endif
}

std::vector<uint8_t> IndexRowBytes(NX_DbTable& table, int32_t position) {
  NX_Status status;
  NX_Ptr<NX_DbIndexRow> row = table.NewIndexRow();
  if (!table.IndexRowRead(status, position, *row)) return {};
  return row->CopyBytes();
}

std::vector<uint32_t> IndexRowEntries(NX_DbTable& table, int32_t position) {
  const std::vector<uint8_t> bytes = IndexRowBytes(table, position);
  NX_DbIndexRowView view{bytes.data(), static_cast<int32_t>(bytes.size()), table.HostByteOrder()};
  // Callers get the same empty list for an invalid row as for a valid row with no entries.
  if (!view.IsValid()) return {};
  std::vector<uint32_t> entries(view.Count());
  for (uint32_t i = 0; i < view.Count(); ++i) entries[i] = view.Entry(static_cast<int32_t>(i));
  return entries;
}

bool EditIndexRow(NX_Status& status, NX_DbTable& table, int32_t position,
                  const std::function<void(std::vector<uint32_t>& entries)>& editor) {
  NX_Ptr<NX_DbIndexRow> row = table.NewIndexRow();
  if (!table.IndexRowRead(status, position, *row)) return false;
  NX_DbIndexRowView view{row->Data(), row->Length(), table.HostByteOrder()};
  // Leaves before the editor runs, so nothing is written over a row that cannot be decoded.
  if (!view.IsValid()) {
    status.SetDescription("test index row is damaged");
    return false;
  }
  const uint32_t indexId = view.IndexId();
  // Capacity never shrinks here. It doubles until the entries fit, starting at 50 when it was
  // zero: a 51st entry in a row of 50 raises it to 100.
  uint32_t capacity = view.Capacity();
  std::vector<uint32_t> entries(view.Count());
  for (uint32_t i = 0; i < view.Count(); ++i) entries[i] = view.Entry(static_cast<int32_t>(i));
  editor(entries);
  while (entries.size() > capacity) capacity = capacity ? capacity * 2 : 50;
  // Sized by capacity, not by entry count, so the row is resized only when its length differs from
  // that.
  const int32_t size = NX_DbIndexRowView::kHeaderSize + 4 * static_cast<int32_t>(capacity);
  if (size != row->Length() && !table.IndexRowResize(status, position, size, *row)) return false;
  // Zero filling gives the unused slots after the last entry a defined value.
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  const bool host = table.HostByteOrder();
  // Words 0 to 2 hold the index id, capacity and count, and entries start at word 3, all in the
  // table's byte order so that a view can decode them.
  NX_DbPutRowWord(bytes.data(), 0, indexId, host);
  NX_DbPutRowWord(bytes.data(), 1, capacity, host);
  NX_DbPutRowWord(bytes.data(), 2, static_cast<uint32_t>(entries.size()), host);
  for (size_t i = 0; i < entries.size(); ++i) {
    NX_DbPutRowWord(bytes.data(), 3 + static_cast<int32_t>(i), entries[i], host);
  }
  return table.IndexRowCopyIn(status, *row, 0, bytes.data(), size) &&
         table.IndexRowWrite(status, position, *row);
}

// ---- TestSlotIndex ----

void TestSlotIndex::Insert(NX_Status& status, NX_Record& record) {
  if (!Includes(record)) return;
  const auto slotId = static_cast<uint32_t>(NX_DbTable::UniqueIdOf(record));
  EditIndexRow(status, *GetTable(), RowPosition(),
               [slotId](std::vector<uint32_t>& entries) { entries.push_back(slotId); });
}

void TestSlotIndex::Remove(NX_Status& status, NX_Record& record) {
  // The filter is not asked here, so a record that stopped matching after its insertion is still
  // removed. One matching entry is erased; if there is none, the entries stay as they were.
  const auto slotId = static_cast<uint32_t>(NX_DbTable::UniqueIdOf(record));
  EditIndexRow(status, *GetTable(), RowPosition(), [slotId](std::vector<uint32_t>& entries) {
    auto found = std::find(entries.begin(), entries.end(), slotId);
    if (found != entries.end()) entries.erase(found);
  });
}

int32_t TestSlotIndex::SlotIdAt(NX_Status& status, int32_t position) {
  // Each lookup reads the whole row again and so sees edits made directly through EditIndexRow. An
  // unreadable row yields no entries, which makes every position answer -1.
  std::vector<uint32_t> entries = IndexRowEntries(*GetTable(), RowPosition());
  if (position < 0 || position >= static_cast<int32_t>(entries.size())) return -1;
  return static_cast<int32_t>(entries[static_cast<size_t>(position)]);
}

int32_t CheckDatabaseFile(const DbTestFolder& folder, NX_Schema& schema, const NX_Path& database,
                          std::string* report) {
  // A checker that writes its report to a file, as the application's validation does.
  class ReportCheck : public NX_DbCheck {
   public:
    explicit ReportCheck(const NX_Path& path) {
      NX_Status status;
      EXPECT_TRUE(ReportFile().OpenPath(status, path, "w+b")) << status.Description().c_str();
    }
  };
  int32_t errors = -1;
  {
    // The inner scope destroys the checker before its report is read back below, so the text is
    // not taken while the checker still exists.
    ReportCheck check(folder.SystemPath("check-report.txt"));
    NX_Status status;
    NX_DbDbTableCreate reference(database, true);
    if (check.CheckDatabase(status, schema, reference)) errors = check.ErrorCount();
  }
  if (report) *report = TempFolder::ReadFile(folder.HostPath("check-report.txt"));
  return errors;
}

bool NoHotJournal(const std::string& hostDatabase) {
  const std::string journal = hostDatabase + "-journal";
  if (!std::filesystem::exists(journal)) return true;
  const std::string bytes = TempFolder::ReadFile(journal);
  // The size test also keeps the 20-byte scan within bounds. A shorter journal answers false, even
  // one of 12 zero bytes; content after byte 20 is ignored.
  return bytes.size() >= 20 &&
         std::all_of(bytes.begin(), bytes.begin() + 20, [](char byte) { return byte == 0; });
}

}  // namespace tovalo::testing
