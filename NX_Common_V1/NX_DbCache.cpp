// The slot cache, commits, cache uses and the process-wide list of open databases.
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Log.h"

namespace {

std::atomic<int32_t> g_allUses{0};
std::atomic<int32_t> g_mode1Uses{0};
std::atomic<int32_t> g_mode2Uses{0};
std::atomic<uint32_t> g_stretch{0};

bool IsRecordSlot(const NX_DbSlot* slot) {
  return slot->IsA(NX_DbRecordSlot::ClassName());
}
bool IsTableSlot(const NX_DbSlot* slot) {
  return slot->IsA(NX_DbTableSlot::ClassName());
}

// The native form of a path, so two spellings of one file compare equal.
std::string NativeOf(const NX_Path& path) {
  std::string native;
  if (plat::NativePath(path.CStr(), kNX_PathSpace, native) != 0) return {};
  return native;
}

bool SameFile(NX_DbFile* db, const NX_Path& path, const std::string& native) {
  if (db->GetPath().Equals(path)) return true;
  return !native.empty() && db->NativePath() == native;
}

// Ends one use: the last one commits every database and empties the caches; otherwise, while
// mode-1 uses remain and no mode-2 use is open, every database commits and keeps its cache.
bool CacheUseDecrement(NX_Status& status) {
  const int32_t remaining = g_allUses.fetch_sub(1) - 1;
  bool ok = true;
  if (remaining <= 0) {
    ok = CommitAllDatabases(status);
  } else if (g_mode1Uses.load() > 0 && g_mode2Uses.load() == 0) {
    NX_PtrArray& list = NX_DbOpenDatabaseList();
    NX_AutoLock lock(list.GetLock());
    for (int32_t i = 0; ok && i < list.GetCount(); ++i) {
      ok = static_cast<NX_DbFile*>(list.GetAt(i))->Commit(status, true);
    }
  }
  if (!ok) {
    LogPrintf("********CacheUseDecrement() failed *******");
    LogText(status.Description().c_str());
  }
  return ok;
}

}  // namespace

NX_PtrArray& NX_DbOpenDatabaseList() {
  static NX_PtrArray list;
  return list;
}

int32_t OpenDatabaseCount() {
  NX_PtrArray& list = NX_DbOpenDatabaseList();
  NX_AutoLock lock(list.GetLock());
  return list.GetCount();
}

namespace {

// The open database of the path's file, under the list's lock: one with this very path is found
// without asking the disk; the path's native form, which finds another spelling of an open
// file, is worked out (once, into native) only when none is. Sets closing when a database of
// the file is having its last reference dropped (it is passed over).
NX_Ptr<NX_DbFile> FindListed(NX_PtrArray& list, const NX_Path& path,
                             std::optional<std::string>& native, bool& closing) {
  auto find = [&](auto matches) -> NX_Ptr<NX_DbFile> {
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      auto* db = static_cast<NX_DbFile*>(list.GetAt(i));
      if (!db->IsOpen() || !matches(db)) continue;
      if (!db->TryAddRef()) {
        closing = true;
        continue;
      }
      NX_Ptr<NX_DbFile> found(db);
      db->Release();
      return found;
    }
    return nullptr;
  };
  NX_Ptr<NX_DbFile> found = find([&](NX_DbFile* db) { return db->GetPath().Equals(path); });
  if (found) return found;
  if (!native) native = NativeOf(path);
  return find([&](NX_DbFile* db) { return SameFile(db, path, *native); });
}

}  // namespace

NX_Ptr<NX_DbFile> FindOpenDatabase(const NX_Path& path) {
  std::optional<std::string> native;
  bool closing = false;
  NX_PtrArray& list = NX_DbOpenDatabaseList();
  NX_AutoLock lock(list.GetLock());
  return FindListed(list, path, native, closing);
}

NX_Ptr<NX_DbFile> OpenSharedDatabase(NX_Status& status, const NX_Path& path, bool create) {
  std::optional<std::string> native;
  NX_PtrArray& list = NX_DbOpenDatabaseList();
  for (;;) {
    {
      NX_AutoLock lock(list.GetLock());
      bool closing = false;
      if (NX_Ptr<NX_DbFile> found = FindListed(list, path, native, closing)) return found;
      // A database of this file that is being closed finishes first (it commits and closes
      // the file), so one file never has two open databases.
      if (!closing) {
        NX_Ptr<NX_DbFile> db(new NX_DbFile());
        if (!db->Open(status, path, create)) return nullptr;
        return db;
      }
    }
    std::this_thread::yield();
  }
}

