// The index base and the index collection of a table.
#include "NX_Common_V1/NX_DbIndex.h"

#include <vector>

#include "NX_Common_V1/NX_DbTable.h"

uint32_t NX_DbIndexRowView::Word(int32_t index) const {
  const int64_t at = int64_t{index} * 4;
  if (!data || index < 0 || at + 4 > length) return 0;
  return hostOrder ? GetU32LE(data + at) : GetU32BE(data + at);
}

bool NX_DbIndexRowView::IsValid() const {
  if (!data || length < kHeaderSize) return false;
  const uint64_t room = static_cast<uint64_t>(length - kHeaderSize) / 4;
  return Count() <= Capacity() && Count() <= room;
}

void NX_DbPutRowWord(uint8_t* data, int32_t index, uint32_t value, bool hostOrder) {
  if (hostOrder) {
    PutU32LE(data + 4 * index, value);
  } else {
    PutU32BE(data + 4 * index, value);
  }
}

// ---- the index base ----

void NX_DbIndex::Update(NX_Status& status, NX_Record& record) {
  Remove(status, record);
  if (status.IsGood()) Insert(status, record);
}

int32_t NX_DbIndex::RowPosition() {
  if (m_rowPosition < 0) m_rowPosition = m_table->IndexRowPosition(this);
  return m_rowPosition;
}

int32_t NX_DbIndex::GetCount(NX_Status& status) {
  const int32_t position = RowPosition();
  if (position < 0) return -1;
  NX_Ptr<NX_DbIndexRow> row = m_table->NewIndexRow();
  if (!m_table->IndexRowRead(status, position, *row)) return -1;
  NX_DbIndexRowView view{row->Data(), row->Length(), m_table->HostByteOrder()};
  if (!view.IsValid()) return -1;
  return static_cast<int32_t>(view.Count());
}

int32_t NX_DbIndex::CreateRow(NX_Status& status) {
  NX_Ptr<NX_DbIndexRow> row = m_table->NewIndexRow();
  const int32_t size = NX_DbIndexRowView::kHeaderSize +
                       4 * static_cast<int32_t>(NX_DbIndexRowView::kInitialCapacity);
  int32_t position = -1;
  if (!m_table->IndexRowInsert(status, size, *row, &position)) return -1;
  const bool host = m_table->HostByteOrder();
  uint8_t header[NX_DbIndexRowView::kHeaderSize];
  NX_DbPutRowWord(header, 0, static_cast<uint32_t>(m_indexId), host);
  NX_DbPutRowWord(header, 1, NX_DbIndexRowView::kInitialCapacity, host);
  NX_DbPutRowWord(header, 2, 0, host);
  if (!m_table->IndexRowCopyIn(status, *row, 0, header, sizeof header) ||
      !m_table->IndexRowWrite(status, position, *row)) {
    return -1;
  }
  return row->Slot()->SlotId();
}

bool NX_DbIndex::CreateRows(NX_Status& status) {
  const int32_t slotId = CreateRow(status);
  if (slotId < 0) return false;
  m_rowSlotId = slotId;
  return true;
}

void NX_DbIndex::ReadRowRefs(NX_ByteReader& in) {
  uint32_t slotId = 0;
  if (in.U32LE(&slotId)) m_rowSlotId = static_cast<int32_t>(slotId);
}

void NX_DbIndex::WriteRowRefs(NX_Buffer& buffer) {
  uint8_t bytes[4];
  PutU32LE(bytes, static_cast<uint32_t>(m_rowSlotId));
  buffer.Put(buffer.Length(), bytes, 4);
}

// ---- the collection ----

NX_DbIndexColl::~NX_DbIndexColl() = default;

void NX_DbIndexColl::Add(NX_DbIndex* index) {
  m_indexes.Add(index);
}

NX_DbIndex* NX_DbIndexColl::FindById(int32_t indexId) const {
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    if (m_indexes.GetAt(i)->GetId() == indexId) return m_indexes.GetAt(i);
  }
  return nullptr;
}

void NX_DbIndexColl::Remove(NX_DbIndex* index) {
  const int32_t position = m_indexes.Find(index);
  if (position >= 0) m_indexes.RemoveAt(position, true);
}

bool NX_DbIndexColl::StatusOk(NX_Status& status) {
  return m_table->CheckStatus(status);
}

bool NX_DbIndexColl::InsertRecord(NX_Status& status, NX_Record& record) {
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    m_indexes.GetAt(i)->Insert(status, record);
    if (!StatusOk(status)) return false;
  }
  return true;
}

bool NX_DbIndexColl::RemoveRecord(NX_Status& status, NX_Record& record) {
  // Derived indexes come after their sources, so removing from the last first lets them see
  // the record while their source still holds it; filtered indexes follow.
  for (int32_t i = m_indexes.GetCount(); i-- > 0;) {
    NX_DbIndex* index = m_indexes.GetAt(i);
    if (index->IsA("NX_DbIndexVirtual")) continue;
    index->Remove(status, record);
    if (!StatusOk(status)) return false;
  }
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    NX_DbIndex* index = m_indexes.GetAt(i);
    if (!index->IsA("NX_DbIndexVirtual")) continue;
    index->Remove(status, record);
    if (!StatusOk(status)) return false;
  }
  return true;
}

bool NX_DbIndexColl::UpdateRecord(NX_Status& status, NX_Record& stored, NX_Record& changed) {
  std::vector<NX_DbIndex*> differing;
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    NX_DbIndex* index = m_indexes.GetAt(i);
    const bool differs = index->KeysDiffer(status, stored, changed);
    if (!StatusOk(status)) return false;
    if (differs) differing.push_back(index);
  }
  auto derived = [](NX_DbIndex* index) {
    return index->IsA("NX_DbIndexLookup") || index->IsA("NX_DbIndexExclusive");
  };
  for (size_t i = differing.size(); i-- > 0;) {
    if (derived(differing[i])) {
      differing[i]->Remove(status, changed);
    } else {
      differing[i]->Update(status, changed);
    }
    if (!StatusOk(status)) return false;
  }
  for (size_t i = differing.size(); i-- > 0;) {
    if (!derived(differing[i])) continue;
    differing[i]->Insert(status, changed);
    if (!StatusOk(status)) return false;
  }
  return true;
}

bool NX_DbIndexColl::CreateRows(NX_Status& status) {
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    if (!m_indexes.GetAt(i)->CreateRows(status) || !StatusOk(status)) return false;
  }
  return true;
}

int32_t NX_DbIndexColl::TotalRowCount() const {
  int32_t total = 0;
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) total += m_indexes.GetAt(i)->IndexRowCount();
  return total;
}

int32_t NX_DbIndexColl::IndexRowPosition(const NX_DbIndex* index) const {
  int32_t position = 0;
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    const NX_DbIndex* candidate = m_indexes.GetAt(i);
    if (candidate == index) return position;
    int32_t number = 0;
    if (candidate->FindSubIndex(index, &number)) return position + number;
    position += candidate->IndexRowCount();
  }
  return -1;
}
