// NX_Rapi and NX_RapiFile over the platform's remote API (platform/rapi).
#include "NX_Common_V1/NX_Rapi.h"

#include <cstring>
#include <memory>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_WString.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_registry.h"

namespace {

// Piece size of the desktop-to-device copy.
constexpr int32_t kCopyPiece = 64 * 1024;
bool HasExtension(const NX_Path& path, const char* extension) {
  return path.Extension().EqualsNoCase(extension);
}

}  // namespace

// Balances the init that a successful Connect left in force; a failed Connect has already undone
// its own.
NX_Rapi::~NX_Rapi() {
  if (m_connected) plat::RapiUninit();
}

// RapiInitEx only starts the connection. Its outcome arrives later through initEvent and
// initResult, so the method waits on the event for at most the configured timeout. A call on a
// live connection returns at once and adds no second init that would need its own uninit.
bool NX_Rapi::Connect(NX_Status& status) {
  if (m_connected) return true;
  m_init = plat::RapiInit();
  if (plat::RapiInitEx(&m_init) != plat::kRapiOk) {
    status.SetDescription("CeRapiInitEx() failed.");
    return false;
  }
  uint32_t waited =
      WaitWithMessages(1, &m_init.initEvent, plat::RapiConnectTimeoutMillis(), NX_WAIT_PEEK_POSTED);
  // A signalled event says that the attempt is over, not that it succeeded: initResult is an
  // HRESULT, negative on failure. A timeout gives another wait result and counts as not connected.
  m_connected = waited == plat::kWaitObject0 && m_init.initResult >= 0;
  // The init has to be undone here, because the destructor calls RapiUninit only when m_connected
  // is set.
  if (!m_connected) plat::RapiUninit();
  return m_connected;
}

bool NX_Rapi::CopyDesktopFileToDevice(NX_Status& status, const NX_Path& desktopPath,
                                      const NX_Path& devicePath) {
  NX_File source(desktopPath, "rb");
  if (!source.Exists()) {
    status.SetDescription("NX_Rapi::CopyDesktopFileToDevice() failed because desktop file '" +
                          desktopPath.ToString() + "' does not exist.");
    return false;
  }
  if (!source.Open(status)) return false;
  // Opened after the source on purpose: "w+b" empties an existing device file, so a source that is
  // missing or cannot be opened must be found out first.
  NX_RapiFile target(devicePath, "w+b");
  if (!target.Open(status)) return false;
  std::unique_ptr<char[]> piece(new char[kCopyPiece]);
  for (;;) {
    // A file of 150000 bytes, read in full pieces, goes over as 65536, 65536 and 18928 bytes; the
    // next read gives 0 and ends the loop. The status is checked before the count, so that a read
    // error is not taken for the end of the file.
    int32_t n = source.Read(status, piece.get(), kCopyPiece);
    if (status.Failed()) return false;
    if (n <= 0) break;
    if (!target.Write(status, piece.get(), n)) return false;
  }
  return true;
}

bool NX_Rapi::MoveDeviceFile(NX_Status& status, const NX_Path& from, const NX_Path& to) {
  if (plat::RapiMoveFile(from.ToWide().c_str(), to.ToWide().c_str())) return true;
  status.SetDescriptionF("Unable to move device file '%s' to '%s' (error %d).", from.CStr(),
                         to.CStr(), static_cast<int>(plat::RapiGetLastError()));
  status.SetCode(plat::RapiGetLastError());
  return false;
}

bool NX_Rapi::CreateDeviceDirectory(NX_Status& status, const NX_Path& path) {
  NX_WString wide = path.ToWide();
  if (plat::RapiCreateDirectory(wide.c_str())) return true;
  // The name may be taken by a file as well as by a directory, so the attributes are asked for
  // before an existing entry counts as success.
  if (plat::RapiGetLastError() == plat::kErrorAlreadyExists &&
      plat::RapiGetFileAttributes(wide.c_str()) == plat::kRapiAttributeDirectory) {
    return true;
  }
  status.SetDescriptionF("Failed to create device directory: '%s'", path.CStr());
  return false;
}

bool NX_Rapi::CreateDeviceShortcut(NX_Status& status, const NX_Path& shortcutPath,
                                   const NX_Path& targetPath) {
  NX_Path shortcut = shortcutPath;
  if (!HasExtension(shortcut, ".lnk")) {
    // An earlier shortcut may lie under the name as given, and under the name with ".lnk".
    NX_RapiFile plain(shortcut, "rb");
    if (plain.Exists()) plain.Delete();
    // The result of Delete is not used; asking again whether the file exists decides if the name
    // is free.
    if (plain.Exists()) {
      status.SetDescriptionF("Unable to remove existing device shortcut '%s'", shortcut.CStr());
      return false;
    }
    // From here on the extended name is used: for "App" the entry "App" has been removed above,
    // and "App.lnk" is removed below and then created.
    shortcut = NX_Path(shortcut.ToString() + ".lnk");
  }
  NX_RapiFile existing(shortcut, "rb");
  if (existing.Exists()) existing.Delete();
  if (existing.Exists()) {
    status.SetDescriptionF("Unable to remove existing device shortcut '%s'", shortcut.CStr());
    return false;
  }
  NX_RapiFile target(targetPath, "rb");
  if (!target.Exists()) {
    status.SetDescriptionF(
        "Target application '%s' does not exist. Shortcut will not create "
        "correctly.",
        targetPath.CStr());
    return false;
  }
  // The quotes keep a target path with spaces, such as one under "Program Files", together as one
  // path.
  NX_WString quoted(NX_String("\"") + targetPath.ToString() + "\"");
  if (!plat::RapiCreateShortcut(shortcut.ToWide().c_str(), quoted.c_str())) {
    status.SetDescriptionF("Failed to create device shortcut '%s' to target '%s'", shortcut.CStr(),
                           targetPath.CStr());
    return false;
  }
  return true;
}

