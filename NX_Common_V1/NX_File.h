// NX_File: a buffered file with its path and open mode; NX_TabFileReader reads tab-separated
// text files line by line; FindFiles and RemoveFiles work on the entries of a folder.
//
// Failures go to the caller's status with the path in the text and the system's error number
// as code. A file the process holds open cannot be deleted, moved or replaced.
//
// An NX_File belongs to one thread at a time; the destructor closes it.
#pragma once

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_StringArray.h"

namespace plat {
class File;
}

class NX_File {
 public:
  NX_File();
  // Closed, with a path and a C library mode ("rb", "w+b", "a+b", "r").
  NX_File(const NX_Path& path, const char* mode);
  NX_File(const NX_File&) = delete;
  NX_File& operator=(const NX_File&) = delete;
  ~NX_File();

  // Stores path and mode and opens; an open file is not opened again.
  bool OpenPath(NX_Status& status, const NX_Path& path, const char* mode);
  bool Open(NX_Status& status);
  void Close();

  // Answers the count read; a read error fails the status.
  int32_t Read(NX_Status& status, void* buffer, int32_t size);
  // Reads the next line into the buffer, without its line feed and a carriage return just
  // before it, and NUL-terminated behind its length. Answers the line's length: 0 for an empty
  // line and at the end of the file, which endOfFile (when given) tells apart.
  int32_t ReadLine(NX_Status& status, NX_Buffer& buffer, bool* endOfFile = nullptr);
  // Answers the count written; fewer than asked fails the status, naming the system's error
  // (a full disk, say).
  int32_t Write(NX_Status& status, const void* data, int32_t size);
  // The same at a position, leaving the current position and the stream's buffer alone (a
  // file read and written this way is best read and written only this way).
  int32_t ReadAt(NX_Status& status, int64_t position, void* buffer, int32_t size);
  int32_t WriteAt(NX_Status& status, int64_t position, const void* data, int32_t size);
  // Writes the text (length -1: up to its NUL), then "\r\n".
  bool WriteLine(NX_Status& status, const char* text, int32_t length = -1);
  bool Flush();
  // Flushes the file's data to the disk, so it survives a power loss.
  bool Sync(NX_Status& status);
  // Cuts the file to a length.
  bool Truncate(NX_Status& status, int32_t length);
  // Positions count from the start of the file.
  bool Seek(int32_t position);
  // -1 when closed or on an error.
  int32_t Tell();
  bool IsOpen() const;
  bool IsEOF() const;
  void SetMode(const char* mode) { m_mode = mode; }

  // The size in bytes (-1 when it cannot be had). A closed file is opened for the measure and
  // closed again; an open one keeps its position.
  int32_t Length();
  // True when open, or when the file can be opened for reading.
  bool Exists();
  // Deletes the file at the path; false when it cannot be deleted (missing, held open).
  bool Delete();
  // Copies the whole file into a new file at the destination, in pieces of 2000 bytes. The copy
  // is written beside the destination (its name + ".tmp") and replaces it only when complete
  // (ReplaceFile), so a failed or cut copy leaves what was there. A closed file is opened for
  // the copy and closed again; an open one keeps its position and mode.
  bool CopyTo(NX_Status& status, const NX_Path& destination);

  NX_String Drive() const { return m_path.Drive(); }
  NX_String Directory() const { return m_path.Directory(); }
  NX_String FileName() const { return m_path.FileName(); }
  NX_String Extension() const { return m_path.Extension(); }
  const NX_Path& GetPath() const { return m_path; }
  const NX_String& GetMode() const { return m_mode; }

 private:
  std::unique_ptr<plat::File> m_file;
  NX_String m_mode;
  NX_Path m_path;
};

// Reads a tab-separated text file: every line that is not blank is split at tabs (CsvSplit)
// and handed to OnLine. Reading goes on to the end of the file unless a status fails.
class NX_TabFileReader {
 public:
  NX_TabFileReader() = default;
  NX_TabFileReader(const NX_TabFileReader&) = delete;
  NX_TabFileReader& operator=(const NX_TabFileReader&) = delete;
  virtual ~NX_TabFileReader() = default;

  bool Open(NX_Status& status, const NX_Path& path);
  void Close() { m_file.Close(); }

  virtual bool ReadAll(NX_Status& status);
  virtual void OnLine(NX_Status& status, NX_StringArray& fields) = 0;

 protected:
  NX_File m_file;
};

// Appends the names (without folder) of the folder's entries that match the wildcard pattern;
// answers their number.
int32_t FindFiles(NX_StringArray& list, const NX_Path& folder, const char* pattern);
// Deletes the folder's files that match the pattern (their names go into the list when one is
// given). Those still present afterwards fail the status: "Unable to remove files: " when none
// could be removed, "Unable to remove some files: " when some could, then the names separated by
// "; ".
bool RemoveFiles(NX_Status& status, const NX_Path& folder, const char* pattern,
                 NX_StringArray* list);
// Creates one folder; its parent must exist. False when it cannot be made, also when an entry
// of that name exists already.
bool CreateFolder(const NX_Path& folder);
// Removes an empty folder; false when it cannot be removed (missing, not empty).
bool RemoveFolder(const NX_Path& folder);
// Moves (renames) a file; an existing destination is not replaced. Fails the status with both
// paths and the system's error.
bool MoveFile(NX_Status& status, const NX_Path& from, const NX_Path& to);
// Puts a complete new file in the place of another in one step, flushed to the disk (see
// plat::ReplaceFile); on failure the destination is as it was. Fails the status with both
// paths and the system's error.
bool ReplaceFile(NX_Status& status, const NX_Path& from, const NX_Path& to);
