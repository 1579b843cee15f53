/*
 * Brings failures into one set of numbers: errno values go in, ErrorCode numbers come out, and a
 * table supplies their English text. ErrorFromErrno is a plain switch and SystemErrorText a search
 * of the table; neither touches the stored last error. That value is kept apart, one per thread,
 * and changes only through SetLastError, so translating an errno does not record it.
 */
#include "platform/os/plat_error.h"

#include <cerrno>

namespace plat {

namespace {

struct ErrorText {
  int32_t code;
  const char* text;
};

// The order of the rows carries no meaning, since the lookup compares codes one by one. A code
// added to ErrorCode needs a row here too, or its text comes out empty.
constexpr ErrorText kTexts[] = {
    {kErrorSuccess, "The operation completed successfully."},
    {kErrorInvalidFunction, "Incorrect function."},
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorPathNotFound, "The system cannot find the path specified."},
    {kErrorTooManyOpenFiles, "The system cannot open the file."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorInvalidData, "The data is invalid."},
    {kErrorNotEnoughMemory, "Not enough storage is available to process this command."},
    {kErrorNotSameDevice, "The system cannot move the file to a different disk drive."},
    {kErrorWriteProtect, "The media is write protected."},
    {kErrorSharingViolation,
     "The process cannot access the file because it is being used by another process."},
    {kErrorLockViolation,
     "The process cannot access the file because another process has locked a portion of "
     "the file."},
    {kErrorHandleEof, "Reached the end of the file."},
    {kErrorNotSupported, "The request is not supported."},
    {kErrorBadNetPath, "The network path was not found."},
    {kErrorFileExists, "The file exists."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorBrokenPipe, "The pipe has been ended."},
    {kErrorDiskFull, "There is not enough space on the disk."},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {kErrorModNotFound, "The specified module could not be found."},
    {kErrorProcNotFound, "The specified procedure could not be found."},
    {kErrorDirNotEmpty, "The directory is not empty."},
    {kErrorBusy, "The requested resource is in use."},
    {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
    {kErrorBadExeFormat, "The file is not a program this system can run."},
    {kErrorFilenameTooLong, "The filename or extension is too long."},
    {kErrorWaitTimeout, "The wait operation timed out."},
    {kErrorNoMoreItems, "No more data is available."},
    {kErrorDirectory, "The directory name is invalid."},
    {kErrorBadDb, "The configuration registry database is corrupt."},
    {kErrorIoDevice, "The request could not be performed because of an I/O device error."},
    {kErrorNotFound, "Element not found."},
    {kErrorCancelled, "The operation was canceled by the user."},
    {kErrorTimeout, "This operation returned because the timeout period expired."},
    {kErrorResourceTypeNotFound, "The specified resource type cannot be found in the image file."},
    {kErrorResourceNameNotFound, "The specified resource name cannot be found in the image file."},
    {kErrorCantResolveFilename, "The name of the file cannot be resolved by the system."},
};

}  // namespace

// Scans from the top and stops at the first row with the code, so 5 gives "Access is denied.". An
// unknown number gives an empty string, and a caller that shows the text needs wording of its own
// for that case.
std::string SystemErrorText(int32_t code) {
  for (const ErrorText& entry : kTexts) {
    if (entry.code == code) return entry.text;
  }
  return std::string();
}

// Several errno values share one result, so the translation cannot be reversed: EACCES and EPERM
// both become 5. Pass the errno of the failing call itself, because a later call may change it.
int32_t ErrorFromErrno(int errnoValue) {
  // One line per error reads as the table it is.
  // clang-format off
  switch (errnoValue) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EROFS: return kErrorWriteProtect;
    case EXDEV: return kErrorNotSameDevice;
    case ETXTBSY: return kErrorSharingViolation;
    // A caller that wants kErrorFileExists has to test for EEXIST before coming here, as
    // CopyNative does.
    case EEXIST: return kErrorAlreadyExists;
    case ENOEXEC: return kErrorBadExeFormat;
    case EINVAL: return kErrorInvalidParameter;
    case EPIPE: return kErrorBrokenPipe;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case EBUSY: return kErrorBusy;
    case EISDIR: return kErrorDirectory;
    case ETIMEDOUT: return kErrorTimeout;
    // On Linux EOPNOTSUPP has this same value, so a case of its own would not compile.
    case ENOTSUP: return kErrorNotSupported;
    case EIO: return kErrorIoDevice;
    case ELOOP: return kErrorCantResolveFilename;
    // An errno without a case still gives a non-zero code, so it cannot pass for success.
    default: return kErrorInvalidFunction;
  }
  // clang-format on
}

namespace {
thread_local int32_t t_lastError = kErrorSuccess;
}  // namespace

void SetLastError(int32_t code) {
  t_lastError = code;
}

int32_t GetLastError() {
  return t_lastError;
}

}  // namespace plat
