// Support for the tests of server connections: a host that records what the engine tells it,
// and a server connection with a client worker over one loopback connection.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/plat_folders.h"
#include "sync/SyncHost.h"
#include "sync/TxnServer.h"
#include "testing/TempFolder.h"
#include "testing/ThreadGate.h"
#include "testing/TxnHarness.h"
#include "testing/sync/RecordingSyncHost.h"

namespace sync_testing {

using RecordingHost = tovalo::testing::RecordingSyncHost;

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

using tovalo::testing::Gate;
using tovalo::testing::WaitFor;

}  // namespace sync_testing
