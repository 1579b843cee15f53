// NX_Scanner: the bar-code scanner as the window objects see it. A window that takes reads asks
// the scanner to deliver them to its handle as a message (PollForScan); when the message comes
// it asks whether the read succeeded (IsReadOk with the request id the message carries) and
// takes the text, then arms the next read.
//
// This base is the null scanner: it does nothing, never has a read and its text is empty. The
// desktop programs' application object owns one of these, so the scanner messages have no
// effect there; the handheld program's application object owns a scanner that drives the
// device's scanner library (NX_ScanMarlix).
//
// Threads: used on the user-interface thread only.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_WString.h"
#include "platform/win/plat_win_types.h"

class NX_Scanner : public NX_Object {
  NX_DECLARE_CLASS(NX_Scanner, NX_Object)

 public:
  // Opens and prepares the scanner once.
  virtual void Init(NX_Status& status) {}
  virtual void Close() {}
  // The scanner's event message (0x403) reached a window that takes reads.
  virtual void OnScanEvent() {}
  // Whether the read that the message with this request id ended succeeded.
  virtual bool IsReadOk(uint32_t requestId, uint32_t message) { return false; }
  // The text of the last read.
  virtual NX_WString ScanText() { return NX_WString(); }
  // Cancels the pending read: no more reads are delivered.
  virtual void CancelRead() {}
  virtual void NoteEnabled() {}
  // The name of one of the scanner library's result codes.
  virtual void ErrorText(NX_String& text, uint32_t code) { text.Empty(); }
  // Sets up to two parameters of a decoder (-1 and 0xFFFFFFFF leave one as it is); answers
  // the scanner library's result code.
  virtual uint32_t SetDecoderParam(uint32_t decoder, int32_t first, uint32_t second) { return 0; }
  // Arms one read; its result reaches the window as the message.
  virtual void PollForScan(plat::HWND window, plat::UINT message) {}
};
