// The database file: opening, loading the directory, and reading, writing and placing slots.
#include "NX_Common_V1/NX_DbFile.h"

#include <algorithm>
#include <cstring>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_DbMemoryBudget.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

namespace {

// Offsets are kept below 2 GiB so that every one can be sought.
constexpr int64_t kMaxFileEnd = INT32_MAX;

long AsLong(uint32_t value) {
  return static_cast<long>(value);
}

}  // namespace

NX_DbFile::NX_DbFile() : m_budget(new NX_DbMemoryBudget(NX_DbMemoryBudget::DefaultLimit())) {
  m_cacheHeld.Bind(m_budget.Get());
  m_blocks.Bind(m_budget.Get());
  NX_PtrArray& list = NX_DbOpenDatabaseList();
  NX_AutoLock lock(list.GetLock());
  if (list.GetCount() == 0 && m_lockRequested) {
    if (NX_App* app = NX_App::Current()) {
      NX_Status status;
      if (!app->LockDatabase(status, true, false)) {
        // Another program works on the database files: this database opens nothing, and
        // there is no hold to give back when it closes.
        if (status.IsGood()) status.SetDescription("The database lock was not taken.");
        m_lockRefusal = status;
        m_lockRequested = false;
      }
    } else {
      m_lockRequested = false;
    }
  }
  list.Add(this);
}

NX_DbFile::~NX_DbFile() {
  // The tables kept for reuse go first, before any lock is taken here: they leave the
  // open-table list, whose lock comes before the open-database list's. No one else can reach
  // them now (they are taken only through a reference to this database).
  m_keptTables.clear();
  // The list's lock is held until the file is closed and the database has left the list, so
  // no other database of the same file opens meanwhile.
  NX_PtrArray& list = NX_DbOpenDatabaseList();
  NX_AutoLock listLock(list.GetLock());
  {
    NX_AutoLock lock(m_lock);
    m_closing = true;
    if (IsOpen()) {
      NX_Status status;
      if (!Commit(status, false)) {
        LogPrintf("*** Closing database '%s': %s ***", m_path.CStr(), status.Description().c_str());
      }
    }
    // The last change ends before the file closes.
    EndOfChange();
    DropCache();
    m_journal.Retire();
    m_file.Close();
  }
  int32_t index = list.Find(this);
  if (index >= 0) list.RemoveAt(index, false);
  if (list.GetCount() == 0 && m_lockRequested) {
    if (NX_App* app = NX_App::Current()) {
      NX_Status status;
      app->UnlockDatabase(status);
    }
  }
}

void NX_DbFile::KeepTable(const void* key, NX_Object* table) {
  for (auto& [kept, object] : m_keptTables) {
    if (kept == key) {
      object = table;
      return;
    }
  }
  m_keptTables.emplace_back(key, table);
}

NX_Ptr<NX_Object> NX_DbFile::TakeKeptTable(const void* key) {
  for (size_t i = 0; i < m_keptTables.size(); ++i) {
    if (m_keptTables[i].first != key) continue;
    NX_Ptr<NX_Object> table = std::move(m_keptTables[i].second);
    m_keptTables[i] = std::move(m_keptTables.back());
    m_keptTables.pop_back();
    return table;
  }
  return nullptr;
}

bool NX_DbFile::Open(NX_Status& status, const NX_Path& path, bool create) {
  NX_AutoLock lock(m_lock);
  if (m_lockRefusal.Failed()) {
    status = m_lockRefusal;
    return false;
  }
  m_path = path;
  m_journal.SetDatabasePath(path);
  if (plat::NativePath(path.CStr(), kNX_PathSpace, m_nativePath) != 0) m_nativePath.clear();
  // The name must hold a file of its own: a link is never opened (nor created through).
  plat::EntryKind kind = plat::EntryKind::kNone;
  int64_t size = 0;
  const int32_t inspected = plat::InspectEntry(path.CStr(), kNX_PathSpace, kind, size);
  if (inspected == plat::kErrorSuccess && kind == plat::EntryKind::kLink) {
    status.SetDescription("Database '" + path.ToString() +
                          "' is a link to another file; a database is opened only as a file of "
                          "its own.");
    status.SetCode(plat::kErrorCantResolveFilename);
    return false;
  }
  const bool exists = kind != plat::EntryKind::kNone;
  if (!exists && !create) {
    status.SetDescription("Failed to open database '" + path.ToString() +
                          "'.  Open() called with (create == false).");
    return false;
  }
  // A file that was created but never got its header (older programs made it empty first) is
  // as new.
  const bool empty = kind == plat::EntryKind::kFile && size == 0;
  if (empty && !create) {
    status.SetDescription("Database '" + path.ToString() + "' is an empty database file.");
    return false;
  }
  DropReadAhead();
  m_lastReadEnd = -1;
  if ((!exists || empty) && !(RecoverJournal(status, false) && CreateFile(status))) return false;
  if (!m_file.OpenPath(status, path, "r+b")) return false;
  if (!RecoverJournal(status, true)) {
    m_file.Close();
    return false;
  }
  m_fileSize = m_file.Length();
  // The journal was just recovered: Load would look for it again.
  return ReadDirectory(status);
}

