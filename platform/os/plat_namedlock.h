// A lock shared by the processes that use one folder (the programs of one machine): an exclusive
// flock on "<folder>/<name>.lock", taken without waiting. It is held while this object keeps
// the file open and freed by the system when the holding process ends, however it ends, so a
// holder that dies never leaves it taken. The lock file stays in place (mode 0600); removing it
// would let two processes lock two different files.
//
// The lock file carries a generation number (eight bytes, little-endian, at its start; an empty
// file reads 0), which the holder reads and writes: the users of the lock count their holds in
// it, so a process can tell whether another one held the lock since it last looked.
//
// Within a process the object counts holds: the first Acquire takes the file lock, later ones
// only count, and the Release that brings the count to 0 frees it. Keep one object per lock
// name in a process: two objects of one name exclude each other as two processes would. The
// file is opened close-on-exec, so a program started by the holder never inherits the hold.
//
// Thread safety: every operation may be called from any thread; the count and the file are
// guarded by the object's mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace plat {

class NamedLock {
 public:
  // The lock file lies in `folder`, or in the work folder when it is empty (looked up each time
  // the lock is first taken). The name must be a plain file name.
  explicit NamedLock(std::string name, std::string folder = std::string());
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  // Frees the lock when it is still held.
  ~NamedLock();

  // Takes the lock, or one more hold when this process holds it already. Never waits: false
  // when another process holds it (*error, when given, is then kErrorAlreadyExists) or when
  // the lock file cannot be opened (the error number of that failure).
  bool Acquire(int32_t* error = nullptr);
  // Gives up one hold. True when that was the last one and the lock is free now; false while
  // holds remain, or when nothing was held.
  bool Release();
  int32_t HoldCount() const;
  const std::string& Name() const { return m_name; }

  // The generation number of the lock file, while this process holds the lock; false (and
  // nothing read or written) while it does not, or when the file cannot be read or written.
  bool ReadGeneration(uint64_t* generation) const;
  bool WriteGeneration(uint64_t generation);

 private:
  const std::string m_name;
  const std::string m_folder;
  mutable std::mutex m_mutex;
  int m_fd = -1;
  int32_t m_count = 0;
};

}  // namespace plat
