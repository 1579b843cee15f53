// Files and folders, named by system paths (plat_path.h maps them). Failures answer the Windows
// error numbers of plat_error.h; 0 is success.
//
// Like the handheld's file system, the layer refuses to delete, move or replace (copy over, open
// emptied with "w", or ReplaceFile) a file that the process holds open through a File
// (kErrorSharingViolation); other processes are not watched.
// Files are created readable and writable by their owner only (0600) and folders usable by
// their owner only (0700): the files of the system hold the user's data.
//
// A File belongs to one thread at a time; every function may be called from any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/plat_path.h"

namespace plat {

// A test seam for failing input and output on purpose. While faults are installed, every read,
// write and sync of a File first asks them: a write allowed fewer bytes writes those, passes
// them on to the file as a short write of the system would (then WriteCut is told) and fails
// with kErrorDiskFull; a read allowed fewer bytes comes short as at the end of the file; a sync
// refused fails with kErrorIoDevice; a delete refused fails with kErrorSharingViolation, as the
// handheld's file system refuses a file that someone holds open. Programs install none; tests
// install one for a scope.
class FileFaults {
 public:
  virtual ~FileFaults() = default;
  // The host path of the file and the bytes asked for; answers how many may go through.
  virtual size_t AllowRead(const std::string& hostPath, size_t size) = 0;
  virtual size_t AllowWrite(const std::string& hostPath, size_t size) = 0;
  // A write at a position (File::WriteAt); by default asked as any write.
  virtual size_t AllowWriteAt(const std::string& hostPath, int64_t position, size_t size) {
    return AllowWrite(hostPath, size);
  }
  // Whether a sync of the file to the disk may go through.
  virtual bool AllowSync(const std::string& hostPath) { return true; }
  // Whether a delete of the file may go through.
  virtual bool AllowDelete(const std::string& hostPath) { return true; }
  // A write was cut short and the bytes it was allowed have reached the file.
  virtual void WriteCut(const std::string& hostPath) {}
};

// Installs faults for every File of the process (null: none); answers the previous ones.
FileFaults* SetFileFaults(FileFaults* faults);

// A buffered file, opened with a mode of the C library: "r", "w" or "a", followed by any of
// "+", "b" and "t" ("rb", "w+b", "a+b", "r"). There is no line-end translation.
// A link is never followed to write: "w" removes what stands at the name and creates the file
// anew, exclusively; "a" opens a file of its own or creates it so, removing a link in its
// place; "r+" refuses a link (kErrorCantResolveFilename); only "r" reads through one.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  // A folder, a bad mode or a file already open here fail; a missing folder on the way gives
  // kErrorPathNotFound, a missing file kErrorFileNotFound.
  int32_t Open(std::string_view path, PathSpace space, const char* mode);
  void Close();
  bool IsOpen() const { return m_stream != nullptr; }

  // Reads up to size bytes; fewer at the end of the file or on an error (HasError).
  size_t Read(void* buffer, size_t size);
  // The next line with its line feed, when it has one. False, with the line empty, at the end
  // of the file or on an error.
  bool ReadLine(std::string& line);
  // Answers the count written; fewer on an error.
  size_t Write(const void* data, size_t size);
  // Read and write at a position without moving the stream's position or using its buffer
  // (output the buffer still holds is written first, input it holds is dropped). ReadAt
  // answers fewer bytes at the end of the file or on an error (LastError), WriteAt fewer on
  // an error.
  size_t ReadAt(int64_t position, void* buffer, size_t size);
  size_t WriteAt(int64_t position, const void* data, size_t size);
  int32_t Flush();
  // Flushes the stream and then the file's data to the disk, so it survives a power loss.
  int32_t Sync();
  // Cuts the file to a length (the stream is flushed first; the position is kept).
  int32_t Truncate(int64_t length);
  // Positions count from the start of the file.
  int32_t Seek(int64_t position);
  int64_t Tell();
  // The size in bytes, measured at the end; the position is kept. -1 on an error.
  int64_t Length();
  bool AtEnd() const;
  bool HasError() const;
  // The error number of the last failed operation; 0 when none failed.
  int32_t LastError() const { return m_lastError; }

 private:
  int32_t Fail(int errnoValue);
  // The descriptor for a read or write at a position, after the stream's buffered output;
  // -1 with LastError set when there is none or the position is negative.
  int PositionedDescriptor(int64_t position);

  FILE* m_stream = nullptr;
  std::string m_hostPath;
  uint64_t m_device = 0;
  uint64_t m_inode = 0;
  int32_t m_lastError = 0;
};

