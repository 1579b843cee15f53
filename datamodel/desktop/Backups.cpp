#include "datamodel/Backups.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Version.h"

namespace {

const char* const kBackupPrefix = "Backup_";
const char* const kBackupTimeFormat = "%Y_%m_%d@%H-%M-%S";
// What a backup holds: the database files (with the journal of a change that never ended,
// which opening the copy rolls back), then the logs.
const char* const kBackedUpFiles[] = {"*.mrx", "*.mrx-journal", "*.log"};

NX_Path BackupRoot() {
  return NX_Path(ProgramFolder(nullptr));
}

// The names of the folder's entries that match the pattern, in byte order.
std::vector<NX_String> SortedNames(const NX_Path& folder, const char* pattern) {
  NX_StringArray found;
  FindFiles(found, folder, pattern);
  std::vector<NX_String> names;
  for (int32_t i = 0; i < found.GetCount(); ++i) names.push_back(found.GetAt(i));
  std::sort(names.begin(), names.end(), [](const NX_String& a, const NX_String& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  });
  return names;
}

}  // namespace

bool BackupDataFiles(NX_Status& status) {
  PruneBackups(status, kBackupsKept);
  if (status.Failed()) return false;
  return CreateBackup(status);
}

void PruneBackups(NX_Status& status, int32_t keep) {
  const NX_Path root = BackupRoot();
  std::vector<NX_String> backups = SortedNames(root, "Backup_*");
  for (size_t oldest = 0;
       oldest < backups.size() && static_cast<int32_t>(backups.size() - oldest) >= keep; ++oldest) {
    RemoveBackup(status, root.JoinChars(backups[oldest].c_str()));
  }
}

void RemoveBackup(NX_Status& status, const NX_Path& folder) {
  for (const char* pattern : kBackedUpFiles) {
    for (const NX_String& name : SortedNames(folder, pattern)) {
      NX_File file(folder.JoinChars(name.c_str()), "rb");
      file.Delete();
      if (file.Exists()) LogPrintf("Unable to remove backup file '%s'", file.GetPath().CStr());
    }
  }
  if (!RemoveFolder(folder)) LogPrintf("Unable to remove backup folder '%s'", folder.CStr());
}

bool CreateBackup(NX_Status& status) {
  const NX_Path root = BackupRoot();
  NX_String name = kBackupPrefix;
  name += NX_Date().Format(kBackupTimeFormat);
  const NX_Path backup = root.JoinChars(name.c_str());
  if (!CreateFolder(backup)) {
    LogPrintf("Unable to create backup folder '%s'", backup.CStr());
    status.SetDescriptionF("Unable to create backup folder '%s'", backup.CStr());
    return false;
  }
  for (const char* pattern : kBackedUpFiles) {
    for (const NX_String& file : SortedNames(root, pattern)) {
      NX_File source(root.JoinChars(file.c_str()), "rb");
      if (!source.Open(status)) return false;
      if (!source.CopyTo(status, backup.JoinChars(file.c_str()))) return false;
    }
  }
  return true;
}