bool NX_DbFile::CreateFile(NX_Status& status) {
  // The new file's header takes the first slot id and the first 240 bytes. It is written to a
  // temporary file beside the database, which takes the database's name once it is on the
  // disk, so that a file under that name always has its header.
  m_header = new NX_DbHeaderSlot(NX_DB_NO_OFFSET);
  m_header->SetEndOfFile(0);
  m_header->SetDirty(true);
  std::string bytes;
  bool laid = SlotAllocate(status, m_header.Get());
  if (laid) {
    bytes.resize(m_header->Allocated());
    laid = LaySlot(status, *m_header, reinterpret_cast<uint8_t*>(bytes.data()));
  }
  m_header = nullptr;
  if (!laid) return false;
  // Temporary files of a creation that was stopped go first (the database lock is held).
  plat::RemoveStaleReplacements(m_nativePath);
  const int32_t error = plat::ReplaceNativeFileContent(
      m_nativePath, bytes, FlushToDisk() ? plat::Durability::kSynced : plat::Durability::kUnsynced);
  if (error == plat::kErrorSuccess) return true;
  status.SetDescriptionF("Unable to create database '%s' (%s)", m_path.CStr(),
                         plat::SystemErrorText(error).c_str());
  status.SetCode(error);
  return false;
}

bool NX_DbFile::FailDamaged(NX_Status& status, const char* what, uint32_t offset) {
  status.SetDescriptionF("Invalid %s for slot at offset %ld in file '%s'", what, AsLong(offset),
                         m_path.CStr());
  return false;
}

bool NX_DbFile::ReadList(NX_Status& status, NX_DbSlotList* list) {
  return ReadSlotBytes(status, list);
}

bool NX_DbFile::Load(NX_Status& status) {
  NX_AutoLock lock(m_lock);
  // A journal of this database's own change in flight is not one to recover.
  if (!m_journal.IsOpen() && !RecoverJournal(status, true)) return false;
  return ReadDirectory(status);
}

bool NX_DbFile::LoadKeeping(NX_Status& status, const TableKept& kept) {
  NX_AutoLock lock(m_lock);
  if (!m_journal.IsOpen() && !RecoverJournal(status, true)) return false;
  return ReadDirectory(status, &kept);
}

NX_Ptr<NX_DbTableSlot> NX_DbFile::KeptTableSlot(const NX_DbHeaderSlot& previous, int32_t position,
                                                const NX_DbSlotPair& pair, const TableKept& kept) {
  // The directory's tables mostly stand where they stood: the same position first.
  const std::vector<NX_Ptr<NX_DbTableSlot>>& slots = previous.TableSlots();
  const auto same = [&pair](const NX_Ptr<NX_DbTableSlot>& slot) {
    return slot->SlotId() == static_cast<int32_t>(pair.key) && slot->Offset() == pair.offset;
  };
  const auto at = static_cast<size_t>(position);
  NX_DbTableSlot* found = nullptr;
  if (at < slots.size() && same(slots[at])) {
    found = slots[at].Get();
  } else if (const auto where = std::find_if(slots.begin(), slots.end(), same);
             where != slots.end()) {
    found = where->Get();
  }
  if (!found || found->IsDirty()) return nullptr;
  // A collection this process wrote knows what the file holds of it, and would next write only
  // what changed: a fresh read knows nothing, so such a collection is read again.
  NX_DbSlotOffsetColl* coll = found->OffsetColl();
  NX_DbSlotChanges changes;
  if (coll->IsDirty() || coll->ChangedRanges(&changes)) return nullptr;
  if (!kept(found->TableId())) return nullptr;
  return found;
}

