/*
 * Names the handheld's files and folders: the database and settings paths are written out in full,
 * while the transfer files are joined onto the data folder and the upgrade files onto the program
 * folder.
 */
#include "Pda/core/AP_DevicePaths.h"

#include <string>

#include "NX_Common_V1/NX_Version.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

NX_Path PTH_PdaDbPath() {
  return NX_Path("\\Tovalo.mrx");
}

NX_Path PTH_IniFilePath() {
  return NX_Path("\\TovaloIni.ini");
}

NX_Path PTH_DataFolder() {
  return NX_Path("\\");
}

NX_Path PTH_ProgramFolder() {
  return NX_Path(ProgramFolder(nullptr));
}

bool PTH_MakeProgramFolder() {
  const std::string folder = PTH_ProgramFolder().CStr();
  // Each folder from the top down: "\Program Files\", then "\Program Files\Tovalo\".
  for (size_t end = folder.find_first_of("\\/", 1); end != std::string::npos;
       end = folder.find_first_of("\\/", end + 1)) {
    // The cut ends before the separator, so the last folder is made only because the path ends in
    // one.
    const int32_t error = plat::CreateFolder(folder.substr(0, end), plat::PathSpace::kDevice);
    // A folder that already exists counts as made, so the call can be repeated.
    if (error != plat::kErrorSuccess && error != plat::kErrorAlreadyExists) return false;
  }
  return true;
}

NX_Path PTH_TovaloUpgradePath() {
  return PTH_ProgramFolder().JoinChars("TovaloUpgrade.exe");
}

NX_Path PTH_UpgradeKeyPath() {
  return PTH_ProgramFolder().JoinChars("TovaloUpgradeKey.pem");
}

NX_Path PTH_PdaToUsrTfrPath() {
  return PTH_DataFolder().JoinChars("PdaToUsrTfr.tfr");
}

NX_Path PTH_UsrToPdaTfrPath() {
  return PTH_DataFolder().JoinChars("UsrToPdaTfr.tfr");
}
