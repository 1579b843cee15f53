// Arbitrary bytes read as a received sync message by every reader (the first byte chooses the
// reader). A read succeeds exactly when its status stays good; the attached files it keeps (two
// known wire names) land only in a temporary folder, each with the size its entry announced;
// and the fields of a message read whole write a message that reads back the same. The device's
// and the conduit's readings of a response keep files only at their two targets (the conduit's
// upgrade a private 0600 file), and none after a failed read.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "platform/os/plat_folders.h"
#include "platform/os/plat_process.h"
#include "sync/DeviceLogonResponse.h"
#include "sync/MRX_Message.h"
#include "testing/fuzz/FuzzPacket.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

using InputPacket = tovalo::testing::FuzzPacket;

// The folder the kept files go to: its native path, and the system path of this build.
struct KeptFolder {
  KeptFolder() {
    native = (std::filesystem::temp_directory_path() /
              ("tovalo-mrx-fuzz-" + std::to_string(plat::CurrentProcessId())))
                 .string();
    std::filesystem::create_directories(native);
#ifdef NX_BUILD_PDA
    plat::SetDeviceRoot(native);
    system = '\\';
#else
    system = native + "/";
#endif
  }
  ~KeptFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(native, ignored);
  }
  std::string native;
  std::string system;
};

const KeptFolder& Kept() {
  static const KeptFolder folder;
  return folder;
}

// Keeps the two known wire names in the kept folder, as a program's message does.
template <class Message>
class Keeping : public Message {
 public:
  Keeping() : Message(nullptr) {}
  void OnFileReceived(NX_TxnFileList&, NX_TxnFileEntry& entry) override {
    for (const char* name : {"PdaToUsr.tfr", "UsrToPda.tfr"}) {
      if (entry.name.ToString() == name)
        entry.target = NX_Path(Kept().system.c_str()).JoinChars(name);
    }
  }
};

// Every kept file lies in the kept folder with the size its (last) entry announced; nothing else
// is there. Then the folder is emptied.
void CheckKept(NX_TxnFileList& files, bool read) {
  std::map<std::string, int32_t> kept;  // wire name: the size of its last entry
  for (int32_t i = 0; i < files.GetCount() && read && !files.NamesOnly(); ++i) {
    const NX_TxnFileEntry& entry = files.GetAt(i);
    if (!entry.target.IsEmpty()) kept[entry.name.ToString().c_str()] = entry.size;
  }
  size_t found = 0;
  for (const auto& file : std::filesystem::directory_iterator(Kept().native)) {
    const std::string name = file.path().filename().string();
    // A read that failed may leave the file it was writing.
    if (read) {
      Require(kept.count(name) == 1);
      Require(file.file_size() == static_cast<uintmax_t>(kept[name]));
    } else {
      Require(name == "PdaToUsr.tfr" || name == "UsrToPda.tfr");
    }
    ++found;
    std::error_code ignored;
    std::filesystem::remove(file.path(), ignored);
  }
  Require(!read || found == kept.size());
}

// Reads the bytes of a message whose fields were written out from a message read before.
template <class Message>
bool ReadBack(MRX_Message& written, Message& read) {
  NX_Status status;
  std::string bytes(static_cast<size_t>(written.Size()), '\0');
  Require(written.Read(status, 0, bytes.data(), static_cast<int32_t>(bytes.size())) ==
          static_cast<int32_t>(bytes.size()));
  InputPacket packet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return read.Read(status, packet);
}

void FuzzResponses(InputPacket& packet, bool logon) {
  NX_Status status;
  if (!logon) {
    MRX_PING_RESP ping(nullptr);
    const bool read = ping.Read(status, packet);
    Require(read == status.IsGood());
    if (!read) return;
    MRX_PING_RESP again(nullptr);
    Require(ReadBack(ping, again) && again.Text == ping.Text);
    return;
  }
  Keeping<MRX_LOGON_RESP> response;
  const bool read = response.Read(status, packet);
  Require(read == status.IsGood());
  CheckKept(response.Attachments(), read);
  NX_Status check;
  if (!read || !response.CheckFields(check)) return;
  MRX_LOGON_RESP copy(nullptr);
  copy.Version = response.Version;
  copy.ServerMessage = response.ServerMessage;
  copy.ServerTime = response.ServerTime;
  copy.ResetPdaData = response.ResetPdaData;
  copy.ServerState = response.ServerState;
  MRX_LOGON_RESP again(nullptr);
  Require(ReadBack(copy, again));
  Require(again.Version == copy.Version && again.ServerMessage == copy.ServerMessage &&
          again.ServerTime == copy.ServerTime && again.ResetPdaData == copy.ResetPdaData &&
          again.ServerState == copy.ServerState);
}

