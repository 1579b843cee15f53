// The files of the administration program: its own database TovaloAdmin.mrx and the handheld
// program it delivers, both in its program folder, and the server database of each company and
// the database of each device user, as the administration database records them.
//
// The administration database is the one the registry value AdminDb names (the administration
// program writes it at every start); without that value it is TovaloAdmin.mrx in the program
// folder. Every lookup here and in the record-set helpers goes through PTH_TovaloAdminDbPath,
// so all of them name the same database.
//
// Every function may be called from any thread; the lookups open their own record sets.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"

// The registry key of the desktop programs' settings.
inline constexpr const char* PTH_kProductKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo";

// The folder of the running program (ProgramFolder of the program's module).
NX_Path PTH_AdminFolder();
// Whether a path names a file inside the program folder (or a folder below it): the files of
// this installation, which the upgrade may delete and the check may open. A path of another
// installation (a copied folder still records the original's paths) is not.
bool PTH_IsInAdminFolder(const NX_Path& path);
// The path the registry value AdminDb holds; when it is missing, empty or not a text, the
// program folder joined with "TovaloAdmin.mrx" (empty when the folder is empty). When AdminDb
// names another file while the program folder holds a TovaloAdmin.mrx too, a log line says so
// (once per pair of paths).
NX_Path PTH_TovaloAdminDbPath();
// The program folder joined with "Tovalo.exe"; empty when the folder is empty.
NX_Path PTH_DeviceProgramPath();
// The program folder joined with "Tovalo.exe.sig": the release's signature of the handheld
// program, sent with it; empty when the folder is empty.
NX_Path PTH_DeviceProgramSignaturePath();
// ServerFilePath (705) of the QBCompany record with that RecId. An empty administration
// database path, a company the database does not hold (which is also logged) and a failing
// open fail the status; each answers an empty path.
NX_Path PTH_CompanyServerFilePath(NX_Status& status, int32_t companyRecId);
// UserFilePath (306) of the UserConfig record with that user name (found through the UserName
// index, 305). Failures as for PTH_CompanyServerFilePath.
NX_Path PTH_UserFilePath(NX_Status& status, const char* userName);
