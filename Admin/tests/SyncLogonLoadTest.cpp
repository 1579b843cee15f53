// A device's logon while other connections keep the server waiting (quiet, stopped inside a
// packet, trickling, dripping a request) or while the server's own steps take long, on the
// system's clock; logons right after other conversations; and a device whose transfer file is
// damaged.
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "Admin/tests/RawSppPeer.h"
#include "Admin/tests/SyncLogonTesting.h"
#include "platform/os/plat_clock.h"
#include "testing/ThreadGate.h"

namespace {

using namespace logon_testing;
using load_testing::RawSppPeer;
using tovalo::testing::Gate;
using tovalo::testing::WaitFor;

// Sets awkward peers, slow steps and damaged files against a running sync server and checks that
// an ordinary device is still served. Raw connections or a gate in the server's steps create the
// situation, and moving a virtual clock replaces the minutes of waiting. Short real sleeps between
// the moves give the server's threads time to act on what was sent. The outcome is read from the
// device's logon report, the server's events and the files in the work folder.
const char* const kDamaged =
    "The device's changes could not be read: its transfer file is damaged.  The file is kept on "
    "the server for the administrator; sync again to bring the device up to date.";

class SyncLogonLoadTest : public SyncLogonTest {
 protected:
  // Joe has synced before; the clock is virtual from before any connection.
  SyncLogonLoadTest() : m_clock(plat::RealClock().NowUtcMillis()), m_scoped(m_clock) {
    StoreState(State(900, true, m_company, true));
  }
  ~SyncLogonLoadTest() override {
    // The connections go while the virtual clock is still in.
    NX_Status status;
    // The clock members are destroyed after this body but before the base class. Connections left
    // for the base class to end would still be running when their clock goes.
    ServerStop(status, false);
    ServerJoinRetiring();
  }

