// The process's printer profiles.
#include "platform/win/plat_printer.h"

#include <mutex>
#include <strings.h>

namespace plat {

namespace {

// Keeps the process's printer profiles in one locked list, looked up by name without regard to
// case, next to the name of the default printer.
struct Profiles {
  std::mutex mutex;
  std::vector<PrinterProfile> list;
  std::string defaultName = "Printer";
};

Profiles& GetProfiles() {
  static Profiles* profiles = new Profiles;  // lives for the whole process
  return *profiles;
}

bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

void RegisterPrinterProfile(const PrinterProfile& profile) {
  Profiles& profiles = GetProfiles();
  std::lock_guard<std::mutex> lock(profiles.mutex);
  for (PrinterProfile& known : profiles.list) {
    if (SameName(known.name, profile.name)) {
      // Replacing in place keeps names unique and the list's order unchanged.
      known = profile;
      return;
    }
  }
  profiles.list.push_back(profile);
}

void UnregisterPrinterProfile(const std::string& name) {
  Profiles& profiles = GetProfiles();
  std::lock_guard<std::mutex> lock(profiles.mutex);
  // The default name is left alone; if it named this profile, FindPrinterProfile now answers it
  // with the letter page.
  std::erase_if(profiles.list,
                [&](const PrinterProfile& known) { return SameName(known.name, name); });
}

std::vector<PrinterProfile> PrinterProfiles() {
  Profiles& profiles = GetProfiles();
  std::lock_guard<std::mutex> lock(profiles.mutex);
  // A copy, so the caller can walk it without the lock.
  return profiles.list;
}

PrinterProfile FindPrinterProfile(const std::string& name) {
  Profiles& profiles = GetProfiles();
  std::lock_guard<std::mutex> lock(profiles.mutex);
  for (const PrinterProfile& known : profiles.list) {
    if (SameName(known.name, name)) return known;
  }
  // An unknown name is no error: the struct's initial values are the letter page, and the asked
  // name is kept as given.
  PrinterProfile letter;
  letter.name = name;
  return letter;
}

void SetDefaultPrinterProfile(const std::string& name) {
  Profiles& profiles = GetProfiles();
  std::lock_guard<std::mutex> lock(profiles.mutex);
  // The name is not checked against the list, so it may be set before its profile is registered.
  profiles.defaultName = name;
}

std::string DefaultPrinterProfile() {
  Profiles& profiles = GetProfiles();
  std::lock_guard<std::mutex> lock(profiles.mutex);
  return profiles.defaultName;
}

}  // namespace plat
