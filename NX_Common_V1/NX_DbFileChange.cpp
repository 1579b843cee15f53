// How changes of a database file reach the disk: every write through the rollback journal,
// consistent points at the outermost release of the database's lock, and the rollback of a
// failed change or of a journal found when the file is opened.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Registry.h"

namespace {

// -1 while the setting has not been read, else 0 or 1.
std::atomic<int> g_flushToDisk{-1};

}  // namespace

bool NX_DbFile::FlushToDisk() {
  int flush = g_flushToDisk.load();
  if (flush < 0) {
    int unread = -1;
    flush = ReadFlushToDisk() ? 1 : 0;
    if (!g_flushToDisk.compare_exchange_strong(unread, flush)) flush = unread;
  }
  return flush != 0;
}

bool NX_DbFile::ReadFlushToDisk() {
  NX_Status ignored;
  return NX_Registry("HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo")
             .GetString(ignored, "DbFlushToDisk", "1") != "0";
}

void NX_DbFile::SetFlushToDisk(bool flush) {
  g_flushToDisk.store(flush ? 1 : 0);
}

void NX_DbFile::ChangeLock::Enter() {
  NX_Lock::Enter();
  ++m_depth;
}

void NX_DbFile::ChangeLock::Leave() {
  if (m_depth == 1 && !m_ending) {
    m_ending = true;
    m_owner.EndOfChange();
    m_ending = false;
  }
  --m_depth;
  NX_Lock::Leave();
}

bool NX_DbFile::ChangeFailed() {
  m_changeFailed = true;
  return false;
}

bool NX_DbFile::KeepDirectoryAhead(NX_Status& status, NX_DbTableSlot* tableSlot) {
  NX_DbHeaderSlot* header = m_header.Get();
  if (tableSlot && !(KeepAhead(status, tableSlot->OffsetColl()) && KeepAhead(status, tableSlot))) {
    return false;
  }
  return KeepAhead(status, header->MasterColl()) && KeepAhead(status, header->Freelist()) &&
         KeepAhead(status, header);
}

bool NX_DbFile::BeginJournal(NX_Status& status) {
  if (m_journal.IsOpen()) return true;
  const int32_t fileLength = m_file.Length();
  if (fileLength < 0) {
    status.SetDescriptionF("Write() failed for file: %s", m_path.CStr());
    return false;
  }
  return m_journal.Begin(status, static_cast<uint32_t>(fileLength));
}

void NX_DbFile::AddKeepRanges(const NX_DbSlot* slot, KeepRanges& ranges) {
  if (!slot->HasSpace()) return;
  NX_DbSlotChanges changes;
  if (slot->ChangedRanges(&changes)) {
    if (!FlushToDisk()) return;  // kept piece by piece as WriteRange writes them
    // Only what changed will be written (a slot that moves is written elsewhere).
    for (int32_t i = 0; i < changes.count; ++i) {
      ranges.push_back({uint64_t{slot->Offset()} + changes.from[i],
                        uint64_t{slot->Offset()} + changes.to[i], slot});
    }
    return;
  }
  ranges.push_back({slot->Offset(), uint64_t{slot->Offset()} + slot->Allocated(), nullptr});
}

