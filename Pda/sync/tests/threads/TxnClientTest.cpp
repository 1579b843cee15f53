// The handheld's Txn client: its settings, and whole conversations on its own thread against the
// scripted sync server, with the failures of the connection as the user sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Pda/sync/tests/LogonWorkerTesting.h"
#include "platform/os/plat_registry.h"
#include "sync/MRX_Message.h"
#include "testing/LogCapture.h"
#include "testing/SppPeer.h"
#include "testing/TcpForwarder.h"
#include "testing/TxnHarness.h"

namespace tovalo::testing {
namespace {

using Kind = ScriptStep::Kind;

// Ends the text shown after a lost connection. After a reset by the server it is the whole text,
// which is why it begins with line breaks.
constexpr const char* kServerRunning = "\n\nIs the TovaloAdmin Server running??";

// The tests make a client, run it on its own thread and read its result after that thread has
// ended; the scripted server decides how the conversation goes. The captured log shows which
// address was tried, which the result alone does not tell.
class TxnClientTest : public DeviceClientTest {
 protected:
  // Waits for the client's thread to end; false after the time-out.
  static bool WaitFinished(const TxnClient& client, int32_t timeoutMillis = 30000) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    while (!client.IsFinished()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The defaults describe a run that failed, so a Run that was not filled in cannot pass for a
  // completed one.
  struct Run {
    bool started = false;
    int32_t result = TXWR_ERROR;
    std::string error;
  };
  // The status is local and was handed to Start, so the client's thread has to be finished before
  // the text is read and the status goes out of scope.
  Run RunOnThread(std::unique_ptr<TxnClient> client) {
    AP_SyncStatus status;
    Run run;
    run.started = client->Start(status);
    // A failed start leaves no thread to wait for; its reason is in the status already.
    if (run.started) {
      EXPECT_TRUE(WaitFinished(*client));
    }
    run.result = client->LastResult();
    run.error = status.Description().c_str();
    return run;
  }

  std::vector<std::string> SettingsLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : m_log.Lines()) {
      // rfind with position 0 tests whether the line begins with the text. The lines keep their
      // order in the log, so a first attempt, the note on the fallback and the second attempt can
      // be compared as a sequence.
      if (line.rfind("Settings: ", 0) == 0 || line.rfind("Could not connect", 0) == 0) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  LogCapture m_log;
};

// The name is fixed to Joe; the case with an empty name therefore writes out its expected line
// itself.
std::string SettingsLine(const std::string& address, const std::string& port) {
  return "Settings: HostAddress(" + address + "), HostPort(" + port + "), PdaName(Joe).";
}

// The callers pass "***Empty***" for an empty value, because the message shows that in its place.
// A bad value such as abc or 70000 is shown as it was typed.
std::string Incorrect(const std::string& address, const std::string& port,
                      const std::string& name) {
  return "Settings in file '\\TovaloIni' are incorrect\n   SyncSettings,HostAddress," + address +
         "\n   SyncSettings,HostPort," + port + "\n   SyncSettings,PdaName," + name;
}

TEST_F(TxnClientTest, TheSettingsChooseTheAddress) {
  const std::string port = std::to_string(m_server.Port());
  const std::string refused = "Unable to connect to the socket. Err = 10061. Is the Server running?";
  struct Case {
    const char* name;
    std::string local, remote, port, pdaName, useRemote;
    // Without a value the registry entry is removed, which is not the same as an entry with too
    // few bytes.
    std::optional<std::string> peer;  // the registry value's bytes
    std::string error;                // empty: connected
    std::vector<std::string> lines;   // the settings lines logged
  };
  const std::vector<Case> cases = {
      {"local address", "127.0.0.1", "127.0.0.9", port, "Joe", "0", std::nullopt, "",
       {SettingsLine("127.0.0.1", port)}},
      {"remote address, the peer not read", "127.0.0.9", "127.0.0.1", port, "Joe", "1",
       std::string("\x7F\x00\x00\x02", 4), "", {SettingsLine("127.0.0.1", port)}},
      {"remote address that fails, no retry", "127.0.0.1", "127.0.0.9", port, "Joe", "1",
       std::nullopt, refused, {SettingsLine("127.0.0.9", port)}},
      {"the cradle peer", "127.0.0.9", "", port, "Joe", "0", std::string("\x7F\x00\x00\x01", 4),
       "", {SettingsLine("127.0.0.1", port)}},
      {"a peer of three bytes counts as none", "127.0.0.1", "", port, "Joe", "",
       std::string("\x7F\x00\x00", 3), "", {SettingsLine("127.0.0.1", port)}},
      {"a peer above 127 that fails, then the local address", "127.0.0.1", "", port, "Joe", "0",
       std::string("\x7F\x00\xC8\x01", 4), "",
       {SettingsLine("127.0.200.1", port),
        "Could not connect to PPP-PEER, trying Local Address", SettingsLine("127.0.0.1", port)}},
      {"empty address", "", "", port, "Joe", "0", std::nullopt,
       Incorrect("***Empty***", port, "Joe"), {SettingsLine("", port)}},
      {"empty name", "127.0.0.1", "", port, "", "0", std::nullopt,
       Incorrect("127.0.0.1", port, "***Empty***"),
       {"Settings: HostAddress(127.0.0.1), HostPort(" + port + "), PdaName()."}},
      {"empty port", "127.0.0.1", "", "", "Joe", "0", std::nullopt,
       Incorrect("127.0.0.1", "***Empty***", "Joe"), {SettingsLine("127.0.0.1", "")}},
      {"port abc", "127.0.0.1", "", "abc", "Joe", "0", std::nullopt,
       Incorrect("127.0.0.1", "abc", "Joe"), {SettingsLine("127.0.0.1", "abc")}},
      {"port 0", "127.0.0.1", "", "0", "Joe", "0", std::nullopt,
       Incorrect("127.0.0.1", "0", "Joe"), {SettingsLine("127.0.0.1", "0")}},
      {"port 70000", "127.0.0.1", "", "70000", "Joe", "0", std::nullopt,
       Incorrect("127.0.0.1", "70000", "Joe"), {SettingsLine("127.0.0.1", "70000")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setting(AP_KEY_HOST_LOCAL_ADDRESS, c.local);
    Setting(AP_KEY_HOST_REMOTE_ADDRESS, c.remote);
    Setting(AP_KEY_HOST_PORT, c.port);
    Setting(AP_KEY_PDA_NAME, c.pdaName);
    Setting(AP_KEY_USE_REMOTE_ADDRESS, c.useRemote);
    plat::RegistryStore registry = plat::RegistryStore::Device();
    // Removed in each case before a new one is set, so that a peer from the case before cannot
    // choose the address.
    registry.DeleteValue(AP_PPP_PEER_KEY, AP_PPP_PEER_VALUE);
    if (c.peer) {
      ASSERT_EQ(registry.SetValue(AP_PPP_PEER_KEY, AP_PPP_PEER_VALUE,
                                  plat::RegistryValue::Binary(*c.peer)),
                0);
    }
    m_log.Clear();
    // The server counts over the whole test, so the check below compares with the count before
    // this case.
    const int32_t connections = m_server.Connections();
    NX_Status status;
    {
      // The client lives in its own block and is gone before the checks. Init is called directly,
      // so no conversation starts and the connection alone is tested.
      std::unique_ptr<TxnClient> client = AP_NewSyncClient(false, false);
      EXPECT_EQ(client->Init(status), c.error.empty());
    }
    EXPECT_EQ(status.Description().c_str(), c.error);
    EXPECT_EQ(SettingsLines(), c.lines);
    if (c.error.empty()) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // The server takes the connection on its own side and may count it a little after Init has
      // returned.
      while (m_server.Connections() == connections && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      // Exactly one more, also in the case with the fallback: the failed attempt at the peer does
      // not reach the server.
      EXPECT_EQ(m_server.Connections(), connections + 1);
    }
  }

  // Start reports a failed Init, and starts nothing.
  Setting(AP_KEY_HOST_PORT, "");
  AP_SyncStatus status;
  std::unique_ptr<TxnClient> client = AP_NewSyncClient(false, false);
  EXPECT_FALSE(client->Start(status));
  EXPECT_EQ(status.Description().c_str(),
            "TxnClient::Init() failed: " + Incorrect("127.0.0.1", "***Empty***", "Joe"));
  // A client that did not start counts as finished, so a caller that waits for it does not hang.
  EXPECT_TRUE(client->IsFinished());
}

TEST_F(TxnClientTest, ALogonAndAPingRunToTheirEnd) {
  TempFolder files;
  ScriptStep delivery = ScriptStep::Logon(ServerState(0x40000400, 5));
  delivery.files = {{std::string(TFR_GOLDEN) + "/UsrToPda.tfr", "UsrToPda.tfr"}};
  m_server.Add(delivery);
  const Run logon = RunOnThread(AP_NewSyncClient(false, false));
  EXPECT_EQ(logon.result, TXWR_CHAIN_COMPLETED);
  EXPECT_EQ(logon.error, "");

  ScriptStep pong = ScriptStep::Of(Kind::kPingResponse);
  m_server.Add(pong);
  // The ping gets its address and port as arguments, where the sync client reads them from the
  // settings.
  const Run ping = RunOnThread(AP_NewPingClient("127.0.0.1", std::to_string(m_server.Port()).c_str()));
  EXPECT_EQ(ping.result, TXWR_CHAIN_COMPLETED);
  EXPECT_EQ(ping.error, "");
  ASSERT_EQ(m_server.Requests().size(), 2u);
  EXPECT_EQ(m_server.Requests()[1].type, "MRX_PING_REQ");
}

TEST_F(TxnClientTest, AFailedConnectionAsksWhetherTheServerRuns) {
  ScriptStep cutByReset = ScriptStep::Logon(ServerState(0x40000400, 5));
  cutByReset.files = {{std::string(TFR_GOLDEN) + "/UsrToPda.tfr", "UsrToPda.tfr"}};
  // The cut comes after 330 bytes, in the middle of the delivery, so the reset meets a device that
  // is receiving and not one that still waits for the first byte.
  cutByReset.cutAfterBytes = 15 + 15 + 300;
  cutByReset.resetOnCut = true;
  struct Case {
    const char* name;
    ScriptStep step;
    std::string error;
  };
  // A reset leaves no text of its own, so the question stands alone. A close is named first, with
  // the question after it.
  const std::vector<Case> cases = {
      {"a reset while the device waits", ScriptStep::Of(Kind::kTcpReset), kServerRunning},
      {"a reset while the response arrives", cutByReset, kServerRunning},
      {"a close", ScriptStep::Of(Kind::kClose),
       std::string("Other side disconnected.") + kServerRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_server.Add(c.step);
    const Run run = RunOnThread(AP_NewSyncClient(false, false));
    // The connection itself succeeds, so Start reports success and the failure shows up in the
    // conversation.
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.error, c.error);
    EXPECT_NE(run.result, TXWR_CHAIN_COMPLETED);
  }
}

// A variant whose worker sends a ping and answers every packet with TXWR_ERROR alone.
class SilentFailureVariant : public TxnClientVariant {
 public:
  explicit SilentFailureVariant(uint16_t port) : m_port(port) {}
  // Takes the loopback address and the given port, so the saved settings play no part in this
  // variant.
  bool Connect(NX_Status& status, TcpClientConnection& socket, const TxnClient&) override {
    socket.Connect(status, "127.0.0.1", m_port);
    return status.IsGood();
  }
  NX_Path BufferFile() const override { return NX_Path("\\TxnPktBuf.tmp"); }
  NX_TxnHandler* NewSyncWorker() override {
    // The status is left untouched on purpose: the client has to notice an error that comes
    // without a text and supply one.
    return new FunctionHandler("", [](NX_Status&, NX_TxnWorker&, NX_TxnPktBuf&) {
      return static_cast<int32_t>(TXWR_ERROR);
    });
  }
  // The handler runs when a packet arrives, so something has to be sent that the server answers.
  // The ping brings that answer.
  int32_t StartSyncWorker(NX_Status& status, NX_TxnHandler& worker, bool, bool) override {
    return worker.Owner()->SendPacket(status, new MRX_PING_REQ(nullptr), true, 0, nullptr);
  }

 private:
  uint16_t m_port;
};

TEST_F(TxnClientTest, AWorkerErrorWithoutATextIsNamed) {
  m_server.Add(ScriptStep::Of(Kind::kPingResponse));
  const Run run = RunOnThread(std::make_unique<TxnClient>(
      std::make_unique<SilentFailureVariant>(m_server.Port()), TxnClient::kSync, false, false));
  EXPECT_EQ(run.error, "HandleEvent() returned TXWR_ERROR but status was not set.");
  EXPECT_EQ(run.result, TXWR_ERROR);
}

TEST_F(TxnClientTest, StopEndsAWaitingConversationAtOnce) {
  m_server.Add(ScriptStep::Of(Kind::kSilence));
  AP_SyncStatus status;
  std::unique_ptr<TxnClient> client = AP_NewSyncClient(false, false);
  ASSERT_TRUE(client->Start(status)) << status.Description().c_str();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stopping before the request has arrived would test a client that is still connecting, not one
  // that waits for a response.
  while (m_server.Requests().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(m_server.Requests().size(), 1u);
  EXPECT_EQ(status.ProgressText(), NX_String("Waiting for response from server..."));
  EXPECT_FALSE(client->IsFinished());
  const auto stopped = std::chrono::steady_clock::now();
  client->Stop();
  EXPECT_TRUE(client->Join(1000));
  // The server stays silent, so the conversation could not have ended by itself in this time.
  // Measuring from before Stop() includes the time that Stop() itself takes.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(1));
  EXPECT_TRUE(client->IsFinished());
  EXPECT_NE(client->LastResult(), TXWR_CHAIN_COMPLETED);
}

// A peer that is no sync server answers what the block protocol cannot read and closes. The
// protocol answers it with a reset of its own, the worker sends its request again, and that
// meets the closed connection (10054): the text names the answer before the question, where a
// reset by the server alone leaves the question alone (above).
TEST_F(TxnClientTest, AnAnswerThatIsNotTheProtocolIsNamedBeforeTheQuestion) {
  std::string badCrc = WireBlock(SPP_BLOCK_ACK, 0, 0);
  // The exclusive or with a value other than zero changes the byte whatever it was, so the block
  // is sure to differ from the valid one.
  badCrc[11] = static_cast<char>(badCrc[11] ^ 0x5A);
  const std::string unreadable = "The other side answered with data that is not of the sync "
                                 "protocol.";
  struct Case {
    const char* name;
    std::string answer;
  };
  const Case cases[] = {
      {"a web server's answer", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"},
      {"a block whose check fails", badCrc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases look for the same log line, and the second must not pass on the line of the
    // first.
    m_log.Clear();
    LoopbackPeer peer(c.answer, 300);
    // Sends the client to this peer and away from the scripted server, which has no part in this
    // test.
    Setting(AP_KEY_HOST_PORT, std::to_string(peer.Port()));
    const Run run = RunOnThread(AP_NewSyncClient(false, false));
    EXPECT_TRUE(run.started);
    EXPECT_NE(run.result, TXWR_CHAIN_COMPLETED);
    EXPECT_EQ(run.error, unreadable + kServerRunning);
    // Kept in one vector, so that the begin and the end of the search below belong to the same
    // list.
    const std::vector<std::string> lines = m_log.Lines();
    // Matches the beginning of the line only. It shows that the client answered with its own reset
    // before it ended with the error checked above.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                             return line.rfind("CrcValidate() failed - sent SPP_BLOCK_RESET", 0) ==
                                    0;
                           }),
              lines.end());
  }
}

}  // namespace
}  // namespace tovalo::testing
