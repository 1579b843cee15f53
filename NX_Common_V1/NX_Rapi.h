// Device files over the remote API (desktop build only): the administration program connects
// to a cradled handheld, creates folders, copies desktop files to device paths, writes text
// files, creates shortcuts and reads the device's name. Device paths are backslash paths from
// the device's root.
//
// Ownership: an NX_Rapi is one session; its destructor ends the session when it is connected.
// An NX_RapiFile owns its open device file and closes it in its destructor. Neither is safe
// for concurrent use; both belong to the thread that made them.
//
// Text: device paths and names travel as UTF-16 (NX_WString), each 8-bit byte one unit.
#pragma once

#ifndef NX_BUILD_PDA

#include <cstdint>

#include "NX_Common_V1/NX_MessageWait.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/rapi/plat_rapi.h"

class NX_Rapi {
 public:
  // Bytes of the device name that GetDeviceName reads at most.
  static constexpr uint32_t kMaxDeviceNameBytes = 500;

  NX_Rapi() = default;
  NX_Rapi(const NX_Rapi&) = delete;
  NX_Rapi& operator=(const NX_Rapi&) = delete;
  ~NX_Rapi();

  // Starts the session and waits up to the layer's time-out (2000 ms) for the device, letting
  // the thread's posted messages through. A start failure gives "CeRapiInitEx() failed.";
  // a device that does not answer in time (or answers an error) leaves the object not
  // connected, the session ended and the status good. Answers IsConnected.
  bool Connect(NX_Status& status);
  bool IsConnected() const { return m_connected; }

  // Copies a whole desktop file to a device file (created, or emptied when it exists).
  bool CopyDesktopFileToDevice(NX_Status& status, const NX_Path& desktopPath,
                               const NX_Path& devicePath);
  // Moves a device file to a path where none stands.
  bool MoveDeviceFile(NX_Status& status, const NX_Path& from, const NX_Path& to);
  // Creates a device folder; an existing one is no error.
  bool CreateDeviceDirectory(NX_Status& status, const NX_Path& path);
  // Creates a shortcut (".lnk" appended to a name without that extension) to an existing
  // device file, replacing an earlier shortcut.
  bool CreateDeviceShortcut(NX_Status& status, const NX_Path& shortcutPath,
                            const NX_Path& targetPath);
  // The device's name (HKEY_LOCAL_MACHINE\Ident, value "Name") as 8-bit text, the low byte of
  // each unit.
  NX_String GetDeviceName(NX_Status& status);

 private:
  plat::RapiInit m_init;
  bool m_connected = false;
};

class NX_RapiFile {
 public:
  // mode: "rb" opens an existing file for reading; "w+b" creates or empties one for reading
  // and writing; "a+b" opens or creates one for reading and writing, appending at its end.
  // Others may read the file meanwhile.
  explicit NX_RapiFile(const NX_Path& path = NX_Path(), const NX_String& mode = "rb");
  NX_RapiFile(const NX_RapiFile&) = delete;
  NX_RapiFile& operator=(const NX_RapiFile&) = delete;
  ~NX_RapiFile() { Close(); }

  void SetPath(const NX_Path& path) { m_path = path; }
  const NX_Path& Path() const { return m_path; }

  bool Open(NX_Status& status);
  void Close();
  bool IsOpen() const { return m_handle != plat::kRapiInvalidFile; }
  // Deletes the device file of the path; false when it could not be deleted.
  bool Delete();
  // Open, or a device file of the path exists.
  bool Exists();
  bool Write(NX_Status& status, const void* bytes, int32_t count);
  // The text (length -1: up to its NUL) followed by "\r\n".
  bool WriteLine(NX_Status& status, const char* text, int32_t length = -1);

 private:
  plat::RapiFile m_handle = plat::kRapiInvalidFile;
  NX_String m_mode;
  NX_Path m_path;
};

#endif  // NX_BUILD_PDA
