// The files of a user's device store, on the operating system directly.
#include "platform/palm/palm_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/palm/palm_name.h"
#include "platform/palm/palm_results.h"

namespace plat::palm {

namespace {

constexpr const char* kNameFile = "UserName";
constexpr const char* kLogFile = "HotSync.log";
constexpr const char* kPdbExtension = ".pdb";
constexpr const char* kJournalExtension = ".jrn";
// No store file is read past this size: a PDB file of the largest database has 64K records of
// 64K bytes.
constexpr size_t kFileLimit = size_t{1} << 33;

// The system may take fewer bytes than offered, so the rest is offered again until none is left.
// On failure a part may already be in the file.
bool WriteAll(int fd, const uint8_t* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// A folder that is already there counts as success and keeps its own mode. Only the last component
// is made, so the parent has to exist.
int32_t MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return SYNC_OK;
  return PALM_ERR_IO;
}

}  // namespace

// Looks at the entry itself without following a link, so a dangling link counts as existing.
bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A missing file has its own result because Load treats a missing journal as normal; a link in the
// last component is an I/O error.
int32_t ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? SYNCERR_NOT_FOUND : PALM_ERR_IO;
  struct stat st {};
  // The checks are made on the open descriptor, so they concern the same file that is then read,
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > limit) {
    ::close(fd);
    return PALM_ERR_IO;
  }
  bytes->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes->resize(done);
  return SYNC_OK;
}

int32_t ReplaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary file shares the folder because a rename cannot cross file systems. One left by a
  // stopped process is removed first, or O_EXCL would make every later replacement fail.
  const std::string temp = path + ".tmp";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return PALM_ERR_IO;
  // The data is flushed before the rename; otherwise a power loss could leave the final name on a
  // file whose contents never reached the disk.
  const bool written = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return PALM_ERR_IO;
  }
  const size_t slash = path.rfind('/');
  // Flushing the folder makes the rename itself lasting. The new file is already in place by then,
  // so a failure here does not change the result.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return SYNC_OK;
}

// A store held before is given up first, even if taking the new one then fails. On success the
// lock stays with m_lockFd until Release.
int32_t UserStore::Take(const std::string& root, const std::string& user, std::string* detail) {
  Release();
  if (user.empty()) return PALM_ERR_ARGUMENT;
  if (MakeFolder(root) != SYNC_OK) return PALM_ERR_IO;
  // A user "Ann/1" gets the folder "Ann%2F1", so the name adds no folder level.
  const std::string folder = root + "/" + FileNameComponent(user);
  if (MakeFolder(folder) != SYNC_OK) return PALM_ERR_IO;
  const std::string nameFile = folder + "/" + kNameFile;
  const int fd = ::open(nameFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return PALM_ERR_IO;
  // Does not wait: a store in use is answered at once. The lock belongs to this open of the file,
  // so a second UserStore in the same process is refused too.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return errno == EWOULDBLOCK ? PALM_ERR_LOCKED : PALM_ERR_IO;
  }
  struct stat st {};
  // Written only into an empty file and only under the lock, so an existing name is kept.
  if (::fstat(fd, &st) == 0 && st.st_size == 0 &&
      !WriteAll(fd, reinterpret_cast<const uint8_t*>(user.data()), user.size())) {
    ::close(fd);
    return PALM_ERR_IO;
  }
  // Set before the loop because DatabaseFiles needs the folder and Load needs the store to be
  // held.
  m_folder = folder;
  m_lockFd = fd;
  // Journals a stopped process left are folded now.
  for (const std::string& name : DatabaseFiles(true)) {
    // The loaded database is thrown away; Load is called for its folding of the journal.
    PdbDatabase db;
    const int32_t result = Load(name, &db, detail);
    // A damaged database is refused when it is opened; the others are usable meanwhile.
    if (result != SYNC_OK && result != PALM_ERR_DAMAGED) {
      Release();
      return result;
    }
  }
  return SYNC_OK;
}

// Folds nothing: an unfolded journal stays on disk for the next Take. The journal is closed before
// the lock is freed, and calling this again does no harm.
void UserStore::Release() {
  CloseJournal();
  if (m_lockFd >= 0) ::close(m_lockFd);
  m_lockFd = -1;
  m_folder.clear();
}

void UserStore::CloseJournal() {
  if (m_journalFd >= 0) ::close(m_journalFd);
  m_journalFd = -1;
  m_journalName.clear();
}

std::string UserStore::DatabasePath(const std::string& name) const {
  return m_folder + "/" + FileNameComponent(name) + kPdbExtension;
}

// Names come in directory order, unsorted. With no store held the folder is empty text, which
// cannot be opened, so the list is empty.
std::vector<std::string> UserStore::DatabaseFiles(bool withJournal) const {
  std::vector<std::string> names;
  DIR* dir = ::opendir(m_folder.c_str());
  if (!dir) return names;
  const std::string extension = kPdbExtension;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    // The extension must end the name and something must precede it: "a.pdb" passes, while ".pdb",
    // "a.pdb.jrn" and "a.pdb.tmp" do not.
    if (file.size() <= extension.size() ||
        file.compare(file.size() - extension.size(), extension.size(), extension) != 0 ||
        (withJournal && !PathExists(m_folder + "/" + file + kJournalExtension))) {
      continue;
    }
    // The name in the header must lead back to this very file, so a PDB file copied under another
    // name is not listed. Neither is one that cannot be decoded, and Take therefore leaves its
    // journal alone.
    std::vector<uint8_t> head;
    PdbDatabase db;
    // Only the header is wanted, but the file must be whole to name a database.
    if (ReadWholeFile(m_folder + "/" + file, kFileLimit, &head) == SYNC_OK &&
        DecodePdb(head.data(), head.size(), &db, nullptr) &&
        FileNameComponent(db.name) + kPdbExtension == file) {
      names.push_back(db.name);
    }
  }
  ::closedir(dir);
  return names;
}

