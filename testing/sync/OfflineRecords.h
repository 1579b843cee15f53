// The records of a day's work of a handheld written offline: a new customer and a signed
// invoice for that customer with two lines of one item, each marked new (SyncFlags 16), as
// field texts of the device's tables. Both builds use them: the set-up command writes them into
// a device transfer file, the device database command adds them to a device's database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {

inline constexpr const char* kOfflineCustomerName = "Harbour Bakery";
inline constexpr const char* kOfflineInvoiceRefNumber = "D-1001";
inline constexpr const char* kOfflineSignature = "signed: J. Baker";
// The customer, the invoice and its two lines.
inline constexpr int32_t kOfflineRecordCount = 4;

// The item the invoice's lines name.
struct OfflineItem {
  int32_t recId = 0;
  std::string name;      // its FullName
  int32_t itemType = 0;  // a line's ItemType: 1 inventory, 4 service
};

struct OfflineRecord {
  int32_t tableId = 0;
  FieldTexts values;
};

// The four records, with record ids from firstRecId up (customer, invoice, lines) and the
// invoice dated the given day (seconds of the device's date).
std::vector<OfflineRecord> OfflineRecords(const OfflineItem& item, int32_t firstRecId,
                                          int32_t invoiceDate);

}  // namespace tovalo::testing