NX_String NX_Rapi::GetDeviceName(NX_Status& status) {
  // Room for the value and for a terminating unit the value may lack.
  uint8_t bytes[kMaxDeviceNameBytes + sizeof(char16_t)] = {};
  // Goes in as the room offered and comes back as the bytes the value takes. It leaves out the two
  // spare bytes of the buffer, which stay free for the terminator.
  uint32_t size = kMaxDeviceNameBytes;
  uint32_t type = 0;
  int32_t error =
      plat::RapiRegQueryValue(u"HKEY_LOCAL_MACHINE\\Ident", u"Name", &type, bytes, &size);
  // The size check also guards the indexing below, which writes at bytes[size] and bytes[size +
  // 1].
  if (error != plat::kErrorSuccess || size > kMaxDeviceNameBytes) {
    status.SetDescription("GetDeviceName() failed.");
    return NX_String();
  }
  if (type != plat::kRegString) {
    status.SetDescription(
        "GetDeviceName(HKEY_LOCAL_MACHINE\\Ident\\Name) did not return a string value.");
    return NX_String();
  }
  // Whatever the device answered, the units end within the bytes read: an odd last byte is
  // dropped and a terminating unit put behind them.
  size &= ~1u;
  // With 5 bytes answered, size becomes 4 and the zeros go to bytes 4 and 5; the loop then reads
  // units at 0, 2 and 4 and stops at the last one at the latest.
  bytes[size] = 0;
  bytes[size + 1] = 0;
  NX_String name;
  for (uint32_t i = 0; i + 1 < size + 2; i += 2) {
    // Units are put together low byte first, and just the low byte of each goes into the name.
    char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    name += static_cast<char>(unit & 0xFF);
  }
  return name;
}

NX_RapiFile::NX_RapiFile(const NX_Path& path, const NX_String& mode) : m_mode(mode), m_path(path) {}

bool NX_RapiFile::Open(NX_Status& status) {
  // Opening again would overwrite m_handle and lose the handle still in use.
  if (IsOpen()) {
    status.SetDescription("Attempt to re-open file '" + m_path.ToString() + "'");
    return false;
  }
  if (m_path.IsEmpty()) {
    status.SetDescription("No file path for NX_File::Open().");
    return false;
  }
  uint32_t access = plat::kRapiGenericRead;
  // Zero stands for a mode not known here. Such a mode skips the create call and ends in the
  // common "Failed to open file" answer.
  uint32_t disposition = 0;
  if (m_mode.Equals("rb")) {
    disposition = plat::kRapiOpenExisting;
  } else if (m_mode.Equals("w+b")) {
    access |= plat::kRapiGenericWrite;
    disposition = plat::kRapiCreateAlways;
  } else if (m_mode.Equals("a+b")) {
    access |= plat::kRapiGenericWrite;
    disposition = plat::kRapiOpenAlways;
  }
  if (disposition != 0) {
    NX_WString wide = m_path.ToWide();
    m_handle = plat::RapiCreateFile(wide.c_str(), access, plat::kRapiShareRead, disposition);
  }
  // "a+b" appends: writes go to the end of what the file already holds.
  if (IsOpen() && disposition == plat::kRapiOpenAlways &&
      !plat::RapiSetFilePointer(m_handle, 0, plat::kRapiFileEnd)) {
    // Closing makes the check below report a failed seek as a failed open, so no append file is
    // handed out that would write at its start.
    Close();
  }
  if (!IsOpen()) {
    status.SetDescription("Failed to open file '" + m_path.ToString() + "'");
    return false;
  }
  return true;
}

// Resetting the handle makes a repeated call harmless.
void NX_RapiFile::Close() {
  if (!IsOpen()) return;
  plat::RapiCloseHandle(m_handle);
  m_handle = plat::kRapiInvalidFile;
}

bool NX_RapiFile::Delete() {
  return plat::RapiDeleteFile(m_path.ToWide().c_str());
}

// An open file counts as existing without a question to the device.
bool NX_RapiFile::Exists() {
  if (IsOpen()) return true;
  if (m_path.IsEmpty()) return false;
  return plat::RapiGetFileAttributes(m_path.ToWide().c_str()) != plat::kRapiInvalidAttributes;
}

bool NX_RapiFile::Write(NX_Status& status, const void* bytes, int32_t count) {
  uint32_t written = 0;
  // A negative count must be refused before the cast, which would turn -1 into 4294967295. A write
  // that took fewer bytes than asked is a failure too.
  if (count < 0 || !IsOpen() ||
      !plat::RapiWriteFile(m_handle, bytes, static_cast<uint32_t>(count), &written) ||
      written != static_cast<uint32_t>(count)) {
    status.SetDescription("NX_RapiFile::Write(" + m_path.ToString() + ") failed.");
    return false;
  }
  return true;
}

bool NX_RapiFile::WriteLine(NX_Status& status, const char* text, int32_t length) {
  if (text == nullptr) text = "";
  // A negative length asks for the text to be measured up to its terminator; null text was
  // replaced first because strlen cannot take it.
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  return Write(status, text, length) && Write(status, "\r\n", 2);
}
