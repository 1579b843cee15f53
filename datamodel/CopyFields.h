// The copy lists: for each table a copy reads, the fields that a copy of one of its records takes
// over (a copied transaction, a new job taken from its customer). The device field dictionary
// carries them as flag AP_FIELD_COPY, set while the dictionary is drawn (FieldDictionaries.cpp),
// so code that copies records tests the flag and never these lists.
//
// A list either names the copied fields (kOnly) or names the fields a copy leaves out of an
// otherwise whole record (kAllBut). Fields that identify a record to the desktop or the
// accounting program (AP_IsNeverCopiedName) are never copied, whatever a list says.
//
// Constant data for the whole run.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The dictionary flag of a field that a copy takes over.
constexpr uint16_t AP_FIELD_COPY = 0x04;

struct AP_CopyList {
  enum Kind : uint8_t { kOnly, kAllBut };
  int16_t tableId;
  Kind kind;
  std::span<const int16_t> fieldIds;
};

namespace copy_lists {

// Customer 1900: the fields a new job takes from its customer (name parts, addresses, phones,
// contacts, type, terms, sales rep, tax, resale and account numbers, credit limit, notes).
inline constexpr int16_t Customer[] = {
    1910, 1911, 1915, 1916, 1917, 1918, 1919,              // FullName .. LastName
    1920, 1921, 1922, 1923, 1924, 1925, 1926,              // BillAddress_
    1927, 1928, 1929, 1930, 1931, 1932, 1933,              // ShipAddress_
    1934, 1937, 1938, 1939, 1940, 1941,                    // phones, e-mail, contacts
    1942, 1944, 1946, 1952, 1954, 1956, 1957, 1958, 1966,  // references .. Notes
};

// Transaction headers leave out: the record id and SyncFlags, TxnNumber, the date and number the
// copy sets, the old transaction's due, ship, expected and discount dates and its suggested
// discount, the print marks, KeepOpen and the signature. A copied invoice starts unpaid.
inline constexpr int16_t CreditMemoNot[] = {7301, 7304, 7309, 7319, 7320,
                                            7339, 7343, 7356, 7359, 7360};
inline constexpr int16_t EstimateNot[] = {7701, 7704, 7709, 7716, 7717,
                                          7728, 7742, 7745, 7746, 7751};
inline constexpr int16_t InvoiceNot[] = {8101, 8104, 8109, 8118, 8119, 8137, 8143, 8152,
                                         8153, 8157, 8160, 8161, 8162, 8163, 8168};
inline constexpr int16_t PurchaseOrderNot[] = {8501, 8504, 8509, 8517, 8518,
                                               8535, 8536, 8543, 8544, 8545};

// Transaction lines leave out the record id, SyncFlags, the header link and the service date.
inline constexpr int16_t CreditMemoLineNot[] = {7501, 7504, 7509, 7523};
inline constexpr int16_t EstimateLineNot[] = {7901, 7904, 7909};
inline constexpr int16_t InvoiceLineNot[] = {8301, 8304, 8309, 8323};
inline constexpr int16_t PurchOrderLineNot[] = {8701, 8704, 8709, 8728};

}  // namespace copy_lists

inline constexpr AP_CopyList AP_CopyLists[] = {
    {1900, AP_CopyList::kOnly, copy_lists::Customer},
    {7300, AP_CopyList::kAllBut, copy_lists::CreditMemoNot},
    {7500, AP_CopyList::kAllBut, copy_lists::CreditMemoLineNot},
    {7700, AP_CopyList::kAllBut, copy_lists::EstimateNot},
    {7900, AP_CopyList::kAllBut, copy_lists::EstimateLineNot},
    {8100, AP_CopyList::kAllBut, copy_lists::InvoiceNot},
    {8300, AP_CopyList::kAllBut, copy_lists::InvoiceLineNot},
    {8500, AP_CopyList::kAllBut, copy_lists::PurchaseOrderNot},
    {8700, AP_CopyList::kAllBut, copy_lists::PurchOrderLineNot},
};

// Fields that tie a record to its place in the desktop's databases or the accounting program.
constexpr bool AP_IsNeverCopiedName(std::string_view name) {
  constexpr std::string_view kNames[] = {"Pda_SlotId",  "Svr_RecId",    "TxnID",        "TxnLineID",
                                         "TimeCreated", "TimeModified", "EditSequence", "UserName"};
  for (std::string_view never : kNames) {
    if (name == never) return true;
  }
  return false;
}

// True when a copy of a record of the table takes over the field.
constexpr bool AP_IsCopiedField(int16_t tableId, int16_t fieldId, std::string_view name) {
  if (AP_IsNeverCopiedName(name)) return false;
  for (const AP_CopyList& list : AP_CopyLists) {
    if (list.tableId != tableId) continue;
    bool listed = false;
    for (int16_t id : list.fieldIds) listed = listed || id == fieldId;
    return list.kind == AP_CopyList::kOnly ? listed : !listed;
  }
  return false;
}
