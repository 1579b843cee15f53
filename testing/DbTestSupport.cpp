#include "testing/DbTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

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
  return NX_Path(("\\" + name).c_str());
#else
  return NX_Path(m_folder.File(name).c_str());
#endif
}

std::vector<uint32_t> IndexRowEntries(NX_DbTable& table, int32_t position) {
  NX_Status status;
  NX_Ptr<NX_DbIndexRow> row = table.NewIndexRow();
  if (!table.IndexRowRead(status, position, *row)) return {};
  NX_DbIndexRowView view{row->Data(), row->Length(), table.HostByteOrder()};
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
  if (!view.IsValid()) {
    status.SetDescription("test index row is damaged");
    return false;
  }
  const uint32_t indexId = view.IndexId();
  uint32_t capacity = view.Capacity();
  std::vector<uint32_t> entries(view.Count());
  for (uint32_t i = 0; i < view.Count(); ++i) entries[i] = view.Entry(static_cast<int32_t>(i));
  editor(entries);
  while (entries.size() > capacity) capacity = capacity ? capacity * 2 : 50;
  const int32_t size = NX_DbIndexRowView::kHeaderSize + 4 * static_cast<int32_t>(capacity);
  if (size != row->Length() && !table.IndexRowResize(status, position, size, *row)) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  const bool host = table.HostByteOrder();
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
  const auto slotId = static_cast<uint32_t>(NX_DbTable::UniqueIdOf(record));
  EditIndexRow(status, *GetTable(), RowPosition(), [slotId](std::vector<uint32_t>& entries) {
    auto found = std::find(entries.begin(), entries.end(), slotId);
    if (found != entries.end()) entries.erase(found);
  });
}

int32_t TestSlotIndex::SlotIdAt(NX_Status& status, int32_t position) {
  std::vector<uint32_t> entries = IndexRowEntries(*GetTable(), RowPosition());
  if (position < 0 || position >= static_cast<int32_t>(entries.size())) return -1;
  return static_cast<int32_t>(entries[static_cast<size_t>(position)]);
}

// ---- TestInt32Index ----

int32_t TestInt32Index::Key(NX_Record& record) {
  NX_FieldValue* value = record.FieldById(m_keyFieldId, false);
  return value ? value->GetI32() : 0;
}

bool TestInt32Index::KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) {
  return Key(a) != Key(b);
}

bool TestInt32Index::CreateRows(NX_Status& status) {
  const int32_t ids = CreateRow(status);
  const int32_t values = ids < 0 ? -1 : CreateRow(status);
  if (values < 0) return false;
  SetRowSlotId(ids);
  m_valueRowSlotId = values;
  return true;
}

void TestInt32Index::ReadRowRefs(NX_ByteReader& in) {
  NX_DbIndex::ReadRowRefs(in);
  uint32_t slotId = 0;
  if (in.U32LE(&slotId)) m_valueRowSlotId = static_cast<int32_t>(slotId);
}

void TestInt32Index::WriteRowRefs(NX_Buffer& buffer) {
  NX_DbIndex::WriteRowRefs(buffer);
  uint8_t bytes[4];
  PutU32LE(bytes, static_cast<uint32_t>(m_valueRowSlotId));
  buffer.Put(buffer.Length(), bytes, 4);
}

void TestInt32Index::Insert(NX_Status& status, NX_Record& record) {
  const int32_t key = Key(record);
  const auto slotId = static_cast<uint32_t>(NX_DbTable::UniqueIdOf(record));
  std::vector<uint32_t> values = IndexRowEntries(*GetTable(), RowPosition() + 1);
  size_t at = 0;
  while (at < values.size() && static_cast<int32_t>(values[at]) <= key) ++at;
  const auto place = static_cast<std::ptrdiff_t>(at);
  if (!EditIndexRow(status, *GetTable(), RowPosition(), [&](std::vector<uint32_t>& entries) {
        entries.insert(entries.begin() + std::min<std::ptrdiff_t>(place, std::ssize(entries)),
                       slotId);
      })) {
    return;
  }
  EditIndexRow(status, *GetTable(), RowPosition() + 1, [&](std::vector<uint32_t>& entries) {
    entries.insert(entries.begin() + std::min<std::ptrdiff_t>(place, std::ssize(entries)),
                   static_cast<uint32_t>(key));
  });
}

void TestInt32Index::Remove(NX_Status& status, NX_Record& record) {
  const auto slotId = static_cast<uint32_t>(NX_DbTable::UniqueIdOf(record));
  std::vector<uint32_t> ids = IndexRowEntries(*GetTable(), RowPosition());
  auto found = std::find(ids.begin(), ids.end(), slotId);
  if (found == ids.end()) return;
  const auto place = found - ids.begin();
  auto erase = [place](std::vector<uint32_t>& entries) {
    if (place < std::ssize(entries)) entries.erase(entries.begin() + place);
  };
  if (EditIndexRow(status, *GetTable(), RowPosition(), erase)) {
    EditIndexRow(status, *GetTable(), RowPosition() + 1, erase);
  }
}

}  // namespace tovalo::testing