bool NX_DbFile::ReadDirectory(NX_Status& status, const TableKept* kept) {
  NX_AutoLock lock(m_lock);
  DropReadAhead();
  m_fileSize = m_file.Length();
  NX_Ptr<NX_DbHeaderSlot> header(new NX_DbHeaderSlot(0));
  // While loading, slots are checked against the new header's end of file.
  NX_Ptr<NX_DbHeaderSlot> previous = m_header;
  m_header = nullptr;
  bool ok = ReadSlotBytes(status, header.Get());
  if (ok && header->Allocated() != NX_DB_HEADER_ALLOCATED) ok = FailDamaged(status, "header", 0);
  if (ok) m_header = header;  // bounds the slots read below

  const uint32_t nextId = ok ? static_cast<uint32_t>(header->NextSlotId()) : 0;
  auto checkId = [&](uint32_t id, uint32_t offset) {
    if (id == 0 || id >= nextId) {
      status.SetDescriptionF("Invalid slot id %ld in the list at offset %ld in file '%s'",
                             AsLong(id), AsLong(offset), m_path.CStr());
      return false;
    }
    return true;
  };

  // Table slots of the directory held now, taken instead of read (LoadKeeping): only from a
  // file of the same kind, whose table slots are read the same way.
  if (ok && kept && !(previous && previous->IsLegacy() == header->IsLegacy())) kept = nullptr;
  NX_DbSlotOffsetColl* master = ok ? header->MasterColl() : nullptr;
  if (ok && master->HasSpace()) {
    ok = ReadList(status, master) &&
         checkId(static_cast<uint32_t>(master->SlotId()), master->Offset());
    for (int32_t i = 0; ok && i < master->Count(); ++i) {
      const NX_DbSlotPair pair = master->PairAt(i);
      NX_Ptr<NX_DbTableSlot> table =
          kept ? KeptTableSlot(*previous, i, pair, *kept) : NX_Ptr<NX_DbTableSlot>();
      ok = checkId(pair.key, master->Offset());
      if (ok && table) {
        // Checked against this header as a read checks them: where the slots end, the ids.
        const auto inside = [&](const NX_DbSlot& slot) {
          const uint64_t end = uint64_t{slot.Offset()} + slot.Allocated();
          return end <= header->EndOfFile() && end <= static_cast<uint64_t>(m_fileSize);
        };
        if (!inside(*table)) ok = FailDamaged(status, "slot lengths", table->Offset());
        if (ok) header->TableSlots().push_back(table);
        const NX_DbSlotOffsetColl* coll = table->OffsetColl();
        if (ok && coll->HasSpace()) {
          if (!inside(*coll)) ok = FailDamaged(status, "slot lengths", coll->Offset());
          ok = ok && checkId(static_cast<uint32_t>(coll->SlotId()), coll->Offset());
          for (int32_t k = 0; ok && k < coll->Count(); ++k)
            ok = checkId(coll->PairAt(k).key, coll->Offset());
        }
        continue;
      }
      table = new NX_DbTableSlot(pair.offset);
      table->SetReadWithoutVersion(header->IsLegacy());
      ok = ok && ReadSlotBytes(status, table.Get());
      if (ok && table->SlotId() != static_cast<int32_t>(pair.key)) {
        ok = FailDamaged(status, "slot id", pair.offset);
      }
      if (!ok) break;
      header->TableSlots().push_back(table);
      NX_DbSlotOffsetColl* coll = table->OffsetColl();
      if (coll->HasSpace()) {
        ok = ReadList(status, coll) &&
             checkId(static_cast<uint32_t>(coll->SlotId()), coll->Offset());
        for (int32_t k = 0; ok && k < coll->Count(); ++k)
          ok = checkId(coll->PairAt(k).key, coll->Offset());
      }
    }
  }
  NX_DbSlotFreelist* freelist = ok ? header->Freelist() : nullptr;
  if (ok && freelist->HasSpace()) {
    ok = ReadList(status, freelist) &&
         checkId(static_cast<uint32_t>(freelist->SlotId()), freelist->Offset());
    // A free space must lie behind the header and inside the file: it will be written over.
    for (int32_t i = 0; ok && i < freelist->Count(); ++i) {
      const NX_DbSlotPair pair = freelist->PairAt(i);
      const uint64_t end = uint64_t{pair.offset} + pair.key;
      if (pair.key < NX_DB_SLOT_MIN_USED || pair.offset < NX_DB_HEADER_ALLOCATED ||
          end > header->EndOfFile()) {
        ok = FailDamaged(status, "free space", pair.offset);
      }
    }
  }
  if (!ok) {
    m_header = previous;
    return false;
  }
  m_header = header;
  ++m_generation;
  return true;
}

