// NX_ScanMarlix: the scanner of the handheld program, over the device's scanner library
// (plat_scanner.h), whose functions it finds at their first use (LoadLibraryFunction) and keeps
// for the process. On a device without the library every call answers 0 and leaves the
// scanner closed without a word: the program runs without bar-code input.
//
// The scanner is closed at start; the first armed read opens, enables and gives it a read
// buffer (Init), and it stays open until Close (run at the end by the application object that
// owns it). At most one read is pending: arming one cancels the one before. Failures of the
// opening stay in the thread's status, so the next activation of a window tries again.
//
// The read buffer is filled by the library and read as outside data (NX_ReadScanBuffer).
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Scanner.h"
#include "NX_Common_V1/NX_WString.h"

// The size of the read buffer the scanner asks for.
constexpr uint32_t NX_SCAN_BUFFER_SIZE = 2710;

// What a read buffer of blockSize bytes holds. Every field is read within the block and the
// used size its header gives; a header that claims more than the block gives nothing (valid
// false). A used size too short for a field gives 0 for it, and the label at the default
// position when it is too short for the label's position; the label ends at the used size or at
// its NUL, whichever comes first.
struct NX_ScanBufferView {
  bool valid = false;
  uint32_t requestId = 0;
  uint32_t result = 0;
  NX_WString text;
};
NX_ScanBufferView NX_ReadScanBuffer(const uint8_t* block, uint32_t blockSize);

class NX_ScanMarlix : public NX_Scanner {
  NX_DECLARE_CLASS(NX_ScanMarlix, NX_Scanner)

 public:
  NX_ScanMarlix() = default;
  ~NX_ScanMarlix() override;

  void Init(NX_Status& status) override;
  void Close() override;
  // False while closed; else whether the last read ended with result 0.
  bool IsReadOk(uint32_t requestId, uint32_t message) override;
  NX_WString ScanText() override;
  void CancelRead() override;
  void NoteEnabled() override;
  // The library's name of the code; "Unknown scanner error '<code>'" (signed) for others.
  void ErrorText(NX_String& text, uint32_t code) override;
  uint32_t SetDecoderParam(uint32_t decoder, int32_t first, uint32_t second) override;
  void PollForScan(plat::HWND window, plat::UINT message) override;

  bool IsOpen() const { return m_handle != 0; }
  uint32_t PendingRequestId() const { return m_requestId; }

 private:
  NX_ScanBufferView ReadBuffer() const;

  uint32_t m_handle = 0;     // 0: closed
  uint32_t m_requestId = 0;  // 0: no read pending
  uint8_t* m_buffer = nullptr;
};
