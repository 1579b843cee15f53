/*
 * Closes owned descriptors, maps errno values to the layer's error numbers and reads a file block
 * by block until it ends or outgrows the caller's limit.
 */
#include "platform/os/plat_hostfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/plat_error.h"

namespace plat {

int FileDescriptor::Close() {
  int result = m_fd >= 0 ? close(m_fd) : 0;
  m_fd = -1;
  return result;
}

int32_t CreateFileError(int errnoValue) {
  return errnoValue == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errnoValue);
}

int32_t ReadHostFile(const std::string& path, size_t limit, std::string* bytes) {
  bytes->clear();
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return errno == ENOENT ? kErrorFileNotFound : ErrorFromErrno(errno);
  char block[16384];
  while (true) {
    ssize_t count = read(fd.Get(), block, sizeof(block));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return ErrorFromErrno(errno);
    if (count == 0) return kErrorSuccess;
    bytes->append(block, static_cast<size_t>(count));
    // Checked after the append, so on kErrorBadDb the string already holds more than limit bytes;
    // a file of exactly limit bytes passes.
    if (bytes->size() > limit) return kErrorBadDb;
  }
}

}  // namespace plat