bool NX_DbFile::ReadSlotBytes(NX_Status& status, NX_DbSlot* slot) {
  NX_AutoLock lock(m_lock);
  const uint32_t offset = slot->Offset();
  const bool isHeader = slot->IsA(NX_DbHeaderSlot::ClassName());
  if (offset > NX_DB_MAX_OFFSET || offset > static_cast<uint64_t>(kMaxFileEnd) ||
      (!isHeader && offset < NX_DB_HEADER_ALLOCATED)) {
    status.SetDescriptionF("Invalid slot offset %ld in file '%s'", AsLong(offset), m_path.CStr());
    return false;
  }
  // One read takes the header and, for most slots, the whole slot; a larger slot reads the
  // rest once its lengths are checked. The read takes a quarter more than the slots read lately
  // (within kMinFirstRead .. kFirstRead): the kernel copies every byte asked for, and the slots
  // of a walk through one table mostly have one size.
  constexpr int64_t kFirstRead = 1024;
  constexpr int64_t kMinFirstRead = 256;
  const int64_t wanted = std::clamp<int64_t>((m_slotSizes + m_slotSizes / 4 + 63) / 64 * 64,
                                             kMinFirstRead, kFirstRead);
  const auto first =
      static_cast<int32_t>(std::clamp<int64_t>(m_fileSize - int64_t{offset}, 0, wanted));
  if (!m_buffer.Reserve(std::max<int32_t>(first, NX_DB_SLOT_HEADER_SIZE), false)) {
    status.SetDescriptionF("Not enough memory for slot at offset %ld in file '%s'", AsLong(offset),
                           m_path.CStr());
    return false;
  }
  int32_t count = 0;
  if (first > 0) {
    count = ReadFileBytes(status, offset, m_buffer.Data(), first);
    if (status.Failed()) return false;
  }
  if (count < static_cast<int32_t>(NX_DB_SLOT_HEADER_SIZE)) {
    status.SetDescriptionF("Unable to read slot header at offset %ld in file '%s'", AsLong(offset),
                           m_path.CStr());
    return false;
  }
  const uint8_t* head = m_buffer.Data();
  if (GetU32LE(head) != NX_DB_SLOT_START_MAGIC) {
    status.SetDescriptionF("Invalid 'magic start number' for slot at offset %ld in file '%s'",
                           AsLong(offset), m_path.CStr());
    return false;
  }
  const uint32_t allocated = GetU32LE(head + 4);
  const uint32_t used = GetU32LE(head + 8);
  // A larger slot raises the size at once; smaller ones lower it slowly.
  m_slotSizes = std::max<int64_t>(allocated, m_slotSizes - m_slotSizes / 16);
  // The slot must lie inside the directory's end of file (once a header is known).
  const uint64_t end = uint64_t{offset} + allocated;
  if (used < NX_DB_SLOT_MIN_USED || used > allocated ||
      (m_header && !isHeader && end > m_header->EndOfFile())) {
    return FailDamaged(status, "slot lengths", offset);
  }
  // Never take more memory than the file can fill.
  if (end > static_cast<uint64_t>(m_fileSize)) {
    status.SetDescriptionF(
        "Read() returned less than expected bytes for slot at offset %ld in file '%s'",
        AsLong(offset), m_path.CStr());
    return false;
  }
  // A slot of a kind that reads itself in pieces and too large for the buffer reads the rest
  // of its used length piece by piece; the slack after it is never read.
  if (used > kLargeSlot && slot->InPieces() &&
      count >= static_cast<int32_t>(NX_DbSlot::kPieceHead)) {
    return ReadInPieces(status, slot, used);
  }
  // A first read that came short of what the file holds is a failed read; a slot larger than
  // the first read reads the rest.
  if (static_cast<uint32_t>(count) < allocated && count == first) {
    uint8_t start[kFirstRead];
    std::memcpy(start, m_buffer.Data(), static_cast<size_t>(count));
    if (!m_buffer.Reserve(static_cast<int32_t>(allocated), false)) {
      status.SetDescriptionF("Not enough memory for slot at offset %ld in file '%s'",
                             AsLong(offset), m_path.CStr());
      return false;
    }
    std::memcpy(m_buffer.Data(), start, static_cast<size_t>(count));
    count += ReadFileBytes(status, offset + static_cast<uint32_t>(count), m_buffer.Data() + count,
                           static_cast<int32_t>(allocated) - count);
    if (status.Failed()) return false;
  }
  if (count < static_cast<int32_t>(allocated)) {
    status.SetDescriptionF(
        "Read() returned less than expected bytes for slot at offset %ld in file '%s'",
        AsLong(offset), m_path.CStr());
    return false;
  }
  if (GetU32LE(m_buffer.Data() + used - 4) != NX_DB_SLOT_END_MAGIC) {
    status.SetDescriptionF("Invalid 'magic end number' for slot at offset %ld in file '%s'",
                           AsLong(offset), m_path.CStr());
    return false;
  }
  NX_ByteReader in(m_buffer.Data(), used - 4);
  if (!slot->Deserialize(in)) return FailDamaged(status, "slot contents", offset);
  slot->SetDirty(false);
  m_lastReadEnd = static_cast<int64_t>(end);
  return true;
}

