// Fails the file input and output of one file on purpose, through the platform layer's file
// faults, for the lifetime of the object: the n-th write from now on writes nothing and fails,
// the n-th read from now on comes short. Only files whose host path contains the given text
// are touched; every other file works as usual.
//
// The counters are shared with the file layer under a lock, so files may be used from any
// thread while faults are installed.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "platform/os/plat_file.h"

namespace tovalo::testing {

class FaultyFiles : public plat::FileFaults {
 public:
  explicit FaultyFiles(std::string pathPart);
  FaultyFiles(const FaultyFiles&) = delete;
  FaultyFiles& operator=(const FaultyFiles&) = delete;
  ~FaultyFiles() override;

  // The n-th write from now on fails (0: none).
  void FailWrite(int n);
  // The n-th read from now on delivers at most the given bytes (0: none).
  void ShortRead(int n, size_t bytes);
  // Writes and reads of the file seen since faults were installed.
  int Writes() const;
  int Reads() const;

  size_t AllowRead(const std::string& hostPath, size_t size) override;
  size_t AllowWrite(const std::string& hostPath, size_t size) override;

 private:
  std::string m_pathPart;
  plat::FileFaults* m_previous;
  mutable std::mutex m_mutex;
  int m_writes = 0;
  int m_reads = 0;
  int m_failWriteAt = 0;
  int m_shortReadAt = 0;
  size_t m_shortReadBytes = 0;
};

}  // namespace tovalo::testing
