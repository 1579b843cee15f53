// The device's reading of a sync response: the two files it keeps, received beside their
// targets, the upgrade checked against its signature, and put in place after the whole read.
#include "sync/DeviceLogonResponse.h"

#include "NX_Common_V1/NX_Log.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "sync/ProgramSignature.h"

DeviceLogonResponse::DeviceLogonResponse(NX_TxnHandler* owner, const NX_Path& usrToPdaTarget,
                                         const NX_Path& upgradeTarget,
                                         const NX_Path& upgradeKey)
    : MRX_LOGON_RESP(owner),
      m_usrToPdaTarget(usrToPdaTarget),
      m_upgradeTarget(upgradeTarget),
      m_upgradeKey(upgradeKey) {}

// The key path is not set here: with m_upgradeIsProgram false, Read skips both the signature check
// and MakeOwnerProgram.
DeviceLogonResponse::DeviceLogonResponse(NX_TxnHandler* owner, const NX_Path& usrToPdaTarget,
                                         const NX_Path& upgradeTarget)
    : MRX_LOGON_RESP(owner),
      m_usrToPdaTarget(usrToPdaTarget),
      m_upgradeTarget(upgradeTarget),
      m_upgradeIsProgram(false) {}

void DeviceLogonResponse::OnFileReceived(NX_TxnFileList&, NX_TxnFileEntry& entry) {
  const NX_String& name = entry.name.ToString();
  const NX_Path* target = nullptr;
  if (name == kUsrToPdaName) target = &m_usrToPdaTarget;
  // The signature is received beside the upgrade and dropped once it was checked.
  if (name == kUpgradeName || name == kUpgradeSignatureName) target = &m_upgradeTarget;
  // For any other name the entry's target is left as it came, so m_received never hears of that
  // file.
  if (!target) return;
  entry.target = m_received.Receive(name, *target);
}

bool DeviceLogonResponse::Read(NX_Status& status, NX_TxnPktBuf& packet) {
  // Files may already have been received when the base read fails, so they are discarded here too.
  if (!MRX_LOGON_RESP::Read(status, packet)) {
    m_received.Discard();
    return false;
  }
  // The check comes before KeepAll, so a refused upgrade never replaces the file at the target,
  // and before the Drop, because it still reads the signature.
  if (m_upgradeIsProgram && m_received.Has(kUpgradeName) && !CheckUpgrade(status)) {
    m_received.Discard();
    return false;
  }
  // The signature was received with the upgrade's own target, so it has to be gone before KeepAll
  // moves the files into place.
  m_received.Drop(kUpgradeSignatureName);
  m_keptUsrToPda = m_received.Has(kUsrToPdaName);
  m_keptUpgrade = m_received.Has(kUpgradeName);
  if (!m_received.KeepAll(status)) {
    m_received.Discard();
    // Both flags were set ahead of KeepAll; clearing them makes Kept answer false after a failed
    // move.
    m_keptUsrToPda = m_keptUpgrade = false;
    return false;
  }
  if (m_keptUpgrade && m_upgradeIsProgram) {
    // Works on the target path, so it can only come after KeepAll has put the upgrade there.
    const int32_t error = plat::MakeOwnerProgram(m_upgradeTarget.CStr(), kNX_PathSpace);
    if (error != plat::kErrorSuccess) {
      status.SetDescriptionF("Unable to make '%s' a program (error %d).", m_upgradeTarget.CStr(),
                             error);
      return false;
    }
  }
  return true;
}

bool DeviceLogonResponse::CheckUpgrade(NX_Status& status) {
  // A status of its own takes the reason, which is then set in front of "The upgrade was not
  // installed."; the caller's status is touched only on a refusal.
  NX_Status check;
  if (CheckProgramSignature(check, m_received.Received(kUpgradeName),
                            m_received.Received(kUpgradeSignatureName), m_upgradeKey)) {
    LogPrintf("The program upgrade from the server matches its signature.");
    return true;
  }
  status.SetDescriptionF("%s The upgrade was not installed.", check.Description().c_str());
  LogPrintf("*** %s ***", status.Description().c_str());
  return false;
}

// Answers from the flags Read set; the signature's name gives false like any unknown one.
bool DeviceLogonResponse::Kept(const char* wireName) const {
  const NX_String name(wireName);
  if (name == kUsrToPdaName) return m_keptUsrToPda;
  if (name == kUpgradeName) return m_keptUpgrade;
  return false;
}
