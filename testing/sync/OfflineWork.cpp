#include "testing/sync/OfflineWork.h"

#include "NX_Common_V1/NX_Date.h"
#include "datamodel/Schemas.h"

namespace tovalo::testing {

namespace {

// The first record id a handheld gives the records it creates.
constexpr int32_t kFirstDeviceRecId = 0x40000000;
constexpr const char* kNewRecord = "16";      // SyncFlags 0x10
constexpr const char* kChangedRecord = "32";  // SyncFlags 0x20

// The first active item of the device file that a line can name, with its line ItemType: an
// inventory item (Item, 1), else a service item (ItemService, 4); null when there is none.
// Field T + 11 is an item table's FullName, T + 12 its IsActive.
const TfrRecord* ReceivedItem(const TfrContents& received, int32_t* itemType) {
  const struct {
    int32_t tableId;
    int32_t itemType;
  } kinds[] = {{2900, 1}, {4900, 4}};
  for (const auto& kind : kinds) {
    for (const TfrRecord& record : received.records) {
      if (record.tableId == kind.tableId && record.Number(kind.tableId + 12) != 0) {
        *itemType = kind.itemType;
        return &record;
      }
    }
  }
  return nullptr;
}

}  // namespace

bool WriteOfflineWork(const TfrContents& received, const std::string& hostPath,
                      std::string* itemName, std::string* error,
                      const OfflinePhoneChange* phoneChange) {
  int32_t itemType = 0;
  const TfrRecord* item = ReceivedItem(received, &itemType);
  if (!item) {
    *error = "the device file holds no active inventory or service item";
    return false;
  }
  *itemName = item->Text(item->tableId + 11);
  const std::string customer = std::to_string(kFirstDeviceRecId);
  const std::string invoice = std::to_string(kFirstDeviceRecId + 1);

  PdaToUsrWriter file(PdaSchema);
  file.Add(1900, {{1901, customer},
                  {1904, kNewRecord},
                  {1909, kOfflineCustomerName},
                  {1910, kOfflineCustomerName},
                  {1911, "1"},
                  {1923, "Halifax"}});
  file.Add(8100, {{8101, invoice},
                  {8104, kNewRecord},
                  {8110, customer},
                  {8112, kOfflineCustomerName},
                  {8118, std::to_string(NX_Date::Today().Seconds())},
                  {8119, kOfflineInvoiceRefNumber},
                  {8168, kOfflineSignature}});
  const struct {
    const char* quantity;
    const char* rate;
    const char* amount;
  } lines[] = {{"2", "40.00", "80.00"}, {"1", "25.00", "25.00"}};
  int32_t lineNo = 0;
  for (const auto& line : lines) {
    ++lineNo;
    file.Add(8300, {{8301, std::to_string(kFirstDeviceRecId + 1 + lineNo)},
                    {8304, kNewRecord},
                    {8307, std::to_string(lineNo)},
                    {8308, std::to_string(itemType)},
                    {8309, invoice},
                    {8311, std::to_string(item->recId)},
                    {8316, *itemName},
                    {8317, line.quantity},
                    {8319, line.rate},
                    {8321, line.amount}});
  }
  if (phoneChange != nullptr) {
    const TfrRecord* changed = nullptr;
    for (const TfrRecord& record : received.records) {
      if (record.tableId == 1900 && record.Text(1909) == phoneChange->customerName) {
        changed = &record;
      }
    }
    if (changed == nullptr) {
      *error = "the device file holds no customer named " + phoneChange->customerName;
      return false;
    }
    // The device sends the whole record as it holds it, with its change and its flag.
    FieldTexts values;
    for (const TfrField& field : changed->fields) {
      if (field.text == "NULL") continue;
      if (field.id == 1904) {
        values.emplace_back(field.id, kChangedRecord);
      } else if (field.id == 1934) {
        values.emplace_back(field.id, phoneChange->phone);
      } else {
        values.emplace_back(field.id, field.text);
      }
    }
    file.Add(1900, values);
  }
  file.WriteTo(hostPath);
  return true;
}

}  // namespace tovalo::testing
