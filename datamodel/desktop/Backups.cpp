#include "datamodel/Backups.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Version.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

namespace {

const char* const kBackupPrefix = "Backup_";
const char* const kBackupTimeFormat = "%Y_%m_%d@%H-%M-%S";
// What a backup holds: the database files (with the journal of a change that never ended,
// which opening the copy rolls back), then the logs.
const char* const kBackedUpFiles[] = {"*.mrx", "*.mrx-journal", "*.log"};
// A copy stopped before it took its name, as earlier builds made them ("<name>.tmp").
const char* const kCopyLeftovers = "*.tmp";
// A backup is made in a folder of this suffix and takes its name without it once every copy is
// complete, so a folder under a backup's name always holds a whole backup.
const char* const kUnfinishedSuffix = ".part";

bool IsUnfinished(const NX_String& name) {
  const size_t length = std::strlen(kUnfinishedSuffix);
  const size_t size = static_cast<size_t>(name.GetLength());
  return size >= length && std::strcmp(name.c_str() + size - length, kUnfinishedSuffix) == 0;
}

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
  std::vector<NX_String> backups;
  for (const NX_String& name : SortedNames(root, "Backup_*")) {
    // A backup that never finished (its program was stopped) is no backup: it goes.
    if (IsUnfinished(name)) {
      RemoveBackup(status, root.JoinChars(name.c_str()));
    } else {
      backups.push_back(name);
    }
  }
  for (size_t oldest = 0;
       oldest < backups.size() && static_cast<int32_t>(backups.size() - oldest) >= keep; ++oldest) {
    RemoveBackup(status, root.JoinChars(backups[oldest].c_str()));
  }
}

void RemoveBackup(NX_Status& status, const NX_Path& folder) {
  std::vector<const char*> patterns(std::begin(kBackedUpFiles), std::end(kBackedUpFiles));
  patterns.push_back(kCopyLeftovers);
  for (const char* pattern : patterns) {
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
  const NX_Path unfinished((backup.ToString() + kUnfinishedSuffix).c_str());
  // A backup of the same second stands already.
  plat::EntryKind kind = plat::EntryKind::kNone;
  int64_t size = 0;
  if (plat::InspectEntry(backup.CStr(), kNX_PathSpace, kind, size) != plat::kErrorSuccess ||
      kind != plat::EntryKind::kNone || !CreateFolder(unfinished)) {
    LogPrintf("Unable to create backup folder '%s'", backup.CStr());
    status.SetDescriptionF("Unable to create backup folder '%s'", backup.CStr());
    return false;
  }
  // Each file is copied as a whole into the unfinished folder, which is no backup until it
  // takes its name: no copy needs a name of its own on the way. The copies then reach the disk
  // together, their flushes overlapping, and the folder's list of them before its new name.
  std::vector<std::string> copies;
  for (const char* pattern : kBackedUpFiles) {
    for (const NX_String& file : SortedNames(root, pattern)) {
      const NX_Path source = root.JoinChars(file.c_str());
      const NX_Path copy = unfinished.JoinChars(file.c_str());
      const int32_t error = plat::CopyFile(source.CStr(), copy.CStr(), kNX_PathSpace, true);
      if (error != plat::kErrorSuccess) {
        status.SetDescriptionF("Unable to copy '%s' into backup '%s' (%s)", source.CStr(),
                               unfinished.CStr(), plat::SystemErrorText(error).c_str());
        status.SetCode(error);
        return false;
      }
      copies.emplace_back(copy.CStr());
    }
  }
  if (!copies.empty()) {
    int32_t error = plat::SyncFiles(copies, kNX_PathSpace);
    if (error == plat::kErrorSuccess) error = plat::SyncFolderOf(copies[0], kNX_PathSpace);
    if (error != plat::kErrorSuccess) {
      status.SetDescriptionF("Unable to flush backup '%s' to the disk (%s)", unfinished.CStr(),
                             plat::SystemErrorText(error).c_str());
      status.SetCode(error);
      return false;
    }
  }
  if (!MoveFile(status, unfinished, backup)) return false;
  if (plat::SyncFolderOf(backup.CStr(), kNX_PathSpace) != plat::kErrorSuccess) {
    LogPrintf("Unable to flush the folder of backup '%s' to the disk", backup.CStr());
  }
  return true;
}
