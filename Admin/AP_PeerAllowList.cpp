// The sync server's allowed peers: the setting's ranges, or the host's own networks.
#include "Admin/AP_PeerAllowList.h"

#include <cstring>

#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Registry.h"

namespace {

bool IsSeparator(char c) {
  return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A decimal number of at most `digits` digits from text; advances text past it.
bool ReadNumber(const char*& text, int32_t digits, uint32_t limit, uint32_t* value) {
  uint32_t number = 0;
  int32_t count = 0;
  while (*text >= '0' && *text <= '9' && count < digits) {
    number = number * 10 + static_cast<uint32_t>(*text - '0');
    ++text;
    ++count;
  }
  // A digit left over means the number is too long: with a maximum of 3, "1234" is refused instead
  // of being read as 123. Leading zeros are accepted as decimal, so "010" gives 10.
  if (count == 0 || number > limit || (*text >= '0' && *text <= '9')) return false;
  *value = number;
  return true;
}

// A number in host order as it travels (network byte order).
uint32_t NetworkOrder(uint32_t value) {
  // Placing the bytes by shifts gives the same layout in memory on little-endian and big-endian
  // hosts.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  uint32_t out = 0;
  std::memcpy(&out, bytes, sizeof out);
  return out;
}

}  // namespace

// The range is written only once the whole text has proved valid. A text that ends early fails at
// its terminator, so reading never runs past it.
bool AP_ParseAddressRange(const char* text, plat::Subnet* range) {
  uint32_t host = 0;
  for (int part = 0; part < 4; ++part) {
    uint32_t value = 0;
    if (part > 0 && *text++ != '.') return false;
    if (!ReadNumber(text, 3, 255, &value)) return false;
    host = host << 8 | value;
  }
  uint32_t bits = 32;
  if (*text == '/') {
    ++text;
    if (!ReadNumber(text, 2, 32, &bits)) return false;
  }
  if (*text != '\0') return false;
  const uint32_t hostMask = bits == 0 ? 0 : 0xFFFFFFFFu << (32 - bits);
  range->mask = NetworkOrder(hostMask);
  range->address = NetworkOrder(host & hostMask);
  return true;
}

bool AP_PeerAllowList::Load(NX_Status& status) {
  // Clearing before the read makes a failed read leave an empty list instead of the previous
  // ranges.
  m_ranges.clear();
  const NX_String text = NX_Registry(AP_kProductKey).GetString(status, kSettingName, "");
  if (status.Failed()) return false;
  Parse(text);
  return true;
}

void AP_PeerAllowList::Parse(const NX_String& text) {
  m_ranges.clear();
  const char* position = text.c_str();
  while (*position != '\0') {
    while (IsSeparator(*position)) ++position;
    const char* start = position;
    while (*position != '\0' && !IsSeparator(*position)) ++position;
    if (position == start) continue;
    const NX_String entry(start, static_cast<int32_t>(position - start));
    plat::Subnet range;
    if (AP_ParseAddressRange(entry.c_str(), &range)) {
      m_ranges.push_back(range);
    } else {
      LogPrintf("*** %s entry '%s' is not an address or network; it is left out ***", kSettingName,
                entry.c_str());
    }
  }
  // The test is on the text, not on the list: a setting holding only separators or unreadable
  // entries leaves no ranges and admits nobody, without falling back to the defaults.
  if (text.IsEmpty()) AddDefaultRanges();
}

void AP_PeerAllowList::AddDefaultRanges() {
  plat::Subnet loopback;
  AP_ParseAddressRange("127.0.0.0/8", &loopback);
  m_ranges.push_back(loopback);
  std::vector<plat::Subnet> local;
  const int32_t error = plat::LocalSubnets(&local);
  if (error != 0) {
    LogPrintf(
        "*** The networks of this computer could not be read (error %ld); only this "
        "computer may connect to the sync server ***",
        static_cast<long>(error));
  }
  m_ranges.insert(m_ranges.end(), local.begin(), local.end());
}

bool AP_PeerAllowList::Allows(uint32_t address) const {
  for (const plat::Subnet& range : m_ranges) {
    // Address, mask and range are all in network byte order, so they compare without conversion.
    if ((address & range.mask) == range.address) return true;
  }
  return false;
}

bool AP_PeerAllowList::Allows(const NX_String& dottedAddress) const {
  plat::Subnet peer;
  return !dottedAddress.Find('/') && AP_ParseAddressRange(dottedAddress.c_str(), &peer) &&
         Allows(peer.address);
}
