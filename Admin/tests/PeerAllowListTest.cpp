// The sync server's allowed peers: the setting's ranges, mistakes in it, and the default.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Admin/AP_PeerAllowList.h"
#include "testing/LogCapture.h"

namespace {

// Parses settings into allow lists and probes them with peer addresses, given as text or as
// numbers. The cases cover explicit ranges and malformed entries, the log line for a rejected
// entry, and the default taken for an empty setting, which is compared with the machine's own
// subnets.
TEST(PeerAllowList, RangesOfTheSettingDecideWhoMayConnect) {
  const struct {
    const char* setting;
    std::vector<const char*> allowed;
    std::vector<const char*> refused;
  } cases[] = {
      {"192.168.1.0/24",
       {"192.168.1.0", "192.168.1.77", "192.168.1.255"},
       {"192.168.2.1", "127.0.0.1", "10.0.0.1"}},
      {"10.0.0.7", {"10.0.0.7"}, {"10.0.0.8", "10.0.0.6", "127.0.0.1"}},
      {" 10.1.0.0/16;172.16.5.9 ,\t127.0.0.1 ",
       {"10.1.200.3", "172.16.5.9", "127.0.0.1"},
       {"10.2.0.1", "172.16.5.8", "127.0.0.2"}},
      // A host part set in a network's address is ignored.
      {"192.168.1.77/24", {"192.168.1.1"}, {"192.168.0.1"}},
      {"0.0.0.0/0", {"1.2.3.4", "255.255.255.255", "127.0.0.1"}, {}},
      // Mistakes are left out: they never widen the list.
      {"300.1.1.1 1.2.3 1.2.3.4/33 abc 1.2.3.4/ 1.2.3.4.5 01.2.3.4x -1.2.3.4 10.0.0.1",
       {"10.0.0.1"},
       {"1.2.3.4", "127.0.0.1", "44.1.1.1"}},
      {",;", {}, {"127.0.0.1", "10.0.0.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // A fresh list for each row keeps ranges from one setting out of the next.
    AP_PeerAllowList list;
    list.Parse(c.setting);
    for (const char* address : c.allowed) EXPECT_TRUE(list.Allows(NX_String(address))) << address;
    for (const char* address : c.refused) EXPECT_FALSE(list.Allows(NX_String(address))) << address;
  }
  AP_PeerAllowList list;
  list.Parse("0.0.0.0/0");
  for (const char* text : {"", "localhost", "127.0.0.1/32", "127.1", " 127.0.0.1"}) {
    EXPECT_FALSE(list.Allows(NX_String(text))) << text;
  }
}

TEST(PeerAllowList, MistakesAreLogged) {
  // The capture must exist before Parse, which writes the line.
  tovalo::testing::LogCapture log;
  AP_PeerAllowList list;
  list.Parse("10.0.0.1, 10.0.0.0/40");
  EXPECT_EQ(list.Ranges().size(), 1u);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "*** Server_AllowedPeers entry '10.0.0.0/40' is not an address or "
                             "network; it is left out ***"});
}

TEST(PeerAllowList, TheDefaultIsThisComputerAndItsNetworks) {
  AP_PeerAllowList list;
  // An empty setting selects the default, whereas one with only separators, such as ",;" above,
  // allows nobody.
  list.Parse("");
  EXPECT_TRUE(list.Allows(NX_String("127.0.0.1")));
  EXPECT_TRUE(list.Allows(NX_String("127.200.1.1")));
  std::vector<plat::Subnet> local;
  ASSERT_EQ(plat::LocalSubnets(&local), 0);
  for (const plat::Subnet& subnet : local) {
    EXPECT_TRUE(list.Allows(subnet.address));
    EXPECT_TRUE(list.Allows(subnet.address | ~subnet.mask));
  }
  // An address outside every network of this machine.
  for (const char* candidate : {"203.0.113.1", "198.51.100.1", "192.0.2.1", "8.8.8.8"}) {
    plat::Subnet foreign;
    ASSERT_TRUE(AP_ParseAddressRange(candidate, &foreign));
    const bool inside = std::any_of(local.begin(), local.end(), [&](const plat::Subnet& subnet) {
      // The subnet's address is already masked, so only the candidate needs masking.
      return (foreign.address & subnet.mask) == subnet.address;
    });
    // A candidate inside a local network is rightly allowed, so the next one is tried; the first
    // outside is checked and ends the loop.
    if (inside) continue;
    EXPECT_FALSE(list.Allows(foreign.address)) << candidate;
    break;
  }
}

}  // namespace
