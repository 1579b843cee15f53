/*
 * Builds a small customer and invoice set as field texts, tied together by record ids. The invoice
 * holds the customer's id in 8110, and the lines hold the invoice's id in 8309 and the caller's
 * item id in 8311. The records come out parents first: customer, invoice, then the lines.
 */
#include "testing/sync/OfflineRecords.h"

namespace tovalo::testing {

namespace {

constexpr const char* kNewRecord = "16";  // SyncFlags 0x10

}  // namespace

std::vector<OfflineRecord> OfflineRecords(const OfflineItem& item, int32_t firstRecId,
                                          int32_t invoiceDate) {
  const std::string customer = std::to_string(firstRecId);
  const std::string invoice = std::to_string(firstRecId + 1);
  std::vector<OfflineRecord> records;
  records.push_back({1900,
                     {{1901, customer},
                      {1904, kNewRecord},
                      {1909, kOfflineCustomerName},
                      {1910, kOfflineCustomerName},
                      {1911, "1"},
                      {1923, "Halifax"}}});
  records.push_back({8100,
                     {{8101, invoice},
                      {8104, kNewRecord},
                      {8110, customer},
                      {8112, kOfflineCustomerName},
                      {8118, std::to_string(invoiceDate)},
                      {8119, kOfflineInvoiceRefNumber},
                      {8168, kOfflineSignature}}});
  // The amounts are written out, not computed: 2 x 40.00 is 80.00 and 1 x 25.00 is 25.00, so
  // change rate, quantity and amount together.
  const struct {
    const char* quantity;
    const char* rate;
    const char* amount;
  } lines[] = {{"2", "40.00", "80.00"}, {"1", "25.00", "25.00"}};
  int32_t lineNo = 0;
  for (const auto& line : lines) {
    ++lineNo;
    records.push_back({8300,
                       {{8301, std::to_string(firstRecId + 1 + lineNo)},
                        {8304, kNewRecord},
                        {8307, std::to_string(lineNo)},
                        {8308, std::to_string(item.itemType)},
                        {8309, invoice},
                        {8311, std::to_string(item.recId)},
                        {8316, item.name},
                        {8317, line.quantity},
                        {8319, line.rate},
                        {8321, line.amount}}});
  }
  return records;
}

}  // namespace tovalo::testing