bool NX_DbFile::ReadInPieces(NX_Status& status, NX_DbSlot* slot, uint32_t used) {
  const uint32_t offset = slot->Offset();
  if (!WriteDeferredOver(status, offset, used)) return false;
  uint8_t head[NX_DbSlot::kPieceHead];
  std::memcpy(head, m_buffer.Data(), sizeof head);
  uint8_t magic[4];
  if (m_file.ReadAt(status, int64_t{offset} + used - 4, magic, 4) != 4 || status.Failed()) {
    if (status.IsGood()) {
      status.SetDescriptionF(
          "Read() returned less than expected bytes for slot at offset %ld in file '%s'",
          AsLong(offset), m_path.CStr());
    }
    return false;
  }
  if (GetU32LE(magic) != NX_DB_SLOT_END_MAGIC) {
    status.SetDescriptionF("Invalid 'magic end number' for slot at offset %ld in file '%s'",
                           AsLong(offset), m_path.CStr());
    return false;
  }
  // The bytes between the head and the end magic, in order.
  int64_t next = int64_t{offset} + NX_DbSlot::kPieceHead;
  const int64_t end = int64_t{offset} + used - 4;
  bool shortRead = false;
  auto read = [&](uint8_t* bytes, uint32_t length) {
    if (next + length > end || status.Failed()) return false;
    const int32_t got = m_file.ReadAt(status, next, bytes, static_cast<int32_t>(length));
    if (got != static_cast<int32_t>(length)) {
      shortRead = status.IsGood();
      return false;
    }
    next += length;
    return true;
  };
  if (!slot->DeserializeInPieces(head, used, read)) {
    if (status.Failed()) return false;
    if (shortRead) {
      status.SetDescriptionF(
          "Read() returned less than expected bytes for slot at offset %ld in file '%s'",
          AsLong(offset), m_path.CStr());
      return false;
    }
    return FailDamaged(status, "slot contents", offset);
  }
  slot->SetDirty(false);
  return true;
}

int32_t NX_DbFile::ReadBytes(NX_Status& status, uint32_t offset, int32_t length, uint8_t* bytes) {
  NX_AutoLock lock(m_lock);
  const int64_t end = std::min<int64_t>(int64_t{offset} + std::max(length, 0), m_fileSize);
  if (end <= int64_t{offset}) return 0;
  if (!WriteDeferredOver(status, offset, static_cast<uint64_t>(end - offset))) return 0;
  return m_file.ReadAt(status, offset, bytes, static_cast<int32_t>(end - offset));
}

bool NX_DbFile::RecordSlotData(const uint8_t* bytes, size_t available, int32_t slotId,
                               NX_ByteReader* data) {
  // Header, data length, data, end magic.
  constexpr uint32_t kEmpty = NX_DB_SLOT_MIN_USED + 4;
  if (available < kEmpty || GetU32LE(bytes) != NX_DB_SLOT_START_MAGIC) return false;
  const uint32_t allocated = GetU32LE(bytes + 4);
  const uint32_t used = GetU32LE(bytes + 8);
  if (used < kEmpty || used > allocated || used > available ||
      static_cast<int32_t>(GetU32LE(bytes + 12)) != slotId ||
      GetU32LE(bytes + used - 4) != NX_DB_SLOT_END_MAGIC ||
      GetU32LE(bytes + NX_DB_SLOT_HEADER_SIZE) != used - kEmpty) {
    return false;
  }
  *data = NX_ByteReader(bytes + NX_DB_SLOT_HEADER_SIZE + 4, used - kEmpty);
  return true;
}

int32_t NX_DbFile::ReadFileBytes(NX_Status& status, uint32_t offset, uint8_t* bytes,
                                 int32_t length) {
  const int64_t start = offset;
  // Writes held back go out before any of the bytes this read may bring: a read ahead takes at
  // most kReadAhead bytes, a block read begins at its block's start.
  const uint32_t blockStart = offset - offset % NX_DbBlockCache::kBlockSize;
  if (!WriteDeferredOver(
          status, blockStart,
          offset - blockStart + static_cast<uint64_t>(std::max(length, kReadAhead)))) {
    return 0;
  }
  const bool inUse = NX_DbCacheUse::OpenUses() > 0;
  const int64_t aheadEnd = int64_t{m_readAheadStart} + m_readAheadLength;
  if (inUse && m_readAheadLength > 0 && m_readAheadStretch == NX_DbCacheUse::Stretch() &&
      start >= m_readAheadStart && start + length <= aheadEnd) {
    std::memcpy(bytes, m_readAhead.data() + (start - m_readAheadStart),
                static_cast<size_t>(length));
    return length;
  }
  // A walk in stored order reads on from where the last slot ended (or a little after it).
  const bool walking =
      inUse && m_lastReadEnd >= 0 && start >= m_lastReadEnd && start - m_lastReadEnd < kReadAhead;
  const int64_t ahead = std::min<int64_t>(kReadAhead, m_fileSize - start);
  if (!walking || ahead <= length) {
    // Other reads under a use go through the blocks kept; those kept in an earlier stretch of
    // uses may be older than the file.
    if (!inUse || !m_blocks.Serves(m_fileSize, length)) {
      return m_file.ReadAt(status, start, bytes, length);
    }
    if (m_blocksStretch != NX_DbCacheUse::Stretch()) {
      m_blocks.Clear();
      m_blocksStretch = NX_DbCacheUse::Stretch();
    }
    return m_blocks.Load(status, m_file, m_fileSize, offset, bytes, length);
  }

  m_readAhead.resize(kReadAhead);
  m_readAheadLength = 0;
  const int32_t count =
      m_file.ReadAt(status, start, m_readAhead.data(), static_cast<int32_t>(ahead));
  if (status.Failed() || count <= 0) return count;
  m_readAheadStart = offset;
  m_readAheadLength = count;
  m_readAheadStretch = NX_DbCacheUse::Stretch();
  const int32_t taken = std::min(count, length);
  std::memcpy(bytes, m_readAhead.data(), static_cast<size_t>(taken));
  return taken;
}