// Once the PDB file is decoded, *db is filled, so a later failure in the journal or the fold
// leaves data in it that the caller must not use.
int32_t UserStore::Load(const std::string& name, PdbDatabase* db, std::string* detail) {
  if (!Held()) return PALM_ERR_NO_HOTSYNC;
  const std::string path = DatabasePath(name);
  std::vector<uint8_t> bytes;
  int32_t result = ReadWholeFile(path, kFileLimit, &bytes);
  if (result != SYNC_OK) return result;
  std::string why;
  if (!DecodePdb(bytes.data(), bytes.size(), db, &why)) return Refuse(path, why, detail);
  if (db->name != name) return Refuse(path, "the file holds another database", detail);
  std::vector<uint8_t> journal;
  result = ReadWholeFile(path + kJournalExtension, kFileLimit, &journal);
  // Without a journal the PDB file is the whole state and is not rewritten.
  if (result == SYNCERR_NOT_FOUND) return SYNC_OK;
  if (result != SYNC_OK) return result;
  // A stale journal passes here without changes, and the fold that follows removes it.
  if (!ReplayJournal(journal.data(), journal.size(), *db, &why)) {
    return Refuse(path + kJournalExtension, why, detail);
  }
  // What the journal held becomes the PDB file at once, so an open database has no journal.
  return Fold(*db);
}

// The result of the log write is ignored, so the damaged file is reported even when the log cannot
// be written.
int32_t UserStore::Refuse(const std::string& path, const std::string& why, std::string* detail) {
  AppendLog("Refused the damaged file '" + path + "': " + why);
  if (detail) *detail = why;
  return PALM_ERR_DAMAGED;
}

int32_t UserStore::Create(const PdbDatabase& db) {
  if (!Held()) return PALM_ERR_NO_HOTSYNC;
  const std::string path = DatabasePath(db.name);
  // A journal found without its PDB file is a leftover. It is removed before the new file appears,
  // so that Load cannot apply it to the new database.
  if (PathExists(path)) return PALM_ERR_EXISTS;
  ::unlink((path + kJournalExtension).c_str());
  return ReplaceWholeFile(path, EncodePdb(db));
}

int32_t UserStore::Delete(const std::string& name) {
  if (!Held()) return PALM_ERR_NO_HOTSYNC;
  const std::string path = DatabasePath(name);
  if (!PathExists(path)) return SYNCERR_NOT_FOUND;
  // Closed first, or later changes under this name would go to a file no longer in the folder. The
  // journal is removed before the PDB file, so a stop in between leaves no journal on its own.
  if (m_journalName == name) CloseJournal();
  ::unlink((path + kJournalExtension).c_str());
  return ::unlink(path.c_str()) == 0 ? SYNC_OK : PALM_ERR_IO;
}

// One journal is open at a time, and a change for another database closes it. The base counts only
// when a journal is started and must then be the modification number of the PDB file on disk.
int32_t UserStore::Journal(const std::string& name, uint32_t base, const PdbChange& change) {
  if (!Held()) return PALM_ERR_NO_HOTSYNC;
  if (m_journalName != name) {
    CloseJournal();
    const std::string path = DatabasePath(name) + kJournalExtension;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return PALM_ERR_IO;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return PALM_ERR_IO;
    }
    // A journal that already has contents keeps its header, and new entries follow the old ones.
    if (st.st_size == 0) {
      const std::vector<uint8_t> header = EncodeJournalHeader(base);
      if (!WriteAll(fd, header.data(), header.size())) {
        ::close(fd);
        return PALM_ERR_IO;
      }
    }
    // Remembered only once the header is written, so after a failure the next call opens the file
    // afresh.
    m_journalFd = fd;
    m_journalName = name;
  }
  const std::vector<uint8_t> entry = EncodeJournalEntry(change);
  return WriteAll(m_journalFd, entry.data(), entry.size()) ? SYNC_OK : PALM_ERR_IO;
}

// The PDB file is replaced before the journal is removed, so a stop in between loses no change.
// The leftover journal is then recognized as stale only if db.modificationNumber differs from its
// base.
int32_t UserStore::Fold(const PdbDatabase& db) {
  if (!Held()) return PALM_ERR_NO_HOTSYNC;
  // The next change must open a new journal instead of writing to the removed one. If the
  // replacement fails, the journal stays on disk and can be continued.
  if (m_journalName == db.name) CloseJournal();
  const std::string path = DatabasePath(db.name);
  const int32_t result = ReplaceWholeFile(path, EncodePdb(db));
  if (result != SYNC_OK) return result;
  ::unlink((path + kJournalExtension).c_str());
  return SYNC_OK;
}

// Needs a held store, so Refuse can log during Take only because the lock descriptor is set by
// then.
int32_t UserStore::AppendLog(const std::string& line) {
  if (!Held()) return PALM_ERR_NO_HOTSYNC;
  const std::string path = m_folder + "/" + kLogFile;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return PALM_ERR_IO;
  const std::string text = line + "\n";
  const bool written = WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ::close(fd);
  return written ? SYNC_OK : PALM_ERR_IO;
}

}  // namespace plat::palm