bool NX_DbFile::KeepRangesAhead(NX_Status& status, KeepRanges& ranges) {
  if (ranges.empty()) return true;
  if (!BeginJournal(status)) return false;
  std::sort(ranges.begin(), ranges.end());
  // Places a few bytes apart are kept as one: one read of the file and one journal record
  // instead of one per slot. The bytes between them are the file's old bytes too (a byte the
  // change has written was kept before it was written, and the journal skips what it holds),
  // so keeping them as well rolls back to the same file. The changed ranges of a slot that
  // tells their old bytes itself join only each other: the bytes between them are its own
  // too, which the file holds as it tells them, and none of it is read.
  for (size_t i = 0; i < ranges.size();) {
    const uint64_t from = ranges[i].from;
    uint64_t to = ranges[i].to;
    const NX_DbSlot* slot = ranges[i].slot;
    for (++i; i < ranges.size() && ranges[i].from <= to + kJoinGap && ranges[i].slot == slot; ++i) {
      to = std::max(to, ranges[i].to);
    }
    if (to > UINT32_MAX) to = UINT32_MAX;
    NX_DbJournal::OldBytes old;
    if (slot) {
      old = [slot](uint32_t offset, uint8_t* bytes, uint32_t length) {
        return slot->SerializeWrittenPart(offset - slot->Offset(), bytes, length, {});
      };
    }
    if (!m_journal.Keep(status, m_file, static_cast<uint32_t>(from),
                        static_cast<uint32_t>(to - from), old)) {
      return false;
    }
  }
  return true;
}

bool NX_DbFile::KeepAhead(NX_Status& status, NX_DbSlot* slot) {
  KeepRanges ranges;
  AddKeepRanges(slot, ranges);
  return KeepRangesAhead(status, ranges);
}

bool NX_DbFile::WriteAt(NX_Status& status, uint32_t offset, const uint8_t* bytes, uint32_t length) {
  if (!BeginJournal(status) || !m_journal.Keep(status, m_file, offset, length)) return false;
  // A write over old bytes whose journal records are not on the disk yet waits, with every
  // write after it (they may overlap), so that the change's later records share the flush: a
  // change outside a use writes its record and then its index rows, each kept on its own.
  const bool waits = FlushToDisk() && ((offset < m_journal.OldLength() && m_journal.Unsynced()) ||
                                       !m_deferred.empty());
  if (waits && NX_DbCacheUse::OpenUses() == 0 &&
      m_deferredBytes.size() + length <= kDeferredMost) {
    m_deferred.emplace_back(offset, length);
    m_hasDeferred.store(true, std::memory_order_relaxed);
    m_deferredBytes.reserve(kDeferredMost);  // once: it never grows past that
    m_deferredBytes.insert(m_deferredBytes.end(), bytes, bytes + length);
    return true;
  }
  return WriteDeferred(status) && WriteNow(status, offset, bytes, length);
}

bool NX_DbFile::WriteNow(NX_Status& status, uint32_t offset, const uint8_t* bytes,
                         uint32_t length) {
  // What the file held before must be safe on the disk before it is written over.
  if (offset < m_journal.OldLength() && m_journal.Unsynced() && FlushToDisk() &&
      !m_journal.Sync(status)) {
    return false;
  }
  m_fileTouched = true;
  const bool written = m_file.WriteAt(status, offset, bytes, static_cast<int32_t>(length)) ==
                       static_cast<int32_t>(length);
  ReadAheadWritten(written, offset, bytes, length);
  if (!written) {
    if (status.IsGood()) status.SetDescriptionF("Write() failed for file: %s", m_path.CStr());
    return false;
  }
  return true;
}

bool NX_DbFile::WriteDeferred(NX_Status& status) {
  if (m_deferred.empty()) return true;
  // One flush of the journal covers them all.
  bool written = !m_journal.Unsynced() || m_journal.Sync(status);
  const uint8_t* bytes = m_deferredBytes.data();
  for (size_t i = 0; written && i < m_deferred.size(); ++i) {
    const auto [offset, length] = m_deferred[i];
    written = WriteNow(status, offset, bytes, length);
    bytes += length;
  }
  DropDeferred();
  return written || ChangeFailed();
}

bool NX_DbFile::WriteDeferredOver(NX_Status& status, uint64_t offset, uint64_t length) {
  for (const auto& [from, count] : m_deferred) {
    if (from < offset + length && offset < uint64_t{from} + count) return WriteDeferred(status);
  }
  return true;
}

