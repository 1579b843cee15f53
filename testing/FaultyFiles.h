// Fails the file input and output of one file on purpose, through the platform layer's file
// faults, for the lifetime of the object: the n-th write from now on writes nothing and fails
// as on a full disk, the n-th read from now on comes short, a sync or a delete fails, or the
// process is killed in the middle of the n-th write. Only files whose host path contains the given
// text are touched; every other file works as usual.
//
// The counters are shared with the file layer under a lock, so files may be used from any
// thread while faults are installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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
  // Every sync from now on fails (or none).
  void FailSyncs(bool fail);
  // The next count deletes of the file are refused as for a file held open (0: none).
  void FailDeletes(int count);
  // The n-th write from now on lets a part of its bytes through (chosen by the seed, possibly
  // none), and once they have reached the file the process is killed (SIGKILL), as a crash
  // in the middle of that write would leave the file.
  void KillAtWrite(int n, uint32_t seed);
  // Writes, reads and syncs of the file seen since faults were installed.
  int Writes() const;
  int Reads() const;
  int Syncs() const;
  // With recording on, each write and sync of a file is noted as "write <name>" or
  // "sync <name>" (the file's name without its folder), in order.
  void Record(bool on);
  std::vector<std::string> Events() const;
  // Bytes written to the file of that name (without its folder) since faults were installed.
  size_t BytesWritten(const std::string& name) const;

  size_t AllowRead(const std::string& hostPath, size_t size) override;
  size_t AllowWrite(const std::string& hostPath, size_t size) override;
  bool AllowSync(const std::string& hostPath) override;
  bool AllowDelete(const std::string& hostPath) override;
  void WriteCut(const std::string& hostPath) override;

 private:
  bool Matches(const std::string& hostPath) const;
  // Notes an event while recording (the caller holds the mutex).
  void Note(const char* what, const std::string& hostPath);

  std::string m_pathPart;
  plat::FileFaults* m_previous;
  mutable std::mutex m_mutex;
  int m_writes = 0;
  int m_reads = 0;
  int m_syncs = 0;
  int m_failWriteAt = 0;
  int m_killWriteAt = 0;
  uint32_t m_killSeed = 0;
  int m_shortReadAt = 0;
  size_t m_shortReadBytes = 0;
  bool m_failSyncs = false;
  int m_deletesToFail = 0;
  bool m_recording = false;
  std::vector<std::string> m_events;
  std::map<std::string, size_t> m_bytesWritten;
};

// Runs the work in a child process that is killed in the middle of its n-th write to a file
// whose host path contains pathPart (see FaultyFiles::KillAtWrite). Answers whether the child
// died so; false when it ended otherwise (the work makes fewer writes, or it failed).
bool RunKilledAtWrite(const std::string& pathPart, int write, uint32_t seed,
                      const std::function<bool()>& work);

// The writes at which kill tests kill a run that makes `total` writes: every n-th with
// TOVALO_KILL_EVERY=n in the environment (scripts/kill-test), else about `kills` of them spread
// over the run, so a default run stays short.
std::vector<int> KillPoints(int total, int kills);

}  // namespace tovalo::testing
