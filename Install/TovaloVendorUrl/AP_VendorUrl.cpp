/*
 * Edits the address resource of a setup program through one modal dialog. AP_VendorUrlMain checks
 * for a running instance, sets the path and calls UpdateSetupVendorUrl, which reads the old
 * address, shows the dialog and writes only if the text differs. Reading and writing share one
 * path and one open file, so the path has to be set first, and the file is closed again before an
 * update begins. Failures travel in the NX_Status passed along: each step is followed by a check
 * that skips the rest, and AP_VendorUrlMain shows the description at the end.
 */
#include "Install/TovaloVendorUrl/AP_VendorUrl.h"

#include <strings.h>

#include <cstring>
#include <memory>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_launcher.h"
#include "platform/os/plat_resources.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace {

// The setup program of this run; "loaded" while its file is open for reading.
struct SetupProgram {
  std::string path;
  // Null while nothing is loaded. It is filled after Open has succeeded, so a file found here can
  // be searched at once.
  std::unique_ptr<plat::ResourceFile> file;
};

// The static is built on the first call and lives until the process ends, which lets the path and
// the open file carry over between the separate functions below.
SetupProgram& Setup() {
  static SetupProgram setup;
  return setup;
}

// A failure of the reading side (its texts misspell GetLastError, as they always have).
void FailRead(NX_Status& status, const char* what, int32_t error) {
  NX_String text;
  text.Format("%s GetLAstError: %d", what, static_cast<int>(error));
  status.SetDescription(text.c_str());
}

// Joins the text and the number, as in "BeginUpdateResource Failed GetLastError: 32". The callers
// go by status.Failed() afterwards, so setting the description is how a failure is signalled.
void FailWrite(NX_Status& status, const char* what, int32_t error) {
  NX_String text;
  text.Format("%s GetLastError: %d", what, static_cast<int>(error));
  status.SetDescription(text.c_str());
}

// Only web addresses are opened by Test URL: anything else could name a program or a file.
bool IsWebAddress(const char* text) {
  return strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0;
}

plat::DialogItemTemplate Item(const char* className, int32_t id, const char* text, uint32_t style,
                              int32_t x, int32_t y, int32_t width, int32_t height) {
  plat::DialogItemTemplate item;
  item.className = className;
  item.id = id;
  item.text = text;
  item.style = style;
  item.x = x;
  item.y = y;
  item.cx = width;
  item.cy = height;
  return item;
}

}  // namespace

// Has to run before the dialog is shown, because AP_VendorUrlDlg names its template by the id
// registered here.
void AP_AddVendorUrlResources(plat::HINSTANCE module) {
  plat::DialogTemplate dialog;
  dialog.caption = AP_kVendorUrlTitle;
  dialog.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION | plat::DS_MODALFRAME |
                 plat::DS_SETFOREGROUND | plat::DS_CENTER;
  dialog.cx = 420;
  dialog.cy = 170;
  dialog.items = {
      Item(plat::kStaticClass, AP_IDC_VENDOR_URL_USE,
           "The text (a Url) entered here will be 'embedded' into the Tovalo Setup.exe "
           "application.",
           0, 10, 10, 400, 30),
      Item(plat::kStaticClass, AP_IDC_VENDOR_URL_HELP,
           "After installation this Url is presented on the TovaloAdmin Help screen.", 0, 10, 42,
           400, 16),
      Item(plat::kEditClass, AP_IDC_VENDOR_URL, "", plat::WS_TABSTOP | plat::ES_AUTOHSCROLL, 10,
           70, 400, 20),
      Item(plat::kButtonClass, plat::IDOK, "OK", plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 10,
           130, 80, 24),
      Item(plat::kButtonClass, plat::IDCANCEL, "Cancel", plat::WS_TABSTOP, 100, 130, 80, 24),
      Item(plat::kButtonClass, AP_IDC_TEST_URL, "Test URL", plat::WS_TABSTOP, 330, 130, 80, 24),
  };
  plat::AddDialogResource(module, AP_IDD_VENDOR_URL, std::move(dialog));
}

// --- AP_ModalDlg ----------------------------------------------------------------------------

AP_ModalDlg::AP_ModalDlg(uint16_t dialogId) : NX_Frame(dialogId, false, false) {}

