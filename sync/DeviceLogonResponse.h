// The sync response as a device reads it: of the attached files it keeps only the device's
// transfer file ("UsrToPda.tfr") and the program upgrade ("TovaloUpgrade.exe"), each at the
// target its receiver names; every other attachment is dropped by the file list (a name from
// the wire never becomes a path). A kept file is received into a new private file beside its
// target and moved over the target only once the whole response was read, so a read that fails
// or is cut off leaves the previous file as it was and no received file behind.
//
// An upgrade is kept only with its signature ("TovaloUpgrade.sig", made where the program is
// released; sync/ProgramSignature.h) checked against the device's upgrade key: a program that
// comes unsigned, or does not match its signature, or reaches a device without a key, fails
// the read and leaves nothing behind. The signature itself is not kept. A kept upgrade becomes
// a program only its owner may run.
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
  static constexpr const char* kUpgradeSignatureName = "TovaloUpgrade.sig";

  // A device's reading: a delivered program must match its signature by upgradeKey, the public key
  // file installed with the device program, before it becomes a program.
  DeviceLogonResponse(NX_TxnHandler* owner, const NX_Path& usrToPdaTarget,
                      const NX_Path& upgradeTarget, const NX_Path& upgradeKey);
  // A reading for another machine: a kept upgrade stays a private file (0600) that nobody runs
  // here, so it is not checked here either.
  DeviceLogonResponse(NX_TxnHandler* owner, const NX_Path& usrToPdaTarget,
                      const NX_Path& upgradeTarget);

  // MRX_LOGON_RESP's read, then the kept files put in their places.
  bool Read(NX_Status& status, NX_TxnPktBuf& packet);
  using MRX_LOGON_RESP::Read;

  void OnFileReceived(NX_TxnFileList& list, NX_TxnFileEntry& entry) override;

  // Whether the response brought the file of that wire name (after a successful Read).
  bool Kept(const char* wireName) const;

 private:
  // The received upgrade against its received signature and the device's key; false with the
  // reason in the status.
  bool CheckUpgrade(NX_Status& status);

  NX_Path m_usrToPdaTarget;
  NX_Path m_upgradeTarget;
  NX_Path m_upgradeKey;
  ReceivedFiles m_received;
  bool m_keptUsrToPda = false;
  bool m_keptUpgrade = false;
  bool m_upgradeIsProgram = true;
};
