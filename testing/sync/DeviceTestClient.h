// A handheld as the sync server sees it, for tests and for trying a server by hand: it logs on
// over TCP (the client socket and a client worker with the block protocol, as the handheld
// program does), sends MRX_LOGON_REQ with its user name, device type, program version,
// transfer state and attachments, and takes MRX_LOGON_RESP with its files into a folder of its
// own, keeping only "UsrToPda.tfr" (as UsrToPdaTfr.tfr) and "TovaloUpgrade.exe".
//
// Between logons it keeps its transfer state as a device does: a logon with nothing pending
// starts a new transfer (a new SyncTime) and sends the device's transfer file, unless the
// device holds no company's data; a logon after one that did not finish sends the state only
// (previous sync incomplete), and sends the file again when the server asks for it; a response
// with the server's file finishes the transfer and takes the server's company (a reset or
// another company first drops the device's data), whether or not a note comes with it in the
// server message; a message without the file fails the logon. It applies nothing to a device
// database.
//
// One thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_TxnWorker.h"
#include "sync/TfrState.h"

namespace tovalo::testing {

struct DeviceAttachment {
  std::string path;      // the file to send (a host path)
  std::string wireName;  // the name it travels under
};

struct DeviceLogonOptions {
  // The device's transfer file (a host path), sent under "PdaToUsr.tfr" when a transfer with
  // data starts and again when the server asks for it; empty: none.
  std::string pdaToUsrFile;
  // Sent with the first request whatever the state (a log, a check report, a stray file).
  std::vector<DeviceAttachment> extra;
  int32_t timeoutMillis = 30000;
  // Cuts the connection once this many bytes of the conversation have gone out (-1: never).
  int64_t cutAfterBytes = -1;
  // Goes away as soon as the first request has gone, without waiting for the answer.
  bool leaveAfterRequest = false;
  // Goes away after so many answers (0: when the conversation ends).
  int32_t maxAnswers = 0;
  // Goes away once this is set (from another thread); null: never.
  const std::atomic<bool>* leave = nullptr;
  // After the conversation ends, stays this long to see whether the server answers again.
  int32_t lingerMillis = 0;
};

// One answer of the server.
struct DeviceAnswer {
  std::string serverMessage;
  int32_t serverTime = 0;
  bool resetPdaData = false;
  std::string serverState;
  std::vector<std::string> files;  // wire names of the files kept
};

struct DeviceLogonReport {
  bool connected = false;
  // TXWR_CHAIN_COMPLETED when the device finished its transfer or took an upgrade.
  int32_t result = TXWR_ERROR;
  std::string error;
  int32_t requests = 0;
  // Every answer, in order (also those that came while the device lingered).
  std::vector<DeviceAnswer> answers;

  bool Completed() const { return result == TXWR_CHAIN_COMPLETED; }
  // The last answer (an empty one when none came).
  const DeviceAnswer& Last() const;
};

class DeviceTestClient {
 public:
  // folder: a host path that takes the received files and the stored state.
  DeviceTestClient(std::string folder, std::string pdaName, std::string deviceType = "PocketPC",
                   std::string appVersion = "5.0.003.0");

  DeviceLogonReport Logon(const std::string& host, uint16_t port,
                          const DeviceLogonOptions& options = {});

  // The device's transfer state between logons (a device without data to begin with).
  TfrStateClient& State() { return m_state; }
  // The next transfer id the device takes.
  int32_t NextSyncTime() const { return m_nextSyncTime; }
  void SetNextSyncTime(int32_t syncTime) { m_nextSyncTime = syncTime; }
  // Where a kept file lands: "UsrToPda.tfr" -> UsrToPdaTfr.tfr, "TovaloUpgrade.exe" -> itself.
  std::string ReceivedPath(const std::string& wireName) const;
  const std::string& Folder() const { return m_folder; }

  // The state and the next transfer id in the folder's "DeviceState.txt".
  bool SaveState() const;
  bool LoadState();

 private:
  friend class DeviceLogonHandler;

  // The state of a device without data: nothing pending, no company.
  void ResetState();
  void StartTransfer();

  std::string m_folder;
  std::string m_pdaName;
  std::string m_deviceType;
  std::string m_appVersion;
  TfrStateClient m_state;
  int32_t m_nextSyncTime = 1000;
};

}  // namespace tovalo::testing
