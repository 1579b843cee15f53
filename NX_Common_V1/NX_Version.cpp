/*
 * Tells where the running program is located and which version texts were built into it. The path
 * is settled once in the constructor, together with a flag saying whether it was made up from the
 * work folder; Folder needs that flag later. The texts are copied on the first query and then
 * handed out by reference, so they last only as long as the object.
 */
#include "NX_Common_V1/NX_Version.h"

#include <string>

#include "platform/os/plat_folders.h"

namespace {

// A path the process was given wins over the platform rules below.
NX_String SystemModulePath(plat::ModuleHandle module, bool& inWorkFolder) {
  inWorkFolder = false;
  std::string path = plat::ModulePath();
  if (!path.empty()) return NX_String(path.c_str());
#ifdef NX_BUILD_PDA
  // The handheld program is "Tovalo.exe" in its program folder, whatever the Linux file is
  // called; a process started under another device path is told so (plat::ModulePath).
  (void)module;
  return NX_String("\\Program Files\\Tovalo\\Tovalo.exe");
#else
  const std::string file = plat::ModuleFilePath(module);
  // Without a slash the search gives npos, and adding one wraps to 0, so the whole text is taken
  // as the name.
  const std::string name = file.substr(file.find_last_of('/') + 1);
  inWorkFolder = true;
  return NX_String((plat::WorkFolder() + "/" + name).c_str());
#endif
}

// The product version as dotted numbers: commas become dots, blanks go.
NX_String DottedVersion(const std::string& text) {
  NX_String dotted;
  for (char c : text) {
    if (c == ',') {
      dotted += '.';
    } else if (c != ' ') {
      dotted += c;
    }
  }
  return dotted;
}

}  // namespace

// The call also sets m_inWorkFolder while m_modulePath is being initialised. If that flag has an
// initialiser of its own, it must be declared first, or the answer is overwritten.
NX_VersionInfo::NX_VersionInfo(plat::ModuleHandle module)
    : m_modulePath(SystemModulePath(module, m_inWorkFolder)) {}

void NX_VersionInfo::Load() {
  const plat::VersionTexts& texts = plat::BuildVersionTexts();
  m_productVersion = DottedVersion(texts.productVersion);
  m_specialBuild = texts.specialBuild.c_str();
  m_legalTrademarks = texts.legalTrademarks.c_str();
  m_legalCopyright = texts.legalCopyright.c_str();
  m_comments = texts.comments.c_str();
  m_buildDate = texts.buildDate.c_str();
  m_loaded = true;
}

const NX_String& NX_VersionInfo::ProductVersion() {
  if (!m_loaded) Load();
  return m_productVersion;
}

const NX_String& NX_VersionInfo::SpecialBuild() {
  if (!m_loaded) Load();
  return m_specialBuild;
}

const NX_String& NX_VersionInfo::LegalTrademarks() {
  if (!m_loaded) Load();
  return m_legalTrademarks;
}

const NX_String& NX_VersionInfo::LegalCopyright() {
  if (!m_loaded) Load();
  return m_legalCopyright;
}

const NX_String& NX_VersionInfo::Comments() {
  if (!m_loaded) Load();
  return m_comments;
}

const NX_String& NX_VersionInfo::BuildDate() {
  if (!m_loaded) Load();
  return m_buildDate;
}

// A path under the work folder is never cut, because only its file name comes from the module.
NX_String NX_VersionInfo::Folder(bool cutBuildFolder) const {
  NX_String folder = NX_Path(m_modulePath).Folder();
  return cutBuildFolder && !m_inWorkFolder ? CutBuildFolder(folder) : folder;
}

NX_String NX_VersionInfo::FileName() const {
  return NX_Path(m_modulePath).FileName();
}

// The folder is returned by value, so it outlives the temporary object.
NX_String ProgramFolder(plat::ModuleHandle module, bool cutBuildFolder) {
  return NX_VersionInfo(module).Folder(cutBuildFolder);
}
