/*
 * Plays one logon of a device against a sync server. Logon connects, wraps the socket in a stream
 * that can cut the conversation short, and polls a worker until its DeviceLogonHandler completes,
 * fails or runs out of time. The handler picks its first request from the client's transfer state,
 * records each answer it reads in the report, and then sends another request or ends the chain. It
 * changes the client's m_state in place, so whatever an interrupted logon leaves there steers the
 * next one.
 */
#include "testing/sync/DeviceTestClient.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <utility>

#include "NX_Common_V1/NX_File.h"
#include "sync/MRX_Message.h"
#include "sync/TcpClientConnection.h"
#include "testing/TxnHarness.h"

namespace tovalo::testing {

namespace {

// Given to WaitAndPoll between two looks at the cut, leave and deadline conditions.
constexpr int32_t kPollMillis = 20;

// The response as the device reads it: only its two files are kept.
class DeviceResponse : public MRX_LOGON_RESP {
 public:
  DeviceResponse(NX_TxnHandler* owner, const DeviceTestClient& client,
                 std::vector<std::string>& kept)
      : MRX_LOGON_RESP(owner), m_client(client), m_kept(kept) {}

  // Takes the transfer file, the upgrade and the upgrade's .sig by their wire names. Another file
  // keeps the target it had and is not noted in m_kept, so OnResponse does not see it.
  void OnFileReceived(NX_TxnFileList& list, NX_TxnFileEntry& entry) override {
    const std::string wire = entry.name.CStr();
    if (wire != "UsrToPda.tfr" && wire != "TovaloUpgrade.exe" && wire != "TovaloUpgrade.sig") {
      return;
    }
    entry.target = NX_Path(m_client.ReceivedPath(wire).c_str());
    m_kept.push_back(wire);
  }

 private:
  const DeviceTestClient& m_client;
  std::vector<std::string>& m_kept;
};

}  // namespace

// The conversation of one logon, on the client worker's chain.
class DeviceLogonHandler : public NX_TxnHandler {
 public:
  DeviceLogonHandler(DeviceTestClient& client, const DeviceLogonOptions& options,
                     DeviceLogonReport& report)
      : m_client(client), m_options(options), m_report(report) {}

  // Chooses the first request from the state the last logon left. The test for no company comes
  // first, so a device without data starts afresh even if its last transfer broke off.
  int32_t Start(NX_Status& status) override {
    TfrStateClient& state = m_client.m_state;
    m_withFile = false;
    if (state.CompanyRecId_Pda == 0) {
      // A device without data asks for everything.
      m_client.StartTransfer();
      state.PdaToUsrStarted = state.PdaToUsrPrepared = true;
    } else if (state.UsrToPdaDeserialized) {
      m_client.StartTransfer();
      state.PdaToUsrStarted = state.PdaToUsrPrepared = true;
      // Kept in a member so that a reset can repeat the request with the same choice.
      m_withFile = !m_options.pdaToUsrFile.empty();
    } else {
      // The last transfer did not finish: the server coordinates.
      state.PrevSyncCompletedOk = false;
    }
    // In the unfinished case StartTransfer was not called, so the old SyncTime goes out again,
    // without the file. OnResponse compares it with the server's to learn whether that transfer
    // arrived.
    return SendRequest(status, m_withFile, true);
  }

