// The conduit's files: the administration program's folder it shares, found from the folder
// the conduit library lies in, and the files of one HotSync user there.
//
// The HotSync user name is outside text: it is made one file-name component (letters, digits,
// blank, '_', '-' and '.' stay, except a leading '.'; any other byte becomes '%' and two
// upper-case hexadecimal digits), so a plain name keeps its file names (HotSync_Ann.mrx) and two
// names never share a file.
//
// Every function may be called from any thread.
#pragma once

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// The administration folder for a conduit library in that folder: the build folder cut, one
// trailing "\" or "/" removed, and a last "Conduit" (any case) made "Admin".
NX_String PTH_AdminFolderForConduitFolder(const NX_String& conduitFolder);
// The admin folder of the running conduit: the work folder when the platform sees the library
// there, else the rule above over the library's folder.
NX_Path PTH_AdminProgramFolder();

// "HotSync_" + user + ".mrx", "HotSync_" + user + "_PdaToUsr.tfr" (its journal: the extension
// "tfp") and "HotSync_" + user + "_UsrToPda.tfr" in the admin folder; an empty name fails with
// "The HotSync user name is empty." and answers an empty path.
NX_Path PTH_HotSyncUserDb(NX_Status& status, const char* user);
NX_Path PTH_HotSyncPdaToUsrFile(NX_Status& status, const char* user);
NX_Path PTH_HotSyncPdaToUsrJournal(NX_Status& status, const char* user);
NX_Path PTH_HotSyncUsrToPdaFile(NX_Status& status, const char* user);
// "TovaloUpgrade.exe" in the admin folder. Whoever writes it writes a temporary file beside it
// and renames it into place (0600); the conduit never runs it.
NX_Path PTH_UpgradeExePath();

// The companion file of a user database (its path with the extension "snc").
class SyncBlobFile {
 public:
  explicit SyncBlobFile(const NX_Path& userDbPath) : m_path(userDbPath) {}

  // Removes the companion file: a missing one is no error; one that is still there afterwards
  // fails with the text that tells the user to delete it.
  bool Remove(NX_Status& status);
  bool Removed() const { return m_removed; }

 private:
  NX_Path m_path;
  NX_File m_file;
  bool m_removed = false;
  bool m_closed = false;
};