  static bool HasEventStartingWith(const std::string& prefix) {
    for (const std::string& event : Events()) {
      // Searching backwards from position 0 can match only at the start. A prefix is enough for
      // events that go on with figures of the run.
      if (event.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  static std::string EventList() {
    std::string list;
    for (const std::string& event : Events()) list += event + "\n";
    return list;
  }

  plat::VirtualClock m_clock;
  // Declared after m_clock, so it is destroyed first and the clock is taken out of use before it
  // ceases to exist.
  plat::ScopedClock m_scoped;
};

TEST_F(SyncLogonLoadTest, AConnectionThatKeepsTheServerWaitingIsClosedAndTheNextDeviceServed) {
  const std::string idle =
      "*** Connection from 127.0.0.1 closed: nothing came from it for 60 seconds while the server "
      "waited ***";
  const std::string trickle = "*** Connection from 127.0.0.1 closed: only ";
  const struct {
    const char* what;
    std::function<void(RawSppPeer&, plat::VirtualClock&)> keepWaiting;
    // Refers to one of the two strings above, which have to outlive the table.
    const std::string& event;
  } cases[] = {
      {"quiet before its first request",
       [](RawSppPeer&, plat::VirtualClock& clock) { clock.Advance(61000); }, idle},
      {"quiet inside a packet",
       [](RawSppPeer& peer, plat::VirtualClock& clock) {
         ASSERT_EQ(peer.Announce(80000), SPP_BLOCK_ACK);
         // 50000 of the 80000 announced bytes arrive, so the connection falls quiet with 30000
         // still owed.
         ASSERT_EQ(peer.SendData(50000), SPP_BLOCK_ACK);
         clock.Advance(61000);
       },
       idle},
      {"a byte a second",
       [&](RawSppPeer& peer, plat::VirtualClock& clock) {
         ASSERT_EQ(peer.Announce(80000), SPP_BLOCK_ACK);
         const std::string block = peer.DataBlock(30000);
         // One byte for each second keeps the idle limit of 60 seconds from being reached, so only
         // the low rate can close the connection. The loop stops once the event is there, after 90
         // rounds at most.
         for (size_t i = 0; i < 90 && !HasEventStartingWith(trickle); ++i) {
           peer.Send(block.substr(i, 1));
           std::this_thread::sleep_for(std::chrono::milliseconds(20));
           clock.Advance(1000);
         }
       },
       trickle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerClearEvents();
    // Connections of the previous case must be gone, or they would be counted in the waits for
    // exactly one below.
    ASSERT_TRUE(WaitFor([] { return ServerRunningConnections() == 0; }, 60000));
    const int64_t start = m_clock.MonotonicMillis();
    RawSppPeer peer(m_port);
    ASSERT_TRUE(WaitFor([] { return ServerRunningConnections() == 1; }));
    // A connection that sends no whole request makes no device wait.
    auto device = SyncedDevice("Joe");
    const DeviceLogonReport during = LogonNow(*device);
    EXPECT_TRUE(during.Completed()) << during.error;
    // Back to one means that the device's own connection has ended and only the peer is left when
    // the clock moves.
    ASSERT_TRUE(WaitFor([] { return ServerRunningConnections() == 1; }));

    c.keepWaiting(peer, m_clock);
    ASSERT_TRUE(WaitFor([&] { return HasEventStartingWith(c.event); })) << EventList();
    EXPECT_TRUE(peer.Closed());
    EXPECT_TRUE(WaitFor([&] { return FilesStartingWith("FilePktBuf").empty(); }));
    const DeviceLogonReport served = Logon(*device);
    EXPECT_TRUE(served.Completed()) << served.error;
    // Measured on the virtual clock: the quiet cases take 61 seconds and the trickle at most 90,
    // so the limit of 100 leaves a little room.
    EXPECT_LT(m_clock.MonotonicMillis() - start, 100000);
  }
}

TEST_F(SyncLogonLoadTest, DripsMakeNoDeviceWaitAndAreClosedAtTheirRequestsDeadline) {
  // The deadline of a request: 60 s and a second per 16 KB it declares, at most 10 minutes.
  const struct {
    // Only whole steps of 16384 bytes add a second: 16383 bytes add none and 120000 add 7, which
    // makes 67. 512 MB would add 32768 seconds and is held at 600.
    uint64_t declared;
    int32_t seconds;
  } deadlines[] = {{0, 60}, {16383, 60}, {16384, 61}, {120000, 67}, {uint64_t{512} << 20, 600}};
  for (const auto& d : deadlines) {
    EXPECT_EQ(TxnServer::RequestDeadlineSeconds(d.declared), d.seconds) << d.declared;
  }

  // Two peers each announce a request of 120 kB and send it at 25 B/s and at 1 KB/s (both above
  // the trickle floor), while a device logs on every 3 s.
  constexpr uint32_t kDeclared = 120000;
  constexpr int32_t kDeadline = 67;
  RawSppPeer slow(m_port);
  RawSppPeer fast(m_port);
  ASSERT_EQ(slow.Announce(kDeclared), SPP_BLOCK_ACK);
  ASSERT_EQ(fast.Announce(kDeclared), SPP_BLOCK_ACK);
  // The blocks carry 50000 + 50000 + 20000 = 120000 bytes, as declared. In 67 seconds the slow
  // peer sends 1675 bytes and the fast one 68608, so neither request becomes whole before its
  // deadline.
  const std::string slowBytes = slow.DataBlock(50000) + slow.DataBlock(50000) + slow.DataBlock(20000);
  const std::string fastBytes = fast.DataBlock(50000) + fast.DataBlock(50000) + fast.DataBlock(20000);
  const std::string closed = "*** Connection from 127.0.0.1 closed: its request did not arrive "
                             "whole within 67 seconds of its first byte (120000 bytes declared) ***";
  auto device = SyncedDevice("Joe");
  int logons = 0;
  for (int32_t second = 1; second <= kDeadline; ++second) {
    SCOPED_TRACE(second);
    slow.Send(slowBytes.substr(static_cast<size_t>(second - 1) * 25, 25));
    fast.Send(fastBytes.substr(static_cast<size_t>(second - 1) * 1024, 1024));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_clock.Advance(1000);
    // True for seconds 1, 4, 7 and so on up to 67, which makes the 23 logons counted after the
    // loop.
    if (second % 3 == 1) {
      // Every try is served, the first at once.
      const DeviceLogonReport report = LogonNow(*device);
      EXPECT_TRUE(report.Completed()) << report.error << "\n" << EventList();
      ++logons;
    }
    if (second == kDeadline - 1) {
      // One second before the deadline both peers must still be connected. The real pause gives a
      // close that came too early time to show.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(HasEventStartingWith("*** Connection from")) << EventList();
      EXPECT_FALSE(slow.Closed(50));
      EXPECT_FALSE(fast.Closed(50));
    }
  }
  EXPECT_EQ(logons, 23);
  // Both peers declared the same size and so share one text; the two checks below tell that each
  // of them was closed.
  ASSERT_TRUE(WaitFor([&] { return HasEvent(closed); })) << EventList();
  EXPECT_TRUE(slow.Closed());
  EXPECT_TRUE(fast.Closed());
  // A logon that got through only after being turned away would have left this event.
  EXPECT_FALSE(HasEvent("'Joe' advised that Server is busy."));
}

TEST_F(SyncLogonLoadTest, ALogonRightAfterAPingOrAFinishedSyncIsNeverTurnedAway) {
  auto device = SyncedDevice("Joe");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    {
      // The pinger ends with this block, right before the logon, so the device may arrive while
      // the server is still winding up that connection. Twenty rounds give such a timing several
      // chances to occur.
      server_testing::Client pinger(m_port, m_work.File("ping" + std::to_string(round)));
      NX_Status status;
      ASSERT_EQ(pinger.Ping(status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();
    }
    const DeviceLogonReport afterPing = LogonNow(*device);
    EXPECT_TRUE(afterPing.Completed()) << afterPing.error;
    const DeviceLogonReport afterSync = LogonNow(*device);
    EXPECT_TRUE(afterSync.Completed()) << afterSync.error;
  }
  EXPECT_FALSE(HasEvent("'Joe' advised that Server is busy."));
}

TEST_F(SyncLogonLoadTest, TheServersOwnLongStepsNeverCloseTheConnection) {
  m_admin.Set(700, m_company, {{709, "1"}});
  Gate gate;
  // Holds the server inside its own step until the gate is opened.
  SetRoundTrip([&](NX_Status&, SyncStepContext&) { gate.Arrive(); });
  auto device = SyncedDevice("Joe");
  DeviceLogonReport report;
  std::thread logon([&] { report = Logon(*device); });
  // Kept for later instead of asserted here: leaving the test while the thread is unjoined would
  // end the whole program.
  const bool arrived = gate.WaitArrived(60000);
  // Ten minutes of steps.
  for (int minute = 0; minute < 10; ++minute) {
    // Ten times 60 seconds go far past the idle limit, which must count only while the server
    // waits for the peer and not while it works.
    m_clock.Advance(60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Opened before the join, because the logon cannot finish while the server is held at the gate.
  gate.Open();
  logon.join();
  ASSERT_TRUE(arrived);
  EXPECT_TRUE(report.Completed()) << report.error;
  EXPECT_FALSE(HasEventStartingWith("*** Connection from"));
}

TEST_F(SyncLogonLoadTest, ADamagedDeviceFileIsAnsweredKeptAsideAndTheNextSyncCompletes) {
  PdaToUsrWriter writer(PdaSchema);
  writer.Add(1900, {{1901, "801"}, {1904, "16"}, {1909, "Whole"}});
  // A sound record put before the damage in two of the cases. That row 801 is missing afterwards
  // shows that the file is refused as a whole and not applied up to the bad spot.
  const std::string whole = writer.Bytes();
  std::string random(300, '\0');
  // The fixed seed gives the same bytes in every run.
  std::mt19937 generator(49);
  for (char& byte : random) byte = static_cast<char>(generator());
  const struct {
    const char* what;
    // The damaged tails are built with explicit lengths, since they contain zero bytes at which a
    // plain literal would end. In the second case only four bytes follow the huge length.
    std::string bytes;
  } cases[] = {
      {"random bytes", random},
      {"a body length of 0x7FFFFFF0",
       whole + std::string("\0\0\x07\x6c\x7f\xff\xff\xf0", 8) + "body"},
      {"a cut header", whole + std::string("\0\0\x07", 3)},
  };
  int32_t syncTime = 2000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerClearEvents();
    m_clock.Advance(2000);  // a dated name of its own
    const std::string path = m_work.WriteFile("damaged.tfr", c.bytes);
    // Files kept by earlier cases are still in the folder, so the new one is found by comparing
    // the lists before and after.
    const auto asideBefore = FilesStartingWith("Joe_PdaToUsr_");
    auto device = SyncedDevice("Joe");
    device->SetNextSyncTime(syncTime);
    DeviceLogonOptions options;
    options.pdaToUsrFile = path;
    const DeviceLogonReport refused = Logon(*device, options);
    ASSERT_EQ(refused.answers.size(), 1u);
    EXPECT_EQ(refused.answers[0].serverMessage, kDamaged);
    EXPECT_TRUE(refused.answers[0].files.empty());
    // Nothing of it is applied; the transfer counts as received.
    EXPECT_FALSE(m_joe.Row(1900, 801).Exists());
    // The last flag is false because no answer file has been prepared yet, while the received flag
    // is set although nothing was applied.
    EXPECT_EQ(m_joe.StateText(), State(syncTime, true, m_company, false));
    const auto aside = FilesStartingWith("Joe_PdaToUsr_");
    ASSERT_EQ(aside.size(), asideBefore.size() + 1);
    std::string kept;
    for (const std::string& name : aside) {
      if (std::find(asideBefore.begin(), asideBefore.end(), name) == asideBefore.end()) kept = name;
    }
    EXPECT_EQ(FileBytes(m_work.File(kept)), c.bytes);
    EXPECT_TRUE(HasEvent("'Joe' - the transfer file from the pda could not be read; it is kept as '" +
                         m_work.File(kept) + "'."));

    // The device's next sync asks for the state only and completes with the user's file.
    const DeviceLogonReport next = Logon(*device, options);
    ASSERT_TRUE(next.Completed()) << next.error;
    // The options still name the damaged file. A single request shows that the server did not ask
    // for it again.
    EXPECT_EQ(next.requests, 1);
    EXPECT_EQ(next.Last().files, std::vector<std::string>{"UsrToPda.tfr"});
    EXPECT_EQ(m_joe.StateText(), State(syncTime, true, m_company, true));
    // A time of its own for each case, so the state left by one cannot satisfy the check of the
    // next.
    syncTime += 10;
  }
}

}  // namespace