  int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) override {
    // Frees the packet on every return path if it was handed over; otherwise it stays null and the
    // packet is left to the caller.
    std::unique_ptr<NX_TxnPktBuf> owned(ownsPacket ? packet : nullptr);
    NX_String type;
    packet->Type(status, type);
    if (status.Failed()) return TXWR_ERROR;
    if (type == NX_TxnResetPkt::StaticType()) {
      // Counts the resets of the whole logon, not of one request, so a server that keeps resetting
      // cannot hold the device in a loop.
      if (++m_resets > MAX_RESET_COUNT) {
        status.SetDescription("MAX_RESET_COUNT exceeded.");
        return TXWR_ERROR;
      }
      return SendRequest(status, m_withFile, m_report.requests <= 1);
    }
    if (type != MRX_LOGON_RESP::StaticName()) return TXWR_NOT_HANDLED;
    std::vector<std::string> kept;
    DeviceResponse response(this, m_client, kept);
    const bool read = response.Read(status, *packet);
    // The response has been read out of the packet, which can go before OnResponse sends another
    // request.
    owned.reset();
    if (!read) return TXWR_ERROR;
    DeviceAnswer answer;
    answer.files = kept;
    answer.serverMessage = response.ServerMessage.c_str();
    answer.serverTime = response.ServerTime;
    answer.resetPdaData = response.ResetPdaData;
    answer.serverState = response.ServerState.ToString().c_str();
    // Recorded before anything is decided, so the report also holds an answer that makes the logon
    // fail.
    m_report.answers.push_back(answer);
    if (m_lingering) return TXWR_HANDLED;
    // With maxAnswers 1 the first answer is in the report but never reaches OnResponse, so the
    // transfer state stays as it was when the request went out.
    if (m_options.maxAnswers > 0 &&
        static_cast<int32_t>(m_report.answers.size()) >= m_options.maxAnswers) {
      status.SetDescription("The device went away.");
      return TXWR_ERROR;
    }
    return OnResponse(status, response, kept);
  }

 private:
  // The order of the checks is their precedence: a message without the transfer file fails the
  // logon even if an upgrade came with it, and an upgrade ends it before the transfer state is
  // looked at.
  int32_t OnResponse(NX_Status& status, const MRX_LOGON_RESP& response,
                     const std::vector<std::string>& kept) {
    TfrStateClient& state = m_client.m_state;
    auto has = [&](const char* name) {
      for (const std::string& wire : kept) {
        if (wire == name) return true;
      }
      return false;
    };
    // A message that comes with the user's file is a note on a sync that is done.
    if (!response.ServerMessage.IsEmpty() && !has("UsrToPda.tfr")) {
      status.SetDescription(response.ServerMessage);
      return TXWR_ERROR;
    }
    if (has("TovaloUpgrade.exe")) {
      // The upgrade runs before anything else; the data waits for the next sync.
      if (response.ResetPdaData) m_client.ResetState();
      return TXWR_CHAIN_COMPLETED;
    }
    // Only a logon that resumes an unfinished transfer gets in here. If the device holds SyncTime
    // 1000 and the server reports 999, the file is sent again under 1000. PrevSyncCompletedOk is
    // set first, so the next answer cannot ask for it once more. With equal times the server has
    // the file, and its answer is handled below.
    if (!state.PrevSyncCompletedOk && !state.SyncTime.Equal(response.ServerState.SyncTime)) {
      // The server never got the file of this transfer.
      state.PrevSyncCompletedOk = true;
      m_withFile = !m_options.pdaToUsrFile.empty();
      // No extra files this time: they went with the first request.
      return SendRequest(status, m_withFile, false);
    }
    const int32_t serverCompany = response.ServerState.CompanyRecId_Usr;
    // Must come before the company is stored below, because ResetState replaces the whole state. A
    // device whose company is 0 has no data to drop and does not count as having another company.
    if (response.ResetPdaData ||
        (state.CompanyRecId_Pda != 0 && state.CompanyRecId_Pda != serverCompany)) {
      // The device's data go before the new company's arrive.
      m_client.ResetState();
    }
    if (!has("UsrToPda.tfr")) {
      status.SetDescription("The server's answer carries no transfer file.");
      return TXWR_ERROR;
    }
    state.CompanyRecId_Pda = serverCompany;
    // UsrToPdaDeserialized is what Start tests: set here, it lets the next logon begin a new
    // transfer instead of resuming this one.
    state.PrevSyncCompletedOk = state.UsrToPdaReceived = state.UsrToPdaDeserialized = true;
    return TXWR_CHAIN_COMPLETED;
  }

