// TovaloVendorUrl: puts a reseller's web address into the setup program before it is handed
// out. The setup program carries the address as resource 119/175 of its resource trailer
// (platform/os/plat_resources.h): the address's characters and one NUL. The tool reads it,
// lets the user edit and test it in dialog 103 and writes a changed address back.
//
// The setup program is read as data only, never loaded or run: "loaded" means its file is open
// for reading. Test URL opens only http:// and https:// addresses, with the desktop's opener.
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/win/plat_win_types.h"

inline constexpr char AP_kVendorUrlAppName[] = "TovaloVendorUrl";
inline constexpr char AP_kVendorUrlTitle[] = "Tovalo Vendor Url";
inline constexpr char AP_kVendorUrlMsgCaption[] = "Tovalo SetupVendorUrl Message";
inline constexpr char AP_kOnlyWebAddresses[] = "Only http:// and https:// addresses can be tested.";

inline constexpr uint32_t AP_kVendorUrlResourceType = 119;
inline constexpr uint32_t AP_kVendorUrlResourceId = 175;

inline constexpr uint16_t AP_IDD_VENDOR_URL = 103;
inline constexpr int32_t AP_IDC_VENDOR_URL = 1000;
inline constexpr int32_t AP_IDC_VENDOR_URL_USE = 1001;
inline constexpr int32_t AP_IDC_VENDOR_URL_HELP = 1002;
inline constexpr int32_t AP_IDC_TEST_URL = 1004;

// Registers dialog 103 in the module.
void AP_AddVendorUrlResources(plat::HINSTANCE module);

// The application object: it only makes the library know the instance; it is never run.
class AP_VendorUrlApp : public NX_App {};

class AP_VendorUrlStatus : public NX_Status {
 public:
  bool Progress(const char* text, int32_t step, int32_t total) override { return true; }
};

// The tool's dialog base: OK (1) and Cancel (2) end the modal dialog with their id; every
// other command counts as handled.
class AP_ModalDlg : public NX_Frame {
  NX_DECLARE_CLASS(AP_ModalDlg, NX_Frame)

 public:
  explicit AP_ModalDlg(uint16_t dialogId);

  bool OnCommand(plat::WPARAM id) override;
  // Hides and destroys the current modeless dialog window, then closes the frame.
  void Close(int32_t argument) override;
  void SetControlText(int32_t id, const char* text);
  NX_String GetControlText(int32_t id);
};

class AP_VendorUrlDlg : public AP_ModalDlg {
  NX_DECLARE_CLASS(AP_VendorUrlDlg, AP_ModalDlg)

 public:
  explicit AP_VendorUrlDlg(const char* address);

  bool Init() override;
  void DeInit();
  bool OnCommand(plat::WPARAM id) override;
  // The address: the one given, or the edit's text once OK stored it.
  const NX_String& Address() const { return m_address; }

 private:
  NX_EditCtrl m_edit;
  NX_String m_address;
};

// The setup program of this run (its path; whether it is "loaded").
void AP_SetSetupPath(const std::string& path);
void UpdateSetupVendorUrl(NX_Status& status);
NX_String ReadVendorUrlResource(NX_Status& status);
void WriteVendorUrlResource(NX_Status& status, const char* text);
void LoadSetupModule(NX_Status& status);
void FreeSetupModule(NX_Status& status);

// The tool's run after start-up (resources registered, instance known, windows served): the
// arguments as main has them. Answers the exit code (0, or -1).
int32_t AP_VendorUrlMain(const std::vector<std::string>& arguments);
