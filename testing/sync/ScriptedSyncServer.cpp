// The scripted sync server: a loopback listener, one server worker per connection, the script.
#include "testing/sync/ScriptedSyncServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "NX_Common_V1/NX_Socket.h"
#include "NX_Common_V1/NX_TxnWorker.h"
#include "platform/net/plat_net.h"
#include "platform/os/plat_path.h"
#include "sync/MRX_Message.h"
#include "testing/TxnHarness.h"

namespace tovalo::testing {

namespace {

constexpr char kDrive = 'S';
constexpr int32_t kPollMillis = 10;
// The byte of a block's header that is damaged: the low byte of its CRC.
constexpr size_t kCrcByte = 11;

// Names a file in the server's folder the way the system sees it: "rcv-0-0" becomes S:\rcv-0-0.
// The constructor maps the drive to m_folder, so the same file can also be opened by its host
// path.
std::string SystemPath(const std::string& name) {
  return std::string(1, kDrive) + ":\\" + name;
}

// An accepted connection that can also end with a TCP reset.
class AbortableSocket : public NX_Socket {
 public:
  explicit AbortableSocket(int32_t handle) : NX_Socket(handle) {}
  // Linger on with zero seconds makes the close drop unsent data and send a reset instead of an
  // orderly end. The handle is set to -1 afterwards, so a second call returns at once.
  void Abort() {
    if (m_socket == -1) return;
    const linger hard{1, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    plat::SocketClose(m_socket);
    m_socket = -1;
  }
};

// How the answers of one connection go out: damaged, cut off, or whole.
struct WriteScript {
  // Count of coming blocks to damage; the write callback lowers it, and arm sets it to 1 when it
  // takes a protocol reset from the script.
  int32_t damageNext = 0;
  int64_t bytesLeft = -1;  // -1: no cut
  bool reset = false;      // the connection ends with a TCP reset
  bool done = false;       // the connection ends now
};

// A request whose attached files go to the server's folder.
class RecordingRequest : public MRX_LOGON_REQ {
 public:
  RecordingRequest(std::string folder, int32_t serial)
      : MRX_LOGON_REQ(nullptr), m_folder(std::move(folder)), m_serial(serial) {}
  // Chooses where an attached file is stored before it is read back. The number of files so far is
  // the last part of the name, so two files of one request stay apart even when their wire names
  // are equal.
  void OnFileReceived(NX_TxnFileList&, NX_TxnFileEntry& entry) override {
    const std::string name =
        "rcv-" + std::to_string(m_serial) + "-" + std::to_string(m_files.size());
    entry.target = NX_Path(SystemPath(name).c_str());
    m_files.emplace_back(entry.name.CStr(), m_folder + "/" + name);
  }
  const std::vector<std::pair<std::string, std::string>>& Files() const { return m_files; }

 private:
  std::string m_folder;
  int32_t m_serial;
  std::vector<std::pair<std::string, std::string>> m_files;  // wire name, host path
};

}  // namespace

ScriptStep ScriptStep::Logon(const TfrStateServer& state, int32_t serverTime) {
  ScriptStep step;
  step.kind = Kind::kLogonResponse;
  step.serverState = state;
  step.serverTime = serverTime;
  return step;
}

ScriptStep ScriptStep::Of(Kind kind) {
  ScriptStep step;
  step.kind = kind;
  return step;
}

// Binds to port 0, so the system picks a free port, and getsockname reads it back for Port(). The
// thread starts last, once the listener and the port are set. On a failure the test is marked
// failed, no thread runs and Port() stays 0.
ScriptedSyncServer::ScriptedSyncServer() {
  plat::SetDriveRoot(kDrive, m_folder.Path());
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(m_listener, 8) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "the scripted server cannot listen on loopback";
    return;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { Run(); });
}

// The thread is joined before the listener is closed, because Run still waits on that handle until
// it sees m_stop. The drive is unmapped after that, when no connection can be using its files.
ScriptedSyncServer::~ScriptedSyncServer() {
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
  if (m_listener >= 0) plat::SocketClose(m_listener);
  plat::SetDriveRoot(kDrive, "");
}

void ScriptedSyncServer::Add(ScriptStep step) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_script.push_back(std::move(step));
}

