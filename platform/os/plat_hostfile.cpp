#include "platform/os/plat_hostfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/plat_error.h"

namespace plat {

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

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
    if (bytes->size() > limit) return kErrorBadDb;
  }
}

int32_t ReplaceHostFile(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".tmp.XXXXXX";
  FileDescriptor fd(mkostemp(temp.data(), O_CLOEXEC));
  if (fd.Get() < 0) return CreateFileError(errno);
  int32_t error = kErrorSuccess;
  if (fchmod(fd.Get(), S_IRUSR | S_IWUSR) != 0 || !WriteAll(fd.Get(), bytes) ||
      fsync(fd.Get()) != 0) {
    error = ErrorFromErrno(errno);
  }
  if (fd.Close() != 0 && error == kErrorSuccess) error = ErrorFromErrno(errno);
  if (error == kErrorSuccess && rename(temp.c_str(), path.c_str()) != 0) {
    error = ErrorFromErrno(errno);
  }
  if (error != kErrorSuccess) {
    unlink(temp.c_str());
    return error;
  }
  FileDescriptor folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() >= 0) fsync(folder.Get());  // the rename is made durable where possible
  return kErrorSuccess;
}

}  // namespace plat