bool NX_DbFile::ReadAheadHolds(uint32_t offset, uint32_t length) const {
  return m_readAheadLength > 0 && m_readAheadStretch == NX_DbCacheUse::Stretch() &&
         offset >= m_readAheadStart &&
         int64_t{offset} + length <= int64_t{m_readAheadStart} + m_readAheadLength;
}

void NX_DbFile::ReadAheadWritten(bool written, uint32_t offset, const uint8_t* bytes,
                                 uint32_t length) {
  m_blocks.Written(written, offset, bytes, length);
  if (m_readAheadLength <= 0) return;
  if (!written) {
    DropReadAhead();
    return;
  }
  const int64_t from = std::max<int64_t>(offset, m_readAheadStart);
  const int64_t to =
      std::min<int64_t>(int64_t{offset} + length, int64_t{m_readAheadStart} + m_readAheadLength);
  if (from < to) {
    std::memcpy(m_readAhead.data() + (from - m_readAheadStart), bytes + (from - offset),
                static_cast<size_t>(to - from));
  }
}

bool NX_DbFile::SlotRead(NX_Status& status, NX_DbSlot* slot) {
  NX_AutoLock lock(m_lock);
  if (!ReadSlotBytes(status, slot)) return false;
  if (NX_DbCacheUse::OpenUses() > 0 && slot->IsA(NX_DbRecordSlot::ClassName())) {
    CacheAdd(status, slot);
  }
  return status.IsGood();
}

bool NX_DbFile::SlotWrite(NX_Status& status, NX_DbSlot* slot) {
  NX_AutoLock lock(m_lock);
  return (WriteSlot(status, slot) && EndOfOperation(status)) || ChangeFailed();
}

bool NX_DbFile::SlotFits(NX_Status& status, NX_DbSlot* slot) {
  const uint32_t need = slot->SerializedSize() + 4;
  const uint32_t allocated = slot->Allocated();
  const uint32_t used = slot->Used();
  if (!slot->HasSpace() || used < need || used > allocated ||
      uint64_t{slot->Offset()} + allocated > static_cast<uint64_t>(kMaxFileEnd)) {
    status.SetDescriptionF("Slot %ld does not fit its space at offset %ld in file '%s'",
                           static_cast<long>(slot->SlotId()), AsLong(slot->Offset()),
                           m_path.CStr());
    return false;
  }
  if (slot->IsList()) static_cast<NX_DbSlotList*>(slot)->SetSlack(used - need);
  return true;
}

bool NX_DbFile::WriteSlot(NX_Status& status, NX_DbSlot* slot) {
  if (!SlotFits(status, slot)) return false;
  const uint32_t allocated = slot->Allocated();
  NX_DbSlotChanges changes;
  if (slot->ChangedRanges(&changes)) {
    // The file holds the rest of the slot as it is: only what changed is written.
    for (int32_t i = 0; i < changes.count; ++i) {
      if (!WriteRange(status, slot, changes.from[i], changes.to[i], true)) return false;
    }
    slot->MarkWritten();
    slot->SetDirty(false);
    return true;
  }
  if (allocated > kLargeSlot && slot->InPieces()) {
    if (!WriteRange(status, slot, 0, allocated)) return false;
    const int64_t end = int64_t{slot->Offset()} + allocated;
    if (end > m_fileSize) m_fileSize = end;
    slot->MarkWritten();
    slot->SetDirty(false);
    return true;
  }
  if (!m_buffer.Reserve(static_cast<int32_t>(allocated), false)) {
    status.SetDescriptionF("Not enough memory to write slot %ld to file '%s'",
                           static_cast<long>(slot->SlotId()), m_path.CStr());
    return false;
  }
  uint8_t* bytes = m_buffer.Data();
  if (!LaySlot(status, *slot, bytes)) return false;
  if (!WriteAt(status, slot->Offset(), bytes, allocated)) return false;
  const int64_t end = int64_t{slot->Offset()} + allocated;
  if (end > m_fileSize) m_fileSize = end;
  slot->MarkWritten();
  slot->SetDirty(false);
  return true;
}