std::vector<RecordedPacket> ScriptedSyncServer::Packets() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_packets;
}

// Filters the copy that Packets() returns, so the lock is not held here. Taking m_mutex around
// that call would deadlock, as it is not recursive.
std::vector<RecordedPacket> ScriptedSyncServer::Requests() const {
  std::vector<RecordedPacket> requests;
  for (const RecordedPacket& packet : Packets()) {
    if (packet.type == "MRX_LOGON_REQ" || packet.type == "MRX_PING_REQ") {
      requests.push_back(packet);
    }
  }
  return requests;
}

// A protocol reset counts as used as soon as it is armed, which can be before the damaged block
// goes out.
size_t ScriptedSyncServer::StepsLeft() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_script.size();
}

// Connections are served one after another, so connection n has ended once m_ended exceeds n: for
// connection 0 the wait lasts until the count is 1. Returns false when the time runs out first.
bool ScriptedSyncServer::WaitConnectionEnded(int32_t connection, int32_t timeoutMillis) const {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  while (m_ended.load() <= connection) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void ScriptedSyncServer::Run() {
  while (!m_stop.load()) {
    int32_t ready = 0;
    // The wait is bounded so that m_stop is looked at again even when no client comes.
    if (plat::SocketWait(m_listener, plat::kWaitReadable, 20, &ready) != 0 || ready == 0) {
      continue;
    }
    plat::SocketHandle accepted = plat::kInvalidSocket;
    uint32_t peer = 0;
    uint16_t peerPort = 0;
    if (plat::SocketAccept(m_listener, &accepted, &peer, &peerPort) != 0) continue;
    const int32_t connection = m_connections.fetch_add(1);
    // Runs on this thread, so a further client waits in the listen backlog until this connection
    // is over. m_ended is raised only after Serve has returned and the channel is deleted.
    Serve(accepted, connection);
    m_ended.fetch_add(1);
  }
}

// Serves one connection until the script ends it, the worker fails or the server stops. The packet
// handler takes steps and queues answers, while the stream's write callback damages or cuts the
// bytes on their way out; both work through the shared WriteScript. The handler just sets flags,
// and the loop below acts on them.
void ScriptedSyncServer::Serve(int socket, int32_t connection) {
  auto writes = std::make_shared<WriteScript>();
  // A protocol reset at the head of the script damages the server's next block.
  const auto arm = [this, writes] {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (writes->damageNext == 0 && !m_script.empty() &&
        m_script.front().kind == ScriptStep::Kind::kProtocolReset) {
      m_script.pop_front();
      writes->damageNext = 1;
    }
  };
  auto* accepted = new AbortableSocket(socket);
  auto* stream = new FaultyStream(accepted, [writes, arm](int32_t, const std::string& bytes) {
    std::string out = bytes;
    // A write of 11 bytes or fewer does not reach the CRC byte and leaves the damage pending. XOR
    // with a nonzero value is sure to change the byte. Calling arm again lets two protocol resets
    // in a row damage two successive blocks.
    if (writes->damageNext > 0 && out.size() > kCrcByte) {
      --writes->damageNext;
      out[kCrcByte] = static_cast<char>(out[kCrcByte] ^ 0x5A);
      arm();
    }
    if (writes->bytesLeft < 0) return out;
    // With a cut at 100 and writes of 60 bytes, the first goes out whole and leaves 40; the second
    // is trimmed to 40 and ends the connection. Later writes come out empty, since bytesLeft is
    // then 0.
    if (static_cast<int64_t>(out.size()) >= writes->bytesLeft) {
      out.resize(static_cast<size_t>(writes->bytesLeft));
      writes->bytesLeft = 0;
      writes->done = true;
      return out;
    }
    writes->bytesLeft -= static_cast<int64_t>(out.size());
    return out;
  });
  NX_TxnWorker worker;
  AttachChannel(worker, stream, SystemPath("ServerPktBuf" + std::to_string(connection) + ".tmp"));
  int32_t serial = 0;
  worker.AddHandler(new FunctionHandler("", [&](NX_Status& status, NX_TxnWorker& owner,
                                                NX_TxnPktBuf& packet) -> int32_t {
    RecordedPacket record;
    record.connection = connection;
    NX_String type;
    packet.Type(status, type);
    record.type = type.c_str();
    if (record.type == "MRX_LOGON_REQ") {
      // The serial keeps received files of different connections apart: the second logon of
      // connection 2 gets 2001, so its first file is rcv-2001-0.
      RecordingRequest request(m_folder.Path(), connection * 1000 + serial++);
      if (!request.Read(status, packet)) return TXWR_ERROR;
      record.pdaName = request.PdaName.c_str();
      record.deviceType = request.DeviceType.c_str();
      record.state = request.ClientState;
      for (const auto& [wireName, path] : request.Files()) {
        record.fileNames.push_back(wireName);
        // The content is copied into the record, so tests need not reach into the folder.
        record.fileBytes[wireName] = TempFolder::ReadFile(path);
      }
    } else if (record.type == "MRX_PING_REQ") {
      MRX_PING_REQ request(nullptr);
      if (!request.Read(status, packet)) return TXWR_ERROR;
    }
    ScriptStep step;
    {
      // The lock covers recording and taking the step but must end before the answer is sent: the
      // write callback may call arm, which locks the same mutex. Packets other than the two
      // requests are recorded without using up a step. With an empty script, step keeps its
      // default kind, silence.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_packets.push_back(record);
      if (record.type != "MRX_LOGON_REQ" && record.type != "MRX_PING_REQ") return TXWR_HANDLED;
      if (!m_script.empty()) {
        step = m_script.front();
        m_script.pop_front();
      }
    }
    switch (step.kind) {
      case ScriptStep::Kind::kLogonResponse: {
        auto* response = new MRX_LOGON_RESP(nullptr);
        response->ServerMessage = step.serverMessage.c_str();
        response->ServerTime = step.serverTime;
        response->ResetPdaData = step.resetPdaData;
        response->ServerState = step.serverState;
        for (size_t i = 0; i < step.files.size(); ++i) {
          const std::string name = "send-" + std::to_string(serial) + "-" + std::to_string(i);
          // The serial starts again at 0 for a new connection, so names such as send-1-0 come back
          // and the earlier copy has to be overwritten.
          std::filesystem::copy_file(step.files[i].first, m_folder.File(name),
                                     std::filesystem::copy_options::overwrite_existing);
          if (!response->AddAttachment(status, NX_Path(SystemPath(name).c_str()),
                                       NX_Path(step.files[i].second.c_str()))) {
            delete response;
            return TXWR_ERROR;
          }
        }
        // Set before SendPacket, so the count starts with this answer. It counts what the stream
        // writes, including the block protocol's own bytes.
        writes->bytesLeft = step.cutAfterBytes;
        writes->reset = step.resetOnCut;
        owner.SendPacket(status, response, true, 0, nullptr);
        break;
      }
      case ScriptStep::Kind::kPingResponse: {
        auto* response = new MRX_PING_RESP(nullptr);
        response->Text = step.pingText.c_str();
        owner.SendPacket(status, response, true, 0, nullptr);
        break;
      }
      case ScriptStep::Kind::kTcpReset:
        writes->reset = true;
        writes->done = true;
        break;
      case ScriptStep::Kind::kClose:
        writes->done = true;
        break;
      case ScriptStep::Kind::kProtocolReset:
      case ScriptStep::Kind::kSilence:
        break;
    }
    // Lets a protocol reset that is now at the head take effect without waiting for another
    // request to fetch it.
    arm();
    return status.Failed() ? TXWR_ERROR : TXWR_HANDLED;
  }));
  arm();
  NX_Status status;
  while (!m_stop.load() && !writes->done) {
    worker.WaitAndPoll(status, kPollMillis);
    if (status.Failed()) break;
  }
  // The reset has to come before DeleteChannel, while the socket is still open.
  if (writes->reset) accepted->Abort();
  worker.DeleteChannel();
}

}  // namespace tovalo::testing