bool AP_ModalDlg::OnCommand(plat::WPARAM id) {
  // The low 16 bits hold the control's id; the bits above them are masked off so that they cannot
  // spoil the comparison.
  const int32_t command = static_cast<int32_t>(id & 0xFFFF);
  if (command == plat::IDOK || command == plat::IDCANCEL) EndModal(command);
  return true;
}

void AP_ModalDlg::Close(int32_t argument) {
  NX_Frame* current = NX_Frame::CurrentFrame();
  // Without a current frame the handle is 0 and only the base class's Close runs. The IsWindow
  // test covers a dialog whose window has already gone.
  const plat::HWND dialog = current ? current->GetChildDialog() : 0;
  if (dialog && plat::IsWindow(dialog)) {
    plat::ShowWindow(dialog, plat::SW_HIDE);
    plat::DestroyWindow(dialog);
  }
  NX_Frame::Close(argument);
}

void AP_ModalDlg::SetControlText(int32_t id, const char* text) {
  // The wrapper serves this one call and is detached before it goes out of scope, which leaves the
  // control with its dialog.
  NX_Ptr<NX_EditCtrl> control = WrapControl(id);
  control->SetText(text);
  control->Detach();
}

NX_String AP_ModalDlg::GetControlText(int32_t id) {
  NX_Ptr<NX_EditCtrl> control = WrapControl(id);
  // The text is taken before Detach, while the wrapper still refers to the control.
  NX_String text = control->GetText();
  control->Detach();
  return text;
}

// --- AP_VendorUrlDlg ------------------------------------------------------------------------

AP_VendorUrlDlg::AP_VendorUrlDlg(const char* address)
    : AP_ModalDlg(AP_IDD_VENDOR_URL), m_edit(this), m_address(address) {}

bool AP_VendorUrlDlg::Init() {
  // A later instance looks for this very title in AP_VendorUrlMain, so the two must stay the same.
  SetText(AP_kVendorUrlTitle);
  m_edit.Attach(GetControl(AP_IDC_VENDOR_URL));
  m_edit.SetText(m_address.c_str());
  return true;
}

// Runs on OK and on Cancel, before the base class ends the dialog. After it m_edit no longer
// stands for the control, so the text has to be read earlier.
void AP_VendorUrlDlg::DeInit() {
  m_edit.Detach();
}

bool AP_VendorUrlDlg::OnCommand(plat::WPARAM id) {
  switch (static_cast<int32_t>(id & 0xFFFF)) {
    case plat::IDOK:
      // The one place where m_address changes after construction. Cancel skips it, so the caller
      // then gets back the address it passed in and sees no difference.
      m_address = m_edit.GetText();
      DeInit();
      break;
    case plat::IDCANCEL:
      DeInit();
      break;
    case AP_IDC_TEST_URL: {
      // Takes the text as it stands in the edit, not m_address, and stores nothing. The dialog
      // stays open afterwards, whether the address was opened or refused.
      const NX_String address = m_edit.GetText();
      if (IsWebAddress(address.c_str())) {
        const int result = plat::OpenAddress(address.c_str());
        LogPrintf("Test URL: opened %s (%d).", address.c_str(), result);
      } else {
        ShowMessageBox(GetHwnd(), AP_kOnlyWebAddresses, AP_kVendorUrlTitle, NX_MB_OK);
      }
      return true;
    }
    default:
      break;
  }
  return AP_ModalDlg::OnCommand(id);
}

// --- The setup program ----------------------------------------------------------------------

void AP_SetSetupPath(const std::string& path) {
  // Dropping the file of an earlier path makes the next read open the new one instead of going on
  // with the old.
  Setup().file.reset();
  Setup().path = path;
}

void LoadSetupModule(NX_Status& status) {
  auto file = std::make_unique<plat::ResourceFile>();
  // Open answers 0 for success, so the branch is entered with the system's error. The new file is
  // still local here and is discarded, leaving Setup() as it was.
  if (const int32_t error = file->Open(Setup().path)) {
    FailWrite(status, "Failed to load the tovalo setup", error);
    return;
  }
  Setup().file = std::move(file);
}

// With nothing loaded this is a success, so it can be called at the end of each run. The pointer
// is cleared even when Close reports an error, and a second call then does nothing.
void FreeSetupModule(NX_Status& status) {
  if (!Setup().file) return;
  const int32_t error = Setup().file->Close();
  Setup().file.reset();
  if (error) FailWrite(status, "Couldn't unload tovalo setup", error);
}

