/*
 * Plays a barcode scanner inside the process: a set of scanner functions registered as a run-time
 * library, plus calls that let a test steer and inspect them. A client opens the device, enables
 * it, allocates a buffer and arms a read with ReadLabel. ScanLabel then fills that buffer and
 * posts the client's message, which ends the read. The library functions and the test calls work
 * on one StandIn object under its lock, and the library functions log themselves there before they
 * check anything.
 */
#include "platform/ce/plat_scanner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ce/plat_library.h"
#include "platform/os/plat_debug.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_queue.h"

namespace plat {

namespace {

// Indexed by the code minus kScannerErrorFirst, so the names must stand in the order of the codes.
constexpr const char* kResultNames[] = {
    "BR_ERR_BAD_HANDLE",        "BR_ERR_BAD_PARAMETER",    "BR_ERR_BAD_BUFFER",
    "BR_ERR_BUFFER_TOO_SMALL",  "BR_ERR_NO_MEMORY",        "BR_ERR_DEVICE_NOT_FOUND",
    "BR_ERR_DEVICE_BUSY",       "BR_ERR_DEVICE_NOT_OPEN",  "BR_ERR_ALREADY_OPEN",
    "BR_ERR_NOT_ENABLED",       "BR_ERR_ALREADY_ENABLED",  "BR_ERR_HARDWARE_FAULT",
    "BR_ERR_POWER_OFF",         "BR_ERR_BATTERY_LOW",      "BR_ERR_TIMEOUT",
    "BR_ERR_NO_LABEL",          "BR_ERR_DECODE_FAILED",    "BR_ERR_BAD_SYMBOLOGY",
    "BR_ERR_BAD_DECODER",       "BR_ERR_DECODER_DISABLED", "BR_ERR_BAD_PARAM_BLOCK",
    "BR_ERR_PARAM_READ_ONLY",   "BR_ERR_TRIGGER_RELEASED", "BR_ERR_TRIGGER_BUSY",
    "BR_ERR_LASER_FAULT",       "BR_ERR_MOTOR_FAULT",      "BR_ERR_LINK_FAILED",
    "BR_ERR_DRIVER_MISSING",    "BR_ERR_DRIVER_VERSION",   "BR_ERR_QUEUE_FULL",
    "BR_ERR_REQUEST_NOT_FOUND", "BR_ERR_READ_PENDING",     "BR_ERR_READ_CANCELLED",
    "BR_ERR_READ_FAILED",       "BR_ERR_LABEL_TOO_LONG",   "BR_ERR_BAD_TEXT_FORMAT",
    "BR_ERR_FLUSH_FAILED",      "BR_ERR_NO_WINDOW",        "BR_ERR_POST_FAILED",
    "BR_ERR_BAD_STATE",         "BR_ERR_NOT_INITIALISED",  "BR_ERR_ACCESS_DENIED",
    "BR_ERR_INTERNAL",          "BR_ERR_UNKNOWN",
};
// Catches a code added without its name, or the reverse; it cannot notice two names in the wrong
// order.
static_assert(sizeof(kResultNames) / sizeof(kResultNames[0]) ==
              kScannerErrorLast - kScannerErrorFirst + 1);

constexpr uint32_t kDefaultDecoderUsed = 12;

// Writes the low byte first on any host and needs no alignment: 0x01020304 becomes 04 03 02 01.
void PutU32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The address of the first byte is what the client holds and what the buffers map is keyed by, so
// the vector must not be resized once it is handed out.
struct Buffer {
  std::vector<uint8_t> bytes;
};

// What ReadLabel was given, kept until a label arrives or the read is dropped.
struct ArmedRead {
  uint32_t handle = 0;
  uint8_t* buffer = nullptr;
  HWND window = 0;
  UINT message = 0;
  uint32_t requestId = 0;
};

// The stand-in's device and its test settings.
struct StandIn {
  std::mutex lock;
  uint32_t handle = 0;  // 0: closed
  uint32_t nextHandle = 1;
  bool enabled = false;
  std::map<uint8_t*, std::unique_ptr<Buffer>> buffers;
  bool armed = false;
  ArmedRead read;
  uint32_t nextRequestId = 1;
  // Used up by the next label that finds an armed read; 0 means the label is delivered.
  uint32_t nextReadResult = 0;
  std::map<ScannerCall, uint32_t> failures;
  std::map<uint32_t, std::vector<uint8_t>> decoders;
  std::vector<std::string> calls;

