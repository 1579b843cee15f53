// The headless host program: started in a fresh work folder it answers a ping over TCP, and a
// termination request stops it cleanly; on a port another program holds it ends with a reason
// that names the port.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_Registry.h"
#include "platform/net/plat_net.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"
#include "platform/os/plat_stop_signal.h"
#include "sync/Ping.h"
#include "sync/TcpClientConnection.h"
#include "testing/TempFolder.h"
#include "testing/TxnHarness.h"

namespace {

using tovalo::testing::FreePort;
using tovalo::testing::TempFolder;

// Pings the server on the port once it listens (it may still be starting); the loop's result.
int32_t PingWhenListening(uint16_t port, const std::string& receivePath, NX_Status& status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Belongs to this function until AttachChannel takes it over, which is why only the path that
  // fails before that deletes it.
  auto* socket = new TcpClientConnection;
  for (;;) {
    // Clears the error of the previous refused try, so the test below judges this try alone.
    status.Reset();
    socket->Connect(status, "127.0.0.1", port);
    // The deadline is looked at after the try, so at least one is made and the last failure stays
    // in status for the caller's message.
    if (status.IsGood() || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (status.Failed()) {
    delete socket;
    return TXWR_ERROR;
  }
  NX_TxnWorker client;
  tovalo::testing::AttachChannel(client, socket, receivePath,
                                 tovalo::testing::ChannelOptions{.installReset = true});
  auto* ping = new MRX_PING_WORKER;
  client.AddHandler(ping);
  if (ping->Start(status) != TXWR_HANDLED) return TXWR_ERROR;
  tovalo::testing::WorkerLoop loop(client, 100);
  // Not an ASSERT, because a fatal assertion can only stand in a function that returns void.
  EXPECT_TRUE(loop.Wait(20000));
  // Copied out because the loop and the client end with this function.
  status.Assign(loop.Status());
  return loop.Result();
}

TEST(SyncHostProgram, AnswersAPingAndStopsCleanlyOnATerminationRequest) {
  TempFolder work;
  const uint16_t port = FreePort();
  // The folder is switched only while the port is written to the registry there. The host finds
  // the same folder through TOVALO_HOME.
  plat::SetWorkFolder(work.Path());
  {
    NX_Status status;
    ASSERT_TRUE(NX_Registry(AP_kProductKey)
                    .SetString(status, "Server_HostPort", std::to_string(port).c_str()));
  }
  plat::SetWorkFolder("");

  uint32_t processId = 0;
  int32_t error = 0;
  // env sets the variable for the child alone and then becomes the host program, so the process id
  // and the exit code are those of the host itself.
  const plat::Handle process = plat::StartProcess(
      "/usr/bin/env", {"TOVALO_HOME=" + work.Path(), TOVALO_SYNC_HOST_PROGRAM}, &processId, &error);
  ASSERT_NE(process, plat::kInvalidHandle) << "error " << error;

  NX_Status status;
  // The ping also shows that the host is up, so the stop request below meets a server that is
  // already at work.
  EXPECT_EQ(PingWhenListening(port, work.File("client.tmp"), status), TXWR_CHAIN_COMPLETED)
      << status.Description().c_str();

  EXPECT_EQ(plat::RequestProcessStop(processId), 0);
  ASSERT_EQ(plat::WaitForObject(process, 20000), plat::kWaitObject0);
  // Starts as a failure, so an exit code that could not be read does not pass for a clean end. The
  // other test starts from 0 for the same reason.
  uint32_t exitCode = 1;
  EXPECT_TRUE(plat::GetExitCode(process, &exitCode));
  EXPECT_EQ(exitCode, 0u);
  plat::CloseHandle(process);

  // Read after the process has ended, when its closing lines have been written too.
  const std::string log = TempFolder::ReadFile(work.File("tovalo_sync_host.log"));
  for (const char* line :
       {"Ping received... sending ACK", "Server stopped.", "Application ends normally."}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  }
}

TEST(SyncHostProgram, APortInUseEndsTheHostWithTheAddressAndTheReason) {
  plat::SocketHandle holder = -1;
  ASSERT_EQ(plat::SocketCreate(&holder), 0);
  // Port 0 lets the system choose a free port; SocketLocalPort then tells which one it was.
  ASSERT_EQ(plat::SocketBindAny(holder, 0), 0);
  ASSERT_EQ(plat::SocketListen(holder, 1), 0);
  uint16_t port = 0;
  ASSERT_EQ(plat::SocketLocalPort(holder, &port), 0);

  TempFolder work;
  plat::SetWorkFolder(work.Path());
  {
    NX_Status status;
    ASSERT_TRUE(NX_Registry(AP_kProductKey)
                    .SetString(status, "Server_HostPort", std::to_string(port).c_str()));
  }
  plat::SetWorkFolder("");
  // The console's line is caught by a shell that only redirects it.
  const std::string console = work.File("console.txt");
  int32_t error = 0;
  // The shell takes the first argument after the script as $0 and the next as $1, so the paths
  // need no quoting of their own. With exec the host replaces the shell, and the exit code is the
  // host's.
  const plat::Handle process = plat::StartProcess(
      "/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", TOVALO_SYNC_HOST_PROGRAM, console},
      {{"TOVALO_HOME", work.Path()}}, nullptr, &error);
  ASSERT_NE(process, plat::kInvalidHandle) << "error " << error;
  ASSERT_EQ(plat::WaitForObject(process, 20000), plat::kWaitObject0);
  uint32_t exitCode = 0;
  EXPECT_TRUE(plat::GetExitCode(process, &exitCode));
  EXPECT_EQ(exitCode, 1u);
  plat::CloseHandle(process);
  // Held until the host has ended; released earlier, the port could be bound and the host would go
  // on running.
  plat::SocketClose(holder);

  const std::string reason = "Binding 0.0.0.0:" + std::to_string(port) + " failed: port " +
                             std::to_string(port) + " is already in use.";
  const std::string log = TempFolder::ReadFile(work.File("tovalo_sync_host.log"));
  const std::string shown = TempFolder::ReadFile(console);
  // The log file and the error output must each carry both the error line and the reason.
  for (const std::string* text : {&log, &shown}) {
    EXPECT_NE(text->find("Unable to bind local addr to the socket. Err = 0x2740"),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find(reason), std::string::npos) << *text;
  }
}

}  // namespace
