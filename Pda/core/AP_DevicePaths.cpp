#include "Pda/core/AP_DevicePaths.h"

#include "NX_Common_V1/NX_Version.h"

NX_Path PTH_PdaDbPath() {
  return NX_Path("\\Tovalo.mrx");
}

NX_Path PTH_DataFolder() {
  return NX_Path("\\");
}

NX_Path PTH_ProgramFolder() {
  return NX_Path(ProgramFolder(nullptr));
}

NX_Path PTH_TovaloUpgradePath() {
  return PTH_ProgramFolder().JoinChars("TovaloUpgrade.exe");
}

NX_Path PTH_PdaToUsrTfrPath() {
  return PTH_DataFolder().JoinChars("PdaToUsrTfr.tfr");
}

NX_Path PTH_UsrToPdaTfrPath() {
  return PTH_DataFolder().JoinChars("UsrToPdaTfr.tfr");
}