  // Builds a request from the state as it is now, so callers must finish their changes to m_state
  // first. If an attachment cannot be added, the unsent request is freed and not counted.
  int32_t SendRequest(NX_Status& status, bool withFile, bool withExtra) {
    auto request = std::make_unique<MRX_LOGON_REQ>(this);
    m_client.m_state.AppVersion = m_client.m_appVersion.c_str();
    request->PdaName = m_client.m_pdaName.c_str();
    request->DeviceType = m_client.m_deviceType.c_str();
    request->ClientState = m_client.m_state;
    if (withFile &&
        !request->AddAttachment(status, NX_Path(m_options.pdaToUsrFile.c_str()), "PdaToUsr.tfr")) {
      return TXWR_ERROR;
    }
    if (withExtra) {
      for (const DeviceAttachment& extra : m_options.extra) {
        if (!request->AddAttachment(status, NX_Path(extra.path.c_str()),
                                    NX_Path(extra.wireName.c_str()))) {
          return TXWR_ERROR;
        }
      }
    }
    ++m_report.requests;
    // release() gives the request away; it must not be touched afterwards.
    Owner()->SendPacket(status, request.release(), true, 0, nullptr);
    return status.Failed() ? TXWR_ERROR : TXWR_HANDLED;
  }

  // Lets Logon set m_lingering once the conversation is over.
  friend class DeviceTestClient;

  DeviceTestClient& m_client;
  const DeviceLogonOptions& m_options;
  DeviceLogonReport& m_report;
  bool m_lingering = false;
  bool m_withFile = false;
  int32_t m_resets = 0;
};

DeviceTestClient::DeviceTestClient(std::string folder, std::string pdaName, std::string deviceType,
                                   std::string appVersion)
    : m_folder(std::move(folder)),
      m_pdaName(std::move(pdaName)),
      m_deviceType(std::move(deviceType)),
      m_appVersion(std::move(appVersion)) {
  ResetState();
}

// Marks both directions as done, so nothing looks pending. m_nextSyncTime is left alone, so the
// ids go on rising after a reset and none is used twice.
void DeviceTestClient::ResetState() {
  m_state = TfrStateClient();
  m_state.SyncType = "TCP/IP";
  m_state.PdaToUsrStarted = m_state.PdaToUsrPrepared = true;
  m_state.UsrToPdaReceived = m_state.UsrToPdaDeserialized = true;
  m_state.AppVersion = m_appVersion.c_str();
}

// Clears the progress flags, which a broken-off logon leaves that way; for a device with a
// company, the next Start then resumes this transfer.
void DeviceTestClient::StartTransfer() {
  m_state.PrevSyncCompletedOk = true;
  m_state.SyncType = "TCP/IP";
  // Takes the current id and moves on: the first transfer gets 1000, the next 1001.
  m_state.SyncTime.SetSeconds(m_nextSyncTime++);
  m_state.PdaToUsrStarted = m_state.PdaToUsrPrepared = false;
  m_state.UsrToPdaReceived = m_state.UsrToPdaDeserialized = false;
}

std::string DeviceTestClient::ReceivedPath(const std::string& wireName) const {
  const std::string name = wireName == "UsrToPda.tfr" ? "UsrToPdaTfr.tfr" : wireName;
  return m_folder + "/" + name;
}

bool DeviceTestClient::SaveState() const {
  std::ofstream out(m_folder + "/DeviceState.txt", std::ios::trunc);
  // The state's text has to fit on one line, since LoadState reads it with a single getline and
  // then expects the number.
  out << m_state.ToString().c_str() << "\n" << m_nextSyncTime << "\n";
  return static_cast<bool>(out);
}

