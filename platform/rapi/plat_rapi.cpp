// The device behind the remote API: the handheld folder of this machine, which holds a device's
// own folders once it answers a session. Open device files are kept in one table under a mutex,
// by handle number; so are the sessions and the faults that tests set.
#include "platform/rapi/plat_rapi.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/os/plat_path.h"
#include "platform/os/plat_registry.h"

namespace plat {

namespace {

constexpr uint32_t kDefaultConnectTimeoutMillis = 2000;

struct OpenFile {
  File file;
  std::string native;
  bool reading = false;
  bool writing = false;
  uint32_t shareMode = 0;
};

// Whether two opens of one file can stand side by side: each must share what the other does.
bool Compatible(const OpenFile& a, const OpenFile& b) {
  // A writer and a reader that both share only reading clash, since the reader does not allow the
  // write; once the reader also shares writing, both directions pass.
  auto allows = [](const OpenFile& holder, const OpenFile& other) {
    return (!other.reading || (holder.shareMode & kRapiShareRead) != 0) &&
           (!other.writing || (holder.shareMode & kRapiShareWrite) != 0);
  };
  return allows(a, b) && allows(b, a);
}

// All state of the simulated device, one per process. The fields are read and written with the
// mutex held.
struct Device {
  std::mutex mutex;
  bool cradled = true;
  bool startFails = false;
  int32_t initResult = kRapiOk;
  uint32_t connectTimeoutMillis = kDefaultConnectTimeoutMillis;
  std::set<std::string> locked;       // device paths in their key form
  std::set<std::string> deleteFails;  // the same
  std::vector<Handle> sessions;       // the init event of each open session
  std::map<RapiFile, std::unique_ptr<OpenFile>> files;
  // Counts up and is not set back by RapiResetDevice, so a handle from before a reset does not
  // name a file opened after it.
  RapiFile nextFile = 1;
};

Device& TheDevice() {
  static Device device;
  return device;
}

// The folders a handheld has from the start: the install puts the program's shortcut into the
// start menu and the program into Program Files.
constexpr const char* kDeviceFolders[] = {"\\Windows", "\\Windows\\Start Menu",
                                          "\\Windows\\Start Menu\\Programs", "\\Program Files",
                                          "\\My Documents"};

// The device folder as a device that answers has it: those folders made where missing (each
// private to its owner, as every folder the programs make).
void MakeDeviceFolders() {
  // The table lists parents before children, because CreateFolder makes one level. Results are not
  // looked at: from the second session on the folders are already there, which CreateFolder
  // answers with an error.
  for (const char* folder : kDeviceFolders) CreateFolder(folder, PathSpace::kDevice);
}

// Per thread, so it needs no lock. A successful call does not clear it, so it is meaningful only
// right after a call that failed.
thread_local int32_t t_lastError = kErrorSuccess;

// Returns false so that a caller can record the error and give its failing answer in one
// expression; behind an "||" it runs only when the success test before it is false.
bool Fail(int32_t error) {
  t_lastError = error;
  return false;
}

// The 8-bit form of a device path. The system's paths are 8-bit text, so a unit above 0xFF
// cannot name a device file; it is refused rather than cut to its low byte, which could turn
// it into a separator.
bool NarrowPath(const char16_t* path, std::string& narrow) {
  narrow.clear();
  if (path == nullptr) return false;
  for (const char16_t* p = path; *p != 0; ++p) {
    if (*p > 0xFF) return false;
    narrow += static_cast<char>(*p);
  }
  return !narrow.empty();
}

// The key under which faults are kept: separators as '\', no leading one, letters lower case.
std::string FaultKey(const std::string& path) {
  std::string key;
  for (char c : path) {
    // Turned first, so that a leading '/' is dropped as well: "/Program Files/App.exe" and
    // "\program files\app.EXE" both give "program files\app.exe".
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (key.empty() && c == '\\') continue;
    key += c;
  }
  return key;
}

// Maps a device path to its Linux path; false with the last error set.
bool DevicePath(const char16_t* path, std::string& narrow, std::string& native) {
  if (!NarrowPath(path, narrow)) return Fail(kErrorInvalidName);
  int32_t error = NativePath(narrow, PathSpace::kDevice, native);
  return error == kErrorSuccess || Fail(error);
}

}  // namespace

int32_t RapiInitEx(RapiInit* init) {
  if (init == nullptr || init->size != kRapiInitSize) return kRapiInvalidArgument;
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  if (device.startFails) return kRapiFail;
  Handle event = CreateEvent(true, false);
  if (event == kInvalidHandle) return kRapiFail;
  // Recorded even when the device is absent, so a start that answered kRapiOk needs its RapiUninit
  // whether or not the event is ever set.
  device.sessions.push_back(event);
  init->initEvent = event;
  init->initResult = kRapiOk;
  if (device.cradled) {
    init->initResult = device.initResult;
    // The folders are made and the result is stored before the event is set, since a waiting
    // thread may go on at once and look at both.
    if (init->initResult == kRapiOk) MakeDeviceFolders();
    SetEvent(event);
  }
  return kRapiOk;
}

int32_t RapiUninit() {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  if (device.sessions.empty()) return kRapiFail;
  // Sessions end in reverse order of their start. The event is closed here, so the caller must not
  // wait on it or close it afterwards.
  CloseHandle(device.sessions.back());
  device.sessions.pop_back();
  return kRapiOk;
}

uint32_t RapiConnectTimeoutMillis() {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  return device.connectTimeoutMillis;
}

RapiFile RapiCreateFile(const char16_t* path, uint32_t access, uint32_t shareMode,
                        uint32_t disposition) {
  std::string narrow;
  std::string native;
  if (!DevicePath(path, narrow, native)) return kRapiInvalidFile;
  bool writing = (access & kRapiGenericWrite) != 0;
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  if (device.locked.count(FaultKey(narrow)) != 0) {
    Fail(kErrorSharingViolation);
    return kRapiInvalidFile;
  }
  auto open = std::make_unique<OpenFile>();
  open->native = native;
  open->reading = (access & kRapiGenericRead) != 0;
  open->writing = writing;
  open->shareMode = shareMode;
  // Compared by Linux path, so spellings that map to the same file meet here. This check must come
  // before the opening below and under the same lock: a "w+b" open would otherwise empty a file
  // that another handle holds.
  for (const auto& [handle, other] : device.files) {
    if (other->native == native && !Compatible(*other, *open)) {
      Fail(kErrorSharingViolation);
      return kRapiInvalidFile;
    }
  }
  int32_t error = kErrorInvalidParameter;
  switch (disposition) {
    case kRapiOpenExisting:
      error = open->file.Open(narrow, PathSpace::kDevice, writing ? "r+b" : "rb");
      break;
    case kRapiCreateAlways:
      error = open->file.Open(narrow, PathSpace::kDevice, "w+b");
      break;
    case kRapiOpenAlways:
      // Created when missing, kept as it is when present; the position starts at 0.
      error = open->file.Open(narrow, PathSpace::kDevice, "a+b");
      // "a+b" creates a missing file without emptying an existing one, but puts every write at the
      // end. It is therefore closed again and opened in a mode where writes follow the position.
      if (error == kErrorSuccess) {
        open->file.Close();
        error = open->file.Open(narrow, PathSpace::kDevice, writing ? "r+b" : "rb");
      }
      break;
    default:
      break;
  }
  if (error != kErrorSuccess) {
    Fail(error);
    return kRapiInvalidFile;
  }
  RapiFile handle = device.nextFile++;
  device.files.emplace(handle, std::move(open));
  return handle;
}

namespace {

// The open file of a handle, under the device's lock.
OpenFile* FindFile(Device& device, RapiFile file) {
  // The pointer is good only while that lock is held, because RapiCloseHandle and RapiResetDevice
  // destroy the object.
  auto found = device.files.find(file);
  return found != device.files.end() ? found->second.get() : nullptr;
}

}  // namespace

bool RapiReadFile(RapiFile file, void* buffer, uint32_t count, uint32_t* read) {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  OpenFile* open = FindFile(device, file);
  if (read != nullptr) *read = 0;
  if (open == nullptr) return Fail(kErrorInvalidHandle);
  size_t n = open->file.Read(buffer, count);
  if (read != nullptr) *read = static_cast<uint32_t>(n);
  // A short count alone is no failure, only the file's error state is, so a read near the end
  // answers true with fewer bytes.
  return !open->file.HasError() || Fail(open->file.LastError());
}

bool RapiWriteFile(RapiFile file, const void* data, uint32_t count, uint32_t* written) {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  OpenFile* open = FindFile(device, file);
  if (written != nullptr) *written = 0;
  if (open == nullptr) return Fail(kErrorInvalidHandle);
  // The access asked for decides, not the mode of the file: kRapiCreateAlways opens with "w+b"
  // even for a handle without kRapiGenericWrite.
  if (!open->writing) return Fail(kErrorAccessDenied);
  size_t n = open->file.Write(data, count);
  if (written != nullptr) *written = static_cast<uint32_t>(n);
  if (n != count)
    return Fail(open->file.LastError() != 0 ? open->file.LastError() : kErrorDiskFull);
  // Flushed on each write so that a late error is the answer of this call; RapiCloseHandle reports
  // only whether the handle existed.
  int32_t error = open->file.Flush();
  return error == kErrorSuccess || Fail(error);
}

bool RapiSetFilePointer(RapiFile file, int64_t offset, uint32_t method) {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  OpenFile* open = FindFile(device, file);
  if (open == nullptr) return Fail(kErrorInvalidHandle);
  int64_t base = 0;
  if (method == kRapiFileEnd) {
    base = open->file.Length();
    if (base < 0) return Fail(open->file.LastError());
  } else if (method != kRapiFileBegin) {
    return Fail(kErrorInvalidParameter);
  }
  // A negative offset is fine from the end: -2 in a file of 5 bytes gives 3, while -6 would land
  // before the start and is refused. Positions past the end are left to Seek.
  if (base + offset < 0) return Fail(kErrorInvalidParameter);
  int32_t error = open->file.Seek(base + offset);
  return error == kErrorSuccess || Fail(error);
}

bool RapiCloseHandle(RapiFile file) {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  // Erasing the entry destroys the OpenFile, and with it the claim that kept incompatible opens
  // out. A second close of the same number finds nothing and fails.
  return device.files.erase(file) == 1 || Fail(kErrorInvalidHandle);
}

bool RapiDeleteFile(const char16_t* path) {
  std::string narrow;
  std::string native;
  if (!DevicePath(path, narrow, native)) return false;
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  std::string key = FaultKey(narrow);
  if (device.locked.count(key) != 0) return Fail(kErrorSharingViolation);
  if (device.deleteFails.count(key) != 0) return Fail(kErrorAccessDenied);
  int32_t error = DeleteFile(narrow, PathSpace::kDevice);
  return error == kErrorSuccess || Fail(error);
}

bool RapiMoveFile(const char16_t* from, const char16_t* to) {
  std::string narrowFrom;
  std::string nativeFrom;
  std::string narrowTo;
  std::string nativeTo;
  if (!DevicePath(from, narrowFrom, nativeFrom) || !DevicePath(to, narrowTo, nativeTo)) {
    return false;
  }
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  if (device.locked.count(FaultKey(narrowFrom)) != 0 ||
      device.locked.count(FaultKey(narrowTo)) != 0) {
    return Fail(kErrorSharingViolation);
  }
  // Unlike for opening, share flags play no part: an open handle on either path stops the move.
  // The lock is held through MoveFile so that no handle can appear in between.
  for (const auto& [handle, open] : device.files) {
    if (open->native == nativeFrom || open->native == nativeTo) {
      return Fail(kErrorSharingViolation);
    }
  }
  int32_t error = MoveFile(narrowFrom, narrowTo, PathSpace::kDevice);
  return error == kErrorSuccess || Fail(error);
}

uint32_t RapiGetFileAttributes(const char16_t* path) {
  std::string narrow;
  std::string native;
  if (!DevicePath(path, narrow, native)) return kRapiInvalidAttributes;
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(native, error);
  if (error || !std::filesystem::exists(status)) {
    Fail(kErrorFileNotFound);
    return kRapiInvalidAttributes;
  }
  return std::filesystem::is_directory(status) ? kRapiAttributeDirectory : kRapiAttributeNormal;
}

bool RapiCreateDirectory(const char16_t* path) {
  std::string narrow;
  std::string native;
  if (!DevicePath(path, narrow, native)) return false;
  int32_t error = CreateFolder(narrow, PathSpace::kDevice);
  return error == kErrorSuccess || Fail(error);
}

bool RapiCreateShortcut(const char16_t* shortcutPath, const char16_t* target) {
  std::string text;
  if (!NarrowPath(target, text)) return Fail(kErrorInvalidParameter);
  // This call and the write and close below take the device lock themselves; the mutex is not
  // recursive, so it must not be held here.
  RapiFile file = RapiCreateFile(shortcutPath, kRapiGenericWrite, 0, kRapiCreateAlways);
  if (file == kRapiInvalidFile) return false;
  uint32_t written = 0;
  bool wrote = RapiWriteFile(file, text.data(), static_cast<uint32_t>(text.size()), &written);
  // Saved before closing, so that a failing close cannot replace the reason the write failed.
  int32_t error = t_lastError;
  RapiCloseHandle(file);
  return wrote || Fail(error);
}

int32_t RapiGetLastError() {
  return t_lastError;
}

int32_t RapiRegQueryValue(const char16_t* keyPath, const char16_t* valueName, uint32_t* type,
                          void* data, uint32_t* size) {
  std::string key;
  std::string name;
  // A null or empty value name skips the conversion, which would refuse it, and reaches the store
  // as an empty name.
  if (!NarrowPath(keyPath, key) ||
      (valueName != nullptr && *valueName != 0 && !NarrowPath(valueName, name))) {
    return kErrorInvalidParameter;
  }
  if (size == nullptr) return kErrorInvalidParameter;
  RegistryValue value;
  int32_t error = RegistryStore::Device().GetValue(key, name, &value);
  if (error != kErrorSuccess) return error;
  // A string travels as UTF-16 with its terminating 0.
  std::u16string units;
  const void* bytes = value.data.data();
  size_t length = value.data.size();
  if (value.type == kRegString) {
    // Through unsigned char, so that 0xE9 becomes U+00E9; a signed char would widen to 0xFFE9.
    for (char c : value.data) units += static_cast<char16_t>(static_cast<unsigned char>(c));
    units += u'\0';
    bytes = units.data();
    length = units.size() * sizeof(char16_t);
  }
  if (type != nullptr) *type = value.type;
  // The caller's size is kept for the comparison because *size receives the needed length next,
  // whatever the outcome. A null buffer thus asks for the size alone, and a buffer too small is
  // left untouched: a string of 7 characters needs 16 bytes.
  uint32_t room = *size;
  *size = static_cast<uint32_t>(length);
  if (data == nullptr) return kErrorSuccess;
  if (length > room) return kRapiErrorMoreData;
  std::memcpy(data, bytes, length);
  return kErrorSuccess;
}

void RapiSetCradled(bool cradled) {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  // Read only when a session starts: cradling the device later does not set the event of a session
  // already waiting.
  device.cradled = cradled;
}

void RapiSetConnectTimeoutMillis(uint32_t millis) {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  device.connectTimeoutMillis = millis;
}

void RapiSetStartFails(bool fails) {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  device.startFails = fails;
}

void RapiSetInitResult(int32_t result) {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  // Seen only by sessions started while the device is cradled. Anything but kRapiOk also keeps the
  // device folders from being made, though RapiInitEx itself still answers kRapiOk.
  device.initResult = result;
}

void RapiSetFileLocked(const std::string& devicePath, bool locked) {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  if (locked) {
    // A set, not a count: locking twice is undone by one unlock. Handles already open stay usable.
    device.locked.insert(FaultKey(devicePath));
  } else {
    device.locked.erase(FaultKey(devicePath));
  }
}

void RapiSetDeleteFails(const std::string& devicePath, bool fails) {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  if (fails) {
    device.deleteFails.insert(FaultKey(devicePath));
  } else {
    device.deleteFails.erase(FaultKey(devicePath));
  }
}

int32_t RapiOpenSessions() {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  return static_cast<int32_t>(device.sessions.size());
}

void RapiResetDevice() {
  Device& device = TheDevice();
  std::lock_guard<std::mutex> lock(device.mutex);
  device.cradled = true;
  device.startFails = false;
  device.initResult = kRapiOk;
  device.connectTimeoutMillis = kDefaultConnectTimeoutMillis;
  device.locked.clear();
  device.deleteFails.clear();
  // Event and file handles that callers still hold become invalid here. What lies in the device
  // folder and its registry stays as it is.
  for (Handle event : device.sessions) CloseHandle(event);
  device.sessions.clear();
  device.files.clear();
}

}  // namespace plat
