// The kinds of item, numbered as the items list's kind filter (Control field ItemFilter), the
// item finder and the ItemType of transaction lines number them: one item table per kind from 1
// to 11; 0 on the filter means all kinds, and 12 on a line a member of an item group that has
// no item of its own.
#pragma once

#include <cstdint>

enum class ItemKind : int32_t {
  None = 0,
  Item = 1,  // inventory item
  ItemAssembly = 2,
  ItemNonInventory = 3,
  ItemService = 4,
  ItemGroup = 5,
  ItemOtherCharge = 6,
  ItemPayment = 7,
  ItemSalesTax = 8,
  ItemSalesTaxGroup = 9,
  ItemSubtotal = 10,
  ItemDiscount = 11,
  GroupMemberWithoutItem = 12,
};

// The item table of each kind, in kind order, with its RecId and Name fields:
// ItemKindTablePairs.
struct ItemKindTablePair {
  int32_t tableId;
  ItemKind kind;
  int32_t recIdField;
  int32_t nameField;
};
inline constexpr ItemKindTablePair ItemKindTablePairs[] = {
    {2900, ItemKind::Item, 2901, 2910},
    {3000, ItemKind::ItemAssembly, 3001, 3010},
    {3500, ItemKind::ItemNonInventory, 3501, 3510},
    {4900, ItemKind::ItemService, 4901, 4910},
    {3100, ItemKind::ItemGroup, 3101, 3109},
    {3700, ItemKind::ItemOtherCharge, 3701, 3709},
    {3900, ItemKind::ItemPayment, 3901, 3909},
    {4100, ItemKind::ItemSalesTax, 4101, 4109},
    {4300, ItemKind::ItemSalesTaxGroup, 4301, 4309},
    {5300, ItemKind::ItemSubtotal, 5301, 5309},
    {5100, ItemKind::ItemDiscount, 5101, 5109},
};

// The table of the kind's pair, 0 when no pair has the kind.
constexpr int32_t TableIdForItemKind(int32_t kind) {
  for (const ItemKindTablePair& pair : ItemKindTablePairs) {
    if (static_cast<int32_t>(pair.kind) == kind) return pair.tableId;
  }
  return 0;
}

// The kind of the table's pair, 0 when no pair has the table.
constexpr int32_t ItemKindForTableId(int32_t tableId) {
  for (const ItemKindTablePair& pair : ItemKindTablePairs) {
    if (pair.tableId == tableId) return static_cast<int32_t>(pair.kind);
  }
  return 0;
}
