// A day's work of a handheld written offline, as its transfer file to the server: a new
// customer and a signed invoice for that customer with two lines of an item the device received
// from the server, and, when asked, a received customer's new phone number. The demonstration run and the crash test of the sync host send it.
#pragma once

#include <cstdint>
#include <string>

#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {

inline constexpr const char* kOfflineCustomerName = "Harbour Bakery";
inline constexpr const char* kOfflineInvoiceRefNumber = "D-1001";
inline constexpr const char* kOfflineSignature = "signed: J. Baker";
// The customer, the invoice and its two lines.
inline constexpr int32_t kOfflineRecordCount = 4;

// A change of a customer the device received: the customer with that Name (as the device
// holds it, 8-bit) gets a new phone number.
struct OfflinePhoneChange {
  std::string customerName;
  std::string phone;
};

// Writes the file (a host path) with the first active inventory or service item of the device
// file the server sent (received), and the phone change when one is given; false with the
// reason when that file holds no such item or customer.
bool WriteOfflineWork(const TfrContents& received, const std::string& hostPath,
                      std::string* itemName, std::string* error,
                      const OfflinePhoneChange* phoneChange = nullptr);

}  // namespace tovalo::testing
