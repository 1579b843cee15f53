// Hosts of the sync engine for tests (SyncHost.h), each set for the lifetime of the object:
// RecordingSyncHost records every event and counts as many open connections as the test sets
// (one to begin with, the connection being served); QuietSyncHost, for benchmarks and fuzz
// targets, drops every event and counts the one connection being served.
//
// Thread safety: the connections' threads add events while the test reads them.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "sync/SyncHost.h"

namespace tovalo::testing {

class RecordingSyncHost : public SyncHost {
 public:
  RecordingSyncHost() : m_scoped(*this) {}

  void AddEvent(const NX_String& text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.emplace_back(text.c_str());
  }
  int32_t ActiveConnections() override { return m_connections.load(); }

  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  size_t Count(const std::string& event) const {
    const auto events = Events();
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
  }
  bool Has(const std::string& event) const { return Count(event) > 0; }
  void SetConnections(int32_t count) { m_connections.store(count); }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_events;
  std::atomic<int32_t> m_connections{1};
  ScopedSyncHost m_scoped;
};

class QuietSyncHost : public SyncHost {
 public:
  QuietSyncHost() : m_scoped(*this) {}

  void AddEvent(const NX_String&) override {}
  int32_t ActiveConnections() override { return 1; }

 private:
  ScopedSyncHost m_scoped;
};

}  // namespace tovalo::testing
