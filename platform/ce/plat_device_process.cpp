/*
 * Starts a native program for a device path and answers with a bool plus the thread's last error.
 * Both public calls fill a DeviceProcessCall and hand it to Start, which either gives it to the
 * installed recorder or resolves the path, checks the file's ELF header and starts it. The
 * recorder pointer is the state they share, guarded by g_mutex; recorders form a chain through
 * m_previous, with the newest in front.
 */
#include "platform/ce/plat_device_process.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_module.h"
#include "platform/os/plat_path.h"
#include "platform/os/plat_process.h"

namespace plat {

namespace {

std::mutex g_mutex;
DeviceProcessRecorder* g_recorder = nullptr;

#if defined(__x86_64__)
constexpr uint16_t kThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kThisMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kThisMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kThisMachine = EM_ARM;
#else
#error "the device programs' machine is not known for this build"
#endif
constexpr unsigned char kThisClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// 0 when the file is a program of this machine that its owner may run; else the device's error.
int32_t CheckProgram(const std::string& native) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
  // O_CLOEXEC keeps the descriptor out of a program that another thread starts meanwhile.
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return ErrorFromErrno(errno) == kErrorAccessDenied ? kErrorAccessDenied : kErrorFileNotFound;
  struct stat info {};
  unsigned char header[EI_NIDENT + 4] = {};
  const bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    ::read(fd, header, sizeof(header)) == static_cast<ssize_t>(sizeof(header));
  close(fd);
  if (!read) return kErrorBadExeFormat;
  // The machine field follows the identification and the 16-bit type, in the file's byte order.
  const bool little = header[EI_DATA] == ELFDATA2LSB;
  // Byte 18 comes after 16 identification bytes and 2 type bytes. For x86-64, machine 62, a
  // little-endian file holds 3E 00 there, which gives 0x003E.
  const uint16_t machine = little ? static_cast<uint16_t>(header[18] | (header[19] << 8))
                                  : static_cast<uint16_t>((header[18] << 8) | header[19]);
  const bool elf = header[EI_MAG0] == ELFMAG0 && header[EI_MAG1] == ELFMAG1 &&
                   header[EI_MAG2] == ELFMAG2 && header[EI_MAG3] == ELFMAG3;
  if (!elf || header[EI_CLASS] != kThisClass || machine != kThisMachine) return kErrorBadExeFormat;
  if ((info.st_mode & S_IXUSR) == 0 || info.st_uid != geteuid()) return kErrorAccessDenied;
  return kErrorSuccess;
}

// The root with its links resolved, so the child finds the same folder whatever its working
// directory is; the root as given when realpath fails, for example because the folder is missing.
std::string AbsoluteDeviceRoot() {
  const std::string root = DeviceRoot();
  char* resolved = realpath(root.c_str(), nullptr);
  if (!resolved) return root;
  std::string absolute(resolved);
  std::free(resolved);
  return absolute;
}

bool Fail(int32_t error) {
  SetLastError(error);
  return false;
}

// The start itself, or its record while a recorder is installed.
bool Start(DeviceProcessCall call) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The recorder is asked before the path is resolved, so a recorded call needs no file on disk.
    // Record runs under g_mutex and must not take it again.
    if (g_recorder) return g_recorder->Record(std::move(call));
  }
  std::string native;
  if (int32_t error = NativePath(call.path, PathSpace::kDevice, native)) return Fail(error);
  if (int32_t error = CheckProgram(native)) return Fail(error);
  std::vector<std::string> arguments;
  // The command line is not split: "-a b" arrives as a single argument, and an empty one adds no
  // argument at all.
  if (!call.commandLine.empty()) arguments.push_back(call.commandLine);
  const std::vector<EnvironmentSetting> environment = {
      {"TOVALO_DEVICE_ROOT", AbsoluteDeviceRoot()},
      {kModulePathVariable, call.path},
  };
  int32_t error = kErrorSuccess;
  const Handle process = StartProcess(native, arguments, environment, nullptr, &error);
  // A failed start that gives no error number still leaves a nonzero last error.
  if (process == kInvalidHandle) return Fail(error ? error : kErrorInvalidFunction);
  CloseHandle(process);
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace

bool CreateDeviceProcess(const std::string& devicePath, const std::string& commandLine) {
  DeviceProcessCall call;
  call.operation = "CreateProcess";
  call.path = devicePath;
  call.commandLine = commandLine;
  return Start(std::move(call));
}

bool ShellExecuteDevice(const std::string& verb, const std::string& devicePath,
                        const std::string& parameters, int32_t showCommand) {
  DeviceProcessCall call;
  call.operation = "ShellExecuteEx";
  call.path = devicePath;
  call.commandLine = parameters;
  call.verb = verb;
  call.showCommand = showCommand;
  // Refused before Start, so an unsupported verb is not recorded either. The comparison is exact:
  // "Open" fails.
  if (verb != "open") return Fail(kErrorNotSupported);
  return Start(std::move(call));
}

DeviceProcessRecorder::DeviceProcessRecorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  m_previous = g_recorder;
  g_recorder = this;
}

DeviceProcessRecorder::~DeviceProcessRecorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // With recorder A made first and B second, the end of B puts A back in charge.
  if (g_recorder == this) g_recorder = m_previous;
}

void DeviceProcessRecorder::SetResult(bool started, int32_t error) {
  m_started = started;
  m_error = error;
}

bool DeviceProcessRecorder::Record(DeviceProcessCall call) {
  m_calls.push_back(std::move(call));
  SetLastError(m_started ? kErrorSuccess : m_error);
  return m_started;
}

}  // namespace plat