bool CommitAllDatabases(NX_Status& status) {
  NX_PtrArray& list = NX_DbOpenDatabaseList();
  NX_AutoLock lock(list.GetLock());
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    if (!static_cast<NX_DbFile*>(list.GetAt(i))->Commit(status, false)) return false;
  }
  return true;
}

bool ReloadAllDatabases(NX_Status& status) {
  NX_PtrArray& list = NX_DbOpenDatabaseList();
  NX_AutoLock lock(list.GetLock());
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    auto* db = static_cast<NX_DbFile*>(list.GetAt(i));
    NX_AutoLock dbLock(db->GetLock());
    if (!db->IsOpen()) continue;
    // Changes made here first reach the disk; then no cached slot survives the new directory.
    if (!db->Commit(status, false)) return false;
    db->DropCache();
    if (!db->Load(status)) return false;
  }
  return true;
}

// ---- the cache ----

int64_t NX_DbFile::CachedBytes(const NX_DbSlot* slot) {
  // The slot object, its list node and its entries in the two maps.
  constexpr int64_t kEntry = 256;
  if (!IsRecordSlot(slot)) return kEntry;
  const auto* record = static_cast<const NX_DbRecordSlot*>(slot);
  return kEntry + (record->Content() ? 0 : std::max(record->DataLength(), 0));
}

bool NX_DbFile::CacheTooLarge() const {
  return m_cache.size() > static_cast<size_t>(kCacheLimit) || CacheOverShare();
}

bool NX_DbFile::CacheOverShare() const {
  return m_cacheBytes > m_budget->Limit() / kCacheShare;
}

NX_DbFile::CacheEntry* NX_DbFile::EntryOf(const NX_DbSlot* slot) {
  return static_cast<CacheEntry*>(slot->CacheEntry());
}

NX_DbFile::CachePlace NX_DbFile::CacheListAdd(NX_DbSlot* slot) {
  if (m_spareCache.empty()) return m_cache.emplace(m_cache.end(), slot);
  const CachePlace place = m_spareCache.begin();
  *place = slot;
  m_cache.splice(m_cache.end(), m_spareCache, place);
  return place;
}

NX_DbFile::CachePlace NX_DbFile::CacheListErase(CachePlace place, bool held) {
  CacheList& list = held ? m_held : m_cache;
  if (m_spareCache.size() >= kSpareNodes) return list.erase(place);
  const CachePlace next = std::next(place);
  *place = nullptr;
  m_spareCache.splice(m_spareCache.end(), list, place);
  return next;
}

void NX_DbFile::MakeSpareCacheNodes() {
  m_sparesMade = true;
  m_sparePlaces.reserve(kSpareNodes);
  m_spareIds.reserve(kSpareNodes);
  m_spareCache.resize(kSpareNodes);
  // The maps make nodes only as they take entries: entries of keys no slot has (no slot
  // lies at the lowest addresses, no slot id is negative), taken out again at once.
  std::unordered_map<const NX_DbSlot*, CacheEntry> places;
  std::unordered_map<int32_t, CachedId> ids;
  for (size_t i = 0; i < kSpareNodes; ++i) {
    places.emplace(reinterpret_cast<const NX_DbSlot*>(i + 1), CacheEntry{});
    ids.emplace(-1 - static_cast<int32_t>(i), CachedId{});
  }
  while (!places.empty()) m_sparePlaces.push_back(places.extract(places.begin()));
  while (!ids.empty()) m_spareIds.push_back(ids.extract(ids.begin()));
}

void NX_DbFile::SpareCacheNodes() {
  while (!m_cachePlaces.empty() && m_sparePlaces.size() < kSpareNodes)
    m_sparePlaces.push_back(m_cachePlaces.extract(m_cachePlaces.begin()));
  while (!m_cachedIds.empty() && m_spareIds.size() < kSpareNodes)
    m_spareIds.push_back(m_cachedIds.extract(m_cachedIds.begin()));
  m_cachePlaces.clear();
  m_cachedIds.clear();
}

