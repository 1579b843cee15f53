// The registry: a typed key/value store kept in one file, shared by every process that uses the
// same file.
//
// Keys form a tree under the root key names (HKEY_LOCAL_MACHINE, ...). A key path names its
// keys from the root down, separated by '\'; key and value names are matched without regard to
// the case of ASCII letters and keep the spelling they were created with. The empty value name
// is the key's unnamed value. Values are strings (kept without their terminating NUL), 32-bit
// numbers or bytes.
//
// Sharing: every change takes an exclusive flock on "<file>.lock", reads the current file,
// applies the change and writes a new file that replaces the old one by an atomic rename
// (mode 0600, synced before the rename). Readers need no lock: they always see a whole file,
// old or new. A change never overwrites a damaged file; it fails with kErrorBadDb and leaves the
// file as it is, so nothing stored is lost.
//
// File format (version 1, every number little-endian):
//   header:  "TVRG", u32 version, u32 payload length, u32 CRC-32 of the payload
//   payload: one record per key, parents before their children:
//            u32 path length, key path, u32 value count, then per value:
//            u32 name length, name, u32 type, u32 data length, data
// Reading checks the magic, version, length, checksum, every length against the bytes left,
// the key and value names, the types and the sizes; any fault gives kErrorBadDb.
//
// Thread safety: a RegistryStore holds only its file path; any number of objects, threads and
// processes may use one file at once.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// Value types, with the numbers the system's registry uses for them.
enum RegistryType : uint32_t {
  kRegString = 1,
  kRegBinary = 3,
  kRegDword = 4,
};

struct RegistryValue {
  uint32_t type = kRegString;
  // kRegString: the text; kRegBinary: the bytes; kRegDword: four bytes, little-endian.
  std::string data;

  static RegistryValue String(std::string text);
  static RegistryValue Dword(uint32_t number);
  static RegistryValue Binary(std::string bytes);
  // The number of a kRegDword value; 0 for any other.
  uint32_t DwordValue() const;
};

// Limits of names and values (longer ones are refused with kErrorInvalidParameter).
constexpr size_t kRegistryMaxKeyName = 255;
constexpr size_t kRegistryMaxValueName = 16383;
constexpr size_t kRegistryMaxDepth = 512;
constexpr size_t kRegistryMaxValueData = 1 << 20;

// True for one of the five root key names (case ignored).
bool IsRegistryRootName(const std::string& name);

class RegistryStore {
 public:
  explicit RegistryStore(std::string filePath) : m_filePath(std::move(filePath)) {}

  // The store of the desktop programs ("TovaloRegistry.dat" in the work folder) and the
  // handheld's own (the same name in the device root). The folder is looked up at each call,
  // so tests may switch it.
  static RegistryStore Desktop();
  static RegistryStore Device();

  const std::string& FilePath() const { return m_filePath; }

  // Each operation answers kErrorSuccess or an error number: kErrorFileNotFound for a missing
  // key or value, kErrorInvalidParameter for a bad key path, name or value, kErrorBadDb for a
  // damaged file, kErrorPathNotFound when the store's folder is missing, or the number of a
  // failed file operation.

  // kErrorSuccess when the key exists.
  int32_t FindKey(const std::string& keyPath) const;
  // Creates the key and any missing keys above it.
  int32_t CreateKey(const std::string& keyPath);
  int32_t GetValue(const std::string& keyPath, const std::string& name, RegistryValue* value) const;
  // Every value of the key with its name as created, in the order of the names without regard
  // to case.
  int32_t ListValues(const std::string& keyPath,
                     std::vector<std::pair<std::string, RegistryValue>>* values) const;
  // Creates missing keys, then adds or replaces the value.
  int32_t SetValue(const std::string& keyPath, const std::string& name, const RegistryValue& value);
  int32_t DeleteValue(const std::string& keyPath, const std::string& name);

 private:
  std::string m_filePath;
};

}  // namespace plat
