/*
 * Guards a folder's shared state with an flock whose life is tied to one open descriptor. Acquire
 * opens and locks the file on the first hold and afterwards only counts; Release closes it on the
 * last. m_fd is valid exactly while m_count is above 0, which is why the generation calls test the
 * descriptor before touching the file.
 */
#include "platform/os/plat_namedlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"

namespace plat {

namespace {

// The length 2 keeps the NUL in the search set; a NUL inside the name would cut the path short at
// c_str() and lock another file.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

}  // namespace

NamedLock::NamedLock(std::string name, std::string folder)
    : m_name(std::move(name)), m_folder(std::move(folder)) {}

NamedLock::~NamedLock() {
  if (m_fd >= 0) close(m_fd);
}

bool NamedLock::Acquire(int32_t* error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (error) *error = kErrorSuccess;
  if (m_count > 0) {
    ++m_count;
    return true;
  }
  if (!PlainFileName(m_name)) {
    if (error) *error = kErrorInvalidName;
    return false;
  }
  std::string path = (m_folder.empty() ? WorkFolder() : m_folder) + "/" + m_name + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (error) *error = errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno);
    return false;
  }
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // The error is worked out before close, which may overwrite errno.
    int32_t failure = errno == EWOULDBLOCK ? kErrorAlreadyExists : ErrorFromErrno(errno);
    close(fd);
    if (error) *error = failure;
    return false;
  }
  m_fd = fd;
  m_count = 1;
  return true;
}

bool NamedLock::Release() {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_count == 0) return false;
  if (--m_count > 0) return false;
  close(m_fd);  // closing the only descriptor frees the lock
  m_fd = -1;
  return true;
}

bool NamedLock::ReadGeneration(uint64_t* generation) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_fd < 0) return false;
  unsigned char bytes[8] = {};
  ssize_t got;
  do {
    got = pread(m_fd, bytes, sizeof bytes, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  // A file shorter than the number (a new one) reads 0.
  uint64_t value = 0;
  if (got == static_cast<ssize_t>(sizeof bytes)) {
    // Goes from the highest byte down: stored bytes 2C 01 followed by six zeros give 1, then 1 *
    // 256 + 44 = 300.
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  }
  *generation = value;
  return true;
}

bool NamedLock::WriteGeneration(uint64_t generation) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_fd < 0) return false;
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(generation >> (8 * i));
  ssize_t put;
  do {
    put = pwrite(m_fd, bytes, sizeof bytes, 0);
  } while (put < 0 && errno == EINTR);
  // A short write counts as failure, though part of the number may already be in the file.
  return put == static_cast<ssize_t>(sizeof bytes);
}

int32_t NamedLock::HoldCount() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_count;
}

}  // namespace plat
