// The attachments of one logon request, from their private files to their places.
#include "sync/ReceivedFiles.h"

#include <algorithm>
#include <utility>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"

namespace {

// Only logs a failure: Discard also runs from the destructor, where no status could take it.
void Remove(const NX_Path& received) {
  if (!NX_File(received, "rb").Delete()) {
    LogPrintf("*** Unable to remove the received file '%s' ***", received.CStr());
  }
}

}  // namespace

bool ReceivedFiles::Has(const NX_String& wireName) const {
  return std::any_of(m_files.begin(), m_files.end(),
                     [&](const File& file) { return file.wireName == wireName; });
}

NX_Path ReceivedFiles::Received(const NX_String& wireName) const {
  // Searches from the back because Receive appends, so the newest of several equal names is found
  // first.
  for (auto file = m_files.rbegin(); file != m_files.rend(); ++file) {
    if (file->wireName == wireName) return file->received;
  }
  return NX_Path();
}

void ReceivedFiles::Drop(const NX_String& wireName) {
  // The entries kept stay in arrival order, which Received and KeepAll rely on to tell the last of
  // a name.
  std::vector<File> kept;
  for (const File& file : m_files) {
    if (file.wireName == wireName) {
      Remove(file.received);
    } else {
      kept.push_back(file);
    }
  }
  m_files = std::move(kept);
}

NX_Path ReceivedFiles::Receive(const NX_String& wireName, const NX_Path& destination) {
  const NX_Path received = TempFilePathIn(NX_Path(destination.Folder()), "Rcv");
  // An empty path is not listed, so Has does not report an attachment that got no file.
  if (!received.IsEmpty()) m_files.push_back({wireName, received, destination});
  return received;
}

bool ReceivedFiles::KeepAll(NX_Status& status) {
  while (!m_files.empty() && status.IsGood()) {
    const File file = m_files.front();
    // The entry leaves the list before Has is asked, or it would find itself. With "A" listed
    // twice, the first finds the second and is deleted; the second finds none and is placed.
    m_files.erase(m_files.begin());
    // Of several attachments of one name the last counts.
    const bool repeated = Has(file.wireName);
    if (repeated || !ReplaceFile(status, file.received, file.destination)) {
      // Discard no longer reaches this entry, so its file is deleted here, also after a failed
      // replacement.
      NX_File(file.received, "rb").Delete();
    }
  }
  return status.IsGood();
}

void ReceivedFiles::Discard() {
  for (const File& file : m_files) Remove(file.received);
  m_files.clear();
}

void ReceivedFiles::RemoveLeftovers(const NX_Path& folder) {
  for (const char* pattern : {"Rcv????.tmp", "Tfr????.tmp"}) {
    // A fresh status for each pattern keeps a failure on "Rcv" out of the "Tfr" round.
    NX_Status status;
    NX_StringArray removed;
    RemoveFiles(status, folder, pattern, &removed);
    for (int32_t i = 0; i < removed.GetCount(); ++i) {
      LogPrintf("Removed '%s', left in '%s' by a sync that was stopped.", removed.GetAt(i).c_str(),
                folder.CStr());
    }
    if (status.Failed()) LogPrintf("*** %s ***", status.Description().c_str());
  }
}
