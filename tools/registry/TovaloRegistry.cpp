// tovalo-registry: the settings of the desktop programs from the command line. They are values
// of the product key (HKEY_LOCAL_MACHINE\SOFTWARE\Marlix\Tovalo) in the registry of the work
// folder (TovaloRegistry.dat in TOVALO_HOME), a binary file that the programs share.
//
//   tovalo-registry list                every value of the product key, "NAME=VALUE" a line
//   tovalo-registry get NAME            the value's text
//   tovalo-registry set NAME VALUE      writes the value as text (as the programs keep them)
//   tovalo-registry delete NAME         removes it: the programs then take its default
//
// Texts are kept as given, byte for byte, as the programs keep paths. A number value prints in
// decimal and bytes in hex ("hex:0a1b"). set and delete are refused while a program holds the
// work folder: TovaloAdmin running on it (found by its window, as a second start of the
// program finds it), or any program holding its database lock (a device's sync, a batch, a
// HotSync); a change made then would be overwritten, or read halfway through a program's work.
// The tool holds the database lock itself while it changes the value.
//
// Exit status: 0 done, 1 refused or failed (the reason on standard error), 2 usage.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Admin/AP_AdminEdition.h"
#include "NX_Common_V1/NX_Status.h"
#include "datamodel/DbLock.h"
#include "datamodel/DbPaths.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_registry.h"
#include "platform/os/plat_usage.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_window.h"

namespace {

constexpr const char* kUsage =
    "usage: tovalo-registry list\n"
    "       tovalo-registry get NAME\n"
    "       tovalo-registry set NAME VALUE\n"
    "       tovalo-registry delete NAME\n"
    "\n"
    "The settings of the desktop programs: the values of the product key\n"
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo in the work folder's registry\n"
    "(TovaloRegistry.dat), such as Server_HostPort, Server_AllowedPeers, DbFlushToDisk and\n"
    "DbMemoryBudgetKB. A value that is missing has its default; delete brings the default back.\n"
    "set and delete are refused while TovaloAdmin runs on the work folder or a program holds\n"
    "its databases.\n"
    "\n"
    "  TOVALO_HOME   the work folder (default $XDG_DATA_HOME/tovalo, ~/.local/share/tovalo)\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (the reason on standard error), 2 usage.\n";

int Failure(const std::string& reason) {
  std::fprintf(stderr, "tovalo-registry: %s\n", reason.c_str());
  return 1;
}

int StoreFailure(const plat::RegistryStore& store, int32_t error) {
  return Failure("the registry " + store.FilePath() +
                 " cannot be used: " + plat::SystemErrorText(error));
}

std::string Printable(const plat::RegistryValue& value) {
  if (value.type == plat::kRegDword) return std::to_string(value.DwordValue());
  if (value.type == plat::kRegString) return value.data;
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "hex:";
  for (const char byte : value.data) {
    const auto bits = static_cast<unsigned char>(byte);
    text += kDigits[bits >> 4];
    text += kDigits[bits & 0xF];
  }
  return text;
}

// A value name of the product key itself: a backslash would name a key below it.
bool ValidName(const std::string& name) {
  return !name.empty() && name.find('\\') == std::string::npos;
}

// Whether a program holds the work folder, and which; the database lock is then held by this
// process until the answer goes.
class WorkFolderHold {
 public:
  ~WorkFolderHold() {
    if (m_locked) DbLock().Release();
  }

  // Empty when the tool may change the registry now, else why not.
  std::string Take() {
    if (plat::UseWorkFolderWindowNamespace() == plat::kErrorSuccess &&
        plat::FindWindow(nullptr, AP_kAdminTitle) != 0) {
      return "TovaloAdmin runs on the work folder " + plat::WorkFolder() +
             ": end it first (its tray menu's Quit, or SIGTERM)";
    }
    int32_t error = plat::kErrorSuccess;
    if (!DbLock().Acquire(&error)) {
      if (error != plat::kErrorAlreadyExists) {
        return "the database lock of " + plat::WorkFolder() +
               " cannot be taken: " + plat::SystemErrorText(error);
      }
      NX_Status status;
      return std::string("a program holds the databases of the work folder (") +
             DbLockHolderText(status).c_str() + "): try again when it has ended";
    }
    m_locked = true;
    return std::string();
  }

 private:
  bool m_locked = false;
};

int List(const plat::RegistryStore& store) {
  std::vector<std::pair<std::string, plat::RegistryValue>> values;
  const int32_t error = store.ListValues(PTH_kProductKey, &values);
  if (error == plat::kErrorFileNotFound) return 0;  // nothing stored yet: every default
  if (error != plat::kErrorSuccess) return StoreFailure(store, error);
  for (const auto& [name, value] : values) {
    std::printf("%s=%s\n", name.c_str(), Printable(value).c_str());
  }
  return 0;
}

int Get(const plat::RegistryStore& store, const std::string& name) {
  plat::RegistryValue value;
  const int32_t error = store.GetValue(PTH_kProductKey, name, &value);
  if (error == plat::kErrorFileNotFound) {
    return Failure("the registry holds no value " + name + " (a program takes its default)");
  }
  if (error != plat::kErrorSuccess) return StoreFailure(store, error);
  std::printf("%s\n", Printable(value).c_str());
  return 0;
}

int Change(plat::RegistryStore& store, const std::string& name, const std::string* text) {
  WorkFolderHold hold;
  const std::string refusal = hold.Take();
  if (!refusal.empty()) return Failure(refusal);
  const int32_t error =
      text ? store.SetValue(PTH_kProductKey, name, plat::RegistryValue::String(*text))
           : store.DeleteValue(PTH_kProductKey, name);
  if (!text && error == plat::kErrorFileNotFound) {
    return Failure("the registry holds no value " + name);
  }
  if (error != plat::kErrorSuccess) return StoreFailure(store, error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForUsage(argc, argv)) return plat::AnswerUsage(kUsage, true);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string command = args.empty() ? std::string() : args[0];
  const size_t expected = command == "list"                         ? 1
                          : command == "get" || command == "delete" ? 2
                          : command == "set"                        ? 3
                                                                    : 0;
  if (expected == 0 || args.size() != expected || (expected > 1 && !ValidName(args[1]))) {
    return plat::AnswerUsage(kUsage, false);
  }
  plat::RegistryStore store = plat::RegistryStore::Desktop();
  if (command == "list") return List(store);
  if (command == "get") return Get(store, args[1]);
  return Change(store, args[1], command == "set" ? &args[2] : nullptr);
}
