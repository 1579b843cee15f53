/*
 * Drives the scanner library through functions looked up by name, and turns the buffer it fills
 * into a checked view. PollForScan is the way in: it opens the scanner through Init when needed,
 * drops the read before, and arms a new one. IsReadOk and ScanText then parse the same buffer
 * afresh at each call, so they tell its present state and keep no copy. The handle marks the
 * scanner as open and the request id marks a read as pending; Close needs both and clears them.
 */
#include "Pda/core/NX_ScanMarlix.h"

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Log.h"
#include "Pda/core/AP_FunctionLoader.h"
#include "platform/ce/plat_scanner.h"
#include "platform/os/plat_debug.h"

namespace {

// One function of the scanner library, found at its first use and kept while the library
// registry stays the same.
struct ScannerFunction {
  const char16_t* name;
  plat::FarProc address = nullptr;
  uint32_t generation = 0;

  template <typename Fn>
  Fn Get() {
    const uint32_t current = plat::LibraryGeneration();
    // A changed generation makes the kept address stale, so it is looked up again. A failed lookup
    // leaves the address null and is therefore tried again at the next call, whatever the
    // generation.
    if (!address || generation != current) {
      address = LoadLibraryFunction(plat::kScannerLibraryName, 0, name);
      generation = current;
    }
    return reinterpret_cast<Fn>(address);
  }
};

ScannerFunction g_open{plat::kScnOpenName};
ScannerFunction g_enable{plat::kScnEnableName};
ScannerFunction g_allocBuffer{plat::kScnAllocBufferName};
ScannerFunction g_readLabel{plat::kScnReadLabelName};
ScannerFunction g_cancelRead{plat::kScnCancelReadName};
ScannerFunction g_flush{plat::kScnFlushName};
ScannerFunction g_disable{plat::kScnDisableName};
ScannerFunction g_freeBuffer{plat::kScnFreeBufferName};
ScannerFunction g_close{plat::kScnCloseName};
ScannerFunction g_getDecoderParams{plat::kScnGetDecoderParamsName};
ScannerFunction g_setDecoderParams{plat::kScnSetDecoderParamsName};

// The calls: a function that cannot be found answers 0 and calls nothing (the loader has
// failed the thread's status).
uint32_t ScnOpen(const char16_t* device, uint32_t* handle) {
  auto fn = g_open.Get<plat::ScnOpenFn>();
  // The 0 of a missing function looks the same as the library's success code, so Init tells them
  // apart by the thread's status.
  return fn ? fn(device, handle) : 0;
}
uint32_t ScnHandleCall(ScannerFunction& function, uint32_t handle) {
  auto fn = function.Get<plat::ScnHandleFn>();
  return fn ? fn(handle) : 0;
}
uint8_t* ScnAllocBuffer(uint32_t textFlag, uint32_t size) {
  auto fn = g_allocBuffer.Get<plat::ScnAllocBufferFn>();
  return fn ? fn(textFlag, size) : nullptr;
}
uint32_t ScnReadLabel(uint32_t handle, uint8_t* buffer, plat::HWND window, plat::UINT message,
                      uint32_t* requestId) {
  auto fn = g_readLabel.Get<plat::ScnReadLabelFn>();
  return fn ? fn(handle, buffer, window, message, 0, requestId) : 0;
}
uint32_t ScnCancelRead(uint32_t handle, uint32_t requestId) {
  auto fn = g_cancelRead.Get<plat::ScnCancelReadFn>();
  return fn ? fn(handle, requestId) : 0;
}
uint32_t ScnFreeBuffer(uint8_t* buffer) {
  auto fn = g_freeBuffer.Get<plat::ScnFreeBufferFn>();
  return fn ? fn(buffer) : 0;
}
uint32_t ScnDecoderParams(ScannerFunction& function, uint32_t handle, uint32_t decoder,
                          uint8_t* block) {
  auto fn = function.Get<plat::ScnDecoderParamsFn>();
  return fn ? fn(handle, decoder, block) : 0;
}

// The 32-bit field at the offset when the first `limit` bytes hold it, else 0.
uint32_t FieldWithin(const uint8_t* block, uint32_t limit, uint32_t offset) {
  // The whole field must fit: with offset 16, a limit of 20 reads bytes 16 to 19, while a limit of
  // 19 gives 0.
  return limit >= offset + 4 ? GetU32LE(block + offset) : 0;
}

constexpr int32_t kDecoderFirstOffset = 12;
constexpr int32_t kDecoderSecondOffset = 16;

}  // namespace