  // Also restarts the numbering, so the first open and the first read after it get number 1 again.
  // It frees the buffers, so a client's pointers into them end here. The caller holds the lock.
  void Reset() {
    handle = 0;
    nextHandle = 1;
    nextRequestId = 1;
    enabled = false;
    buffers.clear();
    armed = false;
    read = ArmedRead();
    nextReadResult = 0;
    failures.clear();
    decoders.clear();
    calls.clear();
  }
  uint32_t Failure(ScannerCall call) const {
    auto found = failures.find(call);
    return found == failures.end() ? 0 : found->second;
  }
  // Makes the block on first use, zeroed apart from its allocated and used lengths. A block keeps
  // the size kDecoderBlockSize from then on, which the copies in and out rely on. The caller holds
  // the lock.
  std::vector<uint8_t>& Decoder(uint32_t decoder) {
    std::vector<uint8_t>& block = decoders[decoder];
    if (block.empty()) {
      block.assign(kDecoderBlockSize, 0);
      PutU32(block.data() + kDecoderBlockAllocatedOffset, kDecoderBlockSize);
      PutU32(block.data() + kDecoderBlockUsedOffset, kDefaultDecoderUsed);
    }
    return block;
  }
};

StandIn& TheStandIn() {
  static StandIn* standIn = new StandIn;  // lives for the whole process
  return *standIn;
}

// For the call log only: a null text gives an empty string, and ASCII text comes through
// unchanged.
std::string Narrow(const char16_t* text) {
  std::string narrow;
  for (; text && *text; ++text) narrow += static_cast<char>(*text);
  return narrow;
}

// The code a call answers before it does anything: its scripted failure, else a bad handle.
uint32_t Check(StandIn& s, ScannerCall call, uint32_t handle) {
  if (uint32_t failure = s.Failure(call)) return failure;
  // While the device is closed s.handle is 0, so without the first test a handle of 0 would pass
  // as open.
  return handle != 0 && handle == s.handle ? 0 : kScannerErrorBadHandle;
}

uint32_t Open(const char16_t* device, uint32_t* handle) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.push_back("Open " + Narrow(device));
  if (uint32_t failure = s.Failure(ScannerCall::kOpen)) return failure;
  // A null device must be turned away before the string is built from it below.
  if (!device || !handle) return kScannerErrorBadParameter;
  if (std::u16string(device) != kScannerDeviceName) return kScannerErrorDeviceNotFound;
  if (s.handle != 0) return kScannerErrorAlreadyOpen;
  // Numbers are not reused until a reset: after open, close and open the client holds 2, and the
  // old handle 1 is refused.
  s.handle = s.nextHandle++;
  *handle = s.handle;
  return 0;
}

uint32_t Enable(uint32_t handle) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.push_back("Enable " + std::to_string(handle));
  if (uint32_t code = Check(s, ScannerCall::kEnable, handle)) return code;
  s.enabled = true;
  return 0;
}

// Answers null for a scripted failure, whose code is not passed on, and for a size that ends
// before the text position.
uint8_t* AllocBuffer(uint32_t textFlag, uint32_t size) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.push_back("AllocBuffer " + std::to_string(textFlag) + " " + std::to_string(size));
  if (s.Failure(ScannerCall::kAllocBuffer) || size < kScanBufferDefaultTextPosition) return nullptr;
  auto buffer = std::make_unique<Buffer>();
  buffer->bytes.assign(size, 0);
  uint8_t* bytes = buffer->bytes.data();
  PutU32(bytes + kScanBufferAllocatedOffset, size);
  PutU32(bytes + kScanBufferTextFlagOffset, textFlag);
  // Moving the unique_ptr leaves the bytes where they are, so the key and the returned address
  // stay valid.
  s.buffers[bytes] = std::move(buffer);
  return bytes;
}

// Arms a read and returns at once; the label comes later through ScanLabel. The timeout plays no
// part, so a read stays armed until a label, a cancel, a disable, a close, a reset or the freeing
// of its buffer ends it, or another read takes its place.
uint32_t ReadLabel(uint32_t handle, uint8_t* buffer, HWND window, UINT message, uint32_t timeout,
                   uint32_t* requestId) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.push_back("ReadLabel " + std::to_string(handle) + " " + std::to_string(message));
  // Cleared before the checks, so a refused call leaves the request id at 0.
  if (requestId) *requestId = 0;
  if (uint32_t code = Check(s, ScannerCall::kReadLabel, handle)) return code;
  if (!s.enabled) return kScannerErrorNotEnabled;
  // Only an address that AllocBuffer gave out is accepted, and this is settled before anything is
  // written through it.
  if (!s.buffers.count(buffer)) return kScannerErrorBadBuffer;
  if (!requestId) return kScannerErrorBadParameter;
  // One read at a time: a new one replaces the one armed before.
  s.armed = true;
  // No message is posted for a read that is replaced this way.
  s.read = ArmedRead{handle, buffer, window, message, s.nextRequestId++};
  *requestId = s.read.requestId;
  PutU32(buffer + kScanBufferUsedOffset, kScanBufferDefaultTextPosition);
  PutU32(buffer + kScanBufferRequestIdOffset, s.read.requestId);
  // The buffer shows the read as pending until ScanLabel or CancelRead writes the outcome.
  PutU32(buffer + kScanBufferResultOffset, kScannerErrorReadPending);
  PutU32(buffer + kScanBufferTextPositionOffset, kScanBufferDefaultTextPosition);
  (void)timeout;
  return 0;
}

