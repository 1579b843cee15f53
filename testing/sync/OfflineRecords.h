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
// The customer's signature as the capture screen writes it: "J B" and a scrawl, 112 points in
// four strokes, captured 2026-12-16 10:30 on the device.
inline constexpr const char* kOfflineSignature =
    "~v1____1:M,3(Q:R)H*`````!P+NXN%RX<+B(N)RXL+C(N-RX\\+$$J1B9((DH=21A(%402M0$+L0AE\"'D("
    "C0BA\"+4(S0CA\"/4)\"0D=\"3$+L1Q1-%%(45A=:&EH?6B16*%(LM32U)+40N2\"Y-+U(P5C!9,UTU8#A@/"
    "F!$74=9259,44Q,3$=,0DQNQG$W=#1ZM.'D]>4-X2'I#?#]^.H(T@CF#/H1#A$B%0X8_ASJ'-H@QB2V**(HM"
    "BS*+-XL[MBT\",18Q*CD6009(\\ECJ:.)<[E3^20I=%G$B?0Z$_I#JE/Z=#J$BI0ZL_K#JR+.+0]MD&X1KU$"
    "PD(`";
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
