/*
 * Joins a TxnServer and a client worker over one loopback connection and lists work folder files
 * by prefix. The constructor stops after Init, so tests can add handlers or a name before they
 * call Start.
 */
#include "sync/tests/threads/SyncThreadTesting.h"

#include <filesystem>

namespace sync_testing {

std::vector<std::string> WorkFolder::FilesStartingWith(const std::string& prefix) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path())) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the start of the name.
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

ServerAndClient::ServerAndClient(const std::string& clientReceivePath) {
  tovalo::testing::SocketPair ends = tovalo::testing::ConnectLoopback();
  server = std::make_unique<TxnServer>();
  NX_Status status;
  server->Init(status, ends.server.release());
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  tovalo::testing::AttachChannel(client, ends.client.release(), clientReceivePath,
                                 tovalo::testing::ChannelOptions{.installReset = true});
}

ServerAndClient::~ServerAndClient() {
  // The client's end closes first, so the server's peer is already gone when the server is
  // destroyed.
  client.DeleteChannel();
  server.reset();
}

}  // namespace sync_testing
