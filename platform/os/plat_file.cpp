/*
 * Carries out file and folder work with Linux calls, on paths translated by NativePath, and
 * reports failures as ErrorCode numbers. Open Files are counted in g_openFiles; deleting, moving
 * or replacing a file looks there first, under the same mutex, and refuses one in use with
 * kErrorSharingViolation. New content goes through FileReplacement: it is written to a temporary
 * neighbour, synced if asked, and renamed over the destination, so a reader finds either the old
 * content or the new one whole. An installed FileFaults object can cut short or refuse reads,
 * writes, syncs and deletes.
 */
#include "platform/os/plat_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <utility>

#include "platform/os/plat_error.h"

namespace plat {

namespace {

// Files the process holds open, by device and inode, with their count of open Files. The
// mutex also covers each open, delete, move and copy, so a check and the change it guards
// cannot be separated by another thread.
std::mutex g_openMutex;
// Keyed by device and inode rather than by name, so a file reached through a hard link or after a
// rename is still recognised. An entry exists only while its count is above zero.
std::map<std::pair<uint64_t, uint64_t>, int> g_openFiles;

// The mere presence of an entry means held. Other kinds, such as devices, may be counted too but
// never block an operation.
bool IsHeldOpen(const struct stat& info) {
  return S_ISREG(info.st_mode) && g_openFiles.count({static_cast<uint64_t>(info.st_dev),
                                                     static_cast<uint64_t>(info.st_ino)}) != 0;
}

// Whether the native path exists and is held open (the caller holds g_openMutex).
bool IsHeldOpenPath(const std::string& native) {
  struct stat info {};
  // stat follows links, so a link to a held file counts as held as well.
  return stat(native.c_str(), &info) == 0 && IsHeldOpen(info);
}

// Uses lstat, so a link whose target is missing still counts as existing and its name as taken.
bool Exists(const std::string& native) {
  struct stat info {};
  return lstat(native.c_str(), &info) == 0;
}

// kErrorPathNotFound when the folder that should hold the path is missing, else the error of
// errno.
int32_t MissingError(const std::string& native, int errnoValue) {
  // The errno comes in as an argument because the stat below may overwrite it. Only ENOENT is
  // ambiguous between a missing file and a missing folder.
  if (errnoValue != ENOENT) return ErrorFromErrno(errnoValue);
  size_t slash = native.find_last_of('/');
  // For "/a/b.txt" the parent is "/a"; for "/b.txt" the cut leaves an empty string, which stands
  // for the root; a bare name is looked up in the current folder.
  std::string parent = slash == std::string::npos ? "." : native.substr(0, slash);
  if (parent.empty()) parent = '/';
  struct stat info {};
  if (stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kErrorPathNotFound;
  return kErrorFileNotFound;
}

// One fopen-style mode in the two forms Open needs: flags for the open call, and the matching mode
// string for fdopen. The two must agree on reading, writing and appending, or fdopen can fail.
struct OpenMode {
  int flags = 0;
  const char* streamMode = nullptr;
};

// Takes one letter of r, w or a, followed by any mix of '+', 'b' and 't'. The last two are
// accepted and ignored, so "r+b" and "rb+" both give O_RDWR with "r+". A null or empty mode, or
// any other character, is refused.
bool ParseMode(const char* mode, OpenMode& parsed) {
  if (mode == nullptr) return false;
  bool plus = false;
  // An empty mode must not be stepped past its terminator; the loop then does nothing and the
  // switch refuses it.
  for (const char* c = mode + (*mode ? 1 : 0); *c; ++c) {
    if (*c == '+') {
      plus = true;
    } else if (*c != 'b' && *c != 't') {
      return false;
    }
  }
  switch (mode[0]) {
    case 'r':
      parsed.flags = plus ? O_RDWR : O_RDONLY;
      parsed.streamMode = plus ? "r+" : "r";
      return true;
    case 'w':
      parsed.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      parsed.streamMode = plus ? "w+" : "w";
      return true;
    case 'a':
      parsed.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      parsed.streamMode = plus ? "a+" : "a";
      return true;
    default:
      return false;
  }
}

// Opens an existing file; a link is followed only to read ("r"): one that would be written
// through is refused (ELOOP).
int OpenExisting(const std::string& native, int flags) {
  // O_RDONLY is zero and cannot be tested as a bit, so the access bits are masked out and
  // compared.
  const bool writes = (flags & O_ACCMODE) != O_RDONLY;
  return open(native.c_str(), flags | O_CLOEXEC | (writes ? O_NOFOLLOW : 0));
}

// Opens a file that the mode may create, never through a link: "w" removes whatever stands at
// the name (a link, or a file that may be a hard link to one elsewhere) and creates the file
// anew, exclusively; "a" opens an existing file of its own and creates a missing one the same
// way, removing a link in its place. A name taken again between the removal and the creation
// is tried a few times.
int OpenCreating(const std::string& native, int flags) {
  // O_EXCL makes the creation fail if anything stands at the name, so the file opened by this call
  // is one it has just made. O_TRUNC is dropped because a new file is already empty.
  const int create = (flags & ~O_TRUNC) | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (flags & O_TRUNC) {
      // Only a link or a file is taken away; a folder or a device stays and fails the open.
      struct stat info {};
      if (lstat(native.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode) && !S_ISREG(info.st_mode)) {
          // The caller learns the reason from errno alone, so it is set by hand where no system
          // call has failed.
          errno = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
          return -1;
        }
        // ENOENT is accepted: someone else has removed the name first, which is the state wanted
        // here.
        if (unlink(native.c_str()) != 0 && errno != ENOENT) return -1;
      } else if (errno != ENOENT) {
        return -1;
      }
    } else {
      // Without O_CREAT this opens only a file that is already there and keeps its content for
      // appending.
      const int fd = open(native.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC);
      // Success and real failures end here. ENOENT goes on to the creation below, and ELOOP, a
      // link at the name, first has that link removed.
      if (fd >= 0 || (errno != ENOENT && errno != ELOOP)) return fd;
      if (errno == ELOOP && unlink(native.c_str()) != 0 && errno != ENOENT) return -1;
    }
    // The new file is readable and writable by its owner only.
    const int fd = open(native.c_str(), create, S_IRUSR | S_IWUSR);
    // EEXIST means the name was taken since the check above, so another round starts; any other
    // failure is final.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Copies one open descriptor into another; answers 0 or an error number.
int32_t CopyDescriptor(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t count = read(from, buffer, sizeof buffer);
    if (count == 0) return kErrorSuccess;
    if (count < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    // write may take fewer bytes than offered, so the rest is offered again from where it stopped:
    // if 65536 were read and 40000 went out, the next call starts at offset 40000 with 25536 left.
    for (ssize_t done = 0; done < count;) {
      ssize_t written = write(to, buffer + done, static_cast<size_t>(count - done));
      if (written < 0) {
        if (errno == EINTR) continue;
        return ErrorFromErrno(errno);
      }
      done += written;
    }
  }
}

// Copies a native file (the caller holds g_openMutex and has checked the destination).
int32_t CopyNative(const std::string& from, const std::string& to, bool failIfExists) {
  int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return MissingError(from, errno);
  struct stat info {};
  // Linux lets a folder be opened for reading, so it has to be turned away here, before the
  // destination is created or emptied.
  if (fstat(source, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(source);
    return kErrorAccessDenied;
  }
  // With failIfExists the check and the creation are one step. Otherwise an existing destination
  // is emptied and refilled in place, and the source's permission bits matter only when the file
  // is new.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  int destination = open(to.c_str(), flags, info.st_mode & 0777);
  if (destination < 0) {
    // The error is worked out before the source is closed, since close may change errno.
    int32_t error = errno == EEXIST ? kErrorFileExists : MissingError(to, errno);
    close(source);
    return error;
  }
  int32_t error = CopyDescriptor(source, destination);
  close(source);
  // Some file systems report a failed write only at close, so its result counts, but an earlier
  // copy error is kept in preference.
  if (close(destination) != 0 && error == kErrorSuccess) error = ErrorFromErrno(errno);
  return error;
}

}  // namespace

namespace {
// The faults installed by a test, or null.
std::atomic<FileFaults*> g_faults{nullptr};
}  // namespace

// Answers the object installed before, so a test can put it back. Only the pointer is kept: the
// object must stay alive until it is replaced and no operation that loaded it is still running.
FileFaults* SetFileFaults(FileFaults* faults) {
  return g_faults.exchange(faults);
}

// Records the translated errno and returns it, so that a method can fail and report in one
// statement.
int32_t File::Fail(int errnoValue) {
  m_lastError = ErrorFromErrno(errnoValue);
  return m_lastError;
}

// Checks go from cheap to costly: state, mode, path, then the file itself under g_openMutex. The
// members are filled in only after every step has succeeded, so a failed Open leaves the File
// closed. Opening one that is already open is refused and leaves its stream as it was.
int32_t File::Open(std::string_view path, PathSpace space, const char* mode) {
  if (m_stream != nullptr) return m_lastError = kErrorInvalidFunction;
  OpenMode parsed;
  if (!ParseMode(mode, parsed)) return m_lastError = kErrorInvalidParameter;
  std::string native;
  if (int32_t error = NativePath(path, space, native)) return m_lastError = error;

  std::lock_guard<std::mutex> lock(g_openMutex);
  // Emptying a file is replacing it.
  if ((parsed.flags & O_TRUNC) && IsHeldOpenPath(native))
    return m_lastError = kErrorSharingViolation;
  // The mutex stays held until the file is counted below; otherwise another thread could delete or
  // replace it between the open and the count.
  int fd = (parsed.flags & O_CREAT) ? OpenCreating(native, parsed.flags)
                                    : OpenExisting(native, parsed.flags);
  if (fd < 0) return m_lastError = MissingError(native, errno);
  struct stat info {};
  // A folder can be opened for reading, so the kind is checked on the descriptor itself. The same
  // fstat supplies the device and inode for the count.
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return m_lastError = kErrorAccessDenied;
  }
  // On success the stream owns the descriptor and fclose closes it; on failure it still has to be
  // closed here, with errno saved first.
  FILE* stream = fdopen(fd, parsed.streamMode);
  if (stream == nullptr) {
    int saved = errno;
    close(fd);
    return Fail(saved);
  }
  m_stream = stream;
  m_hostPath = native;
  m_device = static_cast<uint64_t>(info.st_dev);
  m_inode = static_cast<uint64_t>(info.st_ino);
  // A key not yet in the map starts at zero, so two Files on the same file bring the count to 2,
  // and it stays held until both are closed.
  ++g_openFiles[{m_device, m_inode}];
  m_lastError = kErrorSuccess;
  return kErrorSuccess;
}

// Does nothing on a closed File, so it can be called twice. It answers no error; a caller that
// must know whether buffered bytes went out calls Flush or Sync first.
void File::Close() {
  if (m_stream == nullptr) return;
  std::lock_guard<std::mutex> lock(g_openMutex);
  std::fclose(m_stream);
  m_stream = nullptr;
  // Uses the device and inode remembered by Open, since the name may by now belong to another
  // file.
  auto entry = g_openFiles.find({m_device, m_inode});
  if (entry != g_openFiles.end() && --entry->second == 0) g_openFiles.erase(entry);
}

// A short count may mean the end of the file, an error or a limit set by the faults; AtEnd and
// HasError tell the first two apart. The last error is left alone when nothing fails, so it may
// date from an earlier call.
size_t File::Read(void* buffer, size_t size) {
  if (m_stream == nullptr) {
    m_lastError = kErrorInvalidHandle;
    return 0;
  }
  FileFaults* faults = g_faults.load();
  const size_t allowed = faults ? std::min(size, faults->AllowRead(m_hostPath, size)) : size;
  size_t count = std::fread(buffer, 1, allowed, m_stream);
  if (count < allowed && std::ferror(m_stream)) Fail(errno);
  return count;
}

// The line keeps its newline, so an empty line gives "\n" and true, while the end of the file
// gives an empty string and false. A last line without a newline is still returned.
bool File::ReadLine(std::string& line) {
  line.clear();
  if (m_stream == nullptr) {
    m_lastError = kErrorInvalidHandle;
    return false;
  }
  char* text = nullptr;
  size_t capacity = 0;
  ssize_t count = getline(&text, &capacity, m_stream);
  if (count >= 0) line.assign(text, static_cast<size_t>(count));
  // getline may allocate the buffer even when it fails, so it is freed on both paths.
  std::free(text);
  if (count < 0 && std::ferror(m_stream)) Fail(errno);
  return count >= 0;
}

// Returns how many bytes the stream accepted; they may still sit in its buffer. With 100 bytes and
// faults that allow 40, the 40 are written and flushed, the last error becomes kErrorDiskFull and
// 40 is returned.
size_t File::Write(const void* data, size_t size) {
  if (m_stream == nullptr) {
    m_lastError = kErrorInvalidHandle;
    return 0;
  }
  FileFaults* faults = g_faults.load();
  const size_t allowed = faults ? std::min(size, faults->AllowWrite(m_hostPath, size)) : size;
  size_t count = std::fwrite(data, 1, allowed, m_stream);
  if (count < allowed) {
    Fail(errno);
  } else if (count < size) {
    // Cut short by the installed faults: what went through reaches the file, as it does when
    // the system's own write comes short.
    std::fflush(m_stream);
    Fail(ENOSPC);
    // Only installed faults can make allowed smaller than size, so the pointer is not null here.
    faults->WriteCut(m_hostPath);
  }
  return count;
}

// Prepares ReadAt and WriteAt, which bypass the stream's buffer. Buffered writes are flushed first
// so that they reach the file in order and can be read back by position. Success resets the last
// error, which lets a caller of ReadAt tell the end of the file from a failure.
int File::PositionedDescriptor(int64_t position) {
  if (m_stream == nullptr) {
    m_lastError = kErrorInvalidHandle;
    return -1;
  }
  if (position < 0) {
    m_lastError = kErrorInvalidParameter;
    return -1;
  }
  if (std::fflush(m_stream) != 0) {
    Fail(errno);
    return -1;
  }
  m_lastError = kErrorSuccess;
  return fileno(m_stream);
}

// Leaves the stream's own position where it was. pread may return less than asked, so it is
// repeated until the allowed size, the end of the file or an error; bytes read before an error are
// still counted.
size_t File::ReadAt(int64_t position, void* buffer, size_t size) {
  const int fd = PositionedDescriptor(position);
  if (fd < 0) return 0;
  FileFaults* faults = g_faults.load();
  const size_t allowed = faults ? std::min(size, faults->AllowRead(m_hostPath, size)) : size;
  size_t count = 0;
  while (count < allowed) {
    const ssize_t got = pread(fd, static_cast<char*>(buffer) + count, allowed - count,
                              static_cast<off_t>(position + static_cast<int64_t>(count)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Fail(errno);
      break;
    }
    if (got == 0) break;
    count += static_cast<size_t>(got);
  }
  return count;
}

// Works like ReadAt, in the other direction: it repeats short writes, keeps the stream position
// and returns the bytes that went through, even on failure.
size_t File::WriteAt(int64_t position, const void* data, size_t size) {
  const int fd = PositionedDescriptor(position);
  if (fd < 0) return 0;
  FileFaults* faults = g_faults.load();
  const size_t allowed =
      faults ? std::min(size, faults->AllowWriteAt(m_hostPath, position, size)) : size;
  size_t count = 0;
  while (count < allowed) {
    const ssize_t put = pwrite(fd, static_cast<const char*>(data) + count, allowed - count,
                               static_cast<off_t>(position + static_cast<int64_t>(count)));
    if (put < 0 && errno == EINTR) continue;
    // A write of zero bytes would repeat for ever, so it ends the loop as an I/O error.
    if (put <= 0) {
      Fail(put < 0 ? errno : EIO);
      return count;
    }
    count += static_cast<size_t>(put);
  }
  if (count < size) {
    // Cut short by the installed faults: what went through has reached the file.
    Fail(ENOSPC);
    faults->WriteCut(m_hostPath);
  }
  return count;
}

// Hands the buffered bytes to the system, which may still hold them in memory; Sync is what waits
// for the disk.
int32_t File::Flush() {
  if (m_stream == nullptr) return m_lastError = kErrorInvalidHandle;
  return std::fflush(m_stream) == 0 ? kErrorSuccess : Fail(errno);
}

// The stream is flushed first because fdatasync knows nothing of bytes still in its buffer. The
// faults are asked after that, so a refused sync leaves the data written but not confirmed on
// disk.
int32_t File::Sync() {
  if (m_stream == nullptr) return m_lastError = kErrorInvalidHandle;
  if (std::fflush(m_stream) != 0) return Fail(errno);
  FileFaults* faults = g_faults.load();
  if (faults && !faults->AllowSync(m_hostPath)) return Fail(EIO);
  return fdatasync(fileno(m_stream)) == 0 ? kErrorSuccess : Fail(errno);
}

// Flushing first keeps buffered bytes from being written after the cut and lengthening the file
// again. A length beyond the end extends the file with zeros; the stream position does not move.
int32_t File::Truncate(int64_t length) {
  if (m_stream == nullptr) return m_lastError = kErrorInvalidHandle;
  if (length < 0) return m_lastError = kErrorInvalidParameter;
  if (std::fflush(m_stream) != 0) return Fail(errno);
  return ftruncate(fileno(m_stream), static_cast<off_t>(length)) == 0 ? kErrorSuccess : Fail(errno);
}

// Counts from the start of the file. A position past the end is accepted, and the file grows only
// when something is written there.
int32_t File::Seek(int64_t position) {
  if (m_stream == nullptr) return m_lastError = kErrorInvalidHandle;
  if (position < 0) return m_lastError = kErrorInvalidParameter;
  return fseeko(m_stream, static_cast<off_t>(position), SEEK_SET) == 0 ? kErrorSuccess
                                                                       : Fail(errno);
}

int64_t File::Tell() {
  if (m_stream == nullptr) {
    m_lastError = kErrorInvalidHandle;
    return -1;
  }
  off_t position = ftello(m_stream);
  if (position < 0) Fail(errno);
  return position;
}

// Measured by seeking to the end and back, so bytes still in the buffer are included. A successful
// seek also clears the end-of-file mark, so AtEnd answers false afterwards.
int64_t File::Length() {
  off_t position = m_stream ? ftello(m_stream) : -1;
  if (position < 0 || fseeko(m_stream, 0, SEEK_END) != 0) {
    if (m_stream) Fail(errno);
    return -1;
  }
  off_t length = ftello(m_stream);
  if (fseeko(m_stream, position, SEEK_SET) != 0) Fail(errno);
  return length;
}

// True only once a read has run into the end; standing exactly at the end is not enough. A closed
// File answers false.
bool File::AtEnd() const {
  return m_stream != nullptr && std::feof(m_stream);
}
bool File::HasError() const {
  return m_stream != nullptr && std::ferror(m_stream);
}

// A missing entry is an answer, not an error: success with kNone. Links are reported as links,
// whatever they point to, and size is non-zero only for a regular file.
int32_t InspectEntry(std::string_view path, PathSpace space, EntryKind& kind, int64_t& size) {
  kind = EntryKind::kNone;
  size = 0;
  std::string native;
  if (int32_t error = NativePath(path, space, native)) return error;
  struct stat info {};
  if (lstat(native.c_str(), &info) != 0) {
    return errno == ENOENT ? kErrorSuccess : ErrorFromErrno(errno);
  }
  if (S_ISLNK(info.st_mode)) {
    kind = EntryKind::kLink;
  } else if (S_ISDIR(info.st_mode)) {
    kind = EntryKind::kFolder;
  } else if (S_ISREG(info.st_mode)) {
    kind = EntryKind::kFile;
    size = static_cast<int64_t>(info.st_size);
  } else {
    kind = EntryKind::kOther;
  }
  return kErrorSuccess;
}

// Refuses folders and files held open by this process. A link is removed itself, not its target,
// yet it is refused too while the target is held open.
int32_t DeleteFile(std::string_view path, PathSpace space) {
  std::string native;
  if (int32_t error = NativePath(path, space, native)) return error;
  std::lock_guard<std::mutex> lock(g_openMutex);
  struct stat info {};
  if (lstat(native.c_str(), &info) != 0) return MissingError(native, errno);
  if (S_ISDIR(info.st_mode)) return kErrorAccessDenied;
  if (IsHeldOpenPath(native)) return kErrorSharingViolation;
  FileFaults* faults = g_faults.load();
  // A refusal by the faults looks to the caller just like a file in use.
  if (faults && !faults->AllowDelete(native)) return kErrorSharingViolation;
  return unlink(native.c_str()) == 0 ? kErrorSuccess : ErrorFromErrno(errno);
}

namespace {

// The Linux paths of a source and a destination.
int32_t NativePaths(std::string_view from, std::string_view to, PathSpace space,
                    std::string& nativeFrom, std::string& nativeTo) {
  if (int32_t error = NativePath(from, space, nativeFrom)) return error;
  return NativePath(to, space, nativeTo);
}

// The source of a move or a replacement: a missing one gives its error, one held open
// kErrorSharingViolation (the caller holds g_openMutex).
int32_t MovableSource(const std::string& native, struct stat& info) {
  if (lstat(native.c_str(), &info) != 0) return MissingError(native, errno);
  return IsHeldOpenPath(native) ? kErrorSharingViolation : kErrorSuccess;
}

}  // namespace

// Sets the whole mode to 0700, so the owner may read, write and run the file and any rights of the
// group and others are dropped.
int32_t MakeOwnerProgram(std::string_view path, PathSpace space) {
  std::string native;
  if (int32_t error = NativePath(path, space, native)) return error;
  return chmod(native.c_str(), S_IRWXU) == 0 ? kErrorSuccess : ErrorFromErrno(errno);
}

// Never replaces an existing destination. It renames where it can and falls back to copying and
// deleting for a regular file that goes to another file system.
int32_t MoveFile(std::string_view from, std::string_view to, PathSpace space) {
  std::string nativeFrom;
  std::string nativeTo;
  if (int32_t error = NativePaths(from, to, space, nativeFrom, nativeTo)) return error;
  std::lock_guard<std::mutex> lock(g_openMutex);
  struct stat info {};
  if (int32_t error = MovableSource(nativeFrom, info)) return error;
  if (nativeFrom == nativeTo) {
    // The destination is another spelling of the source: only the case of its name changes.
    size_t separator = to.find_last_of("\\/");
    std::string_view name = separator == std::string_view::npos ? to : to.substr(separator + 1);
    nativeTo = nativeTo.substr(0, nativeTo.find_last_of('/') + 1);
    nativeTo.append(name);
    // With "\Data\a.txt" moved to "\Data\A.TXT", both resolving to "/x/a.txt", the target becomes
    // "/x/A.TXT" and is renamed; with identical spelling there is nothing to do.
    if (name.empty() || nativeTo == nativeFrom) return kErrorSuccess;
    return rename(nativeFrom.c_str(), nativeTo.c_str()) == 0 ? kErrorSuccess
                                                             : ErrorFromErrno(errno);
  }
  if (Exists(nativeTo)) return kErrorAlreadyExists;
  // The check above covers this process only, as the mutex does; RENAME_NOREPLACE has the kernel
  // refuse a destination that another process creates in between.
  if (renameat2(AT_FDCWD, nativeFrom.c_str(), AT_FDCWD, nativeTo.c_str(), RENAME_NOREPLACE) == 0) {
    return kErrorSuccess;
  }
  int saved = errno;
  if (saved == EINVAL || saved == ENOSYS) {  // a file system without the no-replace rename
    if (rename(nativeFrom.c_str(), nativeTo.c_str()) == 0) return kErrorSuccess;
    saved = errno;
  }
  if (saved == EEXIST) return kErrorAlreadyExists;
  // The source was found earlier, so an ENOENT here is judged by the destination's folder. Folders
  // and links are not copied across file systems; they end with this error.
  if (saved != EXDEV || !S_ISREG(info.st_mode)) return MissingError(nativeTo, saved);
  int32_t error = CopyNative(nativeFrom, nativeTo, true);
  if (error != kErrorSuccess) return error;
  // The source goes only after a complete copy. If it cannot be removed, both files exist and the
  // error is returned.
  return unlink(nativeFrom.c_str()) == 0 ? kErrorSuccess : ErrorFromErrno(errno);
}

// A source held open may be copied, a destination held open may not be overwritten.
int32_t CopyFile(std::string_view from, std::string_view to, PathSpace space, bool failIfExists) {
  std::string nativeFrom;
  std::string nativeTo;
  if (int32_t error = NativePaths(from, to, space, nativeFrom, nativeTo)) return error;
  std::lock_guard<std::mutex> lock(g_openMutex);
  if (IsHeldOpenPath(nativeTo)) return kErrorSharingViolation;
  struct stat fromInfo {};
  struct stat toInfo {};
  // Compared by device and inode because two names can lead to one file; opening it as the
  // destination would empty it before it was read.
  if (stat(nativeFrom.c_str(), &fromInfo) == 0 && stat(nativeTo.c_str(), &toInfo) == 0 &&
      fromInfo.st_dev == toInfo.st_dev && fromInfo.st_ino == toInfo.st_ino) {
    return kErrorSharingViolation;  // a file onto itself
  }
  return CopyNative(nativeFrom, nativeTo, failIfExists);
}

namespace {

// Flushes an open file or folder to the disk, unless the installed faults refuse it (then it
// fails as an I/O error would).
int32_t SyncDescriptor(int fd, const std::string& native) {
  FileFaults* faults = g_faults.load();
  if (faults && !faults->AllowSync(native)) return ErrorFromErrno(EIO);
  return fsync(fd) == 0 ? kErrorSuccess : ErrorFromErrno(errno);
}

// Syncs a native file or folder by a descriptor of its own.
int32_t SyncNative(const std::string& native, int flags) {
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return MissingError(native, errno);
  const int32_t error = SyncDescriptor(fd, native);
  close(fd);
  return error;
}

// Gives "." for a bare name and "/" for an entry of the root, so the result can always be opened
// as a folder.
std::string NativeFolderOf(const std::string& native) {
  const size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

// The one step of every replacement: a complete file, already synced, is renamed over the
// destination, and the folder is synced so that the new name outlasts a power loss. A source
// or destination held open, a source that is no file and a destination that is a folder are
// refused; a failure leaves the destination as it was.
int32_t RenameOver(const std::string& nativeFrom, const std::string& nativeTo,
                   bool syncFolder = true) {
  {
    // The lock covers the checks and the rename but is released before the folder sync, so a slow
    // disk does not hold up other threads' opens.
    std::lock_guard<std::mutex> lock(g_openMutex);
    struct stat info {};
    if (int32_t error = MovableSource(nativeFrom, info)) return error;
    if (!S_ISREG(info.st_mode)) return kErrorAccessDenied;
    if (IsHeldOpenPath(nativeTo)) return kErrorSharingViolation;
    // Checked apart so that a folder answers kErrorAccessDenied; the rename alone would give the
    // code for EISDIR. The source's kind must be tested before this, as info is filled again here.
    if (lstat(nativeTo.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return kErrorAccessDenied;
    if (rename(nativeFrom.c_str(), nativeTo.c_str()) != 0) return MissingError(nativeTo, errno);
  }
  // The new name is in place; a folder that cannot be synced only weakens its durability.
  if (syncFolder) SyncNative(NativeFolderOf(nativeTo), O_DIRECTORY);
  return kErrorSuccess;
}

}  // namespace

// Syncs the source before renaming it; in the other order a power loss could leave the new name on
// disk with incomplete content.
int32_t ReplaceFile(std::string_view from, std::string_view to, PathSpace space) {
  std::string nativeFrom;
  std::string nativeTo;
  if (int32_t error = NativePaths(from, to, space, nativeFrom, nativeTo)) return error;
  if (int32_t error = SyncNative(nativeFrom, 0)) return error;
  return RenameOver(nativeFrom, nativeTo);
}

// Makes names created, renamed or removed beside the path last through a power loss; the file's
// own content is not synced.
int32_t SyncFolderOf(std::string_view path, PathSpace space) {
  std::string native;
  if (int32_t error = NativePath(path, space, native)) return error;
  return SyncNative(NativeFolderOf(native), O_DIRECTORY);
}

// Carries on after a failure so that every other file is still flushed, and returns the first
// error met. With 130 paths the groups are 0 to 63, 64 to 127, and 128 to 129.
int32_t SyncFiles(const std::vector<std::string>& paths, PathSpace space) {
  // The files go in groups, each group's writing started for all of them before the first is
  // waited for; a group holds few enough descriptors that any number of files can be flushed.
  constexpr size_t kGroup = 64;
  int32_t first = kErrorSuccess;
  std::vector<std::pair<int, std::string>> open;
  for (size_t start = 0; start < paths.size(); start += kGroup) {
    const size_t end = std::min(paths.size(), start + kGroup);
    for (size_t i = start; i < end; ++i) {
      std::string native;
      int32_t error = NativePath(paths[i], space, native);
      const int fd = error == kErrorSuccess ? ::open(native.c_str(), O_RDONLY | O_CLOEXEC) : -1;
      if (error == kErrorSuccess && fd < 0) error = MissingError(native, errno);
      if (error != kErrorSuccess) {
        if (first == kErrorSuccess) first = error;
        continue;
      }
      // Starts the writing out without waiting for it.
      sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      open.emplace_back(fd, std::move(native));
    }
    for (const auto& [fd, native] : open) {
      const int32_t error = SyncDescriptor(fd, native);
      if (first == kErrorSuccess) first = error;
      close(fd);
    }
    // These descriptors are closed; left in the list, they would be synced and closed again with
    // the next group.
    open.clear();
  }
  return first;
}

// Makes one level only. mkdir gives ENOENT when the parent is missing, so that case needs no
// further look.
int32_t CreateFolder(std::string_view path, PathSpace space) {
  std::string native;
  if (int32_t error = NativePath(path, space, native)) return error;
  if (mkdir(native.c_str(), S_IRWXU) == 0) return kErrorSuccess;
  if (errno == EEXIST) return kErrorAlreadyExists;
  return errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno);
}

int32_t RemoveFolder(std::string_view path, PathSpace space) {
  std::string native;
  if (int32_t error = NativePath(path, space, native)) return error;
  if (rmdir(native.c_str()) == 0) return kErrorSuccess;
  return errno == ENOENT ? MissingError(native, errno) : ErrorFromErrno(errno);
}

// Supports '*' for any run of characters and '?' for exactly one; letters are compared through
// EqualsNoCase. "*.*" matches every name, even one without a dot.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  // Greedy match with one step of backtracking to the last '*'.
  size_t p = 0;
  size_t n = 0;
  size_t starPattern = std::string_view::npos;
  size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Remembers where the star stands and first lets it match nothing; each later mismatch
      // widens it by one character.
      starPattern = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || EqualsNoCase(pattern.substr(p, 1), name.substr(n, 1)))) {
      ++p;
      ++n;
    } else if (starPattern != std::string_view::npos) {
      // For "a*b" and "aXbb" the star first takes "X", then "b" matches but one character is left
      // over; coming back here the star takes "Xb" and the final "b" completes the match.
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Fills names with entries of every kind, folders included, without their path. The list is
// emptied first, so it is also empty after a failure.
int32_t ListFolder(std::string_view folder, PathSpace space, std::string_view pattern,
                   std::vector<std::string>& names) {
  names.clear();
  std::string native;
  if (int32_t error = NativePath(folder, space, native)) return error;
  DIR* dir = opendir(native.c_str());
  if (dir == nullptr) return errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno);
  while (const dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (MatchesPattern(pattern, name)) names.emplace_back(name);
  }
  closedir(dir);
  // readdir gives no useful order, so names are sorted as if ASCII letters were upper case: "ab"
  // comes before "a_", since 'B' is 66 and '_' is 95. Bytes above 127 compare as unsigned and come
  // last.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
      return static_cast<unsigned char>(upper(x)) < static_cast<unsigned char>(upper(y));
    });
  });
  return kErrorSuccess;
}

