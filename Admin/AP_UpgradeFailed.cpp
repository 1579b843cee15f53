// The databases moved aside after a failed upgrade.
#include "Admin/AP_UpgradeFailed.h"

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_StringArray.h"
#include "datamodel/DbPaths.h"

bool AP_MoveDatabasesAside(NX_Status& status, const NX_Date& when, NX_Path* movedTo) {
  const NX_Path root = PTH_AdminFolder();
  const NX_Path folder =
      root.JoinChars((NX_String("UpgradeFailed_") + when.Format("%Y_%m_%d@%H-%M-%S")).c_str());
  *movedTo = folder;
  // movedTo is already filled in here, so the caller has the folder's name even when it cannot be
  // created.
  if (!CreateFolder(folder)) {
    status.SetDescriptionF("Unable to create the folder '%s' for the databases.", folder.CStr());
    LogText(status.Description().c_str());
    return false;
  }
  LogPrintf("The databases are moved into '%s'.", folder.CStr());
  NX_StringArray databases;
  FindFiles(databases, root, "*.mrx");
  // The first move that fails ends the loop; the databases after it stay in the work folder and
  // status says why.
  for (int32_t i = 0; i < databases.GetCount(); ++i) {
    const NX_String& name = databases.GetAt(i);
    if (!MoveFile(status, root.JoinChars(name.c_str()), folder.JoinChars(name.c_str()))) {
      return false;
    }
    // For "a.mrx" this is "a.mrx-journal", a name the "*.mrx" search does not match, so each
    // journal is looked for by name.
    const NX_String journal = name + "-journal";
    const NX_Path journalPath = root.JoinChars(journal.c_str());
    // A missing journal is no error.
    if (NX_File(journalPath, "rb").Exists() &&
        !MoveFile(status, journalPath, folder.JoinChars(journal.c_str()))) {
      return false;
    }
  }
  return true;
}
