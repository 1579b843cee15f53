// NX_Registry: string values below a base key path ("HKEY_LOCAL_MACHINE\SOFTWARE\Marlix\Tovalo")
// in the registry store of the platform layer: the desktop programs' store, or the handheld's
// own in the handheld build.
//
// A value path is relative to the base path ("DbLockProcess", "Sub\Value"); its last part names
// the value, and "(Default)" names the key's unnamed value. The joined path must begin with a
// root key name (HKEY_LOCAL_MACHINE, ...). A missing key or value is never a failure: a read
// answers the caller's default. Failures go to the caller's status with the system's text and
// error number.
//
// Thread safety: an object holds only its base path. The store may be used by any number of
// threads and processes at once; each call reads or changes it in one step.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// The product's key, below which the programs keep their settings.
constexpr const char* NX_REGISTRY_PRODUCT_KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo";

class NX_Registry {
 public:
  explicit NX_Registry(const char* basePath = "") : m_basePath(basePath) {}
  virtual ~NX_Registry() = default;

  const NX_String& BasePath() const { return m_basePath; }

  // Joins base and value path, takes the last part as the value's name (into valueName) and
  // opens the key the other parts name, or with create makes it and the keys above it.
  // Answers the key's path; empty when the key is missing (reading; no failure) or on failure.
  NX_String OpenKey(NX_Status& status, const char* valuePath, NX_String& valueName,
                    bool create) const;

  // The value's text; the default when the key or value is missing, when the value is not a
  // string (status: "Registry entry ... is not a string.") or when reading fails.
  NX_String GetString(NX_Status& status, const char* valuePath, const char* defaultValue) const;
  // Writes the text, creating missing keys. Answers whether it was written.
  bool SetString(NX_Status& status, const char* valuePath, const char* text) const;
  // Deletes the value; a missing key or value is no failure. Answers whether the status is
  // good.
  bool DeleteValue(NX_Status& status, const char* valuePath) const;

 private:
  // The joined path, split into the key's path and the value's name; fails the status when
  // it does not begin with a root key name.
  bool SplitPath(NX_Status& status, const char* valuePath, NX_String& fullPath, NX_String& keyPath,
                 NX_String& valueName) const;

  NX_String m_basePath;
};

// "Access to registry path '<path>' failed.\n  System msg is: <the text of the error number>".
NX_String RegistrySystemErrorText(const char* path, int32_t error);