uint32_t CancelRead(uint32_t handle, uint32_t requestId) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.push_back("CancelRead " + std::to_string(handle) + " " + std::to_string(requestId));
  if (uint32_t code = Check(s, ScannerCall::kCancelRead, handle)) return code;
  // The id must be that of the armed read: once read 2 has replaced read 1, cancelling 1 is
  // refused and 2 stays armed.
  if (!s.armed || s.read.requestId != requestId) return kScannerErrorRequestNotFound;
  s.armed = false;
  // The outcome is told through the buffer alone; no message is posted.
  PutU32(s.read.buffer + kScanBufferResultOffset, kScannerErrorReadCancelled);
  return 0;
}

// Flush, Disable and Close.
uint32_t Flush(uint32_t handle) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.push_back("Flush " + std::to_string(handle));
  // Nothing is changed: an armed read stays armed.
  return Check(s, ScannerCall::kFlush, handle);
}

uint32_t Disable(uint32_t handle) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.push_back("Disable " + std::to_string(handle));
  if (uint32_t code = Check(s, ScannerCall::kDisable, handle)) return code;
  s.enabled = false;
  // The read is dropped without a message or a result in its buffer. The handle stays open, but
  // after the next Enable the client has to arm a new read.
  s.armed = false;
  return 0;
}

// Takes no device handle, so a buffer can still be freed after Close.
uint32_t FreeBuffer(uint8_t* buffer) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.push_back("FreeBuffer");
  if (uint32_t failure = s.Failure(ScannerCall::kFreeBuffer)) return failure;
  if (!s.buffers.count(buffer)) return kScannerErrorBadBuffer;
  // Without this, the next label would go to a read whose buffer is gone.
  if (s.armed && s.read.buffer == buffer) s.armed = false;
  s.buffers.erase(buffer);
  return 0;
}

// Ends the handle and the armed read; buffers and decoder blocks outlive it, until FreeBuffer or a
// reset.
uint32_t Close(uint32_t handle) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.push_back("Close " + std::to_string(handle));
  if (uint32_t code = Check(s, ScannerCall::kClose, handle)) return code;
  s.handle = 0;
  s.enabled = false;
  s.armed = false;
  return 0;
}

uint32_t GetDecoderParams(uint32_t handle, uint32_t decoder, uint8_t* block) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.push_back("GetDecoderParams " + std::to_string(decoder));
  if (uint32_t code = Check(s, ScannerCall::kGetDecoderParams, handle)) return code;
  if (!block) return kScannerErrorBadParameter;
  const std::vector<uint8_t>& stored = s.Decoder(decoder);
  // Copies the full kDecoderBlockSize bytes, so the client's block must have room for that many,
  // whatever lengths it states.
  std::memcpy(block, stored.data(), stored.size());
  return 0;
}

uint32_t SetDecoderParams(uint32_t handle, uint32_t decoder, uint8_t* block) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.calls.push_back("SetDecoderParams " + std::to_string(decoder));
  if (uint32_t code = Check(s, ScannerCall::kSetDecoderParams, handle)) return code;
  if (!block) return kScannerErrorBadParameter;
  std::vector<uint8_t>& stored = s.Decoder(decoder);
  // Takes the whole block as it is, its length fields included, so the next GetDecoderParams
  // returns the same bytes.
  std::memcpy(stored.data(), block, stored.size());
  return 0;
}

// The cast drops the signature; a caller must cast the address back to the function's exact type
// before calling it.
template <typename Function>
LibraryExport Export(const char16_t* name, uint16_t ordinal, Function function) {
  return LibraryExport{name, ordinal, reinterpret_cast<FarProc>(function)};
}

// The script verb's answer: empty when the label reached a read, otherwise the text of the
// problem.
std::string ScanAction(const std::string& label) {
  return ScanLabel(label) ? std::string() : "scan dropped, no read is armed: " + label;
}

}  // namespace

const char* ScannerResultName(uint32_t code) {
  if (code < kScannerErrorFirst || code > kScannerErrorLast) return nullptr;
  return kResultNames[code - kScannerErrorFirst];
}

bool ScannerStandInRequested() {
  const char* value = std::getenv(kScannerStandInVariable);
  // Only the exact value "1" counts; "true", an empty value or an unset variable does not.
  return value && std::strcmp(value, "1") == 0;
}

