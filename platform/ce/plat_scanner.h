// The bar-code scanner library of the handheld and a stand-in for it.
//
// The library: a device library ("BarRead.dll", kScannerLibraryName) that programs find at run
// time (plat_library.h) and call through the function types below. It opens a scanner device
// by name, enables it, allocates read buffers, arms one read of a label at a time that posts a
// window's message when it ends, cancels and flushes reads, and reads and writes the decoders'
// parameter blocks. Every function answers a result code: 0 success, else one of the 44 codes
// kScannerErrorFirst to kScannerErrorLast (names in ScannerResultName).
//
// The read buffer is a block of bytes the library fills; its header (little-endian 32-bit
// fields at the offsets below) gives the bytes in use counted from the block's start, the
// request id and result of the last read and the position of the label text (UTF-16LE, ending
// at the used size or at a NUL unit). While a read is armed its result is
// kScannerErrorReadPending; a cancelled read ends with kScannerErrorReadCancelled. A decoder's
// parameter block (kDecoderBlockSize bytes) starts with its allocated size and its used size.
//
// The stand-in: registered in the process's library registry only when a program or a test
// installs it; otherwise no scanner library exists, as on a device without a scanner. It has
// one device, "SCN1:". Its test hooks scan a label into the armed read, make any function fail
// with a code, give the next read a result code, and list the calls it took. While installed,
// driver scripts know the action "scan <label>".
//
// Thread safety: any thread; the window message is posted to the armed window's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/plat_win_types.h"

namespace plat {

inline constexpr const char16_t kScannerLibraryName[] = u"BarRead.dll";
inline constexpr const char16_t kScannerDeviceName[] = u"SCN1:";

// Function names and types of the library.
inline constexpr const char16_t kScnOpenName[] = u"BrOpen";
inline constexpr const char16_t kScnEnableName[] = u"BrEnable";
inline constexpr const char16_t kScnAllocBufferName[] = u"BrAllocBuffer";
inline constexpr const char16_t kScnReadLabelName[] = u"BrReadLabel";
inline constexpr const char16_t kScnCancelReadName[] = u"BrCancelRead";
inline constexpr const char16_t kScnFlushName[] = u"BrFlush";
inline constexpr const char16_t kScnDisableName[] = u"BrDisable";
inline constexpr const char16_t kScnFreeBufferName[] = u"BrFreeBuffer";
inline constexpr const char16_t kScnCloseName[] = u"BrClose";
inline constexpr const char16_t kScnGetDecoderParamsName[] = u"BrGetDecoderParams";
inline constexpr const char16_t kScnSetDecoderParamsName[] = u"BrSetDecoderParams";

using ScnOpenFn = uint32_t (*)(const char16_t* device, uint32_t* handle);
using ScnHandleFn = uint32_t (*)(uint32_t handle);  // enable, flush, disable, close
// Null when the buffer cannot be had.
using ScnAllocBufferFn = uint8_t* (*)(uint32_t textFlag, uint32_t size);
using ScnReadLabelFn = uint32_t (*)(uint32_t handle, uint8_t* buffer, HWND window, UINT message,
                                    uint32_t timeout, uint32_t* requestId);
using ScnCancelReadFn = uint32_t (*)(uint32_t handle, uint32_t requestId);
using ScnFreeBufferFn = uint32_t (*)(uint8_t* buffer);
using ScnDecoderParamsFn = uint32_t (*)(uint32_t handle, uint32_t decoder, uint8_t* block);

// The read buffer's header.
inline constexpr uint32_t kScanBufferUsedOffset = 0;
inline constexpr uint32_t kScanBufferAllocatedOffset = 4;
inline constexpr uint32_t kScanBufferTextFlagOffset = 8;
inline constexpr uint32_t kScanBufferRequestIdOffset = 12;
inline constexpr uint32_t kScanBufferResultOffset = 16;
inline constexpr uint32_t kScanBufferTextPositionOffset = 20;
// Where the label lies when the header ends before its position field.
inline constexpr uint32_t kScanBufferDefaultTextPosition = 124;

// A decoder's parameter block.
inline constexpr uint32_t kDecoderBlockSize = 100;
inline constexpr uint32_t kDecoderBlockAllocatedOffset = 0;
inline constexpr uint32_t kDecoderBlockUsedOffset = 4;

// Result codes.
inline constexpr uint32_t kScannerErrorFirst = 0xA0000001u;
inline constexpr uint32_t kScannerErrorLast = 0xA000002Cu;
inline constexpr uint32_t kScannerErrorBadHandle = 0xA0000001u;
inline constexpr uint32_t kScannerErrorBadParameter = 0xA0000002u;
inline constexpr uint32_t kScannerErrorBadBuffer = 0xA0000003u;
inline constexpr uint32_t kScannerErrorNoMemory = 0xA0000005u;
inline constexpr uint32_t kScannerErrorDeviceNotFound = 0xA0000006u;
inline constexpr uint32_t kScannerErrorAlreadyOpen = 0xA0000009u;
inline constexpr uint32_t kScannerErrorNotEnabled = 0xA000000Au;
inline constexpr uint32_t kScannerErrorHardwareFault = 0xA000000Cu;
inline constexpr uint32_t kScannerErrorDecodeFailed = 0xA0000011u;
inline constexpr uint32_t kScannerErrorBadDecoder = 0xA0000013u;
inline constexpr uint32_t kScannerErrorRequestNotFound = 0xA000001Fu;
inline constexpr uint32_t kScannerErrorReadPending = 0xA0000020u;
inline constexpr uint32_t kScannerErrorReadCancelled = 0xA0000021u;

// The name of a result code from kScannerErrorFirst to kScannerErrorLast; null for any other.
const char* ScannerResultName(uint32_t code);

// --- The stand-in ---------------------------------------------------------------------------

// The setting that asks a program to install the stand-in at start ("1").
inline constexpr const char kScannerStandInVariable[] = "TOVALO_SCANNER";
bool ScannerStandInRequested();

// Registers the stand-in (with a fresh device and no failures) and the driver's scan action;
// removing it unregisters both and frees its buffers.
void InstallScannerLibrary();
void RemoveScannerLibrary();

enum class ScannerCall {
  kOpen,
  kEnable,
  kAllocBuffer,
  kReadLabel,
  kCancelRead,
  kFlush,
  kDisable,
  kFreeBuffer,
  kClose,
  kGetDecoderParams,
  kSetDecoderParams,
};
// Every later call of the function answers the code (allocating a buffer answers null) and
// does nothing; 0 lets it work again.
void FailScannerCall(ScannerCall call, uint32_t code);
// The result the next read ends with (0: a label was read).
void SetNextReadResult(uint32_t code);
// Ends the armed read with the label (bytes widened one to one): fills its buffer and posts
// the window its message with the request id as wParam. False, and nothing happens, when no
// read is armed.
bool ScanLabel(const std::string& label);
bool IsScannerReadArmed();
// Writes the bytes over the armed read's buffer (the rest of it zero), as a faulty library
// might leave it; false when no read is armed.
bool OverwriteReadBuffer(const uint8_t* bytes, size_t size);
// The calls the stand-in took since the last time, one text each ("Open SCN1:", "Enable 1",
// "CancelRead 1 7", ...).
std::vector<std::string> TakeScannerCalls();
// The used size of a decoder's parameter block (12 when never set), and the block itself.
void SetDecoderBlockUsed(uint32_t decoder, uint32_t used);
std::vector<uint8_t> DecoderBlock(uint32_t decoder);

}  // namespace plat
