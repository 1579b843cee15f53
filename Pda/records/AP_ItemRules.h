// The rules the three item editors share: the default accounts of a new item, read from the
// desktop's settings, and the check of a parent chosen for an item.
//
// Threads: the user-interface thread (the record sets open the device database).
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// The deepest sub-level an item may have.
inline constexpr int32_t AP_ITEM_MAX_SUBLEVEL = 4;

// The first `count` account record ids of a default-accounts setting ("income,COGS,asset" or
// one id): the text split at commas, each part read as a number. A part that is missing, is
// not a number or names no Account record gives 0, so that the save asks for the account
// rather than storing a reference to nothing.
std::vector<int32_t> AP_DefaultItemAccounts(const NX_String& setting, int32_t count);

// What a chosen parent is for an item.
enum class AP_ParentCheck : int32_t {
  kAllowed,
  kOtherKind,   // the chosen row is of another item table
  kItself,
  kDescendant,  // the chosen item stands below the item
  kTooDeep,     // the chosen item, or the item's sub-items, would stand below sub-level 4
};

// Checks a parent for the item with the record id (0 for a new one) of an item table (2900,
// 3500 or 4900): the chosen row's table, record id and sub-level. *subtreeDepth, when given,
// receives how many levels the item's sub-items go below it. A failing read sets the status
// and answers kAllowed.
AP_ParentCheck AP_CheckItemParent(NX_Status& status, int32_t tableId, int32_t itemRecId,
                                  int32_t chosenTableId, int32_t chosenRecId,
                                  int32_t chosenSublevel, int32_t* subtreeDepth = nullptr);

// The box of a refused parent: caption and text. itemKind 1, 3 or 4 picks the kind's text of
// another kind; chosenName is the chosen row's name.
struct AP_ParentRefusal {
  std::string caption;
  std::string text;
};
AP_ParentRefusal AP_ParentRefusalBox(AP_ParentCheck check, int32_t itemKind,
                                     const NX_String& chosenName);

#endif  // NX_BUILD_PDA
