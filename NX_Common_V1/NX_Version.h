// NX_VersionInfo: the identity of a module (the program or a shared library of it) and the texts
// of its version block; ProgramFolder: the folder the program keeps its files in.
//
// The system sees each module in its program folder: on the desktop that is the work folder
// (plat::WorkFolder), which is never cut as a build folder; on the handheld it is
// "\Program Files\Tovalo\". The desktop module's file name is the running file's; the
// handheld's is "Tovalo.exe". A test, or the process that started this one, may set the whole
// path instead (plat::ModulePath). The version texts come from the build.
//
// A value class; not safe for concurrent use of one object.
#pragma once

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/os/plat_module.h"

class NX_VersionInfo {
 public:
  // Not loaded; the texts are empty until Load (or the first question that needs them).
  explicit NX_VersionInfo(plat::ModuleHandle module = nullptr);

  // Reads the version block. The product version's commas become dots and its blanks are
  // removed, so "5, 0, 003, 0" reads "5.0.003.0".
  void Load();
  bool IsLoaded() const { return m_loaded; }

  const NX_String& ProductVersion();
  const NX_String& SpecialBuild();
  const NX_String& LegalTrademarks();
  const NX_String& LegalCopyright();
  const NX_String& Comments();
  // The date and time of the build.
  const NX_String& BuildDate();

  // The module's path as the system sees it.
  const NX_String& ModulePath() const { return m_modulePath; }
  // Drive and folder of the module's file, with its trailing separator; with cutBuildFolder a
  // last folder named BLD, Debug or Release is cut off (CutBuildFolder).
  NX_String Folder(bool cutBuildFolder) const;
  // The module file's name without folder and extension.
  NX_String FileName() const;
  // Whether the system sees the module in the work folder (no module path was set).
  bool InWorkFolder() const { return m_inWorkFolder; }

 private:
  bool m_loaded = false;
  bool m_inWorkFolder = false;
  NX_String m_modulePath;
  NX_String m_productVersion;
  NX_String m_specialBuild;
  NX_String m_legalTrademarks;
  NX_String m_legalCopyright;
  NX_String m_comments;
  NX_String m_buildDate;
};

// The folder of the module, a last build folder cut off when asked.
NX_String ProgramFolder(plat::ModuleHandle module, bool cutBuildFolder = true);
