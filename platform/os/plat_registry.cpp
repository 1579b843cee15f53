/*
 * Keeps a tree of keys and typed values in one file, which is read whole for an operation and
 * written whole for a change. A look-up splits its path, gets the tree through a one-entry cache
 * that compares the file's bytes, and walks down it without taking the store's lock file. A change
 * takes that lock, drops the cache, decodes the current file into a private tree, runs a callback
 * on it and replaces the file only if the callback reports a change. Decoding applies the same
 * name and value checks as the public methods.
 */
#include "platform/os/plat_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_hostfile.h"

namespace plat {

namespace {

constexpr char kMagic[4] = {'T', 'V', 'R', 'G'};
constexpr uint32_t kFormatVersion = 1;
// Four bytes of magic and three 32-bit numbers; the payload starts here.
constexpr size_t kHeaderSize = 16;
// 64 MiB, the limit given to ReadHostFile by look-ups and changes alike.
constexpr size_t kMaxFileSize = size_t{64} << 20;
constexpr const char* kStoreFileName = "TovaloRegistry.dat";

constexpr const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG",
                                      "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Whether the text is the name, ignoring case (no copies: root names are looked at for every
// value read).
bool SameName(const std::string& text, const char* name) {
  const size_t length = std::strlen(name);
  if (text.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char a = text[i];
    char b = name[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// ---- the tree in memory ------------------------------------------------------------------

struct NamedValue {
  // The spelling as stored; the map that holds this entry uses the lower-case form as its key.
  std::string name;
  RegistryValue value;
};

// The top of a tree is a Key without a name whose children are the root keys. A parent owns its
// children, so a pointer from WalkTo is good only while the tree lives.
struct Key {
  std::string name;
  std::map<std::string, NamedValue> values;              // by lower-case name
  std::map<std::string, std::unique_ptr<Key>> children;  // by lower-case name
};

// The empty name passes: it is the unnamed value.
bool ValidValueName(const std::string& name) {
  return name.size() <= kRegistryMaxValueName && name.find('\0') == std::string::npos;
}

// Also run on values read from the file, so an unknown type number or a kRegDword of other than
// four bytes makes the file count as damaged.
bool ValidValue(const RegistryValue& value) {
  if (value.data.size() > kRegistryMaxValueData) return false;
  switch (value.type) {
    case kRegString:
    case kRegBinary:
      return true;
    case kRegDword:
      return value.data.size() == 4;
    default:
      return false;
  }
}

// Splits a key path into its names; false when it is not a valid path below a root key.
bool SplitKeyPath(const std::string& path, std::vector<std::string>* parts) {
  parts->clear();
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string part = path.substr(start, end == std::string::npos ? end : end - start);
    // Empty names are refused, and with them an empty path, a '\' at either end and two in a row.
    if (part.empty() || part.size() > kRegistryMaxKeyName || part.find('\0') != std::string::npos) {
      return false;
    }
    parts->push_back(std::move(part));
    // Tested after the push: 512 names pass, the 513th fails.
    if (parts->size() > kRegistryMaxDepth) return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!IsRegistryRootName(parts->front())) return false;
  // Gives the root its standard spelling: "hkey_users\Abc" becomes "HKEY_USERS" and "Abc", so a
  // root key is created under the standard name however the caller wrote it.
  std::string& root = parts->front();
  for (const char* name : kRootNames) {
    if (SameName(root, name)) root = name;
  }
  return true;
}

// The key at the path; with create, missing keys are made on the way (and *created is set).
Key* WalkTo(Key& tree, const std::vector<std::string>& parts, bool create,
            bool* created = nullptr) {
  // With no parts the answer is the top of the tree itself; DecodePayload relies on this for root
  // keys.
  Key* key = &tree;
  for (const std::string& part : parts) {
    std::string lower = Lower(part);
    auto found = key->children.find(lower);
    if (found == key->children.end()) {
      if (!create) return nullptr;
      auto child = std::make_unique<Key>();
      // Only a new key takes the caller's spelling; an existing one keeps its own.
      child->name = part;
      found = key->children.emplace(lower, std::move(child)).first;
      if (created) *created = true;
    }
    key = found->second.get();
  }
  return key;
}

// ---- encoding ----------------------------------------------------------------------------

void PutU32(std::string* out, uint32_t value) {
  // Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) {
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

uint32_t GetU32(const char* bytes) {
  uint32_t value = 0;
  // Starts at the highest byte, the last one. The cast to uint8_t keeps a byte of 0x80 or more
  // from being sign-extended over the bits above it.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

void PutBytes(std::string* out, const std::string& bytes) {
  PutU32(out, static_cast<uint32_t>(bytes.size()));
  out->append(bytes);
}

uint32_t Checksum(const char* bytes, size_t size) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(size)));
}

// Writes the key before its children, the order DecodePayload needs to find each parent. Joining
// with '\' is unambiguous because SplitKeyPath leaves no '\' inside a name.
void EncodeKey(const Key& key, const std::string& path, std::string* out) {
  PutBytes(out, path);
  PutU32(out, static_cast<uint32_t>(key.values.size()));
  for (const auto& [lower, named] : key.values) {
    PutBytes(out, named.name);
    PutU32(out, named.value.type);
    PutBytes(out, named.value.data);
  }
  for (const auto& [lower, child] : key.children) {
    EncodeKey(*child, path + "\\" + child->name, out);
  }
}

std::string Encode(const Key& tree) {
  std::string payload;
  // The nameless top is not written. An empty tree gives a bare header with payload length 0.
  for (const auto& [lower, root] : tree.children) EncodeKey(*root, root->name, &payload);
  std::string file(kMagic, sizeof(kMagic));
  // The order of these three numbers must match the offsets 4, 8 and 12 read in Decode.
  PutU32(&file, kFormatVersion);
  PutU32(&file, static_cast<uint32_t>(payload.size()));
  PutU32(&file, Checksum(payload.data(), payload.size()));
  return file + payload;
}

// Reads from a block of bytes; every read is checked against the bytes left.
class Reader {
 public:
  // Borrows the bytes; the string they come from must outlive the reader.
  Reader(const char* data, size_t size) : m_next(data), m_left(size) {}

  bool AtEnd() const { return m_left == 0; }
  size_t Left() const { return m_left; }

  bool U32(uint32_t* value) {
    if (m_left < 4) return false;
    *value = GetU32(m_next);
    m_next += 4;
    m_left -= 4;
    return true;
  }

  // A length-prefixed run of at most `limit` bytes.
  bool Bytes(size_t limit, std::string* bytes) {
    uint32_t size = 0;
    // Both bounds are tested before the copy, so a false length cannot cause a large allocation or
    // a read past the end. After a failure the length may already be consumed, so the caller must
    // give up.
    if (!U32(&size) || size > limit || size > m_left) return false;
    bytes->assign(m_next, size);
    m_next += size;
    m_left -= size;
    return true;
  }

 private:
  const char* m_next;
  size_t m_left;
};

// On false the tree may be partly filled, and the callers discard it.
bool DecodePayload(Reader& reader, Key* tree) {
  std::vector<std::string> parts;
  while (!reader.AtEnd()) {
    std::string path;
    // Room for 512 names of 255 characters, each with a separator: 256 * 512 = 131072.
    if (!reader.Bytes((kRegistryMaxKeyName + 1) * kRegistryMaxDepth, &path)) return false;
    if (!SplitKeyPath(path, &parts)) return false;
    std::string name = parts.back();
    parts.pop_back();
    Key* parent = WalkTo(*tree, parts, false);  // parents come first
    // Refuses a record whose parent has not come yet, and a second record for one key even in
    // other letter case.
    if (parent == nullptr || parent->children.count(Lower(name)) != 0) return false;
    auto key = std::make_unique<Key>();
    key->name = name;

    uint32_t count = 0;
    // A value takes at least 12 bytes: name length, type and data length, four each. With 24 bytes
    // left, a count of 3 is refused before the loop starts.
    if (!reader.U32(&count) || count > reader.Left() / 12) return false;
    for (uint32_t i = 0; i < count; ++i) {
      NamedValue named;
      if (!reader.Bytes(kRegistryMaxValueName, &named.name) || !ValidValueName(named.name) ||
          !reader.U32(&named.value.type) ||
          !reader.Bytes(kRegistryMaxValueData, &named.value.data) || !ValidValue(named.value)) {
        return false;
      }
      // Made before the move below empties named.
      std::string lower = Lower(named.name);
      if (!key->values.emplace(lower, std::move(named)).second) return false;
    }
    parent->children.emplace(Lower(name), std::move(key));
  }
  return true;
}

bool Decode(const std::string& file, Key* tree) {
  // The size test comes first, since the reads at fixed offsets below depend on a whole header.
  if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, sizeof(kMagic)) != 0) {
    return false;
  }
  if (GetU32(file.data() + 4) != kFormatVersion) return false;
  uint32_t length = GetU32(file.data() + 8);
  // Must match exactly, so a file cut short or with bytes added fails: a payload of 100 bytes
  // needs a file of 116.
  if (length != file.size() - kHeaderSize) return false;
  const char* payload = file.data() + kHeaderSize;
  if (GetU32(file.data() + 12) != Checksum(payload, length)) return false;
  Reader reader(payload, length);
  return DecodePayload(reader, tree);
}

// ---- files -------------------------------------------------------------------------------

// Reads the store; a missing file is an empty store.
int32_t Load(const std::string& path, Key* tree) {
  std::string file;
  int32_t error = ReadHostFile(path, kMaxFileSize, &file);
  // Leaves the tree empty, so the first change creates the store.
  if (error == kErrorFileNotFound) return kErrorSuccess;
  if (error != kErrorSuccess) return error;
  return Decode(file, tree) ? kErrorSuccess : kErrorBadDb;
}

// The last file a look-up decoded, with its tree: a look-up that finds the very same bytes in the
// file takes that tree instead of decoding them again (the sync server looks values up several
// times between taking and giving back its lock, which writes the store). The tree is shared and
// never changed. A change drops it: the file it writes holds other bytes.
struct DecodedStore {
  // Guards the three fields below. The tree itself is read outside the lock through shared
  // pointers, which is why it must not be altered once stored here.
  std::mutex lock;
  std::string path;
  std::string bytes;
  std::shared_ptr<Key> tree;