void NX_DbFile::DropDeferred() {
  m_deferred.clear();
  m_deferredBytes.clear();
  m_hasDeferred.store(false, std::memory_order_relaxed);
}

bool NX_DbFile::EndOfOperation(NX_Status& status) {
  if (!m_hasDeferred.load(std::memory_order_relaxed)) return true;
  NX_AutoLock lock(m_lock);
  // This hold and the caller's: the caller is the outermost holder.
  return m_lock.Depth() > 2 || WriteDeferred(status);
}

void NX_DbFile::EndOfChange() {
  if (!m_file.IsOpen()) return;
  // The writes held back go out first; when they cannot, the change is rolled back, and the
  // operation that made it has returned already: the failure goes to the thread's status.
  NX_Status status;
  if (!m_changeFailed && !WriteDeferred(status)) {
    LogPrintf("*** Database '%s': %s ***", m_path.CStr(), status.Description().c_str());
    NX_Status& thread = NX_Status::ThreadStatus();
    if (thread.IsGood()) thread.Assign(status);
  }
  if (m_changeFailed) {
    RollBackChange();
  } else if (m_journal.IsOpen() && !m_pending) {
    FinishChange();
  }
}

void NX_DbFile::FinishChange() {
  NX_Status status;
  if ((!FlushToDisk() || m_file.Sync(status)) && m_journal.End(status, FlushToDisk())) {
    m_fileTouched = false;
    return;
  }
  // The journal stays; the next change to end finishes it.
  LogPrintf("*** Database '%s': %s ***", m_path.CStr(), status.Description().c_str());
}

void NX_DbFile::RollBackChange() {
  m_changeFailed = false;
  m_pending = false;
  DropDeferred();  // the file never held them
  DropCache();
  DropReadAhead();  // the rollback writes the old bytes back
  NX_Status status;
  bool ok = true;
  if (m_journal.IsOpen() && !m_fileTouched) {
    ok = m_journal.End(status, false);  // the file was not touched yet: its journal goes inert
  } else if (m_journal.IsOpen()) {
    ok = m_journal.RollBack(status, m_file, FlushToDisk());
    if (ok) LogPrintf("Database '%s': the failed change was rolled back.", m_path.CStr());
  }
  m_fileTouched = false;
  // Memory follows the file again.
  if (ok && m_header && !m_closing) ok = Load(status);
  if (ok) return;
  // Memory and file cannot be brought together: the database is given up, and the journal
  // left for the next opening to roll back.
  LogPrintf("*** Database '%s' was closed after a failed change: %s ***", m_path.CStr(),
            status.Description().c_str());
  m_header = nullptr;
  m_journal.Abandon();
  m_file.Close();
}

bool NX_DbFile::RecoverJournal(NX_Status& status, bool fileExisted) {
  const NX_Path& journal = m_journal.Path();
  if (!fileExisted) {
    // A journal without its file belongs to a database that is gone.
    NX_File stale(journal, "rb");
    if (!stale.Exists()) return true;
    if (!stale.Delete()) {
      status.SetDescriptionF("Unable to remove the journal '%s'", journal.CStr());
      return false;
    }
    LogPrintf("Removed the journal '%s' of a database that no longer existed.", journal.CStr());
    return true;
  }
  // An inert journal is removed unless it is this database's own, kept for its next change.
  NX_DbJournal::Recovery done = NX_DbJournal::Recovery::kNone;
  if (!NX_DbJournal::Recover(status, journal, m_file, FlushToDisk(), done, !m_journal.Used())) {
    return false;
  }
  if (done == NX_DbJournal::Recovery::kRolledBack) {
    LogPrintf("Database '%s' was rolled back from its journal: a change had not ended.",
              m_path.CStr());
  } else if (done == NX_DbJournal::Recovery::kDiscarded) {
    LogPrintf("Removed the incomplete journal '%s'; database '%s' was not changed.", journal.CStr(),
              m_path.CStr());
  }
  return true;
}
