// Error numbers of the platform layer. Failures are reported with the Windows error numbers the
// system was written against (callers compare them by value), translated from errno here.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

enum ErrorCode : int32_t {
  kErrorSuccess = 0,
  kErrorInvalidFunction = 1,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorInvalidData = 13,
  kErrorNotEnoughMemory = 8,
  kErrorNotSameDevice = 17,
  kErrorWriteProtect = 19,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorHandleEof = 38,
  kErrorNotSupported = 50,
  kErrorBadNetPath = 53,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorBrokenPipe = 109,
  kErrorDiskFull = 112,
  kErrorInsufficientBuffer = 122,
  kErrorInvalidName = 123,
  kErrorModNotFound = 126,
  kErrorProcNotFound = 127,
  kErrorDirNotEmpty = 145,
  kErrorBusy = 170,
  kErrorAlreadyExists = 183,
  kErrorBadExeFormat = 193,
  kErrorFilenameTooLong = 206,
  kErrorWaitTimeout = 258,
  kErrorNoMoreItems = 259,
  kErrorDirectory = 267,
  kErrorBadDb = 1009,
  kErrorIoDevice = 1117,
  kErrorCancelled = 1223,
  kErrorNotFound = 1168,
  kErrorTimeout = 1460,
  kErrorResourceTypeNotFound = 1813,
  kErrorResourceNameNotFound = 1814,
  kErrorCantResolveFilename = 1921,
};

// The text for an error number; empty when the layer has none.
std::string SystemErrorText(int32_t code);

// The error number for an errno value.
int32_t ErrorFromErrno(int errnoValue);

// The calling thread's last error, as calls that answer only a flag leave it (CreateProcessW).
void SetLastError(int32_t code);
int32_t GetLastError();

}  // namespace plat
