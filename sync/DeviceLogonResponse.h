// The sync response as a device reads it: of the attached files it keeps only the device's
// transfer file ("UsrToPda.tfr") and the program upgrade ("TovaloUpgrade.exe"), each at the
// target its receiver names; every other attachment is dropped by the file list (a name from
// the wire never becomes a path). A kept file is received into a new private file beside its
// target and moved over the target only once the whole response was read, so a read that fails
// or is cut off leaves the previous file as it was and no received file behind. A kept upgrade
// becomes a program only its owner may run.
//
// One thread at a time.
#pragma once

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "sync/MRX_Message.h"
#include "sync/ReceivedFiles.h"

class DeviceLogonResponse : public MRX_LOGON_RESP {
 public:
  static constexpr const char* kUsrToPdaName = "UsrToPda.tfr";
  static constexpr const char* kUpgradeName = "TovaloUpgrade.exe";

  // upgradeIsProgram false: a kept upgrade stays a private file (0600) that nobody runs.
  DeviceLogonResponse(NX_TxnHandler* owner, const NX_Path& usrToPdaTarget,
                      const NX_Path& upgradeTarget, bool upgradeIsProgram = true);

  // MRX_LOGON_RESP's read, then the kept files put in their places.
  bool Read(NX_Status& status, NX_TxnPktBuf& packet);
  using MRX_LOGON_RESP::Read;

  void OnFileReceived(NX_TxnFileList& list, NX_TxnFileEntry& entry) override;

  // Whether the response brought the file of that wire name (after a successful Read).
  bool Kept(const char* wireName) const;

 private:
  NX_Path m_usrToPdaTarget;
  NX_Path m_upgradeTarget;
  ReceivedFiles m_received;
  bool m_keptUsrToPda = false;
  bool m_keptUpgrade = false;
  bool m_upgradeIsProgram = true;
};
