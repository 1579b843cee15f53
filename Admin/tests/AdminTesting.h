// What the tests of the administration program's start share: this computer as the tests give
// its interfaces, a port that listens and answers nothing, the settings of the product key by
// name, and the count of the print layouts in the administration database.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Admin/printing/AP_PrintLayoutStore.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/DbPaths.h"
#include "platform/net/plat_net.h"

namespace tovalo::testing {

// A loopback and 10.0.0.7/24.
inline std::vector<plat::InterfaceAddress> AdminTestInterfaces() {
  plat::InterfaceAddress loopback;
  plat::InterfaceAddress network;
  plat::ParseDottedAddress("127.0.0.1", &loopback.address);
  plat::ParseDottedAddress("255.0.0.0", &loopback.mask);
  loopback.loopback = true;
  plat::ParseDottedAddress("10.0.0.7", &network.address);
  plat::ParseDottedAddress("255.255.255.0", &network.mask);
  return {loopback, network};
}

// A loopback port that listens and answers nothing: connections the kernel accepts (the listen
// backlog) get no word, and a server cannot bind the port while it lives.
class SilentPort {
 public:
  SilentPort() {
    EXPECT_EQ(plat::SocketCreate(&m_socket), 0);
    EXPECT_EQ(plat::SocketBindAny(m_socket, 0), 0);
    EXPECT_EQ(plat::SocketListen(m_socket, 4), 0);
    EXPECT_EQ(plat::SocketLocalPort(m_socket, &m_port), 0);
  }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  ~SilentPort() { plat::SocketClose(m_socket); }
  uint16_t Number() const { return m_port; }
  std::string Port() const { return std::to_string(m_port); }

 private:
  plat::SocketHandle m_socket{};
  uint16_t m_port = 0;
};

// Writes each value under the product key (a failure fails the test).
inline void SetAdminSettings(const std::map<std::string, std::string>& values) {
  NX_Status status;
  for (const auto& [name, text] : values) {
    EXPECT_TRUE(AP_WriteSetting(status, AP_Setting{name.c_str(), ""}, text.c_str()))
        << name << ": " << status.Description().c_str();
  }
}

// The value's text, "(missing)" when there is none.
inline std::string AdminSetting(const char* name) {
  NX_Status status;
  return AP_ReadSetting(status, AP_Setting{name, "(missing)"}).c_str();
}

// The print layouts of every type in the administration database (the defaults are six); a
// type whose list cannot be read counts none.
inline int32_t AdminLayoutCount() {
  int32_t count = 0;
  for (const char* type : {"CreditMemoPrintLayout", "EstimatePrintLayout", "InvoicePrintLayout",
                           "PurchaseOrderPrintLayout"}) {
    AP_PrintLayoutList list(type, PTH_TovaloAdminDbPath());
    NX_Status status;
    if (list.Load(status)) count += list.Count();
  }
  return count;
}

}  // namespace tovalo::testing
