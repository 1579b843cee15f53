// The sync server under load: the most connections at once, and the room that packets being
// received take on the disk (a budget across connections and a floor of free space), with peers
// that speak the block protocol by hand.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Admin/tests/RawSppPeer.h"
#include "Admin/tests/SyncServerTesting.h"
#include "platform/os/plat_disk.h"
#include "testing/ThreadGate.h"

namespace {

using load_testing::RawSppPeer;
using tovalo::testing::WaitFor;
using namespace server_testing;

class SyncServerLoadTest : public SyncServerTest {
 protected:
  ~SyncServerLoadTest() override { plat::SetFreeDiskSource(nullptr); }

  // The receive files of the connections in the work folder.
  int SpoolFiles() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_work.Path())) {
      count += entry.path().filename().string().rfind("FilePktBuf", 0) == 0;
    }
    return count;
  }
  static std::string Refusal(uint32_t bytes, const std::string& why) {
    return "*** A packet of " + std::to_string(bytes) + " bytes from 127.0.0.1 was refused: " +
           why + " ***";
  }
};

TEST_F(SyncServerLoadTest, TheLimitsComeFromTheRegistryAndABadValueGivesTheDefault) {
  const struct {
    const char* text;
    int64_t kb;  // what the budget becomes, in KB
  } cases[] = {{"", 1048576},   {"abc", 1048576}, {"0", 1048576},  {"-5", 1048576},
               {"12x", 1048576}, {"1", 1},        {"2048", 2048}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Set("Server_SpoolBudgetKB", c.text);
    Set("Server_MaxConnections", c.text);
    AP_ServerLimits limits;
    NX_Status status;
    ASSERT_TRUE(limits.Load(status)) << status.Description().c_str();
    EXPECT_EQ(limits.spoolBudgetBytes, static_cast<uint64_t>(c.kb) * 1024);
    EXPECT_EQ(limits.maxConnections, c.kb == 1048576 ? 64 : c.kb);
    EXPECT_EQ(limits.freeSpaceFloorBytes, uint64_t{262144} * 1024);
  }
}

TEST_F(SyncServerLoadTest, TheConnectionPastTheMostIsClosedAndTheOthersAreServed) {
  Start();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < AP_ServerLimits::kDefaultMaxConnections; ++i) clients.push_back(Connect());
  ASSERT_TRUE(WaitFor([] { return ServerActiveConnections() == 64; }, 60000));

  RawSppPeer past(m_port);
  EXPECT_TRUE(past.Closed());
  EXPECT_TRUE(HasLine(EventTexts(),
                      "*** Connection from 127.0.0.1 refused: 64 connections are open, the most "
                      "Server_MaxConnections allows ***"));
  EXPECT_EQ(ServerActiveConnections(), 64);
  for (auto& client : clients) {
    NX_Status status;
    EXPECT_EQ(client->Ping(status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();
  }
  // Once one has gone, the listener takes a connection again.
  clients.front()->Close();
  clients.erase(clients.begin());
  ASSERT_TRUE(WaitFor([] { return ServerRunningConnections() == 63; }, 60000));
  auto next = Connect();
  NX_Status status;
  EXPECT_EQ(next->Ping(status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();
}

TEST_F(SyncServerLoadTest, PacketsReceivedIntoFilesShareOneBudget) {
  Set("Server_SpoolBudgetKB", "100");
  Start();
  auto first = std::make_unique<RawSppPeer>(m_port);
  ASSERT_EQ(first->Announce(80000), SPP_BLOCK_ACK);
  ASSERT_EQ(first->SendData(50000), SPP_BLOCK_ACK);

  // Another connection's packet would pass the budget; one alone larger than it never fits.
  RawSppPeer second(m_port);
  EXPECT_EQ(second.Announce(80000), SPP_BLOCK_RESET);
  EXPECT_EQ(second.Announce(200000), SPP_BLOCK_RESET);
  const auto events = EventTexts();
  EXPECT_TRUE(HasLine(events, Refusal(80000,
                                      "it would pass the spool budget of 102400 bytes (80000 "
                                      "held by other packets)")));
  EXPECT_TRUE(HasLine(events, Refusal(200000,
                                      "it would pass the spool budget of 102400 bytes (80000 "
                                      "held by other packets)")));
  // A packet received in memory takes nothing of it.
  EXPECT_EQ(second.Announce(19999), SPP_BLOCK_ACK);

  // The first connection going away gives its room back.
  first.reset();
  ASSERT_TRUE(WaitFor([] { return ServerRunningConnections() == 1; }));
  RawSppPeer third(m_port);
  EXPECT_EQ(third.Announce(80000), SPP_BLOCK_ACK);
  EXPECT_EQ(third.SendData(50000), SPP_BLOCK_ACK);
  EXPECT_EQ(third.SendData(30000), SPP_BLOCK_ACK);
}

TEST_F(SyncServerLoadTest, APacketThatWouldPassTheFreeSpaceFloorIsRefusedAndItsFilesGo) {
  std::atomic<int64_t> free{1200000};
  plat::SetFreeDiskSource([&](const std::string&) { return free.load(); });
  Set("Server_FreeSpaceFloorKB", "1000");  // 1,024,000 bytes
  Start();
  const std::string floor =
      "the disk of '" + m_work.Path() + "' has 1200000 bytes free and keeps 1024000";
  {
    RawSppPeer fits(m_port);
    EXPECT_EQ(fits.Announce(80000), SPP_BLOCK_ACK);
    RawSppPeer passes(m_port);
    EXPECT_EQ(passes.Announce(190000), SPP_BLOCK_RESET);
    EXPECT_TRUE(HasLine(EventTexts(), Refusal(190000, floor)));
  }

  // The disk fills while a packet arrives: refused as its next file begins, and the files it
  // had go at once.
  free.store(4000000);
  RawSppPeer large(m_port);
  ASSERT_EQ(large.Announce(2100000), SPP_BLOCK_ACK);
  for (int block = 0; block < 39; ++block) ASSERT_EQ(large.SendData(50000), SPP_BLOCK_ACK);
  EXPECT_GE(SpoolFiles(), 1);
  free.store(1100000);
  EXPECT_EQ(large.SendData(50000), SPP_BLOCK_RESET);
  EXPECT_EQ(SpoolFiles(), 0);
  EXPECT_TRUE(HasLine(EventTexts(),
                      Refusal(2100000, "the disk of '" + m_work.Path() +
                                           "' has 1100000 bytes free and keeps 1024000")));
}

}  // namespace
