/*
 * Runs a screen with a box for stylus ink and carries the result back to the transaction's
 * signature field. Init draws the stored text into the box; SaveAndExit has SaveSignature write
 * the field and save through the editor, and Leave then closes the screen. EditAllowed guards
 * drawing, clearing and saving alike.
 */
#include "Pda/transactions/AP_SignatureFrame.h"

#ifdef NX_BUILD_PDA

#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_Screens.h"
#include "platform/win/plat_controls.h"

namespace {

constexpr int32_t kUnnumbered = -1;
constexpr uint32_t kCloseBitmap = 846;  // the close picture the screens share
constexpr uint32_t kTitleBitmap = 932;
constexpr uint32_t kBoxBitmap = 933;

}  // namespace

AP_SignatureFrame::AP_SignatureFrame(AP_TxnFrameSet* editor, NX_FieldValue* signature)
    : NX_Frame(AP_IDD_SIGNATURE, false, false), m_editor(editor), m_signature(signature),
      m_ink(this) {
  SetMenuBarId(AP_IDR_SIGNATURE_MENUBAR);
  SetTitle("Signature");
}

AP_SignatureFrame::~AP_SignatureFrame() = default;

bool AP_SignatureFrame::Init() {
  m_ink.Attach(GetControl(AP_IDC_SIGNATURE_BOX));
  m_ink.Enable(EditAllowed());
  // Shown before the screen takes any command, so Save/Exit never takes a stored signature
  // that is not drawn yet for an empty box. The box draws it again after every paint.
  if (m_signature && !m_signature->Text().IsEmpty()) m_ink.SetFromText(m_signature->Text());
  SetTimer(AP_SIGNATURE_TIMER, AP_SIGNATURE_TIMER_MILLIS);
  return NX_Frame::Init();
}

void AP_SignatureFrame::OnTimer(uint16_t timerId) {
  if (timerId == AP_SIGNATURE_TIMER) KillTimer(AP_SIGNATURE_TIMER);
}

void AP_SignatureFrame::Destroy() {
  m_ink.Detach();
  NX_Frame::Destroy();
}

bool AP_SignatureFrame::OnCommand(plat::WPARAM id) {
  switch (id) {
    case AP_IDC_SIGNATURE_SAVE:
      SaveAndExit();
      return true;
    case AP_CMD_SIGNATURE_CLEAR:
      if (EditAllowed()) {
        m_ink.Clear();
        // Stays set for the life of the screen; strokes drawn after a Clear still win, because
        // SaveSignature looks at the ink first.
        m_cleared = true;
      }
      return true;
    case AP_CMD_SIGNATURE_CANCEL:
      Leave();
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

bool AP_SignatureFrame::SaveSignature(NX_Status& status) {
  if (!m_signature || !EditAllowed()) return true;
  // Ink is tested first, then the reasons to store an empty text. With a stored signature, no ink
  // in the box and no Clear, neither branch runs and the field keeps its text.
  if (m_ink.InkCount() > 0) {
    m_signature->SetString(m_ink.ToText());
  } else if (m_cleared || m_signature->Text().IsEmpty()) {
    m_signature->SetString(NX_String());
  }
  NX_BoundRecordset* document = m_editor->GetDocument();
  // Without a changed record there is nothing to save, which counts as success.
  if (!document || !document->IsChanged()) return true;
  return m_editor->Save(status);
}

// Asked anew on each use, while the box is switched only once in Init. A null editor counts as a
// refusal, so SaveSignature may use m_editor after this check.
bool AP_SignatureFrame::EditAllowed() {
  return m_editor && m_editor->CanEdit(false);
}

void AP_SignatureFrame::SaveAndExit() {
  if (EditAllowed()) {
    NX_Status status;
    const bool saved = SaveSignature(status);
    if (!status.IsGood()) {
      MessageBox(status.Description().c_str(), "Tovalo Error", NX_MB_OK);
      return;
    }
    // A false result without a failed status also keeps the screen open, but without a message.
    if (!saved) return;
  }
  Leave();
}

void AP_SignatureFrame::Leave() {
  // Has to come before Close, after which the box may no longer exist.
  m_ink.Detach();
  Close(0);
}

void AP_AddSignatureResources(plat::HINSTANCE module) {
  plat::AddDialogResource(
      module, AP_IDD_SIGNATURE,
      NX_HandheldDialogDlu(
          160, 167,
          {NX_ControlDlu(plat::kButtonClass, AP_IDC_SIGNATURE_SAVE, "",
                         plat::BS_PUSHBUTTON | plat::BS_BITMAP, 146, 2, 11, 10, kCloseBitmap),
           NX_ControlDlu(plat::kStaticClass, kUnnumbered, "", plat::SS_BITMAP, 0, 0, 160, 14,
                         kTitleBitmap),
           NX_ControlDlu(plat::kStaticClass, AP_IDC_SIGNATURE_BOX, "", plat::SS_BITMAP, 13, 38,
                         133, 62, kBoxBitmap)}));
  int32_t width = 0, height = 0;
  // The close picture is shared, so it is added only if the module does not have it yet.
  if (!plat::FindBitmapResource(module, kCloseBitmap, &width, &height)) {
    plat::AddBitmapResource(module, kCloseBitmap, 16, 16);
  }
  plat::AddBitmapResource(module, kTitleBitmap, 240, 22);
  plat::AddBitmapResource(module, kBoxBitmap, 200, 100);
  // Save/Exit has the same id as the picture button, so both reach one case in OnCommand.
  plat::AddMenuBarResource(
      module, AP_IDR_SIGNATURE_MENUBAR,
      {{{static_cast<uint32_t>(AP_IDC_SIGNATURE_SAVE), 0, "Save/Exit", -1},
        {static_cast<uint32_t>(AP_CMD_SIGNATURE_CLEAR), 0, "Clear", -1},
        {static_cast<uint32_t>(AP_CMD_SIGNATURE_CANCEL), 0, "Cancel", -1}}});
}

void AP_RegisterSignatureScreen() {
  NX_ScreenInfo screen;
  screen.name = "AP_SignatureFrame";
  screen.dialogId = AP_IDD_SIGNATURE;
  screen.menuBarId = AP_IDR_SIGNATURE_MENUBAR;
  screen.controls = {{AP_IDC_SIGNATURE_SAVE, plat::kButtonClass},
                     {AP_IDC_SIGNATURE_BOX, plat::kStaticClass}};
  screen.commands = {AP_IDC_SIGNATURE_SAVE, AP_CMD_SIGNATURE_CLEAR, AP_CMD_SIGNATURE_CANCEL};
  AP_AddScreen(&AP_AddSignatureResources, screen);
}

#endif  // NX_BUILD_PDA
