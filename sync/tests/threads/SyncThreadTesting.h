// Support for the tests of server connections: a host that records what the engine tells it,
// a server connection with a client worker over one loopback connection, and a gate a handler
// can be held at.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/plat_folders.h"
#include "sync/SyncHost.h"
#include "sync/TxnServer.h"
#include "testing/TempFolder.h"
#include "testing/TxnHarness.h"

namespace sync_testing {

// Set for the lifetime of the object: records every event; counts as many connections as set.
class RecordingHost : public SyncHost {
 public:
  RecordingHost() : m_scoped(*this) {}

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
  void SetConnections(int32_t count) { m_connections.store(count); }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_events;
  std::atomic<int32_t> m_connections{1};
  ScopedSyncHost m_scoped;
};

// A fresh work folder for the lifetime of the object (the connections' receive files go there).
class WorkFolder {
 public:
  WorkFolder() { plat::SetWorkFolder(m_folder.Path()); }
  ~WorkFolder() { plat::SetWorkFolder(""); }
  const tovalo::testing::TempFolder& Folder() const { return m_folder; }
  // The names of the files in the folder that begin with the prefix.
  std::vector<std::string> FilesStartingWith(const std::string& prefix) const;

 private:
  tovalo::testing::TempFolder m_folder;
};

// A TxnServer over the server end of a loopback connection (Init done, not started) and a
// client worker over the other end whose resets come as "TxnReset" packets.
struct ServerAndClient {
  explicit ServerAndClient(const std::string& clientReceivePath);
  ~ServerAndClient();

  std::unique_ptr<TxnServer> server;
  NX_TxnWorker client;
};

// Waits until the condition holds, at most timeoutMillis; answers whether it does.
bool WaitFor(const std::function<bool()>& condition, int32_t timeoutMillis = 10000);

// A gate a handler waits at until the test opens it.
class Gate {
 public:
  void Arrive() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  bool WaitArrived(int32_t timeoutMillis = 10000) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMillis),
                              [this] { return m_arrived; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_arrived = false;
  bool m_open = false;
};

}  // namespace sync_testing
