// The address the administration program proposes for this computer: the first interface that
// is not a loopback one, else what the host name resolves to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Admin/AP_LocalHostAddress.h"
#include "platform/net/plat_net.h"

namespace {

// Builds interface lists and checks the proposed address against them. The table test installs
// each list through a scoped override, so the address choice and the subnet list are judged on the
// same data; the other test reads the machine's real list instead.
plat::InterfaceAddress Interface(const char* dotted, const char* mask, bool loopback) {
  plat::InterfaceAddress address;
  EXPECT_TRUE(plat::ParseDottedAddress(dotted, &address.address));
  EXPECT_TRUE(plat::ParseDottedAddress(mask, &address.mask));
  address.loopback = loopback;
  return address;
}

// What the host name resolves to, or "" (the answer without a usable interface).
std::string ResolvedHostName() {
  std::string name;
  uint32_t address = 0;
  // Both calls return 0 on success; the resolver runs only once the name has been obtained, and a
  // failure of either gives the empty answer.
  if (plat::LocalHostName(&name) != 0 || plat::ResolveHostName(name.c_str(), &address) != 0) {
    return "";
  }
  return plat::DottedAddressText(address);
}

// Replaces the interface list while in scope. The override gets a pointer to this object's own
// copy, so copying is deleted, and the destructor body clears the override before m_list is
// destroyed, even when a failed ASSERT leaves the test early.
class ScopedInterfaces {
 public:
  explicit ScopedInterfaces(std::vector<plat::InterfaceAddress> list) : m_list(std::move(list)) {
    plat::SetInterfaceAddressesForTesting(&m_list);
  }
  ScopedInterfaces(const ScopedInterfaces&) = delete;
  ScopedInterfaces& operator=(const ScopedInterfaces&) = delete;
  ~ScopedInterfaces() { plat::SetInterfaceAddressesForTesting(nullptr); }

 private:
  std::vector<plat::InterfaceAddress> m_list;
};

TEST(LocalHostAddressTest, FirstInterfaceThatIsNoLoopbackElseTheHostName) {
  // The fallback rows compute their expected text at run time, because it depends on the machine's
  // host name.
  const struct {
    const char* what;
    std::vector<plat::InterfaceAddress> interfaces;
    std::string expected;
  } cases[] = {
      {"loopback first",
       {Interface("127.0.0.1", "255.0.0.0", true), Interface("10.0.0.7", "255.255.255.0", false)},
       "10.0.0.7"},
      {"two networks",
       {Interface("192.168.1.5", "255.255.255.0", false),
        Interface("10.0.0.7", "255.0.0.0", false)},
       "192.168.1.5"},
      {"loopback only", {Interface("127.0.0.1", "255.0.0.0", true)}, ResolvedHostName()},
      {"no interface", {}, ResolvedHostName()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedInterfaces interfaces(c.interfaces);
    EXPECT_STREQ(LocalHostAddress().c_str(), c.expected.c_str());
    // The networks of the same list, which the peer check allows.
    std::vector<plat::Subnet> subnets;
    ASSERT_EQ(plat::LocalSubnets(&subnets), 0);
    // Loopback interfaces count too, so each entry must yield one subnet; the ASSERT also keeps
    // the indexing below in range.
    ASSERT_EQ(subnets.size(), c.interfaces.size());
    for (size_t i = 0; i < subnets.size(); ++i) {
      EXPECT_EQ(subnets[i].address, c.interfaces[i].address & c.interfaces[i].mask);
      EXPECT_EQ(subnets[i].mask, c.interfaces[i].mask);
    }
  }
}

TEST(LocalHostAddressTest, TheSystemListMarksItsLoopbackInterface) {
  std::vector<plat::InterfaceAddress> addresses;
  ASSERT_EQ(plat::InterfaceAddresses(&addresses), 0);
  uint32_t loopback = 0;
  ASSERT_TRUE(plat::ParseDottedAddress("127.0.0.1", &loopback));
  bool found = false;
  for (const plat::InterfaceAddress& address : addresses) {
    if (address.address == loopback) {
      found = true;
      EXPECT_TRUE(address.loopback);
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
