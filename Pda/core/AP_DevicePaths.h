// The handheld's own files: its database and the transfer files at the device root, and the
// upgrade program beside the program file. Every path is a system path ("\Tovalo.mrx"); the
// platform layer puts "\" at the device root.
//
// Every function may be called from any thread.
#pragma once

#include "NX_Common_V1/NX_Path.h"

// "\Tovalo.mrx", the device database.
NX_Path PTH_PdaDbPath();
// "\TovaloIni.ini", the device's settings file (section SyncSettings).
NX_Path PTH_IniFilePath();
// "\", the device root: the folder of the transfer files.
NX_Path PTH_DataFolder();
// The folder of the program file, with its trailing separator.
NX_Path PTH_ProgramFolder();
// Creates the program folder and the folders above it where they are missing, as installing
// the program on a device does; false when one cannot be made.
bool PTH_MakeProgramFolder();
// The program folder joined with "TovaloUpgrade.exe".
NX_Path PTH_TovaloUpgradePath();
// The program folder joined with "TovaloUpgradeKey.pem": the public key, installed with the
// program, that a program the server delivers as an upgrade must be signed with.
NX_Path PTH_UpgradeKeyPath();
// The data folder joined with "PdaToUsrTfr.tfr": the transfer file the device sends.
NX_Path PTH_PdaToUsrTfrPath();
inline NX_Path PTH_PdaToUsrTfrFile() {
  return PTH_PdaToUsrTfrPath();
}
// The data folder joined with "UsrToPdaTfr.tfr": the transfer file the device receives.
NX_Path PTH_UsrToPdaTfrPath();
inline NX_Path PTH_UsrToPdaTfrFile() {
  return PTH_UsrToPdaTfrPath();
}
