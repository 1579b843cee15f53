// The file sink of transfer files.
#include "sync/TfrSink.h"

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
  if (!m_file.Flush() && status.IsGood()) {
    status.SetDescriptionF("Unable to write the transfer file '%s' to the disk.", m_path.CStr());
  }
  m_file.Close();
  return status.IsGood();
}
