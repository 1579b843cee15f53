// Who may connect to the sync server. A device names itself on the wire by its user name alone,
// so the listener admits only peers whose address lies in an allowed range: the ranges of the
// registry value Server_AllowedPeers under the product key, IPv4 addresses and networks
// ("192.168.1.0/24, 10.0.0.7") separated by commas, semicolons or blanks; when the value is
// missing or empty, the loopback network and the networks of this host's interfaces.
//
// A value class; safe for concurrent reads once loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/net/plat_net.h"

class AP_PeerAllowList {
 public:
  static constexpr const char* kSettingName = "Server_AllowedPeers";

  // Reads the setting. A failed read fails the status and allows nobody.
  bool Load(NX_Status& status);
  // Takes the ranges of a setting's text (empty: the default). An entry that is neither an
  // address nor a network is logged and skipped, so a mistake never widens the list.
  void Parse(const NX_String& text);

  // The address (network byte order) lies in an allowed range.
  bool Allows(uint32_t address) const;
  // The same for a dotted address; false for any other text.
  bool Allows(const NX_String& dottedAddress) const;

  const std::vector<plat::Subnet>& Ranges() const { return m_ranges; }

 private:
  void AddDefaultRanges();

  std::vector<plat::Subnet> m_ranges;
};

// Reads "a.b.c.d" or "a.b.c.d/bits" (four decimal parts of 0 to 255, bits 0 to 32) into a
// network; false for any other text.
bool AP_ParseAddressRange(const char* text, plat::Subnet* range);