void NX_DbFile::CachePush(NX_DbSlot* slot) {
  if (!m_sparesMade) MakeSpareCacheNodes();
  const CachePlace place = CacheListAdd(slot);
  const int64_t bytes = CachedBytes(slot);
  CacheEntry* entry = nullptr;
  if (m_sparePlaces.empty()) {
    entry = &m_cachePlaces[slot];
  } else {
    auto node = std::move(m_sparePlaces.back());
    m_sparePlaces.pop_back();
    node.key() = slot;
    // A slot is cached once: the spare goes in (a slot already in the map keeps its entry).
    entry = &m_cachePlaces.insert(std::move(node)).position->second;
  }
  *entry = {place, bytes, false};
  slot->SetCacheEntry(entry);
  m_cacheBytes += bytes;
  m_cacheHeld.Set(m_cacheBytes);
  auto id = m_cachedIds.find(slot->SlotId());
  if (id == m_cachedIds.end()) {
    if (m_spareIds.empty()) {
      id = m_cachedIds.emplace(slot->SlotId(), CachedId{}).first;
    } else {
      auto node = std::move(m_spareIds.back());
      m_spareIds.pop_back();
      node.key() = slot->SlotId();
      node.mapped() = CachedId{};
      id = m_cachedIds.insert(std::move(node)).position;
    }
  }
  id->second.newest = place;
  ++id->second.count;
}

NX_DbFile::CachePlace NX_DbFile::CacheErase(CachePlace place) {
  NX_DbSlot* slot = place->Get();
  bool held = false;
  if (const CacheEntry* entry = EntryOf(slot)) {
    held = entry->held;
    m_cacheBytes -= entry->bytes;
    m_cacheHeld.Set(m_cacheBytes);
    slot->SetCacheEntry(nullptr);
    if (const auto found = m_cachePlaces.find(slot); found != m_cachePlaces.end()) {
      if (m_sparePlaces.size() < kSpareNodes) {
        m_sparePlaces.push_back(m_cachePlaces.extract(found));
      } else {
        m_cachePlaces.erase(found);
      }
    }
  }
  auto id = m_cachedIds.find(slot->SlotId());
  if (id != m_cachedIds.end()) {
    if (--id->second.count <= 0) {
      if (m_spareIds.size() < kSpareNodes) {
        m_spareIds.push_back(m_cachedIds.extract(id));
      } else {
        m_cachedIds.erase(id);
      }
    } else if (id->second.newest == place) {
      // Another cached slot carries the id (rare): the newest of them stands in.
      for (CacheList* list : {&m_cache, &m_held}) {
        auto found = std::find_if(list->rbegin(), list->rend(), [&](const NX_Ptr<NX_DbSlot>& s) {
          return s.Get() != slot && s->SlotId() == slot->SlotId();
        });
        if (found != list->rend()) {
          id->second.newest = std::prev(found.base());
          break;
        }
      }
    }
  }
  return CacheListErase(place, held);
}

void NX_DbFile::CacheTouch(CachePlace place, CacheEntry* entry) {
  if (!entry) entry = EntryOf(place->Get());
  const bool held = entry && entry->held;
  if (held) entry->held = false;
  // Splicing keeps the place valid.
  m_cache.splice(m_cache.end(), held ? m_held : m_cache, place);
  // The slot is now the newest of its id.
  auto id = m_cachedIds.find((*place)->SlotId());
  if (id != m_cachedIds.end()) id->second.newest = place;
}

NX_DbFile::CachePlace NX_DbFile::CacheHold(CachePlace place) {
  const CachePlace next = std::next(place);
  m_held.splice(m_held.end(), m_cache, place);
  EntryOf(place->Get())->held = true;
  return next;
}

bool NX_DbFile::SpillHeld(NX_Status& status) {
  std::vector<NX_DbSlot*> slots;
  slots.reserve(m_held.size());
  KeepRanges ranges;
  for (const NX_Ptr<NX_DbSlot>& slot : m_held) {
    if (!slot->IsDirty()) continue;
    slots.push_back(slot.Get());
    AddKeepRanges(slot.Get(), ranges);
  }
  // One flush of the journal serves all the writes.
  if (!KeepRangesAhead(status, ranges) || !WriteSlots(status, slots)) return false;
  while (!m_held.empty()) CacheErase(m_held.begin());
  return true;
}

void NX_DbFile::CacheAdd(NX_Status& status, NX_DbSlot* slot) {
  NX_AutoLock lock(m_lock);
  if (CacheEntry* held = EntryOf(slot)) {
    // The newest end: the order of the others stays, so no count changes; its data may have
    // changed size.
    CacheEntry& entry = *held;
    CacheTouch(entry.place, &entry);
    const int64_t bytes = CachedBytes(slot);
    if (bytes != entry.bytes) {
      m_cacheBytes += bytes - entry.bytes;
      entry.bytes = bytes;
      m_cacheHeld.Set(m_cacheBytes);
    }
  } else {
    CachePush(slot);
  }
  // Evict from the oldest end, never the newest slot: unchanged slots that nobody else holds
  // are dropped; changed ones wait apart for the commit, unless the cache is beyond its share
  // of the budget: then they are written together and dropped. A slot that cannot be written
  // stays cached for the commit to retry; the change that added a slot has not failed for it.
  auto candidate = m_cache.begin();
  while (CacheTooLarge() && std::next(candidate) != m_cache.end()) {
    if ((*candidate)->RefCount() != 1) {
      ++candidate;
    } else if ((*candidate)->IsDirty()) {
      candidate = CacheHold(candidate);
    } else {
      candidate = CacheErase(candidate);
    }
  }
  if (CacheOverShare() && !m_held.empty()) {
    NX_Status write;
    if (!SpillHeld(write)) {
      LogPrintf("*** Slot cache of '%s': %s ***", m_path.CStr(), write.Description().c_str());
    }
  }
}

