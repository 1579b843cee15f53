// The address of this computer for the devices.
#include "Admin/AP_LocalHostAddress.h"

#include <string>
#include <vector>

#include "platform/net/plat_net.h"

// A failed interface query falls through to the name lookup, just as a list of loopback interfaces
// does. With several networks, the order of the list decides which address is returned.
NX_String LocalHostAddress() {
  std::vector<plat::InterfaceAddress> addresses;
  if (plat::InterfaceAddresses(&addresses) == 0) {
    for (const plat::InterfaceAddress& address : addresses) {
      if (!address.loopback) return plat::DottedAddressText(address.address).c_str();
    }
  }
  std::string name;
  uint32_t resolved = 0;
  if (plat::LocalHostName(&name) != 0 || plat::ResolveHostName(name.c_str(), &resolved) != 0) {
    return NX_String();
  }
  return plat::DottedAddressText(resolved).c_str();
}