void FuzzRequests(InputPacket& packet, bool logon) {
  NX_Status status;
  if (!logon) {
    MRX_PING_REQ ping(nullptr);
    Require(ping.Read(status, packet) == status.IsGood());
    return;
  }
  Keeping<MRX_LOGON_REQ> request;
  const bool read = request.Read(status, packet);
  Require(read == status.IsGood());
  CheckKept(request.Attachments(), read);
  NX_Status check;
  if (!read || !request.CheckFields(check)) return;
  MRX_LOGON_REQ copy(nullptr);
  copy.Version = request.Version;
  copy.Spare1 = request.Spare1;
  copy.Spare2 = request.Spare2;
  copy.PdaName = request.PdaName;
  copy.DeviceType = request.DeviceType;
  copy.SpareNumber = request.SpareNumber;
  copy.ClientState = request.ClientState;
  MRX_LOGON_REQ again(nullptr);
  Require(ReadBack(copy, again));
  Require(again.Version == copy.Version && again.Spare1 == copy.Spare1 &&
          again.Spare2 == copy.Spare2 && again.PdaName == copy.PdaName &&
          again.DeviceType == copy.DeviceType && again.SpareNumber == copy.SpareNumber);
}

// The device's reading: the transfer file and the upgrade at their targets, whole, or nothing.
// The device has no upgrade key here, so no upgrade is ever kept (nor could an input forge a
// signature). The conduit's reading (conduit true) keeps no key either: a kept upgrade stays a
// private file (0600) that nobody runs. Either way nothing lands but at the two targets, and
// nothing at all from a response that does not read whole.
void FuzzDeviceResponse(InputPacket& packet, bool conduit) {
  NX_Status status;
  const NX_Path folder(Kept().system.c_str());
  const char* usrToPdaName = conduit ? "HotSync_UsrToPda.tfr" : "UsrToPdaTfr.tfr";
  std::unique_ptr<DeviceLogonResponse> response =
      conduit ? std::make_unique<DeviceLogonResponse>(nullptr, folder.JoinChars(usrToPdaName),
                                                      folder.JoinChars("TovaloUpgrade.exe"))
              : std::make_unique<DeviceLogonResponse>(nullptr, folder.JoinChars(usrToPdaName),
                                                      folder.JoinChars("TovaloUpgrade.exe"),
                                                      NX_Path());
  const bool read = response->Read(status, packet);
  Require(read == status.IsGood());
  for (const auto& file : std::filesystem::directory_iterator(Kept().native)) {
    const std::string name = file.path().filename().string();
    Require(read);
    Require((name == usrToPdaName && response->Kept(DeviceLogonResponse::kUsrToPdaName)) ||
            (name == "TovaloUpgrade.exe" && response->Kept(DeviceLogonResponse::kUpgradeName)));
    if (conduit && name == "TovaloUpgrade.exe") {
      const auto permissions = std::filesystem::status(file.path()).permissions();
      Require(permissions == (std::filesystem::perms::owner_read |
                              std::filesystem::perms::owner_write));
    }
    std::error_code ignored;
    std::filesystem::remove(file.path(), ignored);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  InputPacket packet(data + 1, size - 1);
  if (choice & 4) {
    FuzzDeviceResponse(packet, (choice & 8) != 0);
  } else if (choice & 2) {
    FuzzRequests(packet, (choice & 1) != 0);
  } else {
    FuzzResponses(packet, (choice & 1) != 0);
  }
  return 0;
}