void NX_DbFile::CacheRecount(NX_DbSlot* slot) {
  NX_AutoLock lock(m_lock);
  auto held = m_cachePlaces.find(slot);
  if (held == m_cachePlaces.end()) return;
  const int64_t bytes = CachedBytes(slot);
  m_cacheBytes += bytes - held->second.bytes;
  held->second.bytes = bytes;
  m_cacheHeld.Set(m_cacheBytes);
}

NX_DbSlot* NX_DbFile::CacheFind(int32_t slotId) {
  NX_AutoLock lock(m_lock);
  auto held = m_cachedIds.find(slotId);
  if (held == m_cachedIds.end()) return nullptr;
  const CachePlace place = held->second.newest;
  CacheTouch(place);
  return place->Get();
}

NX_DbSlot* NX_DbFile::CachePeek(int32_t slotId) {
  NX_AutoLock lock(m_lock);
  auto held = m_cachedIds.find(slotId);
  return held == m_cachedIds.end() ? nullptr : held->second.newest->Get();
}

void NX_DbFile::DropCache() {
  DropReadAhead();
  for (const CacheList* list : {&m_cache, &m_held}) {
    for (const NX_Ptr<NX_DbSlot>& slot : *list) slot->SetCacheEntry(nullptr);
  }
  for (CacheList* list : {&m_cache, &m_held}) {
    for (NX_Ptr<NX_DbSlot>& slot : *list) slot = nullptr;
    m_spareCache.splice(m_spareCache.end(), *list);
  }
  while (m_spareCache.size() > kSpareNodes) m_spareCache.pop_back();
  SpareCacheNodes();
  m_cacheBytes = 0;
  m_cacheHeld.Set(0);
}

bool NX_DbFile::HasDirtyDirectory() const {
  const NX_DbHeaderSlot* header = m_header.Get();
  if (!header) return false;
  if (header->IsDirty() || header->MasterColl()->IsDirty() || header->Freelist()->IsDirty()) {
    return true;
  }
  return std::any_of(header->TableSlots().begin(), header->TableSlots().end(),
                     [](const NX_Ptr<NX_DbTableSlot>& table) {
                       return table->IsDirty() || table->OffsetColl()->IsDirty();
                     });
}

bool NX_DbFile::Commit(NX_Status& status, bool keep) {
  NX_AutoLock lock(m_lock);
  // A commit that fails is rolled back when the database's lock is released.
  if (!CommitSlots(status, keep)) return ChangeFailed();
  m_pending = false;
  return true;
}

void NX_DbFile::DropChanges() {
  NX_AutoLock lock(m_lock);
  // Rolled back when the database's lock is released.
  if (m_pending || m_journal.IsOpen()) ChangeFailed();
}