NX_ScanBufferView NX_ReadScanBuffer(const uint8_t* block, uint32_t blockSize) {
  NX_ScanBufferView view;
  // The used size must itself lie within the block before it can be read.
  if (!block || blockSize < plat::kScanBufferUsedOffset + 4) return view;
  const uint32_t used = GetU32LE(block + plat::kScanBufferUsedOffset);
  // From here on every read is bounded by the used size, which this test keeps within the block.
  if (used > blockSize) return view;
  view.valid = true;
  view.requestId = FieldWithin(block, used, plat::kScanBufferRequestIdOffset);
  view.result = FieldWithin(block, used, plat::kScanBufferResultOffset);
  const uint32_t position = used >= plat::kScanBufferTextPositionOffset + 4
                                ? GetU32LE(block + plat::kScanBufferTextPositionOffset)
                                : plat::kScanBufferDefaultTextPosition;
  // A label position at or past the used size leaves the view valid with empty text; it also keeps
  // the subtraction in the loop from wrapping below zero.
  if (position >= used) return view;
  std::u16string text;
  // An odd last byte is left out: with position 20 and used 25, the units at 20 and 22 are read,
  // and the loop stops at 24 with one byte left.
  for (uint32_t at = position; used - at >= 2; at += 2) {
    // Low byte first: 0x41 followed by 0x00 gives the unit 0x0041.
    const char16_t unit = static_cast<char16_t>(block[at] | block[at + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  view.text = NX_WString(text.c_str(), static_cast<int32_t>(text.size()));
  return view;
}

NX_ScanMarlix::~NX_ScanMarlix() {
  Close();
}

void NX_ScanMarlix::Init(NX_Status& status) {
  if (IsOpen()) return;
  // The function lookup reports its failures here and not in the caller's status. PollForScan
  // passes this very object as the caller's status, so both may be one.
  NX_Status& loader = NX_Status::ThreadStatus();
  loader.Reset();
  uint32_t handle = 0;
  const uint32_t opened = ScnOpen(plat::kScannerDeviceName, &handle);
  // No scanner library: the program runs without scanning, and nobody is told.
  if (loader.Failed()) return;
  if (opened != 0 || handle == 0) {
    status.SetDescriptionF("NX_ScanMarlix::Init() failed - %s() failed.",
                           NX_WString(plat::kScnOpenName).ToNarrow().c_str());
    return;
  }
  // Stored before enabling, because Close does nothing without a handle and the failures below
  // rely on it to release the device.
  m_handle = handle;
  const uint32_t enabled = ScnHandleCall(g_enable, m_handle);
  if (enabled != 0) {
    Close();
    NX_String name;
    ErrorText(name, enabled);
    status.SetDescriptionF("NX_ScanMarlix::Init() failed - %s() failed. Error %s",
                           NX_WString(plat::kScnEnableName).ToNarrow().c_str(), name.c_str());
    return;
  }
  m_buffer = ScnAllocBuffer(1, NX_SCAN_BUFFER_SIZE);
  if (!m_buffer) {
    // Closed again, so the next read armed tries the whole opening again.
    Close();
    status.SetDescription("NX_ScanMarlix::Init() failed - not enough memory for buffer.");
    return;
  }
  plat::DebugOutput("Scanner initialized\n");
}

void NX_ScanMarlix::Close() {
  if (!IsOpen()) return;
  // Cancels the read this object knows of. The buffer is then asked too, since its header may
  // still show a pending read under its own request id.
  CancelRead();
  // After a failed Init there is no buffer yet; the view is then invalid and the second cancel is
  // skipped.
  const NX_ScanBufferView buffer = ReadBuffer();
  if (buffer.valid && buffer.result == plat::kScannerErrorReadPending) {
    ScnCancelRead(m_handle, buffer.requestId);
  }
  // The scanner is disabled only when the flush answered 0; the buffer and the handle are released
  // either way.
  if (ScnHandleCall(g_flush, m_handle) == 0) ScnHandleCall(g_disable, m_handle);
  if (m_buffer) ScnFreeBuffer(m_buffer);
  m_buffer = nullptr;
  ScnHandleCall(g_close, m_handle);
  // Cleared last, as each library call above needs the handle; from here a second Close, such as
  // the destructor's, does nothing.
  m_handle = 0;
}

NX_ScanBufferView NX_ScanMarlix::ReadBuffer() const {
  return m_buffer ? NX_ReadScanBuffer(m_buffer, NX_SCAN_BUFFER_SIZE) : NX_ScanBufferView();
}

// Both arguments are ignored: the answer comes from the result field in the buffer, whichever
// request is asked about.
bool NX_ScanMarlix::IsReadOk(uint32_t, uint32_t) {
  if (!IsOpen()) return false;
  const NX_ScanBufferView buffer = ReadBuffer();
  return buffer.valid && buffer.result == 0;
}

NX_WString NX_ScanMarlix::ScanText() {
  if (!IsOpen()) return NX_WString();
  return ReadBuffer().text;
}

void NX_ScanMarlix::CancelRead() {
  if (!IsOpen()) return;
  if (m_requestId != 0) {
    ScnCancelRead(m_handle, m_requestId);
    LogPrintf("Scan disabled, Req=%d", static_cast<int32_t>(m_requestId));
    m_requestId = 0;
  } else {
    LogText("Scan disabled");
  }
}

void NX_ScanMarlix::NoteEnabled() {
  if (IsOpen()) plat::DebugOutput("Scan enabled\n");
}

void NX_ScanMarlix::ErrorText(NX_String& text, uint32_t code) {
  if (const char* name = plat::ScannerResultName(code)) {
    text = name;
  } else {
    // The code is printed as signed, so 0xFFFFFFFF appears as '-1'.
    text.Format("Unknown scanner error '%d'", static_cast<int32_t>(code));
  }
}

// Reads the decoder's block, changes the wanted fields and writes the block back, so the other
// fields keep the library's values. A first of -1 or a second of 0xFFFFFFFF leaves that field as
// it was read. A failed read returns its code and writes nothing.
uint32_t NX_ScanMarlix::SetDecoderParam(uint32_t decoder, int32_t first, uint32_t second) {
  uint8_t block[plat::kDecoderBlockSize] = {};
  PutU32LE(block + plat::kDecoderBlockAllocatedOffset, plat::kDecoderBlockSize);
  const uint32_t read = ScnDecoderParams(g_getDecoderParams, m_handle, decoder, block);
  if (read != 0) return read;
  // The library's sizes are read as outside data: never past the block.
  uint32_t allocated = GetU32LE(block + plat::kDecoderBlockAllocatedOffset);
  if (allocated > plat::kDecoderBlockSize) allocated = plat::kDecoderBlockSize;
  uint32_t used = GetU32LE(block + plat::kDecoderBlockUsedOffset);
  if (first != -1 && allocated >= kDecoderFirstOffset + 4) {
    PutU32LE(block + kDecoderFirstOffset, static_cast<uint32_t>(first));
    // The used size grows to cover a field just written and never shrinks. If the library reports
    // 8 and only the second field is set, it becomes 20.
    if (used < kDecoderFirstOffset + 4) used = kDecoderFirstOffset + 4;
  }
  if (second != 0xFFFFFFFFu && allocated >= kDecoderSecondOffset + 4) {
    PutU32LE(block + kDecoderSecondOffset, second);
    if (used < kDecoderSecondOffset + 4) used = kDecoderSecondOffset + 4;
  }
  PutU32LE(block + plat::kDecoderBlockUsedOffset, used);
  return ScnDecoderParams(g_setDecoderParams, m_handle, decoder, block);
}

void NX_ScanMarlix::PollForScan(plat::HWND window, plat::UINT message) {
  NX_Status& thread = NX_Status::ThreadStatus();
  thread.Reset();
  if (IsOpen()) {
    // The old read is cancelled before the flush and the new read, so two are never pending at
    // once. CancelRead is not used here, as it would log "Scan disabled" at each new arming.
    if (m_requestId != 0) {
      ScnCancelRead(m_handle, m_requestId);
      m_requestId = 0;
    }
    ScnHandleCall(g_flush, m_handle);
  } else {
    Init(thread);
    // Also the loader's failure to find the library: nothing is armed and nothing logged.
    if (thread.Failed() || !IsOpen()) return;
  }
  thread.Reset();
  // Stays 0 when the library gives no id, which the class takes as no read pending.
  uint32_t requestId = 0;
  ScnReadLabel(m_handle, m_buffer, window, message, &requestId);
  m_requestId = requestId;
  LogPrintf("PollForScan, HWND=%08x, Req=%d", static_cast<uint32_t>(window),
            static_cast<int32_t>(m_requestId));
}