bool NX_DbFile::WriteSlots(NX_Status& status, std::vector<NX_DbSlot*>& slots) {
  std::sort(slots.begin(), slots.end(),
            [](const NX_DbSlot* a, const NX_DbSlot* b) { return a->Offset() < b->Offset(); });
  // A slot that has a place and is written whole in one piece can share a write.
  auto whole = [](const NX_DbSlot* slot) {
    NX_DbSlotChanges changes;
    return slot->HasSpace() && slot->Allocated() <= kLargeSlot && !slot->ChangedRanges(&changes);
  };
  for (size_t i = 0; i < slots.size();) {
    size_t next = i + 1;
    if (whole(slots[i])) {
      const uint64_t from = slots[i]->Offset();
      uint64_t to = from + slots[i]->Allocated();
      for (; next < slots.size(); ++next) {
        const NX_DbSlot* slot = slots[next];
        const uint64_t end = uint64_t{slot->Offset()} + slot->Allocated();
        if (slot->Offset() < to || slot->Offset() > to + kJoinGap || end - from > kLargeSlot ||
            !whole(slot)) {
          break;
        }
        to = end;
      }
    }
    const bool written =
        next - i == 1 ? WriteSlot(status, slots[i]) : WriteSpan(status, slots.data() + i, next - i);
    if (!written) return false;
    i = next;
  }
  return true;
}

bool NX_DbFile::LaySlot(NX_Status& status, const NX_DbSlot& slot, uint8_t* bytes) {
  const uint32_t size = slot.SerializedSize();
  NX_ByteWriter out(bytes, size);
  slot.Serialize(out);
  if (!NX_VERIFY(out.Ok())) {
    status.SetDescriptionF("Slot %ld could not be written to file '%s'",
                           static_cast<long>(slot.SlotId()), m_path.CStr());
    return false;
  }
  // Reserved room and slack are written as zero bytes.
  std::memset(bytes + size, 0, slot.Allocated() - size);
  PutU32LE(bytes + slot.Used() - 4, NX_DB_SLOT_END_MAGIC);
  return true;
}

bool NX_DbFile::WriteSpan(NX_Status& status, NX_DbSlot* const* slots, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!SlotFits(status, slots[i])) return false;
  }
  const uint32_t from = slots[0]->Offset();
  const uint32_t to = slots[count - 1]->Offset() + slots[count - 1]->Allocated();
  const uint32_t length = to - from;
  if (!m_buffer.Reserve(static_cast<int32_t>(length), false)) {
    status.SetDescriptionF("Not enough memory to write slots to file '%s'", m_path.CStr());
    return false;
  }
  if (!WriteDeferredOver(status, from, length)) return false;
  uint8_t* bytes = m_buffer.Data();
  // The bytes between the slots go back as the file holds them (none past its end). A read that
  // comes short fails the write: the bytes it did not bring would go back as zeros over slots.
  const int64_t held = std::clamp<int64_t>(m_fileSize - from, 0, length);
  const int32_t read =
      held > 0 ? m_file.ReadAt(status, from, bytes, static_cast<int32_t>(held)) : 0;
  if (status.Failed() || read != held) {
    if (status.IsGood()) status.SetDescriptionF("Read() failed for file: %s", m_path.CStr());
    return false;
  }
  std::memset(bytes + read, 0, length - static_cast<uint32_t>(read));
  for (size_t i = 0; i < count; ++i) {
    if (!LaySlot(status, *slots[i], bytes + (slots[i]->Offset() - from))) return false;
  }
  if (!WriteAt(status, from, bytes, length)) return false;
  if (int64_t{to} > m_fileSize) m_fileSize = to;
  for (size_t i = 0; i < count; ++i) {
    slots[i]->MarkWritten();
    slots[i]->SetDirty(false);
  }
  return true;
}