bool NX_DbFile::CommitSlots(NX_Status& status, bool keep) {
  NX_DbHeaderSlot* header = m_header.Get();
  if (!header) return true;
  // Nothing changed: the file is left alone (no journal, no flush), the cache let go.
  auto dirty = [](const CacheList& list) {
    return std::any_of(list.begin(), list.end(),
                       [](const NX_Ptr<NX_DbSlot>& slot) { return slot->IsDirty(); });
  };
  if (!dirty(m_held) && !dirty(m_cache) && !HasDirtyDirectory()) {
    if (!keep) DropCache();
    return true;
  }

  // The old bytes of what the commit writes over go to the journal first, so that one flush of
  // the journal to the disk serves the whole commit.
  KeepRanges ranges;
  for (const CacheList* list : {&m_held, &m_cache}) {
    for (const NX_Ptr<NX_DbSlot>& cached : *list) {
      if (cached->IsDirty()) AddKeepRanges(cached.Get(), ranges);
    }
  }
  if (!KeepRangesAhead(status, ranges)) return false;
  for (const NX_Ptr<NX_DbTableSlot>& table : header->TableSlots()) {
    if ((table->IsDirty() || table->OffsetColl()->IsDirty()) &&
        !(KeepAhead(status, table->OffsetColl()) && KeepAhead(status, table.Get()))) {
      return false;
    }
  }
  if (!KeepDirectoryAhead(status, nullptr)) return false;

  // 1. Record slots, in order of offset.
  std::vector<NX_DbSlot*> records;
  for (const CacheList* list : {&m_held, &m_cache}) {
    for (const NX_Ptr<NX_DbSlot>& cached : *list) {
      if (cached->IsDirty() && IsRecordSlot(cached.Get())) records.push_back(cached.Get());
    }
  }
  if (!WriteSlots(status, records)) return false;
  if (!keep) {
    for (auto it = m_cache.begin(); it != m_cache.end();) {
      it = IsRecordSlot(it->Get()) ? CacheErase(it) : std::next(it);
    }
  }
  // Written, the held slots are like any other: kept, they are the oldest of the cache.
  if (keep) {
    for (const NX_Ptr<NX_DbSlot>& slot : m_held) m_cachePlaces[slot.Get()].held = false;
    m_cache.splice(m_cache.begin(), m_held);
  }
  while (!m_held.empty()) CacheErase(m_held.begin());
  // 2. Table slots whose directory changed join the cache.
  for (const NX_Ptr<NX_DbTableSlot>& table : header->TableSlots()) {
    if (table->IsDirty() || table->OffsetColl()->IsDirty()) {
      if (m_cachePlaces.count(table.Get()) == 0) CachePush(table.Get());
    }
  }
  // 3. Table slots, newest first: the collection, then the table slot itself.
  NX_DbSlotOffsetColl* master = header->MasterColl();
  for (auto it = m_cache.end(); it != m_cache.begin();) {
    --it;
    NX_DbSlot* slot = it->Get();
    if (!IsTableSlot(slot)) continue;
    auto* table = static_cast<NX_DbTableSlot*>(slot);
    NX_DbSlotOffsetColl* coll = table->OffsetColl();
    if (coll->IsDirty()) {
      const uint32_t before = coll->Offset();
      if (!SlotAllocate(status, coll) || !WriteSlot(status, coll)) return false;
      if (coll->Offset() != before) table->SetDirty(true);
    }
    if (table->IsDirty() && !WriteTableSlot(status, table)) return false;
    if (!keep) it = CacheErase(it);
  }
  // 4. to 6. The master collection, the free list, the header.
  if (master->IsDirty() && !(SlotAllocate(status, master) && WriteSlot(status, master)))
    return false;
  NX_DbSlotFreelist* freelist = header->Freelist();
  if (freelist->IsDirty()) {
    if (!SlotAllocate(status, freelist)) return false;
    if (freelist->IsDirty() && !WriteSlot(status, freelist)) return false;
  }
  if (header->IsDirty() && !WriteSlot(status, header)) return false;
  // 7.
  if (!keep) DropCache();
  return true;
}

bool NX_DbFile::CommitIfMode1(NX_Status& status) {
  if (g_mode1Uses.load() > 0 && g_mode2Uses.load() == 0) return Commit(status, true);
  return true;
}

// ---- cache uses ----

NX_DbCacheUse::NX_DbCacheUse(int32_t mode) : m_mode(mode) {
  if (g_allUses.fetch_add(1) == 0) g_stretch.fetch_add(1);
  if (m_mode == 1) g_mode1Uses.fetch_add(1);
  if (m_mode == 2) g_mode2Uses.fetch_add(1);
}

NX_DbCacheUse::NX_DbCacheUse(bool flag) : NX_DbCacheUse(flag ? 0 : 1) {}

NX_DbCacheUse::~NX_DbCacheUse() {
  if (m_ended) return;
  NX_Status status;
  if (!End(status)) {
    NX_Status& thread = NX_Status::ThreadStatus();
    if (thread.IsGood()) thread.Assign(status);
  }
}

bool NX_DbCacheUse::End(NX_Status& status) {
  if (m_ended) return true;
  m_ended = true;
  if (m_mode == 1) g_mode1Uses.fetch_sub(1);
  if (m_mode == 2) g_mode2Uses.fetch_sub(1);
  return CacheUseDecrement(status);
}

int32_t NX_DbCacheUse::OpenUses() {
  return g_allUses.load();
}
uint32_t NX_DbCacheUse::Stretch() {
  return g_stretch.load();
}
int32_t NX_DbCacheUse::OpenMode1Uses() {
  return g_mode1Uses.load();
}
int32_t NX_DbCacheUse::OpenMode2Uses() {
  return g_mode2Uses.load();
}