  void Drop() {
    std::lock_guard<std::mutex> hold(lock);
    path.clear();
    // clear alone would keep the memory, which may be as large as the store.
    path.shrink_to_fit();
    bytes.clear();
    bytes.shrink_to_fit();
    tree.reset();
  }
};

// Never destroyed: a look-up made while the program ends still finds it.
DecodedStore& LastDecoded() {
  static DecodedStore* const decoded = new DecodedStore;
  return *decoded;
}

// The store a look-up reads: a missing file is an empty store.
int32_t LoadForLookUp(const std::string& path, std::shared_ptr<Key>* tree) {
  std::string file;
  int32_t error = ReadHostFile(path, kMaxFileSize, &file);
  // The empty tree is not cached; there are no bytes to compare it with.
  if (error == kErrorFileNotFound) {
    *tree = std::make_shared<Key>();
    return kErrorSuccess;
  }
  if (error != kErrorSuccess) return error;
  DecodedStore& last = LastDecoded();
  {
    std::lock_guard<std::mutex> hold(last.lock);
    // The file is read each time and only the decoding is saved. Comparing the bytes also catches
    // a change made by another process.
    if (last.tree && last.path == path && last.bytes == file) {
      *tree = last.tree;
      return kErrorSuccess;
    }
  }
  // Decoded outside the lock so that other look-ups need not wait. Two threads may decode the same
  // bytes at once; the later one's tree stays in the cache.
  auto decoded = std::make_shared<Key>();
  if (!Decode(file, decoded.get())) return kErrorBadDb;
  std::lock_guard<std::mutex> hold(last.lock);
  // Set under one hold of the lock, so that path, bytes and tree always belong together.
  last.path = path;
  last.bytes = std::move(file);
  last.tree = decoded;
  *tree = std::move(decoded);
  return kErrorSuccess;
}

// Runs a change under the store's lock: reads the store, applies the change (which answers an
// error number and whether it changed anything) and writes the store when it did.
int32_t Change(const std::string& path, const std::function<int32_t(Key&, bool*)>& change) {
  // The lock needs a file of its own: each write replaces the store by a new file, and a lock on
  // the old one would not stop a writer that opens the new one.
  std::string lockPath = path + ".lock";
  FileDescriptor lock(
      open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (lock.Get() < 0) return CreateFileError(errno);
  // A signal may interrupt the wait for the lock; only other errors end it.
  while (flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return ErrorFromErrno(errno);
  }
  LastDecoded().Drop();
  // Loaded only once the lock is held. Read earlier, the tree could miss another writer's change,
  // and writing it back would undo that change. It is private to this call, so the callback may
  // alter it freely.
  Key tree;
  int32_t error = Load(path, &tree);
  if (error != kErrorSuccess) return error;
  bool changed = false;
  error = change(tree, &changed);
  // Whatever the callback did to the tree is dropped here, and the file stays untouched.
  if (error != kErrorSuccess || !changed) return error;
  // A writer stopped in the middle of its replacement left its temporary file.
  RemoveStaleReplacements(path);
  return ReplaceNativeFileContent(path, Encode(tree));
}  // closing the lock file releases the lock

}  // namespace

RegistryValue RegistryValue::String(std::string text) {
  return {kRegString, std::move(text)};
}

RegistryValue RegistryValue::Dword(uint32_t number) {
  RegistryValue value{kRegDword, {}};
  PutU32(&value.data, number);
  return value;
}

RegistryValue RegistryValue::Binary(std::string bytes) {
  return {kRegBinary, std::move(bytes)};
}

uint32_t RegistryValue::DwordValue() const {
  // The fields are public, so the size is tested too before four bytes are read.
  return type == kRegDword && data.size() == 4 ? GetU32(data.data()) : 0;
}

bool IsRegistryRootName(const std::string& name) {
  for (const char* root : kRootNames) {
    if (SameName(name, root)) return true;
  }
  return false;
}

RegistryStore RegistryStore::Desktop() {
  return RegistryStore(WorkFolder() + "/" + kStoreFileName);
}

RegistryStore RegistryStore::Device() {
  return RegistryStore(DeviceRoot() + "/" + kStoreFileName);
}

int32_t RegistryStore::FindKey(const std::string& keyPath) const {
  std::vector<std::string> parts;
  if (!SplitKeyPath(keyPath, &parts)) return kErrorInvalidParameter;
  std::shared_ptr<Key> tree;
  int32_t error = LoadForLookUp(m_filePath, &tree);
  if (error != kErrorSuccess) return error;
  // The walk must not create here: the tree may be the cached one that other threads are reading.
  return WalkTo(*tree, parts, false) ? kErrorSuccess : kErrorFileNotFound;
}

int32_t RegistryStore::CreateKey(const std::string& keyPath) {
  std::vector<std::string> parts;
  if (!SplitKeyPath(keyPath, &parts)) return kErrorInvalidParameter;
  return Change(m_filePath, [&](Key& tree, bool* changed) {
    // WalkTo sets the flag only when it makes a key, so creating an existing key writes nothing.
    WalkTo(tree, parts, true, changed);
    return kErrorSuccess;
  });
}

int32_t RegistryStore::GetValue(const std::string& keyPath, const std::string& name,
                                RegistryValue* value) const {
  std::vector<std::string> parts;
  // On any error the caller's value stays as it was. A missing key and a missing value give the
  // same error number.
  if (!SplitKeyPath(keyPath, &parts) || !ValidValueName(name)) return kErrorInvalidParameter;
  std::shared_ptr<Key> tree;
  int32_t error = LoadForLookUp(m_filePath, &tree);
  if (error != kErrorSuccess) return error;
  const Key* key = WalkTo(*tree, parts, false);
  if (key == nullptr) return kErrorFileNotFound;
  auto found = key->values.find(Lower(name));
  if (found == key->values.end()) return kErrorFileNotFound;
  *value = found->second.value;
  return kErrorSuccess;
}

int32_t RegistryStore::ListValues(
    const std::string& keyPath, std::vector<std::pair<std::string, RegistryValue>>* values) const {
  // Cleared first, so every error leaves an empty list.
  values->clear();
  std::vector<std::string> parts;
  if (!SplitKeyPath(keyPath, &parts)) return kErrorInvalidParameter;
  std::shared_ptr<Key> tree;
  int32_t error = LoadForLookUp(m_filePath, &tree);
  if (error != kErrorSuccess) return error;
  const Key* key = WalkTo(*tree, parts, false);
  if (key == nullptr) return kErrorFileNotFound;
  for (const auto& [lower, named] : key->values) values->emplace_back(named.name, named.value);
  return kErrorSuccess;
}

int32_t RegistryStore::SetValue(const std::string& keyPath, const std::string& name,
                                const RegistryValue& value) {
  std::vector<std::string> parts;
  if (!SplitKeyPath(keyPath, &parts) || !ValidValueName(name) || !ValidValue(value)) {
    return kErrorInvalidParameter;
  }
  return Change(m_filePath, [&](Key& tree, bool* changed) {
    // The flag for created keys is not needed: a new key has no values, so the value is not found
    // below and the change is reported there.
    Key* key = WalkTo(tree, parts, true);
    std::string lower = Lower(name);
    auto found = key->values.find(lower);
    // The name is compared with its case: storing "Size" over "size" with equal data still counts
    // as a change and takes the new spelling.
    if (found != key->values.end() && found->second.name == name &&
        found->second.value.type == value.type && found->second.value.data == value.data) {
      return kErrorSuccess;  // already stored as it is
    }
    key->values[lower] = NamedValue{name, value};
    *changed = true;
    return kErrorSuccess;
  });
}

int32_t RegistryStore::DeleteValue(const std::string& keyPath, const std::string& name) {
  std::vector<std::string> parts;
  if (!SplitKeyPath(keyPath, &parts) || !ValidValueName(name)) return kErrorInvalidParameter;
  return Change(m_filePath, [&](Key& tree, bool* changed) {
    Key* key = WalkTo(tree, parts, false);
    // The error makes Change return without writing. A key that loses its last value stays in the
    // tree.
    if (key == nullptr || key->values.erase(Lower(name)) == 0) return kErrorFileNotFound;
    *changed = true;
    return kErrorSuccess;
  });
}

}  // namespace plat