bool NX_DbFile::WriteRange(NX_Status& status, NX_DbSlot* slot, uint32_t from, uint32_t to,
                           bool changed) {
  const uint32_t size = slot->SerializedSize();
  const uint32_t magicAt = slot->Used() - 4;
  if (!m_buffer.Reserve(static_cast<int32_t>(std::min(kLargeSlot, to - from)), false)) {
    status.SetDescriptionF("Not enough memory to write slot %ld to file '%s'",
                           static_cast<long>(slot->SlotId()), m_path.CStr());
    return false;
  }
  uint8_t* bytes = m_buffer.Data();
  uint8_t magic[4];
  PutU32LE(magic, NX_DB_SLOT_END_MAGIC);
  for (uint32_t at = from; at < to; at += kLargeSlot) {
    const uint32_t length = std::min(kLargeSlot, to - at);
    // What Serialize writes, then zero bytes for the reserved room and the slack, with the
    // end magic where it falls.
    const uint32_t serialized = at < size ? std::min(length, size - at) : 0;
    if (serialized > 0) slot->SerializePart(at, bytes, serialized);
    std::memset(bytes + serialized, 0, length - serialized);
    for (uint32_t i = 0; i < 4; ++i) {
      if (magicAt + i >= at && magicAt + i < at + length) bytes[magicAt + i - at] = magic[i];
    }
    if (changed) {
      const NX_DbSlotBytes now{bytes, at, serialized};
      const NX_DbJournal::OldBytes old = [slot, &now](uint32_t offset, uint8_t* out,
                                                      uint32_t count) {
        return slot->SerializeWrittenPart(offset - slot->Offset(), out, count, now);
      };
      if (!BeginJournal(status) ||
          !m_journal.Keep(status, m_file, slot->Offset() + at, length, old)) {
        return false;
      }
    }
    if (!WriteAt(status, slot->Offset() + at, bytes, length)) return false;
  }
  return true;
}

bool NX_DbFile::SlotAllocate(NX_Status& status, NX_DbSlot* slot) {
  NX_AutoLock lock(m_lock);
  NX_DbHeaderSlot* header = m_header.Get();
  if (!NX_VERIFY(header != nullptr)) {
    status.SetDescriptionF("Database file '%s' is not open", m_path.CStr());
    return false;
  }
  NX_DbSlotFreelist* freelist = header->Freelist();
  const uint32_t need = slot->SerializedSize() + 4;
  if (slot->SlotId() == NX_DB_NO_SLOT_ID) {
    if (header->NextSlotId() == INT32_MAX) {
      status.SetDescriptionF("No slot ids are left in file '%s'", m_path.CStr());
      return false;
    }
    slot->SetSlotId(header->NextSlotId());
    header->SetNextSlotId(header->NextSlotId() + 1);
    header->SetDirty(true);
  }
  const uint32_t rounded = need - need % 20 + 20;
  const uint32_t allocated = slot->Allocated();
  const bool list = slot->IsList();
  uint32_t moveTo = 0;  // the new allocated length when the slot moves
  if (rounded == allocated) {
    slot->SetUsed(list ? rounded : need);
  } else if (rounded < allocated) {
    if (!list) {
      moveTo = rounded;
      slot->SetUsed(need);
    }
  } else if (list) {
    const uint32_t doubled = 2 * need;
    moveTo = doubled - doubled % 20 + 20;
    slot->SetUsed(moveTo);
  } else {
    moveTo = rounded;
    slot->SetUsed(need);
  }
  if (list) {
    auto* slotList = static_cast<NX_DbSlotList*>(slot);
    slotList->SetSlack(slot->Used() >= need ? slot->Used() - need : 0);
  }

  if (moveTo != 0) {
    // The header owns the first 240 bytes and never moves.
    if (slot == header && slot->HasSpace()) {
      status.SetDescriptionF("The header of file '%s' does not fit its space", m_path.CStr());
      return false;
    }
    if (slot->HasSpace()) {
      freelist->Add({allocated, slot->Offset()});
      freelist->SetDirty(true);
    }
    if (const std::optional<NX_DbSlotPair> fit = freelist->FindFit(moveTo)) {
      const NX_DbSlotPair taken = *fit;
      freelist->Remove(taken);
      freelist->SetDirty(true);
      slot->SetOffset(taken.offset);
    } else {
      const int64_t end = int64_t{header->EndOfFile()} + moveTo;
      if (end > kMaxFileEnd) {
        status.SetDescriptionF("Database file '%s' cannot grow any further", m_path.CStr());
        return false;
      }
      slot->SetOffset(header->EndOfFile());
      header->SetEndOfFile(static_cast<uint32_t>(end));
      header->SetDirty(true);
    }
    slot->SetAllocated(moveTo);
    // The header names where the master collection and the free list lie.
    if (slot == header->MasterColl() || slot == freelist) header->SetDirty(true);
    if (list) static_cast<NX_DbSlotList*>(slot)->SetSlack(moveTo - need);
  }

  // The free list is placed by the same rule whenever it changed; it is written (with the
  // header) when the change that moved it is complete.
  if (slot != freelist && freelist->IsDirty()) return SlotAllocate(status, freelist);
  return true;
}
