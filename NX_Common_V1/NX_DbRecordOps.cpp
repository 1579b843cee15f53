// Record and table-slot operations of a database file. Outside any cache use each change is
// written when it returns, new data first: the slot, its collection, the table slot, then the
// master collection, the free list and the header; a change that fails there is rolled back
// (see NX_DbFileChange.cpp). Under a use a change only touches memory and the commit writes it.
#include "NX_Common_V1/NX_DbFile.h"

#include <unordered_map>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"

namespace {

bool NoUseOpen() {
  return NX_DbCacheUse::OpenUses() == 0;
}

}  // namespace

NX_DbTableSlot* NX_DbFile::FindTableSlot(int32_t tableId, int32_t* hint) {
  NX_AutoLock lock(m_lock);
  if (!m_header) return nullptr;
  const auto& tables = m_header->TableSlots();
  const int32_t count = static_cast<int32_t>(tables.size());
  if (hint && *hint >= 0 && *hint < count &&
      tables[static_cast<size_t>(*hint)]->TableId() == tableId) {
    return tables[static_cast<size_t>(*hint)].Get();
  }
  for (int32_t i = 0; i < count; ++i) {
    if (tables[static_cast<size_t>(i)]->TableId() == tableId) {
      if (hint) *hint = i;
      return tables[static_cast<size_t>(i)].Get();
    }
  }
  return nullptr;
}

bool NX_DbFile::TableSlotAdd(NX_Status& status, NX_DbTableSlot* tableSlot) {
  NX_AutoLock lock(m_lock);
  if (!NoUseOpen()) {
    // Under a use the change stays in memory: nothing here can fail.
    m_pending = true;
    tableSlot->SetDirty(true);
    if (!SlotAllocate(status, tableSlot)) return false;
    m_header->TableSlots().emplace_back(tableSlot);
    CacheAdd(status, tableSlot);
    NX_DbSlotOffsetColl* master = m_header->MasterColl();
    master->Add({static_cast<uint32_t>(tableSlot->SlotId()), tableSlot->Offset()});
    master->SetDirty(true);
    return CommitIfMode1(status);
  }
  return (TableSlotAddNow(status, tableSlot) && EndOfOperation(status)) || ChangeFailed();
}

bool NX_DbFile::TableSlotAddNow(NX_Status& status, NX_DbTableSlot* tableSlot) {
  tableSlot->SetDirty(true);
  if (!SlotAllocate(status, tableSlot)) return false;
  m_header->TableSlots().emplace_back(tableSlot);
  NX_DbSlotOffsetColl* master = m_header->MasterColl();
  master->Add({static_cast<uint32_t>(tableSlot->SlotId()), tableSlot->Offset()});
  master->SetDirty(true);
  return KeepAhead(status, tableSlot) && KeepDirectoryAhead(status, nullptr) &&
         WriteSlot(status, tableSlot) && SlotAllocate(status, master) &&
         WriteSlot(status, master) && Commit(status, false);
}

bool NX_DbFile::RecordInsert(NX_Status& status, NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot) {
  NX_AutoLock lock(m_lock);
  if (!NoUseOpen()) {
    m_pending = true;
    slot->SetDirty(true);
    if (!SlotAllocate(status, slot)) return false;
    NX_DbSlotOffsetColl* coll = tableSlot->OffsetColl();
    coll->Add({static_cast<uint32_t>(slot->SlotId()), slot->Offset()});
    coll->SetDirty(true);
    CacheAdd(status, slot);
    return CommitIfMode1(status);
  }
  return (RecordInsertNow(status, tableSlot, slot) && EndOfOperation(status)) || ChangeFailed();
}

bool NX_DbFile::RecordInsertNow(NX_Status& status, NX_DbTableSlot* tableSlot,
                                NX_DbRecordSlot* slot) {
  slot->SetDirty(true);
  if (!SlotAllocate(status, slot)) return false;
  NX_DbSlotOffsetColl* coll = tableSlot->OffsetColl();
  coll->Add({static_cast<uint32_t>(slot->SlotId()), slot->Offset()});
  coll->SetDirty(true);
  // The changes are made in memory first, so that the journal keeps what they write over
  // before the first write.
  return KeepAhead(status, slot) && KeepDirectoryAhead(status, tableSlot) &&
         WriteSlot(status, slot) && WriteCollection(status, tableSlot) && Commit(status, false);
}