int32_t DeleteFile(std::string_view path, PathSpace space);
// What stands at a path, a link not followed: nothing (kErrorSuccess with kNone), a file with
// its size, a folder, a link or something else.
enum class EntryKind { kNone, kFile, kFolder, kLink, kOther };
int32_t InspectEntry(std::string_view path, PathSpace space, EntryKind& kind, int64_t& size);
// Removes the temporary files that replacements of the file (ReplaceFileContent,
// FileReplacement) left when they were stopped: "<name>.tmp.XXXXXX" beside it. Only the owner
// of the file calls it, under the lock that guards the file's replacements. Answers how many
// were removed.
int32_t RemoveStaleReplacements(const std::string& native);
// Makes a file a program that only its owner may read, write and run (mode 0700).
int32_t MakeOwnerProgram(std::string_view path, PathSpace space);
// Moves (renames) a file or folder; an existing destination is not replaced
// (kErrorAlreadyExists). A file is copied across file systems.
int32_t MoveFile(std::string_view from, std::string_view to, PathSpace space);
// Copies a file; an existing destination is replaced unless failIfExists (kErrorFileExists).
int32_t CopyFile(std::string_view from, std::string_view to, PathSpace space, bool failIfExists);
// Puts a complete new file in the place of another in one step: the new file is synced to the
// disk, renamed over the destination (which need not exist), and the folder is synced. Either
// file held open fails with kErrorSharingViolation; any failure leaves the destination as it was.
int32_t ReplaceFile(std::string_view from, std::string_view to, PathSpace space);
// Replaces a file's whole content (or creates the file) so that a reader, or a crash at any
// moment, finds the old content or the new one and never a mix: the bytes go to a new temporary
// file beside it (created exclusively, mode 0600), which then replaces the file as ReplaceFile
// does. A missing folder gives kErrorPathNotFound. The writes and the sync pass through the
// installed file faults, under the temporary file's path (the file's path followed by ".tmp."),
// so a test can fail or cut them; the temporary file is then removed.
// kUnsynced leaves out the syncs: a reader still never finds a mix, but a crash of the machine
// may lose the new content (for copies that matter only until the next one, such as debug
// copies).
enum class Durability { kSynced, kUnsynced };
int32_t ReplaceFileContent(std::string_view path, PathSpace space, std::string_view bytes,
                           Durability durability = Durability::kSynced);
// The same for a file named by its Linux path (the layer's own stores).
int32_t ReplaceNativeFileContent(const std::string& native, std::string_view bytes,
                                 Durability durability = Durability::kSynced);

// The same replacement with the new content written in pieces (for content too large to hold
// whole): Begin makes the temporary file, Write appends to it, Commit puts it in place of the
// file. The first failure stays: every later call answers it, and Commit then removes the
// temporary file. A replacement that ends without Commit (Abort, or its destructor) leaves the
// file as it was and removes the temporary file.
class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement() { Abort(); }

  int32_t Begin(std::string_view path, PathSpace space);
  int32_t BeginNative(const std::string& native);
  int32_t Write(std::string_view bytes);
  // Gives the new file a mode of its own (permission bits) in place of 0600.
  int32_t SetMode(uint32_t mode);
  int32_t Commit(Durability durability = Durability::kSynced);
  void Abort();

 private:
  std::string m_native;
  std::string m_temp;
  int m_fd = -1;
  int32_t m_error = 0;
};
// Syncs the folder that holds the path, so that a file created or removed there stays created
// or removed after a power loss.
int32_t SyncFolderOf(std::string_view path, PathSpace space);
// Flushes the files to the disk together: each file's writing out begins before the first is
// waited for, so that the flushes of many files overlap rather than follow one another. Answers
// the first failure (every file is still flushed).
int32_t SyncFiles(const std::vector<std::string>& paths, PathSpace space);

// Creates one folder; its parent must exist. An existing folder gives kErrorAlreadyExists.
int32_t CreateFolder(std::string_view path, PathSpace space);
// Removes an empty folder.
int32_t RemoveFolder(std::string_view path, PathSpace space);
// The names of the folder's entries (files and folders, not "." and "..") that match a
// wildcard pattern, in order ignoring case.
int32_t ListFolder(std::string_view folder, PathSpace space, std::string_view pattern,
                   std::vector<std::string>& names);
// '*' stands for any run of characters, '?' for one; letters match without regard to case;
// "*.*" matches every name.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// The folder for temporary files, as a system path ending in a separator: TMPDIR or /tmp on
// the desktop, "\Temp\" (created on first use) on the handheld.
int32_t TempFolder(PathSpace space, std::string& folder);
// Creates a new, empty file in the folder named from the first three characters of the prefix,
// four hexadecimal digits and ".tmp", exclusively and with mode 0600; answers its system path.
int32_t CreateTempFile(std::string_view folder, PathSpace space, std::string_view prefix,
                       std::string& path);
// The current folder: the process's on the desktop, "\" on the handheld.
std::string CurrentFolder(PathSpace space);

}  // namespace plat
