// The "Signature" screen, on which a customer signs an estimate or invoice with the stylus. Its
// editor (a transaction frame set) makes it with the value of the transaction's Signature field
// and opens it as its child. The box (AP_InkCtrl) shows the stored signature from the start and
// takes the strokes. Save/Exit writes the signature text into the field and saves the
// transaction through the editor; Clear wipes the box; Cancel leaves the field as it was.
//
// Writing the field: ink in the box stores its text; an empty box stores the empty text (no
// signature) only once Clear wiped it or when no signature was stored, so a stored signature
// that shows nothing (all its points outside the box) is never lost unasked. An editor whose
// edit check refuses changes gets nothing written: the box takes no ink, Clear does nothing and
// Save/Exit only closes. A save that fails keeps the screen open ("Tovalo Error" box), so the
// user may try again or cancel.
//
// The screen holds a reference on its editor while it lives; the field value is the editor's.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Status.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/transactions/AP_InkCtrl.h"

class NX_FieldValue;

constexpr uint16_t AP_IDD_SIGNATURE = 929;
constexpr uint32_t AP_IDR_SIGNATURE_MENUBAR = 931;
constexpr int32_t AP_IDC_SIGNATURE_SAVE = 1893;  // the picture at the top right, and Save/Exit
constexpr int32_t AP_IDC_SIGNATURE_BOX = 1894;
constexpr int32_t AP_CMD_SIGNATURE_CLEAR = 40110;
constexpr int32_t AP_CMD_SIGNATURE_CANCEL = 40125;
// The timer that the screen starts when it opens; its first tick stops it.
constexpr uint16_t AP_SIGNATURE_TIMER = 1234;
constexpr uint32_t AP_SIGNATURE_TIMER_MILLIS = 250;
// The fields that hold the signature text.
constexpr int32_t AP_ESTIMATE_SIGNATURE_FIELD = 7751;
constexpr int32_t AP_INVOICE_SIGNATURE_FIELD = 8168;

class AP_SignatureFrame : public NX_Frame {
  NX_DECLARE_CLASS(AP_SignatureFrame, NX_Frame)

 public:
  // The editor that opens the screen and the value of its Signature field (null: nothing is
  // written).
  AP_SignatureFrame(AP_TxnFrameSet* editor, NX_FieldValue* signature);
  ~AP_SignatureFrame() override;

  // Save/Exit, Clear and Cancel; any other command is the frame's.
  bool OnCommand(plat::WPARAM id) override;
  // The first tick of the opening timer stops it; other timers are not the screen's.
  void OnTimer(uint16_t timerId) override;
  // Attaches the box, switches ink input by the editor's edit check, shows the stored
  // signature and starts the opening timer.
  bool Init() override;
  // Detaches the box, then destroys the window as the frame does.
  void Destroy() override;

  // Writes the field by the rule above and saves the transaction when its record changed.
  // True when the screen may close; false when the save failed (the status tells why, when
  // it does).
  bool SaveSignature(NX_Status& status);

  AP_InkCtrl& Ink() { return m_ink; }

 private:
  // Whether the editor lets the transaction be changed (asked without a message).
  bool EditAllowed();
  void SaveAndExit();
  // Detaches the box and closes the screen; the object may be gone afterwards.
  void Leave();

  NX_Ptr<AP_TxnFrameSet> m_editor;
  NX_FieldValue* m_signature;  // the editor's; not owned
  AP_InkCtrl m_ink;
  bool m_cleared = false;  // Clear wiped the box since the screen opened
};

// The screen's dialog, menu bar and pictures.
void AP_AddSignatureResources(plat::HINSTANCE module);
// Registers the screen with the handheld program (start-up).
void AP_RegisterSignatureScreen();

#endif  // NX_BUILD_PDA