bool NX_DbFile::WriteCollection(NX_Status& status, NX_DbTableSlot* tableSlot) {
  NX_DbSlotOffsetColl* coll = tableSlot->OffsetColl();
  const uint32_t before = coll->Offset();
  if (!SlotAllocate(status, coll) || !WriteSlot(status, coll)) return false;
  if (coll->Offset() == before) return true;
  tableSlot->SetDirty(true);
  return WriteTableSlot(status, tableSlot);
}

bool NX_DbFile::WriteTableSlot(NX_Status& status, NX_DbTableSlot* tableSlot) {
  const uint32_t before = tableSlot->Offset();
  if (!SlotAllocate(status, tableSlot) || !WriteSlot(status, tableSlot)) return false;
  if (tableSlot->Offset() != before) {
    NX_DbSlotOffsetColl* master = m_header->MasterColl();
    const int32_t position = master->IndexOf(tableSlot->SlotId());
    if (position >= 0) master->SetOffsetAt(position, tableSlot->Offset());
    master->SetDirty(true);
  }
  return true;
}

bool NX_DbFile::RecordUpdate(NX_Status& status, NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot) {
  NX_AutoLock lock(m_lock);
  if (tableSlot->OffsetColl()->IndexOf(slot->SlotId()) < 0) {
    status.SetDescriptionF("Slot %ld is not in table '%s' of file '%s'",
                           static_cast<long>(slot->SlotId()), tableSlot->Name().c_str(),
                           m_path.CStr());
    return false;
  }
  if (!NoUseOpen()) {
    m_pending = true;
    slot->SetDirty(true);
    const uint32_t before = slot->Offset();
    if (!SlotAllocate(status, slot)) return false;
    if (slot->Offset() != before) MoveCollectionEntry(tableSlot, slot);
    // A slot read before the use began is not cached yet; it must be, to reach the disk.
    CacheAdd(status, slot);
    return CommitIfMode1(status);
  }
  return (RecordUpdateNow(status, tableSlot, slot) && EndOfOperation(status)) || ChangeFailed();
}

bool NX_DbFile::RecordUpdateNow(NX_Status& status, NX_DbTableSlot* tableSlot,
                                NX_DbRecordSlot* slot) {
  slot->SetDirty(true);
  const uint32_t before = slot->Offset();
  if (!SlotAllocate(status, slot)) return false;
  const bool moved = slot->Offset() != before;
  if (moved) MoveCollectionEntry(tableSlot, slot);
  // A slot that moved changes the directory too: the journal keeps all it writes over before
  // the first write.
  if (!KeepAhead(status, slot) || (moved && !KeepDirectoryAhead(status, tableSlot)) ||
      !WriteSlot(status, slot)) {
    return false;
  }
  return (!moved || WriteCollection(status, tableSlot)) && Commit(status, false);
}

void NX_DbFile::MoveCollectionEntry(NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot) {
  NX_DbSlotOffsetColl* coll = tableSlot->OffsetColl();
  coll->SetOffsetAt(coll->IndexOf(slot->SlotId()), slot->Offset());
  coll->SetDirty(true);
}

bool NX_DbFile::RecordDelete(NX_Status& status, NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot) {
  NX_AutoLock lock(m_lock);
  NX_DbSlotOffsetColl* coll = tableSlot->OffsetColl();
  if (coll->IndexOf(slot->SlotId()) < 0) {
    status.SetDescriptionF("Slot %ld is not in table '%s' of file '%s'",
                           static_cast<long>(slot->SlotId()), tableSlot->Name().c_str(),
                           m_path.CStr());
    return false;
  }
  if (!NoUseOpen()) {
    m_pending = true;
    RemoveRecordSlot(tableSlot, slot);
    return CommitIfMode1(status);
  }
  return (RecordDeleteNow(status, tableSlot, slot) && EndOfOperation(status)) || ChangeFailed();
}

void NX_DbFile::RemoveRecordSlot(NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot) {
  NX_DbSlotOffsetColl* coll = tableSlot->OffsetColl();
  coll->Remove(slot->SlotId());
  coll->SetDirty(true);
  NX_DbSlotFreelist* freelist = m_header->Freelist();
  freelist->Add({slot->Allocated(), slot->Offset()});
  freelist->SetDirty(true);
  slot->SetDirty(false);
  DropFromCache(slot);
}

bool NX_DbFile::RecordDeleteNow(NX_Status& status, NX_DbTableSlot* tableSlot,
                                NX_DbRecordSlot* slot) {
  RemoveRecordSlot(tableSlot, slot);
  if (!KeepDirectoryAhead(status, tableSlot)) return false;
  // A shrinking collection never moves; the free list is placed and written by the commit.
  NX_DbSlotOffsetColl* coll = tableSlot->OffsetColl();
  return SlotAllocate(status, coll) && WriteSlot(status, coll) && Commit(status, false);
}

