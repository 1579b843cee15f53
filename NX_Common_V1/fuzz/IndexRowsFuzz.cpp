// Opens arbitrary index rows: a table with an index of every persisted kind is written with a
// few records, some of its rows are replaced by bytes of the input, and the file is opened
// again. Then the indexes are read, searched and changed, and record sets walk them, with and
// without WHERE parts, as the rest of the input directs. Nothing may crash, read or write
// outside memory, or hang; damaged rows fail the status.
//
// Input: a count n, then n rows, each a row number, a 16-bit little-endian length and that many
// bytes; the remaining bytes are operations.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/fuzz/FuzzSchema.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

constexpr int32_t kText = 2;
constexpr int32_t kI32 = 7;
constexpr int32_t kDistinct = 100;
constexpr int32_t kLike = 101;
constexpr int32_t kLookup = 102;
constexpr int32_t kRows = 7;  // 32-bit (2), single, distinct, like, lookup (2)

NX_DbTable* OpenIndexed(NX_Status& status, const NX_TableCreate& reference) {
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, kI32, kI32, kText));
  table->AddIndex(new NX_DbIndexSingle(table, kText, kText));
  table->AddIndex(new NX_DbIndexExclusive(table, kDistinct, kText));
  table->AddIndex(new NX_DbIndexLike(table, kLike, kText, kText, 2));
  table->AddIndex(new NX_DbIndexLookup(table, kLookup, kText, kText, 2));
  table->Open(status, reference);
  return table;
}

NX_Ptr<NX_DbTable> Open(NX_Status& status, const NX_Path& path) {
  NX_DbDbTableCreate reference(&tovalo::fuzz::FuzzTable(), path, true);
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  return NX_Ptr<NX_DbTable>(OpenIndexed(status, reference));
}

void Close(NX_Ptr<NX_DbTable>& table) {
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  table = nullptr;
}

void Insert(NX_DbTable& table, const char* text, int32_t number) {
  NX_Status status;
  NX_Record record(&table);
  record.FieldById(kText, true)->SetString(text);
  record.FieldById(kI32, true)->SetI32(number);
  table.Insert(status, record);
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_at < m_size; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  const uint8_t* Take(size_t* length) {
    const size_t left = m_size - m_at;
    if (*length > left) *length = left;
    const uint8_t* bytes = m_data + m_at;
    m_at += *length;
    return bytes;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

void WalkSet(NX_Recordset& set, Input& input) {
  NX_Status status;
  for (int32_t step = 0; step < 24 && status.IsGood() && input.More(); ++step) {
    switch (input.Byte() % 10) {
      case 0:
        set.MoveNext(status);
        break;
      case 1:
        set.MovePrev(status);
        break;
      case 2:
        set.MoveLast(status);
        break;
      case 3:
        set.MoveTo(status, input.Byte() % 8);
        break;
      case 4:
        set.FindRecId(status, input.Byte() % 8);
        break;
      case 5:
        set.Delete(status);
        break;
      case 6:
        set.AddNew(status);
        if (NX_FieldValue* value = set.FieldById(kText)) value->SetString("n");
        set.Update(status);
        break;
      case 7:
        if (NX_FieldValue* value = set.FieldById(kI32)) value->SetI32(input.Byte() % 5);
        set.Update(status);
        break;
      case 8: {
        NX_Record key(set.GetTable());
        NX_FieldValue* value = key.FieldById(kText, true);
        if (value)
          value->SetString(std::string(1, static_cast<char>('a' + input.Byte() % 3)).c_str());
        set.Seek(status, value);
        break;
      }
      default:
        set.GetCount(status);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* folder = std::getenv("TMPDIR");
  const std::string host = std::string(folder && *folder ? folder : "/tmp") + "/tovalo-rows-" +
                           std::to_string(getpid()) + ".mrx";
  std::remove(host.c_str());
  const NX_Path path(host.c_str());
  Input input(data, size);
  NX_Status status;
  {
    NX_Ptr<NX_DbTable> table = Open(status, path);
    if (!table || status.Failed()) return 0;
    Insert(*table, "ab", 2);
    Insert(*table, "Ab", 1);
    Insert(*table, "b", 3);
    // Rows from the input replace the ones the engine wrote.
    const int32_t rows = input.Byte() % (kRows + 1);
    for (int32_t i = 0; i < rows && status.IsGood(); ++i) {
      const int32_t position = input.Byte() % kRows;
      size_t length = input.Byte();
      length |= static_cast<size_t>(input.Byte()) << 8;
      const uint8_t* bytes = input.Take(&length);
      NX_Ptr<NX_DbIndexRow> row = table->NewIndexRow();
      if (table->IndexRowResize(status, position, static_cast<int32_t>(length), *row)) {
        table->IndexRowCopyIn(status, *row, 0, bytes, static_cast<int32_t>(length));
        table->IndexRowWrite(status, position, *row);
      }
    }
    Close(table);
  }
  if (status.IsGood()) {
    NX_Ptr<NX_DbTable> table = Open(status, path);
    if (table && status.IsGood()) {
      // Every index by itself.
      for (int32_t i = 0; i < table->Indexes().Count(); ++i) {
        NX_DbIndex* index = table->Indexes().GetAt(i);
        NX_Status read;
        const int32_t count = index->GetCount(read);
        for (int32_t p = -1; p <= count && p < 16; ++p) index->SlotIdAt(read, p);
        index->PositionOfSlotId(read, 3);
        NX_Record key(table.Get());
        key.FieldById(kI32, true)->SetI32(2);
        key.FieldById(kText, true)->SetString("ab");
        index->Find(read, nullptr, nullptr, key.FieldById(kI32, false), nullptr, nullptr);
        index->Find(read, nullptr, nullptr, key.FieldById(kText, false), nullptr, nullptr);
      }
      // Record sets over each index, plain and filtered.
      for (int32_t orderBy : {kI32, kText, kDistinct, kLike, kLookup}) {
        for (bool filtered : {false, true}) {
          NX_FilterWhere* where = nullptr;
          if (filtered) {
            NX_FieldValue* value = NX_Record::NewValue(
                tovalo::fuzz::FuzzTable().FindFieldById(orderBy == kI32 ? kI32 : kText));
            value->SetString(orderBy == kI32 ? "2" : "a");
            where = new NX_FilterWhereExact(value);
          }
          NX_Recordset set(new NX_Filter(&tovalo::fuzz::FuzzTable(), where, orderBy));
          NX_Status open;
          NX_DbDbTableCreate reference(&tovalo::fuzz::FuzzTable(), path, true);
          if (set.Open(open, reference)) WalkSet(set, input);
        }
      }
      if (table->AsFileTable()->Database()) Insert(*table, "abc", 0);
    }
    Close(table);
  }
  std::remove(host.c_str());
  return 0;
}