bool DeviceTestClient::LoadState() {
  std::ifstream in(m_folder + "/DeviceState.txt");
  std::string text;
  int32_t next = 0;
  // Both values are read into locals first, so a missing or short file leaves the client
  // unchanged.
  if (!std::getline(in, text) || !(in >> next)) return false;
  m_state.FromString(NX_String(text.c_str()));
  m_nextSyncTime = next;
  return true;
}

DeviceLogonReport DeviceTestClient::Logon(const std::string& host, uint16_t port,
                                          const DeviceLogonOptions& options) {
  DeviceLogonReport report;
  NX_Status status;
  auto socket = std::make_unique<TcpClientConnection>();
  socket->Connect(status, NX_String(host.c_str()), port);
  // The report keeps its defaults here: not connected, and a result of TXWR_ERROR.
  if (status.Failed()) {
    report.error = status.Description().c_str();
    return report;
  }
  report.connected = true;

  // Counts what goes out and cuts the connection where asked.
  auto sent = std::make_shared<std::atomic<int64_t>>(0);
  // Shared with the lambda, which holds its own copies of the pointers, so the counter and the
  // flag last as long as the stream. The lambda sets the flag and the loop below reads it.
  auto cut = std::make_shared<std::atomic<bool>>(false);
  auto* stream = new FaultyStream(socket.release(), [=](int32_t, const std::string& bytes) {
    if (options.cutAfterBytes < 0) return bytes;
    const int64_t before = sent->fetch_add(static_cast<int64_t>(bytes.size()));
    if (before >= options.cutAfterBytes) {
      cut->store(true);
      return std::string();
    }
    // With a limit of 100 and 80 bytes gone, a piece of 50 is cut to 20 and the flag is set. A
    // piece of exactly 20 passes whole, and the cut comes with the next piece.
    const int64_t keep = options.cutAfterBytes - before;
    if (keep >= static_cast<int64_t>(bytes.size())) return bytes;
    cut->store(true);
    return bytes.substr(0, static_cast<size_t>(keep));
  });
  NX_TxnWorker worker;
  AttachChannel(worker, stream, m_folder + "/TxnPktBufDevice.tmp",
                ChannelOptions{.installReset = true});
  auto* handler = new DeviceLogonHandler(*this, options, report);
  worker.AddHandler(handler);

  int32_t result = handler->Start(status);
  // One deadline for the whole conversation; a second request or a reset does not extend it.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMillis);
  while (status.IsGood() && result != TXWR_ERROR && result != TXWR_CHAIN_COMPLETED) {
    // leaveAfterRequest waits for IsSent, so the device does not go while its request is still on
    // the way out.
    if (cut->load() || (options.leave && options.leave->load()) ||
        (options.leaveAfterRequest && worker.Channel()->IsSent())) {
      status.SetDescription("The device went away.");
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      status.SetDescription("The server did not answer in time.");
      break;
    }
    result = worker.WaitAndPoll(status, kPollMillis);
  }
  // After a break, result may still hold TXWR_HANDLED from the last poll, so a failed status
  // overrides it.
  report.result = status.Failed() ? TXWR_ERROR : result;
  if (status.Failed()) report.error = status.Description().c_str();
  if (options.lingerMillis > 0 && !cut->load()) {
    // Answers that come now are only counted.
    handler->m_lingering = true;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.lingerMillis);
    // A status of its own, so that a connection closed while lingering does not touch the result
    // and error already reported.
    NX_Status lingering;
    while (lingering.IsGood() && std::chrono::steady_clock::now() < until) {
      worker.WaitAndPoll(lingering, kPollMillis);
    }
  }
  worker.DeleteChannel();
  return report;
}

const DeviceAnswer& DeviceLogonReport::Last() const {
  static const DeviceAnswer none;
  // The shared empty answer gives the reference something to point to when none came. Otherwise it
  // points into answers, so the report must outlive it.
  return answers.empty() ? none : answers.back();
}

}  // namespace tovalo::testing