void InstallScannerLibrary() {
  {
    // Starts from a clean state before the library can be found. The block ends the lock here, so
    // it is not held while the registry takes its own.
    StandIn& s = TheStandIn();
    std::lock_guard<std::mutex> hold(s.lock);
    s.Reset();
  }
  RegisterLibrary(
      kScannerLibraryName,
      {Export(kScnOpenName, 1, &Open), Export(kScnEnableName, 2, &Enable),
       Export(kScnAllocBufferName, 3, &AllocBuffer), Export(kScnReadLabelName, 4, &ReadLabel),
       Export(kScnCancelReadName, 5, &CancelRead), Export(kScnFlushName, 6, &Flush),
       Export(kScnDisableName, 7, &Disable), Export(kScnFreeBufferName, 8, &FreeBuffer),
       Export(kScnCloseName, 9, &Close), Export(kScnGetDecoderParamsName, 10, &GetDecoderParams),
       Export(kScnSetDecoderParamsName, 11, &SetDecoderParams)});
  AddDriverScriptVerb("scan", &ScanAction);
}

void RemoveScannerLibrary() {
  // The ways in are closed before the state is cleared. A function address resolved earlier can
  // still be called; with the device closed by the reset, an old handle is refused.
  RemoveDriverScriptVerb("scan");
  UnregisterLibrary(kScannerLibraryName);
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.Reset();
}

void FailScannerCall(ScannerCall call, uint32_t code) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  if (code == 0) {
    s.failures.erase(call);
  } else {
    s.failures[call] = code;
  }
}

// Applies to one label. A label dropped because no read is armed does not use it up.
void SetNextReadResult(uint32_t code) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  s.nextReadResult = code;
}

// Completes the armed read: the state and the buffer are settled under the lock, then the client's
// window is told. Answers false, and changes nothing, when no read is armed.
bool ScanLabel(const std::string& label) {
  ArmedRead read;
  {
    StandIn& s = TheStandIn();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.armed) {
      DebugOutput(("Scanner: no read is armed, label dropped: " + label + "\n").c_str());
      return false;
    }
    read = s.read;
    // One read takes one label; the client must call ReadLabel again for the next.
    s.armed = false;
    uint8_t* buffer = read.buffer;
    const uint32_t size = static_cast<uint32_t>(s.buffers[buffer]->bytes.size());
    const uint32_t result = s.nextReadResult;
    s.nextReadResult = 0;
    uint32_t used = kScanBufferDefaultTextPosition;
    // With a nonzero result no text is written, and the used length stays at the text position.
    if (result == 0) {
      for (unsigned char byte : label) {
        // With 6 bytes after the text position, "ABC" is cut to "AB": two units take 4 bytes and
        // the NUL the last 2.
        if (used + 4 > size) break;  // room for this unit and the NUL
        // Each byte of the label becomes one 16-bit unit, low byte first, so a character of
        // several bytes becomes several units.
        buffer[used] = byte;
        buffer[used + 1] = 0;
        used += 2;
      }
      buffer[used] = 0;
      buffer[used + 1] = 0;
      used += 2;
    }
    PutU32(buffer + kScanBufferUsedOffset, used);
    PutU32(buffer + kScanBufferResultOffset, result);
  }
  // Posted after the buffer is complete and the lock released. It carries the request id, by which
  // the client can tell which read ended.
  PostMessage(read.window, read.message, read.requestId, 0);
  return true;
}

bool IsScannerReadArmed() {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.armed;
}

// Replaces the armed read's whole buffer, header fields included: zeros first, then as many of the
// bytes as fit. The read stays armed and no message is posted.
bool OverwriteReadBuffer(const uint8_t* bytes, size_t size) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.armed) return false;
  std::vector<uint8_t>& block = s.buffers[s.read.buffer]->bytes;
  std::fill(block.begin(), block.end(), 0);
  if (bytes && size) std::memcpy(block.data(), bytes, size < block.size() ? size : block.size());
  return true;
}

std::vector<std::string> TakeScannerCalls() {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  std::vector<std::string> calls;
  // The swap leaves the log empty, so each call answers only what was logged since the last one.
  calls.swap(s.calls);
  return calls;
}

void SetDecoderBlockUsed(uint32_t decoder, uint32_t used) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  // Changes the used length alone, making the block first if the decoder has none yet.
  PutU32(s.Decoder(decoder).data() + kDecoderBlockUsedOffset, used);
}

std::vector<uint8_t> DecoderBlock(uint32_t decoder) {
  StandIn& s = TheStandIn();
  std::lock_guard<std::mutex> hold(s.lock);
  // Returned as a copy made under the lock, so later calls do not change it.
  return s.Decoder(decoder);
}

}  // namespace plat