// Loads the file on demand and leaves it open on return, after a failed lookup too. Closing it
// falls to WriteVendorUrlResource or to the end of AP_VendorUrlMain.
NX_String ReadVendorUrlResource(NX_Status& status) {
  if (!Setup().file) {
    LoadSetupModule(status);
    if (status.Failed()) return NX_String();
  }
  const plat::ResourceFile& file = *Setup().file;
  plat::ResourceEntry entry;
  if (const int32_t error = file.Find(AP_kVendorUrlResourceType, AP_kVendorUrlResourceId, entry)) {
    FailRead(status, "Unable to open resource; FindResource() failed.", error);
    return NX_String();
  }
  std::string bytes;
  if (const int32_t error = file.Load(entry, bytes)) {
    FailRead(status, "Unable to open resource; LoadResource() failed.", error);
    return NX_String();
  }
  // A resource of no bytes is a failure, unlike one that holds just a NUL, which gives an empty
  // address. No system call failed here, so the error number is supplied by hand.
  if (bytes.empty()) {
    FailRead(status, "Unable to open resource; SizeofResource() failed.", plat::kErrorInvalidData);
    return NX_String();
  }
  // The text up to the first NUL, never past the resource.
  const size_t end = bytes.find('\0');
  return NX_String(bytes.c_str(),
                   static_cast<int32_t>(end == std::string::npos ? bytes.size() : end));
}

void WriteVendorUrlResource(NX_Status& status, const char* text) {
  // The tool's own reading file is closed before the update opens the same path. If closing fails,
  // nothing is written.
  FreeSetupModule(status);
  if (status.Failed()) return;
  plat::ResourceUpdate update;
  if (const int32_t error = update.Begin(Setup().path)) {
    FailWrite(status, "BeginUpdateResource Failed", error);
    return;
  }
  const std::string bytes(text, std::strlen(text) + 1);
  if (const int32_t error =
          update.Update(AP_kVendorUrlResourceType, AP_kVendorUrlResourceId, 0, bytes)) {
    FailWrite(status, "Could not update resource", error);
    return;
  }
  // The update can still fail at this last step, which is why the caller checks the status before
  // it announces success.
  if (const int32_t error = update.End()) {
    FailWrite(status, "Could not end update resource", error);
  }
}

void UpdateSetupVendorUrl(NX_Status& status) {
  const NX_String old = ReadVendorUrlResource(status);
  // A setup program that cannot be read ends the run here, before a dialog appears.
  if (status.Failed()) return;
  AP_VendorUrlDlg dialog(old.c_str());
  dialog.DoModal(0);
  const NX_String address = dialog.Address();
  // Cancel, OK without a change and OK with the same text typed again all meet here: no write and
  // no message. The result of DoModal is therefore not needed.
  if (address == old) return;
  WriteVendorUrlResource(status, address.c_str());
  if (status.Failed()) return;
  NX_String text;
  text.Format(
      "Update of VendorUrl into Setup.exe\ncompleted Successfully\nVendor Url setting is now:\n"
      "   %s",
      address.c_str());
  MsgBoxNoOwner(text.c_str(), AP_kVendorUrlMsgCaption, NX_MB_OK);
}

int32_t AP_VendorUrlMain(const std::vector<std::string>& arguments) {
  // This comes before the argument check, so a call without arguments answers 0 when another
  // instance's window is found and -1 when there is none.
  if (const plat::HWND running = plat::FindWindow(nullptr, AP_kVendorUrlTitle)) {
    plat::SetForegroundWindow(running);
    LogPrintf("Another %s is running: brought to the front.", AP_kVendorUrlAppName);
    return 0;
  }
  AP_VendorUrlApp app;
  // The first argument is the program's own name, so a setup path needs at least two. This end
  // shows no box.
  if (arguments.size() < 2) return -1;
  AP_SetSetupPath(arguments[1]);
  AP_VendorUrlStatus status;
  UpdateSetupVendorUrl(status);
  // Closing gets a status of its own, so its outcome neither replaces the description of an
  // earlier failure nor changes the exit code.
  NX_Status freeStatus;
  FreeSetupModule(freeStatus);
  if (status.Failed()) {
    LogPrintf("%s", status.Description().c_str());
    MsgBoxNoOwner(status.Description().c_str(), AP_kVendorUrlMsgCaption, NX_MB_OK);
    return -1;
  }
  return 0;
}
