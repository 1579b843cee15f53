#include "testing/FaultyFiles.h"

#include <algorithm>
#include <utility>

namespace tovalo::testing {

FaultyFiles::FaultyFiles(std::string pathPart)
    : m_pathPart(std::move(pathPart)), m_previous(plat::SetFileFaults(this)) {}

FaultyFiles::~FaultyFiles() {
  plat::SetFileFaults(m_previous);
}

void FaultyFiles::FailWrite(int n) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failWriteAt = n > 0 ? m_writes + n : 0;
}

void FaultyFiles::ShortRead(int n, size_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_shortReadAt = n > 0 ? m_reads + n : 0;
  m_shortReadBytes = bytes;
}

int FaultyFiles::Writes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_writes;
}

int FaultyFiles::Reads() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reads;
}

size_t FaultyFiles::AllowRead(const std::string& hostPath, size_t size) {
  if (hostPath.find(m_pathPart) == std::string::npos) return size;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (++m_reads != m_shortReadAt) return size;
  return std::min(size, m_shortReadBytes);
}

size_t FaultyFiles::AllowWrite(const std::string& hostPath, size_t size) {
  if (hostPath.find(m_pathPart) == std::string::npos) return size;
  std::lock_guard<std::mutex> lock(m_mutex);
  return ++m_writes == m_failWriteAt ? 0 : size;
}

}  // namespace tovalo::testing