// The result ends in a separator, so a name can be appended directly; it stays empty on failure.
// On the device the folder is created if needed.
int32_t TempFolder(PathSpace space, std::string& folder) {
  folder.clear();
  if (space == PathSpace::kDevice) {
    int32_t error = CreateFolder("\\Temp", space);
    if (error != kErrorSuccess && error != kErrorAlreadyExists) return error;
    folder = "\\Temp\\";
    return kErrorSuccess;
  }
  const char* value = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over in favour of /tmp. An absolute one that is no folder gives an
  // error, not the fallback.
  std::string chosen = (value && value[0] == '/') ? value : "/tmp";
  struct stat info {};
  if (stat(chosen.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kErrorPathNotFound;
  if (chosen.back() != '/') chosen += '/';
  folder = chosen;
  return kErrorSuccess;
}

// Creates the file empty and closes it, so the name is already reserved when it is returned. At
// most three characters of the prefix are used: "report" may give "rep00A3.tmp".
int32_t CreateTempFile(std::string_view folder, PathSpace space, std::string_view prefix,
                       std::string& path) {
  path.clear();
  prefix = prefix.substr(0, 3);
  if (prefix.find_first_of("\\/:") != std::string_view::npos) return kErrorInvalidName;
  std::string base(folder);
  if (base.empty() || !IsPathSeparator(base.back())) base += '\\';
  std::string nativeFolder;
  if (int32_t error = NativePath(base, space, nativeFolder)) return error;

  // Like the system's own temporary names: four hexadecimal digits, never 0000, tried in
  // turn from a random start until a name is free.
  static std::mutex randomMutex;
  static std::mt19937 random(std::random_device{}());
  uint32_t start;
  {
    std::lock_guard<std::mutex> lock(randomMutex);
    start = random() % 0xFFFF;
  }
  char digits[8];
  for (uint32_t i = 0; i < 0xFFFF; ++i) {
    // Runs through 1 to 65535 once each. From a start of 65534 the first value is 65535 (FFFF),
    // and the next wraps round to 1 (0001).
    uint32_t unique = (start + i) % 0xFFFF + 1;
    std::snprintf(digits, sizeof digits, "%04X", unique);
    std::string name = std::string(prefix) + digits + ".tmp";
    std::string native = nativeFolder + "/" + name;
    int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      path = base + name;
      return kErrorSuccess;
    }
    // Only a taken name is worth another try; other errors, such as a missing folder, end the
    // search.
    if (errno != EEXIST) return MissingError(native, errno);
  }
  return kErrorFileExists;
}

int32_t ReplaceFileContent(std::string_view path, PathSpace space, std::string_view bytes,
                           Durability durability) {
  std::string native;
  if (int32_t error = NativePath(path, space, native)) return error;
  return ReplaceNativeFileContent(native, bytes, durability);
}

// A failing step returns before Commit, and without Commit the destination is not touched.
int32_t ReplaceNativeFileContent(const std::string& native, std::string_view bytes,
                                 Durability durability) {
  FileReplacement replacement;
  if (int32_t error = replacement.BeginNative(native)) return error;
  if (int32_t error = replacement.Write(bytes)) return error;
  return replacement.Commit(durability);
}

int32_t FileReplacement::Begin(std::string_view path, PathSpace space) {
  std::string native;
  if (int32_t error = NativePath(path, space, native)) return error;
  return BeginNative(native);
}

// Drops any replacement still under way first. The temporary file lies beside the destination
// because a rename works only within one file system.
int32_t FileReplacement::BeginNative(const std::string& native) {
  Abort();
  m_native = native;
  m_temp = native + ".tmp.XXXXXX";
  m_fd = mkostemp(m_temp.data(), O_CLOEXEC);
  if (m_fd < 0) {
    m_error = errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno);
    // No file was made, so the name is cleared to keep Abort from unlinking it. m_error stays set,
    // and later Write and Commit calls report it.
    m_temp.clear();
    return m_error;
  }
  m_error = fchmod(m_fd, S_IRUSR | S_IWUSR) == 0 ? kErrorSuccess : ErrorFromErrno(errno);
  return m_error;
}

