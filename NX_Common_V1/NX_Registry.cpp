/*
 * Reads, writes and deletes string values whose paths are given relative to a base key path. Each
 * operation first goes through SplitPath, which joins the two paths, insists on a root key name at
 * the front and yields the key's path and the value's name. One call on the platform's store then
 * does the work, and its error number decides between success, a quiet "not there" and a failure
 * put into the caller's status. Nothing read is kept between calls; each starts again from the
 * path.
 */
#include "NX_Common_V1/NX_Registry.h"

#include <string>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_registry.h"

namespace {

plat::RegistryStore Store() {
#if defined(NX_BUILD_PDA)
  return plat::RegistryStore::Device();
#else
  return plat::RegistryStore::Desktop();
#endif
}

void FailWithSystemError(NX_Status& status, const NX_String& path, int32_t error) {
  status.SetDescription(RegistrySystemErrorText(path.c_str(), error));
  status.SetCode(error);
}

}  // namespace

NX_String RegistrySystemErrorText(const char* path, int32_t error) {
  std::string text = plat::SystemErrorText(error);
  // An error number without a system text still gives a usable message, for example "Error 5." for
  // 5.
  if (text.empty()) text = "Error " + std::to_string(error) + ".";
  return FormatString("Access to registry path '%s' failed.\n  System msg is: %s", path,
                      text.c_str());
}

bool NX_Registry::SplitPath(NX_Status& status, const char* valuePath, NX_String& fullPath,
                            NX_String& keyPath, NX_String& valueName) const {
  NX_String relative(valuePath);
  // With one side empty no backslash is added, so an object with an empty base path takes full
  // paths as value paths.
  if (m_basePath.IsEmpty() || relative.IsEmpty()) {
    fullPath = m_basePath + relative;
  } else {
    fullPath = m_basePath + "\\" + relative;
  }

  // Empty parts between backslashes are skipped; an empty last part is the unnamed value.
  std::vector<std::string> parts;
  std::string whole = fullPath.c_str();
  size_t start = 0;
  for (size_t end = whole.find('\\'); end != std::string::npos; end = whole.find('\\', start)) {
    if (end > start) parts.push_back(whole.substr(start, end - start));
    start = end + 1;
  }
  // The last part is added even when empty, so there is at least one part and parts[count - 1]
  // below is valid.
  parts.push_back(whole.substr(start));
  const size_t count = parts.size();
  bool rooted = count >= 2 && plat::IsRegistryRootName(parts[0]);
  // A second root name among the key parts is refused too, as when a full path is passed to an
  // object that already has a base path. The value's name, the last part, is not tested.
  for (size_t i = 1; rooted && i + 1 < count; ++i) {
    if (plat::IsRegistryRootName(parts[i])) rooted = false;
  }
  if (!rooted) {
    status.SetDescriptionF(
        "Unable to create registry path '%s\\%s'\nas primary key (e.g HKEY_LOCAL_MACHINE) is "
        "not in path.",
        m_basePath.c_str(), relative.c_str());
    return false;
  }

  // Joining the parts again drops doubled backslashes: "HKEY_LOCAL_MACHINE\A\\B" gives the key
  // "HKEY_LOCAL_MACHINE\A" and the value "B".
  std::string key = parts[0];
  for (size_t i = 1; i + 1 < count; ++i) key += "\\" + parts[i];
  keyPath = key.c_str();
  valueName = parts[count - 1].c_str();
  if (valueName == "(Default)") valueName.Empty();
  return true;
}

NX_String NX_Registry::OpenKey(NX_Status& status, const char* valuePath, NX_String& valueName,
                               bool create) const {
  NX_String fullPath, keyPath;
  if (!SplitPath(status, valuePath, fullPath, keyPath, valueName)) return NX_String();
  plat::RegistryStore store = Store();
  int32_t error = create ? store.CreateKey(keyPath.c_str()) : store.FindKey(keyPath.c_str());
  if (error == plat::kErrorSuccess) return keyPath;
  // Not found leaves the status untouched when only looking; with create it is a real failure.
  if (error != plat::kErrorFileNotFound || create) FailWithSystemError(status, fullPath, error);
  return NX_String();
}

NX_String NX_Registry::GetString(NX_Status& status, const char* valuePath,
                                 const char* defaultValue) const {
  NX_String fullPath, keyPath, valueName;
  if (!SplitPath(status, valuePath, fullPath, keyPath, valueName)) return defaultValue;
  plat::RegistryValue value;
  int32_t error = Store().GetValue(keyPath.c_str(), valueName.c_str(), &value);
  if (error == plat::kErrorFileNotFound) return defaultValue;
  if (error != plat::kErrorSuccess) {
    FailWithSystemError(status, fullPath, error);
    return defaultValue;
  }
  if (value.type != plat::kRegString) {
    status.SetDescriptionF("Registry entry '%s\\%s' is not a string.", m_basePath.c_str(),
                           valuePath ? valuePath : "");
    return defaultValue;
  }
  return NX_String(value.data.c_str());
}

bool NX_Registry::SetString(NX_Status& status, const char* valuePath, const char* text) const {
  NX_String fullPath, keyPath, valueName;
  if (!SplitPath(status, valuePath, fullPath, keyPath, valueName)) return false;
  int32_t error = Store().SetValue(keyPath.c_str(), valueName.c_str(),
                                   plat::RegistryValue::String(text ? text : ""));
  if (error == plat::kErrorSuccess) return true;
  FailWithSystemError(status, fullPath, error);
  return false;
}

bool NX_Registry::DeleteValue(NX_Status& status, const char* valuePath) const {
  NX_String fullPath, keyPath, valueName;
  if (!SplitPath(status, valuePath, fullPath, keyPath, valueName)) return false;
  int32_t error = Store().DeleteValue(keyPath.c_str(), valueName.c_str());
  // Not found counts as success, so deleting the same value twice answers true both times.
  if (error == plat::kErrorSuccess || error == plat::kErrorFileNotFound) return true;
  status.SetDescription("NX_Registry::DeleteValue(" + fullPath + ") - failed.");
  status.SetCode(error);
  return false;
}
