// Starting programs on the device: CreateProcessW and ShellExecuteEx of the handheld.
//
// A device program is named by its device path ("\Program Files\Tovalo\TovaloUpgrade.exe"),
// which lands under the device root (plat::NativePath). The file must exist and be a program of
// this machine (an ELF file of this build's class and machine, executable by its owner). It is
// started with an argument vector, never through a shell: the path, then the command line as
// one argument when it is not empty; nothing in either is interpreted. The started process
// gets the device root (TOVALO_DEVICE_ROOT) and its device path as its module identity
// (plat::kModulePathVariable), so it sees itself under the name it was started by. Nothing
// waits for it: it is reaped when it ends, and no handle is kept.
//
// Failures answer false and leave the thread's last error (plat::GetLastError) with the
// device's numbers: 2 not found, 5 access denied, 193 not a program of this machine.
//
// Recording mode (tests): while a recorder is installed nothing is started; each call is
// recorded and answers the recorder's result and error.
//
// Thread safety: any thread; the recorder is installed while no other thread starts programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// CreateProcessW: starts the device program with the command line (empty: none).
bool CreateDeviceProcess(const std::string& devicePath, const std::string& commandLine);

// ShellExecuteEx with the verb "open" on a device program: the same start, the parameters as
// its command line. The show command is recorded and otherwise not used.
bool ShellExecuteDevice(const std::string& verb, const std::string& devicePath,
                        const std::string& parameters, int32_t showCommand);

struct DeviceProcessCall {
  std::string operation;  // "CreateProcess" or "ShellExecuteEx"
  std::string path;
  std::string commandLine;
  std::string verb;         // ShellExecuteEx only
  int32_t showCommand = 0;  // ShellExecuteEx only
};

// Records the starts while it lives; a recorder made while another lives takes over until it
// ends.
class DeviceProcessRecorder {
 public:
  DeviceProcessRecorder();
  DeviceProcessRecorder(const DeviceProcessRecorder&) = delete;
  DeviceProcessRecorder& operator=(const DeviceProcessRecorder&) = delete;
  ~DeviceProcessRecorder();

  // What the next starts answer: success, or failure with the error.
  void SetResult(bool started, int32_t error = 0);
  const std::vector<DeviceProcessCall>& Calls() const { return m_calls; }

  bool Record(DeviceProcessCall call);

 private:
  DeviceProcessRecorder* m_previous = nullptr;
  std::vector<DeviceProcessCall> m_calls;
  bool m_started = true;
  int32_t m_error = 0;
};

}  // namespace plat