// The first error sticks: later calls return it without writing, so a caller may write many pieces
// and check only Commit. Without a successful begin it gives kErrorInvalidHandle.
int32_t FileReplacement::Write(std::string_view bytes) {
  if (m_fd < 0 && m_error == kErrorSuccess) m_error = kErrorInvalidHandle;
  if (m_error != kErrorSuccess) return m_error;
  FileFaults* faults = g_faults.load();
  size_t allowed =
      faults ? std::min(bytes.size(), faults->AllowWrite(m_temp, bytes.size())) : bytes.size();
  for (size_t done = 0; m_error == kErrorSuccess && done < allowed;) {
    ssize_t count = write(m_fd, bytes.data() + done, allowed - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      m_error = count < 0 ? ErrorFromErrno(errno) : kErrorDiskFull;
    } else {
      done += static_cast<size_t>(count);
    }
  }
  if (m_error == kErrorSuccess && allowed < bytes.size()) {
    m_error = kErrorDiskFull;
    faults->WriteCut(m_temp);
  }
  return m_error;
}

// Call it between Begin and Commit, so the file already has its mode when it takes the
// destination's name. The mask drops the file-type bits: 0100644 becomes 0644.
int32_t FileReplacement::SetMode(uint32_t mode) {
  if (m_fd < 0 && m_error == kErrorSuccess) m_error = kErrorInvalidHandle;
  if (m_error != kErrorSuccess) return m_error;
  if (fchmod(m_fd, static_cast<mode_t>(mode & 07777)) != 0) m_error = ErrorFromErrno(errno);
  return m_error;
}

