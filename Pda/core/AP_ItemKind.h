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
