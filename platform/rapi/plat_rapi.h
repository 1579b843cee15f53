// The remote API to a cradled handheld, through which the desktop programs install files on
// the device. The device is this machine's handheld folder: its files are the device root's
// (plat_folders.h), named by device paths, backslash paths from the device's root mapped by
// NativePath in PathSpace::kDevice (plat_path.h; ".." never leaves the root, names match
// without regard to case); its registry is the handheld's own store (RegistryStore::Device).
//
// A session starts asynchronously (RapiInitEx): while the device is cradled the init event is
// set at once together with the init result, and a device that answers has the folders a
// handheld has from the start (\Windows with "Start Menu\Programs", \Program Files,
// \My Documents), made when missing; while it is absent the event is never set and
// the caller's wait runs into its time-out, RapiConnectTimeoutMillis (2000 ms unless a test
// shortens it). The device is cradled unless a test takes it away.
//
// Results keep the numbers of the interface the system was written against: HRESULTs for the
// session calls, error numbers of plat_error.h (RapiGetLastError) for the others.
//
// Faults for tests: the start can fail, the init can answer an error, a device file can be
// locked (opening or deleting it fails with kErrorSharingViolation, as for a running program)
// and deleting a file can fail (kErrorAccessDenied).
//
// Thread safety: every function may be called from any thread; the last error is per thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/plat_handle.h"

namespace plat {

// Session results (HRESULTs).
constexpr int32_t kRapiOk = 0;
constexpr int32_t kRapiFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kRapiInvalidArgument = static_cast<int32_t>(0x80070057);
// The value of a registry read that did not fit the caller's buffer.
constexpr int32_t kRapiErrorMoreData = 234;

// The asynchronous start of a session: the caller fills the size (kRapiInitSize); the layer
// answers the event that is set when the device has answered, and the init result then.
constexpr uint32_t kRapiInitSize = 12;
struct RapiInit {
  uint32_t size = kRapiInitSize;
  Handle initEvent = kInvalidHandle;
  int32_t initResult = kRapiOk;
};

// Starts a session. kRapiFail when the start fails, kRapiInvalidArgument for a bad block.
// The layer owns the event; it is closed by RapiUninit.
int32_t RapiInitEx(RapiInit* init);
// Ends the session started last.
int32_t RapiUninit();

// The time-out for the device's answer.
uint32_t RapiConnectTimeoutMillis();

// Device files. Access, sharing and creation numbers are the interface's own.
using RapiFile = intptr_t;
constexpr RapiFile kRapiInvalidFile = -1;
constexpr uint32_t kRapiGenericRead = 0x80000000u;
constexpr uint32_t kRapiGenericWrite = 0x40000000u;
constexpr uint32_t kRapiShareRead = 0x1;
constexpr uint32_t kRapiShareWrite = 0x2;
constexpr uint32_t kRapiCreateAlways = 2;  // creates or empties
constexpr uint32_t kRapiOpenExisting = 3;
constexpr uint32_t kRapiOpenAlways = 4;  // opens or creates
constexpr uint32_t kRapiFileBegin = 0;
constexpr uint32_t kRapiFileEnd = 2;
constexpr uint32_t kRapiInvalidAttributes = 0xFFFFFFFFu;
constexpr uint32_t kRapiAttributeDirectory = 0x10;
constexpr uint32_t kRapiAttributeNormal = 0x80;

// Opens a device file; kRapiInvalidFile and the last error on failure. Opens of one file
// stand side by side only when each shares (kRapiShareRead, kRapiShareWrite) the access the
// other asked for; otherwise the later one fails with kErrorSharingViolation.
RapiFile RapiCreateFile(const char16_t* path, uint32_t access, uint32_t shareMode,
                        uint32_t disposition);
bool RapiReadFile(RapiFile file, void* buffer, uint32_t count, uint32_t* read);
bool RapiWriteFile(RapiFile file, const void* data, uint32_t count, uint32_t* written);
// Moves to offset bytes from the start or the end (kRapiFileBegin, kRapiFileEnd).
bool RapiSetFilePointer(RapiFile file, int64_t offset, uint32_t method);
bool RapiCloseHandle(RapiFile file);
bool RapiDeleteFile(const char16_t* path);
// Moves (renames) a device file; an existing destination is not replaced (kErrorAlreadyExists).
// A locked or open file at either path fails it with kErrorSharingViolation.
bool RapiMoveFile(const char16_t* from, const char16_t* to);
// kRapiAttributeDirectory, kRapiAttributeNormal, or kRapiInvalidAttributes when there is
// nothing at the path.
uint32_t RapiGetFileAttributes(const char16_t* path);
// Creates one folder; its parent must exist. An existing one fails with kErrorAlreadyExists.
bool RapiCreateDirectory(const char16_t* path);
// Creates a shortcut: a small text file at the shortcut path holding the target text as it
// is given (the caller quotes it).
bool RapiCreateShortcut(const char16_t* shortcutPath, const char16_t* target);
// The error number of the calling thread's last failed call.
int32_t RapiGetLastError();

// Reads a value of the device registry. The key path starts with its root name
// ("HKEY_LOCAL_MACHINE\Ident"). A string is answered as UTF-16 units with a terminating 0, a
// number as four bytes. *size holds the buffer's size and receives the value's; a buffer too
// small gives kRapiErrorMoreData. Answers an error number: kErrorFileNotFound for a missing
// key or value.
int32_t RapiRegQueryValue(const char16_t* keyPath, const char16_t* valueName, uint32_t* type,
                          void* data, uint32_t* size);

// The device, as tests set it up.
void RapiSetCradled(bool cradled);
void RapiSetConnectTimeoutMillis(uint32_t millis);
void RapiSetStartFails(bool fails);
void RapiSetInitResult(int32_t result);
// Locks a device file, or makes deleting it fail; false clears the fault.
void RapiSetFileLocked(const std::string& devicePath, bool locked);
void RapiSetDeleteFails(const std::string& devicePath, bool fails);
// Sessions started and not ended.
int32_t RapiOpenSessions();
// Back to a cradled device without faults; ends every session and closes every file.
void RapiResetDevice();

}  // namespace plat