// The order is sync, close, rename, and an error at any step skips the rename. Whatever the
// outcome, the object ends up reset and can begin again.
int32_t FileReplacement::Commit(Durability durability) {
  if (m_fd < 0 && m_error == kErrorSuccess) m_error = kErrorInvalidHandle;
  const bool synced = durability == Durability::kSynced;
  if (m_error == kErrorSuccess && synced) m_error = SyncDescriptor(m_fd, m_temp);
  if (m_fd >= 0 && close(m_fd) != 0 && m_error == kErrorSuccess) m_error = ErrorFromErrno(errno);
  m_fd = -1;
  if (m_error == kErrorSuccess) m_error = RenameOver(m_temp, m_native, synced);
  // Kept aside because Abort sets m_error back to success. After a successful rename the temporary
  // name is cleared, as there is no longer a file there to remove.
  const int32_t error = m_error;
  if (error == kErrorSuccess) m_temp.clear();
  Abort();
  return error;
}

// Closes and removes the temporary file, if there is one, and clears the error. It can be called
// at any time, also repeatedly.
void FileReplacement::Abort() {
  if (m_fd >= 0) close(m_fd);
  if (!m_temp.empty()) unlink(m_temp.c_str());
  m_fd = -1;
  m_temp.clear();
  m_error = kErrorSuccess;
}

// Removes temporary files left by replacements that never finished. For "/data/cfg.ini" it matches
// names such as "cfg.ini.tmp.a1B2c3", 12 characters of prefix and 6 more. Descriptors of a
// FileReplacement are not counted in g_openFiles, so call it when no replacement of this file is
// under way.
int32_t RemoveStaleReplacements(const std::string& native) {
  const size_t slash = native.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  const std::string prefix = native.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp.";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  // Names are collected first and removed after the scan, so the folder does not change while it
  // is being read.
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    // mkostemp's six characters follow the prefix.
    if (name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix) {
      stale.emplace_back(name);
    }
  }
  closedir(dir);
  int32_t removed = 0;
  std::lock_guard<std::mutex> lock(g_openMutex);
  for (const std::string& name : stale) {
    const std::string path = (slash == std::string::npos ? "" : folder) + name;
    if (!IsHeldOpenPath(path) && unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

// The device has no moving current folder here, so its root is returned; elsewhere the answer is
// what NativePath makes of ".".
std::string CurrentFolder(PathSpace space) {
  if (space == PathSpace::kDevice) return "\\";
  std::string native;
  NativePath(".", space, native);
  return native;
}

}  // namespace plat
