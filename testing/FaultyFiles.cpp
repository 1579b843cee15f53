/*
 * Counts the reads, writes and syncs of matching files and changes the outcome of chosen ones. The
 * setters turn "the n-th from now on" into an absolute counter value, and the Allow hooks step the
 * counter and compare it with that value under the mutex. A killed write takes two steps:
 * AllowWrite cuts its size, and WriteCut later raises the signal. RunKilledAtWrite does this in a
 * forked child, at writes such as those KillPoints picks.
 */
#include "testing/FaultyFiles.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <utility>

namespace tovalo::testing {

// The value SetFileFaults returns is kept and put back by the destructor, so nested objects must
// end in reverse order of creation.
FaultyFiles::FaultyFiles(std::string pathPart)
    : m_pathPart(std::move(pathPart)), m_previous(plat::SetFileFaults(this)) {}

FaultyFiles::~FaultyFiles() {
  plat::SetFileFaults(m_previous);
}

void FaultyFiles::FailWrite(int n) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // After 5 writes, FailWrite(2) stores 7. Counters are stepped before they are compared, so 0
  // matches no write and means off.
  m_failWriteAt = n > 0 ? m_writes + n : 0;
}

void FaultyFiles::ShortRead(int n, size_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_shortReadAt = n > 0 ? m_reads + n : 0;
  m_shortReadBytes = bytes;
}

void FaultyFiles::FailSyncs(bool fail) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failSyncs = fail;
}

void FaultyFiles::FailDeletes(int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_deletesToFail = std::max(count, 0);
}

void FaultyFiles::KillAtWrite(int n, uint32_t seed) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_killWriteAt = n > 0 ? m_writes + n : 0;
  m_killSeed = seed;
}

int FaultyFiles::Writes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_writes;
}

int FaultyFiles::Reads() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reads;
}

int FaultyFiles::Syncs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_syncs;
}

void FaultyFiles::Record(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_recording = on;
}

std::vector<std::string> FaultyFiles::Events() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_events;
}

bool FaultyFiles::Matches(const std::string& hostPath) const {
  return hostPath.find(m_pathPart) != std::string::npos;
}

namespace {

std::string NameOf(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

}  // namespace

void FaultyFiles::Note(const char* what, const std::string& hostPath) {
  if (!m_recording) return;
  m_events.push_back(std::string(what) + " " + NameOf(hostPath));
}

size_t FaultyFiles::BytesWritten(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_bytesWritten.find(name);
  return found == m_bytesWritten.end() ? 0 : found->second;
}

size_t FaultyFiles::AllowRead(const std::string& hostPath, size_t size) {
  if (!Matches(hostPath)) return size;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (++m_reads != m_shortReadAt) return size;
  return std::min(size, m_shortReadBytes);
}

size_t FaultyFiles::AllowWrite(const std::string& hostPath, size_t size) {
  if (!Matches(hostPath)) return size;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Noted and counted before the outcome is decided, so a write that is then failed shows up too.
  Note("write", hostPath);
  ++m_writes;
  size_t allowed = m_writes == m_failWriteAt ? 0 : size;
  // The kill overrides a failure set for the same write. The remainder stays below size: with seed
  // 1 and 1000 bytes, 2654435761 % 1000 lets 761 through.
  if (m_writes == m_killWriteAt) {
    // A torn write: a part of it, always short of the whole, reaches the file.
    allowed = size == 0 ? 0 : (m_killSeed * 2654435761u) % size;
  }
  // Files of the same name in different folders share one total.
  m_bytesWritten[NameOf(hostPath)] += allowed;
  return allowed;
}

bool FaultyFiles::AllowSync(const std::string& hostPath) {
  if (!Matches(hostPath)) return true;
  std::lock_guard<std::mutex> lock(m_mutex);
  Note("sync", hostPath);
  ++m_syncs;
  return !m_failSyncs;
}

bool FaultyFiles::AllowDelete(const std::string& hostPath) {
  if (!Matches(hostPath)) return true;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_deletesToFail == 0) return true;
  --m_deletesToFail;
  return false;
}

void FaultyFiles::WriteCut(const std::string& hostPath) {
  bool kill = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both values are 0 before the first write, so the test for 0 keeps an unset kill from firing.
    kill = m_killWriteAt != 0 && m_writes == m_killWriteAt;
  }
  if (kill) std::raise(SIGKILL);
}

bool RunKilledAtWrite(const std::string& pathPart, int write, uint32_t seed,
                      const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    FaultyFiles faults(pathPart);
    faults.KillAtWrite(write, seed);
    // _exit skips the exit handlers and stdio buffers the child copied from the parent; either
    // code makes the parent answer false.
    _exit(work() ? 0 : 3);
  }
  int result = 0;
  if (child < 0 || waitpid(child, &result, 0) != child) return false;
  return WIFSIGNALED(result) && WTERMSIG(result) == SIGKILL;
}

std::vector<int> KillPoints(int total, int kills) {
  const char* every = std::getenv("TOVALO_KILL_EVERY");
  // With total 100 and kills 8 the stride is 12, giving 12, 24 and so on up to 96. A total below
  // kills gives stride 1, so every write.
  const int stride = every && std::atoi(every) > 0 ? std::atoi(every) : std::max(1, total / kills);
  std::vector<int> points;
  for (int write = stride; write <= total; write += stride) points.push_back(write);
  return points;
}

}  // namespace tovalo::testing
