// Host files named by Linux paths, for the layer's own small state files (the registry store,
// the device clock): an owned descriptor and a bounded whole-file read. Such a file is replaced
// whole by ReplaceNativeFileContent (plat_file.h), so that a reader in any process sees the old
// file or the new one, never a part of either.
//
// Thread-safe; a FileDescriptor belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// A file descriptor, closed when its owner goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }
  int Get() const { return m_fd; }
  // Answers close's result (0 when there was nothing to close).
  int Close();

 private:
  int m_fd;
};

// The error number of a failed call that creates a file: a missing folder is
// kErrorPathNotFound.
int32_t CreateFileError(int errnoValue);

// Reads the whole file. kErrorFileNotFound when it does not exist, kErrorBadDb when it holds
// more than limit bytes (nothing more is read), else the error of the failed read.
int32_t ReadHostFile(const std::string& path, size_t limit, std::string* bytes);

}  // namespace plat
