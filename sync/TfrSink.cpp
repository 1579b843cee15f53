// The file sink of transfer files.
#include "sync/TfrSink.h"

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

// Carries one transfer file from creation to a lasting close. Open creates it, Write takes bytes
// while it is open, and the caller ends either with Close or, for an incomplete file, with
// Discard.
bool TfrFileSink::Open(NX_Status& status) {
  return m_file.OpenPath(status, m_path, "w+b");
}

int32_t TfrFileSink::Write(NX_Status& status, const void* bytes, int32_t length) {
  if (!m_file.IsOpen()) {
    status.SetDescriptionF("The transfer file '%s' is not open.", m_path.CStr());
    return 0;
  }
  return m_file.Write(status, bytes, length);
}

bool TfrFileSink::Close(NX_Status& status) {
  if (!m_file.IsOpen()) return status.IsGood();
  const bool flush = NX_DbFile::FlushToDisk();
  // The sync reports into a status of its own, so its failure cannot replace an earlier one in the
  // caller's status. With such a failure Close still syncs and closes the file, but answers false.
  NX_Status syncing;
  const bool written = flush ? m_file.Sync(syncing) : m_file.Flush();
  m_file.Close();
  int32_t error = plat::kErrorSuccess;
  if (written && flush) error = plat::SyncFolderOf(m_path.CStr(), kNX_PathSpace);
  if ((!written || error != plat::kErrorSuccess) && status.IsGood()) {
    status.SetDescriptionF("Unable to write the transfer file '%s' to the disk.", m_path.CStr());
    status.SetCode(written ? error : syncing.Code());
  }
  return status.IsGood();
}

void TfrFileSink::Discard() {
  m_file.Close();
  if (!NX_File(m_path, "rb").Delete()) {
    LogPrintf("*** Unable to remove the transfer file '%s' that was not written whole ***",
              m_path.CStr());
  }
}