void NX_DbFile::DropFromCache(NX_DbSlot* slot) {
  auto held = m_cachePlaces.find(slot);
  if (held != m_cachePlaces.end()) CacheErase(held->second.place);
}

NX_Ptr<NX_DbRecordSlot> NX_DbFile::ReadRecordSlot(NX_Status& status, int32_t slotId,
                                                  uint32_t offset,
                                                  const NX_DbSlotDecoder* decoder) {
  if (NX_DbSlot* cached = CacheFind(slotId)) {
    if (cached->IsA(NX_DbRecordSlot::ClassName())) return static_cast<NX_DbRecordSlot*>(cached);
    FailDamaged(status, "slot id", offset);
    return nullptr;
  }
  NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(offset));
  slot->DecodeWith(decoder);
  const bool read = ReadSlotBytes(status, slot.Get());
  slot->DecodeWith(nullptr);
  if (!read) return nullptr;
  if (slot->SlotId() != slotId) {
    FailDamaged(status, "slot id", offset);
    return nullptr;
  }
  // A slot that came from the bytes a walk read ahead stays out of the cache: a walk would
  // otherwise add every slot it passes and evict one for each, pushing out what is used again,
  // while reading the slot once more costs a copy from those bytes.
  if (!NoUseOpen() && !ReadAheadHolds(offset, slot->Allocated())) {
    CacheAdd(status, slot.Get());
    if (status.Failed()) return nullptr;
  }
  return slot;
}

NX_Ptr<NX_DbRecordSlot> NX_DbFile::RecordRead(NX_Status& status, NX_DbTableSlot* tableSlot,
                                              int32_t slotId) {
  NX_AutoLock lock(m_lock);
  const std::optional<NX_DbSlotPair> pair = tableSlot->OffsetColl()->Find(slotId);
  if (!pair) {
    NX_String text = FormatString(
        "Table '%s'\nSlot %d\nnot found!\n\nThis is a *fatal* error\nplease advise tech support\n"
        "with the circumstances of\nthis error.",
        tableSlot->Name().c_str(), static_cast<int>(slotId));
    LogText(text.c_str());
    status.SetDescription(text);
    MsgBoxNoOwner(text.c_str(), "Fatal Error", 1);
    return nullptr;
  }
  return ReadRecordSlot(status, slotId, pair->offset);
}

NX_Ptr<NX_DbRecordSlot> NX_DbFile::RecordReadAt(NX_Status& status, NX_DbTableSlot* tableSlot,
                                                int32_t position,
                                                const NX_DbSlotDecoder* decoder) {
  NX_AutoLock lock(m_lock);
  NX_DbSlotOffsetColl* coll = tableSlot->OffsetColl();
  if (position < 0 || position >= coll->Count()) {
    status.SetDescriptionF("Position %ld is outside table '%s' of file '%s'",
                           static_cast<long>(position), tableSlot->Name().c_str(), m_path.CStr());
    return nullptr;
  }
  const NX_DbSlotPair pair = coll->PairAt(position);
  return ReadRecordSlot(status, static_cast<int32_t>(pair.key), pair.offset, decoder);
}

bool NX_DbFile::IsFreeOffset(uint32_t offset) {
  NX_AutoLock lock(m_lock);
  return m_header && m_header->Freelist()->HasOffset(offset);
}

bool NX_DbFile::GetExtent(NX_Status& status, Extent& extent) {
  NX_AutoLock lock(m_lock);
  if (!m_header || m_pending || m_journal.IsOpen()) return false;
  extent.length = m_file.Length();
  if (extent.length < 0) {
    status.SetDescriptionF("Unable to read the length of file '%s'", m_path.CStr());
    return false;
  }
  extent.endOfFile = m_header->EndOfFile();
  // Free spaces by their end: walk back from the end of file over those that meet it.
  const NX_DbSlotFreelist* freelist = m_header->Freelist();
  std::unordered_map<uint64_t, uint32_t> startByEnd;
  for (int32_t i = 0; i < freelist->Count(); ++i) {
    const NX_DbSlotPair pair = freelist->PairAt(i);
    startByEnd.emplace(uint64_t{pair.offset} + pair.key, pair.offset);
  }
  extent.endInUse = extent.endOfFile;
  for (auto it = startByEnd.find(extent.endInUse); it != startByEnd.end();
       it = startByEnd.find(extent.endInUse)) {
    extent.endInUse = it->second;
  }
  return true;
}
