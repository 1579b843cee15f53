// The conduit's folder rule and file names.
#include "Conduit/ConduitPaths.h"

#include <string>

#include "NX_Common_V1/NX_Version.h"
#include "platform/palm/palm_name.h"

namespace {

// Any address inside the conduit's code names its module.
const int kModuleAnchor = 0;

NX_Path InAdminFolder(const std::string& name) {
  return PTH_AdminProgramFolder().JoinChars(name.c_str());
}

// An empty or null name sets the status and gives an empty path, so callers check the status
// before using the result. The user "Ann" with ".mrx" gives HotSync_Ann.mrx in the admin folder,
// if FileNameComponent leaves the name as it is.
NX_Path UserFile(NX_Status& status, const char* user, const char* suffix) {
  if (!user || !*user) {
    status.SetDescription("The HotSync user name is empty.");
    return NX_Path();
  }
  return InAdminFolder("HotSync_" + plat::FileNameComponent(user) + suffix);
}

// Folds only A to Z, by hand, so the result does not depend on the C locale.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  // Both texts must end together: "Cond" against "Conduit" stops at index 4 with "uit" left over
  // and is not equal.
  return i == a.size() && !b[i];
}

}  // namespace

// One trailing separator is dropped before the ending is compared, so "C:\App\conduit\" becomes
// "C:\App\Admin". A folder with another ending keeps its name.
NX_String PTH_AdminFolderForConduitFolder(const NX_String& conduitFolder) {
  std::string folder = CutBuildFolder(conduitFolder).c_str();
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  // The length of "Conduit"; the two must change together.
  constexpr size_t kSuffix = 7;
  if (folder.size() >= kSuffix &&
      EqualsIgnoringCase(folder.substr(folder.size() - kSuffix), "Conduit")) {
    folder.replace(folder.size() - kSuffix, kSuffix, "Admin");
  }
  return NX_String(folder.c_str());
}

NX_Path PTH_AdminProgramFolder() {
  const NX_VersionInfo module(&kModuleAnchor);
  if (module.InWorkFolder()) return NX_Path(module.Folder(false));
  return NX_Path(PTH_AdminFolderForConduitFolder(module.Folder(true)));
}

NX_Path PTH_HotSyncUserDb(NX_Status& status, const char* user) {
  return UserFile(status, user, ".mrx");
}

NX_Path PTH_HotSyncPdaToUsrFile(NX_Status& status, const char* user) {
  return UserFile(status, user, "_PdaToUsr.tfr");
}

// Must name the same file that AP_PalmPdaToUsr derives from the transfer file's path by its
// extension.
NX_Path PTH_HotSyncPdaToUsrJournal(NX_Status& status, const char* user) {
  return UserFile(status, user, "_PdaToUsr.tfp");
}

NX_Path PTH_HotSyncUsrToPdaFile(NX_Status& status, const char* user) {
  return UserFile(status, user, "_UsrToPda.tfr");
}

NX_Path PTH_UpgradeExePath() {
  return InAdminFolder("TovaloUpgrade.exe");
}

// Success is judged by looking for the companion again after Delete, so one that was never there
// also counts as removed. The flags are set only on success.
bool SyncBlobFile::Remove(NX_Status& status) {
  if (m_file.IsOpen()) m_file.Close();
  NX_Path companion = m_path;
  companion.SetExtension("snc");
  NX_File file(companion, "rb");
  if (file.Exists()) {
    file.Close();
    file.Delete();
  }
  if (file.Exists()) {
    status.SetDescriptionF(
        "Unable to remove blob file:    '%s'\n\nDelete the file using WindowsExplorer and\n"
        "restart action that caused this error.",
        companion.CStr());
    return false;
  }
  m_removed = m_closed = true;
  return true;
}
